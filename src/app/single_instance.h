#pragma once

#include "app/claim_protocol.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace vexmoor {

class InstanceLock;

/// One asker a list: the first window or collector on a list holds its lock
/// and listens on a local socket beside it. A later window on the same list
/// asks a window there to come forward instead of opening a second one, and
/// follows a collector there; a later collector waits for the claim; the
/// command line speaks to the holder through the same socket (see
/// claim_protocol.h). Needs a QCoreApplication; requests are handled by its
/// event loop.
class SingleInstance {
public:
  enum class Role { kWindow, kCollector };

  enum class Outcome {
    kFirst,                   ///< no other start holds the list: go on
    kOtherRunningNotified,    ///< a window there was asked to come forward and said yes
    kOtherRunningUnreachable, ///< another holds the list but did not answer in time
    kAskerRuns,               ///< another asks for the list (see Result::askerRole)
  };

  struct Result {
    Outcome outcome = Outcome::kFirst;
    /// Set for kFirst: keep it until the list is last written (the end of
    /// the program); the list is free again when it goes or the process ends.
    std::unique_ptr<SingleInstance> instance;
    /// Why, for kOtherRunningUnreachable, and for a kFirst whose socket
    /// cannot be had: one line for standard error; empty otherwise.
    std::string detail;
    /// For kAskerRuns: the holder's role (a window meets it only as a collector).
    Role askerRole = Role::kWindow;
  };

  /// Claims the list at `listPath` as `role`. When another start holds it,
  /// asks it (a window: to come forward; a collector: who it is) and waits
  /// at most `wait` for its answer (also when it is still starting, or has
  /// just ended, so the list becomes free).
  static Result Claim(const std::string &listPath,
                      std::chrono::milliseconds wait = std::chrono::seconds(3),
                      Role role = Role::kWindow);

  /// One try, without waiting, for a side that follows another: the claim
  /// when the list has become free, else none. `detail` as in Result.
  static std::unique_ptr<SingleInstance> TryTake(const std::string &listPath, Role role,
                                                 std::string *detail);

  /// The socket of the list's claim (where a client connects).
  static std::string SocketPath(const std::string &listPath);

  /// What to do when a later window asks this one to come forward (raise and
  /// activate the window); called on the event loop's thread. A collector
  /// is never asked.
  void OnActivateRequest(std::function<void()> callback);

  /// Sends the answer to a request (its id is set here); a connection that
  /// has gone takes nothing.
  using Answer = std::function<void(ClaimMessage answer)>;
  /// What to do with every other request; without a handler it is refused.
  void OnRequest(std::function<void(const ClaimMessage &request, Answer answer)> handler);

  /// Sends `notice` (id 0) to every connection that asked to watch.
  void Notify(ClaimMessage notice);

  Role role() const { return m_role; }
  /// True while a connection watches (a window beside this asker).
  bool Watched() const { return !m_watchers.empty(); }

  ~SingleInstance();
  SingleInstance(const SingleInstance &) = delete;
  SingleInstance &operator=(const SingleInstance &) = delete;

private:
  explicit SingleInstance(Role role);
  void Listen(const std::string &socketPath, std::string *detail);
  void Take(QLocalSocket *socket);
  void Handle(QLocalSocket *socket, const ClaimMessage &request);

  Role m_role;
  std::unique_ptr<InstanceLock> m_lock;
  std::unique_ptr<QLocalServer> m_server;
  std::function<void()> m_onActivate;
  std::function<void(const ClaimMessage &, Answer)> m_onRequest;
  std::vector<QLocalSocket *> m_watchers;
};

/// The role's word in the protocol.
const char *RoleWord(SingleInstance::Role role);

} // namespace vexmoor
