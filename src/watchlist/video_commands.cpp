#include "watchlist/video_commands.h"

#include "pack/chart_window.h"
#include "pack/message_box.h"
#include "platform/codepage.h"
#include "video/video_id.h"
#include "watchlist/table_commands.h"
#include "watchlist/uploader_watch.h"
#include "window/controls.h"
#include "window/growth_notes.h"
#include "window/outcome_texts.h"
#include "window/refresh_status.h"
#include "window/table_texts.h"
#include "window/texts.h"

#include <memory>
#include <vector>

namespace vexmoor {

namespace {

// The history's key of a row: its entry, while it names a video.
std::string HistoryKey(const std::string &entry, bool unknown) {
  return entry.empty() || unknown ? std::string() : Cp936ToUtf8(entry);
}

// What one round gathers: `ids` are the window's, `keys` and `seen` the
// worker's once the round has begun.
struct Round {
  std::vector<std::uint64_t> ids;
  std::vector<std::string> keys;
  std::vector<history::Observation> seen;
  std::vector<history::Milestone> crossed;
};

void TellMilestones(ProgramParts &parts, const std::vector<history::Milestone> &crossed) {
  if (!crossed.empty() && parts.milestonesPassed)
    parts.milestonesPassed(crossed);
}

void ShowNotesOf(const std::vector<std::uint64_t> &ids, const std::vector<RowNotes> &notes,
                 const VideoList &list) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const int index = list.IndexOf(ids[i]);
    if (index >= 0)
      ShowRowNotes(VideoTable, index + 1, notes[i]);
  }
}

// The notes of every row of a round, made on the worker: the window only sets them.
std::vector<RowNotes> NotesOf(const std::vector<std::optional<RowGrowth>> &growth) {
  std::vector<RowNotes> notes;
  notes.reserve(growth.size());
  for (const std::optional<RowGrowth> &g : growth)
    notes.push_back(GrowthNotes(g));
  return notes;
}

// The person hears when the history cannot be written, and when it works again.
void TellHistoryState(ProgramParts &parts, bool works) {
  if (works == parts.historyWorks)
    return;
  parts.historyWorks = works;
  if (parts.historyChanged)
    parts.historyChanged(works);
}

} // namespace

std::string EntryAfter(const std::string &entry, const QueryOutcome &outcome) {
  const std::uint64_t aid = outcome.video.aid;
  if (outcome.kind != QueryOutcome::Kind::kFigures || aid == 0 || PlainAvNumber(entry) == aid)
    return entry;
  return std::to_string(aid);
}

namespace {

// One round over the rows at `indices` (of the list as it is now).
void RefreshRows(ProgramParts &parts, const std::vector<int> &indices, std::function<void()> done) {
  const int total = int(indices.size());
  parts.refreshing = true;
  RefreshStatusLine.RoundStarted(total);
  if (parts.progress)
    parts.progress(0, total);
  // Filled whole before the first query starts: from then on the worker
  // alone writes the keys.
  auto round = std::make_shared<Round>();
  std::vector<std::string> entries;
  for (const int i : indices) {
    const VideoRow &row = parts.list.Row(i);
    round->ids.push_back(row.id);
    round->keys.push_back(HistoryKey(row.entry, row.state == RowState::kUnknown));
    entries.push_back(row.entry);
  }
  // One task: the source decides how the rows are asked; each row takes its
  // outcome as it arrives. The history is written once the round is over, so
  // that no write waits on the network.
  parts.Submit([&parts, round, total, entries = std::move(entries),
                done = std::move(done)](VideoSource &source) -> QueryWorker::Continuation {
    int told = 0;
    const RoundReport report =
        source.QueryRound(entries, [&](std::size_t at, QueryOutcome outcome) {
          const std::int64_t now = parts.clock.Now();
          if (outcome.kind == QueryOutcome::Kind::kFigures) {
            round->keys[at] = HistoryKey(EntryAfter(entries[at], outcome), false);
            if (!round->keys[at].empty())
              round->seen.push_back(ObservationOf(outcome.video, round->keys[at], now));
          } else if (outcome.kind == QueryOutcome::Kind::kUnknown) {
            round->keys[at].clear();
          }
          parts.Deliver([&parts, id = round->ids[at], count = ++told, total, now,
                         outcome = std::move(outcome)] {
            parts.list.Apply(id, outcome, now);
            // The status line and the start's window count what failed.
            if (outcome.kind == QueryOutcome::Kind::kFailed &&
                outcome.failure.kind != FailureKind::kCancelled) {
              const int index = parts.list.IndexOf(id);
              RefreshStatusLine.RowFailed(outcome.failure,
                                          index >= 0 ? parts.list.Row(index).retryAt : 0);
            }
            RefreshStatusLine.RowDone(count, total);
            if (parts.progress)
              parts.progress(count, total);
          });
        });
    const bool works = RecordObservations(parts.history, round->seen, &round->crossed);
    auto notes = NotesOf(GrowthOfVideos(parts.history, round->keys, parts.clock.Now()));
    return [&parts, round, notes = std::move(notes), done, next = report.nextRoundAt, works] {
      TellHistoryState(parts, works);
      ShowNotesOf(round->ids, notes, parts.list);
      parts.refreshing = false;
      parts.nextRoundAt = next;
      RefreshStatusLine.RoundEnded(parts.clock.Now());
      VideoTable.Redraw();
      // An open chart takes the round's samples.
      if (works && !round->seen.empty())
        pack::ReloadChartWindows(&MainWindow);
      TellMilestones(parts, round->crossed);
      if (done)
        done();
    };
  });
}

} // namespace

