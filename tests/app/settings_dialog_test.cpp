// The settings dialog driven through its real widgets: what it saves and
// applies, and the fields an environment variable holds for the run.

#include "app/settings_dialog.h"
#include "app/settings_file.h"
#include "pack/form_dialog.h"
#include "pack/palette_colours.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <unistd.h>

namespace vexmoor {
namespace {

using testing::TempDir;

// Runs `action` on the dialog once it is open and running its own loop.
void WhenDialogOpens(std::function<void(pack::FormDialog &)> action) {
  // The timer lives on the heap because this function returns before the dialog opens; its ticks
  // arrive later, inside the dialog's own modal loop, and it deletes itself after the one match.
  auto *poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, action = std::move(action)] {
    auto *dialog = qobject_cast<pack::FormDialog *>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible())
      return;
    // Stopped before the action runs, since the simulated clicks and keys can process events and a
    // further tick would start the action a second time. deleteLater is used because this code is
    // still running inside the timer's own signal.
    poll->stop();
    poll->deleteLater();
    action(*dialog);
  });
  poll->start();
}

void Click(QWidget *widget) {
  QWidget *top = widget->window();
  // The click goes through the top-level window, so Qt picks the widget under the point as it
  // would for a user. The point is 8 pixels from the left edge because a check box reacts only on
  // its indicator and label, and the middle of a wide one can be empty space.
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                    widget->mapTo(top, QPoint(8, widget->height() / 2)));
}

template <class T> T *Find(pack::FormDialog &dialog, const char *name) {
  T *widget = dialog.findChild<T *>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

class SettingsDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Variables left in the caller's shell would lock fields and change results, so they are
    // cleared first. The config home moves to a temporary directory to keep the autostart entry
    // out of the user's real one.
    for (const char *name :
         {"VEXMOOR_REFRESH_SECONDS", "VEXMOOR_NOTIFY", "VEXMOOR_COOKIES", "VEXMOOR_PALETTE"})
      unsetenv(name);
    setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
    KeepSettingsInForce({});
  }
  void TearDown() override {
    // The palette and the settings in force belong to the whole process, so both are put back for
    // the tests that follow.
    pack::ApplyPalette(PaletteSetting::kSystem);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("VEXMOOR_REFRESH_SECONDS");
    KeepSettingsInForce({});
  }
  TempDir m_dir;
  TempDir m_config;
};

