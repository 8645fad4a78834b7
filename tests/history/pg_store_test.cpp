// The PostgreSQL history against a real server started by the test.

#include "history/pg_store.h"
#include "history/store_followers.h"
#include "store_fixture.h"
#include "support/postgres_server.h"

#include <gtest/gtest.h>

namespace vexmoor::history {
namespace {

using testing::PostgresServer;

TEST(PgAddressTest, ThePasswordIsNeverShown) {
  const struct {
    const char *address;
    const char *shown;
  } cases[] = {
      {"postgresql://alice:s3cret@db.example:5432/team?sslmode=verify-full",
       "postgresql://alice:***@db.example:5432/team?sslmode=verify-full"},
      {"postgres://alice@db.example/team", "postgres://alice@db.example/team"},
      {"postgresql://db.example/team?password=s3cret&sslmode=require",
       "postgresql://db.example/team?password=***&sslmode=require"},
      {"postgresql://a:p@h1,h2/team?sslpassword=k",
       "postgresql://a:***@h1,h2/team?sslpassword=***"},
      {"host=db user=alice password=s3cret dbname=team",
       "host=db user=alice password=*** dbname=team"},
      {"password = 'it\\'s a s3cret' host=db", "password = *** host=db"},
      {"postgresql://alice:p%40ss@db/team", "postgresql://alice:***@db/team"},
      {"mysql://u:s3cret@h/db", "mysql://u:***@h/db"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ScrubbedAddress(c.address), c.shown) << c.address;
    EXPECT_EQ(ScrubbedAddress(c.address).find("s3cret"), std::string::npos);
  }
  EXPECT_TRUE(IsPostgresAddress("postgresql://h/db"));
  EXPECT_TRUE(IsPostgresAddress("postgres://h/db"));
  EXPECT_FALSE(IsPostgresAddress("/home/me/history.sqlite3"));
  EXPECT_FALSE(IsPostgresAddress("mysql://h/db"));
}

class PgStoreTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (testing::PostgresMissing().empty())
      s_server = new PostgresServer;
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    VEXMOOR_NEED_POSTGRES();
    ASSERT_TRUE(s_server->ready()) << s_server->why();
    const std::string name = "t" + std::to_string(++s_databases);
    ASSERT_TRUE(s_server->CreateDatabase(name)) << s_server->why();
    m_address = s_server->Address(name);
    Error error;
    m_store = PgStore::Open(m_address, &error);
    ASSERT_TRUE(m_store) << error.message;
  }
  void Record(const Observation &o, std::vector<Milestone> *crossed = nullptr) {
    Error error;
    ASSERT_TRUE(m_store->Begin(&error)) << error.message;
    ASSERT_TRUE(m_store->Record(o, &error, crossed)) << error.message;
    ASSERT_TRUE(m_store->Commit(&error)) << error.message;
  }

  static inline PostgresServer *s_server = nullptr;
  static inline int s_databases = 0;
  std::string m_address;
  std::unique_ptr<PgStore> m_store;
};

TEST_F(PgStoreTest, TheSchemaIsMadeOnceAndANewerOneIsRefused) {
  Error error;
  ASSERT_TRUE(PgStore::Open(m_address, &error)) << error.message; // again: nothing to do
  ASSERT_TRUE(m_store->connection().Exec("UPDATE vexmoor_schema SET version = 99", &error));
  EXPECT_FALSE(PgStore::Open(m_address, &error));
  EXPECT_EQ(error.kind, ErrorKind::kNewerSchema);
}

TEST_F(PgStoreTest, AServerThatIsNotThereIsUnreachableAndItsPasswordUnsaid) {
  Error error;
  const std::string address = "postgresql://vexmoor:hunter2@127.0.0.1:1/none?connect_timeout=2";
  EXPECT_FALSE(PgStore::Open(address, &error));
  EXPECT_EQ(error.kind, ErrorKind::kUnreachable);
  EXPECT_EQ(error.message.find("hunter2"), std::string::npos) << error.message;
  EXPECT_NE(error.message.find("vexmoor:***@127.0.0.1:1"), std::string::npos) << error.message;
}

