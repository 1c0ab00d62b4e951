#pragma once
// What a host that declares a unit includes (README "Hosts"), with the
// helpers every library's function tables are written with.

#include <cstdint>
#include <string>
#include <vector>

#include "script/engine/vsCompUnits.h"
#include "script/engine/vsExprsProgramInfo.h"

namespace vindral {

// One function of a unit; result type "" for a procedure.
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
void ResultNil(TProgramInfo& I);  // the nil object

}  // namespace vindral
