/*
 * Runs the recorder program as a child on the given bus and reads its calls back from the log
 * file. The constructor waits for the child's "ready" line; after that, Notifications parses the
 * whole log anew at each call, and WaitForNotifications repeats this until enough entries are
 * there. InvokeAction and Close go the other way, through Control, which has dbus-send call the
 * recorder's /Recorder object.
 */
#include "support/notification_recorder.h"

#include "support/x_server.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

namespace vexmoor::testing {

std::vector<RecordedNotification> ReadNotificationLog(const std::string &path) {
  std::vector<RecordedNotification> calls;
  std::istringstream lines(ReadBytes(path));
  // If the log holds one full line and half of a second, the second getline reaches the end of the
  // text and sets eof, so one call is returned and the other is left for a later read.
  for (std::string line; std::getline(lines, line);) {
    if (lines.eof())
      break; // no newline yet: still being written
    const QJsonObject entry = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    RecordedNotification call;
    call.id = static_cast<unsigned>(entry.value("id").toInteger());
    call.appName = entry.value("app_name").toString().toStdString();
    call.replacesId = static_cast<unsigned>(entry.value("replaces_id").toInteger());
    call.appIcon = entry.value("app_icon").toString().toStdString();
    call.summary = entry.value("summary").toString().toStdString();
    call.body = entry.value("body").toString().toStdString();
    for (const QJsonValue &action : entry.value("actions").toArray())
      call.actions.push_back(action.toString().toStdString());
    const QJsonObject hints = entry.value("hints").toObject();
    // A QJsonDocument holds an array or an object, so a hint that is no string is wrapped in an
    // array first: the number 1 is stored as "[1]", the string "x" as plain x.
    for (auto it = hints.begin(); it != hints.end(); ++it) {
      call.hints[it.key().toStdString()] =
          it.value().isString()
              ? it.value().toString().toStdString()
              : QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact).toStdString();
    }
    call.expireTimeout = entry.value("expire_timeout").toInt();
    calls.push_back(std::move(call));
  }
  return calls;
}

// m_log is built from m_dir, so m_dir must stay declared before it. Without a bus no child is
// started and m_process stays null.
NotificationRecorder::NotificationRecorder(const SessionBus &bus, Answer answer)
    : m_address(bus.address()), m_log(m_dir.File("notifications.jsonl")) {
  if (!bus.available())
    return;
  std::vector<std::string> argv{VEXMOOR_NOTIFICATION_RECORDER, "--log", m_log};
  if (answer == Answer::ClickEach)
    argv.push_back("--click");
  else if (answer == Answer::Never)
    argv.push_back("--hold");
  m_process = std::make_unique<ChildProcess>(
      argv, std::map<std::string, std::optional<std::string>>{
                {"DBUS_SESSION_BUS_ADDRESS", m_address}, {"QT_QPA_PLATFORM", std::nullopt}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // The recorder prints this line once it owns the service's name, so a call sent from now on
    // reaches it. If it does not come within 30 s, m_ready stays false.
    if (m_process->OutputSoFar().find("ready\n") != std::string::npos) {
      m_ready = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

NotificationRecorder::~NotificationRecorder() {
  if (m_process) {
    // The recorder may end by itself on SIGTERM; Wait turns to SIGKILL after 10 s.
    m_process->Kill(SIGTERM);
    m_process->Wait(std::chrono::seconds(10));
  }
}

bool NotificationRecorder::WaitForNotifications(size_t count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The log is read before the clock is checked, so a timeout of 0 still gets one look.
  while (Notifications().size() < count) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool NotificationRecorder::InvokeAction(unsigned id, const std::string &key) const {
  // dbus-send takes each argument as type:value, and the types must match the slot's: id 3 goes as
  // "uint32:3".
  return Control({"org.vexmoor.NotificationRecorder.InvokeAction", "uint32:" + std::to_string(id),
                  "string:" + key});
}

bool NotificationRecorder::Close(unsigned id, unsigned reason) const {
  return Control({"org.vexmoor.NotificationRecorder.Close", "uint32:" + std::to_string(id),
                  "uint32:" + std::to_string(reason)});
}

bool NotificationRecorder::Control(const std::vector<std::string> &args) const {
  // --print-reply waits for the answer, which the recorder sends after the signal.
  std::vector<std::string> argv{FindProgram("dbus-send"), "--session", "--print-reply",
                                "--dest=org.freedesktop.Notifications", "/Recorder"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess send(argv, {{"DBUS_SESSION_BUS_ADDRESS", m_address}});
  const ChildProcess::Result result = send.Wait(std::chrono::seconds(30));
  // A dbus-send killed at the deadline has exited false and counts as a failure.
  return result.exited && result.exitCode == 0;
}

} // namespace vexmoor::testing
