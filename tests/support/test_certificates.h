#pragma once

// A CA, a certificate from it for 127.0.0.1 ("local") and one for another
// name ("other"), made with the openssl tool once per test program.

#include "support/temp_dir.h"

#include <string>
#include <string_view>

namespace vexmoor::testing {

class TestCertificates {
public:
  /// False when the openssl tool failed; Log() says why.
  bool ok() const { return m_ok; }
  /// "ca.pem", "local.pem", "local.key", "other.pem", "other.key".
  std::string File(std::string_view name) const { return m_dir.File(name); }
  std::string Log() const;

  /// Made at the first call, kept for the run.
  static const TestCertificates &Get();

private:
  TestCertificates();
  TempDir m_dir;
  bool m_ok = false;
};

} // namespace vexmoor::testing
