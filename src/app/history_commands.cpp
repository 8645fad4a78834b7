/*
 * Opens the history, thins it in the background of the window's run, and answers the command
 * line's history options on standard output. OpenHistoryBesideWatchList has to come before
 * StartHistoryThinning, which does nothing while no history is active; from then on a timer and
 * ThinHistorySlices keep each other going. The command-line path shares none of that:
 * RunHistoryOption picks printing or export, and each opens its own store from the directory
 * given. Their text is built whole and written last, so a failed read puts no partial table on
 * standard output.
 */
#include "app/history_commands.h"

#include "app/uploader_history.h"

#include "history/csv.h"
#include "history/growth.h"
#include "history/history.h"
#include "history/increments.h"
#include "pack/timer.h"
#include "platform/terminal_text.h"
#include "platform/user_dirs.h"
#include "video/uploader_id.h"
#include "video/video_id.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"
#include "window/history_texts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vexmoor {

namespace {

// The budget is tested between steps, so a single long step can overrun it.
constexpr int kSliceBudgetMs = 8;
constexpr int kDayMs = 24 * 60 * 60 * 1000;

void ThinHistorySlices(const Clock &clock);

// The timer's callback keeps a reference to the clock, which therefore has to outlive the timer.
// Each new period is set under the same timer id.
void ScheduleThinning(const Clock &clock, int periodMs) {
  pack::SetTimer(MainWindow, kThinTimerId, periodMs, [&clock] { ThinHistorySlices(clock); });
}

// A zero period runs the next slice as soon as the window has nothing else
// to do; once all is thinned, the next round is a day away.
void ThinHistorySlices(const Clock &clock) {
  // The store is looked up afresh for each slice. Without one, the function returns before setting
  // the timer again.
  history::Store *store = history::ActiveHistory();
  if (store == nullptr)
    return;
  // The slice is timed by the steady clock, which a change of the system time cannot stretch or
  // cut short; the injected clock only tells ThinStep what time it is.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSliceBudgetMs);
  bool more = true;
  history::Error error;
  while (more && !error && std::chrono::steady_clock::now() < end)
    more = store->ThinStep(clock.Now(), &error);
  if (error) {
    // Another copy busy writing: try again later rather than give up.
    ScheduleThinning(clock, kDayMs);
    // Returning here keeps the line below from setting a zero period, which would retry at once
    // and over and over.
    return;
  }
  ScheduleThinning(clock, more ? 0 : kDayMs);
}

// A CSV field for a terminal or a pipe: as it is when plain, else quoted
// with its controls escaped, so that no raw control goes out.
std::string TerminalCsvField(std::string_view utf8) {
  // Both tests are needed: a comma or quote would break the field apart though it needs no
  // escaping, while a control character shows up as a difference from the escaped text.
  if (utf8.find_first_of(",\"") == std::string_view::npos && EscapeControls(utf8) == utf8)
    return std::string(utf8);
  return QuotedCsvField(utf8);
}

// Returns the process's exit code, taken from the flush: 0 when it succeeds, 1 when it fails.
int Written(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int ReadFailed(const history::Error &error) {
  std::fprintf(stderr, "vexmoor: history: cannot read it (%s)\n",
               EscapeControls(error.message).c_str());
  return 1;
}

int ExportHistory(int argc, char **argv, const Clock &clock, const std::string &directory) {
  // Uploader exports branch off before the loop below, which would refuse options it does not
  // know.
  if (AsksForUploaders(argc, argv))
    return ExportUploaderHistory(argc, argv, clock, directory);
  bool daily = false;
  std::vector<std::string> avs;
  for (int i = 1; i < argc; ++i) {
    // Arguments are checked before the store is opened, so a mistyped option ends with code 2
    // without touching the history.
    if (std::strcmp(argv[i], "--daily") == 0) {
      daily = true;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "vexmoor: --export-history: unknown option %s\n",
                   EscapeControls(argv[i]).c_str());
      return 2;
    } else {
      avs.emplace_back(argv[i]);
    }
  }
  const auto store = history::OpenStoreIn(directory, clock);
  if (!store)
    return 1;
  history::Error error;
  // No raw control reaches the terminal or the pipe.
  const std::string csv = daily
                              ? history::DailyCsv(*store, avs, false, &error, &TerminalCsvField)
                              : history::HistoryCsv(*store, avs, false, &error, &TerminalCsvField);
  if (error)
    return ReadFailed(error);
  return Written(csv);
}

// Pads with spaces to a column width, in front of the text when right is true. Text already as
// wide or wider is returned uncut.
std::string Pad(const std::string &text, std::size_t width, bool right) {
  // Width in columns: UTF-8 continuation bytes take none, CJK characters two.
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if ((c & 0xC0) == 0x80)
      continue;
    // Lead bytes E3 to E9 count as two columns. "今日 " is seven bytes but 2 + 2 + 1 = 5 columns, so
    // a width of 16 adds 11 spaces.
    columns += c >= 0xE3 && c <= 0xE9 ? 2 : 1;
  }
  const std::string fill(columns < width ? width - columns : 0, ' ');
  return right ? fill + text : text + fill;
}

