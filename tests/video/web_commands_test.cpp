/*
 * Runs the whole program through its window: text goes into the edit box, the Add button is
 * clicked, and the table, message boxes, saved list and timer are read afterwards. SetUp points
 * both the JSON interface and the short links at the test site, where a sample site answers; the
 * timer test swaps in a handler that refuses. Checks on the window stand inside the function given
 * to RunProgram, while the saved list and the request log are read after it returns.
 */
#include "platform/codepage.h"
#include "platform/files.h"
#include "sample_site/sample_site.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "video/site_settings.h"
#include "watchlist/mouse_commands.h"
#include "window/controls.h"

#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vexmoor {
namespace {

using ::testing::ElementsAre;
using testing::Gbk;

QString Q(const std::string &utf8) { return QString::fromStdString(utf8); }

// The real program and its window against the sample site's JSON interface.
class WebCommandsTest : public testing::SiteFixture {
protected:
  // ReloadSettings picks up the variables, so they are set before it. A failed ASSERT here keeps
  // the test body from running.
  void SetUp() override {
    SiteFixture::SetUp();
    setenv("VEXMOOR_INTERFACE", "web", 1);
    setenv("VEXMOOR_WEB_API", m_site.Url("").c_str(), 1);
    setenv("VEXMOOR_SHORT_LINK_BASE", m_site.Url("").c_str(), 1);
    ReloadSettings();
    auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
    ASSERT_TRUE(videos);
    // The handler shares ownership, so the sample site lives on after SetUp returns.
    auto sample = std::make_shared<site::SampleSite>(std::move(*videos));
    m_site.SetHandler([sample](const site::Request &request) { return sample->Answer(request); });
  }
  void TearDown() override {
    unsetenv("VEXMOOR_WEB_API");
    unsetenv("VEXMOOR_SHORT_LINK_BASE");
    SiteFixture::TearDown();
  }
  void ClickAdd() { testing::ClickWindowAt(testing::CentreOf(AddButton.widget())); }
};

TEST_F(WebCommandsTest, TypedAndPastedTextAddsTheVideoItNames) {
  const std::string shortAddress = "https://b23.tv/" + site::SampleSite::ShortCode("170003");
  testing::RunProgram([&] {
    // Typed, key by key: letters are welcome in this interface.
    testing::TypeIntoEdit("BV17x411w7KC");
    ClickAdd();
    testing::Settle();
    testing::TypeIntoEdit(" av170002 ");
    ClickAdd();
    testing::Settle();
    // Pasted.
    for (const std::string &text :
         {shortAddress,
          std::string("https://www.bilibili.com/video/BV17x411w7KU/?spm_id_from=333.788"),
          std::string("m.bilibili.com/video/av170005")}) {
      AvNumberEdit.SetText(text);
      ClickAdd();
      testing::Settle();
      EXPECT_EQ(AvNumberEdit.GetText(), "");
    }
    // ASSERT leaves the lambda, not the test, so the check of the saved file below still runs.
    ASSERT_EQ(VideoTable.RowCount(), 5);
    std::vector<std::string> avs;
    for (int row = 1; row <= 5; ++row)
      avs.push_back(VideoTable.GetCellText(row, 2));
    EXPECT_THAT(avs, ElementsAre("170001", "170002", "170003", "170004", "170005"));
    EXPECT_EQ(VideoTable.GetCellText(3, 8), Gbk("骑行的小鹿"));
    EXPECT_EQ(VideoTable.GetCellText(3, 1), Gbk("周末骑行vlog ? 沿着江边"));
  });
  // The watch list keeps AV numbers.
  EXPECT_EQ(testing::ReadBytes(m_dir.File("zuvure.ini")), "170005|170004|170003|170002|170001|");
}

// The design's box for a video the site does not know; a neutral one naming
// the reason otherwise; a failed query keeps what was typed.
TEST_F(WebCommandsTest, EachOutcomeItsBox) {
  struct Case {
    const char *typed;
    const char *text;
    const char *button;
    size_t requests;
    bool keepsText = false;
  };
  // An answer about the video empties the edit box, as does a short code that leads nowhere. A
  // refusal by the site (412, av352) says nothing about the video, so the text stays for another
  // try.
  const Case cases[] = {
      // Text that names no video: said plainly, and kept to be mended.
      {"hello", "这段文字里没有视频号或视频链接", "确认", 0, true},
      {"https://www.youtube.com/watch?v=BV17x411w7KC", "这段文字里没有视频号或视频链接", "确认", 0,
       true},
      {"BV17x411w7K0", "这段文字里没有视频号或视频链接", "确认", 0, true},
      {"999999", "无效AV号！你撸多了眼花了吧？", "我会戒掉的", 1},
      {"62002", "稿件不可见", "确认", 1},
      {"62004", "稿件审核中", "确认", 1},
      {"62012", "仅UP主自己可见", "确认", 1},
      {"403", "需要登录（可用 VEXMOOR_COOKIES 给出浏览器导出的登录 Cookie 文件）", "确认", 1},
      {"b23.tv/zzzzzzz", "无效AV号！你撸多了眼花了吧？", "我会戒掉的", 1},
      {"412", "没能添加：网站限制了查询", "确认", 1, true},
      {"av352", "没能添加：网站限制了查询", "确认", 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    m_site.ClearRequests();
    testing::RunProgram([&] {
      AvNumberEdit.SetText(c.typed);
      bool seen = false;
      // Set before the click, because a modal box holds the program until it is closed. The checks
      // inside run only if a box opens, which is what seen proves.
      testing::WhenModalOpens([&](QWidget *box) {
        seen = true;
        EXPECT_EQ(testing::BoxText(box), Q(c.text));
        EXPECT_EQ(testing::BoxButtons(box), QStringList{Q(c.button)});
        testing::CloseBox(box);
      });
      ClickAdd();
      testing::Settle();
      EXPECT_TRUE(seen);
      EXPECT_EQ(VideoTable.RowCount(), 0);
      EXPECT_EQ(AvNumberEdit.GetText(), c.keepsText ? c.typed : "");
    });
    // The run that first asks anything asks the device ids before.
    std::size_t queries = 0;
    // The comparison adds 1 for a query and 0 for a device id request.
    for (const site::Request &request : m_site.Requests())
      queries += request.path != site::kDeviceIdPath;
    EXPECT_EQ(queries, c.requests);
    DestroyControlWindows();
  }
}

// The refresh timer follows the rounds: the next one an interval after the
// last began, or its back-off after a refusal, not a fixed tick.
TEST_F(WebCommandsTest, TheTimerWaitsTheIntervalOrTheBackOff) {
  // The saved numbers give the program rows to refresh as it starts, so a round has run before the
  // interval is read.
  testing::WriteBytes(m_dir.File("zuvure.ini"), "170002|170001|");
  // A missing timer reads as -1, which fails the lower bounds instead of dereferencing null.
  const auto timerInterval = [] {
    auto *timer = MainWindow.widget()->findChild<QTimer *>("PackTimer1");
    return timer == nullptr ? -1 : timer->interval();
  };
  testing::RunProgram([&] {
    // The interval is 60 seconds from the start of the round, so the time already used is missing:
    // after 300 ms about 59700 are left. The lower bound allows 5 seconds for it.
    EXPECT_GT(timerInterval(), 55000);
    EXPECT_LE(timerInterval(), 60000);
  });
  m_site.SetHandler([](const site::Request &) {
    return site::Reply::Status("HTTP/1.1 412 Precondition Failed", "<html>banned</html>");
  });
  testing::RunProgram([&] {
    // The back-off after a 412 is 120 seconds, with the same 5 seconds of slack.
    EXPECT_GT(timerInterval(), 115000);
    EXPECT_LE(timerInterval(), 120000);
    EXPECT_TRUE(VideoTable.IsRowDimmed(1));
    EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(1, 3)),
                ::testing::ContainsRegex("网站限制了查询，[0-9][0-9]:[0-9][0-9] 再试"));
  });
}

TEST_F(WebCommandsTest, PagesOpenOverHttps) {
  EXPECT_EQ(VideoPageAddress(CurrentSettings(), "170001"),
            "https://www.example.test/video/av170001");
  // The scheme follows the interface, http under xml, and changes once ReloadSettings has read the
  // variable.
  setenv("VEXMOOR_INTERFACE", "xml", 1);
  ReloadSettings();
  EXPECT_EQ(VideoPageAddress(CurrentSettings(), "170001"),
            "http://www.example.test/video/av170001");
}

} // namespace
} // namespace vexmoor
