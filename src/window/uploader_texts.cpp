/*
 * Turns the state and the check results of followed uploaders into UTF-8 text for notices, the
 * panel and standard error. UploaderProblemText words a check that failed; UploaderPanelRow builds
 * a panel line from an UploaderState, whose problem text is already made. Texts that come in code
 * page 936 are converted here, so callers get UTF-8 throughout.
 */
#include "window/uploader_texts.h"

#include "history/growth.h"
#include "window/outcome_texts.h"

namespace vexmoor {

std::string NewUploadText(const std::string &uploader, const std::string &title) {
  return "UP主 " + uploader + " 发布了新视频：" + title;
}

std::string UploaderLabel(const UploaderState &state) {
  return state.name.empty() ? "UID:" + std::to_string(state.mid) : state.name;
}

std::string UploaderProblemText(const UploaderCheck &check, std::int64_t retryAt) {
  // Builds texts such as "网站没有这位UP主，代码 -404". The site's message follows only when it says more
  // than the code: a message of "-404" beside code -404 is left out.
  const auto withCode = [&check](const char *what) {
    std::string text = std::string(what) + texts::kSiteCode + std::to_string(check.code);
    if (!check.message.empty() && check.message != std::to_string(check.code))
      text += "：" + check.message;
    return text;
  };
  switch (check.kind) {
  case UploaderCheck::Kind::kAnswered:
    return {};
  case UploaderCheck::Kind::kUnknown:
    return withCode(texts::kUploaderUnknown);
  case UploaderCheck::Kind::kHidden:
    return withCode(texts::kSpaceHidden);
  case UploaderCheck::Kind::kFailed:
    break;
  }
  // Only a failed query gets here; its reason is made in code page 936, unlike the other texts.
  return Cp936ToUtf8(FailureReason(check.failure, retryAt));
}

// The cells must be pushed in the order of kPanelColumns, since nothing but position ties a cell
// to its title.
std::vector<std::string> UploaderPanelRow(const UploaderState &state) {
  std::vector<std::string> cells;
  cells.push_back(UploaderLabel(state));
  cells.push_back(std::to_string(state.mid));
  // An unknown count shows "--", so it can't be mistaken for an uploader with 0 followers.
  cells.push_back(state.followers ? history::GroupDigits(*state.followers) : "--");
  std::string change = "--";
  if (state.followersToday) {
    history::Change delta;
    delta.delta = state.followersToday;
    change = history::SignedCount(delta);
  }
  cells.push_back(change);
  // A time of 0 means no check yet; formatting it would show a date in 1970.
  cells.push_back(state.checkedAt == 0 ? texts::kNeverChecked
                                       : history::LocalTimeText(state.checkedAt, "%m-%d %H:%M"));
  cells.push_back(std::to_string(state.todaysVideos));
  cells.push_back(state.problem.empty() ? texts::kStateFine : state.problem);
  return cells;
}

} // namespace vexmoor
