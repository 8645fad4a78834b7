#pragma once

// The options that work on the list's one asker: --collect, --status,
// --add and --remove.

#include "app/vexmoor_app.h"

#include <string>

namespace vexmoor {

/// `vexmoor --collect`: claims the list (waiting while a window asks for
/// it), then records rounds until an end signal; 0 then, 1 when another
/// collector records the list already.
int RunCollector(int argc, char **argv, const AppSeams &seams = {});

/// `vexmoor --status`: who asks for the list and how its rounds went; 0.
int PrintAskerStatus(int argc, char **argv, const AppSeams &seams = {});

/// `vexmoor --add TEXT` and `vexmoor --remove AV` (`add` false): through
/// the asker when one runs, else on the file under the claim. 0 when done,
/// 1 (and why on standard error) when not.
int ChangeListFromCommandLine(int argc, char **argv, bool add, const std::string &text,
                              const AppSeams &seams = {});

} // namespace vexmoor
