/*
 * Holds one progress callback and calls a copy of it, so a handler may replace or remove itself
 * while running.
 */
#include "video/refresh_progress.h"

namespace vexmoor {

namespace {
std::function<void(int, int)> g_handler;
} // namespace

void SetRefreshProgressHandler(std::function<void(int done, int total)> handler) {
  g_handler = std::move(handler);
}

void NotifyRefreshProgress(int done, int total) {
  if (g_handler) {
    const auto handler = g_handler;
    handler(done, total);
  }
}

} // namespace vexmoor
