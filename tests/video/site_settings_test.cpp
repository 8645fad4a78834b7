/*
 * Builds SiteSettings from environment variables and compares each outcome with the defaults
 * compiled into the build. The usual path is setenv, then SiteSettings::FromEnvironment under a
 * stderr capture, then checks on both the fields and the text that was printed. The environment
 * belongs to the whole process, so the fixture clears its variables before and after a test. The
 * last test covers the cached route instead, where CurrentSettings answers from what
 * ReloadSettings last read.
 */
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "video/site_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace vexmoor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class SettingsTest : public ::testing::Test {
protected:
  // Variables exported in the developer's shell would otherwise override the defaults these tests
  // expect.
  void SetUp() override {
    for (const char *name : kNames)
      unsetenv(name);
  }
  void TearDown() override {
    for (const char *name : kNames)
      unsetenv(name);
    // Has to follow the unsetting: ReloadSettings reads the environment at the call, so reloading
    // first would leave this test's values cached for whatever runs next in the process.
    ReloadSettings();
  }
  SiteSettings m_settings;
  // A variable must be listed here to be cleared around each test.
  static constexpr const char *kNames[] = {"VEXMOOR_API_HOST",  "VEXMOOR_APP_KEY",
                                           "VEXMOOR_PAGE_HOST", "VEXMOOR_INTERFACE",
                                           "VEXMOOR_WEB_API",   "VEXMOOR_SHORT_LINK_BASE"};
};

TEST_F(SettingsTest, DefaultsComeFromTheBuild) {
  m_settings = SiteSettings::FromEnvironment();
  EXPECT_EQ(m_settings, SiteSettings::Defaults());
  EXPECT_EQ(m_settings.apiHost, VEXMOOR_DEFAULT_API_HOST);
  EXPECT_EQ(m_settings.appKey, VEXMOOR_DEFAULT_APP_KEY);
  EXPECT_EQ(m_settings.pageHost, VEXMOOR_DEFAULT_PAGE_HOST);
  // The built-in values must pass the validators too, so a build configured with a malformed host
  // or key fails here.
  EXPECT_TRUE(IsValidHostWithPort(VEXMOOR_DEFAULT_API_HOST));
  EXPECT_TRUE(IsValidHostWithPort(VEXMOOR_DEFAULT_PAGE_HOST));
  EXPECT_TRUE(IsValidAppKey(VEXMOOR_DEFAULT_APP_KEY));
}

TEST_F(SettingsTest, ValidEnvironmentOverridesEachDefault) {
  setenv("VEXMOOR_API_HOST", "127.0.0.1:8080", 1);
  setenv("VEXMOOR_APP_KEY", "0123456789abcdef", 1);
  setenv("VEXMOOR_PAGE_HOST", "pages.example:81", 1);
  ::testing::internal::CaptureStderr();
  m_settings = SiteSettings::FromEnvironment();
  // Fetching the text also ends the capture, which must happen before the next CaptureStderr.
  // Accepted values print nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(m_settings.apiHost, "127.0.0.1:8080");
  EXPECT_EQ(m_settings.appKey, "0123456789abcdef");
  EXPECT_EQ(m_settings.pageHost, "pages.example:81");

  setenv("VEXMOOR_API_HOST", "", 1); // set but empty: as if unset
  m_settings = SiteSettings::FromEnvironment();
  EXPECT_EQ(m_settings.apiHost, VEXMOOR_DEFAULT_API_HOST);
  // The fallback is per variable: emptying the API host leaves the page host override in force.
  EXPECT_EQ(m_settings.pageHost, "pages.example:81");
}

