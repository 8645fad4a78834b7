/*
 * Calls RefreshAllVideos directly against the test site, mostly over the JSON interface, and reads
 * what becomes of the rows: filled, marked as unknown, or greyed with the reason in the tooltip.
 * SetUp sets the interface and addresses, reloads the settings and then builds the parts; the test
 * that switches the interface repeats those last two steps. A test then installs replies, adds
 * rows, sets old cell texts where keeping them matters, and refreshes.
 */
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/web_http.h"
#include "sample_site/sample_site.h"
#include "support/site_fixture.h"
#include "video/site_settings.h"
#include "watchlist/video_commands.h"
#include "web_replies.h"
#include "window/controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace vexmoor {
namespace {

using site::Reply;
using ::testing::ElementsAre;
using testing::Error;
using testing::Gbk;
using ::testing::HasSubstr;
using ::testing::Not;

// The commands against the loopback site, through the JSON interface.
class WebQueryTest : public testing::TableFixture {
protected:
  void SetUp() override {
    TableFixture::SetUp();
    setenv("VEXMOOR_INTERFACE", "web", 1);
    setenv("VEXMOOR_WEB_API", m_site.Url("").c_str(), 1);
    setenv("VEXMOOR_SHORT_LINK_BASE", m_site.Url("").c_str(), 1);
    ReloadSettings();
    MakeParts();
  }
  void TearDown() override {
    unsetenv("VEXMOOR_WEB_API");
    unsetenv("VEXMOOR_SHORT_LINK_BASE");
    TableFixture::TearDown();
  }
  // A failed ASSERT leaves just this helper; the calling test goes on, without the sample handler.
  void ServeSampleSite() {
    auto videos = site::ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA));
    ASSERT_TRUE(videos);
    auto sample = std::make_shared<site::SampleSite>(std::move(*videos));
    m_site.SetHandler([sample](const site::Request &request) { return sample->Answer(request); });
  }
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const site::Request &request : m_site.Requests())
      targets.push_back(request.target);
    return targets;
  }
};

TEST_F(WebQueryTest, RefreshFillsMarksAndGreys) {
  ServeSampleSite();
  // One row per outcome: a plain number, a BV id, a video the site does not show, a number it
  // refuses, and one whose play count comes out as "--".
  AddRows({"170001", "BV17x411w7Kk", "62004", "412", "170007"});
  VideoTable.SetCellText(4, 1, "old title");
  VideoTable.SetCellText(4, 3, "41");
  RefreshAllVideos(Parts());
  EXPECT_THAT(AvColumn(), ElementsAre("170001", "170002", Gbk("无效AV号"), "412", "170007"))
      << "a BV id saved by hand becomes its AV number";
  // One batch in row order, then the view query for what it left out (62004
  // marked, 412 unknown to it), whose refusal ends the round.
  EXPECT_THAT(
      Targets(),
      ElementsAre("/x/frontend/finger/spi",
                  ::testing::StartsWith("/bapis/bilibili.api.ticket.v1.Ticket/GenWebTicket?"),
                  "/medialist/gateway/base/resource/infos?resources=170001:2,170002:2,"
                  "62004:2,412:2,170007:2",
                  "/x/web-interface/view?aid=62004", "/x/web-interface/view?aid=412"));
  EXPECT_EQ(VideoTable.GetCellText(1, 1), Gbk("晚风里的猫咪合唱团"));
  EXPECT_EQ(VideoTable.GetCellText(2, 8), Gbk("厨房里的阿杰"));
  EXPECT_EQ(VideoTable.GetCellText(5, 3), "--");
  // A refused query keeps the cells and greys the row, saying since when and why.
  EXPECT_EQ(VideoTable.GetCellText(4, 1), "old title");
  EXPECT_EQ(VideoTable.GetCellText(4, 3), "41");
  // Row 3 is marked but not greyed, because the site did answer for it; the "--" in row 5 is an
  // answer too.
  for (int row : {1, 2, 3, 5})
    EXPECT_FALSE(VideoTable.IsRowDimmed(row)) << row;
  ASSERT_TRUE(VideoTable.IsRowDimmed(4));
  // Tooltips hold code page 936 text, and the literals here are UTF-8.
  const std::string tip = Cp936ToUtf8(VideoTable.CellToolTip(4, 3));
  EXPECT_THAT(tip, HasSubstr("起未能刷新"));
  EXPECT_THAT(tip,
              ::testing::ContainsRegex("网站限制了查询（请求被拦截），[0-9][0-9]:[0-9][0-9] 再试"));
  EXPECT_THAT(tip,
              ::testing::ContainsRegex("20[0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]"));
  // A video the site does not show says why, and which number it asked.
  EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(3, 2)), HasSubstr("稿件审核中，AV号 62004"));
}

