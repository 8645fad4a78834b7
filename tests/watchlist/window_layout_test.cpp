// The window at its first size as a person meets it: what the columns are
// given, the filter box with its count, and a name for every control.

#include "pack/table_extras.h"
#include "platform/codepage.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "window/controls.h"
#include "window/table_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QTest>

namespace vexmoor {
namespace {

using site::Reply;
using ::testing::ElementsAre;
using testing::VideoRecord;

// Each video's title and uploader are made from the requested id, so a test can work out
// beforehand what a row shows: id 3 gives the title with 第3期 and the uploader 作者. The helpers
// reach the window through the program's global controls, so the tests call them inside the
// function handed to RunProgram.
class WindowLayoutTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    SiteFixture::SetUp();
    // A series whose titles differ only towards their ends, as series do.
    m_site.SetHandler([](const site::Request &request) {
      VideoRecord record;
      record.title = "【音乐】第" + request.id + "期：美丽的春天 合唱版";
      // One uploader has a name far too long for its column, so the cap on that column's width is
      // tested against a text that pushes at it.
      record.author = request.id == "2" ? "一位名字很长很长很长的UP主" : "作者";
      return Reply::Xml(record.Xml());
    });
  }
  static QTableView *View() { return qobject_cast<QTableView *>(VideoTable.widget()); }
  // The key goes to the window's handle rather than to a chosen widget, so Qt delivers it to
  // whatever holds the focus. The focus checks below depend on this.
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(MainWindow.widget()->windowHandle(), Qt::Key(key), modifiers);
  }
  // How wide a text of the table's font is drawn, with the cell's margins.
  static int CellNeeds(const QString &text) {
    // The margin stands on both sides with one more pixel each: a style margin of 2 adds 2 * (2 +
    // 1) = 6 to the width of the text.
    const int margin = View()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View());
    return View()->fontMetrics().horizontalAdvance(text) + 2 * (margin + 1);
  }
  // The control hands out CP936 text; it is converted so that it compares with the UTF-8 literals
  // here.
  static std::string Matches() { return Cp936ToUtf8(VideoFilterBox.MatchesText()); }
};

