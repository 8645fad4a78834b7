// A simulated day of 1 000 rows on a moved clock, against a loopback site
// whose figures grow with that clock: 30 rows rising by thousands of plays
// an hour, 170 by a few an hour, 800 by one every few hours; a few of them
// pass a milestone during the day. The same day twice, with the rounds
// asking only the rows that are due and with the fixed round: requests an
// hour (on average and at the worst hour), how often the rising rows were
// sampled, each row's daily increments and each milestone's time, side by
// side.

#include "app/startup.h"
#include "app/vexmoor_app.h"
#include "history/history_store.h"
#include "history/increments.h"
#include "site_server/site_server.h"
#include "video/site_settings.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"

#include <QApplication>

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

constexpr int kRows = 1000;
// Seconds of simulated time between two rounds, which makes 1 440 rounds a day.
constexpr std::int64_t kInterval = 60;
// From 06:00 in China to 06:00 the next day: a midnight inside.
const std::int64_t kStart = history::ChinaDayStart(20'500) + 6 * 3600;
// Not part of the day: the last round is at kEnd - 60.
const std::int64_t kEnd = kStart + 24 * 3600;

struct Growth {
  std::int64_t base;
  double perHour;
};

// Row i's plays: rising, a few an hour, or one every few hours; some start
// just below 1万 or 10万.
std::vector<Growth> Model() {
  std::vector<Growth> rows;
  // Row 29 starts at 79 000 and gains 5 350 an hour. The marks are within reach even of slow rows:
  // one at 9'960 gaining 2 an hour reaches 10 000 after 20 hours, and so does one at 99'996
  // gaining one play every 5 hours with 100 000.
  for (int i = 0; i < kRows; ++i) {
    if (i < 30)
      rows.push_back({50'000 + 1'000 * i, 1'000.0 + 150.0 * i});
    else if (i < 200)
      rows.push_back({i % 17 == 0 ? 9'960 : 3'000 + 11 * i, 2.0 + (i % 5)});
    else
      rows.push_back({i % 97 == 0 ? 99'996 : 800 + 7 * i, 1.0 / (2 + i % 4)});
  }
  return rows;
}

// The one clock for both sides: the site computes its figures from it and the program reads it
// through seams.clock. Atomic, so that a request may be answered on another thread than the one
// that moves it.
std::atomic<std::int64_t> g_now{kStart};

// Only whole plays count: at one every 5 hours, 7 hours give 1.4 and so one play more than the
// base.
std::int64_t PlaysAt(const Growth &g) {
  return g.base + std::int64_t(std::floor(g.perHour * double(g_now - kStart) / 3600.0));
}

// Builds the reply to a batch request. Only the plays move; the other figures are the same for
// each row at all times.
site::Reply Answer(const site::Request &request, const std::vector<Growth> &model) {
  site::Reply reply;
  reply.statusLine = "HTTP/1.1 200 OK";
  reply.headers = {"Content-Type: application/json"};
  std::string entries;
  const std::string resources = request.QueryValue("resources").value_or("");
  // Splits a list such as "100007:2,100008:2" at the commas and takes the id before each colon.
  // After the last entry find() gives npos, which std::min cuts to the length, and `at` then lies
  // past the end and stops the loop.
  for (std::size_t at = 0; at < resources.size();) {
    const std::size_t end = std::min(resources.find(',', at), resources.size());
    const std::string aid = resources.substr(at, resources.find(':', at) - at);
    at = end + 1;
    // The inverse of the numbering in SimulateDay: 100007 is row 7 of the model.
    const int row = std::stoi(aid) - 100'000;
    if (!entries.empty())
      entries += ',';
    entries += R"({"id":)" + aid + R"(,"type":2,"title":"视频)" + aid +
               R"(","upper":{"name":"作者"},"attr":0,"pubtime":1600000000,"cnt_info":{"play":)" +
               std::to_string(PlaysAt(model[std::size_t(row)])) +
               R"(,"danmaku":2,"reply":3,"collect":4,"coin":5,"thumb_up":6,"share":7}})";
  }
  reply.body = R"({"code":0,"message":"0","data":[)" + entries + "]}";
  return reply;
}

struct DayFigures {
  std::vector<std::int64_t> perHour = std::vector<std::int64_t>(24, 0);
  std::int64_t risingSamples = 0; // queries of the 30 rising rows
  // By av, pairs of a day and its increment of the first figure, with -1 where the store has none.
  std::map<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>> increments;
  std::map<std::string, std::int64_t> milestones; // "av:figure:mark" -> time
};

// Runs one day from an empty directory, so the second day finds no history of the first. The
// setting is changed and reloaded before the app is built, because the app is given
// CurrentSettings once, at its start.
DayFigures SimulateDay(site::SiteServer &site, bool adaptive) {
  DayFigures day;
  const std::string dir =
      std::filesystem::temp_directory_path() /
      ("vexmoor-bench-day-" + std::to_string(getpid()) + (adaptive ? "-due" : "-fixed"));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  setenv("VEXMOOR_ADAPTIVE", adaptive ? "1" : "0", 1);
  ReloadSettings();
  AppSeams seams;
  seams.directory = dir;
  seams.clock = Clock([] { return g_now.load(); });
  seams.requestGap = std::chrono::milliseconds(0);
  // Without a window thread, unlike the benchmarks that pump Qt events: the loop below reads the
  // request count right after RefreshAllVideos, so the round has to be finished when that call
  // returns.
  auto app = std::make_unique<VexmoorApp>(CurrentSettings(), seams, /*windowThread=*/false);
  ProgramParts &parts = app->parts();
  parts.history.Open(dir);
  AddVideoTableColumns();
  for (int row = 0; row < kRows; ++row)
    parts.list.Append(std::to_string(100'000 + row));
  for (std::int64_t t = kStart; t < kEnd; t += kInterval) {
    // Moved before the round, so the figures the site gives and the times the program stores
    // belong to the same moment.
    g_now = t;
    // Emptied for each round, so the count and the list below are this round's alone.
    site.ClearRequests();
    RefreshAllVideos(parts);
    // Rounds fall into the hour since kStart, not the hour of the clock: 3 540 s after the start
    // is still hour 0.
    day.perHour[std::size_t((t - kStart) / 3600)] += std::int64_t(site.RequestCount());
    // Each rising row found in a request counts as one sample. The colon after the id makes the
    // match cover the id's whole end.
    for (const site::Request &request : site.Requests()) {
      const std::string resources = request.QueryValue("resources").value_or("");
      for (int row = 0; row < 30; ++row)
        if (resources.find(std::to_string(100'000 + row) + ":") != std::string::npos)
          ++day.risingSamples;
    }
  }
  // Read while the app still has its store open. The day runs from 06:00 to 06:00, so a row can
  // have increments for two China days.
  parts.history.With([&](history::FigureStore *store) {
    for (int row = 0; row < kRows; ++row) {
      const std::string av = std::to_string(100'000 + row);
      for (const history::DayIncrement &inc : history::DailyIncrements(*store, av))
        day.increments[av].emplace_back(inc.day, inc.delta[0].value_or(-1));
    }
    return 0;
  });
  // The app must be gone before its history file is read directly below and the directory is
  // removed.
  app.reset();
  VideoTable.Clear();
  sqlite3 *db = nullptr;
  if (sqlite3_open((dir + "/" + history::kHistoryFileName).c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt *rows = nullptr;
    // If this fails, the statement stays null: the loop is skipped, and sqlite3_finalize accepts a
    // null pointer.
    sqlite3_prepare_v2(db,
                       "SELECT av, figure, mark, milestone.time FROM milestone JOIN video ON "
                       "video.id = milestone.video WHERE told = 1",
                       -1, &rows, nullptr);
    while (rows != nullptr && sqlite3_step(rows) == SQLITE_ROW)
      day.milestones[std::string(reinterpret_cast<const char *>(sqlite3_column_text(rows, 0))) +
                     ":" + std::to_string(sqlite3_column_int(rows, 1)) + ":" +
                     std::to_string(sqlite3_column_int64(rows, 2))] = sqlite3_column_int64(rows, 3);
    sqlite3_finalize(rows);
  }
  // SQLite wants the handle closed even when opening has failed.
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
  return day;
}

void Report(const DayFigures &due, const DayFigures &fixed) {
  auto total = [](const DayFigures &d) {
    std::int64_t sum = 0;
    for (std::int64_t n : d.perHour)
      sum += n;
    return sum;
  };
  auto worst = [](const DayFigures &d) {
    return *std::max_element(d.perHour.begin(), d.perHour.end());
  };
  std::printf("%-44s %12s %12s\n", "a simulated day of 1 000 rows", "due rows", "fixed round");
  // The casts fit %lld, as std::int64_t may be long or long long depending on the platform.
  std::printf("%-44s %12lld %12lld\n", "requests in the day", (long long)total(due),
              (long long)total(fixed));
  std::printf("%-44s %12.0f %12.0f\n", "requests an hour, on average", double(total(due)) / 24,
              double(total(fixed)) / 24);
  std::printf("%-44s %12lld %12lld\n", "requests at the worst hour", (long long)worst(due),
              (long long)worst(fixed));
  std::printf("%-44s %12lld %12lld\n", "queries of the 30 rising rows (1 440 each)",
              (long long)due.risingSamples, (long long)fixed.risingSamples);
  int sameIncrements = 0;
  // A row counts only if both days gave the same list, each day and each increment alike. The rows
  // of the fixed round are the measure, and their number stands in the second column.
  for (const auto &[av, days] : fixed.increments)
    sameIncrements += due.increments.count(av) != 0 && due.increments.at(av) == days ? 1 : 0;
  std::printf("%-44s %12d %12zu\n", "rows whose daily increments equal the fixed", sameIncrements,
              fixed.increments.size());
  std::int64_t latest = 0;
  int told = 0;
  // Goes by the fixed round's milestones. One that the due rounds did not tell is printed by name
  // and left out of both the count and the largest gap.
  for (const auto &[mark, at] : fixed.milestones) {
    if (due.milestones.count(mark) == 0) {
      std::printf("milestone %s not told\n", mark.c_str());
      continue;
    }
    ++told;
    // The largest gap in either direction, so a milestone told earlier than in the fixed round
    // widens it too.
    latest = std::max(latest, std::abs(due.milestones.at(mark) - at));
  }
  std::printf("%-44s %12d %12zu\n", "milestones told", told, fixed.milestones.size());
  std::printf("%-44s %12lld %12s\n", "latest milestone after the fixed round's, s",
              (long long)latest, "0");
  std::printf("requests each hour (due rows):");
  for (std::int64_t n : due.perHour)
    std::printf(" %lld", (long long)n);
  std::printf("\n");
}

} // namespace
} // namespace vexmoor

int main(int argc, char **argv) {
  using namespace vexmoor;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // With a proxy set, a client that honours these variables would not ask the loopback site
  // directly.
  for (const char *proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(proxy);
  // The handler holds a reference to the model, which is declared before the site and so is
  // destroyed after it.
  const std::vector<Growth> model = Model();
  site::SiteServer site;
  site.SetKeepAlive(true);
  site.SetHandler([&model](const site::Request &request) { return Answer(request, model); });
  setenv("VEXMOOR_INTERFACE", "web", 1);
  setenv("VEXMOOR_WEB_API", site.Url("").c_str(), 1);
  setenv("VEXMOOR_PAGE_HOST", "www.example.test", 1);
  // The two days can run one after the other on the same site, because each sets the clock back to
  // kStart in its first round and the figures depend on nothing else.
  const DayFigures due = SimulateDay(site, true);
  const DayFigures fixed = SimulateDay(site, false);
  Report(due, fixed);
  return 0;
}
