#pragma once

#include "app/vexmoor_app.h"

#include <cstdio>

namespace vexmoor {

/// The whole program: options, then either the table printed or the window.
int VexmoorMain(int argc, char **argv, const AppSeams &seams = {});

/// Loads and refreshes the watch list without any window and prints the
/// table: the column titles, then a line per row, cells separated by tabs, in
/// UTF-8, each cell escaped as EscapeControls does (so a tab, CR or LF in a
/// title cannot break its line). The watch-list file is not written.
int PrintTable(std::FILE *out, SiteSettings settings, const AppSeams &seams = {});

} // namespace vexmoor
