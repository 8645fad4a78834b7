/*
 * Checks that a list has one holder at a time across processes, and that later claims reach that
 * holder. Some tests let a child process hold the list and claim it from here; others hold it here
 * and start children that claim it. Both sides meet through a socket under a runtime directory
 * that the fixture puts in the environment before any child starts. When this process is the
 * holder, its event loop must run for a child to get an answer, so waiting for a child's output
 * also processes events. The remaining tests kill, stop or flood the holder and then claim again.
 */
#include "app/single_instance.h"

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

namespace vexmoor {
namespace {

using testing::ChildProcess;
using testing::TempDir;
using Outcome = SingleInstance::Outcome;

// Each test has its own runtime directory, shared with the children it starts.
class SingleInstanceTest : public ::testing::Test {
protected:
  // Children inherit the environment, so this has to be set before the first Start for both sides
  // to use the same directory.
  SingleInstanceTest() { setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1); }
  ~SingleInstanceTest() override { unsetenv("XDG_RUNTIME_DIR"); }

  std::string List(const char *name = "zuvure.ini") const { return m_lists.File(name); }

  // waitMs is how long the child's own claim waits for an answer before it reports the holder as
  // unreachable.
  std::unique_ptr<ChildProcess> Start(const std::string &list, int waitMs = 3000) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{VEXMOOR_SINGLE_INSTANCE_CHILD, list, std::to_string(waitMs)});
  }

  // Runs this process's event loop until the child has printed `text`.
  static bool WaitForOutput(ChildProcess &child, const std::string &text) {
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (child.OutputSoFar().find(text) == std::string::npos) {
      if (deadline.hasExpired())
        return false;
      // When this process holds the list, its answer to the child is sent from here. Sleeping
      // instead would let the child's wait run out, and it would print "unreachable".
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  TempDir m_runtime;
  TempDir m_lists;
};

TEST_F(SingleInstanceTest, ASecondStartBringsTheFirstForward) {
  auto first = Start(List());
  ASSERT_TRUE(WaitForOutput(*first, "first\n")) << first->OutputSoFar();

  SingleInstance::Result second = SingleInstance::Claim(List());
  EXPECT_EQ(second.outcome, Outcome::kOtherRunningNotified) << second.detail;
  EXPECT_EQ(second.instance, nullptr);
  EXPECT_TRUE(WaitForOutput(*first, "first\nactivated\n")) << first->OutputSoFar();

  SingleInstance::Result other = SingleInstance::Claim(List("other.ini"));
  EXPECT_EQ(other.outcome, Outcome::kFirst) << "another list is another window";
}

TEST_F(SingleInstanceTest, TheFirstRunsItsCallbackForEachLaterStart) {
  SingleInstance::Result first = SingleInstance::Claim(List());
  ASSERT_EQ(first.outcome, Outcome::kFirst);
  ASSERT_NE(first.instance, nullptr);
  EXPECT_EQ(first.detail, "");
  int requests = 0;
  first.instance->OnActivateRequest([&requests] { ++requests; });

  for (int start = 1; start <= 2; ++start) {
    auto later = Start(List());
    ASSERT_TRUE(WaitForOutput(*later, "notified\n")) << later->OutputSoFar();
    const ChildProcess::Result ended = later->Wait();
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.exitCode, 0);
    // Each start adds exactly one request: 1 after the first child, 2 after the second.
    EXPECT_EQ(requests, start);
  }

  // This process goes on running, so it is the destruction of the instance that frees the list and
  // not the end of a process.
  first.instance.reset();
  auto after = Start(List());
  EXPECT_TRUE(WaitForOutput(*after, "first\n")) << "the list is free once the first has gone";
}

TEST_F(SingleInstanceTest, AKilledFirstLeavesNoStaleLock) {
  auto killed = Start(List());
  ASSERT_TRUE(WaitForOutput(*killed, "first\n")) << killed->OutputSoFar();
  // SIGKILL cannot be caught, so the child has no chance to clean up. The Wait below makes sure it
  // is gone before the list is claimed again.
  killed->Kill(SIGKILL);
  EXPECT_EQ(killed->Wait().signal, SIGKILL);

  // Its socket file is still there; the new first listens in its place.
  SingleInstance::Result next = SingleInstance::Claim(List());
  ASSERT_EQ(next.outcome, Outcome::kFirst);
  EXPECT_EQ(next.detail, "");
  bool activated = false;
  next.instance->OnActivateRequest([&activated] { activated = true; });
  auto later = Start(List());
  EXPECT_TRUE(WaitForOutput(*later, "notified\n")) << later->OutputSoFar();
  EXPECT_TRUE(activated);
}

