// The window's settings file, the status line's states and the figures'
// short forms: small pure parts of the table for daily use.

#include "app/window_settings.h"
#include "platform/codepage.h"
#include "support/temp_dir.h"
#include "window/figure_format.h"
#include "window/refresh_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vexmoor {
namespace {

TEST(WindowSettingsTest, WrittenAndReadBackAndABadFileIsIgnored) {
  testing::TempDir dir;
  WindowSettings s;
  s.geometry = std::string("\x01\xd9\xd0\xcb\0\x03", 6);
  s.widths = {120, 100, 95, 80, 80, 80, 80, 130};
  s.sortColumn = 3;
  s.sortWay = 1;
  s.sortDescending = true;
  s.wanYi = true;
  SaveWindowSettings(dir.path(), s);
  EXPECT_EQ(LoadWindowSettings(dir.path()), s);

  const struct {
    const char *text;
    WindowSettings expected;
  } bad[] = {
      {"", {}},
      {"\x89PNG garbage\n\0\xff", {}},
      {"geometry=zz\nwidths=1,x,3\nsort=3,0\nunits=", {}},
      {"sort=-1,0,1\nwidths=\nnonsense", {}},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseWindowSettings(c.text), c.expected);
  }
  EXPECT_EQ(LoadWindowSettings(dir.File("missing")), WindowSettings{});
}

TEST(RefreshStatusTest, SaysWhenWhatAndWhy) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  const std::int64_t at = 1766000000; // 2025-12-18 03:33:20 in China
  RefreshStatus status;
  EXPECT_EQ(status.Text(), "") << "nothing yet";
  status.SetPeriod(60);
  status.RoundStarted(5);
  EXPECT_EQ(Cp936ToUtf8(status.Text()), "正在刷新 0 / 5");
  status.RowDone(3, 5);
  EXPECT_EQ(Cp936ToUtf8(status.Text()), "正在刷新 3 / 5");
  status.RoundEnded(at);
  EXPECT_EQ(Cp936ToUtf8(status.Text()), "上次刷新 03:33:20 · 下次 03:34:20");
  status.SetPausedUntil(at + 1800);
  EXPECT_EQ(Cp936ToUtf8(status.Text()), "暂停到 04:03");
  status.SetPausedUntil(0);
  status.SetHistoryNotice(Utf8ToCp936("历史无法写入"));
  EXPECT_EQ(Cp936ToUtf8(status.HistoryNotice()), "历史无法写入");
  EXPECT_EQ(Cp936ToUtf8(status.Text()), "上次刷新 03:33:20 · 下次 03:34:20");
  unsetenv("TZ");
  tzset();
}

TEST(FigureFormatTest, GroupedAndShortForms) {
  const struct {
    std::int64_t value;
    const char *grouped;
    const char *wanYi;
  } cases[] = {
      {0, "0", "0"},
      {9999, "9,999", "9999"},
      {10000, "10,000", "1万"},
      {1234567, "1,234,567", "123.4万"},
      {74155187, "74,155,187", "7415.5万"},
      {123456789, "123,456,789", "1.2亿"},
      {-1234567, "-1,234,567", "-123.4万"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(GroupedDigits(c.value), c.grouped);
    EXPECT_EQ(WanYiText(c.value), c.wanYi);
  }
  EXPECT_EQ(ShortGrowthNote(1235000), "▲123.5万");
  EXPECT_EQ(ShortGrowthNote(-37), "▼37");
  EXPECT_EQ(ShortGrowthNote(0), "");
}

} // namespace
} // namespace vexmoor
