/*
 * Connects the table's keys and the filter box to their commands, and holds the commands that act
 * on rows: copying, undoing a delete, building links, filling in known figures and jumping to a
 * video. List indices count from 0 and table rows from 1, so nearly each step between the two adds
 * or takes one. Undo and the filling in of known figures share one step, which fetches growth
 * notes from the history for a set of rows. InstallTableCommands keeps references to the parts in
 * its handlers, so the parts must outlive them.
 */
#include "watchlist/table_commands.h"

#include "pack/table_extras.h"
#include "platform/codepage.h"
#include "video/video_id.h"
#include "watchlist/mouse_commands.h"
#include "window/controls.h"
#include "window/growth_notes.h"
#include "window/table_controls.h"
#include "window/table_texts.h"

#include <Qt>

namespace vexmoor {

void CopySelectedRow() {
  const std::string text = VideoTable.SelectedRowText();
  // A row without text leaves the clipboard as it was.
  if (!text.empty())
    pack::SetClipboardText(text);
}

namespace {

// The growth notes of the rows at `indices`, from the history as it is now.
void ShowHistoryNotes(ProgramParts &parts, const std::vector<int> &indices) {
  // One key for each index, in the same order. A row that names no video gets an empty key rather
  // than none, so that growth[i] still belongs to indices[i].
  std::vector<std::string> keys;
  for (const int index : indices) {
    const VideoRow &row = parts.list.Row(index);
    keys.push_back(row.entry.empty() || row.state == RowState::kUnknown ? std::string()
                                                                        : Cp936ToUtf8(row.entry));
  }
  // Asked once for the whole set, with one time for all rows, rather than row by row.
  const auto growth = GrowthOfVideos(parts.history, keys, parts.clock.Now());
  for (std::size_t i = 0; i < indices.size() && i < growth.size(); ++i)
    ShowRowGrowth(VideoTable, indices[i] + 1, growth[i]);
}

} // namespace

void UndoLastDelete(ProgramParts &parts) {
  // When a forwarder is set it takes over the undo entirely, and lastDeleted here is not touched.
  if (parts.forwardUndo) {
    parts.forwardUndo();
    return;
  }
  if (parts.lastDeleted.empty())
    return;
  std::vector<std::pair<int, VideoRow>> rows;
  // Taking the rows out first leaves lastDeleted empty, so a second undo cannot insert the same
  // rows again.
  rows.swap(parts.lastDeleted);
  // Top down: each goes back to the place it had among the rows before it.
  int first = -1;
  std::vector<int> indices;
  for (auto &[index, row] : rows) {
    // Say b and c were deleted from a b c d at 1 and 2. Putting b at 1 gives a b d, and c at 2
    // then gives a b c d; the other way round, c would find no d before its place to follow.
    const int at = parts.list.Insert(index, std::move(row));
    indices.push_back(at);
    if (first < 0)
      first = at;
  }
  // Their notes went with them: the history has them, as the next round would.
  ShowHistoryNotes(parts, indices);
  VideoTable.Redraw();
  VideoTable.SelectRow(first + 1);
  for (std::size_t i = 1; i < rows.size(); ++i)
    VideoTable.ExtendSelection(rows[i].first + 1, false);
  // Told last, when the rows are back and selected.
  if (parts.listChanged)
    parts.listChanged();
}

namespace {

// 0 stands for no video: nothing selected, a selection outside the list, or a row in the unknown
// state, even if that row still holds a number.
std::uint64_t SelectedAid(const ProgramParts &parts) {
  const int row = VideoTable.SelectedRow();
  if (row < 1 || row > parts.list.Count())
    return 0;
  const VideoRow &r = parts.list.Row(row - 1);
  return r.state == RowState::kUnknown ? 0 : r.aid;
}

} // namespace

std::string SelectedVideoBv(const ProgramParts &parts) { return AvToBv(SelectedAid(parts)); }

std::string SelectedVideoLink(const ProgramParts &parts) {
  const std::string bv = SelectedVideoBv(parts);
  // The BV text decides: without it no address is built, rather than one that ends in "/video/".
  return bv.empty() ? std::string() : "https://" + parts.settings.pageHost + "/video/" + bv;
}

void ShowKnownFigures(ProgramParts &parts) {
  std::vector<int> shown;
  for (int index = 0; index < parts.list.Count(); ++index) {
    const VideoRow &row = parts.list.Row(index);
    // Only rows still waiting for their first reply are filled, so figures that came from the site
    // are not overwritten by older ones.
    if (row.state != RowState::kNew || row.entry.empty())
      continue;
    const std::string key = Cp936ToUtf8(row.entry);
    std::vector<history::Sample> last;
    std::vector<history::Name> names;
    // Without a store both lists stay empty, and the row is skipped below.
    parts.history.With([&](history::FigureStore *store) {
      if (store == nullptr)
        return;
      last = store->LatestSamples(key, 1);
      names = store->Names(key);
    });
    if (last.empty() && names.empty())
      continue;
    // The state is not changed here, so the row still counts as new and a later call would fill it
    // again.
    parts.list.Change(index, [&](VideoRow &r) {
      // A figure the last sample lacks leaves its cell alone instead of turning it into a zero.
      if (!last.empty())
        for (int f = 0; f < history::kTableFigureCount; ++f)
          if (last.front().figures[std::size_t(f)])
            r.figures[std::size_t(f)] = Figure{*last.front().figures[std::size_t(f)], {}};
      // The title and uploader the history last recorded, until the reply.
      if (!names.empty() && r.title.empty())
        r.title = names.back().title;
      if (!names.empty() && r.uploader.empty())
        r.uploader = names.back().uploader;
    });
    // Collected so that the growth notes can be asked for in one go after the loop.
    shown.push_back(index);
  }
  ShowHistoryNotes(parts, shown);
  VideoTable.Redraw();
}

bool ShowListedVideo(ProgramParts &parts, std::uint64_t aid) {
  const int index = parts.list.IndexOfVideo(aid);
  if (index < 0)
    return false;
  // A filter could hide the row, so it goes before the selection. The table's own filter text is
  // cleared as well, even when the box is not shown.
  if (VideoFilterBox.IsShown())
    VideoFilterBox.ClearAndHide();
  VideoTable.SetFilterText({});
  VideoTable.SelectRow(index + 1);
  return true;
}

void InstallTableCommands(ProgramParts &parts, std::function<void()> refreshNow) {
  // One press does one thing: with the filter box open it closes the box and gives the table the
  // focus, and the chart windows close only at the next press.
  const auto escape = [] {
    // The window's Escape comes before the box's own keys: it clears the box first.
    if (VideoFilterBox.IsShown()) {
      VideoFilterBox.ClearAndHide();
      if (VideoTable.widget() != nullptr)
        VideoTable.widget()->setFocus();
      return;
    }
    pack::CloseChildWindows(MainWindow, "ChartWindow");
  };
  const auto undo = [&parts] { UndoLastDelete(parts); };
  const auto filter = [] { VideoFilterBox.ShowAndFocus(); };
  // The table takes its own keys before any shortcut of the window would.
  VideoTable.SetKeyHandler([&parts, escape, undo, filter, refreshNow](int key, int modifiers) {
    // True means the key was used, and false leaves it to others. An empty refreshNow makes F5
    // fall through to false. C, Z and F count only with Ctrl, so plain letters are not taken here.
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
      OpenSelectedVideoPage(parts);
    else if (key == Qt::Key_Delete)
      DeleteSelectedVideo(parts);
    else if (ctrl && key == Qt::Key_C)
      CopySelectedRow();
    else if (ctrl && key == Qt::Key_Z)
      undo();
    else if (ctrl && key == Qt::Key_F)
      filter();
    else if (key == Qt::Key_F5 && refreshNow)
      refreshNow();
    else if (key == Qt::Key_Escape)
      escape();
    else
      return false;
    return true;
  });
  // The same commands again for when the table does not have the keys. Enter, Delete and Ctrl+C
  // are not registered on the window, so here they work through the table's handler alone.
  pack::AddShortcut(MainWindow, Qt::Key_F5, refreshNow);
  pack::AddShortcut(MainWindow, Qt::Key_Escape, escape);
  pack::AddShortcut(MainWindow, (Qt::CTRL | Qt::Key_Z).toCombined(), undo);
  pack::AddShortcut(MainWindow, (Qt::CTRL | Qt::Key_F).toCombined(), filter);
  VideoFilterBox.SetListBelow(VideoTable.reportList());
  // How many rows match, of how many: after a change of the text, and after
  // an add or a delete while it filters.
  auto tellMatches = [](bool filtering) {
    // The view order holds the rows that pass the filter, so its size is the number of matches;
    // RowCount gives the total.
    const int shown = int(VideoTable.ViewOrder().size());
    if (!filtering)
      VideoFilterBox.SetMatchesText({}, false);
    else if (shown == 0)
      VideoFilterBox.SetMatchesText(texts::kFilterNone, true);
    else
      VideoFilterBox.SetMatchesText(texts::kFilterFound + std::to_string(shown) + texts::kFilterOf +
                                        std::to_string(VideoTable.RowCount()) + texts::kFilterRows,
                                    false);
  };
  VideoFilterBox.SetChangedHandler([tellMatches](const std::string &text) {
    // The filter is set before counting, or the text would tell the matches of the previous
    // filter.
    VideoTable.SetFilterText(text);
    tellMatches(!text.empty());
  });
  // The filter text is unchanged here, so the matches are only counted again.
  VideoFilterBox.SetRowsChangedHandler(
      [tellMatches](const std::string &text) { tellMatches(!text.empty()); });
}

} // namespace vexmoor
