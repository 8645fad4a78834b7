#pragma once

#include "video/record.h"
#include "window/video_table.h"

#include <cstddef>
#include <optional>

namespace vexmoor {

/// The notes of a row's figures as GrowthNotes made them: one shared value,
/// so that they reach the table, a round's every row, for a count each.
class RowNotes {
public:
  RowNotes() = default; ///< none
  explicit RowNotes(FigureNotes notes) : m_notes(std::move(notes)) {}
  /// The note of figure `figure` (0 plays ... 4 coins); a default note when none.
  pack::CellNote operator[](std::size_t figure) const { return FigureNote(m_notes, int(figure)); }
  /// What the table keeps; null when none.
  const FigureNotes &Shared() const { return m_notes; }

private:
  FigureNotes m_notes;
};

/// The notes of a row's figures from its video's growth (see ShowRowGrowth);
/// touches no table, so the worker makes them and the window only sets them.
RowNotes GrowthNotes(const std::optional<RowGrowth> &growth);

/// Sets the notes of a row of the table, as GrowthNotes made them. Does not
/// repaint.
void ShowRowNotes(VideoTableControl &table, int row, const RowNotes &notes);

/// Sets the notes of a row of the table from its video's growth: beside each
/// figure its change over 24 hours, in its tooltip the changes since the
/// last refresh, over a day, a week and since the first sample. No growth
/// (history off, no video): no notes. Does not repaint.
void ShowRowGrowth(VideoTableControl &table, int row, const std::optional<RowGrowth> &growth);

} // namespace vexmoor
