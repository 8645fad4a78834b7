/*
 * Builds the row's popup menu from what is possible at the moment, runs the picked command, and
 * saves the selected rows' histories as one CSV file. The menu is kept as two lists that grow in
 * step, one of visible entries and one of their meanings, because optional entries shift the
 * positions. Most commands are handed on to the functions of other modules; the two every-round
 * switches change the parts here and are saved at once. The export gathers the AV texts, asks for
 * a file name, reads the history and then writes.
 */
#include "watchlist/row_menu.h"

#include "history/csv.h"
#include "history/growth.h"
#include "pack/file_dialog.h"
#include "pack/message_box.h"
#include "pack/popup_menu.h"
#include "pack/table_extras.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "watchlist/mouse_commands.h"
#include "watchlist/round_choices.h"
#include "watchlist/table_commands.h"
#include "watchlist/uploader_commands.h"
#include "watchlist/video_chart.h"
#include "watchlist/video_commands.h"
#include "window/controls.h"
#include "window/history_texts.h"
#include "window/refresh_status.h"
#include "window/table_texts.h"
#include "window/texts.h"
#include "window/uploader_texts.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vexmoor {

namespace {

// What an entry does, apart from its place in the menu; kNone stands for a menu closed without a
// choice.
enum MenuItem {
  kNone,
  kOpenPage,
  kChart,
  kExportCsv,
  kCopyLink,
  kCopyBv,
  kPin,
  kEveryRow,
  kDelete,
  kRetryFailed,
  kFollowUploader,
  kFollowedUploaders
};

void Tell(const std::string &message) {
  pack::MessageBox(&MainWindow, message, texts::kBoxCaption, pack::kIconInformation,
                   {texts::kConfirm});
}

// The AV text of a row, in UTF-8 as the history keeps it; empty for no row.
// A row the site no longer shows keeps its number: its history stays
// readable.
std::string AvOfRow(int row) {
  std::string av = VideoTable.GetCellText(row, kAvColumn);
  // The cell shows only the marker for such a row, so the text comes from the list instead. Table
  // rows count from 1 and list rows from 0, hence `row - 1`.
  if (av == texts::kInvalidAvMarker && VideoTable.list() != nullptr && row >= 1 &&
      row <= VideoTable.list()->Count())
    av = VideoTable.list()->Row(row - 1).entry;
  if (av.empty() || av == texts::kInvalidAvMarker)
    return {};
  return Cp936ToUtf8(av);
}

// Every selected row's, top to bottom.
std::vector<std::string> SelectedAvs() {
  // Rows that give no AV text are left out, so the result may be shorter than the selection, or
  // empty.
  std::vector<std::string> avs;
  for (int row : VideoTable.SelectedRows())
    if (std::string av = AvOfRow(row); !av.empty())
      avs.push_back(std::move(av));
  return avs;
}

} // namespace

// A '/' would otherwise split the name into a folder and a file, so "12/3" gives
// "av12_3-history.csv".
std::string SuggestedCsvName(const std::string &avUtf8) {
  std::string name = "av";
  // Only what is safe in a file name.
  for (char c : avUtf8)
    name += (c == '/' || c == '\0') ? '_' : c;
  return name + "-history.csv";
}

