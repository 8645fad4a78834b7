#include "watchlist/video_commands.h"

#include "pack/chart_window.h"
#include "pack/message_box.h"
#include "platform/codepage.h"
#include "video/due_time.h"
#include "video/uploader_id.h"
#include "video/video_id.h"
#include "watchlist/table_commands.h"
#include "watchlist/uploader_watch.h"
#include "window/asker_texts.h"
#include "window/controls.h"
#include "window/growth_notes.h"
#include "window/outcome_texts.h"
#include "window/refresh_status.h"
#include "window/table_texts.h"
#include "window/texts.h"
#include "window/uploader_texts.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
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
  int failed = 0;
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

DueRule DueRuleOf(const ProgramParts &parts) {
  DueRule rule;
  rule.interval = parts.settings.refreshInterval.count();
  rule.longestWait =
      std::chrono::duration_cast<std::chrono::seconds>(parts.settings.longestWait).count();
  rule.adaptive = !parts.askEveryRow;
  return rule;
}

namespace {

// One round over the rows at `indices` (of the list as it is now), begun at `roundStart`.
void RefreshRows(ProgramParts &parts, const std::vector<int> &indices, std::int64_t roundStart,
                 std::function<void()> done) {
  const int total = int(indices.size());
  parts.refreshing = true;
  parts.lastAsked = total;
  parts.lastRoundStart = roundStart;
  RefreshStatusLine.RoundStarted(total);
  if (parts.progress)
    parts.progress(0, total);
  // Filled whole before the first query starts: from then on the worker
  // alone writes the keys.
  auto round = std::make_shared<Round>();
  std::vector<std::string> entries;
  std::vector<bool> hidden;
  for (const int i : indices) {
    const VideoRow &row = parts.list.Row(i);
    round->ids.push_back(row.id);
    round->keys.push_back(HistoryKey(row.entry, row.state == RowState::kUnknown));
    entries.push_back(row.entry);
    hidden.push_back(row.state == RowState::kUnknown);
  }
  // One task: the source decides how the rows are asked; each row takes its
  // outcome as it arrives. The history is written once the round is over, so
  // that no write waits on the network.
  const auto started = std::chrono::steady_clock::now();
  parts.Submit([&parts, round, total, started, roundStart, entries = std::move(entries),
                hidden = std::move(hidden),
                done = std::move(done)](VideoSource &source) -> QueryWorker::Continuation {
    int told = 0;
    const RoundReport report = source.QueryRound(
        entries,
        [&](std::size_t at, QueryOutcome outcome) {
          const std::int64_t now = parts.clock.Now();
          if (outcome.kind == QueryOutcome::Kind::kFigures) {
            round->keys[at] = HistoryKey(EntryAfter(entries[at], outcome), false);
            if (!round->keys[at].empty())
              round->seen.push_back(ObservationOf(outcome.video, round->keys[at], now));
          } else if (outcome.kind == QueryOutcome::Kind::kUnknown) {
            round->keys[at].clear();
          } else if (outcome.kind == QueryOutcome::Kind::kFailed) {
            ++round->failed;
          }
          parts.Deliver([&parts, id = round->ids[at], count = ++told, total, now, roundStart,
                         outcome = std::move(outcome)] {
            parts.list.Apply(id, outcome, now, roundStart);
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
          // A person's add asked meanwhile goes now, before the round's next request.
          parts.RunAhead();
        },
        hidden);
    const bool recorded = !round->seen.empty();
    const bool works = RecordObservations(parts.history, std::move(round->seen), &round->crossed);
    std::vector<RowNotes> notes;
    if (parts.tableShown)
      notes = NotesOf(GrowthOfVideos(parts.history, round->keys, parts.clock.Now()));
    ProgramParts::RoundSummary summary;
    summary.rows = total;
    summary.requests = report.requests;
    summary.failed = round->failed;
    summary.refused = report.refused;
    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::int64_t endedAt = parts.clock.Now();
    return [&parts, round, notes = std::move(notes), done, next = report.nextRoundAt, works, total,
            summary, failure = report.failure, endedAt, recorded] {
      parts.lastRoundFailure = failure;
      parts.lastRoundRetryAt =
          failure && failure->retryAfter > 0 ? endedAt + failure->retryAfter : 0;
      TellHistoryState(parts, works);
      parts.lastRound = summary;
      parts.lastRound->endedAt = endedAt;
      if (!notes.empty())
        ShowNotesOf(round->ids, notes, parts.list);
      parts.refreshing = false;
      parts.nextRoundAt = next;
      const std::int64_t now = parts.clock.Now();
      RefreshStatusLine.RoundEnded(now);
      RefreshStatusLine.SetAsked(total, parts.list.Count());
      TellNextAsked(parts, now);
      VideoTable.Redraw();
      // An open chart takes the round's samples.
      if (works && recorded)
        pack::ReloadChartWindows(&MainWindow);
      TellMilestones(parts, round->crossed);
      if (done)
        done();
    };
  });
}

} // namespace

void TellNextAsked(ProgramParts &parts, std::int64_t now) {
  if (parts.settings.queryInterface != QueryInterface::kWeb)
    return;
  using namespace std::chrono;
  const DueRule rule = DueRuleOf(parts);
  const auto wait = ceil<seconds>(parts.nextRoundAt - PaceClock::now()).count();
  const std::int64_t nextRound = now + std::clamp<std::int64_t>(wait, 0, 366LL * 24 * 3600);
  parts.list.SetNextAsked([&](const VideoRow &row) {
    return NextAskedAt(PaceOfRow(row, nextRound, rule), nextRound, rule);
  });
}

void RefreshAllVideos(ProgramParts &parts, std::function<void()> done) {
  const std::int64_t roundStart = parts.clock.Now();
  // The JSON interface asks only the rows that are due; F5 every row the
  // site shows; the XML interface keeps the design's round of every row.
  const bool web = parts.settings.queryInterface == QueryInterface::kWeb;
  DueRule rule = DueRuleOf(parts);
  if (std::exchange(parts.everyRowNext, false))
    rule.adaptive = false;
  std::vector<int> due;
  for (int i = 0; i < parts.list.Count(); ++i)
    if (!web || IsDue(PaceOfRow(parts.list.Row(i), roundStart, rule), roundStart, rule))
      due.push_back(i);
  RefreshRows(parts, due, roundStart, std::move(done));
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
  RefreshRows(parts, failed, parts.clock.Now(), std::move(done));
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

// What an add's query came to, made on the worker.
struct AddAnswer {
  QueryOutcome outcome;
  std::string entry;
  std::int64_t now = 0;
  RowNotes notes;
  std::optional<bool> works;
  std::vector<history::Milestone> crossed;
};

// Asks the site for `typed` ahead of the round's next request, records what
// it brings, then runs `then` on the window's thread.
void AskForAdd(ProgramParts &parts, const std::string &typed,
               std::function<void(const AddAnswer &)> then) {
  parts.SubmitAhead([&parts, typed,
                     then = std::move(then)](VideoSource &source) -> QueryWorker::Continuation {
    auto answer = std::make_shared<AddAnswer>();
    answer->outcome = source.Query(typed);
    answer->now = parts.clock.Now();
    // Column 2 keeps what was typed when it is the number; a BV id or an
    // address becomes the AV number it names.
    answer->entry = EntryAfter(typed, answer->outcome);
    std::optional<std::uint64_t> kept;
    if (answer->outcome.kind == QueryOutcome::Kind::kFigures) {
      // Kept before the history's write, which may wait on the disk.
      kept = parts.KeepAnswered({answer->entry, answer->outcome.video, answer->now});
      const std::string key = HistoryKey(answer->entry, false);
      if (!key.empty())
        answer->works = RecordObservations(parts.history,
                                           {ObservationOf(answer->outcome.video, key, answer->now)},
                                           &answer->crossed);
      answer->notes = GrowthNotes(GrowthOfVideos(parts.history, {key}, answer->now).front());
    }
    return [&parts, answer, then, kept] {
      if (kept)
        parts.ForgetAnswered(*kept);
      if (answer->works)
        TellHistoryState(parts, *answer->works);
      then(*answer);
    };
  });
}

// Appends the row an answer with figures names; its index, or -1 when the
// video is listed already (then its row is selected).
int AppendAnswered(ProgramParts &parts, const AddAnswer &answer) {
  if (ShowListedVideo(parts, answer.outcome.video.aid))
    return -1;
  const int index = parts.list.AppendQueried(answer.entry, answer.outcome.video, answer.now);
  ShowRowNotes(VideoTable, index + 1, answer.notes);
  VideoTable.Redraw();
  TellMilestones(parts, answer.crossed);
  if (parts.listChanged)
    parts.listChanged();
  return index;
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
  AskForAdd(parts, typed, [&parts](const AddAnswer &answer) {
    const QueryOutcome &outcome = answer.outcome;
    const bool web = parts.settings.queryInterface == QueryInterface::kWeb;
    if (outcome.kind == QueryOutcome::Kind::kFigures) {
      if (AppendAnswered(parts, answer) < 0)
        TellListed();
    } else {
      const AddBox box = AddFailureBox(outcome, web, answer.now);
      pack::MessageBox(&MainWindow, box.text, texts::kBoxCaption, pack::kIconInformation,
                       {box.button});
    }
    // With the JSON interface a query that failed keeps what was typed,
    // to be added once the site answers.
    if (!web || outcome.kind != QueryOutcome::Kind::kFailed)
      AvNumberEdit.SetText({});
    EndAdd(parts);
  });
}

} // namespace

void AddVideo(ProgramParts &parts) {
  if (parts.forwardAdd) {
    const std::string typed = AvNumberEdit.GetText();
    AvNumberEdit.SetText({});
    parts.forwardAdd(typed);
    return;
  }
  if (parts.addsPending == 0) {
    StartAdd(parts);
    return;
  }
  // The edit box is read once the add before has ended and cleared it.
  ++parts.addsPending;
  parts.SubmitAhead([&parts](VideoSource &) -> QueryWorker::Continuation {
    return [&parts] {
      --parts.addsPending;
      StartAdd(parts);
    };
  });
}

} // namespace vexmoor

namespace vexmoor {

void LandAnsweredAdds(ProgramParts &parts) {
  for (ProgramParts::AnsweredAdd &add : parts.TakeAnswered())
    if (parts.list.IndexOfVideo(add.video.aid) < 0)
      parts.list.AppendQueried(std::move(add.entry), add.video, add.now);
}

void AddEntry(ProgramParts &parts, const std::string &typed,
              std::function<void(const ListChange &)> told) {
  // A space address or "UID:…" follows an uploader, where the asker follows them.
  if (const std::uint64_t mid = ParseUploaderText(Cp936ToUtf8(typed));
      mid != 0 && parts.uploaders != nullptr) {
    const std::string uid = "UID:" + std::to_string(mid);
    if (parts.uploaders->Follow(mid))
      told({true, uid, {}, {}});
    else
      told({false, uid, {}, Cp936ToUtf8(texts::kAlreadyFollowed)});
    return;
  }
  const VideoReference named = ParseVideoText(Cp936ToUtf8(typed));
  if (named.kind == VideoReference::Kind::kNone) {
    told({false, {}, {}, texts::kNoVideoNamed});
    return;
  }
  if (named.kind == VideoReference::Kind::kAv && ShowListedVideo(parts, named.av)) {
    told({false, std::to_string(named.av), {}, Cp936ToUtf8(texts::kAlreadyListed)});
    return;
  }
  AskForAdd(parts, typed, [&parts, told = std::move(told)](const AddAnswer &answer) {
    const QueryOutcome &outcome = answer.outcome;
    if (outcome.kind != QueryOutcome::Kind::kFigures) {
      const bool web = parts.settings.queryInterface == QueryInterface::kWeb;
      told({false, {}, {}, Cp936ToUtf8(AddFailureBox(outcome, web).text)});
      return;
    }
    const std::string av = Cp936ToUtf8(answer.entry);
    if (AppendAnswered(parts, answer) < 0) {
      told({false, av, outcome.video.title, Cp936ToUtf8(texts::kAlreadyListed)});
      return;
    }
    told({true, av, outcome.video.title, {}});
  });
}

} // namespace vexmoor
