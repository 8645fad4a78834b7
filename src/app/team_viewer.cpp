/*
 * Keeps the window's rows in step with a team's shared list by reading it again and again. The
 * timer and each local change call RefreshNow, which hands a read to the worker; the read gathers
 * rows, figures and the count of collectors, and its continuation puts them into the program's
 * list and the status line. Adds and removals reach the shared list through hooks set on
 * ProgramParts, and come back as rows with a later read. The connection, the busy flag and the
 * answered times are held by shared pointers, so a task under way needs nothing of the viewer
 * itself.
 */
#include "app/team_viewer.h"

#include "app/team_collector.h"
#include "history/shared_list.h"
#include "pack/chart_window.h"
#include "pack/message_box.h"
#include "platform/codepage.h"
#include "video/video_id.h"
#include "watchlist/watch_list.h"
#include "window/controls.h"
#include "window/refresh_status.h"
#include "window/table_texts.h"
#include "window/team_texts.h"
#include "window/texts.h"

#include <cstdio>
#include <map>

namespace vexmoor {

namespace {

// Often enough that a change anywhere shows well within an interval.
constexpr int kReadEveryMs = 2000;

// One row on its way from the worker to the window. An empty outcome means there is nothing new to
// show, and the row's figures stay as they are.
struct Shown {
  std::uint64_t aid = 0;
  std::string entry; // CP936
  std::optional<QueryOutcome> outcome;
  std::int64_t lastSeen = 0;
};

} // namespace

TeamViewer::TeamViewer(ProgramParts &parts, std::string address)
    : m_parts(parts), m_address(std::move(address)),
      m_list(std::make_shared<std::unique_ptr<history::SharedList>>()) {
  QObject::connect(&m_timer, &QTimer::timeout, [this] { RefreshNow(); });
  m_timer.start(kReadEveryMs);
  auto list = m_list;
  const std::string at = m_address;
  // Runs one change on the worker, opening the connection there when no task has done so yet. An
  // add sends the number in digits as the row's entry.
  const auto change = [&parts = m_parts, list, at, this](std::uint64_t aid, bool add) {
    parts.Background([list, at, aid, add](VideoSource &) -> QueryWorker::Continuation {
      history::Error error;
      if (!*list)
        *list = history::SharedList::Open(at, &error);
      if (*list)
        add ? (*list)->Add(aid, std::to_string(aid), &error) : (*list)->Remove(aid, &error);
      // The same error object serves the opening and the change, so either failure is told here.
      if (error)
        std::fprintf(stderr, texts::kTeamNoServer, error.message.c_str());
      return {};
    });
    // While a read is already on its way this call does nothing, and the change shows after a
    // later tick.
    RefreshNow();
  };
  m_parts.forwardAdd = [this, change](const std::string &typed) {
    const VideoReference named = ParseVideoText(typed);
    if (named.kind != VideoReference::Kind::kAv) {
      // The box opens from the event loop, once the handler that called this hook has returned.
      QTimer::singleShot(0, [] {
        pack::MessageBox(&MainWindow, texts::kNamesNoVideo, texts::kBoxCaption,
                         pack::kIconInformation, {texts::kConfirm});
      });
      return;
    }
    change(named.av, true);
  };
  m_parts.forwardRemove = [this, change](const std::vector<std::uint64_t> &ids) {
    for (std::uint64_t id : ids) {
      // Looked up anew for each id, since every removal shifts the rows behind it.
      const int index = m_parts.list.IndexOf(id);
      if (index < 0)
        continue;
      const VideoRow &row = m_parts.list.Row(index);
      // Worked out before the removal, because `row` refers into the list. A row whose aid is
      // still 0 is known by the number in its entry.
      const std::uint64_t aid = row.aid != 0 ? row.aid : PlainAvNumber(row.entry);
      m_parts.list.Remove(index);
      change(aid, false);
    }
    m_parts.storedBytes = EncodeWatchList(m_parts.list);
    VideoTable.Redraw();
  };
  // Undo is taken over by a hook that does nothing, unlike the empty one the destructor leaves.
  m_parts.forwardUndo = [] {};
  RefreshNow();
}

// The add and remove hooks hold this object, so they must be emptied before it goes.
TeamViewer::~TeamViewer() {
  m_parts.forwardRemove = {};
  m_parts.forwardUndo = {};
  m_parts.forwardAdd = {};
}

// One read at a time: a tick that finds the flag set is dropped rather than queued, so a slow
// server does not pile up reads.
void TeamViewer::RefreshNow() {
  if (*m_reading)
    return;
  *m_reading = true;
  auto reading = m_reading;
  ProgramParts &parts = m_parts;
  auto list = m_list;
  const std::string at = m_address;
  const std::int64_t now = parts.clock.Now();
  auto answered = m_answered;
  parts.Background([reading, answered, &parts, list, at,
                    now](VideoSource &) -> QueryWorker::Continuation {
    history::Error error;
    // A lost connection is replaced here, so the reads recover by themselves once the server
    // answers again.
    if (!*list || !(*list)->connection().Connected())
      *list = history::SharedList::Open(at, &error);
    std::vector<Shown> shown;
    // Runs parallel to `shown`: the same index means the same row.
    std::vector<std::int64_t> askedAt;
    int collectors = -1;
    if (*list) {
      for (const history::SharedRow &row : (*list)->Listed(&error)) {
        shown.push_back({row.aid, Utf8ToCp936(row.entry), std::nullopt, 0});
        askedAt.push_back(row.askedAt);
      }
      collectors = int((*list)->Collectors(now - TeamSeams().lease.count(), &error).size());
    }
    parts.history.With([&](history::FigureStore *store) {
      // After a failed read no row may be marked as answered: the continuation drops these rows,
      // and their figures would then be passed over next time.
      if (store == nullptr || error)
        return;
      const bool snapshot = store->BeginReads();
      // A row last read with askedAt 100 is passed over while it still says 100; once it says 160
      // its figures are read again.
      for (std::size_t i = 0; i < shown.size(); ++i) {
        Shown &row = shown[i];
        // Only the rows answered since the last read: the rest show what they showed.
        if (auto seen = answered->find(row.aid);
            seen != answered->end() && seen->second == askedAt[i])
          continue;
        const std::string key = std::to_string(row.aid);
        const std::vector<history::Sample> last = store->LatestSamples(key, 1);
        // A row with no sample yet stays unmarked, so the next read looks for one again.
        if (last.empty())
          continue;
        QueryOutcome outcome;
        outcome.kind = QueryOutcome::Kind::kFigures;
        outcome.video.aid = row.aid;
        const std::vector<history::Name> names = store->Names(key);
        outcome.video.hasTitle = outcome.video.hasUploader = !names.empty();
        if (!names.empty()) {
          outcome.video.title = names.back().title;
          outcome.video.uploader = names.back().uploader;
        }
        // Bounded by both counts, so neither array is overrun if they differ.
        for (int f = 0; f < kFigureKinds && f < history::kFigureCount; ++f)
          outcome.video.figures[std::size_t(f)] = Figure{last.front().figures[std::size_t(f)], {}};
        row.outcome = std::move(outcome);
        row.lastSeen = std::max(last.front().time, last.front().lastSeen);
        (*answered)[row.aid] = askedAt[i];
      }
      if (snapshot)
        store->EndReads();
    });
    const bool failed = bool(error);
    // Runs after the worker's part. The flag falls first, before the early return for a failure,
    // or no further read would ever start.
    return [reading, &parts, shown = std::move(shown), collectors, failed]() mutable {
      *reading = false;
      char note[128];
      if (failed)
        std::snprintf(note, sizeof note, "%s", texts::kTeamAway);
      else if (collectors > 0)
        std::snprintf(note, sizeof note, texts::kTeamViewing, collectors);
      else
        std::snprintf(note, sizeof note, "%s", texts::kTeamNobody);
      // Told before the return below: when the server is away the note says so, and the rows stay
      // as last read.
      RefreshStatusLine.SetAskerNote(Utf8ToCp936(note));
      if (failed)
        return;
      // The rows already shown keep their place and figures; the list's order rules.
      std::map<std::uint64_t, VideoRow> kept;
      for (int index = 0; index < parts.list.Count(); ++index) {
        const VideoRow &row = parts.list.Row(index);
        kept.emplace(row.aid != 0 ? row.aid : PlainAvNumber(row.entry), row);
      }
      // Any difference in number, order or entry text rebuilds the whole list; otherwise the rows
      // are left in place.
      bool same = int(shown.size()) == parts.list.Count();
      for (std::size_t i = 0; same && i < shown.size(); ++i)
        same = parts.list.Row(int(i)).entry == shown[i].entry;
      if (!same) {
        while (parts.list.Count() > 0)
          parts.list.Remove(parts.list.Count() - 1);
        for (Shown &row : shown) {
          // A row known before comes back whole, figures included; a new one starts with its entry
          // alone.
          auto found = kept.find(row.aid);
          if (found != kept.end())
            parts.list.Insert(parts.list.Count(), std::move(found->second));
          else
            parts.list.Append(row.entry);
        }
      }
      bool figures = false;
      for (std::size_t i = 0; i < shown.size() && int(i) < parts.list.Count(); ++i) {
        if (!shown[i].outcome)
          continue;
        parts.list.Apply(parts.list.Row(int(i)).id, *shown[i].outcome, shown[i].lastSeen);
        figures = true;
      }
      parts.storedBytes = EncodeWatchList(parts.list);
      VideoTable.Redraw();
      // Charts are reloaded only when some row got new figures, not on each tick.
      if (figures)
        pack::ReloadChartWindows(&MainWindow);
    };
  });
}

} // namespace vexmoor
