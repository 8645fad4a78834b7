/*
 * Checks the way of a device id from the site's reply to a cookie file and back. The parsing tests
 * build HttpReply values in memory, so no request is made. ParseDeviceIds yields the two ids,
 * DeviceCookieLines turns them and the configured hosts into cookie file lines, and DeviceIdStore
 * writes such lines and reads them back. The store tests work in a TempDir on the real file
 * system, because a file's mode, owner, kind and size decide whether it is loaded.
 */
#include "video/device_id.h"

#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace vexmoor {
namespace {

using ::testing::ElementsAre;

// The status defaults to 200, so a case that names one is about the HTTP status and not about the
// body.
HttpReply Json(std::string body, long status = 200) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

TEST(DeviceIdTest, IdsFromTheFingerReply) {
  const auto ids = ParseDeviceIds(
      Json("{\"data\":{\"b_3\":\"A1-B2infoc\",\"b_4\":\"C3-024-x%2Fy%3D%3D\"},\"message\":\"ok\","
           "\"code\":0}"));
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->buvid3, "A1-B2infoc");
  // The percent escapes stay as they came: decoding %2F or %3D here would change the id that is
  // sent back.
  EXPECT_EQ(ids->buvid4, "C3-024-x%2Fy%3D%3D");
  EXPECT_EQ(BuildDeviceIdUrl("http://127.0.0.1:5"), "http://127.0.0.1:5/x/frontend/finger/spi");
  // Each body breaks one rule: a code other than 0, no b_4, a tab (which separates the fields of a
  // cookie file line), a semicolon (which ends a cookie's value in a header), an empty id, and
  // text that is not JSON.
  for (const char *bad : {"{\"code\":-412,\"data\":{\"b_3\":\"a\",\"b_4\":\"b\"}}",
                          "{\"code\":0,\"data\":{\"b_3\":\"a\"}}",
                          "{\"code\":0,\"data\":{\"b_3\":\"a\\tb\",\"b_4\":\"b\"}}",
                          "{\"code\":0,\"data\":{\"b_3\":\"a; x=1\",\"b_4\":\"b\"}}",
                          "{\"code\":0,\"data\":{\"b_3\":\"\",\"b_4\":\"b\"}}", "<html>"})
    EXPECT_FALSE(ParseDeviceIds(Json(bad))) << bad;
  // The body alone would be accepted, so only the status 412 can be the reason for the refusal.
  EXPECT_FALSE(ParseDeviceIds(Json("{\"code\":0,\"data\":{\"b_3\":\"a\",\"b_4\":\"b\"}}", 412)));
  // An id a cookie cannot carry is not kept; the longest one that fits is.
  for (const std::size_t length : {kMaxCookieValueBytes, kMaxCookieValueBytes + 1}) {
    const auto long_ids = ParseDeviceIds(
        Json("{\"code\":0,\"data\":{\"b_3\":\"" + std::string(length, 'a') + "\",\"b_4\":\"b\"}}"));
    EXPECT_EQ(long_ids.has_value(), length <= kMaxCookieValueBytes) << length;
  }
}

TEST(DeviceIdTest, BNutFromTheSetCookieThatCarriesIt) {
  HttpReply reply;
  reply.status = 200;
  // The first Set-Cookie lacks b_nut, so the search must go on to the next one, and the two
  // spellings of the header name must both match.
  reply.headers = {{"Content-Type", "text/html"},
                   {"Set-Cookie", "innersign=0; path=/; domain=.bilibili.com"},
                   {"set-cookie", " b_nut=1700000000 ; path=/; expires=Sat, 01 Jan 2039"}};
  // The spaces around the value and everything from the first semicolon on are cut off.
  EXPECT_EQ(ParseBNut(reply), "1700000000");
  // Drops the one header that carried b_nut; the remaining Set-Cookie must not yield a value.
  reply.headers.resize(2);
  EXPECT_EQ(ParseBNut(reply), std::nullopt);
}