void RefreshAllVideos(ProgramParts &parts, std::function<void()> done) {
  std::vector<int> every(std::size_t(parts.list.Count()));
  for (std::size_t i = 0; i < every.size(); ++i)
    every[i] = int(i);
  RefreshRows(parts, every, std::move(done));
}

bool RetryFailedVideos(ProgramParts &parts, std::function<void()> done) {
  if (parts.refreshing)
    return false;
  std::vector<int> failed;
  for (int i = 0; i < parts.list.Count(); ++i)
    if (parts.list.Row(i).state == RowState::kNotRefreshed)
      failed.push_back(i);
  if (failed.empty())
    return false;
  RefreshRows(parts, failed, std::move(done));
  return true;
}

namespace {

void EndAdd(ProgramParts &parts) {
  --parts.addsPending;
  if (parts.afterAdd)
    parts.afterAdd();
}

void TellListed() {
  pack::MessageBox(&MainWindow, texts::kAlreadyListed, texts::kBoxCaption, pack::kIconInformation,
                   {texts::kConfirm});
}

void StartAdd(ProgramParts &parts) {
  const std::string typed = AvNumberEdit.GetText();
  // A space address or "UID:…" follows an uploader instead.
  if (FollowTypedUploader(parts, typed)) {
    AvNumberEdit.SetText({});
    if (parts.afterAdd)
      parts.afterAdd();
    return;
  }
  // A number or a BV id names its video without asking the site.
  const VideoReference named = ParseVideoText(Cp936ToUtf8(typed));
  if (named.kind == VideoReference::Kind::kAv && ShowListedVideo(parts, named.av)) {
    AvNumberEdit.SetText({});
    TellListed();
    if (parts.afterAdd)
      parts.afterAdd();
    return;
  }
  // The design's crude box is for a number the site does not know; a text
  // that names no video at all is told so plainly, and stays to be mended.
  if (named.kind == VideoReference::Kind::kNone &&
      parts.settings.queryInterface == QueryInterface::kWeb) {
    pack::MessageBox(&MainWindow, texts::kNamesNoVideo, texts::kBoxCaption, pack::kIconInformation,
                     {texts::kConfirm});
    if (parts.afterAdd)
      parts.afterAdd();
    return;
  }
  ++parts.addsPending;
  parts.Submit([&parts, typed](VideoSource &source) -> QueryWorker::Continuation {
    QueryOutcome outcome = source.Query(typed);
    const std::int64_t now = parts.clock.Now();
    // Column 2 keeps what was typed when it is the number; a BV id or an
    // address becomes the AV number it names.
    const std::string entry = EntryAfter(typed, outcome);
    RowNotes notes;
    std::optional<bool> works;
    std::vector<history::Milestone> crossed;
    if (outcome.kind == QueryOutcome::Kind::kFigures) {
      const std::string key = HistoryKey(entry, false);
      if (!key.empty())
        works =
            RecordObservations(parts.history, {ObservationOf(outcome.video, key, now)}, &crossed);
      notes = GrowthNotes(GrowthOfVideos(parts.history, {key}, now).front());
    }
    return [&parts, outcome = std::move(outcome), entry, now, notes = std::move(notes), works,
            crossed = std::move(crossed)] {
      if (works)
        TellHistoryState(parts, *works);
      const bool web = parts.settings.queryInterface == QueryInterface::kWeb;
      if (outcome.kind == QueryOutcome::Kind::kFigures &&
          ShowListedVideo(parts, outcome.video.aid)) {
        TellListed();
      } else if (outcome.kind == QueryOutcome::Kind::kFigures) {
        const int index = parts.list.AppendQueried(entry, outcome.video, now);
        ShowRowNotes(VideoTable, index + 1, notes);
        VideoTable.Redraw();
        TellMilestones(parts, crossed);
      } else {
        const AddBox box = AddFailureBox(outcome, web);
        pack::MessageBox(&MainWindow, box.text, texts::kBoxCaption, pack::kIconInformation,
                         {box.button});
      }
      // With the JSON interface a query that failed keeps what was typed,
      // to be added once the site answers.
      if (!web || outcome.kind != QueryOutcome::Kind::kFailed)
        AvNumberEdit.SetText({});
      EndAdd(parts);
    };
  });
}

} // namespace

void AddVideo(ProgramParts &parts) {
  if (parts.addsPending == 0) {
    StartAdd(parts);
    return;
  }
  // The edit box is read once the add before has ended and cleared it.
  ++parts.addsPending;
  parts.Submit([&parts](VideoSource &) -> QueryWorker::Continuation {
    return [&parts] {
      --parts.addsPending;
      StartAdd(parts);
    };
  });
}

} // namespace vexmoor
