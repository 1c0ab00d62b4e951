/*
 * Gives handlers the native lists behind script arguments and converts their lines between the
 * script's ANSI text and UTF-8. LinesOf yields UTF-8 copies to work on; SetLines and SetTexts
 * write such lines back, and ResultStringList returns them as a new script object.
 */
#include "script/libraries/qhlib/vsQHLibIntern.h"

#include <map>

#include "foundation/text/IntegerList.h"
#include "foundation/text/StringLists.h"
#include "script/engine/vsAnsiText.h"

namespace vindral::qhlib {

TStringListData* StringListArg(TProgramInfo& I, const char* AName) {
  return I.ExternalArg<TStringListData>(AName);
}

TIntegerList* IntegerListArg(TProgramInfo& I, const char* AName) {
  return I.ExternalArg<TIntegerList>(AName);
}

std::vector<std::string> LinesOf(const TStringListData& L) {
  std::vector<std::string> ALines;
  ALines.reserve(L.Items.size());
  for (const TStringItem& Item : L.Items) ALines.push_back(AnsiToUtf8(Item.S));
  return ALines;
}

void SetLines(TStringListData& L, const std::vector<std::string>& Utf8Lines) {
  L.Items.clear();
  for (const std::string& S : Utf8Lines) L.AddObject(Utf8ToAnsi(S), 0);
}

void SetTexts(TStringListData& L, const std::vector<std::string>& Utf8Lines) {
  // Stops at the shorter of the two, so surplus lines stay unchanged and surplus texts are
  // dropped.
  for (size_t K = 0; K < L.Items.size() && K < Utf8Lines.size(); ++K) L.Items[K].S = Utf8ToAnsi(Utf8Lines[K]);
}

void SortLines(TStringListData& L, const std::vector<int>& Cols, bool Ascending) {
  if (L.Sorted || L.Items.size() < 2) return;
  std::vector<std::string> ALines = LinesOf(L);
  SortStringsEx(ALines, Cols, Ascending);
  // Each sorted text takes the first unused line of that text, object and all.
  std::multimap<std::string, TStringItem> AItems;
  // The keys are UTF-8 like ALines, so each sorted text can be looked up exactly.
  for (const TStringItem& Item : L.Items) AItems.emplace(AnsiToUtf8(Item.S), Item);
  for (size_t K = 0; K < ALines.size(); ++K) {
    const auto It = AItems.find(ALines[K]);
    if (It == AItems.end()) continue;
    L.Items[K] = It->second;
    // A used item is erased so that equal texts take different items: two lines "b" keep both
    // their objects.
    AItems.erase(It);
  }
}

void ResultStringList(TProgramInfo& I, const std::vector<std::string>& Utf8Lines) {
  auto* AList = new TStringListData;
  for (const std::string& S : Utf8Lines) AList->Items.push_back({Utf8ToAnsi(S), 0});
  // The native list is filled before the script constructor receives it.
  IInfoPtr ACreate = I.GetVars("TStringList")->GetConstructor("Create", TExternalObject::Owned(AList));
  I.SetResult(ACreate->Call()->Value());
}

}  // namespace vindral::qhlib
