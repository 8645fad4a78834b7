#pragma once

// The chart window's widget, shared by chart_window.cpp (building it) and
// chart_plot.cpp (filling the chart and reading it under the pointer).

#include "pack/chart_scale.h"
#include "pack/chart_window.h"

#include <QChartView>
#include <QWidget>

#include <cstdint>
#include <vector>

class QAreaSeries;
class QCategoryAxis;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLayout;
class QLineSeries;
class QPushButton;
class QScatterSeries;

namespace vexmoor::pack {

class ChartWidget;

/// The chart view: reports the pointer, and asks for new points on a resize.
class PointerChartView final : public QChartView {
public:
  PointerChartView(QChart *chart, ChartWidget *owner);

protected:
  void mouseMoveEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  ChartWidget *m_owner;
};

class ChartWidget final : public QWidget {
public:
  ChartWidget(QWidget *parent, ChartSetup setup);

  /// Asks every series for the points of the figure, range and mode shown.
  void Reload();
  /// The chart in the window's palette: its background, texts, grid and series.
  void FollowPalette();
  void Resized();
  /// Marks the point or bar nearest the pointer and tells what it is.
  void PointerAt(QPointF viewPos);

protected:
  void changeEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  /// What one series shows now: thinned points, or a bar a bucket.
  struct Shown {
    QLineSeries *line = nullptr;
    QAreaSeries *bars = nullptr;
    std::vector<ChartPoint> points;
    double start = 0; ///< the first value in the range, for kRelative
  };
  void BuildChart();
  void AddValueModes(QLayout *top);
  /// Where a point of series `index` is drawn on the value axis.
  double Plotted(std::size_t index, double value) const;
  void ShowLegend();
  void FillBars(std::size_t index);
  double BarCentre(std::size_t index, std::int64_t start) const;
  QString When(std::int64_t time) const;

  ChartSetup m_setup;
  QComboBox *m_figure = nullptr;
  QPushButton *m_totals = nullptr;
  QPushButton *m_increments = nullptr;
  QPushButton *m_log = nullptr;
  QPushButton *m_relative = nullptr;
  ChartValueMode m_valueMode = ChartValueMode::kLinear;
  QChart *m_chart = nullptr;
  std::vector<Shown> m_shown;
  QScatterSeries *m_marker = nullptr;
  QDateTimeAxis *m_timeAxis = nullptr;
  QCategoryAxis *m_valueAxis = nullptr;
  PointerChartView *m_view = nullptr;
  QLabel *m_pointer = nullptr;
  int m_range = 0;
  int m_pixels = 0;
  bool m_barMode = false;
  ChartBucket m_bucket = ChartBucket::kHour;
};

} // namespace vexmoor::pack
