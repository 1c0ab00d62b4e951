/*
 * Builds the script unit "Classes" by registering classes whose methods are C++ lambdas over
 * native containers. A lambda reads its arguments by name from a TProgramInfo and puts its result
 * there, while the TExternalObject beside it carries the container of the script object. The
 * constructors put that container in place, so one must have run before a method can use it, and
 * Destroy resets the holder. Script objects pass through as integer ids. String lists leave most
 * of their rules to TStringListData; the other containers are handled right in the lambdas.
 */
#include "script/engine/vsClassesLib.h"
#include "script/engine/vsProgramInfoAccess.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsBuiltins.h"
#include "script/engine/vsClassesData.h"
#include "script/engine/vsErrors.h"
#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsExprsProgramInfo.h"
#include "script/engine/vsHashtables.h"
#include "script/engine/vsSymbols.h"

namespace vindral {

// AClass becomes the class name of the raised error, so integer lists and string lists share the
// message but can be told apart by class.
void ListIndexError(const char* AClass, int32_t AIndex) {
  throw EHostError(AClass, Format("Listenindex überschreitet das Maximum (%d)", AIndex));
}

namespace {

// ---- hash tables ----

struct THashtableData {
  // Exactly one of the two pointers is set, by the constructor of the script class in use. The
  // keyed methods use their own pointer without testing it.
  std::unique_ptr<vsHashtables::TStringHashTable> Strings;
  std::unique_ptr<vsHashtables::TIntegerHashTable> Integers;
  // Lets Size and Capacity be written once for both key types. With neither table set, this would
  // dereference a null pointer.
  vsHashtables::THashTable& Base() const {
    if (Strings) return *Strings;
    return *Integers;
  }
};

// One deque serves both containers: Push appends at the back in either case, and IsQueue alone
// decides which end is read and removed. After pushing 1, 2, 3 a stack gives 3 first and a queue
// gives 1.
struct TStackData {
  std::deque<int32_t> Items;
  bool IsQueue = false;
  int32_t Top() const {
    // The empty check covers Peek and Pop alike. There is no real index to report, so -1 stands in
    // the message.
    if (Items.empty()) ListIndexError("EListError", -1);
    return IsQueue ? Items.front() : Items.back();
  }
};

// AName must be spelled like a parameter in the declaration of the method being run, since
// arguments are found by name and not by position.
std::string Ansi(TProgramInfo& I, const char* AName) {
  return I.GetValue(AName).ToAnsi();
}
int32_t Int(TProgramInfo& I, const char* AName) {
  return I.GetValue(AName).AsInteger();
}
void ResultAnsi(TProgramInfo& I, const std::string& S) {
  I.SetResult(AnsiCell(S));
}

// Registers TList over TListData. The parameters declared as TObject are read with Int, because
// the vector stores ids and not objects.
void DeclareList(TvsUnit& U) {
  TvsClass& C = U.AddClass("TList", "TObject");
  C.AddConstructor("Create", {}, [](TProgramInfo&, TExternalObject& E) { E = TExternalObject::Owned(new TListData); });
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); });
  C.AddMethod("Add", {{"Obj", "TObject"}}, "Integer", [](TProgramInfo& I, TExternalObject& E) {
    auto& L = E.Ref<TListData>();
    // The new item goes last, so its index is the size after the append minus one.
    L.Items.push_back(Int(I, "Obj"));
    I.SetResult(Variant(int32_t(L.Items.size() - 1)));
  });
  C.AddMethod("Insert", {{"Index", "Integer"}, {"Obj", "TObject"}}, "", [](TProgramInfo& I, TExternalObject& E) {
    auto& L = E.Ref<TListData>();
    const int32_t AIndex = Int(I, "Index");
    // An index equal to the count is valid here and appends; in Delete, GetItems and SetItems it
    // raises the list error.
    L.Check(AIndex, L.Items.size() + 1);
    L.Items.insert(L.Items.begin() + AIndex, Int(I, "Obj"));
  });
  C.AddMethod("Count", {}, "Integer", [](TProgramInfo& I, TExternalObject& E) {
    I.SetResult(Variant(int32_t(E.Ref<TListData>().Items.size())));
  });
  C.AddMethod("Delete", {{"Index", "Integer"}}, "", [](TProgramInfo& I, TExternalObject& E) {
    auto& L = E.Ref<TListData>();
    const int32_t AIndex = Int(I, "Index");
    L.Check(AIndex, L.Items.size());
    L.Items.erase(L.Items.begin() + AIndex);
  });
  C.AddMethod("IndexOf", {{"Obj", "TObject"}}, "Integer", [](TProgramInfo& I, TExternalObject& E) {
    auto& L = E.Ref<TListData>();
    // Compares ids, so this finds the first entry for the very same object, not for one with equal
    // content.
    auto It = std::find(L.Items.begin(), L.Items.end(), Int(I, "Obj"));
    I.SetResult(Variant(int32_t(It == L.Items.end() ? -1 : It - L.Items.begin())));
  });
  // Takes out the first occurrence only and returns the index it had, or -1 if there was none.
  // With 5, 7, 5 removing 5 returns 0 and leaves 7, 5.
  C.AddMethod("Remove", {{"Obj", "TObject"}}, "Integer", [](TProgramInfo& I, TExternalObject& E) {
    auto& L = E.Ref<TListData>();
    auto It = std::find(L.Items.begin(), L.Items.end(), Int(I, "Obj"));
    int32_t AIndex = -1;
    if (It != L.Items.end()) {
      // The index has to be computed before erase, which invalidates the iterator.
      AIndex = int32_t(It - L.Items.begin());
      L.Items.erase(It);
    }
    I.SetResult(Variant(AIndex));
  });
  C.AddMethod("Clear", {}, "", [](TProgramInfo&, TExternalObject& E) { E.Ref<TListData>().Items.clear(); });
  C.AddMethod("GetItems", {{"Index", "Integer"}}, "TObject", [](TProgramInfo& I, TExternalObject& E) {
    auto& L = E.Ref<TListData>();
    const int32_t AIndex = Int(I, "Index");
    L.Check(AIndex, L.Items.size());
    I.SetResult(Variant(L.Items[size_t(AIndex)]));
  });
  C.AddMethod("SetItems", {{"Index", "Integer"}, {"Value", "TObject"}}, "", [](TProgramInfo& I, TExternalObject& E) {
    auto& L = E.Ref<TListData>();
    const int32_t AIndex = Int(I, "Index");
    L.Check(AIndex, L.Items.size());
    L.Items[size_t(AIndex)] = Int(I, "Value");
  });
  // The accessors are given by name and must match methods declared above, with the index
  // parameter coming first in both.
  C.AddProperty("Items", "TObject", "GetItems", "SetItems", {{"x", "Integer"}}, true);
}

