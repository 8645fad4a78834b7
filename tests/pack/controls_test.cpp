/*
 * Drives the controls of a pack window with key, mouse and input-method events and checks their
 * texts, the clicks they report, their colours and what they draw. The base fixture supplies the
 * controls and gathers clicks in `events`, which tests clear before they count. Keys mostly go to
 * the top-level window, so focus has to be set first. The edit box hands out code page 936 bytes
 * while its widget holds a QString, hence the expected texts in Cp for one and Q for the other.
 */
#include "pack/label_widget.h"
#include "pack/palette_colours.h"
#include "pack/picture_widget.h"
#include "pack_window.h"
#include "support/temp_dir.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontDatabase>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace vexmoor::pack::testing {
namespace {

using ControlsTest = PackWindowTest;

// Null if the box's widget is not a QLineEdit.
QLineEdit *LineEdit(const EditBox &edit) { return qobject_cast<QLineEdit *>(edit.widget()); }

// Qt decodes these three formats through image plugins, so a missing plugin fails here even when
// the file is embedded.
TEST(AssetsTest, EmbeddedImagesAreReadable) {
  EXPECT_EQ(QImage(QStringLiteral(":/assets/background.jpg")).size(), QSize(665, 420));
  QImageReader logo(QStringLiteral(":/assets/logo.gif"));
  EXPECT_EQ(logo.format(), "gif");
  EXPECT_EQ(logo.size(), QSize(94, 82));
  EXPECT_EQ(logo.imageCount(), 8);
  QImageReader icon(QStringLiteral(":/assets/vexmoor.ico"));
  EXPECT_EQ(icon.imageCount(), 11) << "is Qt's ico plugin installed?";
}

TEST_F(ControlsTest, EditBoxIgnoresTypedNonDigitsButTakesPasteAndInputMethodText) {
  QLineEdit *line = LineEdit(edit);
  line->setFocus();
  // Each key is judged by itself: the letter, the hyphen and the space are dropped and the digits
  // around them kept.
  QTest::keyClicks(line, QStringLiteral("1a2-3 x"));
  EXPECT_EQ(edit.GetText(), "123");
  QTest::keyClick(line, Qt::Key_Backspace);
  EXPECT_EQ(edit.GetText(), "12");

  // The hyphen refused from the keyboard a moment ago is accepted from the clipboard; the digit
  // rule covers typing alone.
  QApplication::clipboard()->setText(QStringLiteral("ab-9"));
  QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.GetText(), "12ab-9");

  QInputMethodEvent commit;
  // Sent straight to the widget, so the test needs no input method on the machine.
  commit.setCommitString(Q(u"视频"));
  QApplication::sendEvent(line, &commit);
  EXPECT_EQ(line->text(), Q(u"12ab-9视频"));
  EXPECT_EQ(edit.GetText(), "12ab-9" + Cp(u"视频"));
}

