// String functions: they work on the script's Windows-1252 bytes, with
// positions from 1, never through UTF-8.

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsBuiltins.h"
#include "script/engine/vsCells.h"
#include "script/engine/vsFormat.h"

namespace vindral {

namespace {

// Blank means the bytes 0 to 32, so tabs and line ends count too. Without the cast, bytes from 128
// up would be negative where char is signed, and trimming would eat umlauts.
bool IsBlank(char C) {
  return uint8_t(C) <= ' ';
}

// V has no start value and is read only after a successful conversion. The temporary string behind
// the view lives until the call has returned, so the view must not be kept beyond it.
int32_t StrToIntOrRaise(const Variant& AText) {
  int32_t V;
  if (!TryStrToInt(AText.AsScriptString().View(), V))
    throw EHostError("EConvertError", Format("'%s' ist kein gültiger Integerwert", AText.ToString().c_str()));
  return V;
}

double StrToFloatOrRaise(const Variant& AText) {
  double V;
  if (!TryStrToFloat(AText.AsScriptString().View(), V))
    throw EHostError("EConvertError", Format("'%s' ist kein gültiger Gleitkommawert", AText.ToString().c_str()));
  return V;
}

// ASCII case for CompareText: the difference of the first differing
// characters, or of the lengths.
template <bool NoCase>
int32_t CompareBytes(std::string_view A, std::string_view B) {
  // Without case, "b" against "A" gives 66 - 65 = 1; "ab" against "abc" agrees in the common part
  // and gives 2 - 3 = -1. Callers may rely on the sign, but the size varies. The unsigned casts
  // below put bytes from 128 up after the ASCII ones.
  const size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I) {
    const int CA = uint8_t(NoCase ? AsciiUpper(A[I]) : A[I]);
    const int CB = uint8_t(NoCase ? AsciiUpper(B[I]) : B[I]);
    if (CA != CB) return CA - CB;
  }
  return int32_t(A.size()) - int32_t(B.size());
}

void IntToStrOp(Variant* A, Variant& R) {
  // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of room
  // and its error code is not needed. to_chars writes no closing 0, hence the length from the end
  // pointer.
  char Buf[16];
  const auto [AEnd, AError] = std::to_chars(Buf, Buf + sizeof Buf, A[0].AsInteger());
  (void)AError;
  R = Variant(ScriptString(Buf, size_t(AEnd - Buf)));
}
void StrToIntOp(Variant* A, Variant& R) {
  R = Variant(StrToIntOrRaise(A[0]));
}
void StrToIntDefOp(Variant* A, Variant& R) {
  int32_t V;
  // A text that does not convert raises nothing here; the second argument is read only in that
  // case.
  R = Variant(TryStrToInt(AnsiView(A[0]), V) ? V : A[1].AsInteger());
}
void IntToHexOp(Variant* A, Variant& R) {
  int32_t ADigits = A[1].AsInteger();
  // A width outside 0 to 32 means no padding, which also keeps the output within Buf. 255 with 4
  // digits gives 00FF, with 40 digits FF. Negative numbers appear as their 32-bit pattern, so -1
  // gives FFFFFFFF.
  if (ADigits < 0 || ADigits > 32) ADigits = 0;
  char Buf[48];
  std::snprintf(Buf, sizeof Buf, "%0*X", int(ADigits), unsigned(uint32_t(A[0].AsInteger())));
  R = AnsiValue(Buf);
}
void FloatToStrOp(Variant* A, Variant& R) {
  R = AnsiValue(FloatToStr(A[0].AsFloat()));
}
void StrToFloatOp(Variant* A, Variant& R) {
  R = Variant(StrToFloatOrRaise(A[0]));
}
void StrToFloatDefOp(Variant* A, Variant& R) {
  double V;
  R = Variant(TryStrToFloat(AnsiView(A[0]), V) ? V : A[1].AsFloat());
}
void ChrOp(Variant* A, Variant& R) {
  // Only the low eight bits count: 321 is 256 + 65 and gives "A". The explicit length of 1 below
  // lets Chr(0) yield a string holding a 0 byte.
  const char C = char(A[0].AsInteger() & 0xFF);
  R = Variant(ScriptString(&C, 1));
}
void OrdOp(Variant* A, Variant& R) {
  const ScriptString S = A[0].AsScriptString();
  // Reported as index 1 in a string of length 0. The check must precede S[0], since an empty
  // string may have no record to read from.
  if (S.Empty()) throw EBuiltinIndexError(1, 0);
  R = Variant(int32_t(uint8_t(S[0])));
}
void CharAtOp(Variant* A, Variant& R) {
  const ScriptString S = A[0].AsScriptString();
  const int32_t I = A[1].AsInteger();
  // Positions run from 1 to the length; anything else raises instead of giving an empty string.
  if (I < 1 || size_t(I) > S.Length()) throw EBuiltinIndexError(I, S.Length());
  R = Variant(ScriptString(S.Data() + I - 1, 1));
}
// Changes the string in the first argument cell and leaves R alone. A bad position raises even if
// the new character is empty; an empty one at a valid position changes nothing, and of a longer
// text only the first character is used.
void SetCharAtOp(Variant* A, Variant&) {
  ScriptString S = A[0].AsScriptString();
  const int32_t I = A[1].AsInteger();
  if (I < 1 || size_t(I) > S.Length()) throw EBuiltinIndexError(I, S.Length());
  const ScriptString C = A[2].AsScriptString();
  if (C.Empty()) return;
  // Gives up the cell's hold on the text, so that MutableData need not copy on its account. All
  // checks that can raise or return come before this, otherwise the script's variable would be
  // left empty.
  A[0].Clear();
  S.MutableData()[I - 1] = C[0];
  A[0] = Variant(std::move(S));
}
void DeleteOp(Variant* A, Variant&) {
  const ScriptString S = A[0].AsScriptString();
  const int64_t AIndex = A[1].AsInteger(), ALen = A[2].AsInteger();
  const int64_t ALength = int64_t(S.Length());
  // A start outside the string or a length below 1 leaves the variable as it is, without an error.
  if (AIndex < 1 || AIndex > ALength || ALen <= 0) return;
  // Cuts the length down to what remains: for "Hello" from 4 with length 10 this is min(10, 5 - 4
  // + 1) = 2, which leaves "Hel".
  const int64_t ACut = std::min(ALen, ALength - AIndex + 1);
  std::string AOut(S.View());
  AOut.erase(size_t(AIndex - 1), size_t(ACut));
  A[0] = AnsiValue(AOut);
}
// The target is the second argument, so the result goes back to A[1], not A[0].
void InsertOp(Variant* A, Variant&) {
  const ScriptString ASrc = A[0].AsScriptString();
  if (ASrc.Empty()) return;
  std::string S(AnsiView(A[1]));
  int64_t AIndex = A[2].AsInteger();
  // The position is moved into 1 to length + 1 instead of raising: inserting "X" into "abc" at 9
  // uses 4 and gives "abcX", at 0 it gives "Xabc".
  if (AIndex < 1) AIndex = 1;
  if (AIndex > int64_t(S.size()) + 1) AIndex = int64_t(S.size()) + 1;
  S.insert(size_t(AIndex - 1), ASrc.View());
  A[1] = AnsiValue(S);
}
// A copy of S with each byte mapped, made in one allocation.
template <char (*Map)(char)>
Variant MappedCopy(std::string_view S) {
  // The new string holds its record alone, so MutableData does not copy again. For an empty S it
  // returns null, which the loop then never touches. Since Map yields one byte for each byte, the
  // length stays the same.
  ScriptString AOut(S.data(), S.size());
  char* P = AOut.MutableData();
  for (size_t I = 0; I < S.size(); ++I) P[I] = Map(P[I]);
  return Variant(std::move(AOut));
}

void LowerCaseOp(Variant* A, Variant& R) {
  R = MappedCopy<AsciiLower>(AnsiView(A[0]));
}
void AnsiLowerCaseOp(Variant* A, Variant& R) {
  R = MappedCopy<AnsiLowerChar>(AnsiView(A[0]));
}
void UpperCaseOp(Variant* A, Variant& R) {
  R = MappedCopy<AsciiUpper>(AnsiView(A[0]));
}
void AnsiUpperCaseOp(Variant* A, Variant& R) {
  R = MappedCopy<AnsiUpperChar>(AnsiView(A[0]));
}
// An empty search text gives 0, although find alone would report a match at the start. Otherwise
// the 0-based hit is shifted by one: "lo" in "Hello" is found at 3 and gives 4.
void PosOp(Variant* A, Variant& R) {
  const std::string_view ASub = AnsiView(A[0]), S = AnsiView(A[1]);
  const size_t At = ASub.empty() ? std::string_view::npos : S.find(ASub);
  R = Variant(int32_t(At == std::string_view::npos ? 0 : At + 1));
}
void LengthOp(Variant* A, Variant& R) {
  R = Variant(int32_t(AnsiView(A[0]).size()));
}
template <bool Left, bool Right>
void TrimOp(Variant* A, Variant& R) {
  std::string_view V = AnsiView(A[0]);
  const size_t ALength = V.size();
  if (Left)
    while (!V.empty() && IsBlank(V.front())) V.remove_prefix(1);
  if (Right)
    while (!V.empty() && IsBlank(V.back())) V.remove_suffix(1);
  // When nothing was cut, the argument cell itself is moved into the result and no new string is
  // built. A[0] must not be read after that.
  if (V.size() == ALength)
    R = std::move(A[0]);
  else
    R = AnsiValue(V);
}
// Yields the byte difference or length difference from CompareBytes, so scripts should test the
// sign, not compare with 1 or -1.
void CompareTextOp(Variant* A, Variant& R) {
  R = Variant(CompareBytes<true>(AnsiView(A[0]), AnsiView(A[1])));
}
void AnsiCompareTextOp(Variant* A, Variant& R) {
  R = Variant(int32_t(AnsiCompareText(AnsiView(A[0]), AnsiView(A[1]))));
}
void CompareStrOp(Variant* A, Variant& R) {
  R = Variant(CompareBytes<false>(AnsiView(A[0]), AnsiView(A[1])));
}
void AnsiCompareStrOp(Variant* A, Variant& R) {
  R = Variant(int32_t(AnsiCompareStr(AnsiView(A[0]), AnsiView(A[1]))));
}
void IsDelimiterOp(Variant* A, Variant& R) {
  const ScriptString ADelims = A[0].AsScriptString(), S = A[1].AsScriptString();
  const int32_t I = A[2].AsInteger();
  // The range tests must come first: operator[] reads the record unchecked. A position outside the
  // string therefore gives False, not an error.
  R = Variant(I >= 1 && size_t(I) <= S.Length() && ADelims.View().find(S[size_t(I - 1)]) != std::string_view::npos);
}
// Finds the last character of S that occurs anywhere in ADelims, which is a set of characters and
// not a search text. For "." and "a.b.c" the hit at 3 gives 4; no hit gives 0.
void LastDelimiterOp(Variant* A, Variant& R) {
  const ScriptString ADelims = A[0].AsScriptString(), S = A[1].AsScriptString();
  const size_t At = ADelims.Empty() ? std::string_view::npos : S.View().find_last_of(ADelims.View());
  R = Variant(int32_t(At == std::string_view::npos ? 0 : At + 1));
}
void QuotedStrOp(Variant* A, Variant& R) {
  const ScriptString S = A[0].AsScriptString();
  std::string AOut = "'";
  for (char C : S.View()) {
    AOut += C;
    // A quote inside the text is doubled, so it's becomes 'it''s'.
    if (C == '\'') AOut += C;
  }
  AOut += '\'';
  R = AnsiValue(AOut);
}

}  // namespace

