#include "video/video_list.h"

#include "video/kept_text.h"

#include <algorithm>

namespace vexmoor {

std::uint64_t PlainAvNumber(std::string_view entry) {
  // Read for every row of every round: one pass, no set of digits to search.
  if (entry.empty() || entry.size() > 16)
    return 0;
  std::uint64_t av = 0;
  for (char c : entry) {
    if (c < '0' || c > '9')
      return 0;
    av = av * 10 + std::uint64_t(c - '0');
  }
  return av < (std::uint64_t(1) << 51) ? av : 0;
}

int VideoList::IndexOfVideo(std::uint64_t aid) const {
  if (aid == 0)
    return -1;
  for (int i = 0; i < Count(); ++i)
    if (m_rows[std::size_t(i)].aid == aid)
      return i;
  return -1;
}

int VideoList::IndexOf(std::uint64_t id) const {
  // Until a row goes, a row's id counts on from the first row's: found at once.
  if (!m_rows.empty() && id >= m_rows.front().id) {
    const std::uint64_t guess = id - m_rows.front().id;
    if (guess < m_rows.size() && m_rows[std::size_t(guess)].id == id)
      return int(guess);
  }
  // Rows are appended with rising ids and only removed, so they stay in id
  // order: a round of n rows finds its rows in n log n, not n squared.
  const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), id,
                                   [](const VideoRow &row, std::uint64_t v) { return row.id < v; });
  if (at != m_rows.end() && at->id == id)
    return int(at - m_rows.begin());
  for (int i = 0; i < Count(); ++i)
    if (m_rows[std::size_t(i)].id == id)
      return i;
  return -1;
}

int VideoList::Append(std::string entry) {
  VideoRow row;
  row.id = m_nextId++;
  row.aid = PlainAvNumber(entry);
  row.entry = std::move(entry);
  m_rows.push_back(std::move(row));
  const int index = Count() - 1;
  for (VideoListObserver *observer : m_observers)
    observer->RowInserted(index);
  return index;
}

int VideoList::AppendQueried(std::string entry, const VideoFigures &video, std::int64_t now) {
  VideoRow row;
  row.id = m_nextId++;
  row.entry = std::move(entry);
  row.aid = video.aid != 0 ? video.aid : PlainAvNumber(row.entry);
  row.title = KeptText(video.title);
  row.uploader = KeptText(video.uploader);
  row.figures = video.figures;
  row.state = RowState::kFresh;
  row.refreshedAt = now;
  row.askedAt = row.changedAt = now;
  row.published = video.published;
  m_rows.push_back(std::move(row));
  const int index = Count() - 1;
  for (VideoListObserver *observer : m_observers)
    observer->RowInserted(index);
  return index;
}

void VideoList::Remove(int index) {
  if (index < 0 || index >= Count())
    return;
  m_rows.erase(m_rows.begin() + index);
  for (VideoListObserver *observer : m_observers)
    observer->RowRemoved(index);
}

int VideoList::Insert(int index, VideoRow row) {
  index = std::clamp(index, 0, Count());
  m_rows.insert(m_rows.begin() + index, std::move(row));
  for (VideoListObserver *observer : m_observers)
    observer->RowInserted(index);
  return index;
}

void VideoList::SetEntry(int index, std::string entry) {
  Change(index, [&](VideoRow &row) {
    row.aid = PlainAvNumber(entry);
    row.entry = std::move(entry);
  });
}

namespace {

// Whether the table's figures of a reply differ from the row's (or the row
// had none yet): a still row is asked less often.
bool FiguresMoved(const VideoRow &row, const VideoFigures &video) {
  if (row.refreshedAt == 0)
    return true;
  for (int f = 0; f < kTableFigures; ++f) {
    const Figure &figure = video.figures[std::size_t(f)];
    if ((figure.value || !figure.shown.empty()) && figure != row.figures[std::size_t(f)])
      return true;
  }
  return false;
}

} // namespace

void VideoList::Apply(std::uint64_t id, const QueryOutcome &outcome, std::int64_t now,
                      std::int64_t roundStart) {
  const int index = IndexOf(id);
  if (index < 0)
    return; // deleted while its query ran
  const std::int64_t askedAt = roundStart != 0 ? roundStart : now;
  Change(index, [&](VideoRow &row) {
    switch (outcome.kind) {
    case QueryOutcome::Kind::kFigures: {
      const VideoFigures &video = outcome.video;
      if (FiguresMoved(row, video)) {
        for (int f = 0; f < kFigureKinds; ++f)
          row.figuresBefore[std::size_t(f)] = row.figures[std::size_t(f)].value;
        row.changedBefore = row.changedAt != 0 ? row.changedAt : row.askedAt;
        row.changedAt = askedAt;
      }
      row.askedAt = askedAt;
      if (video.published > 0)
        row.published = video.published;
      // A BV id or an address kept by hand becomes the AV number it names.
      if (video.aid != 0) {
        row.aid = video.aid;
        if (PlainAvNumber(row.entry) != video.aid)
          row.entry = std::to_string(video.aid);
      }
      // What the reply lacks keeps its value, unless the reply is the whole
      // record: then its cell is empty.
      const bool whole = video.wholeRecord;
      if (whole || !video.title.empty())
        KeepText(row.title, video.title);
      if (whole || !video.uploader.empty())
        KeepText(row.uploader, video.uploader);
      for (int f = 0; f < kFigureKinds; ++f) {
        const Figure &figure = video.figures[std::size_t(f)];
        if (whole || figure.value || !figure.shown.empty())
          row.figures[std::size_t(f)] = figure;
      }
      row.state = RowState::kFresh;
      row.refreshedAt = now;
      row.failingSince = 0;
      break;
    }
    case QueryOutcome::Kind::kUnknown:
      row.askedAt = askedAt;
      if (outcome.stillHidden && row.state == RowState::kUnknown)
        break;
      row.state = RowState::kUnknown;
      row.unknownCode = outcome.code;
      KeepText(row.unknownMessage, outcome.message);
      row.failingSince = 0;
      break;
    case QueryOutcome::Kind::kFailed:
      if (row.state != RowState::kNotRefreshed)
        row.failingSince = now;
      row.state = RowState::kNotRefreshed;
      row.failure = outcome.failure;
      KeepText(row.failure.message, outcome.failure.message);
      row.retryAt = outcome.failure.retryAfter > 0 ? now + outcome.failure.retryAfter : 0;
      break;
    }
  });
}

void VideoList::AddObserver(VideoListObserver *observer) { m_observers.push_back(observer); }

void VideoList::RemoveObserver(VideoListObserver *observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                    m_observers.end());
}

void VideoList::Changed(int index) {
  for (VideoListObserver *observer : m_observers)
    observer->RowChanged(index);
}

} // namespace vexmoor
