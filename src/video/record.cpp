/*
 * Moves a query's figures into the history and reads growth back out, with HistoryAccess's mutex
 * held for each step. ObservationOf builds the record, RecordObservations passes a batch to the
 * recorder through WithHistory, and GrowthOfVideos reads through With. The lock lasts as long as
 * the callback, so a callback must not call the same HistoryAccess again: std::mutex is not
 * recursive.
 */
#include "video/record.h"

#include "history/sqlite_db.h"
#include "video/kept_text.h"

#include <cstdio>
#include <utility>

namespace vexmoor {

bool HistoryAccess::Open(const std::string &directory, const history::StoreOptions &options) {
  const std::lock_guard lock(m_mutex);
  return m_history.Open(directory, options);
}

void HistoryAccess::Close() {
  const std::lock_guard lock(m_mutex);
  m_history.Close();
}

history::Observation ObservationOf(const VideoFigures &video, std::string av, std::int64_t now) {
  history::Observation o;
  o.av = std::move(av);
  o.time = now;
  // Only the counts are compared here. The loop copies by index, so the kinds must also stand in
  // the same order in both arrays.
  static_assert(history::kFigureCount == kFigureKinds);
  for (int f = 0; f < kFigureKinds; ++f)
    o.figures[std::size_t(f)] = video.figures[std::size_t(f)].value;
  // The history keeps what the table shows.
  o.title = KeptText(video.title);
  o.uploader = KeptText(video.uploader);
  return o;
}

bool RecordObservations(HistoryAccess &history, std::vector<history::Observation> seen,
                        std::vector<history::Milestone> *crossed) {
  return history.WithHistory([&](history::History &h) {
    if (h.store() == nullptr)
      return true;
    history::Recorder &recorder = h.recorder();
    // Nothing new: what a failed write kept still waits for the next refresh.
    if (seen.empty() && recorder.Pending() == 0)
      return recorder.Works();
    // Taken before the write, so that a line is printed only when the state changes.
    const bool worked = recorder.Works();
    for (history::Observation &o : seen)
      recorder.Add(std::move(o));
    history::Error error;
    if (recorder.Write(&error, crossed)) {
      if (!worked)
        std::fprintf(stderr, "vexmoor: history: the figures are written again\n");
    } else if (worked) {
      std::fprintf(
          stderr,
          "vexmoor: history: could not record the figures (%s); kept for the next refresh\n",
          error.message.c_str());
    }
    return recorder.Works();
  });
}

std::vector<std::optional<RowGrowth>>
GrowthOfVideos(HistoryAccess &history, const std::vector<std::string> &avs, std::int64_t now) {
  return history.With([&](history::FigureStore *store) {
    // One slot per entry of `avs`, in its order; an empty text keeps its nullopt, so the caller
    // can match by index.
    std::vector<std::optional<RowGrowth>> growth(avs.size());
    if (store == nullptr)
      return growth;
    // One read transaction for them all: a snapshot, taken once, in which
    // the places read last round are known without reading them again.
    const bool snapshot = store->BeginReads();
    for (std::size_t i = 0; i < avs.size(); ++i)
      if (!avs[i].empty())
        growth[i] = history::GrowthOf(*store, avs[i], now);
    // Ends only a snapshot that was begun; when BeginReads fails, the growth is still computed.
    if (snapshot)
      store->EndReads();
    return growth;
  });
}

} // namespace vexmoor
