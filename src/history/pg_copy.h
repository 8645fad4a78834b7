#pragma once

// Moving one person's SQLite history into a team's PostgreSQL one: every
// sample, name and milestone kept as it is, once (a second copy finds each
// there by its natural key and adds nothing).

#include "history/history_store.h"
#include "history/pg_store.h"

#include <cstdint>

namespace vexmoor::history {

/// What a copy added (what was there already is not counted).
struct CopyCounts {
  std::int64_t samples = 0;
  std::int64_t names = 0;
  std::int64_t milestones = 0;
  std::int64_t rows = 0; ///< of the list (the caller's)
};

/// Copies every video's samples, names and milestones from `from` into
/// `to`, a video a transaction; false, with the error, at the first that
/// fails (what was copied before stays, and a copy run again goes on).
bool CopyHistory(Store &from, PgStore &to, CopyCounts &counts, Error *error = nullptr);

} // namespace vexmoor::history
