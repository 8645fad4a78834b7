#include "history/recorder.h"

#include <algorithm>

namespace vexmoor::history {

Recorder::Recorder(FigureStore *store, std::size_t bound)
    : m_store(store), m_bound(std::max<std::size_t>(bound, 1)) {}

void Recorder::SetStore(FigureStore *store) { m_store = store; }

void Recorder::Add(Observation observation) {
  if (m_store == nullptr)
    return;
  if (m_pending.size() >= m_bound) {
    m_pending.pop_front();
    ++m_dropped;
  }
  m_pending.push_back(std::move(observation));
}

bool Recorder::Write(Error *error, std::vector<Milestone> *crossed) {
  if (m_store == nullptr || m_pending.empty())
    return m_store != nullptr;
  std::vector<Milestone> passed;
  bool ok = m_store->Begin(error);
  if (ok)
    m_store->WillRecord(m_pending.size());
  for (auto it = m_pending.begin(); ok && it != m_pending.end(); ++it)
    ok = m_store->Record(*it, error, &passed);
  if (ok)
    ok = m_store->Commit(error);
  else
    m_store->Rollback();
  m_works = ok;
  if (!ok)
    return false;
  m_pending.clear();
  if (crossed != nullptr)
    crossed->insert(crossed->end(), passed.begin(), passed.end());
  // Folding the recent samples of a few videos keeps the next write cheap;
  // what it could not fold now it folds on a later round.
  m_store->Fold();
  return true;
}

} // namespace vexmoor::history
