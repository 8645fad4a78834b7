#pragma once

// What a person chose about the rounds, kept beside the list in
// vexmoor-rounds.ini (the list file's form is fixed): "每轮刷新全部", and the
// rows pinned with "每轮刷新".

#include "watchlist/program_parts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

inline constexpr const char *kRoundChoicesFileName = "vexmoor-rounds.ini";

struct RoundChoices {
  std::optional<bool> everyRow;    ///< "每轮刷新全部"; none: not chosen
  std::vector<std::string> pinned; ///< the pinned rows' entries (CP936), as the list holds them
  bool operator==(const RoundChoices &) const = default;
};

/// `key=value` lines: "every_row=0|1", then one "pinned=<entry>" a pinned row.
std::string EncodeRoundChoices(const RoundChoices &choices);
/// Unknown keys and malformed lines are skipped.
RoundChoices DecodeRoundChoices(std::string_view bytes);

/// The choices kept in `directory`; none when the file is missing, is no
/// regular file or is over 1 MiB (one line on standard error then).
RoundChoices LoadRoundChoices(const std::string &directory);

/// Pins the rows whose entries are kept, and takes "每轮刷新全部" unless
/// VEXMOOR_ADAPTIVE was set for this run.
void ApplyRoundChoices(ProgramParts &parts, const RoundChoices &choices);

/// What the parts hold now.
RoundChoices CurrentRoundChoices(const ProgramParts &parts);

/// Writes the parts' choices atomically when they differ from those last
/// read or written; false (one line on standard error) when that fails.
bool SaveRoundChoices(ProgramParts &parts);

} // namespace vexmoor
