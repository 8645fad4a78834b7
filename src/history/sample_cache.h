#pragma once

// What one connection knows of its videos' samples: each video's first
// sample and a few runs of samples that follow one another in the store.
// A round reads the same few places of every video (an hour, a day, a week
// ago, the day's start, the latest ones); kept here, those reads cost no
// query until the place moves past what was read. Not for use outside
// src/history: the store keeps it true.

#include "history/history_store.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vexmoor::history {

class SampleCache {
public:
  /// How many samples a run read from the file holds at most.
  static constexpr int kRunLength = 16;

  /// Nullopt when not known; else whether a sample exists and which.
  using Answer = std::optional<std::optional<Sample>>;

  /// The latest sample with time <= at.
  Answer At(std::int64_t video, std::int64_t at);
  /// The earliest sample with time >= at.
  Answer From(std::int64_t video, std::int64_t at);
  /// The video's first sample.
  Answer First(std::int64_t video);
  /// Whether First knows the answer.
  bool KnowsFirst(std::int64_t video) {
    const Known *k = Find(video);
    return k != nullptr && k->first.has_value();
  }
  /// The latest `count` samples, newest first; nullopt when not known.
  std::optional<std::vector<Sample>> Latest(std::int64_t video, int count);

  /// The first sample as read (nullopt: the video has none).
  void SetFirst(std::int64_t video, const std::optional<Sample> &first);
  /// Samples (oldest first, no other between them in the store); `toEnd`:
  /// none after the last.
  void AddRun(std::int64_t video, std::vector<Sample> samples, bool toEnd);

  /// The video's latest sample (at `time`) was seen again at `lastSeen`.
  void Touched(std::int64_t video, std::int64_t time, std::int64_t lastSeen);
  /// A sample was added after every other of the video.
  void Added(std::int64_t video, const Sample &sample);

  void Forget(std::int64_t video);
  void Clear();

private:
  struct Run {
    std::vector<Sample> samples;
    bool toEnd = false;
    std::uint64_t used = 0;
  };
  struct Known {
    std::optional<std::optional<Sample>> first;
    std::vector<Run> runs;
  };
  Known *Find(std::int64_t video);
  void Reset();
  std::unordered_map<std::int64_t, Known> m_known;
  // A video's growth reads it a dozen times in a row: the last one found.
  std::int64_t m_foundVideo = 0;
  Known *m_found = nullptr;
  std::uint64_t m_tick = 0;
};

} // namespace vexmoor::history
