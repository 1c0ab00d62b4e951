// Unit QHFile: file dialogs, drives, file descriptions, copying and moving,
// file properties and checksums, file lists, path building and a find-first
// search over the record TSearchRec.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "foundation/files/Drives.h"
#include "foundation/files/FileDescriptions.h"
#include "foundation/files/FileFind.h"
#include "foundation/files/FileLists.h"
#include "foundation/files/FileProperties.h"
#include "foundation/files/FileSearch.h"
#include "foundation/files/Paths.h"
#include "foundation/ports/DialogPort.h"
#include "foundation/text/Checksums.h"
#include "script/engine/vsAnsiText.h"
#include "script/engine/vsCompUnitsTypes.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace fs = std::filesystem;

namespace {

// Windows error codes the search returns.
constexpr int32_t kErrorFileNotFound = 2, kErrorPathNotFound = 3, kErrorInvalidHandle = 6, kErrorNoMoreFiles = 18;

// ---- the searches of one program ----

// A search holds the entries its pattern matched when it began; the record
// of the script holds only the search's number in its program's table, so
// a number the script made up finds nothing.
struct TSearch {
  // Taken once by FindFirst; files created or deleted later do not change the list a running
  // search walks through.
  std::vector<FoundEntry> Entries;
  // Index of the next entry to examine. It only moves forward, so starting again takes a new
  // FindFirst.
  size_t Next = 0;
  // An entry with one of these attribute bits is skipped; FindFirst derives the mask from the
  // script's Attr.
  uint32_t ExcludeAttr = 0;
};

struct TSearchTable {
  std::map<int32_t, TSearch> Searches;
  // Numbers count up from 1 and are not reused within the table, so the number of a closed search
  // cannot reach a later one, and -1 can stand for no search.
  int32_t NextId = 1;
};

// The table lives as long as its run: searches still open when the run
// ends are closed with it.
TSearchTable& SearchTableOf(TProgramInfo& I) {
  // The address of this variable is the key, not its value; being static, it is the same in each
  // call, so the three search functions share one table.
  static const char kSearchTableKey = 0;
  return I.HostData<TSearchTable>(&kSearchTableKey);
}

// Finds the record by its parameter name, so FindFirst, FindNext and FindClose all have to declare
// it as F.
IInfoPtr Rec(TProgramInfo& I) {
  return I.GetVars("F");
}

// Moves the search on to the next entry that passes ExcludeAttr and writes
// it into the record; 0, or 18 when there is none.
int32_t FillRecord(TSearch& S, const IInfoPtr& F) {
  while (S.Next < S.Entries.size() && (S.Entries[S.Next].Attributes & S.ExcludeAttr) != 0) ++S.Next;
  // At the end the record is left alone and still shows the entry found last.
  if (S.Next >= S.Entries.size()) return kErrorNoMoreFiles;
  // The position moves past the entry being returned, so the next call starts behind it.
  const FoundEntry& E = S.Entries[S.Next++];
  F->Member("Time")->SetValue(Variant::DateTime(FileTimeToLocalDateTime(E.LastWriteTime)));
  // The size is stored as a floating-point number because a file of 2 GB or more does not fit the
  // script's 32-bit Integer.
  F->Member("Size")->SetValue(Variant(double(E.Size)));
  F->Member("Attr")->SetValue(Variant(int32_t(E.Attributes)));
  F->Member("Name")->SetValue(Variant(E.Name));
  return 0;
}

// Starts a search and gives 0 or a Windows error code. The search enters the table only once a
// first entry was found, so a failed FindFirst leaves nothing to close.
int32_t FindFirst(TProgramInfo& I) {
  const IInfoPtr F = Rec(I);
  TSearch S;
  // Only the bits 2, 4, 8 and 16 can exclude an entry, and only where the script did not ask for
  // them: Attr 16 gives a mask of 14, Attr 0 the full 30. Other bits, such as 1, do not hide an
  // entry.
  S.ExcludeAttr = uint32_t(~Int(I, "Attr")) & 30u;
  F->Member("ExcludeAttr")->SetValue(Variant(int32_t(S.ExcludeAttr)));
  // Set before anything can fail, so a record used for an earlier search does not keep its old
  // number: FindNext then answers 6 and FindClose does nothing.
  F->Member("FindHandle")->SetValue(Variant(int32_t(-1)));
  F->Member("FindData")->SetValue(Variant(int32_t(0)));
  const std::string APath = Str(I, "Path");
  S.Entries = FindEntries(APath);
  if (S.Entries.empty()) {
    std::error_code Ec;
    const std::string AFolder = ExtractFilePath(APath);
    // Nothing matched: 2 when the folder exists or the path names none, 3 when the folder itself
    // is missing.
    return AFolder.empty() || fs::is_directory(AFolder, Ec) ? kErrorFileNotFound : kErrorPathNotFound;
  }
  const int32_t AResult = FillRecord(S, F);
  // Entries matched the pattern but all were excluded, which gives 18 rather than 2; the local
  // search is dropped.
  if (AResult != 0) return AResult;
  TSearchTable& ATable = SearchTableOf(I);
  const int32_t AId = ATable.NextId++;
  // Moved into the table after FillRecord, so the stored search already stands behind the first
  // entry.
  ATable.Searches.emplace(AId, std::move(S));
  F->Member("FindHandle")->SetValue(Variant(AId));
  return 0;
}

int32_t FindNext(TProgramInfo& I) {
  const IInfoPtr F = Rec(I);
  TSearchTable& ATable = SearchTableOf(I);
  auto It = ATable.Searches.find(F->Member("FindHandle")->Value().AsInteger());
  // A closed search, a failed one and an invented number all end here.
  if (It == ATable.Searches.end()) return kErrorInvalidHandle;
  return FillRecord(It->second, F);
}

void FindClose(TProgramInfo& I) {
  const IInfoPtr F = Rec(I);
  const int32_t AId = F->Member("FindHandle")->Value().AsInteger();
  // No search is open, so closing twice, or after a failed FindFirst, is harmless to the table.
  if (AId == -1) return;
  SearchTableOf(I).Searches.erase(AId);
  // Marks the record as closed, which makes a following FindNext answer 6.
  F->Member("FindHandle")->SetValue(Variant(int32_t(-1)));
}

// ---- copying and moving ----

bool CopyOne(const std::string& Source, const std::string& Target, bool Fail) {
  std::error_code Ec;
  // Links are followed, so a link to a file is copied as that file's content; folders, devices and
  // missing sources give False.
  if (!fs::is_regular_file(Source, Ec)) return false;
  // Compares the files themselves, not the spelling of their paths, so a copy onto itself through
  // a link or a relative path is refused as well. A target that does not exist yet counts as
  // different.
  if (fs::equivalent(Source, Target, Ec)) return false;
  // With Fail set, an existing target is an error for copy_file; otherwise its content is
  // replaced.
  if (!fs::copy_file(Source, Target, Fail ? fs::copy_options::none : fs::copy_options::overwrite_existing, Ec) || Ec)
    return false;
  // As on Windows, the copy keeps the source's last-write time.
  const fs::file_time_type ATime = fs::last_write_time(Source, Ec);
  // The content is already in place, so failing to set the time does not turn the copy into a
  // failure.
  if (!Ec) fs::last_write_time(Target, ATime, Ec);
  return true;
}

constexpr int32_t MOVEFILE_REPLACE_EXISTING = 1, MOVEFILE_COPY_ALLOWED = 2, MOVEFILE_DELAY_UNTIL_REBOOT = 4,
                  MOVEFILE_WRITE_THROUGH = 8, MOVEFILE_CREATE_HARDLINK = 16, MOVEFILE_FAIL_IF_NOT_TRACKABLE = 32;

struct TMoveOptions {
  bool Replace = false;       // an existing target file is replaced
  bool CopyAllowed = false;   // across file systems a file is copied and the source removed
  bool WriteThrough = false;  // such a copy reaches the disk before the source goes
};

// Renames Source to Target.
bool MoveOne(const std::string& Source, const std::string& Target, TMoveOptions O) {
  std::error_code Ec;
  // symlink_status looks at a link itself, so a link whose target is gone can still be moved.
  if (Source.empty() || Target.empty() || !fs::exists(fs::symlink_status(Source, Ec))) return false;
  if (fs::exists(fs::symlink_status(Target, Ec))) {
    // rename on Linux silently replaces an existing file, so the refusal has to come first. Even
    // with Replace, a folder is not replaced, and neither is a target that is the same file as the
    // source.
    if (!O.Replace || fs::is_directory(Target, Ec) || fs::equivalent(Source, Target, Ec)) return false;
  }
  fs::rename(Source, Target, Ec);
  if (!Ec) return true;
  // Only a move between file systems falls through to copying, and only for a regular file; a
  // folder cannot be moved that way and gives False.
  if (Ec != std::errc::cross_device_link || !O.CopyAllowed || !fs::is_regular_file(Source)) return false;
  // Without Replace the copy also refuses an existing target, so one that appeared since the check
  // above is kept.
  if (!CopyOne(Source, Target, !O.Replace)) return false;
  // The copy is sent to the disk before the source is removed; otherwise a power loss could keep
  // the removal and lose the copied data.
  if (O.WriteThrough) {
    const int Fd = ::open(Target.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd >= 0) {
      ::fsync(Fd);
      ::close(Fd);
    }
  }
  // When the source cannot be removed the result is False although the complete copy remains at
  // the target.
  return fs::remove(Source, Ec);
}

bool MoveFileEx(const std::string& Source, const std::string& Target, int32_t Flags) {
  // Linux keeps no list of renames for the next start, and hard links are
  // made by other means than a move.
  if (Flags & (MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_CREATE_HARDLINK | MOVEFILE_FAIL_IF_NOT_TRACKABLE)) return false;
  // Flags 3, for example, is 1 + 2 and allows both replacing and copying, while 5 was refused
  // above because of its 4. Write-through has an effect only together with the permission to copy,
  // since a plain rename returns earlier.
  return MoveOne(Source, Target,
                 {.Replace = (Flags & MOVEFILE_REPLACE_EXISTING) != 0,
                  .CopyAllowed = (Flags & MOVEFILE_COPY_ALLOWED) != 0,
                  .WriteThrough = (Flags & MOVEFILE_WRITE_THROUGH) != 0});
}

std::string ExpandFileName(const std::string& AName) {
  if (AName.empty()) return "";
  std::error_code Ec;
  // Relative names start from the current folder. "." and ".." are resolved in the text alone,
  // without following links, so the file need not exist.
  std::string S = fs::absolute(AName, Ec).lexically_normal().string();
  // Normalising "/home/a/.." gives "/home/"; the slash is dropped because the script's name did
  // not end in one. "/home/a/" keeps its slash, and the root "/" is protected by the size check.
  if (S.size() > 1 && S.back() == '/' && AName.back() != '/') S.pop_back();
  return S;
}

// Adds the found names behind the entries the list already has; a nil list is ignored.
void AddNew(TStringListData* AList, const std::vector<std::string>& AFound) {
  if (!AList) return;
  for (const std::string& S : AFound) {
    const std::string A = Utf8ToAnsi(S);
    bool AHas = false;
    // The comparison is exact, including case, and uses the converted text because that is the
    // form stored. As the list grows inside the loop, repeats within AFound are dropped too.
    for (const TStringItem& Item : AList->Items) AHas = AHas || Item.S == A;
    if (!AHas) AList->AddObject(A, 0);
  }
}

// ---- dialogs ----

std::string OneFileDialog(TProgramInfo& I, bool ASave) {
  TFileDialogOptions O;
  // Saving asks before it overwrites, and opening demands an existing file; all other options are
  // the same for both.
  O.Save = ASave;
  O.OverwritePrompt = ASave;
  O.FileMustExist = !ASave;
  O.FileName = Str(I, "FileName");
  O.InitialDir = Str(I, "InitialDir");
  O.Title = Str(I, "Title");
  O.DefaultExt = Str(I, "DefaultExt");
  O.Filter = Str(I, "Filter");
  O.FilterIndex = Int(I, "FilterIndex");
  std::vector<std::string> AFiles;
  // A cancel and a confirmed dialog without a file both give an empty string.
  return DialogPort().FileDialog(O, AFiles) && !AFiles.empty() ? AFiles.front() : "";
}

// The folder of a CSIDL_ number where Linux has one; the home folder else.
std::string SpecialFolder(int32_t ARoot) {
  const char* AHome = std::getenv("HOME");
  const std::string Home = AHome ? AHome : "/";
  // Both 0 and 16 are CSIDL numbers of the desktop, so they share one folder.
  switch (ARoot) {
    case 0:
    case 16:
      return Home + "/Desktop";
    default:
      return Home;
  }
}

// Turns a drive letter into its number, either case: "A" is 65 - 64 = 1, and "c:" or "C:\Temp"
// gives 3. An empty text, or a longer one without a colon in second place, gives -1.
int32_t DriveNum(const std::string& D) {
  if (D.size() == 1 || (D.size() > 1 && D[1] == ':')) return int32_t(uint8_t(AnsiUpperChar(D[0]))) - 64;
  return -1;
}

// Carries over the description only; the files themselves are not touched.
bool DescCopy(const std::string& Source, const std::string& Target) {
  return DescWrite(Target, DescRead(Source));
}

}  // namespace

