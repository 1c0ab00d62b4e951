// Unit QHString: code pages, the string cipher, characters, copying and
// replacing, formatting, checksums, numbers, German number words, phonetic
// codes, tokens, wildcard and regular-expression patterns and string lists.
// Results defined on bytes (checksums, the cipher, EBCDIC, positions) work on
// the script's Windows-1252 bytes; the foundation's text routines take UTF-8.

#include <algorithm>

#include "foundation/text/Checksums.h"
#include "foundation/text/CodePages.h"
#include "foundation/text/IntegerList.h"
#include "foundation/text/RegularExpressions.h"
#include "foundation/text/StringLists.h"
#include "foundation/text/StringRoutines.h"
#include "foundation/text/Tokens.h"
#include "foundation/text/Wildcards.h"
#include "script/engine/vsAnsiText.h"
#include "script/engine/vsFormat.h"
#include "script/engine/vsHostErrors.h"
#include "script/libraries/helpers/BlowFish.h"
#include "script/libraries/helpers/PhonetG.h"
#include "script/libraries/qhlib/QHFormat.h"
#include "script/libraries/qhlib/QHStringRoutines.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

// A text longer than this is refused as the memory manager would.
constexpr int64_t kMaxStringLength = int64_t(1) << 28;

// Refuses lengths above 2^28, which is 268435456 bytes; exactly that many still pass. Callers must
// ask before they allocate, so that the script gets this host error and no huge block is requested
// first.
void CheckLength(int64_t ALength) {
  if (ALength > kMaxStringLength) throw EHostError("EOutOfMemory", "Zu wenig Arbeitsspeicher");
}

// The first character of a text argument as the foundation takes it; 0 for
// an empty text.
char32_t FirstChar(TProgramInfo& I, const char* AName) {
  // Goes by byte, so one Windows-1252 byte is one character: 0x80 becomes U+20AC, the euro sign.
  // The cast to uint8_t keeps bytes above 0x7F from turning negative where char is signed.
  const std::string S = Bytes(I, AName);
  return S.empty() ? 0 : Windows1252Char(uint8_t(S[0]));
}

// Gives the lines as a separate vector and treats a nil list like an empty one, so the caller
// needs no null test. Changes to the vector do not reach the script's list.
std::vector<std::string> LinesArg(TProgramInfo& I, const char* AName) {
  const TStringListData* L = StringListArg(I, AName);
  return L ? LinesOf(*L) : std::vector<std::string>();
}

// Common body of Format2 to Format5. It collects P1, P2 and so on in order and hands them to
// FormatValues with its last argument false, where Format1 passes true.
void FormatN(TProgramInfo& I, int ACount) {
  std::vector<Variant> AArgs;
  // ACount must not exceed the count given to FormatParams for the same function, as the values
  // are fetched by the names built there.
  for (int K = 1; K <= ACount; ++K) AArgs.push_back(I.GetValue("P" + std::to_string(K)));
  ResultBytes(I, FormatValues(Bytes(I, "F"), AArgs, false));
}

// Builds the matching declaration: FormatParams(2) gives F, P1 and P2. The parameters are Variant,
// so a script may pass values of different types.
std::vector<TvsParam> FormatParams(int ACount) {
  std::vector<TvsParam> P = {{"F", "String"}};
  for (int K = 1; K <= ACount; ++K) P.emplace_back("P" + std::to_string(K), "Variant");
  return P;
}

// Calls Func for every line with the line, its index and Flag while it
// answers True. Errors of the engine itself pass on; any other exception
// makes the result False.
bool ForEachLine(TProgramInfo& I) {
  const std::string AFunc = Str(I, "Func");
  const int32_t AFlag = Int(I, "Flag");
  TStringListData* AList = StringListArg(I, "Strings");
  IInfoPtr AFuncInfo;
  // The lookup has its own try block because a function that cannot be found may be reported by an
  // exception as well as by a null pointer.
  try {
    AFuncInfo = I.ScriptFunction(AFunc);
  } catch (const EScriptError&) {
    // The handler for EScriptError must stand before the general one, which would otherwise
    // swallow engine errors and turn them into False.
    throw;
  } catch (...) {
    return false;
  }
  // The list is tested after the lookup, so an engine error raised by the lookup is still reported
  // when the list is nil.
  if (!AFuncInfo || !AList) return false;
  try {
    // The size is read again on each pass. The called script function may add or remove lines, and
    // the loop then follows the list as it is at that moment.
    for (size_t K = 0; K < AList->Items.size(); ++K) {
      // The line is put into its own value before the call, so the function works with the text as
      // it was even if it changes the list.
      const Variant ALine = Variant::FromAnsi(AList->Items[K].S);
      // The index passed to the script starts at 0. The first False ends the loop and becomes the
      // result, so the later lines are not visited.
      if (!AFuncInfo->Call({ALine, Variant(int32_t(K)), Variant(AFlag)})->Value().AsBoolean()) return false;
    }
  } catch (const EScriptError&) {
    throw;
  } catch (...) {
    return false;
  }
  // Reached when no call answered False. That includes an empty list, which gives True without a
  // single call.
  return true;
}

}  // namespace