// Wraps the bare delta in a Change so that the daily rows get the same number format as the growth
// table.
std::string SignedDelta(const std::optional<std::int64_t> &delta) {
  history::Change change;
  change.delta = delta;
  return history::SignedCount(change);
}

// The history's key of what was typed: as given when the history knows it
// (an entry kept by hand), else the AV number it names, as the edit box reads it.
std::string HistoryKeyOf(history::Store &store, const std::string &typed, history::Error *error) {
  if (!store.Names(typed, error).empty() || store.FirstSample(typed, error))
    return typed;
  // Text that names no AV number is returned as typed; the caller then finds nothing under it and
  // says so.
  const VideoReference named = ParseVideoText(typed);
  return named.kind == VideoReference::Kind::kAv ? std::to_string(named.av) : typed;
}

std::string Since(std::int64_t first, std::int64_t now) {
  // A first sample later than now, as after the clock was set back, counts as zero minutes.
  const std::int64_t minutes = std::max<std::int64_t>(now - first, 0) / 60;
  // Hours run up to two days, and divisions round down: 119 minutes give 1 hour, 1500 give 25
  // hours, 2880 give 2 days.
  std::string span = minutes < 60     ? std::to_string(minutes) + texts::kHistoryMinutes
                     : minutes < 2880 ? std::to_string(minutes / 60) + texts::kHistoryHours
                                      : std::to_string(minutes / 1440) + texts::kHistoryDays;
  return history::LocalTimeText(first, "%Y-%m-%d %H:%M:%S %z") + texts::kHistoryAgoOpen + span +
         texts::kHistoryAgoClose;
}

