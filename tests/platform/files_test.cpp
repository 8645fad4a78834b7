/*
 * Exercises the file functions on real files in temporary directories: whole reads, replacement by
 * way of a temporary file that is renamed into place, the list-file calls that say what is wrong
 * with a path, and the removal of leftover temporaries. Most tests compare a directory's sorted
 * listing with the one they expect, so a forgotten temporary shows up as an extra name. Failed
 * steps are forced through a switch that has to be set back afterwards. Forked children supply
 * process ids that are no longer in use and a save that ends halfway.
 */
#include "platform/files.h"

#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The listing is sorted because a directory iterator has no fixed order. It includes names that
// start with a dot, which the temporaries do, and it does not enter subdirectories.
std::vector<std::string> Names(const std::string &directory) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type. A
// symbolic link is followed, so the mode is its target's; if stat fails, the zeroed struct gives
// 0.
mode_t ModeOf(const std::string &path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(ExecutableDirectoryTest, HoldsTheRunningTestWithoutTrailingSlash) {
  const std::string directory = ExecutableDirectory();
  // Fatal, because front() and back() must not be called on an empty string.
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.front(), '/');
  EXPECT_NE(directory.back(), '/');
  // This needs the test program to be called platform_test.
  EXPECT_TRUE(std::filesystem::exists(directory + "/platform_test"));
}

TEST(ReadWholeFileTest, ReadsEveryByteOrNothing) {
  TempDir dir;
  // The length is given because the bytes hold a NUL, where a plain literal would end: three for
  // "11|", one NUL, two for D6 D0, "|", CR and LF make 9.
  std::string binary("11|\0\xd6\xd0|\r\n", 9);
  std::string large;
  // Grows by 11 bytes a turn and ends at 3,000,008. The repeating pattern would show a block that
  // was lost or read twice.
  while (large.size() < 3'000'000)
    large += "0123456789|";
  WriteBytes(dir.File("binary"), binary);
  WriteBytes(dir.File("large"), large);
  WriteBytes(dir.File("empty"), "");
  EXPECT_EQ(ReadWholeFile(dir.File("binary")), binary);
  EXPECT_EQ(ReadWholeFile(dir.File("large")), large);
  // An empty file and a failed read give the same empty result. A caller that must tell them apart
  // needs ReadListFile, which also reports whether the file exists and what is wrong with it.
  EXPECT_EQ(ReadWholeFile(dir.File("empty")), "");
  EXPECT_EQ(ReadWholeFile(dir.File("missing")), "");
  EXPECT_EQ(ReadWholeFile(dir.path()), "") << "a directory reads as no bytes";
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("fifo")), "") << "a FIFO with no writer must not hang";
  // A read of this device never comes to an end, so it has to be refused before reading starts.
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
  // All contents go to one path, so the first write creates the file and the others replace it.
  // Going from 2,000,000 bytes to three shows that nothing of the longer text stays behind.
  for (const std::string &content : contents) {
    // The marker shows that a successful call leaves the caller's error text alone.
    std::string error = "untouched";
    ASSERT_TRUE(WriteFileAtomically(path, content, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(ReadBytes(path), content);
    EXPECT_THAT(Names(dir.path()), ::testing::ElementsAre("zuvure.ini")) << "no temporary left";
  }
}

TEST(WriteFileAtomicallyTest, NewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
  TempDir dir;
  // With umask 022 a new file's 0666 becomes 0644. The umask belongs to the whole process, so the
  // old one is put back for the other tests.
  mode_t old = umask(022);
  ASSERT_TRUE(WriteFileAtomically(dir.File("new"), "a"));
  EXPECT_EQ(ModeOf(dir.File("new")), 0644u);
  umask(old);

  WriteBytes(dir.File("private"), "old");
  // A replacement is really a new file, so the old mode has to be carried over; otherwise a file
  // kept at 0600 could become readable by others on its first save.
  chmod(dir.File("private").c_str(), 0600);
  ASSERT_TRUE(WriteFileAtomically(dir.File("private"), "new"));
  EXPECT_EQ(ModeOf(dir.File("private")), 0600u);
  EXPECT_EQ(ReadBytes(dir.File("private")), "new");
}

// A rename onto the link's own name would put a regular file in its place and leave the real file
// with the old text. The link has to be resolved first.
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
  // Names lists only the top level, so the folder's entry and the plain file's bytes are checked
  // separately.
  EXPECT_EQ(Names(dir.path()), before);
  EXPECT_THAT(Names(dir.File("folder")), ::testing::ElementsAre("inside"));
  EXPECT_EQ(ReadBytes(dir.File("plain")), "keep");
}

