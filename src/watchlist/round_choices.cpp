/*
 * Turns two kinds of choice, the every-row switch and the pinned rows, into text lines and back,
 * and carries them between a small file and the program's parts. At a start, the loaded choices go
 * through ApplyRoundChoices, which marks the rows and remembers the encoded result in
 * storedChoices. SaveRoundChoices later encodes the parts again and writes only when that text
 * differs from storedChoices. Applying must therefore come before the first save, or the
 * comparison has no starting point.
 */
#include "watchlist/round_choices.h"

#include "platform/files.h"
#include "platform/user_dirs.h"

#include <cstdio>
#include <set>

namespace vexmoor {

namespace {

// One limit for both directions: reading and writing pass the same number of bytes.
constexpr std::uint64_t kMaxChoicesBytes = 1024 * 1024;
constexpr std::string_view kEveryRowKey = "every_row=";
constexpr std::string_view kPinnedKey = "pinned=";

std::string ChoicesPath(const std::string &directory) {
  return directory + "/" + kRoundChoicesFileName;
}

} // namespace

std::string EncodeRoundChoices(const RoundChoices &choices) {
  std::string bytes;
  // With no choice made there is no line at all, so a choice of "0" stays distinct from never
  // having chosen.
  if (choices.everyRow)
    bytes += std::string(kEveryRowKey) + (*choices.everyRow ? "1" : "0") + "\n";
  for (const std::string &entry : choices.pinned)
    // An entry kept by hand may hold a line break: such a pin lasts the run.
    if (entry.find_first_of("\r\n") == std::string::npos)
      bytes += std::string(kPinnedKey) + entry + "\n";
  return bytes;
}

RoundChoices DecodeRoundChoices(std::string_view bytes) {
  RoundChoices choices;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    // When no line break is left, `end` is npos and substr takes the whole rest, so a last line
    // without a break still counts.
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // substr stops at the end of a short line, so a line shorter than the key simply fails to
    // match. A repeated every_row line overrides the one before it.
    if (line.substr(0, kEveryRowKey.size()) == kEveryRowKey) {
      const std::string_view value = line.substr(kEveryRowKey.size());
      if (value == "0" || value == "1")
        choices.everyRow = value == "1";
    } else if (line.substr(0, kPinnedKey.size()) == kPinnedKey && line.size() > kPinnedKey.size()) {
      choices.pinned.emplace_back(line.substr(kPinnedKey.size()));
    }
  }
  return choices;
}

RoundChoices LoadRoundChoices(const std::string &directory) {
  const FileRead read = ReadListFile(ChoicesPath(directory), kMaxChoicesBytes);
  if (read.fault) {
    std::fprintf(stderr, "vexmoor: the round's choices are not read: %s\n",
                 FileFaultText(read.fault).c_str());
    return {};
  }
  return DecodeRoundChoices(read.bytes);
}

void ApplyRoundChoices(ProgramParts &parts, const RoundChoices &choices) {
  const std::set<std::string> pinned(choices.pinned.begin(), choices.pinned.end());
  // Pins are only set here, never cleared, and a kept entry that matches no row has no effect.
  for (int i = 0; i < parts.list.Count(); ++i)
    if (pinned.count(parts.list.Row(i).entry) != 0)
      parts.list.Change(i, [](VideoRow &row) { row.pinned = true; });
  if (choices.everyRow) {
    parts.everyRowChosen = true;
    if (!parts.settings.adaptive) // a variable set for the run wins
      parts.askEveryRow = *choices.everyRow;
  }
  // Encoded from the parts rather than taken from the file, so kept pins without a row do not
  // count as a change at the next save.
  parts.storedChoices = EncodeRoundChoices(CurrentRoundChoices(parts));
}

RoundChoices CurrentRoundChoices(const ProgramParts &parts) {
  RoundChoices choices;
  // Kept only once chosen, so that a changed default reaches those who never chose.
  if (parts.everyRowChosen)
    choices.everyRow = parts.askEveryRow;
  for (const VideoRow &row : parts.list.Rows())
    if (row.pinned)
      choices.pinned.push_back(row.entry);
  return choices;
}

bool SaveRoundChoices(ProgramParts &parts) {
  std::string bytes = EncodeRoundChoices(CurrentRoundChoices(parts));
  if (bytes == parts.storedChoices)
    return true;
  const std::string path = ChoicesPath(parts.directory);
  if (!PathExists(parts.directory) && !MakeDirectories(parts.directory))
    return false;
  if (const FileFault fault = WriteListFile(path, bytes, kMaxChoicesBytes)) {
    std::fprintf(stderr, "vexmoor: could not keep the round's choices: %s\n",
                 FileFaultText(fault).c_str());
    return false;
  }
  // Updated only after the write succeeded, so a failed save is tried again at the next call.
  parts.storedChoices = std::move(bytes);
  return true;
}

} // namespace vexmoor
