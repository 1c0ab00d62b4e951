#pragma once
// The rules of the multi-edit (TMultiEdit) without a window: which
// characters each kind of input allows, when a text is bad, how values
// become texts and texts values, and what a typed key does.

#include <QObject>
#include <QString>
#include <bitset>

namespace vindral::vcl {

class TMultiEditTypes {
  Q_GADGET

 public:
  enum TEditType { etBinary, etFloat, etHex, etInteger, etString };
  Q_ENUM(TEditType)
  enum TStringCharSet { scFull, scAlpha, scDigit, scTime, scDate };
  Q_ENUM(TStringCharSet)
};

using TAllowedChars = std::bitset<256>;

// The German locale's decimal separator.
constexpr char16_t kMultiEditDecimalSeparator = u',';

bool IsNumericEditType(TMultiEditTypes::TEditType AType);
TAllowedChars AllowedChars(TMultiEditTypes::TEditType AType, TMultiEditTypes::TStringCharSet ACharSet);
// Trims AText of surrounding blanks (in the numeric modes), then: empty,
// a character not allowed, or (integer and float) a "-" that is not the
// first character or stands alone. Text mode is never bad.
bool IsBadText(TMultiEditTypes::TEditType AType, const TAllowedChars& AAllowed, QString& AText);

// ADigits binary digits of AValue, bit 0 last; empty for ADigits outside 1..32.
QString BinaryText(int AValue, int ADigits);
// The value of up to 32 binary digits read from the end; the first other
// character ends the reading; a longer text is 0.
int BinaryValue(const QString& AText);
// AValue in hexadecimal (negative values as their 32 bits) with at least
// ADigits digits, cut to its last ADigits.
QString HexText(int AValue, int ADigits);
// The conversions of the windowing library's run time; they raise
// EConvertError with its German message for a text they cannot read.
int HexValue(const QString& AText);
int IntegerValue(const QString& AText);
double FloatValue(const QString& AText);
// AValue in fixed-point notation with ADecimals digits after the decimal
// separator and at most APrecision significant digits (scientific notation
// from 10^APrecision on).
QString FixedText(double AValue, int APrecision, int ADecimals);

// What a typed character does to the field.
struct TEditKeyState {
  TMultiEditTypes::TEditType EditType = TMultiEditTypes::etString;
  TAllowedChars Allowed;
  QString Text;
  bool HasSelection = false;
  int Caret = 0;
};
struct TEditKeyResult {
  bool Accept = true;      // the key goes on to the edit
  bool ClearText = false;  // the text is cleared first
  QChar Key;               // the character as typed (upper case in the numeric modes)
};
TEditKeyResult FilterEditKey(const TEditKeyState& AState, QChar AKey);

}  // namespace vindral::vcl
