#pragma once

// How the site's web pages sign some requests ("WBI"): two keys named by the
// nav interface are mixed into one, and every signed query carries the time
// (`wts`) and an MD5 of itself followed by that key (`w_rid`).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexmoor {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

/// The key a key address names: the file name of `url` without its
/// extension ("…/7cd0…077c.png" gives "7cd0…077c"); empty when it names none.
std::string WbiKeyFromUrl(std::string_view url);

/// The first 32 characters of `imgKey` + `subKey` taken in the order of the
/// site's 64-entry table; empty when the two hold fewer than 64 characters.
std::string WbiMixingKey(std::string_view imgKey, std::string_view subKey);

/// A value as the signature reads it: the characters !'()* left out.
std::string WbiCleanValue(std::string_view value);

/// The query the signature covers: `params` sorted by name, each value
/// cleaned, names and values percent-encoded (all but A-Z a-z 0-9 - _ . ~,
/// in upper-case hex), joined by '&'.
std::string WbiCanonicalQuery(QueryParams params);

/// The MD5 (lower-case hex) of the canonical query followed by the mixing
/// key. `params` holds wts and not w_rid.
std::string WbiRid(const QueryParams &params, std::string_view mixingKey);

/// `params` with wts = `wts` added, as the canonical query followed by
/// "&w_rid=…": the query of a signed request.
std::string WbiSignedQuery(QueryParams params, std::string_view mixingKey, std::int64_t wts);

} // namespace vexmoor
