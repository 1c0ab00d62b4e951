// Unit QHIniFiles: the class TIniFile over the library's own INI reader and
// writer.

#include "script/engine/vsFormat.h"
#include "script/engine/vsHostErrors.h"
#include "script/libraries/qhlib/QHIniFile.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

using TIniHandler = void (*)(TProgramInfo& I, TQHIniFile& F);

// Reads the argument by its declared name, so the parameter lists below must keep the spelling
// "Section"; Ident depends on its name in the same way.
std::string Sec(TProgramInfo& I) {
  return Str(I, "Section");
}
std::string Ident(TProgramInfo& I) {
  return Str(I, "Ident");
}

// The key's text in the script's bytes, or nothing when it is missing.
std::optional<std::string> ReadBytes(TProgramInfo& I, TQHIniFile& F) {
  // The separate existence test tells a missing key from an empty one, which ReadString with an
  // empty default could not. Both calls load the file, so one typed read parses it twice.
  if (!F.ValueExists(Sec(I), Ident(I))) return std::nullopt;
  return Utf8ToAnsi(F.ReadString(Sec(I), Ident(I), ""));
}

// Shared by ReadDate, ReadDateTime and ReadTime, which differ just in the parser passed as ATry.
// That parser gets the text in the script's bytes and returns whether it filled D.
template <class TryRead>
void ReadDate(TProgramInfo& I, TQHIniFile& F, TryRead ATry) {
  const double ADefault = I.GetValue("Default").ToDateTime();
  const std::optional<std::string> S = ReadBytes(I, F);
  double D = 0;
  // The default is used when the key is missing, its text is empty or ATry refuses it. The order
  // of the tests matters: S may be dereferenced only once it is known to hold a value.
  ResultDate(I, S && !S->empty() && ATry(*S, D) ? D : ADefault);
}

// The value comes in the script's bytes and becomes UTF-8 for TQHIniFile. The write methods all
// pass through here, so a failed write reaches the script as an EIniFileException with the
// original message.
void Write(TProgramInfo& I, TQHIniFile& F, const std::string& AnsiValue) {
  try {
    F.WriteString(Sec(I), Ident(I), AnsiToUtf8(AnsiValue));
  } catch (const EIniFileError& E) {
    throw EHostError("EIniFileException", E.what());
  }
}

// ALines is complete before the list is looked at, so the file is read even when the script passes
// nil.
void ListInto(TProgramInfo& I, const std::vector<std::string>& ALines) {
  if (TStringListData* L = StringListArg(I, "Strings")) SetLines(*L, ALines);
}

}  // namespace

