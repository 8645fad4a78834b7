// The watch list is written on the other ends of a run too: after a refresh
// that changed it (at most once a minute), and when the program is told to
// end before its window is up.

#include "app/keep_list.h"
#include "pack/timer.h"
#include "support/history_file.h"
#include "support/program_driver.h"
#include "support/site_fixture.h"
#include "window/controls.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <thread>

namespace vexmoor {
namespace {

using site::Reply;
using namespace std::chrono_literals;

class KeepListTest : public testing::SiteFixture {
protected:
  void SetUp() override {
    SiteFixture::SetUp();
    m_site.SetDefault(Reply::Xml(testing::VideoRecord{}.Xml()));
  }
  void TearDown() override {
    pack::OverrideTimerPeriod(0);
    SiteFixture::TearDown();
  }
  std::string ListPath() const { return m_dir.File("zuvure.ini"); }
  ino_t Inode() const {
    struct stat info {};
    return ::stat(ListPath().c_str(), &info) == 0 ? info.st_ino : 0;
  }
};

TEST_F(KeepListTest, RefreshAfterAChangeSavesWhileTheProgramRuns) {
  testing::WriteBytes(ListPath(), "1|");
  pack::OverrideTimerPeriod(20);
  m_seams.autosaveGap = 1ms;
  testing::SetProgramSeams(m_seams);
  testing::RunProgram([&] {
    testing::TypeIntoEdit("42");
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
    EXPECT_TRUE(testing::WaitUntil([&] { return testing::ReadBytes(ListPath()) == "42|1|"; }));
  });
}

// Within a minute of one such save, the next change waits for the close.
TEST_F(KeepListTest, AtMostOneSuchSaveAMinute) {
  testing::WriteBytes(ListPath(), "1|");
  pack::OverrideTimerPeriod(20);
  testing::RunProgram([&] {
    testing::TypeIntoEdit("42");
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
    ASSERT_TRUE(testing::WaitUntil([&] { return testing::ReadBytes(ListPath()) == "42|1|"; }));
    testing::TypeIntoEdit("43");
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
    const std::size_t requests = m_site.RequestCount();
    ASSERT_TRUE(testing::WaitUntil([&] { return m_site.RequestCount() >= requests + 6; }));
    EXPECT_EQ(testing::ReadBytes(ListPath()), "42|1|");
  });
  EXPECT_EQ(testing::ReadBytes(ListPath()), "43|42|1|");
}

// Refreshes that change nothing never write the file before the close.
TEST_F(KeepListTest, UnchangedListIsNotWrittenWhileTheProgramRuns) {
  testing::WriteBytes(ListPath(), "2|1"); // loads as 1, 2; a save writes 2|1|
  const ino_t before = Inode();
  pack::OverrideTimerPeriod(20);
  m_seams.autosaveGap = 1ms;
  testing::SetProgramSeams(m_seams);
  testing::RunProgram([&] {
    EXPECT_TRUE(testing::WaitUntil([&] { return m_site.RequestCount() >= 8; }));
    EXPECT_EQ(Inode(), before);
    EXPECT_EQ(testing::ReadBytes(ListPath()), "2|1");
  });
  EXPECT_EQ(testing::ReadBytes(ListPath()), "2|1|");
}

// A termination signal during the first refresh: the list is saved and the
// program ends without ever showing its window.
TEST_F(KeepListTest, SignalDuringStartUpSavesAndEnds) {
  testing::WriteBytes(ListPath(), "3|2|1|");
  m_site.SetHandler([](const site::Request &request) {
    if (request.id == "2")
      ::kill(::getpid(), SIGTERM);
    return Reply::Xml(testing::VideoRecord{}.Xml());
  });
  bool scriptRan = false;
  EXPECT_EQ(testing::RunProgram([&] { scriptRan = true; }), 0);
  EXPECT_FALSE(scriptRan) << "the window was shown";
  EXPECT_EQ(testing::ReadBytes(ListPath()), "3|2|1|");
  EXPECT_LE(m_site.RequestCount(), 3u);
  QCoreApplication::processEvents(); // the quit that was posted for the loop
}

// The run ends (as an end signal ends it) after the site has answered an
// add but before the window's thread has shown the row: the row is kept.
TEST_F(KeepListTest, AnAddTheSiteAnsweredIsKeptWhenTheRunEndsBeforeItShows) {
  testing::WriteBytes(ListPath(), "1|");
  testing::RunProgram([&] {
    testing::TypeIntoEdit("42");
    testing::ClickWindowAt(testing::CentreOf(AddButton.widget()));
    // The window's thread takes no event from here to the end: the answer
    // waits for it, while the history's write shows that it came.
    // Video 1 is there from the first round; 42 makes two.
    ASSERT_TRUE(testing::WaitForRecordedVideos(
        testing::Program().directory + "/vexmoor-history.sqlite3", 2));
    EXPECT_EQ(testing::Program().list.Count(), 1) << "the row showed before the end";
    MainWindow.Destroy();
  });
  EXPECT_EQ(testing::ReadBytes(ListPath()), "42|1|");
}

} // namespace
} // namespace vexmoor
