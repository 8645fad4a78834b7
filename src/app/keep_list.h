#pragma once

#include "watchlist/program_parts.h"

#include <chrono>
#include <memory>
#include <optional>

class QObject;

namespace vexmoor {

/// Makes sure the watch list survives the other ends of a run: SIGTERM,
/// SIGINT and SIGHUP end the program through its close path (the list is
/// saved there); the session's request to commit data saves it; so does the
/// loss of the display connection, as the process exits.
/// The read end of the pipe the end signals (SIGTERM, SIGINT, SIGHUP) are
/// told on; made once a process (-1: they keep their default handling).
int EndSignalPipe();

class ListKeeper {
public:
  /// `autosaveGap`: the least time between two saves of SaveIfChanged.
  ListKeeper(ProgramParts &parts, std::chrono::milliseconds autosaveGap);
  ~ListKeeper();
  ListKeeper(const ListKeeper &) = delete;
  ListKeeper &operator=(const ListKeeper &) = delete;

  /// Starts listening (before the list is loaded).
  void Guard();
  /// The handlers are registered: an end request closes the window now.
  void SetRunning() { m_running = true; }
  /// True once an end request has ended the start-up.
  bool Ending() const { return m_ending; }
  /// True once an end signal asked the program to end: it ends without a box.
  bool Signalled() const { return m_signalled; }

  /// What a termination signal does, run on the loop: closes the main window
  /// (which saves the list) once the program runs; during start-up, stops
  /// the queries, saves the list and ends the program.
  void OnEndRequest();

  /// What the session's request to commit data does: saves the list, quietly.
  void OnCommitData();

  /// After a timer refresh: saves the list when its bytes changed since they
  /// were last loaded or written, at most once a gap, without any message
  /// but one line on standard error when it fails.
  void SaveIfChanged();

private:
  bool WriteQuietly();

  ProgramParts &m_parts;
  std::chrono::milliseconds m_gap;
  std::optional<std::chrono::steady_clock::time_point> m_lastAutosave;
  bool m_failureTold = false;
  bool m_running = false;
  bool m_ending = false;
  bool m_signalled = false;
  std::unique_ptr<QObject> m_listener;
};

} // namespace vexmoor
