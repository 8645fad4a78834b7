#pragma once

// The store of every figure the program has seen: one SQLite file beside the
// watch list. Texts here are UTF-8 (what the sqlite3 tool shows); times are
// UTC seconds since 1970. Reads and writes that fail say so in an Error
// out-parameter (when given); an empty result with no error is no history.

#include "history/sqlite_db.h"
#include "platform/clock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexmoor::history {

class SampleCache;

/// Plays, danmaku, comments, favourites, coins, likes, shares (the order of
/// the site's figures); nullopt for a hidden or missing figure. The first
/// kTableFigureCount are the table's columns.
inline constexpr int kFigureCount = 7;
inline constexpr int kTableFigureCount = 5;
using Figures = std::array<std::optional<std::int64_t>, kFigureCount>;

/// Column names of the figures, in order, as in the file and the CSV.
inline constexpr const char *kFigureNames[kFigureCount] = {
    "plays", "danmaku", "comments", "favourites", "coins", "likes", "shares"};

/// A figure as the table shows it: plain ASCII digits (at most 18) give
/// their value, anything else ("--", "1.2万", empty) nothing.
std::optional<std::int64_t> ParseFigure(std::string_view text);

/// What one query of a video yielded.
struct Observation {
  std::string av;
  std::int64_t time = 0;
  Figures figures;
  std::string title;    ///< UTF-8
  std::string uploader; ///< UTF-8
};

/// One kept sample: the figures first seen at `time` and seen unchanged
/// until `lastSeen`.
struct Sample {
  std::int64_t time = 0;
  std::int64_t lastSeen = 0;
  Figures figures;
};

/// A title and uploader, recorded at `time` when they changed.
struct Name {
  std::int64_t time = 0;
  std::string title;
  std::string uploader;
};

/// A figure of a video passing a mark, to be told once, ever.
struct Milestone {
  std::string av;
  int figure = 0; ///< index into Figures
  std::int64_t mark = 0;
  std::int64_t time = 0; ///< of the sample that passed it
};

/// The latest schema version this program writes.
inline constexpr int kSchemaVersion = 3;

/// File name of the store, in the watch list's directory.
inline constexpr const char *kHistoryFileName = "vexmoor-history.sqlite3";

/// What the program records and reads, whichever store keeps it: the SQLite
/// file beside one person's list (Store) or a team's PostgreSQL database
/// (PgStore). The calls mean what Store's say.
class FigureStore {
public:
  virtual ~FigureStore() = default;

  virtual bool Begin(Error *error = nullptr) = 0;
  /// Told after Begin that `count` records follow: a store may read what it
  /// needs for many at once.
  virtual void WillRecord(std::size_t count) { (void)count; }
  virtual bool Commit(Error *error = nullptr) = 0;
  virtual void Rollback() = 0;
  virtual bool Record(const Observation &observation, Error *error = nullptr,
                      std::vector<Milestone> *crossed = nullptr) = 0;
  virtual std::vector<std::int64_t> ToldMilestones(std::string_view av, int figure,
                                                   Error *error = nullptr) = 0;

  virtual std::vector<std::string> Videos(Error *error = nullptr) = 0;
  virtual std::vector<Sample> Samples(std::string_view av, std::int64_t from = INT64_MIN,
                                      std::int64_t to = INT64_MAX, Error *error = nullptr) = 0;
  virtual bool ForEachFigure(std::string_view av, int figure, std::int64_t from, std::int64_t to,
                             const std::function<void(std::int64_t, std::int64_t)> &each,
                             Error *error = nullptr) = 0;
  virtual std::optional<Sample> SampleAt(std::string_view av, std::int64_t at,
                                         Error *error = nullptr) = 0;
  virtual std::optional<Sample> SampleFrom(std::string_view av, std::int64_t at,
                                           Error *error = nullptr) = 0;
  virtual std::optional<Sample> FirstSample(std::string_view av, Error *error = nullptr) = 0;
  virtual std::vector<Sample> LatestSamples(std::string_view av, int count,
                                            Error *error = nullptr) = 0;
  virtual std::vector<Name> Names(std::string_view av, Error *error = nullptr) = 0;
  virtual std::int64_t SampleCount(Error *error = nullptr) = 0;

  virtual bool ThinStep(std::int64_t now, Error *error = nullptr) = 0;
  virtual bool Fold(Error *error = nullptr) = 0;

  /// Several reads seen as of one moment, until EndReads; false when the
  /// store cannot give that (the reads then go on one by one).
  virtual bool BeginReads() = 0;
  virtual void EndReads() = 0;
  /// A second connection to the same store, for a reader that must not wait
  /// for this one's writes (the chart); null, with the error, when it cannot.
  virtual std::unique_ptr<FigureStore> OpenReader(const Clock &clock, Error *error) = 0;
  /// Where the store is, for messages: a file's path, or a server's address
  /// without its password.
  virtual std::string Where() const = 0;
  /// How long a write waits for another program's; nothing where the store
  /// has no such wait.
  virtual void SetBusyTimeout(int ms) { (void)ms; }
};

