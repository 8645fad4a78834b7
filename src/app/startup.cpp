#include "app/startup.h"

#include "app/history_commands.h"
#include "app/identity.h"
#include "app/keep_list.h"
#include "app/start_progress.h"
#include "history/history.h"
#include "pack/loop.h"
#include "pack/responsive_wait.h"
#include "pack/timer.h"
#include "video/site_settings.h"
#include "video/commands.h"
#include "watchlist/mouse_commands.h"
#include "watchlist/row_menu.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"
#include "window/texts.h"

namespace vexmoor {

void AddVideoTableColumns() {
  VideoTable.AddColumn(texts::kColumnTitle, 120);
  VideoTable.AddColumn(texts::kColumnAv, 100);
  VideoTable.AddColumn(texts::kColumnPlays, 80);
  VideoTable.AddColumn(texts::kColumnDanmaku, 80);
  VideoTable.AddColumn(texts::kColumnComments, 80);
  VideoTable.AddColumn(texts::kColumnFavourites, 80);
  VideoTable.AddColumn(texts::kColumnCoins, 80);
  VideoTable.AddColumn(texts::kColumnUploader, 100);
}

int StartUp() {
  pack::SetApplicationIdentity(VexmoorIdentity());
  MainWindow.Create(texts::kCaption, 800, 500);
  MainWindow.Attach(
      kBackgroundImage,
      pack::kTitleIcon | pack::kTitleCaption | pack::kTitleClose | pack::kTitleMinimize, 100);

  const pack::FontSpec font20{texts::kUiFont, 20};
  const pack::FontSpec font15{texts::kUiFont, 15};
  AvNumberLabel.Create(MainWindow, 30, 50, 70, 50, texts::kAvLabel, font20, 0xFF0090, 210);
  // The JSON interface takes BV ids and addresses too, typed as well as pasted.
  const bool web = CurrentSettings().queryInterface == QueryInterface::kWeb;
  AvNumberEdit.Create(MainWindow, 120, 55, 200, 40, font20, web ? 0 : pack::kInputDigitsOnly);
  AddButton.Create(MainWindow, 350, 55, 80, 40, texts::kAdd, font15);
  DeleteButton.Create(MainWindow, 450, 55, 80, 40, texts::kDelete, font15);
  LogoPicture.Create(MainWindow, 600, 35, 80, 80, kLogoImage);
  VideoTable.Create(MainWindow, 30, 130, 740, 340);
  AvNumberEdit.SetEnterButton(AddButton);
  AvNumberLabel.SetName("AvNumberLabel");
  AvNumberEdit.SetName("AvNumberEdit");
  AddButton.SetName("AddButton");
  DeleteButton.SetName("DeleteButton");
  LogoPicture.SetName("LogoPicture");
  VideoTable.SetName("VideoTable");

  AddVideoTableColumns();

  // The window stays hidden until every stored video has been queried once.
  GuardWatchList();
  OpenHistoryBesideWatchList(/*makeDirectory=*/true);
  {
    const StartUpProgress progress;
    LoadWatchList();
  }
  if (pack::IsQuitting()) // ended (and saved) during the first refresh
    return 0;

  pack::SetTimer(MainWindow, kRefreshTimerId, kRefreshPeriodMs, OnRefreshTimer);
  StartHistoryThinning();
  MainWindow.Show(pack::kEffectZoomFade);
  MainWindow.SetClosingEffect(pack::kEffectZoomFade);

  MainWindow.SetMessageHandler(OnMainWindowMessage);
  MainWindow.SetClickHandler(OnControlClick);
  MainWindow.SetDoubleClickHandler(OnControlDoubleClick);
  VideoTable.SetRightClickHandler(OnVideoTableRightClick);

  RunMessageLoop();
  history::CloseHistory();
  return 0;
}

int RunMessageLoop() { return pack::RunLoop(); }

void OnRefreshTimer() {
  RefreshAllVideos();
  SaveWatchListIfChanged();
}

int OnMainWindowMessage(pack::Handle, unsigned message, std::uintptr_t, std::intptr_t) {
  if (message == pack::kWmDestroy) {
    // The person hears of a failed save before the program ends.
    if (std::string reason; !SaveWatchList(&reason))
      ShowSaveFailure(reason);
    pack::PostQuit(0);
  }
  return -1;
}

} // namespace vexmoor
