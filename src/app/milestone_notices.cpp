/*
 * Turns passed milestones into desktop notifications and brings the window to the right row when
 * one is clicked. A milestone carries only the video's number, so the row is looked up in the list
 * twice: once for the title when telling, and again at the click. Which marks are told is decided
 * by the settings in force at that moment.
 */
#include "app/milestone_notices.h"

#include "app/settings_file.h"

#include "pack/desktop_notifier.h"
#include "platform/codepage.h"
#include "watchlist/program_parts.h"
#include "window/controls.h"
#include "window/history_texts.h"
#include "window/insight_texts.h"
#include "window/texts.h"

#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace vexmoor {

bool NotificationsWanted() {
  const char *value = std::getenv("VEXMOOR_NOTIFY");
  return value == nullptr || std::strcmp(value, "0") != 0;
}

namespace {

// The row of the video the history keeps as `av`; -1 when it is gone.
int IndexOfVideo(const VideoList &list, const std::string &av) {
  // The list holds entries in code page 936 while the history uses UTF-8, so each entry is
  // converted before comparing. Rows in the unknown state are passed over, and the first match
  // wins.
  for (int i = 0; i < list.Count(); ++i) {
    const VideoRow &row = list.Row(i);
    if (row.state != RowState::kUnknown && Cp936ToUtf8(row.entry) == av)
      return i;
  }
  return -1;
}

} // namespace

MilestoneNotices::MilestoneNotices(ProgramParts &parts) : m_parts(parts) {
  pack::DesktopNotifier::Identity identity;
  identity.appName = QString::fromStdString(texts::kCaption);
  identity.iconName = QStringLiteral("vexmoor");
  identity.actionLabel = QString::fromStdString(Cp936ToUtf8(texts::kMilestoneAction));
  identity.desktopEntry = QStringLiteral("vexmoor");
  m_notifier = std::make_unique<pack::DesktopNotifier>(identity);
}

// Defined here because the header only forward-declares DesktopNotifier, and unique_ptr needs the
// complete type to delete it.
MilestoneNotices::~MilestoneNotices() = default;

void MilestoneNotices::Tell(const std::vector<history::Milestone> &passed) {
  for (const history::Milestone &milestone : passed) {
    // The settings may leave some marks (or every one) untold.
    if (!MilestoneWanted(milestone.figure, milestone.mark))
      continue;
    const int index = IndexOfVideo(m_parts.list, milestone.av);
    // A video no longer in the list is still told, with an empty title.
    const std::string title = index >= 0 ? m_parts.list.Row(index).title : std::string();
    const MilestoneText text =
        MilestoneNoticeText(milestone.figure, milestone.mark, milestone.av, title);
    // The click may come long after this loop, so the number is captured by value and not the row,
    // which could have moved or been deleted by then.
    m_notifier->Notify(QString::fromStdString(text.summary), QString::fromStdString(text.body),
                       [this, av = milestone.av] { ShowRowOf(av); });
  }
}

void MilestoneNotices::ShowRowOf(const std::string &av) {
  QWidget *window = MainWindow.widget();
  if (window == nullptr)
    return;
  const int index = IndexOfVideo(m_parts.list, av);
  if (index >= 0) {
    // The table counts rows from 1 and the list from 0, so index 0 selects row 1.
    VideoTable.SelectRow(index + 1);
    VideoTable.Redraw();
  }
  // Hidden in the tray, or minimized: shown as it was.
  if (window->isMinimized())
    window->showNormal();
  else if (!window->isVisible())
    window->show();
  window->raise();
  window->activateWindow();
}

} // namespace vexmoor
