/*
 * Checks that an address is handed to the desktop's opener directly, unchanged and without a
 * shell. The fixture puts a recording script first on PATH; a test calls OpenWebAddress, then
 * TakeCall, which waits for the script's record. The script runs on its own, so the side files may
 * be read only after TakeCall has returned a record.
 */
#include "platform/shell.h"

#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// A stand-in xdg-open, first on PATH, that records each call's arguments
// (NUL-separated) and where its standard input comes from.
class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string script = m_dir.File("xdg-open");
    // The record is written under a temporary name and renamed as the last step. Once "call"
    // exists, it is complete and so are the files for standard input, signals and process group.
    WriteBytes(
        script,
        "#!/bin/sh\n"
        "out=\"" +
            m_dir.path() +
            "/call\"\n"
            "{ printf '%s\\n' \"$#\"; for a; do printf '%s\\0' \"$a\"; done; } > \"$out.tmp\"\n"
            "readlink /proc/$$/fd/0 > \"$out.stdin\"\n"
            "grep '^SigIgn' /proc/$$/status > \"$out.signals\"\n"
            "cut -d' ' -f5 /proc/$$/stat > \"$out.pgid\"\n"
            "mv \"$out.tmp\" \"$out\"\n");
    chmod(script.c_str(), 0755);
    setenv("PATH", (m_dir.path() + ":" + m_oldPath).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", m_oldPath.c_str(), 1); }

  // What the stand-in recorded for the last call ("" on time-out), then forgets it.
  std::string TakeCall() {
    const std::string call = m_dir.File("call");
    for (auto end = std::chrono::steady_clock::now() + 20s;
         !std::filesystem::exists(call) && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(5ms);
    std::string recorded = ReadBytes(call);
    // Without this the next TakeCall would return at once with the old record.
    std::filesystem::remove(call);
    return recorded;
  }

  TempDir m_dir;
  std::string m_oldPath;
};

TEST_F(ShellTest, AddressArrivesAsOneUnchangedArgument) {
  const std::string addresses[] = {
      "http://www.bilibili.com/video/av170001",
      "http://www.bilibili.com/video/av",
      "http://host/video/av12 34  end",
      "http://host/video/av'\"`;&|<>*?",
      "http://host/video/av$(touch " + m_dir.File("pwned") + ")",
      "http://host/video/av`touch " + m_dir.File("pwned") + "`",
      "http://host/video/av无效AV号",
      "http://host/video/av\\n%20$HOME",
      "-http://starts-with-a-dash",
  };
  for (const std::string &address : addresses) {
    SCOPED_TRACE(address);
    ASSERT_TRUE(OpenWebAddress(address));
    // The argument count, then the address closed by a NUL: an address split at its spaces would
    // give a higher count.
    EXPECT_EQ(TakeCall(), "1\n" + address + std::string(1, '\0'));
    EXPECT_EQ(ReadBytes(m_dir.File("call.stdin")), "/dev/null\n");
  }
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("pwned"))) << "no shell ran";
}

// (The signal mask cannot be seen from a shell script: the shell clears it.)
TEST_F(ShellTest, ChildStartsWithNoSignalIgnoredAndInAGroupOfItsOwn) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldPipe {};
  // Ignored signals are inherited through exec, so ignoring SIGPIPE here would show in a child
  // that does not reset it. The old action is restored before any assertion can leave the test.
  sigaction(SIGPIPE, &ignore, &oldPipe);
  const bool started = OpenWebAddress("http://host/video/av1");
  sigaction(SIGPIPE, &oldPipe, nullptr);
  ASSERT_TRUE(started);
  ASSERT_NE(TakeCall(), "");
  // Signals 1-31; glibc keeps its own real-time signals ignored in a spawned child.
  const std::string signals = ReadBytes(m_dir.File("call.signals"));
  const size_t ignored = signals.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos) << signals;
  // The 16 hex digits after the 8-character label are a mask in which signal n is bit n - 1;
  // SIGPIPE, 13, would be 0x1000. The constant keeps signals 1 to 31.
  EXPECT_EQ(std::stoull(signals.substr(ignored + 8, 16), nullptr, 16) & 0x7FFFFFFFu, 0u) << signals;
  // Field 5 of the stat file is the process group, which must differ from the test's own.
  EXPECT_NE(ReadBytes(m_dir.File("call.pgid")), std::to_string(getpgrp()) + "\n");
}

TEST_F(ShellTest, MissingProgramIsReportedAndNothingElseHappens) {
  TempDir empty;
  // With only an empty directory on PATH there is no opener to find. After PATH is restored, the
  // first record must be that of av2.
  setenv("PATH", empty.path().c_str(), 1);
  EXPECT_FALSE(OpenWebAddress("http://host/video/av1"));
  setenv("PATH", (m_dir.path() + ":" + m_oldPath).c_str(), 1);
  EXPECT_TRUE(OpenWebAddress("http://host/video/av2"));
  EXPECT_EQ(TakeCall(), "1\nhttp://host/video/av2" + std::string(1, '\0'));
}

} // namespace
} // namespace vexmoor
