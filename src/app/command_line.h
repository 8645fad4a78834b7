#pragma once

#include "app/vexmoor_app.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace vexmoor {

/// The whole program: options, then either the table printed or the window.
int VexmoorMain(int argc, char **argv, const AppSeams &seams = {});

/// Loads and refreshes the watch list without any window and prints the
/// table: the column titles, then a line per row, cells separated by tabs, in
/// UTF-8. The watch-list file is not written.
int PrintTable(std::FILE *out, SiteSettings settings, const AppSeams &seams = {});

/// A cell for one tab-separated line: backslash, tab, CR and LF escaped as
/// "\\", "\t", "\r", "\n", every other control as EscapeControls does.
std::string EscapeCell(std::string_view utf8);

} // namespace vexmoor
