#pragma once

#include "pack/types.h"
#include "watchlist/program_parts.h"

#include <string>
#include <string_view>

namespace vexmoor {

/// Button clicks: "添加" adds the typed video, "删除" deletes the selected row.
void OnControlClick(ProgramParts &parts, pack::Handle window, pack::Handle control,
                    std::uintptr_t wParam, std::intptr_t lParam, int kind);

/// A double-click on the table opens the selected video's page.
void OnControlDoubleClick(ProgramParts &parts, pack::Handle window, pack::Handle control,
                          std::uintptr_t wParam, std::intptr_t lParam, int kind);

/// Removes the selected row, or tells the user that none is selected. Asked
/// while a query runs, it acts on the row selected now once the commands
/// before it have ended.
void DeleteSelectedVideo(ProgramParts &parts);

/// The page address of a row's AV text: "https://" (web interface) or
/// "http://" (XML) + page host + "/video/av" + text.
std::string VideoPageAddress(const Settings &settings, std::string_view avText);

/// Opens the selected row's page in the default browser.
void OpenSelectedVideoPage(ProgramParts &parts);

} // namespace vexmoor
