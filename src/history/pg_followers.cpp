// Followed uploaders on either store: the SQLite file's own routines, or
// the same tables in a team's PostgreSQL database.

#include "history/csv.h"
#include "history/growth.h"
#include "history/pg_store.h"
#include "history/store_followers.h"

namespace vexmoor::history {

namespace {

// A macro rather than a constant, so that callers can join further clauses to it as adjacent
// literals; the trailing space separates them. $1 is the mid, and further parameters start at $2.
// An unknown mid makes the inner SELECT NULL, which matches no rows.
#define VEXMOOR_PG_FOLLOWERS                                                                       \
  "SELECT time, last_seen, followers, following FROM follower WHERE uploader = (SELECT id FROM "   \
  "uploader WHERE mid = $1) "

// Depends on the column order of VEXMOOR_PG_FOLLOWERS. A failed query arrives as nullopt and gives
// an empty list, the same as no rows, so callers need the error to tell them apart. The following
// count may be NULL and is read with Figure.
std::vector<FollowerSample> SamplesOf(const std::optional<PgRows> &rows) {
  std::vector<FollowerSample> samples;
  for (int r = 0; rows && r < rows->Count(); ++r)
    samples.push_back({rows->Int(r, 0), rows->Int(r, 1), rows->Int(r, 2), rows->Figure(r, 3)});
  return samples;
}

// Expects mid, name, newest and checked in that order. The cast back to unsigned undoes the signed
// cast made when a mid is sent.
std::vector<UploaderRecord> RecordsOf(const std::optional<PgRows> &rows) {
  std::vector<UploaderRecord> records;
  for (int r = 0; rows && r < rows->Count(); ++r)
    records.push_back(
        {std::uint64_t(rows->Int(r, 0)), rows->Text(r, 1), rows->Int(r, 2), rows->Int(r, 3)});
  return records;
}

// Updates the uploader first, because the follower rows look up its id. It issues several
// dependent statements and leaves the transaction to the caller.
bool Write(PgConnection &db, const UploaderRecord &record, std::int64_t time,
           const std::optional<FollowerSample> &followers, Error *error) {
  const PgValue mid = PgInt(std::int64_t(record.mid));
  // An empty name keeps the stored one, and greatest() stops a late or repeated check from moving
  // newest or checked backwards.
  if (!db.Query("INSERT INTO uploader (mid, name, newest, checked) VALUES ($1, $2, $3, $4) "
                "ON CONFLICT (mid) DO UPDATE SET name = CASE WHEN $2 = '' THEN uploader.name "
                "ELSE $2 END, newest = greatest(uploader.newest, $3), "
                "checked = greatest(uploader.checked, $4)",
                {mid, record.name, PgInt(record.newest), PgInt(record.checked)}, error))
    return false;
  if (!followers)
    return true;
  const std::vector<FollowerSample> last =
      SamplesOf(db.Query(VEXMOOR_PG_FOLLOWERS "ORDER BY time DESC LIMIT 1", {mid}, error));
  if (error != nullptr && *error)
    return false;
  // Unchanged figures stretch the newest sample instead of adding a row. With 500 followers stored
  // at time 100, a check at 160 that finds 500 again sets last_seen to 160, while one that finds
  // 510 adds a row at 160.
  if (!last.empty() && last.front().followers == followers->followers &&
      last.front().following == followers->following)
    return db
        .Query("UPDATE follower SET last_seen = greatest(last_seen, $3) WHERE uploader = "
               "(SELECT id FROM uploader WHERE mid = $1) AND time = $2",
               {mid, PgInt(last.front().time), PgInt(time)}, error)
        .has_value();
  // Changed figures must sort after the newest sample even if the clock has not moved on. With the
  // newest at 200, a check at 150 is stored at 201.
  const std::int64_t at = !last.empty() && time <= last.front().time ? last.front().time + 1 : time;
  return db
      .Query("INSERT INTO follower (uploader, time, last_seen, followers, following) VALUES "
             "((SELECT id FROM uploader WHERE mid = $1), $2, $2, $3, $4) ON CONFLICT DO NOTHING",
             {mid, PgInt(at), PgInt(followers->followers), PgFigure(followers->following)}, error)
      .has_value();
}

} // namespace

bool RecordUploaderCheck(FigureStore &store, const UploaderRecord &record, std::int64_t time,
                         const std::optional<FollowerSample> &followers, Error *error) {
  // The pointer cast gives null for a store that is not SQLite, and passing *lite selects the
  // overload for Store instead of calling this function again. The reference cast below throws
  // std::bad_cast for a store of neither kind.
  if (auto *lite = dynamic_cast<Store *>(&store))
    return RecordUploaderCheck(*lite, record, time, followers, error);
  auto &pg = dynamic_cast<PgStore &>(store);
  if (!pg.Begin(error))
    return false;
  // The uploader row and its follower sample are kept or dropped together, so a failed sample does
  // not leave the uploader marked as checked.
  if (!Write(pg.connection(), record, time, followers, error)) {
    pg.Rollback();
    return false;
  }
  return pg.Commit(error);
}

std::optional<UploaderRecord> UploaderOf(FigureStore &store, std::uint64_t mid, Error *error) {
  if (auto *lite = dynamic_cast<Store *>(&store))
    return UploaderOf(*lite, mid, error);
  const std::vector<UploaderRecord> records =
      RecordsOf(dynamic_cast<PgStore &>(store).connection().Query(
          "SELECT mid, name, newest, checked FROM uploader WHERE mid = $1",
          {PgInt(std::int64_t(mid))}, error));
  if (records.empty())
    return std::nullopt;
  return records.front();
}

std::vector<UploaderRecord> Uploaders(FigureStore &store, Error *error) {
  if (auto *lite = dynamic_cast<Store *>(&store))
    return Uploaders(*lite, error);
  return RecordsOf(dynamic_cast<PgStore &>(store).connection().Query(
      "SELECT mid, name, newest, checked FROM uploader ORDER BY id", {}, error));
}

// The range includes from and excludes to, so adjoining ranges share no sample. It goes by when a
// sample started, so one that began before from is left out even if it was last seen later.
std::vector<FollowerSample> FollowerSamples(FigureStore &store, std::uint64_t mid,
                                            std::int64_t from, std::int64_t to, Error *error) {
  if (auto *lite = dynamic_cast<Store *>(&store))
    return FollowerSamples(*lite, mid, from, to, error);
  return SamplesOf(dynamic_cast<PgStore &>(store).connection().Query(
      VEXMOOR_PG_FOLLOWERS "AND time >= $2 AND time < $3 ORDER BY time",
      {PgInt(std::int64_t(mid)), PgInt(from), PgInt(to)}, error));
}

// Takes the newest sample that started at or before at. With samples at 100 and 200, asking for
// 199 gives the first and 200 the second; a time before the first gives nullopt.
std::optional<FollowerSample> FollowersAt(FigureStore &store, std::uint64_t mid, std::int64_t at,
                                          Error *error) {
  if (auto *lite = dynamic_cast<Store *>(&store))
    return FollowersAt(*lite, mid, at, error);
  const std::vector<FollowerSample> samples =
      SamplesOf(dynamic_cast<PgStore &>(store).connection().Query(
          VEXMOOR_PG_FOLLOWERS "AND time <= $2 ORDER BY time DESC LIMIT 1",
          {PgInt(std::int64_t(mid)), PgInt(at)}, error));
  if (samples.empty())
    return std::nullopt;
  return samples.front();
}

// Writes one line per sample, so an uploader without samples does not appear. Given mids keep
// their order and repeats, and unknown ones are skipped.
std::string FollowersCsv(FigureStore &store, const std::vector<std::uint64_t> &mids, Error *error,
                         std::string (*field)(std::string_view)) {
  if (field == nullptr)
    field = &CsvField;
  std::string csv = "mid,time,last_seen,followers,following,name\r\n";
  Error why;
  std::vector<UploaderRecord> records;
  if (mids.empty()) {
    records = Uploaders(store, &why);
  } else {
    for (const std::uint64_t mid : mids)
      if (std::optional<UploaderRecord> record = UploaderOf(store, mid, &why))
        records.push_back(std::move(*record));
  }
  for (const UploaderRecord &record : records)
    for (const FollowerSample &sample :
         FollowerSamples(store, record.mid, INT64_MIN, INT64_MAX, &why)) {
      csv += std::to_string(record.mid) + ',' + IsoLocalTime(sample.time) + ',' +
             IsoLocalTime(sample.lastSeen) + ',' + std::to_string(sample.followers) + ',';
      // An unknown following count leaves its cell empty, which keeps it distinct from 0.
      if (sample.following)
        csv += std::to_string(*sample.following);
      // The name is free text and the one column passed through field; the others are numbers and
      // times.
      csv += ',' + field(record.name) + "\r\n";
    }
  // The text is returned even when a read failed, and may then lack rows, so callers must look at
  // the error before using it.
  if (why)
    Fail(error, why);
  return csv;
}

#undef VEXMOOR_PG_FOLLOWERS

} // namespace vexmoor::history
