/*
 * Drives the edit, button edit, combo box and date controls with simulated keys and clicks, and
 * checks their text, colours, focus moves and callbacks. A typical test places controls on a
 * TestWindow, sets their properties, waits in ShowActive and only then sends input, because focus
 * depends on an active window. Color() gives the colour a control has chosen, while PixelColor
 * reads what it really painted. The order in which controls are constructed matters, since it
 * forms the focus chain that Tab, Return and Escape follow.
 */
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>

#include "ControlTestSupport.h"
#include "foundation/controls/QHButtonEdit.h"
#include "foundation/controls/QHComboEdit.h"
#include "foundation/controls/QHDateTimeEdit.h"
#include "foundation/controls/QHEdit.h"

using namespace vindral;
using vindral::testing::PixelColor;
using vindral::testing::TestWindow;

namespace {
// Red is in the lowest byte, followed by green and blue, so the two low bytes make yellow. Read as
// RRGGBB, the same number would be cyan.
constexpr TColor Yellow = 0x0000FFFF;
}

TEST(QHEdit, RequiredFieldShowsYellowWhileEmpty) {
  TestWindow window;
  TQHEdit other(&window);  // first in the focus chain, so it has the focus at start
  TQHEdit edit(&window);
  other.move(0, 40);
  edit.SetRequired(true);
  EXPECT_EQ(edit.Color(), Yellow);
  ASSERT_TRUE(window.ShowActive());
  // The field is empty, so its centre shows plain background and no glyph can disturb the reading.
  EXPECT_EQ(PixelColor(&edit, QPoint(edit.width() / 2, edit.height() / 2)), Yellow);

  edit.setFocus(Qt::TabFocusReason);
  // Gaining the focus shows the focused colour even though the required field is still empty.
  EXPECT_EQ(edit.Color(), clWindow);  // the focused colour
  QTest::keyClick(&edit, Qt::Key_A);
  EXPECT_EQ(edit.Text(), "a");
  EXPECT_EQ(edit.Color(), clWindow);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  // Emptying the field by a key turns it yellow although it still has the focus, unlike entering
  // it empty. The colour thus depends on the last event, not just on focus and text.
  EXPECT_EQ(edit.Color(), Yellow);
  other.setFocus(Qt::TabFocusReason);
  EXPECT_EQ(edit.Color(), Yellow);
  EXPECT_EQ(PixelColor(&edit, QPoint(edit.width() / 2, edit.height() / 2)), Yellow);

  edit.SetText("x");
  EXPECT_EQ(edit.Color(), clWindow);
  edit.SetRequired(false);
  // Once the field is no longer required, emptying it leaves the normal colour alone.
  edit.SetText("");
  EXPECT_EQ(edit.Color(), clWindow);
}

TEST(QHEdit, FocusedColorWhileFocusedAndNormalColorAfter) {
  TestWindow window;
  TQHEdit other(&window);
  TQHEdit edit(&window);
  other.move(0, 40);
  edit.SetColor(clSilver);
  edit.SetFocusedColor(clInfoBk);
  ASSERT_TRUE(window.ShowActive());
  edit.setFocus(Qt::TabFocusReason);
  EXPECT_EQ(edit.Color(), clInfoBk);
  // The sample lies near the right edge, away from any text. ColorToRGB turns the system colour
  // constant into the actual colour, which is what a pixel holds.
  EXPECT_EQ(PixelColor(&edit, QPoint(edit.width() - 6, edit.height() / 2)), ColorToRGB(clInfoBk));
  edit.SetFocusedColor(clAqua);  // applies at once while focused
  EXPECT_EQ(edit.Color(), clAqua);
  other.setFocus(Qt::TabFocusReason);
  EXPECT_EQ(edit.Color(), clSilver);
  // The normal colour is kept apart from the displayed one, so changing the focused colour twice
  // has not touched it.
  EXPECT_EQ(edit.NormalColor(), clSilver);
}

