/*
 * Runs DesktopNotifier against a D-Bus session bus and checks what leaves it and what comes back.
 * The fixture exports the bus address first; a test that needs a service then puts a
 * NotificationRecorder on that bus, and the notifier is built last. The recorder keeps the
 * notifications it receives and can send clicks and closes back, which is how the callback tests
 * drive the notifier. The final suite has no bus fixture and points the environment at no usable
 * bus instead.
 */
#include "pack/desktop_notifier.h"

#include "support/notification_recorder.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"

#include <QDBusConnection>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vexmoor::pack {
namespace {

using testing::NotificationRecorder;
using testing::RecordedNotification;
using testing::SessionBus;

// The texts all differ, so a field sent in another's place fails a comparison in the first test.
DesktopNotifier::Identity TestIdentity() {
  return {.appName = QStringLiteral("Notifier Test"),
          .iconName = QStringLiteral("dialog-information"),
          .actionLabel = QStringLiteral("Show"),
          .desktopEntry = QStringLiteral("notifier-test"),
          .expireTimeoutMs = 8000};
}

// Each test runs in a process of its own, so the session bus Qt caches on
// first use is the one the test set.
class DesktopNotifierTest : public ::testing::Test {
protected:
  // The address has to be in the environment before a test body builds its recorder or notifier. A
  // failed assertion here also keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(m_bus.available()) << "dbus-daemon did not start";
    m_bus.ExportToEnvironment();
  }

  // As a fixture member it outlives the recorder and notifier, which are locals of the test
  // bodies.
  SessionBus m_bus;
};

TEST_F(DesktopNotifierTest, NotifyReachesTheServiceWithTheCallersTexts) {
  NotificationRecorder recorder(m_bus);
  ASSERT_TRUE(recorder.available());
  DesktopNotifier notifier(TestIdentity());

  // The callback does nothing, but passing one is what makes the notifier offer the action checked
  // below. The summary holds a two-byte and a three-byte UTF-8 character, so a lossy text
  // conversion would show.
  EXPECT_TRUE(notifier.Notify(QStringLiteral("Milestone \u00e9 \u4e07"), QStringLiteral("line one"),
                              [] {}));
  // Notify can return before the service has the call, so wait first; at(0) would throw on an
  // empty list.
  ASSERT_TRUE(recorder.WaitForNotifications(1));
  const RecordedNotification call = recorder.Notifications().at(0);
  EXPECT_EQ(call.appName, "Notifier Test");
  // In the notification protocol, 0 asks for a new notification rather than replacing one on
  // screen.
  EXPECT_EQ(call.replacesId, 0u);
  EXPECT_EQ(call.appIcon, "dialog-information");
  EXPECT_EQ(call.summary, "Milestone \u00e9 \u4e07");
  EXPECT_EQ(call.body, "line one");
  // The protocol sends actions as a flat list of key and label pairs; the key "default" stands for
  // a click on the notification itself.
  EXPECT_EQ(call.actions, (std::vector<std::string>{"default", "Show"}));
  EXPECT_EQ(call.hints.at("desktop-entry"), "notifier-test");
  EXPECT_EQ(call.expireTimeout, 8000);
}

TEST_F(DesktopNotifierTest, WithoutACallbackNothingIsOfferedToClick) {
  NotificationRecorder recorder(m_bus);
  ASSERT_TRUE(recorder.available());
  DesktopNotifier notifier(TestIdentity());

  EXPECT_TRUE(notifier.Notify(QStringLiteral("s"), QStringLiteral("b"), {}));
  ASSERT_TRUE(recorder.WaitForNotifications(1));
  EXPECT_TRUE(recorder.Notifications().at(0).actions.empty());
}

// What the service does with the first notification, and how often its
// callback runs.
struct ServiceEvents {
  const char *name;
  std::vector<std::pair<char, std::string>> events; // 'i': ActionInvoked(key), 'c': closed
  // At most 1, even for two clicks: the first click uses the callback up.
  int expectedRuns;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
  // struct's raw bytes.
  friend void PrintTo(const ServiceEvents &events, std::ostream *out) { *out << events.name; }
};

class NotifierClicks : public DesktopNotifierTest,
                       public ::testing::WithParamInterface<ServiceEvents> {};

// Events go to the first notification, while the second serves as a marker that they have been
// handled. For ClickTwice, two "default" actions are sent for the first id, then one for the
// second, and runs must be 1.
TEST_P(NotifierClicks, CallbackRunsOnlyForAClickBeforeTheClose) {
  NotificationRecorder recorder(m_bus);
  ASSERT_TRUE(recorder.available());
  DesktopNotifier notifier(TestIdentity());
  int runs = 0;
  bool sentinel = false;
  ASSERT_TRUE(notifier.Notify(QStringLiteral("first"), QStringLiteral("b"), [&] { ++runs; }));
  ASSERT_TRUE(
      notifier.Notify(QStringLiteral("second"), QStringLiteral("b"), [&] { sentinel = true; }));
  ASSERT_TRUE(recorder.WaitForNotifications(2));
  // The recorder lists calls in the order they came, so index 0 is the one sent first.
  const unsigned first = recorder.Notifications().at(0).id;
  const unsigned second = recorder.Notifications().at(1).id;

  for (const auto &[kind, key] : GetParam().events)
    ASSERT_TRUE(kind == 'i' ? recorder.InvokeAction(first, key) : recorder.Close(first));
  // Signals of one sender arrive in order: once the second's click is seen,
  // every event of the first has been handled.
  ASSERT_TRUE(recorder.InvokeAction(second));
  QTRY_VERIFY_WITH_TIMEOUT(sentinel, 30000);
  // Compared only after the marker, so an expected 0 means the events were ignored, not that they
  // are still on their way.
  EXPECT_EQ(runs, GetParam().expectedRuns);
}