// The same observations in both stores read back the same.
TEST_F(PgStoreTest, ReadsGiveWhatTheSqliteStoreGives) {
  testing::TempDir dir;
  TestClock clock;
  Error error;
  std::unique_ptr<Store> sqlite = Store::Open(dir.File("h.sqlite3"), clock.clock(), &error);
  ASSERT_TRUE(sqlite) << error.message;
  const std::vector<Observation> seen = {
      Obs("170001", kT0, 9'990),        Obs("170001", kT0 + 60, 9'990),
      Obs("170001", kT0 + 120, 10'050), Obs("170001", kT0 + 180, 10'050, "新标题"),
      Obs("170002", kT0 + 30, 5),       Obs("170001", kT0 + kDay, 120'000),
      Obs("170002", kT0 + 2 * kDay, 7),
  };
  std::vector<Milestone> toldPg, toldSqlite;
  for (const Observation &o : seen) {
    Record(o, &toldPg);
    ASSERT_TRUE(sqlite->Begin(&error) && sqlite->Record(o, &error, &toldSqlite) &&
                sqlite->Commit(&error))
        << error.message;
  }
  FigureStore &pg = *m_store;
  FigureStore &lite = *sqlite;
  for (const char *av : {"170001", "170002", "999999"}) {
    auto same = [](const std::vector<Sample> &a, const std::vector<Sample> &b) {
      if (a.size() != b.size())
        return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].lastSeen != b[i].lastSeen ||
            a[i].figures != b[i].figures)
          return false;
      return true;
    };
    EXPECT_TRUE(same(pg.Samples(av), lite.Samples(av))) << av;
    EXPECT_TRUE(
        same(pg.Samples(av, kT0 + 100, kT0 + kDay), lite.Samples(av, kT0 + 100, kT0 + kDay)));
    EXPECT_TRUE(same(pg.LatestSamples(av, 2), lite.LatestSamples(av, 2))) << av;
    for (std::int64_t at : {kT0 - 1, kT0 + 60, kT0 + 150, kT0 + 3 * kDay}) {
      const auto a = pg.SampleAt(av, at), b = lite.SampleAt(av, at);
      EXPECT_EQ(a.has_value(), b.has_value());
      if (a && b) {
        EXPECT_EQ(a->time, b->time);
      }
      const auto c = pg.SampleFrom(av, at), d = lite.SampleFrom(av, at);
      EXPECT_EQ(c.has_value(), d.has_value());
      if (c && d) {
        EXPECT_EQ(c->time, d->time);
      }
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> a, b;
    pg.ForEachFigure(av, 0, INT64_MIN, INT64_MAX, [&](auto t, auto v) { a.emplace_back(t, v); });
    lite.ForEachFigure(av, 0, INT64_MIN, INT64_MAX, [&](auto t, auto v) { b.emplace_back(t, v); });
    EXPECT_EQ(a, b) << av;
    ASSERT_EQ(pg.Names(av).size(), lite.Names(av).size()) << av;
    for (std::size_t i = 0; i < pg.Names(av).size(); ++i)
      EXPECT_EQ(pg.Names(av)[i].title, lite.Names(av)[i].title);
    EXPECT_EQ(pg.ToldMilestones(av, 0), lite.ToldMilestones(av, 0)) << av;
  }
  EXPECT_EQ(pg.Videos(), lite.Videos());
  EXPECT_EQ(pg.SampleCount(), lite.SampleCount());
  ASSERT_EQ(toldPg.size(), 2u); // plays past 1万, then past 10万
  ASSERT_EQ(toldSqlite.size(), toldPg.size());
  EXPECT_EQ(toldPg[0].mark, 10'000);
  EXPECT_EQ(toldPg[1].mark, 100'000);
}

// What a collector sends again after a lost connection counts once.
TEST_F(PgStoreTest, AnObservationSentAgainChangesNothing) {
  const std::vector<Observation> seen = {Obs("170001", kT0, 9'990), Obs("170001", kT0 + 60, 9'990),
                                         Obs("170001", kT0 + 120, 10'001)};
  std::vector<Milestone> told;
  for (const Observation &o : seen)
    Record(o, &told);
  const std::vector<Sample> before = m_store->Samples("170001");
  for (int again = 0; again < 2; ++again)
    for (const Observation &o : seen)
      Record(o, &told);
  const std::vector<Sample> after = m_store->Samples("170001");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].time, before[i].time);
    EXPECT_EQ(after[i].lastSeen, before[i].lastSeen);
  }
  EXPECT_EQ(m_store->Names("170001").size(), 1u);
  EXPECT_EQ(told.size(), 1u);
}

// Followed uploaders' checks kept on both stores read back alike.
TEST_F(PgStoreTest, FollowersAreKeptAsTheSqliteFileKeepsThem) {
  testing::TempDir dir;
  TestClock clock;
  Error error;
  std::unique_ptr<Store> sqlite = Store::Open(dir.File("h.sqlite3"), clock.clock(), &error);
  ASSERT_TRUE(sqlite) << error.message;
  FigureStore *stores[] = {m_store.get(), sqlite.get()};
  const struct {
    std::int64_t time, followers;
    std::optional<std::int64_t> following;
    const char *name;
  } checks[] = {{kT0, 100, 5, "甲"},
                {kT0 + 60, 100, 5, ""},
                {kT0 + 120, 130, std::nullopt, "乙"},
                {kT0 + 120, 131, 2, "乙"}};
  for (FigureStore *store : stores)
    for (const auto &check : checks)
      ASSERT_TRUE(RecordUploaderCheck(
          *store, {42, check.name, kT0, check.time}, check.time,
          FollowerSample{check.time, check.time, check.followers, check.following}, &error))
          << error.message;
  SetZone("UTC");
  EXPECT_EQ(FollowersCsv(*stores[0], {}), FollowersCsv(*stores[1], {}));
  EXPECT_EQ(FollowerSamples(*stores[0], 42).size(), 3u);
  ASSERT_TRUE(UploaderOf(*stores[0], 42));
  EXPECT_EQ(UploaderOf(*stores[0], 42)->name, "乙");
  EXPECT_EQ(FollowersAt(*stores[0], 42, kT0 + 90)->followers, 100);
  EXPECT_FALSE(UploaderOf(*stores[0], 43));
}

} // namespace
} // namespace vexmoor::history