// Registers the script class from one table: a row holds the script name, the parameters, the
// result type (empty for a procedure) and the handler. A new method needs a row here, and its
// handler must ask for arguments by the names given in that row.
void DeclareIniFiles(TvsUnit& U) {
  TvsClass& C = U.AddClass("TIniFile");
  C.AddConstructor("Create", {{"FileName", "String"}}, [](TProgramInfo& I, TExternalObject& E) {
    // Creating the object stores the name without touching the file; a missing file shows up first
    // as default values.
    E = TExternalObject::Owned(new TQHIniFile(Str(I, "FileName")));
  });
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); });
  // Shared by the rows below; Sec and Ident look up exactly these two names.
  const TvsParam S{"Section", "String"}, Id{"Ident", "String"};
  struct {
    const char* Name;
    std::vector<TvsParam> Params;
    const char* ResultType;
    TIniHandler Handler;
  } const AMethods[] = {
      {"ReadFileName", {}, "String", [](TProgramInfo& I, TQHIniFile& F) { ResultStr(I, F.FileName()); }},
      {"ReadString",
       {S, Id, {"Default", "String"}},
       "String",
       [](TProgramInfo& I, TQHIniFile& F) { ResultStr(I, F.ReadString(Sec(I), Ident(I), Str(I, "Default"))); }},
      {"ReadInteger",
       {S, Id, {"Default", "Integer"}},
       "Integer",
       [](TProgramInfo& I, TQHIniFile& F) {
         const std::optional<std::string> T = ReadBytes(I, F);
         int32_t V = 0;
         // A missing key and text that TryStrToInt refuses both give Default, which is fetched
         // only in that case. A stored "12" gives 12 whatever the default is.
         Result(I, Variant(T && TryStrToInt(*T, V) ? V : Int(I, "Default")));
       }},
      {"ReadBool",
       {S, Id, {"Default", "Boolean"}},
       "Boolean",
       [](TProgramInfo& I, TQHIniFile& F) {
         // Read as an integer whose default is the Boolean's number.
         const std::optional<std::string> T = ReadBytes(I, F);
         int32_t V = 0;
         // Any number other than 0 is True, so "2" reads as True. WriteBool stores "1" or "0",
         // which come back here unchanged in meaning.
         Result(I, Variant(T && TryStrToInt(*T, V) ? V != 0 : Bool(I, "Default")));
       }},
      {"ReadFloat",
       {S, Id, {"Default", "Float"}},
       "Float",
       [](TProgramInfo& I, TQHIniFile& F) {
         const std::optional<std::string> T = ReadBytes(I, F);
         double V = 0;
         // Empty text goes straight to the default without reaching TryStrToFloat.
         Result(I, Variant(T && !T->empty() && TryStrToFloat(*T, V) ? V : Flt(I, "Default")));
       }},
      {"ReadDate",
       {S, Id, {"Default", "DateTime"}},
       "DateTime",
       [](TProgramInfo& I, TQHIniFile& F) {
         // The lambda picks the parser; the handling of missing or refused text lies in the
         // ReadDate template.
         ReadDate(I, F, [](const std::string& T, double& D) { return TryStrToDate(T, D); });
       }},
      {"ReadDateTime",
       {S, Id, {"Default", "DateTime"}},
       "DateTime",
       [](TProgramInfo& I, TQHIniFile& F) {
         ReadDate(I, F, [](const std::string& T, double& D) { return TryStrToDateTime(T, D); });
       }},
      {"ReadTime",
       {S, Id, {"Default", "DateTime"}},
       "DateTime",
       [](TProgramInfo& I, TQHIniFile& F) {
         ReadDate(I, F, [](const std::string& T, double& D) { return TryStrToTime(T, D); });
       }},
      {"WriteString",
       {S, Id, {"Value", "String"}},
       "",
       [](TProgramInfo& I, TQHIniFile& F) { Write(I, F, Bytes(I, "Value")); }},
      {"WriteInteger",
       {S, Id, {"Value", "Integer"}},
       "",
       [](TProgramInfo& I, TQHIniFile& F) { Write(I, F, IntToStr(Int(I, "Value"))); }},
      {"WriteBool",
       {S, Id, {"Value", "Boolean"}},
       "",
       [](TProgramInfo& I, TQHIniFile& F) { Write(I, F, Bool(I, "Value") ? "1" : "0"); }},
      {"WriteFloat",
       {S, Id, {"Value", "Float"}},
       "",
       [](TProgramInfo& I, TQHIniFile& F) { Write(I, F, FloatToStr(Flt(I, "Value"))); }},
      {"WriteDate",
       {S, Id, {"Value", "DateTime"}},
       "",
       [](TProgramInfo& I, TQHIniFile& F) { Write(I, F, DateToStr(I.GetValue("Value").ToDateTime())); }},
      {"WriteDateTime",
       {S, Id, {"Value", "DateTime"}},
       "",
       [](TProgramInfo& I, TQHIniFile& F) { Write(I, F, DateTimeToStr(I.GetValue("Value").ToDateTime())); }},
      {"WriteTime",
       {S, Id, {"Value", "DateTime"}},
       "",
       [](TProgramInfo& I, TQHIniFile& F) { Write(I, F, TimeToStr(I.GetValue("Value").ToDateTime())); }},
      // A nil list receives nothing.
      {"ReadSection",
       {S, {"Strings", "TStringList"}},
       "",
       [](TProgramInfo& I, TQHIniFile& F) { ListInto(I, F.ReadSection(Sec(I))); }},
      {"ReadSections",
       {{"Strings", "TStringList"}},
       "",
       [](TProgramInfo& I, TQHIniFile& F) { ListInto(I, F.ReadSections()); }},
      {"ReadSectionValues",
       {S, {"Strings", "TStringList"}},
       "",
       [](TProgramInfo& I, TQHIniFile& F) { ListInto(I, F.ReadSectionValues(Sec(I))); }},
      {"SectionExists",
       {S},
       "Boolean",
       [](TProgramInfo& I, TQHIniFile& F) { Result(I, Variant(F.SectionExists(Sec(I)))); }},
      {"ValueExists",
       {S, Id},
       "Boolean",
       [](TProgramInfo& I, TQHIniFile& F) { Result(I, Variant(F.ValueExists(Sec(I), Ident(I)))); }},
      {"DeleteKey",
       {S, Id},
       "",
       [](TProgramInfo& I, TQHIniFile& F) {
         // Deleting rewrites the file but does not go through Write, so the error is translated
         // here as well. A key that is not there causes no write and thus no error.
         try {
           F.DeleteKey(Sec(I), Ident(I));
         } catch (const EIniFileError& E) {
           throw EHostError("EIniFileException", E.what());
         }
       }},
      {"EraseSection",
       {S},
       "",
       [](TProgramInfo& I, TQHIniFile& F) {
         // The same translation as for DeleteKey, since erasing a section that exists also saves
         // the file.
         try {
           F.EraseSection(Sec(I));
         } catch (const EIniFileError& E) {
           throw EHostError("EIniFileException", E.what());
         }
       }},
      {"UpdateFile", {}, "", [](TProgramInfo&, TQHIniFile& F) { F.UpdateFile(); }},
  };
  for (const auto& M : AMethods) {
    // The pointer is copied because AMethods is gone when this function returns, while the
    // registered lambda is called later. Capturing M by reference would leave it dangling.
    const TIniHandler H = M.Handler;
    C.AddMethod(M.Name, M.Params, M.ResultType,
                [H](TProgramInfo& I, TExternalObject& E) { H(I, E.Ref<TQHIniFile>()); });
  }
  // Reading the property runs the ReadFileName method from the table; the empty last name means
  // that no write method is given.
  C.AddProperty("FileName", "String", "ReadFileName", "");
}

}  // namespace vindral::qhlib
