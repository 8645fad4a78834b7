// Reading the PostgreSQL history. Every read names the video by its AV text
// and goes by the sample table's key (video, time).

#include "history/pg_store.h"

namespace vexmoor::history {

namespace {

// The column order is what SampleOf reads by index. An AV text not in video makes the subquery
// NULL, and a comparison with NULL holds for no row, so an unknown video reads as empty, not as an
// error. The trailing space lets a caller append its AND or ORDER BY as a literal.
#define VEXMOOR_PG_SAMPLE                                                                          \
  "SELECT time, last_seen, plays, danmaku, comments, favourites, coins, likes, shares FROM "       \
  "sample WHERE video = (SELECT id FROM video WHERE av = $1) "

// Expects time and last_seen in columns 0 and 1 and the figures from column 2 on, in figure order:
// figure 3, favourites, comes from column 5.
Sample SampleOf(const PgRows &rows, int r) {
  Sample sample;
  sample.time = rows.Int(r, 0);
  sample.lastSeen = rows.Int(r, 1);
  for (int f = 0; f < kFigureCount; ++f)
    sample.figures[f] = rows.Figure(r, 2 + f);
  return sample;
}

// A failed query and one without matches both give an empty vector; only the caller's error tells
// them apart.
std::vector<Sample> SamplesOf(const std::optional<PgRows> &rows) {
  std::vector<Sample> samples;
  for (int r = 0; rows && r < rows->Count(); ++r)
    samples.push_back(SampleOf(*rows, r));
  return samples;
}

// Only the two columns asked for: a year of one video's samples in one pass.
const char *const kFigureReads[kFigureCount] = {
#define VEXMOOR_PG_FIGURE(column)                                                                  \
  "SELECT time, " column " FROM sample WHERE video = (SELECT id FROM video WHERE av = $1) AND "    \
  "time >= $2 AND time <= $3 AND " column " IS NOT NULL ORDER BY time"
    VEXMOOR_PG_FIGURE("plays"),      VEXMOOR_PG_FIGURE("danmaku"), VEXMOOR_PG_FIGURE("comments"),
    VEXMOOR_PG_FIGURE("favourites"), VEXMOOR_PG_FIGURE("coins"),   VEXMOOR_PG_FIGURE("likes"),
    VEXMOOR_PG_FIGURE("shares"),
#undef VEXMOOR_PG_FIGURE
};

} // namespace

std::vector<std::string> PgStore::Videos(Error *error) {
  std::vector<std::string> avs;
  std::optional<PgRows> rows = m_db->Query("SELECT av FROM video ORDER BY id", {}, error);
  for (int r = 0; rows && r < rows->Count(); ++r)
    avs.push_back(rows->Text(r, 0));
  return avs;
}

std::vector<Sample> PgStore::Samples(std::string_view av, std::int64_t from, std::int64_t to,
                                     Error *error) {
  // The range is half open: from 100 to 200 takes a sample at 100 and leaves one at 200, so
  // adjoining ranges share none.
  return SamplesOf(m_db->Query(VEXMOOR_PG_SAMPLE "AND time >= $2 AND time < $3 ORDER BY time",
                               {std::string(av), PgInt(from), PgInt(to)}, error));
}

// Unlike in Samples, both ends of the range count, and samples whose figure is NULL are passed
// over. False means that the query failed, before any call of each.
bool PgStore::ForEachFigure(std::string_view av, int figure, std::int64_t from, std::int64_t to,
                            const std::function<void(std::int64_t, std::int64_t)> &each,
                            Error *error) {
  // Checked before the figure indexes kFigureReads; an unknown figure reads as one without
  // samples, not as a failure.
  if (figure < 0 || figure >= kFigureCount)
    return true;
  std::optional<PgRows> rows =
      m_db->Query(kFigureReads[figure], {std::string(av), PgInt(from), PgInt(to)}, error);
  if (!rows)
    return false;
  for (int r = 0; r < rows->Count(); ++r)
    each(rows->Int(r, 0), rows->Int(r, 1));
  return true;
}

std::optional<Sample> PgStore::OneSample(const char *sql, std::string_view av, std::int64_t at,
                                         Error *error) {
  std::optional<PgRows> rows = m_db->Query(sql, {std::string(av), PgInt(at)}, error);
  if (!rows || rows->Count() == 0)
    return std::nullopt;
  return SampleOf(*rows, 0);
}

std::optional<Sample> PgStore::SampleAt(std::string_view av, std::int64_t at, Error *error) {
  // Descending order with LIMIT 1 picks the nearest sample at or before the time: with samples at
  // 100 and 200, 150 gives the one at 100 and 50 gives none.
  return OneSample(VEXMOOR_PG_SAMPLE "AND time <= $2 ORDER BY time DESC LIMIT 1", av, at, error);
}

std::optional<Sample> PgStore::SampleFrom(std::string_view av, std::int64_t at, Error *error) {
  return OneSample(VEXMOOR_PG_SAMPLE "AND time >= $2 ORDER BY time LIMIT 1", av, at, error);
}

std::optional<Sample> PgStore::FirstSample(std::string_view av, Error *error) {
  // No time lies below INT64_MIN, so the bound excludes nothing and the statement keeps the two
  // parameters OneSample binds.
  return OneSample(VEXMOOR_PG_SAMPLE "AND time >= $2 ORDER BY time LIMIT 1", av, INT64_MIN, error);
}

std::vector<Sample> PgStore::LatestSamples(std::string_view av, int count, Error *error) {
  // Newest first. PostgreSQL refuses a negative LIMIT, hence the clamp to 0, which gives no rows.
  return SamplesOf(m_db->Query(VEXMOOR_PG_SAMPLE "ORDER BY time DESC LIMIT $2",
                               {std::string(av), PgInt(std::max(count, 0))}, error));
}

std::vector<Name> PgStore::Names(std::string_view av, Error *error) {
  std::vector<Name> names;
  std::optional<PgRows> rows = m_db->Query(
      "SELECT time, title, uploader FROM name WHERE video = (SELECT id FROM video WHERE av = $1) "
      "ORDER BY time",
      {std::string(av)}, error);
  for (int r = 0; rows && r < rows->Count(); ++r)
    names.push_back({rows->Int(r, 0), rows->Text(r, 1), rows->Text(r, 2)});
  return names;
}

std::int64_t PgStore::SampleCount(Error *error) {
  std::optional<PgRows> rows = m_db->Query("SELECT count(*) FROM sample", {}, error);
  return rows && rows->Count() == 1 ? rows->Int(0, 0) : 0;
}

#undef VEXMOOR_PG_SAMPLE

} // namespace vexmoor::history
