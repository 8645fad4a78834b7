#pragma once

#include "pack/types.h"
#include "watchlist/program_parts.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexmoor {

/// Button clicks: "添加" adds the typed video, "删除" deletes the selected row.
void OnControlClick(ProgramParts &parts, pack::Handle window, pack::Handle control,
                    std::uintptr_t wParam, std::intptr_t lParam, int kind);

/// A double-click on the table opens the selected video's page.
void OnControlDoubleClick(ProgramParts &parts, pack::Handle window, pack::Handle control,
                          std::uintptr_t wParam, std::intptr_t lParam, int kind);

/// Removes every selected row at once, whatever a round is doing (one undo
/// brings them all back), or tells the user that none is selected. Beside
/// another asker the rows are removed by it (`forwardRemove`).
void DeleteSelectedVideo(ProgramParts &parts);

/// Removes the rows of these ids and keeps them for an undo; the rows
/// removed, each with the index it had, ascending.
std::vector<std::pair<int, VideoRow>> DeleteRows(ProgramParts &parts,
                                                 const std::vector<std::uint64_t> &ids);

/// The page address of a row's AV text: "https://" (web interface) or
/// "http://" (XML) + page host + "/video/av" + text.
std::string VideoPageAddress(const Settings &settings, std::string_view avText);

/// Opens the selected row's page in the default browser.
void OpenSelectedVideoPage(ProgramParts &parts);

} // namespace vexmoor
