#include "video/record.h"

#include "history/history.h"

namespace vexmoor {

history::Store *HistoryAccess::Store() { return history::ActiveHistory(); }

history::Observation ObservationOf(const VideoFigures &video, std::string av, std::int64_t now) {
  history::Observation o;
  o.av = std::move(av);
  o.time = now;
  for (int f = 0; f < history::kFigureCount && f < kFigureKinds; ++f)
    o.figures[std::size_t(f)] = video.figures[std::size_t(f)].value;
  o.title = video.title;
  o.uploader = video.uploader;
  return o;
}

void RecordObservations(HistoryAccess &history, const std::vector<history::Observation> &seen) {
  if (seen.empty())
    return;
  history.With([&seen](history::Store *store) {
    if (store == nullptr)
      return;
    std::string error;
    bool ok = store->Begin(&error);
    for (const history::Observation &o : seen)
      ok = ok && store->Record(o, &error);
    // Folding the recent samples of a few videos keeps the next refresh cheap.
    if (!ok || !store->Commit(&error) || !store->Fold(&error))
      history::GiveUpHistory("could not record the figures (" + error + ")");
  });
}

std::vector<std::optional<RowGrowth>>
GrowthOfVideos(HistoryAccess &history, const std::vector<std::string> &avs, std::int64_t now) {
  return history.With([&](history::Store *store) {
    std::vector<std::optional<RowGrowth>> growth(avs.size());
    if (store == nullptr)
      return growth;
    for (std::size_t i = 0; i < avs.size(); ++i)
      if (!avs[i].empty())
        growth[i] = history::GrowthOf(*store, avs[i], now);
    return growth;
  });
}

} // namespace vexmoor
