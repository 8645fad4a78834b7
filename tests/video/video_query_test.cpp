/*
 * Checks the XML interface from the bytes of the request to the cells of the table. FetchVideoXml
 * sends one query and returns the reply as GBK text, IsUnknownVideo and HasPlayCount judge such
 * text, FillVideoRow copies its elements into a row, and RefreshAllVideos does a whole round over
 * the rows. The fixture's m_site plays the site and records requests, so a refresh test sets
 * replies, adds rows, refreshes, and then reads requests and cells of the global VideoTable.
 */
#include "platform/http.h"
#include "support/site_fixture.h"
#include "video/video_query.h"
#include "watchlist/program_parts.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"
#include "window/fill_video_row.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vexmoor {
namespace {

using site::Reply;
using ::testing::ElementsAre;
using testing::Gbk;
using testing::VideoRecord;
using namespace std::string_literals;

class VideoQueryTest : public testing::TableFixture {};

TEST_F(VideoQueryTest, RequestOnTheWire) {
  m_site.Script("170001", Reply::Xml(VideoRecord{}.Xml()));
  FetchVideoXml("170001");
  ASSERT_EQ(m_site.RequestCount(), 1u);
  const site::Request request = m_site.Requests()[0];
  // The id is the last parameter, which AvTextArrivesAsTyped relies on when it compares the end of
  // the target.
  EXPECT_EQ(request.raw, "GET /view?type=xml&appkey=" + std::string(testing::kTestAppKey) +
                             "&id=170001 HTTP/1.0\r\n"
                             "Host: " +
                             m_site.hostWithPort() +
                             "\r\n"
                             "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                             "Accept: */*\r\n\r\n");
}

// The AV text is the user's own: what reaches the site is exactly its bytes,
// and nothing in it can add a header or end the request line.
TEST_F(VideoQueryTest, AvTextArrivesAsTyped) {
  struct Case {
    std::string av;
    std::string target;   // the query's end as sent
    std::string idOnSite; // the id the site decodes
  };
  const std::string gbkAv = Gbk("三号");
  // Blanks, CR, LF and bytes above 0x7F are escaped. & and % pass as typed and # cuts the text, so
  // both 12&x=1 and 12#34 give the site the id 12. Gbk("三号") is the four bytes C8 FD BA C5, hence
  // four escapes, not the six that UTF-8 would need.
  const Case cases[] = {
      {"", "&id=", ""},
      {"12 a", "&id=12%20a", "12 a"},
      {"12&x=1", "&id=12&x=1", "12"},
      {"50%", "&id=50%", "50%"},
      {"12#34", "&id=12", "12"},
      {gbkAv, "&id=%C8%FD%BA%C5", gbkAv},
      {"1\r\nX-Injected: yes", "&id=1%0D%0AX-Injected:%20yes", "1\r\nX-Injected: yes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.av);
    // The count and the index 0 below must refer to this case's request alone.
    m_site.ClearRequests();
    FetchVideoXml(c.av);
    ASSERT_EQ(m_site.RequestCount(), 1u);
    const site::Request request = m_site.Requests()[0];
    EXPECT_THAT(request.target, ::testing::EndsWith(c.target));
    EXPECT_EQ(request.id, c.idOnSite);
    EXPECT_EQ(request.headers.size(), 3u);
    EXPECT_EQ(request.Header("X-Injected"), "");
  }
}

TEST_F(VideoQueryTest, ReplyIsDecodedAndCutAtZeroByte) {
  // The s suffix keeps the zero byte and the text after it in the string; a plain literal would
  // end there and leave nothing to cut. The four-byte character has no GBK code and comes out as
  // one question mark, while the entity stays undecoded.
  m_site.Script("1",
                Reply::Xml("<title>\xe4\xb8\xad\xf0\x9f\x98\x80&amp;</title>\0<play>9</play>"s));
  const std::string reply = FetchVideoXml("1");
  EXPECT_EQ(reply, Gbk("<title>中") + "?&amp;</title>");
  EXPECT_EQ(Utf8ToGbk({}), "");
}

TEST_F(VideoQueryTest, TestsAreCaseSensitiveAndWholeCharacter) {
  struct Case {
    std::string reply;
    bool unknown;
    bool play;
  };
  // The two answers are independent, and the third case gets both. The last literal is split
  // because \x81a would be read as one longer hex escape; there the lead byte takes the a, so the
  // tag stays whole and is found.
  const Case cases[] = {
      {"", false, false},
      {"<info><error>no such doc</error></info>", true, false},
      {"<title>no such doc</title><play>1</play>", true, true},
      {"<error>No such doc</error><PLAY>1</PLAY>", false, false},
      {"no such do", false, false},
      // "\x81" opens a two-byte character that swallows the '<'.
      {"\x81<play>", false, false},
      {"\x81"
       "a<play>",
       false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(IsUnknownVideo(c.reply), c.unknown);
    EXPECT_EQ(HasPlayCount(c.reply), c.play);
  }
}

TEST_F(VideoQueryTest, FillVideoRowWritesEachColumnFromFirstOccurrence) {
  AddRows({"7"});
  VideoRecord record;
  record.title = "第一 &amp; 二";
  // The second title and play stand after the record's own, so play must read 100, not 999.
  std::string xml = record.Xml() + "<title>second</title><play>999</play>";
  FillVideoRow(1, Gbk(xml));
  // Columns run title, AV number, play, video_review, review, favorites, coins, author. The AV
  // number stays as AddRows put it.
  const std::vector<std::string> expected = {
      Gbk("第一 &amp; 二"), "7", "100", "20", "30", "40", "50", Gbk("作者")};
  for (int column = 1; column <= 8; ++column)
    EXPECT_EQ(VideoTable.GetCellText(1, column), expected[column - 1]) << "column " << column;
  EXPECT_EQ(VideoTable.RepaintCount(), 0) << "cell writes must not repaint";
}

TEST_F(VideoQueryTest, FillVideoRowKeepsCellsOfMissingElements) {
  AddRows({"7"});
  FillVideoRow(1, Gbk(VideoRecord{}.Xml()));
  // Upper-case tags still count, an empty element empties its cell, a missing one keeps it.
  FillVideoRow(1, "<TITLE>  New  </TITLE><play></play><coins>51</coins>");
  EXPECT_EQ(VideoTable.GetCellText(1, 1), "  New  ");
  EXPECT_EQ(VideoTable.GetCellText(1, 3), "");
  EXPECT_EQ(VideoTable.GetCellText(1, 4), "20");
  EXPECT_EQ(VideoTable.GetCellText(1, 7), "51");
  EXPECT_EQ(VideoTable.GetCellText(1, 8), Gbk("作者"));
  // A reply without elements changes nothing here, whereas a round of RefreshAllVideos empties the
  // cells a good reply lacks.
  FillVideoRow(1, "");
  EXPECT_EQ(VideoTable.GetCellText(1, 7), "51");
}

TEST_F(VideoQueryTest, RefreshQueriesEveryRowInOrderAndMarksUnknownVideos) {
  AddRows({"11", "22", "", "33"});
  bool known = false; // the site hides 22 and the empty id for a while
  m_site.SetHandler([&known](const site::Request &request) {
    if (!known && (request.id == "22" || request.id.empty()))
      return Reply::Xml("<info><error>no such doc</error></info>");
    VideoRecord record;
    record.title = "视频" + request.id;
    return Reply::Xml(record.Xml());
  });
  // Counted after AddRows, so the difference is the round's own: four rows, one repaint.
  const int repaints = VideoTable.RepaintCount();
  RefreshAllVideos(Parts());
  EXPECT_THAT(RequestedIds(), ElementsAre("11", "22", "", "33"));
  EXPECT_THAT(AvColumn(), ElementsAre("11", Gbk("无效AV号"), Gbk("无效AV号"), "33"));
  EXPECT_EQ(VideoTable.GetCellText(1, 1), Gbk("视频11"));
  EXPECT_EQ(VideoTable.GetCellText(2, 1), "");
  EXPECT_EQ(VideoTable.RepaintCount(), repaints + 1);

  // The marked rows keep their numbers: the next refresh sends them again,
  // and a failed query brings no number back.
  m_site.ClearRequests();
  // The status alone does not fail the query; the body does, as it holds none of the elements a
  // row is filled from.
  m_site.Script("33", Reply::Status("HTTP/1.0 500 Oops", "down"));
  RefreshAllVideos(Parts());
  EXPECT_THAT(RequestedIds(), ElementsAre("11", "22", "", "33"));
  EXPECT_THAT(AvColumn(), ElementsAre("11", Gbk("无效AV号"), Gbk("无效AV号"), "33"));
  EXPECT_EQ(VideoTable.GetCellText(1, 1), Gbk("视频11"));

  // Known again: column 2 shows the number again.
  known = true;
  RefreshAllVideos(Parts());
  EXPECT_THAT(AvColumn(), ElementsAre("11", "22", "", "33"));
  EXPECT_EQ(VideoTable.GetCellText(2, 1), Gbk("视频22"));
}

// In a round, every element a reply holds fills its cell, whatever the case
// of its tags, and one it lacks is empty; only a reply with none of the seven
// is a failed query, whose row keeps its figures, greyed.
TEST_F(VideoQueryTest, RefreshFillsWhatEachReplyHoldsAndFailsOnlyOneWithNone) {
  struct Case {
    std::string id;
    Reply reply;
    std::vector<std::string> cells; // columns 1 to 8 after the round
    RowState state;
  };
  const std::vector<std::string> old = {Gbk("旧"), "", "100", "20", "30", "40", "50", Gbk("作者")};
  auto kept = [&](const std::string &id) {
    std::vector<std::string> cells = old;
    cells[1] = id;
    return cells;
  };
  // Case i belongs to row i + 1. In reply 2 the zero byte ends the text after the title, so the
  // later play and author are lost and their cells go empty. Reply 8 has a title, yet its play of
  // -1 fails the whole reply and the old title stays.
  const Case cases[] = {
      {"1",
       Reply::Xml("<INFO><TITLE>大写</TITLE><PLAY>123</PLAY><Video_Review>4</Video_Review>"
                  "<REVIEW>5</REVIEW><FAVORITES>6</FAVORITES><COINS>7</COINS>"
                  "<AUTHOR>某人</AUTHOR></INFO>"),
       {Gbk("大写"), "1", "123", "4", "5", "6", "7", Gbk("某人")},
       RowState::kFresh},
      {"2",
       Reply::Xml("<info><title>截断</title>\0<play>9</play><author>a</author></info>"s),
       {Gbk("截断"), "2", "", "", "", "", "", ""},
       RowState::kFresh},
      {"3",
       Reply::Xml("<info><play>8</play></info>"),
       {"", "3", "8", "", "", "", "", ""},
       RowState::kFresh},
      {"4", Reply::Xml("<info><code>-404</code><error>no such doc</error></info>"),
       [&] {
         // An unknown video keeps its old figures; the marker replaces just the number in column
         // 2.
         std::vector<std::string> cells = kept("4");
         cells[1] = Gbk("无效AV号");
         return cells;
       }(),
       RowState::kUnknown},
      {"5", Reply::Status("HTTP/1.0 404 Not Found", "<html><body>gone</body></html>"), kept("5"),
       RowState::kNotRefreshed},
      {"6", Reply::Xml(""), kept("6"), RowState::kNotRefreshed},
      {"7", Reply::Xml("<info><code>-3</code><error>invalid appkey</error></info>"), kept("7"),
       RowState::kNotRefreshed},
      {"8", Reply::Xml("<info><title>负数</title><play>-1</play></info>"), kept("8"),
       RowState::kNotRefreshed},
  };
  AddRows({"1", "2", "3", "4", "5", "6", "7", "8"});
  VideoRecord record;
  record.title = "旧";
  // The default reply answers ids without a script, so the first round gives all eight rows the
  // old figures before the cases are scripted.
  m_site.SetDefault(Reply::Xml(record.Xml()));
  RefreshAllVideos(Parts());
  // Without old figures in place, cells that were kept could not be told from cells never filled.
  ASSERT_EQ(VideoTable.GetCellText(8, 3), "100");
  for (const Case &c : cases)
    m_site.Script(c.id, c.reply);
  RefreshAllVideos(Parts());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.id);
    const int row = int(i) + 1;
    for (int column = 1; column <= 8; ++column)
      EXPECT_EQ(VideoTable.GetCellText(row, column), c.cells[std::size_t(column - 1)])
          << "column " << column;
    // The table counts rows from 1, the list from 0.
    EXPECT_EQ(Parts().list.Row(int(i)).state, c.state);
  }
}

TEST_F(VideoQueryTest, RefreshOfEmptyTableSendsNothingAndRedraws) {
  // An empty round still repaints once, the same as a round with rows.
  const int repaints = VideoTable.RepaintCount();
  RefreshAllVideos(Parts());
  EXPECT_EQ(m_site.RequestCount(), 0u);
  EXPECT_EQ(VideoTable.RepaintCount(), repaints + 1);
}

// Whatever the site does, a refresh ends, nothing crashes, and the rows keep
// what they had unless a reply carried new figures.
TEST_F(VideoQueryTest, RefreshSurvivesEveryFault) {
  // Short limits let the silent reply run out within seconds. Longer ones are set right after the
  // round, so that later tests do not inherit these.
  SetHttpTimeoutsForTests(std::chrono::milliseconds(2000), std::chrono::milliseconds(1000));
  const std::string full = VideoRecord{}.Xml();
  Reply cut = Reply::Xml(full);
  // The connection ends just before the title, so play, which stands earlier in the record, still
  // arrives and makes the reply a good one.
  cut.cutAfter = full.find("<title>");
  Reply silent;
  silent.silent = true;
  Reply garbage;
  garbage.garbage = true;
  garbage.body = "\x16\x03\x01 not http at all";
  // The first bytes already hold a play count. Taken in part, this reply would pass as good and
  // empty the title cell; at 50 MiB it is over the 16 MiB limit, so "old" must stay.
  Reply big = Reply::Xml("<play>1</play>" + std::string(4096, ' '));
  big.repeatBodyBytes = 50u << 20;
  m_site.Script("cut", cut);
  m_site.Script("silent", silent);
  m_site.Script("garbage", garbage);
  m_site.Script("404", Reply::Status("HTTP/1.0 404 Not Found", "<play>404</play>"));
  m_site.Script("big", big);
  AddRows({"cut", "silent", "garbage", "404", "big"});
  for (int row = 1; row <= 5; ++row)
    VideoTable.SetCellText(row, 1, "old");
  RefreshAllVideos(Parts());
  SetHttpTimeoutsForTests(std::chrono::seconds(15), std::chrono::seconds(30));
  // One request for each of the five rows: a fault neither ends the round nor causes a retry.
  EXPECT_EQ(m_site.RequestCount(), 5u);
  EXPECT_EQ(VideoTable.GetCellText(1, 3), "100") << "bytes before the reset count";
  EXPECT_EQ(VideoTable.GetCellText(1, 1), "") << "the title came after the reset: none now";
  EXPECT_EQ(VideoTable.GetCellText(2, 1), "old");
  EXPECT_EQ(VideoTable.GetCellText(4, 3), "404") << "an error page is a reply like any other";
  EXPECT_EQ(VideoTable.GetCellText(5, 1), "old") << "a reply over 16 MiB is a failed query";
  EXPECT_THAT(AvColumn(), ElementsAre("cut", "silent", "garbage", "404", "big"));
}

TEST_F(VideoQueryTest, SiteDownGivesEmptyReply) {
  m_site.Stop();
  // An unreachable site gives the same empty text as an empty body, which a round takes as a
  // failed query.
  EXPECT_EQ(FetchVideoXml("1"), "");
}

} // namespace
} // namespace vexmoor
