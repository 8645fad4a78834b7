#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

namespace vexmoor::pack {

/// A small frameless window centred on the screen (named "ProgressWindow"):
/// the application's logo and name (its identity), a line of text ("ProgressText") and a progress
/// bar
/// ("ProgressBar"). It appears only once `delayMs` have passed since Start
/// and the loop has had a chance to run (a wait off the window's thread
/// gives it one), so a quick task never shows it. Texts are code page 936.
class ProgressWindow {
public:
  ProgressWindow() = default;
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow &) = delete;
  ProgressWindow &operator=(const ProgressWindow &) = delete;

  void Start(int delayMs);
  /// The text and the bar's state; kept for when the window appears.
  void SetProgress(std::string_view text, int done, int total);
  /// A second line ("ProgressProblem", CP936) that says what went wrong so
  /// far, drawn as a warning; empty hides it.
  void SetProblem(std::string_view text);
  /// A button ("ProgressButton", text CP936) that runs `onClick`; set before
  /// the window appears.
  void SetButton(std::string_view text, std::function<void()> onClick) {
    m_buttonText = std::string(text);
    m_onButton = std::move(onClick);
  }
  /// Closes the window (or keeps it from appearing).
  void Close();
  QWidget *widget() const { return m_window; }

private:
  void Appear();
  void Update();
  QPointer<QTimer> m_delay;
  QPointer<QWidget> m_window;
  std::string m_text;
  std::string m_problem;
  std::string m_buttonText;
  std::function<void()> m_onButton;
  int m_done = 0;
  int m_total = 0;
};

} // namespace vexmoor::pack
