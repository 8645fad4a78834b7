#include "app/vexmoor_app.h"

#include "app/asker_service.h"
#include "app/follower.h"
#include "app/history_commands.h"
#include "app/history_notice.h"
#include "app/identity.h"
#include "app/keep_list.h"
#include "app/milestone_notices.h"
#include "app/settings_dialog.h"
#include "app/settings_file.h"
#include "app/single_instance.h"
#include "app/start_progress.h"
#include "app/startup.h"
#include "app/team_viewer.h"
#include "app/tray.h"
#include "app/uploader_notices.h"
#include "app/window_settings.h"
#include "history/history.h"
#include "pack/loop.h"
#include "pack/responsive_wait.h"
#include "pack/timer.h"
#include "platform/user_dirs.h"
#include "video/make_video_source.h"
#include "watchlist/mouse_commands.h"
#include "watchlist/row_menu.h"
#include "watchlist/table_commands.h"
#include "watchlist/video_commands.h"
#include "watchlist/watch_list.h"
#include "window/asker_texts.h"
#include "window/controls.h"
#include "window/refresh_status.h"
#include "window/table_controls.h"
#include "window/table_texts.h"
#include "window/texts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace vexmoor {

std::unique_ptr<VideoSource> MakeSiteSource(const Settings &settings, std::string directory) {
  return MakeVideoSource(settings, std::move(directory));
}

namespace {

// Keeps the keys typed into the edit box while an add is on its way, and
// gives them to the box once it has ended, in their order.
class KeysInWaiting final : public QObject {
public:
  KeysInWaiting(ProgramParts &parts, QWidget *edit) : m_parts(parts), m_edit(edit) {
    edit->installEventFilter(this);
    parts.afterAdd = [this] { Release(); };
  }
  ~KeysInWaiting() override {
    m_parts.afterAdd = {};
    for (QEvent *event : m_kept)
      delete event;
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (m_releasing || m_parts.addsPending == 0 ||
        (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::InputMethod))
      return QObject::eventFilter(watched, event);
    m_kept.push_back(event->clone());
    return true;
  }

private:
  void Release() {
    if (m_edit == nullptr)
      return;
    m_releasing = true;
    std::vector<QEvent *> kept;
    kept.swap(m_kept);
    for (QEvent *event : kept) {
      QCoreApplication::sendEvent(m_edit, event);
      delete event;
    }
    m_releasing = false;
  }

  ProgramParts &m_parts;
  QPointer<QWidget> m_edit;
  std::vector<QEvent *> m_kept;
  bool m_releasing = false;
};

// Keeps the window's place as it moves and resizes: a close by a signal or a
// lost display may come when the window can no longer say it.
class PlaceKeeper final : public QObject {
public:
  PlaceKeeper(QWidget *window, std::string &place) : m_place(place) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::WindowStateChange) {
      std::string now = MainWindow.SaveGeometry();
      if (!now.empty())
        m_place = std::move(now);
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::string &m_place;
};

QueryWorker::Poster PosterTo(QObject *receiver) {
  // A result for a receiver that has gone is dropped with it: Qt discards
  // the events posted to an object when it is deleted.
  return [receiver](QueryWorker::Continuation then) {
    QMetaObject::invokeMethod(receiver, std::move(then), Qt::QueuedConnection);
  };
}

} // namespace

VexmoorApp::VexmoorApp(Settings settings, AppSeams seams, bool windowThread)
    : m_receiver(std::make_unique<QObject>()), m_refreshPeriod(seams.refreshPeriod),
      m_uploaderSettings(seams.uploaders), m_uploaderTick(seams.uploaderTick) {
  std::string directory = seams.directory.empty() ? WatchListDirectory() : seams.directory;
  if (seams.requestGap)
    settings.requestGap = *seams.requestGap;
  std::unique_ptr<VideoSource> source =
      seams.makeSource ? seams.makeSource(settings) : MakeSiteSource(settings, directory);
  m_parts = std::make_unique<ProgramParts>(
      std::move(settings), seams.clock.value_or(Clock()), std::move(directory), std::move(source),
      windowThread ? PosterTo(m_receiver.get()) : QueryWorker::Poster());
  m_keeper = std::make_unique<ListKeeper>(*m_parts, seams.autosaveGap);
  m_parts->history.SetAddress(m_parts->settings.history);
  VideoTable.Attach(&m_parts->list);
}

