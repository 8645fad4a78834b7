#pragma once

// The store of every figure the program has seen: one SQLite file beside the
// watch list. Texts here are UTF-8 (what the sqlite3 tool shows); times are
// UTC seconds since 1970.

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

struct sqlite3;
struct sqlite3_stmt;

namespace vexmoor::history {

/// Plays, danmaku, comments, favourites, coins; nullopt for a hidden figure.
inline constexpr int kFigureCount = 5;
using Figures = std::array<std::optional<std::int64_t>, kFigureCount>;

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

/// The latest schema version this program writes.
inline constexpr int kSchemaVersion = 1;

/// File name of the store, in the watch list's directory.
inline constexpr const char *kHistoryFileName = "vexmoor-history.sqlite3";

class Store {
public:
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  /// Opens or creates the store at `path` and brings its schema up to date.
  /// A file that is not a database or is corrupt is renamed aside (its name
  /// + ".broken-" + UTC time) and a new one made; `notice` then says so.
  /// Null, with one line in `error`, when the file cannot be opened or
  /// written (locked, read-only, made by a newer version, ...).
  static std::unique_ptr<Store> Open(const std::string &path, std::string *error,
                                     std::string *notice = nullptr);

  /// Starts a write transaction (waits for another writer up to the busy
  /// time-out). False, with a reason, when that fails.
  bool Begin(std::string *error = nullptr);
  bool Commit(std::string *error = nullptr);
  void Rollback();

  /// Records one observation inside a transaction: a new sample, or, when
  /// the figures, title and uploader equal the previous sample's, only that
  /// sample's last-seen time moves. False, with a reason, on a failed write.
  bool Record(const Observation &observation, std::string *error = nullptr);

  /// Records one observation in a transaction of its own.
  bool RecordOne(const Observation &observation, std::string *error = nullptr);

  /// The AV texts of every recorded video, in the order first recorded.
  std::vector<std::string> Videos();
  /// A video's samples with from <= time < to, oldest first.
  std::vector<Sample> Samples(std::string_view av, std::int64_t from = INT64_MIN,
                              std::int64_t to = INT64_MAX);
  /// Calls `each` with the time and value of one figure (0 plays ... 4 coins)
  /// of every sample with from <= time <= to that shows it, oldest first.
  void ForEachFigure(std::string_view av, int figure, std::int64_t from, std::int64_t to,
                     const std::function<void(std::int64_t, std::int64_t)> &each);
  /// The latest sample with time <= at; nullopt when there is none.
  std::optional<Sample> SampleAt(std::string_view av, std::int64_t at);
  std::optional<Sample> FirstSample(std::string_view av);
  /// The latest two samples, newest first (fewer when fewer are kept).
  std::vector<Sample> LatestSamples(std::string_view av, int count);
  /// Every recorded name of a video, oldest first.
  std::vector<Name> Names(std::string_view av);

  /// One slice of thinning, short enough to run between two window events:
  /// samples older than 7 days keep the last of each UTC hour, older than
  /// 90 days the last of each UTC day; a video's first sample always stays.
  /// True while more work remains for `now`.
  bool ThinStep(std::int64_t now, std::string *error = nullptr);

  /// Moves the recent samples of the next few videos (all but each video's
  /// latest) into the folded table, in a transaction of its own; going round
  /// the videos, call once after each refresh. Recording touches only the
  /// small table of recent samples, so that a refresh writes few pages.
  bool Fold(std::string *error = nullptr);

  /// Number of kept samples (all videos).
  std::int64_t SampleCount();

  sqlite3 *db() const { return m_db; }

private:
  explicit Store(sqlite3 *db);
  bool Prepare();
  std::optional<std::int64_t> VideoId(std::string_view av, bool create, std::string *error);
  bool FoldStep(std::int64_t &cursor, std::string *error);
  bool ThinLevel(std::int64_t cutoff, std::int64_t bucket, std::int64_t slice, bool daily,
                 bool &didWork, std::string *error);

  sqlite3 *m_db = nullptr;
  std::unordered_map<std::string, std::int64_t> m_ids;
  // Each video's last name and sample as this connection last saw them.
  struct Last {
    std::optional<std::pair<std::string, std::string>> name;
    std::optional<Sample> sample;
  };
  std::unordered_map<std::int64_t, Last> m_last;
  std::int64_t m_dataVersion = -1;
  static constexpr int kFoldVideos = 100;
  std::int64_t m_foldCursor = 0; // videos with an id up to this were folded last round
  std::int64_t m_thinCursor = 0;
  bool m_thinFolded = false;
  struct Statements;
  std::unique_ptr<Statements> m_st;
  class Checkpointer;
  std::unique_ptr<Checkpointer> m_checkpointer;
};

/// Seconds since 1970 (UTC), from the clock seam.
std::int64_t Now();
/// Test seam: Now() returns this (0 restores the system clock).
void SetNowForTests(std::int64_t seconds);

} // namespace vexmoor::history
