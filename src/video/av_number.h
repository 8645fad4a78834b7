#pragma once

#include <string>

namespace vexmoor {

/// The AV number of a row of VideoTable: the one kept with the row while its
/// column 2 shows "无效AV号", else column 2's text.
std::string RowAvNumber(int row);

/// The site does not know the row's video: column 2 shows "无效AV号" and the
/// row keeps its number, to be queried and saved. A row whose column 2
/// already held the marker without a number (a file written before numbers
/// were kept) stays as it is.
void MarkUnknownVideo(int row);

/// The site knows the row's video: column 2 shows its number again.
void MarkKnownVideo(int row);

} // namespace vexmoor
