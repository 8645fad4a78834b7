#include "app/history_commands.h"

#include "history/csv.h"
#include "history/growth.h"
#include "history/history.h"
#include "pack/timer.h"
#include "platform/user_dirs.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vexmoor {

namespace {

constexpr int kSliceBudgetMs = 8;
constexpr int kDayMs = 24 * 60 * 60 * 1000;

void ThinHistorySlices();

void ScheduleThinning(int periodMs) {
  pack::SetTimer(MainWindow, kThinTimerId, periodMs, ThinHistorySlices);
}

// A zero period runs the next slice as soon as the window has nothing else
// to do; once all is thinned, the next round is a day away.
void ThinHistorySlices() {
  history::Store *store = history::ActiveHistory();
  if (store == nullptr)
    return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSliceBudgetMs);
  bool more = true;
  std::string error;
  while (more && std::chrono::steady_clock::now() < end)
    more = store->ThinStep(history::Now(), &error);
  if (!error.empty()) {
    // Another copy busy writing: try again later rather than give up.
    ScheduleThinning(kDayMs);
    return;
  }
  ScheduleThinning(more ? 0 : kDayMs);
}

bool OpenForCommandLine() {
  OpenHistoryBesideWatchList();
  return history::ActiveHistory() != nullptr;
}

int ExportHistory(int argc, char **argv) {
  if (!OpenForCommandLine())
    return 1;
  std::vector<std::string> avs(argv + 1, argv + argc);
  const std::string csv = history::HistoryCsv(*history::ActiveHistory(), avs, false);
  history::CloseHistory();
  std::fwrite(csv.data(), 1, csv.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

std::string Pad(const std::string &text, std::size_t width, bool right) {
  // Width in characters: UTF-8 continuation bytes take no column.
  std::size_t columns = 0;
  for (unsigned char c : text)
    columns += (c & 0xC0) != 0x80;
  const std::string fill(columns < width ? width - columns : 0, ' ');
  return right ? fill + text : text + fill;
}

int PrintHistory(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("vexmoor: --history takes one AV number\n", stderr);
    return 2;
  }
  if (!OpenForCommandLine())
    return 1;
  history::Store &store = *history::ActiveHistory();
  const std::string av = argv[1];
  const std::int64_t now = history::Now();
  const auto growth = history::GrowthOf(store, av, now);
  const std::vector<history::Name> names = store.Names(av);
  if (names.empty() && growth[0].latestTime == 0) {
    history::CloseHistory();
    std::fprintf(stderr, "vexmoor: no history for AV %s\n", av.c_str());
    return 1;
  }
  std::string out = "av" + av;
  if (!names.empty())
    out += "  " + names.back().title + "  (" + names.back().uploader + ")";
  out += "\nlatest figures seen " +
         history::LocalTimeText(growth[0].latestTime, "%Y-%m-%d %H:%M:%S %z") + "\n\n";
  const char *labels[] = {"plays", "danmaku", "comments", "favourites", "coins"};
  out += Pad("", 12, false) + Pad("latest", 14, true) + Pad("1 hour", 12, true) +
         Pad("24 hours", 12, true) + Pad("7 days", 12, true) + Pad("30 days", 12, true) + "\n";
  for (int f = 0; f < history::kFigureCount; ++f) {
    const history::FigureGrowth &g = growth[f];
    out += Pad(labels[f], 12, false) +
           Pad(g.latest ? history::GroupDigits(*g.latest) : "--", 14, true);
    for (const history::Change *c : {&g.hour, &g.day, &g.week, &g.month})
      out += Pad(history::SignedCount(*c), 12, true);
    out += "\n";
  }
  history::CloseHistory();
  std::fputs(out.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

void OpenHistoryBesideWatchList(bool makeDirectory) {
  // An installed copy's data directory may not exist before its first save.
  const std::string directory = WatchListDirectory();
  if (makeDirectory && !PathExists(directory))
    MakeDirectories(directory);
  history::OpenHistory(directory);
}

void StartHistoryThinning() {
  if (history::ActiveHistory() != nullptr)
    ScheduleThinning(0);
}

bool IsHistoryOption(const char *argument) {
  return std::strcmp(argument, "--export-history") == 0 || std::strcmp(argument, "--history") == 0;
}

int RunHistoryOption(int argc, char **argv) {
  if (std::strcmp(argv[0], "--history") == 0)
    return PrintHistory(argc, argv);
  return ExportHistory(argc, argv);
}

} // namespace vexmoor
