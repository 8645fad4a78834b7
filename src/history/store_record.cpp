// Recording: transactions, samples, names, milestones and folding.

#include "history/milestones.h"
#include "history/store_internal.h"

#include <algorithm>

namespace vexmoor::history {

// BEGIN IMMEDIATE takes SQLite's write lock at once, so no other connection can commit between the
// check in OthersWrote and the end of this transaction. What Record finds in m_last therefore
// stays current until Commit or Rollback.
bool Store::Begin(Error *error) {
  if (!m_db->Exec("BEGIN IMMEDIATE", error))
    return false;
  OthersWrote();
  return true;
}

bool Store::OthersWrote() {
  // Another connection's commit moves the data version: what we remember of
  // each video's last sample, and the samples read, may then be out of date.
  Statement::Use version(m_st->dataVersion);
  // A version that cannot be read becomes -1, which counts as moved even if the remembered one is
  // -1 too: in doubt, the memory is dropped.
  const std::int64_t now = version.Next() ? version.ColumnInt(0) : -1;
  const bool moved = now != m_dataVersion || now < 0;
  if (moved) {
    m_last.clear();
    m_allLast = false;
    m_cache->Clear();
  }
  m_dataVersion = now;
  return moved;
}

bool Store::Commit(Error *error) {
  // Samples still gathered in memory belong to this transaction, so they must be inserted before
  // COMMIT. Either failure goes through Rollback here, so a caller that gets false need not roll
  // back itself.
  if (!WriteGathered(error)) {
    Rollback();
    return false;
  }
  if (m_db->Exec("COMMIT", error)) {
    m_checkpointer->Poke();
    return true;
  }
  Rollback();
  return false;
}

// Record updates m_last and the cache before anything is committed, so both may describe rows that
// this undoes. They are emptied along with the samples not yet written.
void Store::Rollback() {
  m_gathered.clear();
  m_last.clear();
  m_allLast = false;
  m_cache->Clear();
  // SQLite ends a transaction by itself on some errors, such as a full disk, and a ROLLBACK would
  // then fail.
  if (m_db->InTransaction())
    m_db->Exec("ROLLBACK");
}

void Store::WaitForCheckpoints() { m_checkpointer->Settle(); }

// Looks at the last id used, then in m_ids, then in the table. Without `create`, an unknown video
// gives nullopt and no error; only the error tells that apart from a failed read.
std::optional<std::int64_t> Store::VideoId(std::string_view av, bool create, Error *error) {
  // A video's growth reads it a dozen times in a row.
  if (m_lastId != nullptr && av == m_lastId->first)
    return m_lastId->second;
  if (auto it = m_ids.find(av); it != m_ids.end()) {
    // This points into m_ids, so it relies on entries staying in place while others are added.
    m_lastId = &*it;
    return it->second;
  }
  // The first pass looks the video up and, if allowed, inserts it; the second reads the id the new
  // row was given. The inner scope finishes with the select before the insert runs.
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      Statement::Use select(m_st->selectId);
      select.Text(1, av);
      if (select.Next(error)) {
        const std::int64_t id = select.ColumnInt(0);
        m_ids.emplace(std::string(av), id);
        return id;
      }
      if (error != nullptr && *error)
        return std::nullopt;
    }
    if (!create || attempt == 1)
      break;
    Statement::Use insert(m_st->insertVideo);
    insert.Text(1, av);
    if (!insert.Done(error))
      return std::nullopt;
  }
  return std::nullopt;
}

void Store::WillRecord(std::size_t count) {
  // A round of many rows not yet read by this connection: four passes over
  // small tables cost less than three look-ups for each row.
  constexpr std::size_t kReadAllFrom = 64;
  // For a round of 100 rows everything is read if fewer than 50 videos are remembered. A failed
  // read is ignored, since LastOf loads whatever is absent from m_last.
  if (count >= kReadAllFrom && !m_allLast && m_last.size() < count / 2)
    ReadAllLast(count);
}

