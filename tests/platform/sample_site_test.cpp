/*
 * Tests the sample video site both as an object inside the test and as a running program. The
 * fixtures parse the data file into a SampleSite and make its Answer method the handler of a local
 * SiteServer, so requests travel over real HTTP. The program tests start the executable on port 0,
 * wait for its first output line and cut the base address out of it before they send a request,
 * then stop it with a signal and check its exit code and output. Queries raise the play figures,
 * so the order and number of requests within a test matter.
 */
#include "sample_site/sample_site.h"

#include "platform/files.h"
#include "platform/http.h"
#include "platform/web_http.h"
#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

namespace vexmoor::site {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Takes the text from the first left mark to the next right mark: "<play>7</play>" gives "7". Only
// a missing left mark gives "<missing>"; without a right mark the rest of the text is returned,
// since substr clamps the length.
std::string Between(const std::string &text, const std::string &left, const std::string &right) {
  size_t start = text.find(left);
  if (start == std::string::npos)
    return "<missing>";
  start += left.size();
  return text.substr(start, text.find(right, start) - start);
}

class SampleSiteTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    auto videos = ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA), &error);
    ASSERT_TRUE(videos) << error;
    m_sample = std::make_unique<SampleSite>(std::move(*videos));
    // Set after m_sample exists, because the handler reads it on every request.
    m_site.SetHandler([this](const Request &request) { return m_sample->Answer(request); });
  }
  // The id goes into the URL unescaped, which lets a test pass one like "%20170001" that is
  // already encoded.
  std::string View(const std::string &id, const std::string &key = "0123456789abcdef") {
    return HttpDownload(m_site.Url("/view?type=xml&appkey=" + key + "&id=" + id));
  }

  // Declared before m_site, so the server with its handler is destroyed before the sample the
  // handler uses.
  std::unique_ptr<SampleSite> m_sample;
  SiteServer m_site;
};

TEST_F(SampleSiteTest, KnownVideosGiveRecordsWithTheSevenElements) {
  ASSERT_GE(m_sample->Ids().size(), 5u);
  for (const std::string &id : m_sample->Ids()) {
    SCOPED_TRACE(id);
    std::string xml = View(id);
    // rfind with position 0 only looks at the start, so this is a prefix check: the declaration
    // must be the very first thing sent.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_THAT(xml, Not(HasSubstr("no such doc")));
    // A record may have its tags in capitals; <INFO> tells which form this one uses, and the seven
    // names are adapted to it.
    bool upper = xml.find("<INFO>") != std::string::npos;
    for (std::string tag :
         {"title", "play", "video_review", "review", "favorites", "coins", "author"}) {
      // Only a to z are changed, so video_review becomes VIDEO_REVIEW with its underscore intact.
      if (upper)
        for (char &c : tag)
          if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
      EXPECT_NE(Between(xml, "<" + tag + ">", "</" + tag + ">"), "<missing>") << tag;
    }
  }
}

TEST_F(SampleSiteTest, RecordsShowTheCasesTheProgramMustHandle) {
  // Between reads the raw XML, so the ampersand is still escaped here. The next record has a
  // character of four UTF-8 bytes in its title, and the last one has its tags in capitals.
  EXPECT_EQ(Between(View("170002"), "<title>", "</title>"), "番茄 &amp; 鸡蛋：十分钟家常菜");
  EXPECT_THAT(Between(View("170003"), "<title>", "</title>"), HasSubstr("\xf0\x9f\x9a\xb2"));
  EXPECT_THAT(View("170004"), HasSubstr("<TITLE>【纪录】老街的手艺人</TITLE>"));
}

TEST_F(SampleSiteTest, FiguresGrowWithEveryQuery) {
  std::string first = View("170001");
  std::string second = View("170001");
  // The play figure must rise strictly between two views of the same video, while the title stays
  // as it is.
  EXPECT_LT(std::stoll(Between(first, "<play>", "</play>")),
            std::stoll(Between(second, "<play>", "</play>")));
  EXPECT_EQ(Between(first, "<title>", "</title>"), Between(second, "<title>", "</title>"));
}

