#pragma once

// The command line on a team's shared list (VEXMOOR_HISTORY=postgresql://…):
// the collector, --status, --add and --remove; and --copy-history, which
// moves one person's history and list into a team's database.

#include "app/vexmoor_app.h"
#include "video/site_settings.h"

#include <string>

namespace vexmoor {

/// `vexmoor --collect` on the shared list: until SIGTERM or SIGINT, 0.
int RunTeamCollect(const SiteSettings &settings, const AppSeams &seams);

/// `vexmoor --status`: the shared list, the collectors alive, the last batch
/// of each and its share of the rows. 0; 1 when the server cannot be reached.
int PrintTeamStatus(const SiteSettings &settings, const Clock &clock);

/// `--add TEXT` or `--remove AV` on the shared list: what it did and 0, or
/// why not and 1. Every window and collector on the list hears of it.
int ChangeTeamList(const SiteSettings &settings, bool add, const std::string &text);

/// `vexmoor --copy-history ADDRESS`: the history and the list in the
/// program's directory into the database at ADDRESS; run again, it adds
/// nothing twice. 0, or 1 with why not.
int CopyHistoryTo(const std::string &address, const AppSeams &seams);

} // namespace vexmoor
