#include "window/outcome_texts.h"

#include "platform/codepage.h"
#include "window/texts.h"

#include <ctime>

namespace vexmoor {

namespace {

std::string LocalTime(std::int64_t when) {
  const std::time_t t = std::time_t(when);
  std::tm parts{};
  localtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

std::string Detail(const std::string &detail) {
  return detail.empty() ? std::string()
                        : texts::kDetailOpen + Utf8ToCp936(detail) + texts::kDetailClose;
}

} // namespace

std::string FailureReason(const QueryFailure &failure) {
  switch (failure.kind) {
  case FailureKind::kRefused:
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
  case FailureKind::kTooLarge:
    return texts::kReplyTooLarge;
  case FailureKind::kNoReply:
  case FailureKind::kTls:
  case FailureKind::kCancelled:
    break;
  }
  return texts::kNoReply + Detail(failure.message);
}

std::string NotRefreshedText(const VideoRow &row) {
  std::string text(texts::kNotRefreshedSince);
  text.replace(text.find("%s"), 2, LocalTime(row.failingSince));
  return Cp936ToUtf8(text + FailureReason(row.failure));
}

AddBox AddFailureBox(const QueryOutcome &outcome) {
  if (outcome.kind == QueryOutcome::Kind::kUnknown)
    return {texts::kInvalidAvMessage, texts::kInvalidAvButton};
  return {texts::kUnknownErrorMessage, texts::kConfirm};
}

} // namespace vexmoor
