// The chart window: several series with a legend, the increments' bars, the
// value axis, the readout under the pointer, where it opens, Escape.

#include "pack/chart_window.h"
#include "pack_window.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

namespace vexmoor::pack::testing {
namespace {

constexpr std::int64_t kEnd = 1'704'067'200; // 2024-01-01 00:00 UTC
// Several scripts in one string. The emoji and the last character lie outside the Basic
// Multilingual Plane, so each takes four bytes in UTF-8 and a surrogate pair in a QString.
const std::string kMixed = "测试😀한국어♡𠀀";

// Keeps the window under test, so that the helpers can read its chart and TearDown can close what
// a test left open. A test that calls OpenChartWindow itself must set m_window and m_chart before
// it uses Visible, LegendNames or ValueAxis.
class ChartWindowTest : public PackWindowTest {
protected:
  // The chart was opened on &host, so it is closed before the base fixture does its own clearing
  // up. A test that has closed its window and set m_window to null is passed over.
  void TearDown() override {
    if (m_window != nullptr)
      m_window->close();
    PackWindowTest::TearDown();
  }

  /// Series `names`, series i at 1000 * (i + 1) plus a rise of 10 an hour
  /// over the last day; increments of 5 * (i + 1) an hour, -3 for the last.
  QWidget *Open(std::vector<std::string> names) {
    ChartSetup setup;
    setup.key = "k";
    setup.caption = kMixed;
    setup.figures = {"plays", "coins"};
    setup.ranges = {{"day", 86400}, {"week", 7 * 86400}};
    setup.emptyText = "nothing";
    setup.totalsText = "totals";
    setup.incrementsText = "increments";
    setup.dayUtcOffset = 8 * 3600;
    setup.extent = [] { return std::pair<std::int64_t, std::int64_t>{kEnd - 30 * 86400, kEnd}; };
    for (std::size_t i = 0; i < names.size(); ++i) {
      const double base = 1000.0 * double(i + 1);
      ChartSeries series;
      series.name = names[i];
      // Hourly points over the last day before `to`, fewer if `from` is later. A full day gives 25
      // of them, both ends included, and the last lies 86400 / 360 = 240 above the base.
      series.points = [base](int, std::int64_t from, std::int64_t to, int) {
        std::vector<ChartPoint> points;
        for (std::int64_t t = std::max(from, to - 86400); t <= to; t += 3600)
          points.push_back({t, base + double(t - (to - 86400)) / 360.0});
        return points;
      };
      // Records the bucket size of each call, so m_buckets shows how often the chart asked and for
      // what. The lambda holds `this`, so the fixture has to outlive the chart's use of it.
      series.increments = [this, i](int, std::int64_t from, std::int64_t to, ChartBucket bucket) {
        m_buckets.push_back(bucket);
        const std::int64_t step = bucket == ChartBucket::kHour ? 3600 : 86400;
        std::vector<ChartPoint> points;
        for (std::int64_t t = from; t <= to; t += step)
          points.push_back({t, 5.0 * double(i + 1)});
        // The drop belongs to the third series and its last bar; a chart of one or two series has
        // no negative bar.
        if (!points.empty() && i + 1 == 3)
          points.back().value = -3;
        return points;
      };
      setup.series.push_back(std::move(series));
    }
    m_window = OpenChartWindow(&host, std::move(setup));
    m_chart = m_window->findChild<QChartView *>("ChartView")->chart();
    return m_window;
  }

  // The chart's series of type T that are on show, in the order of QChart::series(), which the
  // tests take to be the order of the setup. The pointers stay owned by the chart.
  template <class T> std::vector<T *> Visible() const {
    std::vector<T *> found;
    for (QAbstractSeries *series : m_chart->series())
      if (auto *s = qobject_cast<T *>(series); s != nullptr && s->isVisible())
        found.push_back(s);
    return found;
  }