TEST_F(SampleSiteTest, UnknownIdsBadKeysAndOtherPaths) {
  // An id must match as a whole: a trailing letter or an encoded leading space makes it unknown,
  // just like an empty one.
  for (const char *id : {"1", "", "170001x", "%20170001"})
    EXPECT_THAT(View(id), HasSubstr("<error>no such doc</error>")) << id;
  // Hex digits in capitals do not count as a valid key, even for a known video.
  EXPECT_THAT(View("170001", "8707B86B322CAF12"), HasSubstr("invalid appkey"));
  EXPECT_THAT(HttpDownload(m_site.Url("/video/av170005")), HasSubstr("用三分钟看懂光合作用"));
  EXPECT_THAT(HttpDownload(m_site.Url("/nothing")), HasSubstr("404 Not Found"));
}

TEST(SampleSiteDataTest, MalformedLinesAreNamed) {
  std::string error;
  EXPECT_FALSE(ParseSampleVideos("# c\n1\t2\n", &error));
  EXPECT_EQ(error, "line 2: 15 tab-separated fields expected, 2 found");
  // The number of fields is right here, so the check gets as far as the seventh, which is "x".
  EXPECT_FALSE(ParseSampleVideos("1\t2\t3\t4\t5\t6\tx\t8\t9\t10\t11\t12\t13\tlower\t15", &error));
  EXPECT_EQ(error, "line 1: field 7 is no number");
  // Blank lines and comments, even with CRLF endings, are no error: the result is present but
  // empty.
  auto videos = ParseSampleVideos("\r\n# only a comment\r\n", &error);
  ASSERT_TRUE(videos);
  EXPECT_TRUE(videos->empty());
}

TEST(MaskedTargetTest, HidesTheKeyAndEscapesControls) {
  // The value is masked up to the next & or to the end of the target, whatever its length. Bytes
  // such as 0x1B and 0xFF come out as \x and two capital hex digits, so they cannot disturb a
  // terminal or log.
  EXPECT_EQ(MaskedTarget("/view?type=xml&appkey=8764f5763b48f2b7&id=1"),
            "/view?type=xml&appkey=***&id=1");
  EXPECT_EQ(MaskedTarget("/view?appkey=secret"), "/view?appkey=***");
  EXPECT_EQ(MaskedTarget("/a\x1b\xff"), "/a\\x1B\\xFF");
}

