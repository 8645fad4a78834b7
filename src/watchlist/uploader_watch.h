#pragma once

// Followed uploaders: the file of them beside the list, their checks on the
// worker (each one every interval, paced with the rows' requests, backing off
// after a refusal as the rounds do), and their new videos joining the list at
// its end.

#include "video/uploader_reply.h"
#include "video/uploader_settings.h"
#include "video/uploader_state.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor {

namespace pack {
class Ticker;
}
struct ProgramParts;

class UploaderWatch {
public:
  /// `tick`: how often due checks are looked for; none: a minute, or the
  /// interval when shorter.
  UploaderWatch(ProgramParts &parts, UploaderSettings settings,
                std::optional<std::chrono::milliseconds> tick = std::nullopt);
  ~UploaderWatch();
  UploaderWatch(const UploaderWatch &) = delete;
  UploaderWatch &operator=(const UploaderWatch &) = delete;

  /// Reads vexmoor-uploaders.txt (a line for each skipped line on standard error).
  void Load();
  /// Checks every uploader now, then each again an interval after its last check.
  void Start();

  /// Follows `mid` and checks them at once: their newest videos join the
  /// list. False, and nothing asked, when they are followed already.
  bool Follow(std::uint64_t mid, std::string name = {});
  /// Asks the site who uploaded `aid`, then follows them; `tell` hears when
  /// that cannot be known or they are followed already (a box's text, code page 936).
  void FollowOwnerOf(std::uint64_t aid);
  /// Stops following `mid`; the videos already in the list stay.
  void Unfollow(std::uint64_t mid);

  const std::vector<UploaderState> &States() const { return m_states; }
  /// Checks the due uploaders now, unless a check is on its way.
  void CheckDue();

  /// Told on the window's thread after every change of States().
  std::function<void()> changed;
  /// A new upload joined the list as row `index` (from 0), after the first check.
  std::function<void(const UploaderState &, const UploadedVideo &, int index)> uploaded;
  /// Words for a box (code page 936).
  std::function<void(const std::string &)> tell;

private:
  struct Result;
  void Apply(const std::vector<Result> &results);
  void ApplyAnswer(UploaderState &state, const Result &result);
  /// Asks the figures of the rows from `from` on (new ones) on the worker.
  void AskFigures(int from);
  void Save();
  void Changed();
  UploaderState *Find(std::uint64_t mid);

  ProgramParts &m_parts;
  UploaderSettings m_settings;
  std::chrono::milliseconds m_tick;
  std::vector<UploaderState> m_states;
  bool m_checking = false;
  bool m_started = false;
  bool m_fileRefused = false;
  std::chrono::seconds m_backOff{0};
  std::unique_ptr<pack::Ticker> m_ticker; // without a window
};

/// The edit box's text as an uploader to follow: true when it named one (the
/// follow is on its way, or a box said they are followed already).
bool FollowTypedUploader(ProgramParts &parts, const std::string &typedCp936);

} // namespace vexmoor
