/*
 * Carries out the command-line actions on a team's shared list: running a collector, printing the
 * state, adding or removing a video, and copying local data to the server. The last three open
 * their own connections and return 0 or 1 as an exit code, while the collector's code comes from
 * RunTeamCollector. Results go to stdout and server errors to stderr, except that the copy reports
 * its totals on stderr too.
 */
#include "app/team_commands.h"

#include "app/team_collector.h"
#include "history/history.h"
#include "history/pg_copy.h"
#include "history/shared_list.h"
#include "platform/codepage.h"
#include "platform/end_signals.h"
#include "platform/files.h"
#include "platform/terminal_text.h"
#include "platform/user_dirs.h"
#include "video/video_id.h"
#include "watchlist/watch_list.h"
#include "window/team_texts.h"

#include <cstdio>
#include <ctime>

namespace vexmoor {

namespace {

std::string DirectoryOf(const AppSeams &seams) {
  return seams.directory.empty() ? WatchListDirectory() : seams.directory;
}

// Zero means that no time is known and gives a fixed text instead of a date in 1970; other values
// are shown in the machine's local time.
std::string ClockText(std::int64_t seconds) {
  if (seconds == 0)
    return texts::kTeamStatusNone;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Prints the reason itself before giving null, so callers just return 1.
std::unique_ptr<history::SharedList> OpenList(const std::string &address) {
  history::Error error;
  std::unique_ptr<history::SharedList> list = history::SharedList::Open(address, &error);
  if (!list)
    std::fprintf(stderr, texts::kTeamNoServer, EscapeControls(error.message).c_str());
  return list;
}

} // namespace

int RunTeamCollect(const SiteSettings &settings, const AppSeams &seams) {
  const std::string directory = DirectoryOf(seams);
  if (!PathExists(directory))
    MakeDirectories(directory);
  // The collector runs until this descriptor turns readable.
  const int endFd = CatchEndSignals();
  TeamSeams team;
  // The collector counts whole seconds, so the period is rounded up: 1500 ms becomes 2 s, and 200
  // ms becomes 1 s rather than 0. Without a period the settings' interval holds.
  if (seams.refreshPeriod)
    team.interval = std::chrono::ceil<std::chrono::seconds>(*seams.refreshPeriod);
  // Changed on a copy, so the caller's settings keep their own gap.
  SiteSettings run = settings;
  if (seams.requestGap)
    run.requestGap = *seams.requestGap;
  team.makeSource = seams.makeSource;
  return RunTeamCollector(run, directory, seams.clock.value_or(Clock()), endFd, team);
}

int PrintTeamStatus(const SiteSettings &settings, const Clock &clock) {
  std::unique_ptr<history::SharedList> list = OpenList(settings.history);
  if (!list)
    return 1;
  history::Error error;
  const auto rows = list->Rows(&error);
  const TeamSeams defaults;
  // The cutoff is one default lease back: at 1000 s, with a lease of 120 s, it is 880.
  // RunTeamCollect leaves the lease at that default too.
  const std::vector<history::CollectorSeen> alive =
      list->Collectors(clock.Now() - defaults.lease.count(), &error);
  if (error) {
    std::fprintf(stderr, texts::kTeamNoServer, EscapeControls(error.message).c_str());
    return 1;
  }
  std::printf(texts::kTeamStatusList, history::ScrubbedAddress(settings.history).c_str(),
              int(rows.size()));
  std::printf(texts::kTeamStatusCollectors, int(alive.size()));
  // The share is of the whole list: 30 rows out of 120 print as 25 percent. An empty list gives
  // 0.0 instead of a division by zero.
  for (const history::CollectorSeen &c : alive)
    std::printf(texts::kTeamStatusCollector, EscapeControls(c.id).c_str(),
                ClockText(c.lastRound).c_str(), static_cast<long long>(c.rows),
                rows.empty() ? 0.0 : 100.0 * double(c.rows) / double(rows.size()));
  return 0;
}

// Adding a video that is already there counts as success, but removing one that is not there
// returns 1.
int ChangeTeamList(const SiteSettings &settings, bool add, const std::string &text) {
  const VideoReference named = ParseVideoText(Utf8ToCp936(text));
  // The shared list is keyed by number, so text that does not parse to one is turned away before
  // any connection is opened.
  if (named.kind != VideoReference::Kind::kAv) {
    if (add)
      std::fputs(texts::kTeamNoNumber, stdout);
    else
      std::printf(texts::kTeamNotThere, EscapeControls(text).c_str());
    return 1;
  }
  std::unique_ptr<history::SharedList> list = OpenList(settings.history);
  if (!list)
    return 1;
  history::Error error;
  const unsigned long long aid = named.av;
  if (add) {
    const bool added = list->Add(named.av, std::to_string(named.av), &error);
    // Add also gives false on a failure, so `error` is looked at before false is read as "already
    // there".
    if (!error) {
      std::printf(added ? texts::kTeamAdded : texts::kTeamAlready, aid);
      return 0;
    }
  } else {
    const bool removed = list->Remove(named.av, &error);
    if (!error) {
      if (removed)
        std::printf(texts::kTeamRemoved, aid);
      else
        std::printf(texts::kTeamNotThere, EscapeControls(text).c_str());
      return removed ? 0 : 1;
    }
  }
  std::fprintf(stderr, texts::kTeamNoServer, EscapeControls(error.message).c_str());
  return 1;
}

int CopyHistoryTo(const std::string &address, const AppSeams &seams) {
  const std::string shown = history::ScrubbedAddress(address);
  if (!history::IsPostgresAddress(address)) {
    std::fprintf(stderr, texts::kCopyFailed, ("not a postgresql:// address: " + shown).c_str());
    return 1;
  }
  const std::string directory = DirectoryOf(seams);
  history::Error error;
  std::unique_ptr<history::PgStore> to = history::PgStore::Open(address, &error);
  // Not tried when the first open failed, so `error` still holds that first reason.
  std::unique_ptr<history::SharedList> list =
      to ? history::SharedList::Open(address, &error) : nullptr;
  if (!to || !list) {
    std::fprintf(stderr, texts::kCopyFailed, EscapeControls(error.message).c_str());
    return 1;
  }
  history::CopyCounts counts;
  const std::string historyFile = directory + "/" + history::kHistoryFileName;
  // Having no history file is no failure: the copy goes straight on to the list.
  if (PathExists(historyFile)) {
    std::unique_ptr<history::Store> from =
        history::OpenStoreIn(directory, seams.clock.value_or(Clock()));
    if (!from || !history::CopyHistory(*from, *to, counts, &error)) {
      // OpenStoreIn is given no `error` to fill, so when it fails the file's path is shown
      // instead.
      std::fprintf(stderr, texts::kCopyFailed,
                   EscapeControls(from ? error.message : historyFile).c_str());
      return 1;
    }
  }
  // The list's rows, oldest first as the shared list keeps them.
  const FileRead read = ReadListFile(directory + "/" + kWatchListFileName);
  const std::vector<std::string> entries = DecodeWatchList(read.bytes);
  // The file is walked from its end: entries A, B, C are added as C, B, A.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    const VideoReference named = ParseVideoText(*entry);
    // Entries without a number cannot be keyed in the shared list; they are passed over and not
    // counted.
    if (named.kind != VideoReference::Kind::kAv)
      continue;
    // False without an error means the row was already there, so a repeated copy counts only the
    // new rows.
    if (list->Add(named.av, std::to_string(named.av), &error))
      ++counts.rows;
    if (error) {
      std::fprintf(stderr, texts::kCopyFailed, EscapeControls(error.message).c_str());
      return 1;
    }
  }
  std::fprintf(stderr, texts::kCopyDone, static_cast<long long>(counts.samples),
               static_cast<long long>(counts.names), static_cast<long long>(counts.milestones),
               static_cast<long long>(counts.rows), shown.c_str());
  return 0;
}

} // namespace vexmoor
