/*
 * Holds one process-wide quitting flag; as nothing ever waits, deferred actions run at once,
 * inside the call.
 */
#include "pack/responsive_wait.h"

namespace vexmoor::pack {

namespace {
bool g_quitting = false;
} // namespace

bool IsWaiting() { return false; }

void DeferWhileWaiting(std::function<void()> action) { action(); }

bool IsQuitting() { return g_quitting; }

void MarkQuitting() { g_quitting = true; }

void ResetQuitting() { g_quitting = false; }

} // namespace vexmoor::pack
