/*
 * Registers the script function Note, which appends its string argument to the caller's vector;
 * Notes must outlive every later call.
 */
#include "ImageScriptTestUnit.h"

#include "script/engine/vsExprsProgramInfo.h"
#include "script/engine/vsHost.h"

namespace vindral::testing {

TImageScriptTestUnit::TImageScriptTestUnit(std::vector<std::string>* Notes) : TvsUnit("VinTest") {
  SetDependencies({"Internal", "Classes"});
  AddFunction("Note", {{"S", "String"}}, "", [Notes](TProgramInfo& I) { Notes->push_back(I.GetValueAsString("S")); });
}

}  // namespace vindral::testing