int PrintHistory(int argc, char **argv, const Clock &clock, const std::string &directory) {
  if (argc != 2) {
    std::fputs(texts::kHistoryUsage.c_str(), stderr);
    return 2;
  }
  // "UID:…" names an uploader.
  if (const std::uint64_t mid = ParseUploaderText(argv[1]); mid != 0)
    return PrintUploaderHistory(mid, clock, directory);
  const auto store = history::OpenStoreIn(directory, clock);
  if (!store)
    return 1;
  const std::int64_t now = clock.Now();
  history::Error error;
  // The reads share one error, which is tested after the last of them and before any result is
  // used.
  const std::string av = HistoryKeyOf(*store, argv[1], &error);
  const std::vector<history::Name> names = store->Names(av, &error);
  const auto growth = history::GrowthOf(*store, av, now);
  const history::RecentIncrements recent = history::RecentIncrementsOf(*store, av, now, &error);
  if (error)
    return ReadFailed(error);
  // A video with a name but no sample, or a sample but no name, is still printed; lacking both is
  // reported with code 1.
  if (names.empty() && growth[0].latestTime == 0) {
    std::fprintf(stderr, "vexmoor: %s%s%s\n", texts::kNoHistoryFor.c_str(),
                 EscapeControls(argv[1]).c_str(), texts::kNoHistoryEnd.c_str());
    return 1;
  }
  // Figures may start at different times, so the earliest start is taken. Zero means a figure has
  // none and must not win as the smallest.
  std::int64_t first = growth[0].all.since;
  for (const history::FigureGrowth &g : growth)
    if (g.all.since != 0 && (first == 0 || g.all.since < first))
      first = g.all.since;
  std::string out = "av" + EscapeControls(av);
  if (!names.empty())
    out += "  " + EscapeControls(names.back().title) + "  (" +
           EscapeControls(names.back().uploader) + ")";
  out += "\n" + texts::kHistoryLatestSeen +
         history::LocalTimeText(growth[0].latestTime, "%Y-%m-%d %H:%M:%S %z") + "\n";
  if (first != 0)
    out += texts::kHistoryFirstSeen + Since(first, now) + "\n";
  out += "\n";
  // A span longer than the history is its whole length: told once, as
  // "since the first sample", not as the same growth under every span.
  struct Span {
    // The pointer to member lets one list of spans drive both the headings and the cells, so the
    // two cannot fall out of step.
    const std::string *name;
    std::int64_t seconds;
    history::Change history::FigureGrowth::*change;
  };
  const Span spans[] = {{&texts::kHistoryHour, 3600, &history::FigureGrowth::hour},
                        {&texts::kHistoryDay, 86400, &history::FigureGrowth::day},
                        {&texts::kHistoryWeek, 7 * 86400, &history::FigureGrowth::week},
                        {&texts::kHistoryMonth, 30 * 86400, &history::FigureGrowth::month}};
  std::vector<const Span *> shown;
  bool sinceFirst = false;
  for (const Span &span : spans) {
    // With a first sample three days old, hour and day get columns, while week and month fold into
    // the single "since first" column. A span exactly as long as the history still counts as
    // covered. Without any start, all four are shown.
    if (first == 0 || now - span.seconds >= first)
      shown.push_back(&span);
    else
      sinceFirst = true;
  }
  // The widths 12, 14, 12 and 16 are repeated in the figure rows below and have to change together
  // with them.
  out += Pad("", 12, false) + Pad(texts::kHistoryLatest, 14, true);
  for (const Span *span : shown)
    out += Pad(*span->name, 12, true);
  if (sinceFirst)
    out += Pad(texts::kHistorySinceFirst, 16, true);
  out += "\n";
  for (int f = 0; f < history::kFigureCount; ++f) {
    const history::FigureGrowth &g = growth[f];
    // A figure without a latest value shows "--" in its place.
    out += Pad(texts::kHistoryFigureNames[f], 12, false) +
           Pad(g.latest ? history::GroupDigits(*g.latest) : "--", 14, true);
    for (const Span *span : shown)
      out += Pad(history::SignedCount(g.*(span->change)), 12, true);
    if (sinceFirst)
      out += Pad(history::SignedCount(g.all), 16, true);
    out += "\n";
  }
  // Increments by the site's day (China Standard Time).
  out += "\n" + Pad(texts::kHistoryChinaDay, 16, false);
  for (const std::string &name : texts::kHistoryFigureNames)
    out += Pad(name, 12, true);
  out += "\n";
  const std::pair<const char *, const history::Deltas *> days[] = {{"今日 ", &recent.todays},
                                                                   {"昨日 ", &recent.yesterdays}};
  // The index is both the row and the number of days back, so today must stay first in the array.
  for (int i = 0; i < 2; ++i) {
    out += Pad(days[i].first + history::ChinaDate(recent.today - i), 16, false);
    for (const auto &delta : *days[i].second)
      out += Pad(SignedDelta(delta), 12, true);
    out += "\n";
  }
  return Written(out);
}

} // namespace

void OpenHistoryBesideWatchList(bool makeDirectory) {
  // An installed copy's data directory may not exist before its first save.
  const std::string directory = WatchListDirectory();
  // Without makeDirectory a missing directory is left missing, and opening is still attempted.
  if (makeDirectory && !PathExists(directory))
    MakeDirectories(directory);
  history::OpenHistory(directory);
}

void StartHistoryThinning(const Clock &clock) {
  if (history::ActiveHistory() != nullptr)
    ScheduleThinning(clock, 0);
}

void StartHistoryThinning() {
  // Static because the thinning timer goes on using the clock long after this function has
  // returned.
  static const Clock kSystemClock;
  StartHistoryThinning(kSystemClock);
}

bool IsHistoryOption(const char *argument) {
  return std::strcmp(argument, "--export-history") == 0 || std::strcmp(argument, "--history") == 0;
}

// Whatever is not "--history" is treated as an export, so callers check the option with
// IsHistoryOption first.
int RunHistoryOption(int argc, char **argv, const Clock &clock, const std::string &directory) {
  if (std::strcmp(argv[0], "--history") == 0)
    return PrintHistory(argc, argv, clock, directory);
  return ExportHistory(argc, argv, clock, directory);
}

int RunHistoryOption(int argc, char **argv) {
  static const Clock kSystemClock;
  return RunHistoryOption(argc, argv, kSystemClock, WatchListDirectory());
}

} // namespace vexmoor
