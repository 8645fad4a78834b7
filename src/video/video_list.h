#pragma once

// The watch list as data: one row a watched video, in the order shown. Plain
// C++ so that the refresh round, the list file, the history, --print-table
// and the table's view all read the same rows.

#include "video/query_outcome.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor {

/// What the last query of a row came to.
enum class RowState {
  kNew,          ///< not queried yet
  kFresh,        ///< the figures are the site's latest
  kUnknown,      ///< the site does not show the video: `unknownCode`, `unknownMessage`
  kNotRefreshed, ///< the last query failed: `failure`, since `failingSince`
};

struct VideoRow {
  std::uint64_t id = 0;  ///< the row's own number for the run; stays when rows move
  std::string entry;     ///< as stored in the list file (code page 936)
  std::uint64_t aid = 0; ///< the AV number the entry names; 0 when it names none (yet)
  std::string title;     ///< UTF-8
  std::string uploader;  ///< UTF-8
  std::array<Figure, kFigureKinds> figures;
  RowState state = RowState::kNew;
  std::int64_t unknownCode = 0;
  std::string unknownMessage; ///< UTF-8
  QueryFailure failure;
  std::int64_t failingSince = 0; ///< first failure of the current run of failures
  std::int64_t retryAt = 0;      ///< a refusal's: when the site is asked again; 0 unknown
  std::int64_t refreshedAt = 0;  ///< last query that brought figures; 0 never
  // When the row is asked again (video/due_time.h).
  std::int64_t askedAt = 0;   ///< start of the round whose query the site last answered; 0 never
  std::int64_t changedAt = 0; ///< start of the round that last saw its figures move; 0 never
  /// The figures before that move, and when they were first seen: the rate of the last move.
  std::array<std::optional<std::int64_t>, kFigureKinds> figuresBefore{};
  std::int64_t changedBefore = 0;
  std::int64_t published = 0;   ///< the video's publication time (UTC); 0 unknown
  bool pinned = false;          ///< asked every round ("每轮刷新"), kept beside the list
  std::int64_t nextAskedAt = 0; ///< when the next round that asks it starts; 0 unknown
};

/// Told of every change, after it was made. Indices count from 0.
class VideoListObserver {
public:
  virtual ~VideoListObserver() = default;
  virtual void RowInserted(int index) = 0;
  virtual void RowRemoved(int index) = 0;
  virtual void RowChanged(int index) = 0;
};

class VideoList {
public:
  int Count() const { return int(m_rows.size()); }
  /// The row at `index` (from 0); the caller checks the range.
  const VideoRow &Row(int index) const { return m_rows[std::size_t(index)]; }
  const std::vector<VideoRow> &Rows() const { return m_rows; }
  /// The index of the row with this id; -1 when it has gone.
  int IndexOf(std::uint64_t id) const;
  /// The index of the first row for video `aid` (its AV number); -1 when
  /// none is, or when `aid` is 0 (no video).
  int IndexOfVideo(std::uint64_t aid) const;

  /// Appends a row for an entry of the file or a typed text, not queried
  /// yet; the AV number is read from a plain number. Returns its index.
  int Append(std::string entry);
  /// Room for `count` rows in all, so a long list read at start moves no row.
  void Reserve(std::size_t count) { m_rows.reserve(count); }
  /// Appends a row from a query that brought figures: the entry as given.
  int AppendQueried(std::string entry, const VideoFigures &video, std::int64_t now);
  /// Removes the row at `index`; nothing when out of range.
  void Remove(int index);
  /// Puts `row` (one removed before, keeping its id) back at `index`,
  /// clamped to the list; its index.
  int Insert(int index, VideoRow row);
  /// Replaces the row's entry (its AV number follows); nothing out of range.
  void SetEntry(int index, std::string entry);
  /// Lets `edit` change the row, then tells the observers.
  template <class Edit> void Change(int index, Edit &&edit) {
    if (index < 0 || index >= Count())
      return;
    edit(m_rows[std::size_t(index)]);
    Changed(index);
  }

  /// What a query of the row came to, at `now`: figures replace the row's
  /// (a figure the reply lacks keeps its value); an unknown video keeps its
  /// figures and entry; a failure keeps everything and starts or continues a
  /// run of failures. A BV id or an address becomes the AV number it names.
  /// `roundStart` (0: `now`) is when the round that asked began: an answer
  /// sets the row's askedAt to it, and figures that moved its changedAt.
  void Apply(std::uint64_t id, const QueryOutcome &outcome, std::int64_t now,
             std::int64_t roundStart = 0);

  /// Sets every row's nextAskedAt to what `when` gives; tells no observer
  /// (only a tooltip reads it, when it is shown).
  template <class When> void SetNextAsked(When &&when) {
    for (VideoRow &row : m_rows)
      row.nextAskedAt = when(row);
  }

  void AddObserver(VideoListObserver *observer);
  void RemoveObserver(VideoListObserver *observer);

private:
  void Changed(int index);
  std::vector<VideoRow> m_rows;
  std::vector<VideoListObserver *> m_observers;
  std::uint64_t m_nextId = 1;
};

/// The AV number an entry of the list names when it is one plainly: decimal
/// digits only, 1 to 2^51 - 1. 0 otherwise.
std::uint64_t PlainAvNumber(std::string_view entry);

} // namespace vexmoor
