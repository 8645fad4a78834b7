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

// These tests call the settings file, the status line and the number formats directly, with no
// window or site. Settings must come back equal after a save and a load, and unreadable text must
// give the defaults. The status tests take a RefreshStatus through rounds in order, from
// RoundStarted over the rows to RoundEnded and a pause, and read its text on the way. They set the
// time zone first, because that text shows local clock times.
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

  // One bad part drops the whole entry: "1,x,3" gives no widths at all, not 1 and 3, and a sort
  // with two fields or with column -1 leaves the sort at its defaults.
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
  // The status text is in code page 936, so it is converted before it is compared with these UTF-8
  // literals.
  EXPECT_EQ(Cp936ToUtf8(status.Text()), "正在刷新 0 / 5");
  status.RowDone(3, 5);
  EXPECT_EQ(Cp936ToUtf8(status.Text()), "正在刷新 3 / 5");
  status.RoundEnded(at);
  // The next time is the round's end plus the period: 03:33:20 and 60 s give 03:34:20.
  EXPECT_EQ(Cp936ToUtf8(status.Text()), "上次刷新 03:33:20 · 下次 03:34:20");
  status.SetPausedUntil(at + 1800);
  // 1800 s after 03:33:20 is 04:03:20, shown to the minute. The pause replaces the refresh times
  // until it is set back to 0.
  EXPECT_EQ(Cp936ToUtf8(status.Text()), "暂停到 04:03");
  status.SetPausedUntil(0);
  status.SetHistoryNotice(Utf8ToCp936("历史无法写入"));
  EXPECT_EQ(Cp936ToUtf8(status.HistoryNotice()), "历史无法写入");
  EXPECT_EQ(Cp936ToUtf8(status.Text()), "上次刷新 03:33:20 · 下次 03:34:20");
  // The zone belongs to the whole process, so it is dropped again for the tests that follow; tzset
  // makes the C library take up the change.
  unsetenv("TZ");
  tzset();
}

// A round whose rows failed says so, and why, until a round brings them back;
// the retry is offered only between rounds and outside a pause.
TEST(RefreshStatusTest, FailedRowsSayWhenAndWhy) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  const std::int64_t at = 1766000000; // 2025-12-18 03:33:20 in China
  QueryFailure refused;
  refused.kind = FailureKind::kNoReply;
  refused.message = "connection refused";
  QueryFailure limited;
  limited.kind = FailureKind::kRefused;
  // A detail without wording of its own: the line shows only the text for the kind, while
  // "connection refused" adds 连接被拒绝 after it.
  QueryFailure odd;
  odd.kind = FailureKind::kNoReply;
  odd.message = "Failure when receiving data from the peer";
  // The running text is read after the last row but before RoundEnded, the ended text once the
  // pause is set. When failed equals rows the line says 全部, otherwise it gives the share, as in 2
  // / 5.
  const struct Case {
    const char *name;
    int rows;
    int failed;
    QueryFailure failure;
    std::int64_t pausedUntil;
    const char *running;
    const char *ended;
    bool retry;
  } cases[] = {
      {"none failed", 3, 0, refused, 0, "正在刷新 3 / 3", "上次刷新 03:33:20 · 下次 03:34:20",
       false},
      {"every row", 3, 3, refused, 0, "正在刷新 3 / 3 · 3 行失败：网站没有回复：连接被拒绝",
       "上次刷新 03:33:20 · 全部 3 行失败：网站没有回复：连接被拒绝 · 下次 03:34:20", true},
      {"some rows", 5, 2, refused, 0, "正在刷新 5 / 5 · 2 行失败：网站没有回复：连接被拒绝",
       "上次刷新 03:33:20 · 2 / 5 行失败：网站没有回复：连接被拒绝 · 下次 03:34:20", true},
      {"no words for the detail", 1, 1, odd, 0, "正在刷新 1 / 1 · 1 行失败：网站没有回复",
       "上次刷新 03:33:20 · 全部 1 行失败：网站没有回复 · 下次 03:34:20", true},
      {"refused, paused", 4, 4, limited, at + 120, "正在刷新 4 / 4 · 4 行失败：网站限制了查询",
       "暂停到 03:35 · 全部 4 行失败：网站限制了查询", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RefreshStatus status;
    int retried = 0;
    status.SetRetryAction([&] { ++retried; });
    status.SetPeriod(60);
    status.RoundStarted(c.rows);
    for (int row = 1; row <= c.rows; ++row) {
      // A failed row is reported to both calls: RowFailed adds it to the failures and RowDone
      // moves the progress on, so 3 failures of 3 still read 3 / 3.
      if (row <= c.failed)
        status.RowFailed(c.failure, 0);
      status.RowDone(row, c.rows);
    }
    EXPECT_EQ(Cp936ToUtf8(status.Text()), c.running);
    EXPECT_FALSE(status.RetryOffered()) << "not while the round runs";
    status.RoundEnded(at);
    status.SetPausedUntil(c.pausedUntil);
    EXPECT_EQ(Cp936ToUtf8(status.Text()), c.ended);
    EXPECT_EQ(status.LastFailure().has_value(), c.failed > 0);
    EXPECT_EQ(status.RetryOffered(), c.retry);
    // Retry returns whether it ran the action, so where no retry is offered the counter must stay
    // at 0.
    EXPECT_EQ(status.Retry(), c.retry);
    EXPECT_EQ(retried, c.retry ? 1 : 0);
    // The next round that brings every row back clears it.
    status.SetPausedUntil(0);
    status.RoundStarted(c.rows);
    status.RowDone(c.rows, c.rows);
    status.RoundEnded(at);
    EXPECT_EQ(Cp936ToUtf8(status.Text()), "上次刷新 03:33:20 · 下次 03:34:20");
    EXPECT_FALSE(status.RetryOffered());
  }
  // A round that ended early names why, for the rows it never reached.
  RefreshStatus status;
  status.SetPeriod(60);
  status.RoundStarted(10);
  status.RowDone(4, 10);
  // Four of ten rows were done, so 10 - 4 = 6 count as failed although RowFailed was never called.
  status.RoundEnded(at, limited);
  EXPECT_EQ(Cp936ToUtf8(status.Text()),
            "上次刷新 03:33:20 · 6 / 10 行失败：网站限制了查询 · 下次 03:34:20");
  unsetenv("TZ");
  tzset();
}

