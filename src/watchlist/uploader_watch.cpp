/*
 * Checks followed uploaders on a timer, adds their new videos to the list and keeps their follower
 * counts. CheckDue collects the ids that are due and hands them to a background job; the job asks
 * the site, records answers in the history and returns a continuation that runs Apply. Apply
 * updates the states, and ApplyAnswer decides which videos join the list and then has their
 * figures asked. The job works on copied ids and the history, while the states are changed outside
 * it. One flag, m_checking, keeps a second check from starting before Apply has run.
 */
#include "watchlist/uploader_watch.h"

#include "history/increments.h"
#include "history/store_followers.h"
#include "pack/timer.h"
#include "platform/codepage.h"
#include "platform/terminal_text.h"
#include "video/uploader_id.h"
#include "watchlist/program_parts.h"
#include "watchlist/uploaders_file.h"
#include "window/controls.h"
#include "window/uploader_texts.h"

#include <algorithm>
#include <cstdio>

namespace vexmoor {

namespace {

// Apart from the application's own timers.
constexpr int kUploaderTimerId = 27;

// A row may not have its number yet, so the number spelled by its entry is compared as well;
// otherwise a video just typed in could be added twice.
bool Listed(const VideoList &list, std::uint64_t aid) {
  for (const VideoRow &row : list.Rows())
    if (row.aid == aid || PlainAvNumber(row.entry) == aid)
      return true;
  return false;
}

bool IsRefusal(const UploaderCheck &check) {
  return check.kind == UploaderCheck::Kind::kFailed && check.failure.kind == FailureKind::kRefused;
}

} // namespace

/// What one check brought back to the window's thread.
struct UploaderWatch::Result {
  // Says whether the site answered, did not know the uploader, or failed; the fields below are
  // read in that light.
  UploaderCheck check;
  std::optional<history::UploaderRecord> stored; ///< as the history had it before the check
  // Has no value when there was no answer, no store, a failed recording, or no count to compare.
  std::optional<std::int64_t> followersToday;
  // Clock time taken just after the reply, the same one the history records.
  std::int64_t at = 0;
};

// Without a given tick the timer runs once a minute, or at the check interval if that is shorter:
// 30 seconds stay 30 seconds, while 10 minutes become 1 minute.
UploaderWatch::UploaderWatch(ProgramParts &parts, UploaderSettings settings,
                             std::optional<std::chrono::milliseconds> tick)
    : m_parts(parts), m_settings(settings),
      m_tick(tick.value_or(
          std::min<std::chrono::milliseconds>(std::chrono::minutes(1), settings.checkInterval))) {
  m_parts.uploaders = this;
}

UploaderWatch::~UploaderWatch() {
  // Only its own registration is removed, in case another watch has taken the place since.
  if (m_parts.uploaders == this)
    m_parts.uploaders = nullptr;
}

void UploaderWatch::Load() {
  UploadersRead read = LoadUploaders(m_parts.directory);
  for (const std::string &warning : read.warnings)
    std::fprintf(stderr, "vexmoor: %s\n", warning.c_str());
  // Remembered so that Save does not replace a file that was not read.
  m_fileRefused = read.refused;
  m_states.clear();
  for (FollowedUploader &uploader : read.uploaders) {
    UploaderState state;
    state.mid = uploader.mid;
    state.name = std::move(uploader.name);
    m_states.push_back(std::move(state));
  }
}

void UploaderWatch::Start() {
  // Until this is set, Follow only queues an uploader and starts no check.
  m_started = true;
  // At least 1 ms, so that a tick of zero or less still gives a usable period.
  const int period = int(std::max<long long>(m_tick.count(), 1));
  // The collector has no window to hang the timer on.
  if (MainWindow.widget() != nullptr)
    pack::SetTimer(MainWindow, kUploaderTimerId, period, [this] { CheckDue(); });
  else
    m_ticker = std::make_unique<pack::Ticker>(period, [this] { CheckDue(); });
  CheckDue();
}

// The pointer leads into m_states, so it is good only until an uploader is added or removed.
UploaderState *UploaderWatch::Find(std::uint64_t mid) {
  for (UploaderState &state : m_states)
    if (state.mid == mid)
      return &state;
  return nullptr;
}

void UploaderWatch::Save() {
  // A file that was refused (too large, not a regular file) is left alone.
  if (m_fileRefused)
    return;
  std::vector<FollowedUploader> uploaders;
  // Only id and name go to the file. The newest video known is not in it; after a restart that
  // comes from the history.
  for (const UploaderState &state : m_states)
    uploaders.push_back({state.mid, state.name});
  std::string error;
  if (!SaveUploaders(m_parts.directory, uploaders, &error))
    std::fprintf(stderr, "vexmoor: the followed uploaders were not saved: %s\n", error.c_str());
}

void UploaderWatch::Changed() {
  if (changed)
    changed();
}

// False for id 0 and for an uploader already followed. Being due at once, a new one is checked
// right away, or, if a check is under way, by the CheckDue that ends Apply.
bool UploaderWatch::Follow(std::uint64_t mid, std::string name) {
  if (mid == 0 || Find(mid) != nullptr)
    return false;
  UploaderState state;
  state.mid = mid;
  state.name = std::move(name);
  state.firstFollow = true;
  state.dueAt = PaceClock::now();
  m_states.push_back(std::move(state));
  Save();
  Changed();
  if (m_started)
    CheckDue();
  return true;
}

void UploaderWatch::FollowOwnerOf(std::uint64_t aid) {
  if (aid == 0)
    return;
  // The site is asked in the submitted job, and the states are touched only in the continuation it
  // returns.
  m_parts.Submit([this, aid](VideoSource &source) -> QueryWorker::Continuation {
    const std::optional<VideoOwner> owner = source.OwnerOf(aid);
    return [this, owner] {
      // In the second branch Follow runs before `tell` is looked at, so the uploader is followed
      // even when nobody listens for messages.
      if (!owner) {
        if (tell)
          tell(texts::kOwnerUnknown);
      } else if (!Follow(owner->mid, owner->name) && tell) {
        tell(texts::kAlreadyFollowed);
      }
    };
  });
}

void UploaderWatch::Unfollow(std::uint64_t mid) {
  const auto gone = std::remove_if(m_states.begin(), m_states.end(),
                                   [mid](const UploaderState &state) { return state.mid == mid; });
  // An id that is not followed causes neither a write nor a notice.
  if (gone == m_states.end())
    return;
  m_states.erase(gone, m_states.end());
  Save();
  Changed();
}

void UploaderWatch::CheckDue() {
  if (m_checking)
    return;
  const PaceTime now = PaceClock::now();
  std::vector<std::uint64_t> due;
  for (UploaderState &state : m_states) {
    if (state.dueAt > now)
      continue;
    due.push_back(state.mid);
    // Moved on when the check starts, not when it ends, so a slow or failed check does not leave
    // the uploader due at each tick.
    state.dueAt = now + m_settings.checkInterval;
  }
  if (due.empty())
    return;
  m_checking = true;
  ProgramParts &parts = m_parts;
  parts.Background([this, &parts, due](VideoSource &source) -> QueryWorker::Continuation {
    std::vector<Result> results;
    for (const std::uint64_t mid : due) {
      Result result;
      // Must be read before the recording below, which stores the new newest time. Read
      // afterwards, it would make new videos look known already.
      result.stored = parts.history.With([mid](history::FigureStore *store) {
        return store ? history::UploaderOf(*store, mid) : std::nullopt;
      });
      result.check = source.CheckUploader(mid);
      if (result.check.kind == UploaderCheck::Kind::kFailed &&
          result.check.failure.kind == FailureKind::kCancelled)
        return {};
      result.at = parts.clock.Now();
      if (result.check.kind == UploaderCheck::Kind::kAnswered) {
        // Starts from the stored time, so it never goes back: if the newest video was removed from
        // the site, the older ones do not count as new later.
        std::int64_t newest = result.stored ? result.stored->newest : 0;
        for (const UploadedVideo &video : result.check.videos)
          newest = std::max(newest, video.created);
        const history::UploaderRecord record{mid, result.check.name, newest, result.at};
        std::optional<history::FollowerSample> followers;
        // First and last sight are the same moment here, as this is a single observation.
        if (result.check.followers)
          followers = history::FollowerSample{result.at, result.at, *result.check.followers,
                                              result.check.following};
        result.followersToday = parts.history.With([&](history::FigureStore *store) {
          std::optional<std::int64_t> change;
          if (store == nullptr ||
              !history::RecordUploaderCheck(*store, record, result.at, followers))
            return change;
          // Today's change counts from the last count before today, else today's first.
          const std::int64_t dayStart = history::ChinaDayStart(history::ChinaDayOf(result.at));
          // With 1000 followers at the last count before midnight and 1025 now, the change is 25.
          // With no earlier count and 1010 as today's first, it is 15.
          std::optional<history::FollowerSample> before =
              history::FollowersAt(*store, mid, dayStart - 1);
          if (!before) {
            const auto today = history::FollowerSamples(*store, mid, dayStart);
            if (!today.empty())
              before = today.front();
          }
          if (before && followers)
            change = followers->followers - before->followers;
          return change;
        });
      }
      // Worked out before the result is moved away, since it cannot be read from `result`
      // afterwards.
      const bool refused = IsRefusal(result.check);
      results.push_back(std::move(result));
      if (refused)
        break; // nothing more is asked in this check
    }
    // After a refusal the results so far, with the refused one last, are still applied; the
    // uploaders not reached have no result.
    return [this, results = std::move(results)] { Apply(results); };
  });
}

void UploaderWatch::ApplyAnswer(UploaderState &state, const Result &result) {
  const UploaderCheck &check = result.check;
  // An answer without a name keeps the old one. The file is written only when the name really
  // changed.
  if (!check.name.empty() && check.name != state.name) {
    state.name = check.name;
    Save();
  }
  // The newest time known before this answer: from this run if there was an answer already, else
  // from the history. With neither, and no first follow, no video joins and this answer only sets
  // the mark for the next.
  std::optional<std::int64_t> before;
  if (state.baselined)
    before = state.newest;
  else if (result.stored && result.stored->newest > 0)
    before = result.stored->newest;
  std::vector<UploadedVideo> oldestFirst = check.videos;
  // Oldest first, so that appended rows end with the newest. Videos with equal times keep the
  // order of the answer.
  std::stable_sort(
      oldestFirst.begin(), oldestFirst.end(),
      [](const UploadedVideo &a, const UploadedVideo &b) { return a.created < b.created; });
  std::vector<UploadedVideo> joining;
  if (state.firstFollow) {
    // With 10 videos and firstVideos at 3, `first` is 7 and the last three join; with 2 videos it
    // is 0 and both do.
    const std::size_t first = oldestFirst.size() > std::size_t(m_settings.firstVideos)
                                  ? oldestFirst.size() - std::size_t(m_settings.firstVideos)
                                  : 0;
    joining.assign(oldestFirst.begin() + std::ptrdiff_t(first), oldestFirst.end());
  } else if (before) {
    for (const UploadedVideo &video : oldestFirst)
      if (video.created > *before)
        joining.push_back(video);
  }
  // Taken before firstFollow is cleared below. The videos that come with a new follow are added
  // without a notice for each.
  const bool tellEach = !state.firstFollow;
  // Includes the earlier mark, so an answer with fewer or older videos does not lower it.
  std::int64_t newest = before.value_or(0);
  for (const UploadedVideo &video : oldestFirst)
    newest = std::max(newest, video.created);
  state.newest = newest;
  state.baselined = true;
  state.firstFollow = false;
  state.checkedAt = result.at;
  // A missing count keeps the last one known, whereas today's change below is replaced even by
  // none.
  if (check.followers)
    state.followers = check.followers;
  state.followersToday = result.followersToday;
  const std::int64_t dayStart = history::ChinaDayStart(history::ChinaDayOf(result.at));
  // Counted among the videos of this answer, whether or not they joined the list.
  state.todaysVideos = int(
      std::count_if(check.videos.begin(), check.videos.end(),
                    [dayStart](const UploadedVideo &video) { return video.created >= dayStart; }));
  state.problem.clear();
  // Taken before any row is appended: AskFigures then covers the rows from here to the end.
  const int first = m_parts.list.Count();
  for (const UploadedVideo &video : joining) {
    // Looked up in the list as it grows, so a video that appears twice in one answer is also added
    // once.
    if (Listed(m_parts.list, video.aid))
      continue;
    const int index = m_parts.list.Append(std::to_string(video.aid));
    // Fills title and uploader from the answer, so the row can be read before its figures arrive.
    m_parts.list.Change(index, [&video, &state](VideoRow &row) {
      row.title = video.title;
      row.uploader = video.author.empty() ? state.name : video.author;
    });
    if (tellEach && uploaded)
      uploaded(state, video, index);
  }
  if (joining.empty())
    return;
  VideoTable.Redraw();
  // A window or `--status` beside the asker reads the list's file.
  if (m_parts.listChanged)
    m_parts.listChanged();
  AskFigures(first);
}

void UploaderWatch::AskFigures(int from) {
  // The new rows' figures now rather than at the next round, each by its view.
  std::vector<std::uint64_t> ids;
  std::vector<std::string> entries;
  // Ids and entries are copied in step, because the job must not read the list while it may
  // change.
  for (int i = from; i < m_parts.list.Count(); ++i) {
    ids.push_back(m_parts.list.Row(i).id);
    entries.push_back(m_parts.list.Row(i).entry);
  }
  ProgramParts &parts = m_parts;
  // Other failures do not end the loop: they are delivered to their row like any outcome, and the
  // next entry is asked.
  parts.Background([&parts, ids, entries](VideoSource &source) -> QueryWorker::Continuation {
    std::vector<history::Observation> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      QueryOutcome outcome = source.Query(entries[i]);
      if (outcome.kind == QueryOutcome::Kind::kFailed &&
          (outcome.failure.kind == FailureKind::kCancelled ||
           outcome.failure.kind == FailureKind::kRefused))
        break; // the next round asks them
      const std::int64_t now = parts.clock.Now();
      // Built before the outcome is moved into the delivery below.
      if (outcome.kind == QueryOutcome::Kind::kFigures)
        seen.push_back(ObservationOf(outcome.video, Cp936ToUtf8(entries[i]), now));
      // Each reply is delivered by itself, so rows fill one by one. The row is named by its id,
      // since its index may have shifted meanwhile.
      parts.Deliver([&parts, id = ids[i], now, outcome = std::move(outcome)] {
        parts.list.Apply(id, outcome, now);
        VideoTable.Redraw();
      });
    }
    // Written once for the batch; after an early end this still records the figures seen so far.
    RecordObservations(parts.history, seen);
    return {};
  });
}

