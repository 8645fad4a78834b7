/*
 * Runs the two validators for settings over fixed good and bad strings, the bad ones mostly a
 * single step outside a limit.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmoor {
namespace {

TEST(IsValidHostWithPortTest, AcceptsHostsAndPortsOnly) {
  // Ports run from 1 to 65535 in digits only, and a label may have 63 characters but not 64. A
  // name whose last label is a number must be a full IPv4 address, so "x1.2", "1.2.3" and "1234"
  // fail while "3com.example" passes. The last entry would smuggle a line break into a header.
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
  EXPECT_TRUE(IsValidAppKey("8764f5763b48f2b7"));
  // The entries with a space or a newline are 16 characters long, so a length check alone would
  // let them through.
  for (const char *bad : {"", "0123456789abcde", "0123456789abcdef0", "0123456789ABCDEF",
                          "0123456789abcdeg", " 123456789abcdef", "0123456789abcde\n"})
    EXPECT_FALSE(IsValidAppKey(bad)) << bad;
}

} // namespace
} // namespace vexmoor