// Each list gives parameter names and types in pairs, in the order in which the operations read
// them from A[0] on, so changing an order here means changing the operation too. The "@" stands on
// the parameters that the operations write back. An empty result type goes with those that never
// set R, and none of these carries Fold.
void RegisterStringFunctions() {
  using enum TBuiltinOptimize;
  RegisterBuiltin("IntToStr", {"i", "Integer"}, "String", IntToStrOp, Fold);
  RegisterBuiltin("StrToInt", {"str", "String"}, "Integer", StrToIntOp, Fold);
  RegisterBuiltin("StrToIntDef", {"str", "String", "def", "Integer"}, "Integer", StrToIntDefOp);
  RegisterBuiltin("IntToHex", {"v", "Integer", "digits", "Integer"}, "String", IntToHexOp);
  RegisterBuiltin("FloatToStr", {"f", "Float"}, "String", FloatToStrOp, Fold);
  RegisterBuiltin("StrToFloat", {"str", "String"}, "Float", StrToFloatOp, Fold);
  RegisterBuiltin("StrToFloatDef", {"str", "String", "def", "Float"}, "Float", StrToFloatDefOp);
  RegisterBuiltin("Chr", {"x", "Integer"}, "String", ChrOp);
  RegisterBuiltin("Ord", {"s", "String"}, "Integer", OrdOp);
  RegisterBuiltin("CharAt", {"s", "String", "x", "Integer"}, "String", CharAtOp);
  RegisterBuiltin("SetCharAt", {"@s", "String", "x", "Integer", "c", "String"}, "", SetCharAtOp);
  RegisterBuiltin("Delete", {"@S", "String", "Index", "Integer", "Len", "Integer"}, "", DeleteOp);
  RegisterBuiltin("Insert", {"src", "String", "@S", "String", "Index", "Integer"}, "", InsertOp);
  RegisterBuiltin("LowerCase", {"str", "String"}, "String", LowerCaseOp, Fold);
  RegisterBuiltin("AnsiLowerCase", {"str", "String"}, "String", AnsiLowerCaseOp, Fold);
  RegisterBuiltin("UpperCase", {"str", "String"}, "String", UpperCaseOp, Fold);
  RegisterBuiltin("AnsiUpperCase", {"str", "String"}, "String", AnsiUpperCaseOp, Fold);
  RegisterBuiltin("Pos", {"subStr", "String", "str", "String"}, "Integer", PosOp);
  RegisterBuiltin("Length", {"str", "String"}, "Integer", LengthOp, Fold);
  RegisterBuiltin("TrimLeft", {"str", "String"}, "String", TrimOp<true, false>, Fold);
  RegisterBuiltin("TrimRight", {"str", "String"}, "String", TrimOp<false, true>, Fold);
  RegisterBuiltin("Trim", {"str", "String"}, "String", TrimOp<true, true>, Fold);
  RegisterBuiltin("CompareText", {"str1", "String", "str2", "String"}, "Integer", CompareTextOp);
  RegisterBuiltin("AnsiCompareText", {"str1", "String", "str2", "String"}, "Integer", AnsiCompareTextOp);
  RegisterBuiltin("CompareStr", {"str1", "String", "str2", "String"}, "Integer", CompareStrOp);
  RegisterBuiltin("AnsiCompareStr", {"str1", "String", "str2", "String"}, "Integer", AnsiCompareStrOp);
  RegisterBuiltin("IsDelimiter", {"delims", "String", "s", "String", "index", "Integer"}, "Boolean", IsDelimiterOp);
  RegisterBuiltin("LastDelimiter", {"delims", "String", "s", "String"}, "Integer", LastDelimiterOp);
  RegisterBuiltin("QuotedStr", {"str", "String"}, "String", QuotedStrOp, Fold);
}

}  // namespace vindral
