#pragma once

#include "video/video_source.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vexmoor {

/// One long-lived thread that owns the source (and so its HTTP client, whose
/// connection stays open between queries) and runs the tasks given to it in
/// order, one at a time. A task's result comes back as a continuation that
/// `post` delivers on the thread that owns the results (the window's); the
/// poster decides what happens when its receiver has gone.
class QueryWorker {
public:
  using Continuation = std::function<void()>;
  using Task = std::function<Continuation(VideoSource &)>;
  using Poster = std::function<void(Continuation)>;

  QueryWorker(std::unique_ptr<VideoSource> source, Poster post);
  /// Cancels the running query, drops the tasks not begun and joins.
  ~QueryWorker();
  QueryWorker(const QueryWorker &) = delete;
  QueryWorker &operator=(const QueryWorker &) = delete;

  /// Queues `task`; its continuation (when not empty) is posted once it ran.
  void Post(Task task);

  /// Queues `task` ahead of every task posted by Post: it runs before the
  /// next of them begins, or, when a running task calls RunAhead (a round
  /// between two of its requests), within it. Tasks ahead keep their order.
  void PostAhead(Task task);

  /// From a running task, on the worker's thread: runs every task ahead
  /// queued so far, their continuations posted as any other's.
  void RunAhead();

  /// Ends the running query at once (VideoSource::Cancel) and drops every
  /// task not begun: the program is ending.
  void Cancel();

  /// From a running task: hands `then` back as a task's continuation would
  /// be, before the task has ended (a round's rows as they come).
  void Deliver(Continuation then);

  /// Tasks queued or running.
  int Pending() const;

  /// Runs `task` on the calling thread, and then its continuation; for a
  /// caller without a loop (--print-table). Only while the worker is idle.
  void RunHere(const Task &task);

private:
  void Loop();
  void PostBatch();

  std::unique_ptr<VideoSource> m_source;
  Poster m_post;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Task> m_tasks;
  std::deque<Task> m_ahead;
  int m_running = 0;
  bool m_here = false;         // RunHere's task is running
  bool m_aheadRunning = false; // a task ahead runs; its thread's only
  // The worker's continuations not yet posted, and when they last were; its thread's only.
  std::vector<Continuation> m_batch;
  std::chrono::steady_clock::time_point m_lastPost;
  bool m_stopping = false;
  bool m_cancelled = false;
  std::thread m_thread;
};

} // namespace vexmoor
