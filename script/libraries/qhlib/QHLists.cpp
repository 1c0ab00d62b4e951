// Unit QHLists: the class TIntegerList over the foundation's integer list.
// It derives from TList of the unit "Classes" and declares every method of
// TList again, so no inherited method ever sees the integer list.

#include "foundation/text/IntegerList.h"
#include "script/engine/vsHostErrors.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

using TListHandler = void (*)(TProgramInfo& I, TIntegerList& L);

// The list's index errors stop the script as the engine's run-time error.
template <class F>
void Guarded(F&& AWork) {
  // Only EListError is translated; other exceptions pass through unchanged. The message is kept
  // and the script sees the class name "EListError".
  try {
    AWork();
  } catch (const EListError& E) {
    throw EHostError("EListError", E.what());
  }
}

}  // namespace

// Builds the script class from a table of names, parameters, result types and handlers, then wraps
// each handler on registration. A method added to TList needs a row here too, or a script could
// call the inherited one on an object that holds a TIntegerList.
void DeclareLists(TvsUnit& U) {
  TvsClass& C = U.AddClass("TIntegerList", "TList");
  // The script object owns the new list, and Destroy lets it go through Reset.
  C.AddConstructor("Create", {},
                   [](TProgramInfo&, TExternalObject& E) { E = TExternalObject::Owned(new TIntegerList); });
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); });
  struct {
    const char* Name;
    std::vector<TvsParam> Params;
    const char* ResultType;
    // The handlers are captureless lambdas that call the list directly and leave index checks to
    // it; none of them catches errors itself.
    TListHandler Handler;
  } const AMethods[] = {
      {"Add",
       {{"Value", "Integer"}},
       "Integer",
       [](TProgramInfo& I, TIntegerList& L) { Result(I, Variant(int32_t(L.Add(Int(I, "Value"))))); }},
      {"Clear", {}, "", [](TProgramInfo&, TIntegerList& L) { L.Clear(); }},
      {"Count", {}, "Integer", [](TProgramInfo& I, TIntegerList& L) { Result(I, Variant(int32_t(L.Count()))); }},
      {"Delete", {{"Index", "Integer"}}, "", [](TProgramInfo& I, TIntegerList& L) { L.Delete(Int(I, "Index")); }},
      {"Exchange",
       {{"Index1", "Integer"}, {"Index2", "Integer"}},
       "",
       [](TProgramInfo& I, TIntegerList& L) { L.Exchange(Int(I, "Index1"), Int(I, "Index2")); }},
      {"GetItems",
       {{"Index", "Integer"}},
       "Integer",
       [](TProgramInfo& I, TIntegerList& L) { Result(I, Variant(L.GetItems(Int(I, "Index")))); }},
      {"SetItems",
       {{"Index", "Integer"}, {"Value", "Integer"}},
       "",
       [](TProgramInfo& I, TIntegerList& L) { L.SetItems(Int(I, "Index"), Int(I, "Value")); }},
      {"IndexOf",
       {{"Value", "Integer"}},
       "Integer",
       [](TProgramInfo& I, TIntegerList& L) { Result(I, Variant(int32_t(L.IndexOf(Int(I, "Value"))))); }},
      {"Insert",
       {{"Index", "Integer"}, {"Value", "Integer"}},
       "",
       [](TProgramInfo& I, TIntegerList& L) { L.Insert(Int(I, "Index"), Int(I, "Value")); }},
      {"Move",
       {{"CurIndex", "Integer"}, {"NewIndex", "Integer"}},
       "",
       [](TProgramInfo& I, TIntegerList& L) { L.Move(Int(I, "CurIndex"), Int(I, "NewIndex")); }},
      {"Remove",
       {{"Value", "Integer"}},
       "Integer",
       [](TProgramInfo& I, TIntegerList& L) { Result(I, Variant(int32_t(L.Remove(Int(I, "Value"))))); }},
      {"Sort", {}, "", [](TProgramInfo&, TIntegerList& L) { L.Sort(); }},
  };
  for (const auto& M : AMethods) {
    // Copied into a local so that the lambda keeps the pointer itself and not a reference into
    // AMethods, which ends with this function.
    const TListHandler H = M.Handler;
    // Wrapping here puts every row under Guarded, so a new row gets the error translation without
    // further code. E.Ref runs inside the guard too.
    C.AddMethod(M.Name, M.Params, M.ResultType,
                [H](TProgramInfo& I, TExternalObject& E) { Guarded([&] { H(I, E.Ref<TIntegerList>()); }); });
  }
  // Items takes one index, x, and goes through GetItems and SetItems, so an index error in
  // Items[x] is reported just as in a direct call.
  C.AddProperty("Items", "Integer", "GetItems", "SetItems", {{"x", "Integer"}}, true);
}

}  // namespace vindral::qhlib