TEST_F(SingleInstanceTest, AFirstThatDoesNotAnswerIsReportedAsUnreachable) {
  auto stopped = Start(List());
  ASSERT_TRUE(WaitForOutput(*stopped, "first\n")) << stopped->OutputSoFar();
  // A stopped process still exists and still holds the list, but it cannot reply; the short wait
  // below keeps the test quick.
  stopped->Kill(SIGSTOP);

  SingleInstance::Result second = SingleInstance::Claim(List(), std::chrono::milliseconds(500));
  EXPECT_EQ(second.outcome, Outcome::kOtherRunningUnreachable);
  EXPECT_EQ(second.instance, nullptr);
  EXPECT_NE(second.detail.find("did not answer"), std::string::npos) << second.detail;

  // Once it runs again it answers the request that waited, then the next.
  stopped->Kill(SIGCONT);
  SingleInstance::Result third = SingleInstance::Claim(List());
  EXPECT_EQ(third.outcome, Outcome::kOtherRunningNotified) << third.detail;
}

// A peer that never ends its line is cut off long before it fills the
// holder's memory; the holder goes on answering the others.
TEST_F(SingleInstanceTest, ALineWithoutEndIsCutOffAtTheProtocolsBound) {
  auto first = Start(List());
  ASSERT_TRUE(WaitForOutput(*first, "first\n")) << first->OutputSoFar();

  QLocalSocket flood;
  flood.connectToServer(QString::fromStdString(SingleInstance::SocketPath(List())));
  ASSERT_TRUE(flood.waitForConnected(5000));
  const QByteArray chunk(1 << 20, 'x');
  qint64 sent = 0;
  const QDeadlineTimer deadline(std::chrono::seconds(30));
  // The loop ends when the holder cuts the connection, or after 64 MiB or 30 seconds if it never
  // does, so a missing bound fails the test instead of hanging it.
  while (flood.state() == QLocalSocket::ConnectedState && sent < (qint64(64) << 20) &&
         !deadline.hasExpired()) {
    // A new chunk is queued only while less than one is pending, which keeps this side's buffer
    // under 2 MiB. The count covers bytes handed to the socket, not bytes the holder has read.
    if (flood.bytesToWrite() < chunk.size()) {
      flood.write(chunk);
      sent += chunk.size();
    }
    flood.waitForBytesWritten(100);
  }
  EXPECT_NE(flood.state(), QLocalSocket::ConnectedState) << "cut off after " << sent << " bytes";
  // Sent in steps of 1 MiB, this allows 15 chunks at most.
  EXPECT_LT(sent, qint64(16) << 20);

  SingleInstance::Result second = SingleInstance::Claim(List());
  EXPECT_EQ(second.outcome, Outcome::kOtherRunningNotified) << second.detail;

  // Lines of another version, or that do not read, are refused the same way.
  for (const char *line : {"activate\n", "vexmoor/2 1 raise\n", "vexmoor/1 x raise\n"}) {
    QLocalSocket other;
    other.connectToServer(QString::fromStdString(SingleInstance::SocketPath(List())));
    ASSERT_TRUE(other.waitForConnected(5000));
    other.write(line);
    other.waitForBytesWritten(1000);
    const QDeadlineTimer closed(std::chrono::seconds(5));
    while (other.state() == QLocalSocket::ConnectedState && !closed.hasExpired())
      other.waitForReadyRead(50);
    // Refused means closed without a reply, so nothing may have arrived before the disconnect.
    EXPECT_EQ(other.readAll(), "") << line;
    EXPECT_NE(other.state(), QLocalSocket::ConnectedState) << line;
  }
  // Only the one proper claim activated the holder; neither the flood nor the three bad lines did.
  EXPECT_EQ(first->OutputSoFar(), "first\nactivated\n");
}

} // namespace
} // namespace vexmoor
