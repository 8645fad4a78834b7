// The lines the tooltips and notifications gain from the history: today's
// and yesterday's increments, plays per hour and the next mark, likes and
// shares, a milestone's notification.

#include "window/insight_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vexmoor {
namespace {

using history::FigureGrowth;
using history::PlayRates;

class InsightTextsTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

constexpr std::int64_t kNow = 1'797'500'000; // 2026-12-17 09:33:20 UTC

FigureGrowth Days(std::optional<std::int64_t> today, std::optional<std::int64_t> yesterday) {
  FigureGrowth growth;
  growth.today = today;
  growth.yesterday = yesterday;
  return growth;
}

TEST_F(InsightTextsTest, IncrementsLine) {
  const struct {
    FigureGrowth growth;
    const char *line;
  } cases[] = {
      {Days(1204, 3990), "今日新增：+1,204　昨日新增：+3,990"},
      {Days(0, -37), "今日新增：0　昨日新增：-37"},
      {Days(12, std::nullopt), "今日新增：+12　昨日新增：无记录"},
      {Days(std::nullopt, std::nullopt), "今日新增：无记录　昨日新增：无记录"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IncrementsLine(c.growth), c.line);
}

PlayRates Rates(std::optional<double> hour, std::optional<double> day,
                std::optional<std::int64_t> mark = {}, std::optional<std::int64_t> at = {}) {
  PlayRates rates;
  rates.lastHour = hour;
  rates.lastDay = day;
  rates.nextMark = mark;
  rates.nextMarkTime = at;
  return rates;
}

TEST_F(InsightTextsTest, RateLines) {
  const struct {
    PlayRates rates;
    const char *lines;
  } cases[] = {
      {Rates(std::nullopt, std::nullopt, 10'000), ""},
      // Steady: the time of the next mark, local time.
      {Rates(120, 98, 100'000, kNow + 3 * 3600),
       "每小时播放：近1小时 +120，近24小时 +98\n按此速度约 12-17 12:33 达到10万"},
      // Not steady: no time is said.
      {Rates(1500.4, 98, 100'000), "每小时播放：近1小时 +1,500，近24小时 +98"},
      // A slow video: a decimal; a history younger than an hour has one rate.
      {Rates(std::nullopt, 0.5, 10'000), "每小时播放：近1小时 无记录，近24小时 +0.5"},
      // Far away: the date alone.
      {Rates(3, 3, 10'000'000, kNow + 400 * 86400),
       "每小时播放：近1小时 +3.0，近24小时 +3.0\n按此速度约 2028-01-21 达到1000万"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RateLines(c.rates, kNow), c.lines);
}

TEST_F(InsightTextsTest, LikesSharesLine) {
  std::array<Figure, kFigureKinds> figures{};
  EXPECT_EQ(LikesSharesLine(figures), "") << "an interface without them";
  figures[std::size_t(FigureKind::kLikes)].value = 12345;
  EXPECT_EQ(LikesSharesLine(figures), "点赞 12,345");
  figures[std::size_t(FigureKind::kShares)].value = 678;
  EXPECT_EQ(LikesSharesLine(figures), "点赞 12,345　分享 678");
  figures[std::size_t(FigureKind::kLikes)] = Figure{std::nullopt, "--"};
  EXPECT_EQ(LikesSharesLine(figures), "点赞 --　分享 678");
}

TEST_F(InsightTextsTest, MilestoneNotice) {
  const struct {
    int figure;
    std::int64_t mark;
    const char *title;
    const char *summary;
    const char *body;
  } cases[] = {
      {0, 100'000, "测试视频", "播放突破10万", "av170001 测试视频"},
      {0, 10'000'000, "", "播放突破1000万", "av170001"},
      {3, 10'000, "测试视频", "收藏突破1万", "av170001 测试视频"},
      {4, 100'000, "测试视频", "投币突破10万", "av170001 测试视频"},
  };
  for (const auto &c : cases) {
    const MilestoneText text = MilestoneNoticeText(c.figure, c.mark, "170001", c.title);
    EXPECT_EQ(text.summary, c.summary);
    EXPECT_EQ(text.body, c.body);
  }
}

} // namespace
} // namespace vexmoor