TEST(WriteFileAtomicallyTest, FailedStepKeepsTheOldFileWholeAndRemovesTheTemporary) {
  TempDir dir;
  const std::string path = dir.File("zuvure.ini");
  WriteBytes(path, "11|22|");
  // The steps are in the order in which a replace goes through them. Wherever it stops, the old
  // bytes must still be whole, because the rename comes last.
  for (AtomicWriteStep step : {AtomicWriteStep::kCreate, AtomicWriteStep::kWrite,
                               AtomicWriteStep::kSync, AtomicWriteStep::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    FailAtomicWriteStepForTests(step);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, "33|", &error));
    // Set back before the checks, so that no later write in this process is made to fail.
    FailAtomicWriteStepForTests(AtomicWriteStep::kNone);
    // This is the C library's text for EIO, the error that a forced failure reports.
    EXPECT_THAT(error, ::testing::HasSubstr("Input/output error"));
    EXPECT_EQ(ReadBytes(path), "11|22|");
    EXPECT_THAT(Names(dir.path()), ::testing::ElementsAre("zuvure.ini"));
  }
  EXPECT_TRUE(WriteFileAtomically(path, "33|"));
  EXPECT_EQ(ReadBytes(path), "33|");
}

// What a list path may end at, and how reading and replacing it must go.
struct LinkCase {
  const char *name;
  // Makes dir/zuvure.ini (and what it points to); false when this system
  // cannot make it.
  std::function<bool(const TempDir &)> make;
  FileFaultKind fault;   // of both the read and the replace
  std::string faultPath; // relative to the directory
  mode_t type;           // of zuvure.ini's end afterwards; 0: nothing there
};

