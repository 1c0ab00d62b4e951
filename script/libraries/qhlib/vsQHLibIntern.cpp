#include "script/libraries/qhlib/vsQHLibIntern.h"

#include "foundation/IntegerList.h"
#include "script/engine/vsAnsiText.h"
#include "script/engine/vsSymbols.h"

namespace vindral::qhlib {

TStringListData* StringListArg(TProgramInfo& I, const char* AName) {
  TScriptObj* AObj = I.GetValueAsObject(AName);
  return AObj ? AObj->ExternalObject.As<TStringListData>() : nullptr;
}

TIntegerList* IntegerListArg(TProgramInfo& I, const char* AName) {
  TScriptObj* AObj = I.GetValueAsObject(AName);
  return AObj ? AObj->ExternalObject.As<TIntegerList>() : nullptr;
}

std::vector<std::string> LinesOf(const TStringListData& L) {
  std::vector<std::string> ALines;
  ALines.reserve(L.Items.size());
  for (const TStringItem& Item : L.Items) ALines.push_back(AnsiToUtf8(Item.S));
  return ALines;
}

void SetLines(TStringListData& L, const std::vector<std::string>& Utf8Lines) {
  // Straight in, whatever the list's sorting: the caller gave the order.
  L.Items.clear();
  for (const std::string& S : Utf8Lines) L.Items.push_back({Utf8ToAnsi(S), 0});
}

void ResultStringList(TProgramInfo& I, const std::vector<std::string>& Utf8Lines) {
  auto* AList = new TStringListData;
  for (const std::string& S : Utf8Lines) AList->Items.push_back({Utf8ToAnsi(S), 0});
  IInfoPtr ACreate = I.GetVars("TStringList")->GetConstructor("Create", TExternalObject::Owned(AList));
  I.SetResult(ACreate->Call()->Value());
}

}  // namespace vindral::qhlib
