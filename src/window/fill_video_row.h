#pragma once

#include <string_view>

namespace vexmoor {

/// Writes an XML reply's seven elements into columns 1 and 3 to 8 of the row
/// of VideoTable, from each element's first occurrence. An element missing
/// from the reply leaves its cell as it was. Does not repaint.
void FillVideoRow(int row, std::string_view reply);

} // namespace vexmoor
