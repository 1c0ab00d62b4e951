#pragma once
// Small string routines: leading repetitions, letter rotations, character
// translation and number tests. Positions are 1-based and count characters.

#include <string>

namespace vindral {

// Position of the first character after the leading repetitions of SubStr;
// 0 when either is empty or S consists only of repetitions.
int PosX(const std::string& SubStr, const std::string& S);

// ROT13 of the letters; with RotNum the digits move by 5 as well.
std::string Rot13(const std::string& S, bool RotNum);
// Rotation by 31 along "0".."9", "A".."Z", "a".."z"; its own inverse.
std::string Rot31(const std::string& S);

// Each character of S found at position p of In becomes the character at p
// of Out, or Place when Out is shorter (deleted when Place is 0). With In
// empty: S upper-cased when Place is 0, else every character becomes Place.
// Case has no effect.
std::string Translate(const std::string& S, const std::string& Out, const std::string& In, char32_t Place, bool Case);

// Whether S converts to a number: a floating-point number in the German
// notation (decimal comma) with AsFloat, else a 32-bit integer (decimal, or
// hexadecimal after "$" or "0x").
bool IsNumericString(const std::string& S, bool AsFloat);

}  // namespace vindral