TEST(FigureFormatTest, GroupedAndShortForms) {
  // Below 10000 the short form is the plain digits; above, it has one decimal, and a zero decimal
  // is dropped. Rounding can change the unit: 99999500 is 9999.95万, which rounds to 10000万 and is
  // written 1亿. INT64_MIN is here because its magnitude does not fit in an int64_t, so simply
  // negating it would overflow.
  const struct {
    std::int64_t value;
    const char *grouped;
    const char *wanYi;
  } cases[] = {
      {0, "0", "0"},
      {9999, "9,999", "9999"},
      {10000, "10,000", "1万"},
      // Rounded to the nearest tenth, half up, not cut.
      {18882, "18,882", "1.9万"},
      {10499, "10,499", "1万"},
      {10500, "10,500", "1.1万"},
      {1234567, "1,234,567", "123.5万"},
      {74155187, "74,155,187", "7415.5万"},
      {99949999, "99,949,999", "9995万"},
      {99950000, "99,950,000", "9995万"},
      {99999500, "99,999,500", "1亿"},
      {123456789, "123,456,789", "1.2亿"},
      {149999999, "149,999,999", "1.5亿"},
      {-1234567, "-1,234,567", "-123.5万"},
      {INT64_MAX, "9,223,372,036,854,775,807", "92233720368.5亿"},
      {INT64_MIN, "-9,223,372,036,854,775,808", "-92233720368.5亿"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(GroupedDigits(c.value), c.grouped);
    EXPECT_EQ(WanYiText(c.value), c.wanYi);
  }
  // The arrow stands in for the sign, so -37 gives ▼37 with no minus, and no growth gives an empty
  // note.
  EXPECT_EQ(ShortGrowthNote(1235000), "▲123.5万");
  EXPECT_EQ(ShortGrowthNote(18882), "▲1.9万");
  EXPECT_EQ(ShortGrowthNote(-37), "▼37");
  EXPECT_EQ(ShortGrowthNote(0), "");
}

} // namespace
} // namespace vexmoor
