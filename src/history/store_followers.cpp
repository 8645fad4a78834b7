/*
 * Keeps what checks learnt of followed uploaders, and their follower counts over time, in the
 * SQLite store and reads both back. A check is written in one transaction: the uploader row goes
 * first, because follower rows refer to its id, and then the counts either extend the latest
 * sample or start a new one. The readers find an uploader by mid and give an empty result for an
 * unknown one, so only the error tells that from a failure. The CSV text comes from the overload
 * that takes a FigureStore.
 */
#include "history/store_followers.h"

#include "history/csv.h"
#include "history/growth.h"

namespace vexmoor::history {

namespace {

// SampleOf reads these by position, so the order here and the column numbers there must change
// together.
constexpr const char *kSampleColumns = "time, last_seen, followers, following";

FollowerSample SampleOf(const Statement::Use &use) {
  FollowerSample sample;
  sample.time = use.ColumnInt(0);
  sample.lastSeen = use.ColumnInt(1);
  sample.followers = use.ColumnInt(2);
  sample.following = use.ColumnFigure(3);
  return sample;
}

// Runs inside the caller's transaction: when a later statement fails, the uploader row may already
// be changed, and only a rollback undoes that.
bool Write(Store &store, const UploaderRecord &record, std::int64_t time,
           const std::optional<FollowerSample> &followers, Error *error) {
  Database &db = store.database();
  // An empty name keeps the stored one, and max() keeps the two times from going back: a stored
  // newest of 500 stays 500 when the record brings 300 or the default 0.
  Statement upsert =
      db.Prepare("INSERT INTO uploader (mid, name, newest, checked) VALUES (?1, ?2, ?3, ?4) "
                 "ON CONFLICT (mid) DO UPDATE SET name = CASE WHEN ?2 = '' THEN name ELSE ?2 END, "
                 "newest = max(newest, ?3), checked = max(checked, ?4)",
                 error);
  if (!upsert.valid())
    return false;
  if (!Statement::Use(upsert)
           .Int(1, std::int64_t(record.mid))
           .Text(2, record.name)
           .Int(3, record.newest)
           .Int(4, record.checked)
           .Done(error))
    return false;
  if (!followers)
    return true;
  // The primary key is (uploader, time), so the latest sample is found at the end of the
  // uploader's keys without a sort.
  Statement last = db.Prepare(std::string("SELECT ") + kSampleColumns +
                                  " FROM follower WHERE uploader = (SELECT id FROM uploader "
                                  "WHERE mid = ?1) ORDER BY time DESC LIMIT 1",
                              error);
  if (!last.valid())
    return false;
  std::optional<FollowerSample> previous;
  {
    Statement::Use use(last);
    use.Int(1, std::int64_t(record.mid));
    if (use.Next(error))
      previous = SampleOf(use);
    else if (error != nullptr && *error)
      return false;
  }
  // Both counts must match. An unknown following equals only another unknown one, so going from
  // unknown to 80 starts a new sample even when followers stayed the same.
  if (previous && previous->followers == followers->followers &&
      previous->following == followers->following) {
    // A sample last seen at 160 moves to 220 on a check at 220, but stays at 160 on a late one at
    // 130.
    Statement touch =
        db.Prepare("UPDATE follower SET last_seen = max(last_seen, ?3) WHERE "
                   "uploader = (SELECT id FROM uploader WHERE mid = ?1) AND time = ?2",
                   error);
    return touch.valid() && Statement::Use(touch)
                                .Int(1, std::int64_t(record.mid))
                                .Int(2, previous->time)
                                .Int(3, time)
                                .Done(error);
  }
  // Times only increase, as a video's do.
  const std::int64_t at = previous && time <= previous->time ? previous->time + 1 : time;
  // With the latest sample at 1000, changed counts checked at 990 or 1000 go in at 1001, which
  // also keeps the key unique. The one value bound as ?2 fills both time and last_seen.
  Statement insert =
      db.Prepare("INSERT INTO follower (uploader, time, last_seen, followers, following) "
                 "VALUES ((SELECT id FROM uploader WHERE mid = ?1), ?2, ?2, ?3, ?4)",
                 error);
  return insert.valid() && Statement::Use(insert)
                               .Int(1, std::int64_t(record.mid))
                               .Int(2, at)
                               .Int(3, followers->followers)
                               .Figure(4, followers->following)
                               .Done(error);
}

} // namespace

bool RecordUploaderCheck(Store &store, const UploaderRecord &record, std::int64_t time,
                         const std::optional<FollowerSample> &followers, Error *error) {
  if (!store.Begin(error))
    return false;
  // The uploader's facts and its counts are kept together or not at all.
  if (!Write(store, record, time, followers, error)) {
    store.Rollback();
    return false;
  }
  return store.Commit(error);
}

std::optional<UploaderRecord> UploaderOf(Store &store, std::uint64_t mid, Error *error) {
  Statement select = store.database().Prepare(
      "SELECT mid, name, newest, checked FROM uploader WHERE mid = ?1", error);
  if (!select.valid())
    return std::nullopt;
  Statement::Use use(select);
  // SQLite integers are signed, so a mid is cast on the way in and cast back when read.
  use.Int(1, std::int64_t(mid));
  if (!use.Next(error))
    return std::nullopt;
  return UploaderRecord{std::uint64_t(use.ColumnInt(0)), use.ColumnText(1), use.ColumnInt(2),
                        use.ColumnInt(3)};
}

// A failure partway returns the uploaders read so far, so a caller that needs the full list must
// look at the error.
std::vector<UploaderRecord> Uploaders(Store &store, Error *error) {
  std::vector<UploaderRecord> all;
  Statement select = store.database().Prepare(
      "SELECT mid, name, newest, checked FROM uploader ORDER BY id", error);
  if (!select.valid())
    return all;
  Statement::Use use(select);
  while (use.Next(error))
    all.push_back(
        {std::uint64_t(use.ColumnInt(0)), use.ColumnText(1), use.ColumnInt(2), use.ColumnInt(3)});
  return all;
}

// For an unknown mid the inner SELECT gives NULL, which equals nothing, so the result is empty
// without an error.
std::vector<FollowerSample> FollowerSamples(Store &store, std::uint64_t mid, std::int64_t from,
                                            std::int64_t to, Error *error) {
  std::vector<FollowerSample> samples;
  Statement select = store.database().Prepare(
      std::string("SELECT ") + kSampleColumns +
          " FROM follower WHERE uploader = (SELECT id FROM uploader WHERE mid = ?1) AND time >= "
          "?2 AND time < ?3 ORDER BY time",
      error);
  if (!select.valid())
    return samples;
  Statement::Use use(select);
  use.Int(1, std::int64_t(mid)).Int(2, from).Int(3, to);
  while (use.Next(error))
    samples.push_back(SampleOf(use));
  return samples;
}

// With samples at 100 and 200, asking at 150 gives the one from 100, and asking at 50 gives none.
std::optional<FollowerSample> FollowersAt(Store &store, std::uint64_t mid, std::int64_t at,
                                          Error *error) {
  Statement select = store.database().Prepare(
      std::string("SELECT ") + kSampleColumns +
          " FROM follower WHERE uploader = (SELECT id FROM uploader WHERE mid = ?1) AND time <= "
          "?2 ORDER BY time DESC LIMIT 1",
      error);
  if (!select.valid())
    return std::nullopt;
  Statement::Use use(select);
  use.Int(1, std::int64_t(mid)).Int(2, at);
  if (!use.Next(error))
    return std::nullopt;
  return SampleOf(use);
}

// The cast picks the FigureStore overload; without it the call would choose this function again
// and never end.
std::string FollowersCsv(Store &store, const std::vector<std::uint64_t> &mids, Error *error,
                         std::string (*field)(std::string_view)) {
  // One text for both stores: the reads it makes take either.
  return FollowersCsv(static_cast<FigureStore &>(store), mids, error, field);
}

} // namespace vexmoor::history
