/*
 * Sets up a host window with its controls before each test, then lets the test send input and read
 * back what the handlers were told. SetUp creates the window, shows it and waits until it is
 * exposed, and only then installs the recording handlers, so messages from building the window are
 * not in the lists. The click helpers take window coordinates and post to the top-level window;
 * the handlers append to the fixture's vectors, which tests compare afterwards.
 */
#pragma once

// A main window built as the program builds it, with recorders for the three
// handlers, and input helpers that go through the top-level window (Qt's
// window-system path, with its modal blocking).

#include "pack/application.h"
#include "pack/controls.h"
#include "pack/report_list.h"
#include "pack/window_host.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Polls (processing events) until the condition holds, for up to 5 s. Qt's
// QTRY_* macros report to QTest, not to GoogleTest, so they are not used.
#define EXPECT_SOON(condition)                                                                     \
  EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << "never true: " #condition
// Returns from the enclosing function on failure, so it fits only functions and lambdas returning
// void. The condition is evaluated repeatedly, so it may assign, as in (box = OpenBox()) !=
// nullptr, but must bear being run many times.
#define ASSERT_SOON(condition)                                                                     \
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << "never true: " #condition

namespace vexmoor::pack::testing {

// The pack's controls take their texts as code page 936 bytes; u"添加" becomes four bytes, two for
// each character.
inline std::string Cp(std::u16string_view text) { return Utf16ToCp936(text); }

// The cast is needed because QString::utf16 gives a pointer to unsigned short. The view is valid
// only while text lives, which covers this call.
inline std::string Cp(const QString &text) {
  return Utf16ToCp936(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                          static_cast<std::size_t>(text.size())));
}

inline QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// One call of the click or double-click handler, as Recorder stores it.
struct Event {
  Handle control = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  int kind = 0;
  bool doubleClick = false;
  int selectedRow = 0;               // VideoTable's selected row when the handler ran
  // Also the index in `messages` of the first message after the event: with 3, messages[0] to
  // messages[2] came before it.
  std::ptrdiff_t messagesBefore = 0; // window messages seen before it
};

/// Window coordinates of a point of a widget.
inline QPoint InWindow(const QWidget *widget, QPoint local) {
  return widget->mapTo(widget->window(), local);
}
inline QPoint InWindow(const QWidget *widget) { return InWindow(widget, widget->rect().center()); }

// Null until the widget's window has a native window, so the input helpers need one that has been
// created.
inline QWindow *WindowOf(const QWidget *widget) { return widget->window()->windowHandle(); }

// The widget only selects the window; windowPos decides what is hit, and it is in window
// coordinates. Use InWindow or RowPoint to get it.
inline void Click(const QWidget *widget, QPoint windowPos,
                  Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseClick(WindowOf(widget), button, {}, windowPos);
}
inline void Click(const QWidget *widget, Qt::MouseButton button = Qt::LeftButton) {
  Click(widget, InWindow(widget), button);
}
inline void DoubleClick(const QWidget *widget, QPoint windowPos) {
  QTest::mouseDClick(WindowOf(widget), Qt::LeftButton, {}, windowPos);
}

inline QTableView *ViewOf(const ReportList &list) {
  return qobject_cast<QTableView *>(list.widget());
}

/// Window coordinates of the centre of a 1-based row's first cell.
inline QPoint RowPoint(const ReportList &list, int row) {
  // visualRect answers in viewport coordinates, so the mapping starts from the viewport; starting
  // from the view would miss the header's height. Row 1 is model row 0.
  QTableView *view = ViewOf(list);
  const QRect cell = view->visualRect(view->model()->index(row - 1, 0));
  return view->viewport()->mapTo(view->window(), cell.center());
}

/// The identity the program gives the pack.
inline ApplicationIdentity ProgramIdentity() {
  // Paths starting with ":/" are Qt resources, so the test binary has to contain them.
  return {"Vexmoor",
          ":/assets/vexmoor.ico",
          ":/assets/logo.gif",
          Cp(u"宋体"),
          {Cp(u"剪切(&T)"), Cp(u"复制(&C)"), Cp(u"粘贴(&P)"), Cp(u"全部选择(&A)")},
          {Cp(u"关闭"), Cp(u"最大化"), Cp(u"最小化")}};
}

class PackWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetApplicationIdentity(ProgramIdentity());
    const FontSpec ui{Cp(u"微软雅黑"), 20};
    host.Create("Vexmoor", 800, 500);
    host.Attach(":/assets/background.jpg",
                kTitleIcon | kTitleCaption | kTitleClose | kTitleMinimize, 100);
    label.Create(host, 30, 50, 70, 50, Cp(u"AV号："), ui, 0xFF0090, 210);
    label.SetName("AvNumberLabel");
    edit.Create(host, 120, 55, 200, 40, ui, kInputDigitsOnly);
    edit.SetName("AvNumberEdit");
    addButton.Create(host, 350, 55, 80, 40, Cp(u"添加"), {ui.family, 15});
    addButton.SetName("AddButton");
    deleteButton.Create(host, 450, 55, 80, 40, Cp(u"删除"), {ui.family, 15});
    deleteButton.SetName("DeleteButton");
    picture.Create(host, 600, 35, 80, 80, ":/assets/logo.gif");
    picture.SetName("LogoPicture");
    table.Create(host, 30, 130, 740, 340);
    table.SetName("VideoTable");
    // AddRows relies on this order: it fills column 1 with the title and column 2 with the number.
    // The widths add up to 720, within the table's 740.
    const std::pair<std::u16string_view, int> columns[] = {
        {u"视频名称", 120}, {u"AV号", 100},    {u"播放次数", 80}, {u"弹幕数量", 80},
        {u"评论数量", 80},  {u"收藏次数", 80}, {u"硬币数量", 80}, {u"UP主", 100}};
    for (const auto &[title, width] : columns)
      table.AddColumn(Cp(title), width);
    if (ShowWindow()) {
      host.Show(0);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(host.widget()));
    }
    // A test may install a handler of its own instead; `messages` and `sysCommands` then stop
    // growing.
    host.SetMessageHandler(
        [this](Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t) {
          EXPECT_EQ(window, host.handle());
          messages.push_back(message);
          if (message == kWmSysCommand)
            sysCommands.push_back(wParam);
          auto it = messageResults.find(message);
          return it == messageResults.end() ? -1 : it->second;
        });
    host.SetClickHandler(Recorder(false));
    host.SetDoubleClickHandler(Recorder(true));
  }

  void TearDown() override {
    host.Destroy();
    // Objects given to deleteLater would otherwise wait for an event loop and could live on into
    // the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Override to return false for a test that needs the window built but not yet shown.
  virtual bool ShowWindow() const { return true; }

  // Both handlers append to the same list, so clicks and double clicks keep their relative order.
  // The selected row is read during the call, since it may change afterwards.
  EventHandler Recorder(bool doubleClick) {
    return [this, doubleClick](Handle window, Handle control, std::uintptr_t wParam,
                               std::intptr_t lParam, int kind) {
      EXPECT_EQ(window, host.handle());
      events.push_back({control, wParam, lParam, kind, doubleClick, table.SelectedRow(),
                        std::ptrdiff_t(messages.size())});
    };
  }

  // A row numbered 3 gets "title 3" and "1003". The table is redrawn once, after the last row.
  void AddRows(int count) {
    for (int i = 0; i < count; ++i) {
      const int row = table.AppendRow();
      table.SetCellText(row, 1, "title " + std::to_string(row));
      table.SetCellText(row, 2, std::to_string(1000 + row));
    }
    table.Redraw();
  }

  int Count(unsigned message) const {
    return int(std::count(messages.begin(), messages.end(), message));
  }

  WindowHost host; // first: the controls' widgets go before the window
  Label label;
  EditBox edit;
  Button addButton;
  Button deleteButton;
  Picture picture;
  ReportList table;

  std::vector<unsigned> messages;
  std::vector<std::uintptr_t> sysCommands;
  std::map<unsigned, int> messageResults; // a message's handler result; -1 when absent
  std::vector<Event> events;
};

} // namespace vexmoor::pack::testing
