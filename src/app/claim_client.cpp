/*
 * Speaks to the side holding the claim over a local socket, one message to a line. AskClaim blocks
 * for a single answer until its deadline, while ClaimLink stays connected on the event loop,
 * matches answers to callbacks by id and passes messages with id 0 on as notices. Both limit the
 * read buffer to the protocol's bound and take lines through NextLine. A ClaimLink ends once and
 * is not connected again; requests made after that are refused at once.
 */
#include "app/claim_client.h"

#include <QLocalSocket>

namespace vexmoor {

namespace {

// The next whole line in `socket`'s buffer; none without one, or when the
// line is over the protocol's bound.
std::optional<std::string> NextLine(QLocalSocket &socket, bool *tooLong) {
  // A buffer filled to the bound without a line break can never complete its line, as the socket
  // reads no further; fewer bytes only mean that more must arrive.
  if (!socket.canReadLine()) {
    *tooLong = socket.bytesAvailable() >= qint64(kMaxClaimMessage);
    return std::nullopt;
  }
  const QByteArray line = socket.readLine(qint64(kMaxClaimMessage) + 1);
  *tooLong = !line.endsWith('\n');
  if (*tooLong)
    return std::nullopt;
  return std::string(line.constData(), std::size_t(line.size()));
}

} // namespace

std::optional<ClaimMessage> AskClaim(const std::string &socketPath, ClaimMessage request,
                                     const QDeadlineTimer &deadline) {
  QLocalSocket socket;
  socket.setReadBufferSize(qint64(kMaxClaimMessage));
  socket.connectToServer(QString::fromStdString(socketPath));
  if (!socket.waitForConnected(int(deadline.remainingTime())))
    return std::nullopt;
  // Id 0 belongs to notices, so a request left at 0 would take the first notice for its answer.
  if (request.id == 0)
    request.id = 1;
  const std::string line = FormatClaimMessage(request);
  socket.write(line.data(), qint64(line.size()));
  if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
    return std::nullopt;
  while (!deadline.hasExpired()) {
    bool tooLong = false;
    while (std::optional<std::string> text = NextLine(socket, &tooLong)) {
      std::optional<ClaimMessage> answer = ParseClaimMessage(*text);
      if (!answer)
        return std::nullopt;
      // Lines with another id, such as notices, are passed over.
      if (answer->id == request.id)
        return answer;
    }
    // Checked after the buffered lines are used up, so an answer that came just before the other
    // side closed still counts.
    if (tooLong || socket.state() != QLocalSocket::ConnectedState)
      return std::nullopt;
    // At least 1 ms: a deadline without end reports -1, which would otherwise make this one wait
    // unlimited.
    socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
  }
  return std::nullopt;
}

ClaimLink::ClaimLink(const std::string &socketPath,
                     std::function<void(const ClaimMessage &)> onNotice,
                     std::function<void()> onEnd)
    : m_socket(new QLocalSocket(this)), m_onNotice(std::move(onNotice)), m_onEnd(std::move(onEnd)) {
  m_socket->setReadBufferSize(qint64(kMaxClaimMessage));
  connect(m_socket, &QLocalSocket::readyRead, this, &ClaimLink::Read);
  connect(m_socket, &QLocalSocket::connected, this, [this] {
    m_socket->write(m_unsent.data(), qint64(m_unsent.size()));
    m_unsent.clear();
  });
  connect(m_socket, &QLocalSocket::disconnected, this, &ClaimLink::End);
  // A connection that was never made gives no disconnected signal, so its failure ends the link
  // here.
  connect(m_socket, &QLocalSocket::errorOccurred, this, [this] {
    if (m_socket->state() != QLocalSocket::ConnectedState)
      End();
  });
  // Called after the signals are connected, as a failure may be reported before it returns. The
  // watch request is queued first, ahead of any the owner sends.
  m_socket->connectToServer(QString::fromStdString(socketPath));
  Send({0, kClaimWatch, {}});
}

// The callbacks go before the abort, whose disconnected signal can run End and would call into an
// owner that is being destroyed.
ClaimLink::~ClaimLink() {
  m_onEnd = {};
  m_onNotice = {};
  m_waiting.clear();
  m_socket->abort();
}

bool ClaimLink::Connected() const {
  return !m_ended && m_socket->state() == QLocalSocket::ConnectedState;
}

// On an ended link the callback runs before Send returns. Without a callback the request still
// gets an id, but Read drops its answer.
void ClaimLink::Send(ClaimMessage request, Answered answered) {
  if (m_ended) {
    if (answered)
      answered({0, kClaimNo, {}});
    return;
  }
  request.id = m_nextId++;
  if (answered)
    m_waiting.emplace(request.id, std::move(answered));
  const std::string line = FormatClaimMessage(request);
  if (m_socket->state() == QLocalSocket::ConnectedState)
    m_socket->write(line.data(), qint64(line.size()));
  else
    m_unsent += line; // written once the connection is made
}

void ClaimLink::Read() {
  bool tooLong = false;
  while (std::optional<std::string> text = NextLine(*m_socket, &tooLong)) {
    const std::optional<ClaimMessage> message = ParseClaimMessage(*text);
    if (!message)
      continue;
    if (message->id == 0) {
      if (m_onNotice)
        m_onNotice(*message);
      continue;
    }
    auto found = m_waiting.find(message->id);
    if (found == m_waiting.end())
      continue;
    // Moved out and erased before the call, since the callback may send again or end the link, and
    // both change the map.
    Answered answered = std::move(found->second);
    m_waiting.erase(found);
    answered(*message);
    if (m_ended)
      return;
  }
  // The end of an overlong line cannot be found, so the connection is given up.
  if (tooLong)
    m_socket->abort();
}

void ClaimLink::End() {
  if (m_ended)
    return;
  // Set before any callback runs: a Send from inside one is then refused at once instead of
  // joining a map nobody will answer. The waiting requests are refused first, and the owner hears
  // of the end last.
  m_ended = true;
  std::map<std::uint64_t, Answered> waiting;
  waiting.swap(m_waiting);
  for (auto &[id, answered] : waiting)
    answered({0, kClaimNo, {}});
  if (m_onEnd)
    m_onEnd();
}

} // namespace vexmoor
