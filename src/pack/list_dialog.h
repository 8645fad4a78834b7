#pragma once

// A window listing rows of texts, with buttons that act on the selected row:
// a top-level window over its owner, closing with it (or on Escape).

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vexmoor::pack {

class WindowHost;

/// What a list window shows. Texts are UTF-8.
struct ListDialogSetup {
  std::string name;    ///< the window's objectName; one window a name
  std::string caption; ///< its title
  std::vector<std::string> columns;
  std::vector<std::string> buttons; ///< under the list, left to right
  std::string emptyText;            ///< shown instead of the list while it has no rows
  /// A button was clicked (from 0) with `row` (from 0) selected; -1: none was.
  std::function<void(int button, int row)> clicked;
  /// A row was double-clicked (or Enter pressed on it).
  std::function<void(int row)> activated;
};

/// Opens the window (or raises the open one of that name), with no rows.
/// Its parts: the list "ListDialogTable", the buttons "ListDialogButton1",
/// ..., the empty text "ListDialogEmpty". Returns the window.
QWidget *OpenListDialog(const WindowHost *owner, ListDialogSetup setup);

/// Replaces the rows of a list window (one text a column; a tooltip a row,
/// or none), keeping the selected row's place when it is still there.
void SetListDialogRows(QWidget *dialog, const std::vector<std::vector<std::string>> &rows,
                       const std::vector<std::string> &tooltips = {});

} // namespace vexmoor::pack
