#include "platform/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vexmoor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(IsValidHostWithPortTest, AcceptsHostsAndPortsOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"api.bilibili.cn", true},
      {"www.bilibili.com", true},
      {"localhost", true},
      {"127.0.0.1", true},
      {"127.0.0.1:8080", true},
      {"host:1", true},
      {"host:65535", true},
      {"a-b.c-d.example", true},
      {"EXAMPLE.COM:80", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"x1.2", false},
      {"3com.example", true},
      {std::string(63, 'a') + ".com", true},
      {"", false},
      {":80", false},
      {"host:", false},
      {"host:0", false},
      {"host:65536", false},
      {"host:123456", false},
      {"host:+80", false},
      {"host:8a", false},
      {"host:80:90", false},
      {"-host.com", false},
      {"host-.com", false},
      {"host..com", false},
      {".host.com", false},
      {"host.com.", false},
      {"ho_st.com", false},
      {"ho st.com", false},
      {"host.com/path", false},
      {"http://host.com", false},
      {"user@host.com", false},
      {"[::1]:80", false},
      {"256.1.1.1", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"01.2.3.4", false},
      {"1234", false},
      {std::string(64, 'a') + ".com", false},
      {std::string(250, 'a') + ".com", false},
      {"b\xc3\xbc.example", false},
      {"host\r\nX: y", false},
  };
  for (const auto &[value, valid] : cases)
    EXPECT_EQ(IsValidHostWithPort(value), valid) << value;
}

TEST(IsValidAppKeyTest, AcceptsSixteenLowercaseHexDigits) {
  EXPECT_TRUE(IsValidAppKey("0123456789abcdef"));
  EXPECT_TRUE(IsValidAppKey("876fe0ebd0e67a0f"));
  for (const char *bad : {"", "0123456789abcde", "0123456789abcdef0", "0123456789ABCDEF",
                          "0123456789abcdeg", " 123456789abcdef", "0123456789abcde\n"})
    EXPECT_FALSE(IsValidAppKey(bad)) << bad;
}

class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *name : kNames)
      unsetenv(name);
  }
  void TearDown() override {
    for (const char *name : kNames)
      unsetenv(name);
    ReloadSettings();
  }
  static constexpr const char *kNames[] = {"VEXMOOR_API_HOST",  "VEXMOOR_APP_KEY",
                                           "VEXMOOR_PAGE_HOST", "VEXMOOR_INTERFACE",
                                           "VEXMOOR_WEB_API",   "VEXMOOR_SHORT_LINK_BASE"};
};

TEST_F(SettingsTest, DefaultsComeFromTheBuild) {
  ReloadSettings();
  EXPECT_EQ(CurrentSettings().apiHost, VEXMOOR_DEFAULT_API_HOST);
  EXPECT_EQ(CurrentSettings().appKey, VEXMOOR_DEFAULT_APP_KEY);
  EXPECT_EQ(CurrentSettings().pageHost, VEXMOOR_DEFAULT_PAGE_HOST);
  EXPECT_TRUE(IsValidHostWithPort(VEXMOOR_DEFAULT_API_HOST));
  EXPECT_TRUE(IsValidHostWithPort(VEXMOOR_DEFAULT_PAGE_HOST));
  EXPECT_TRUE(IsValidAppKey(VEXMOOR_DEFAULT_APP_KEY));
}

TEST_F(SettingsTest, ValidEnvironmentOverridesEachDefault) {
  setenv("VEXMOOR_API_HOST", "127.0.0.1:8080", 1);
  setenv("VEXMOOR_APP_KEY", "0123456789abcdef", 1);
  setenv("VEXMOOR_PAGE_HOST", "pages.example:81", 1);
  ::testing::internal::CaptureStderr();
  ReloadSettings();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(CurrentSettings().apiHost, "127.0.0.1:8080");
  EXPECT_EQ(CurrentSettings().appKey, "0123456789abcdef");
  EXPECT_EQ(CurrentSettings().pageHost, "pages.example:81");

  setenv("VEXMOOR_API_HOST", "", 1); // set but empty: as if unset
  ReloadSettings();
  EXPECT_EQ(CurrentSettings().apiHost, VEXMOOR_DEFAULT_API_HOST);
  EXPECT_EQ(CurrentSettings().pageHost, "pages.example:81");
}

