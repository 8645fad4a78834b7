/*
 * Exercises the history store on real SQLite files: what a recorded observation adds, how old
 * samples are thinned, what growth, CSV and chart output make of the samples, and how opening
 * copes with a damaged, newer, locked or read-only file. The store tests record through a fixture
 * and read back through the same store, with times given as offsets from kT0. The failure tests
 * open the store by path instead, some after shaping the file with a raw sqlite3 connection. That
 * connection is closed before the store gets the file, except where its lock is the thing under
 * test.
 */
#include "history/chart_points.h"
#include "history/csv.h"
#include "history/growth.h"
#include "history/history_store.h"
#include "store_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

namespace vexmoor::history {
namespace {

using testing::TempDir;

class ThinTest : public StoreTest {
protected:
  std::vector<std::int64_t> Times(const std::string &av) {
    std::vector<std::int64_t> times;
    for (const Sample &s : m_store->Samples(av))
      times.push_back(s.time);
    return times;
  }
  // ThinStep is called again for as long as it returns true; the cap of 100,000 turns keeps one
  // that never returns false from hanging the run. The error is looked at once, after the loop.
  // ASSERT leaves only this helper, so the calling test goes on after a failure here.
  void ThinAll(std::int64_t now) {
    Error error;
    for (int i = 0; i < 100000 && m_store->ThinStep(now, &error); ++i) {
    }
    ASSERT_FALSE(error) << error.message;
  }
};

// Leading zeros are accepted, but a sign, a blank, a unit or a trailing letter makes the whole
// text no figure. The last text has 19 digits and would still fit 64 bits, so it is refused
// although its value does not overflow.
TEST(ParseFigureTest, OnlyPlainDigitsAreFigures) {
  EXPECT_EQ(ParseFigure("230145"), 230145);
  EXPECT_EQ(ParseFigure("007"), 7);
  for (const char *text : {"", "--", "1.2万", "-5", " 5", "12a", "1234567890123456789"})
    EXPECT_EQ(ParseFigure(text), std::nullopt) << text;
}

// Six observations leave four samples, starting at 0, 120, 180 and 240 seconds. Those at 60 and
// 300 repeat the one before and only move its last seen time. A figure that becomes hidden counts
// as a change, so the third observation starts a sample though its plays stay at 105.
TEST_F(StoreTest, KeepsOnlyWhatChanged) {
  Record(Obs("1", kT0, 100));
  Record(Obs("1", kT0 + 60, 100));  // same figures: only last seen moves
  Record(Obs("1", kT0 + 120, 105)); // new figures
  Observation hidden = Obs("1", kT0 + 180, 105);
  hidden.figures[1] = std::nullopt; // "--"
  Record(hidden);
  Record(Obs("1", kT0 + 240, 105, "新标题")); // a new title starts a sample too
  Record(Obs("1", kT0 + 300, 105, "新标题"));

  const std::vector<Sample> samples = m_store->Samples("1");
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples[0].time, kT0);
  EXPECT_EQ(samples[0].lastSeen, kT0 + 60);
  EXPECT_EQ(samples[1].figures[0], 105);
  EXPECT_EQ(samples[2].figures[1], std::nullopt);
  EXPECT_EQ(samples[3].time, kT0 + 240);
  EXPECT_EQ(samples[3].lastSeen, kT0 + 300);
  const std::vector<Name> names = m_store->Names("1");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].title, "新标题");
  EXPECT_EQ(names[1].time, kT0 + 240);
  EXPECT_TRUE(m_store->Samples("2").empty());
}

TEST_F(StoreTest, ARefreshIsOneTransactionThatAnotherConnectionSeesWhole) {
  ASSERT_TRUE(m_store->Begin());
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(m_store->Record(Obs(std::to_string(i), kT0, i)));
  sqlite3 *reader = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &reader), SQLITE_OK);
  auto count = [&] {
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(reader, "SELECT count(*) FROM samples", -1, &stmt, nullptr);
    // -1 marks a failed query, so it can't pass for the 0 rows expected before the commit.
    const int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    // Finalizing ends the reader's read transaction. Left open, it would hold the old snapshot,
    // and the count after the commit could not reach 50.
    sqlite3_finalize(stmt);
    return n;
  };
  EXPECT_EQ(count(), 0);
  ASSERT_TRUE(m_store->Commit());
  EXPECT_EQ(count(), 50);
  sqlite3_close(reader);
}

