/*
 * Turns the followed uploaders' file into a list and back. Loading passes the bytes to
 * ParseUploaders, which keeps the good lines and gathers a warning for each line that is no MID;
 * saving builds the whole text with FormatUploaders before writing it. Both ways share one size
 * limit and clean names through OneLine. Comment lines a person added are not kept, so a save
 * drops them.
 */
#include "watchlist/uploaders_file.h"

#include "platform/files.h"
#include "platform/terminal_text.h"

#include <cctype>
#include <limits>

namespace vexmoor {

namespace {

std::string_view Trimmed(std::string_view text) {
  // The cast matters: UTF-8 bytes may be negative as char, and std::isspace is undefined for
  // those.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

std::uint64_t Mid(std::string_view digits) {
  // Nineteen digits reach at most 9999999999999999999, which fits 64 unsigned bits, so the loop
  // cannot overflow; the last line then applies the signed limit. 0 means "not a MID", so a typed
  // 0 is refused too.
  if (digits.empty() || digits.size() > 19)
    return 0;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + std::uint64_t(c - '0');
  }
  return value <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? value : 0;
}

// A name stays on its line: controls become spaces.
std::string OneLine(std::string_view name) {
  std::string out;
  for (const char c : name)
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  return std::string(Trimmed(out));
}

} // namespace

UploadersRead ParseUploaders(std::string_view text) {
  UploadersRead read;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a final newline the rest is the last line; npos + 1 would wrap to 0 and the loop
    // would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so that a warning gives the line's place
    // in the file.
    ++number;
    line = Trimmed(line);
    if (line.empty() || line.front() == '#')
      continue;
    const std::size_t hash = line.find('#');
    const std::uint64_t mid = Mid(Trimmed(line.substr(0, hash)));
    if (mid == 0) {
      read.warnings.push_back(std::string(kUploadersFileName) + ": line " + std::to_string(number) +
                              " is not a MID, skipped: " + EscapeControls(line.substr(0, 60)));
      continue;
    }
    // The first line of a repeated MID wins with its name; later ones are dropped without a
    // warning.
    bool known = false;
    for (const FollowedUploader &uploader : read.uploaders)
      known = known || uploader.mid == mid;
    if (!known)
      read.uploaders.push_back(
          {mid, hash == std::string_view::npos ? std::string() : OneLine(line.substr(hash + 1))});
  }
  return read;
}

std::string FormatUploaders(const std::vector<FollowedUploader> &uploaders) {
  std::string text = "# Uploaders Vexmoor follows: one MID a line, the name after '#'.\n";
  for (const FollowedUploader &uploader : uploaders) {
    text += std::to_string(uploader.mid);
    const std::string name = OneLine(uploader.name);
    if (!name.empty())
      text += " # " + name;
    text += '\n';
  }
  return text;
}

UploadersRead LoadUploaders(const std::string &directory) {
  const std::string path = directory + "/" + kUploadersFileName;
  const FileRead file = ReadListFile(path, kMaxUploadersFileBytes);
  if (file.fault) {
    UploadersRead read;
    // Any fault but kCannotRead marks the file as one that a save must not replace.
    read.refused = file.fault.kind != FileFaultKind::kCannotRead;
    read.warnings.push_back(FileFaultText(file.fault));
    return read;
  }
  return ParseUploaders(file.bytes);
}

bool SaveUploaders(const std::string &directory, const std::vector<FollowedUploader> &uploaders,
                   std::string *error) {
  const FileFault fault = WriteListFile(directory + "/" + kUploadersFileName,
                                        FormatUploaders(uploaders), kMaxUploadersFileBytes);
  if (fault && error != nullptr)
    *error = FileFaultText(fault);
  return !fault;
}

} // namespace vexmoor
