#include "platform/settings.h"
#include "video/site_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vexmoor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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
  SiteSettings m_settings;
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
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(m_settings.apiHost, "127.0.0.1:8080");
  EXPECT_EQ(m_settings.appKey, "0123456789abcdef");
  EXPECT_EQ(m_settings.pageHost, "pages.example:81");

  setenv("VEXMOOR_API_HOST", "", 1); // set but empty: as if unset
  m_settings = SiteSettings::FromEnvironment();
  EXPECT_EQ(m_settings.apiHost, VEXMOOR_DEFAULT_API_HOST);
  EXPECT_EQ(m_settings.pageHost, "pages.example:81");
}

TEST_F(SettingsTest, InvalidValueIsRefusedWithOneLineAndTheDefaultUsed) {
  setenv("VEXMOOR_API_HOST", "http://evil/\x1b[2J", 1);
  setenv("VEXMOOR_PAGE_HOST", "host:0", 1);
  setenv("VEXMOOR_APP_KEY", "SECRETSECRET1234", 1);
  ::testing::internal::CaptureStderr();
  m_settings = SiteSettings::FromEnvironment();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(m_settings.apiHost, VEXMOOR_DEFAULT_API_HOST);
  EXPECT_EQ(m_settings.pageHost, VEXMOOR_DEFAULT_PAGE_HOST);
  EXPECT_EQ(m_settings.appKey, VEXMOOR_DEFAULT_APP_KEY);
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
  EXPECT_EQ(m_settings.queryInterface, QueryInterface::kWeb);
  EXPECT_EQ(m_settings.webApi, VEXMOOR_DEFAULT_WEB_API);
  EXPECT_EQ(m_settings.shortLinkBase, VEXMOOR_DEFAULT_SHORT_LINK_BASE);
}

// The compatibility shim for code that is not yet handed its settings.
TEST_F(SettingsTest, ReadOnceUntilReloaded) {
  ReloadSettings();
  setenv("VEXMOOR_API_HOST", "127.0.0.1:9", 1);
  EXPECT_EQ(CurrentSettings().apiHost, VEXMOOR_DEFAULT_API_HOST);
  ReloadSettings();
  EXPECT_EQ(CurrentSettings().apiHost, "127.0.0.1:9");
}

} // namespace
} // namespace vexmoor
