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
#include "watchlist/table_commands.h"
#include "watchlist/uploader_commands.h"
#include "watchlist/video_chart.h"
#include "window/controls.h"
#include "window/history_texts.h"
#include "window/refresh_status.h"
#include "window/table_texts.h"
#include "window/texts.h"
#include "window/uploader_texts.h"

#include <cstdlib>
#include <filesystem>

namespace vexmoor {

namespace {

enum MenuItem {
  kOpenPage = 1,
  kChart,
  kExportCsv,
  kCopyLink,
  kCopyBv,
  kDelete,
  kRetryFailed,
  kFollowUploader,
  kFollowedUploaders
};

void Tell(const std::string &message) {
  pack::MessageBox(&MainWindow, message, texts::kBoxCaption, pack::kIconInformation,
                   {texts::kConfirm});
}

// The AV text of the selected row, in UTF-8 as the history keeps it; empty
// for no row. A row the site no longer shows keeps its number: its history
// stays readable.
std::string SelectedAv() {
  const int row = VideoTable.SelectedRow();
  std::string av = VideoTable.GetCellText(row, kAvColumn);
  if (av == texts::kInvalidAvMarker && VideoTable.list() != nullptr && row >= 1 &&
      row <= VideoTable.list()->Count())
    av = VideoTable.list()->Row(row - 1).entry;
  if (av.empty() || av == texts::kInvalidAvMarker)
    return {};
  return Cp936ToUtf8(av);
}

} // namespace

std::string SuggestedCsvName(const std::string &avUtf8) {
  std::string name = "av";
  // Only what is safe in a file name.
  for (char c : avUtf8)
    name += (c == '/' || c == '\0') ? '_' : c;
  return name + "-history.csv";
}

void OnVideoTableRightClick(ProgramParts &parts, int, int screenX, int screenY) {
  std::vector<std::string> items = {texts::kMenuOpenPage, texts::kMenuChart,  texts::kMenuExportCsv,
                                    texts::kMenuCopyLink, texts::kMenuCopyBv, texts::kMenuDelete};
  std::vector<MenuItem> meanings = {kOpenPage, kChart, kExportCsv, kCopyLink, kCopyBv, kDelete};
  // While the last round left rows without figures (and no pause holds).
  if (RefreshStatusLine.RetryOffered()) {
    items.push_back(texts::kRetryFailedRows);
    meanings.push_back(kRetryFailed);
  }
  // Uploaders are followed with the JSON interface.
  if (parts.uploaders != nullptr) {
    items.push_back(texts::kMenuFollowUploader);
    meanings.push_back(kFollowUploader);
    items.push_back(texts::kMenuFollowedUploaders);
    meanings.push_back(kFollowedUploaders);
  }
  const int picked = pack::PopupMenu(items, screenX, screenY);
  // The items shown differ from row to row: each is known by what it means.
  switch (picked >= 1 && picked <= int(meanings.size()) ? meanings[std::size_t(picked - 1)]
                                                        : MenuItem(0)) {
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
    if (const std::string link = SelectedVideoLink(parts); !link.empty())
      pack::SetClipboardText(link);
    break;
  case kCopyBv:
    if (const std::string bv = SelectedVideoBv(parts); !bv.empty())
      pack::SetClipboardText(bv);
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
  default:
    break;
  }
}

void ExportSelectedVideoHistory(ProgramParts &parts) {
  const std::string av = SelectedAv();
  if (av.empty())
    return;
  if (!parts.history.With([](history::Store *store) { return store != nullptr; })) {
    Tell(texts::kHistoryOff);
    return;
  }
  // The dialog opens where the last CSV went, while that folder is there.
  static std::string lastFolder;
  std::error_code ec;
  const std::string folder = !lastFolder.empty() && std::filesystem::is_directory(lastFolder, ec)
                                 ? lastFolder
                                 : (std::getenv("HOME") != nullptr ? std::getenv("HOME") : ".");
  const std::string suggested = (std::filesystem::path(folder) / SuggestedCsvName(av)).string();
  const std::string path =
      pack::AskSaveFileName(&MainWindow, texts::kExportCaption, suggested, texts::kCsvFilter);
  if (path.empty())
    return;
  lastFolder = std::filesystem::path(path).parent_path().string();
  const std::optional<std::string> csv =
      parts.history.With([&av](history::Store *store) -> std::optional<std::string> {
        if (store == nullptr)
          return std::nullopt;
        // For people: Chinese headers and local times as they read them.
        history::CsvForm form;
        form.header = texts::kSavedCsvHeader;
        form.time = [](std::int64_t seconds) {
          return history::LocalTimeText(seconds, "%Y-%m-%d %H:%M:%S");
        };
        return history::HistoryCsv(*store, {av}, true, nullptr, &history::CsvField, form);
      });
  if (!csv) {
    Tell(texts::kHistoryOff);
    return;
  }
  std::string error;
  if (!WriteFileAtomically(path, *csv, &error))
    Tell(texts::kExportFailed + Utf8ToCp936(error));
}

} // namespace vexmoor