// Fills local tables in four scans and merges them only when all have succeeded, so a failure
// half-way leaves m_ids and m_last untouched.
bool Store::ReadAllLast(std::size_t expected) {
  std::vector<std::pair<std::string, std::int64_t>> ids;
  std::unordered_map<std::int64_t, std::unique_ptr<Last>> last;
  ids.reserve(expected);
  last.reserve(expected);
  Error why;
  {
    Statement::Use use(m_st->allIds);
    while (use.Next(&why)) {
      ids.emplace_back(use.ColumnText(1), use.ColumnInt(0));
      // The set of told milestones exists from the start, even if it stays empty: Crossed takes an
      // unset one to mean "not read yet" and would query for each video.
      last.emplace(use.ColumnInt(0), std::make_unique<Last>()).first->second->told.emplace();
    }
  }
  auto of = [&](std::int64_t id) {
    const auto found = last.find(id);
    return found == last.end() ? nullptr : found->second.get();
  };
  if (!why) {
    Statement::Use use(m_st->allNames);
    while (use.Next(&why))
      if (Last *l = of(use.ColumnInt(0)))
        l->name = std::pair(use.ColumnText(2), use.ColumnText(3));
  }
  if (!why) {
    Statement::Use use(m_st->allLast);
    while (use.Next(&why))
      if (Last *l = of(use.ColumnInt(0))) {
        Sample sample;
        sample.time = use.ColumnInt(1);
        sample.lastSeen = use.ColumnInt(2);
        for (int i = 0; i < kFigureCount; ++i)
          sample.figures[i] = use.ColumnFigure(3 + i);
        l->sample = sample;
      }
  }
  if (!why) {
    Statement::Use use(m_st->allTold);
    while (use.Next(&why))
      if (Last *l = of(use.ColumnInt(0)))
        l->told->emplace(int(use.ColumnInt(1)), use.ColumnInt(2));
  }
  if (why)
    return false; // each row then reads its own, as it would have
  m_ids.reserve(m_ids.size() + ids.size());
  for (auto &[av, id] : ids)
    m_ids.emplace(std::move(av), id);
  // What this connection knows already stays: it is the same, or newer.
  m_last.reserve(m_last.size() + last.size());
  for (auto &[id, l] : last)
    m_last.emplace(id, std::move(l));
  m_allLast = true;
  return true;
}

// The result belongs to m_last and is valid until that is cleared by Rollback or OthersWrote. A
// video without name or sample still gets an entry, with those fields unset; a failed read leaves
// none, so the next call tries again.
Store::Last *Store::LastOf(std::int64_t id, Error *error) {
  if (auto cached = m_last.find(id); cached != m_last.end())
    return cached->second.get();
  auto last = std::make_unique<Last>();
  Error why;
  {
    Statement::Use name(m_st->selectName);
    name.Int(1, id);
    if (name.Next(&why))
      last->name = std::pair(name.ColumnText(0), name.ColumnText(1));
    else if (why) {
      Fail(error, why);
      return nullptr;
    }
  }
  Statement::Use sample(m_st->selectLast);
  sample.Int(1, id);
  if (sample.Next(&why))
    last->sample = ReadSample(sample);
  else if (why) {
    Fail(error, why);
    return nullptr;
  }
  return m_last.emplace(id, std::move(last)).first->second.get();
}