// The last argument turns each name into a test name suffix, such as
// Events/NotifierClicks.CallbackRunsOnlyForAClickBeforeTheClose/ClickTwice. GoogleTest needs these
// suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(
    Events, NotifierClicks,
    ::testing::Values(ServiceEvents{"Click", {{'i', "default"}}, 1},
                      ServiceEvents{"ClickTwice", {{'i', "default"}, {'i', "default"}}, 1},
                      ServiceEvents{"ClickThenClose", {{'i', "default"}, {'c', ""}}, 1},
                      ServiceEvents{"CloseThenClick", {{'c', ""}, {'i', "default"}}, 0},
                      ServiceEvents{"OtherAction", {{'i', "other"}}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DesktopNotifierTest, ClickFromTheServiceItselfRunsTheCallbackOnce) {
  // In this mode the click comes from the recorder on its own, so the test neither waits for an id
  // nor calls InvokeAction.
  NotificationRecorder recorder(m_bus, NotificationRecorder::Answer::ClickEach);
  ASSERT_TRUE(recorder.available());
  DesktopNotifier notifier(TestIdentity());
  int runs = 0;
  ASSERT_TRUE(notifier.Notify(QStringLiteral("s"), QStringLiteral("b"), [&] { ++runs; }));
  QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 30000);
}

TEST_F(DesktopNotifierTest, ServiceThatNeverAnswersDoesNotHoldTheCaller) {
  NotificationRecorder recorder(m_bus, NotificationRecorder::Answer::Never);
  ASSERT_TRUE(recorder.available());
  DesktopNotifier notifier(TestIdentity());
  // Awaiting the answer here would block until a time-out and give false.
  EXPECT_TRUE(notifier.Notify(QStringLiteral("s"), QStringLiteral("b"), [] {}));
  EXPECT_TRUE(recorder.WaitForNotifications(1));
}

// The fixture's bus is running here, but no recorder is made, so nobody offers the notification
// service on it.
TEST_F(DesktopNotifierTest, NoServiceOnTheBusGivesFalse) {
  DesktopNotifier notifier(TestIdentity());
  EXPECT_FALSE(notifier.ServiceAvailable());
  EXPECT_FALSE(notifier.Notify(QStringLiteral("s"), QStringLiteral("b"), [] {}));
}

TEST_F(DesktopNotifierTest, ServiceThatLeavesIsNoLongerCalled) {
  // Held by pointer so that the service can go away in mid-test while the bus and the notifier
  // stay.
  auto recorder = std::make_unique<NotificationRecorder>(m_bus);
  ASSERT_TRUE(recorder->available());
  DesktopNotifier notifier(TestIdentity());
  // Shows that the notifier did reach the service, so the false at the end comes from the service
  // leaving.
  ASSERT_TRUE(notifier.Notify(QStringLiteral("s"), QStringLiteral("b"), [] {}));
  ASSERT_TRUE(recorder->WaitForNotifications(1));
  recorder.reset();
  QTRY_VERIFY_WITH_TIMEOUT(!notifier.ServiceAvailable(), 30000);
  EXPECT_FALSE(notifier.Notify(QStringLiteral("s"), QStringLiteral("b"), [] {}));
}

// No bus at all: an address that leads nowhere, or none and no user bus to
// fall back on.
struct NoBus {
  const char *name;
  // True removes the address altogether; false sets one whose socket does not exist.
  bool unset;
  friend void PrintTo(const NoBus &bus, std::ostream *out) { *out << bus.name; }
};

// Not derived from DesktopNotifierTest, whose SetUp would start a bus and export its address.
class NotifierWithoutBus : public ::testing::TestWithParam<NoBus> {};

TEST_P(NotifierWithoutBus, GivesFalse) {
  testing::TempDir dir;
  if (GetParam().unset) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // libdbus then looks for $XDG_RUNTIME_DIR/bus, and starts a bus for the
    // X display if there is one.
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    unsetenv("DISPLAY");
  } else {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.File("no-bus")).c_str(), 1);
  }
  // Built after the environment is changed, because Qt connects to the session bus on first use
  // and then keeps that connection.
  DesktopNotifier notifier(TestIdentity());
  EXPECT_FALSE(notifier.ServiceAvailable());
  EXPECT_FALSE(notifier.Notify(QStringLiteral("s"), QStringLiteral("b"), [] {}));
}

INSTANTIATE_TEST_SUITE_P(Buses, NotifierWithoutBus,
                         ::testing::Values(NoBus{"AddressLeadsNowhere", false},
                                           NoBus{"NoAddress", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vexmoor::pack