// stat follows links, so this is the type of what the path finally leads to. A dangling link or a
// loop makes stat fail and gives 0, the value such cases carry in their type field.
mode_t TypeAtEnd(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A link stores its target as text, and a relative one is resolved from the link's own directory,
// so the cases work wherever the temporary directory lies.
bool Link(const TempDir &dir, const char *target) {
  return symlink(target, dir.File("zuvure.ini").c_str()) == 0;
}

TEST(ListFileTest, ASymbolicLinkIsFollowedOnlyToARegularFile) {
  // One byte over the limit, the smallest size that must be refused; the limit itself is tested
  // further down.
  const std::string big(kMaxListFileBytes + 1, '1');
  const LinkCase cases[] = {
      {"link to a device",
       [](const TempDir &dir) {
         // On Linux, device 1, 3 is the null device. Making a device node takes privileges an
         // ordinary user lacks; mknod then fails and the case is skipped.
         return mknod(dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                Link(dir, "null");
       },
       FileFaultKind::kDevice, "null", S_IFCHR},
      {"device itself",
       [](const TempDir &dir) {
         return mknod(dir.File("zuvure.ini").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       },
       FileFaultKind::kDevice, "zuvure.ini", S_IFCHR},
      {"link to a directory",
       [](const TempDir &dir) {
         std::filesystem::create_directory(dir.File("folder"));
         return Link(dir, "folder");
       },
       FileFaultKind::kDirectory, "folder", S_IFDIR},
      {"dangling link", [](const TempDir &dir) { return Link(dir, "missing"); },
       FileFaultKind::kDanglingLink, "zuvure.ini", 0},
      {"loop of links",
       [](const TempDir &dir) {
         // The list path points to "other" and "other" points back, so following them never
         // arrives at a file. The result is the same fault as for a missing target.
         return symlink("zuvure.ini", dir.File("other").c_str()) == 0 && Link(dir, "other");
       },
       FileFaultKind::kDanglingLink, "zuvure.ini", 0},
      {"link to a FIFO",
       [](const TempDir &dir) {
         return mkfifo(dir.File("fifo").c_str(), 0644) == 0 && Link(dir, "fifo");
       },
       FileFaultKind::kFifo, "fifo", S_IFIFO},
      {"FIFO itself",
       [](const TempDir &dir) { return mkfifo(dir.File("zuvure.ini").c_str(), 0644) == 0; },
       FileFaultKind::kFifo, "zuvure.ini", S_IFIFO},
      {"16 MiB and a byte",
       [&big](const TempDir &dir) {
         WriteBytes(dir.File("big"), big);
         return Link(dir, "big");
       },
       FileFaultKind::kTooLarge, "big", S_IFREG},
  };
  for (const LinkCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.make(dir)) {
      // The skipped case is printed, so the log tells which cases did not run on this system.
      std::printf("note: case \"%s\" skipped, it cannot be made here (%s)\n", c.name,
                  std::strerror(errno));
      continue;
    }
    const std::vector<std::string> before = Names(dir.path());
    // The fault names the file at the end of the link by its real path, and canonical also
    // resolves links in the temporary directory's own path. It throws when the end does not exist,
    // so for a dangling link or a loop the link's own path is expected.
    const std::string faultPath = c.fault == FileFaultKind::kDanglingLink
                                      ? dir.File(c.faultPath)
                                      : std::filesystem::canonical(dir.File(c.faultPath)).string();

    const FileRead read = ReadListFile(dir.File("zuvure.ini"));
    // Something is at the path even when a link leads nowhere, so exists is true. That sets these
    // cases apart from a list that has not been made yet.
    EXPECT_TRUE(read.exists);
    EXPECT_EQ(read.bytes, "");
    EXPECT_EQ(read.fault.kind, c.fault);
    EXPECT_EQ(read.fault.path, faultPath);

    // Writing must be refused as well: a rename would put a regular file where the device or FIFO
    // was.
    const FileFault write = WriteListFile(dir.File("zuvure.ini"), "33|");
    EXPECT_EQ(write.kind, c.fault);
    EXPECT_EQ(write.path, faultPath);
    EXPECT_FALSE(FileFaultText(write).empty());
    // The size limit is a rule for list files, so the general replace is asked only in the other
    // cases.
    if (c.fault != FileFaultKind::kTooLarge) {
      EXPECT_FALSE(WriteFileAtomically(dir.File("zuvure.ini"), "33|"))
          << "the general replace refuses it too";
    }

    EXPECT_EQ(TypeAtEnd(dir.File("zuvure.ini")), c.type) << "left as it was";
    EXPECT_EQ(Names(dir.path()), before) << "nothing made beside it";
    // The type alone would not show a file that had been cut short, so its size is compared too.
    if (c.fault == FileFaultKind::kTooLarge) {
      EXPECT_EQ(ReadBytes(dir.File("big")).size(), big.size());
    }
  }
}

TEST(ListFileTest, ALinkToARegularFileKeepsTheLinkAndTheTargetsModeAndOwner) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("elsewhere"));
  const std::string target = dir.File("elsewhere/real.ini");
  WriteBytes(target, "22|11|");
  // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replacement
  // that did not copy the mode would show.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  // Only root can give a file to someone else; the owner is then kept too.
  const bool root = geteuid() == 0;
  if (root) {
    // The ids need no account behind them. User and group differ, so a mix-up of the two would be
    // noticed.
    ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
  }
  ASSERT_EQ(symlink("elsewhere/real.ini", dir.File("zuvure.ini").c_str()), 0);

  const FileRead read = ReadListFile(dir.File("zuvure.ini"));
  EXPECT_TRUE(read.exists);
  EXPECT_FALSE(read.fault) << FileFaultText(read.fault);
  EXPECT_EQ(read.bytes, "22|11|");

  const FileFault write = WriteListFile(dir.File("zuvure.ini"), "33|22|11|");
  // A FileFault counts as true when it holds a fault, so false means success here, the reverse of
  // what WriteFileAtomically returns.
  ASSERT_FALSE(write) << FileFaultText(write);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("zuvure.ini")));
  EXPECT_EQ(ReadBytes(target), "33|22|11|");
  EXPECT_EQ(ModeOf(target), 0640u);
  if (root) {
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
  // Both directories are listed, since a temporary could be left beside the link or beside its
  // target.
  EXPECT_THAT(Names(dir.path()), ::testing::ElementsAre("elsewhere", "zuvure.ini"));
  EXPECT_THAT(Names(dir.File("elsewhere")), ::testing::ElementsAre("real.ini"));
}

TEST(ListFileTest, NothingThereIsNoFaultAndTheLimitItselfIsRead) {
  TempDir dir;
  // No file at all is the ordinary state before the first save: no fault, and the write that
  // follows creates it.
  const FileRead missing = ReadListFile(dir.File("zuvure.ini"));
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(missing.fault);
  ASSERT_FALSE(WriteListFile(dir.File("zuvure.ini"), "11|"));
  EXPECT_EQ(ReadBytes(dir.File("zuvure.ini")), "11|");

  // Exactly the limit is still accepted, while one byte more is refused in the test of links
  // above. A file of this size can also be replaced.
  const std::string full(kMaxListFileBytes, '1');
  WriteBytes(dir.File("zuvure.ini"), full);
  const FileRead read = ReadListFile(dir.File("zuvure.ini"));
  EXPECT_FALSE(read.fault);
  EXPECT_EQ(read.bytes.size(), full.size());
  EXPECT_FALSE(WriteListFile(dir.File("zuvure.ini"), "11|"));
}

pid_t EndedProcess() {
  const pid_t pid = fork();
  // The child leaves through _exit, which skips the exit handlers and does not flush output
  // buffers copied from the parent; otherwise text could be printed twice.
  if (pid == 0)
    _exit(0);
  // Until it is waited for, an ended child remains as a zombie whose process id still counts as
  // existing.
  waitpid(pid, nullptr, 0);
  return pid;
}

