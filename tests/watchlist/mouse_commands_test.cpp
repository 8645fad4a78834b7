#include "pack/timer.h"
#include "platform/codepage.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "window/controls.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vexmoor {
namespace {

using site::Reply;
using ::testing::ElementsAre;
using testing::Gbk;
using testing::VideoRecord;

QString Q(const char *utf8) { return QString::fromUtf8(utf8); }

// The real program with its window, against the loopback site; the browser is
// a stand-in `xdg-open` on PATH that records its arguments.
class MouseCommandsTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    SiteFixture::SetUp();
    m_site.SetHandler([](const site::Request &request) {
      if (request.id.rfind("9", 0) == 0)
        return Reply::Xml("<info><code>-404</code><error>no such doc</error></info>");
      VideoRecord record;
      record.title = "视频" + request.id;
      return Reply::Xml(record.Xml());
    });
    const std::string opener = m_dir.File("xdg-open");
    testing::WriteBytes(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                                    m_dir.File("opened") + "\"\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    m_oldPath = std::getenv("PATH");
    setenv("PATH", (m_dir.path() + ":" + m_oldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", m_oldPath.c_str(), 1);
    SiteFixture::TearDown();
  }
  void SetWatchList(std::string_view bytes) {
    testing::WriteBytes(m_dir.File("zuvure.ini"), bytes);
  }
  /// Lines written by the stand-in browser, waiting for `count` of them.
  std::vector<std::string> Opened(size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) {
      lines.clear();
      std::string all = testing::ReadBytes(m_dir.File("opened"));
      size_t start = 0;
      for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(all.substr(start, nl - start));
      if (lines.size() >= count)
        break;
      QTest::qWait(10);
    }
    return lines;
  }
  void ClickAdd() { testing::ClickWindowAt(testing::CentreOf(AddButton.widget())); }
  void ClickDelete() { testing::ClickWindowAt(testing::CentreOf(DeleteButton.widget())); }

  std::string m_oldPath;
};

TEST_F(MouseCommandsTest, AddKnownVideoAppendsRowAndClearsEdit) {
  SetWatchList("11|");
  testing::RunProgram([&] {
    testing::TypeIntoEdit("42");
    ClickAdd();
    testing::Settle();
    EXPECT_EQ(VideoTable.RowCount(), 2);
    EXPECT_EQ(VideoTable.GetCellText(2, 2), "42");
    EXPECT_EQ(VideoTable.GetCellText(2, 1), Gbk("视频42"));
    EXPECT_EQ(VideoTable.GetCellText(2, 8), Gbk("作者"));
    EXPECT_EQ(AvNumberEdit.GetText(), "");
  });
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "42|11|");
}

// A video already listed, however it is typed, is shown and not added again:
// by its number at once, by an address once the site has named its number.
TEST_F(MouseCommandsTest, AVideoAlreadyListedIsShownNotAddedAgain) {
  SetWatchList("170001|11|");
  testing::RunProgram([&] {
    // Typed as digits only (the XML interface), with a leading zero too.
    for (const char *typed : {"11", "011"}) {
      SCOPED_TRACE(typed);
      VideoTable.SelectRow(2);
      QString told;
      testing::WhenModalOpens([&](QWidget *box) {
        told = testing::BoxText(box);
        testing::CloseBox(box);
      });
      testing::TypeIntoEdit(typed);
      ClickAdd();
      testing::Settle();
      EXPECT_TRUE(testing::WaitUntil([&] { return !told.isEmpty(); }));
      EXPECT_EQ(told, Q("这个视频已经在列表里了。"));
      EXPECT_EQ(VideoTable.RowCount(), 2);
      EXPECT_EQ(VideoTable.SelectedRow(), 1) << "its row is selected";
      EXPECT_EQ(AvNumberEdit.GetText(), "");
    }
  });
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "170001|11|");
}

// Enter in the edit box adds, as a click on "添加" does; Space on a focused
// "删除" deletes, with the same rule for no selection.
TEST_F(MouseCommandsTest, EnterAddsAndSpaceOnDeleteDeletes) {
  testing::RunProgram([&] {
    QWindow *window = MainWindow.widget()->windowHandle();
    testing::TypeIntoEdit("42");
    QTest::keyClick(window, Qt::Key_Return);
    testing::Settle();
    EXPECT_EQ(VideoTable.RowCount(), 1);
    EXPECT_EQ(VideoTable.GetCellText(1, 2), "42");
    EXPECT_EQ(AvNumberEdit.GetText(), "");

    DeleteButton.widget()->setFocus();
    bool told = false;
    testing::WhenModalOpens([&](QWidget *box) {
      told = testing::BoxText(box) == Q("你还没有选中条目呢！");
      testing::CloseBox(box);
    });
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(told);
    testing::ClickWindowAt(testing::RowCentre(1));
    DeleteButton.widget()->setFocus();
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(VideoTable.RowCount(), 0);
  });
}

TEST_F(MouseCommandsTest, AddWithEmptyEditDoesNothing) {
  testing::RunProgram([&] {
    ClickAdd();
    testing::Settle();
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(m_site.RequestCount(), 0u);
  });
}

