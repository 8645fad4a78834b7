// Collectors sharing one list through a real PostgreSQL server started by
// the test, each asking a loopback site of its own.

#include "app/team_collector.h"
#include "history/pg_store.h"
#include "history/shared_list.h"
#include "support/child_process.h"
#include "support/postgres_server.h"
#include "support/site_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vexmoor {
namespace {

using Steady = std::chrono::steady_clock;

// A loopback site that answers batches and notes when it was asked for each
// video; its plays grow by one at every ask, so each answer is a new sample.
class CountingSite {
public:
  CountingSite() {
    m_site.SetKeepAlive(true);
    m_site.SetHandler([this](const site::Request &request) {
      if (request.path == testing::kBatchPath) {
        site::Reply reply;
        {
          const std::lock_guard lock(m_mutex);
          for (const std::string &aid : testing::NamedAids(request))
            m_asked[std::stoull(aid)].push_back(request.arrivedAt);
          reply = testing::BatchReply(request, [this](const std::string &aid) {
            return std::int64_t(m_asked[std::stoull(aid)].size());
          });
        }
        // Counted as it came; answered a while later.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_answerAfterMs.load()));
        return reply;
      }
      site::Reply reply;
      reply.statusLine = "HTTP/1.1 200 OK";
      reply.headers = {"Content-Type: application/json"};
      reply.body = R"({"code":-404,"message":"啥都木有","ttl":1})";
      return reply;
    });
  }
  std::map<std::uint64_t, std::vector<Steady::time_point>> Asked() const {
    const std::lock_guard lock(m_mutex);
    return m_asked;
  }
  std::size_t Count() const {
    const std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const auto &[aid, times] : m_asked)
      n += times.size();
    return n;
  }
  std::string Url() const { return m_site.Url(""); }
  void AnswerAfter(std::chrono::milliseconds wait) { m_answerAfterMs = int(wait.count()); }

private:
  std::atomic<int> m_answerAfterMs{0};
  site::SiteServer m_site;
  mutable std::mutex m_mutex;
  std::map<std::uint64_t, std::vector<Steady::time_point>> m_asked;
};

// A collector on a thread of the test, ended through its pipe.
class Collector {
public:
  Collector(const std::string &address, const CountingSite &site, std::string id,
            std::chrono::seconds interval, std::chrono::seconds lease = std::chrono::seconds(120)) {
    if (pipe2(m_end, O_CLOEXEC) != 0)
      return;
    SiteSettings settings = SiteSettings::Defaults();
    settings.history = address;
    settings.queryInterface = QueryInterface::kWeb;
    settings.webApi = site.Url();
    settings.pageHost = "www.example.test";
    settings.requestGap = std::chrono::milliseconds(1);
    settings.adaptive = false;
    TeamSeams seams;
    seams.id = std::move(id);
    seams.interval = interval;
    seams.lease = lease;
    seams.heartbeat = std::chrono::seconds(1);
    m_thread = std::thread([this, settings, seams] {
      m_code = RunTeamCollector(settings, m_dir.path(), m_clock, m_end[0], seams);
    });
  }
  ~Collector() { End(); }
  int End() {
    if (m_thread.joinable()) {
      (void)!write(m_end[1], "x", 1);
      m_thread.join();
      close(m_end[0]);
      close(m_end[1]);
    }
    return m_code;
  }

private:
  testing::TempDir m_dir;
  const Clock m_clock;
  int m_end[2] = {-1, -1};
  int m_code = -1;
  std::thread m_thread;
};

