#pragma once
// Text forms of parameter values: numbers that read with "." whatever the
// locale says, colours as "R,G,B", flags as "1"/"0", and the parsers that
// accept what users type (either decimal separator, blanks around colour
// parts, "true"/"t"/"1").

#include <string>

#include "imaging/model/PxTypes.h"

namespace vindral {

// The decimal separator of the user's number texts: the one set with
// SetDecimalSeparatorChar, else the C locale's.
char DecimalSeparatorChar();
// 0 returns to the locale's separator.
void SetDecimalSeparatorChar(char Separator);

// Parses a number written with the user's decimal separator (blanks around
// it allowed, an exponent after "E"); False when the text is no number.
bool TryTextToFloat(const std::string& Text, double& Value);
// As TryTextToFloat; when that fails the first "," becomes "." (or, without
// a comma, the first "." becomes ",") and the text is tried once more;
// Default when that fails too.
double StrToFloatAnySep(const std::string& Text, double Default);

// The general form with up to 15 significant digits and "." as the decimal
// separator whatever the locale (exponent form for very large or small values).
std::string FloatToStrDot(double Value);
// Keeps the characters from 32 upwards except 127.
std::string StripControlChars(const std::string& Text);

// "R,G,B" in decimal, no blanks.
std::string TRGBToText(TRGB Color);
// Parts split at ",", trimmed, red, green, blue; a part that is no number
// gives 0, a missing part 0; each keeps its low 8 bits.
TRGB TextToTRGB(const std::string& Text);

std::string BoolToText(bool Value);
// True for "1", "TRUE" and "T" in any case.
bool TextToBool(const std::string& Text);

// Dates as the user's short date format shows them (TT.MM.JJJJ), no time.
std::string DateToShortText(double Date);
// False (Date unchanged) when the text is no date.
bool ShortTextToDate(const std::string& Text, double& Date);
// Today at midnight as a date-time number.
double TodayDate();

}  // namespace vindral
