#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

/// Greys the row of VideoTable and puts in its tooltips since when it could
/// not be refreshed and `why` (CP936). The time is that of the first failure
/// in a row of failures. The cells keep their texts. Does not repaint.
void MarkRowNotRefreshed(int row, std::string_view why);

/// Clears that mark: the row's refresh got an answer. Does not repaint.
void ClearRowNotRefreshed(int row);

/// Why an XML reply leaves a row not refreshed (CP936): nothing received, the
/// site's own error (its code and error text) or a reply without a play count;
/// empty when the reply carries a play count.
std::string XmlRefreshFailure(std::string_view reply);

} // namespace vexmoor