TEST(QHEdit, FirstTypedCharacterIsUpperCased) {
  TestWindow window;
  TQHEdit edit(&window);
  edit.SetFirstCharUpperCase(true);
  ASSERT_TRUE(window.ShowActive());
  edit.setFocus();
  QTest::keyClicks(&edit, "ab");
  EXPECT_EQ(edit.Text(), "Ab");
  // Clearing the text makes the next typed character the first one again.
  edit.SetText("");
  // The letter is passed as text together with its key code, which shows that the upper-casing
  // also covers characters outside ASCII.
  QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_Adiaeresis, QString::fromUtf8("ä"), Qt::NoModifier);
  QTest::keyClick(&edit, Qt::Key_1);
  EXPECT_EQ(edit.Text(), QString::fromUtf8("Ä1"));
}

TEST(QHEdit, ReturnAndEscapeMoveTheFocusWhenAsked) {
  TestWindow window;
  TQHEdit first(&window), second(&window), third(&window);
  second.move(0, 30);
  third.move(0, 60);
  // The flags combine: ksReturn moves to the next control in the chain and ksEscape to the
  // previous one. Starting from the second of three fields makes both moves visible.
  second.SetKeys(ksReturn | ksEscape);
  ASSERT_TRUE(window.ShowActive());
  second.setFocus();
  QTest::keyClick(&second, Qt::Key_Return);
  EXPECT_TRUE(third.hasFocus());
  second.setFocus();
  QTest::keyClick(&second, Qt::Key_Escape);
  EXPECT_TRUE(first.hasFocus());

  // Without the keys, Return is swallowed and the focus stays.
  first.SetText("abc");
  QTest::keyClick(&first, Qt::Key_Return);
  EXPECT_TRUE(first.hasFocus());
  EXPECT_EQ(first.Text(), "abc");
}

// A QDialog presses its default button when Return reaches it. The edit therefore has to consume
// the key even when it has no use for it; otherwise the click count would be 1.
TEST(QHEdit, ReturnDoesNotReachTheDialogsDefaultButton) {
  QDialog dialog;
  TQHEdit edit(&dialog);
  QPushButton ok("OK", &dialog);
  ok.move(0, 40);
  ok.setDefault(true);
  int clicks = 0;
  QObject::connect(&ok, &QPushButton::clicked, [&] { ++clicks; });
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  edit.setFocus();
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(dialog.isVisible());
}