using TStringsHandler = void (*)(TProgramInfo& I, TStringListData& L);

// Registers TStrings and its descendant TStringList. Both work on TStringListData, so the sorting
// rules set through TStringList also govern the methods inherited from TStrings.
void DeclareStrings(TvsUnit& U) {
  TvsClass& C = U.AddClass("TStrings", "TObject");
  // Wraps a handler so that it gets the list itself instead of the holder. The stored lambda
  // captures just the function pointer H, not the reference C, so it stays valid after this
  // function returns; handlers passed here can't capture anything.
  auto M = [&C](const char* AName, std::vector<TvsParam> AParams, const char* AResult, TStringsHandler H) {
    C.AddMethod(AName, AParams, AResult, [H](TProgramInfo& I, TExternalObject& E) { H(I, E.Ref<TStringListData>()); });
  };
  C.AddConstructor("Create", {}, [](TProgramInfo&, TExternalObject& E) {
    // An object that already holds a list keeps it with its lines; a new list is made only when
    // there is none.
    if (!E.As<TStringListData>()) E = TExternalObject::Owned(new TStringListData);
  });
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); });
  // Goes through AddObject with object id 0, so in a sorted list the result is the sorted
  // position, or the index of the existing line when dupIgnore drops the new one.
  M("Add", {{"Str", "String"}}, "Integer",
    [](TProgramInfo& I, TStringListData& L) { I.SetResult(Variant(L.AddObject(Ansi(I, "Str"), 0))); });
  M("Get", {{"Index", "Integer"}}, "String", [](TProgramInfo& I, TStringListData& L) {
    const int32_t AIndex = Int(I, "Index");
    L.Check(AIndex, L.Items.size());
    ResultAnsi(I, L.Items[size_t(AIndex)].S);
  });
  M("IndexOf", {{"Str", "String"}}, "Integer",
    [](TProgramInfo& I, TStringListData& L) { I.SetResult(Variant(L.IndexOf(Ansi(I, "Str")))); });
  M("IndexOfName", {{"Str", "String"}}, "Integer",
    [](TProgramInfo& I, TStringListData& L) { I.SetResult(Variant(L.IndexOfName(Ansi(I, "Str")))); });
  M("Insert", {{"Index", "Integer"}, {"Str", "String"}}, "",
    [](TProgramInfo& I, TStringListData& L) { L.InsertObject(Int(I, "Index"), Ansi(I, "Str"), 0); });
  M("Clear", {}, "", [](TProgramInfo&, TStringListData& L) { L.Items.clear(); });
  M("GetText", {}, "String", [](TProgramInfo& I, TStringListData& L) { ResultAnsi(I, L.Text()); });
  M("SetText", {{"Value", "String"}}, "", [](TProgramInfo& I, TStringListData& L) { L.SetText(Ansi(I, "Value")); });
  M("GetCount", {}, "Integer",
    [](TProgramInfo& I, TStringListData& L) { I.SetResult(Variant(int32_t(L.Items.size()))); });
  M("GetCommaText", {}, "String", [](TProgramInfo& I, TStringListData& L) { ResultAnsi(I, L.CommaText()); });
  M("SetCommaText", {{"Value", "String"}}, "String", [](TProgramInfo& I, TStringListData& L) {
    L.SetCommaText(Ansi(I, "Value"));
    ResultAnsi(I, "");
  });
  // The file is read before SetText clears the list, so an error raised while loading leaves the
  // old lines in place. In a sorted list the lines are placed in order and Duplicates applies to
  // them.
  M("LoadFromFile", {{"FileName", "String"}}, "",
    [](TProgramInfo& I, TStringListData& L) { L.SetText(LoadStringFromFile(I.GetValueAsString("FileName"))); });
  M("SaveToFile", {{"FileName", "String"}}, "",
    [](TProgramInfo& I, TStringListData& L) { SaveStringToFile(I.GetValueAsString("FileName"), L.Text()); });
  M("Delete", {{"Index", "Integer"}}, "", [](TProgramInfo& I, TStringListData& L) {
    const int32_t AIndex = Int(I, "Index");
    L.Check(AIndex, L.Items.size());
    L.Items.erase(L.Items.begin() + AIndex);
  });
  M("Exchange", {{"Index1", "Integer"}, {"Index2", "Integer"}}, "", [](TProgramInfo& I, TStringListData& L) {
    const int32_t A = Int(I, "Index1"), B = Int(I, "Index2");
    L.Check(A, L.Items.size());
    L.Check(B, L.Items.size());
    std::swap(L.Items[size_t(A)], L.Items[size_t(B)]);
  });
  // NewIndex is the position the line has after the move. With a, b, c moving 0 to 2 first leaves
  // b, c and then inserts at 2, giving b, c, a.
  M("Move", {{"CurIndex", "Integer"}, {"NewIndex", "Integer"}}, "", [](TProgramInfo& I, TStringListData& L) {
    const int32_t ACur = Int(I, "CurIndex"), ANew = Int(I, "NewIndex");
    // Equal indexes return before the checks, so such a call raises nothing, even for a sorted
    // list or an index out of range.
    if (ACur == ANew) return;
    L.CheckUnsorted();
    L.Check(ACur, L.Items.size());
    L.Check(ANew, L.Items.size());
    // A copy is needed because erase destroys the element. After it the list is one shorter, so
    // the largest allowed ANew equals its size and inserts at the end.
    TStringItem AItem = L.Items[size_t(ACur)];
    L.Items.erase(L.Items.begin() + ACur);
    L.Items.insert(L.Items.begin() + ANew, AItem);
  });
  M("AddStrings", {{"Strings", "TStringList"}}, "", [](TProgramInfo& I, TStringListData& L) {
    // None, or an id that names no live list, adds nothing.
    TScriptObj* AObj = TProgramInfoAccess::GetValueAsObject(I, "Strings");
    const TStringListData* AOther = AObj ? AObj->ExternalObject.As<TStringListData>() : nullptr;
    if (!AOther) return;
    // The source may be this very list. Adding to it while walking it could reallocate the vector
    // under the loop; with the copy, an unsorted a, b added to itself ends as a, b, a, b.
    const std::vector<TStringItem> ACopy = AOther->Items;
    // Object ids are carried over, and AddObject applies the target's sorting and duplicate rules,
    // not those of the source.
    for (const TStringItem& AItem : ACopy) L.AddObject(AItem.S, AItem.Obj);
  });
  M("AddObject", {{"S", "String"}, {"AObject", "TObject"}}, "Integer",
    [](TProgramInfo& I, TStringListData& L) { I.SetResult(Variant(L.AddObject(Ansi(I, "S"), Int(I, "AObject")))); });
  M("InsertObject", {{"Index", "Integer"}, {"S", "String"}, {"AObject", "TObject"}}, "",
    [](TProgramInfo& I, TStringListData& L) { L.InsertObject(Int(I, "Index"), Ansi(I, "S"), Int(I, "AObject")); });
  // Linear search by id that stops at the first hit, since the loop runs only while AIndex is
  // negative. Lines added without an object carry 0, so searching for 0 finds the first of those.
  M("IndexOfObject", {{"AObject", "TObject"}}, "Integer", [](TProgramInfo& I, TStringListData& L) {
    const int32_t AObj = Int(I, "AObject");
    int32_t AIndex = -1;
    for (size_t K = 0; K < L.Items.size() && AIndex < 0; ++K)
      if (L.Items[K].Obj == AObj) AIndex = int32_t(K);
    I.SetResult(Variant(AIndex));
  });
  // Gives the part before the first '=', or an empty string for a line that has none.
  M("GetNames", {{"Index", "Integer"}}, "String", [](TProgramInfo& I, TStringListData& L) {
    const int32_t AIndex = Int(I, "Index");
    L.Check(AIndex, L.Items.size());
    ResultAnsi(I, TStringListData::NameOf(L.Items[size_t(AIndex)].S));
  });
  M("GetStrings", {{"Index", "Integer"}}, "String", [](TProgramInfo& I, TStringListData& L) {
    const int32_t AIndex = Int(I, "Index");
    L.Check(AIndex, L.Items.size());
    ResultAnsi(I, L.Items[size_t(AIndex)].S);
  });
  M("SetStrings", {{"Index", "Integer"}, {"Value", "String"}}, "", [](TProgramInfo& I, TStringListData& L) {
    // Replacing a line in place could break the order that the binary search depends on, so a
    // sorted list refuses it. The object id of the line stays as it was.
    L.CheckUnsorted();
    const int32_t AIndex = Int(I, "Index");
    L.Check(AIndex, L.Items.size());
    L.Items[size_t(AIndex)].S = Ansi(I, "Value");
  });
  M("GetObjects", {{"Index", "Integer"}}, "TObject", [](TProgramInfo& I, TStringListData& L) {
    const int32_t AIndex = Int(I, "Index");
    L.Check(AIndex, L.Items.size());
    I.SetResult(Variant(L.Items[size_t(AIndex)].Obj));
  });
  // Allowed on a sorted list too, because the order depends on the text alone.
  M("SetObjects", {{"Index", "Integer"}, {"Value", "TObject"}}, "", [](TProgramInfo& I, TStringListData& L) {
    const int32_t AIndex = Int(I, "Index");
    L.Check(AIndex, L.Items.size());
    L.Items[size_t(AIndex)].Obj = Int(I, "Value");
  });
  M("GetValues", {{"Str", "String"}}, "String", [](TProgramInfo& I, TStringListData& L) {
    const int32_t AIndex = L.IndexOfName(Ansi(I, "Str"));
    const std::string S = AIndex < 0 ? std::string() : L.Items[size_t(AIndex)].S;
    // IndexOfName matches only lines with '=', so find succeeds here. The split is at the first
    // one: for a=b=c the name a gives b=c. An unknown name gives an empty string, not an error.
    ResultAnsi(I, AIndex < 0 ? std::string() : S.substr(S.find('=') + 1));
  });
  M("SetValues", {{"Str", "String"}, {"Value", "String"}}, "", [](TProgramInfo& I, TStringListData& L) {
    const std::string AName = Ansi(I, "Str"), AValue = Ansi(I, "Value");
    const int32_t AIndex = L.IndexOfName(AName);
    // An empty value means removal: the first line with that name is deleted, and nothing happens
    // if there is none. So setting a value to empty never stores a line like name= here.
    if (AValue.empty()) {
      if (AIndex >= 0) L.Items.erase(L.Items.begin() + AIndex);
    } else if (AIndex < 0) {
      // A new name goes through AddObject and so lands at its sorted place in a sorted list, at
      // the end otherwise.
      L.AddObject(AName + "=" + AValue, 0);
    } else {
      L.Items[size_t(AIndex)].S = AName + "=" + AValue;
    }
  });
  C.AddProperty("Text", "String", "GetText", "SetText");
  // Count and Names get no write accessor, as both are derived from the lines.
  C.AddProperty("Count", "Integer", "GetCount", "");
  C.AddProperty("CommaText", "String", "GetCommaText", "SetCommaText");
  C.AddProperty("Strings", "String", "GetStrings", "SetStrings", {{"x", "Integer"}}, true);
  C.AddProperty("Objects", "TObject", "GetObjects", "SetObjects", {{"x", "Integer"}});
  C.AddProperty("Names", "String", "GetNames", "", {{"x", "Integer"}});
  C.AddProperty("Values", "String", "GetValues", "SetValues", {{"s", "String"}});

  // Declares no constructor of its own: Create of TStrings already makes the TStringListData that
  // these methods need.
  TvsClass& SL = U.AddClass("TStringList", "TStrings");
  auto SM = [&SL](const char* AName, std::vector<TvsParam> AParams, const char* AResult, TStringsHandler H) {
    SL.AddMethod(AName, AParams, AResult, [H](TProgramInfo& I, TExternalObject& E) { H(I, E.Ref<TStringListData>()); });
  };
  SM("Sort", {}, "", [](TProgramInfo&, TStringListData& L) { L.Sort(); });
  SM("Find", {{"S", "String"}, TvsParam::Var("Index", "Integer")}, "Boolean", [](TProgramInfo& I, TStringListData& L) {
    int32_t AIndex;
    const bool AFound = L.Find(Ansi(I, "S"), AIndex);
    // Index is written back in either case: on a miss it tells the script where the line would
    // have to be inserted.
    I.SetValue("Index", Variant(AIndex));
    I.SetResult(Variant(AFound));
  });
  SM("GetDuplicates", {}, "Integer", [](TProgramInfo& I, TStringListData& L) { I.SetResult(Variant(L.Duplicates)); });
  // Affects later additions only; equal lines already in the list stay. AddObject tests for
  // dupIgnore and dupError, so another number acts like dupAccept.
  SM("SetDuplicates", {{"Value", "Integer"}}, "",
     [](TProgramInfo& I, TStringListData& L) { L.Duplicates = Int(I, "Value"); });
  SM("GetSorted", {}, "Boolean", [](TProgramInfo& I, TStringListData& L) { I.SetResult(Variant(L.Sorted)); });
  SM("SetSorted", {{"Value", "Boolean"}}, "", [](TProgramInfo& I, TStringListData& L) {
    const bool ASorted = I.GetValueAsBoolean("Value");
    // The lines must be in order before the flag is set, because from then on IndexOf and
    // AddObject use the binary search. Setting True again doesn't sort anew, and setting False
    // keeps the current order. Sorting removes no duplicates.
    if (ASorted && !L.Sorted) L.Sort();
    L.Sorted = ASorted;
  });
  SL.AddProperty("Duplicates", "Integer", "GetDuplicates", "SetDuplicates");
  SL.AddProperty("Sorted", "Boolean", "GetSorted", "SetSorted");
}