TEST_F(SettingsTest, InvalidValueIsRefusedWithOneLineAndTheDefaultUsed) {
  // Holds a scheme, slashes and a raw ESC byte. The hex escape stops at the bracket, since that is
  // no hexadecimal digit.
  setenv("VEXMOOR_API_HOST", "http://evil/\x1b[2J", 1);
  setenv("VEXMOOR_PAGE_HOST", "host:0", 1);
  // Exactly 16 characters long, so it is refused for its letters and not for its length.
  setenv("VEXMOOR_APP_KEY", "SECRETSECRET1234", 1);
  ::testing::internal::CaptureStderr();
  m_settings = SiteSettings::FromEnvironment();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(m_settings.apiHost, VEXMOOR_DEFAULT_API_HOST);
  EXPECT_EQ(m_settings.pageHost, VEXMOOR_DEFAULT_PAGE_HOST);
  EXPECT_EQ(m_settings.appKey, VEXMOOR_DEFAULT_APP_KEY);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 3) << messages;
  // The ESC byte must come out as the four visible characters \x1B, so that a bad value cannot
  // drive the terminal it is printed on.
  EXPECT_THAT(messages, HasSubstr("VEXMOOR_API_HOST=\"http://evil/\\x1B[2J\""));
  EXPECT_THAT(messages, HasSubstr("VEXMOOR_PAGE_HOST=\"host:0\""));
  EXPECT_THAT(messages, HasSubstr("VEXMOOR_APP_KEY is not 16 lowercase hexadecimal digits; "
                                  "using the built-in key\n"));
  // Hosts are quoted back in their messages, but a key is reported by variable name alone. Neither
  // the refused value nor the default that replaces it may appear.
  EXPECT_THAT(messages, Not(HasSubstr("SECRET")));
  EXPECT_THAT(messages, Not(HasSubstr("\x1b")));
  EXPECT_THAT(messages, Not(HasSubstr(VEXMOOR_DEFAULT_APP_KEY)))
      << "the built-in key is no less secret";
}

