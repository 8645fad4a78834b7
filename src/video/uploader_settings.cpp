/*
 * Builds the uploader settings from two environment variables laid over compiled-in defaults. Each
 * value must be a whole number inside its range; one that fails leaves its default in place and,
 * if the caller passed a list, adds a line to it.
 */
#include "video/uploader_settings.h"

#include "platform/terminal_text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vexmoor {

namespace {

std::optional<long> Whole(const char *value, long least, long most) {
  long number = 0;
  const char *end = value + std::strlen(value);
  // from_chars skips no leading space, takes no '+' and reports overflow as an error; the end
  // check then refuses trailing text such as "30m".
  const auto [at, error] = std::from_chars(value, end, number);
  if (error != std::errc() || at != end || number < least || number > most)
    return std::nullopt;
  return number;
}

void Read(const char *name, long least, long most, long &out, std::vector<std::string> *warnings) {
  const char *value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    return;
  if (const std::optional<long> number = Whole(value, least, most)) {
    out = *number;
  } else if (warnings != nullptr) {
    // `out` must come in holding the default, because the message quotes it as the value kept.
    warnings->push_back(std::string(name) + "='" + EscapeControls(value) +
                        "' is not a number from " + std::to_string(least) + " to " +
                        std::to_string(most) + "; using the default, " + std::to_string(out));
  }
}

} // namespace

UploaderSettings UploaderSettings::FromEnvironment(std::vector<std::string> *warnings) {
  UploaderSettings settings;
  long minutes = kDefaultUploaderCheck.count();
  long first = kDefaultFirstVideos;
  Read("VEXMOOR_UPLOADER_MINUTES", 5, 1440, minutes, warnings);
  Read("VEXMOOR_UPLOADER_FIRST_VIDEOS", 0, 30, first, warnings);
  settings.checkInterval = std::chrono::minutes(minutes);
  settings.firstVideos = int(first);
  return settings;
}

} // namespace vexmoor