  // Hidden markers are left out, so this is the legend as a user reads it.
  QStringList LegendNames() const {
    QStringList names;
    for (QLegendMarker *marker : m_chart->legend()->markers())
      if (marker->isVisible())
        names << marker->label();
    return names;
  }

  // Null if the chart has no vertical axis or its first one is of another type, since value(0) on
  // an empty list gives a null pointer.
  QCategoryAxis *ValueAxis() const {
    return qobject_cast<QCategoryAxis *>(m_chart->axes(Qt::Vertical).value(0));
  }

  QWidget *m_window = nullptr;
  QChart *m_chart = nullptr;
  // Grows with each call for increments; clear it before a step whose calls are to be counted
  // alone.
  std::vector<ChartBucket> m_buckets;
};

TEST_F(ChartWindowTest, ThreeSeriesGiveThreeLinesAndALegendWithTheirNames) {
  Open({"first", kMixed, "third"});
  EXPECT_EQ(m_window->windowTitle(), QString::fromStdString(kMixed)) << "the caption is UTF-8";
  const auto lines = Visible<QLineSeries>();
  ASSERT_EQ(lines.size(), 3u);
  // The line starts a day before the end, where the rise is still 0, so the second series begins
  // at its base of 1000 * 2.
  EXPECT_EQ(lines[1]->at(0).y(), 2000);
  EXPECT_TRUE(m_chart->legend()->isVisible());
  EXPECT_EQ(LegendNames(), QStringList({"first", QString::fromStdString(kMixed), "third"}));
}

TEST_F(ChartWindowTest, OneSeriesOfTheOldFieldsHasNoLegend) {
  // Fills `points` on the setup itself and leaves `series` empty, so the chart has to make its one
  // line from that function.
  ChartSetup setup;
  setup.figures = {"plays"};
  setup.extent = [] { return std::pair<std::int64_t, std::int64_t>{kEnd - 86400, kEnd}; };
  setup.points = [](int, std::int64_t, std::int64_t to, int) {
    return std::vector<ChartPoint>{{to, 7}};
  };
  m_window = OpenChartWindow(&host, std::move(setup));
  m_chart = m_window->findChild<QChartView *>("ChartView")->chart();
  ASSERT_EQ(Visible<QLineSeries>().size(), 1u);
  EXPECT_EQ(qobject_cast<QLineSeries *>(m_chart->series().value(0))->at(0).y(), 7);
  EXPECT_FALSE(m_chart->legend()->isVisible());
  EXPECT_EQ(m_window->findChild<QPushButton *>("ChartIncrements"), nullptr) << "no increments";
}

TEST_F(ChartWindowTest, IncrementsShowBarsPerHourForADayAndPerDayForAWeek) {
  Open({"a", "b", "c"});
  Click(m_window->findChild<QPushButton *>("ChartIncrements"));
  EXPECT_TRUE(Visible<QLineSeries>().empty());
  const auto bars = Visible<QAreaSeries>();
  ASSERT_EQ(bars.size(), 3u);
  // One call for each of the three series, by the hour because the chart opens on the day range.
  EXPECT_EQ(m_buckets, std::vector<ChartBucket>(3, ChartBucket::kHour));
  EXPECT_EQ(LegendNames(), QStringList({"a", "b", "c"}));
  // Each bar an outline up from zero and back; bars of one hour side by side.
  const QList<QPointF> second = bars[1]->upperSeries()->points();
  // Four outline points a bar: left foot, left top, right top, right foot. A day from end to end
  // holds 25 hourly bars, as both ends count.
  ASSERT_EQ(second.size(), 4 * 25);
  EXPECT_EQ(second[0].y(), 0);
  EXPECT_EQ(second[1].y(), 10);
  EXPECT_EQ(second[3].y(), 0);
  const QList<QPointF> first = bars[0]->upperSeries()->points();
  // Point 3 is the right foot of the first series' first bar and point 0 the left foot of the
  // second's, so the bars may touch but not overlap.
  EXPECT_LE(first[3].x(), second[0].x());
  // The axis counts milliseconds: from the first bar's left edge to the second's right edge must
  // be less than an hour, or the group would run into the next one.
  EXPECT_LT(second[3].x() - first[0].x(), 3600'000.0);
  // The last two outline points are the right top and right foot of the last bar, so the first of
  // them carries its value.
  EXPECT_EQ(bars[2]->upperSeries()->points().last(2).first().y(), -3) << "a drop stays a drop";
  EXPECT_LT(ValueAxis()->min(), 0) << "bars may go below zero";

  // Without this the three hourly calls would still be in the list compared below.
  m_buckets.clear();
  Click(m_window->findChild<QPushButton *>("ChartRange2"));
  EXPECT_EQ(m_buckets, std::vector<ChartBucket>(3, ChartBucket::kDay));
  // Beijing midnights: the time axis starts on one.
  auto *time = qobject_cast<QDateTimeAxis *>(m_chart->axes(Qt::Horizontal).value(0));
  // Adding the offset of eight hours turns the time into Beijing wall time, where midnight leaves
  // no remainder. The end is 08:00 there, so an axis starting exactly seven days earlier would
  // fail.
  EXPECT_EQ((time->min().toSecsSinceEpoch() + 8 * 3600) % 86400, 0);
  // From midnight on 25 December to midnight on 1 January, both included, makes eight daily bars.
  // `bars` was taken before the range changed, so the chart must refill its series rather than
  // replace them.
  EXPECT_EQ(bars[0]->upperSeries()->count(), 4 * 8);

  Click(m_window->findChild<QPushButton *>("ChartTotals"));
  EXPECT_EQ(Visible<QLineSeries>().size(), 3u);
  EXPECT_TRUE(Visible<QAreaSeries>().empty());
}

TEST_F(ChartWindowTest, TheValueAxisGroupsDigitsAndTotalsNeverGoBelowZero) {
  struct Case {
    double low, high;
    double wantMin;
  };
  // The first case rounds down to a whole thousand close to the data instead of starting at zero.
  // The other two, a flat line at zero and a tiny range, must not gain room below zero.
  for (const Case c : {Case{74'155'187, 74'158'900, 74'155'000}, Case{0, 0, 0}, Case{0, 3, 0}}) {
    ChartSetup setup;
    setup.key = std::to_string(c.low);
    setup.figures = {"plays"};
    setup.extent = [] { return std::pair<std::int64_t, std::int64_t>{kEnd - 86400, kEnd}; };
    setup.points = [c](int, std::int64_t from, std::int64_t to, int) {
      return std::vector<ChartPoint>{{from, c.low}, {to, c.high}};
    };
    QWidget *window = OpenChartWindow(&host, std::move(setup));
    auto *axis = qobject_cast<QCategoryAxis *>(
        window->findChild<QChartView *>("ChartView")->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->min(), c.wantMin) << c.low;
    EXPECT_GE(axis->max(), c.high);
    const QStringList labels = axis->categoriesLabels();
    // Holds for the flat line too, where the highest and lowest values are equal and the axis must
    // still find a span to divide.
    EXPECT_GE(labels.size(), 3) << c.low;
    // The pattern takes digits in comma groups alone, so "1000", "0.5" and "-1" would all fail.
    for (const QString &label : labels)
      EXPECT_TRUE(QRegularExpression("^\\d{1,3}(,\\d{3})*$").match(label).hasMatch())
          << label.toStdString();
    if (c.low > 1e6) {
      EXPECT_TRUE(labels.contains("74,155,000")) << labels.join(' ').toStdString();
    }
    window->close();
  }
}

TEST_F(ChartWindowTest, TheReadoutNamesTheSeriesUnderThePointer) {
  Open({"first", kMixed, "third"});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
  auto *view = m_window->findChild<QChartView *>("ChartView");
  auto *pointer = m_window->findChild<QLabel *>("ChartPointer");
  const auto lines = Visible<QLineSeries>();
  // Five hours into the day, so the value is 2000 + 50 and the readout should say "plays 2,050".
  const QPointF point = lines[1]->at(5);
  // The point goes from values to the chart, on to the view and then to the window, because the
  // mouse event is sent to the top-level window in that window's coordinates.
  const QPoint onView = view->mapFromScene(m_chart->mapToPosition(point, lines[1]));
  QTest::mouseMove(WindowOf(view), view->viewport()->mapTo(m_window, onView));
  // Waits for the readout to fill before the checks below read its parts.
  EXPECT_SOON(!pointer->text().isEmpty());
  EXPECT_TRUE(pointer->text().contains(QString::fromStdString(kMixed)))
      << pointer->text().toStdString();
  EXPECT_TRUE(
      pointer->text().contains("plays " + QLocale(QLocale::English).toString(qlonglong(point.y()))))
      << pointer->text().toStdString();
  // A point of a line is shown in the local time of the machine, unlike the day bars further down,
  // whose date follows the setup's offset.
  EXPECT_TRUE(pointer->text().contains(
      QDateTime::fromMSecsSinceEpoch(qint64(point.x())).toString("yyyy-MM-dd HH:mm")));

  // A day's bar: its date in Beijing, its series, its increment with a sign.
  Click(m_window->findChild<QPushButton *>("ChartIncrements"));
  Click(m_window->findChild<QPushButton *>("ChartRange2"));
  auto *bars = Visible<QAreaSeries>()[0];
  const QList<QPointF> outline = bars->upperSeries()->points();
  // The middle of the bar's top edge, halfway between its two top corners.
  const QPointF top((outline[1].x() + outline[2].x()) / 2, outline[1].y());
  QTest::mouseMove(
      WindowOf(view),
      view->viewport()->mapTo(m_window, view->mapFromScene(m_chart->mapToPosition(top, bars))));
  EXPECT_SOON(pointer->text().contains("first"));
  // The first series grows by 5 in each bucket, whether hour or day.
  EXPECT_TRUE(pointer->text().contains("increments +5")) << pointer->text().toStdString();
  EXPECT_TRUE(pointer->text().startsWith("2023-12-25")) << pointer->text().toStdString();
}

// A chart over points kept here: what a history gives, and what a new round adds to it.
struct KeptPoints {
  // The setup's lambdas point back at this object and read `series` anew on each call, so points
  // added later appear at the next load. The object must stay in place for as long as a chart may
  // ask it.
  std::vector<std::vector<ChartPoint>> series;
  // The earliest first sample over all series, or kEnd if they are all empty. It looks at the
  // front of each series alone, so the points have to be in order of time.
  std::int64_t first() const {
    std::int64_t first = kEnd;
    for (const auto &points : series)
      if (!points.empty())
        first = std::min(first, points.front().time);
    return first;
  }
  ChartSetup Setup() {
    ChartSetup setup;
    setup.key = "kept";
    setup.figures = {"plays"};
    setup.ranges = {{"day", 86400}, {"all", 0}};
    setup.logText = "log";
    setup.relativeText = "relative";
    setup.extent = [this] { return std::pair<std::int64_t, std::int64_t>{first(), kEnd}; };
    // The number of lines is fixed here; a series added to the vector afterwards gets no line in a
    // chart already open.
    for (std::size_t i = 0; i < series.size(); ++i) {
      ChartSeries line;
      line.name = "s" + std::to_string(i);
      line.points = [this, i](int, std::int64_t from, std::int64_t to, int) {
        std::vector<ChartPoint> shown;
        for (const ChartPoint &p : series[i])
          if (p.time >= from && p.time <= to)
            shown.push_back(p);
        return shown;
      };
      setup.series.push_back(std::move(line));
    }
    return setup;
  }
};

TEST_F(ChartWindowTest, ARangeLongerThanTheHistoryStartsWhereTheHistoryDoes) {
  struct Case {
    std::int64_t age; // of the first sample, seconds before the end
    std::int64_t wantSpan;
  };
  // A history shorter than a day sets the span itself, 2 hours or 40 minutes. One of 60 seconds is
  // widened to 600, and one of three days is cut to the day range.
  for (const Case c :
       {Case{2 * 3600, 2 * 3600}, Case{40 * 60, 40 * 60}, Case{60, 600}, Case{3 * 86400, 86400}}) {
    KeptPoints kept;
    kept.series = {{{kEnd - c.age, 10}, {kEnd, 20}}};
    m_window = OpenChartWindow(&host, kept.Setup());
    m_chart = m_window->findChild<QChartView *>("ChartView")->chart();
    auto *time = qobject_cast<QDateTimeAxis *>(m_chart->axes(Qt::Horizontal).value(0));
    EXPECT_EQ(time->max().toSecsSinceEpoch(), kEnd) << c.age;
    EXPECT_EQ(kEnd - time->min().toSecsSinceEpoch(), c.wantSpan) << c.age;
    m_window->close();
    // Keeps TearDown from touching a window that is already closed. Closing comes before the end
    // of the loop body because `kept` goes out of scope there.
    m_window = nullptr;
  }
}

TEST_F(ChartWindowTest, AnOpenChartTakesNewPointsWhenAskedAgain) {
  KeptPoints kept;
  kept.series = {{{kEnd - 120, 10}, {kEnd - 60, 11}}};
  Open({}); // another window, of another key
  QWidget *window = OpenChartWindow(&host, kept.Setup());
  // This pointer is used again after the reload, so the chart has to update the same series
  // object.
  auto *line = qobject_cast<QLineSeries *>(
      window->findChild<QChartView *>("ChartView")->chart()->series().value(0));
  ASSERT_EQ(line->count(), 2);
  kept.series[0].push_back({kEnd, 15});
  EXPECT_EQ(line->count(), 2) << "nothing asks by itself";
  // Both open windows count, the one without series included.
  EXPECT_EQ(ReloadChartWindows(&host), 2);
  ASSERT_EQ(line->count(), 3);
  EXPECT_EQ(line->at(2).y(), 15);
  window->close();
  EXPECT_EQ(ReloadChartWindows(&host), 1) << "a closed one is not asked";
  EXPECT_EQ(ReloadChartWindows(nullptr), 0);
}

// Two videos far apart: 5 000 plays growing to 10 000, 200 000 to 230 000.
TEST_F(ChartWindowTest, LogAndRelativeScalesShowSmallAndLargeLinesEachWithItsShape) {
  KeptPoints kept;
  // Both lines rise throughout, so front() and back() serve as the lowest and highest values in
  // the axis checks below.
  kept.series = {{{kEnd - 7200, 5000}, {kEnd - 3600, 7500}, {kEnd, 10000}},
                 {{kEnd - 7200, 200000}, {kEnd - 3600, 215000}, {kEnd, 230000}}};
  m_window = OpenChartWindow(&host, kept.Setup());
  m_chart = m_window->findChild<QChartView *>("ChartView")->chart();
  auto *log = m_window->findChild<QPushButton *>("ChartLog");
  auto *relative = m_window->findChild<QPushButton *>("ChartRelative");
  ASSERT_NE(log, nullptr);
  ASSERT_NE(relative, nullptr);
  struct Case {
    QPushButton *click;
    std::vector<double> wantFirst, wantSecond; // the plotted values of each line
    QStringList wantLabels;                    // among the value axis's labels
    QString labelPattern;
  };
  // The cases run in order on one window. Relative is clicked while log is on and must replace it;
  // the second click on relative then brings the plain figures back. Relative values are
  // percentages of growth since the first point: 5000 to 7500 gives 50, 200000 to 215000 gives
  // 7.5.
  const Case cases[] = {
      {log,
       {std::log10(5000.0), std::log10(7500.0), 4.0},
       {std::log10(200000.0), std::log10(215000.0), std::log10(230000.0)},
       {"5,000", "10,000", "100,000", "200,000", "500,000"},
       "^\\d{1,3}(,\\d{3})*$"},
      {relative, {0, 50, 100}, {0, 7.5, 15}, {"0%", "+100%"}, "^(\\+\\d+|0|-\\d+)(\\.\\d+)?%$"},
      {relative, {5000, 7500, 10000}, {200000, 215000, 230000}, {"0", "250,000"}, "^[\\d,]+$"},
  };
  for (const Case &c : cases) {
    Click(c.click);
    const auto lines = Visible<QLineSeries>();
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t line = 0; line < 2; ++line) {
      const std::vector<double> &want = line == 0 ? c.wantFirst : c.wantSecond;
      ASSERT_EQ(lines[line]->count(), int(want.size()));
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(lines[line]->at(int(i)).y(), want[i], 1e-9)
            << c.click->objectName().toStdString() << " line " << line << " point " << i;
    }
    // On the log scale the plotted values are logarithms, yet the labels must still be the figures
    // themselves, such as "10,000" at 4.
    const QStringList labels = ValueAxis()->categoriesLabels();
    for (const QString &label : c.wantLabels)
      EXPECT_TRUE(labels.contains(label))
          << label.toStdString() << " in " << labels.join(' ').toStdString();
    for (const QString &label : labels)
      EXPECT_TRUE(QRegularExpression(c.labelPattern).match(label).hasMatch())
          << label.toStdString();
    EXPECT_LE(ValueAxis()->min(), std::min(c.wantFirst.front(), c.wantSecond.front()));
    EXPECT_GE(ValueAxis()->max(), std::max(c.wantFirst.back(), c.wantSecond.back()));
  }
  EXPECT_FALSE(log->isChecked());
  EXPECT_FALSE(relative->isChecked()) << "a second click goes back to the figures";
  m_window->close();
  m_window = nullptr;
}

TEST_F(ChartWindowTest, OneSeriesOffersNoOtherScale) {
  KeptPoints kept;
  kept.series = {{{kEnd - 60, 1}}};
  m_window = OpenChartWindow(&host, kept.Setup());
  // Setup fills in the texts for both scales, so the missing buttons come from there being a
  // single line.
  EXPECT_EQ(m_window->findChild<QPushButton *>("ChartLog"), nullptr);
  EXPECT_EQ(m_window->findChild<QPushButton *>("ChartRelative"), nullptr);
  m_window->close();
  m_window = nullptr;
}

TEST_F(ChartWindowTest, OpensCentredOverItsOwnerOnItsScreenAndEscapeClosesIt) {
  QWidget *owner = host.widget()->window();
  owner->move(0, 40);
  Open({"a", "b"});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
  // A few pixels are allowed, as centring on whole pixels and halving odd sizes can shift the
  // middle slightly.
  const QPoint middle = owner->frameGeometry().center(), chart = m_window->frameGeometry().center();
  EXPECT_LE((middle - chart).manhattanLength(), 4)
      << middle.x() << "," << middle.y() << " vs " << chart.x() << "," << chart.y();
  // The next Open uses the same key "k", so this window is closed first for the placing to be
  // tested on a new opening.
  m_window->close();
  // An owner half off the screen: the chart stays whole on it.
  owner->move(owner->screen()->availableGeometry().right() - 200, 40);
  Open({"a", "c"});
  const QRect room = owner->screen()->availableGeometry(), frame = m_window->frameGeometry();
  EXPECT_TRUE(room.contains(frame))
      << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " on "
      << room.width() << "x" << room.height();

  m_window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
  // Becomes null by itself if closing deletes the window, so the check below holds for a deleted
  // window as well as a hidden one.
  QPointer<QWidget> window = m_window;
  QTest::keyClick(WindowOf(m_window), Qt::Key_Escape);
  EXPECT_SOON(window == nullptr || !window->isVisible());
  m_window = nullptr;
}

} // namespace
} // namespace vexmoor::pack::testing