// Each failed add tells the user, adds no row, and clears the edit box only
// after the box has been closed.
TEST_F(MouseCommandsTest, AddFailuresShowTheirBoxes) {
  struct Case {
    const char *typed;
    const char *text;
    const char *button;
    bool siteDown;
  };
  const Case cases[] = {
      {"999", "无效AV号！你撸多了眼花了吧？", "我会戒掉的", false},
      {"123", "未知异常，请重试！", "确认", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    if (c.siteDown)
      m_site.Stop();
    testing::RunProgram([&] {
      testing::TypeIntoEdit(c.typed);
      bool seen = false;
      testing::WhenModalOpens([&](QWidget *box) {
        seen = true;
        EXPECT_EQ(testing::BoxText(box), Q(c.text));
        EXPECT_EQ(testing::BoxButtons(box), QStringList{Q(c.button)});
        EXPECT_EQ(box->windowTitle(), Q("提示"));
        // Drawn in the box itself, so it shows without a window manager too.
        auto *caption = box->findChild<QLabel *>("MessageCaption");
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), Q("提示"));
        EXPECT_EQ(AvNumberEdit.GetText(), c.typed) << "cleared only after the box";
        testing::CloseBox(box);
      });
      ClickAdd();
      testing::Settle();
      EXPECT_TRUE(seen);
      EXPECT_EQ(VideoTable.RowCount(), 0);
      EXPECT_EQ(AvNumberEdit.GetText(), "");
    });
    DestroyControlWindows();
  }
}

// After a delete no row is selected: a second click on "删除" asks for one
// instead of taking the row that moved up; an empty table asks too.
TEST_F(MouseCommandsTest, DeleteTwiceAsksForASelection) {
  SetWatchList("11|22|33|44|");
  testing::RunProgram([&] {
    int told = 0;
    const auto expectBox = [&] {
      testing::WhenModalOpens([&](QWidget *box) {
        ++told;
        EXPECT_EQ(testing::BoxText(box), Q("你还没有选中条目呢！"));
        EXPECT_EQ(testing::BoxButtons(box), QStringList{Q("确认")});
        testing::CloseBox(box);
      });
    };
    // Nothing pressed yet: the box, and the table unchanged.
    expectBox();
    ClickDelete();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(VideoTable.RowCount(), 4);

    testing::ClickWindowAt(testing::RowCentre(2));
    ClickDelete();
    EXPECT_THAT(AvColumn(), ElementsAre("44", "22", "11"));
    expectBox();
    ClickDelete();
    EXPECT_EQ(told, 2);
    EXPECT_THAT(AvColumn(), ElementsAre("44", "22", "11")) << "one click, one row";

    // The Delete key does what the button does, on the selected row.
    testing::ClickWindowAt(testing::RowCentre(3));
    QTest::keyClick(MainWindow.widget()->windowHandle(), Qt::Key_Delete);
    EXPECT_THAT(AvColumn(), ElementsAre("44", "22"));
    // Ctrl+Z brings it back in its place.
    QTest::keyClick(MainWindow.widget()->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_THAT(AvColumn(), ElementsAre("44", "22", "11"));
    EXPECT_EQ(VideoTable.SelectedRow(), 3);

    for (int row = 3; row >= 1; --row) {
      VideoTable.SelectRow(row);
      ClickDelete();
    }
    expectBox();
    ClickDelete();
    EXPECT_EQ(told, 3) << "an empty table asks too";
  });
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "");
}

TEST_F(MouseCommandsTest, QuickDoubleClickOnDeleteIsOneDeleteAndABox) {
  SetWatchList("11|22|33|");
  testing::RunProgram([&] {
    bool told = false;
    testing::WhenModalOpens([&](QWidget *box) {
      told = true;
      testing::CloseBox(box);
    });
    testing::ClickWindowAt(testing::RowCentre(1));
    testing::DoubleClickWindowAt(testing::CentreOf(DeleteButton.widget()));
    EXPECT_TRUE(testing::WaitUntil([&] { return told; }));
    EXPECT_THAT(AvColumn(), ElementsAre("22", "11"));
    EXPECT_EQ(Opened(0).size(), 0u) << "a double-click on a button opens nothing";
  });
}

TEST_F(MouseCommandsTest, DoubleClickOpensTheSelectedVideoPage) {
  SetWatchList("11|95|33|");
  testing::RunProgram([&] {
    // Each browser is a process of its own: wait for one before the next.
    testing::DoubleClickWindowAt(testing::BelowLastRow()); // nothing selected: nothing
    testing::DoubleClickWindowAt(testing::RowCentre(1));
    ASSERT_EQ(Opened(1).size(), 1u);
    testing::DoubleClickWindowAt(testing::BelowLastRow()); // the row selected before
    ASSERT_EQ(Opened(2).size(), 2u);
    testing::DoubleClickWindowAt(testing::RowCentre(2)); // marked by the first refresh
    EXPECT_THAT(Opened(3), ElementsAre("http://www.example.test/video/av33",
                                       "http://www.example.test/video/av33",
                                       "http://www.example.test/video/av无效AV号"));
  });
}

// A refresh tick while a box is open runs inside the box; a click on the main
// window meanwhile is dropped, and the edit box is cleared only afterwards.
TEST_F(MouseCommandsTest, TimerRefreshRunsInsideOpenBox) {
  SetWatchList("11|");
  pack::OverrideTimerPeriod(20);
  testing::RunProgram([&] {
    testing::TypeIntoEdit("999");
    testing::WhenModalOpens([&](QWidget *box) {
      const size_t before = m_site.RequestCount();
      EXPECT_TRUE(testing::WaitUntil([&] { return m_site.RequestCount() > before; }));
      testing::ClickWindowAt(testing::CentreOf(DeleteButton.widget()));
      EXPECT_EQ(QApplication::activeModalWidget(), box) << "no second box from the dropped click";
      EXPECT_EQ(AvNumberEdit.GetText(), "999");
      testing::CloseBox(box);
    });
    ClickAdd();
    testing::Settle();
    EXPECT_EQ(AvNumberEdit.GetText(), "");
    EXPECT_EQ(VideoTable.RowCount(), 1);
  });
  pack::OverrideTimerPeriod(0);
}

} // namespace
} // namespace vexmoor
