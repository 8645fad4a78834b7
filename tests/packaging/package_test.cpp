/*
 * Checks what the build delivers: it installs into a temporary prefix or packs a .deb, then
 * examines the result with the system's own tools. A test stops at once when the install or the
 * packing fails, because the later checks read files that step makes. The two small parsers read
 * just enough of a PNG header and of a key=value file to compare them with what is wanted. The
 * tests share no state, since each has its own temporary directories, so they can run in any
 * order.
 */
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace vexmoor::testing {
namespace {

namespace fs = std::filesystem;

// Each number serves twice: it names the icon's directory and is the width and height the PNG
// header must give.
const int kIconSizes[] = {16, 24, 32, 48, 64};

// Runs one command to its end, allowing it 240 seconds. The result keeps both output streams,
// which callers put into their failure messages so that the tool's own words show in the log.
ChildProcess::Result RunTool(const std::vector<std::string> &argv) {
  ChildProcess child(argv);
  return child.Wait(std::chrono::seconds(240));
}

// Width and height from a PNG's header; 0 x 0 when it is no PNG.
std::pair<int, int> PngSize(const std::string &path) {
  const std::string bytes = ReadBytes(path);
  // The 24 bytes are the signature (8), the chunk length (4), the chunk type at 12 (4) and the two
  // sizes at 16 and 20. Checking the length first keeps the reads below in range.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  // PNG stores numbers with the high byte first: 00 00 00 30 gives 48. The casts to unsigned char
  // keep a byte of 0x80 or more from turning negative before the shift.
  const auto be32 = [&](std::size_t at) {
    return int((unsigned char)bytes[at]) << 24 | int((unsigned char)bytes[at + 1]) << 16 |
           int((unsigned char)bytes[at + 2]) << 8 | int((unsigned char)bytes[at + 3]);
  };
  return {be32(16), be32(20)};
}

// The value of `key=` in the desktop entry's main group.
std::string EntryValue(const std::string &entry, const std::string &key) {
  // The first line that begins with the key and "=" wins, and group headers are not looked at.
  // That lets the same function read a systemd unit's keys from several sections. Since "=" is
  // part of the match, "Exec" does not match "ExecStart=...".
  std::istringstream in(entry);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0)
      return line.substr(key.size() + 1);
  // A visible marker tells an absent key from one with an empty value, which gives "".
  return "<missing>";
}

TEST(PackageTest, InstallPutsTheProgramItsEntryIconsAndManualUnderThePrefix) {
  TempDir prefix;
  const auto install =
      RunTool({VEXMOOR_CMAKE, "--install", VEXMOOR_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_TRUE(install.exited && install.exitCode == 0) << install.out << install.err;

  struct stat st {};
  ASSERT_EQ(::stat(prefix.File("bin/vexmoor").c_str(), &st), 0);
  // Execute permission for others matters because the installed program is run by users who do not
  // own it.
  EXPECT_TRUE(st.st_mode & S_IXOTH);

  const std::string entryPath = prefix.File("share/applications/vexmoor.desktop");
  const auto validate = RunTool({"/usr/bin/desktop-file-validate", entryPath});
  EXPECT_TRUE(validate.exited && validate.exitCode == 0) << validate.out << validate.err;
  // The validator can exit with 0 and still print hints, so the output has to be empty as well.
  EXPECT_EQ(validate.out + validate.err, "") << "hints or warnings";
  const std::string entry = ReadBytes(entryPath);
  EXPECT_EQ(EntryValue(entry, "Type"), "Application");
  EXPECT_EQ(EntryValue(entry, "Exec"), "vexmoor");
  EXPECT_EQ(EntryValue(entry, "Icon"), "vexmoor");
  EXPECT_EQ(EntryValue(entry, "Terminal"), "false");

  for (int size : kIconSizes) {
    const std::string icon = prefix.File("share/icons/hicolor/" + std::to_string(size) + "x" +
                                         std::to_string(size) + "/apps/vexmoor.png");
    EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
  }
  EXPECT_TRUE(fs::exists(prefix.File("share/man/man1/vexmoor.1.gz")));
  EXPECT_TRUE(fs::exists(prefix.File("share/doc/vexmoor/copyright")));
}

// The collector's user unit, as `cmake --install` puts it, is one the user's
// service manager accepts. systemd-analyze checks that ExecStart's program
// exists, so a copy names the installed program in place of /usr/bin/vexmoor;
// the line itself is checked as it stands.
TEST(PackageTest, TheCollectorsUserUnitVerifies) {
  const std::string analyze = FindProgram("systemd-analyze");
  if (analyze.empty())
    GTEST_SKIP() << "needs systemd-analyze (Debian's systemd)";
  TempDir prefix;
  const auto install =
      RunTool({VEXMOOR_CMAKE, "--install", VEXMOOR_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_TRUE(install.exited && install.exitCode == 0) << install.out << install.err;
  const std::string unit = ReadBytes(prefix.File("lib/systemd/user/vexmoor-collect.service"));
  ASSERT_FALSE(unit.empty());
  EXPECT_EQ(EntryValue(unit, "ExecStart"), "/usr/bin/vexmoor --collect");
  EXPECT_EQ(EntryValue(unit, "Restart"), "on-failure");
  EXPECT_EQ(EntryValue(unit, "WantedBy"), "default.target");
  EXPECT_EQ(EntryValue(unit, "NoNewPrivileges"), "yes");
  EXPECT_EQ(EntryValue(unit, "ProtectSystem"), "strict");

  std::string local = unit;
  const std::string program = "ExecStart=/usr/bin/vexmoor ";
  // The spaces that end both strings keep the arguments apart: "/usr/bin/vexmoor --collect"
  // becomes "<prefix>/bin/vexmoor --collect". The replace needs the text to be there, as find's
  // npos would make it throw.
  local.replace(local.find(program), program.size(),
                "ExecStart=" + prefix.File("bin/vexmoor") + " ");
  TempDir runtime; // the user manager's XDG_RUNTIME_DIR
  ::chmod(runtime.path().c_str(), 0700);
  WriteBytes(runtime.File("vexmoor-collect.service"), local);
  // With --man=no, systemd-analyze does not look for the manual pages a unit may name; those
  // installed under the prefix are not on man's path.
  ChildProcess verify(
      {analyze, "--user", "verify", "--man=no", runtime.File("vexmoor-collect.service")},
      {{"XDG_RUNTIME_DIR", runtime.path()}});
  const auto verified = verify.Wait(std::chrono::seconds(120));
  EXPECT_TRUE(verified.exited && verified.exitCode == 0) << verified.out << verified.err;
  EXPECT_EQ(verified.out + verified.err, "") << "warnings";
}

TEST(PackageTest, TheDebHoldsTheSameFilesDependsOnItsLibrariesAndPassesLintian) {
  TempDir out;
  // The option -B sends the package to the empty temporary directory, so a .deb from an earlier
  // run cannot be picked up by the search below.
  const auto pack =
      RunTool({VEXMOOR_CPACK, "--config", std::string(VEXMOOR_BUILD_DIR) + "/CPackConfig.cmake",
               "-B", out.path()});
  ASSERT_TRUE(pack.exited && pack.exitCode == 0) << pack.out << pack.err;
  std::string deb;
  // The package is found by its extension, as CPack makes up the name. Subdirectories are not
  // entered.
  for (const auto &file : fs::directory_iterator(out.path()))
    if (file.path().extension() == ".deb")
      deb = file.path();
  ASSERT_FALSE(deb.empty()) << pack.out;

  // The listing ends each file's line with its path. Matching the space before and the line end
  // after makes "./usr/bin/vexmoor" fail to match a longer name such as "./usr/bin/vexmoor-x".
  const auto contents = RunTool({"/usr/bin/dpkg-deb", "--contents", deb});
  ASSERT_EQ(contents.exitCode, 0) << contents.err;
  for (const std::string path :
       {"./usr/bin/vexmoor", "./usr/share/applications/vexmoor.desktop",
        "./usr/share/icons/hicolor/16x16/apps/vexmoor.png",
        "./usr/share/icons/hicolor/64x64/apps/vexmoor.png", "./usr/share/man/man1/vexmoor.1.gz",
        "./usr/share/doc/vexmoor/copyright", "./usr/share/doc/vexmoor/changelog.gz",
        "./usr/lib/systemd/user/vexmoor-collect.service"})
    EXPECT_NE(contents.out.find(" " + path + "\n"), std::string::npos) << path;
  // Nothing but the program's own files: no test program, tool or header.
  EXPECT_EQ(contents.out.find("sample-site"), std::string::npos);
  EXPECT_EQ(contents.out.find("/include/"), std::string::npos);

  // The names are looked for as substrings, so a longer package name such as libcurl4t64 passes
  // for libcurl4.
  const auto depends = RunTool({"/usr/bin/dpkg-deb", "--field", deb, "Depends"});
  for (const std::string library : {"libc6", "libqt6widgets6", "libcurl4", "libpcre2-16-0"})
    EXPECT_NE(depends.out.find(library), std::string::npos) << library << " in " << depends.out;
  // This package supplies programs, so a scan of the linked libraries would not find the
  // dependency; it has to be declared.
  EXPECT_NE(depends.out.find("xdg-utils"), std::string::npos);

  // By default lintian fails on errors alone; the option makes warnings fail the test too.
  const auto lintian = RunTool({"/usr/bin/lintian", "--fail-on", "error,warning", deb});
  EXPECT_TRUE(lintian.exited && lintian.exitCode == 0) << lintian.out << lintian.err;
}

} // namespace
} // namespace vexmoor::testing
