// Unit QHZip: the class TZip over the archive component.

#include <functional>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsFormat.h"
#include "script/engine/vsHostErrors.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/zip/ZipMaster.h"
#include "script/libraries/zip/vsQHZipLibModule.h"

namespace vindral::ziplib {

namespace {

using namespace qhlib;

// The archive of one operation: a name without extension gets one.
void SetArchive(TZipMaster& Z, const std::string& AName, const char* ADefaultExt) {
  // The search for a dot starts behind the last slash, so a dot in a folder name is not taken for
  // an extension: "/a.b/c" has its last slash at 4, finds no dot from 5 on and becomes
  // "/a.b/c.zip". Any dot in the file name counts, so "setup.exe" keeps its name even where the
  // default is ".zip".
  const size_t ASlash = AName.rfind('/');
  const bool AHasExt = AName.find('.', ASlash == std::string::npos ? 0 : ASlash + 1) != std::string::npos;
  Z.ZipFilename = AHasExt ? AName : AName + ADefaultExt;
}

// When the argument yields no list, the caller gets an empty file list instead of an error.
std::vector<std::string> ListArg(TProgramInfo& I, const char* AName) {
  if (TStringListData* L = StringListArg(I, AName)) return LinesOf(*L);
  return {};
}

// Inserting a present option or erasing an absent one changes nothing, so a script may write the
// same value repeatedly.
template <class Opt>
void SetMember(std::set<Opt>& ASet, Opt O, bool AOn) {
  if (AOn)
    ASet.insert(O);
  else
    ASet.erase(O);
}

// Serves Add and AddList. Action 1 moves, 2 updates and 3 freshens; any other number adds with
// just the options set through the properties. The script receives the count of files done, not an
// error code.
void AddFiles(TProgramInfo& I, TZipMaster& Z, const std::vector<std::string>& AFiles) {
  const int32_t AAction = Int(I, "Action");
  if (AAction == 1) Z.AddOptions.insert(AddMove);
  if (AAction == 2) Z.AddOptions.insert(AddUpdate);
  if (AAction == 3) Z.AddOptions.insert(AddFreshen);
  SetArchive(Z, Str(I, "ZipFile"), ".zip");
  Z.FSpecArgs = AFiles;
  Z.Add();
  Result(I, Variant(Z.SuccessCnt));
  // The TZipMaster lives as long as the script object, so what belongs to one call must be taken
  // back. All three action options go, whichever was set, while property options such as
  // AddDirNames stay for the next call.
  for (TAddOption O : {AddMove, AddFreshen, AddUpdate}) Z.AddOptions.erase(O);
  Z.ZipFilename.clear();
  Z.FSpecArgs.clear();
}

// Serves Delete and DeleteList. It has no action and leaves the option sets alone, so only the
// archive name and the file list need clearing afterwards.
void DeleteFiles(TProgramInfo& I, TZipMaster& Z, const std::vector<std::string>& AFiles) {
  SetArchive(Z, Str(I, "ZipFile"), ".zip");
  Z.FSpecArgs = AFiles;
  Z.Delete();
  Result(I, Variant(Z.SuccessCnt));
  Z.ZipFilename.clear();
  Z.FSpecArgs.clear();
}

// Mirrors AddFiles, but the numbers mean something else: action 1 only tests here, where it moves
// files in AddFiles. Numbers 2 and 3 are again update and freshen, and any other number is a plain
// extraction.
void ExtractFiles(TProgramInfo& I, TZipMaster& Z, const std::vector<std::string>& AFiles) {
  const int32_t AAction = Int(I, "Action");
  if (AAction == 1) Z.ExtrOptions.insert(ExtrTest);
  if (AAction == 2) Z.ExtrOptions.insert(ExtrUpdate);
  if (AAction == 3) Z.ExtrOptions.insert(ExtrFreshen);
  SetArchive(Z, Str(I, "ZipFile"), ".zip");
  Z.FSpecArgs = AFiles;
  Z.ExtrBaseDir = Str(I, "BaseDir");
  Z.Extract();
  Result(I, Variant(Z.SuccessCnt));
  // Without this an extraction after a test would still carry ExtrTest. The base folder is cleared
  // below as well, since each call brings its own.
  for (TExtrOption O : {ExtrTest, ExtrUpdate, ExtrFreshen}) Z.ExtrOptions.erase(O);
  Z.ZipFilename.clear();
  Z.FSpecArgs.clear();
  Z.ExtrBaseDir.clear();
}

using THandler = std::function<void(TProgramInfo&, TZipMaster&)>;

// Get and Set are functions rather than a member pointer because the Boolean settings are stored
// differently: as members of an option set, as a plain field, or as a pair that must be changed
// together.
struct TBoolProp {
  const char* Name;
  std::function<bool(TZipMaster&)> Get;
  std::function<void(TZipMaster&, bool)> Set;
};

// Builds the accessors for an option kept in a set. The member pointer and the option are captured
// by value and applied to whichever TZipMaster the call brings, so one template serves AddOptions,
// ExtrOptions and SFXOptions.
template <class Opt>
TBoolProp Member(const char* AName, std::set<Opt> TZipMaster::*ASet, Opt O) {
  return {AName, [ASet, O](TZipMaster& Z) { return (Z.*ASet).count(O) != 0; },
          [ASet, O](TZipMaster& Z, bool V) { SetMember(Z.*ASet, O, V); }};
}

// Functions here too, since some of the integers are enumerations that need converting on the way
// in and out.
struct TIntProp {
  const char* Name;
  std::function<int32_t(TZipMaster&)> Get;
  std::function<void(TZipMaster&, int32_t)> Set;
};

// The string settings are read and written as they are, so a member pointer is enough.
struct TStrProp {
  const char* Name;
  std::string TZipMaster::*Field;
};

}  // namespace

// Registers the script class TZip in the unit. The three tables below each produce a Read and a
// Write method per setting, and the last table ties these to properties by name, so it has to come
// after them.
void DeclareZip(TvsUnit& U) {
  TvsClass& C = U.AddClass("TZip");
  // An object that already holds its TZipMaster keeps it, so a repeated Create neither replaces
  // the component nor loses its settings.
  C.AddConstructor("Create", {}, [](TProgramInfo&, TExternalObject& E) {
    if (!E) E = TExternalObject::Owned(new TZipMaster);
  });
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); });
  // Wraps a handler so that it receives the TZipMaster behind the script object. H is captured by
  // value because the registered method is called long after this function has returned.
  const auto Method = [&C](const char* AName, const std::vector<TvsParam>& AParams, const char* AResult, THandler H) {
    C.AddMethod(AName, AParams, AResult, [H](TProgramInfo& I, TExternalObject& E) { H(I, E.Ref<TZipMaster>()); });
  };
  // The handlers fetch their arguments by these names, so a parameter renamed here must be renamed
  // in the Str, Int and ListArg calls too.
  const TvsParam AAction{"Action", "Integer"}, AZip{"ZipFile", "String"}, AName{"FileName", "String"},
      ANames{"FileNames", "TStringList"}, ABase{"BaseDir", "String"};
  // A single name travels as a list of one, which lets the single and the list variants share one
  // implementation.
  Method("Add", {AAction, AZip, AName}, "Integer",
         [](TProgramInfo& I, TZipMaster& Z) { AddFiles(I, Z, {Str(I, "FileName")}); });
  Method("AddList", {AAction, AZip, ANames}, "Integer",
         [](TProgramInfo& I, TZipMaster& Z) { AddFiles(I, Z, ListArg(I, "FileNames")); });
  Method("Delete", {AZip, AName}, "Integer",
         [](TProgramInfo& I, TZipMaster& Z) { DeleteFiles(I, Z, {Str(I, "FileName")}); });
  Method("DeleteList", {AZip, ANames}, "Integer",
         [](TProgramInfo& I, TZipMaster& Z) { DeleteFiles(I, Z, ListArg(I, "FileNames")); });
  Method("Extract", {AAction, AZip, AName, ABase}, "Integer",
         [](TProgramInfo& I, TZipMaster& Z) { ExtractFiles(I, Z, {Str(I, "FileName")}); });
  Method("ExtractList", {AAction, AZip, ANames, ABase}, "Integer",
         [](TProgramInfo& I, TZipMaster& Z) { ExtractFiles(I, Z, ListArg(I, "FileNames")); });
  Method("List", {AZip}, "TStringList", [](TProgramInfo& I, TZipMaster& Z) {
    // The result is nil from the start, so it is already defined should reading the archive fail
    // with an exception.
    ResultNil(I);
    SetArchive(Z, Str(I, "ZipFile"), ".zip");
    const std::vector<std::string> AEntries = Z.DirectoryNames();
    Z.ZipFilename.clear();
    auto* AList = new TStringListData;
    // Names are converted to the script's encoding before the sort, so the order is that of the
    // text the script sees.
    for (const std::string& S : AEntries) AList->Items.push_back({Utf8ToAnsi(S), 0});
    AList->Sort();
    // The filled list is handed to the script's own TStringList constructor as its external
    // object, and Owned passes the ownership along with it.
    IInfoPtr ACreate = I.GetVars("TStringList")->GetConstructor("Create", TExternalObject::Owned(AList));
    I.SetResult(ACreate->Call()->Value());
  });
  // Despite its name the ZipFile parameter carries a message number as text, such as the code
  // returned by ReadSpan. Text that is not an integer raises EConvertError, and the component
  // itself is not used.
  Method("Message", {AZip}, "String", [](TProgramInfo& I, TZipMaster&) {
    const std::string AText = Bytes(I, "ZipFile");
    int32_t N = 0;
    if (!TryStrToInt(AText, N))
      throw EHostError("EConvertError", Format("'%s' ist kein gültiger Integerwert", Str(I, "ZipFile").c_str()));
    ResultStr(I, ZipMessageText(N));
  });
  Method("ReadSpan", {{"SpanFile", "String"}, TvsParam::Var("ZipFile", "String")}, "Integer",
         [](TProgramInfo& I, TZipMaster& Z) {
           // ZipFile goes in and out: the script's value is the wish for the target, and the name
           // ReadSpan leaves in AOut is written back, whatever the return code. An empty wish for
           // "theirs.zip" comes back as "theirs_gesamt.zip".
           std::string AOut = Str(I, "ZipFile");
           const int32_t R = Z.ReadSpan(Str(I, "SpanFile"), AOut);
           I.SetValue("ZipFile", Variant(AOut));
           Result(I, Variant(R));
         });
  // Both names go to the component without SetArchive. The part sizes come from properties written
  // earlier: with MaxVolumeSize 65536 and KeepFreeOnDisk1 1000 the first part has 64536 bytes and
  // the next full one 65536.
  Method("WriteSpan", {AZip, {"SpanFile", "String"}}, "Integer", [](TProgramInfo& I, TZipMaster& Z) {
    Result(I, Variant(Z.WriteSpan(Str(I, "ZipFile"), Str(I, "SpanFile"))));
  });
  // Returns the component's code, where the add, delete and extract methods return a count.
  Method("ZIP2SFX", {AZip}, "Integer", [](TProgramInfo& I, TZipMaster& Z) {
    SetArchive(Z, Str(I, "ZipFile"), ".zip");
    const int32_t R = Z.ConvertSFX();
    Z.ZipFilename.clear();
    Result(I, Variant(R));
  });
  Method("SFX2ZIP", {AZip}, "Integer", [](TProgramInfo& I, TZipMaster& Z) {
    // The source is a program here, so a bare "setup" becomes "setup.exe" and not "setup.zip".
    SetArchive(Z, Str(I, "ZipFile"), ".exe");
    const int32_t R = Z.ConvertZIP();
    Z.ZipFilename.clear();
    Result(I, Variant(R));
  });

  // The first string is the script's name and must match an entry of AProps below; it may differ
  // in case from the option, as ExtrOverwrite does from ExtrOverWrite.
  const TBoolProp ABools[] = {
      Member("AddHiddenFiles", &TZipMaster::AddOptions, AddHiddenFiles),
      Member("AddZipTime", &TZipMaster::AddOptions, AddZipTime),
      Member("AddDirNames", &TZipMaster::AddOptions, AddDirNames),
      Member("AddSeparateDirs", &TZipMaster::AddOptions, AddSeparateDirs),
      Member("AddRecurseDirs", &TZipMaster::AddOptions, AddRecurseDirs),
      Member("AddEncrypt", &TZipMaster::AddOptions, AddEncrypt),
      Member("ExtrDirNames", &TZipMaster::ExtrOptions, ExtrDirNames),
      Member("ExtrOverwrite", &TZipMaster::ExtrOptions, ExtrOverWrite),
      {"ConfirmErase", [](TZipMaster& Z) { return Z.ConfirmErase; }, [](TZipMaster& Z, bool V) { Z.ConfirmErase = V; }},
      // The two span options exclude each other.
      {"AddDiskSpan", [](TZipMaster& Z) { return Z.AddOptions.count(AddDiskSpan) != 0; },
       [](TZipMaster& Z, bool V) {
         // The other option is removed whatever V is, so writing False to either property leaves
         // both off.
         Z.AddOptions.erase(AddDiskSpanErase);
         SetMember(Z.AddOptions, AddDiskSpan, V);
       }},
      {"AddDiskSpanErase", [](TZipMaster& Z) { return Z.AddOptions.count(AddDiskSpanErase) != 0; },
       [](TZipMaster& Z, bool V) {
         Z.AddOptions.erase(AddDiskSpan);
         SetMember(Z.AddOptions, AddDiskSpanErase, V);
       }},
      Member("SFXAskCmdLine", &TZipMaster::SFXOptions, SFXAskCmdLine),
      Member("SFXAskFiles", &TZipMaster::SFXOptions, SFXAskFiles),
      Member("SFXHideOverwriteBox", &TZipMaster::SFXOptions, SFXHideOverWriteBox),
  };
  // For the ordinals the cut to a byte comes first: 256 gives 0 and so htdFinal, 257 gives 1 and
  // so htdAllowUndo. An overwrite mode whose byte lies above OvrNever becomes OvrNever. The other
  // integers are stored unchecked.
  const TIntProp AInts[] = {
      {"AddCompLevel", [](TZipMaster& Z) { return Z.AddCompLevel; },
       [](TZipMaster& Z, int32_t V) { Z.AddCompLevel = V; }},
      // Ordinal settings take the low byte.
      {"HowToDelete", [](TZipMaster& Z) { return int32_t(Z.HowToDelete); },
       [](TZipMaster& Z, int32_t V) { Z.HowToDelete = THowToDelete(uint8_t(V) == 0 ? htdFinal : htdAllowUndo); }},
      {"MaxVolumeSize", [](TZipMaster& Z) { return Z.MaxVolumeSize; },
       [](TZipMaster& Z, int32_t V) { Z.MaxVolumeSize = V; }},
      {"MinFreeVolumeSize", [](TZipMaster& Z) { return Z.MinFreeVolumeSize; },
       [](TZipMaster& Z, int32_t V) { Z.MinFreeVolumeSize = V; }},
      {"KeepFreeOnDisk1", [](TZipMaster& Z) { return Z.KeepFreeOnDisk1; },
       [](TZipMaster& Z, int32_t V) { Z.KeepFreeOnDisk1 = V; }},
      {"SFXOverwriteMode", [](TZipMaster& Z) { return int32_t(Z.SFXOverWriteMode); },
       [](TZipMaster& Z, int32_t V) { Z.SFXOverWriteMode = TSFXOverWriteMode(std::min<int>(uint8_t(V), OvrNever)); }},
  };
  const TStrProp AStrings[] = {
      {"SFXCaption", &TZipMaster::SFXCaption},
      {"SFXCommandLine", &TZipMaster::SFXCommandLine},
      {"SFXDefaultDir", &TZipMaster::SFXDefaultDir},
      {"Temp", &TZipMaster::TempDir},
  };
  for (const TBoolProp& P : ABools) {
    // The functions are copied out of the table because the table is gone once this function
    // returns, while the registered methods go on using them.
    const auto G = P.Get;
    const auto S = P.Set;
    Method((std::string("Read") + P.Name).c_str(), {}, "Boolean",
           [G](TProgramInfo& I, TZipMaster& Z) { Result(I, Variant(G(Z))); });
    Method((std::string("Write") + P.Name).c_str(), {{"Value", "Boolean"}}, "",
           [S](TProgramInfo& I, TZipMaster& Z) { S(Z, Bool(I, "Value")); });
  }
  for (const TIntProp& P : AInts) {
    const auto G = P.Get;
    const auto S = P.Set;
    Method((std::string("Read") + P.Name).c_str(), {}, "Integer",
           [G](TProgramInfo& I, TZipMaster& Z) { Result(I, Variant(G(Z))); });
    Method((std::string("Write") + P.Name).c_str(), {{"Value", "Integer"}}, "",
           [S](TProgramInfo& I, TZipMaster& Z) { S(Z, Int(I, "Value")); });
  }
  for (const TStrProp& P : AStrings) {
    // Copied for the same reason; the pointer names a field, not an object, so it fits every
    // TZipMaster.
    const auto F = P.Field;
    Method((std::string("Read") + P.Name).c_str(), {}, "String",
           [F](TProgramInfo& I, TZipMaster& Z) { ResultStr(I, Z.*F); });
    Method((std::string("Write") + P.Name).c_str(), {{"Value", "String"}}, "",
           [F](TProgramInfo& I, TZipMaster& Z) { Z.*F = Str(I, "Value"); });
  }
  // At most 255 characters, counted as the script counts them.
  Method("ReadPassword", {}, "String", [](TProgramInfo& I, TZipMaster& Z) { ResultStr(I, Z.Password); });
  // The cut comes before the conversion, because UTF-8 can take several bytes for one script
  // character: 255 umlauts would be 510 bytes, and a cut at 255 there would fall inside a
  // character.
  Method("WritePassword", {{"Value", "String"}}, "",
         [](TProgramInfo& I, TZipMaster& Z) { Z.Password = AnsiToUtf8(Bytes(I, "Value").substr(0, 255)); });
  // A new setting needs an entry here and in the accessor table of the same type. Password has no
  // table entry, since its two accessors are declared by hand above.
  const struct {
    const char* Name;
    const char* Type;
  } AProps[] = {
      {"AddHiddenFiles", "Boolean"},
      {"AddZipTime", "Boolean"},
      {"AddDirNames", "Boolean"},
      {"AddSeparateDirs", "Boolean"},
      {"AddCompLevel", "Integer"},
      {"AddRecurseDirs", "Boolean"},
      {"AddEncrypt", "Boolean"},
      {"Password", "String"},
      {"ExtrDirNames", "Boolean"},
      {"ExtrOverwrite", "Boolean"},
      {"ConfirmErase", "Boolean"},
      {"HowToDelete", "Integer"},
      {"AddDiskSpan", "Boolean"},
      {"AddDiskSpanErase", "Boolean"},
      {"MaxVolumeSize", "Integer"},
      {"MinFreeVolumeSize", "Integer"},
      {"KeepFreeOnDisk1", "Integer"},
      {"SFXCaption", "String"},
      {"SFXCommandLine", "String"},
      {"SFXDefaultDir", "String"},
      {"SFXAskCmdLine", "Boolean"},
      {"SFXAskFiles", "Boolean"},
      {"SFXHideOverwriteBox", "Boolean"},
      {"SFXOverwriteMode", "Integer"},
      {"Temp", "String"},
  };
  // The accessor names are rebuilt by the same rule as in the loops above, so AddCompLevel finds
  // ReadAddCompLevel and WriteAddCompLevel.
  for (const auto& P : AProps)
    C.AddProperty(P.Name, P.Type, std::string("Read") + P.Name, std::string("Write") + P.Name);
}

}  // namespace vindral::ziplib
