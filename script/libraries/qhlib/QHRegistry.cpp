// Unit QHRegistry: keys and values of the registry store, and exports in
// the REGEDIT4 form. Results declared Integer are 32-bit patterns: a double
// word $FFFFFFFF reads as -1 in a script.

#include "foundation/settings/QHLib2.h"
#include "foundation/settings/RegistryHelpers.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

// Turns the script's MainKey argument into a registry handle. A script Integer is signed, so a
// root key such as $80000001 arrives as -2147483647; the step through uint32_t restores the
// unsigned pattern 0x80000001 before it becomes an HKEY.
HKEY Key(TProgramInfo& I) {
  return HKEY(uint32_t(Int(I, "MainKey")));
}

// Drops at most one backslash: "Software\Test\" becomes "Software\Test", and a lone "\" becomes
// "". S is taken by value, so the caller's text stays as it was.
std::string WithoutTrailingBackslash(std::string S) {
  // Calling back() on an empty string is undefined, so the empty test has to stand first.
  if (!S.empty() && S.back() == '\\') S.pop_back();
  return S;
}

}  // namespace

// Each entry gives a name, the parameters, the result type ("" for a procedure) and a callback
// that fetches its arguments by name when the script calls it. The names inside the callbacks are
// plain strings: a renamed parameter must be changed in both places, because the compiler does not
// notice a mismatch.
void DeclareRegistry(TvsUnit& U) {
  const TvsParam AMain{"MainKey", "Integer"}, ASub{"SubKey", "String"}, AVal{"ValName", "String"};
  AddFunctions(
      U,
      {
          {"RegCreateKey", {AMain, ASub}, "", [](TProgramInfo& I) { RegKeyCreate(Key(I), Str(I, "SubKey")); }},
          {"RegDeleteKey", {AMain, ASub}, "", [](TProgramInfo& I) { RegKeyDelete(Key(I), Str(I, "SubKey")); }},
          {"RegDeleteValue",
           {AMain, ASub, AVal},
           "",
           [](TProgramInfo& I) { RegValueDelete(Key(I), Str(I, "SubKey"), Str(I, "ValName")); }},
          {"RegKeyExists",
           {AMain, ASub},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(RegKeyExists(Key(I), Str(I, "SubKey")))); }},
          {"RegValueExists",
           {AMain, ASub, AVal},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(RegValueExists(Key(I), Str(I, "SubKey"), Str(I, "ValName")))); }},
          {"RegGetType",
           {AMain, ASub, AVal, TvsParam::Var("Size", "Integer")},
           "Integer",
           [](TProgramInfo& I) {
             // The helper gets this variable as the place for the size; starting at 0 gives the
             // script a defined number even if the helper leaves it alone.
             int ASize = 0;
             const int AType = RegGetType(Key(I), Str(I, "SubKey"), Str(I, "ValName"), ASize);
             // Size is a Var parameter, so this assignment is what carries the value back to the
             // script. It has to follow the call above, which may change ASize; the type itself
             // travels separately as the function result.
             I.SetValue("Size", Variant(int32_t(ASize)));
             Result(I, Variant(int32_t(AType)));
           }},
          {"RegReadString",
           {AMain, ASub, AVal, {"ValDef", "String"}},
           "String",
           [](TProgramInfo& I) {
             ResultStr(I, RegReadString(Key(I), Str(I, "SubKey"), Str(I, "ValName"), Str(I, "ValDef")));
           }},
          {"RegReadInteger",
           {AMain, ASub, AVal, {"ValDef", "Integer"}},
           "Integer",
           [](TProgramInfo& I) {
             Result(I, Variant(RegReadInteger(Key(I), Str(I, "SubKey"), Str(I, "ValName"), Int(I, "ValDef"))));
           }},
          {"RegReadBool",
           {AMain, ASub, AVal, {"ValDef", "Boolean"}},
           "Boolean",
           [](TProgramInfo& I) {
             Result(I, Variant(RegReadBool(Key(I), Str(I, "SubKey"), Str(I, "ValName"), Bool(I, "ValDef"))));
           }},
          {"RegReadFloat",
           {AMain, ASub, AVal, {"ValDef", "Float"}},
           "Float",
           [](TProgramInfo& I) {
             Result(I, Variant(RegReadFloat(Key(I), Str(I, "SubKey"), Str(I, "ValName"), Flt(I, "ValDef"))));
           }},
          {"RegReadDateTime",
           {AMain, ASub, AVal, {"ValDef", "DateTime"}},
           "DateTime",
           [](TProgramInfo& I) {
             // Dates have their own route: the default is read with ToDateTime and the answer is
             // set with ResultDate, not with the Flt and Result pair that RegReadFloat uses.
             ResultDate(
                 I, RegReadDateTime(Key(I), Str(I, "SubKey"), Str(I, "ValName"), I.GetValue("ValDef").ToDateTime()));
           }},
          {"RegWriteString",
           {AMain, ASub, AVal, {"Value", "String"}},
           "",
           [](TProgramInfo& I) { RegWriteString(Key(I), Str(I, "SubKey"), Str(I, "ValName"), Str(I, "Value")); }},
          {"RegWriteExpandString",
           {AMain, ASub, AVal, {"Value", "String"}},
           "",
           [](TProgramInfo& I) { RegWriteExpandString(Key(I), Str(I, "SubKey"), Str(I, "ValName"), Str(I, "Value")); }},
          {"RegWriteInteger",
           {AMain, ASub, AVal, {"Value", "Integer"}},
           "",
           [](TProgramInfo& I) { RegWriteInteger(Key(I), Str(I, "SubKey"), Str(I, "ValName"), Int(I, "Value")); }},
          {"RegWriteBool",
           {AMain, ASub, AVal, {"Value", "Boolean"}},
           "",
           [](TProgramInfo& I) { RegWriteBool(Key(I), Str(I, "SubKey"), Str(I, "ValName"), Bool(I, "Value")); }},
          {"RegWriteFloat",
           {AMain, ASub, AVal, {"Value", "Float"}},
           "",
           [](TProgramInfo& I) { RegWriteFloat(Key(I), Str(I, "SubKey"), Str(I, "ValName"), Flt(I, "Value")); }},
          {"RegWriteDateTime",
           {AMain, ASub, AVal, {"Value", "DateTime"}},
           "",
           [](TProgramInfo& I) {
             // The value is converted before the helper runs, so an argument that cannot be
             // converted stops the call with nothing written.
             RegWriteDateTime(Key(I), Str(I, "SubKey"), Str(I, "ValName"), I.GetValue("Value").ToDateTime());
           }},
          {"RegExport",
           {AMain, ASub, {"FileName", "String"}},
           "",
           [](TProgramInfo& I) { RegExport(Key(I), WithoutTrailingBackslash(Str(I, "SubKey")), Str(I, "FileName")); }},
          {"RegExportEx",
           {AMain, {"SubKeys", "TStringList"}, {"FileName", "String"}},
           "",
           [](TProgramInfo& I) {
             // The list belongs to the script and may be nil. A nil list ends the call before
             // FileName is read; an empty list is not stopped here and reaches RegExportEx as an
             // empty vector.
             const TStringListData* AKeys = StringListArg(I, "SubKeys");
             if (!AKeys) return;
             // The lines are copied into a separate vector, so trimming the backslashes below does
             // not alter the script's own list.
             std::vector<std::string> ASubKeys = LinesOf(*AKeys);
             // The loop variable must be a reference, or the trimmed text would be lost. As in
             // RegExport, one trailing backslash goes: "Software\A\" and "Software\B" are exported
             // as "Software\A" and "Software\B".
             for (std::string& S : ASubKeys) S = WithoutTrailingBackslash(S);
             RegExportEx(Key(I), ASubKeys, Str(I, "FileName"));
           }},
      });
}

}  // namespace vindral::qhlib
