/*
 * Sets the video table's columns, builds and starts the application object, and enters the message
 * loop.
 */
#include "app/startup.h"

#include "pack/loop.h"
#include "window/controls.h"
#include "window/texts.h"

namespace vexmoor {

void AddVideoTableColumns() {
  constexpr int kWidths[kVideoColumns] = {120, 100, 80, 80, 80, 80, 80, 100};
  // Columns count from 1 but the arrays from 0: column 3 takes kWidths[2], 80.
  for (int column = 1; column <= kVideoColumns; ++column)
    VideoTable.AddColumn(*texts::kColumnTitles[column - 1], kWidths[column - 1]);
}

int StartUp(SiteSettings settings, const AppSeams &seams, WindowClaim claim) {
  VexmoorApp app(std::move(settings), seams, /*windowThread=*/true);
  return app.StartUp(std::move(claim));
}

int RunMessageLoop() { return pack::RunLoop(); }

} // namespace vexmoor
