#pragma once

// The two signing keys, kept beside the device cookie (vexmoor-wbi-keys.txt
// in the list's directory) and asked again once a day or when the site
// refuses a signature.

#include <cstdint>
#include <optional>
#include <string>

namespace vexmoor {

inline constexpr const char *kWbiKeysFileName = "vexmoor-wbi-keys.txt";
inline constexpr std::int64_t kWbiKeysLifetime = 24 * 60 * 60;

/// The keys and when they were had (UTC seconds).
struct WbiKeys {
  std::string img;
  std::string sub;
  std::int64_t obtainedAt = 0;
};

/// The keys of one list: loaded once, asked again when old or marked stale.
class WbiKeyStore {
public:
  /// `directory`: where the file is; empty: the keys live for the run only.
  explicit WbiKeyStore(std::string directory);

  /// The mixing key when the keys are fresh at `now`; empty when they must
  /// be asked (none, a day old, or marked stale).
  std::string MixingKeyAt(std::int64_t now);
  /// New keys, kept in the file (mode 0600, replaced atomically; a failed
  /// write keeps them for the run).
  void Set(WbiKeys keys);
  /// The site refused a signature: the next check asks the keys first.
  void MarkStale() { m_stale = true; }

private:
  void Load();

  std::string m_path;
  bool m_loaded = false;
  bool m_stale = false;
  std::optional<WbiKeys> m_keys;
};

} // namespace vexmoor