// Samples every 10 minutes for 100 days before `now`, then thinned at `now`.
TEST_F(ThinTest, ThinsAtTheSevenAndNinetyDayBoundaries) {
  // Half past the hour makes the seven-day line cut through an hour, and midday makes the
  // ninety-day line cut through a day, so the test sees how a partly aged hour or day is treated.
  const std::int64_t now = kT0 - kT0 % kDay + 12 * kHour + 30 * 60; // 12:30 UTC
  const std::int64_t start = now - 100 * kDay;
  ASSERT_TRUE(m_store->Begin());
  // The rising n gives each sample a new figure. With equal figures the store would only move the
  // last seen time and there would be nothing to thin.
  for (std::int64_t t = start, n = 0; t <= now; t += 600, ++n)
    ASSERT_TRUE(m_store->Record(Obs("1", t, n)));
  ASSERT_TRUE(m_store->Commit());
  ThinAll(now);

  const std::int64_t weekSeam = now - 7 * kDay;              // 12:30, seven days ago
  const std::int64_t hourSeam = weekSeam - weekSeam % kHour; // 12:00: the last whole hour
  // Rounded down to midnight: the day that the ninety-day line cuts through still counts as young
  // and keeps its hourly samples.
  const std::int64_t daySeam = (now - 90 * kDay) - (now - 90 * kDay) % kDay;
  const std::vector<Sample> samples = m_store->Samples("1");
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.front().time, start) << "the first sample stays";
  std::int64_t previous = samples.front().time;
  // Starts at 1 because the first sample is kept as the start of the history. It lies at 12:30 and
  // would fail the check for the last sample of a day.
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const std::int64_t t = samples[i].time;
    if (t >= hourSeam) {
      // This holds at the seam too: the sample kept from the hour before is the one at 11:50, 600
      // seconds before 12:00.
      EXPECT_EQ(t - previous, 600) << "every sample of the last 7 days (and the hour of the seam)";
    } else if (t >= daySeam) {
      // With a sample every ten minutes the last of an hour is at minute 50, 3000 seconds in; by
      // the same reckoning the last of a day is at 23:50.
      EXPECT_EQ(t % kHour, kHour - 600) << "the last sample of each hour";
    } else {
      EXPECT_EQ(t % kDay, kDay - 600) << "the last sample of each day";
    }
    previous = t;
  }
  // Nothing younger than 7 days was touched; the hour 11:00 before the seam is one sample.
  EXPECT_EQ(m_store->Samples("1", weekSeam, now + 1).size(), 7u * 144 + 1);
  // The end of a range is exclusive: the 12:00 sample still exists and would make this two. That
  // is why the range above ends at now + 1, to take in the sample at now itself.
  EXPECT_EQ(m_store->Samples("1", hourSeam - kHour, hourSeam).size(), 1u);
  EXPECT_EQ(m_store->Samples("1", daySeam - kDay, daySeam).size(), 1u);
  EXPECT_EQ(m_store->Samples("1", daySeam, daySeam + kDay).size(), 24u);

  // A minute later the seams have not moved a whole hour: nothing more goes.
  const std::size_t kept = samples.size();
  ThinAll(now + 60);
  EXPECT_EQ(m_store->Samples("1").size(), kept);
  // Half an hour later the 12:00 hour has aged: its six become one.
  ThinAll(now + 30 * 60);
  EXPECT_EQ(m_store->Samples("1", hourSeam, hourSeam + kHour).size(), 1u);
}

// Growth over a day is the latest figure minus the one in force a day ago. In the first case that
// is 2204 - 1000 = 1204, as the 2000 came a minute too late to be the base. A history younger than
// a day counts from its first sample, 110 - 10 = 100. A figure hidden at either end, or no change,
// gives an empty note.
TEST_F(StoreTest, GrowthOfRiseDropHiddenAndYoungHistory) {
  const std::int64_t now = kT0 + 30 * kDay;
  struct Case {
    const char *name;
    // Listed from the oldest to the newest, because the loop below records them in this order.
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> plays; // age, value
    std::string note;
  } cases[] = {
      {"growth", {{2 * kDay, 1000}, {kDay + 60, 1000}, {kDay - 60, 2000}, {0, 2204}}, "▲1,204"},
      {"no growth", {{2 * kDay, 1000}, {0, 1000}}, ""},
      {"drop", {{2 * kDay, 1000}, {0, 963}}, "▼37"},
      {"hidden now", {{2 * kDay, 1000}, {0, std::nullopt}}, ""},
      {"hidden then", {{2 * kDay, std::nullopt}, {0, 5}}, ""},
      {"younger than a day", {{3 * kHour, 10}, {0, 110}}, "▲100"},
      {"one sample", {{0, 10}}, ""},
  };
  for (const Case &c : cases) {
    for (const auto &[age, value] : c.plays) {
      Observation o = Obs(c.name, now - age, 0);
      o.figures[0] = value;
      Record(o);
    }
    const auto growth = GrowthOf(*m_store, c.name, now);
    EXPECT_EQ(GrowthNote(growth[0].day), c.note) << c.name;
    EXPECT_EQ(GrowthNote(growth[1].day), "") << c.name << ": danmaku never changed";
  }
  const auto young = GrowthOf(*m_store, "younger than a day", now);
  EXPECT_EQ(young[0].day.since, now - 3 * kHour) << "since the first sample";
  const auto grown = GrowthOf(*m_store, "growth", now);
  EXPECT_EQ(grown[0].day.since, now - kDay);
  // The refresh before had 2000, so this is 2204 - 2000, while the whole history counts from the
  // first 1000.
  EXPECT_EQ(SignedCount(grown[0].sinceRefresh), "+204");
  EXPECT_EQ(SignedCount(grown[0].all), "+1,204");
  EXPECT_EQ(grown[0].all.since, now - 2 * kDay);
  // An unknown video still gives a result for each figure, with no latest value, so it can be
  // indexed without a check.
  EXPECT_EQ(GrowthOf(*m_store, "unknown", now)[0].latest, std::nullopt);
}

