#pragma once

#include "video/record.h"
#include "window/video_table.h"

#include <array>
#include <optional>

namespace vexmoor {

using RowNotes = std::array<pack::CellNote, history::kTableFigureCount>;

/// The notes of a row's figures from its video's growth (see ShowRowGrowth);
/// touches no table, so the worker makes them and the window only sets them.
RowNotes GrowthNotes(const std::optional<RowGrowth> &growth);

/// Sets the notes of a row of the table, as GrowthNotes made them. Does not
/// repaint.
void ShowRowNotes(VideoTableControl &table, int row, const RowNotes &notes);
/// ShowRowNotes, moving the notes in.
void ShowRowNotes(VideoTableControl &table, int row, RowNotes &&notes);

/// Sets the notes of a row of the table from its video's growth: beside each
/// figure its change over 24 hours, in its tooltip the changes since the
/// last refresh, over a day, a week and since the first sample. No growth
/// (history off, no video): no notes. Does not repaint.
void ShowRowGrowth(VideoTableControl &table, int row, const std::optional<RowGrowth> &growth);

} // namespace vexmoor