void DeclareFile(TvsUnit& U) {
  // FillRecord, FindFirst, FindNext and FindClose reach these members by name, so a name changed
  // here has to be changed there too.
  TvsRecord& R = U.AddRecord("TSearchRec");
  R.AddMember("Time", "DateTime");
  R.AddMember("Size", "Float");
  R.AddMember("Attr", "Integer");
  R.AddMember("Name", "String");
  R.AddMember("ExcludeAttr", "Integer");
  R.AddMember("FindHandle", "Integer");
  R.AddMember("FindData", "Integer");

  // Shared by the three file dialogs; the option code reads the arguments under these names.
  const std::vector<TvsParam> ADialogParams = {{"FileName", "String"}, {"InitialDir", "String"},
                                               {"Title", "String"},    {"DefaultExt", "String"},
                                               {"Filter", "String"},   {"FilterIndex", "Integer"}};
  const TvsParam ADrive{"Drive", "Integer"};
  AddFunctions(
      U,
      {
          // ---- dialogs: failures give "" or nil ----
          {"OpenDialog", ADialogParams, "String",
           [](TProgramInfo& I) {
             // The empty result is set before the dialog runs, so an exception swallowed below
             // still leaves the script a defined answer.
             ResultStr(I, "");
             try {
               ResultStr(I, OneFileDialog(I, false));
             } catch (const std::exception&) {
             }
           }},
          {"OpenDialogMulti", ADialogParams, "TStringList",
           [](TProgramInfo& I) {
             // Set first, so a cancelled dialog returns nil and not an empty list.
             ResultNil(I);
             TFileDialogOptions O;
             O.Multi = true;
             O.FileMustExist = true;
             O.FileName = Str(I, "FileName");
             O.InitialDir = Str(I, "InitialDir");
             O.Title = Str(I, "Title");
             O.DefaultExt = Str(I, "DefaultExt");
             O.Filter = Str(I, "Filter");
             O.FilterIndex = Int(I, "FilterIndex");
             std::vector<std::string> AFiles;
             if (!DialogPort().FileDialog(O, AFiles)) return;
             // Sorted without regard to case, on the ANSI form of the names, so the order does not
             // depend on how the dialog delivers them.
             std::sort(AFiles.begin(), AFiles.end(), [](const std::string& A, const std::string& B) {
               return AnsiCompareText(Utf8ToAnsi(A), Utf8ToAnsi(B)) < 0;
             });
             ResultStringList(I, AFiles);
           }},
          {"SaveDialog", ADialogParams, "String",
           [](TProgramInfo& I) {
             ResultStr(I, "");
             try {
               ResultStr(I, OneFileDialog(I, true));
             } catch (const std::exception&) {
             }
           }},
          {"BrowseDirectory",
           {{"Title", "String"}, {"Root", "Integer"}, {"Flags", "Integer"}},
           "String",
           [](TProgramInfo& I) {
             std::string ADir;
             ResultStr(I,
                       DialogPort().SelectDirectory(Str(I, "Title"), SpecialFolder(Int(I, "Root")), ADir) ? ADir : "");
           }},
          {"SelectDirectory",
           {{"Caption", "String"}, {"Root", "String"}, TvsParam::Var("Directory", "String")},
           "Boolean",
           [](TProgramInfo& I) {
             // The script's current folder goes into the dialog and is replaced only after
             // confirmation.
             std::string ADir = Str(I, "Directory");
             const bool AOk = DialogPort().SelectDirectory(Str(I, "Caption"), Str(I, "Root"), ADir);
             if (AOk) I.SetValue("Directory", Variant(ADir));
             Result(I, Variant(AOk));
           }},
          // ---- drives ----
          {"CDOpen", {ADrive}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(CDOpen(Int(I, "Drive")))); }},
          {"CDClose", {ADrive}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(CDClose(Int(I, "Drive")))); }},
          {"GetDriveName", {ADrive}, "String", [](TProgramInfo& I) { ResultStr(I, GetDriveName(Int(I, "Drive"))); }},
          {"GetDriveNum",
           {{"Drive", "String"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(DriveNum(Bytes(I, "Drive")))); }},
          {"GetDriveReady",
           {ADrive},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(GetDriveReady(Int(I, "Drive")))); }},
          {"GetDriveSerial",
           {ADrive},
           "String",
           [](TProgramInfo& I) { ResultStr(I, GetDriveSerial(Int(I, "Drive"))); }},
          {"GetDriveType",
           {ADrive},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(int32_t(GetDriveTypeCode(Int(I, "Drive"))))); }},
          {"SubstCreate",
           {ADrive, {"Path", "String"}},
           "Boolean",
           [](TProgramInfo& I) {
             const int32_t D = Int(I, "Drive");
             // The test comes first, so SubstCreate is not called for 0 or a negative number, such
             // as the -1 that GetDriveNum gives for a text without a drive.
             Result(I, Variant(D >= 1 && SubstCreate(D, Str(I, "Path"))));
           }},
          {"SubstQuery",
           {ADrive},
           "String",
           [](TProgramInfo& I) {
             const int32_t D = Int(I, "Drive");
             // Drive numbers below 1 give an empty string without a query.
             ResultStr(I, D >= 1 ? SubstQuery(D) : "");
           }},
          {"SubstRemove",
           {ADrive},
           "Boolean",
           [](TProgramInfo& I) {
             const int32_t D = Int(I, "Drive");
             Result(I, Variant(D >= 1 && SubstRemove(D)));
           }},
          // ---- descriptions ----
          {"DescRead",
           {{"FileName", "String"}},
           "String",
           [](TProgramInfo& I) { ResultStr(I, DescRead(Str(I, "FileName"))); }},
          {"DescWrite",
           {{"FileName", "String"}, {"Desc", "String"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(DescWrite(Str(I, "FileName"), Str(I, "Desc")))); }},
          {"DescCopy",
           {{"Source", "String"}, {"Target", "String"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(DescCopy(Str(I, "Source"), Str(I, "Target")))); }},
          {"DescMove",
           {{"Source", "String"}, {"Target", "String"}},
           "Boolean",
           [](TProgramInfo& I) {
             const std::string ASource = Str(I, "Source");
             const bool AOk = DescCopy(ASource, Str(I, "Target"));
             // The source's description is cleared only after the target's was written, so a
             // failed write loses nothing.
             if (AOk) DescWrite(ASource, "");
             Result(I, Variant(AOk));
           }},
          {"DescListCreate",
           {{"Dir", "String"}},
           "TStringList",
           [](TProgramInfo& I) { ResultStringList(I, DescListCreate(Str(I, "Dir"))); }},
          {"DescListRead",
           {{"List", "TStringList"}, {"FileName", "String"}},
           "String",
           [](TProgramInfo& I) {
             const TStringListData* L = StringListArg(I, "List");
             // A nil list is treated as one without lines.
             ResultStr(I, DescListRead(L ? LinesOf(*L) : std::vector<std::string>(), Str(I, "FileName")));
           }},
          // ---- copying and moving ----
          {"CopyFile",
           {{"Source", "String"}, {"Target", "String"}, {"Fail", "Boolean"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(CopyOne(Str(I, "Source"), Str(I, "Target"), Bool(I, "Fail")))); }},
          {"MoveFile",
           {{"Source", "String"}, {"Target", "String"}},
           "Boolean",
           [](TProgramInfo& I) {
             // Replace stays off, so an existing target makes the move fail; a file may still be
             // moved to another file system by copying.
             Result(I, Variant(MoveOne(Str(I, "Source"), Str(I, "Target"), {.CopyAllowed = true})));
           }},
          {"MoveFileEx",
           {{"Source", "String"}, {"Target", "String"}, {"Flags", "Integer"}},
           "Boolean",
           [](TProgramInfo& I) {
             Result(I, Variant(MoveFileEx(Str(I, "Source"), Str(I, "Target"), Int(I, "Flags"))));
           }},
          // ---- properties ----
          {"FileCompareDate",
           {{"FileName1", "String"}, {"FileName2", "String"}, {"WithTime", "Boolean"}},
           "Integer",
           [](TProgramInfo& I) {
             Result(I,
                    Variant(int32_t(FileCompareDate(Str(I, "FileName1"), Str(I, "FileName2"), Bool(I, "WithTime")))));
           }},
          {"FileCompareSize",
           {{"FileName1", "String"}, {"FileName2", "String"}},
           "Integer",
           [](TProgramInfo& I) {
             Result(I, Variant(int32_t(FileCompareSize(Str(I, "FileName1"), Str(I, "FileName2")))));
           }},
          {"FileDate",
           {{"FileName", "String"}, {"Flag", "Integer"}},
           "DateTime",
           [](TProgramInfo& I) { ResultDate(I, FileDate(Str(I, "FileName"), Int(I, "Flag"))); }},
          {"SetFileDate",
           {{"FileName", "String"}, {"Dat", "DateTime"}, {"Flag", "Integer"}},
           "Boolean",
           [](TProgramInfo& I) {
             Result(I, Variant(SetFileDate(Str(I, "FileName"), I.GetValue("Dat").ToDateTime(), Int(I, "Flag"))));
           }},
          {"FileOwner",
           {{"FileName", "String"}, TvsParam::Var("Domain", "String"), TvsParam::Var("UserName", "String")},
           "Boolean",
           [](TProgramInfo& I) {
             std::string ADomain, AUser;
             const bool AOk = FileOwner(Str(I, "FileName"), ADomain, AUser);
             // On failure both variables are emptied, so the script does not go on with an owner
             // from an earlier call.
             I.SetValue("Domain", Variant(AOk ? ADomain : std::string()));
             I.SetValue("UserName", Variant(AOk ? AUser : std::string()));
             Result(I, Variant(AOk));
           }},
          {"FileSize",
           {{"FileName", "String"}},
           "Float",
           [](TProgramInfo& I) { Result(I, Variant(double(FileSize(Str(I, "FileName"))))); }},
          {"GetCRC16FromFile",
           {{"FileName", "String"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(int32_t(GetCRC16FromFile(Str(I, "FileName"))))); }},
          {"GetCRC32FromFile",
           {{"FileName", "String"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(int32_t(GetCRC32FromFile(Str(I, "FileName"))))); }},
          {"DirectoryExists",
           {{"DirName", "String"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(DirectoryExists(Str(I, "DirName")))); }},
          {"SubdirectoryExists",
           {{"Dir", "String"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(SubdirectoryExists(Str(I, "Dir")))); }},
          {"GetClosestDir",
           {{"Dir", "String"}},
           "String",
           [](TProgramInfo& I) { ResultStr(I, GetClosestDir(Str(I, "Dir"))); }},
          {"ReadOnlyPath",
           {{"Path", "String"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(ReadOnlyPath(Str(I, "Path")))); }},
          // ---- lists and searching ----
          {"FileList",
           {{"FileName", "String"}, {"Recurse", "Boolean"}, {"Hidden", "Boolean"}, {"Dirs", "Boolean"}},
           "TStringList",
           [](TProgramInfo& I) {
             // Files are listed in any case; Dirs adds the folders to them.
             ResultStringList(I, GetFileList(Str(I, "FileName"), Bool(I, "Recurse"), Bool(I, "Hidden"), /*Files=*/true,
                                             Bool(I, "Dirs"), 0, /*Descending=*/false));
           }},
          {"DirectoryList",
           {{"DirName", "String"}, {"Recurse", "Boolean"}, {"Hidden", "Boolean"}},
           "TStringList",
           [](TProgramInfo& I) {
             // GetFileList is given a pattern, so "*" is appended to the folder; files are
             // switched off and only folders remain.
             ResultStringList(I, GetFileList(ConcatPath(Str(I, "DirName"), "*"), Bool(I, "Recurse"), Bool(I, "Hidden"),
                                             /*Files=*/false, /*Dirs=*/true, 0, /*Descending=*/false));
           }},
          {"FileFindInPath",
           {{"FileName", "String"}, {"AllFiles", "TStringList"}},
           "String",
           [](TProgramInfo& I) {
             TStringListData* AAll = StringListArg(I, "AllFiles");
             std::vector<std::string> AFound;
             // The result is the search's own return value; further hits are collected only when
             // the script passed a list.
             ResultStr(I, FileFindInPath(Str(I, "FileName"), AAll ? &AFound : nullptr));
             AddNew(AAll, AFound);
           }},
          {"FileFindInPathEx",
           {{"FileName", "String"},
            {"CurrentDir", "Boolean"},
            {"SinglePath", "String"},
            {"PathTree", "String"},
            {"PathList", "String"},
            {"ProgDir", "Boolean"},
            {"SystemPath", "Boolean"},
            {"AllFiles", "TStringList"}},
           "String",
           [](TProgramInfo& I) {
             TStringListData* AAll = StringListArg(I, "AllFiles");
             std::vector<std::string> AFound;
             ResultStr(I, FileFindInPathEx(Str(I, "FileName"), Bool(I, "CurrentDir"), Str(I, "SinglePath"),
                                           Str(I, "PathTree"), Str(I, "PathList"), Bool(I, "ProgDir"),
                                           Bool(I, "SystemPath"), AAll ? &AFound : nullptr));
             // New hits are added behind the list's existing entries, so several searches can fill
             // one list without repeating a name.
             AddNew(AAll, AFound);
           }},
          // ---- paths ----
          {"ExpandFileName",
           {{"FileName", "String"}},
           "String",
           [](TProgramInfo& I) { ResultStr(I, ExpandFileName(Str(I, "FileName"))); }},
          // Linux mounts network shares into the one tree: there is no other name.
          {"ExpandUNCFileName",
           {{"FileName", "String"}},
           "String",
           [](TProgramInfo& I) { ResultStr(I, ExpandFileName(Str(I, "FileName"))); }},
          {"MakePath",
           {{"Drive", "String"}, {"Dir", "String"}, {"Name", "String"}, {"Ext", "String"}},
           "String",
           [](TProgramInfo& I) {
             ResultStr(I, MakePath(Str(I, "Drive"), Str(I, "Dir"), Str(I, "Name"), Str(I, "Ext")));
           }},
          {"SplitPath",
           {{"Path", "String"},
            TvsParam::Var("Drive", "String"),
            TvsParam::Var("Dir", "String"),
            TvsParam::Var("Name", "String"),
            TvsParam::Var("Ext", "String")},
           "",
           [](TProgramInfo& I) {
             std::string D, Dir, N, E;
             SplitPath(Str(I, "Path"), D, Dir, N, E);
             // All four variables are overwritten, also with an empty string for a part the path
             // lacks.
             I.SetValue("Drive", Variant(D));
             I.SetValue("Dir", Variant(Dir));
             I.SetValue("Name", Variant(N));
             I.SetValue("Ext", Variant(E));
           }},
          {"FindFirst",
           {{"Path", "String"}, {"Attr", "Integer"}, TvsParam::Var("F", "TSearchRec")},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(FindFirst(I))); }},
          {"FindNext",
           {TvsParam::Var("F", "TSearchRec")},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(FindNext(I))); }},
          {"FindClose", {TvsParam::Var("F", "TSearchRec")}, "", [](TProgramInfo& I) { FindClose(I); }},
      });
}

}  // namespace vindral::qhlib