TEST(GrowthTextTest, GroupsDigits) {
  EXPECT_EQ(GroupDigits(0), "0");
  EXPECT_EQ(GroupDigits(999), "999");
  EXPECT_EQ(GroupDigits(1000), "1,000");
  EXPECT_EQ(GroupDigits(-1234567), "-1,234,567");
  // The smallest 64-bit value has no positive counterpart: negating it before grouping the digits
  // would overflow.
  EXPECT_EQ(GroupDigits(INT64_MIN), "-9,223,372,036,854,775,808");
}

// Each row carries the title in force at its own time, so the first keeps the old one after the
// rename. The comma, quotes and line break force quoting, with inner quotes doubled. A hidden
// figure is an empty field, here the coins between 40 and 60. The last argument asks for the byte
// order mark, and an empty list of videos means all of them.
TEST_F(StoreTest, CsvQuotesTitlesAndNamesEachSampleByItsTime) {
  EXPECT_EQ(CsvField("plain"), "plain");
  Record(Obs("7", kT0, 1, "a, \"b\"\r\nc"));
  Observation hidden = Obs("7", kT0 + 60, 2, "later");
  hidden.figures[4] = std::nullopt;
  Record(hidden);
  const std::string csv = HistoryCsv(*m_store, {}, true);
  EXPECT_EQ(csv, "\xEF\xBB\xBF"
                 "av,time,last_seen,plays,danmaku,comments,favourites,coins,likes,shares,title,"
                 "uploader\r\n"
                 "7,2027-01-15T08:00:00+00:00,2027-01-15T08:00:00+00:00,1,20,30,40,50,60,70,"
                 "\"a, \"\"b\"\"\r\nc\",作者\r\n"
                 "7,2027-01-15T08:01:00+00:00,2027-01-15T08:01:00+00:00,2,20,30,40,,60,70,later,"
                 "作者\r\n");
  EXPECT_EQ(HistoryCsv(*m_store, {"8"}, false),
            "av,time,last_seen,plays,danmaku,comments,favourites,coins,likes,shares,title,"
            "uploader\r\n");
}

TEST(IsoTimeTest, CarriesTheOffset) {
  SetZone("Asia/Shanghai");
  EXPECT_EQ(IsoLocalTime(kT0), "2027-01-15T16:00:00+08:00");
  // The zone is shared state: left at Shanghai, it would shift the times of later tests that
  // expect +00:00.
  SetZone("UTC");
}

TEST(ChartPointsTest, KeepsTheLowestAndHighestOfEachColumn) {
  std::vector<Sample> samples;
  for (int i = 0; i < 1000; ++i) {
    Sample s;
    s.time = i;
    // The peak and the dip are neighbours and fall in the same column of about 100 samples, so
    // both extremes of one column must survive.
    s.figures[0] = (i == 500) ? 100000 : (i == 501 ? -5 : i);
    samples.push_back(s);
  }
  const auto points = ThinForChart(samples, 0, 0, 999, 10);
  // Ten columns give at most a lowest and a highest point each, hence 20, and at least one each,
  // hence 10.
  EXPECT_LE(points.size(), 20u);
  EXPECT_GE(points.size(), 10u);
  bool peak = false, dip = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    peak |= points[i].value == 100000;
    dip |= points[i].value == -5;
    if (i > 0) {
      // The peak at 500 comes before the dip at 501, so writing the lowest point of a column first
      // would run backwards in time here.
      EXPECT_LE(points[i - 1].time, points[i].time);
    }
  }
  EXPECT_TRUE(peak && dip);
  // Both ends of the chart's range count: 10 to 14 is five samples, and with 100 columns none is
  // dropped.
  EXPECT_EQ(ThinForChart(samples, 0, 10, 14, 100).size(), 5u);
}

