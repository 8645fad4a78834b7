#pragma once

// The browser the program's requests to the site present themselves as: one
// place, so that bringing it up to date is one change.

namespace vexmoor {

/// The User-Agent of a current desktop browser (Chrome on Windows).
inline constexpr char kBrowserUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) "
                                            "AppleWebKit/537.36 (KHTML, like Gecko) "
                                            "Chrome/143.0.0.0 Safari/537.36";

} // namespace vexmoor
