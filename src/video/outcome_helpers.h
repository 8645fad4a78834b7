#pragma once

// Small pieces shared by the sources.

#include "platform/http_client.h"
#include "video/query_outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor {

/// A whole number that fits 64 signed bits ("-12", "0042"); nullopt otherwise.
std::optional<std::int64_t> WholeNumber(std::string_view text);

/// A figure from a text: its number when it is a whole one, else the text.
Figure FigureOf(std::string_view utf8);

QueryOutcome FailedOutcome(FailureKind kind, long httpStatus = 0, std::int64_t code = 0,
                           std::string message = {});

QueryOutcome UnknownOutcome(std::int64_t code, std::string message);

/// The outcome of a request that brought no reply: kTls, kTooLarge,
/// kCancelled or kNoReply, with the client's detail as the message.
QueryOutcome TransportFailure(const HttpReply &reply);

} // namespace vexmoor
