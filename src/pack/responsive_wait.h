#pragma once

#include <functional>

namespace vexmoor::pack {

/// True while the window's thread waits for work to end. Queries run on a
/// worker of their own and nothing waits for them here, so this is false.
bool IsWaiting();

/// Runs `action` now when no wait is in progress; otherwise once the wait
/// has ended and the loop is free again.
void DeferWhileWaiting(std::function<void()> action);

/// True once PostQuit has been called: no further work is started.
bool IsQuitting();
void MarkQuitting();
void ResetQuitting();

} // namespace vexmoor::pack
