/*
 * Answers reads of samples from memory, per video, out of the first sample and a number of runs:
 * stretches of neighbouring samples in time order, some reaching to the latest one. An outer
 * nullopt means that the cache cannot tell and the store must be asked; an inner one means that
 * there is known to be no such sample. SetFirst and AddRun fill it with what was read, and Touched
 * and Added must follow each write so that the answers stay true.
 */
#include "history/sample_cache.h"

#include <algorithm>

namespace vexmoor::history {

namespace {

// A video read at a dozen places keeps them all; more than that, the place
// read longest ago goes.
constexpr std::size_t kMostRuns = 12;
// Beyond this many videos the cache starts over, rather than grow without bound.
constexpr std::size_t kMostVideos = 50'000;

bool Before(const Sample &sample, std::int64_t time) { return sample.time < time; }
bool After(std::int64_t time, const Sample &sample) { return time < sample.time; }

} // namespace

// Remembers the last video found, so that repeated questions about it skip the map. Whatever
// erases an entry has to clear m_found too, or it would dangle.
SampleCache::Known *SampleCache::Find(std::int64_t video) {
  if (m_found != nullptr && m_foundVideo == video)
    return m_found;
  const auto it = m_known.find(video);
  if (it == m_known.end())
    return nullptr;
  m_foundVideo = video;
  m_found = &it->second;
  return m_found;
}

void SampleCache::Reset() {
  m_known.clear();
  m_found = nullptr;
}

SampleCache::Answer SampleCache::At(std::int64_t video, std::int64_t at) {
  Known *k = Find(video);
  if (k == nullptr || !k->first)
    return std::nullopt;
  // Known to be without samples, or asked about a time before the first: a definite none, without
  // looking at the runs.
  if (!*k->first || at < (*k->first)->time)
    return std::optional<Sample>();
  for (Run &run : k->runs) {
    const std::vector<Sample> &s = run.samples;
    // A run answers only between its ends, unless it reaches the latest sample. With samples at
    // 100, 200 and 300, 250 gives the one at 200; 350 gives 300 only if toEnd is set, since a
    // later sample might exist otherwise.
    if (s.front().time <= at && (at <= s.back().time || run.toEnd)) {
      run.used = ++m_tick;
      return *(std::upper_bound(s.begin(), s.end(), at, After) - 1);
    }
  }
  return std::nullopt;
}

SampleCache::Answer SampleCache::From(std::int64_t video, std::int64_t at) {
  Known *k = Find(video);
  if (k == nullptr || !k->first)
    return std::nullopt;
  if (!*k->first || at <= (*k->first)->time)
    return *k->first;
  for (Run &run : k->runs) {
    const std::vector<Sample> &s = run.samples;
    // A run starting after the time cannot answer: a sample missing from the cache might lie
    // between the two.
    if (s.front().time > at)
      continue;
    if (at <= s.back().time) {
      run.used = ++m_tick;
      return *std::lower_bound(s.begin(), s.end(), at, Before);
    }
    if (run.toEnd) {
      run.used = ++m_tick;
      return std::optional<Sample>();
    }
  }
  return std::nullopt;
}

SampleCache::Answer SampleCache::First(std::int64_t video) {
  const Known *k = Find(video);
  return k == nullptr ? std::nullopt : k->first;
}

std::optional<std::vector<Sample>> SampleCache::Latest(std::int64_t video, int count) {
  Known *k = Find(video);
  if (k == nullptr)
    return std::nullopt;
  if (count <= 0 || (k->first && !*k->first))
    return std::vector<Sample>();
  for (Run &run : k->runs) {
    const std::vector<Sample> &s = run.samples;
    // Fewer than asked for will do when the run starts at the first sample.
    const bool whole = k->first && s.front().time == (*k->first)->time;
    if (!run.toEnd || (int(s.size()) < count && !whole))
      continue;
    run.used = ++m_tick;
    const std::size_t n = std::min(s.size(), std::size_t(count));
    // Copied from the back, so newest first, as PgStore::LatestSamples returns them.
    return std::vector<Sample>(s.rbegin(), s.rbegin() + std::ptrdiff_t(n));
  }
  return std::nullopt;
}

void SampleCache::SetFirst(std::int64_t video, const std::optional<Sample> &first) {
  if (m_known.size() >= kMostVideos && Find(video) == nullptr)
    Reset();
  m_known[video].first = first;
}

void SampleCache::AddRun(std::int64_t video, std::vector<Sample> samples, bool toEnd) {
  // No run is ever empty; the lookups call front() and back() on that ground.
  if (samples.empty())
    return;
  if (m_known.size() >= kMostVideos && Find(video) == nullptr)
    Reset();
  std::vector<Run> &runs = m_known[video].runs;
  if (runs.size() >= kMostRuns)
    runs.erase(std::min_element(runs.begin(), runs.end(),
                                [](const Run &a, const Run &b) { return a.used < b.used; }));
  runs.push_back({std::move(samples), toEnd, ++m_tick});
}

void SampleCache::Touched(std::int64_t video, std::int64_t time, std::int64_t lastSeen) {
  Known *k = Find(video);
  if (k == nullptr)
    return;
  // The first sample is a copy apart from the runs, so both need the new time. Taking the maximum
  // keeps a late call from moving last_seen back.
  if (k->first && *k->first && (*k->first)->time == time)
    (*k->first)->lastSeen = std::max((*k->first)->lastSeen, lastSeen);
  // The latest sample ends every run that holds it.
  for (Run &run : k->runs)
    if (run.samples.back().time == time)
      run.samples.back().lastSeen = std::max(run.samples.back().lastSeen, lastSeen);
}

void SampleCache::Added(std::int64_t video, const Sample &sample) {
  Known *k = Find(video);
  if (k == nullptr)
    return;
  // The video was known to have no samples, so this one is the first and the latest at once, and
  // its run is complete.
  if (k->first && !*k->first) {
    k->first = sample;
    k->runs.push_back({{sample}, true, ++m_tick});
    return;
  }
  for (Run &run : k->runs) {
    if (!run.toEnd)
      continue;
    if (run.samples.back().time >= sample.time) {
      // Forget destroys the runs being looped over, so the return must follow at once.
      Forget(video); // not after the others after all: read again
      return;
    }
    run.samples.push_back(sample);
    // The run that follows the latest samples keeps only the last few.
    if (run.samples.size() > 4 * std::size_t(kRunLength))
      run.samples.erase(run.samples.begin(), run.samples.end() - 2 * kRunLength);
  }
}

void SampleCache::Forget(std::int64_t video) {
  if (m_found != nullptr && m_foundVideo == video)
    m_found = nullptr;
  m_known.erase(video);
}

void SampleCache::Clear() { Reset(); }

} // namespace vexmoor::history