// Fills the unit from one table. A callback picks Str with ResultStr where the routine wants
// UTF-8, and Bytes with ResultBytes where it counts or maps single bytes; mixing the two would
// shift positions or garble characters above 0x7F.
void DeclareString(TvsUnit& U) {
  const TvsParam S{"S", "String"};
  AddFunctions(
      U,
      {
          // ---- code pages ----
          {"ANSI2OEM", {S}, "String", [](TProgramInfo& I) { ResultStr(I, ANSI2OEM(Str(I, "S"))); }},
          {"OEM2ANSI", {S}, "String", [](TProgramInfo& I) { ResultStr(I, OEM2ANSI(Str(I, "S"))); }},
          {"EBCDIC2OEM", {S}, "String", [](TProgramInfo& I) { ResultBytes(I, EBCDIC2OEM(Bytes(I, "S"))); }},
          {"OEM2EBCDIC", {S}, "String", [](TProgramInfo& I) { ResultBytes(I, OEM2EBCDIC(Bytes(I, "S"))); }},
          // ---- cipher: any failure gives "" ----
          {"BlowEncryptString",
           {S, {"PW", "String"}},
           "String",
           [](TProgramInfo& I) {
             // The empty result is set before the attempt. An exception from the key setup or from
             // the enciphering skips the second assignment, so "" remains.
             ResultBytes(I, "");
             try {
               ResultBytes(I, BlowfishEncryptString(Bytes(I, "S"), BlowfishSetKey(Bytes(I, "PW"))));
             } catch (const std::exception&) {
             }
           }},
          // The whole byte string is deciphered: enciphered texts hold zero bytes.
          {"BlowDecryptString",
           {S, {"PW", "String"}},
           "String",
           [](TProgramInfo& I) {
             // Same order as in BlowEncryptString: the empty answer first, then the real one if
             // nothing throws.
             ResultBytes(I, "");
             try {
               ResultBytes(I, BlowfishDecryptString(Bytes(I, "S"), BlowfishSetKey(Bytes(I, "PW"))));
             } catch (const std::exception&) {
             }
           }},
          // ---- characters, copying, replacing ----
          {"Chr",
           {{"Byte", "Integer"}},
           "String",
           [](TProgramInfo& I) {
             const int32_t B = Int(I, "Byte");
             // Numbers outside 0 to 255 give "" and are not wrapped: 256 does not become 0. Chr(0)
             // is a text of one zero byte, which differs from "".
             ResultBytes(I, B >= 0 && B <= 255 ? std::string(1, char(B)) : std::string());
           }},
          {"Ord",
           {{"Char", "String"}},
           "Integer",
           [](TProgramInfo& I) {
             const std::string C = Bytes(I, "Char");
             // The cast to uint8_t keeps the result within 0 to 255: the byte 0xE4 gives 228, not
             // -28. An empty text gives 0, the same as a text that starts with a zero byte.
             Result(I, Variant(int32_t(C.empty() ? 0 : uint8_t(C[0]))));
           }},
          {"Copy",
           {S, {"Index", "Integer"}, {"Count", "Integer"}},
           "String",
           [](TProgramInfo& I) {
             const std::string A = Bytes(I, "S");
             // An index below 1 is raised to 1 and the count is not reduced for it: Copy("abcdef",
             // 0, 2) gives "ab".
             const int64_t AIndex = std::max<int64_t>(Int(I, "Index"), 1), ACount = Int(I, "Count");
             // substr throws when its start lies beyond the text, so such an index is answered
             // here with "". A negative count would become a huge size_t and copy everything to
             // the end.
             if (AIndex > int64_t(A.size()) || ACount <= 0) return ResultBytes(I, "");
             // substr stops at the end by itself: Copy("abcdef", 5, 10) asks for 10 bytes from
             // offset 4 and gives "ef".
             ResultBytes(I, A.substr(size_t(AIndex - 1), size_t(ACount)));
           }},
          {"SetLength",
           {TvsParam::Var("S", "String"), {"Len", "Integer"}},
           "",
           [](TProgramInfo& I) {
             std::string A = Bytes(I, "S");
             // A negative length counts as 0 and empties the text. Without this the cast to size_t
             // below would turn it into an enormous number.
             const int64_t ALen = std::max<int64_t>(Int(I, "Len"), 0);
             CheckLength(ALen);
             // Shortening cuts at the end; lengthening adds zero bytes, so "ab" set to length 4 is
             // followed by two of them.
             A.resize(size_t(ALen), '\0');
             // S is a Var parameter, so the changed text has to be stored back; the procedure has
             // no result.
             I.SetValue("S", Variant::FromAnsi(A));
           }},
          {"StringOfChar",
           {{"Ch", "String"}, {"Count", "Integer"}},
           "String",
           [](TProgramInfo& I) {
             const std::string C = Bytes(I, "Ch");
             const int32_t N = Int(I, "Count");
             // Handles an empty text before C[0] is used below, and a count below 1 before it is
             // cast to an unsigned size.
             if (C.empty() || N < 1) return ResultBytes(I, "");
             CheckLength(N);
             // Just the first byte of Ch is repeated: "ab" with a count of 3 gives "aaa".
             ResultBytes(I, std::string(size_t(N), C[0]));
           }},
          {"StringReplace",
           {S, {"OldPattern", "String"}, {"NewPattern", "String"}, {"Flags", "Integer"}},
           "String",
           [](TProgramInfo& I) {
             const int32_t F = Int(I, "Flags");
             // Bit 0 of Flags replaces all matches and bit 1 ignores case, so 3 asks for both.
             // With bit 0 clear, just the first match is replaced. The other bits have no effect.
             ResultBytes(I, StringReplaceBytes(Bytes(I, "S"), Bytes(I, "OldPattern"), Bytes(I, "NewPattern"),
                                               {.All = (F & 1) != 0, .IgnoreCase = (F & 2) != 0}));
           }},
          // ---- formatting ----
          {"Format1",
           {{"F", "String"}, {"P1", "Variant"}},
           "String",
           [](TProgramInfo& I) {
             const Variant V = I.GetValue("P1");
             const TVarKind K = V.Kind();
             // Values of other kinds give "" before the format text is looked at. Format2 to
             // Format5 have no such test here and pass their values straight on.
             if (K != TVarKind::Integer && K != TVarKind::Float && K != TVarKind::DateTime && K != TVarKind::String &&
                 K != TVarKind::Boolean)
               return ResultBytes(I, "");
             ResultBytes(I, FormatValues(Bytes(I, "F"), {V}, true));
           }},
          {"Format2", FormatParams(2), "String", [](TProgramInfo& I) { FormatN(I, 2); }},
          {"Format3", FormatParams(3), "String", [](TProgramInfo& I) { FormatN(I, 3); }},
          {"Format4", FormatParams(4), "String", [](TProgramInfo& I) { FormatN(I, 4); }},
          {"Format5", FormatParams(5), "String", [](TProgramInfo& I) { FormatN(I, 5); }},
          // ---- checksums and numbers ----
          {"GetCRC16FromString",
           {S},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(int32_t(GetCRC16FromString(Bytes(I, "S"))))); }},
          {"GetCRC32FromString",
           {S},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(int32_t(GetCRC32FromString(Bytes(I, "S"))))); }},
          {"IsNumericString",
           {S},
           "Boolean",
           [](TProgramInfo& I) {
             // V is there because TryStrToInt needs somewhere to put the number; it is then
             // dropped. The answer is therefore the same as that of the script function
             // TryStrToInt for the same text.
             int32_t V = 0;
             Result(I, Variant(TryStrToInt(Bytes(I, "S"), V)));
           }},
          {"TryStrToInt",
           {S, TvsParam::Var("Value", "Integer")},
           "Boolean",
           [](TProgramInfo& I) {
             int32_t V = 0;
             const bool AOk = TryStrToInt(Bytes(I, "S"), V);
             // Value is written on success alone. After a False the script's variable still holds
             // what it had before, so a script can preset a default.
             if (AOk) I.SetValue("Value", Variant(V));
             Result(I, Variant(AOk));
           }},
          {"TryStrToFloat",
           {S, TvsParam::Var("Value", "Float")},
           "Boolean",
           [](TProgramInfo& I) {
             double V = 0;
             const bool AOk = TryStrToFloat(Bytes(I, "S"), V);
             // Same rule as for TryStrToInt: a text that does not parse leaves the script's
             // variable untouched.
             if (AOk) I.SetValue("Value", Variant(V));
             Result(I, Variant(AOk));
           }},
          {"Num2Text",
           {{"Num", "Integer"}},
           "String",
           [](TProgramInfo& I) { ResultBytes(I, Num2Text(Int(I, "Num"))); }},
          {"Phonetic",
           {S, {"Len", "Integer"}, {"Fine", "Boolean"}},
           "String",
           [](TProgramInfo& I) { ResultBytes(I, PhoneticCode(Bytes(I, "S"), Int(I, "Len"), Bool(I, "Fine"))); }},
          {"PosEx",
           {{"SubStr", "String"}, S, {"Offset", "Integer"}},
           "Integer",
           [](TProgramInfo& I) {
             // Positions are counted from 1 and refer to the whole text, not to the offset:
             // PosEx("b", "abcb", 3) gives 4.
             Result(I, Variant(int32_t(PosExBytes(Bytes(I, "SubStr"), Bytes(I, "S"), Int(I, "Offset")))));
           }},
          {"PosX",
           {{"SubStr", "String"}, S},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(int32_t(PosXBytes(Bytes(I, "SubStr"), Bytes(I, "S"))))); }},
          {"Rot13",
           {S, {"RotNum", "Boolean"}},
           "String",
           [](TProgramInfo& I) { ResultStr(I, Rot13(Str(I, "S"), Bool(I, "RotNum"))); }},
          {"Rot31", {S}, "String", [](TProgramInfo& I) { ResultStr(I, Rot31(Str(I, "S"))); }},
          {"Translate",
           {S, {"Out", "String"}, {"In", "String"}, {"Place", "String"}, {"Case", "Boolean"}},
           "String",
           [](TProgramInfo& I) {
             // The texts go in as UTF-8, but Place is reduced to one character by FirstChar. An
             // empty Place is passed as 0.
             ResultStr(I, Translate(Str(I, "S"), Str(I, "Out"), Str(I, "In"), FirstChar(I, "Place"), Bool(I, "Case")));
           }},
          // ---- tokens ----
          {"GetToken",
           {S, {"Index", "Integer"}, {"Delimiter", "String"}, {"Quotas", "String"}},
           "String",
           [](TProgramInfo& I) {
             ResultStr(I, GetToken(Str(I, "S"), Int(I, "Index"), Str(I, "Delimiter"), Str(I, "Quotas")));
           }},
          {"TokenCount",
           {S, {"Delimiter", "String"}, {"Quotas", "String"}},
           "Integer",
           [](TProgramInfo& I) {
             Result(I, Variant(int32_t(TokenCount(Str(I, "S"), Str(I, "Delimiter"), Str(I, "Quotas")))));
           }},
          {"GetTokenList",
           {S, {"Delimiter", "String"}, {"Repeater", "Boolean"}, {"IgnoreFirst", "Boolean"}, {"IgnoreLast", "Boolean"}},
           "TStringList",
           [](TProgramInfo& I) {
             ResultStringList(I, GetTokenList(Str(I, "S"), Str(I, "Delimiter"), Bool(I, "Repeater"),
                                              Bool(I, "IgnoreFirst"), Bool(I, "IgnoreLast")));
           }},
          {"GetTokenListEx",
           {S,
            {"Delimiter", "String"},
            {"StartQuotas", "String"},
            {"EndQuotas", "String"},
            {"Repeater", "Boolean"},
            {"IgnoreFirst", "Boolean"},
            {"IgnoreLast", "Boolean"},
            {"IncludeQuotas", "Boolean"}},
           "TStringList",
           [](TProgramInfo& I) {
             ResultStringList(I, GetTokenListEx(Str(I, "S"), Str(I, "Delimiter"), Str(I, "StartQuotas"),
                                                Str(I, "EndQuotas"), Bool(I, "Repeater"), Bool(I, "IgnoreFirst"),
                                                Bool(I, "IgnoreLast"), Bool(I, "IncludeQuotas")));
           }},
          {"ChangeTokenValue",
           {S, {"Name", "String"}, {"Value", "String"}, {"Delimiter", "String"}},
           "String",
           [](TProgramInfo& I) {
             // The result is a new text; S is not a Var parameter, so a script must assign the
             // result to keep the change.
             ResultStr(I, ChangeTokenValue(Str(I, "S"), Str(I, "Name"), Str(I, "Value"), Str(I, "Delimiter")));
           }},
          // A nil list joins to "".
          {"GetStringFromList",
           {{"Strings", "TStringList"}, {"Delimiter", "String"}},
           "String",
           [](TProgramInfo& I) { ResultStr(I, GetStringFromList(LinesArg(I, "Strings"), FirstChar(I, "Delimiter"))); }},
          // ---- patterns ----
          {"CmpWC",
           {S, {"WC", "String"}, {"Case", "Boolean"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(CmpWC(Str(I, "S"), Str(I, "WC"), Bool(I, "Case")))); }},
          {"IncWC",
           {S, {"WC", "String"}, {"Case", "Boolean"}},
           "String",
           [](TProgramInfo& I) { ResultStr(I, IncWC(Str(I, "S"), Str(I, "WC"), Bool(I, "Case"))); }},
          {"TestWC", {S}, "Integer", [](TProgramInfo& I) { Result(I, Variant(int32_t(TestWC(Str(I, "S"))))); }},
          {"CmpRE",
           {S, {"RE", "String"}, {"Case", "Boolean"}},
           "Boolean",
           [](TProgramInfo& I) {
             // A pattern that makes CmpRE throw therefore counts as no match. IncRE below differs:
             // it reports the pattern error to the script.
             Result(I, Variant(false));
             try {
               Result(I, Variant(CmpRE(Str(I, "S"), Str(I, "RE"), Bool(I, "Case"))));
             } catch (const std::exception&) {
             }
           }},
          {"IncRE",
           {S, {"RE", "String"}, {"Case", "Boolean"}},
           "String",
           [](TProgramInfo& I) {
             try {
               ResultStr(I, IncRE(Str(I, "S"), Str(I, "RE"), Bool(I, "Case")));
             } catch (const ERegularExpression& E) {
               // The foundation's exception becomes a host error with the class name
               // ERegularExpression and the same message. Other exceptions are not caught here and
               // pass on unchanged.
               throw EHostError("ERegularExpression", E.what());
             }
           }},
          {"Crop",
           {S, {"Len", "Integer"}, {"Dir", "Integer"}, {"Delimiter", "String"}},
           "String",
           [](TProgramInfo& I) {
             // The cropping counts bytes, which equal characters in Windows-1252. An exception
             // leaves this empty text as the result.
             ResultBytes(I, "");
             try {
               ResultBytes(I, Crop(Bytes(I, "S"), Int(I, "Len"), Int(I, "Dir"), Bytes(I, "Delimiter")));
             } catch (const std::exception&) {
             }
           }},
          {"ForEach",
           {{"Strings", "TStringList"}, {"Func", "String"}, {"Flag", "Integer"}},
           "Boolean",
           [](TProgramInfo& I) {
             // ForEachLine lets engine errors through, and then the second assignment is not
             // reached; False has already been set for that case.
             Result(I, Variant(false));
             Result(I, Variant(ForEachLine(I)));
           }},
          // ---- string lists ----
          {"FormatColumns",
           {{"Strings", "TStringList"}, {"Delimiter", "String"}, {"Space", "String"}, {"Adjustment", "Integer"}},
           "",
           [](TProgramInfo& I) {
             TStringListData* L = StringListArg(I, "Strings");
             // There is no result to report a nil list with, so the call just ends.
             if (!L) return;
             // The columns are laid out on a copy of the lines, and SetTexts below puts the
             // finished texts back into the script's list. Without that last step the script would
             // see no change.
             std::vector<std::string> ALines = LinesOf(*L);
             FormatColumns(ALines, FirstChar(I, "Delimiter"), Str(I, "Space"), Int(I, "Adjustment"));
             SetTexts(*L, ALines);
           }},
          {"SortStrings",
           {{"Strings", "TStringList"}, {"Col1", "Integer"}, {"Col2", "Integer"}, {"Ascending", "Boolean"}},
           "",
           [](TProgramInfo& I) {
             TStringListData* L = StringListArg(I, "Strings");
             if (!L) return;
             // Both columns are passed in order, Col1 first, and the sorting works on the script's
             // list itself.
             SortLines(*L, {Int(I, "Col1"), Int(I, "Col2")}, Bool(I, "Ascending"));
           }},
          {"SortStringsEx",
           {{"Strings", "TStringList"}, {"Cols", "TIntegerList"}, {"Ascending", "Boolean"}},
           "",
           [](TProgramInfo& I) {
             TStringListData* L = StringListArg(I, "Strings");
             const TIntegerList* ACols = IntegerListArg(I, "Cols");
             // Without a column there is no sort key, so a nil or empty Cols leaves the list in
             // its present order, as does a nil Strings.
             if (!L || !ACols || ACols->Count() == 0) return;
             // The columns are copied into a vector of int, the form SortLines also gets from
             // SortStrings, so both functions share one sorting routine.
             SortLines(*L, std::vector<int>(ACols->Values().begin(), ACols->Values().end()), Bool(I, "Ascending"));
           }},
      });
}

}  // namespace vindral::qhlib
