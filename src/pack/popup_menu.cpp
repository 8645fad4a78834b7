/*
 * Builds a menu on the stack, blocks until it closes and turns the chosen action into a number;
 * plain texts become uncheckable entries first.
 */
#include "pack/popup_menu.h"

#include "pack/widget_support.h"

#include <QAction>
#include <QMenu>

namespace vexmoor::pack {

int PopupMenu(const std::vector<std::string> &items, int screenX, int screenY) {
  std::vector<MenuEntry> entries;
  for (const std::string &item : items)
    entries.push_back({item});
  return PopupMenu(entries, screenX, screenY);
}

int PopupMenu(const std::vector<MenuEntry> &items, int screenX, int screenY) {
  QMenu menu;
  menu.setObjectName("PopupMenu");
  menu.setFont(MakeFont({}));
  for (const MenuEntry &item : items) {
    QAction *action = menu.addAction(FromCp936(item.text));
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
  }
  const QAction *chosen = menu.exec(QPoint(screenX, screenY));
  if (chosen == nullptr)
    return 0;
  // Actions stand in the order of the items, so the third one has index 2 and returns 3; 0 stays
  // free for no choice.
  return int(menu.actions().indexOf(const_cast<QAction *>(chosen))) + 1;
}

} // namespace vexmoor::pack