// Needs an open transaction, and after false the caller must roll back, because m_last may already
// be ahead of the tables. A repeated reading only extends the latest sample; anything else becomes
// a new sample, gathered for a later insert.
bool Store::Record(const Observation &o, Error *error, std::vector<Milestone> *crossed) {
  Error why;
  const auto id = VideoId(o.av, true, &why);
  if (!id)
    return Fail(error, why ? why : Error{ErrorKind::kOther, "no id for the video"});
  Last *last = LastOf(*id, error);
  if (last == nullptr)
    return false;
  const bool nameChanged =
      !last->name || last->name->first != o.title || last->name->second != o.uploader;
  if (nameChanged) {
    Statement::Use insert(m_st->insertName);
    insert.Int(1, *id).Int(2, o.time).Text(3, o.title).Text(4, o.uploader);
    if (!insert.Done(error))
      return false;
    last->name = std::pair(o.title, o.uploader);
  }
  // A copy, because last->sample is overwritten below while the old figures are still needed for
  // the milestones.
  const std::optional<Sample> previous = last->sample;
  if (previous && !nameChanged && previous->figures == o.figures && o.time >= previous->time) {
    // The sample to extend may still be waiting in m_gathered, where the update would find no row,
    // so it is written first.
    if (Gathered(*id) && !WriteGathered(error))
      return false;
    Statement::Use touch(m_st->touch);
    touch.Int(1, *id).Int(2, previous->time).Int(3, o.time);
    if (!touch.Done(error))
      return false;
    last->sample->lastSeen = std::max(last->sample->lastSeen, o.time);
    m_cache->Touched(*id, previous->time, o.time);
    return true;
  }
  // A video's times only increase: a reading older than the latest kept one
  // (another copy of the program recorded in between, or the clock went
  // back) is kept a second after it.
  const std::int64_t time = previous ? std::max(o.time, previous->time + 1) : o.time;
  // With a latest sample at 1000, a reading stamped 940 is stored at 1001, one stamped 1060 at
  // 1060.
  last->sample = Sample{time, time, o.figures};
  m_gathered.emplace_back(*id, *last->sample);
  // Writing as soon as the batch is full keeps m_gathered from growing past kSamplesAStatement,
  // the size WriteGathered compares against.
  if (m_gathered.size() >= kSamplesAStatement && !WriteGathered(error))
    return false;
  m_cache->Added(*id, *last->sample);
  // A sample kept only because the title or uploader changed has the old figures and can cross
  // nothing.
  if (!previous || previous->figures != o.figures) {
    const std::optional<Figures> before =
        previous ? std::optional<Figures>(previous->figures) : std::nullopt;
    why = {};
    std::vector<Milestone> passed = Crossed(*id, o.av, *last, before, o.figures, time, &why);
    if (why)
      return Fail(error, why);
    if (crossed != nullptr)
      crossed->insert(crossed->end(), passed.begin(), passed.end());
  }
  return true;
}

bool Store::Gathered(std::int64_t id) const {
  return std::any_of(m_gathered.begin(), m_gathered.end(),
                     [id](const auto &gathered) { return gathered.first == id; });
}

bool Store::WriteGathered(Error *error) {
  // A full batch goes out in one statement; a shorter one goes row by row, as the large statement
  // has a fixed number of parameters. An empty batch succeeds without touching the database.
  const std::size_t rows = m_gathered.size() == kSamplesAStatement ? kSamplesAStatement : 1;
  for (std::size_t at = 0; at < m_gathered.size(); at += rows) {
    Statement::Use insert(rows > 1 ? m_st->insertSamples : m_st->insertSample);
    for (std::size_t row = 0; row < rows; ++row) {
      const auto &[id, sample] = m_gathered[at + row];
      // Parameters count from 1 and each row takes 2 + kFigureCount of them, so row 0 starts at 1
      // and row 1 at 3 + kFigureCount. lastSeen is not bound: it still equals the time here, since
      // Record writes a sample out before extending it.
      const int p = int(row) * (2 + kFigureCount) + 1;
      insert.Int(p, id).Int(p + 1, sample.time);
      for (int i = 0; i < kFigureCount; ++i)
        insert.Figure(p + 2 + i, sample.figures[i]);
    }
    if (!insert.Done(error)) {
      m_gathered.clear();
      return false;
    }
  }
  m_gathered.clear();
  return true;
}

bool Store::RecordOne(const Observation &observation, Error *error) {
  if (!Begin(error))
    return false;
  if (!Record(observation, error)) {
    Rollback();
    return false;
  }
  return Commit(error);
}

