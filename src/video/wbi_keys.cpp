#include "video/wbi_keys.h"

#include "platform/files.h"
#include "video/wbi_sign.h"

#include <sys/stat.h>

#include <charconv>
#include <sstream>

namespace vexmoor {

namespace {

bool IsKey(const std::string &key) {
  if (key.empty() || key.size() > 64)
    return false;
  for (const char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      return false;
  return true;
}

} // namespace

WbiKeyStore::WbiKeyStore(std::string directory)
    : m_path(directory.empty() ? std::string() : directory + "/" + kWbiKeysFileName) {}

void WbiKeyStore::Load() {
  m_loaded = true;
  if (m_path.empty())
    return;
  const FileRead read = ReadListFile(m_path, 4096);
  std::istringstream in(read.bytes);
  WbiKeys keys;
  std::string when;
  if (!(in >> keys.img >> keys.sub >> when) || !IsKey(keys.img) || !IsKey(keys.sub))
    return;
  const auto [end, error] =
      std::from_chars(when.data(), when.data() + when.size(), keys.obtainedAt);
  if (error != std::errc() || end != when.data() + when.size())
    return;
  m_keys = std::move(keys);
}

std::string WbiKeyStore::MixingKeyAt(std::int64_t now) {
  if (!m_loaded)
    Load();
  if (m_stale || !m_keys || now - m_keys->obtainedAt >= kWbiKeysLifetime ||
      now < m_keys->obtainedAt)
    return {};
  return WbiMixingKey(m_keys->img, m_keys->sub);
}

void WbiKeyStore::Set(WbiKeys keys) {
  m_loaded = true;
  m_stale = false;
  if (!IsKey(keys.img) || !IsKey(keys.sub))
    return;
  m_keys = keys;
  if (m_path.empty())
    return;
  const std::string bytes =
      keys.img + " " + keys.sub + " " + std::to_string(keys.obtainedAt) + "\n";
  // Not a secret, but kept as privately as the cookie beside it.
  if (WriteFileAtomically(m_path, bytes))
    ::chmod(m_path.c_str(), 0600);
}

} // namespace vexmoor
