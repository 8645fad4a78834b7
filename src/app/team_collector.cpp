#include "app/team_collector.h"

#include "history/increment_points.h"
#include "history/pg_store.h"
#include "history/sample_queue.h"
#include "history/shared_list.h"
#include "platform/terminal_text.h"
#include "video/due_time.h"
#include "video/make_video_source.h"
#include "video/record.h"
#include "window/team_texts.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vexmoor {

namespace {

std::string DefaultId() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0)
    host[0] = '\0';
  return std::string(host) + ":" + std::to_string(getpid());
}

// The first second of the next day of the site (China Standard Time) after `now`.
std::int64_t NextSiteMidnight(std::int64_t now) {
  const std::int64_t day = 86400;
  const std::int64_t local = now + history::kChinaUtcOffset;
  return (local / day + 1) * day - history::kChinaUtcOffset;
}

// How long an end waits for the batch in flight.
constexpr auto kEndGrace = std::chrono::seconds(2);

class TeamCollector {
public:
  TeamCollector(const SiteSettings &settings, const std::string &directory, const Clock &clock,
                int endFd, const TeamSeams &seams)
      : m_settings(settings), m_directory(directory), m_clock(clock), m_endFd(endFd),
        m_seams(seams), m_id(seams.id.empty() ? DefaultId() : seams.id) {
    m_rule.interval = (seams.interval ? *seams.interval : settings.refreshInterval).count();
    m_rule.longestWait = std::chrono::seconds(settings.longestWait).count();
    m_rule.adaptive = settings.adaptive.value_or(true);
  }

  int Run();

private:
  bool Connect();
  void Disconnected(const history::Error &why);
  /// Waits up to `seconds` for the end, a notification or the time; false at the end.
  bool Wait(std::int64_t seconds);
  void AskBatch(std::vector<history::SharedRow> rows, std::int64_t now, bool held);
  void AskHeldRows(std::int64_t now);
  void SendQueue();
  void TellInterval(std::int64_t now);

  SiteSettings m_settings;
  std::string m_directory;
  const Clock &m_clock;
  int m_endFd;
  TeamSeams m_seams;
  std::string m_id;
  DueRule m_rule;
  std::unique_ptr<VideoSource> m_source;
  std::unique_ptr<history::SharedList> m_list;
  std::unique_ptr<history::PgStore> m_store;
  std::unique_ptr<history::SampleQueue> m_queue;
  std::atomic<bool> m_ending{false};
  // A batch on the wire, which the end lets finish for a while.
  std::mutex m_askMutex;
  std::condition_variable m_askEnded;
  bool m_asking = false;
  bool m_connected = false;
  bool m_toldAway = false;
  std::int64_t m_started = 0;
  std::int64_t m_lastBeat = 0;
  // The rows this collector asked in the last interval, and when each is due
  // again by its own count: what it goes on asking while the server is away.
  struct Held {
    history::SharedRow row;
    std::int64_t due = 0;
  };
  std::unordered_map<std::uint64_t, Held> m_held;
  PaceTime m_pausedUntil{};
  // This interval's figures, for its one line.
  std::int64_t m_intervalStart = 0;
  int m_rows = 0, m_requests = 0, m_refusals = 0, m_failed = 0;
};

bool TeamCollector::Connect() {
  history::Error error;
  if (!m_list)
    m_list = history::SharedList::Open(m_settings.history, &error);
  else if (!m_list->connection().Connected())
    m_list->connection().Reconnect(&error);
  if (!error && !m_store)
    m_store = history::PgStore::Open(m_settings.history, &error);
  if (!error && !m_list->Listen(&error)) {
  }
  if (error) {
    Disconnected(error);
    return false;
  }
  if (!m_connected && m_toldAway)
    std::fputs(texts::kTeamServerBack, stderr);
  m_connected = true;
  m_toldAway = false;
  return true;
}

void TeamCollector::Disconnected(const history::Error &why) {
  m_connected = false;
  if (!m_toldAway)
    std::fprintf(stderr, texts::kTeamServerAway, EscapeControls(why.message).c_str());
  m_toldAway = true;
}