TEST_F(SettingsTest, InvalidValueIsRefusedWithOneLineAndTheDefaultUsed) {
  setenv("VEXMOOR_API_HOST", "http://evil/\x1b[2J", 1);
  setenv("VEXMOOR_PAGE_HOST", "host:0", 1);
  setenv("VEXMOOR_APP_KEY", "SECRETSECRET1234", 1);
  ::testing::internal::CaptureStderr();
  ReloadSettings();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(CurrentSettings().apiHost, VEXMOOR_DEFAULT_API_HOST);
  EXPECT_EQ(CurrentSettings().pageHost, VEXMOOR_DEFAULT_PAGE_HOST);
  EXPECT_EQ(CurrentSettings().appKey, VEXMOOR_DEFAULT_APP_KEY);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 3) << messages;
  EXPECT_THAT(messages, HasSubstr("VEXMOOR_API_HOST=\"http://evil/\\x1B[2J\""));
  EXPECT_THAT(messages, HasSubstr("VEXMOOR_PAGE_HOST=\"host:0\""));
  EXPECT_THAT(messages, HasSubstr("VEXMOOR_APP_KEY is not 16 lowercase hexadecimal digits; "
                                  "using the built-in key\n"));
  EXPECT_THAT(messages, Not(HasSubstr("SECRET")));
  EXPECT_THAT(messages, Not(HasSubstr("\x1b")));
  EXPECT_THAT(messages, Not(HasSubstr(VEXMOOR_DEFAULT_APP_KEY)))
      << "the built-in key is no less secret";
}

TEST_F(SettingsTest, InterfaceAndWebAddresses) {
  ReloadSettings();
  EXPECT_EQ(CurrentSettings().queryInterface, QueryInterface::kWeb);
  EXPECT_EQ(CurrentSettings().webApi, VEXMOOR_DEFAULT_WEB_API);
  EXPECT_EQ(CurrentSettings().shortLinkBase, VEXMOOR_DEFAULT_SHORT_LINK_BASE);

  setenv("VEXMOOR_INTERFACE", "xml", 1);
  setenv("VEXMOOR_WEB_API", "http://127.0.0.1:8080/", 1);
  setenv("VEXMOOR_SHORT_LINK_BASE", "https://short.example", 1);
  ::testing::internal::CaptureStderr();
  ReloadSettings();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(CurrentSettings().queryInterface, QueryInterface::kXml);
  EXPECT_EQ(CurrentSettings().webApi, "http://127.0.0.1:8080");
  EXPECT_EQ(CurrentSettings().shortLinkBase, "https://short.example");

  setenv("VEXMOOR_INTERFACE", "JSON", 1);
  setenv("VEXMOOR_WEB_API", "ftp://127.0.0.1", 1);
  setenv("VEXMOOR_SHORT_LINK_BASE", "https://b23.tv/x?y", 1);
  ::testing::internal::CaptureStderr();
  ReloadSettings();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 3) << messages;
  EXPECT_THAT(messages, HasSubstr("VEXMOOR_INTERFACE=\"JSON\" is neither web nor xml; using web"));
  EXPECT_EQ(CurrentSettings().queryInterface, QueryInterface::kWeb);
  EXPECT_EQ(CurrentSettings().webApi, VEXMOOR_DEFAULT_WEB_API);
  EXPECT_EQ(CurrentSettings().shortLinkBase, VEXMOOR_DEFAULT_SHORT_LINK_BASE);
}

TEST_F(SettingsTest, ReadOnceUntilReloaded) {
  ReloadSettings();
  setenv("VEXMOOR_API_HOST", "127.0.0.1:9", 1);
  EXPECT_EQ(CurrentSettings().apiHost, VEXMOOR_DEFAULT_API_HOST);
  ReloadSettings();
  EXPECT_EQ(CurrentSettings().apiHost, "127.0.0.1:9");
}

} // namespace
} // namespace vexmoor
