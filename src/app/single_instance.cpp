/*
 * Keeps a list to one owner through a lock, and lets other processes reach that owner over a local
 * socket. Claim and TryTake get the lock first and call Listen only once they have it. A
 * connection then goes to Take, which cuts its bytes into lines, and on to Handle, which answers
 * the built-in verbs or passes the request to the owner's handler. Answers carry the id of their
 * request and notices carry id 0, so both can share one connection.
 */
#include "app/single_instance.h"

#include "app/claim_client.h"
#include "platform/single_instance.h"
#include "platform/terminal_text.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace vexmoor {

const char *RoleWord(SingleInstance::Role role) {
  return role == SingleInstance::Role::kWindow ? kRoleWindow : kRoleCollector;
}

SingleInstance::SingleInstance(Role role) : m_role(role) {}

// Must build the same path as Claim and TryTake do, or a client would connect where nobody
// listens.
std::string SingleInstance::SocketPath(const std::string &listPath) {
  return InstanceBasePath(listPath) + ".socket";
}

SingleInstance::Result SingleInstance::Claim(const std::string &listPath,
                                             std::chrono::milliseconds wait, Role role) {
  Result result;
  const std::string base = InstanceBasePath(listPath);
  const QDeadlineTimer deadline(wait);
  // A window asks a window to come forward; a collector only asks who is there.
  ClaimMessage question;
  // Not 0, because Take drops a connection whose request has that id.
  question.id = 1;
  question.verb = role == Role::kWindow ? kClaimRaise : kClaimWho;
  while (true) {
    // Made anew on each pass, so a holder that has ended since the last pass is noticed and its
    // place taken.
    auto lock = std::make_unique<InstanceLock>(base + ".lock");
    // Any state but kHeld lets the program start as kFirst: kTaken with lock and socket, a failed
    // lock with neither, only the reason in `detail`.
    if (lock->state() != InstanceLock::State::kHeld) {
      result.instance.reset(new SingleInstance(role));
      if (lock->state() == InstanceLock::State::kTaken) {
        result.instance->m_lock = std::move(lock);
        result.instance->Listen(base + ".socket", &result.detail);
      } else {
        result.detail = lock->reason() + ", so a second start on the list is not kept out";
      }
      return result;
    }
    // An answer with another verb counts as no answer and is asked for again until the deadline.
    if (std::optional<ClaimMessage> answer = AskClaim(base + ".socket", question, deadline);
        answer && answer->verb == kClaimOk) {
      // A collector gives kAskerRuns to whoever asks. Any other word is read as a window, which a
      // window has just raised and a collector merely learns about.
      if (answer->Field(0) == kRoleCollector) {
        result.outcome = Outcome::kAskerRuns;
        result.askerRole = Role::kCollector;
      } else {
        result.outcome =
            role == Role::kWindow ? Outcome::kOtherRunningNotified : Outcome::kAskerRuns;
        result.askerRole = Role::kWindow;
      }
      return result;
    }
    // The holder may still be before its listen, or ending; try again
    // until the time is up.
    if (deadline.hasExpired())
      break;
    // With 20 ms left this sleeps 20, not 50, and the lock and socket get one more try before the
    // loop ends.
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(50, deadline.remainingTime())));
  }
  result.outcome = Outcome::kOtherRunningUnreachable;
  result.detail = "another copy holds " + EscapeControls(listPath) + " but did not answer";
  return result;
}

// Unlike Claim, gives null when the lock fails for any reason, so a follower never goes on without
// it. `detail` must point to a string, since Listen writes a failure there.
std::unique_ptr<SingleInstance> SingleInstance::TryTake(const std::string &listPath, Role role,
                                                        std::string *detail) {
  const std::string base = InstanceBasePath(listPath);
  auto lock = std::make_unique<InstanceLock>(base + ".lock");
  if (lock->state() != InstanceLock::State::kTaken)
    return nullptr;
  std::unique_ptr<SingleInstance> instance(new SingleInstance(role));
  instance->m_lock = std::move(lock);
  instance->Listen(base + ".socket", detail);
  return instance;
}

