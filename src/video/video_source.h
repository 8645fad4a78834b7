#pragma once

#include "video/query_outcome.h"

#include <memory>
#include <string_view>

namespace vexmoor {

/// A source of video figures: the design's XML view interface or the JSON
/// interface. Each owns its HTTP client, so that connections are kept and
/// reused. Used from one thread (the worker's), except Cancel().
class VideoSource {
public:
  virtual ~VideoSource() = default;

  /// Queries the video that `entry` names: the list's text for a row (code
  /// page 936: digits, or a BV id or an address kept by hand) or what a
  /// person typed. A text that names no video asks nothing and gives kUnknown.
  virtual QueryOutcome Query(std::string_view entry) = 0;

  /// Ends the running query (and every later one) with kCancelled within
  /// about 100 ms; any thread may call it.
  virtual void Cancel() = 0;
};

} // namespace vexmoor
