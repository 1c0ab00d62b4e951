#pragma once
// What a host of the engine includes: the script component and its units,
// the handle a host function gets (TProgramInfo), the values and host
// objects, and the helpers every library's function tables are written
// with. Beside it a host may include only the other host headers the
// layering check names (errors, running a program, texts, ready units).
//
//   AddFunctions(Unit, {
//       {"Twice", {{"N", "Integer"}}, "Integer", [](TProgramInfo& I) { Result(I, Variant(2 * Int(I, "N"))); }},
//   });

#include <cstdint>
#include <string>
#include <vector>

#include "script/engine/vsCompUnits.h"
#include "script/engine/vsExprsProgramInfo.h"

namespace vindral {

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
// The nil result of a function that returns an object.
inline void ResultNil(TProgramInfo& I) {
  I.SetResult(Variant(int32_t(0)));
}

}  // namespace vindral
