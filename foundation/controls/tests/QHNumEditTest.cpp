/*
 * Drives the numeric edit through real key, mouse and clipboard events and checks its text, its
 * value and its change notices. Each test builds its own window, so limits, unit and precision
 * start at their defaults, while the decimal separator is static and shared by all tests. Text()
 * and Value() are two views that can differ while a user types: reading Value() can calculate a
 * formula or put an earlier value back, and so rewrite the text. Where a test checks the text as
 * typed, it therefore reads Text() before Value(). The last tests do the same through the gauge
 * strip and the track bar popup, whose drags end up in the same value.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QStyle>

#include "ControlTestSupport.h"
#include "foundation/calc/uCalcul.h"
#include "foundation/controls/QHEdit.h"
#include "foundation/controls/QHNumEdit.h"
#include "foundation/controls/QHNumEditGauge.h"
#include "foundation/controls/QHNumEditParts.h"
#include "foundation/controls/QHNumEditPopupForm.h"

using namespace vindral;
using vindral::testing::PixelColor;
using vindral::testing::TestWindow;

namespace {

// A window with a plain edit that holds the focus at start and the numeric
// edit under test.
struct Fixture {
  // The window comes first because both edits take it as their parent. Members are destroyed in
  // reverse order, so the edits are gone before the window, which would otherwise delete children
  // that were never allocated on the heap.
  TestWindow Window;
  TQHEdit Other{&Window};
  TQHNumEdit Edit{&Window};
  Fixture() {
    // The expected texts are written with a point, so the separator is fixed here whatever the
    // locale or an earlier test left behind.
    TQHCustomNumEdit::SetDecimalSeparator('.');
    Other.move(0, 100);
    Edit.resize(120, 28);
  }
  bool Show() { return Window.ShowActive(); }
  // Selecting everything makes the first character replace the old text. The characters arrive one
  // by one, so the edit reacts to each intermediate text: "12" passes through "1".
  void Type(const QString& text) {
    Edit.setFocus(Qt::TabFocusReason);
    Edit.selectAll();
    QTest::keyClicks(&Edit, text);
  }
  void ClickArrow(bool up) {
    TQHUpDown* arrows = Edit.UpDown();
    // Two pixels from the top edge hits the upper arrow, two from the bottom edge the lower one.
    const QPoint at(arrows->width() / 2, up ? 2 : arrows->height() - 2);
    QTest::mouseClick(arrows, Qt::LeftButton, Qt::NoModifier, at);
  }
};

}  // namespace

TEST(QHNumEdit, StepsStopAtTheLimits) {
  Fixture f;
  f.Edit.SetMinValue(1);
  f.Edit.SetMaxValue(99);
  f.Edit.SetCheckMinValue(true);
  f.Edit.SetCheckMaxValue(true);
  f.Edit.SetValue(97);
  ASSERT_TRUE(f.Show());
  std::vector<double> seen;
  // The handler records StoredValue() rather than Value(), which can rewrite the text when it is
  // read.
  f.Edit.OnChange = [&](QObject*) { seen.push_back(f.Edit.StoredValue()); };
  f.ClickArrow(true);
  EXPECT_EQ(f.Edit.Value(), 98);
  EXPECT_TRUE(f.Edit.hasFocus());  // the arrows take the focus first
  f.ClickArrow(true);
  EXPECT_EQ(f.Edit.Value(), 99);
  f.ClickArrow(true);
  EXPECT_EQ(f.Edit.Value(), 99);
  // Three clicks but two notices: the click at 99 changes nothing and so does not fire.
  EXPECT_EQ(seen, (std::vector<double>{98, 99}));

  f.Edit.SetValue(3);
  QTest::keyClick(&f.Edit, Qt::Key_Down);
  EXPECT_EQ(f.Edit.Text(), "2.00");
  QTest::keyClick(&f.Edit, Qt::Key_Down);
  EXPECT_EQ(f.Edit.Value(), 1);
  QTest::keyClick(&f.Edit, Qt::Key_Down);
  EXPECT_EQ(f.Edit.Value(), 1);

  // A step adds the increment to the current value, here 1 + 0.25.
  f.Edit.SetIncrement(0.25);
  QTest::keyClick(&f.Edit, Qt::Key_Up);
  EXPECT_EQ(f.Edit.Text(), "1.25");
}

TEST(QHNumEdit, CursorKeysFollowUpDownAction) {
  Fixture f;
  ASSERT_TRUE(f.Show());
  f.Edit.setFocus();
  // With this setting a plain cursor key leaves the value alone, and the same key with Ctrl steps
  // it from 0 to 1.
  f.Edit.SetUpDownAction(udaCtrlCursor);
  QTest::keyClick(&f.Edit, Qt::Key_Up);
  EXPECT_EQ(f.Edit.Value(), 0);
  QTest::keyClick(&f.Edit, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(f.Edit.Value(), 1);
  f.Edit.SetUpDownAction(udaNone);
  QTest::keyClick(&f.Edit, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(&f.Edit, Qt::Key_Up);
  EXPECT_EQ(f.Edit.Value(), 1);
}

TEST(QHNumEdit, FormatsWithPrecisionAndUnit) {
  Fixture f;
  const struct {
    int Precision;
    const char* Unit;
    double Value;
    const char* Text;
    // What Value() returns after formatting. The value is rounded to what the text shows: 2.4
    // without decimals shows "2" and reads 2, and 123456 with precision -1 shows "1.235E5" and
    // reads 123500. Precision -1 keeps up to four significant digits, a half rounds up (2.5 gives
    // 3), and a negative value that rounds to zero loses its sign.
    double Read;
  } cases[] = {
      {2, "", 12.5, "12.50", 12.5},
      {2, "mm", 12.5, "12.50 mm", 12.5},
      {0, "", 2.4, "2", 2},
      {0, "", 2.5, "3", 3},
      {3, "%", -0.0001, "0.000 %", 0},
      {-1, "", 12.5, "12.5", 12.5},
      {-1, "", 0.000123456, "0.0001235", 0.0001235},
      {-1, "", 123456, "1.235E5", 123500},
      {-1, "", 0.000001, "1E-6", 0.000001},
      {6, "", 1.0 / 3, "0.333333", 0.333333},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    f.Edit.SetValueUnit(c.Unit);
    f.Edit.SetPrecision(c.Precision);
    f.Edit.SetValue(c.Value);
    EXPECT_EQ(f.Edit.Text(), c.Text);
    EXPECT_EQ(f.Edit.ValueText(), c.Text);
    EXPECT_DOUBLE_EQ(f.Edit.Value(), c.Read);
  }
  // Precision is clamped to -1 through 6, and the track bar width below to 50 through 300; values
  // outside are not rejected.
  f.Edit.SetPrecision(9);
  EXPECT_EQ(f.Edit.Precision(), 6);
  f.Edit.SetPrecision(-5);
  EXPECT_EQ(f.Edit.Precision(), -1);
  f.Edit.SetTrackBarWidth(20);
  EXPECT_EQ(f.Edit.TrackBarWidth(), 50);
  f.Edit.SetTrackBarWidth(900);
  EXPECT_EQ(f.Edit.TrackBarWidth(), 300);
}

// Comma and point both count as the decimal separator, blanks are dropped even between digits, a
// lone minus reads as 0, and a unit other than the field's own is ignored.
TEST(QHNumEdit, ReadsTypedNumbersLeniently) {
  Fixture f;
  f.Edit.SetValueUnit("mm");
  const struct {
    const char* Text;
    double Value;
  } cases[] = {
      {"12.5", 12.5}, {"12,5", 12.5}, {"12,5 mm", 12.5}, {" 1 2 ", 12}, {".5", 0.5},
      {"7.", 7},      {"-3", -3},     {"-", 0},          {"4 cm", 4},   {"12.50mm", 12.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Starting each case from 99 exposes a text that could not be read, since the edit would then
    // return 99 instead of the expected number.
    f.Edit.SetValue(99);
    f.Edit.setText(c.Text);
    EXPECT_DOUBLE_EQ(f.Edit.Value(), c.Value);
  }
  // What cannot be read brings the previous value back.
  f.Edit.SetValueUnit("");
  f.Edit.SetValue(5);
  f.Edit.setText("1.2.3");
  f.Edit.setCursorPosition(3);
  EXPECT_EQ(f.Edit.Value(), 5);
  EXPECT_EQ(f.Edit.Text(), "5.00");
  // The cursor moves from 3 in a text of five characters to 2 in one of four, so two characters
  // remain to its right.
  EXPECT_EQ(f.Edit.cursorPosition(), 2);
}

TEST(QHNumEdit, TypingAValueAboveTheMaximumPutsThePreviousValueBack) {
  Fixture f;
  f.Edit.SetMaxValue(99);
  f.Edit.SetCheckMaxValue(true);
  f.Edit.SetValue(50);
  ASSERT_TRUE(f.Show());
  int changes = 0;
  f.Edit.OnChange = [&](QObject*) { ++changes; };
  f.Edit.setFocus(Qt::MouseFocusReason);
  // This also drops any selection, so the 1 is inserted before "50.00" instead of replacing it.
  f.Edit.setCursorPosition(0);
  QTest::keyClick(&f.Edit, Qt::Key_1);
  EXPECT_EQ(f.Edit.Text(), "150.00");  // still as typed
  // A typed value beyond the maximum is not clamped as SetValue would do. It stays visible without
  // a notice until Value() is read, which restores 50.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(f.Edit.Value(), 50);
  EXPECT_EQ(f.Edit.Text(), "50.00");

  // Typing the first digits of a value above the minimum stays possible.
  f.Edit.SetMinValue(10);
  f.Edit.SetCheckMinValue(true);
  f.Type("25");
  EXPECT_EQ(f.Edit.Text(), "25");
  // The first digit gives 2, below the minimum of 10, and is left standing without a notice; 25 is
  // the first acceptable value.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f.Edit.Value(), 25);
  // 3 is below the minimum, so the stored value stays 25 and comes back, formatted, when the focus
  // leaves.
  f.Type("3");
  f.Other.setFocus(Qt::TabFocusReason);  // leaving shows the value
  EXPECT_EQ(f.Edit.Text(), "25.00");
}

TEST(QHNumEdit, TypingFiresOnChangeOncePerNewValue) {
  Fixture f;
  ASSERT_TRUE(f.Show());
  std::vector<double> values;
  QSignalSpy spy(&f.Edit, &TQHCustomNumEdit::ValueChanged);
  f.Edit.OnChange = [&](QObject* sender) {
    EXPECT_EQ(sender, &f.Edit);
    values.push_back(f.Edit.Value());
  };
  f.Type("12");
  // One notice for each intermediate number, first 1 and then 12; the Qt signal fires just as
  // often.
  EXPECT_EQ(values, (std::vector<double>{1, 12}));
  EXPECT_EQ(spy.count(), 2);
  f.Edit.SetValue(3);  // no OnChange for a value set from code
  EXPECT_EQ(values.size(), 2u);
  f.Edit.SetValueAndNotify(4);
  EXPECT_EQ(values.size(), 3u);
  // Something that is no number is replaced at once.
  f.Type("5-");
  // The 5 is taken and announced first; the minus then makes the text unreadable, and the edit
  // shows the stored 5 without waiting for Value().
  EXPECT_EQ(f.Edit.Text(), "5.00");
  EXPECT_EQ(values.back(), 5);
}

TEST(QHNumEdit, ClearingShowsZeroOrTheMinimumAtOnce) {
  Fixture f;
  f.Edit.SetValue(7);
  ASSERT_TRUE(f.Show());
  f.Edit.setFocus();
  f.Edit.selectAll();
  QTest::keyClick(&f.Edit, Qt::Key_Delete);
  EXPECT_EQ(f.Edit.Text(), "0.00");
  // 7 lies above the new minimum, so setting the limit does not move the value and the 5 below can
  // come only from clearing.
  f.Edit.SetValue(7);
  f.Edit.SetMinValue(5);
  f.Edit.SetCheckMinValue(true);
  f.Edit.selectAll();
  QTest::keyClick(&f.Edit, Qt::Key_Backspace);
  EXPECT_EQ(f.Edit.Text(), "5.00");
  EXPECT_EQ(f.Edit.Value(), 5);
}

TEST(QHNumEdit, UnitFieldsReformatAsDigitsAreTyped) {
  Fixture f;
  f.Edit.SetValueUnit("mm");
  f.Edit.SetValue(12.5);
  ASSERT_TRUE(f.Show());
  f.Type("3");
  EXPECT_EQ(f.Edit.Text(), "3.00 mm");
  // The cursor stays right behind the typed digit, before the decimals. Without that the next
  // digit would land in the wrong place and 34 could not be typed.
  EXPECT_EQ(f.Edit.cursorPosition(), 1);
  QTest::keyClick(&f.Edit, Qt::Key_4);
  EXPECT_EQ(f.Edit.Text(), "34.00 mm");
  EXPECT_EQ(f.Edit.Value(), 34);
}

TEST(QHNumEdit, FormulasAreCalculated) {
  Fixture f;
  f.Edit.SetAllowCalculate(true);
  ASSERT_NE(f.Edit.Calculator(), nullptr);
  ASSERT_TRUE(f.Show());
  // The comma is a decimal separator inside formulas too, so this is 2 * 3.5 = 7. Arguments and
  // statements are therefore separated by semicolons, as the next formulas show.
  f.Type("2*3,5");
  EXPECT_EQ(f.Edit.Text(), "2*3,5");  // a formula waits while it is typed
  EXPECT_EQ(f.Edit.Value(), 7);
  EXPECT_EQ(f.Edit.Text(), "7.00");

  f.Type("(1+2)*maxval(4;5)");
  f.Other.setFocus(Qt::TabFocusReason);
  EXPECT_EQ(f.Edit.Text(), "15.00");

  // Variables persist in the control's calculator.
  f.Type("w:=4; w*w");
  QTest::keyClick(&f.Edit, Qt::Key_Return);
  EXPECT_EQ(f.Edit.Text(), "16.00");
  f.Type("w+1");
  EXPECT_EQ(f.Edit.Value(), 5);

  // A failing formula and a result outside the limits bring the value back.
  f.Type("(7/0)");
  EXPECT_EQ(f.Edit.Value(), 5);
  // Positions count from 1: in "(7/0)" the slash is the third character. The opening bracket also
  // keeps the 7 from being taken as a plain number on the way.
  EXPECT_EQ(f.Edit.Calculator()->ErrorText(), "Division by zero at position 3");
  f.Edit.SetMaxValue(10);
  f.Edit.SetCheckMaxValue(true);
  // The result 12 exceeds the maximum of 10, so 5 remains.
  f.Type("(3*4)");
  EXPECT_EQ(f.Edit.Value(), 5);
  // A plain number typed on the way is taken at once.
  f.Type("3*4");
  // The 3 is stored as soon as it is typed. The finished formula gives 12, over the limit, and
  // falls back to that 3, not to the earlier 5.
  EXPECT_EQ(f.Edit.Value(), 3);
  f.Type("\"abc\"");
  EXPECT_EQ(f.Edit.Value(), 3);

  f.Edit.SetAllowCalculate(false);
  // The calculator exists only while formulas are allowed, so a pointer to it must not be kept
  // across this switch.
  EXPECT_EQ(f.Edit.Calculator(), nullptr);
}

TEST(QHNumEdit, FormulasInAUnitField) {
  Fixture f;
  f.Edit.SetValueUnit("mm");
  f.Edit.SetAllowCalculate(true);
  f.Edit.SetValue(12.5);
  ASSERT_TRUE(f.Show());
  // The first digit is a plain number and is shown with the unit at once;
  // the rest of the formula is typed in front of the decimals.
  f.Type("2*3");
  EXPECT_EQ(f.Edit.Text(), "2*3.00 mm");
  QTest::keyClick(&f.Edit, Qt::Key_Return);
  EXPECT_EQ(f.Edit.Text(), "6.00 mm");
  EXPECT_EQ(f.Edit.Value(), 6);
  // Typing passes through "1.00 mm" and "10.00 mm" to "10/4.00 mm", which gives 2.5 when the focus
  // leaves.
  f.Type("10/4");
  f.Other.setFocus(Qt::TabFocusReason);
  EXPECT_EQ(f.Edit.Text(), "2.50 mm");
  EXPECT_EQ(f.Edit.Value(), 2.5);
}

TEST(QHNumEdit, DecimalCommaWhereTheLocaleHasIt) {
  Fixture f;
  TQHCustomNumEdit::SetDecimalSeparator(',');
  f.Edit.SetValue(12.5);
  EXPECT_EQ(f.Edit.Text(), "12,50");
  f.Edit.setText("7.25");
  EXPECT_EQ(f.Edit.Value(), 7.25);
  // Reading a value that parses leaves the typed text as it is; SetValue is what rewrites it with
  // the current separator.
  EXPECT_EQ(f.Edit.Text(), "7.25");
  f.Edit.SetValue(f.Edit.Value());
  EXPECT_EQ(f.Edit.Text(), "7,25");
  // The separator is shared by all numeric edits, so it is put back for whatever runs next.
  TQHCustomNumEdit::SetDecimalSeparator('.');
}

TEST(QHNumEdit, PasteAndCutOnlyWhenTheEditorIsEnabled) {
  Fixture f;
  f.Edit.SetValue(1);
  ASSERT_TRUE(f.Show());
  QApplication::clipboard()->setText("42");
  f.Edit.setFocus();
  f.Edit.selectAll();
  // The editor is not enabled by default, so paste and cut are both ignored although the whole
  // text is selected.
  QTest::keyClick(&f.Edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.Edit.Text(), "1.00");
  QTest::keyClick(&f.Edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(f.Edit.Text(), "1.00");
  f.Edit.SetEditorEnabled(true);
  f.Edit.selectAll();
  QTest::keyClick(&f.Edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.Edit.Value(), 42);
}

TEST(QHNumEdit, LimitsFollowTheirChecks) {
  Fixture f;
  f.Edit.SetValue(150);
  f.Edit.SetMaxValue(100);
  EXPECT_EQ(f.Edit.Value(), 150);  // not checked yet
  // Turning the check on clamps the present value at once, and so does lowering a checked maximum
  // afterwards.
  f.Edit.SetCheckMaxValue(true);
  EXPECT_EQ(f.Edit.Value(), 100);
  f.Edit.SetMaxValue(80);
  EXPECT_EQ(f.Edit.Value(), 80);
  EXPECT_EQ(f.Edit.GaugeMaxValue(), 80);
  f.Edit.SetValue(1000);
  EXPECT_EQ(f.Edit.Value(), 80);
  // No minimum is checked here, so a negative value is kept.
  f.Edit.SetAsInteger(-3);
  EXPECT_EQ(f.Edit.AsInteger(), -3);
}

TEST(QHNumEdit, LayoutKeepsButtonsRightAndGaugeBelow) {
  Fixture f;
  f.Edit.resize(120, 10);
  // A height too small for one line of text plus the gauge is raised to fit.
  EXPECT_GE(f.Edit.height(), f.Edit.fontMetrics().height() + 4 + 3);
  ASSERT_TRUE(f.Show());
  const QRect panel = f.Edit.ButtonPanel()->geometry();
  EXPECT_EQ(panel.width(), 11 + 11 + 3);
  EXPECT_EQ(f.Edit.UpDown()->width(), 11);
  EXPECT_EQ(f.Edit.DropButton()->width(), 11);
  EXPECT_EQ(f.Edit.UpDown()->height(), panel.height() - 2);
  const QRect gauge = f.Edit.Gauge()->geometry();
  // QRect::bottom() is the last row inside the rectangle, so the gauge overlaps the button panel
  // by one row.
  EXPECT_EQ(gauge.top(), panel.bottom());
  EXPECT_EQ(gauge.bottom(), f.Edit.height() - 1 - f.Edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
  // The right text margin equals the panel width, which keeps the text from running under the
  // buttons.
  EXPECT_EQ(f.Edit.textMargins().right(), panel.width());
  f.Edit.SetTrackBarEnabled(false);
  EXPECT_FALSE(f.Edit.DropButton()->isVisible());
  EXPECT_EQ(f.Edit.ButtonPanel()->width(), 11 + 3);
  f.Edit.setEnabled(false);
  EXPECT_FALSE(f.Edit.UpDown()->isEnabled());
}

TEST(QHNumEdit, GaugeShowsTheValueAndCanBeDragged) {
  Fixture f;
  f.Edit.resize(210, 28);
  f.Edit.SetMinValue(0);
  f.Edit.SetMaxValue(100);
  f.Edit.SetGaugeHeight(6);
  f.Edit.SetGaugeBeginColor(clBlack);
  f.Edit.SetGaugeEndColor(clRed);
  f.Edit.SetValue(50);
  ASSERT_TRUE(f.Show());
  TQHNumEditGauge* gauge = f.Edit.Gauge();
  const int w = gauge->width() - 1;
  // The column where the fill ends. With w = 200 it would be 50 * 200 / 100 + 1 = 101, so the
  // column before it is filled and the one after it shows the background.
  const int b = static_cast<int>(std::nearbyint(50.0 * w / 100 + 1));
  const int y = gauge->height() / 2;
  // Halfway: half of the way from black to red (E = 129).
  EXPECT_EQ(PixelColor(gauge, QPoint(2, y)), 129 * 255 / 256);
  EXPECT_EQ(PixelColor(gauge, QPoint(b - 1, y)), 129 * 255 / 256);
  EXPECT_EQ(PixelColor(gauge, QPoint(b + 1, y)), ColorToRGB(clWindow));
  EXPECT_EQ(PixelColor(gauge, QPoint(0, y)), ColorToRGB(clBtnFace));

  int changes = 0;
  f.Edit.OnChange = [&](QObject*) { ++changes; };
  const int gw = gauge->width();
  QTest::mousePress(gauge, Qt::LeftButton, Qt::NoModifier, QPoint(0, y));
  EXPECT_EQ(f.Edit.Value(), 0);
  EXPECT_TRUE(f.Edit.hasFocus());
  QTest::mouseMove(gauge, QPoint(gw / 4, y));
  // The value is read back with two decimals, so it may differ from the exact position by up to
  // 0.005.
  EXPECT_NEAR(f.Edit.Value(), 100.0 * (gw / 4 + 1) / (gw - 2), 0.006);
  f.Edit.SetIncrementGauge(10);
  QTest::mouseMove(gauge, QPoint(gw / 4, y));
  // The same position is slightly above 25, and the nearest multiple of 10 is 30.
  EXPECT_EQ(f.Edit.Value(), 30);
  QTest::mouseMove(gauge, QPoint(gw * 3, y));  // far beyond the strip
  EXPECT_EQ(f.Edit.Value(), 100);
  QTest::mouseRelease(gauge, Qt::LeftButton, Qt::NoModifier, QPoint(gw * 3, y));
  EXPECT_EQ(f.Edit.SelText(), f.Edit.Text());
  // Press, quarter, rounded quarter and far right each changed the value: 0, about 25, 30, 100.
  // The release adds no notice.
  EXPECT_EQ(changes, 4);
  QTest::mouseMove(gauge, QPoint(0, y));  // no longer dragging
  EXPECT_EQ(f.Edit.Value(), 100);
}

TEST(QHNumEdit, GaugeAroundACentre) {
  Fixture f;
  f.Edit.resize(210, 28);
  f.Edit.SetMinValue(-100);
  f.Edit.SetMaxValue(100);
  f.Edit.SetGaugeHeight(6);
  f.Edit.SetGaugeAroundCenter(0);
  f.Edit.SetGaugeBeginColor(clBlack);
  f.Edit.SetGaugeEndColor(clRed);
  f.Edit.SetValue(-50);
  ASSERT_TRUE(f.Show());
  TQHNumEditGauge* gauge = f.Edit.Gauge();
  const int w = gauge->width() - 1;
  // The column of the centre; b is the column of the value. With w = 200 they are 101 and 51. The
  // bar runs between them, and its colour depends on the distance from the centre, 50 of 100, not
  // on the position in the whole range.
  const int d = static_cast<int>(std::nearbyint(100.0 * w / 200 + 1));
  const int b = static_cast<int>(std::nearbyint(50.0 * w / 200 + 1));
  const int y = gauge->height() / 2;
  EXPECT_EQ(PixelColor(gauge, QPoint(d, y)), ColorToRGB(clWindowFrame));
  EXPECT_EQ(PixelColor(gauge, QPoint(b + 1, y)), 129 * 255 / 256);  // E = R(50 * 256 / 100 + 1)
  EXPECT_EQ(PixelColor(gauge, QPoint(b - 2, y)), ColorToRGB(clWindow));
  EXPECT_EQ(PixelColor(gauge, QPoint(d + 3, y)), ColorToRGB(clWindow));
}

TEST(QHNumEdit, EmptyGaugeRangeDrawsNothingAndIgnoresDragging) {
  Fixture f;
  f.Edit.SetGaugeHeight(6);
  f.Edit.SetValue(0);
  ASSERT_TRUE(f.Show());
  TQHNumEditGauge* gauge = f.Edit.Gauge();
  const QImage image = gauge->grab().toImage();
  // The outermost pixels are left out because the gauge draws its frame there.
  for (int x = 1; x < image.width() - 1; ++x)
    for (int y = 1; y < image.height() - 1; ++y) ASSERT_EQ(FromQColor(image.pixelColor(x, y)), ColorToRGB(clWindow));
  QTest::mousePress(gauge, Qt::LeftButton, Qt::NoModifier, QPoint(30, 2));
  QTest::mouseMove(gauge, QPoint(60, 2));
  QTest::mouseRelease(gauge, Qt::LeftButton, Qt::NoModifier, QPoint(60, 2));
  EXPECT_EQ(f.Edit.Value(), 0);
}

TEST(QHNumEdit, TrackBarPopupSetsTheValueWhileTheButtonIsHeld) {
  Fixture f;
  f.Edit.SetMinValue(0);
  f.Edit.SetMaxValue(200);
  f.Edit.SetValue(50);
  f.Edit.SetTrackBarWidth(160);
  ASSERT_TRUE(f.Show());
  TQHNumEditDropButton* button = f.Edit.DropButton();
  TQHNumEditPopupForm* popup = f.Edit.PopupForm();
  const QPoint press(5, 5);
  EXPECT_FALSE(f.Edit.DroppedDown());
  QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, press);
  ASSERT_TRUE(popup->isVisible());
  EXPECT_TRUE(f.Edit.DroppedDown());
  EXPECT_TRUE(button->Down());
  EXPECT_TRUE(f.Edit.hasFocus());
  EXPECT_EQ(popup->size(), QSize(160, f.Edit.PopupThickness()));
  TQHTrackBar* bar = popup->TrackBar();
  // The bar works in thousandths of the range: 50 of 0 to 200 is 250, and 150 below is 750.
  EXPECT_EQ(bar->value(), 250);
  // The thumb lies under the pointer, below the button.
  const QPoint thumb = bar->mapToGlobal(bar->ThumbRect().center());
  // Popup placement depends on the value. If the thumb were not under the pointer, the first small
  // move would make the value jump.
  EXPECT_EQ(thumb.x(), button->mapToGlobal(press).x());
  EXPECT_GT(popup->y(), button->mapToGlobal(QPoint(0, 0)).y());
  // The popup must not become the active window, or the edit would lose the focus. The button
  // keeps receiving the mouse during the drag, so the moves below go to it.
  EXPECT_FALSE(popup->isActiveWindow());

  // Holding still keeps the value; moving right raises it, far left gives the minimum.
  QTest::mouseMove(button, press);
  EXPECT_NEAR(f.Edit.Value(), 50, 2);
  // The distance the thumb can travel. Half of it is worth half the range, 100, which takes 50 to
  // 150. One pixel is worth more than 1, hence the tolerance of 2.
  const int length = bar->ChannelRect().width() - bar->ThumbRect().width();
  QTest::mouseMove(button, press + QPoint(length / 2, 0));
  EXPECT_NEAR(f.Edit.Value(), 150, 2);
  EXPECT_NEAR(bar->value(), 750, 10);
  f.Edit.SetIncrementGauge(25);
  QTest::mouseMove(button, press + QPoint(length / 2 + 3, 0));
  // Three more pixels add a few units, too little to reach the next multiple of 25, so the value
  // snaps back to 150.
  EXPECT_EQ(f.Edit.Value(), 150);
  QTest::mouseMove(button, press - QPoint(1000, 0));
  EXPECT_EQ(f.Edit.Value(), 0);
  QTest::mouseMove(button, press + QPoint(1000, 0));
  EXPECT_EQ(f.Edit.Value(), 200);
  QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, press + QPoint(1000, 0));
  EXPECT_FALSE(popup->isVisible());
  EXPECT_FALSE(f.Edit.DroppedDown());
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(f.Edit.Value(), 200);
  EXPECT_EQ(f.Edit.SelText(), f.Edit.Text());
}

TEST(QHNumEdit, VerticalTrackBarRunsUpwards) {
  Fixture f;
  f.Edit.SetMinValue(0);
  f.Edit.SetMaxValue(100);
  f.Edit.SetValue(0);
  f.Edit.SetTrackBarOrientation(trVertical);
  ASSERT_TRUE(f.Show());
  TQHNumEditDropButton* button = f.Edit.DropButton();
  TQHNumEditPopupForm* popup = f.Edit.PopupForm();
  const QPoint press(5, 5);
  QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, press);
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->size(), QSize(f.Edit.PopupThickness(), 125));
  // The vertical popup stands at the right edge of the button instead of below it.
  EXPECT_EQ(popup->x(), button->mapToGlobal(QPoint(button->width(), 0)).x());
  TQHTrackBar* bar = popup->TrackBar();
  EXPECT_EQ(bar->orientation(), Qt::Vertical);
  EXPECT_EQ(bar->mapToGlobal(bar->ThumbRect().center()).y(), button->mapToGlobal(press).y());
  // Screen coordinates grow downwards, so moving up means a smaller y and must raise the value;
  // far beyond the end it stops at the maximum.
  QTest::mouseMove(button, press - QPoint(0, 1000));
  EXPECT_EQ(f.Edit.Value(), 100);
  QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, press);
  EXPECT_FALSE(popup->isVisible());
}
