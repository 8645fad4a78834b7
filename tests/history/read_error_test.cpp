// A read that fails says so; it does not look like a video without history.

#include "history/csv.h"
#include "history/increments.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vexmoor::history {
namespace {

TEST_F(StoreTest, AFailedReadIsAnErrorNotAnEmptyHistory) {
  Record(Obs("1", kT0, 100));
  Error error;
  EXPECT_TRUE(m_store->Samples("2", INT64_MIN, INT64_MAX, &error).empty());
  EXPECT_FALSE(error) << "an unknown video is no error";

  // Another program takes the folded samples away under the open store.
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "DROP VIEW samples; ALTER TABLE sample RENAME TO gone", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);

  EXPECT_TRUE(m_store->Samples("1", INT64_MIN, INT64_MAX, &error).empty());
  EXPECT_EQ(error.kind, ErrorKind::kOther);
  EXPECT_NE(error.message.find("sample"), std::string::npos) << error.message;
  error = {};
  EXPECT_EQ(m_store->FirstSample("1", &error), std::nullopt);
  EXPECT_TRUE(error);
  error = {};
  DailyIncrements(*m_store, "1", INT64_MIN, INT64_MAX, &error);
  EXPECT_TRUE(error);
  error = {};
  DailyCsv(*m_store, {}, false, &error);
  EXPECT_TRUE(error);
  error = {};
  HistoryCsv(*m_store, {"1"}, false, &error);
  EXPECT_TRUE(error);
}

} // namespace
} // namespace vexmoor::history