// The program itself: its first line names the address, it answers a plain
// client, logs the request without the key and ends cleanly on a signal.
TEST(SampleSiteProgramTest, ServesLogsAndStopsOnASignal) {
  using namespace std::chrono_literals;
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Port 0 lets the system pick a free port, so the real one is known only from the program's
    // first line.
    testing::ChildProcess program({VEXMOOR_SAMPLE_SITE_PROGRAM, "--port", "0"});
    ASSERT_TRUE(program.started());
    // Polls the output for up to 20 seconds. The search is repeated after the loop, so text that
    // arrives just at the deadline still counts.
    auto waitFor = [&](const std::string &needle) {
      for (auto end = std::chrono::steady_clock::now() + 20s;
           program.OutputSoFar().find(needle) == std::string::npos &&
           std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(5ms);
      return program.OutputSoFar().find(needle) != std::string::npos;
    };
    ASSERT_TRUE(waitFor("\n")) << program.OutputSoFar();
    const std::string first = program.OutputSoFar().substr(0, program.OutputSoFar().find('\n'));
    ASSERT_EQ(first.rfind("Serving http://127.0.0.1:", 0), 0u) << first;
    const std::string base = first.substr(8, first.find("/view") - 8); // "http://127.0.0.1:N"

    EXPECT_THAT(HttpDownload(base + "/view?type=xml&appkey=8764f5763b48f2b7&id=170001"),
                HasSubstr("<title>"));
    // Waits rather than looking once, since the client may have its reply before the log line has
    // reached the test.
    EXPECT_TRUE(waitFor("GET /view?type=xml&appkey=***&id=170001 -> HTTP/1.0 200 OK\n"))
        << program.OutputSoFar();
    program.Kill(signal);
    testing::ChildProcess::Result result = program.Wait(20s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    // Checked on the complete output after the exit, so the key must not turn up in a late line
    // either.
    EXPECT_THAT(result.out, Not(HasSubstr("8764f5763b48f2b7")));
    EXPECT_THAT(result.out,
                HasSubstr(signal == SIGINT ? "Stopped (SIGINT)\n" : "Stopped (SIGTERM)\n"));
  }
}

// With --state, a restarted site goes on from the figures it had reached,
// so the history never sees them drop; a state file that does not read is
// refused.
TEST(SampleSiteProgramTest, KeepsItsFiguresAcrossRestarts) {
  using namespace std::chrono_literals;
  testing::TempDir dir;
  const std::string state = dir.File("state.tsv");
  // One full run of the program: start, the given number of views, SIGTERM and exit. Returns the
  // play figure of the last view, or -1 when there were none.
  const auto plays = [&](int queries) {
    testing::ChildProcess program({VEXMOOR_SAMPLE_SITE_PROGRAM, "--port", "0", "--state", state});
    for (auto end = std::chrono::steady_clock::now() + 20s;
         program.OutputSoFar().find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(5ms);
    const std::string out = program.OutputSoFar();
    const std::string base = out.substr(8, out.find("/view") - 8);
    long long last = -1;
    for (int i = 0; i < queries; ++i)
      last = std::stoll(
          Between(HttpDownload(base + "/view?type=xml&appkey=8764f5763b48f2b7&id=170001"), "<play>",
                  "</play>"));
    // The exit is awaited before returning, so two runs never use the state file at once and it
    // can be read afterwards.
    program.Kill(SIGTERM);
    EXPECT_EQ(program.Wait(20s).exitCode, 0);
    return last;
  };
  const long long before = plays(3);
  const long long after = plays(1);
  EXPECT_GT(after, before) << "the restart goes on, never back down";
  // Three views in the first run and one in the second make 4, so the file holds the count over
  // both runs.
  EXPECT_THAT(ReadWholeFile(state), HasSubstr("170001\t4\n"));

  WriteFileAtomically(state, "not a state\n");
  // No signal is sent: the program has to give up by itself with exit code 1.
  testing::ChildProcess bad({VEXMOOR_SAMPLE_SITE_PROGRAM, "--port", "0", "--state", state});
  const testing::ChildProcess::Result result = bad.Wait(20s);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.out + result.err, HasSubstr("not a state file of the sample site"));
}

} // namespace
} // namespace vexmoor::site

