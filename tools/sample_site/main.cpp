// vexmoor-sample-site: the view interface on loopback, from a small data file.

#include "platform/files.h"
#include "sample_site/sample_site.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Printed whole to stdout for --help and to stderr after a problem. Keep it in step with main's
// option loop, defaults and ranges included.
constexpr const char *kUsage =
    "Usage: vexmoor-sample-site [--port N] [--data FILE] [--state FILE] [--tls CERT KEY]\n"
    "                           [--strict] [--no-cookie-check] [--upload-every SECONDS]\n"
    "                           [--print-ids] [--help]\n"
    "Serves on 127.0.0.1, from a file of sample videos: the XML view interface\n"
    "(GET /view?type=xml&appkey=KEY&id=N), the JSON interface\n"
    "(GET /x/web-interface/view?aid=N or ?bvid=BV...), short addresses (GET /CODE,\n"
    "a redirect to the video's address) and the video pages (GET /video/avN).\n"
    "The JSON interface answers the aids 62002, 62004, 62012, 352, 403 and 412 with\n"
    "the codes 62002, 62004, 62012, -352, -403 and -412, any other unknown aid with\n"
    "-404, and hides the play count of 170007 (\"--\").\n"
    "As the real site does, it hands out device ids (GET /x/frontend/finger/spi) and a\n"
    "b_nut cookie (HEAD /), answers figures of many videos at once\n"
    "(GET /medialist/gateway/base/resource/infos?resources=AID:2,AID:2,...), leaving\n"
    "out 62002 and unknown aids and marking 62004 with attr 9, and answers figures\n"
    "(the JSON view and the batch) only to a request whose buvid3 cookie is one it\n"
    "handed out: HTTP 412 with an HTML page otherwise. It hands out web tickets\n"
    "(POST /bapis/bilibili.api.ticket.v1.Ticket/GenWebTicket, -352 for a bad\n"
    "hexsign) and answers -352 to a bili_ticket it did not hand out. The figures rise\n"
    "with the time at each video's rate (the data's plays_per_hour column).\n"
    "Connections are kept open.\n"
    "Uploaders: the keys (GET /x/web-interface/nav), the signed space list\n"
    "(GET /x/space/wbi/arc/search?mid=MID&...&wts=...&w_rid=...: -352 for a wrong or\n"
    "missing w_rid or a wts more than 5 minutes off; 15-digit aids) and followers\n"
    "(GET /x/relation/stat?vmid=MID, growing with each look) of 3810021 and 5520017;\n"
    "53013 has a hidden space, any other MID is unknown (-404).\n"
    "  --port N        port to listen on; 0 (the default) lets the system pick one\n"
    "  --data FILE     the videos (tab-separated UTF-8); default: videos.tsv beside\n"
    "                  the program, else the one in the source tree\n"
    "  --state FILE    keep when the site began in FILE, so that a restart goes on\n"
    "                  from the figures reached (never back down)\n"
    "  --tls CERT KEY  serve HTTPS with this PEM certificate (chain) and key\n"
    "  --strict        after two requests less than 0.5 s apart, for a minute: the\n"
    "                  view and the batch answer code 0 with only data.v_voucher (a\n"
    "                  challenge), the rest HTTP 412, as the site's risk control does\n"
    "  --no-cookie-check  answer figures without the device cookie\n"
    "  --upload-every SECONDS  each uploader publishes one more video this often\n"
    "                  (default 300; 0: never)\n"
    "  --print-ids     print the known ids and their short codes, one a line, and exit\n"
    "  --help          print this text and exit\n"
    "The first line printed names the address served; then one line per request,\n"
    "with the appkey value hidden. SIGINT or SIGTERM ends it.\n";

// Returns 2 so that main can pass it straight on as the exit status; 2 marks a bad command line,
// while 1 is left for data, state or server failures.
int Usage(const char *problem) {
  std::fprintf(stderr, "vexmoor-sample-site: %s\n%s", problem, kUsage);
  return 2;
}

// A given path is returned unchecked: if it is wrong, main finds no videos in it and reports that
// path. Without one, a videos.tsv beside the program wins only if it has content, so an empty file
// there counts as absent; the path compiled in is the last resort.
std::string DataPath(const std::string &given) {
  if (!given.empty())
    return given;
  const std::string beside = vexmoor::ExecutableDirectory() + "/videos.tsv";
  if (!vexmoor::ReadWholeFile(beside).empty())
    return beside;
  return VEXMOOR_SAMPLE_SITE_DATA;
}

} // namespace

