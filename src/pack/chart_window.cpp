#include "pack/chart_window.h"

#include "pack/palette_colours.h"
#include "pack/widget_support.h"
#include "pack/window_host.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace vexmoor::pack {

namespace {

class ChartWidget;

/// The chart view: reports the pointer, and asks for new points on a resize.
class PointerChartView final : public QChartView {
public:
  PointerChartView(QChart *chart, ChartWidget *owner) : QChartView(chart), m_owner(owner) {
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing);
  }

protected:
  void mouseMoveEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  ChartWidget *m_owner;
};

class ChartWidget final : public QWidget {
public:
  ChartWidget(QWidget *parent, ChartSetup setup)
      : QWidget(parent, Qt::Window), m_setup(std::move(setup)) {
    setObjectName("ChartWindow");
    setProperty("chartKey", FromCp936(m_setup.key));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(FromCp936(m_setup.caption));
    setFont(MakeFont({}));
    resize(820, 480);

    auto *top = new QHBoxLayout;
    m_figure = new QComboBox(this);
    m_figure->setObjectName("ChartFigure");
    for (const std::string &name : m_setup.figures)
      m_figure->addItem(FromCp936(name));
    top->addWidget(m_figure);
    top->addStretch(1);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (std::size_t i = 0; i < m_setup.ranges.size(); ++i) {
      auto *button = new QPushButton(FromCp936(m_setup.ranges[i].first), this);
      button->setObjectName(QStringLiteral("ChartRange%1").arg(i + 1));
      button->setCheckable(true);
      button->setChecked(i == 0);
      group->addButton(button, int(i));
      top->addWidget(button);
    }

    m_chart = new QChart;
    m_chart->legend()->hide();
    m_line = new QLineSeries;
    m_marker = new QScatterSeries;
    m_marker->setMarkerSize(9);
    m_chart->addSeries(m_line);
    m_chart->addSeries(m_marker);
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setTickCount(5);
    m_valueAxis = new QValueAxis;
    m_valueAxis->setLabelFormat("%.0f");
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    for (QAbstractSeries *series :
         {static_cast<QAbstractSeries *>(m_line), static_cast<QAbstractSeries *>(m_marker)}) {
      series->attachAxis(m_timeAxis);
      series->attachAxis(m_valueAxis);
    }
    m_view = new PointerChartView(m_chart, this);
    m_view->setObjectName("ChartView");
    m_pointer = new QLabel(this);
    m_pointer->setObjectName("ChartPointer");
    m_pointer->setMinimumHeight(m_pointer->fontMetrics().height() + 4);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_pointer);

