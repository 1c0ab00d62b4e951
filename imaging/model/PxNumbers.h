#pragma once
// Power functions of the colour conversions, the rational approximation of
// EXIF and TIFF values, and small choosers.

namespace vindral {

long double PowerExt(long double Base, long double Exponent);
long double IntPowerExt(long double Base, int Exponent);
long double PowerDouble(double Base, double Exponent);

// Num / Den close to Value within Accuracy, by continued fractions.
void FloatToFraction(int& Num, int& Den, double Value, double Accuracy);

inline int IfThenInt(bool Condition, int IfTrue, int IfFalse) {
  return Condition ? IfTrue : IfFalse;
}
inline double IfThenFloat(bool Condition, double IfTrue, double IfFalse) {
  return Condition ? IfTrue : IfFalse;
}
inline int ChooseInt(bool Condition, int IfTrue, int IfFalse) {
  return Condition ? IfTrue : IfFalse;
}

}  // namespace vindral
