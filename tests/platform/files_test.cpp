#include "platform/files.h"

#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::vector<std::string> Names(const std::string &directory) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string &path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(ExecutableDirectoryTest, HoldsTheRunningTestWithoutTrailingSlash) {
  const std::string directory = ExecutableDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.front(), '/');
  EXPECT_NE(directory.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(directory + "/platform_test"));
}

TEST(ReadWholeFileTest, ReadsEveryByteOrNothing) {
  TempDir dir;
  std::string binary("11|\0\xd6\xd0|\r\n", 9);
  std::string large;
  while (large.size() < 3'000'000)
    large += "0123456789|";
  WriteBytes(dir.File("binary"), binary);
  WriteBytes(dir.File("large"), large);
  WriteBytes(dir.File("empty"), "");
  EXPECT_EQ(ReadWholeFile(dir.File("binary")), binary);
  EXPECT_EQ(ReadWholeFile(dir.File("large")), large);
  EXPECT_EQ(ReadWholeFile(dir.File("empty")), "");
  EXPECT_EQ(ReadWholeFile(dir.File("missing")), "");
  EXPECT_EQ(ReadWholeFile(dir.path()), "") << "a directory reads as no bytes";
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("fifo")), "") << "a FIFO with no writer must not hang";
  EXPECT_EQ(ReadWholeFile("/dev/zero"), "") << "a device is no file";
  ASSERT_EQ(symlink("binary", dir.File("link").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("link")), binary) << "a link to a file is that file";
  EXPECT_EQ(ReadWholeFile(""), "");
}

TEST(WriteFileAtomicallyTest, WritesExactlyTheBytes) {
  TempDir dir;
  const std::string path = dir.File("zuvure.ini");
  const std::string contents[] = {"33|22|11|", std::string("\0|\xff\xd6\xd0", 5), "",
                                  std::string(2'000'000, 'x'), "11|"};
  for (const std::string &content : contents) {
    std::string error = "untouched";
    ASSERT_TRUE(WriteFileAtomically(path, content, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(ReadBytes(path), content);
    EXPECT_THAT(Names(dir.path()), ::testing::ElementsAre("zuvure.ini")) << "no temporary left";
  }
}

TEST(WriteFileAtomicallyTest, NewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
  TempDir dir;
  mode_t old = umask(022);
  ASSERT_TRUE(WriteFileAtomically(dir.File("new"), "a"));
  EXPECT_EQ(ModeOf(dir.File("new")), 0644u);
  umask(old);

  WriteBytes(dir.File("private"), "old");
  chmod(dir.File("private").c_str(), 0600);
  ASSERT_TRUE(WriteFileAtomically(dir.File("private"), "new"));
  EXPECT_EQ(ModeOf(dir.File("private")), 0600u);
  EXPECT_EQ(ReadBytes(dir.File("private")), "new");
}

TEST(WriteFileAtomicallyTest, ReplacesTheTargetOfASymbolicLink) {
  TempDir dir;
  WriteBytes(dir.File("real.ini"), "old");
  ASSERT_EQ(symlink("real.ini", dir.File("zuvure.ini").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(dir.File("zuvure.ini"), "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("zuvure.ini")));
  EXPECT_EQ(ReadBytes(dir.File("real.ini")), "new");
}

// Failures that hold even for root, which ignores permission bits.
TEST(WriteFileAtomicallyTest, FailureLeavesEverythingAsItWas) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  WriteBytes(dir.File("folder/inside"), "keep");
  WriteBytes(dir.File("plain"), "keep");
  const std::vector<std::string> before = Names(dir.path());
  const std::string paths[] = {
      dir.File("missing/zuvure.ini"), // parent directory missing
      dir.File("folder"),             // target is a non-empty directory
      dir.File("plain/zuvure.ini"),   // parent is a regular file
  };
  for (const std::string &path : paths) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, "new", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteFileAtomically(path, "new")) << "no error text wanted";
  }
  EXPECT_EQ(Names(dir.path()), before);
  EXPECT_THAT(Names(dir.File("folder")), ::testing::ElementsAre("inside"));
  EXPECT_EQ(ReadBytes(dir.File("plain")), "keep");
}

TEST(WriteFileAtomicallyTest, FailedStepKeepsTheOldFileWholeAndRemovesTheTemporary) {
  TempDir dir;
  const std::string path = dir.File("zuvure.ini");
  WriteBytes(path, "11|22|");
  for (AtomicWriteStep step : {AtomicWriteStep::kCreate, AtomicWriteStep::kWrite,
                               AtomicWriteStep::kSync, AtomicWriteStep::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    FailAtomicWriteStepForTests(step);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, "33|", &error));
    FailAtomicWriteStepForTests(AtomicWriteStep::kNone);
    EXPECT_THAT(error, ::testing::HasSubstr("Input/output error"));
    EXPECT_EQ(ReadBytes(path), "11|22|");
    EXPECT_THAT(Names(dir.path()), ::testing::ElementsAre("zuvure.ini"));
  }
  EXPECT_TRUE(WriteFileAtomically(path, "33|"));
  EXPECT_EQ(ReadBytes(path), "33|");
}

} // namespace
} // namespace vexmoor