// The character a key produces decides, not the modifiers: AltGr (a group
// switch under X11, Ctrl+Alt under Windows) types "@" and "€" on a German
// layout, and those stay out; digits go in however typed; the edit commands
// on Ctrl keep working.
TEST_F(ControlsTest, EditBoxDecidesByTheTypedCharacter) {
  QLineEdit *line = LineEdit(edit);
  Click(line);
  QWindow *window = WindowOf(line);
  // Just "1", "2" and "3" may get through. The superscript two is a number character but no
  // decimal digit, so it stays out, and the minus is refused from the keypad too.
  const struct {
    Qt::Key key;
    std::u16string_view text;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {
      {Qt::Key_1, u"1", Qt::NoModifier},
      {Qt::Key_Q, u"@", Qt::GroupSwitchModifier},
      {Qt::Key_E, u"€", Qt::GroupSwitchModifier},
      {Qt::Key_Q, u"@", Qt::ControlModifier | Qt::AltModifier},
      {Qt::Key_E, u"€", Qt::ControlModifier | Qt::AltModifier},
      {Qt::Key_BraceLeft, u"{", Qt::AltModifier},
      {Qt::Key_A, u"a", Qt::AltModifier},
      {Qt::Key_A, u"a", Qt::MetaModifier},
      {Qt::Key_2, u"2", Qt::GroupSwitchModifier},
      {Qt::Key_3, u"3", Qt::KeypadModifier},
      {Qt::Key_twosuperior, u"²", Qt::GroupSwitchModifier},
      {Qt::Key_Minus, u"-", Qt::KeypadModifier},
  };
  // Goes to the window, which passes the key to the focused box; the click above gave it focus.
  for (const auto &key : keys)
    QTest::sendKeyEvent(QTest::Click, window, key.key, Q(key.text), key.modifiers);
  EXPECT_EQ(line->text(), QStringLiteral("123"));

  // Emptied so that the "123" found after Ctrl+C can have come from that copy alone.
  QApplication::clipboard()->clear();
  QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(line->selectedText(), QStringLiteral("123"));
  QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("123"));
  QTest::keyClick(window, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(line->text(), QString());
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(line->text(), QStringLiteral("123"));
  // Drops any selection left by the undo and puts the cursor last. Pasting over a selection would
  // give "123" instead of "123123".
  QTest::keyClick(window, Qt::Key_End);
  QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(line->text(), QStringLiteral("123123"));
}

// Enter in the edit box clicks its button; Space or Enter on a focused button
// clicks that one. Each reaches the click handler as a mouse click does.
TEST_F(ControlsTest, EnterAndSpaceClickThroughTheClickHandler) {
  edit.SetEnterButton(addButton);
  Click(edit.widget());
  // Forgets whatever the click into the box reported, so that the list below holds the keys'
  // clicks alone.
  events.clear();
  QWindow *window = WindowOf(edit.widget());
  QTest::keyClick(window, Qt::Key_Return);
  QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(window, Qt::Key_Return, Qt::ShiftModifier); // not Enter alone
  QTest::keyClick(window, Qt::Key_Space);                     // a character in the box
  deleteButton.widget()->setFocus();
  QTest::keyClick(window, Qt::Key_Space);
  QTest::keyClick(window, Qt::Key_Return);
  addButton.widget()->setFocus();
  QTest::keyClick(window, Qt::Key_Space);
  // Five clicks are expected from eight keys: Return and keypad Enter in the box, Space and Return
  // on the delete button, Space on the add button. Shift+Return and the Space in the box add none.
  std::vector<Handle> clicked;
  for (const Event &event : events) {
    EXPECT_EQ(event.kind, kKindButton);
    EXPECT_EQ(event.wParam, 0u);
    EXPECT_FALSE(event.doubleClick);
    clicked.push_back(event.control);
  }
  EXPECT_EQ(clicked,
            (std::vector<Handle>{addButton.handle(), addButton.handle(), deleteButton.handle(),
                                 deleteButton.handle(), addButton.handle()}));
  // The Space typed into the box was refused as a non-digit, so nothing is left in it.
  EXPECT_EQ(edit.GetText(), "");
}

TEST_F(ControlsTest, EditBoxTextsAreCodePage936) {
  // Text set by the program is not held to the digit rule, so letters and Chinese characters come
  // back unchanged.
  edit.SetText(Cp(u"无效AV号"));
  EXPECT_EQ(LineEdit(edit)->text(), Q(u"无效AV号"));
  EXPECT_EQ(edit.GetText(), Cp(u"无效AV号"));
  edit.SetText("");
  EXPECT_EQ(edit.GetText(), "");
}

TEST_F(ControlsTest, EditBoxMenuHasTheFourItemsAndPastes) {
  edit.SetText("12");
  QApplication::clipboard()->setText(QStringLiteral("x7"));
  Click(edit.widget(), Qt::RightButton);
  QMenu *menu = nullptr;
  // The pointer is assigned inside the condition so that each new try looks up the popup again.
  ASSERT_SOON((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr);
  EXPECT_EQ(menu->objectName(), QStringLiteral("EditBoxMenu"));
  QStringList items;
  for (QAction *action : menu->actions())
    items << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(items, (QStringList{Q(u"剪切(&T)"), Q(u"复制(&C)"), Q(u"粘贴(&P)"), QStringLiteral("-"),
                                Q(u"全部选择(&A)")}));
  QAction *paste = menu->findChild<QAction *>(QStringLiteral("EditPasteAction"));
  ASSERT_NE(paste, nullptr);
  EXPECT_TRUE(paste->isEnabled());
  // Puts the cursor behind "12", wherever the right click left it, so that the paste appends.
  LineEdit(edit)->end(false);
  paste->trigger();
  menu->close();
  EXPECT_EQ(edit.GetText(), "12x7");
}

// The window shows the desktop through it, so the label stands on a plate
// of the palette's window colour: black or white text on it, and a glow no
// stronger than keeps 4.5:1, in a light, a dark and a middling palette.
TEST_F(ControlsTest, LabelTextReadsAtLeastFourAndAHalfToOneOnEveryPalette) {
  auto *text = qobject_cast<PackLabel *>(label.widget());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), Q(u"AV号："));
  EXPECT_EQ(text->font().pixelSize(), 20);
  EXPECT_TRUE(QFontDatabase::hasFamily(text->font().family()));
  QPalette grey = QApplication::palette();
  // On this grey black reaches about 5.3:1 and white about 3.9:1, so black is the one that passes.
  grey.setColor(QPalette::Window, QColor(128, 128, 128));
  const struct {
    const char *name;
    QPalette palette;
    QColor wantInk;
  } cases[] = {{"light", QApplication::palette(), QColor(0, 0, 0)},
               {"dark", DarkPalette(), QColor(255, 255, 255)},
               {"grey", grey, QColor(0, 0, 0)}};
  for (const auto &c : cases) {
    text->setPalette(c.palette);
    const LabelLook &look = text->look();
    EXPECT_EQ(look.plate, c.palette.color(QPalette::Window)) << c.name;
    EXPECT_EQ(look.text.rgb(), c.wantInk.rgb()) << c.name;
    EXPECT_EQ(text->palette().color(QPalette::WindowText), look.text) << c.name;
    EXPECT_EQ(look.glow.rgb(), QColor(144, 0, 255).rgb()) << c.name << ": the glow keeps its hue";
    EXPECT_GT(look.glow.alpha(), 0) << c.name;
    // The text colour may be translucent, so it is laid over the plate before measuring; its bare
    // colour would overstate the contrast.
    const QColor ink = Over(look.text, look.plate);
    EXPECT_GE(ContrastRatio(ink, look.plate), 4.5) << c.name;
    // The hardest spot for reading is where the glow has its full strength: the glow goes over the
    // plate, then the text over both.
    const QColor glowing = Over(look.glow, look.plate);
    EXPECT_GE(ContrastRatio(Over(look.text, glowing), glowing), 4.5) << c.name;
    // What is drawn: the plate above the text, and ink that reads on it.
    const QImage drawn = text->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 6).rgb(), look.plate.rgb()) << c.name;
    // Takes the best pixel because the smoothed edges of letters blend into the plate and fall
    // short of the ratio.
    double best = 1;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        best = std::max(best, ContrastRatio(drawn.pixelColor(x, y), look.plate));
    EXPECT_GE(best, 4.5) << c.name;
  }
  // Coming back from the grey palette must restore the translucent ink, so nothing may linger from
  // the palettes before.
  text->setPalette(QApplication::palette());
  EXPECT_EQ(text->look().text.alpha(), 210) << "the design's alpha where it reads";
}

