#pragma once

#include "pack/types.h"

namespace vexmoor {

/// Builds the window and its controls, loads and refreshes the watch list,
/// starts the refresh timer, shows the window, registers the handlers and runs
/// the message loop. Returns 0 when the loop has ended.
int StartUp();

/// Adds the eight columns of the video table, left to right.
void AddVideoTableColumns();

/// Runs the message loop; returns the code given to the quit message.
int RunMessageLoop();

/// The refresh timer's procedure: refreshes every row.
void OnRefreshTimer();

/// Called first for every message of the main window. On the destroy message
/// saves the watch list and posts the quit message. Always -1.
int OnMainWindowMessage(pack::Handle window, unsigned message, std::uintptr_t wParam,
                        std::intptr_t lParam);

inline constexpr int kRefreshTimerId = 1;
inline constexpr int kRefreshPeriodMs = 60000;
/// The embedded images of the window (Qt resource paths).
inline constexpr const char *kBackgroundImage = ":/assets/background.jpg";
inline constexpr const char *kLogoImage = ":/assets/logo.gif";

} // namespace vexmoor
