#pragma once

// The other sides of a list's claim: a request and its answer, waited for
// (the command line), or a kept connection that hears the asker's notices
// (a window beside a collector).

#include "app/claim_protocol.h"

#include <QDeadlineTimer>
#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QLocalSocket;

namespace vexmoor {

/// Sends `request` to the claim's socket at `socketPath` and waits until
/// `deadline` for the answer with its id (notices are skipped). None when
/// nobody listens, the time is up, or the answer does not read.
std::optional<ClaimMessage> AskClaim(const std::string &socketPath, ClaimMessage request,
                                     const QDeadlineTimer &deadline);

/// A kept connection to the asker, on the event loop: it watches (the
/// asker's notices come to `onNotice`), sends requests without waiting and
/// hands each answer to the request's callback. `onEnd` runs once, when the
/// asker has gone (or never answered the watch). Neither callback may
/// delete the link (deleteLater does).
class ClaimLink final : public QObject {
public:
  using Answered = std::function<void(const ClaimMessage &answer)>;

  ClaimLink(const std::string &socketPath, std::function<void(const ClaimMessage &)> onNotice,
            std::function<void()> onEnd);
  ~ClaimLink() override;
  Q_DISABLE_COPY_MOVE(ClaimLink)

  /// Sends a request; `answered` (may be empty) runs with its answer, or
  /// with a "no" of id 0 when the link ends first.
  void Send(ClaimMessage request, Answered answered = {});

  bool Connected() const;

private:
  void Read();
  void End();

  QLocalSocket *m_socket;
  std::function<void(const ClaimMessage &)> m_onNotice;
  std::function<void()> m_onEnd;
  std::map<std::uint64_t, Answered> m_waiting;
  std::string m_unsent;
  std::uint64_t m_nextId = 1;
  bool m_ended = false;
};

} // namespace vexmoor
