#pragma once
// What a host that declares a unit includes: the declarative units, the
// handle a host function gets (TProgramInfo), the values and host objects,
// and the helpers every library's function tables are written with. The
// script component is in vsComp.h, running a program in vsHostProgram.h.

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
std::string Str(TProgramInfo& I, const char* AName);
std::string Bytes(TProgramInfo& I, const char* AName);
int32_t Int(TProgramInfo& I, const char* AName);
double Flt(TProgramInfo& I, const char* AName);
bool Bool(TProgramInfo& I, const char* AName);
void Result(TProgramInfo& I, const Variant& V);
void ResultStr(TProgramInfo& I, const std::string& Utf8);
void ResultBytes(TProgramInfo& I, const std::string& Ansi);
void ResultDate(TProgramInfo& I, double D);
// The nil result of a function that returns an object.
void ResultNil(TProgramInfo& I);

}  // namespace vindral
