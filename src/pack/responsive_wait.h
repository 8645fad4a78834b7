#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace vexmoor::pack {

/// Runs `work` on a worker thread and returns once it has finished. Meanwhile
/// this thread keeps painting, answering the window manager and handling
/// timers and posted events; the user's input (mouse, keyboard, close
/// requests) waits and is handled in its order once the loop runs normally
/// again. Ticks of the pack's timers that fall in the wait run afterwards, at
/// most one per timer (see DeferWhileWaiting). Without an application, or
/// away from its thread, `work` runs inline. An exception thrown by `work` is
/// rethrown here. After PostQuit, `work` is skipped.
void RunResponsively(const std::function<void()> &work);

/// RunResponsively for a function with a result; the result's default value
/// when the work was skipped because the program is ending.
template <class Function> auto RunOffThread(Function &&work) -> std::invoke_result_t<Function &> {
  using Result = std::invoke_result_t<Function &>;
  std::optional<Result> result;
  RunResponsively([&] { result.emplace(work()); });
  return result ? std::move(*result) : Result{};
}

/// True while a RunResponsively call on this thread is waiting.
bool IsWaiting();

/// Runs `action` now when no wait is in progress; otherwise once the
/// outermost wait has ended and the loop is free again (checked again then).
void DeferWhileWaiting(std::function<void()> action);

/// True once PostQuit has been called: no further work is started.
bool IsQuitting();
void MarkQuitting();
void ResetQuitting();

/// Called after each RunResponsively wait ends (for progress reports); empty
/// to remove.
void SetWaitEndedObserver(std::function<void()> observer);

} // namespace vexmoor::pack
