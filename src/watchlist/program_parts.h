#pragma once

// What one run of the program works on: the settings, the clock, the watch
// list's model, the history and the worker with its source. Made and owned
// by the composition root; the commands take it.

#include "platform/clock.h"
#include "platform/files.h"
#include "video/query_worker.h"
#include "video/record.h"
#include "video/site_settings.h"
#include "video/video_list.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexmoor {

class UploaderWatch;

struct ProgramParts {
  /// `post` delivers the worker's continuations on the window's thread;
  /// empty: every command runs to its end on the calling thread (no loop).
  ProgramParts(Settings settings, Clock clock, std::string directory,
               std::unique_ptr<VideoSource> source, QueryWorker::Poster post);

  const Settings settings;
  const Clock clock;
  const std::string directory; ///< of the watch list and the history

  VideoList list;
  HistoryAccess history;
  /// The bytes of the list file as last loaded or written.
  std::string storedBytes;
  /// Why the list file was not read (not a regular file at the end of its
  /// link, or too large); while set, it is never replaced either.
  FileFault listRefused;
  /// Told after each row of a refresh: rows done, rows in all.
  std::function<void(int done, int total)> progress;
  bool refreshing = false;
  /// When the next round may start, as the last one said.
  PaceTime nextRoundAt{};
  /// Adds asked and not yet ended: while there are any, the edit box's
  /// typed keys wait (the design's one thread would take them afterwards).
  int addsPending = 0;
  /// The row deleted last and where it stood, for an undo.
  std::optional<std::pair<int, VideoRow>> lastDeleted;
  /// Told on the window's thread of the milestones a refresh or an add
  /// passed (each once, ever: the history keeps them as told).
  std::function<void(const std::vector<history::Milestone> &)> milestonesPassed;
  /// Run as each add has ended (the edit box cleared), before the next.
  std::function<void()> afterAdd;
  /// Whether the history could be written at the last write; told to
  /// `historyChanged` (on the window's thread) when that changes.
  bool historyWorks = true;
  std::function<void(bool works)> historyChanged;
  /// The followed uploaders, while the window runs with the JSON interface; else null.
  UploaderWatch *uploaders = nullptr;

  /// Runs `task` on the worker after every command given before it, then
  /// its continuation on the window's thread.
  void Submit(QueryWorker::Task task);
  /// From a task running on the worker: runs `then` on the window's thread
  /// (at once without a loop), before the task has ended.
  void Deliver(QueryWorker::Continuation then);
  /// Runs `task` on the worker between the commands, as one of them, but
  /// counts it as none (upkeep such as thinning the history).
  void Background(QueryWorker::Task task);
  /// No command waits or runs: what needs no query may act at once.
  bool Idle() const { return m_open == 0; }
  /// Idle, and no command's outcome is being shown (a box open).
  bool Settled() const { return m_open == 0 && m_showing == 0; }
  /// Stops every query: the running one ends, none of the queued ones runs.
  void Cancel();

private:
  bool m_runHere;
  bool m_cancelled = false;
  int m_open = 0; // submitted, continuation not yet run
  int m_showing = 0;
  std::unique_ptr<QueryWorker> m_worker;
};

} // namespace vexmoor
