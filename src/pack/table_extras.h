#pragma once

// What a report list needs around it for daily use: window-wide keys, the
// clipboard, a small filter box and a one-line status.

#include "pack/controls.h"

#include <functional>
#include <string>
#include <string_view>

namespace vexmoor::pack {

/// Runs `action` when the key (a Qt key with modifiers, e.g. Qt::Key_F5 or
/// Qt::CTRL | Qt::Key_F) is pressed anywhere in the host's window. Nothing
/// without a window.
void AddShortcut(WindowHost &host, int key, std::function<void()> action);

/// Puts a UTF-8 text on the clipboard.
void SetClipboardText(const std::string &utf8);

/// Closes the host's child windows named `objectName`; how many there were.
int CloseChildWindows(WindowHost &host, const char *objectName);

class ReportList;

/// A one-line filter box, hidden until shown, with a line beside it for how
/// many rows match ("FilterMatches"); Escape in it clears and hides it.
class FilterBox final : public Control {
public:
  /// `hint` (CP936) shows while the box is empty; the matches' line takes
  /// `matchesWidth` pixels right of the box.
  void Create(WindowHost &host, int x, int y, int width, int height, std::string_view hint,
              int matchesWidth = 0);
  /// Called with the text (UTF-8) at every change, and with "" when hidden.
  void SetChangedHandler(std::function<void(const std::string &)> handler);
  /// Down in the box moves into `list`: its selected row when shown, else
  /// its first; the list outlives the box's use of it.
  void SetListBelow(ReportList &list);
  /// Called with the box's text (UTF-8; on the loop, once for a burst) when
  /// rows come to or leave the list below while the box is shown, so that the
  /// matches' line stays true.
  void SetRowsChangedHandler(std::function<void(const std::string &)> handler);
  /// What the line beside the box says (CP936; empty: nothing); `none`
  /// draws it as a warning.
  void SetMatchesText(std::string_view text, bool none);
  std::string MatchesText() const; ///< CP936
  void ShowAndFocus();
  void ClearAndHide();
  bool IsShown() const;

private:
  QPointer<QWidget> m_matches;
};

/// A one-line text under a control: its main text, a notice after it, and
/// an action beside them that reads as a link ("StatusAction").
class StatusLine final : public Control {
public:
  void Create(WindowHost &host, int x, int y, int width, int height);
  /// Both CP936; an empty notice shows none.
  void SetTexts(std::string_view text, std::string_view notice);
  std::string Text() const; ///< what is shown, CP936 (the notice after " · ")
  /// Shows the action `text` (CP936) that runs `action` when clicked; an
  /// empty text or no action hides it.
  void SetAction(std::string_view text, std::function<void()> action);
  std::string ActionText() const; ///< CP936; empty while hidden
};

} // namespace vexmoor::pack