bool TeamCollector::Wait(std::int64_t seconds) {
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(std::max<std::int64_t>(seconds, 0));
  while (!m_ending) {
    pollfd fds[2] = {{m_endFd, POLLIN, 0}, {-1, POLLIN, 0}};
    if (m_connected && m_list)
      fds[1].fd = m_list->connection().Socket();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return true;
    const int ready =
        poll(fds, fds[1].fd >= 0 ? 2 : 1, int(std::min<long long>(left.count(), 1000)));
    if (ready > 0 && (fds[0].revents & POLLIN))
      m_ending = true;
    else if (ready > 0 && fds[1].fd >= 0 && fds[1].revents != 0) {
      // A list change or a batch given back: look at the list again now.
      if (m_list->connection().TakeNotifications() != 0)
        return true;
    }
  }
  return false;
}

void TeamCollector::SendQueue() {
  history::Error error;
  if (m_queue->Count() == 0)
    return;
  if (!history::SendQueued(*m_queue, *m_store, &error) &&
      error.kind == history::ErrorKind::kUnreachable)
    Disconnected(error);
}

void TeamCollector::AskBatch(std::vector<history::SharedRow> rows, std::int64_t now, bool held) {
  std::vector<std::string> entries;
  for (const history::SharedRow &row : rows)
    entries.push_back(std::to_string(row.aid));
  std::vector<std::optional<QueryOutcome>> outcomes(rows.size());
  RoundReport report;
  bool ask = false;
  {
    const std::lock_guard lock(m_askMutex);
    ask = m_asking = !m_ending; // once the end has come, no batch starts
  }
  if (ask) {
    report = m_source->QueryRound(
        entries, [&](std::size_t i, QueryOutcome outcome) { outcomes[i] = std::move(outcome); });
    {
      const std::lock_guard lock(m_askMutex);
      m_asking = false;
    }
    m_askEnded.notify_all();
  }
  m_requests += report.requests;
  m_refusals += report.refused ? 1 : 0;
  std::vector<history::Observation> seen;
  std::vector<history::RowDone> done;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const history::SharedRow &row = rows[i];
    history::RowDone d{row.aid,       now,        row.askedAt, row.changedAt,
                       row.published, row.hidden, row.figures};
    const std::optional<QueryOutcome> &outcome = outcomes[i];
    if (outcome && outcome->kind == QueryOutcome::Kind::kFigures) {
      seen.push_back(ObservationOf(outcome->video, entries[i], now));
      std::vector<std::optional<std::int64_t>> figures(seen.back().figures.begin(),
                                                       seen.back().figures.end());
      const std::string key = history::FiguresKey(figures);
      d.askedAt = now;
      if (key != row.figures)
        d.changedAt = now;
      d.figures = key;
      d.hidden = false;
      if (outcome->video.published != 0)
        d.published = outcome->video.published;
    } else if (outcome && outcome->kind == QueryOutcome::Kind::kUnknown) {
      d.askedAt = now;
      d.hidden = true;
    } else {
      // Not asked (a refusal, silence, the end): due at once, for whoever
      // may ask now; this collector's back-off is its own.
      ++m_failed;
      done.push_back(d);
      continue;
    }
    ++m_rows;
    RowPace pace;
    pace.askedAt = d.askedAt;
    pace.changedAt = d.changedAt;
    pace.published = d.published;
    pace.pinned = row.pinned;
    pace.hidden = d.hidden;
    d.due = std::min(d.askedAt + WaitOf(pace, now, m_rule), NextSiteMidnight(now));
    m_held[row.aid] = {row, now + m_rule.interval};
    m_held[row.aid].row.askedAt = d.askedAt;
    done.push_back(d);
  }
  history::Error error;
  // Kept here first: what the server does not get now, it gets later.
  if (!m_queue->Add(seen, &error))
    std::fprintf(stderr, texts::kTeamNoServer, EscapeControls(error.message).c_str());
  if (m_connected)
    SendQueue();
  if (m_connected && !held && !m_list->Release(m_id, done, &error))
    Disconnected(error);
  if (m_connected && !m_list->Heartbeat(m_id, m_clock.Now(), m_started, int(rows.size()), &error))
    Disconnected(error);
  if (report.refused || report.unanswered)
    m_pausedUntil = report.nextRoundAt;
}

