/*
 * Joins the watch list's model to the report list that draws it. The list asks this class for
 * texts, notes and greying, and the model reports inserted, removed and changed rows, which are
 * passed on to the list. Rows and columns count from 1 here and the model's indices from 0, so
 * RowAt checks a row number and translates it. Notes are kept apart from the model, under each
 * row's id, so they stay with their row when others come or go. Setting a note does not repaint; a
 * Redraw must follow for it to show.
 */
#include "window/video_table.h"

#include "platform/codepage.h"
#include "window/figure_format.h"
#include "window/history_texts.h"
#include "window/insight_texts.h"
#include "window/outcome_texts.h"
#include "window/refresh_status.h"
#include "window/short_tool_tip.h"
#include "window/table_texts.h"
#include "window/texts.h"

#include <algorithm>

namespace vexmoor {

std::string FigureText(const Figure &figure) {
  return figure.value ? std::to_string(*figure.value) : figure.shown;
}

namespace {

// Only plain digits become a value; an empty cell, "--" or "-5" is kept as shown text. Eighteen
// digits at most always fit a signed 64-bit number, so std::stoll can't throw for overflow.
Figure FigureFromCell(std::string_view text) {
  Figure figure;
  if (!text.empty() && text.size() <= 18 &&
      text.find_first_not_of("0123456789") == std::string_view::npos)
    figure.value = std::stoll(std::string(text));
  else
    figure.shown = Cp936ToUtf8(text);
  return figure;
}

} // namespace

VideoTableControl::VideoTableControl() { m_list.SetData(this); }

// The view goes first, while the data it reads still exists. The model must then forget this
// observer, or its next change would call a destroyed object.
VideoTableControl::~VideoTableControl() {
  m_list.Destroy();
  if (m_model != nullptr)
    m_model->RemoveObserver(this);
}

void VideoTableControl::Attach(VideoList *list) {
  // Attaching the same list again must keep the notes and not register the observer twice.
  if (m_model == list)
    return;
  if (m_model != nullptr)
    m_model->RemoveObserver(this);
  m_model = list;
  // The notes are keyed by ids of the old list, which mean nothing in another.
  m_notes.clear();
  if (m_model != nullptr)
    m_model->AddObserver(this);
}

void VideoTableControl::Create(pack::WindowHost &host, int x, int y, int width, int height) {
  m_list.Create(host, x, y, width, height);
}

void VideoTableControl::Destroy() { m_list.Destroy(); }

void VideoTableControl::SetName(const char *name) { m_list.SetName(name); }

void VideoTableControl::AddColumn(std::string_view title, int width) {
  m_list.AddColumn(title, width);
  // The column was added just above, so ColumnCount() is its own number, counted from 1.
  AddOwnSortWays(m_list.ColumnCount());
  if (m_list.ColumnCount() == kTitleColumn)
    m_list.SetStretchColumn(kTitleColumn);
  m_list.SetHeaderMenuHandler([this](int column, int x, int y) { OnHeaderMenu(column, x, y); });
}

// Null stands for no model, row 0 or a row past the end, so callers need just one check. With 3
// rows, row 3 gives index 2 and row 4 gives null.
const VideoRow *VideoTableControl::RowAt(int row) const {
  if (m_model == nullptr || row < 1 || row > m_model->Count())
    return nullptr;
  return &m_model->Row(row - 1);
}

int VideoTableControl::RowCount() const { return m_model != nullptr ? m_model->Count() : 0; }

int VideoTableControl::AppendRow() {
  if (m_model == nullptr)
    return 0;
  // Append returns an index from 0; adding 1 gives the row number, which leaves 0 free to mean
  // that no list is attached.
  return m_model->Append({}) + 1;
}

void VideoTableControl::SetCellText(int row, int column, std::string_view text) {
  if (RowAt(row) == nullptr || column < 1 || column > ColumnCount())
    return;
  // The entry goes through SetEntry and stays in code page 936; the other columns are stored in
  // UTF-8.
  if (column == kAvColumn) {
    m_model->SetEntry(row - 1, std::string(text));
    return;
  }
  m_model->Change(row - 1, [&](VideoRow &r) {
    if (column == kTitleColumn)
      r.title = Cp936ToUtf8(text);
    else if (column == kUploaderColumn)
      r.uploader = Cp936ToUtf8(text);
    else
      r.figures[std::size_t(column - kPlaysColumn)] = FigureFromCell(text);
  });
}

std::string VideoTableControl::GetCellText(int row, int column) const {
  const VideoRow *r = RowAt(row);
  if (r == nullptr || column < 1 || column > ColumnCount())
    return {};
  // The entry and the marker are in code page 936 already, so they skip the conversion below.
  if (column == kAvColumn)
    return r->state == RowState::kUnknown ? texts::kInvalidAvMarker : r->entry;
  return Utf8ToCp936(CellText(*r, column));
}

std::string CellText(const VideoRow &r, int column) {
  switch (column) {
  case kTitleColumn:
    return r.title;
  case kAvColumn:
    return Cp936ToUtf8(r.state == RowState::kUnknown ? texts::kInvalidAvMarker : r.entry);
  case kUploaderColumn:
    return r.uploader;
  default:
    if (column >= kPlaysColumn && column <= kCoinsColumn)
      return FigureText(r.figures[std::size_t(column - kPlaysColumn)]);
    return {};
  }
}

std::string VideoTableControl::ShownText(int row, int column) const {
  const VideoRow *r = RowAt(row);
  if (r == nullptr)
    return {};
  // Only figures with a value are grouped or shortened. A hidden one falls through to CellText and
  // shows the site's own text, as do the other columns.
  if (column >= kPlaysColumn && column <= kCoinsColumn) {
    const Figure &figure = r->figures[std::size_t(column - kPlaysColumn)];
    if (figure.value)
      return m_wanYi ? WanYiText(*figure.value) : GroupedDigits(*figure.value);
  }
  return CellText(*r, column);
}

bool VideoTableControl::RightAligned(int column) const {
  return column >= kPlaysColumn && column <= kCoinsColumn;
}

void VideoTableControl::SetWanYi(bool on) {
  m_wanYi = on;
  m_list.Redraw();
}

void VideoTableControl::DeleteRow(int row) {
  if (RowAt(row) != nullptr)
    m_model->Remove(row - 1);
}

void VideoTableControl::SetCellNote(int row, int column, pack::CellNote note) {
  const VideoRow *r = RowAt(row);
  if (r == nullptr || column < 1 || column > kVideoColumns)
    return;
  auto it = m_notes.find(r->id);
  if (it == m_notes.end()) {
    // An empty note for a row that has none changes nothing, so no entry is made for it.
    if (note == pack::CellNote{})
      return;
    it = m_notes.emplace(r->id, KeptNotes{}).first;
  }
  KeptNotes &kept = it->second;
  // One figure's note set alone: the shown ones become the row's own.
  if (kept.figures && column >= kPlaysColumn && column <= kCoinsColumn) {
    // Unpacks the shared set into single notes, so that replacing one figure's note leaves the
    // other four as they were. The set itself is const and may be held elsewhere, so it can't be
    // edited in place.
    for (int c = kPlaysColumn; c <= kCoinsColumn; ++c)
      kept.own[std::size_t(c - 1)] = FigureNote(kept.figures, c - kPlaysColumn);
    // KeptNotes::At prefers the set while there is one; left in place, it would hide the note
    // stored below.
    kept.figures.reset();
  }
  kept.own[std::size_t(column - 1)] = std::move(note);
}

pack::CellNote FigureNote(const FigureNotes &set, int figure) {
  if (!set || figure < 0 || figure >= kTableFigures)
    return {};
  pack::CellNote note = set->notes[std::size_t(figure)];
  // The pointer made here points at the later text but shares ownership of the whole set, so the
  // text stays valid even after the table has dropped the set.
  if (const pack::LaterText *later = set->later[std::size_t(figure)])
    note.laterToolTip = std::shared_ptr<const pack::LaterText>(set, later);
  return note;
}

pack::CellNote VideoTableControl::KeptNotes::At(int column) const {
  if (figures && column >= kPlaysColumn && column <= kCoinsColumn)
    return FigureNote(figures, column - kPlaysColumn);
  return own[std::size_t(column - 1)];
}

// A round shows every row's figure notes: one look-up and one count a row.
void VideoTableControl::SetFigureNotes(int row, FigureNotes notes) {
  const VideoRow *r = RowAt(row);
  if (r == nullptr)
    return;
  auto it = m_notes.find(r->id);
  if (it == m_notes.end()) {
    // Null notes for a row without an entry leave nothing to clear.
    if (!notes)
      return;
    it = m_notes.emplace(r->id, KeptNotes{}).first;
  }
  KeptNotes &kept = it->second;
  // Without a set, single notes may be left in the figure cells; they are cleared so that they
  // can't reappear once the set is taken away. With a set they are empty already.
  if (!kept.figures)
    for (int column = kPlaysColumn; column <= kCoinsColumn; ++column)
      kept.own[std::size_t(column - 1)] = {};
  kept.figures = std::move(notes);
}

pack::CellNote VideoTableControl::Note(int row, int column) const {
  const VideoRow *r = RowAt(row);
  if (r == nullptr || column < 1 || column > kVideoColumns)
    return {};
  const auto it = m_notes.find(r->id);
  pack::CellNote note = it == m_notes.end() ? pack::CellNote{} : it->second.At(column);
  // The title's tooltip holds it whole, with the uploader.
  if (column == kTitleColumn && note.ToolTipText().empty() &&
      (!r->title.empty() || !r->uploader.empty())) {
    // The tooltip made here is part of the returned copy, not of the kept notes, so it follows
    // later changes of title and uploader.
    const std::string likes = LikesSharesLine(r->figures);
    // Of the ten lines the title gets 8, or 7 when there is a line of likes. The uploader takes
    // one, so a title cut to its limit still leaves a line for what ToolTip puts in front.
    note.toolTip = ShortToolTip(r->title, kToolTipLines - (likes.empty() ? 2 : 3)) + "\n" +
                   ShortToolTip(Cp936ToUtf8(texts::kUploaderLine) + r->uploader, 1);
    if (!likes.empty())
      note.toolTip += "\n" + likes;
  }
  return note;
}

// The kept note alone, without the title's tooltip that Note would build.
pack::CellNote VideoTableControl::DrawnNote(int row, int column) const {
  const VideoRow *r = RowAt(row);
  if (r == nullptr || column < 1 || column > kVideoColumns)
    return {};
  const auto it = m_notes.find(r->id);
  return it == m_notes.end() ? pack::CellNote{} : it->second.At(column);
}

pack::CellNote VideoTableControl::GetCellNote(int row, int column) const {
  pack::CellNote note = Note(row, column);
  note.text = Utf8ToCp936(note.text);
  // The text is fetched through ToolTipText and stored as plain text, so the later tooltip can be
  // dropped from the copy.
  note.toolTip = Utf8ToCp936(ShortToolTip(note.ToolTipText()));
  note.laterToolTip.reset();
  return note;
}

bool VideoTableControl::Dimmed(int row) const {
  const VideoRow *r = RowAt(row);
  // A row not queried yet (shown before its reply, "跳过") is greyed too.
  return r != nullptr && (r->state == RowState::kNotRefreshed || r->state == RowState::kNew);
}

bool VideoTableControl::IsRowDimmed(int row) const { return Dimmed(row); }

std::string VideoTableControl::ToolTip(int row, int column) const {
  const VideoRow *r = RowAt(row);
  if (r == nullptr || column < 1 || column > ColumnCount())
    return {};
  // The row's own trouble comes first and shows on every column; the cell's note follows on a new
  // line.
  std::string tip = r->state == RowState::kNotRefreshed ? NotRefreshedText(*r)
                    : r->state == RowState::kUnknown    ? UnknownRowText(*r)
                                                        : std::string();
  // When the round next asks the row: beside its number.
  if (r->nextAskedAt > 0 && column == kAvColumn) {
    if (!tip.empty())
      tip += '\n';
    tip += Cp936ToUtf8(texts::kNextAsked + LocalClockText(r->nextAskedAt, true));
  }
  const std::string own = Note(row, column).ToolTipText();
  if (!tip.empty() && !own.empty())
    tip += '\n';
  // A title of a thousand characters would fill the screen.
  return ShortToolTip(tip + own);
}

std::string VideoTableControl::CellToolTip(int row, int column) const {
  return Utf8ToCp936(ToolTip(row, column));
}

void VideoTableControl::Clear() {
  m_list.Clear();
  m_notes.clear();
  // Lets the next Redraw fit the uploader's column to the names again.
  m_widthsGiven = false;
}

void VideoTableControl::Redraw() {
  m_list.Redraw();
  // What these columns do not need goes to the title. An AV number is never
  // cut (an odd entry is, beyond 200 px); names beyond the design's width are.
  constexpr int kAvMost = 200, kUploaderMost = 100;
  m_list.FitColumn(kAvColumn, kAvMost, true);
  // Once the names are in (the first round's replies, not the list's numbers).
  bool named = false;
  // Stops at the first row with an uploader. Every number in this range is a valid row, so RowAt
  // can't return null here.
  for (int row = 1; row <= RowCount() && !named; ++row)
    named = !RowAt(row)->uploader.empty();
  // Fitted once only: the flag is set afterwards, and SetColumnWidths sets it too, so widths that
  // were given are not overwritten.
  if (!m_widthsGiven && named && m_list.widget() != nullptr) {
    m_list.FitColumn(kUploaderColumn, kUploaderMost, false);
    m_widthsGiven = true;
  }
}

void VideoTableControl::RowInserted(int index) {
  // An append shows at the next Redraw, as the design's writers batch;
  // a row put back in its place shows at once.
  if (m_model != nullptr && index + 1 < m_model->Count())
    m_list.RowInserted(index + 1);
}

// The sweep runs only when there are more notes than rows. With 10 rows left and 4 of them noted,
// a removed row's notes may stay for a while, unreachable by row number.
void VideoTableControl::RowRemoved(int index) {
  // The notes of rows that have gone are dropped with their ids.
  if (m_model != nullptr && m_notes.size() > std::size_t(m_model->Count())) {
    // erase returns the next element, so the loop advances by hand only past the entries it keeps.
    for (auto it = m_notes.begin(); it != m_notes.end();)
      it = m_model->IndexOf(it->first) < 0 ? m_notes.erase(it) : std::next(it);
  }
  m_list.RowRemoved(index + 1);
}

void VideoTableControl::RowChanged(int index) {
  // A reply shows as it arrives, not at the end of the round.
  m_list.RowChanged(index + 1);
}

} // namespace vexmoor