TEST(DeviceIdTest, DomainFollowsTheConfiguredHosts) {
  // Scheme, port and a trailing slash are dropped. The site's hosts share one domain with a
  // leading dot, while another host stands for itself in lower case.
  EXPECT_EQ(CookieDomain("https://api.bilibili.com"), ".bilibili.com");
  EXPECT_EQ(CookieDomain("www.bilibili.com"), ".bilibili.com");
  EXPECT_EQ(CookieDomain("bilibili.com:443"), ".bilibili.com");
  EXPECT_EQ(CookieDomain("http://127.0.0.1:8080/"), "127.0.0.1");
  EXPECT_EQ(CookieDomain("LocalHost:80"), "localhost");

  const std::vector<std::string> hosts{"https://api.bilibili.com", "www.bilibili.com",
                                       "127.0.0.1:9"};
  // The first two hosts share a domain, so three hosts give two groups of three lines, not three
  // groups. The second field, TRUE, lets subdomains have the cookie and goes with the leading dot;
  // a plain host gets FALSE.
  EXPECT_THAT(DeviceCookieLines({"b3", "b4"}, std::string("17"), hosts, 2000000000),
              ElementsAre(".bilibili.com\tTRUE\t/\tFALSE\t2000000000\tbuvid3\tb3",
                          ".bilibili.com\tTRUE\t/\tFALSE\t2000000000\tbuvid4\tb4",
                          ".bilibili.com\tTRUE\t/\tFALSE\t2000000000\tb_nut\t17",
                          "127.0.0.1\tFALSE\t/\tFALSE\t2000000000\tbuvid3\tb3",
                          "127.0.0.1\tFALSE\t/\tFALSE\t2000000000\tbuvid4\tb4",
                          "127.0.0.1\tFALSE\t/\tFALSE\t2000000000\tb_nut\t17"));
}

