#include "video/web_query.h"

#include "pack/responsive_wait.h"
#include "platform/codepage.h"
#include "window/controls.h"
#include "window/texts.h"

#include <memory>
#include <mutex>
#include <optional>

namespace vexmoor {

namespace {

std::string Cell(const Figure &figure) {
  return figure.value ? std::to_string(*figure.value) : Utf8ToCp936(figure.shown);
}

std::string Detail(std::string_view words) {
  return texts::kDetailOpen + std::string(words) + texts::kDetailClose;
}

std::string CodeAndMessage(std::int64_t code, std::string_view message) {
  std::string why = texts::kRefusedBySite + std::to_string(code);
  if (!message.empty())
    why += texts::kReasonSeparator + Utf8ToCp936(message);
  return why;
}

WebOutcome Failed(std::string why) {
  WebOutcome outcome;
  outcome.why = std::move(why);
  return outcome;
}

} // namespace

std::string BuildWebViewUrl(std::uint64_t av) { return BuildWebViewUrl(CurrentSettings(), av); }

WebOutcome ToWebOutcome(const QueryOutcome &outcome) {
  using Kind = QueryOutcome::Kind;
  if (outcome.kind == Kind::kFigures) {
    WebOutcome filled;
    filled.kind = WebOutcome::Kind::kFilled;
    const VideoFigures &video = outcome.video;
    filled.video.aid = std::to_string(video.aid);
    filled.video.cells[0] = Utf8ToCp936(video.title);
    for (int i = 0; i < kTableFigures; ++i)
      filled.video.cells[static_cast<std::size_t>(i) + 1] =
          Cell(video.figures[static_cast<std::size_t>(i)]);
    filled.video.cells[6] = Utf8ToCp936(video.uploader);
    return filled;
  }
  if (outcome.kind == Kind::kUnknown) {
    if (outcome.code == -403)
      return Failed(CodeAndMessage(outcome.code, outcome.message));
    WebOutcome unknown;
    unknown.kind = WebOutcome::Kind::kUnknown;
    return unknown;
  }
  const QueryFailure &failure = outcome.failure;
  switch (failure.kind) {
  case FailureKind::kRefused:
  case FailureKind::kSiteError:
    if (failure.code != 0)
      return Failed(CodeAndMessage(failure.code, failure.message));
    [[fallthrough]];
  case FailureKind::kUnreadable:
    return Failed(texts::kBadReply + (failure.httpStatus != 200 && failure.httpStatus != 0
                                          ? Detail("HTTP " + std::to_string(failure.httpStatus))
                                          : std::string()));
  default:
    return Failed(texts::kNoReply + Detail(failure.message));
  }
}

WebOutcome QueryVideoWeb(std::string_view text) {
  // Off the window's thread, so that the window stays alive meanwhile. One
  // source for the process, so that its connection is kept, remade when the
  // settings change; locked on the working thread, as a query started inside
  // another one's wait then waits for it there.
  const SiteSettings settings = CurrentSettings();
  return ToWebOutcome(pack::RunOffThread([&text, &settings] {
    static std::mutex mutex;
    static std::unique_ptr<WebViewSource> source;
    static std::optional<SiteSettings> madeFor;
    std::lock_guard lock(mutex);
    if (!source || madeFor != settings) {
      madeFor = settings;
      source = std::make_unique<WebViewSource>(settings);
    }
    return source->Query(text);
  }));
}

void FillVideoRowFromWeb(int row, const WebVideo &video) {
  constexpr std::array<int, 7> kColumns{1, 3, 4, 5, 6, 7, 8};
  for (std::size_t i = 0; i < kColumns.size(); ++i)
    VideoTable.SetCellText(row, kColumns[i], video.cells[i]);
}

} // namespace vexmoor
