// A stored place and size at any value: the window opens on a screen, no
// larger than its available area; a rectangle no window can have is ignored.

#include "pack_window.h"

#include <QBuffer>
#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>

#include <climits>
#include <optional>

namespace vexmoor::pack::testing {
namespace {

// Qt's own geometry bytes holding `left, top, right, bottom` as both the
// frame and the normal rectangle: a real widget's bytes with its rectangle
// written over, so that values no QRect arithmetic gives can be stored.
std::string GeometryBytes(qint32 left, qint32 top, qint32 right, qint32 bottom) {
  QWidget source;
  const QRect known(1357, 1246, 777, 555);
  source.setGeometry(known);
  QByteArray bytes = source.saveGeometry();
  auto encoded = [](std::initializer_list<qint32> values) {
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    for (qint32 value : values)
      stream << value;
    return out;
  };
  const QByteArray from = encoded({known.left(), known.top(), known.right(), known.bottom()});
  const QByteArray to = encoded({left, top, right, bottom});
  EXPECT_GE(bytes.count(from), 2) << "the frame and normal rectangles at least";
  bytes.replace(from, to);
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

class WindowGeometryTest : public PackWindowTest {
protected:
  bool ShowWindow() const override { return false; }
};

TEST_F(WindowGeometryTest, AStoredRectangleIsFittedToTheScreenOrIgnored) {
  host.Destroy();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_GE(area.width(), 400);
  ASSERT_GE(area.height(), 300);
  struct Case {
    const char *name;
    qint32 left, top, right, bottom;
    std::optional<QRect> expected; // nullopt: ignored, the first place kept
  };
  const int l = area.left(), t = area.top();
  const Case cases[] = {
      {"inside", l + 10, t + 20, l + 10 + 349, t + 20 + 249, QRect(l + 10, t + 20, 350, 250)},
      {"100 000 x 100 000", 0, 0, 99'999, 99'999, area},
      {"beyond the right and the bottom", area.right() + 5000, area.bottom() + 5000,
       area.right() + 5349, area.bottom() + 5249,
       QRect(area.right() - 349, area.bottom() - 249, 350, 250)},
      {"before the left and the top", -20'000, -20'000, -20'000 + 349, -20'000 + 249,
       QRect(l, t, 350, 250)},
      {"wider than the screen", l + 50, t + 50, l + 50 + 3 * area.width(), t + 50 + 249,
       QRect(l, t + 50, area.width(), 250)},
      {"at the integer limits", INT_MIN, INT_MIN, INT_MAX, INT_MAX, std::nullopt},
      {"a corner at the limits", INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX,
       QRect(area.right() - 299, area.bottom() - 199, 300, 200)},
      {"right before left", 500, 500, 100, 100, std::nullopt},
      {"beyond the largest widget", 0, 0, QWIDGETSIZE_MAX, 10, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    host.Destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host.Create("Vexmoor", 300, 200);
    host.SetResizable(300, 200);
    QWidget *window = host.widget();
    const QRect first = window->geometry();
    EXPECT_EQ(host.RestoreGeometry(GeometryBytes(c.left, c.top, c.right, c.bottom)),
              c.expected.has_value());
    EXPECT_EQ(window->geometry(), c.expected.value_or(first));
    EXPECT_FALSE(window->isMaximized());
  }
  // Shown with the opening effect, the largest one is the screen's size.
  host.Destroy();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  host.Create("Vexmoor", 300, 200);
  host.SetResizable(300, 200);
  ASSERT_TRUE(host.RestoreGeometry(GeometryBytes(0, 0, 99'999, 99'999)));
  host.Show(kEffectZoomFade);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.widget()));
  EXPECT_TRUE(area.contains(host.widget()->geometry())) << "on the screen, whole";
}

} // namespace
} // namespace vexmoor::pack::testing
