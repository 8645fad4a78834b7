// The JSON interface's checks of a followed uploader: the signed space list
// and the follower counts, asked through the same client and pacing as the
// rows' figures.

#include "video/batch_query.h"
#include "video/outcome_helpers.h"
#include "video/web_source.h"

#include <ctime>

namespace vexmoor {

namespace {

std::int64_t WallNow() { return std::int64_t(std::time(nullptr)); }

QueryFailure FailureOfReply(const HttpReply &reply) { return TransportFailure(reply).failure; }

} // namespace

// An empty result has two meanings, told apart by `*cancelled`: true when Ask came back without a
// reply, false when the nav reply failed or held no keys. The site is asked only when m_wbiKeys
// has no key for the current time.
std::string WebViewSource::MixingKey(bool *cancelled) {
  *cancelled = false;
  std::string key = m_wbiKeys.MixingKeyAt(WallNow());
  if (!key.empty())
    return key;
  const std::optional<HttpReply> reply =
      m_guest.Ask([&] { return m_client.Get(BuildNavUrl(m_settings.webApi)); });
  if (!reply) {
    *cancelled = true;
    return {};
  }
  const std::optional<WbiKeyPair> keys = reply->Ok() ? ParseNavKeys(reply->body) : std::nullopt;
  if (!keys)
    return {};
  m_wbiKeys.Set({keys->img, keys->sub, WallNow()});
  return m_wbiKeys.MixingKeyAt(WallNow());
}

UploaderCheck WebViewSource::CheckUploader(std::uint64_t mid) {
  m_guest.Prepare();
  UploaderCheck check;
  check.mid = mid;
  // A refused signature may be old keys: asked again once, then it is a refusal.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool cancelled = false;
    const std::string key = MixingKey(&cancelled);
    if (cancelled) {
      check.failure.kind = FailureKind::kCancelled;
      return check;
    }
    if (key.empty()) {
      check.failure.kind = FailureKind::kUnreadable;
      check.failure.message = "the site gave no signing keys";
      return check;
    }
    // The address is built inside the lambda, so the signed time is the one at which Ask runs it,
    // not the one at which the key was obtained.
    const std::optional<HttpReply> reply = m_guest.Ask(
        [&] { return m_client.Get(BuildSpaceSearchUrl(m_settings.webApi, mid, key, WallNow())); });
    if (!reply) {
      check.failure.kind = FailureKind::kCancelled;
      return check;
    }
    if (!reply->Ok()) {
      check.failure = FailureOfReply(*reply);
      return check;
    }
    bool voucher = false;
    ReadSpaceSearch(*reply, check, &voucher);
    const bool refused =
        check.kind == UploaderCheck::Kind::kFailed && check.failure.kind == FailureKind::kRefused;
    // Only a voucher or refusal code -352 leads to another attempt; a plain answer or an unknown
    // uploader leaves the loop with the first reply.
    if (!voucher && !(refused && check.failure.code == -352))
      break;
    m_wbiKeys.MarkStale(); // a voucher with code 0 asks for new keys too
  }
  if (check.kind == UploaderCheck::Kind::kFailed) {
    // Reported after the loop, so a -352 that the second attempt cures does not count as a
    // refusal.
    if (check.failure.kind == FailureKind::kRefused)
      m_guest.Refused();
    return check;
  }
  if (check.kind != UploaderCheck::Kind::kAnswered)
    return check;
  const std::optional<HttpReply> stat =
      m_guest.Ask([&] { return m_client.Get(BuildRelationUrl(m_settings.webApi, mid)); });
  if (!stat) {
    // Cancelling here fails the whole check although the list was already read, so callers must
    // look at `kind` before using `videos`.
    check.kind = UploaderCheck::Kind::kFailed;
    check.failure.kind = FailureKind::kCancelled;
    return check;
  }
  // The counts are an extra: when this reply fails or cannot be parsed, both stay empty and the
  // check remains kAnswered.
  if (stat->Ok()) {
    if (const std::optional<FollowerCounts> counts = ParseRelationStat(stat->body)) {
      check.followers = counts->followers;
      check.following = counts->following;
    }
  }
  return check;
}

// A cancelled request, a failed one and a reply without an owner all give nullopt, so the caller
// cannot tell them apart.
std::optional<VideoOwner> WebViewSource::OwnerOf(std::uint64_t aid) {
  m_guest.Prepare();
  const std::optional<HttpReply> reply =
      m_guest.Ask([&] { return m_client.Get(BuildWebViewUrl(m_settings, aid)); });
  if (!reply || !reply->Ok())
    return std::nullopt;
  return ParseVideoOwner(reply->body);
}

} // namespace vexmoor
