/*
 * Checks how small files are read whole and how a private file is replaced. Reading is tried on
 * regular files around the size bound and on things that must be refused by kind, such as pipes,
 * devices and directories, each with its own fault. Replacing is tried in steps on one path that
 * build on each other: over a file with a loose mode, over a link, and with a child process that
 * ends midway. Each step relies on the content the one before it left, so their order matters.
 */
#include "platform/files.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <cstdint>
#include <functional>
#include <string>

namespace vexmoor {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// A file of `size` bytes that holds no data blocks.
bool MakeSparse(const std::string &path, off_t size) {
  // O_TRUNC drops old content first, so that ftruncate only extends an empty file and the whole
  // length is a hole.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0)
    return false;
  const bool made = ::ftruncate(fd, size) == 0;
  ::close(fd);
  return made;
}

// One path to read and what ReadSmallFile must say of it. `exists` and `fault` are separate: a
// missing file is no fault, and a refused one does exist.
struct SmallFileCase {
  const char *name;
  // Called with the case's own fresh directory, so the cases can all use the name "f".
  std::function<std::string(const TempDir &)> make; ///< the path to read
  bool exists;
  FileFaultKind fault;
  std::size_t bytes;
};

TEST(ReadSmallFileTest, ReadsOnlyARegularFileWithinTheBound) {
  const SmallFileCase cases[] = {
      {"regular file",
       [](const TempDir &dir) {
         WriteBytes(dir.File("f"), "geometry=01\n");
         return dir.File("f");
       },
       true, FileFaultKind::kNone, 12},
      {"exactly the bound",
       [](const TempDir &dir) {
         // The bound itself is still allowed; the next case shows that one byte more is refused
         // and gives no bytes at all.
         WriteBytes(dir.File("f"), std::string(kMaxSmallFileBytes, 'x'));
         return dir.File("f");
       },
       true, FileFaultKind::kNone, kMaxSmallFileBytes},
      {"a byte over the bound",
       [](const TempDir &dir) {
         WriteBytes(dir.File("f"), std::string(kMaxSmallFileBytes + 1, 'x'));
         return dir.File("f");
       },
       true, FileFaultKind::kTooLarge, 0},
      {"sparse 3 GiB",
       [](const TempDir &dir) {
         // The cast comes before the shift because 3 << 30 does not fit a 32-bit int. The file is
         // 3221225472 bytes long but takes up almost no disk space.
         EXPECT_TRUE(MakeSparse(dir.File("f"), off_t(3) << 30));
         return dir.File("f");
       },
       true, FileFaultKind::kTooLarge, 0},
      {"FIFO with no writer",
       [](const TempDir &dir) {
         // Opening a FIFO for reading normally blocks until a writer comes, so a reader that
         // opened it plainly would hang here.
         EXPECT_EQ(::mkfifo(dir.File("f").c_str(), 0600), 0);
         return dir.File("f");
       },
       true, FileFaultKind::kFifo, 0},
      {"endless device", [](const TempDir &) { return std::string("/dev/zero"); }, true,
       FileFaultKind::kDevice, 0},
      {"empty device", [](const TempDir &) { return std::string("/dev/null"); }, true,
       FileFaultKind::kDevice, 0},
      {"directory", [](const TempDir &dir) { return dir.path(); }, true, FileFaultKind::kDirectory,
       0},
      {"nothing there", [](const TempDir &dir) { return dir.File("missing"); }, false,
       FileFaultKind::kNone, 0},
  };
  for (const SmallFileCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = c.make(dir);
    const FileRead read = ReadSmallFile(path);
    EXPECT_EQ(read.exists, c.exists);
    EXPECT_EQ(read.fault.kind, c.fault) << FileFaultText(read.fault);
    EXPECT_EQ(read.bytes.size(), c.bytes);
    // A fault has a text exactly when there is one: kNone gives an empty string, every other kind
    // in the table a message.
    EXPECT_EQ(FileFaultText(read.fault).empty(), c.fault == FileFaultKind::kNone);
    EXPECT_EQ(FileFaultText(read.fault).find('\n'), std::string::npos) << "one line";
  }
}

TEST(ReadSmallFileTest, AFifoWithAWriterIsRefusedToo) {
  // A writer holding the pipe open would give a blocking reader data for
  // ever; the pipe is never opened at all.
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("f").c_str(), 0600), 0);
  // The reader is opened first because a non-blocking open for writing fails with ENXIO while
  // nobody has the pipe open for reading.
  const int reader = ::open(dir.File("f").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = ::open(dir.File("f").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "SESSDATA", 8), 8);
  const FileRead read = ReadSmallFile(dir.File("f"));
  EXPECT_EQ(read.fault.kind, FileFaultKind::kFifo);
  EXPECT_EQ(read.bytes, "");
  ::close(writer);
  ::close(reader);
}

mode_t ModeOf(const std::string &path) {
  // lstat describes a link itself, not its target, which the link check below needs. If the call
  // fails, the mode stays 0 and no check here matches it.
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode;
}

// A secret's file: 0600 whatever the old mode and the umask, in a link's
// place rather than where it points, and what a killed replace left behind
// is cleaned as the list's is.
TEST(ReplacePrivateFileTest, ModeLinkAndLeftoverTemporaries) {
  TempDir dir;
  const std::string path = dir.File("vexmoor-cookies.txt");
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  // With a umask of 0 nothing is filtered out, so 0600 has to come from the replace itself. The
  // old umask is put back before the first assertion, since a failed one leaves the test at once.
  const mode_t umask = ::umask(0);
  const FileFault fault = ReplacePrivateFile(path, "new");
  ::umask(umask);
  ASSERT_FALSE(fault) << FileFaultText(fault);
  EXPECT_EQ(testing::ReadBytes(path), "new");
  EXPECT_EQ(ModeOf(path) & 07777, 0600u);

  WriteBytes(dir.File("elsewhere"), "someone else's");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere", path.c_str()), 0);
  // A FileFault converts to true when something went wrong, so false means success.
  ASSERT_FALSE(ReplacePrivateFile(path, "ids"));
  EXPECT_TRUE(S_ISREG(ModeOf(path))) << "the link replaced";
  EXPECT_EQ(testing::ReadBytes(dir.File("elsewhere")), "someone else's");

  // A replace killed before its rename; the next start cleans its temporary.
  const pid_t child = ::fork();
  // The child is to end inside the replace, after the temporary is written and before the rename.
  // If it gets past that, _exit stops it from running the rest of the tests as a second copy of
  // the program.
  if (child == 0) {
    FailAtomicWriteStepForTests(AtomicWriteStep::kEndBeforeRename);
    ReplacePrivateFile(path, "half");
    ::_exit(1);
  }
  int status = 0;
  // Waiting first makes sure the child is gone, so what it left is complete and belongs to no
  // running process.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::size_t left = 0;
  // Adds 1 for each name with the temporary's prefix: a dot, the file's name and ".tmp.".
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    left += entry.path().filename().string().starts_with(".vexmoor-cookies.txt.tmp.");
  EXPECT_EQ(left, 1u);
  EXPECT_EQ(RemoveStaleTemporaries(path), 1);
  // "half" never reached the real path, which still holds what the replace before it wrote.
  EXPECT_EQ(testing::ReadBytes(path), "ids");
}

} // namespace
} // namespace vexmoor
