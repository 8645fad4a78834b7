/*
 * Turns growth figures, play rates and milestones into UTF-8 lines for tooltips and notifications.
 * The labels are stored in code page 936, so each passes through U(), which converts it and caches
 * the result, while numbers and times are appended as the history helpers format them. A value
 * that is absent becomes a "no record" text or drops its part of the line. The functions touch no
 * window and share no state beyond the per-thread cache.
 */
#include "window/insight_texts.h"

#include "history/milestones.h"
#include "platform/codepage.h"
#include "window/history_texts.h"

#include <cmath>
#include <cstdio>

#include <unordered_map>

namespace vexmoor {

namespace {

// The labels are the same few texts for every row of every round: each is
// converted once a thread, not a few dozen times a row.
std::string U(const std::string &cp936) {
  // One cache a thread needs no lock. The result is returned by value, so a later clear() cannot
  // pull a text from under a caller.
  thread_local std::unordered_map<std::string, std::string> converted;
  if (const auto found = converted.find(cp936); found != converted.end())
    return found->second;
  if (converted.size() >= 256)
    converted.clear(); // a text with a name in it now and then: the cache stays small
  return converted.emplace(cp936, Cp936ToUtf8(cp936)).first->second;
}

std::string Increment(const std::optional<std::int64_t> &delta) {
  if (!delta)
    return U(texts::kNoRecord);
  return history::SignedCount({delta, 0});
}

// Slow videos gain less than ten an hour: a decimal says more than "+0".
std::string Rate(double perHour) {
  // The size decides, not the sign: 4.26 gives "+4.3", while 12.5 is rounded to 13 and written as
  // a whole count.
  if (std::fabs(perHour) < 10) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", perHour);
    return text;
  }
  return history::SignedCount({std::llround(perHour), 0});
}

// Prefers the number, with its digits grouped, and falls back to the text the row shows; an empty
// result means there is nothing to tell.
std::string FigureValue(const Figure &figure) {
  return figure.value ? history::GroupDigits(*figure.value) : figure.shown;
}

} // namespace

std::string IncrementsLine(const history::FigureGrowth &growth) {
  return U(texts::kTodayIncrement + texts::kIncrementOpen) + Increment(growth.today) +
         U(texts::kGap + texts::kYesterdayIncrement + texts::kIncrementOpen) +
         Increment(growth.yesterday);
}

std::string RateLines(const history::PlayRates &rates, std::int64_t now) {
  // One known rate is enough for the line; the other then reads as no record.
  if (!rates.lastHour && !rates.lastDay)
    return {};
  auto rate = [](const std::optional<double> &r) { return r ? Rate(*r) : U(texts::kNoRecord); };
  std::string lines = U(texts::kRatePerHour + texts::kRateLastHour) + rate(rates.lastHour) +
                      U(texts::kRateLastDay) + rate(rates.lastDay);
  // A forecast needs both the mark and its time. More than 604800 seconds ahead, the clock time is
  // dropped; at exactly seven days it is still shown. FigureToolTip passes the latest sample's
  // time as `now`, not the current clock.
  if (rates.nextMark && rates.nextMarkTime) {
    const bool far = *rates.nextMarkTime - now > 7 * 86400;
    lines += "\n" + U(texts::kMarkAtRate) +
             history::LocalTimeText(*rates.nextMarkTime, far ? "%Y-%m-%d" : "%m-%d %H:%M") +
             U(texts::kMarkReached) + history::MarkText(*rates.nextMark);
  }
  return lines;
}

std::string LikesSharesLine(const std::array<Figure, kFigureKinds> &figures) {
  const std::string likes = FigureValue(figures[std::size_t(FigureKind::kLikes)]);
  const std::string shares = FigureValue(figures[std::size_t(FigureKind::kShares)]);
  if (likes.empty() && shares.empty())
    return {};
  std::string line;
  if (!likes.empty())
    line = U(texts::kLikes) + " " + likes;
  // The gap goes in only after likes, so shares alone do not start with a blank.
  if (!shares.empty())
    line += (line.empty() ? "" : U(texts::kGap)) + U(texts::kShares) + " " + shares;
  return line;
}

} // namespace vexmoor

namespace vexmoor {

MilestoneText MilestoneNoticeText(int figure, std::int64_t mark, const std::string &av,
                                  const std::string &title) {
  // Any figure other than favourites or coins is named as plays.
  const std::string &name = figure == int(FigureKind::kFavourites) ? texts::kMilestoneFavourites
                            : figure == int(FigureKind::kCoins)    ? texts::kMilestoneCoins
                                                                   : texts::kMilestonePlays;
  MilestoneText text;
  text.summary = U(name + texts::kMilestonePassed) + history::MarkText(mark);
  // `av` is the bare number; without a title no trailing blank is left.
  text.body = "av" + av + (title.empty() ? "" : " ") + title;
  return text;
}

} // namespace vexmoor