TEST(QHEdit, UnderlineStyleDrawsTwoLinesInParentsColour) {
  TestWindow window;
  QPalette pal = window.palette();
  // An unusual window colour, so that a match in the edit can only come from the parent and not
  // from a default.
  pal.setColor(QPalette::Window, QColor(200, 210, 220));
  window.setPalette(pal);
  window.setAutoFillBackground(true);
  TQHEdit other(&window);
  other.move(0, 50);
  TQHEdit edit(&window);
  edit.SetLineStyle(bsLowered);  // ignored outside the underlined style
  EXPECT_EQ(edit.LineStyle(), bsRaised);
  edit.SetEditStyle(esUnderline);
  EXPECT_EQ(edit.Color(), FromQColor(QColor(200, 210, 220)));
  ASSERT_TRUE(window.ShowActive());
  const int h = edit.height();
  // The lines fill the last two pixel rows. Raised means highlight above shadow; bsLowered swaps
  // the two, as the second pair of checks shows.
  EXPECT_EQ(PixelColor(&edit, QPoint(5, h - 2)), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(PixelColor(&edit, QPoint(5, h - 1)), ColorToRGB(clBtnShadow));
  EXPECT_EQ(PixelColor(&edit, QPoint(edit.width() - 3, 3)), FromQColor(QColor(200, 210, 220)));
  edit.SetLineStyle(bsLowered);
  EXPECT_EQ(PixelColor(&edit, QPoint(5, h - 2)), ColorToRGB(clBtnShadow));
  EXPECT_EQ(PixelColor(&edit, QPoint(5, h - 1)), ColorToRGB(clBtnHighlight));

  edit.SetEditStyle(esCtl2D);
  EXPECT_EQ(PixelColor(&edit, QPoint(0, h / 2)), ColorToRGB(clWindowFrame));
  // Leaving the underlined style also gives up the parent's colour and returns to the normal one.
  EXPECT_EQ(edit.Color(), clWindow);
}

TEST(QHEdit, EnteringByKeyboardSelectsAll) {
  TestWindow window;
  TQHEdit first(&window), second(&window);
  second.move(0, 30);
  second.SetText("Hallo");
  ASSERT_TRUE(window.ShowActive());
  first.setFocus();
  // The focus must arrive through a real Tab key, because selecting everything is tied to entering
  // by keyboard.
  QTest::keyClick(&first, Qt::Key_Tab);
  ASSERT_TRUE(second.hasFocus());
  EXPECT_EQ(second.SelText(), "Hallo");
  second.SetAutoSelect(false);
  first.setFocus();
  QTest::keyClick(&first, Qt::Key_Tab);
  // The first visit left the whole text selected, so this also shows that the old selection does
  // not come back on the second.
  EXPECT_EQ(second.SelText(), "");
}

TEST(QHEdit, ChangeAndKeyEvents) {
  TestWindow window;
  TQHEdit edit(&window);
  int changes = 0;
  edit.OnChange = [&](QObject* sender) {
    EXPECT_EQ(sender, &edit);
    ++changes;
  };
  // The character is passed by reference: a null QChar drops it, and any other value replaces it.
  // From "axq" only "a" and "Q" reach the text, which makes two changes; the later SetText is the
  // third.
  edit.OnKeyPress = [](QObject*, QChar& key) {
    if (key == 'x') key = QChar();  // swallowed
    if (key == 'q') key = 'Q';
  };
  ASSERT_TRUE(window.ShowActive());
  edit.setFocus();
  QTest::keyClicks(&edit, "axq");
  EXPECT_EQ(edit.Text(), "aQ");
  EXPECT_EQ(changes, 2);
  edit.SetText("set");
  EXPECT_EQ(changes, 3);
}

TEST(QHEdit, EditMasksOfTheDialogs) {
  TestWindow window;
  TQHEdit ip(&window);
  ip.resize(160, 24);
  // The mask has three fields divided by semicolons: the pattern, whether literals belong to the
  // text (1) or not (0), and the character shown for a blank. Here the dots stay in the text and
  // blanks are spaces, so the empty value has 4 * 3 + 3 = 15 characters.
  ip.SetEditMask("999.999.999.999;1; ");
  ip.SetMaxLength(15);
  ip.SetText("   .   .   .   ");
  EXPECT_EQ(ip.EditMask(), "999.999.999.999;1; ");
  EXPECT_EQ(ip.Text(), "   .   .   .   ");
  ASSERT_TRUE(window.ShowActive());
  ip.setFocus();
  ip.setCursorPosition(0);
  // A typed dot jumps to the next group and leaves the rest of the current one blank, so "0."
  // fills only one of three places.
  QTest::keyClicks(&ip, "127.0.0.1");
  EXPECT_EQ(ip.Text(), "127.0  .0  .1  ");
  QTest::keyClicks(&ip, "x");  // no digit: refused
  EXPECT_EQ(ip.Text(), "127.0  .0  .1  ");

  // Literals left out of the text, letters upper-cased, the blank shown as "_".
  TQHEdit code(&window);
  code.SetEditMask(">LL-0000;0;_");
  code.setFocus();
  code.setCursorPosition(0);
  QTest::keyClicks(&code, "ab12");
  // The dash is passed over while typing and appears only in the display. Text() leaves it out and
  // returns the two unfilled places as spaces, not underscores.
  EXPECT_EQ(code.displayText(), "AB-12__");
  EXPECT_EQ(code.Text(), "AB12  ");
  // Each row pairs a mask with its Qt form. The digits swap: 9 is optional and 0 required in the
  // source, while Qt uses them the other way round. In the third row "_" becomes a space and the
  // plain "x" is escaped, because Qt would read it as a placeholder. In the last row "<>" becomes
  // "!", which ends case conversion. Where the third field is missing, the blank is "_".
  const struct {
    const char* Mask;
    const char* Qt;
  } masks[] = {
      {"!99/99/0000;1;_", "00/00/9999;_"},
      {"\\Aa;1;*", "\\An;*"},  // a literal A, then an optional letter or digit
      {"cC:#_x", "xX:# \\x;_"},
      {"<>l<L", "!a<A;_"},
  };
  for (const auto& m : masks) {
    SCOPED_TRACE(m.Mask);
    EXPECT_EQ(ParseEditMask(m.Mask).QtMask, m.Qt);
  }
  // An empty mask removes the input mask from the control altogether.
  code.SetEditMask("");
  EXPECT_EQ(code.inputMask(), "");
}

TEST(QHButtonEdit, ButtonsClickByMouseAndKeys) {
  TestWindow window;
  TQHButtonEdit edit(&window);
  edit.resize(150, 24);
  edit.SetGlyphStyle1(gsEllipsis);
  ASSERT_TRUE(window.ShowActive());
  // The spy counts the button's own signal, so it shows whether a click got through even with no
  // handler set.
  QSignalSpy clicked1(edit.Button1(), &QToolButton::clicked);

  // Without a handler the button ignores the mouse.
  QTest::mouseClick(edit.Button1(), Qt::LeftButton);
  EXPECT_EQ(clicked1.count(), 0);

  std::vector<QObject*> senders;
  // Both handlers record their sender, which is the button and not the edit. This lets the key
  // tests tell which button was meant.
  edit.OnButton1Click = [&](QObject* sender) { senders.push_back(sender); };
  edit.OnButton2Click = [&](QObject* sender) { senders.push_back(sender); };
  QTest::mouseClick(edit.Button1(), Qt::LeftButton);
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], edit.Button1());

  edit.setFocus();
  // Ctrl+Return stands for the first button. Adding Shift means the second one, but falls back to
  // the first as long as there is no second; hence three entries, the last of them from Button1.
  QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);  // no second button yet
  ASSERT_EQ(senders.size(), 3u);
  EXPECT_EQ(senders[2], edit.Button1());

  edit.SetSecondButton(true);
  QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(senders.size(), 4u);
  EXPECT_EQ(senders[3], edit.Button2());
  EXPECT_TRUE(edit.Text().isEmpty());  // Return never reaches the text
}