void TeamCollector::AskHeldRows(std::int64_t now) {
  std::vector<history::SharedRow> due;
  for (auto &[aid, held] : m_held)
    if (held.due <= now && due.size() < std::size_t(kTeamBatch))
      due.push_back(held.row);
  if (!due.empty())
    AskBatch(std::move(due), now, /*held=*/true);
}

void TeamCollector::TellInterval(std::int64_t now) {
  if (now - m_intervalStart < m_rule.interval)
    return;
  if (m_rows + m_failed > 0)
    std::fprintf(stderr, texts::kTeamRound, m_rows, m_requests, m_refusals, m_failed,
                 static_cast<long long>(m_queue->Count()));
  m_intervalStart = now;
  m_rows = m_requests = m_refusals = m_failed = 0;
  // Rows not asked for a whole interval are no longer this collector's to hold.
  std::erase_if(m_held,
                [&](const auto &entry) { return entry.second.due < now - m_rule.interval; });
}

int TeamCollector::Run() {
  history::Error error;
  m_queue = history::SampleQueue::Open(m_directory + "/" + history::kQueueFileName, &error);
  if (!m_queue) {
    std::fprintf(stderr, texts::kTeamNoServer, EscapeControls(error.message).c_str());
    return 1;
  }
  m_source = m_seams.makeSource ? m_seams.makeSource(m_settings)
                                : MakeVideoSource(m_settings, m_directory);
  // At an end signal the batch in flight may finish for a while, then is
  // cancelled: cut off once the site has it, its rows would go back unasked
  // and another collector ask the site for them again at once.
  std::thread watcher([this] {
    while (!m_ending) {
      pollfd fd{m_endFd, POLLIN, 0};
      if (poll(&fd, 1, 200) > 0 && (fd.revents & POLLIN))
        m_ending = true;
    }
    {
      std::unique_lock lock(m_askMutex);
      m_askEnded.wait_for(lock, kEndGrace, [this] { return !m_asking; });
    }
    m_source->Cancel();
  });
  m_started = m_intervalStart = m_clock.Now();
  Connect();
  std::fprintf(stderr, texts::kTeamCollectorStarted, EscapeControls(m_id).c_str(),
               history::ScrubbedAddress(m_settings.history).c_str(),
               static_cast<long long>(m_rule.interval), kTeamBatch);
  while (!m_ending) {
    const std::int64_t now = m_clock.Now();
    TellInterval(now);
    if (PaceClock::now() < m_pausedUntil) {
      Wait(std::chrono::ceil<std::chrono::seconds>(m_pausedUntil - PaceClock::now()).count());
      continue;
    }
    if (!m_connected && !Connect()) {
      AskHeldRows(now);
      Wait(1);
      continue;
    }
    if (m_queue->Count() > 0)
      SendQueue();
    if (now - m_lastBeat >= m_seams.heartbeat.count()) {
      if (!m_list->Heartbeat(m_id, now, m_started, std::nullopt, &error)) {
        Disconnected(error);
        continue;
      }
      m_lastBeat = now;
    }
    error = {};
    std::vector<history::SharedRow> rows =
        m_list->Claim(m_id, kTeamBatch, now, m_seams.lease.count(), &error);
    if (error) {
      Disconnected(error);
      continue;
    }
    if (!rows.empty()) {
      AskBatch(std::move(rows), now, /*held=*/false);
      continue;
    }
    const std::optional<std::int64_t> next = m_list->NextDue(&error);
    if (error) {
      Disconnected(error);
      continue;
    }
    Wait(std::clamp<std::int64_t>(next ? *next - now : m_seams.heartbeat.count(), 0,
                                  m_seams.heartbeat.count()) +
         (next && *next <= now ? 1 : 0));
  }
  watcher.join();
  // The rows it held go back at once; what it could not send waits in its queue.
  if (m_connected) {
    SendQueue();
    m_list->Leave(m_id);
  }
  if (m_connected)
    std::fputs(texts::kTeamCollectorEnded, stderr);
  else
    std::fprintf(stderr, texts::kTeamCollectorEndedAway, static_cast<long long>(m_queue->Count()));
  return 0;
}

} // namespace

int RunTeamCollector(const SiteSettings &settings, const std::string &directory, const Clock &clock,
                     int endFd, const TeamSeams &seams) {
  TeamCollector collector(settings, directory, clock, endFd, seams);
  return collector.Run();
}

} // namespace vexmoor