// Alt+A and Alt+D click the buttons as Space does, their texts unchanged;
// assistive technologies hear of the keys.
TEST_F(ControlsTest, AltKeysClickTheButtonsWithoutChangingTheirTexts) {
  addButton.SetShortcut((Qt::ALT | Qt::Key_A).toCombined());
  deleteButton.SetShortcut((Qt::ALT | Qt::Key_D).toCombined());
  host.widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host.widget()));
  // With focus in the box, the shortcut has to work from where a user types, without the box
  // taking the letter.
  LineEdit(edit)->setFocus();
  const struct {
    Qt::Key key;
    const Button *button;
    QString text, binding;
  } cases[] = {{Qt::Key_A, &addButton, Q(u"添加"), "Alt+A"},
               {Qt::Key_D, &deleteButton, Q(u"删除"), "Alt+D"}};
  for (const auto &c : cases) {
    // Cleared for each key, so a size of 1 means one click and no second one from elsewhere.
    events.clear();
    QTest::keyClick(WindowOf(host.widget()), c.key, Qt::AltModifier);
    ASSERT_EQ(events.size(), 1u) << c.binding.toStdString();
    EXPECT_EQ(events[0].control, c.button->handle());
    EXPECT_EQ(events[0].kind, kKindButton);
    EXPECT_EQ(qobject_cast<QPushButton *>(c.button->widget())->text(), c.text);
    // The interface through which a screen reader learns of the key that presses the button.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(c.button->widget());
    ASSERT_NE(face->actionInterface(), nullptr);
    EXPECT_EQ(
        face->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
        QStringList{c.binding});
  }
}