namespace vexmoor::site {
namespace {

// With --tls, the JSON interface and the short addresses over HTTPS, for a
// client that trusts the certificate's CA (the cookie is not the point here).
TEST(SampleSiteProgramTest, ServesHttpsWithTls) {
  using namespace std::chrono_literals;
  const auto &certificates = testing::TestCertificates::Get();
  ASSERT_TRUE(certificates.ok()) << certificates.Log();
  // The requests below send no cookie, so the check has to be off for the figures to be given.
  testing::ChildProcess program({VEXMOOR_SAMPLE_SITE_PROGRAM, "--port", "0", "--no-cookie-check",
                                 "--tls", certificates.File("local.pem"),
                                 certificates.File("local.key")});
  ASSERT_TRUE(program.started());
  for (auto end = std::chrono::steady_clock::now() + 20s;
       program.OutputSoFar().find('\n') == std::string::npos &&
       std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(5ms);
  const std::string first = program.OutputSoFar().substr(0, program.OutputSoFar().find('\n'));
  ASSERT_EQ(first.rfind("Serving https://127.0.0.1:", 0), 0u) << first;
  const std::string base = first.substr(8, first.find("/view") - 8);

  // Set around the two requests only and removed before the assertions, because a failing ASSERT
  // leaves the test at once and the variable would stay for later ones.
  setenv("CURL_CA_BUNDLE", certificates.File("ca.pem").c_str(), 1);
  const WebReply view = WebGet(base + "/x/web-interface/view?aid=170001");
  const WebReply hop = WebGet(base + "/" + SampleSite::ShortCode("170002"));
  unsetenv("CURL_CA_BUNDLE");
  ASSERT_TRUE(view.received) << view.error;
  EXPECT_THAT(view.body, HasSubstr("\"aid\":170001"));
  // The header still names the coding of the transfer although the body checked above is already
  // plain text.
  EXPECT_EQ(view.Header("Content-Encoding"), "gzip") << "decoded by the client";
  ASSERT_TRUE(hop.received) << hop.error;
  // The redirect must come back as it is: had the client followed it, neither the 302 nor Location
  // would be visible.
  EXPECT_EQ(hop.status, 302);
  EXPECT_THAT(hop.Header("Location"), HasSubstr("/video/BV17x411w7Kk"));
  program.Kill(SIGTERM);
  EXPECT_EQ(program.Wait(20s).exitCode, 0);
}

} // namespace
} // namespace vexmoor::site

#include "video/batch_query.h"
#include "video/device_id.h"

#include <curl/curl.h>

namespace vexmoor::site {
namespace {

using namespace std::chrono_literals;

// One request by libcurl, as HttpReply, so the parsers read what the site sent.
HttpReply Ask(const std::string &url, const std::string &cookie = {}, bool head = false) {
  HttpReply reply;
  CURL *curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_NOBODY, head ? 1L : 0L);
  if (!cookie.empty())
    curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.c_str());
  // The plus turns the lambda into a plain function pointer, which the variadic curl_easy_setopt
  // needs.
  auto body = +[](char *data, size_t size, size_t n, void *out) {
    static_cast<std::string *>(out)->append(data, size * n);
    return size * n;
  };
  auto header = +[](char *data, size_t size, size_t n, void *out) {
    std::string line(data, size * n);
    size_t colon = line.find(':');
    // The status line and the blank line that ends the headers have no colon and are passed over.
    if (colon != std::string::npos) {
      // Cuts off the line end and takes one space after the colon for granted. For "Via: x" the
      // colon is at 3 and the end at 5, so one character from position 5 is the value.
      size_t end = line.find_last_not_of("\r\n");
      static_cast<HttpReply *>(out)->headers.emplace_back(line.substr(0, colon),
                                                          line.substr(colon + 2, end - colon - 1));
    }
    return size * n;
  };
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
  // A failed transfer is only marked; the status is read all the same and is 0 when no response
  // arrived.
  if (curl_easy_perform(curl) != CURLE_OK)
    reply.error = HttpError::kOther;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(curl);
  return reply;
}

class GuestTest : public ::testing::Test {
protected:
  // Each test calls this first with its own options, as no handler is set before. A failing ASSERT
  // in here leaves only this function, not the test.
  void Serve(SampleSiteOptions options) {
    std::string error;
    auto videos = ParseSampleVideos(ReadWholeFile(VEXMOOR_SAMPLE_SITE_DATA), &error);
    ASSERT_TRUE(videos) << error;
    m_sample = std::make_unique<SampleSite>(std::move(*videos), std::move(options));
    m_site.SetHandler([this](const Request &request) { return m_sample->Answer(request); });
  }
  std::string BatchUrl(const std::vector<std::uint64_t> &aids) {
    return BuildBatchUrl(m_site.Url(""), aids);
  }

