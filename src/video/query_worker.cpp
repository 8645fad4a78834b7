#include "video/query_worker.h"

#include <chrono>
#include <new>
#include <vector>

namespace vexmoor {

QueryWorker::QueryWorker(std::unique_ptr<VideoSource> source, Poster post)
    : m_source(std::move(source)), m_post(std::move(post)) {
  // A round waiting for its next request's turn lets the tasks ahead go first.
  m_source->SetBetweenRequests([this] { RunAhead(); });
  m_thread = std::thread([this] { Loop(); });
}

QueryWorker::~QueryWorker() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_tasks.clear();
    m_ahead.clear();
  }
  m_source->Cancel();
  m_wake.notify_all();
  m_thread.join();
}

void QueryWorker::Post(Task task) {
  {
    const std::lock_guard lock(m_mutex);
    if (m_stopping || m_cancelled)
      return;
    m_tasks.push_back(std::move(task));
  }
  m_wake.notify_one();
}

void QueryWorker::PostAhead(Task task) {
  {
    const std::lock_guard lock(m_mutex);
    if (m_stopping || m_cancelled)
      return;
    m_ahead.push_back(std::move(task));
  }
  m_wake.notify_one();
  m_source->Interject();
}

void QueryWorker::RunAhead() {
  // Tasks ahead keep their order: one running does not let the next pass it.
  if (m_here || m_aheadRunning)
    return;
  for (;;) {
    Task task;
    {
      const std::lock_guard lock(m_mutex);
      if (m_ahead.empty() || m_cancelled || m_stopping)
        return;
      task = std::move(m_ahead.front());
      m_ahead.pop_front();
      ++m_running;
    }
    m_aheadRunning = true;
    Continuation then = task(*m_source);
    m_aheadRunning = false;
    {
      const std::lock_guard lock(m_mutex);
      --m_running;
      if (m_cancelled || m_stopping)
        return;
    }
    if (then)
      m_batch.push_back(std::move(then));
    // Its outcome goes back now, not with the round's end.
    PostBatch();
  }
}

void QueryWorker::Cancel() {
  {
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_tasks.clear();
    m_ahead.clear();
  }
  m_source->Cancel();
}

int QueryWorker::Pending() const {
  const std::lock_guard lock(m_mutex);
  return int(m_tasks.size() + m_ahead.size()) + m_running;
}

void QueryWorker::RunHere(const Task &task) {
  m_here = true;
  Continuation then = task(*m_source);
  m_here = false;
  if (then)
    then();
}

namespace {
// Continuations go back in batches: at once when nothing else is queued,
// else at least every kBatchGap, so that the window's thread is woken a
// few times a round, not once a row, and still sees rows as they come.
constexpr auto kBatchGap = std::chrono::milliseconds(16);
} // namespace

void QueryWorker::PostBatch() {
  m_lastPost = std::chrono::steady_clock::now();
  if (m_batch.empty())
    return;
  if (m_batch.size() == 1) {
    m_post(std::move(m_batch.front()));
  } else {
    m_post([all = std::move(m_batch)] {
      for (const Continuation &then : all)
        then();
    });
  }
  m_batch = {};
}

void QueryWorker::Deliver(Continuation then) {
  if (!then)
    return;
  if (m_here) {
    then();
    return;
  }
  {
    const std::lock_guard lock(m_mutex);
    if (m_cancelled || m_stopping)
      return;
  }
  m_batch.push_back(std::move(then));
  if (std::chrono::steady_clock::now() - m_lastPost >= kBatchGap)
    PostBatch();
}

void QueryWorker::Loop() {
  m_lastPost = std::chrono::steady_clock::now();
  for (;;) {
    Task task;
    {
      std::unique_lock lock(m_mutex);
      if (m_tasks.empty() && m_ahead.empty() && !m_batch.empty()) {
        lock.unlock();
        PostBatch();
        lock.lock();
      }
      m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty() || !m_ahead.empty(); });
      if (m_stopping)
        return;
      m_aheadRunning = !m_ahead.empty();
      std::deque<Task> &from = m_ahead.empty() ? m_tasks : m_ahead;
      task = std::move(from.front());
      from.pop_front();
      ++m_running;
    }
    Continuation then;
    try {
      then = task(*m_source);
    } catch (const std::bad_alloc &) {
      // Told on the window's thread, where the box can be shown.
      then = [] {
        if (const std::new_handler handler = std::get_new_handler())
          handler();
      };
    }
    m_aheadRunning = false;
    {
      const std::lock_guard lock(m_mutex);
      --m_running;
      if (m_cancelled || m_stopping) {
        m_batch.clear();
        continue;
      }
    }
    if (then)
      m_batch.push_back(std::move(then));
    if (std::chrono::steady_clock::now() - m_lastPost >= kBatchGap)
      PostBatch();
  }
}

} // namespace vexmoor
