/*
 * Answers two requests of the command line from the history store: followers as CSV, and one
 * uploader's growth as a small table. Both open the store, build their whole output in a string
 * and write it at the end, after the read errors they check, so standard output stays empty when
 * one of those is reported. Messages go to standard error. Arguments that cannot be used give 2, a
 * store, read or write that fails gives 1, and so does an uploader without kept followers.
 */
#include "app/uploader_history.h"

#include "history/growth.h"
#include "history/history.h"
#include "history/increments.h"
#include "history/store_followers.h"
#include "platform/terminal_text.h"
#include "video/uploader_id.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace vexmoor {

namespace {

// The flush decides the exit code, so output that cannot be delivered at that point gives 1.
int Written(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int ReadFailed(const history::Error &error) {
  std::fprintf(stderr, "vexmoor: history: cannot read it (%s)\n",
               EscapeControls(error.message).c_str());
  return 1;
}

// A name for a terminal or a pipe: quoted when it must be, controls escaped.
std::string TerminalField(std::string_view utf8) {
  const std::string plain = EscapeControls(utf8);
  // Text that escaping has changed is quoted as well, even without a comma or quote in it.
  if (plain.find_first_of(",\"") == std::string::npos && plain == utf8)
    return plain;
  std::string out = "\"";
  for (const char c : plain) {
    // Quotes are doubled inside the field: Li, "Bo" becomes "Li, ""Bo""".
    if (c == '"')
      out += '"';
    out += c;
  }
  return out + "\"";
}

// A MID as typed: digits, or "UID:…" / "mid:…".
std::uint64_t MidArgument(const char *text) {
  // A typed 123 is tried as uid:123 first; only if that gives 0 is the text tried as it stands. 0
  // from both means it names no uploader.
  const std::string prefixed = std::string("uid:") + text;
  const std::uint64_t mid = ParseUploaderText(prefixed);
  return mid != 0 ? mid : ParseUploaderText(text);
}

// Aligns to the right, counting bytes: "42" at width 12 gets ten spaces. Longer text is not cut
// and pushes the columns after it.
std::string Pad(const std::string &text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

} // namespace

bool AsksForUploaders(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--uploader") == 0)
      return true;
  return false;
}

int ExportUploaderHistory(int argc, char **argv, const Clock &clock, const std::string &directory) {
  std::vector<std::uint64_t> mids;
  bool all = false;
  for (int i = 1; i < argc; ++i) {
    // Arguments come in pairs, and the value is taken by the ++i below; a trailing --uploader
    // without one ends here too.
    if (std::strcmp(argv[i], "--uploader") != 0 || i + 1 >= argc) {
      std::fprintf(stderr, "vexmoor: --export-history --uploader takes a MID (or all), not %s\n",
                   EscapeControls(argv[i]).c_str());
      return 2;
    }
    const char *value = argv[++i];
    // "all" wins over any MID given beside it, but the arguments after it are still checked.
    if (std::strcmp(value, "all") == 0) {
      all = true;
      continue;
    }
    const std::uint64_t mid = MidArgument(value);
    if (mid == 0) {
      std::fprintf(stderr, "vexmoor: --uploader: %s is not a MID\n", EscapeControls(value).c_str());
      return 2;
    }
    mids.push_back(mid);
  }
  const auto store = history::OpenStoreIn(directory, clock);
  if (!store)
    return 1;
  history::Error error;
  // An empty vector stands for every recorded uploader.
  const std::string csv = history::FollowersCsv(*store, all ? std::vector<std::uint64_t>() : mids,
                                                &error, &TerminalField);
  if (error)
    return ReadFailed(error);
  return Written(csv);
}

int PrintUploaderHistory(std::uint64_t mid, const Clock &clock, const std::string &directory) {
  const auto store = history::OpenStoreIn(directory, clock);
  if (!store)
    return 1;
  history::Error error;
  // Read once, so that the latest count, the spans and today's date all rest on the same moment.
  const std::int64_t now = clock.Now();
  const std::optional<history::UploaderRecord> record = history::UploaderOf(*store, mid, &error);
  const std::optional<history::FollowerSample> latest =
      history::FollowersAt(*store, mid, now, &error);
  if (error)
    return ReadFailed(error);
  if (!record || !latest) {
    std::fprintf(stderr, "vexmoor: no followers kept for UID:%llu\n",
                 static_cast<unsigned long long>(mid));
    return 1;
  }
  std::string out = "UID:" + std::to_string(mid);
  if (!record->name.empty())
    out += "  " + EscapeControls(record->name);
  out += "\nlatest followers seen " +
         history::LocalTimeText(latest->lastSeen, "%Y-%m-%d %H:%M:%S %z") + "\n\n";
  // The twelve spaces match the width of "followers   " in the row below, and the paddings match
  // its columns.
  out += std::string(12, ' ') + Pad("latest", 14) + Pad("1 hour", 12) + Pad("24 hours", 12) +
         Pad("7 days", 12) + Pad("30 days", 12) + "\n";
  out += "followers   " + Pad(history::GroupDigits(latest->followers), 14);
  // With only three days kept, the 7 and 30 day columns both show the growth since the first
  // sample.
  for (const std::int64_t span : {3600LL, 86400LL, 7 * 86400LL, 30 * 86400LL}) {
    // From the count in force then, else from the first one kept.
    std::optional<history::FollowerSample> then = history::FollowersAt(*store, mid, now - span);
    if (!then) {
      const auto samples = history::FollowerSamples(*store, mid);
      if (!samples.empty())
        then = samples.front();
    }
    history::Change change;
    if (then)
      change.delta = latest->followers - then->followers;
    out += Pad(history::SignedCount(change), 12);
  }
  const std::int64_t today = history::ChinaDayOf(now);
  const std::int64_t dayStart = history::ChinaDayStart(today);
  // One second before the China day begins, so this is the count yesterday ended with.
  std::optional<history::FollowerSample> before = history::FollowersAt(*store, mid, dayStart - 1);
  // When nothing was kept before today, growth counts from today's first sample.
  if (!before) {
    const auto samples = history::FollowerSamples(*store, mid, dayStart);
    if (!samples.empty())
      before = samples.front();
  }
  history::Change todays;
  // With 1500 at yesterday's end and 1530 from today the change is 30. A latest sample from before
  // today means 0, and with no starting count the change stays without a delta.
  if (before && latest->time >= dayStart)
    todays.delta = latest->followers - before->followers;
  else if (before)
    todays.delta = 0;
  out += "\n\n今日 " + history::ChinaDate(today) + "  " + history::SignedCount(todays) + "\n";
  return Written(out);
}

} // namespace vexmoor
