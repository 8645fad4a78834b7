/*
 * Turns texts and transport errors into the figures and outcomes that sources hand back. FigureOf
 * builds on WholeNumber and TransportFailure on FailedOutcome; none of them keeps state between
 * calls.
 */
#include "video/outcome_helpers.h"

#include <limits>

namespace vexmoor {

std::optional<std::int64_t> WholeNumber(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative)
    text.remove_prefix(1);
  // Refuses a lone "-" as well as an empty text, since the sign is already gone.
  if (text.empty())
    return std::nullopt;
  // Accumulated as a negative number, whose range is the larger one.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const int digit = c - '0';
    // Tests before multiplying, as signed overflow is undefined. With value at
    // -922337203685477580, a digit 8 passes and lands exactly on the minimum, while a digit 9
    // makes the bound -922337203685477579 and is refused.
    if (value < (kMin + digit) / 10)
      return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so 9223372036854775808 is refused without its minus
    // sign.
    if (value == kMin)
      return std::nullopt;
    value = -value;
  }
  return value;
}

Figure FigureOf(std::string_view utf8) {
  Figure figure;
  figure.value = WholeNumber(utf8);
  if (!figure.value)
    figure.shown = std::string(utf8);
  return figure;
}

QueryOutcome FailedOutcome(FailureKind kind, long httpStatus, std::int64_t code,
                           std::string message) {
  QueryOutcome outcome;
  outcome.kind = QueryOutcome::Kind::kFailed;
  outcome.failure.kind = kind;
  outcome.failure.httpStatus = httpStatus;
  outcome.failure.code = code;
  outcome.failure.message = std::move(message);
  return outcome;
}

QueryOutcome UnknownOutcome(std::int64_t code, std::string message) {
  QueryOutcome outcome;
  outcome.kind = QueryOutcome::Kind::kUnknown;
  outcome.code = code;
  outcome.message = std::move(message);
  return outcome;
}

QueryOutcome TransportFailure(const HttpReply &reply) {
  FailureKind kind = FailureKind::kNoReply;
  switch (reply.error) {
  case HttpError::kTls:
    kind = FailureKind::kTls;
    break;
  case HttpError::kTooLarge:
    kind = FailureKind::kTooLarge;
    break;
  case HttpError::kCancelled:
    kind = FailureKind::kCancelled;
    break;
  // Other errors keep kNoReply from above.
  default:
    break;
  }
  return FailedOutcome(kind, reply.status, 0, reply.detail);
}

} // namespace vexmoor