// On failure the instance keeps its lock but has no server; the list stays claimed, only
// unreachable.
void SingleInstance::Listen(const std::string &socketPath, std::string *detail) {
  const QString path = QString::fromStdString(socketPath);
  // Whoever listened there before held the lock, which is now ours: what is
  // left is a killed run's socket file.
  QLocalServer::removeServer(path);
  m_server = std::make_unique<QLocalServer>();
  // Has to be set before listen to take effect; it limits connections to the same user.
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(path)) {
    *detail = "cannot listen on " + EscapeControls(socketPath) + ": " +
              m_server->errorString().toStdString() +
              "; a second start on the list will say it got no answer";
    m_server.reset();
    return;
  }
  QLocalServer *server = m_server.get();
  // One signal may stand for several waiting connections, hence the loop.
  QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
    while (QLocalSocket *socket = server->nextPendingConnection())
      Take(socket);
  });
}

void SingleInstance::Take(QLocalSocket *socket) {
  // Qt keeps no more than this unread: a peer that never ends its line
  // cannot grow the buffer.
  socket->setReadBufferSize(qint64(kMaxClaimMessage));
  QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
    // m_watchers holds raw pointers, so the socket leaves it before it is deleted. Deletion is
    // deferred because the socket is still emitting this signal.
    std::erase(m_watchers, socket);
    socket->deleteLater();
  });
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
    // One signal can bring several lines, and handling one may end the connection, so the socket
    // is checked again before each.
    QPointer<QLocalSocket> alive(socket);
    while (alive && socket->state() == QLocalSocket::ConnectedState && socket->canReadLine()) {
      const QByteArray line = socket->readLine(qint64(kMaxClaimMessage) + 1);
      const std::optional<ClaimMessage> request =
          ParseClaimMessage(std::string_view(line.constData(), std::size_t(line.size())));
      // Id 0 is kept for notices, so a request using it is cut off without an answer, like a
      // malformed or overlong line.
      if (!request || !line.endsWith('\n') || request->id == 0) {
        socket->abort();
        return;
      }
      Handle(socket, *request);
    }
    // A full buffer without a line end would never take another byte, and the connection would
    // hang.
    if (alive && !socket->canReadLine() && socket->bytesAvailable() >= qint64(kMaxClaimMessage))
      socket->abort();
  });
}

void SingleInstance::Handle(QLocalSocket *socket, const ClaimMessage &request) {
  // The handler may keep `answer` and call it later, when the socket may already be deleted.
  QPointer<QLocalSocket> to(socket);
  Answer answer = [to, id = request.id](ClaimMessage message) {
    if (!to || to->state() != QLocalSocket::ConnectedState)
      return;
    message.id = id;
    const std::string line = FormatClaimMessage(message);
    to->write(line.data(), qint64(line.size()));
    to->flush();
  };
  if (request.verb == kClaimRaise || request.verb == kClaimWho) {
    // A collector asked to raise does nothing but still says yes with its role, which is how Claim
    // learns that a collector holds the list.
    if (request.verb == kClaimRaise && m_role == Role::kWindow && m_onActivate)
      m_onActivate();
    answer({0, kClaimOk, {RoleWord(m_role)}});
    return;
  }
  if (request.verb == kClaimWatch) {
    // Asking twice must not make each notice arrive twice.
    if (std::find(m_watchers.begin(), m_watchers.end(), socket) == m_watchers.end())
      m_watchers.push_back(socket);
    answer({0, kClaimOk, {RoleWord(m_role)}});
    return;
  }
  if (!m_onRequest) {
    answer({0, kClaimNo, {"unknown request"}});
    return;
  }
  m_onRequest(request, std::move(answer));
}

void SingleInstance::OnActivateRequest(std::function<void()> callback) {
  m_onActivate = std::move(callback);
}

void SingleInstance::OnRequest(std::function<void(const ClaimMessage &, Answer)> handler) {
  m_onRequest = std::move(handler);
}

void SingleInstance::Notify(ClaimMessage notice) {
  notice.id = 0;
  const std::string line = FormatClaimMessage(notice);
  const std::vector<QLocalSocket *> watchers = m_watchers; // an abort takes one out
  for (QLocalSocket *socket : watchers) {
    // A watcher that reads nothing is dropped rather than kept in memory.
    if (socket->bytesToWrite() > qint64(64 * kMaxClaimMessage)) {
      // The disconnected slot set in Take removes the socket from m_watchers, so later notices
      // skip it.
      socket->abort();
      continue;
    }
    socket->write(line.data(), qint64(line.size()));
  }
}

SingleInstance::~SingleInstance() {
  // The server first, so that its socket file is gone before the lock is.
  m_watchers.clear();
  // In the other order a new holder could already be listening on this path when the old server
  // removes the file.
  m_server.reset();
  m_lock.reset();
}

} // namespace vexmoor