void UploaderWatch::Apply(const std::vector<Result> &results) {
  // Cleared before the CheckDue at the end, which would otherwise return at once.
  m_checking = false;
  bool refused = false;
  for (const Result &result : results) {
    refused = refused || IsRefusal(result.check);
    // Looked up anew for each result, as an Unfollow in an earlier pass moves the states.
    UploaderState *state = Find(result.check.mid);
    if (state == nullptr)
      continue; // unfollowed meanwhile
    if (result.check.kind == UploaderCheck::Kind::kAnswered) {
      ApplyAnswer(*state, result);
      continue;
    }
    // Only a first follow is taken back. An uploader followed for longer stays, with the problem
    // shown in its state.
    if (result.check.kind == UploaderCheck::Kind::kUnknown && state->firstFollow) {
      // Typed by mistake, most likely: not followed, and the box says why.
      const std::string why = UploaderProblemText(result.check);
      // The id is copied because Unfollow removes the state that `state` points to.
      const std::uint64_t mid = state->mid;
      Unfollow(mid);
      if (tell)
        tell(texts::kNotFollowedUnknown + Utf8ToCp936("UID:" + std::to_string(mid) + "，" + why));
      continue;
    }
    // Stays 0 for failures that are not refusals, which have no back-off time to tell.
    std::int64_t retryAt = 0;
    if (IsRefusal(result.check)) {
      // The same step as after the loop, worked out only for the text. m_backOff itself changes
      // once, after the results are through.
      const auto next = m_backOff.count() == 0
                            ? std::chrono::seconds(kFirstBackOff)
                            : std::min<std::chrono::seconds>(m_backOff * 2, kLongestBackOff);
      retryAt = result.at + next.count();
    }
    std::string problem = UploaderProblemText(result.check, retryAt);
    // A problem that stays the same is printed once, not at each check.
    if (problem != state->problem)
      std::fprintf(stderr, "vexmoor: uploader UID:%llu: %s\n",
                   static_cast<unsigned long long>(state->mid), EscapeControls(problem).c_str());
    state->problem = std::move(problem);
  }
  // A refusal holds every check back, 2 minutes at first and up to an hour,
  // as the rounds do; a check without one ends it.
  if (refused) {
    // From 2 minutes the waits go 4, 8, 16, 32, and then 60, as 64 is over the limit.
    m_backOff = m_backOff.count() == 0
                    ? std::chrono::seconds(kFirstBackOff)
                    : std::min<std::chrono::seconds>(m_backOff * 2, kLongestBackOff);
    const PaceTime resume = PaceClock::now() + m_backOff;
    // Takes the later of the two times, so a check already planned beyond the back-off is not
    // brought forward.
    for (UploaderState &state : m_states)
      state.dueAt = std::max(state.dueAt, resume);
  } else if (!results.empty()) {
    m_backOff = std::chrono::seconds(0);
  }
  Changed();
  // Followed while this check was on its way.
  CheckDue();
}

// True means the text named an uploader, even one already followed; false leaves the text for the
// caller to treat otherwise. No name is given here: the first answer brings it.
bool FollowTypedUploader(ProgramParts &parts, const std::string &typedCp936) {
  const std::uint64_t mid = ParseUploaderText(Cp936ToUtf8(typedCp936));
  if (mid == 0 || parts.uploaders == nullptr)
    return false;
  if (!parts.uploaders->Follow(mid) && parts.uploaders->tell)
    parts.uploaders->tell(texts::kAlreadyFollowed);
  return true;
}

} // namespace vexmoor
