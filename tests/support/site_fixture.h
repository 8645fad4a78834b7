#pragma once

// A loopback site for the program's tests: the API host points at a fresh
// SiteServer, the video table is empty with its eight columns, and the watch
// list lives in a temporary directory.

#include "app/vexmoor_app.h"
#include "site_server/site_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::testing {

inline constexpr const char *kTestAppKey = "0123456789abcdef";

/// The seams the next in-process runs get (a fixture's directory, a clock).
void SetProgramSeams(AppSeams seams);
const AppSeams &ProgramSeams();

/// A view-interface record in UTF-8 with the seven elements the table shows.
struct VideoRecord {
  std::string title = "标题";
  std::string play = "100";
  std::string videoReview = "20";
  std::string review = "30";
  std::string favorites = "40";
  std::string coins = "50";
  std::string author = "作者";

  /// The record as the site sends it, among the usual other elements.
  std::string Xml() const;
};

/// The batch interface's path.
inline constexpr std::string_view kBatchPath = "/medialist/gateway/base/resource/infos";

/// The AV numbers a request names: its `aid`, or those of a batch's `resources`.
std::vector<std::string> NamedAids(const site::Request &request);

/// A batch reply (HTTP/1.1, code 0) with an entry for each AV number the
/// request names: `plays(aid)` plays, the title "视频<aid>", fixed other figures.
site::Reply BatchReply(const site::Request &request,
                       const std::function<std::int64_t(const std::string &aid)> &plays);

/// The CP936 form of a UTF-8 literal.
std::string Gbk(std::string_view utf8);

/// The site, the settings and an empty table without columns (StartUp adds them).
class SiteFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  /// Appends rows holding these AV texts (CP936) in column 2.
  void AddRows(std::initializer_list<std::string_view> avTexts);
  /// Column 2 of every row, top to bottom.
  std::vector<std::string> AvColumn() const;
  /// The ids of the recorded requests, in order.
  std::vector<std::string> RequestedIds() const;

  site::SiteServer m_site;
  TempDir m_dir;
  /// What RunProgram and the parts of TableFixture run with: the directory.
  AppSeams m_seams;
};

/// SiteFixture with the program's parts made for the command line (every
/// command runs to its end at once) and the table's eight columns, for tests
/// that run no StartUp.
class TableFixture : public SiteFixture {
protected:
  void SetUp() override;
  void TearDown() override;
  /// Makes the parts again (a new run), from the settings in force now.
  void MakeParts();
  ProgramParts &Parts() { return m_app->parts(); }
  std::unique_ptr<VexmoorApp> m_app;
};

} // namespace vexmoor::testing
