#include "app/single_instance.h"

#include "platform/single_instance.h"
#include "platform/terminal_text.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace vexmoor {

namespace {

constexpr char kRequest[] = "activate\n";
constexpr char kAnswer[] = "ok\n";

// Asks the running instance to come forward; true when it answered.
bool AskToComeForward(const QString &socketPath, const QDeadlineTimer &deadline) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
    return false;
  socket.write(kRequest);
  if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
    return false;
  QByteArray answer;
  while (!answer.contains('\n') && !deadline.hasExpired() &&
         socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
    answer += socket.readAll();
  return answer == kAnswer;
}

} // namespace

SingleInstance::Result SingleInstance::Claim(const std::string &listPath,
                                             std::chrono::milliseconds wait) {
  Result result;
  const std::string base = InstanceBasePath(listPath);
  if (base.empty()) {
    result.instance.reset(new SingleInstance);
    result.detail = "no private runtime directory, so a second window on the list is not kept out";
    return result;
  }
  const QString socketPath = QString::fromStdString(base + ".socket");
  const QDeadlineTimer deadline(wait);
  while (true) {
    auto lock = std::make_unique<InstanceLock>(base + ".lock");
    if (lock->state() != InstanceLock::State::kHeld) {
      result.instance.reset(new SingleInstance);
      if (lock->state() == InstanceLock::State::kTaken) {
        result.instance->m_lock = std::move(lock);
        result.instance->Listen(base + ".socket", &result.detail);
      } else {
        result.detail = lock->reason() + ", so a second window on the list is not kept out";
      }
      return result;
    }
    if (AskToComeForward(socketPath, deadline)) {
      result.outcome = Outcome::kOtherRunningNotified;
      return result;
    }
    // The holder may still be before its listen, or ending; try again
    // until the time is up.
    if (deadline.hasExpired())
      break;
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(50, deadline.remainingTime())));
  }
  result.outcome = Outcome::kOtherRunningUnreachable;
  result.detail = "another copy holds " + EscapeControls(listPath) + " but did not answer";
  return result;
}

void SingleInstance::Listen(const std::string &socketPath, std::string *detail) {
  const QString path = QString::fromStdString(socketPath);
  // Whoever listened there before held the lock, which is now ours: what is
  // left is a killed run's socket file.
  QLocalServer::removeServer(path);
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(path)) {
    *detail = "cannot listen on " + EscapeControls(socketPath) + ": " +
              m_server->errorString().toStdString() +
              "; a second start on the list will say it got no answer";
    m_server.reset();
    return;
  }
  QLocalServer *server = m_server.get();
  QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
    while (QLocalSocket *socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine())
          return;
        const bool request = socket->readLine() == kRequest;
        if (!request) {
          socket->disconnectFromServer();
          return;
        }
        if (m_onActivate)
          m_onActivate();
        socket->write(kAnswer);
        socket->disconnectFromServer(); // after what is written has gone
      });
    }
  });
}

void SingleInstance::OnActivateRequest(std::function<void()> callback) {
  m_onActivate = std::move(callback);
}

SingleInstance::~SingleInstance() {
  // The server first, so that its socket file is gone before the lock is.
  m_server.reset();
  m_lock.reset();
}

} // namespace vexmoor