    FollowPalette();
    connect(m_figure, &QComboBox::currentIndexChanged, this, [this] { Reload(); });
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
      m_range = id;
      Reload();
    });
    Reload();
  }

  void Reload() {
    if (!m_setup.points || !m_setup.extent)
      return;
    const auto [first, last] = m_setup.extent();
    const std::int64_t length =
        m_range < int(m_setup.ranges.size()) ? m_setup.ranges[m_range].second : 0;
    const std::int64_t to = last;
    const std::int64_t from = length > 0 ? to - length : std::min(first, to - 3600);
    const int pixels =
        std::max(100, int(m_chart->plotArea().width() > 10 ? m_chart->plotArea().width()
                                                           : m_view->width() - 80));
    m_points = m_setup.points(m_figure->currentIndex(), from, to, pixels);
    m_pixels = pixels;
    QList<QPointF> list;
    list.reserve(qsizetype(m_points.size()));
    double low = 0, high = 0;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
      const ChartPoint &p = m_points[i];
      list.append(QPointF(double(p.time) * 1000.0, p.value));
      low = i == 0 ? p.value : std::min(low, p.value);
      high = i == 0 ? p.value : std::max(high, p.value);
    }
    m_line->replace(list);
    m_marker->clear();
    m_timeAxis->setRange(QDateTime::fromSecsSinceEpoch(from), QDateTime::fromSecsSinceEpoch(to));
    m_timeAxis->setFormat(to - from <= 2 * 86400 ? "MM-dd HH:mm" : "yyyy-MM-dd");
    if (high - low < 1) {
      low -= 1;
      high += 1;
    }
    const double pad = (high - low) * 0.05;
    m_valueAxis->setRange(std::floor(low - pad), std::ceil(high + pad));
    m_valueAxis->applyNiceNumbers();
    m_chart->setTitle(m_points.empty() ? FromCp936(m_setup.emptyText) : QString());
    m_pointer->setText(QString());
  }

  /// The chart in the window's palette: its background, texts and grid, so a
  /// dark desktop theme gives a dark chart with light texts.
  void FollowPalette() {
    const QPalette pal = palette();
    const QColor base = pal.color(QPalette::Active, QPalette::Base);
    const QColor text = Readable(pal.color(QPalette::Active, QPalette::Text), base, 7.0);
    const QColor grid = Mix(text, base, 0.82);
    m_chart->setBackgroundBrush(base);
    m_chart->setBackgroundPen(Qt::NoPen);
    m_chart->setPlotAreaBackgroundVisible(false);
    m_chart->setTitleBrush(text);
    m_view->setBackgroundBrush(base);
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(m_timeAxis), static_cast<QAbstractAxis *>(m_valueAxis)}) {
      axis->setLabelsBrush(text);
      axis->setTitleBrush(text);
      axis->setLinePenColor(Mix(text, base, 0.6));
      axis->setGridLineColor(grid);
    }
    const QColor line = Readable(pal.color(QPalette::Active, QPalette::Highlight), base, 3.0);
    m_line->setPen(QPen(line, 2));
    m_marker->setColor(line);
    m_marker->setBorderColor(base);
  }

  void Resized() {
    const int pixels = int(m_chart->plotArea().width());
    if (pixels > 10 && std::abs(pixels - m_pixels) > 20)
      Reload();
  }

  void PointerAt(QPointF viewPos) {
    if (m_points.empty())
      return;
    const QPointF value = m_chart->mapToValue(m_view->mapToScene(viewPos.toPoint()), m_line);
    const auto t = std::int64_t(std::llround(value.x() / 1000.0));
    auto it =
        std::lower_bound(m_points.begin(), m_points.end(), t,
                         [](const ChartPoint &p, std::int64_t time) { return p.time < time; });
    if (it == m_points.end() || (it != m_points.begin() && t - (it - 1)->time < it->time - t))
      --it;
    m_marker->replace(QList<QPointF>{QPointF(double(it->time) * 1000.0, it->value)});
    const QString when = QDateTime::fromSecsSinceEpoch(it->time).toString("yyyy-MM-dd HH:mm:ss");
    m_pointer->setText(when + "    " + m_figure->currentText() + " " +
                       QLocale(QLocale::English).toString(qlonglong(std::llround(it->value))));
  }

protected:
  void changeEvent(QEvent *event) override {
    if (event->type() == QEvent::PaletteChange && m_chart != nullptr)
      FollowPalette();
    QWidget::changeEvent(event);
  }

private:
  static QColor Mix(const QColor &a, const QColor &b, double towardsB) {
    auto mix = [towardsB](int x, int y) { return int(std::lround(x + (y - x) * towardsB)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
  }

  ChartSetup m_setup;
  QComboBox *m_figure = nullptr;
  QChart *m_chart = nullptr;
  QLineSeries *m_line = nullptr;
  QScatterSeries *m_marker = nullptr;
  QDateTimeAxis *m_timeAxis = nullptr;
  QValueAxis *m_valueAxis = nullptr;
  PointerChartView *m_view = nullptr;
  QLabel *m_pointer = nullptr;
  std::vector<ChartPoint> m_points;
  int m_range = 0;
  int m_pixels = 0;
};

void PointerChartView::mouseMoveEvent(QMouseEvent *event) {
  m_owner->PointerAt(event->position());
  QChartView::mouseMoveEvent(event);
}

void PointerChartView::resizeEvent(QResizeEvent *event) {
  QChartView::resizeEvent(event);
  m_owner->Resized();
}

} // namespace

QWidget *OpenChartWindow(const WindowHost *owner, ChartSetup setup) {
  QWidget *parent = owner != nullptr ? owner->widget() : nullptr;
  if (parent != nullptr) {
    const QString key = FromCp936(setup.key);
    for (auto *window : parent->findChildren<QWidget *>("ChartWindow", Qt::FindDirectChildrenOnly))
      if (window->property("chartKey").toString() == key) {
        window->show();
        window->raise();
        window->activateWindow();
        return window;
      }
  }
  auto *window = new ChartWidget(parent, std::move(setup));
  window->show();
  return window;
}

} // namespace vexmoor::pack