TEST_F(WebQueryTest, FailuresKeepTheCellsAndSayWhy) {
  m_site.SetDefault(Reply::Status("HTTP/1.1 502 Bad Gateway", "<html>502</html>"));
  AddRows({"170001"});
  VideoTable.SetCellText(1, 3, "7");
  RefreshAllVideos(Parts());
  ASSERT_TRUE(VideoTable.IsRowDimmed(1));
  EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(1, 1)), HasSubstr("网站没有回复：HTTP 502"))
      << "a 5xx is a site that does not answer";
  EXPECT_EQ(VideoTable.GetCellText(1, 3), "7");
  // A stopped site gives no status at all, yet the tooltip uses the same words as for a 502 and
  // the row stays grey.
  m_site.Stop();
  RefreshAllVideos(Parts());
  ASSERT_TRUE(VideoTable.IsRowDimmed(1));
  EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(1, 1)), HasSubstr("网站没有回复"));
}

TEST_F(WebQueryTest, GoodRefreshAfterAFailureClearsTheGrey) {
  // The flag is shared with the handler, so the site can recover between two rounds without a new
  // handler.
  auto down = std::make_shared<std::atomic<bool>>(true);
  m_site.SetHandler([down](const site::Request &) {
    // Reply::Xml just carries the body; both bodies are JSON. The refusal lies in the code -352,
    // and the refresh right after it still asks the site.
    return *down ? Reply::Xml(Error("-352", "风控校验失败"))
                 : Reply::Xml(std::string(testing::kReply));
  });
  AddRows({"170001"});
  RefreshAllVideos(Parts());
  ASSERT_TRUE(VideoTable.IsRowDimmed(1));
  *down = false;
  RefreshAllVideos(Parts());
  EXPECT_FALSE(VideoTable.IsRowDimmed(1));
  // No reason left: only the title's own tooltip (whole title and uploader).
  EXPECT_EQ(VideoTable.CellToolTip(1, 1), VideoTable.GetCellNote(1, 1).toolTip);
  // The video's own view count in kReply; its collection has 1234567 and another episode 999999.
  EXPECT_EQ(VideoTable.GetCellText(1, 3), "12890");
}

// The XML interface greys its rows by the same rule.
TEST_F(WebQueryTest, XmlRefreshGreysToo) {
  // The parts are made anew after the reload, in the same order as in SetUp, so that they follow
  // the switched interface.
  setenv("VEXMOOR_INTERFACE", "xml", 1);
  ReloadSettings();
  MakeParts();
  auto mode = std::make_shared<std::atomic<int>>(0);
  m_site.SetHandler([mode](const site::Request &) {
    // None of the row's elements is in this reply, so the query fails, and its code and message
    // become the reason shown.
    if (*mode == 0)
      return Reply::Xml("<info><code>-3</code><error>invalid appkey</error></info>");
    return Reply::Xml(testing::VideoRecord{}.Xml());
  });
  AddRows({"170001"});
  RefreshAllVideos(Parts());
  ASSERT_TRUE(VideoTable.IsRowDimmed(1));
  EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(1, 2)), HasSubstr("代码 -3：invalid appkey"));
  // A single request: the device id and ticket requests of the JSON interface do not precede it.
  EXPECT_THAT(Targets(), ElementsAre(HasSubstr("/view?type=xml&appkey=")));
  *mode = 1;
  RefreshAllVideos(Parts());
  EXPECT_FALSE(VideoTable.IsRowDimmed(1));
  m_site.Stop();
  RefreshAllVideos(Parts());
  ASSERT_TRUE(VideoTable.IsRowDimmed(1));
  EXPECT_THAT(Cp936ToUtf8(VideoTable.CellToolTip(1, 2)), HasSubstr("网站没有回复"));
  // The 100 came from the round with mode 1, and the round against the stopped site left it.
  EXPECT_EQ(VideoTable.GetCellText(1, 3), "100") << "the cells stay as they were";
}

} // namespace
} // namespace vexmoor
