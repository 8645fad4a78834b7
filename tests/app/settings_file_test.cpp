// The settings file beside the list: what it keeps, how it reads when it is
// damaged or is no file at all, and the environment's variables winning over it.

#include "app/settings_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vexmoor {
namespace {

using testing::TempDir;

// Sets (or clears, for nullopt) a variable for one test and puts it back.
class ScopedVariable {
public:
  // The old value is copied into a string because a later setenv may invalidate what getenv
  // returned. A variable that was not set stays nullopt, so the destructor removes it instead of
  // leaving it empty.
  ScopedVariable(const char *name, std::optional<std::string> value) : m_name(name) {
    if (const char *old = std::getenv(name))
      m_old = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }

private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char *m_name;
  std::optional<std::string> m_old;
};

// Settings that differ from the defaults, so a field lost in saving or loading shows up in a
// comparison. The cookie path holds a space on purpose. In a mark the first number is the kind of
// count, 0 for plays and 4 for coins, and the second is the threshold.
StoredSettings Changed() {
  StoredSettings s;
  s.refreshSeconds = 300;
  s.notify = false;
  s.milestones = {{0, 1'000'000}, {4, 10'000}};
  s.closeToTray = false;
  s.closeHintTold = true;
  s.loginCookies = "/home/someone/cookies 1.txt";
  s.palette = PaletteSetting::kDark;
  return s;
}

TEST(SettingsFileTest, WhatIsSavedReadsBackWithModeSixHundred) {
  TempDir dir;
  const std::string path = dir.File(kSettingsFileName);
  // A file someone made readable by all is tightened by the next save.
  testing::WriteBytes(path, "notify=on\n");
  ::chmod(path.c_str(), 0644);
  std::string error;
  ASSERT_TRUE(SaveStoredSettings(dir.path(), Changed(), &error)) << error;
  // Equality also shows that the earlier notify=on was replaced, as Changed() has it off.
  EXPECT_EQ(LoadStoredSettings(dir.path()), Changed());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits together with setuid, setgid and
  // sticky, so none of those may be set either.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // No file: the defaults, and nothing said.
  ::testing::internal::CaptureStderr();
  // This names a directory that does not exist, so the missing folder is covered as well as the
  // missing file.
  EXPECT_EQ(LoadStoredSettings(dir.File("elsewhere")), StoredSettings());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SettingsFileTest, BadValuesKeepTheirDefaultsAndTheRestReads) {
  const StoredSettings defaults;
  struct Case {
    const char *text;
    StoredSettings expected;
  };
  // 30 is the smallest interval accepted. A value outside the range is dropped and not clamped: 29
  // gives the default 60, not 30, and 86401, one second more than a day, gives 60 too.
  StoredSettings fast = defaults;
  fast.refreshSeconds = 30;
  StoredSettings dark = defaults;
  dark.palette = PaletteSetting::kDark;
  // An empty milestones value is a real choice, no marks at all, whereas an unknown kind or
  // threshold leaves the default marks. An empty refresh_seconds, by contrast, counts as a bad
  // value.
  StoredSettings noMarks = defaults;
  noMarks.milestones.clear();
  StoredSettings quiet = defaults;
  quiet.notify = false;
  quiet.closeToTray = false;
  const Case cases[] = {
      {"refresh_seconds=29\n", defaults},
      {"refresh_seconds=86401\n", defaults},
      {"refresh_seconds=abc\nrefresh_seconds=\n", defaults},
      {"  refresh_seconds = 30 \r\n", fast},
      {"palette=pink\n", defaults},
      {"[vexmoor]\n# a comment\npalette=DARK\n", dark},
      {"milestones=plays:12345\n", defaults},
      {"milestones=danmaku:10000\n", defaults},
      {"milestones=plays\n", defaults},
      {"milestones=\n", noMarks},
      {"notify=maybe\nclose_to_tray=yes\n", defaults},
      {"notify=0\nclose_to_tray=off\n", quiet},
      {"cookies=/a\x01path\n", defaults},
      {"no equals sign\n=no key\nunknown=1\n", defaults},
      {"\xff\xfe\x00\x01", defaults},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ParseStoredSettings(c.text), c.expected) << c.text;
  // Each mark once, in the order written.
  EXPECT_EQ(ParseStoredSettings("milestones=coins:100000,plays:10000,coins:100000").milestones,
            (std::vector<MilestoneMark>{{4, 100'000}, {0, 10'000}}));
}

TEST(SettingsFileTest, AFileThatDoesNotReadGivesTheDefaultsAndOneLine) {
  struct Case {
    const char *what;
    void (*make)(const std::string &path);
  };
  const Case cases[] = {
      {"a directory", [](const std::string &path) { ::mkdir(path.c_str(), 0700); }},
      // Opening a pipe for reading would wait for a writer that never comes.
      {"a named pipe", [](const std::string &path) { ::mkfifo(path.c_str(), 0600); }},
      {"a dangling link",
       [](const std::string &path) { (void)!::symlink("/nowhere/x", path.c_str()); }},
      {"too large",
       [](const std::string &path) {
         // The first line alone is valid, and the filler makes the file 11 bytes larger than the
         // limit. Reading just the part that fits would turn notify off and fail the comparison
         // with the defaults.
         testing::WriteBytes(path, "notify=off\n" + std::string(kMaxSettingsFileBytes, '#'));
       }},
  };
  for (const Case &c : cases) {
    // Each case needs a fresh directory, because the path must be free for mkdir, mkfifo or
    // symlink to succeed.
    TempDir dir;
    c.make(dir.File(kSettingsFileName));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadStoredSettings(dir.path()), StoredSettings()) << c.what;
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Exactly one newline means exactly one line of complaint, and the next check wants the file's
    // name in it.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    EXPECT_NE(said.find(kSettingsFileName), std::string::npos) << said;
    // Nothing is replaced by a save either, where something else stands.
    if (std::string(c.what) == "a directory" || std::string(c.what) == "a named pipe") {
      EXPECT_FALSE(SaveStoredSettings(dir.path(), Changed())) << c.what;
    }
  }
}

TEST(SettingsFileTest, AVariableThatIsSetWinsOverTheFile) {
  TempDir dir;
  // Both cookie files have to exist, since a path that cannot be read is dropped from the run's
  // settings; mode 0600 avoids the warning about open permissions.
  const std::string cookies = dir.File("cookies.txt");
  testing::WriteBytes(cookies, "# Netscape HTTP Cookie File\n");
  ::chmod(cookies.c_str(), 0600);
  const std::string envCookies = dir.File("env-cookies.txt");
  testing::WriteBytes(envCookies, "# Netscape HTTP Cookie File\n");
  ::chmod(envCookies.c_str(), 0600);
  // The file's values are chosen to differ from those of the second case, so it is visible which
  // side won: 300 against 120, on against off, light against dark.
  StoredSettings file = Changed();
  file.loginCookies = cookies;
  file.notify = true;
  file.palette = PaletteSetting::kLight;

  // The first four members are the variables to set, the next four the values expected for the
  // run, and the last tells which variables should be reported as overriding. In the final case 5
  // is below the minimum, so the file's 300 stays and its flag is false; notify is 1, the same as
  // the file, yet still counts as set.
  struct Case {
    std::optional<std::string> refresh, notify, cookiesVariable, palette;
    int seconds;
    bool notifies;
    std::string cookiesFile;
    PaletteSetting look;
    EnvironmentOverrides set;
  };
  const Case cases[] = {
      {std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       300,
       true,
       cookies,
       PaletteSetting::kLight,
       {}},
      {"120",
       "0",
       envCookies,
       "dark",
       120,
       false,
       envCookies,
       PaletteSetting::kDark,
       {true, true, true, true}},
      // Empty counts as unset; a bad value is refused and the file's is used.
      {"", "", "", "", 300, true, cookies, PaletteSetting::kLight, {}},
      {"5",
       "1",
       std::nullopt,
       "pink",
       300,
       true,
       cookies,
       PaletteSetting::kLight,
       {false, true, false, false}},
  };
  for (const Case &c : cases) {
    // These live for one pass of the loop, so every variable is back to its former state before
    // the next case sets its own.
    ScopedVariable refresh("VEXMOOR_REFRESH_SECONDS", c.refresh);
    ScopedVariable notify("VEXMOOR_NOTIFY", c.notify);
    ScopedVariable cookiesVariable("VEXMOOR_COOKIES", c.cookiesVariable);
    ScopedVariable palette("VEXMOOR_PALETTE", c.palette);
    ::testing::internal::CaptureStderr();
    const SiteSettings run = SiteSettingsForRun(file);
    ::testing::internal::GetCapturedStderr();
    const std::string label = c.refresh.value_or("-") + " " + c.notify.value_or("-");
    EXPECT_EQ(run.refreshInterval.count(), c.seconds) << label;
    EXPECT_EQ(run.loginCookies, c.cookiesFile) << label;
    EXPECT_EQ(NotifyForRun(file), c.notifies) << label;
    EXPECT_EQ(PaletteForRun(file), c.look) << label;
    // The flags must agree with the values above: a refused variable may not be reported as set,
    // or its field would be locked while the file's value is in use.
    const EnvironmentOverrides set = SettingsSetByEnvironment();
    EXPECT_EQ(set.refreshSeconds, c.set.refreshSeconds) << label;
    EXPECT_EQ(set.notify, c.set.notify) << label;
    EXPECT_EQ(set.loginCookies, c.set.loginCookies) << label;
    EXPECT_EQ(set.palette, c.set.palette) << label;
  }
}

TEST(SettingsFileTest, TheFilesCookieFileIsCheckedAsTheVariablesIs) {
  TempDir dir;
  ScopedVariable cookiesVariable("VEXMOOR_COOKIES", std::nullopt);
  StoredSettings file;
  file.loginCookies = dir.File("missing.txt");
  ::testing::internal::CaptureStderr();
  // A cookie file that is missing gives an empty path for the run, with the reason on stderr.
  EXPECT_EQ(SiteSettingsForRun(file).loginCookies, "");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot be read"), std::string::npos);

  file.loginCookies = dir.File("open.txt");
  testing::WriteBytes(file.loginCookies, "# Netscape HTTP Cookie File\n");
  ::chmod(file.loginCookies.c_str(), 0644);
  ::testing::internal::CaptureStderr();
  // Readable by others is only a warning: the file is still used, and the message names the chmod
  // that tightens it.
  EXPECT_EQ(SiteSettingsForRun(file).loginCookies, file.loginCookies);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("chmod 600"), std::string::npos);
}

TEST(SettingsFileTest, MilestonesAreToldAsTheSettingsInForceSay) {
  // MilestoneWanted follows this variable too, so one left in the environment would decide the
  // results below.
  ScopedVariable notify("VEXMOOR_NOTIFY", std::nullopt);
  StoredSettings s;
  s.milestones = {{0, 100'000}};
  KeepSettingsInForce(s);
  // Kind and threshold must both match the stored mark: 10,000 plays has the wrong threshold, and
  // kind 3 at 100,000 has the wrong kind.
  EXPECT_TRUE(MilestoneWanted(0, 100'000));
  EXPECT_FALSE(MilestoneWanted(0, 10'000));
  EXPECT_FALSE(MilestoneWanted(3, 100'000));
  s.notify = false;
  KeepSettingsInForce(s);
  EXPECT_FALSE(MilestoneWanted(0, 100'000));
  {
    // Notifications are still off in the settings kept above, so only the variable can make this
    // true. The inner block ends its effect.
    ScopedVariable on("VEXMOOR_NOTIFY", "1");
    EXPECT_TRUE(MilestoneWanted(0, 100'000)) << "the variable wins";
  }
  // The settings in force outlast the test, so the defaults are put back.
  KeepSettingsInForce({});
}

} // namespace
} // namespace vexmoor