// --- failures -------------------------------------------------------------

TEST(StoreFailureTest, NotADatabaseIsMovedAsideNeverOverwritten) {
  TempDir dir;
  const std::string path = dir.File(kHistoryFileName);
  const std::string junk(5000, 'x');
  testing::WriteBytes(path, junk);
  Error error;
  std::string notice;
  auto store = Store::Open(path, Clock(), &error, &notice);
  ASSERT_TRUE(store) << error.message;
  EXPECT_NE(notice.find("not a database"), std::string::npos) << notice;
  std::string aside;
  // The full name of the moved file isn't known beforehand, so it is found by the marker in its
  // name.
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().find(".broken-") != std::string::npos)
      aside = entry.path().string();
  ASSERT_FALSE(aside.empty());
  EXPECT_NE(notice.find(aside), std::string::npos);
  EXPECT_EQ(testing::ReadBytes(aside), junk);
  EXPECT_TRUE(store->RecordOne(Obs("1", kT0, 1)));
}

TEST(StoreFailureTest, CorruptFileIsMovedAside) {
  TempDir dir;
  const std::string path = dir.File(kHistoryFileName);
  {
    auto store = Store::Open(path, Clock(), nullptr);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->RecordOne(Obs("1", kT0, 1)));
  }
  {
    // Alone on the file (the store's checkpointer has let go of it).
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Brings all pages into the main file and drops the log. Otherwise pages still in the log
    // could stand in for the ones damaged below.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  std::string bytes = testing::ReadBytes(path);
  // Makes sure the bytes overwritten below exist. The first 100 are SQLite's file header and stay
  // intact, so the file still passes for a database and the damage shows only once the schema is
  // read.
  ASSERT_GT(bytes.size(), 4096u);
  // Page 1 keeps its header but its schema b-tree is scribbled over.
  for (std::size_t i = 100; i < 4096; ++i)
    bytes[i] = char(0xA5);
  testing::WriteBytes(path, bytes);
  Error error;
  std::string notice;
  auto store = Store::Open(path, Clock(), &error, &notice);
  ASSERT_TRUE(store) << error.message;
  EXPECT_NE(notice.find("moved it to"), std::string::npos) << notice;
  // The replacement starts empty; nothing is carried over from the damaged file.
  EXPECT_TRUE(store->Samples("1").empty());
}

TEST(StoreFailureTest, UnopenableAndNewerFilesAreLeftAlone) {
  TempDir dir;
  const std::string path = dir.File(kHistoryFileName);
  std::filesystem::create_directory(path); // a directory where the file should be
  Error error;
  EXPECT_FALSE(Store::Open(path, Clock(), &error));
  EXPECT_NE(error.message.find(path), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(path));

  const std::string newer = dir.File("newer.sqlite3");
  {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version=99; CREATE TABLE t (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // A schema number above the store's own is an error for the caller, not a reason to start a
  // fresh file as with a broken one.
  EXPECT_FALSE(Store::Open(newer, Clock(), &error));
  EXPECT_NE(error.message.find("newer version"), std::string::npos) << error.message;
  EXPECT_EQ(error.kind, ErrorKind::kNewerSchema);
}

TEST(StoreFailureTest, ReadOnlyFileIsNotWritten) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const std::string path = dir.File(kHistoryFileName);
  // Creates a complete store and closes it at once, so that the missing write permission is the
  // only thing wrong at the second opening.
  Store::Open(path, Clock(), nullptr).reset();
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  Error error;
  EXPECT_FALSE(Store::Open(path, Clock(), &error));
  EXPECT_NE(error.message.find("read-only"), std::string::npos) << error.message;
  EXPECT_EQ(error.kind, ErrorKind::kReadOnly);
}

TEST(StoreFailureTest, LockedFileIsReported) {
  TempDir dir;
  const std::string path = dir.File(kHistoryFileName);
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE x (y); "
                         "BEGIN EXCLUSIVE; INSERT INTO x VALUES (1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  Error error;
  EXPECT_FALSE(Store::Open(path, Clock(), &error));
  EXPECT_NE(error.message.find("locked"), std::string::npos) << error.message;
  EXPECT_EQ(error.kind, ErrorKind::kLocked);
  // Closing rolls back the open transaction and releases the lock. The same file then opens, which
  // shows that only the lock stood in the way.
  sqlite3_close(other);
  EXPECT_TRUE(Store::Open(path, Clock(), &error)) << error.message;
}

} // namespace
} // namespace vexmoor::history
