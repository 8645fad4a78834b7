// Reading the store. Every folded sample is older than every recent one, so
// a read in time order takes the folded table first.

#include "history/store_internal.h"

#include <array>

namespace vexmoor::history {

namespace {

// An unknown video is no error: it has no history.
bool Known(const std::optional<std::int64_t> &id, const Error &why, Error *error) {
  // Passes a failed lookup on to the caller; an id that is merely absent leaves the error
  // untouched.
  if (why)
    Fail(error, why);
  return id.has_value();
}

} // namespace

std::vector<std::string> Store::Videos(Error *error) {
  std::vector<std::string> avs;
  Statement::Use use(m_st->videos);
  while (use.Next(error))
    avs.push_back(use.ColumnText(0));
  return avs;
}

// Takes from <= time < to, oldest first. A failure in either table returns an empty list, not the
// part already read.
std::vector<Sample> Store::Samples(std::string_view av, std::int64_t from, std::int64_t to,
                                   Error *error) {
  std::vector<Sample> samples;
  Error lookup;
  const auto id = VideoId(av, false, &lookup);
  if (!Known(id, lookup, error))
    return samples;
  for (Statement &st : m_st->samples) {
    // Next returns false both at the end and on a failure, and the caller's error may be null, so
    // a local one tells the two apart.
    Error why;
    Statement::Use use(st);
    use.Int(1, *id).Int(2, from).Int(3, to);
    while (use.Next(&why))
      samples.push_back(ReadSample(use));
    if (why) {
      Fail(error, why);
      return {};
    }
  }
  return samples;
}

// Unlike Samples, this includes a sample exactly at `to`. Samples without the figure are skipped,
// and an unknown video or figure number succeeds with no calls. On a failure `each` may already
// have been called for earlier rows.
bool Store::ForEachFigure(std::string_view av, int figure, std::int64_t from, std::int64_t to,
                          const std::function<void(std::int64_t, std::int64_t)> &each,
                          Error *error) {
  static constexpr const char *kTables[] = {"sample", "recent"};
  if (figure < 0 || figure >= kFigureCount)
    return true;
  Error why;
  const auto id = VideoId(av, false, &why);
  if (!id)
    return !why || Fail(error, why);
  for (int t = 0; t < 2; ++t) {
    // Prepared on first use and then kept, one for each table and figure, because a bound
    // parameter cannot stand for a column name.
    Statement &st = m_st->figure[t][figure];
    if (!st.valid()) {
      // Only the two columns asked for: a year of samples is read in one pass.
      const std::string column = kFigureNames[figure];
      st = m_db->Prepare("SELECT time, " + column + " FROM " + kTables[t] +
                             " WHERE video = ?1 AND time >= ?2 AND time <= ?3 AND " + column +
                             " IS NOT NULL ORDER BY time",
                         error);
      if (!st.valid())
        return false;
    }
    Statement::Use use(st);
    use.Int(1, *id).Int(2, from).Int(3, to);
    while (use.Next(&why))
      each(use.ColumnInt(0), use.ColumnInt(1));
    if (why)
      return Fail(error, why);
  }
  return true;
}

// Reads do not nest: a second call before EndRead returns false. While m_reading is set, the
// sample look-ups below go through the cache.
bool Store::BeginRead(Error *error) {
  if (m_reading || !m_db->Exec("BEGIN", error))
    return false;
  // The pragma starts the snapshot, so what it tells holds for every read after it.
  OthersWrote();
  m_reading = true;
  return true;
}

void Store::EndRead() {
  if (!m_reading)
    return;
  m_reading = false;
  // SQLite can roll a transaction back by itself after some errors, and a COMMIT would then fail.
  if (m_db->InTransaction())
    m_db->Exec("COMMIT");
}

std::optional<Sample> Store::SampleAt(std::string_view av, std::int64_t at, Error *error) {
  if (m_reading) {
    Error lookup;
    const auto id = VideoId(av, false, &lookup);
    return Known(id, lookup, error) ? CachedSample(*id, at, false, error) : std::nullopt;
  }
  // The newest sample up to `at` is wanted, so the recent table is asked first and the folded one
  // only when it has none.
  return FirstFound(av, at, m_st->sampleAt, true, error);
}

std::optional<Sample> Store::SampleFrom(std::string_view av, std::int64_t at, Error *error) {
  if (m_reading) {
    Error lookup;
    const auto id = VideoId(av, false, &lookup);
    return Known(id, lookup, error) ? CachedSample(*id, at, true, error) : std::nullopt;
  }
  return FirstFound(av, at, m_st->sampleFrom, false, error);
}

// Answers from the cache, filling it first where it does not know enough. `from` picks the first
// sample at or after `at`; otherwise it is the last at or before it.
std::optional<Sample> Store::CachedSample(std::int64_t id, std::int64_t at, bool from,
                                          Error *error) {
  auto known = [&] { return from ? m_cache->From(id, at) : m_cache->At(id, at); };
  Error why;
  if (!m_cache->KnowsFirst(id)) {
    // No time is below INT64_MIN, so this finds the video's oldest sample, or none, which is
    // remembered too.
    const std::optional<Sample> first = FirstFoundOf(id, INT64_MIN, m_st->sampleFrom, false, &why);
    if (why) {
      Fail(error, why);
      return std::nullopt;
    }
    m_cache->SetFirst(id, first);
  }
  if (const SampleCache::Answer answer = known())
    return *answer;
  // Not known: the sample in force at `at` (there is one: `at` is past the
  // first) and the few after it, which the next rounds will read.
  std::optional<Sample> anchor = FirstFoundOf(id, at, m_st->sampleAt, true, &why);
  if (!anchor) {
    Fail(error, why ? why : Error{ErrorKind::kOther, "a sample went missing"});
    return std::nullopt;
  }
  // The run grows oldest first, each query starting after the last sample taken. If the anchor and
  // two folded samples are in, the recent table is asked for kRunLength - 3 more. An anchor from
  // the recent table gets nothing from the folded one, whose samples are all older.
  std::vector<Sample> run{*anchor};
  for (Statement &st : m_st->after) {
    const int wanted = SampleCache::kRunLength - int(run.size());
    if (wanted <= 0)
      break;
    Statement::Use use(st);
    use.Int(1, id).Int(2, run.back().time).Int(3, wanted);
    while (use.Next(&why))
      run.push_back(ReadSample(use));
    if (why) {
      Fail(error, why);
      return std::nullopt;
    }
  }
  // A run that falls short means both tables ran out, so it reaches the newest sample. This is
  // worked out before the run is moved away.
  const bool toEnd = int(run.size()) < SampleCache::kRunLength;
  m_cache->AddRun(id, std::move(run), toEnd);
  if (const SampleCache::Answer answer = known())
    return *answer;
  return std::nullopt;
}

std::optional<Sample> Store::FirstFound(std::string_view av, std::int64_t at,
                                        Statement (&tables)[2], bool foldedLast, Error *error) {
  Error lookup;
  const auto id = VideoId(av, false, &lookup);
  if (!Known(id, lookup, error))
    return std::nullopt;
  return FirstFoundOf(*id, at, tables, foldedLast, error);
}

// With folded samples at 100 and 200 and recent ones at 300 and 400, SampleAt(250) finds nothing
// in recent and takes 200 from folded, while SampleFrom(250) finds nothing in folded and takes 300
// from recent.
std::optional<Sample> Store::FirstFoundOf(std::int64_t id, std::int64_t at, Statement (&tables)[2],
                                          bool foldedLast, Error *error) {
  for (int t : foldedLast ? std::array{1, 0} : std::array{0, 1}) {
    Statement::Use use(tables[t]);
    use.Int(1, id).Int(2, at);
    Error why;
    if (use.Next(&why))
      return ReadSample(use);
    // Stops here, since the other table's answer could be the wrong sample.
    if (why) {
      Fail(error, why);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Sample> Store::FirstSample(std::string_view av, Error *error) {
  return SampleFrom(av, INT64_MIN, error);
}

// Gives the newest first. Inside a read, what the tables return is also kept in the cache for
// later look-ups.
std::vector<Sample> Store::LatestSamples(std::string_view av, int count, Error *error) {
  Error lookup;
  const auto id = VideoId(av, false, &lookup);
  if (!Known(id, lookup, error))
    return {};
  if (!m_reading)
    return LatestOf(*id, count, error);
  if (auto known = m_cache->Latest(*id, count))
    return std::move(*known);
  Error why;
  std::vector<Sample> latest = LatestOf(*id, std::max(count, 2), &why);
  if (why) {
    Fail(error, why);
    return {};
  }
  // Fewer rows than asked for means these are all the video has, so the last is its oldest: a
  // count of 1 asks for two, and a single row back is the first sample as well.
  if (!m_cache->KnowsFirst(*id) && latest.size() < std::size_t(std::max(count, 2)))
    m_cache->SetFirst(*id, latest.empty() ? std::nullopt : std::optional(latest.back()));
  // Cached runs are oldest first, so the order is reversed; the run ends at the newest sample.
  if (!latest.empty())
    m_cache->AddRun(*id, std::vector<Sample>(latest.rbegin(), latest.rend()), true);
  if (int(latest.size()) > count)
    latest.resize(std::size_t(std::max(count, 0)));
  return latest;
}

// Recent samples come first, then folded ones fill what is left: for a count of 5 with two recent,
// the folded table is asked for three.
std::vector<Sample> Store::LatestOf(std::int64_t id, int count, Error *error) {
  std::vector<Sample> samples;
  for (int t : {1, 0}) {
    Statement::Use use(m_st->latest[t]);
    use.Int(1, id).Int(2, count - int(samples.size()));
    Error why;
    // SQLite takes a negative LIMIT as no limit, so the size test is what keeps a negative count
    // from reading rows.
    while (int(samples.size()) < count && use.Next(&why))
      samples.push_back(ReadSample(use));
    if (why) {
      Fail(error, why);
      return {};
    }
  }
  return samples;
}

std::vector<Name> Store::Names(std::string_view av, Error *error) {
  std::vector<Name> names;
  Error lookup;
  const auto id = VideoId(av, false, &lookup);
  if (!Known(id, lookup, error))
    return names;
  Statement::Use use(m_st->names);
  use.Int(1, *id);
  while (use.Next(error))
    names.push_back({use.ColumnInt(0), use.ColumnText(1), use.ColumnText(2)});
  return names;
}

// Folding copies a sample to one table and deletes it from the other, so the sum counts it once.
std::int64_t Store::SampleCount(Error *error) {
  std::int64_t total = 0;
  for (Statement &st : m_st->count) {
    Statement::Use use(st);
    if (use.Next(error))
      total += use.ColumnInt(0);
  }
  return total;
}

} // namespace vexmoor::history