// The login file is taken only when it is a small regular file of the user's
// own that no one else may change; otherwise one line says why, the run asks
// without a login, and a FIFO or a device is never opened.
TEST_F(SettingsTest, ALoginFileThatIsNoPrivateSmallFileIsRefused) {
  struct Case {
    const char *name;
    std::function<std::string(const testing::TempDir &)> make; ///< the path given
    bool taken;
    const char *told; // empty: nothing told
  };
  // The mode is set by chmod after writing because the mode of a newly created file depends on the
  // umask. The content is one cookie line of seven tab-separated fields.
  const auto file = [](const testing::TempDir &dir, mode_t mode) {
    const std::string path = dir.File("login.txt");
    testing::WriteBytes(path, "127.0.0.1\tFALSE\t/\tFALSE\t0\tSESSDATA\tx\n");
    ::chmod(path.c_str(), mode);
    return path;
  };
  // Being taken and being told are separate outcomes: mode 0644 is accepted but earns advice,
  // while 0666 is refused.
  const Case cases[] = {
      {"private", [&](const testing::TempDir &dir) { return file(dir, 0600); }, true, ""},
      {"readable by others", [&](const testing::TempDir &dir) { return file(dir, 0644); }, true,
       "chmod 600"},
      {"writable by others", [&](const testing::TempDir &dir) { return file(dir, 0666); }, false,
       "can be changed by others"},
      {"another user's",
       [&](const testing::TempDir &dir) {
         const std::string path = file(dir, 0600);
         // Giving a file away needs root, so for an ordinary user this yields an empty path and
         // the loop skips the case.
         return ::geteuid() == 0 && ::chown(path.c_str(), 4321, 4321) == 0 ? path : "";
       },
       false, "is owned by another user"},
      {"a named pipe",
       [](const testing::TempDir &dir) {
         ::mkfifo(dir.File("fifo").c_str(), 0600);
         // Opening a pipe for reading blocks until a writer appears, so a reader that opened it
         // first would hang the test here.
         return dir.File("fifo");
       },
       false, "is a named pipe"},
      {"an endless device", [](const testing::TempDir &) { return std::string("/dev/zero"); },
       false, "is a device"},
      {"sparse 3 GiB",
       [&](const testing::TempDir &dir) {
         const std::string path = file(dir, 0600);
         // The cast comes before the shift because 3 << 30 is 3221225472, too large for a 32-bit
         // int. Truncate extends the file without writing data, so it takes hardly any disk space.
         return ::truncate(path.c_str(), off_t(3) << 30) == 0 ? path : "";
       },
       false, "larger than 64 KiB"},
      {"missing", [](const testing::TempDir &dir) { return dir.File("missing"); }, false,
       "cannot be read"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = c.make(dir);
    if (path.empty()) {
      std::printf("note: case \"%s\" skipped, it cannot be made here\n", c.name);
      continue;
    }
    setenv("VEXMOOR_COOKIES", path.c_str(), 1);
    ::testing::internal::CaptureStderr();
    m_settings = SiteSettings::FromEnvironment();
    const std::string told = ::testing::internal::GetCapturedStderr();
    // Not among the fixture's kNames, so it is unset here before the next case.
    unsetenv("VEXMOOR_COOKIES");
    EXPECT_EQ(m_settings.loginCookies, c.taken ? path : "");
    if (*c.told == '\0') {
      EXPECT_EQ(told, "");
    } else {
      EXPECT_THAT(told, HasSubstr(c.told));
      EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
      // Compares two booleans: the phrase must be absent when the file is taken and present when
      // it is refused.
      EXPECT_EQ(told.find("without a login") == std::string::npos, c.taken);
    }
  }
}

TEST_F(SettingsTest, InterfaceAndWebAddresses) {
  m_settings = SiteSettings::FromEnvironment();
  EXPECT_EQ(m_settings.queryInterface, QueryInterface::kWeb);
  EXPECT_EQ(m_settings.webApi, VEXMOOR_DEFAULT_WEB_API);
  EXPECT_EQ(m_settings.shortLinkBase, VEXMOOR_DEFAULT_SHORT_LINK_BASE);

  setenv("VEXMOOR_INTERFACE", "xml", 1);
  setenv("VEXMOOR_WEB_API", "http://127.0.0.1:8080/", 1);
  setenv("VEXMOOR_SHORT_LINK_BASE", "https://short.example", 1);
  ::testing::internal::CaptureStderr();
  m_settings = SiteSettings::FromEnvironment();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(m_settings.queryInterface, QueryInterface::kXml);
  // The trailing slash is trimmed from the accepted address.
  EXPECT_EQ(m_settings.webApi, "http://127.0.0.1:8080");
  EXPECT_EQ(m_settings.shortLinkBase, "https://short.example");

  setenv("VEXMOOR_INTERFACE", "JSON", 1);
  setenv("VEXMOOR_WEB_API", "ftp://127.0.0.1", 1);
  setenv("VEXMOOR_SHORT_LINK_BASE", "https://b23.tv/x?y", 1);
  ::testing::internal::CaptureStderr();
  m_settings = SiteSettings::FromEnvironment();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 3) << messages;
  EXPECT_THAT(messages, HasSubstr("VEXMOOR_INTERFACE=\"JSON\" is neither web nor xml; using web"));
  // A refused value falls back to the build's default, not to the xml read a moment earlier.
  EXPECT_EQ(m_settings.queryInterface, QueryInterface::kWeb);
  EXPECT_EQ(m_settings.webApi, VEXMOOR_DEFAULT_WEB_API);
  EXPECT_EQ(m_settings.shortLinkBase, VEXMOOR_DEFAULT_SHORT_LINK_BASE);
}

// The compatibility shim for code that is not yet handed its settings.
TEST_F(SettingsTest, ReadOnceUntilReloaded) {
  ReloadSettings();
  setenv("VEXMOOR_API_HOST", "127.0.0.1:9", 1);
  // The variable was set after the reload and is not seen yet. This holds only because
  // ReloadSettings reads at once; if it merely dropped the cache, this call would already return
  // port 9.
  EXPECT_EQ(CurrentSettings().apiHost, VEXMOOR_DEFAULT_API_HOST);
  ReloadSettings();
  EXPECT_EQ(CurrentSettings().apiHost, "127.0.0.1:9");
}

} // namespace
} // namespace vexmoor
