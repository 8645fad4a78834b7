/*
 * Checks the lock that lets one holder at a time claim a list, and the path that lock is placed
 * at. The path follows from where the list really lies, so the tests reach one list through links
 * and ".." and expect one result. Its directory is the runtime directory if private, else a
 * fallback, else the list's own. Changes to the environment reach the whole process, so the test
 * that sets XDG_RUNTIME_DIR unsets it at its end. The last test joins both halves: two spellings
 * of a list's path compete for one lock.
 */
#include "platform/single_instance.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vexmoor {
namespace {

using testing::TempDir;
using testing::WriteBytes;

TEST(InstanceLockTest, OneHolderAtATimeUntilItGoes) {
  TempDir dir;
  const std::string path = dir.File("vexmoor-1.lock");
  {
    // Both locks live only in this block. Leaving it destroys them and gives the lock up, which is
    // what lets `again` take the same path below.
    InstanceLock first(path);
    EXPECT_EQ(first.state(), InstanceLock::State::kTaken);
    InstanceLock second(path);
    EXPECT_EQ(second.state(), InstanceLock::State::kHeld) << "even in the same process";
    // Finding the lock held is an ordinary answer, not a failure, so there is no reason text;
    // kFailed below carries the system's.
    EXPECT_EQ(second.reason(), "");
  }
  InstanceLock again(path);
  EXPECT_EQ(again.state(), InstanceLock::State::kTaken);

  InstanceLock nowhere(dir.File("missing/vexmoor-1.lock"));
  EXPECT_EQ(nowhere.state(), InstanceLock::State::kFailed);
  EXPECT_NE(nowhere.reason().find("No such file"), std::string::npos) << nowhere.reason();
}

TEST(InstanceBasePathTest, OneListOnePathWhateverItIsCalled) {
  TempDir runtime;
  TempDir dir;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  std::filesystem::create_directory(dir.File("real"));
  WriteBytes(dir.File("real/zuvure.ini"), "11|");
  // A relative link target is resolved from the link's own directory, so this works wherever the
  // temporary directory lies.
  ASSERT_EQ(symlink("real/zuvure.ini", dir.File("link.ini").c_str()), 0);
  ASSERT_EQ(symlink("real", dir.File("folder").c_str()), 0);

  const std::string base = InstanceBasePath(dir.File("real/zuvure.ini"));
  EXPECT_EQ(base.rfind(runtime.path() + "/vexmoor-", 0), 0u) << base;
  // "/vexmoor-" is 9 characters, and the part that tells one list from another is 16.
  EXPECT_EQ(base.size(), runtime.path().size() + 9 + 16);
  EXPECT_EQ(InstanceBasePath(dir.File("link.ini")), base);
  EXPECT_EQ(InstanceBasePath(dir.File("folder/zuvure.ini")), base);
  EXPECT_EQ(InstanceBasePath(dir.File("real/../real/zuvure.ini")), base);
  EXPECT_NE(InstanceBasePath(dir.File("real/other.ini")), base);
  // A list not made yet is known by its directory.
  EXPECT_EQ(InstanceBasePath(dir.File("folder/new.ini")),
            InstanceBasePath(dir.File("real/new.ini")));

  // Not a directory of this user's: the private one in /tmp instead.
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", "relative/run", 1), 0);
  // The effective user id is part of the name, so user 1000 gets /tmp/vexmoor-1000 and users do
  // not share a directory.
  const std::string fallback = "/tmp/vexmoor-" + std::to_string(geteuid());
  EXPECT_EQ(InstanceDirectory(), fallback);
  struct stat info {};
  ASSERT_EQ(stat(fallback.c_str(), &info), 0);
  // st_mode also carries the file type; the mask leaves just the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(PrivateDirectoryTest, OnlyADirectoryOfThisUserThatNoOneElseMayEnter) {
  struct Case {
    mode_t runtimeMode;
    mode_t fallbackMode;
    const char *chosen; // "runtime", "fallback" or "" (beside the list)
  };
  // The first private directory wins: 0750 with 0700 gives the fallback, while 0755 with 0770
  // leaves neither and gives an empty path.
  const Case cases[] = {
      {0700, 0700, "runtime"},  {0777, 0700, "fallback"}, // writable by all: another user could
                                                          // hold the lock
      {0750, 0700, "fallback"},                           // the group may look in
      {0711, 0700, "fallback"}, {0777, 0755, ""},         {0755, 0770, ""},
  };
  for (const Case &c : cases) {
    TempDir dir;
    const std::string runtime = dir.File("run");
    const std::string fallback = dir.File("fallback");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
    // mkdir filters its mode through the umask, so under 022 a wanted 0777 would become 0755.
    // chmod sets the mode exactly.
    ASSERT_EQ(chmod(runtime.c_str(), c.runtimeMode), 0);
    ASSERT_EQ(chmod(fallback.c_str(), c.fallbackMode), 0);
    const std::string expected = std::string(c.chosen) == "runtime"    ? runtime
                                 : std::string(c.chosen) == "fallback" ? fallback
                                                                       : std::string();
    EXPECT_EQ(PrivateDirectory(runtime.c_str(), fallback), expected)
        << std::oct << c.runtimeMode << " " << c.fallbackMode;
  }

  // A missing fallback is made private; a link to a private directory is not one.
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("real").c_str(), 0700), 0);
  ASSERT_EQ(symlink(dir.File("real").c_str(), dir.File("link").c_str()), 0);
  EXPECT_EQ(PrivateDirectory(dir.File("link").c_str(), dir.File("made")), dir.File("made"));
  struct stat info {};
  ASSERT_EQ(stat(dir.File("made").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // With no runtime directory only the fallback is left, and a link is refused there too, so the
  // result is empty.
  EXPECT_EQ(PrivateDirectory(nullptr, dir.File("link")), "");
}

TEST(InstanceBasePathTest, WithoutAPrivateDirectoryTheClaimSitsBesideTheList) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  WriteBytes(dir.File("real/zuvure.ini"), "11|");
  ASSERT_EQ(symlink("real", dir.File("folder").c_str()), 0);
  // The temporary directory may itself lie behind a link, so the expected path has to be resolved
  // before it is compared.
  const std::string canonical = std::filesystem::canonical(dir.File("real")).string();
  EXPECT_EQ(InstanceBasePathIn(dir.File("folder/zuvure.ini"), ""),
            canonical + "/.zuvure.ini.claim");

  // Two starts on one list share that lock.
  InstanceLock first(InstanceBasePathIn(dir.File("real/zuvure.ini"), "") + ".lock");
  InstanceLock second(InstanceBasePathIn(dir.File("folder/zuvure.ini"), "") + ".lock");
  EXPECT_EQ(first.state(), InstanceLock::State::kTaken);
  EXPECT_EQ(second.state(), InstanceLock::State::kHeld);
}

} // namespace
} // namespace vexmoor
