#pragma once

// Drives the whole program in-process, as a user would: StartUp runs for real
// (window, controls, first refresh, timer, loop) and a script acts once the
// main loop is running with the handlers registered.

#include <QPoint>

#include <functional>

namespace vexmoor {
struct ProgramParts;
struct WindowClaim;
} // namespace vexmoor

class QWidget;

namespace vexmoor::testing {

/// Runs StartUp with ProgramSeams(); `script` runs on the loop once the window is shown and the
/// loop entered. When the script returns and the window is still open, it is
/// closed through its close button. Returns what StartUp returned.
int RunProgram(const std::function<void()> &script);
/// The same for a window that stands to its list's claim as `claim` says.
int RunProgram(const std::function<void()> &script, WindowClaim claim);

/// The parts of the program RunProgram runs; only while it runs.
ProgramParts &Program();

/// Runs the loop until every command asked so far has ended and shown its
/// outcome (a box it opened was closed).
void Settle(int timeoutMs = 10000);

/// Left click (press and release) at a point of the main window, through the
/// window system so that modal blocking applies.
void ClickWindowAt(QPoint windowPos);
/// A double-click at a point of the main window.
void DoubleClickWindowAt(QPoint windowPos);
/// The centre of `widget` in main-window coordinates.
QPoint CentreOf(const QWidget *widget);
/// The centre of a table row (from 1) in main-window coordinates.
QPoint RowCentre(int row);
/// A point of the table below its last row.
QPoint BelowLastRow();

/// Runs `action` with the modal box once one is open (polled on the loop).
void WhenModalOpens(const std::function<void(QWidget *box)> &action);
/// The text of a box's message and of its buttons, in UTF-8.
QString BoxText(QWidget *box);
QStringList BoxButtons(QWidget *box);
/// Clicks the box's first button through the window system.
void CloseBox(QWidget *box);

/// Runs the loop until `condition` holds or `timeoutMs` has passed; the result.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

/// Types into the edit box (keyboard events through the window system).
void TypeIntoEdit(const QString &text);

} // namespace vexmoor::testing
