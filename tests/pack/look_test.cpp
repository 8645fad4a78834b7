#include "pack/application.h"
#include "pack/chart_window.h"
#include "pack/edit_widget.h"
#include "pack/palette_colours.h"
#include "pack_window.h"

#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <memory>

namespace vexmoor::pack::testing {
namespace {

QPalette LightPalette() {
  static const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  return fusion->standardPalette();
}

// What a dark desktop theme gives: the pack's own dark palette.
using pack::DarkPalette;

QPalette WithBase(const QColor &base) {
  QPalette p = LightPalette();
  p.setColor(QPalette::Base, base);
  return p;
}

TEST(PaletteColoursTest, ContrastRatioIsWcags) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
  EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  EXPECT_DOUBLE_EQ(ContrastRatio(QColor(0x2e, 0x7d, 0x32), QColor(0x2e, 0x7d, 0x32)), 1.0);
}

// The notes' own green and red fall below 4.5:1 on a dark base; the
// palette's colours keep at least that on every base, and keep their hue.
TEST(PaletteColoursTest, RiseAndDropReadOnLightAndDarkPalettes) {
  EXPECT_LT(ContrastRatio(QColor(0x2e, 0x7d, 0x32), QColor(30, 30, 30)), 4.5);
  const struct {
    const char *name;
    QPalette palette;
  } cases[] = {
      {"light", LightPalette()},
      {"dark", DarkPalette()},
      {"white", WithBase(Qt::white)},
      {"grey", WithBase(QColor(0x77, 0x77, 0x77))},
      {"near black", WithBase(QColor(18, 18, 18))},
      {"black", WithBase(Qt::black)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QColor base = c.palette.color(QPalette::Base);
    const QColor rise = RiseColour(c.palette);
    const QColor drop = DropColour(c.palette);
    EXPECT_GE(ContrastRatio(rise, base), 4.5);
    EXPECT_GE(ContrastRatio(drop, base), 4.5);
    EXPECT_NEAR(rise.hslHue(), 123, 8);
    EXPECT_TRUE(drop.hslHue() < 10 || drop.hslHue() > 350) << drop.hslHue();
  }
  EXPECT_TRUE(IsDark(DarkPalette()));
  EXPECT_FALSE(IsDark(LightPalette()));
}

class ChartLookTest : public PackWindowTest {
protected:
  void TearDown() override {
    QApplication::setPalette(m_palette);
    PackWindowTest::TearDown();
  }

  QWidget *OpenChart() {
    ChartSetup setup;
    setup.key = "1";
    setup.caption = "chart";
    setup.figures = {"plays"};
    setup.ranges = {{"all", 0}};
    setup.extent = [] {
      return std::pair<std::int64_t, std::int64_t>{1'700'000'000, 1'700'086'400};
    };
    setup.points = [](int, std::int64_t from, std::int64_t to, int) {
      return std::vector<ChartPoint>{{from, 100}, {(from + to) / 2, 180}, {to, 260}};
    };
    return OpenChartWindow(&host, std::move(setup));
  }

  const QPalette m_palette = QApplication::palette();
};

TEST_F(ChartLookTest, ADarkPaletteGivesADarkChartWithLightTexts) {
  QApplication::setPalette(DarkPalette());
  QWidget *window = OpenChart();
  auto *view = window->findChild<QChartView *>(QStringLiteral("ChartView"));
  ASSERT_NE(view, nullptr);
  QChart *chart = view->chart();
  const QColor background = chart->backgroundBrush().color();
  for (QAbstractAxis *axis : chart->axes()) {
    const QColor text = axis->labelsBrush().color();
    EXPECT_GT(text.lightness(), 170);
    EXPECT_GE(ContrastRatio(text, background), 7.0);
  }
  EXPECT_LT(background.lightness(), 60);
  // As drawn: dark behind the axes' texts.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const QImage shot = view->grab().toImage();
  EXPECT_LT(QColor(shot.pixel(4, 4)).lightness(), 60);
  EXPECT_LT(QColor(shot.pixel(shot.width() - 5, shot.height() - 5)).lightness(), 60);

  // The desktop back to a light theme: the open chart follows.
  QApplication::setPalette(LightPalette());
  EXPECT_SOON(chart->backgroundBrush().color().lightness() > 200);
  for (QAbstractAxis *axis : chart->axes())
    EXPECT_LT(axis->labelsBrush().color().lightness(), 90);
  window->close();
}

// Qt's own translation for a Chinese locale: the file dialog and, when the
// program gives no texts of its own, the edit box's menu are in Chinese. In a
// process of its own, so the other tests keep Qt's English.
TEST(QtTranslationsTest, AChineseLocaleGivesChineseDialogsAndMenus) {
  EXPECT_EXIT(
      {
        if (!LoadQtTranslations(QLocale(QLocale::Chinese, QLocale::China)))
          std::_Exit(2);
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        if (lookIn == nullptr || lookIn->text() == QStringLiteral("Look in:"))
          std::_Exit(3);
        SetApplicationIdentity({});
        WindowHost host;
        host.Create("x", 300, 200);
        EditBox edit;
        edit.Create(host, 10, 40, 120, 30, {}, 0);
        const std::unique_ptr<QMenu> menu(qobject_cast<PackEdit *>(edit.widget())->CreateMenu());
        QStringList items;
        for (QAction *action : menu->actions())
          items << action->text();
        std::fprintf(stderr, "%s | %s\n", qPrintable(lookIn->text()), qPrintable(items.join(' ')));
        if (!items.front().contains(Q(u"剪切")) || !items.back().contains(Q(u"全")))
          std::_Exit(4);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vexmoor::pack::testing
