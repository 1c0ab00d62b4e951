#pragma once
// What the handlers of the general library's units share: reading arguments
// by name, the lists of the unit "Classes" behind object arguments, new
// string lists for results, and the declaration tables the units are built
// from.

#include <string>
#include <vector>

#include "script/engine/vsCells.h"
#include "script/engine/vsClassesData.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsExprsProgramInfo.h"

namespace vindral {

class TIntegerList;

namespace qhlib {

// One function of a unit: name, parameters, result type ("" for a
// procedure) and handler.
struct TFuncDecl {
  const char* Name;
  std::vector<TvsParam> Params;
  const char* ResultType;
  TFuncEvalEvent OnEval;
};
void AddFunctions(TvsUnit& AUnit, const std::vector<TFuncDecl>& ADecls);

// Arguments: host text in UTF-8, script bytes in Windows-1252.
inline std::string Str(TProgramInfo& I, const char* AName) {
  return I.GetValueAsString(AName);
}
inline std::string Bytes(TProgramInfo& I, const char* AName) {
  return I.GetValue(AName).ToAnsi();
}
inline int32_t Int(TProgramInfo& I, const char* AName) {
  return I.GetValue(AName).AsInteger();
}
inline double Flt(TProgramInfo& I, const char* AName) {
  return I.GetValue(AName).AsFloat();
}
inline bool Bool(TProgramInfo& I, const char* AName) {
  return I.GetValue(AName).AsBoolean();
}
inline void Result(TProgramInfo& I, const Variant& V) {
  I.SetResult(V);
}
inline void ResultStr(TProgramInfo& I, const std::string& Utf8) {
  I.SetResult(Variant(Utf8));
}
inline void ResultBytes(TProgramInfo& I, const std::string& Ansi) {
  I.SetResult(Variant::FromAnsi(Ansi));
}
inline void ResultDate(TProgramInfo& I, double D) {
  I.SetResult(Variant::DateTime(D));
}

// The native list behind a TStringList/TStrings argument; null for nil.
TStringListData* StringListArg(TProgramInfo& I, const char* AName);
// The native list behind a TIntegerList argument; null for nil.
TIntegerList* IntegerListArg(TProgramInfo& I, const char* AName);
// Lines of a string list as UTF-8 and back.
std::vector<std::string> LinesOf(const TStringListData& L);
// The list cleared and the lines added, as Add adds them (a sorted list
// stays sorted).
void SetLines(TStringListData& L, const std::vector<std::string>& Utf8Lines);
// New texts for the lines as they stand: each line keeps its object.
void SetTexts(TStringListData& L, const std::vector<std::string>& Utf8Lines);
// The lines sorted by character ranges (pairs of 1-based positions), each
// with its object; a sorted list keeps its own order.
void SortLines(TStringListData& L, const std::vector<int>& Cols, bool Ascending);
// A new script TStringList holding Utf8Lines, as the function's result.
void ResultStringList(TProgramInfo& I, const std::vector<std::string>& Utf8Lines);
// The nil result of a function that returns an object.
inline void ResultNil(TProgramInfo& I) {
  I.SetResult(Variant(int32_t(0)));
}

}  // namespace qhlib
}  // namespace vindral
