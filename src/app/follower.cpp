/*
 * Mirrors in this window the watch list and figures that another process keeps. The constructor
 * opens a ClaimLink and fills the forward hooks in ProgramParts, so that remove, undo and add
 * leave as messages over that link. Notices come back through OnNotice: a list notice rebuilds the
 * rows from the list file, a round notice updates the status line and reloads the figures. Figures
 * are read from the history in a background job, whose continuation applies them to the rows.
 */
#include "app/follower.h"

#include "pack/chart_window.h"
#include "pack/message_box.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "watchlist/watch_list.h"
#include "window/asker_texts.h"
#include "window/controls.h"
#include "window/refresh_status.h"
#include "window/texts.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <map>
#include <vector>

namespace vexmoor {

Follower::Follower(ProgramParts &parts, const std::string &socketPath, std::function<void()> gone)
    : m_parts(parts), m_gone(std::move(gone)) {
  m_link = std::make_unique<ClaimLink>(
      socketPath, [this](const ClaimMessage &notice) { OnNotice(notice); },
      [this] {
        // Told from the link's own handler: the owner acts once it has returned.
        QTimer::singleShot(0, m_link.get(), [this] {
          // The link is the timer's context object, so a follower destroyed before the timer fires
          // drops this call.
          if (m_gone)
            m_gone();
        });
      });
  m_link->Send({0, kClaimStatus, {}}, [this](const ClaimMessage &answer) {
    if (answer.verb == kClaimOk)
      ShowStatus(AskerStatus::FromFields(answer.fields));
  });
  // Row ids belong to this process, so the request names rows by their entry text in UTF-8. An id
  // no longer in the list is skipped.
  m_parts.forwardRemove = [this](const std::vector<std::uint64_t> &ids) {
    ClaimMessage request{0, kClaimRemove, {}};
    for (std::uint64_t id : ids) {
      const int index = m_parts.list.IndexOf(id);
      if (index >= 0)
        request.fields.push_back(Cp936ToUtf8(m_parts.list.Row(index).entry));
    }
    m_link->Send(std::move(request));
  };
  m_parts.forwardUndo = [this] { m_link->Send({0, kClaimUndo, {}}); };
  m_parts.forwardAdd = [this](const std::string &typed) {
    m_link->Send({0, kClaimAdd, {Cp936ToUtf8(typed)}}, [](const ClaimMessage &answer) {
      // A box appears for a kClaimNo answer with a non-zero id; other answers are ignored here.
      if (answer.verb != kClaimNo || answer.id == 0)
        return;
      // Shown once the link's handler has returned: the box runs a loop of its own.
      QTimer::singleShot(0, [why = Utf8ToCp936(answer.Field(0))] {
        // The text was copied out of the answer, and nothing of the follower is captured, so the
        // box can still open after the follower is gone.
        pack::MessageBox(&MainWindow, why, texts::kBoxCaption, pack::kIconInformation,
                         {texts::kConfirm});
      });
    });
  };
}

// The hooks capture this but live in ProgramParts, which the follower merely refers to. They are
// emptied here so that a later command cannot call into a destroyed object.
Follower::~Follower() {
  m_parts.forwardRemove = {};
  m_parts.forwardUndo = {};
  m_parts.forwardAdd = {};
  m_gone = {};
}

void Follower::RefreshNow() { m_link->Send({0, kClaimRefresh, {}}); }

void Follower::OnNotice(const ClaimMessage &notice) {
  if (notice.verb == kClaimList) {
    ReadList();
  } else if (notice.verb == kClaimRound) {
    const AskerStatus status = AskerStatus::FromFields(notice.fields);
    ShowStatus(status);
    ShowRecordedFigures(status);
  }
}

// A running round takes precedence over a pause, and a pause over the next round's time. A time of
// zero means there is none to show, which leaves the bare first part.
void Follower::ShowStatus(const AskerStatus &status) {
  std::string line = texts::kCollectorRecords;
  if (status.running)
    line += texts::kCollectorRunning;
  else if (status.pausedUntil != 0)
    line += texts::kCollectorPaused + LocalClockText(status.pausedUntil, true);
  else if (status.nextRound != 0)
    line += texts::kCollectorNext + LocalClockText(status.nextRound, true);
  RefreshStatusLine.SetAskerNote(line);
}

void Follower::ReadList() {
  const FileRead read = ReadListFile(WatchListPath(m_parts));
  if (read.fault)
    return; // the collector's own load said why
  std::vector<std::string> stored = DecodeWatchList(read.bytes);
  // The rows already shown keep their figures and their place in the history's eyes.
  std::multimap<std::string, VideoRow> kept;
  // Rows are copied before the list is emptied below. The multimap gives two rows with the same
  // entry a copy each.
  for (int index = 0; index < m_parts.list.Count(); ++index)
    kept.emplace(m_parts.list.Row(index).entry, m_parts.list.Row(index));
  // The file holds the rows bottom first: stored entries a, b, c become rows c, b, a.
  std::vector<std::string> entries(stored.rbegin(), stored.rend());
  bool same = int(entries.size()) == m_parts.list.Count();
  for (std::size_t i = 0; same && i < entries.size(); ++i)
    same = m_parts.list.Row(int(i)).entry == entries[i];
  // An unchanged list ends here, without a redraw or a read of the history.
  if (same)
    return;
  while (m_parts.list.Count() > 0)
    m_parts.list.Remove(m_parts.list.Count() - 1);
  for (std::string &entry : entries) {
    // Each kept copy is erased once used, so a second equal entry takes the next copy or becomes a
    // new row. The entry is moved from only in the other branch, after the lookup is done with it.
    auto found = kept.find(entry);
    if (found != kept.end()) {
      m_parts.list.Insert(m_parts.list.Count(), std::move(found->second));
      kept.erase(found);
    } else {
      m_parts.list.Append(std::move(entry));
    }
  }
  // The stored bytes are brought into line with the rebuilt rows, so that taking over the list
  // does not itself look like an edit made here.
  m_parts.storedBytes = EncodeWatchList(m_parts.list);
  VideoTable.Redraw();
  ShowRecordedFigures({});
}

void Follower::ShowRecordedFigures(const AskerStatus &status) {
  struct Wanted {
    std::uint64_t id;
    std::string key;
  };
  // Ids and keys are gathered before the job starts, so the worker never reads the list itself.
  // Rows with an empty entry have no key and are left out.
  std::vector<Wanted> rows;
  for (int index = 0; index < m_parts.list.Count(); ++index) {
    const VideoRow &row = m_parts.list.Row(index);
    if (!row.entry.empty())
      rows.push_back({row.id, Cp936ToUtf8(row.entry)});
  }
  // Rows the failed or refused round did not refresh were not seen since it
  // began, nor since the last round's notice: greyed, as the collector's own are.
  const bool failed = status.lastRefused || status.lastFailed > 0;
  // Both times stay zero unless the round failed, and a zero refusedAt switches the greying below
  // off.
  const std::int64_t roundBegan = failed ? status.roundStarted : 0;
  const std::int64_t refusedAt = failed ? status.lastRound : 0;
  const FailureKind why = status.lastRefused ? FailureKind::kRefused : FailureKind::kNoReply;
  // The job holds the parts and a shared copy of m_seen rather than this, because it may finish
  // after the follower has been destroyed.
  ProgramParts &parts = m_parts;
  parts.Background([&parts, rows = std::move(rows), refusedAt, roundBegan, why,
                    seen = m_seen](VideoSource &) -> QueryWorker::Continuation {
    struct Shown {
      std::uint64_t id;
      QueryOutcome outcome;
      std::int64_t at;
      std::int64_t lastSeen;
    };
    std::vector<Shown> shown;
    parts.history.With([&](history::FigureStore *store) {
      if (store == nullptr)
        return;
      for (const Wanted &row : rows) {
        const std::vector<history::Sample> last = store->LatestSamples(row.key, 1);
        // A row without samples is not touched, so it keeps what it shows now.
        if (last.empty())
          continue;
        QueryOutcome outcome;
        outcome.kind = QueryOutcome::Kind::kFigures;
        outcome.video.aid = PlainAvNumber(Utf8ToCp936(row.key));
        const std::vector<history::Name> names = store->Names(row.key);
        outcome.video.hasTitle = outcome.video.hasUploader = !names.empty();
        if (!names.empty()) {
          outcome.video.title = names.back().title;
          outcome.video.uploader = names.back().uploader;
        }
        for (int f = 0; f < kFigureKinds && f < history::kFigureCount; ++f)
          outcome.video.figures[std::size_t(f)] = Figure{last.front().figures[std::size_t(f)], {}};
        // The row counts as seen at the later of the sample's own time and its lastSeen.
        shown.push_back({row.id, std::move(outcome), last.front().time,
                         std::max(last.front().time, last.front().lastSeen)});
      }
    });
    return [&parts, shown = std::move(shown), refusedAt, roundBegan, why, seen]() mutable {
      for (Shown &row : shown) {
        parts.list.Apply(row.id, row.outcome, row.lastSeen);
        // The earlier time has to be compared before the next statement overwrites it.
        const auto before = seen->find(row.id);
        const bool unchanged = before != seen->end() && before->second == row.lastSeen;
        (*seen)[row.id] = row.lastSeen;
        // The figures go in first and the failure on top. With a failed round begun at 1000 and
        // refusedAt 1060, a row last seen at 940 is greyed; one seen at 1020 is not, unless 1020
        // was already its time at the previous showing.
        if (refusedAt != 0 && (row.lastSeen < roundBegan || unchanged)) {
          QueryOutcome refused;
          refused.failure.kind = why;
          parts.list.Apply(row.id, refused, refusedAt);
        }
      }
      VideoTable.Redraw();
      // An open chart takes the collector's samples too.
      if (!shown.empty())
        pack::ReloadChartWindows(&MainWindow);
    };
  });
}

} // namespace vexmoor
