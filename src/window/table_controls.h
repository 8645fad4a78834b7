#pragma once

// The controls beside the table for daily use: the filter box above it and
// the status line under it.

#include "pack/table_extras.h"

namespace vexmoor {

extern pack::FilterBox VideoFilterBox;
extern pack::StatusLine RefreshStatusControl;

} // namespace vexmoor