// The focus frame: two pixels of the highlight around the face, at 3:1 to it.
TEST_F(ControlsTest, AFocusedButtonShowsAFrameThatStandsOut) {
  auto *add = qobject_cast<QPushButton *>(addButton.widget());
  host.widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host.widget()));
  LineEdit(edit)->setFocus();
  const QImage before = add->grab().toImage();
  // Focus is given as if by Tab, since styles may draw a frame for keyboard focus and none for
  // other reasons.
  add->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(add->hasFocus());
  const QImage focused = add->grab().toImage();
  const QColor face = add->palette().color(QPalette::Active, QPalette::Button);
  // Counts pixels that changed with the focus and also stand out from the face, so the button's
  // text, drawn the same both times, adds nothing. A full ring two pixels wide on 80 x 40 has 464
  // pixels; the 224 asked for leave room for rounded corners and blended edges.
  int framed = 0;
  for (int y = 0; y < focused.height(); ++y)
    for (int x = 0; x < focused.width(); ++x)
      if (focused.pixel(x, y) != before.pixel(x, y) &&
          ContrastRatio(focused.pixelColor(x, y), face) >= 3.0)
        ++framed;
  // Two pixels around most of an 80 x 40 button.
  EXPECT_GE(framed, 2 * (76 + 36)) << framed;
}

TEST_F(ControlsTest, ButtonsAndTableUseInstalledFontsOfTheGivenSizes) {
  auto *add = qobject_cast<QPushButton *>(addButton.widget());
  EXPECT_EQ(add->text(), Q(u"添加"));
  EXPECT_EQ(add->font().pixelSize(), 15);
  // A font keeps the family name it was asked for even when Qt draws with a substitute, so the
  // name is looked up among the installed ones.
  EXPECT_TRUE(QFontDatabase::hasFamily(add->font().family()));
  EXPECT_EQ(table.widget()->font().pixelSize(), 12);
  EXPECT_TRUE(QFontDatabase::hasFamily(table.widget()->font().family()));
}

TEST_F(ControlsTest, PictureAnimatesTheLogoStretchedToTheControl) {
  auto *image = qobject_cast<PackPicture *>(picture.widget());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), QSize(80, 80));
  EXPECT_EQ(image->frameCount(), 8);
  EXPECT_EQ(image->frameDelays(), (std::vector<int>{20, 20, 40, 20, 40, 40, 20, 20}));
  EXPECT_EQ(image->loopCount(), -1); // for ever
  EXPECT_TRUE(image->isPlaying());
  // It moves: the frame changes, and what is drawn with it.
  const int first = image->currentFrame();
  const QImage before = image->grab().toImage();
  // The frame number alone could advance while the widget is not repainted, so the drawing is
  // compared as well.
  EXPECT_SOON(image->currentFrame() != first);
  EXPECT_SOON(image->grab().toImage() != before);
  // Stretched: the drawing's dark outline spans what it spans in the file,
  // scaled from 94 x 82 to 80 x 80.
  auto inkBox = [](const QImage &image) {
    // Grows to enclose each pixel that is fairly opaque and dark; it stays an empty rectangle if
    // there is none.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 60)
          box |= QRect(x, y, 1, 1);
    return box;
  };
  const QRect drawn = inkBox(image->grab().toImage());
  const QRect source = inkBox(QImage(QStringLiteral(":/assets/logo.gif")));
  // Width and height shrink by different factors, about 0.85 and 0.98, so a logo that kept its
  // proportions would miss the height. Three pixels allow for smoothing and for a frame other than
  // the first being on show.
  EXPECT_NEAR(drawn.width(), source.width() * 80.0 / 94, 3);
  EXPECT_NEAR(drawn.height(), source.height() * 80.0 / 82, 3);
}

} // namespace
} // namespace vexmoor::pack::testing
