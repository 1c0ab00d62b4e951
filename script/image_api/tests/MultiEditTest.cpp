// The multi-edit: texts of values by kind, the bad-text and limit rules,
// the key filter and the red background.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "script/engine/vsErrors.h"
#include "script/image_api/vsQHVCLLibMultiEdit.h"

using namespace vindral::vcl;
using T = TMultiEditTypes;

namespace {

// The invalid state shows only as the Base colour of the palette, so this looks at the widget
// itself. Tests check it beside Invalid(), because flag and colour could come apart.
bool IsRed(const TMultiEdit& M) {
  return M.Widget()->palette().color(QPalette::Base) == QColor(255, 0, 0);
}

}  // namespace

TEST(MultiEdit, SetIntegerWritesTheTextOfEachKind) {
  struct TCase {
    T::TEditType Type;
    int MaxLength;
    int Value;
    const char* Want;
  };
  // MaxLength sets the digit count for hex and binary, and 0 stands for a default of four or eight
  // digits. A number too long for its width keeps its low digits: 13 is 1101 in binary, so three
  // digits give 101, and -1 in hex gives FFFF. More than 32 binary digits yield an empty text.
  const TCase kCases[] = {
      {T::etHex, 0, 255, "00FF"},
      {T::etHex, 1, 255, "F"},
      {T::etHex, 0, -1, "FFFF"},
      {T::etHex, 10, 255, "00000000FF"},
      {T::etBinary, 0, 5, "00000101"},
      {T::etBinary, 3, 13, "101"},
      {T::etBinary, 32, -1, "11111111111111111111111111111111"},
      {T::etBinary, 33, 5, ""},
      {T::etInteger, 0, -42, "-42"},
      {T::etFloat, 0, 7, "7,00"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(std::to_string(int(C.Type)) + " " + std::to_string(C.MaxLength) + " " + std::to_string(C.Value));
    // Each row gets a fresh control, since a change of kind converts the text already there and
    // would carry one row into the next. Kind and length come before the value because SetInteger
    // formats with them.
    TMultiEdit M;
    M.SetEditType(C.Type);
    M.SetMaxLength(C.MaxLength);
    M.SetInteger(C.Value);
    EXPECT_EQ(M.Text().toStdString(), C.Want);
  }
}

TEST(MultiEdit, TextsReadBackAsValues) {
  TMultiEdit M;
  M.SetEditType(T::etBinary);
  // The x is neither skipped, which would give 5, nor read as a zero digit, which would give 9.
  // The long last text ends in 1 and still reads as 0, so too many digits void the whole text.
  for (auto [Text, Want] : std::initializer_list<std::pair<const char*, int>>{
           {"101", 5}, {"1x01", 1}, {"", 0}, {"000000000000000000000000000000001", 0}}) {
    M.SetText(Text);
    EXPECT_EQ(M.GetInteger(), Want) << Text;
  }
  M.SetEditType(T::etHex);
  // Eight hex digits fill the 32 bits and read as signed, hence -1. A ninth digit throws instead
  // of wrapping round.
  M.SetText("FFFFFFFF");
  EXPECT_EQ(M.GetInteger(), -1);
  M.SetText("1FFFFFFFF");
  EXPECT_THROW(M.GetInteger(), vindral::EHostError);
  M.SetEditType(T::etString);
  M.SetText("abc");
  EXPECT_EQ(M.GetInteger(), 0);
  EXPECT_EQ(M.Value().toString(), "abc");
}

TEST(MultiEdit, SwitchingFromTextToANumberShowsZeroAndIsValid) {
  TMultiEdit M;
  M.SetText("abc");
  // The switch itself must rewrite the text: "abc" reads as 0 and is shown as such, with no
  // Revalidate call in between.
  M.SetEditType(T::etInteger);
  EXPECT_EQ(M.Text(), "0");
  EXPECT_FALSE(M.Invalid());
  EXPECT_FALSE(IsRed(M));
}

TEST(MultiEdit, FloatsShowFixedPointWithTheGermanSeparator) {
  TMultiEdit M;
  M.SetEditType(T::etFloat);
  M.SetFloat(1.005);
  // The digits are rounded, half up, not the binary value below 1.005.
  EXPECT_EQ(M.Text(), "1,01");
  // GetFloat reads the shown text, so the rounding done by SetFloat is lost to the caller: 1.005
  // comes back as 1.01.
  EXPECT_DOUBLE_EQ(M.GetFloat(), 1.01);
  M.SetFloat(0.125);
  EXPECT_EQ(M.Text(), "0,13");
  M.SetFloat(-1234.5);
  EXPECT_EQ(M.Text(), "-1234,50");
  // Rounded to two places nothing is left of the value, and the minus sign must go with it.
  M.SetFloat(-0.001);
  EXPECT_EQ(M.Text(), "0,00");
  // Precision limits the significant digits and Decimals sets the places shown: a third keeps five
  // 3s and is then filled with three zeros.
  M.SetDecimals(8);
  M.SetPrecision(5);
  M.SetFloat(1.0 / 3);
  EXPECT_EQ(M.Text(), "0,33333000");
  // Beyond the significant digits: scientific notation, as the windowing
  // library's run time writes it.
  EXPECT_EQ(FixedText(1e20, 15, 2), "1E+20");
  // Five digits before the separator exceed a precision of 3, so the exponent form appears. In the
  // next case the zeros after the separator do not count as significant: 12 stays and the text is
  // filled to eight places.
  EXPECT_EQ(FixedText(-12345.678, 3, 2), "-1,23E+04");
  EXPECT_EQ(FixedText(0.000123, 2, 8), "0,00012000");
  // In the other kinds a float is rounded to an integer, halves to even.
  M.SetEditType(T::etInteger);
  M.SetFloat(2.5);
  EXPECT_EQ(M.Text(), "2");
  EXPECT_THROW(FloatValue("1.5"), vindral::EHostError);
  EXPECT_DOUBLE_EQ(FloatValue("1,5E2"), 150);
}

TEST(MultiEdit, BadTextRules) {
  struct TCase {
    T::TEditType Type;
    const char* Text;
    bool Bad;
  };
  // Lower-case hex is bad here, though the key filter turns typed letters into capitals; the check
  // itself converts nothing. Spaces around an integer pass, and an empty text is bad for an
  // integer but fine for a string.
  const TCase kCases[] = {
      {T::etInteger, "-5", false},   {T::etInteger, "5-", true}, {T::etInteger, "-", true},   {T::etInteger, "", true},
      {T::etInteger, " 12 ", false}, {T::etInteger, "1a", true}, {T::etFloat, "-1,5", false}, {T::etFloat, "1-", true},
      {T::etHex, "-1", true},        {T::etHex, "ff", true},     {T::etBinary, "102", true},  {T::etString, "", false},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Text);
    QString S = C.Text;
    EXPECT_EQ(IsBadText(C.Type, AllowedChars(C.Type, T::scFull), S), C.Bad);
  }
}

