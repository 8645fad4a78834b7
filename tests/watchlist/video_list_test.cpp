// The watch list's model: its rows through adds, deletes, the outcomes of
// queries and the list file.

#include "video/kept_text.h"
#include "video/video_list.h"
#include "watchlist/watch_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vexmoor {
namespace {

using ::testing::ElementsAre;

QueryOutcome Figures(std::uint64_t aid, std::string title, std::int64_t plays) {
  QueryOutcome outcome;
  outcome.kind = QueryOutcome::Kind::kFigures;
  outcome.video.aid = aid;
  outcome.video.title = std::move(title);
  outcome.video.uploader = "UP";
  outcome.video.figures[0].value = plays;
  outcome.video.figures[1].shown = "--";
  return outcome;
}

QueryOutcome Unknown(std::int64_t code) {
  QueryOutcome outcome;
  outcome.kind = QueryOutcome::Kind::kUnknown;
  outcome.code = code;
  outcome.message = "啥都木有";
  return outcome;
}

QueryOutcome Failed(FailureKind kind) {
  QueryOutcome outcome;
  outcome.kind = QueryOutcome::Kind::kFailed;
  outcome.failure.kind = kind;
  return outcome;
}

// Records what the observers hear, as "+i", "-i" and "~i".
struct Journal final : VideoListObserver {
  std::vector<std::string> heard;
  void RowInserted(int index) override { heard.push_back("+" + std::to_string(index)); }
  void RowRemoved(int index) override { heard.push_back("-" + std::to_string(index)); }
  void RowChanged(int index) override { heard.push_back("~" + std::to_string(index)); }
};

std::vector<std::string> Entries(const VideoList &list) {
  std::vector<std::string> entries;
  for (const VideoRow &row : list.Rows())
    entries.push_back(row.entry);
  return entries;
}

TEST(VideoListTest, RowsThroughAddsRefreshesAndDeletes) {
  VideoList list;
  Journal journal;
  list.AddObserver(&journal);
  list.Append("11");
  list.Append("BV17x411w7KC");
  list.AppendQueried("42", Figures(42, "测试😀한국어♡𠀀", 7).video, 100);
  EXPECT_EQ(list.Row(0).aid, 11u);
  EXPECT_EQ(list.Row(1).aid, 0u) << "a BV id names its number only once the site said so";
  EXPECT_EQ(list.Row(2).state, RowState::kFresh);
  EXPECT_EQ(list.Row(2).title, "测试😀한국어♡𠀀");

  const std::uint64_t first = list.Row(0).id;
  const std::uint64_t second = list.Row(1).id;
  list.Apply(second, Figures(170001, "猫", 12890), 200);
  EXPECT_THAT(Entries(list), ElementsAre("11", "170001", "42"));
  EXPECT_EQ(list.Row(1).figures[0].value, 12890);
  EXPECT_EQ(list.Row(1).figures[1].shown, "--");
  EXPECT_EQ(list.Row(1).refreshedAt, 200);

  // Unknown: the entry and the figures stay, the code is kept.
  list.Apply(second, Unknown(62002), 300);
  EXPECT_EQ(list.Row(1).state, RowState::kUnknown);
  EXPECT_EQ(list.Row(1).unknownCode, 62002);
  EXPECT_EQ(list.Row(1).entry, "170001");
  EXPECT_EQ(list.Row(1).figures[0].value, 12890);

  // Failures keep everything; the run of failures is timed from its first.
  list.Apply(first, Failed(FailureKind::kNoReply), 400);
  list.Apply(first, Failed(FailureKind::kTls), 500);
  EXPECT_EQ(list.Row(0).state, RowState::kNotRefreshed);
  EXPECT_EQ(list.Row(0).failingSince, 400);
  EXPECT_EQ(list.Row(0).failure.kind, FailureKind::kTls);
  list.Apply(first, Figures(11, "t", 1), 600);
  EXPECT_EQ(list.Row(0).state, RowState::kFresh);
  list.Apply(first, Failed(FailureKind::kNoReply), 700);
  EXPECT_EQ(list.Row(0).failingSince, 700);

  // A result for a row deleted meanwhile lands nowhere.
  list.Remove(0);
  list.Apply(first, Figures(11, "gone", 1), 800);
  list.Remove(5);
  EXPECT_THAT(Entries(list), ElementsAre("170001", "42"));
  EXPECT_EQ(list.IndexOf(first), -1);
  EXPECT_EQ(list.IndexOf(second), 0);
  EXPECT_THAT(journal.heard,
              ElementsAre("+0", "+1", "+2", "~1", "~1", "~0", "~0", "~0", "~0", "-0"));
  list.RemoveObserver(&journal);
}

TEST(VideoListTest, ListFileCarriesTheEntriesLastRowFirst) {
  VideoList list;
  for (const std::string &entry : DecodeWatchList("33|22|11|"))
    list.Append(entry);
  EXPECT_THAT(Entries(list), ElementsAre("33", "22", "11"));
  // What the site does not know keeps its number in the file.
  list.Apply(list.Row(1).id, Unknown(-404), 1);
  EXPECT_EQ(EncodeWatchList(list), "11|22|33|");
  list.Remove(2);
  EXPECT_EQ(EncodeWatchList(list), "22|33|");
  EXPECT_EQ(EncodeWatchList(VideoList()), "");
}

// Every row is found by its id, whichever rows went before it or came back.
TEST(VideoListTest, RowsAreFoundByIdAfterDeletesAndUndo) {
  VideoList list;
  for (int i = 0; i < 6; ++i)
    list.Append(std::to_string(100 + i));
  const VideoRow gone = list.Row(3);
  list.Remove(3);
  list.Remove(0);
  list.Insert(2, gone);
  for (int i = 0; i < list.Count(); ++i)
    EXPECT_EQ(list.IndexOf(list.Row(i).id), i) << list.Row(i).entry;
  EXPECT_EQ(list.IndexOf(0), -1);
  EXPECT_EQ(list.IndexOf(99), -1);
  EXPECT_EQ(VideoList().IndexOf(1), -1);
}

// A title or name past 1 000 characters is cut with "…" as it enters the
// model, on a character's edge whatever its length in bytes.
TEST(VideoListTest, LongTextsAreCutOnCharacters) {
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  };
  const Case cases[] = {
      {"abc", 3, "abc"}, {"abcd", 3, "ab…"}, {"标题", 2, "标题"},          {"标题很长", 3, "标题…"},
      {"😀😀😀", 2, "😀…"},  {"a😀b", 3, "a😀b"},  {"\xff\xfe\xfd", 2, "\xff…"}, {"", 1, ""},
      {"abc", 0, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(KeptText(c.in, c.max), c.out) << c.in;
    // Written over what a row held before, longer or shorter.
    for (std::string kept : {std::string(), std::string(40, 'z')}) {
      KeepText(kept, c.in, c.max);
      EXPECT_EQ(kept, c.out) << c.in;
    }
  }

  VideoList list;
  const std::uint64_t id = list.Row(list.Append("7")).id;
  QueryOutcome huge = Figures(7, std::string(5000, 'x'), 1);
  huge.video.uploader = std::string(3000, 'y');
  list.Apply(id, huge, 100);
  EXPECT_EQ(list.Row(0).title, std::string(999, 'x') + "…");
  EXPECT_EQ(list.Row(0).uploader, std::string(999, 'y') + "…");
  const int added = list.AppendQueried("8", huge.video, 100);
  EXPECT_EQ(list.Row(added).title, list.Row(0).title);
}

TEST(VideoListTest, PlainAvNumbers) {
  EXPECT_EQ(PlainAvNumber("170001"), 170001u);
  EXPECT_EQ(PlainAvNumber("007"), 7u);
  for (const char *none : {"", "av1", "1 ", "-1", "0", "2251799813685248"})
    EXPECT_EQ(PlainAvNumber(none), 0u) << none;
}

} // namespace
} // namespace vexmoor