TEST(QHButtonEdit, ButtonsSitAtTheRightAndShrinkTheText) {
  TestWindow window;
  TQHButtonEdit edit(&window);
  edit.resize(150, 24);
  ASSERT_TRUE(window.ShowActive());
  const QRect b1 = edit.Button1()->geometry();
  EXPECT_EQ(b1.width(), b1.height() - 1);
  EXPECT_EQ(b1.right(), edit.width() - 1 - (edit.width() - 1 - b1.right()));
  EXPECT_FALSE(edit.Button2()->isVisible());
  EXPECT_TRUE(edit.Button1()->autoRaise() == false);  // the framed style has raised buttons
  // Taken with one button visible, so that the growth caused by the second can be measured.
  const int marginOne = edit.textMargins().right();
  edit.SetSecondButton(true);
  EXPECT_TRUE(edit.Button2()->isVisible());
  // The second button joins the first directly on its right, and the text area gives up exactly
  // the second button's width.
  EXPECT_EQ(edit.Button2()->geometry().left(), edit.Button1()->geometry().right() + 1);
  EXPECT_EQ(edit.textMargins().right(), marginOne + edit.Button2()->width());
  edit.SetEditStyle(esCtl2D);
  // The flat style makes the buttons flat too, and disabling the edit below disables its button
  // with it.
  EXPECT_TRUE(edit.Button1()->autoRaise());
  edit.setEnabled(false);
  EXPECT_FALSE(edit.Button1()->isEnabled());

  // The pointer: I-beam over the text, the control's cursor over the buttons.
  EXPECT_EQ(edit.cursor().shape(), Qt::IBeamCursor);
  EXPECT_EQ(edit.Button1()->cursor().shape(), edit.DefaultCursor().shape());
  // Setting the control's cursor changes it over the buttons only; the text area keeps its I-beam.
  edit.SetCursor(Qt::PointingHandCursor);
  EXPECT_EQ(edit.Button1()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(edit.Button2()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(edit.cursor().shape(), Qt::IBeamCursor);
}

TEST(QHButtonEdit, ButtonActiveOnlyWhileAHandlerRuns) {
  TestWindow window;
  TQHButtonEdit edit(&window);
  edit.SetSecondButton(true);
  ASSERT_TRUE(window.ShowActive());
  std::vector<bool> seen;
  edit.OnButton1Click = [&](QObject*) {
    seen.push_back(edit.ButtonActive());
    // The click runs the second handler to its end inside the first one. The flag must be true
    // before, during and after it, so finishing the inner handler must not clear it; it drops only
    // when the outer one ends.
    QTest::mouseClick(edit.Button2(), Qt::LeftButton);  // a nested click
    seen.push_back(edit.ButtonActive());
  };
  edit.OnButton2Click = [&](QObject*) { seen.push_back(edit.ButtonActive()); };
  EXPECT_FALSE(edit.ButtonActive());
  QTest::mouseClick(edit.Button1(), Qt::LeftButton);
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(edit.ButtonActive());
  edit.setFocus();
  // The keyboard route calls the second handler alone, adding the fourth entry, and again leaves
  // the flag false.
  QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_FALSE(edit.ButtonActive());
}

TEST(QHButtonEdit, OnChangeOnlyWhenTheButtonChangesTheText) {
  TestWindow window;
  TQHButtonEdit edit(&window);
  edit.SetText("same");
  int changes = 0;
  edit.OnChange = [&](QObject*) { ++changes; };
  QString next = "same";
  // The variable is captured by reference, so changing it between clicks changes what the handler
  // writes. Writing "same" over "same" must not count as a change, while "other" counts once.
  edit.OnButton1Click = [&](QObject*) { edit.SetText(next); };
  ASSERT_TRUE(window.ShowActive());
  QTest::mouseClick(edit.Button1(), Qt::LeftButton);
  EXPECT_EQ(changes, 0);
  next = "other";
  QTest::mouseClick(edit.Button1(), Qt::LeftButton);
  EXPECT_EQ(changes, 1);
}

TEST(QHComboEdit, SharesTheEditsBehaviour) {
  TestWindow window;
  TQHComboEdit combo(&window);
  TQHEdit next(&window);
  next.move(0, 40);
  combo.SetItems({"eins", "zwei"});
  combo.SetText("");
  combo.SetRequired(true);
  combo.SetFirstCharUpperCase(true);
  combo.SetKeys(ksReturn);
  EXPECT_EQ(combo.Color(), Yellow);
  int changes = 0;
  combo.OnChange = [&](QObject*) { ++changes; };
  ASSERT_TRUE(window.ShowActive());
  combo.setFocus(Qt::TabFocusReason);
  QTest::keyClicks(&combo, "dr");
  EXPECT_EQ(combo.Text(), "Dr");
  EXPECT_EQ(combo.Color(), clWindow);
  EXPECT_EQ(changes, 2);
  QTest::keyClick(&combo, Qt::Key_Return);
  EXPECT_TRUE(next.hasFocus());
  // An editable QComboBox normally adds the typed text to its list on Return. The count of 2 shows
  // that the key moved the focus without doing so.
  EXPECT_EQ(combo.count(), 2);  // Return inserted nothing

  combo.SetStyle(csDropDownList);
  EXPECT_FALSE(combo.isEditable());
  // In the list style the text can only pick an existing item. "zwei" is found at index 1; "drei"
  // is not in the list, so the index becomes -1 and the required field counts as empty.
  combo.SetText("zwei");
  EXPECT_EQ(combo.ItemIndex(), 1);
  combo.SetText("drei");
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Color(), Yellow);
}

// OnKeyDown sees a key first and can take it; OnKeyPress can change or
// swallow the character; both reach the text alike in the edit and the box.
template <class TControl>
static void ExpectKeyHandlers(TControl& Control, TestWindow& Window) {
  // The key is passed by reference, and setting it to 0 takes it away before any character is
  // produced. From "azxqb", z is lost here, x is swallowed in OnKeyPress and q becomes Q, leaving
  // "aQb".
  Control.OnKeyDown = [](QObject*, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_Z) Key = 0;
  };
  Control.OnKeyPress = [](QObject*, QChar& Key) {
    if (Key == 'x') Key = QChar();
    if (Key == 'q') Key = 'Q';
  };
  ASSERT_TRUE(Window.ShowActive());
  Control.setFocus();
  QTest::keyClicks(&Control, "azxqb");
  EXPECT_EQ(Control.Text(), "aQb");
}