  // Declared first so that it outlives the server that calls it.
  std::unique_ptr<SampleSite> m_sample;
  SiteServer m_site;
};

TEST_F(GuestTest, FiguresOnlyWithTheDeviceCookieItHandedOut) {
  SampleSiteOptions options;
  options.requireCookie = true;
  Serve(options);
  const std::string view = m_site.Url("/x/web-interface/view?aid=170001");
  const std::vector<std::uint64_t> aids{170001};
  // A missing cookie and an invented one must be treated alike, by the single view and by the
  // batch: status 412 with an HTML page, which the batch parser has to read as a refusal and not
  // as a broken answer.
  for (const std::string &cookie : {std::string(), std::string("buvid3=made-up")}) {
    SCOPED_TRACE(cookie);
    for (const HttpReply &refused : {Ask(view, cookie), Ask(BatchUrl(aids), cookie)}) {
      EXPECT_EQ(refused.status, 412);
      EXPECT_THAT(refused.body, HasSubstr("<html>"));
      EXPECT_EQ(ParseBatchReply(refused, aids).kind, BatchOutcome::Kind::kRefused);
    }
  }
  EXPECT_THAT(HttpDownload(m_site.Url("/view?type=xml&appkey=0123456789abcdef&id=170001")),
              HasSubstr("<title>"))
      << "the XML interface asks for no cookie";

  // The address that hands out the ids must itself answer without a cookie, or no client could
  // ever get one.
  const std::optional<DeviceIds> ids = ParseDeviceIds(Ask(BuildDeviceIdUrl(m_site.Url(""))));
  ASSERT_TRUE(ids);
  EXPECT_TRUE(SampleSite::IsDeviceId(ids->buvid3));
  EXPECT_FALSE(ids->buvid4.empty());
  // Sent as HEAD, so the body is empty and ParseBNut has to find its value without one.
  const HttpReply home = Ask(m_site.Url("/"), {}, true);
  EXPECT_EQ(home.status, 200);
  EXPECT_TRUE(home.body.empty());
  EXPECT_TRUE(ParseBNut(home));

  const std::string cookie = "buvid3=" + ids->buvid3 + "; buvid4=" + ids->buvid4;
  const HttpReply figures = Ask(view, cookie);
  EXPECT_EQ(figures.status, 200);
  EXPECT_THAT(figures.body, HasSubstr("\"like\":"));
  EXPECT_THAT(figures.body, HasSubstr("\"share\":"));
  EXPECT_EQ(ParseBatchReply(Ask(BatchUrl(aids), cookie), aids).kind, BatchOutcome::Kind::kAnswered);
}

TEST_F(GuestTest, BatchAnswersKnownVideosLeavesOutOrMarksTheOthers) {
  Serve({});
  // Known and unknown videos are mixed so that a shift would show: the outcome must have one entry
  // per requested id in the same order, even where the site left one out.
  const std::vector<std::uint64_t> aids{170002, 62002, 170007, 62004, 999, 170001};
  const BatchOutcome outcome = ParseBatchReply(Ask(BatchUrl(aids)), aids);
  ASSERT_EQ(outcome.kind, BatchOutcome::Kind::kAnswered);
  ASSERT_EQ(outcome.entries.size(), aids.size());
  std::vector<bool> has;
  for (const BatchEntry &entry : outcome.entries)
    has.push_back(entry.hasFigures);
  EXPECT_THAT(has, ::testing::ElementsAre(true, false, true, false, false, true));
  const VideoFigures &tomato = outcome.entries[0].video;
  // The JSON title has a plain ampersand where the XML record of the same video has an escaped
  // one.
  EXPECT_EQ(tomato.title, "番茄 & 鸡蛋：十分钟家常菜");
  EXPECT_EQ(tomato.uploader, "厨房里的阿杰");
  EXPECT_EQ(tomato.figures[0].value, 40211);
  EXPECT_EQ(tomato.figures[3].value, 3390) << "collect: the favourites";
  EXPECT_TRUE(tomato.figures[6].value) << "shares";
  // This video counts as having figures although its play figure is shown as "--".
  EXPECT_EQ(outcome.entries[2].video.figures[0].shown, "--");
  const std::string body = Ask(BatchUrl(aids)).body;
  EXPECT_THAT(body, HasSubstr("{\"id\":62004,")) << "given, with attr 9";
  EXPECT_THAT(body, Not(HasSubstr("\"id\":62002,"))) << "left out";

  // A missing list and an id that is no number give code -400, which the parser turns into
  // kAskEach rather than a refusal.
  for (const char *bad : {"/medialist/gateway/base/resource/infos",
                          "/medialist/gateway/base/resource/infos?resources=1:2,x:2"}) {
    const BatchOutcome refusedShape = ParseBatchReply(Ask(m_site.Url(bad)), aids);
    EXPECT_EQ(refusedShape.kind, BatchOutcome::Kind::kAskEach) << bad;
    EXPECT_EQ(refusedShape.failure.code, -400) << bad;
  }
  // One entry more than the limit, all of the same known video, so no unknown id is involved.
  std::vector<std::uint64_t> tooMany(kBatchLimit + 1, 170001);
  std::string url = m_site.Url("/medialist/gateway/base/resource/infos?resources=");
  for (std::uint64_t aid : tooMany)
    url += std::to_string(aid) + ":2,";
  EXPECT_EQ(ParseBatchReply(Ask(url), aids).failure.code, -400);
}

TEST_F(GuestTest, StrictBansEveryRequestForAMinuteAfterABurst) {
  // Atomic because the test writes it while the server reads it through options.now on another
  // thread.
  std::atomic<std::int64_t> nowMs{0};
  SampleSiteOptions options;
  options.strict = true;
  options.now = [&] { return std::chrono::steady_clock::time_point{} + 1ms * nowMs.load(); };
  Serve(options);
  const std::string finger = BuildDeviceIdUrl(m_site.Url(""));
  struct Step {
    std::int64_t atMs;
    long status;
  };
  // The request at 1800 comes 300 ms after the one before and starts the ban, which ends at 1800 +
  // 60000 = 61800. The request at exactly that time passes, so the refused ones at 30000 and 61000
  // did not prolong it.
  const Step steps[] = {
      {0, 200},     {1000, 200},  {1500, 200}, // 0.5 s apart passes
      {1800, 412},                             // 0.3 s: banned from here
      {30000, 412}, {61000, 412},              // a minute from the burst
      {61800, 200}, {62900, 200},
  };
  for (const Step &step : steps) {
    nowMs = step.atMs;
    EXPECT_EQ(Ask(finger).status, step.status) << step.atMs;
  }
}

// The program requires the cookie unless told not to.
TEST(SampleSiteProgramTest, RequiresTheDeviceCookieByDefault) {
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked);
    std::vector<std::string> arguments{VEXMOOR_SAMPLE_SITE_PROGRAM, "--port", "0"};
    if (!checked)
      arguments.push_back("--no-cookie-check");
    testing::ChildProcess program(arguments);
    ASSERT_TRUE(program.started());
    for (auto end = std::chrono::steady_clock::now() + 20s;
         program.OutputSoFar().find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(5ms);
    const std::string first = program.OutputSoFar().substr(0, program.OutputSoFar().find('\n'));
    const std::string base = first.substr(8, first.find("/view") - 8);
    const std::string view = base + "/x/web-interface/view?aid=170001";
    EXPECT_EQ(Ask(view).status, checked ? 412 : 200);
    // Must work with the check on or off, without a cookie.
    const std::optional<DeviceIds> ids = ParseDeviceIds(Ask(BuildDeviceIdUrl(base)));
    ASSERT_TRUE(ids);
    // buvid3 alone is enough; buvid4 is not needed for the figures.
    EXPECT_EQ(Ask(view, "buvid3=" + ids->buvid3).status, 200);
    program.Kill(SIGTERM);
    const testing::ChildProcess::Result result = program.Wait(20s);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.out, Not(HasSubstr(ids->buvid3))) << "the log shows no cookie";
  }
}

} // namespace
} // namespace vexmoor::site
