#pragma once

// The site's JSON view interface as a source of video figures.

#include "platform/http_client.h"
#include "video/site_guest.h"
#include "video/site_settings.h"
#include "video/video_source.h"
#include "video/wbi_keys.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

/// The client the JSON interface is asked with: HTTP/2 where offered, a
/// current browser's User-Agent, Accept and the site's Referer, every
/// encoding, the cookie engine on, the usual limits.
HttpOptions WebSourceOptions();

/// "<web api>/x/web-interface/view?aid=<av>".
std::string BuildWebViewUrl(const SiteSettings &settings, std::uint64_t av);

/// True for a refusal of the site: HTTP 412 or 429 whatever the body, or code
/// -412, -352, -799 or -509.
bool IsRefusal(long httpStatus, std::int64_t code);

/// Reads the interface's reply: code 0 with the video's fields gives
/// kFigures (UTF-8 texts; a figure the site hides, such as "--", as its
/// text); -404, 62002, 62004, 62012 and -403 give kUnknown with the code and
/// the site's message; a refusal gives kFailed kRefused; any other code
/// kSiteError; a reply that is not that JSON kUnreadable. `httpStatus` goes
/// into every failure.
QueryOutcome ParseWebReply(std::string_view body, long httpStatus = 200);

/// The most view queries a round makes after its batches: a batch interface
/// that fails costs no more than this many requests a round besides.
inline constexpr std::size_t kMostViewQueries = 10;

/// A short address is resolved with one GET (its redirect read, not
/// followed), then one GET of the view interface. Every request waits its
/// turn and carries the device ids (SiteGuest).
class WebViewSource final : public VideoSource {
public:
  /// `cookieDirectory`: where the device ids are kept (the list's); empty:
  /// for the run only.
  explicit WebViewSource(SiteSettings settings, HttpOptions options = WebSourceOptions(),
                         std::string cookieDirectory = {});

  /// `entry` as typed or as the list holds it (code page 936): an AV number, a
  /// BV id, an address of the site or a short address. A text that names no
  /// video asks nothing and gives kUnknown with code -404.
  QueryOutcome Query(std::string_view entry) override;
  /// The rows' AV numbers by the batch interface, kBatchSize a request in row
  /// order; what a batch leaves out or marks, a short address, or the videos
  /// of a batch answered otherwise, by the view query afterwards, at most
  /// kMostViewQueries a round (the videos of a failed batch beyond them are
  /// told its failure and wait for the next round). A row flagged `hidden`
  /// that a batch still leaves out is told so without a view query: its
  /// reason stays. A refusal ends the round at once: the rows not reached
  /// are told so.
  RoundReport QueryRound(std::span<const std::string> entries, const RowOutcome &each,
                         const std::vector<bool> &hidden = {}) override;
  /// The space list (signed; the keys asked first when they are old or
  /// were refused, and once more after a -352) and the follower counts.
  UploaderCheck CheckUploader(std::uint64_t mid) override;
  std::optional<VideoOwner> OwnerOf(std::uint64_t aid) override;
  void Cancel() override;
  void SetBetweenRequests(std::function<void()> between) override {
    m_guest.SetBetweenRequests(std::move(between));
  }
  void Interject() override { m_guest.Interject(); }
  /// For the cookies it holds and the connections it opened.
  HttpClient &Client() { return m_client; }

private:
  QueryOutcome Look(std::string_view entry);
  /// The mixing key, asking the nav interface when needed; empty when it
  /// could not be had (`cancelled` then says whether the run is ending).
  std::string MixingKey(bool *cancelled);

  SiteSettings m_settings;
  HttpClient m_client;
  SiteGuest m_guest;
  WbiKeyStore m_wbiKeys;
};

} // namespace vexmoor