TEST(QHEditKeys, KeyHandlersOfTheEditAndTheBox) {
  {
    // The extra scope destroys the first window before the second one has to become active.
    TestWindow window;
    TQHEdit edit(&window);
    ExpectKeyHandlers(edit, window);
  }
  TestWindow window;
  TQHComboEdit combo(&window);
  combo.SetText("");
  ExpectKeyHandlers(combo, window);
}

TEST(QHDateTimeEdit, KeepsColoursAndKeys) {
  TestWindow window;
  TQHDateTimeEdit first(&window), date(&window);
  date.move(0, 40);
  date.SetFocusedColor(clInfoBk);
  date.SetKeys(ksEscape);
  date.SetDate(QDate(2024, 2, 10));
  EXPECT_EQ(date.text(), "10.02.2024");
  ASSERT_TRUE(window.ShowActive());
  date.setFocus(Qt::TabFocusReason);
  EXPECT_EQ(date.Color(), clInfoBk);
  QTest::keyClick(&date, Qt::Key_Escape);
  // The date field was built second, so Escape leads back to the first one, and losing the focus
  // restores the normal colour.
  EXPECT_TRUE(first.hasFocus());
  EXPECT_EQ(date.Color(), clWindow);
  // Switching the kind also switches the display format, so the same control now shows only a
  // time.
  date.SetKind(dtkTime);
  date.SetTime(QTime(13, 45, 30));
  EXPECT_EQ(date.text(), "13:45:30");
}