template <class Done> bool PollUntil(Done done, std::chrono::seconds limit) {
  const auto deadline = Steady::now() + limit;
  while (!done()) {
    if (Steady::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class TeamTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (testing::PostgresMissing().empty())
      s_server = new testing::PostgresServer;
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    VEXMOOR_NEED_POSTGRES();
    ASSERT_TRUE(s_server->ready()) << s_server->why();
    const std::string name = "team" + std::to_string(++s_databases);
    ASSERT_TRUE(s_server->CreateDatabase(name)) << s_server->why();
    m_address = s_server->Address(name);
    history::Error error;
    m_list = history::SharedList::Open(m_address, &error);
    ASSERT_TRUE(m_list) << error.message;
  }
  void AddRows(std::uint64_t first, int count) {
    history::Error error;
    ASSERT_TRUE(m_list->connection().Query(
        "INSERT INTO list_row (aid, entry) SELECT n, n::text FROM generate_series($1::bigint, "
        "$1::bigint + $2 - 1) n",
        {history::PgInt(std::int64_t(first)), history::PgInt(count)}, &error))
        << error.message;
  }
  std::int64_t Scalar(const char *sql, const std::vector<history::PgValue> &values = {}) {
    history::Error error;
    auto rows = m_list->connection().Query(sql, values, &error);
    EXPECT_TRUE(rows) << error.message;
    return rows && rows->Count() > 0 && !rows->Null(0, 0) ? rows->Int(0, 0) : -1;
  }

  static inline testing::PostgresServer *s_server = nullptr;
  static inline int s_databases = 0;
  std::string m_address;
  std::unique_ptr<history::SharedList> m_list;
};

// Every row asked once an interval by one of them, never twice in one.
TEST_F(TeamTest, ThreeCollectorsShareTheRowsOnceAnInterval) {
  constexpr int kRows = 3000;
  constexpr auto kInterval = std::chrono::seconds(4);
  AddRows(100'000, kRows);
  CountingSite sites[3];
  // How often each row was asked while all three ran: an ending collector's
  // last batch waits for its end, which a busy disk may draw out.
  std::size_t most = 0, least = 0;
  {
    Collector a(m_address, sites[0], "a", kInterval), b(m_address, sites[1], "b", kInterval),
        c(m_address, sites[2], "c", kInterval);
    const auto spread = [&] {
      std::map<std::uint64_t, std::size_t> times;
      for (const CountingSite &site : sites)
        for (const auto &[aid, at] : site.Asked())
          times[aid] += at.size();
      least = times.size() == kRows ? SIZE_MAX : 0;
      most = 0;
      for (const auto &[aid, n] : times) {
        least = std::min(least, n);
        most = std::max(most, n);
      }
    };
    ASSERT_TRUE(PollUntil(
        [&] {
          spread();
          return least >= 5;
        },
        std::chrono::seconds(180)));
    EXPECT_EQ(a.End(), 0);
    EXPECT_EQ(b.End(), 0);
    EXPECT_EQ(c.End(), 0);
  }
  std::map<std::uint64_t, std::vector<Steady::time_point>> asked;
  for (const CountingSite &site : sites) {
    // Each did its share.
    EXPECT_GT(site.Count(), std::size_t(kRows)) << site.Url();
    for (const auto &[aid, times] : site.Asked())
      asked[aid].insert(asked[aid].end(), times.begin(), times.end());
  }
  ASSERT_EQ(asked.size(), std::size_t(kRows));
  for (auto &[aid, times] : asked) {
    std::sort(times.begin(), times.end());
    // Due times are whole seconds, taken when the rows are claimed: the next
    // ask comes an interval after the second the last claim fell in, and the
    // ask itself reaches the site a little after its claim (much later on a
    // loaded machine). A second for each leaves two.
    for (std::size_t i = 1; i < times.size(); ++i)
      ASSERT_GE(times[i] - times[i - 1], kInterval - std::chrono::seconds(2))
          << "av" << aid << " asked twice in one interval: "
          << std::chrono::duration<double>(times[i] - times[i - 1]).count() << " s apart";
  }
  EXPECT_LE(most, least + 1); // the rows go round together
  // Every collector gave its rows back as it ended.
  EXPECT_EQ(Scalar("SELECT count(*) FROM list_row WHERE lease_owner IS NOT NULL"), 0);
}

// An end while the site is answering a batch lets the answer come: its rows
// are recorded and given back asked, not for another collector to ask the
// site again at once.
TEST_F(TeamTest, AnEndLetsTheBatchOnTheWireFinish) {
  AddRows(400'000, kTeamBatch);
  CountingSite site;
  site.AnswerAfter(std::chrono::milliseconds(700));
  Collector collector(m_address, site, "ending", std::chrono::seconds(60));
  ASSERT_TRUE(
      PollUntil([&] { return site.Count() >= std::size_t(kTeamBatch); }, std::chrono::seconds(60)));
  EXPECT_EQ(collector.End(), 0);
  EXPECT_EQ(site.Count(), std::size_t(kTeamBatch)) << "asked once";
  EXPECT_EQ(Scalar("SELECT count(*) FROM list_row WHERE asked_at > 0 AND due > asked_at"),
            kTeamBatch);
  EXPECT_EQ(Scalar("SELECT count(*) FROM list_row WHERE lease_owner IS NOT NULL"), 0);
  history::Error error;
  const auto store = history::PgStore::Open(m_address, &error);
  ASSERT_TRUE(store) << error.message;
  EXPECT_EQ(store->SampleCount(), kTeamBatch);
}

// A collector killed in the middle of its batches: the others ask its rows
// once its lease has lapsed, and not before.
TEST_F(TeamTest, AKilledCollectorsRowsGoToTheOthersWhenItsLeaseLapses) {
  constexpr auto kInterval = std::chrono::seconds(3);
  constexpr auto kLease = std::chrono::seconds(6);
  AddRows(200'000, 600);
  CountingSite doomedSite, survivorSite;
  testing::TempDir dir;
  testing::ChildProcess doomed({VEXMOOR_TEAM_CHILD, m_address, doomedSite.Url(), dir.path(),
                                "doomed", std::to_string(kInterval.count()),
                                std::to_string(kLease.count())});
  ASSERT_TRUE(doomed.started());
  Collector survivor(m_address, survivorSite, "survivor", kInterval, kLease);
  ASSERT_TRUE(PollUntil([&] { return doomedSite.Count() >= 90; }, std::chrono::seconds(60)))
      << doomed.ErrorSoFar();
  doomed.Kill(SIGKILL);
  doomed.Wait();
  // What it held when it died, and until when.
  history::Error error;
  auto held = m_list->connection().Query(
      "SELECT aid, lease_until FROM list_row WHERE lease_owner = 'doomed'", {}, &error);
  ASSERT_TRUE(held) << error.message;
  std::map<std::uint64_t, std::int64_t> leases;
  for (int r = 0; r < held->Count(); ++r)
    leases[std::uint64_t(held->Int(r, 0))] = held->Int(r, 1);
  // Its rows done before the end are due again an interval after: asked by the survivor too.
  const auto doomedAsked = doomedSite.Asked();
  ASSERT_TRUE(PollUntil(
      [&] {
        const auto survivorAsked = survivorSite.Asked();
        for (const auto &[aid, times] : doomedAsked)
          if (survivorAsked.count(aid) == 0 || survivorAsked.at(aid).back() < times.back())
            return false;
        return Scalar("SELECT count(*) FROM list_row WHERE lease_owner = 'doomed'") == 0;
      },
      std::chrono::seconds(60)));
  // The rows it held were not asked by the survivor while they were leased.
  const auto survivorAsked = survivorSite.Asked();
  const std::int64_t nowWall = Clock().Now();
  const auto nowSteady = Steady::now();
  for (const auto &[aid, until] : leases) {
    ASSERT_EQ(survivorAsked.count(aid), 1u) << "av" << aid;
    for (const Steady::time_point at : survivorAsked.at(aid)) {
      const std::int64_t wall =
          nowWall - std::chrono::duration_cast<std::chrono::seconds>(nowSteady - at).count();
      if (doomedAsked.count(aid) && at > doomedAsked.at(aid).back()) {
        EXPECT_GE(wall + 1, until) << "av" << aid << " asked while leased";
      }
    }
  }
  EXPECT_EQ(survivor.End(), 0);
}

// The server stopped and started again under a collector: every answer the
// site gave is a sample in the history, once.
TEST_F(TeamTest, TheServerAwayForAWhileLosesNoSample) {
  constexpr int kRows = 90;
  AddRows(300'000, kRows);
  CountingSite site;
  Collector collector(m_address, site, "lone", std::chrono::seconds(2));
  ASSERT_TRUE(
      PollUntil([&] { return site.Count() >= std::size_t(2 * kRows); }, std::chrono::seconds(60)));
  ASSERT_TRUE(s_server->Stop()) << s_server->why();
  const std::size_t atStop = site.Count();
  // Asking goes on into the collector's own queue.
  ASSERT_TRUE(
      PollUntil([&] { return site.Count() >= atStop + 2 * kRows; }, std::chrono::seconds(60)));
  ASSERT_TRUE(s_server->Start()) << s_server->why();
  history::Error error;
  std::unique_ptr<history::PgStore> store;
  ASSERT_TRUE(PollUntil(
      [&] {
        if (!store)
          store = history::PgStore::Open(m_address, &error);
        if (!store)
          return false;
        const std::size_t asked = site.Count();
        return std::size_t(store->SampleCount()) >=
               asked - std::min<std::size_t>(asked, 2 * kTeamBatch);
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(collector.End(), 0);
  // Ended: what it asked is all sent. The site's plays count its asks, so a
  // lost sample leaves a gap; only the end may cut off one batch's last ask,
  // cancelled in flight after the site had counted it.
  std::size_t cutOff = 0;
  for (const auto &[aid, times] : site.Asked()) {
    const std::vector<history::Sample> samples = store->Samples(std::to_string(aid));
    std::string plays;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      plays += " " + std::to_string(samples[i].figures[0].value_or(-1));
      EXPECT_EQ(samples[i].figures[0], std::int64_t(i + 1)) << "av" << aid << " plays" << plays;
    }
    ASSERT_LE(samples.size(), times.size()) << "av" << aid;
    ASSERT_GE(samples.size() + 1, times.size()) << "av" << aid << " plays" << plays;
    cutOff += times.size() - samples.size();
  }
  EXPECT_LE(cutOff, std::size_t(kTeamBatch));
}

} // namespace
} // namespace vexmoor