// Sets the access and the modification time back by the given seconds. If path is a link, the link
// itself is changed, not its target.
void SetAge(const std::string &path, int seconds) {
  const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(RemoveStaleTemporariesTest, RemovesOnlyTheProgramsOwnDeadOrOldTemporaries) {
  TempDir dir;
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(getpid());
  WriteBytes(dir.File("zuvure.ini"), "11|");
  // A temporary is named after its file, then ".tmp.", the writer's process id and two more
  // numbers. It may go when that process is gone or when the file has not been touched for long
  // enough.
  const std::vector<std::string> stale = {
      ".zuvure.ini.tmp." + dead + ".0.123", // its writer is gone
      ".zuvure.ini.tmp." + live + ".3.4",   // a live pid, but untouched for two minutes
  };
  // This process's own id stands for a writer still at work. The other names each break the form
  // in one place, and they must stay because they may belong to somebody else.
  const std::vector<std::string> kept = {
      ".zuvure.ini.tmp." + live + ".0.1",  // being written now
      ".zuvure.ini.tmp." + dead + ".0.1x", // not of the exact form
      ".zuvure.ini.tmp." + dead + ".0",
      ".zuvure.ini.tmp." + dead + "..0.1",
      ".zuvure.ini.tmp.x.0.1",
      ".other.ini.tmp." + dead + ".0.1", // another file's
      "zuvure.ini.tmp." + dead + ".0.1",
      "zuvure.ini",
  };
  for (const std::string &name : stale)
    WriteBytes(dir.File(name), "33|");
  for (const std::string &name : kept)
    WriteBytes(dir.File(name), "33|");
  // stale[1] is the entry with the live id. Without the age rule, a leftover whose process id had
  // since been given to another program would never be removed.
  SetAge(dir.File(stale[1]), 120);
  // Of the right name, but no regular file.
  const std::string folder = ".zuvure.ini.tmp." + dead + ".0.5";
  const std::string link = ".zuvure.ini.tmp." + dead + ".0.6";
  std::filesystem::create_directory(dir.File(folder));
  // The link points to a regular file, so a check that followed links would take it for a leftover
  // and remove it.
  ASSERT_EQ(symlink("zuvure.ini", dir.File(link).c_str()), 0);

  // The result is the number of files removed, here the two in stale.
  EXPECT_EQ(RemoveStaleTemporaries(dir.File("zuvure.ini")), 2);
  std::vector<std::string> expected = kept;
  expected.push_back(folder);
  expected.push_back(link);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path()), expected);
  // A directory that does not exist gives 0 and no error.
  EXPECT_EQ(RemoveStaleTemporaries(dir.File("missing/zuvure.ini")), 0);
}

// A save through a link makes its temporary beside the target and names it after the target, here
// ".real.ini.tmp...". The removal has to resolve the link in the same way, or it would search the
// wrong directory for the wrong name.
TEST(RemoveStaleTemporariesTest, LooksBesideALinksTarget) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("elsewhere"));
  WriteBytes(dir.File("elsewhere/real.ini"), "11|");
  ASSERT_EQ(symlink("elsewhere/real.ini", dir.File("zuvure.ini").c_str()), 0);
  const std::string dead = std::to_string(EndedProcess());
  WriteBytes(dir.File("elsewhere/.real.ini.tmp." + dead + ".0.7"), "33|");
  EXPECT_EQ(RemoveStaleTemporaries(dir.File("zuvure.ini")), 1);
  EXPECT_THAT(Names(dir.File("elsewhere")), ::testing::ElementsAre("real.ini"));
}

TEST(RemoveStaleTemporariesTest, RemovesWhatAKilledReplaceLeft) {
  TempDir dir;
  const std::string path = dir.File("zuvure.ini");
  WriteBytes(path, "11|");
  const pid_t child = fork();
  if (child == 0) {
    // The child ends inside the replace, with the temporary written and the rename not yet done.
    // The setting is made after the fork, so it does not reach the parent.
    FailAtomicWriteStepForTests(AtomicWriteStep::kEndBeforeRename);
    (void)ReplaceFileAtomically(path, "22|");
    // Reached only if the replace returns; status 1 then fails the parent's check for status 0.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The two names are zuvure.ini, still with its old bytes, and the temporary.
  ASSERT_EQ(Names(dir.path()).size(), 2u) << "the killed save's temporary";
  EXPECT_EQ(ReadBytes(path), "11|");
  // The file is only moments old, but waitpid has already reaped its writer, so the dead process
  // id alone is enough for removal.
  EXPECT_EQ(RemoveStaleTemporaries(path), 1);
  EXPECT_THAT(Names(dir.path()), ::testing::ElementsAre("zuvure.ini"));
}

} // namespace
} // namespace vexmoor
