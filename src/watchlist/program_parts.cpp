#include "watchlist/program_parts.h"

namespace vexmoor {

ProgramParts::ProgramParts(Settings settings_, Clock clock_, std::string directory_,
                           std::unique_ptr<VideoSource> source, QueryWorker::Poster post)
    : settings(std::move(settings_)), clock(std::move(clock_)), directory(std::move(directory_)),
      history(clock), m_runHere(!post),
      m_worker(std::make_unique<QueryWorker>(std::move(source), std::move(post))) {}

void ProgramParts::Submit(QueryWorker::Task task) {
  if (m_runHere) {
    m_worker->RunHere(task);
    return;
  }
  ++m_open;
  m_worker->Post([this, task = std::move(task)](VideoSource &source) -> QueryWorker::Continuation {
    QueryWorker::Continuation then = task(source);
    return [this, then = std::move(then)] {
      // Counted off first: what the continuation shows (a box) may let
      // commands that need no query act meanwhile.
      --m_open;
      if (then && !m_cancelled) {
        ++m_showing;
        then();
        --m_showing;
      }
    };
  });
}

void ProgramParts::SubmitAhead(QueryWorker::Task task) {
  if (m_runHere) {
    m_worker->RunHere(task);
    return;
  }
  ++m_open;
  m_worker->PostAhead(
      [this, task = std::move(task)](VideoSource &source) -> QueryWorker::Continuation {
        QueryWorker::Continuation then = task(source);
        return [this, then = std::move(then)] {
          --m_open;
          if (then && !m_cancelled) {
            ++m_showing;
            then();
            --m_showing;
          }
        };
      });
}

void ProgramParts::RunAhead() {
  if (!m_runHere)
    m_worker->RunAhead();
}

void ProgramParts::Deliver(QueryWorker::Continuation then) {
  m_worker->Deliver([this, then = std::move(then)] {
    if (!m_cancelled)
      then();
  });
}

void ProgramParts::Background(QueryWorker::Task task) {
  if (m_runHere) {
    m_worker->RunHere(task);
    return;
  }
  m_worker->Post([this, task = std::move(task)](VideoSource &source) -> QueryWorker::Continuation {
    QueryWorker::Continuation then = task(source);
    return [this, then = std::move(then)] {
      if (then && !m_cancelled)
        then();
    };
  });
}

void ProgramParts::Cancel() {
  m_cancelled = true;
  m_worker->Cancel();
}

} // namespace vexmoor