using THashHandler = void (*)(TProgramInfo& I, THashtableData& H);

// Registers a common base with Size and Capacity, then one class per key type. The base has no
// constructor here; the table comes from Create of a descendant.
void DeclareHashtables(TvsUnit& U) {
  TvsClass& B = U.AddClass("THashtable", "TObject");
  B.AddMethod("Size", {}, "Integer", [](TProgramInfo& I, TExternalObject& E) {
    I.SetResult(Variant(E.Ref<THashtableData>().Base().Count()));
  });
  B.AddMethod("Capacity", {}, "Integer", [](TProgramInfo& I, TExternalObject& E) {
    I.SetResult(Variant(E.Ref<THashtableData>().Base().Capacity()));
  });
  // Both passes declare the same method names, with the key type as the difference: string keys
  // are read with Ansi, integer keys with Int. The stored values are object ids in both.
  for (const bool AStrings : {false, true}) {
    TvsClass& C = U.AddClass(AStrings ? "TStringHashtable" : "TIntegerHashtable", "THashtable");
    const char* AKeyType = AStrings ? "String" : "Integer";
    // As with the string lists, the stored lambda keeps only H, so it does not depend on C or on
    // this pass of the loop.
    auto M = [&C](const char* AName, std::vector<TvsParam> AParams, const char* AResult, THashHandler H) {
      C.AddMethod(AName, AParams, AResult, [H](TProgramInfo& I, TExternalObject& E) { H(I, E.Ref<THashtableData>()); });
    };
    if (AStrings) {
      C.AddConstructor("Create", {}, [](TProgramInfo&, TExternalObject& E) {
        auto* D = new THashtableData;
        D->Strings = std::make_unique<vsHashtables::TStringHashTable>(256, 75);
        // Owned takes over the raw pointer, so the table goes with the holder and needs no delete
        // here.
        E = TExternalObject::Owned(D);
      });
      M("Put", {{"Key", AKeyType}, {"Value", "TObject"}}, "",
        [](TProgramInfo& I, THashtableData& H) { H.Strings->Put(Ansi(I, "Key"), Int(I, "Value")); });
      M("Get", {{"Key", AKeyType}}, "TObject",
        [](TProgramInfo& I, THashtableData& H) { I.SetResult(Variant(H.Strings->Get(Ansi(I, "Key")))); });
      M("HasKey", {{"Key", AKeyType}}, "Boolean",
        [](TProgramInfo& I, THashtableData& H) { I.SetResult(Variant(H.Strings->HasKey(Ansi(I, "Key")))); });
      M("RemoveKey", {{"Key", AKeyType}}, "TObject",
        [](TProgramInfo& I, THashtableData& H) { I.SetResult(Variant(H.Strings->RemoveKey(Ansi(I, "Key")))); });
    } else {
      C.AddConstructor("Create", {}, [](TProgramInfo&, TExternalObject& E) {
        auto* D = new THashtableData;
        D->Integers = std::make_unique<vsHashtables::TIntegerHashTable>(256, 75);
        E = TExternalObject::Owned(D);
      });
      M("Put", {{"Key", AKeyType}, {"Value", "TObject"}}, "",
        [](TProgramInfo& I, THashtableData& H) { H.Integers->Put(Int(I, "Key"), Int(I, "Value")); });
      M("Get", {{"Key", AKeyType}}, "TObject",
        [](TProgramInfo& I, THashtableData& H) { I.SetResult(Variant(H.Integers->Get(Int(I, "Key")))); });
      M("HasKey", {{"Key", AKeyType}}, "Boolean",
        [](TProgramInfo& I, THashtableData& H) { I.SetResult(Variant(H.Integers->HasKey(Int(I, "Key")))); });
      M("RemoveKey", {{"Key", AKeyType}}, "TObject",
        [](TProgramInfo& I, THashtableData& H) { I.SetResult(Variant(H.Integers->RemoveKey(Int(I, "Key")))); });
    }
    C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); });
  }
}