VexmoorApp::~VexmoorApp() {
  m_tray.reset();
  m_follower.reset();
  m_teamViewer.reset();
  m_service.reset();
  m_takenClaim.reset();
  // The window goes after this object (with the controls), as when an end
  // signal ended the loop: its handlers must not reach a root that is gone.
  MainWindow.SetMessageHandler({});
  MainWindow.SetClickHandler({});
  MainWindow.SetDoubleClickHandler({});
  VideoTable.SetRightClickHandler({});
  if (m_parts)
    m_parts->milestonesPassed = nullptr;
  m_notices.reset();
  m_uploaders.reset();
  m_parts->historyChanged = {};
  m_historyNotice.reset();
  m_keysInWaiting.reset();
  m_progress.reset();
  RefreshStatusLine.Reset();
  m_placeKeeper.reset();
  // The handlers name this object: none may run once it has gone.
  MainWindow.SetMessageHandler({});
  m_keeper.reset();
  if (VideoTable.list() == &m_parts->list)
    VideoTable.Attach(nullptr);
  // The worker ends (and with it every use of the history) before the store closes.
  m_parts.reset();
}

int VexmoorApp::StartUp(WindowClaim claim) {
  m_claim = std::move(claim);
  pack::SetApplicationIdentity(VexmoorIdentity());
  MainWindow.Create(texts::kCaption, 800, 500);
  MainWindow.Attach(kBackgroundImage,
                    pack::kTitleIcon | pack::kTitleCaption | pack::kTitleClose |
                        pack::kTitleMaximize | pack::kTitleMinimize,
                    100);
  // Opens at the design's size and layout; the table takes what it grows by.
  MainWindow.SetResizable(800, 500);

  const pack::FontSpec font20{texts::kUiFont, 20};
  const pack::FontSpec font15{texts::kUiFont, 15};
  AvNumberLabel.Create(MainWindow, 30, 50, 70, 50, texts::kAvLabel, font20, 0xFF0090, 210);
  // The JSON interface takes BV ids and addresses too, typed as well as pasted.
  const bool web = m_parts->settings.queryInterface == QueryInterface::kWeb;
  AvNumberEdit.Create(MainWindow, 120, 55, 200, 40, font20, web ? 0 : pack::kInputDigitsOnly);
  AddButton.Create(MainWindow, 350, 55, 80, 40, texts::kAdd, font15);
  DeleteButton.Create(MainWindow, 450, 55, 80, 40, texts::kDelete, font15);
  LogoPicture.Create(MainWindow, 600, 35, 80, 80, kLogoImage);
  VideoTable.Create(MainWindow, 30, 130, 740, 340);
  m_parts->tableShown = true;
  // Above the table with room to spare; how many rows match beside it.
  VideoFilterBox.Create(MainWindow, 30, 99, 260, 24, texts::kFilterHint, 190);
  RefreshStatusControl.Create(MainWindow, 30, 472, 740, 22);
  VideoTable.reportList().SetAnchors(true, true, true, true);
  RefreshStatusControl.SetAnchors(true, false, true, true);
  VideoFilterBox.SetName("VideoFilterBox");
  RefreshStatusControl.SetName("RefreshStatusLine");
  RefreshStatusLine.Show(&RefreshStatusControl);
  RefreshStatusLine.SetPeriod(PeriodMs() / 1000);
  AvNumberEdit.SetEnterButton(AddButton);
  AvNumberLabel.SetName("AvNumberLabel");
  AvNumberEdit.SetName("AvNumberEdit");
  AddButton.SetName("AddButton");
  DeleteButton.SetName("DeleteButton");
  LogoPicture.SetName("LogoPicture");
  VideoTable.SetName("VideoTable");
  // For assistive technologies: a name on every control, the label naming
  // the edit box, and Alt keys on the buttons (their texts stay the design's).
  AvNumberLabel.SetAccessibleName(texts::kAvLabel);
  AvNumberLabel.SetBuddy(AvNumberEdit);
  AvNumberEdit.SetAccessibleName(texts::kEditName);
  AddButton.SetAccessibleName(texts::kAdd);
  AddButton.SetShortcut((Qt::ALT | Qt::Key_A).toCombined());
  DeleteButton.SetAccessibleName(texts::kDelete);
  DeleteButton.SetShortcut((Qt::ALT | Qt::Key_D).toCombined());
  LogoPicture.SetAccessibleName(texts::kLogoName);
  VideoTable.reportList().SetAccessibleName(texts::kTableName);
  RefreshStatusControl.SetAccessibleName(texts::kStatusName);

  AddVideoTableColumns();
  const WindowSettings stored = LoadWindowSettings(m_parts->directory);
  m_openedGeometry = stored.geometry;
  ApplyWindowSettings(stored);
  // The place as fitted to the screen, not as stored, is the one kept.
  if (std::string fitted = MainWindow.SaveGeometry(); !fitted.empty() && !stored.geometry.empty())
    m_openedGeometry = std::move(fitted);
  if (MainWindow.widget() != nullptr)
    m_placeKeeper = std::make_unique<PlaceKeeper>(MainWindow.widget(), m_openedGeometry);
  if (AvNumberEdit.widget() != nullptr)
    m_keysInWaiting = std::make_unique<KeysInWaiting>(*m_parts, AvNumberEdit.widget());
  m_historyNotice = std::make_unique<HistoryNotice>(MainWindow);
  m_parts->historyChanged = [this](bool works) { m_historyNotice->Tell(works); };

  m_keeper->Guard();
  // The command line has told of a settings file that does not read.
  KeepSettingsInForce(LoadStoredSettings(m_parts->directory, /*tell=*/false));
  if (NotificationsWanted()) {
    m_notices = std::make_unique<MilestoneNotices>(*m_parts);
    m_parts->milestonesPassed = [this](const std::vector<history::Milestone> &passed) {
      m_notices->Tell(passed);
    };
  }
  if (!PathExists(m_parts->directory))
    MakeDirectories(m_parts->directory);
  m_parts->history.Open(m_parts->directory);
  if (!m_parts->settings.history.empty()) {
    // A team's shared list: the collectors ask, the window shows what they record.
    m_notices.reset();
    m_parts->milestonesPassed = nullptr;
    m_teamViewer = std::make_unique<TeamViewer>(*m_parts, m_parts->settings.history);
    FinishStartUp();
    RunMessageLoop();
    if (MainWindow.widget() != nullptr)
      MainWindow.Destroy();
    m_parts->Cancel();
    return 0;
  }
  if (!m_claim.followSocket.empty()) {
    // A collector asks for this list: the window shows what it records.
    m_notices.reset();
    m_parts->milestonesPassed = nullptr;
    m_follower =
        std::make_unique<Follower>(*m_parts, m_claim.followSocket, [this] { OnAskerGone(); });
    m_follower->ReadList();
    FinishStartUp();
    RunMessageLoop();
    if (MainWindow.widget() != nullptr)
      MainWindow.Destroy();
    m_parts->Cancel();
    return 0;
  }
  ServeClaim(m_claim.held);
  MakeUploaders(true);
  // The window stays hidden until every stored video has been queried once.
  // Meanwhile the thread's first loop runs (no wait is nested in it): the
  // progress window answers at once, and an end signal is heard.
  bool refreshed = false;
  bool skipped = false;
  QEventLoop firstRefresh;
  // "跳过": the window at once with the figures the history last saw, greyed
  // until their replies come; the round goes on behind it.
  m_progress = std::make_unique<StartUpProgress>(*m_parts, [&] {
    skipped = true;
    ShowKnownFigures(*m_parts);
    firstRefresh.quit();
  });
  LoadWatchList(*m_parts, [&] {
    refreshed = true;
    firstRefresh.quit();
  });
  if (!refreshed && !skipped && !pack::IsQuitting())
    firstRefresh.exec();
  m_progress.reset();
  if ((refreshed || skipped) && !m_keeper->Ending() && !pack::IsQuitting()) {
    FinishStartUp();
    RunMessageLoop();
    // A loop ended by a signal before the window went: it goes now, while
    // its handler's owner is alive (the list and the window's place saved).
    if (MainWindow.widget() != nullptr)
      MainWindow.Destroy();
  }
  m_parts->Cancel();
  return 0;
}

