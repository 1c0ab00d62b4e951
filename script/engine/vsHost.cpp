/*
 * Adds function tables to a unit and gives their handlers typed access to named arguments and the
 * result. Each helper goes through the TProgramInfo of the call, converting to or from Variant, so
 * handlers choose only between the UTF-8 and the ANSI form of text.
 */
#include "script/engine/vsHost.h"

namespace vindral {

void AddFunctions(TvsUnit& AUnit, const std::vector<TFuncDecl>& ADecls) {
  for (const TFuncDecl& D : ADecls) AUnit.AddFunction(D.Name, D.Params, D.ResultType, D.OnEval);
}

std::string Str(TProgramInfo& I, const char* AName) {
  return I.GetValueAsString(AName);
}
std::string Bytes(TProgramInfo& I, const char* AName) {
  return I.GetValue(AName).ToAnsi();
}
int32_t Int(TProgramInfo& I, const char* AName) {
  return I.GetValue(AName).AsInteger();
}
double Flt(TProgramInfo& I, const char* AName) {
  return I.GetValue(AName).AsFloat();
}
bool Bool(TProgramInfo& I, const char* AName) {
  return I.GetValue(AName).AsBoolean();
}
void Result(TProgramInfo& I, const Variant& V) {
  I.SetResult(V);
}
void ResultStr(TProgramInfo& I, const std::string& Utf8) {
  I.SetResult(Variant(Utf8));
}
void ResultBytes(TProgramInfo& I, const std::string& Ansi) {
  I.SetResult(Variant::FromAnsi(Ansi));
}
void ResultDate(TProgramInfo& I, double D) {
  I.SetResult(Variant::DateTime(D));
}
// Nil travels as the integer 0, the same id ScriptObjectOf returns for no object.
void ResultNil(TProgramInfo& I) {
  I.SetResult(Variant(int32_t(0)));
}

}  // namespace vindral