TEST(DeviceIdTest, RenewedAfterARefusalOfOldIdsAtMostHourly) {
  constexpr std::int64_t kNow = 1'800'000'000;
  struct Case {
    bool refused;
    std::int64_t obtainedAt;
    std::optional<std::int64_t> lastAskedAt;
    bool renew;
  };
  // Two ages must both reach 3600 seconds after a refusal: that of the ids and that of the last
  // ask. In the fourth case the ids are old enough, but an ask 600 seconds ago still blocks
  // another.
  const Case cases[] = {
      {false, 0, std::nullopt, false},
      {true, kNow - 3599, std::nullopt, false},
      {true, kNow - 3600, std::nullopt, true},
      {true, 0, kNow - 600, false},
      {true, 0, kNow - 3600, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ShouldRenewDeviceIds(c.refused, c.obtainedAt, c.lastAskedAt, kNow), c.renew)
        << c.refused << " " << kNow - c.obtainedAt << " "
        << (c.lastAskedAt ? kNow - *c.lastAskedAt : -1);
}

TEST(DeviceIdStoreTest, RoundTripInAPrivateFileWhateverTheUmask) {
  testing::TempDir dir;
  DeviceIdStore store(dir.path());
  EXPECT_EQ(store.path(), dir.File("vexmoor-cookies.txt"));
  EXPECT_EQ(store.Load(), std::nullopt) << "no file yet";

  // With an empty umask nothing is masked out, so the 0600 checked below can come only from the
  // mode the store itself sets.
  const mode_t old = ::umask(0);
  DeviceCookies cookies;
  cookies.obtainedAt = 1700000000;
  // Without a b_nut there are two lines for the host, buvid3 and buvid4. The expiry is obtainedAt
  // plus 31536000 seconds, or 365 days.
  cookies.lines = DeviceCookieLines({"b3", "b4"}, std::nullopt,
                                    std::vector<std::string>{"127.0.0.1:1"}, 1731536000);
  // This line begins with # yet is a cookie, not a comment; a loader that skips each line starting
  // with # would lose it.
  cookies.lines.push_back("#HttpOnly_.bilibili.com\tTRUE\t/\tFALSE\t0\tSESSDATA\tx");
  std::string error;
  ASSERT_TRUE(store.Save(cookies, &error)) << error;
  ::umask(old);

  struct stat info {};
  ASSERT_EQ(::stat(store.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto loaded = store.Load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->obtainedAt, 1700000000);
  EXPECT_EQ(loaded->lines, cookies.lines);
  EXPECT_THAT(testing::ReadBytes(store.path()),
              ::testing::StartsWith("# Netscape HTTP Cookie File\n"));

  // A second save replaces the first whole, and leaves no temporary behind.
  cookies.lines.resize(1);
  // One line, that of buvid3, is left to save. Finding no "b4" in the file below shows that
  // nothing of the longer first save remains.
  ASSERT_TRUE(store.Save(cookies));
  EXPECT_EQ(store.Load()->lines.size(), 1u);
  EXPECT_EQ(testing::ReadBytes(store.path()).find("b4"), std::string::npos);

  // The parent directory was not made, so the save has to fail and fill in the error.
  DeviceIdStore nowhere(dir.File("missing/dir"));
  EXPECT_FALSE(nowhere.Save(cookies, &error));
  EXPECT_THAT(error, ::testing::Not(::testing::HasSubstr("b3"))) << "never a value";
}

// Cookies are only taken from a small regular file of the user's own that
// no one else may change; anything else is told in one line and the ids are
// asked again.
TEST(DeviceIdStoreTest, OnlyAPrivateSmallRegularFileIsLoaded) {
  DeviceCookies cookies;
  cookies.lines = DeviceCookieLines({"b3", "b4"}, std::nullopt,
                                    std::vector<std::string>{"127.0.0.1:1"}, 1731536000);
  struct Case {
    const char *name;
    // Turns the valid saved file into the case's file; false means this system or user cannot
    // produce it, and the case is skipped.
    std::function<bool(const std::string &path)> make;
    bool loaded;
    const char *told; // in the line on standard error; empty: nothing told
  };
  const Case cases[] = {
      {"private", [](const std::string &) { return true; }, true, ""},
      {"readable by others", [](const std::string &p) { return ::chmod(p.c_str(), 0644) == 0; },
       true, ""},
      {"writable by the group", [](const std::string &p) { return ::chmod(p.c_str(), 0620) == 0; },
       false, "can be changed by others"},
      {"writable by all", [](const std::string &p) { return ::chmod(p.c_str(), 0606) == 0; }, false,
       "can be changed by others"},
      {"another user's",
       [](const std::string &p) { return ::geteuid() == 0 && ::chown(p.c_str(), 4321, 4321) == 0; },
       false, "is owned by another user"},
      {"a named pipe",
       [](const std::string &p) {
         // mkfifo fails on a path that exists, hence the unlink. No writer ever opens the pipe, so
         // a plain blocking open for reading would hang the test.
         return ::unlink(p.c_str()) == 0 && ::mkfifo(p.c_str(), 0600) == 0;
       },
       false, "is a named pipe"},
      {"larger than 64 KiB",
       [](const std::string &p) {
         // One byte over the limit, 65537 in all. The mode is set to 0600 afterwards so that size
         // is the only ground for refusal.
         testing::WriteBytes(p, std::string(64 * 1024 + 1, '#'));
         return ::chmod(p.c_str(), 0600) == 0;
       },
       false, "larger than 64 KiB"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    DeviceIdStore store(dir.path());
    ASSERT_TRUE(store.Save(cookies));
    if (!c.make(store.path())) {
      std::printf("note: case \"%s\" skipped, it cannot be made here\n", c.name);
      continue;
    }
    ::testing::internal::CaptureStderr();
    // The capture spans this call alone, so what is counted below was written by Load.
    const auto loaded = store.Load();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded.has_value(), c.loaded);
    if (*c.told == '\0') {
      EXPECT_EQ(told, "");
    } else {
      EXPECT_THAT(told, ::testing::HasSubstr(c.told));
      EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    }
  }
}

} // namespace
} // namespace vexmoor
