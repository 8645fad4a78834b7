// Thinning: old samples are kept per UTC hour, older ones per UTC day.

#include "history/store_internal.h"

namespace vexmoor::history {

namespace {

constexpr std::int64_t kKeepEverySample = 7 * kDay;
constexpr std::int64_t kKeepHourly = 90 * kDay;

} // namespace

bool Store::ThinLevel(std::int64_t cutoff, std::int64_t bucket, std::int64_t slice, bool daily,
                      bool &didWork, Error *error) {
  const std::string column = daily ? "daily_done" : "hourly_done";
  // Keeps, in every bucket of the slice, its last sample, and the video's first.
  Statement pick = m_db->Prepare(
      "SELECT id, " + column + " FROM video WHERE " + column + " < ?1 ORDER BY id LIMIT 1", error);
  Statement next =
      m_db->Prepare("SELECT min(time) FROM sample WHERE video = ?1 AND time >= ?2", error);
  Statement erase =
      m_db->Prepare("DELETE FROM sample WHERE video = ?1 AND time >= ?2 AND time < ?3 "
                    "AND time > (SELECT min(time) FROM sample WHERE video = ?1) "
                    "AND time NOT IN (SELECT max(time) FROM sample WHERE video = ?1 AND time >= ?2 "
                    "AND time < ?3 GROUP BY (time - ?2) / ?4)",
                    error);
  Statement mark = m_db->Prepare("UPDATE video SET " + column + " = ?2 WHERE id = ?1", error);
  if (!pick.valid() || !next.valid() || !erase.valid() || !mark.valid())
    return false;

  std::int64_t id = 0, done = 0;
  {
    Error why;
    Statement::Use use(pick);
    use.Int(1, cutoff);
    if (!use.Next(&why))
      return !why || Fail(error, why);
    id = use.ColumnInt(0);
    done = use.ColumnInt(1);
  }
  didWork = true;
  std::optional<std::int64_t> start;
  {
    Statement::Use use(next);
    use.Int(1, id).Int(2, done);
    if (!use.Next(error))
      return false;
    if (!use.ColumnNull(0))
      start = FloorTo(use.ColumnInt(0), bucket);
  }
  std::int64_t end = cutoff;
  if (start && *start < cutoff) {
    end = std::min(*start + slice, cutoff);
    Statement::Use use(erase);
    use.Int(1, id).Int(2, *start).Int(3, end).Int(4, bucket);
    if (!use.Done(error))
      return false;
    m_cache->Forget(id);
  }
  Statement::Use use(mark);
  use.Int(1, id).Int(2, end);
  return use.Done(error);
}

bool Store::ThinStep(std::int64_t now, Error *error) {
  // Buckets are whole UTC hours and days, each thinned once it has wholly aged.
  const std::int64_t hourCutoff = FloorTo(now - kKeepEverySample, kHour);
  const std::int64_t dayCutoff = FloorTo(now - kKeepHourly, kDay);
  if (!Begin(error))
    return false;
  // Recent samples are folded first, so that thinning sees them all.
  if (!m_thinFolded) {
    if (!FoldStep(m_thinCursor, error)) {
      Rollback();
      return false;
    }
    m_thinFolded = m_thinCursor == 0;
    return Commit(error);
  }
  bool didWork = false;
  if (!ThinLevel(hourCutoff, kHour, kDay, false, didWork, error) ||
      (!didWork && !ThinLevel(dayCutoff, kDay, 7 * kDay, true, didWork, error))) {
    Rollback();
    return false;
  }
  if (!Commit(error))
    return false;
  if (!didWork)
    m_thinFolded = false; // the next round folds again first
  return didWork;
}

} // namespace vexmoor::history
