#pragma once

// The command line's view of followed uploaders' history: their followers
// as CSV, and one uploader's latest count and its growth.

#include "platform/clock.h"

#include <string>

namespace vexmoor {

/// True when the arguments of --export-history ask for uploaders (--uploader).
bool AsksForUploaders(int argc, char **argv);

/// "--export-history --uploader MID [--uploader MID ...]": the followers of
/// the given uploaders (every recorded one for "--uploader all") as CSV
/// on standard output; argv[0] is --export-history. The exit code.
int ExportUploaderHistory(int argc, char **argv, const Clock &clock, const std::string &directory);

/// "--history UID:MID": the uploader's latest followers and their growth
/// over 1 hour, 24 hours, 7 days and 30 days, and today's (China Standard
/// Time). The exit code.
int PrintUploaderHistory(std::uint64_t mid, const Clock &clock, const std::string &directory);

} // namespace vexmoor
