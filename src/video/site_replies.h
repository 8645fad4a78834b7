#pragma once

// What the view and the batch readers share of the site's JSON replies.

#include <simdjson.h>

namespace vexmoor {

/// True when a reply's `data` is an object holding `v_voucher` in place of
/// what was asked (no `aid`): the site wants a challenge solved first, which
/// is how its risk control refuses with code 0.
bool IsChallenge(const simdjson::dom::element &data);

} // namespace vexmoor
