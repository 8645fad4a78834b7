/*
 * Walks the source tree, picks out the quoted includes of its headers and .cpp files and checks
 * that each stays in its folder or points to a later layer. QuotedTarget reads one line,
 * QuotedIncludes gathers the finds over the tree, and UpwardIncludes turns the bad ones into
 * report lines by comparing ranks. That last step takes a plain list, so a test can feed it
 * invented includes without touching the disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers of src/, top first. A folder may include its own headers and
// those of any folder after it, never of one before it.
const std::vector<std::string> kLayers = {
    "app", "watchlist", "window", "video", "history", "pack", "text", "platform",
};

// The index in kLayers, so a higher layer has a smaller number: "app" gives 0, "platform" 7. An
// unlisted folder gives -1, which has to be tested for before comparing, as it would otherwise
// rank above "app".
int Rank(const std::string &folder) {
  const auto it = std::find(kLayers.begin(), kLayers.end(), folder);
  return it == kLayers.end() ? -1 : int(it - kLayers.begin());
}

struct Include {
  std::string file; // relative to src/
  int line = 0;
  std::string target; // as written between the quotes
};

// The target of `#include "..."` on this line, if it is one.
std::optional<std::string> QuotedTarget(std::string_view line) {
  const auto skipBlanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
  };
  skipBlanks();
  if (line.empty() || line.front() != '#')
    return std::nullopt;
  line.remove_prefix(1);
  skipBlanks();
  if (!line.starts_with("include"))
    return std::nullopt;
  line.remove_prefix(7);
  skipBlanks();
  if (line.empty() || line.front() != '"')
    return std::nullopt;
  line.remove_prefix(1);
  const auto end = line.find('"');
  // An unclosed quote and an empty target both count as no include.
  if (end == std::string_view::npos || end == 0)
    return std::nullopt;
  return std::string(line.substr(0, end));
}

std::vector<Include> QuotedIncludes(const fs::path &root) {
  std::vector<Include> found;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
      continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      // generic_string writes forward slashes on each platform, which FirstFolder relies on when
      // it looks for '/'.
      if (auto target = QuotedTarget(text))
        found.push_back({fs::relative(entry.path(), root).generic_string(), line, *target});
    }
  }
  return found;
}

// Without a slash, find gives npos and the whole string comes back: "main.cpp" stays "main.cpp".
std::string FirstFolder(const std::string &path) { return path.substr(0, path.find('/')); }

/// The violations among `includes`, one line each, naming file and include.
std::vector<std::string> UpwardIncludes(const std::vector<Include> &includes) {
  std::vector<std::string> bad;
  for (const auto &inc : includes) {
    const std::string from = FirstFolder(inc.file);
    if (inc.target.find('/') == std::string::npos)
      continue; // a file beside it, in its own folder
    const std::string to = FirstFolder(inc.target);
    // An unlisted target is reported whatever includes it. A file directly in src/ has its own
    // name as `from` and so ranks -1, which lets it include any listed layer.
    if (Rank(to) < 0 || Rank(to) < Rank(from))
      bad.push_back(inc.file + ":" + std::to_string(inc.line) + " includes \"" + inc.target +
                    "\" (" + from + " may not include " + to + ")");
  }
  return bad;
}

TEST(LayerOrderTest, EveryFolderOfSrcIsALayer) {
  for (const auto &entry : fs::directory_iterator(VEXMOOR_SOURCE_DIR)) {
    if (entry.is_directory()) {
      EXPECT_GE(Rank(entry.path().filename().string()), 0)
          << entry.path().filename() << " is missing from the layer list";
    }
  }
}

TEST(LayerOrderTest, IncludesPointDownwards) {
  const auto includes = QuotedIncludes(VEXMOOR_SOURCE_DIR);
  // With nothing found the check below would pass without having compared a single include.
  ASSERT_FALSE(includes.empty());
  std::string report;
  for (const auto &line : UpwardIncludes(includes))
    report += line + "\n";
  EXPECT_TRUE(report.empty()) << report;
}

TEST(LayerOrderTest, AnUpwardIncludeIsNamed) {
  // Ranks 5 to 3 point upwards, 2 to 3 downwards, and "nowhere" has no rank, so two of the three
  // are bad.
  const auto bad = UpwardIncludes({{"pack/report_list.cpp", 3, "video/commands.h"},
                                   {"window/video_table.cpp", 4, "video/video_list.h"},
                                   {"text/extract.cpp", 5, "nowhere/x.h"}});
  ASSERT_EQ(bad.size(), 2u);
  EXPECT_EQ(bad[0], "pack/report_list.cpp:3 includes \"video/commands.h\" (pack may not include "
                    "video)");
  EXPECT_EQ(bad[1], "text/extract.cpp:5 includes \"nowhere/x.h\" (text may not include nowhere)");
}

} // namespace