TEST_F(SettingsDialogTest, SaveWritesTheFileAndAppliesWhatChangesAtOnce) {
  WhenDialogOpens([](pack::FormDialog &dialog) {
    auto *refresh = Find<QSpinBox>(dialog, "SettingsRefresh");
    refresh->setFocus();
    // With the old number selected, typing replaces it; otherwise the digits would be inserted
    // beside it.
    refresh->selectAll();
    QTest::keyClicks(refresh, "120");
    Click(Find<QCheckBox>(dialog, "SettingsNotify"));
    Click(Find<QCheckBox>(dialog, "SettingsMilestone01")); // plays 1万
    Click(Find<QCheckBox>(dialog, "SettingsCloseToTray"));
    Click(Find<QCheckBox>(dialog, "SettingsAutostart"));
    auto *cookies = Find<QLineEdit>(dialog, "SettingsCookies");
    cookies->setFocus();
    QTest::keyClicks(cookies, "/home/me/cookies.txt");
    auto *palette = Find<QComboBox>(dialog, "SettingsPalette");
    palette->setFocus();
    // Two steps down from the entry shown at opening reach kDark, which is checked after the save.
    QTest::keyClick(palette, Qt::Key_Down);
    QTest::keyClick(palette, Qt::Key_Down);
    EXPECT_FALSE(Find<QLabel>(dialog, "SettingsRefreshNote")->isHidden())
        << "the interval waits for the next start, and says so";
    Click(Find<QPushButton>(dialog, "FormAccept"));
  });
  // Blocks until the dialog closes, so the action above has to be armed first, and every check
  // below sees the finished result.
  OpenSettingsDialog(m_dir.path(), /*trayAvailable=*/true);
  EXPECT_EQ(OpenSettings(), nullptr);

  const StoredSettings saved = LoadStoredSettings(m_dir.path());
  EXPECT_EQ(saved.refreshSeconds, 120);
  EXPECT_FALSE(saved.notify);
  std::vector<MilestoneMark> marks = AllMilestoneMarks();
  marks.erase(marks.begin()); // plays 1万
  EXPECT_EQ(saved.milestones, marks);
  EXPECT_FALSE(saved.closeToTray);
  EXPECT_EQ(saved.loginCookies, "/home/me/cookies.txt");
  EXPECT_EQ(saved.palette, PaletteSetting::kDark);
  // The settings in force follow the save within the same run, not only the file.
  EXPECT_EQ(SettingsInForce(), saved);
  EXPECT_TRUE(pack::IsDark(QApplication::palette())) << "the look changes at once";

  // At login the program starts again, in the tray.
  const std::string entry = testing::ReadBytes(m_config.File("autostart/vexmoor.desktop"));
  // The program's path is absolute and quoted, with the option outside the quotes, so a path with
  // spaces stays one argument.
  EXPECT_NE(entry.find("\nExec=\"/"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\" --minimized\n"), std::string::npos) << entry;
  EXPECT_TRUE(AutostartEnabled());

  // Unticked again, the entry goes.
  WhenDialogOpens([](pack::FormDialog &dialog) {
    EXPECT_TRUE(Find<QCheckBox>(dialog, "SettingsAutostart")->isChecked());
    EXPECT_EQ(Find<QSpinBox>(dialog, "SettingsRefresh")->value(), 120);
    Click(Find<QCheckBox>(dialog, "SettingsAutostart"));
    Click(Find<QPushButton>(dialog, "FormAccept"));
  });
  OpenSettingsDialog(m_dir.path(), true);
  EXPECT_FALSE(AutostartEnabled());
}

TEST_F(SettingsDialogTest, AVariableLocksItsFieldWithANoteAndCancelKeepsTheFile) {
  setenv("VEXMOOR_REFRESH_SECONDS", "90", 1);
  WhenDialogOpens([](pack::FormDialog &dialog) {
    auto *refresh = Find<QSpinBox>(dialog, "SettingsRefresh");
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_EQ(refresh->value(), 90) << "the value in force";
    auto *note = Find<QLabel>(dialog, "SettingsRefreshNote");
    EXPECT_FALSE(note->isHidden());
    EXPECT_NE(note->text().indexOf(QStringLiteral("VEXMOOR_REFRESH_SECONDS")), -1)
        << note->text().toStdString();
    EXPECT_TRUE(Find<QCheckBox>(dialog, "SettingsNotify")->isEnabled());
    // Without a tray, closing ends the program whatever the box says.
    EXPECT_FALSE(Find<QCheckBox>(dialog, "SettingsCloseToTray")->isEnabled());
    // Changed and then cancelled: the box must leave no trace in the file or in the settings in
    // force.
    Click(Find<QCheckBox>(dialog, "SettingsNotify"));
    Click(Find<QPushButton>(dialog, "FormReject"));
  });
  OpenSettingsDialog(m_dir.path(), /*trayAvailable=*/false);
  // The directory started without a settings file, so a file here could only have come from the
  // cancelled dialog.
  EXPECT_EQ(::access(m_dir.File(kSettingsFileName).c_str(), F_OK), -1);
  EXPECT_TRUE(SettingsInForce().notify);

  // Saved, the locked field keeps the file's value: the variable is for this run only.
  WhenDialogOpens([](pack::FormDialog &dialog) {
    Click(Find<QCheckBox>(dialog, "SettingsNotify"));
    Click(Find<QPushButton>(dialog, "FormAccept"));
  });
  OpenSettingsDialog(m_dir.path(), false);
  const StoredSettings saved = LoadStoredSettings(m_dir.path());
  // No file gave an interval, so the default 60 is stored and not the 90 shown in the locked
  // field.
  EXPECT_EQ(saved.refreshSeconds, 60);
  EXPECT_FALSE(saved.notify);
}

} // namespace
} // namespace vexmoor
