// The Debian package as CPack makes it from this build: its files, its
// dependencies, a valid desktop entry, and lintian's verdict.

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace vexmoor {
namespace {

using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Runs a program found on PATH (or given by its path).
ChildProcess::Result RunTool(std::vector<std::string> argv) {
  if (argv[0].find('/') == std::string::npos)
    argv[0] = testing::FindProgram(argv[0]);
  ChildProcess program(argv);
  return program.Wait(240s);
}

TEST(PackageTest, DebHoldsTheProgramItsDesktopEntryAndIcons) {
  for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps", "desktop-file-validate"})
    if (testing::FindProgram(tool).empty())
      GTEST_SKIP() << "needs " << tool;
  testing::TempDir out;
  const ChildProcess::Result made =
      RunTool({VEXMOOR_CPACK, "-G", "DEB", "-B", out.path(), "--config",
               std::string(VEXMOOR_BUILD_DIR) + "/CPackConfig.cmake"});
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  std::string deb;
  for (const auto &entry : std::filesystem::directory_iterator(out.path()))
    if (entry.path().extension() == ".deb")
      deb = entry.path();
  ASSERT_FALSE(deb.empty()) << made.out;

  const std::string files = RunTool({"dpkg-deb", "-c", deb}).out;
  for (const char *path :
       {"./usr/bin/vexmoor", "./usr/share/applications/vexmoor.desktop",
        "./usr/share/icons/hicolor/16x16/apps/vexmoor.png",
        "./usr/share/icons/hicolor/48x48/apps/vexmoor.png",
        "./usr/share/icons/hicolor/256x256/apps/vexmoor.png", "./usr/share/man/man1/vexmoor.1.gz",
        "./usr/share/doc/vexmoor/copyright", "./usr/share/doc/vexmoor/changelog.Debian.gz"})
    EXPECT_THAT(files, HasSubstr(path));
  EXPECT_THAT(files, Not(HasSubstr("zuvure.ini")));

  // From the libraries it links, not written by hand.
  const std::string depends = RunTool({"dpkg-deb", "-f", deb, "Depends"}).out;
  for (const char *library : {"libqt6widgets6", "libcurl4", "libpcre2-16-0", "libc6"})
    EXPECT_THAT(depends, HasSubstr(library));

  const std::string root = out.File("root");
  ASSERT_EQ(RunTool({"dpkg-deb", "-x", deb, root}).exitCode, 0);
  const ChildProcess::Result valid =
      RunTool({"desktop-file-validate", root + "/usr/share/applications/vexmoor.desktop"});
  EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
  EXPECT_THAT(valid.out + valid.err, Not(HasSubstr("error")));
  EXPECT_THAT(testing::ReadBytes(root + "/usr/share/applications/vexmoor.desktop"),
              HasSubstr("\nExec=vexmoor\n"));

#ifndef VEXMOOR_SANITIZED
  if (!testing::FindProgram("lintian").empty()) {
    // Only what a package outside the archive must have: no bug it closes.
    const ChildProcess::Result verdict = RunTool({"lintian", "--allow-root", deb});
    std::string tags = verdict.out;
    EXPECT_THAT(tags, Not(HasSubstr("E: "))) << tags;
    const std::string tolerated = "W: vexmoor: initial-upload-closes-no-bugs";
    for (std::size_t at; (at = tags.find(tolerated)) != std::string::npos;)
      tags.erase(at, tags.find('\n', at) - at + 1);
    EXPECT_THAT(tags, Not(HasSubstr("W: "))) << tags;
  }
#endif
}

} // namespace
} // namespace vexmoor
