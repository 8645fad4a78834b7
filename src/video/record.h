#pragma once

// Records what each query yields into the history, and draws the growth
// beside the table's figures. Every call does nothing but draw the title
// tooltips when history is off.

namespace vexmoor {

/// Starts a refresh's recording.
void BeginRecording();

/// Takes the row's figures, title and uploader as they stand after the
/// query filled them, at the current time; the caller records only rows
/// whose query yielded figures.
void RecordVideoRow(int row);

/// Writes every row taken since BeginRecording in one transaction, then sets
/// the growth notes and tooltips of every row. Does not repaint.
void EndRecording();

/// Records one added row in a transaction of its own and sets the notes.
void RecordAddedRow(int row);

/// Sets every row's notes and tooltips from the history. Does not repaint.
void ShowGrowth();

} // namespace vexmoor
