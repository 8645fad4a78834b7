#pragma once

#include "app/vexmoor_app.h"

namespace vexmoor {

/// Makes the program's parts from the settings and the seams, then runs
/// VexmoorApp::StartUp: the window, the first refresh, the loop. 0 when the
/// loop has ended.
int StartUp(SiteSettings settings, const AppSeams &seams = {}, WindowClaim claim = {});

/// Adds the eight columns of the video table, left to right.
void AddVideoTableColumns();

/// Runs the message loop; returns the code given to the quit message.
int RunMessageLoop();

inline constexpr int kRefreshTimerId = 1;
inline constexpr int kRefreshPeriodMs = 60000;
/// The embedded images of the window (Qt resource paths).
inline constexpr const char *kBackgroundImage = ":/assets/background.jpg";
inline constexpr const char *kLogoImage = ":/assets/logo.gif";

} // namespace vexmoor
