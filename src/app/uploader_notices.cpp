/*
 * Connects the watch on followed uploaders to what the person sees. The constructor hangs three
 * handlers on the watch, for a changed panel, a message and a new upload, and then loads it; Start
 * begins the checks later. A click on an upload's notice leads back to ShowRowOf, which selects
 * the video's row and raises the window.
 */
#include "app/uploader_notices.h"

#include "pack/desktop_notifier.h"
#include "pack/message_box.h"
#include "platform/codepage.h"
#include "platform/terminal_text.h"
#include "watchlist/program_parts.h"
#include "watchlist/uploader_commands.h"
#include "watchlist/uploader_watch.h"
#include "window/controls.h"
#include "window/history_texts.h"
#include "window/texts.h"
#include "window/uploader_texts.h"

#include <QWidget>

#include <cstdio>

namespace vexmoor {

FollowedUploaders::FollowedUploaders(ProgramParts &parts, UploaderSettings settings,
                                     std::optional<std::chrono::milliseconds> tick, bool notify,
                                     bool window)
    : m_parts(parts), m_watch(std::make_unique<UploaderWatch>(parts, settings, tick)) {
  // Without this the notifier stays null, and the upload handler below returns at once.
  if (notify) {
    pack::DesktopNotifier::Identity identity;
    identity.appName = QString::fromStdString(texts::kCaption);
    identity.iconName = QStringLiteral("vexmoor");
    identity.actionLabel = QString::fromStdString(Cp936ToUtf8(texts::kMilestoneAction));
    identity.desktopEntry = QStringLiteral("vexmoor");
    m_notifier = std::make_unique<pack::DesktopNotifier>(identity);
  }
  m_watch->changed = [&parts] { RefreshUploaderPanel(parts); };
  // The text is CP936: the box takes it as it is, while standard error gets UTF-8 with control
  // characters escaped.
  m_watch->tell = [window](const std::string &text) {
    if (window)
      pack::MessageBox(&MainWindow, text, texts::kBoxCaption, pack::kIconInformation,
                       {texts::kConfirm});
    else
      std::fprintf(stderr, "vexmoor: %s\n", EscapeControls(Cp936ToUtf8(text)).c_str());
  };
  m_watch->uploaded = [this](const UploaderState &state, const UploadedVideo &video, int) {
    if (m_notifier == nullptr)
      return;
    const std::string author = video.author.empty() ? UploaderLabel(state) : video.author;
    m_notifier->Notify(QString::fromStdString(NewUploadText(author, video.title)),
                       QStringLiteral("av%1").arg(video.aid),
                       [this, aid = video.aid] { ShowRowOf(aid); });
  };
  // Comes after the handlers, so that they are in place for whatever loading has to tell.
  m_watch->Load();
}

// Defined here because the header only declares the types its unique_ptr members delete.
FollowedUploaders::~FollowedUploaders() = default;

void FollowedUploaders::Start() { m_watch->Start(); }

void FollowedUploaders::ShowRowOf(std::uint64_t aid) {
  QWidget *window = MainWindow.widget();
  if (window == nullptr)
    return;
  for (int i = 0; i < m_parts.list.Count(); ++i) {
    const VideoRow &row = m_parts.list.Row(i);
    // A row whose aid is not known yet is matched by the number in its entry.
    if (row.aid == aid || PlainAvNumber(row.entry) == aid) {
      // The table counts its rows from 1, the list from 0.
      VideoTable.SelectRow(i + 1);
      VideoTable.Redraw();
      break;
    }
  }
  // Reached even when no row matches, so a click brings the window forward in any case.
  if (window->isMinimized())
    window->showNormal();
  window->raise();
  window->activateWindow();
}

} // namespace vexmoor
