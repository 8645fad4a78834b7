/*
 * Turns claim messages into single lines of text and back, and an asker's status into key=value
 * fields and back. Each part is escaped before the parts are joined, so a raw tab stands only
 * between parts and a raw newline only at the end; the reader can therefore split first and
 * unescape afterwards. The status functions deal in field lists alone, which travel as the fields
 * of a message.
 */
#include "app/claim_protocol.h"

#include <charconv>

namespace vexmoor {

namespace {

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// A backslash and the character after it are taken together, so an escaped backslash followed by
// "n" comes back as those two characters, not as a newline. Any other character after a backslash
// stands for itself, and a lone backslash at the very end is kept.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// True only when the whole text is one number in range. When no number can be read at all,
// std::from_chars leaves `value` as it was.
template <typename Number> bool ReadNumber(std::string_view text, Number &value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

} // namespace

const std::string &ClaimMessage::Field(std::size_t index) const {
  // Static, so that the reference returned for an index past the end outlives the call.
  static const std::string kEmpty;
  return index < fields.size() ? fields[index] : kEmpty;
}

std::string FormatClaimMessage(const ClaimMessage &message) {
  std::string line =
      std::string(kClaimProtocol) + " " + std::to_string(message.id) + " " + Escape(message.verb);
  for (const std::string &field : message.fields)
    line += "\t" + Escape(field);
  if (line.size() + 1 > kMaxClaimMessage) {
    // Cut at a character's start, never inside an escape.
    std::size_t cut = kMaxClaimMessage - 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If the first byte to go is one, the
    // cut moves back to where its character starts.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
      --cut;
    // An odd run of backslashes before the cut means the last has lost its partner: of three, two
    // are an escaped backslash and the third is dropped.
    std::size_t slashes = 0;
    while (cut > slashes && line[cut - 1 - slashes] == '\\')
      ++slashes;
    line.resize(cut - (slashes % 2));
  }
  return line + "\n";
}

std::optional<ClaimMessage> ParseClaimMessage(std::string_view line) {
  if (line.size() > kMaxClaimMessage)
    return std::nullopt;
  if (!line.empty() && line.back() == '\n')
    line.remove_suffix(1);
  // The length test comes first, since it keeps the index of the character after the protocol word
  // in range.
  if (line.size() <= kClaimProtocol.size() + 1 ||
      line.substr(0, kClaimProtocol.size()) != kClaimProtocol || line[kClaimProtocol.size()] != ' ')
    return std::nullopt;
  line.remove_prefix(kClaimProtocol.size() + 1);
  const std::size_t space = line.find(' ');
  ClaimMessage message;
  if (space == std::string_view::npos || !ReadNumber(line.substr(0, space), message.id))
    return std::nullopt;
  line.remove_prefix(space + 1);
  std::vector<std::string> parts;
  // From "vexmoor/1 7 add\tabc" the id 7 is already taken, and this loop yields "add" and "abc".
  // There is at least one part even without a tab, so front() below exists.
  while (true) {
    const std::size_t tab = line.find('\t');
    parts.push_back(Unescape(line.substr(0, tab)));
    if (tab == std::string_view::npos)
      break;
    line.remove_prefix(tab + 1);
  }
  message.verb = std::move(parts.front());
  if (message.verb.empty())
    return std::nullopt;
  message.fields.assign(std::make_move_iterator(parts.begin() + 1),
                        std::make_move_iterator(parts.end()));
  return message;
}

// The failure text goes last: when FormatClaimMessage has to shorten the line, it loses its end
// first.
std::vector<std::string> AskerStatus::Fields() const {
  return {"role=" + role,
          "last=" + std::to_string(lastRound),
          "began=" + std::to_string(roundStarted),
          "next=" + std::to_string(nextRound),
          "paused=" + std::to_string(pausedUntil),
          std::string("running=") + (running ? "1" : "0"),
          std::string("refused=") + (lastRefused ? "1" : "0"),
          "failed=" + std::to_string(lastFailed),
          "rows=" + std::to_string(rows),
          "failure=" + lastFailure};
}

// Starts from the defaults, so a key that is missing leaves its member at its default, and an
// unknown key is ignored.
AskerStatus AskerStatus::FromFields(const std::vector<std::string> &fields) {
  AskerStatus status;
  for (const std::string &field : fields) {
    // Only the first '=' separates, so a failure text may contain more of them.
    const std::size_t equals = field.find('=');
    if (equals == std::string::npos)
      continue;
    const std::string_view key = std::string_view(field).substr(0, equals);
    const std::string_view value = std::string_view(field).substr(equals + 1);
    if (key == "role")
      status.role = value;
    else if (key == "last")
      ReadNumber(value, status.lastRound);
    else if (key == "began")
      ReadNumber(value, status.roundStarted);
    else if (key == "next")
      ReadNumber(value, status.nextRound);
    else if (key == "paused")
      ReadNumber(value, status.pausedUntil);
    else if (key == "running")
      status.running = value == "1";
    else if (key == "refused")
      status.lastRefused = value == "1";
    else if (key == "failed")
      ReadNumber(value, status.lastFailed);
    else if (key == "rows")
      ReadNumber(value, status.rows);
    else if (key == "failure")
      status.lastFailure = value;
  }
  return status;
}

} // namespace vexmoor
