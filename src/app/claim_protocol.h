#pragma once

// The lines spoken over a list's claim socket, between its asker (the window
// or the collector that holds the claim) and the other sides: a second
// window, a window beside a collector, `--add`, `--remove`, `--status`.
//
//   vexmoor/1 <id> <verb>[\t<field>]...\n
//
// A request carries an id above 0 and its answer the same id with the verb
// "ok" or "no"; a notice the asker sends unasked carries 0. Fields are UTF-8
// with backslash, tab, CR and LF escaped as \\, \t, \r, \n.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// The first word of every line; a peer of another version is refused.
inline constexpr std::string_view kClaimProtocol = "vexmoor/1";
/// The longest line either side takes, newline included: a command names one
/// video or one pasted text, an answer one title. A longer line ends the
/// connection, so a stuck or hostile peer cannot fill the asker's memory.
inline constexpr std::size_t kMaxClaimMessage = 8192;

struct ClaimMessage {
  std::uint64_t id = 0;
  std::string verb;
  std::vector<std::string> fields;

  /// The field at `index`, or empty.
  const std::string &Field(std::size_t index) const;
};

/// The message as one line, newline included; a line longer than
/// kMaxClaimMessage has its fields cut until it fits.
std::string FormatClaimMessage(const ClaimMessage &message);

/// Reads one line (with or without its newline); none when it is not of
/// this protocol and version, has no verb, or is too long.
std::optional<ClaimMessage> ParseClaimMessage(std::string_view line);

// The verbs.
inline constexpr const char *kClaimRaise = "raise";     ///< a second window: come forward
inline constexpr const char *kClaimWho = "who";         ///< ok: "window" or "collector"
inline constexpr const char *kClaimStatus = "status";   ///< ok: key=value fields
inline constexpr const char *kClaimAdd = "add";         ///< text; ok: av, title
inline constexpr const char *kClaimRemove = "remove";   ///< av...; ok: av...
inline constexpr const char *kClaimUndo = "undo";       ///< ok: av...
inline constexpr const char *kClaimRefresh = "refresh"; ///< ok, or no: until when paused
inline constexpr const char *kClaimWatch = "watch";     ///< ok, then notices until the end
inline constexpr const char *kClaimOk = "ok";
inline constexpr const char *kClaimNo = "no";
inline constexpr const char *kClaimRound = "round"; ///< notice: status fields, after a round
inline constexpr const char *kClaimList = "list";   ///< notice: the list file was rewritten

inline constexpr const char *kRoleWindow = "window";
inline constexpr const char *kRoleCollector = "collector";

/// "key=value" fields of a status: what `--status` prints and a window
/// beside a collector shows.
struct AskerStatus {
  std::string role;              ///< kRoleWindow or kRoleCollector
  std::int64_t lastRound = 0;    ///< when the last round ended (seconds since 1970; 0: none yet)
  std::int64_t roundStarted = 0; ///< when it began
  std::int64_t nextRound = 0;    ///< when the next one starts
  std::int64_t pausedUntil = 0;  ///< the site asked for a pause until then
  bool running = false;          ///< a round is on its way
  bool lastRefused = false;      ///< the last round was refused
  int lastFailed = 0;            ///< rows of the last round that brought no figures for a fault
  std::string lastFailure; ///< why the last round failed, in a person's words; empty: it did not
  int rows = 0;

  std::vector<std::string> Fields() const;
  static AskerStatus FromFields(const std::vector<std::string> &fields);
};

} // namespace vexmoor