TEST_F(WindowLayoutTest, AtTheFirstSizeTheTitleGetsWhatTheAvColumnDoesNotNeed) {
  // One list of one-digit numbers, where the column's own title is the wider text, and one with a
  // twelve-digit number, where the digits decide.
  const struct {
    const char *list;
    QString longestAv;
  } cases[] = {{"4|3|2|1|", "1"}, {"1|114514191981|", "114514191981"}};
  for (const auto &c : cases) {
    testing::WriteBytes(m_dir.File("zuvure.ini"), c.list);
    // Must go before the program starts, or the second case could open with what the first one
    // left behind. A file that is not there is no error here, as the result is ignored.
    std::remove(m_dir.File("vexmoor-window.ini").c_str());
    DestroyControlWindows(); // a first start again, in this process
    testing::RunProgram([&] {
      // An ASSERT inside the lambda leaves only the lambda; the loop still goes on to the next
      // list.
      ASSERT_EQ(MainWindow.widget()->size(), QSize(800, 500));
      const int av = View()->columnWidth(1);
      EXPECT_GE(av, CellNeeds(c.longestAv)) << "the longest AV number whole";
      // Allows the wider of the number and the title with 24 pixels to spare, plus 4 of slack.
      EXPECT_LE(av, std::max(CellNeeds(c.longestAv), CellNeeds(QString::fromUtf8("AV号")) + 24) + 4)
          << "no wider than its digits or its title need";
      EXPECT_EQ(View()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
      EXPECT_LE(View()->columnWidth(7), 100) << "the uploader's, at most the design's";
      int others = 0;
      for (int column = 1; column < 8; ++column)
        others += View()->columnWidth(column);
      // The title's width is read afresh at each try, but the sum of the others was taken once
      // above, so those seven columns must have settled by then.
      EXPECT_TRUE(testing::WaitUntil([&] {
        return View()->columnWidth(0) + others == View()->viewport()->width();
      })) << "the title takes the rest: "
          << View()->columnWidth(0) << " + " << others << " of " << View()->viewport()->width();
      EXPECT_GE(View()->columnWidth(0), 180) << c.list;
    });
  }
}

// The list file holds the last row first, so "4|3|2|1|" puts video n in row n, and the row numbers
// below are also the ids in the titles. Rows count from 1; a selected row of 0 means that none is
// selected.
TEST_F(WindowLayoutTest, TheFilterCountsItsMatchesKeepsTheSelectionAndDownEntersTheRows) {
  testing::WriteBytes(m_dir.File("zuvure.ini"), "4|3|2|1|");
  testing::RunProgram([&] {
    ASSERT_EQ(VideoTable.RowCount(), 4);
    testing::ClickWindowAt(testing::RowCentre(2));
    ASSERT_EQ(VideoTable.SelectedRow(), 2);
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(VideoFilterBox.IsShown());
    QWidget *box = VideoFilterBox.widget();
    EXPECT_GE(VideoTable.widget()->geometry().top() - box->geometry().bottom(), 5)
        << "room between the box and the table's header";
    auto *matches = MainWindow.widget()->findChild<QWidget *>("FilterMatches");
    ASSERT_NE(matches, nullptr);

    // The steps build on each other and must keep their order: row 2 is selected, 第3期 and zzz hide
    // it and the selection reads 0, then 春天 shows all four rows and the selection reads 2 again.
    const struct {
      const char *typed; // replaces the box's text
      std::vector<int> shown;
      std::string matches;
      int selected;
    } steps[] = {
        {"第2期", {2}, "找到 1 个，共 4 个", 2},
        {"第3期", {3}, "找到 1 个，共 4 个", 0},
        {"zzz", {}, "没有匹配的视频", 0},
        {"春天", {1, 2, 3, 4}, "找到 4 个，共 4 个", 2}, // the hidden selection comes back
        {"", {1, 2, 3, 4}, "", 2},
    };
    // Typed as an input method puts Chinese in: the text at once.
    auto type = [box](const char *text) {
      // setText emits textChanged but not textEdited, so the filter has to react to changes that
      // no key press made.
      qobject_cast<QLineEdit *>(box)->setText(QString::fromUtf8(text));
    };
    for (const auto &step : steps) {
      type(step.typed);
      EXPECT_EQ(VideoTable.ViewOrder(), step.shown) << step.typed;
      EXPECT_EQ(Matches(), step.matches) << step.typed;
      // With nothing to say the label is hidden, not merely blank.
      EXPECT_EQ(matches->isVisible(), !step.matches.empty()) << step.typed;
      EXPECT_EQ(VideoTable.SelectedRow(), step.selected) << step.typed;
    }

    // Down from the box: into the rows, on the selected one when it is shown...
    type("期");
    // Setting the text does not move the focus, so the box is given it explicitly before Down is
    // pressed.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_TRUE(VideoTable.widget()->hasFocus());
    EXPECT_EQ(VideoTable.SelectedRow(), 2);
    // Sent through the window, so the step from row 2 to 3 also proves that the table really took
    // the focus.
    Key(Qt::Key_Down);
    EXPECT_EQ(VideoTable.SelectedRow(), 3) << "the table's own keys from there";
    // ...else on the first row shown.
    box->setFocus();
    // Row 3 was selected and is now filtered out, which leaves no selection for Down to start
    // from.
    type("第1期");
    ASSERT_EQ(VideoTable.SelectedRow(), 0);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_TRUE(VideoTable.widget()->hasFocus());
    EXPECT_EQ(VideoTable.SelectedRow(), 1);
    // A delete while it filters: the count follows the rows.
    type("期");
    // Delete follows the focus; left in the box, the key would go to the text instead of the row.
    VideoTable.widget()->setFocus();
    QTest::keyClick(MainWindow.widget()->windowHandle(), Qt::Key_Delete);
    EXPECT_TRUE(testing::WaitUntil([] { return Matches() == "找到 3 个，共 3 个"; })) << Matches();
    type("第1期");
    // Sent to the window and not straight to the box, then the box and its count must both be
    // gone.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(VideoFilterBox.IsShown());
    EXPECT_FALSE(matches->isVisible());
  });
}

TEST_F(WindowLayoutTest, EveryControlHasANameAndTheLabelNamesTheEditBox) {
  testing::WriteBytes(m_dir.File("zuvure.ini"), "1|");
  testing::RunProgram([&] {
    QWidget *window = MainWindow.widget();
    QStringList unnamed;
    // Direct children only: the inner parts of a control, such as the table's viewport, need no
    // name of their own.
    for (QWidget *widget : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
      if (!widget->isVisible() || widget->objectName() == "SizeGrip")
        continue;
      QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
      // A widget without any accessible interface counts as unnamed too. The names are collected
      // so that one failure lists them all.
      if (face == nullptr || face->text(QAccessible::Name).isEmpty())
        unnamed << widget->objectName() + " (" + widget->metaObject()->className() + ")";
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();

    QAccessibleInterface *edit = QAccessible::queryAccessibleInterface(AvNumberEdit.widget());
    ASSERT_NE(edit, nullptr);
    QStringList labels;
    // Asks the edit box which objects label it. The whole list is compared, so a second label
    // would fail as well as a missing one.
    for (const auto &[other, relation] : edit->relations(QAccessible::Label))
      labels << other->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList{QString::fromUtf8("AV号：")});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(AddButton.widget())->text(QAccessible::Name),
              QString::fromUtf8("添加"));
  });
}

} // namespace
} // namespace vexmoor
