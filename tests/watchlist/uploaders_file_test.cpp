// vexmoor-uploaders.txt: what a person may have written in it, a round trip
// through the program's own writing, and the files it does not read.

#include "platform/files.h"
#include "support/temp_dir.h"
#include "watchlist/uploaders_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace vexmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(UploadersFileTest, ReadsMidsAndNamesAndSkipsBadLinesWithOneMessageEach) {
  const UploadersRead read = ParseUploaders("# followed\n"
                                            "3810021 # 橘子汽水君\r\n"
                                            "\n"
                                            "  5520017#厨房里的阿杰  \n"
                                            "42\n"
                                            "space.bilibili.com/7 # not a MID\n"
                                            "3810021 # twice\n"
                                            "99999999999999999999\n"
                                            "-5");
  EXPECT_THAT(read.uploaders,
              ElementsAre(FollowedUploader{3810021, "橘子汽水君"},
                          FollowedUploader{5520017, "厨房里的阿杰"}, FollowedUploader{42, ""}));
  ASSERT_EQ(read.warnings.size(), 3u);
  EXPECT_THAT(read.warnings[0], HasSubstr("line 6 is not a MID"));
  EXPECT_THAT(read.warnings[1], HasSubstr("line 8"));
  EXPECT_THAT(read.warnings[2], HasSubstr("line 9"));
  EXPECT_FALSE(read.refused);
}

TEST(UploadersFileTest, WhatIsSavedReadsBackTheSame) {
  testing::TempDir dir;
  // The second MID is the largest signed 64-bit value and has no name. The third name holds both a
  // line break and a #, the two characters that shape the file.
  const std::vector<FollowedUploader> uploaders = {
      {3810021, "橘子汽水君"}, {9223372036854775807ull, ""}, {7, "名字\n换行 # 井号"}};
  std::string error;
  ASSERT_TRUE(SaveUploaders(dir.path(), uploaders, &error)) << error;
  const std::string text = ReadWholeFile(dir.File(kUploadersFileName));
  // Without a name the number stands alone, with no # after it.
  EXPECT_THAT(text, HasSubstr("\n3810021 # 橘子汽水君\n9223372036854775807\n"));
  const UploadersRead read = LoadUploaders(dir.path());
  EXPECT_TRUE(read.warnings.empty());
  ASSERT_EQ(read.uploaders.size(), 3u);
  EXPECT_EQ(read.uploaders[0], uploaders[0]);
  EXPECT_EQ(read.uploaders[1], uploaders[1]);
  // The line break is written as a space, since it would otherwise start a new line. Only the
  // first # ends the MID, so the later one stays in the name.
  EXPECT_EQ(read.uploaders[2].name, "名字 换行 # 井号") << "a name stays on its line";
}

TEST(UploadersFileTest, AFileThatIsNoListIsNeitherReadNorReplaced) {
  testing::TempDir dir;
  EXPECT_TRUE(LoadUploaders(dir.path()).uploaders.empty()) << "no file: no uploader";
  EXPECT_TRUE(LoadUploaders(dir.path()).warnings.empty());

  // A directory under the file's name is something that exists but cannot be read as a list,
  // unlike the missing file above, which gives no warning.
  std::filesystem::create_directory(dir.File(kUploadersFileName));
  const UploadersRead directory = LoadUploaders(dir.path());
  EXPECT_TRUE(directory.refused);
  EXPECT_EQ(directory.warnings.size(), 1u);
  std::filesystem::remove(dir.File(kUploadersFileName));

  // One byte over the limit, so the size alone is enough for refusal.
  const std::string large(kMaxUploadersFileBytes + 1, '1');
  testing::WriteBytes(dir.File(kUploadersFileName), large);
  const UploadersRead tooLarge = LoadUploaders(dir.path());
  EXPECT_TRUE(tooLarge.refused);
  EXPECT_TRUE(tooLarge.uploaders.empty());
  // Saving fails while a refused file is in place, because writing the new list would destroy
  // contents the program never read.
  EXPECT_FALSE(SaveUploaders(dir.path(), {{1, ""}}));
  EXPECT_EQ(ReadWholeFile(dir.File(kUploadersFileName)).size(), large.size());
}

} // namespace
} // namespace vexmoor