void OnVideoTableRightClick(ProgramParts &parts, int, int screenX, int screenY) {
  std::vector<pack::MenuEntry> items = {{texts::kMenuOpenPage},
                                        {texts::kMenuChart},
                                        {texts::kMenuExportCsv},
                                        {texts::kMenuCopyLink},
                                        {texts::kMenuCopyBv}};
  // Must stay parallel to `items`: each entry pushed there needs its meaning pushed here, or a
  // click runs a neighbour's command.
  std::vector<MenuItem> meaning = {kOpenPage, kChart, kExportCsv, kCopyLink, kCopyBv};
  // The JSON interface asks only the rows that are due: a row may be asked
  // every round, or every row may.
  const int index = VideoTable.SelectedRow() - 1;
  // The table's selected row minus one is the list index; without a selection it falls outside the
  // list, and the two switches are not offered.
  if (parts.settings.queryInterface == QueryInterface::kWeb && index >= 0 &&
      index < parts.list.Count()) {
    // The last value is the present state of the switch, read when the menu is built.
    items.push_back({texts::kMenuEveryRound, true, parts.list.Row(index).pinned});
    meaning.push_back(kPin);
    items.push_back({texts::kMenuEveryRowEveryRound, true, parts.askEveryRow});
    meaning.push_back(kEveryRow);
  }
  // Uploaders are followed with the JSON interface.
  if (parts.uploaders != nullptr) {
    items.push_back({texts::kMenuFollowUploader});
    meaning.push_back(kFollowUploader);
    items.push_back({texts::kMenuFollowedUploaders});
    meaning.push_back(kFollowedUploaders);
  }
  // Its place varies: sixth with no optional entries, eighth with the two every-round switches,
  // tenth with the uploader entries as well.
  items.push_back({texts::kMenuDelete});
  meaning.push_back(kDelete);
  // While the last round left rows without figures (and no pause holds).
  if (RefreshStatusLine.RetryOffered()) {
    items.push_back({texts::kRetryFailedRows});
    meaning.push_back(kRetryFailed);
  }
  // The answer counts from 1. With no optional entries, 6 reads meaning[5], which is kDelete; a
  // number outside the list becomes kNone.
  const int chosen = pack::PopupMenu(items, screenX, screenY);
  switch (chosen >= 1 && chosen <= int(meaning.size()) ? meaning[std::size_t(chosen - 1)] : kNone) {
  case kOpenPage:
    OpenSelectedVideoPage(parts);
    break;
  case kChart:
    OpenSelectedVideoChart(parts);
    break;
  case kExportCsv:
    ExportSelectedVideoHistory(parts);
    break;
  case kCopyLink:
    // An empty link leaves the clipboard as it was.
    if (const std::string link = SelectedVideoLink(parts); !link.empty())
      pack::SetClipboardText(link);
    break;
  case kCopyBv:
    if (const std::string bv = SelectedVideoBv(parts); !bv.empty())
      pack::SetClipboardText(bv);
    break;
  case kPin:
    parts.list.Change(index, [](VideoRow &row) { row.pinned = !row.pinned; });
    TellNextAsked(parts, parts.clock.Now());
    // The result is not looked at: a failed write leaves the pin set for this run.
    SaveRoundChoices(parts);
    break;
  case kEveryRow:
    parts.askEveryRow = !parts.askEveryRow;
    // Without this mark CurrentRoundChoices would leave the switch out, and it would not be kept.
    parts.everyRowChosen = true;
    TellNextAsked(parts, parts.clock.Now());
    SaveRoundChoices(parts);
    break;
  case kDelete:
    DeleteSelectedVideo(parts);
    break;
  case kRetryFailed:
    RefreshStatusLine.Retry();
    break;
  case kFollowUploader:
    FollowSelectedVideosUploader(parts);
    break;
  case kFollowedUploaders:
    OpenUploaderPanel(parts);
    break;
  case kNone:
    break;
  }
}

void ExportSelectedVideoHistory(ProgramParts &parts) {
  // Read before the dialog opens, so the rows exported are those selected when the command was
  // given.
  const std::vector<std::string> avs = SelectedAvs();
  if (avs.empty())
    return;
  // Asked before the dialog, so that nobody picks a file name for a history that is off.
  if (!parts.history.With([](history::FigureStore *store) { return store != nullptr; })) {
    Tell(texts::kHistoryOff);
    return;
  }
  // The dialog opens where the last CSV went, while that folder is there.
  static std::string lastFolder;
  // With an error code, a folder that is gone or cannot be looked at gives false instead of an
  // exception. HOME comes next, then the current folder.
  std::error_code ec;
  const std::string folder = !lastFolder.empty() && std::filesystem::is_directory(lastFolder, ec)
                                 ? lastFolder
                                 : (std::getenv("HOME") != nullptr ? std::getenv("HOME") : ".");
  // One video gives "av170001-history.csv"; several are named by the first and last of the
  // selection, as in "av170001-99-history.csv", however many lie between.
  const std::string suggested =
      (std::filesystem::path(folder) /
       SuggestedCsvName(avs.size() == 1 ? avs.front() : avs.front() + "-" + avs.back()))
          .string();
  const std::string path =
      pack::AskSaveFileName(&MainWindow, texts::kExportCaption, suggested, texts::kCsvFilter);
  if (path.empty())
    return;
  // Remembered before the write, so the next dialog opens there even if this write fails.
  lastFolder = std::filesystem::path(path).parent_path().string();
  const std::optional<std::string> csv =
      parts.history.With([&avs](history::FigureStore *store) -> std::optional<std::string> {
        // The history is looked at a second time, since it was last checked before the dialog. No
        // value here means no store, which is not the same as an empty CSV.
        if (store == nullptr)
          return std::nullopt;
        // For people: Chinese headers and local times as they read them.
        history::CsvForm form;
        form.header = texts::kSavedCsvHeader;
        form.time = [](std::int64_t seconds) {
          return history::LocalTimeText(seconds, "%Y-%m-%d %H:%M:%S");
        };
        return history::HistoryCsv(*store, avs, true, nullptr, &history::CsvField, form);
      });
  if (!csv) {
    Tell(texts::kHistoryOff);
    return;
  }
  std::string error;
  // The write happens after the history has been let go. The error text is UTF-8 and is converted
  // to match the box's other text.
  if (!WriteFileAtomically(path, *csv, &error))
    Tell(texts::kExportFailed + Utf8ToCp936(error));
}

} // namespace vexmoor
