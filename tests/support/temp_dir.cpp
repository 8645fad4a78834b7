/*
 * Makes and removes a test's temporary directory and gives helpers to write, place and read files.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vexmoor::testing {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so it needs a writable buffer, which then holds the
  // real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "vexmoor-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    ADD_FAILURE() << "mkdtemp failed";
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only directories behind; make them writable first.
  for (auto &entry : std::filesystem::recursive_directory_iterator(m_path, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // The iterator does not visit the top directory itself, so that gets its permissions here.
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(m_path, ec);
}

void WriteBytes(const std::string &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE leaves only this function; the caller runs on with the failure recorded.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void LinkOrCopy(const std::string &from, const std::string &to) {
  std::error_code ec;
  // A hard link shares its content with `from`, so a test must not modify the placed file in
  // place.
  std::filesystem::create_hard_link(from, to, ec);
  if (ec)
    std::filesystem::copy_file(from, to);
}

std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace vexmoor::testing