struct StoreOptions {
  /// Long enough for another copy of the program to finish a refresh, short
  /// enough that a file locked by some other program costs little.
  int busyTimeoutMs = 2000;
  /// The same at the start, and for a write that no refresh comes after: a
  /// store that does not open costs the whole run its history, figures not
  /// written then are lost, and another copy's checkpoint holds writers back
  /// for as long as a busy disk takes to sync.
  int openTimeoutMs = 10000;
  /// A commit followed by this long without another one truncates the log.
  int idleCheckpointMs = 10000;

  /// For a run that queries once and ends: its one write has no next
  /// refresh to wait for.
  static StoreOptions ForOneRound() {
    StoreOptions options;
    options.busyTimeoutMs = options.openTimeoutMs;
    return options;
  }
};

class Store final : public FigureStore {
public:
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  /// Opens or creates the store at `path` and brings its schema up to date.
  /// A file that is not a database or is corrupt is renamed aside (its name
  /// + ".broken-" + UTC time from `clock`) and a new one made; `notice` then
  /// says so. Null, with the error, when the file cannot be opened or
  /// written (kLocked, kReadOnly, kNewerSchema, kBroken when it could not be
  /// moved aside, kOther); the message names the file.
  static std::unique_ptr<Store> Open(const std::string &path, const Clock &clock, Error *error,
                                     std::string *notice = nullptr,
                                     const StoreOptions &options = {});

  /// Starts a write transaction (waits for another writer up to the busy
  /// time-out).
  bool Begin(Error *error = nullptr) override;
  void WillRecord(std::size_t count) override;
  /// Ends it; a failed commit rolls back.
  bool Commit(Error *error = nullptr) override;
  void Rollback() override;

  /// Starts a read transaction (one snapshot for every read until EndRead)
  /// in which SampleAt, SampleFrom, FirstSample and LatestSamples answer
  /// from the samples this connection read or wrote before, when it has
  /// them: a round reads the same few places of each video every time. False
  /// when it could not start (the reads then go to the file one by one).
  bool BeginRead(Error *error = nullptr);
  /// Ends the read transaction BeginRead started; nothing without one.
  void EndRead();

  /// Records one observation inside a transaction: a new sample, or, when
  /// the figures, title and uploader equal the previous sample's, only that
  /// sample's last-seen time moves. Milestones it passes go to `crossed`.
  bool Record(const Observation &observation, Error *error = nullptr,
              std::vector<Milestone> *crossed = nullptr) override;
  /// Records one observation in a transaction of its own.
  bool RecordOne(const Observation &observation, Error *error = nullptr);

  /// Inside a transaction: the milestones of `av` (plays 1万 to 1000万,
  /// favourites and coins 1万 and 10万) that `after` has reached and that
  /// were never told, each kept as told from now on. Only those that
  /// `before` had not reached are returned: a video first seen (no
  /// `before`, or a figure hidden before) already past a mark tells nothing.
  std::vector<Milestone> MilestonesCrossed(std::string_view av,
                                           const std::optional<Figures> &before,
                                           const Figures &after, std::int64_t time,
                                           Error *error = nullptr);
  /// The marks of one figure of `av` kept as told, lowest first.
  std::vector<std::int64_t> ToldMilestones(std::string_view av, int figure,
                                           Error *error = nullptr) override;

  /// The AV texts of every recorded video, in the order first recorded.
  std::vector<std::string> Videos(Error *error = nullptr) override;
  /// A video's samples with from <= time < to, oldest first.
  std::vector<Sample> Samples(std::string_view av, std::int64_t from = INT64_MIN,
                              std::int64_t to = INT64_MAX, Error *error = nullptr) override;
  /// Calls `each` with the time and value of one figure of every sample
  /// with from <= time <= to that shows it, oldest first.
  bool ForEachFigure(std::string_view av, int figure, std::int64_t from, std::int64_t to,
                     const std::function<void(std::int64_t, std::int64_t)> &each,
                     Error *error = nullptr) override;
  /// The latest sample with time <= at; nullopt when there is none.
  std::optional<Sample> SampleAt(std::string_view av, std::int64_t at,
                                 Error *error = nullptr) override;
  /// The earliest sample with time >= at; nullopt when there is none.
  std::optional<Sample> SampleFrom(std::string_view av, std::int64_t at,
                                   Error *error = nullptr) override;
  std::optional<Sample> FirstSample(std::string_view av, Error *error = nullptr) override;
  /// The latest `count` samples, newest first (fewer when fewer are kept).
  std::vector<Sample> LatestSamples(std::string_view av, int count,
                                    Error *error = nullptr) override;
  /// Every recorded name of a video, oldest first.
  std::vector<Name> Names(std::string_view av, Error *error = nullptr) override;
  /// Number of kept samples (all videos).
  std::int64_t SampleCount(Error *error = nullptr) override;

