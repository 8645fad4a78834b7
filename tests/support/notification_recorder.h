#pragma once

#include "support/child_process.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexmoor::testing {

/// One Notify call as the recorder saw it (texts in UTF-8).
struct RecordedNotification {
  unsigned id = 0; ///< what the recorder answered (1, 2, ... in order)
  std::string appName;
  unsigned replacesId = 0;
  std::string appIcon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;         ///< key, label, key, label, ...
  std::map<std::string, std::string> hints; ///< string hints; others as their JSON text
  int expireTimeout = 0;
};

/// Reads a recorder's log: one JSON object a line, an unfinished last line
/// left out. Empty when the file is missing.
std::vector<RecordedNotification> ReadNotificationLog(const std::string &path);

/// The notification service of a test: vexmoor-notification-recorder run on
/// a private bus, writing each Notify call to a log in a temporary directory.
/// A program under test started with DBUS_SESSION_BUS_ADDRESS=bus.address()
/// sends its notifications here.
class NotificationRecorder {
public:
  enum class Answer {
    Normally,  ///< answers each call with its id
    ClickEach, ///< answers, then clicks the notification and closes it, as a person would
    Never,     ///< records the call and never answers, as a wedged service does
  };

  /// Starts the recorder and waits until it owns the service's name.
  explicit NotificationRecorder(const SessionBus &bus, Answer answer = Answer::Normally);
  ~NotificationRecorder();
  NotificationRecorder(const NotificationRecorder &) = delete;
  NotificationRecorder &operator=(const NotificationRecorder &) = delete;

  bool available() const { return m_ready; }
  const std::string &logPath() const { return m_log; }

  /// The calls so far.
  std::vector<RecordedNotification> Notifications() const { return ReadNotificationLog(m_log); }

  /// Waits until at least `count` calls have arrived; false at the deadline.
  bool WaitForNotifications(size_t count, int timeoutMs = 30000) const;

  /// The service emits ActionInvoked(id, key), as a click does. By the time
  /// this returns, the signal is on the bus. False if dbus-send failed.
  bool InvokeAction(unsigned id, const std::string &key = "default") const;

  /// The service emits NotificationClosed(id, reason) (2: dismissed by the user).
  bool Close(unsigned id, unsigned reason = 2) const;

private:
  bool Control(const std::vector<std::string> &args) const;

  std::string m_address;
  TempDir m_dir;
  std::string m_log;
  std::unique_ptr<ChildProcess> m_process;
  bool m_ready = false;
};

} // namespace vexmoor::testing
