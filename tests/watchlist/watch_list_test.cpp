#include "app/startup.h"
#include "support/site_fixture.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vexmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Gbk;
using testing::ReadBytes;
using testing::WriteBytes;
using namespace std::string_literals;

class WatchListTest : public testing::TableFixture {
protected:
  std::string FilePath() const { return m_dir.File("zuvure.ini"); }
};

TEST_F(WatchListTest, SavesRowsLastFirstEachFollowedByBar) {
  AddRows({"11", "22", "33"});
  SaveWatchList(Parts());
  EXPECT_EQ(ReadBytes(FilePath()), "33|22|11|");
}

// The file holds the last row first; read back to front, a restart keeps the
// order that was shown (the design's reading flipped it at every start).
TEST_F(WatchListTest, RestartKeepsOrderAndQueriesEachRowBeforeReturning) {
  WriteBytes(FilePath(), "33|22|11|");
  for (int restart = 0; restart < 2; ++restart) {
    MakeParts();
    LoadWatchList(Parts());
    EXPECT_THAT(AvColumn(), ElementsAre("11", "22", "33"));
    SaveWatchList(Parts());
    EXPECT_EQ(ReadBytes(FilePath()), "33|22|11|");
  }
  EXPECT_THAT(RequestedIds(), ElementsAre("11", "22", "33", "11", "22", "33"));
}

// What a load makes of the file, and what the next save writes back.
TEST_F(WatchListTest, ReadingRule) {
  const std::string twoByteBar = "\x81\x7c"; // second byte is '|'
  struct Case {
    std::string file;
    std::vector<std::string> rows;
    std::string saved;
  };
  const Case cases[] = {
      {"", {}, ""},
      {"22|11|", {"11", "22"}, "22|11|"},
      {"22|11", {"11", "22"}, "22|11|"},
      {"11", {"11"}, "11|"},
      {"11||", {"", "11"}, "11||"},
      {"|11|", {"11", ""}, "|11|"},
      {"22||11|", {"11", "", "22"}, "22||11|"},
      {"11|\0"
       "22|"s,
       {"11"},
       "11|"},
      {"\0"
       "11|"s,
       {},
       ""},
      {"12|a" + twoByteBar + "b", {"a" + twoByteBar + "b", "12"}, "12|a" + twoByteBar + "b|"},
      {"x y|1\r\n2", {"1\r\n2", "x y"}, "x y|1\r\n2|"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    MakeParts();
    WriteBytes(FilePath(), c.file);
    LoadWatchList(Parts());
    EXPECT_THAT(AvColumn(), ElementsAreArray(c.rows));
    SaveWatchList(Parts());
    EXPECT_EQ(ReadBytes(FilePath()), c.saved);
  }
}

// A row the site does not know shows the marker but keeps its number in the
// file, in its place; a marker already in the file stays as it stands.
TEST_F(WatchListTest, UnknownVideoKeepsItsNumberAndOldMarkersStay) {
  m_site.SetDefault(site::Reply::Xml("<info><error>no such doc</error></info>"));
  m_site.Script("5", site::Reply::Xml(testing::VideoRecord{}.Xml()));
  WriteBytes(FilePath(), "5|999|" + Gbk("无效AV号") + "|7|");
  LoadWatchList(Parts());
  EXPECT_THAT(AvColumn(), ElementsAre(Gbk("无效AV号"), Gbk("无效AV号"), Gbk("无效AV号"), "5"));
  SaveWatchList(Parts());
  EXPECT_EQ(ReadBytes(FilePath()), "5|999|" + Gbk("无效AV号") + "|7|");
  EXPECT_THAT(RequestedIds(), ElementsAre("7", Gbk("无效AV号"), "999", "5"));
}

TEST_F(WatchListTest, NoFileGivesEmptyTableAndSaveCreatesEmptyFile) {
  LoadWatchList(Parts());
  EXPECT_EQ(VideoTable.RowCount(), 0);
  EXPECT_EQ(m_site.RequestCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(FilePath()));
  SaveWatchList(Parts());
  ASSERT_TRUE(std::filesystem::exists(FilePath()));
  EXPECT_EQ(std::filesystem::file_size(FilePath()), 0u);
}

TEST_F(WatchListTest, FailedSaveKeepsPreviousFile) {
  WriteBytes(FilePath(), "11|");
  // A directory where the temporary file would go makes the write fail even for root.
  std::filesystem::remove(FilePath());
  std::filesystem::create_directory(FilePath());
  WriteBytes(FilePath() + "/keep", "x");
  AddRows({"22"});
  ::testing::internal::CaptureStderr();
  std::string reason;
  EXPECT_FALSE(SaveWatchList(Parts(), &reason));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::HasSubstr("zuvure.ini"));
  EXPECT_THAT(err, ::testing::HasSubstr(reason));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_TRUE(std::filesystem::is_directory(FilePath()));
  EXPECT_EQ(ReadBytes(FilePath() + "/keep"), "x");
}

// The box says why and where, and holds the unsaved rows in the file's form;
// a long list is shown ten rows to a line and only in part.
TEST_F(WatchListTest, SaveFailureTextTellsWhyWhereAndTheRows) {
  AddRows({"11", "22", "33"});
  std::string text = SaveFailureText(Parts(), "cannot replace: Permission denied");
  EXPECT_THAT(text, ::testing::StartsWith(
                        Gbk("观看列表没能保存。\n原因：列表文件无法写入。\n"
                            "系统的说明：cannot replace: Permission denied\n文件：" +
                            FilePath() + "（原来的文件没有改动）\n")));
  EXPECT_THAT(text, ::testing::EndsWith("\n33|22|11|"));

  for (int i = 0; i < 400; ++i)
    VideoTable.SetCellText(VideoTable.AppendRow(), 2, std::to_string(1000 + i));
  text = SaveFailureText(Parts(), "x");
  EXPECT_THAT(text,
              ::testing::HasSubstr("\n1399|1398|1397|1396|1395|1394|1393|1392|1391|1390|\n1389|"));
  EXPECT_THAT(text, ::testing::EndsWith("1100|" + Gbk("……共 403 个")));
}

TEST_F(WatchListTest, DecodeMatchesEncodeForManyRows) {
  for (int i = 0; i < 1000; ++i)
    VideoTable.SetCellText(VideoTable.AppendRow(), 2, std::to_string(i));
  const std::vector<std::string> decoded = DecodeWatchList(EncodeWatchList(Parts().list));
  ASSERT_EQ(decoded.size(), 1000u);
  EXPECT_EQ(decoded.front(), "999");
  EXPECT_EQ(decoded.back(), "0");
}

} // namespace
} // namespace vexmoor
