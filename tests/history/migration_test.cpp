// A file written by the first schema: its samples keep their figures and
// have no likes or shares; new samples have both.

#include "history/csv.h"
#include "history/history_store.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vexmoor::history {
namespace {

// The first schema as it was written, with one video and two samples.
constexpr const char *kSchemaOne = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE video (id INTEGER PRIMARY KEY, av TEXT NOT NULL UNIQUE,
  hourly_done INTEGER NOT NULL DEFAULT 0, daily_done INTEGER NOT NULL DEFAULT 0) STRICT;
CREATE TABLE sample (video INTEGER NOT NULL REFERENCES video (id), time INTEGER NOT NULL,
  last_seen INTEGER NOT NULL, plays INTEGER, danmaku INTEGER, comments INTEGER,
  favourites INTEGER, coins INTEGER, PRIMARY KEY (video, time)) STRICT, WITHOUT ROWID;
CREATE TABLE recent (video INTEGER NOT NULL REFERENCES video (id), time INTEGER NOT NULL,
  last_seen INTEGER NOT NULL, plays INTEGER, danmaku INTEGER, comments INTEGER,
  favourites INTEGER, coins INTEGER, PRIMARY KEY (video, time)) STRICT, WITHOUT ROWID;
CREATE VIEW samples AS SELECT * FROM sample UNION ALL SELECT * FROM recent;
CREATE TABLE name (video INTEGER NOT NULL REFERENCES video (id), time INTEGER NOT NULL,
  title TEXT NOT NULL, uploader TEXT NOT NULL, PRIMARY KEY (video, time)) STRICT, WITHOUT ROWID;
PRAGMA user_version=1;
INSERT INTO video (id, av) VALUES (1, '170001');
INSERT INTO name VALUES (1, 1800000000, '旧标题', '作者');
INSERT INTO sample VALUES (1, 1800000000, 1800000060, 100, 2, 3, 4, NULL);
INSERT INTO recent VALUES (1, 1800000120, 1800000120, 110, 2, 3, 4, 5);
)sql";

// Builds a file with the first schema by hand, lets Store::Open migrate it, and then mixes old and
// new samples in one history. The old video has one row in each of the tables sample and recent,
// so both must come through the change.
TEST(MigrationTest, OldSamplesHaveNoLikesOrSharesAndNewOnesHaveBoth) {
  SetZone("UTC");
  testing::TempDir dir;
  const std::string path = dir.File(kHistoryFileName);
  {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kSchemaOne, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // Closed before the store opens the file, so that no other connection is on it during the
    // migration.
    sqlite3_close(db);
  }
  Error error;
  auto store = Store::Open(path, Clock(), &error);
  ASSERT_TRUE(store) << error.message;
  // The migration is finished when Open returns: the file already carries the current version.
  EXPECT_EQ(store->database().QueryInt("PRAGMA user_version"), kSchemaVersion);

  // The figures differ from the last old sample, so this becomes a third sample and doesn't just
  // move a last seen time. The title is the old one, so no rename comes into play.
  Observation o = Obs("170001", kT0 + 180, 120, "旧标题");
  ASSERT_TRUE(store->RecordOne(o, &error)) << error.message;
  ASSERT_TRUE(store->Fold(&error)) << error.message; // moves the old recent sample across

  // The widest range there is, with the error passed along to tell a failed read from an empty
  // history.
  const std::vector<Sample> samples = store->Samples("170001", INT64_MIN, INT64_MAX, &error);
  ASSERT_FALSE(error) << error.message;
  ASSERT_EQ(samples.size(), 3u);
  // The coins were NULL in the old row itself, while likes and shares had no column then. All
  // three read as unknown, not as 0, which would look like a real count.
  EXPECT_EQ(samples[0].figures, (Figures{100, 2, 3, 4, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(samples[1].figures, (Figures{110, 2, 3, 4, 5, std::nullopt, std::nullopt}));
  EXPECT_EQ(samples[2].figures, o.figures);
  EXPECT_EQ(samples[0].lastSeen, kT0 + 60);

  const std::string csv = HistoryCsv(*store, {}, false);
  // Four commas follow the 4: coins, likes and shares are empty fields, and the title comes after
  // them.
  EXPECT_NE(csv.find(",100,2,3,4,,,,旧标题,作者\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",120,20,30,40,50,60,70,旧标题,作者\r\n"), std::string::npos) << csv;
  // Only the two old samples lack likes; the new one has 60.
  EXPECT_EQ(store->database().QueryInt("SELECT count(*) FROM samples WHERE likes IS NULL"), 2);

  // Opened again, nothing migrates twice.
  store.reset();
  // The second opening meets a file that is already at the current version. The three samples must
  // come back neither lost nor doubled.
  store = Store::Open(path, Clock(), &error);
  ASSERT_TRUE(store) << error.message;
  EXPECT_EQ(store->Samples("170001").size(), 3u);
}

} // namespace
} // namespace vexmoor::history