TEST(MultiEdit, TypedKeysFollowTheMinusAndSeparatorRules) {
  TMultiEdit M;
  M.SetEditType(T::etInteger);
  // A change of kind can leave a text such as "0" behind, so the field is emptied before keys are
  // sent.
  M.SetText("");
  QLineEdit& E = *M.LineEdit();
  QTest::keyClicks(&E, "-");
  EXPECT_EQ(E.text(), "-");
  QTest::keyClicks(&E, "-");
  EXPECT_EQ(E.text(), "-") << "a second minus is dropped";
  QTest::keyClicks(&E, "12");
  // Position 2 lies behind the digit 1, where a minus may not stand.
  E.setCursorPosition(2);
  QTest::keyClicks(&E, "-");
  EXPECT_EQ(E.text(), "-12");
  // With the text selected a minus clears it and starts again.
  E.selectAll();
  QTest::keyClicks(&E, "-");
  EXPECT_EQ(E.text(), "-");
  E.setText("3");
  E.setCursorPosition(1);
  QTest::keyClicks(&E, "-");
  EXPECT_EQ(E.text(), "3") << "a minus after a digit is dropped";

  // Editing keys still work; the clipboard's control characters do not.
  E.setText("123");
  // Delete takes the 1 at the front, End moves behind the 3 and Backspace takes that, which leaves
  // the 2.
  E.setCursorPosition(0);
  QTest::keyClick(&E, Qt::Key_Delete);
  QTest::keyClick(&E, Qt::Key_End);
  QTest::keyClick(&E, Qt::Key_Backspace);
  EXPECT_EQ(E.text(), "2");
  E.selectAll();
  // With everything selected, a cut that got through would empty the field.
  QTest::keyClick(&E, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(E.text(), "2");

  TMultiEdit H;
  H.SetEditType(T::etHex);
  H.SetText("");
  QTest::keyClicks(H.LineEdit(), "a1g");
  EXPECT_EQ(H.Text(), "A1") << "upper-cased, and no G";

  TMultiEdit F;
  F.SetEditType(T::etFloat);
  F.SetText("");
  QTest::keyClicks(F.LineEdit(), "1,5,2.");
  EXPECT_EQ(F.Text(), "1,52");

  TMultiEdit S;
  // The character set is tried in the default string kind, where it limits typing to what a time
  // needs: the a is dropped and the keys after it still count.
  S.SetStringCharSet(T::scTime);
  S.SetText("");
  QTest::keyClicks(S.LineEdit(), "12:3a0");
  EXPECT_EQ(S.Text(), "12:30");
}

TEST(MultiEdit, PageKeysStepWithinTheLimits) {
  TMultiEdit M;
  M.SetEditType(T::etInteger);
  M.SetMin(0);
  M.SetMax(10);
  M.SetNextPriorStep(3);
  M.SetText("4");
  QTest::keyClick(M.LineEdit(), Qt::Key_PageUp);
  EXPECT_EQ(M.Text(), "7");
  M.SetText("10");
  QTest::keyClick(M.LineEdit(), Qt::Key_PageUp);
  EXPECT_EQ(M.Text(), "10");
  M.SetText("0");
  QTest::keyClick(M.LineEdit(), Qt::Key_PageDown);
  EXPECT_EQ(M.Text(), "0");
  // The limit is compared with the value before the step, not after it: 2 is above the minimum of
  // 0, so the step of 3 is taken and ends at -1. Only a value already at the limit stays put.
  M.SetText("2");
  QTest::keyClick(M.LineEdit(), Qt::Key_PageDown);
  EXPECT_EQ(M.Text(), "-1");
}

TEST(MultiEdit, AValueOverTheLimitTurnsTheFieldRed) {
  TMultiEdit M;
  M.SetEditType(T::etInteger);
  M.SetLimitCheck(true);
  M.SetMin(0);
  M.SetMax(10);
  M.SetText("11");
  M.Revalidate();
  EXPECT_TRUE(M.Invalid());
  EXPECT_TRUE(IsRed(M));
  // The maximum itself is still valid. Revalidate is called by hand because this field was never
  // marked as loaded.
  M.SetText("10");
  M.Revalidate();
  EXPECT_FALSE(M.Invalid());
  EXPECT_FALSE(IsRed(M));
  // A text the conversion cannot read is red too, and stays.
  M.SetText("-");
  M.Revalidate();
  EXPECT_TRUE(M.Invalid());
  EXPECT_EQ(M.Text(), "-");
}

TEST(MultiEdit, TextModeRevalidationCutsToMaxLength) {
  TMultiEdit M;
  M.SetMaxLength(3);
  M.SetText("abcdef");
  EXPECT_EQ(M.Text(), "abcdef") << "a text set in code is not cut at once";
  // Text keeps its first characters, whereas the hex and binary kinds keep their last digits.
  M.Revalidate();
  EXPECT_EQ(M.Text(), "abc");
  // Typing stops at MaxLength; a text too long from code may be shortened.
  M.LineEdit()->setCursorPosition(3);
  QTest::keyClicks(M.LineEdit(), "d");
  EXPECT_EQ(M.Text(), "abc");
  M.SetText("abcdef");
  // Five characters are still over the limit of 3, yet the key must work and must not cut the
  // rest.
  M.LineEdit()->setCursorPosition(6);
  QTest::keyClick(M.LineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(M.Text(), "abcde");
}

TEST(MultiEdit, OnlyALoadedFieldRevalidatesOnEveryChange) {
  TMultiEdit M;
  M.SetEditType(T::etHex);
  M.SetText("ff");
  EXPECT_EQ(M.Text(), "ff");
  // Until this call a set text stays as given, even in lower case. From here on SetText also
  // revalidates, so "1" is read as hex and written back with four digits.
  M.Loaded();
  EXPECT_TRUE(M.IsLoaded());
  M.SetText("1");
  EXPECT_EQ(M.Text(), "0001");
}

TEST(MultiEdit, StartsAsThePlatformControlDoes) {
  TMultiEdit M;
  EXPECT_EQ(M.Precision(), 15);
  EXPECT_EQ(M.Decimals(), 2);
  EXPECT_EQ(M.EditType(), T::etString);
  EXPECT_EQ(M.NextPriorStep(), 1);
  EXPECT_FALSE(M.LimitCheck());
  EXPECT_EQ(M.Min(), 0);
  EXPECT_EQ(M.Max(), 2147483647.0);
  EXPECT_EQ(M.StringCharSet(), T::scFull);
  EXPECT_EQ(M.Width(), 36);
  EXPECT_EQ(M.Height(), 13);
  EXPECT_TRUE(M.AutoSelect());
  EXPECT_FALSE(M.ParentFont());
}