// Works in a fixed order: options, data file, kept state, --print-ids, signal mask, server. A
// failure in the first three returns before anything listens.
int main(int argc, char **argv) {
  long port = 0;
  bool printIds = false;
  vexmoor::site::SampleSiteOptions options;
  options.requireCookie = true;
  options.keepAlive = true;
  options.uploadEvery = std::chrono::seconds(300);
  std::string dataFile;
  std::string stateFile;
  std::string certificate;
  std::string key;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Acts at once, so arguments after it are not looked at, but a bad one before it has already
    // ended the run.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--print-ids") {
      printIds = true;
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (arg == "--no-cookie-check") {
      options.requireCookie = false;
    } else if (arg == "--tls") {
      // Both file names must follow: with i at --tls, the last index read is i + 2.
      if (i + 2 >= argc)
        return Usage("--tls needs a certificate file and a key file");
      certificate = argv[++i];
      key = argv[++i];
    } else if (arg == "--upload-every") {
      if (i + 1 >= argc)
        return Usage("missing value after --upload-every");
      char *end = nullptr;
      const long seconds = std::strtol(argv[++i], &end, 10);
      // Empty text needs its own test, since strtol stops at once on it and *end is the terminator
      // there too. Numbers too large for a long come back as LONG_MAX and fail the range test.
      if (*argv[i] == '\0' || *end != '\0' || seconds < 0 || seconds > 86400)
        return Usage("--upload-every takes seconds from 0 to 86400");
      // An empty optional, rather than a zero interval, stands for never publishing.
      if (seconds == 0)
        options.uploadEvery.reset();
      else
        options.uploadEvery = std::chrono::seconds(seconds);
    } else if (arg == "--port" || arg == "--data" || arg == "--state") {
      if (i + 1 >= argc)
        return Usage(("missing value after " + arg).c_str());
      std::string value = argv[++i];
      if (arg == "--data") {
        dataFile = value;
        // Skips the port conversion below, which would reject a path.
        continue;
      }
      if (arg == "--state") {
        stateFile = value;
        continue;
      }
      char *end = nullptr;
      port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535)
        return Usage("the port must be a number from 0 to 65535");
    } else {
      return Usage(("unknown argument " + arg).c_str());
    }
  }

  const std::string path = DataPath(dataFile);
  std::string error;
  auto videos = vexmoor::site::ParseSampleVideos(vexmoor::ReadWholeFile(path), &error);
  // Two cases end here: a line that does not parse gives no list and fills error, while a missing
  // or empty file, or one of comments only, gives an empty list and leaves error blank, hence the
  // separate wording.
  if (!videos || videos->empty()) {
    std::fprintf(stderr, "vexmoor-sample-site: %s: %s\n", path.c_str(),
                 videos ? "no videos (missing or empty file?)" : error.c_str());
    return 1;
  }
  vexmoor::site::SampleSite site(std::move(*videos), options);
  // Has to come before the server starts, because it may replace the site's start with the one in
  // the file, and the figures are counted from it.
  if (!stateFile.empty() && !site.KeepStateIn(stateFile, &error)) {
    std::fprintf(stderr, "vexmoor-sample-site: %s: %s\n", stateFile.c_str(), error.c_str());
    return 1;
  }
  // Lists the uploaders' videos too, since the SampleSite constructor has added them, and exits
  // without opening a port.
  if (printIds) {
    for (const std::string &id : site.Ids())
      std::printf("%s %s\n", id.c_str(), vexmoor::site::SampleSite::ShortCode(id).c_str());
    return 0;
  }

  // Blocked here, before any thread starts, so that every thread inherits the
  // mask and the signals reach sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    // The range test on --port makes this cast lossless.
    vexmoor::site::SiteServer server(static_cast<std::uint16_t>(port));
    if (!certificate.empty())
      server.EnableTls(certificate, key);
    server.SetKeepAlive(true);
    std::mutex logMutex;
    // Holds site and logMutex by reference, so both must outlive the last call. The reply is made
    // before the lock is taken, so the mutex covers the logging alone and a slow answer does not
    // hold up other log lines.
    server.SetHandler([&](const vexmoor::site::Request &request) {
      vexmoor::site::Reply reply = site.Answer(request);
      std::lock_guard lock(logMutex);
      const char *note = "";
      if (reply.body.find("no such doc") != std::string::npos)
        note = " (no such doc)";
      else if (reply.body.find(vexmoor::site::kNoCookieMark) != std::string::npos)
        note = " (no device cookie)";
      else if (reply.body.find(vexmoor::site::kBannedMark) != std::string::npos)
        note = " (banned for a burst)";
      std::printf("%s %s -> %s%s\n", request.method.c_str(),
                  vexmoor::site::MaskedTarget(request.target).c_str(), reply.statusLine.c_str(),
                  note);
      // stdout is buffered in blocks when it goes to a pipe or file; flushing lets a reader see
      // each request as it happens.
      std::fflush(stdout);
      return reply;
    });
    {
      std::lock_guard lock(logMutex);
      // Asked of the server, since with port 0 the number is known only once the system has picked
      // it.
      const std::string base = server.Url("");
      std::printf("Serving %s/view (VEXMOOR_API_HOST=%s) and %s/x/web-interface/view "
                  "(VEXMOOR_WEB_API=%s), %zu videos from %s\n",
                  base.c_str(), server.hostWithPort().c_str(), base.c_str(), base.c_str(),
                  site.Ids().size(), path.c_str());
      std::fflush(stdout);
    }
    int signal = 0;
    // Blocks the main thread until either signal is pending and takes it without a handler, so the
    // shutdown below runs as ordinary code rather than in signal context.
    sigwait(&stopSignals, &signal);
    server.Stop();
    std::printf("Stopped (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
  } catch (const std::exception &e) {
    std::fprintf(stderr, "vexmoor-sample-site: %s\n", e.what());
    return 1;
  }
  return 0;
}
