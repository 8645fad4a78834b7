/*
 * Builds the chart window and opens, raises, places and reloads it. OpenChartWindow() looks for a
 * visible window with the same key before it creates a ChartWidget, whose constructor makes the
 * controls, the chart and the view, colours them and loads the first points. From then on the
 * controls store the chosen mode or range in a member and call Reload(), the one way to new
 * points. Entries of m_shown and m_setup.series match by index, which also picks a series' colour.
 */
#include "pack/chart_window.h"

#include "pack/chart_scale.h"
#include "pack/chart_widget.h"
#include "pack/palette_colours.h"
#include "pack/widget_support.h"
#include "pack/window_host.h"

#include <QAreaSeries>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexmoor::pack {

namespace {

// The explicit length keeps a text with a zero byte in it whole.
QString FromUtf8(const std::string &text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A towardsB of 0 gives a and 1 gives b; black mixed 0.82 towards white gives 209 in each channel.
// Alpha is not carried over.
QColor Mix(const QColor &a, const QColor &b, double towardsB) {
  auto mix = [towardsB](int x, int y) { return int(std::lround(x + (y - x) * towardsB)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Over the owner's middle, whole on the owner's screen, frame included (known
// once the window is shown, hence placed again then).
void PlaceOver(QWidget *window, const QWidget *owner) {
  const QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                       window->geometry().top() - window->frameGeometry().top(),
                       window->frameGeometry().right() - window->geometry().right(),
                       window->frameGeometry().bottom() - window->geometry().bottom());
  // From here on place is the rectangle of the frame, so the margins are added now and taken off
  // again for resize(), which sizes the contents alone.
  QRect place(QPoint(0, 0), window->size().grownBy(frame));
  place.moveCenter(owner->frameGeometry().center());
  if (const QScreen *screen = owner->screen()) {
    const QRect room = screen->availableGeometry();
    // Being smaller than the room also keeps the upper bounds of the clamps below from falling
    // under their lower ones, which std::clamp does not allow. Resizing keeps the top left corner,
    // hence the second centring. In a room 1920 wide from 0, a frame 820 wide may start at 1100 at
    // most.
    place.setSize(place.size().boundedTo(room.size() * 0.9));
    place.moveCenter(owner->frameGeometry().center());
    place.moveLeft(std::clamp(place.left(), room.left(), room.right() + 1 - place.width()));
    place.moveTop(std::clamp(place.top(), room.top(), room.bottom() + 1 - place.height()));
  }
  window->resize(place.size().shrunkBy(frame));
  window->move(place.topLeft()); // move() places the frame
}

} // namespace

PointerChartView::PointerChartView(QChart *chart, ChartWidget *owner)
    : QChartView(chart), m_owner(owner) {
  // Without tracking, moves would be reported only while a mouse button is held down.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  setRenderHint(QPainter::Antialiasing);
}

void PointerChartView::mouseMoveEvent(QMouseEvent *event) {
  m_owner->PointerAt(event->position());
  QChartView::mouseMoveEvent(event);
}

void PointerChartView::resizeEvent(QResizeEvent *event) {
  // The base class fits the chart to the new size first, so that Resized() finds it there.
  QChartView::resizeEvent(event);
  m_owner->Resized();
}

ChartWidget::ChartWidget(QWidget *parent, ChartSetup setup)
    : QWidget(parent, Qt::Window), m_setup(std::move(setup)) {
  // A setup with a single source becomes one unnamed series, so the rest of the class deals with
  // series alone. It gets neither a legend nor the log and relative buttons, which need two.
  if (m_setup.series.empty() && m_setup.points)
    m_setup.series.push_back({{}, m_setup.points, {}});
  setObjectName("ChartWindow");
  // OpenChartWindow() compares this property to find the window of a key.
  setProperty("chartKey", FromUtf8(m_setup.key));
  // Closing deletes the window, so a pointer to it must not be kept beyond that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(FromUtf8(m_setup.caption));
  setFont(MakeFont({}));
  resize(820, 480);

  auto *top = new QHBoxLayout;
  m_figure = new QComboBox(this);
  m_figure->setObjectName("ChartFigure");
  for (const std::string &name : m_setup.figures)
    m_figure->addItem(FromUtf8(name));
  top->addWidget(m_figure);
  const bool anyIncrements = std::any_of(m_setup.series.begin(), m_setup.series.end(),
                                         [](const ChartSeries &s) { return bool(s.increments); });
  if (anyIncrements && !m_setup.incrementsText.empty()) {
    auto *modes = new QButtonGroup(this);
    m_totals = new QPushButton(FromUtf8(m_setup.totalsText), this);
    m_totals->setObjectName("ChartTotals");
    m_increments = new QPushButton(FromUtf8(m_setup.incrementsText), this);
    m_increments->setObjectName("ChartIncrements");
    for (QPushButton *button : {m_totals, m_increments}) {
      button->setCheckable(true);
      modes->addButton(button);
      top->addWidget(button);
    }
    m_totals->setChecked(true);
    // This one signal serves both buttons: the group is exclusive, so pressing the totals button
    // unchecks this one, and the slot runs with on false.
    connect(m_increments, &QPushButton::toggled, this, [this](bool on) {
      m_barMode = on;
      Reload();
    });
  }
  AddValueModes(top);
  top->addStretch(1);
  auto *group = new QButtonGroup(this);
  group->setExclusive(true);
  for (std::size_t i = 0; i < m_setup.ranges.size(); ++i) {
    auto *button = new QPushButton(FromUtf8(m_setup.ranges[i].first), this);
    button->setObjectName(QStringLiteral("ChartRange%1").arg(i + 1));
    button->setCheckable(true);
    button->setChecked(i == 0);
    // The button's id is its index in m_setup.ranges, which idClicked later stores in m_range. The
    // first button starts checked to match m_range's initial 0.
    group->addButton(button, int(i));
    top->addWidget(button);
  }

  // The view needs the chart, and FollowPalette() needs both, so the order of these steps matters.
  BuildChart();
  m_view = new PointerChartView(m_chart, this);
  m_view->setObjectName("ChartView");
  m_pointer = new QLabel(this);
  m_pointer->setObjectName("ChartPointer");
  // Holds room for a line of text while the label is empty, so that the chart above keeps its
  // height when the readout appears.
  m_pointer->setMinimumHeight(m_pointer->fontMetrics().height() + 4);
  // Names containing markup are shown as they were written.
  m_pointer->setTextFormat(Qt::PlainText);

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_view, 1);
  layout->addWidget(m_pointer);

  FollowPalette();
  // Connected after the box is filled: adding the first item changes the current index, and
  // Reload() would then run before the chart and the view exist.
  connect(m_figure, &QComboBox::currentIndexChanged, this, [this] { Reload(); });
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    m_range = id;
    Reload();
  });
  Reload();
}

void ChartWidget::AddValueModes(QLayout *top) {
  // When the modes are not offered, m_log and m_relative stay null and m_valueMode stays kLinear.
  if (m_setup.series.size() < 2 || m_setup.logText.empty() || m_setup.relativeText.empty())
    return;
  m_log = new QPushButton(FromUtf8(m_setup.logText), this);
  m_log->setObjectName("ChartLog");
  m_relative = new QPushButton(FromUtf8(m_setup.relativeText), this);
  m_relative->setObjectName("ChartRelative");
  // One of the two or neither: a second click on the one shown goes back to the figures.
  for (QPushButton *button : {m_log, m_relative}) {
    button->setCheckable(true);
    top->addWidget(button);
    connect(button, &QPushButton::toggled, this, [this, button](bool on) {
      QPushButton *other = button == m_log ? m_relative : m_log;
      if (on && other->isChecked()) {
        // Unchecking the other button with its signals on would run this slot again inside itself
        // and load the points twice. Going from log to relative thus unchecks m_log quietly, sets
        // kRelative from the two buttons' states and reloads once.
        const QSignalBlocker quiet(other);
        other->setChecked(false);
      }
      m_valueMode = m_log->isChecked()        ? ChartValueMode::kLog
                    : m_relative->isChecked() ? ChartValueMode::kRelative
                                              : ChartValueMode::kLinear;
      Reload();
    });
  }
}

void ChartWidget::BuildChart() {
  m_chart = new QChart;
  m_timeAxis = new QDateTimeAxis;
  m_timeAxis->setTickCount(5);
  m_valueAxis = new QCategoryAxis;
  m_valueAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
  m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
  // The lines first, in the order given: series(0) is the first line.
  for (const ChartSeries &series : m_setup.series) {
    auto *line = new QLineSeries;
    line->setName(FromUtf8(series.name));
    m_shown.push_back({line, nullptr, {}});
  }
  for (Shown &shown : m_shown) {
    // The two edge lines are not added to the chart themselves; as children of the area they are
    // deleted with it. The bars start hidden because the window opens on the totals.
    shown.bars = new QAreaSeries(new QLineSeries, new QLineSeries);
    shown.bars->upperSeries()->setParent(shown.bars);
    shown.bars->lowerSeries()->setParent(shown.bars);
    shown.bars->setName(shown.line->name());
    shown.bars->setVisible(false);
  }
  m_marker = new QScatterSeries;
  m_marker->setMarkerSize(9);
  // The chart's series come in the order lines, bars, marker: with three lines, series(3) is the
  // first one's bars.
  std::vector<QAbstractSeries *> all;
  for (const Shown &shown : m_shown)
    all.push_back(shown.line);
  for (const Shown &shown : m_shown)
    all.push_back(shown.bars);
  all.push_back(m_marker);
  for (QAbstractSeries *series : all) {
    // A series can be attached to an axis only once both belong to the chart, so the axes were
    // added above and the series is added before it is attached.
    m_chart->addSeries(series);
    series->attachAxis(m_timeAxis);
    series->attachAxis(m_valueAxis);
  }
  m_chart->legend()->setVisible(m_shown.size() > 1);
  m_chart->legend()->setAlignment(Qt::AlignBottom);
}

// To be called after lines and bars have been shown or hidden, since it copies their visibility to
// the legend's entries.
void ChartWidget::ShowLegend() {
  // Qt shows a series' entry again whenever the series is shown: one entry a
  // series, of its lines or of its bars, and none for the marker.
  for (QLegendMarker *marker : m_chart->legend()->markers())
    marker->setVisible(marker->series() != m_marker && marker->series()->isVisible());
}

void ChartWidget::FollowPalette() {
  // The Active colours are used throughout, so the chart does not change when the window loses the
  // focus. Grid and axis lines are the text colour faded towards the base, the grid more strongly.
  const QPalette pal = palette();
  const QColor base = pal.color(QPalette::Active, QPalette::Base);
  const QColor text = Readable(pal.color(QPalette::Active, QPalette::Text), base, 7.0);
  const QColor grid = Mix(text, base, 0.82);
  m_chart->setBackgroundBrush(base);
  m_chart->setBackgroundPen(Qt::NoPen);
  m_chart->setPlotAreaBackgroundVisible(false);
  m_chart->setTitleBrush(text);
  m_chart->legend()->setLabelColor(text);
  m_view->setBackgroundBrush(base);
  for (QAbstractAxis *axis :
       {static_cast<QAbstractAxis *>(m_timeAxis), static_cast<QAbstractAxis *>(m_valueAxis)}) {
    axis->setLabelsBrush(text);
    axis->setTitleBrush(text);
    axis->setLinePenColor(Mix(text, base, 0.6));
    axis->setGridLineColor(grid);
  }
  for (std::size_t i = 0; i < m_shown.size(); ++i) {
    // Line and bars share a colour, so a series stays recognisable when the mode changes.
    const QColor colour = SeriesColour(pal, int(i));
    m_shown[i].line->setPen(QPen(colour, 2));
    m_shown[i].bars->setPen(QPen(colour, 1));
    m_shown[i].bars->setBrush(colour);
  }
  const QColor first = SeriesColour(pal, 0);
  m_marker->setColor(first);
  m_marker->setBorderColor(base);
}

void ChartWidget::keyPressEvent(QKeyEvent *event) {
  // As a dialog does: its controls leave Escape to the window.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ChartWidget::changeEvent(QEvent *event) {
  // A palette change can arrive before BuildChart() has run, when there is nothing to colour yet.
  if (event->type() == QEvent::PaletteChange && m_chart != nullptr)
    FollowPalette();
  QWidget::changeEvent(event);
}

int ReloadChartWindows(const WindowHost *owner) {
  // An owner that is null or has no widget counts no windows. Hidden ones are skipped below, as a
  // closed window may still be waiting for its deletion.
  QWidget *parent = owner != nullptr ? owner->widget() : nullptr;
  if (parent == nullptr)
    return 0;
  int reloaded = 0;
  for (auto *window :
       parent->findChildren<ChartWidget *>("ChartWindow", Qt::FindDirectChildrenOnly))
    if (window->isVisible()) {
      window->Reload();
      ++reloaded;
    }
  return reloaded;
}

// When a window with the same key is raised, it keeps its own setup and the one passed in is
// dropped. Without a parent there is nothing to search, so each call makes a new window and leaves
// its place to the system.
QWidget *OpenChartWindow(const WindowHost *owner, ChartSetup setup) {
  QWidget *parent = owner != nullptr ? owner->widget() : nullptr;
  if (parent != nullptr) {
    const QString key = FromUtf8(setup.key);
    for (auto *window : parent->findChildren<QWidget *>("ChartWindow", Qt::FindDirectChildrenOnly))
      // A closed one is on its way out (deleted on close): it is not raised again.
      if (window->isVisible() && window->property("chartKey").toString() == key) {
        window->show();
        window->raise();
        window->activateWindow();
        return window;
      }
  }
  auto *window = new ChartWidget(parent, std::move(setup));
  // The owner's widget may be nested in another. PlaceOver() needs its top-level window, whose
  // geometry is in screen coordinates rather than relative to a parent.
  if (parent != nullptr)
    PlaceOver(window, parent->window());
  window->show();
  if (parent != nullptr)
    PlaceOver(window, parent->window());
  return window;
}

} // namespace vexmoor::pack