void VexmoorApp::MakeUploaders(bool window) {
  // Uploaders are followed with the JSON interface, by the list's asker.
  if (m_parts->settings.queryInterface != QueryInterface::kWeb)
    return;
  std::vector<std::string> warnings;
  const UploaderSettings uploaders =
      m_uploaderSettings ? *m_uploaderSettings : UploaderSettings::FromEnvironment(&warnings);
  for (const std::string &warning : warnings)
    std::fprintf(stderr, "vexmoor: %s\n", warning.c_str());
  m_uploaders = std::make_unique<FollowedUploaders>(*m_parts, uploaders, m_uploaderTick,
                                                    NotificationsWanted(), window);
}

void VexmoorApp::ViewerRefresh() {
  if (m_follower)
    m_follower->RefreshNow();
  else if (m_teamViewer)
    m_teamViewer->RefreshNow();
}

void VexmoorApp::FinishStartUp() {
  if (!Viewing()) {
    ScheduleNextRound();
    ThinHistory();
  }
  StartTray();
  // Showing the window shows its controls; the filter box waits for Ctrl+F.
  VideoFilterBox.ClearAndHide();
  MainWindow.SetClosingEffect(pack::kEffectZoomFade);

  ProgramParts &parts = *m_parts;
  MainWindow.SetMessageHandler(
      [this](pack::Handle window, unsigned message, std::uintptr_t w, std::intptr_t l) {
        return OnMainWindowMessage(window, message, w, l);
      });
  MainWindow.SetClickHandler(
      [&parts](pack::Handle window, pack::Handle control, std::uintptr_t w, std::intptr_t l,
               int kind) { OnControlClick(parts, window, control, w, l, kind); });
  MainWindow.SetDoubleClickHandler(
      [&parts](pack::Handle window, pack::Handle control, std::uintptr_t w, std::intptr_t l,
               int kind) { OnControlDoubleClick(parts, window, control, w, l, kind); });
  VideoTable.SetRightClickHandler(
      [&parts](int row, int x, int y) { OnVideoTableRightClick(parts, row, x, y); });
  // F5 goes the timer's way, and a pause the site asked for holds.
  InstallTableCommands(parts, [this] {
    if (Viewing())
      ViewerRefresh();
    else
      RefreshNow();
  });
  // "重试失败的行" (status line, row menu): a round of those rows, then the
  // timer's way as after any round; never while the site's pause holds.
  // Beside a collector, the collector's round.
  RefreshStatusLine.SetRetryAction([this] {
    if (Viewing()) {
      ViewerRefresh();
      return;
    }
    RetryFailedVideos(*m_parts, [this] { RoundEnded(); });
  });
  m_keeper->SetRunning();
  if (m_uploaders)
    m_uploaders->Start();
}