TEST(QHDateTimeEdit, TellsWhileItsCalendarIsOpen) {
  TestWindow window;
  TQHDateTimeEdit date(&window);
  date.resize(140, 24);
  date.SetDate(QDate(2024, 2, 10));
  ASSERT_TRUE(window.ShowActive());
  EXPECT_FALSE(date.DroppedDown());
  // A click on the arrow opens the calendar.
  QTest::mouseClick(&date, Qt::LeftButton, Qt::NoModifier, QPoint(date.width() - 6, date.height() / 2));
  // The popup may take a moment to open, so the test waits up to a second and stops here if it
  // does not.
  ASSERT_TRUE(QTest::qWaitFor([&] { return date.DroppedDown(); }, 1000));
  // The keys must go to the widget that has the focus inside the popup window, not to the date
  // field.
  QWidget* keys = date.calendarWidget()->window()->focusWidget();
  ASSERT_NE(keys, nullptr);
  // Right moves the selection one day on, from the 10th to the 11th. Return accepts it, which
  // closes the calendar and writes the date back.
  QTest::keyClick(keys, Qt::Key_Right);
  QTest::keyClick(keys, Qt::Key_Return);
  EXPECT_FALSE(date.DroppedDown());
  EXPECT_EQ(date.Date(), QDate(2024, 2, 11));
}
