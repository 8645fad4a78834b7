#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace vexmoor {

class InstanceLock;

/// One window a list: the first start on a list holds its lock and listens on
/// a local socket beside it; a later start on the same list asks that one to
/// come to the front instead of opening a second window. Needs a
/// QCoreApplication; the activate requests are handled by its event loop.
class SingleInstance {
public:
  enum class Outcome {
    kFirst,                   ///< no other start holds the list: go on
    kOtherRunningNotified,    ///< the running one was asked to come forward and said yes
    kOtherRunningUnreachable, ///< another holds the list but did not answer in time
  };

  struct Result {
    Outcome outcome = Outcome::kFirst;
    /// Set for kFirst: keep it until the list is last written (the end of
    /// the program); the list is free again when it goes or the process ends.
    std::unique_ptr<SingleInstance> instance;
    /// Why, for kOtherRunningUnreachable, and for a kFirst that cannot keep
    /// others out (no private runtime directory, no lock, no socket): one
    /// line in English for standard error; empty otherwise.
    std::string detail;
  };

  /// Claims the list at `listPath`. When another start holds it, asks it to
  /// come forward and waits at most `wait` for its answer (also when it is
  /// still starting, or has just ended, so the list becomes free).
  static Result Claim(const std::string &listPath,
                      std::chrono::milliseconds wait = std::chrono::seconds(3));

  /// What to do when a later start asks this one to come forward (raise and
  /// activate the window); called on the event loop's thread.
  void OnActivateRequest(std::function<void()> callback);

  ~SingleInstance();
  SingleInstance(const SingleInstance &) = delete;
  SingleInstance &operator=(const SingleInstance &) = delete;

private:
  SingleInstance() = default;
  void Listen(const std::string &socketPath, std::string *detail);

  std::unique_ptr<InstanceLock> m_lock;
  std::unique_ptr<QLocalServer> m_server;
  std::function<void()> m_onActivate;
};

} // namespace vexmoor