void VexmoorApp::ThinHistory() {
  constexpr auto kSlice = std::chrono::milliseconds(20);
  constexpr int kDayMs = 24 * 60 * 60 * 1000;
  ProgramParts &parts = *m_parts;
  parts.Background([this, &parts, kSlice](VideoSource &) -> QueryWorker::Continuation {
    const auto end = std::chrono::steady_clock::now() + kSlice;
    bool more = true;
    bool failed = false;
    parts.history.With([&](history::FigureStore *store) {
      more = store != nullptr;
      history::Error error;
      while (more && !failed && std::chrono::steady_clock::now() < end) {
        more = store->ThinStep(parts.clock.Now(), &error);
        failed = !error.message.empty();
      }
    });
    // Another copy busy writing: again tomorrow rather than give up.
    const bool again = more && !failed;
    return [this, again] {
      if (again)
        ThinHistory();
      else
        QTimer::singleShot(kDayMs, m_receiver.get(), [this] { ThinHistory(); });
    };
  });
}

void VexmoorApp::StartTray() {
  TrayCommands commands;
  // Beside a collector the window asks nothing: its F5 goes to the collector.
  commands.refreshNow = [this] {
    if (Viewing())
      ViewerRefresh();
    else
      RefreshNow();
  };
  commands.openSettings = [this] { OpenSettingsDialog(m_parts->directory, m_tray != nullptr); };
  commands.pausedChanged = [this](bool paused) {
    if (!paused && !Viewing())
      ScheduleNextRound(); // a round that fell due meanwhile starts now
  };
  m_tray = ProgramTray::Make(*m_parts, std::move(commands));
  if (MainWindow.widget() != nullptr)
    InstallSettingsShortcut(MainWindow.widget(),
                            [this] { OpenSettingsDialog(m_parts->directory, m_tray != nullptr); });
  // --minimized: in the tray, or minimized on the task bar when there is none.
  if (!StartMinimized()) {
    MainWindow.Show(pack::kEffectZoomFade);
  } else if (m_tray) {
    m_tray->SetWindowInTray(true);
  } else if (MainWindow.widget() != nullptr) {
    MainWindow.Show(0); // no effect: it goes straight to the task bar
    MainWindow.widget()->showMinimized();
  }
}

int VexmoorApp::OnMainWindowMessage(pack::Handle, unsigned message, std::uintptr_t, std::intptr_t) {
  // With a tray, a close hides the window and the rounds go on; an end
  // signal or 退出 closes it for good.
  if (message == pack::kWmClose && m_tray && !m_keeper->Signalled() && m_tray->TakeClose())
    return 0;
  // The window's place is read as the close begins: at the destroy it has gone.
  if (message == pack::kWmClose)
    m_closingWindow = CurrentWindowSettings();
  if (message == pack::kWmDestroy) {
    m_parts->Cancel();
    LandAnsweredAdds(*m_parts);
    WindowSettings window = m_closingWindow ? *m_closingWindow : CurrentWindowSettings();
    // A window already gone tells no place: the one it opened at stays.
    if (window.geometry.empty())
      window.geometry = m_openedGeometry;
    // The person hears of a failed save before the program ends.
    std::string reason;
    FileFaultKind kind = FileFaultKind::kNone;
    // An end signal asked to end now: standard error has heard of it.
    // Beside a collector the list is the collector's to write.
    if (!Viewing() && !SaveWatchList(*m_parts, &reason, &kind) && !m_keeper->Signalled())
      ShowSaveFailure(*m_parts, reason, kind);
    SaveWindowSettings(m_parts->directory, window);
    pack::PostQuit(0);
  }
  return -1;
}

} // namespace vexmoor
