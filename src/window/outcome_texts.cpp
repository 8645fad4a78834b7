#include "window/outcome_texts.h"

#include "platform/codepage.h"
#include "window/texts.h"

#include <ctime>

namespace vexmoor {

namespace {

std::string LocalTime(std::int64_t when, const char *format = "%Y-%m-%d %H:%M") {
  const std::time_t t = std::time_t(when);
  std::tm parts{};
  localtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

std::string Detail(const std::string &detail) {
  return detail.empty() ? std::string()
                        : texts::kDetailOpen + Utf8ToCp936(detail) + texts::kDetailClose;
}

// The transport's few words (English, for people who debug) in the words
// people read; a detail we have no words for is left out.
std::string DetailWords(const std::string &detail) {
  static const struct {
    const char *english;
    const std::string *words;
  } kWords[] = {
      {"connection refused", &texts::kDetailRefused},
      {"host not found", &texts::kDetailNoHost},
      {"timed out", &texts::kDetailTimedOut},
      {"certificate not trusted", &texts::kDetailCertificate},
      {"TLS handshake failed", &texts::kDetailHandshake},
  };
  for (const auto &w : kWords)
    if (detail == w.english)
      return texts::kReasonSeparator + *w.words;
  return {};
}

std::string WithTime(std::string text, const std::string &time) {
  text.replace(text.find("%s"), 2, time);
  return text;
}

// The refusal's kind in words; empty when it is not known.
std::string RefusalWords(const QueryFailure &failure) {
  switch (failure.refusal) {
  case RefusalKind::kRiskCheck:
    return texts::kRiskCheckFailed;
  case RefusalKind::kIntercepted:
    return texts::kIntercepted;
  case RefusalKind::kTooFrequent:
    return texts::kTooFrequent;
  case RefusalKind::kOverLimit:
    return texts::kOverLimit;
  case RefusalKind::kOverloaded:
    return texts::kOverloaded;
  case RefusalKind::kHttpStatus:
    return "HTTP " + std::to_string(failure.httpStatus);
  case RefusalKind::kChallenge:
  case RefusalKind::kNone:
    break;
  }
  return {};
}

std::string Refusal(const QueryFailure &failure, std::int64_t retryAt) {
  std::string text = texts::kChallenged;
  if (failure.refusal != RefusalKind::kChallenge) {
    const std::string words = RefusalWords(failure);
    text = texts::kRateLimitedNow +
           (words.empty() ? std::string() : texts::kDetailOpen + words + texts::kDetailClose);
  }
  if (retryAt > 0)
    text += WithTime(texts::kRetryAt, LocalTime(retryAt, "%H:%M"));
  return text;
}

} // namespace

std::string FailureReason(const QueryFailure &failure, std::int64_t retryAt) {
  switch (failure.kind) {
  case FailureKind::kRefused:
    return Refusal(failure, retryAt);
  case FailureKind::kSiteError: {
    std::string why = texts::kRefusedBySite + std::to_string(failure.code);
    if (!failure.message.empty())
      why += texts::kReasonSeparator + Utf8ToCp936(failure.message);
    return why;
  }
  case FailureKind::kUnreadable:
    return texts::kBadReply + (failure.httpStatus != 0 && failure.httpStatus != 200
                                   ? Detail("HTTP " + std::to_string(failure.httpStatus))
                                   : std::string());
  case FailureKind::kTls:
    return texts::kTlsFailed + DetailWords(failure.message);
  case FailureKind::kTooLarge:
    return texts::kReplyTooLarge;
  case FailureKind::kNoReply:
    // A 5xx counts as no answer: its status says which.
    if (failure.httpStatus >= 500 && failure.httpStatus <= 599)
      return texts::kNoReply + texts::kReasonSeparator + "HTTP " +
             std::to_string(failure.httpStatus);
    break;
  case FailureKind::kCancelled:
    break;
  }
  return texts::kNoReply + DetailWords(failure.message);
}

std::string RoundFailureText(const QueryFailure &failure, std::int64_t retryAt) {
  return Cp936ToUtf8(FailureReason(failure, retryAt));
}

std::string HiddenReasonText(std::int64_t code, const std::string &messageUtf8) {
  switch (code) {
  case 0:
  case -404:
    return texts::kNotFound;
  case 62002:
    return texts::kInvisible;
  case 62004:
    return texts::kInReview;
  case 62012:
    return texts::kUploaderOnly;
  case -403:
    return texts::kNeedsLogin;
  default: {
    std::string why = texts::kHiddenCode + std::to_string(code);
    if (!messageUtf8.empty())
      why += texts::kReasonSeparator + Utf8ToCp936(messageUtf8);
    return why;
  }
  }
}

std::string NotRefreshedText(const VideoRow &row) {
  return Cp936ToUtf8(WithTime(texts::kNotRefreshedSince, LocalTime(row.failingSince)) +
                     FailureReason(row.failure, row.retryAt));
}

std::string UnknownRowText(const VideoRow &row) {
  return Cp936ToUtf8(HiddenReasonText(row.unknownCode, row.unknownMessage) +
                     texts::kUnknownNumber) +
         Cp936ToUtf8(row.entry);
}

AddBox AddFailureBox(const QueryOutcome &outcome, bool reasons, std::int64_t now) {
  if (!reasons)
    return outcome.kind == QueryOutcome::Kind::kUnknown
               ? AddBox{texts::kInvalidAvMessage, texts::kInvalidAvButton}
               : AddBox{texts::kUnknownErrorMessage, texts::kConfirm};
  if (outcome.kind == QueryOutcome::Kind::kUnknown) {
    if (outcome.code == -404 || outcome.code == 0)
      return {texts::kInvalidAvMessage, texts::kInvalidAvButton};
    return {HiddenReasonText(outcome.code, outcome.message), texts::kConfirm};
  }
  const std::int64_t retryAt =
      now > 0 && outcome.failure.retryAfter > 0 ? now + outcome.failure.retryAfter : 0;
  return {texts::kAddFailed + FailureReason(outcome.failure, retryAt), texts::kConfirm};
}

} // namespace vexmoor
