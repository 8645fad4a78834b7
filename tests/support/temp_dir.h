#pragma once

#include <string>
#include <string_view>

namespace vexmoor::testing {

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return m_path; }
  std::string File(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
  std::string m_path;
};

/// Writes bytes to a file (replacing it); fails the test on error.
void WriteBytes(const std::string &path, std::string_view bytes);

/// Puts the file `from` at `to` as a hard link where the file system allows
/// one, else as a copy: each test that runs the program places it in a
/// directory of its own, and under the sanitizers it is over 50 MB.
void LinkOrCopy(const std::string &from, const std::string &to);

/// Reads a whole file; empty when missing.
std::string ReadBytes(const std::string &path);

} // namespace vexmoor::testing
