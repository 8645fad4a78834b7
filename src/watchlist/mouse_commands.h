#pragma once

#include "pack/types.h"

#include <string>
#include <string_view>

namespace vexmoor {

/// Button clicks: "添加" adds the typed video, "删除" deletes the selected row.
void OnControlClick(pack::Handle window, pack::Handle control, std::uintptr_t wParam,
                    std::intptr_t lParam, int kind);

/// A double-click on the table opens the selected video's page.
void OnControlDoubleClick(pack::Handle window, pack::Handle control, std::uintptr_t wParam,
                          std::intptr_t lParam, int kind);

/// Removes the selected row, or tells the user that none is selected.
void DeleteSelectedVideo();

/// The page address of a row's AV text: "https://" (web interface) or "http://" (XML)
/// + page host + "/video/av" + text.
std::string VideoPageAddress(std::string_view avText);

/// Opens the selected row's page in the default browser.
void OpenSelectedVideoPage();

} // namespace vexmoor