  /// One slice of thinning, short enough to run between two window events:
  /// samples older than 7 days keep the last of each UTC hour, older than
  /// 90 days the last of each UTC day; a video's first sample always stays.
  /// True while more work remains for `now`.
  bool ThinStep(std::int64_t now, Error *error = nullptr) override;

  /// Moves the recent samples of the next few videos (all but each video's
  /// latest) into the folded table, in a transaction of its own; going round
  /// the videos, call once after each refresh. Recording touches only the
  /// small table of recent samples, so that a refresh writes few pages.
  bool Fold(Error *error = nullptr) override;

  /// Returns once the log has been copied back as far as the last commit
  /// (or the copy could not be made for now, as when another program reads).
  void WaitForCheckpoints();

  Database &database() { return *m_db; }
  const std::string &path() const { return m_db->path(); }

  bool BeginReads() override { return BeginRead(); }
  void EndReads() override { EndRead(); }
  std::unique_ptr<FigureStore> OpenReader(const Clock &clock, Error *error) override {
    return Open(path(), clock, error);
  }
  std::string Where() const override { return m_db->path(); }
  void SetBusyTimeout(int ms) override { m_db->SetBusyTimeout(ms); }

private:
  Store(std::unique_ptr<Database> db, const StoreOptions &options);
  bool Prepare(Error *error);
  std::optional<std::int64_t> VideoId(std::string_view av, bool create, Error *error);
  struct Last;
  Last *LastOf(std::int64_t id, Error *error);
  /// Every video's id and last name, sample and told milestones, read in a
  /// few passes (room made for `expected` of them); false, with nothing
  /// kept, when a read fails.
  bool ReadAllLast(std::size_t expected);
  std::vector<Milestone> Crossed(std::int64_t id, std::string_view av, Last &last,
                                 const std::optional<Figures> &before, const Figures &after,
                                 std::int64_t time, Error *error);
  /// The first sample of a video at `at` from either of a pair of reads
  /// (folded, recent), the recent one first when `foldedLast`.
  std::optional<Sample> FirstFound(std::string_view av, std::int64_t at, Statement (&tables)[2],
                                   bool foldedLast, Error *error);
  std::optional<Sample> FirstFoundOf(std::int64_t id, std::int64_t at, Statement (&tables)[2],
                                     bool foldedLast, Error *error);
  /// SampleAt (or, `from`, SampleFrom) inside BeginRead: from the cache, or
  /// read with the samples after it, which the cache then keeps.
  std::optional<Sample> CachedSample(std::int64_t id, std::int64_t at, bool from, Error *error);
  std::vector<Sample> LatestOf(std::int64_t id, int count, Error *error);
  /// Whether the data version moved since last seen (another connection wrote).
  bool OthersWrote();
  bool FoldStep(std::int64_t &cursor, Error *error);
  /// Writes the samples Record has gathered: when they make a statement's
  /// worth, before a gathered video's sample is touched, and at Commit.
  bool WriteGathered(Error *error);
  bool Gathered(std::int64_t id) const;
  bool ThinLevel(std::int64_t cutoff, std::int64_t bucket, std::int64_t slice, bool daily,
                 bool &didWork, Error *error);

  std::unique_ptr<Database> m_db;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>()(text);
    }
  };
  // Ids never change once given: entries are never removed.
  std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>> m_ids;
  const std::pair<const std::string, std::int64_t> *m_lastId = nullptr; // the last found of m_ids
  std::unordered_map<std::int64_t, std::unique_ptr<Last>> m_last;
  bool m_allLast = false; // m_last holds every video's (cleared with it)
  std::int64_t m_dataVersion = -1;
  static constexpr int kFoldVideos = 100;
  std::int64_t m_foldCursor = 0; // videos with an id up to this were folded last round
  std::int64_t m_thinCursor = 0;
  bool m_thinFolded = false;
  struct Statements;
  std::unique_ptr<Statements> m_st;
  std::unique_ptr<SampleCache> m_cache;
  bool m_reading = false;
  // New samples of this transaction not yet written: a round's are written
  // many to a statement.
  static constexpr std::size_t kSamplesAStatement = 32;
  std::vector<std::pair<std::int64_t, Sample>> m_gathered;
  class Checkpointer;
  std::unique_ptr<Checkpointer> m_checkpointer;
};

} // namespace vexmoor::history
