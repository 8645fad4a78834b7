#include "watchlist/program_parts.h"

namespace vexmoor {

ProgramParts::ProgramParts(Settings settings_, Clock clock_, std::string directory_,
                           std::unique_ptr<VideoSource> source, QueryWorker::Poster post)
    : settings(std::move(settings_)), clock(std::move(clock_)), directory(std::move(directory_)),
      history(clock), askEveryRow(settings.adaptive == false), m_runHere(!post),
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

std::uint64_t ProgramParts::KeepAnswered(AnsweredAdd add) {
  const std::lock_guard lock(m_answeredMutex);
  m_answered.emplace_back(++m_lastAnswered, std::move(add));
  return m_lastAnswered;
}

void ProgramParts::ForgetAnswered(std::uint64_t token) {
  const std::lock_guard lock(m_answeredMutex);
  std::erase_if(m_answered, [token](const auto &kept) { return kept.first == token; });
}

std::vector<ProgramParts::AnsweredAdd> ProgramParts::TakeAnswered() {
  const std::lock_guard lock(m_answeredMutex);
  std::vector<AnsweredAdd> taken;
  for (auto &kept : m_answered)
    taken.push_back(std::move(kept.second));
  m_answered.clear();
  return taken;
}

} // namespace vexmoor
