#pragma once

// Followed uploaders in the history: what the checks learnt of each (name,
// the newest video seen, the last check) and their follower counts over
// time, kept as the figures are (a count equal to the latest only moves its
// last_seen).

#include "history/history_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor::history {

/// What the history keeps of one uploader.
struct UploaderRecord {
  std::uint64_t mid = 0;
  std::string name;         ///< UTF-8; empty when never seen
  std::int64_t newest = 0;  ///< publication time of the newest video seen; 0 none yet
  std::int64_t checked = 0; ///< the last check the site answered; 0 never
};

/// One kept follower count: first seen at `time`, unchanged until `lastSeen`.
struct FollowerSample {
  std::int64_t time = 0;
  std::int64_t lastSeen = 0;
  std::int64_t followers = 0;
  std::optional<std::int64_t> following;
};

/// Records a check at `time` in a transaction of its own: the record's
/// name, newest and checked, and (when given) the follower counts.
bool RecordUploaderCheck(Store &store, const UploaderRecord &record, std::int64_t time,
                         const std::optional<FollowerSample> &followers, Error *error = nullptr);

/// The record of `mid`; nullopt when it was never checked (or on an error).
std::optional<UploaderRecord> UploaderOf(Store &store, std::uint64_t mid, Error *error = nullptr);

/// Every recorded uploader, in the order first recorded.
std::vector<UploaderRecord> Uploaders(Store &store, Error *error = nullptr);

/// The follower samples of `mid` with from <= time < to, oldest first.
std::vector<FollowerSample> FollowerSamples(Store &store, std::uint64_t mid,
                                            std::int64_t from = INT64_MIN,
                                            std::int64_t to = INT64_MAX, Error *error = nullptr);

/// The latest follower sample with time <= at.
std::optional<FollowerSample> FollowersAt(Store &store, std::uint64_t mid, std::int64_t at,
                                          Error *error = nullptr);

/// The header "mid,time,last_seen,followers,following,name" and one line per
/// kept sample of the given uploaders (all when `mids` is empty), CRLF
/// ended, times as ISO 8601 local times with their offset; `field` writes
/// the name.
std::string FollowersCsv(Store &store, const std::vector<std::uint64_t> &mids,
                         Error *error = nullptr, std::string (*field)(std::string_view) = nullptr);

// The same on either store (the SQLite file or a team's PostgreSQL
// database), for the callers handed the program's history.

bool RecordUploaderCheck(FigureStore &store, const UploaderRecord &record, std::int64_t time,
                         const std::optional<FollowerSample> &followers, Error *error = nullptr);
std::optional<UploaderRecord> UploaderOf(FigureStore &store, std::uint64_t mid,
                                         Error *error = nullptr);
std::vector<UploaderRecord> Uploaders(FigureStore &store, Error *error = nullptr);
std::vector<FollowerSample> FollowerSamples(FigureStore &store, std::uint64_t mid,
                                            std::int64_t from = INT64_MIN,
                                            std::int64_t to = INT64_MAX, Error *error = nullptr);
std::optional<FollowerSample> FollowersAt(FigureStore &store, std::uint64_t mid, std::int64_t at,
                                          Error *error = nullptr);
std::string FollowersCsv(FigureStore &store, const std::vector<std::uint64_t> &mids,
                         Error *error = nullptr, std::string (*field)(std::string_view) = nullptr);

} // namespace vexmoor::history
