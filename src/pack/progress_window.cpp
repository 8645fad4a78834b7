/*
 * Shows a small progress window only if a task outlasts a delay. Start arms a one-shot timer whose
 * timeout runs Appear, which builds the widgets and hands them to Update. The setters store text
 * and numbers in members first and then call Update, which does nothing until the window exists,
 * so values set during the delay are there when it appears. Update finds the labels and the bar by
 * object name, so those names must match the ones Appear gives. Close ends either stage.
 */
#include "pack/progress_window.h"

#include "pack/application.h"
#include "pack/widget_support.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace vexmoor::pack {

ProgressWindow::~ProgressWindow() { Close(); }

void ProgressWindow::Start(int delayMs) {
  Close();
  m_delay = new QTimer;
  m_delay->setSingleShot(true);
  // The timer is also the connection's context object, so deleting it in Close drops the
  // connection and Appear cannot run afterwards.
  QObject::connect(m_delay, &QTimer::timeout, m_delay, [this] { Appear(); });
  m_delay->start(delayMs);
}

void ProgressWindow::SetProgress(std::string_view text, int done, int total) {
  m_text.assign(text);
  m_done = done;
  m_total = total;
  Update();
}

void ProgressWindow::SetProblem(std::string_view text) {
  if (m_problem == text)
    return;
  m_problem.assign(text);
  Update();
  // The problem line takes no room while hidden, so the window is resized when it comes, goes or
  // changes length.
  if (m_window != nullptr)
    m_window->adjustSize();
}

void ProgressWindow::Close() {
  // Both are QPointers: they turn null once their object is deleted, and deleting null does
  // nothing, so Close may be called at any stage and repeatedly.
  delete m_delay.data();
  delete m_window.data();
}

void ProgressWindow::Appear() {
  // This runs inside the timer's own timeout signal, so the timer must not be deleted on the spot.
  m_delay->deleteLater();
  auto *window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window->setObjectName(QStringLiteral("ProgressWindow"));
  const ApplicationIdentity &identity = CurrentApplicationIdentity();
  window->setWindowTitle(FromCp936(identity.name));
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  window->setStyleSheet(QStringLiteral("#ProgressWindow { background: white; border: 1px solid "
                                       "rgb(70, 110, 160); }"));
  auto *row = new QHBoxLayout(window);
  row->setContentsMargins(14, 12, 16, 12);
  row->setSpacing(12);
  auto *logo = new QLabel(window);
  logo->setObjectName(QStringLiteral("ProgressLogo"));
  logo->setFixedSize(48, 48);
  logo->setScaledContents(true);
  if (!identity.logoImage.empty()) {
    auto *movie = new QMovie(QString::fromUtf8(identity.logoImage), {}, logo);
    logo->setMovie(movie);
    movie->start();
  }
  row->addWidget(logo);
  auto *column = new QVBoxLayout;
  auto *text = new QLabel(window);
  text->setObjectName(QStringLiteral("ProgressText"));
  text->setTextFormat(Qt::PlainText);
  text->setFont(MakeFont({"", 14}));
  column->addWidget(text);
  auto *problem = new QLabel(window);
  problem->setObjectName(QStringLiteral("ProgressProblem"));
  problem->setTextFormat(Qt::PlainText);
  problem->setFont(MakeFont({"", 13}));
  // Dark red on the window's white: a failure, not progress.
  problem->setStyleSheet(QStringLiteral("color: rgb(170, 20, 20);"));
  problem->hide();
  column->addWidget(problem);
  auto *bar = new QProgressBar(window);
  bar->setObjectName(QStringLiteral("ProgressBar"));
  bar->setTextVisible(false);
  bar->setFixedSize(220, 12);
  column->addWidget(bar);
  row->addLayout(column);
  if (m_onButton) {
    auto *button = new QPushButton(FromCp936(m_buttonText), window);
    button->setObjectName(QStringLiteral("ProgressButton"));
    // Queued: the handler may close this window.
    QObject::connect(button, &QPushButton::clicked, button, [this] {
      // With the window as context, a queued call still waiting when the window is deleted is
      // dropped.
      QMetaObject::invokeMethod(
          m_window,
          [this] {
            if (m_onButton)
              m_onButton();
          },
          Qt::QueuedConnection);
    });
    row->addWidget(button);
  }
  // Update returns early while m_window is null, so it is set first; the texts must then be in
  // place before adjustSize, and the size known before centring.
  m_window = window;
  Update();
  window->adjustSize();
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    window->move(screen->availableGeometry().center() - window->rect().center());
  window->show();
}

void ProgressWindow::Update() {
  if (m_window == nullptr)
    return;
  if (auto *text = m_window->findChild<QLabel *>(QStringLiteral("ProgressText")))
    text->setText(FromCp936(m_text));
  if (auto *problem = m_window->findChild<QLabel *>(QStringLiteral("ProgressProblem"))) {
    problem->setText(FromCp936(m_problem));
    problem->setVisible(!m_problem.empty());
  }
  if (auto *bar = m_window->findChild<QProgressBar *>(QStringLiteral("ProgressBar"))) {
    // A range of 0 to 0 would turn the bar into Qt's busy indicator, so the maximum is at least 1.
    // A value outside the range is clamped: 7 of 5 shows as 5, and 3 of 0 as 1 of 1.
    bar->setRange(0, std::max(m_total, 1));
    bar->setValue(std::clamp(m_done, 0, std::max(m_total, 1)));
  }
}

} // namespace vexmoor::pack
