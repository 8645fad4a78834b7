#pragma once

// The status line's notice while the history cannot be written, and for a
// while after it works again.

#include "pack/controls.h"

#include <memory>

class QTimer;

namespace vexmoor::pack {
class WindowHost;
}

namespace vexmoor {

class HistoryNotice {
public:
  explicit HistoryNotice(pack::WindowHost &window);
  ~HistoryNotice();
  HistoryNotice(const HistoryNotice &) = delete;
  HistoryNotice &operator=(const HistoryNotice &) = delete;

  /// The history could not be written (false) or can be again (true).
  void Tell(bool works);

  /// The line shown now (code page 936); empty when none.
  const std::string &Text() const { return m_text; }

private:
  void Show(const std::string &text);

  pack::WindowHost &m_window;
  std::string m_text;
  std::unique_ptr<QTimer> m_clear;
};

} // namespace vexmoor
