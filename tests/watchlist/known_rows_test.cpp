// What the history already knows shows at once: a row brought back by
// Ctrl+Z and the rows shown by "跳过" get their growth marks, titles and
// uploaders from it; and a mark is drawn beside a figure that fills its
// column.

#include "history/history_store.h"
#include "pack/palette_colours.h"
#include "platform/codepage.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "window/controls.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vexmoor {
namespace {

using site::Reply;
using namespace std::chrono_literals;

class KnownRowsTest : public testing::SiteFixture {
protected:
  // A sample of `av` an hour ago (or `ago` seconds), as an earlier run kept it.
  void Remember(const std::string &av, std::int64_t plays, std::int64_t ago = 3600) {
    const Clock clock;
    auto store = history::Store::Open(m_dir.File(history::kHistoryFileName), clock, nullptr);
    ASSERT_TRUE(store);
    history::Observation o;
    o.av = av;
    o.time = clock.Now() - ago;
    o.figures = {plays, 20, 30, 40, 50, 0, 0};
    o.title = "历史里的标题" + av;
    o.uploader = "历史里的UP主" + av;
    ASSERT_TRUE(store->RecordOne(o));
  }
  static QTableView *View() { return qobject_cast<QTableView *>(VideoTable.widget()); }
  // Pixels of the rise colour inside a cell as the view draws it now.
  static int RisePixels(int row, int column) {
    QTableView *view = View();
    const QImage image = view->viewport()->grab().toImage();
    const QRect cell = view->visualRect(view->model()->index(row - 1, column - 1));
    const QRgb rise = pack::RiseColour(view->palette()).rgb();
    int count = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        count += image.pixel(x, y) == rise;
    return count;
  }
};

TEST_F(KnownRowsTest, AMarkBesideANineDigitFigureAndAfterAnUndo) {
  Remember("1", 123456772);
  testing::WriteBytes(m_dir.File("zuvure.ini"), "2|1|");
  testing::VideoRecord record;
  record.play = "123456789";
  m_site.SetDefault(Reply::Xml(record.Xml()));
  testing::RunProgram([&] {
    ASSERT_EQ(VideoTable.GetCellText(1, 3), "123456789");
    EXPECT_EQ(Cp936ToUtf8(VideoTable.GetCellNote(1, 3).text), "▲17");
    EXPECT_EQ(VideoTable.ColumnWidth(3), 80) << "the default width";
    EXPECT_GT(RisePixels(1, 3), 0) << "the mark is drawn beside the figure";

    // Deleted and brought back: its mark at once, from the history.
    testing::ClickWindowAt(testing::RowCentre(1));
    QTest::keyClick(MainWindow.widget()->windowHandle(), Qt::Key_Delete);
    ASSERT_EQ(VideoTable.RowCount(), 1);
    const std::size_t asked = m_site.RequestCount();
    QTest::keyClick(MainWindow.widget()->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(VideoTable.RowCount(), 2);
    EXPECT_EQ(Cp936ToUtf8(VideoTable.GetCellNote(1, 3).text), "▲17");
    // Drawn in the rise colour once another row holds the highlight.
    testing::ClickWindowAt(testing::RowCentre(2));
    EXPECT_GT(RisePixels(1, 3), 0);
    EXPECT_EQ(m_site.RequestCount(), asked) << "nothing asked of the site";
  });
}

TEST_F(KnownRowsTest, RowsShownBySkipTakeTheirTitlesFromTheHistory) {
  Remember("1", 500, 7200);
  Remember("1", 530, 3600);
  Remember("2", 9000);
  testing::WriteBytes(m_dir.File("zuvure.ini"), "2|1|");
  // The first round takes long: "跳过" shows the window before it ends.
  Reply slow = Reply::Xml(testing::VideoRecord{}.Xml());
  slow.delay = 3s;
  m_site.SetDefault(slow);
  auto *skip = new QTimer;
  skip->setInterval(5);
  QObject::connect(skip, &QTimer::timeout, skip, [skip] {
    for (QWidget *window : QApplication::topLevelWidgets()) {
      if (window->objectName() != "ProgressWindow" || !window->isVisible())
        continue;
      auto *button = window->findChild<QPushButton *>("ProgressButton");
      skip->stop();
      skip->deleteLater();
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        button->mapTo(window, button->rect().center()));
      return;
    }
  });
  skip->start();
  testing::RunProgram([&] {
    ASSERT_EQ(VideoTable.RowCount(), 2);
    const struct {
      int row;
      const char *title;
      const char *uploader;
      const char *plays;
      const char *note;
    } rows[] = {{1, "历史里的标题1", "历史里的UP主1", "530", "▲30"},
                {2, "历史里的标题2", "历史里的UP主2", "9000", ""}};
    for (const auto &r : rows) {
      SCOPED_TRACE(r.row);
      EXPECT_EQ(Cp936ToUtf8(VideoTable.GetCellText(r.row, 1)), r.title);
      EXPECT_EQ(Cp936ToUtf8(VideoTable.GetCellText(r.row, 8)), r.uploader);
      EXPECT_EQ(VideoTable.GetCellText(r.row, 3), r.plays);
      EXPECT_EQ(Cp936ToUtf8(VideoTable.GetCellNote(r.row, 3).text), r.note);
      EXPECT_TRUE(VideoTable.IsRowDimmed(r.row)) << "greyed until its reply";
    }
  });
}

} // namespace
} // namespace vexmoor