// Stores each mark newly reached and returns those to announce. An empty result can also mean a
// failure, which only `error` shows.
std::vector<Milestone> Store::Crossed(std::int64_t id, std::string_view av, Last &last,
                                      const std::optional<Figures> &before, const Figures &after,
                                      std::int64_t time, Error *error) {
  std::vector<Milestone> told;
  if (!last.told) {
    last.told.emplace();
    Statement::Use select(m_st->selectTold);
    select.Int(1, id);
    Error why;
    while (select.Next(&why))
      last.told->emplace(int(select.ColumnInt(0)), select.ColumnInt(1));
    // A half-read set would make stored marks look new, so it is dropped and read afresh next
    // time.
    if (why) {
      last.told.reset();
      Fail(error, why);
      return told;
    }
  }
  for (const MilestoneMarks &marks : kMilestoneMarks) {
    const std::optional<std::int64_t> value = after[marks.figure];
    if (!value)
      continue;
    std::optional<std::int64_t> was;
    if (before)
      was = (*before)[marks.figure];
    for (std::int64_t mark : marks.marks) {
      if (mark == 0 || *value < mark || last.told->count({marks.figure, mark}) != 0)
        continue;
      // Going from 900 to 1200 announces a mark of 1000. A first reading of 1200 has no earlier
      // value, so the mark is stored with 0 and not returned; being in last.told, it is not
      // announced later either, even if the figure dips and climbs again.
      const bool tell = was && *was < mark;
      Statement::Use insert(m_st->insertTold);
      insert.Int(1, id).Int(2, marks.figure).Int(3, mark).Int(4, time).Int(5, tell ? 1 : 0);
      if (!insert.Done(error))
        return told;
      last.told->emplace(marks.figure, mark);
      if (tell)
        told.push_back({std::string(av), marks.figure, mark, time});
    }
  }
  return told;
}

std::vector<Milestone> Store::MilestonesCrossed(std::string_view av,
                                                const std::optional<Figures> &before,
                                                const Figures &after, std::int64_t time,
                                                Error *error) {
  Error why;
  const auto id = VideoId(av, true, &why);
  if (!id) {
    Fail(error, why ? why : Error{ErrorKind::kOther, "no id for the video"});
    return {};
  }
  Last *last = LastOf(*id, error);
  if (last == nullptr)
    return {};
  return Crossed(*id, av, *last, before, after, time, error);
}

std::vector<std::int64_t> Store::ToldMilestones(std::string_view av, int figure, Error *error) {
  std::vector<std::int64_t> marks;
  const auto id = VideoId(av, false, error);
  if (!id)
    return marks;
  Statement::Use select(m_st->selectTold);
  select.Int(1, *id);
  while (select.Next(error))
    if (select.ColumnInt(0) == figure)
      marks.push_back(select.ColumnInt(1));
  std::sort(marks.begin(), marks.end());
  return marks;
}

// Folds the next group of at most kFoldVideos videos after the cursor. A cursor of 0 on return
// means the round is complete, which ThinStep waits for before it thins.
bool Store::FoldStep(std::int64_t &cursor, Error *error) {
  std::int64_t upTo = 0;
  {
    Statement::Use pick(m_st->foldPick);
    pick.Int(1, cursor).Int(2, kFoldVideos);
    if (!pick.Next(error))
      return false;
    if (!pick.ColumnNull(0))
      upTo = pick.ColumnInt(0);
  }
  if (upTo == 0) {
    cursor = 0; // round again from the first video
    return true;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> latest;
  {
    Statement::Use pick(m_st->foldLatest);
    pick.Int(1, cursor).Int(2, upTo);
    Error why;
    while (pick.Next(&why))
      latest.emplace_back(pick.ColumnInt(0), pick.ColumnInt(1));
    if (why)
      return Fail(error, why);
  }
  for (const auto &[video, time] : latest)
    for (Statement &st : m_st->fold) {
      Statement::Use run(st);
      run.Int(1, video).Int(2, time);
      if (!run.Done(error))
        return false;
    }
  // Moved only after every statement has run, so a step that fails starts from the same videos
  // next time.
  cursor = upTo;
  return true;
}

// One group per transaction, so the write lock is released between groups. The cursor is separate
// from the one thinning uses.
bool Store::Fold(Error *error) {
  if (!Begin(error))
    return false;
  if (!FoldStep(m_foldCursor, error)) {
    Rollback();
    return false;
  }
  return Commit(error);
}

} // namespace vexmoor::history