// Declares a stack or a queue from the same code; the class name and AIsQueue are the whole
// difference.
void DeclareStackOrQueue(TvsUnit& U, const char* AName, bool AIsQueue) {
  TvsClass& C = U.AddClass(AName, "TObject");
  // AIsQueue is captured by value because Create runs long after this function has returned.
  C.AddConstructor("Create", {}, [AIsQueue](TProgramInfo&, TExternalObject& E) {
    auto* D = new TStackData;
    D->IsQueue = AIsQueue;
    E = TExternalObject::Owned(D);
  });
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); });
  C.AddMethod("Push", {{"Obj", "TObject"}}, "",
              [](TProgramInfo& I, TExternalObject& E) { E.Ref<TStackData>().Items.push_back(Int(I, "Obj")); });
  C.AddMethod("Pop", {}, "TObject", [](TProgramInfo& I, TExternalObject& E) {
    auto& S = E.Ref<TStackData>();
    // Top comes first for two reasons: it raises the error for an empty container, where pop_front
    // and pop_back would be undefined, and it reads the value before that is removed.
    I.SetResult(Variant(S.Top()));
    if (S.IsQueue)
      S.Items.pop_front();
    else
      S.Items.pop_back();
  });
  // Uses the same Top as Pop, so it shows exactly the value that the next Pop would return, and
  // raises the same error when empty.
  C.AddMethod("Peek", {}, "TObject",
              [](TProgramInfo& I, TExternalObject& E) { I.SetResult(Variant(E.Ref<TStackData>().Top())); });
  C.AddMethod("Count", {}, "Integer", [](TProgramInfo& I, TExternalObject& E) {
    I.SetResult(Variant(int32_t(E.Ref<TStackData>().Items.size())));
  });
}

}  // namespace

TvsClassesLib::TvsClassesLib() {
  // The script constants take their values from the C++ ones that AddObject compares with, so the
  // two sides can't drift apart.
  FUnit.AddConstant("dupIgnore", "Integer", Variant(dupIgnore));
  FUnit.AddConstant("dupError", "Integer", Variant(dupError));
  FUnit.AddConstant("dupAccept", "Integer", Variant(dupAccept));
  // AddStrings of TStrings has a TStringList parameter, yet TStringList descends from TStrings and
  // is declared after it. The forward declaration makes the name known in time.
  FUnit.AddForward("TStringList");
  DeclareList(FUnit);
  DeclareStrings(FUnit);
  DeclareHashtables(FUnit);
  DeclareStackOrQueue(FUnit, "TStack", false);
  DeclareStackOrQueue(FUnit, "TQueue", true);
}

}  // namespace vindral
