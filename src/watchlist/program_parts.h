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
#include <mutex>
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
  /// A window shows the table: a round then reads each row's growth for its
  /// notes; with none (a collector, --print-table) it is not read at all.
  bool tableShown = false;
  /// "每轮刷新全部": every row every round (the fixed round); else a round
  /// asks only the rows that are due (video/due_time.h).
  bool askEveryRow = false;
  /// "每轮刷新全部" was chosen in the window (and so is kept).
  bool everyRowChosen = false;
  /// The round's choices file as last read or written (watchlist/round_choices.h).
  std::string storedChoices;
  /// F5 asked for every row the site shows; the next round takes it.
  bool everyRowNext = false;
  /// Rows the last round asked.
  int lastAsked = 0;
  /// When the last round began (UTC seconds); 0 before the first.
  std::int64_t lastRoundStart = 0;
  /// When the next round may start, as the last one said.
  PaceTime nextRoundAt{};
  /// Why the last round ended before it asked every row (a refusal, a site
  /// that did not answer); empty after a round that asked all it meant to.
  /// Words for it: RoundFailureText(*lastRoundFailure, lastRoundRetryAt).
  std::optional<QueryFailure> lastRoundFailure;
  std::int64_t lastRoundRetryAt = 0; ///< after a refusal: when the site is asked again (UTC s)
  /// Adds asked and not yet ended: while there are any, the edit box's
  /// typed keys wait (the design's one thread would take them afterwards).
  int addsPending = 0;
  /// The rows deleted last by one command and where each stood (ascending),
  /// for an undo that brings them all back.
  std::vector<std::pair<int, VideoRow>> lastDeleted;
  /// What the last round came to (for the collector's line and --status).
  struct RoundSummary {
    int rows = 0;
    int requests = 0;
    int failed = 0;       ///< rows that brought no figures for a fault
    bool refused = false; ///< the site refused
    std::int64_t endedAt = 0;
    double seconds = 0;
  };
  std::optional<RoundSummary> lastRound;
  /// Run on the window's thread whenever a command changed the list's rows
  /// (an add, a delete, an undo), after the table shows it.
  std::function<void()> listChanged;
  /// Set while another process asks the site for this list (a window beside
  /// a collector): the list's commands go to it instead of acting here.
  std::function<void(const std::vector<std::uint64_t> &ids)> forwardRemove;
  std::function<void()> forwardUndo;
  std::function<void(const std::string &typed)> forwardAdd;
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
  /// The same, ahead of every command given by Submit, and within a running
  /// round between two of its requests: a person's add does not wait for
  /// the round.
  void SubmitAhead(QueryWorker::Task task);
  /// From the round's task: runs what SubmitAhead queued meanwhile.
  void RunAhead();
  /// Runs `task` on the worker between the commands, as one of them, but
  /// counts it as none (upkeep such as thinning the history).
  void Background(QueryWorker::Task task);
  /// No command waits or runs: what needs no query may act at once.
  bool Idle() const { return m_open == 0; }
  /// Idle, and no command's outcome is being shown (a box open).
  bool Settled() const { return m_open == 0 && m_showing == 0; }
  /// Stops every query: the running one ends, none of the queued ones runs.
  void Cancel();

  /// An add the site has answered with figures, kept from the worker's
  /// thread until its answer shows, so that a run ending in between still
  /// keeps the row.
  struct AnsweredAdd {
    std::string entry;
    VideoFigures video;
    std::int64_t now = 0;
  };
  /// From the worker: keeps `add`; the token names it to ForgetAnswered.
  std::uint64_t KeepAnswered(AnsweredAdd add);
  /// Its answer has shown (or been told otherwise): nothing to land.
  void ForgetAnswered(std::uint64_t token);
  /// The answered adds that never showed, in the order they were answered.
  std::vector<AnsweredAdd> TakeAnswered();

private:
  bool m_runHere;
  bool m_cancelled = false;
  int m_open = 0; // submitted, continuation not yet run
  int m_showing = 0;
  std::unique_ptr<QueryWorker> m_worker;
  std::mutex m_answeredMutex;
  std::uint64_t m_lastAnswered = 0;
  std::vector<std::pair<std::uint64_t, AnsweredAdd>> m_answered;
};

} // namespace vexmoor
