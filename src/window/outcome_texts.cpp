/*
 * Puts query failures, hidden videos and failed adds into words. FailureReason and
 * HiddenReasonText choose a text by failure kind or site code and return code page 936; the row
 * tooltips and the add box are built on them. The two tooltip functions convert to UTF-8 as their
 * last step, and the box stays in code page 936. Messages from the site arrive as UTF-8 and are
 * converted before they are joined, since one string must not mix the encodings.
 */
#include "window/outcome_texts.h"

#include "platform/codepage.h"
#include "window/texts.h"

#include <ctime>

namespace vexmoor {

namespace {

// The expanded format must fit 31 characters plus the terminator; the default takes 16.
// localtime_r fills our own struct, so no static buffer is shared between threads.
std::string LocalTime(std::int64_t when, const char *format = "%Y-%m-%d %H:%M") {
  const std::time_t t = std::time_t(when);
  std::tm parts{};
  localtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

// An empty detail gives an empty string, so no empty brackets appear.
std::string Detail(const std::string &detail) {
  return detail.empty() ? std::string()
                        : texts::kDetailOpen + Utf8ToCp936(detail) + texts::kDetailClose;
}

// The transport's few words (English, for people who debug) in the words
// people read; a detail we have no words for is left out.
std::string DetailWords(const std::string &detail) {
  // The match is exact, case included: a changed wording in the transport silently loses its
  // translation here.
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

// `text` must contain "%s": without it find returns npos and replace throws std::out_of_range. The
// first occurrence alone is filled.
std::string WithTime(std::string text, const std::string &time) {
  text.replace(text.find("%s"), 2, time);
  return text;
}

} // namespace

std::string FailureReason(const QueryFailure &failure, std::int64_t retryAt) {
  switch (failure.kind) {
  case FailureKind::kRefused:
    // Without a retry time the text that has no placeholder is used.
    return retryAt > 0 ? WithTime(texts::kRateLimited, LocalTime(retryAt, "%H:%M"))
                       : texts::kRateLimitedNow;
  case FailureKind::kSiteError: {
    std::string why = texts::kRefusedBySite + std::to_string(failure.code);
    if (!failure.message.empty())
      why += texts::kReasonSeparator + Utf8ToCp936(failure.message);
    return why;
  }
  case FailureKind::kUnreadable:
    // A status of 0 or 200 explains nothing and is left out; 502 adds "HTTP 502" in brackets.
    return texts::kBadReply + (failure.httpStatus != 0 && failure.httpStatus != 200
                                   ? Detail("HTTP " + std::to_string(failure.httpStatus))
                                   : std::string());
  case FailureKind::kTls:
    return texts::kTlsFailed + DetailWords(failure.message);
  case FailureKind::kTooLarge:
    return texts::kReplyTooLarge;
  case FailureKind::kNoReply:
  case FailureKind::kCancelled:
    // These two kinds share the general text below, with the transport's words where DetailWords
    // knows them.
    break;
  }
  return texts::kNoReply + DetailWords(failure.message);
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
  // A code without words of its own is shown as a number, followed by the site's message if there
  // is one.
  default: {
    std::string why = texts::kHiddenCode + std::to_string(code);
    if (!messageUtf8.empty())
      why += texts::kReasonSeparator + Utf8ToCp936(messageUtf8);
    return why;
  }
  }
}

std::string NotRefreshedText(const VideoRow &row) {
  // Both parts are code page 936, so they are joined first and converted once.
  return Cp936ToUtf8(WithTime(texts::kNotRefreshedSince, LocalTime(row.failingSince)) +
                     FailureReason(row.failure, row.retryAt));
}

std::string UnknownRowText(const VideoRow &row) {
  return Cp936ToUtf8(HiddenReasonText(row.unknownCode, row.unknownMessage) +
                     texts::kUnknownNumber) +
         Cp936ToUtf8(row.entry);
}

AddBox AddFailureBox(const QueryOutcome &outcome, bool reasons) {
  // Without reasons, the kind of outcome alone picks between two fixed boxes.
  if (!reasons)
    return outcome.kind == QueryOutcome::Kind::kUnknown
               ? AddBox{texts::kInvalidAvMessage, texts::kInvalidAvButton}
               : AddBox{texts::kUnknownErrorMessage, texts::kConfirm};
  if (outcome.kind == QueryOutcome::Kind::kUnknown) {
    // Codes -404 and 0 get the invalid-number box; 62002, for instance, gets the text of
    // HiddenReasonText and the plain confirm button.
    if (outcome.code == -404 || outcome.code == 0)
      return {texts::kInvalidAvMessage, texts::kInvalidAvButton};
    return {HiddenReasonText(outcome.code, outcome.message), texts::kConfirm};
  }
  return {texts::kAddFailed + FailureReason(outcome.failure), texts::kConfirm};
}

} // namespace vexmoor
