#pragma once

// JSON texts and replies shaped like the site's, shared by the sample site's
// interfaces.

#include "site_server/site_server.h"

#include <string>
#include <string_view>

namespace vexmoor::site {

/// A JSON string literal. With `ascii`, every other character is a \uXXXX
/// escape (a pair for one outside the BMP), as the site writes many of its texts.
std::string JsonString(std::string_view text, bool ascii);

/// {"code":N,"message":"…","ttl":1}
std::string ErrorJson(int code, std::string_view message);

/// A 200 reply with a JSON body, gzip-compressed for a client that accepts it.
/// Without `keepAlive` it asks for the connection to be closed.
Reply JsonReply(std::string body, const Request &request, bool keepAlive);

} // namespace vexmoor::site
