#pragma once

// The program's icon in the desktop's tray: Qt's QSystemTrayIcon, which
// speaks StatusNotifierItem over D-Bus where the desktop offers a watcher
// and uses the X11 tray otherwise. Knows nothing of the program: its texts
// (code page 936) and its actions come in as arguments, its icon from the
// application's identity.

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vexmoor::pack {

class TrayIcon final : public QObject {
public:
  /// What the icon shows over the program's own.
  enum class Badge {
    kNone,
    kPaused, ///< two bars: the program waits by the person's wish
    kFailed, ///< an exclamation mark on red: the last try failed
  };

  /// Whether the desktop has a tray now (needs the application).
  static bool Available();

  explicit TrayIcon(QObject *parent = nullptr);
  ~TrayIcon() override;
  Q_DISABLE_COPY_MOVE(TrayIcon)

  /// Adds an item at the end of the menu; returns its index. `name` is its objectName.
  int AddMenuItem(std::string_view name, const std::string &text, std::function<void()> action);
  void AddSeparator();
  void SetMenuItemText(int index, const std::string &text);

  /// The tooltip, lines separated by '\n'.
  void SetToolTip(const std::string &text);
  void SetBadge(Badge badge);
  Badge badge() const { return m_badge; }
  /// A left click (or the desktop's activation) on the icon.
  void SetActivateHandler(std::function<void()> handler);

  /// A balloon (a notification on desktops that draw none) from the icon.
  void ShowMessage(const std::string &title, const std::string &body);

  void Show();
  void Hide();

  QMenu *menu() const { return m_menu.get(); }
  QSystemTrayIcon *icon() const { return m_icon; }

private:
  void UpdateIcon();

  std::unique_ptr<QMenu> m_menu; // QSystemTrayIcon does not own its menu
  QSystemTrayIcon *m_icon = nullptr;
  std::vector<QAction *> m_items;
  std::function<void()> m_onActivate;
  Badge m_badge = Badge::kNone;
};

} // namespace vexmoor::pack
