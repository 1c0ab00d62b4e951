#include "script/libraries/qhlib/vsQHLib.h"

#include <utility>

#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral {

namespace qhlib {

void AddFunctions(TvsUnit& AUnit, const std::vector<TFuncDecl>& ADecls) {
  for (const TFuncDecl& D : ADecls) AUnit.AddFunction(D.Name, D.Params, D.ResultType, D.OnEval);
}

}  // namespace qhlib

namespace {

struct TIntConst {
  const char* Name;
  int64_t Value;
};

// Hexadecimal values are 32-bit patterns: $80000000 and above read negative.
const TIntConst kDialogConstants[] = {
    {"MB_ABORTRETRYIGNORE", 2},
    {"MB_OK", 0},
    {"MB_OKCANCEL", 1},
    {"MB_RETRYCANCEL", 5},
    {"MB_YESNO", 4},
    {"MB_YESNOCANCEL", 3},
    {"MB_ICONDEFAULT", -1},
    {"MB_ICONEXCLAMATION", 48},
    {"MB_ICONWARNING", 48},
    {"MB_ICONINFORMATION", 64},
    {"MB_ICONASTERISK", 64},
    {"MB_ICONQUESTION", 32},
    {"MB_ICONSTOP", 16},
    {"MB_ICONERROR", 16},
    {"MB_ICONHAND", 16},
    {"MB_DEFBUTTON1", 0},
    {"MB_DEFBUTTON2", 256},
    {"MB_DEFBUTTON3", 512},
    {"MB_DEFBUTTON4", 768},
    {"MB_RIGHT", 0x80000},
    {"MB_SETFOREGROUND", 0x10000},
    {"MB_TOPMOST", 0x40000},
    {"IDABORT", 3},
    {"IDCANCEL", 2},
    {"IDIGNORE", 5},
    {"IDNO", 7},
    {"IDOK", 1},
    {"IDRETRY", 4},
    {"IDYES", 6},
};

const TIntConst kFileConstants[] = {
    {"faReadOnly", 1},
    {"faHidden", 2},
    {"faSysFile", 4},
    {"faVolumeID", 8},
    {"faDirectory", 16},
    {"faArchive", 32},
    {"faAnyFile", 63},
    {"CSIDL_DESKTOP", 0},
    {"CSIDL_DESKTOPEXPANDED", 1},
    {"CSIDL_PROGRAMS", 2},
    {"CSIDL_CONTROLS", 3},
    {"CSIDL_PRINTERS", 4},
    {"CSIDL_PERSONAL", 5},
    {"CSIDL_FAVORITES", 6},
    {"CSIDL_STARTUP", 7},
    {"CSIDL_RECENT", 8},
    {"CSIDL_SENDTO", 9},
    {"CSIDL_BITBUCKET", 10},
    {"CSIDL_STARTMENU", 11},
    {"CSIDL_DESKTOPDIRECTORY", 16},
    {"CSIDL_DRIVES", 17},
    {"CSIDL_NETWORK", 18},
    {"CSIDL_NETHOOD", 19},
    {"CSIDL_FONTS", 20},
    {"CSIDL_TEMPLATES", 21},
    {"BIF_RETURNONLYFSDIRS", 1},
    {"BIF_DONTGOBELOWDOMAIN", 2},
    {"BIF_RETURNFSANCESTORS", 8},
    {"BIF_BROWSEFORCOMPUTER", 4096},
    {"BIF_BROWSEFORPRINTER", 8192},
    {"DRIVE_UNKNOWN", 0},
    {"DRIVE_NO_ROOT_DIR", 1},
    {"DRIVE_REMOVABLE", 2},
    {"DRIVE_FIXED", 3},
    {"DRIVE_REMOTE", 4},
    {"DRIVE_CDROM", 5},
    {"DRIVE_RAMDISK", 6},
    {"FILEDATE_CREATION", 1},
    {"FILEDATE_LASTACCESS", 2},
    {"FILEDATE_LASTWRITE", 3},
    {"FILEDATE_DATEONLY", 8},
    {"FILEDATE_TIMEONLY", 16},
    {"MOVEFILE_REPLACE_EXISTING", 1},
    {"MOVEFILE_COPY_ALLOWED", 2},
    {"MOVEFILE_DELAY_UNTIL_REBOOT", 4},
    {"MOVEFILE_WRITE_THROUGH", 8},
    {"MOVEFILE_CREATE_HARDLINK", 16},
    {"MOVEFILE_FAIL_IF_NOT_TRACKABLE", 32},
};

const TIntConst kInfoConstants[] = {
    {"VER_UNKNOWN", 0},     {"VER_WIN32S", 1},       {"VER_WIN95", 0x1000}, {"VER_WIN95OSR2", 0x1020},
    {"VER_WIN98", 0x1010},  {"VER_WIN98SE", 0x1030}, {"VER_WINME", 0x1070}, {"VER_WINNT", 0x2000},
    {"VER_WINNT4", 0x2010}, {"VER_WIN2000", 0x2030}, {"VER_WINXP", 0x2070}, {"VER_WINSERVER2003", 0x2100},
    {"VER_WIN32", 0x3000},
};

const TIntConst kRegistryConstants[] = {
    {"HKEY_CLASSES_ROOT", 0x80000000}, {"HKEY_CURRENT_USER", 0x80000001},     {"HKEY_LOCAL_MACHINE", 0x80000002},
    {"HKEY_USERS", 0x80000003},        {"HKEY_PERFORMANCE_DATA", 0x80000004}, {"HKEY_CURRENT_CONFIG", 0x80000005},
    {"HKEY_DYN_DATA", 0x80000006},
};

const TIntConst kShellConstants[] = {
    {"FO_COPY", 2},
    {"FO_DELETE", 3},
    {"FO_MOVE", 1},
    {"FO_RENAME", 4},
    {"FOF_ALLOWUNDO", 64},
    {"FOF_FILESONLY", 128},
    {"FOF_NOCONFIRMATION", 16},
    {"FOF_NOCONFIRMMKDIR", 512},
    {"FOF_RENAMEONCOLLISION", 8},
    {"FOF_SILENT", 4},
    {"FOF_SIMPLEPROGRESS", 256},
    {"HOTKEYF_SHIFT", 1},
    {"HOTKEYF_CONTROL", 2},
    {"HOTKEYF_ALT", 4},
    {"HOTKEYF_EXT", 8},
};

const TIntConst kStringConstants[] = {
    {"CROP_LEFT", 0},
    {"CROP_RIGHT", 1},
    {"RFREPLACEALL", 1},
    {"RFIGNORECASE", 2},
};

template <size_t N>
void AddAll(TvsUnit& AUnit, const TIntConst (&AConstants)[N]) {
  for (const TIntConst& C : AConstants) AddIntegerConstant(AUnit, C.Name, C.Value);
}

}  // namespace

void AddIntegerConstant(TvsUnit& AUnit, const char* AName, int64_t AValue) {
  AUnit.AddConstant(AName, "Integer", Variant(int32_t(uint32_t(AValue))));
}

void AddStringConstant(TvsUnit& AUnit, const char* AName, const char* AValue) {
  AUnit.AddConstant(AName, "String", Variant(AValue));
}

TvsQHLib::TvsQHLib() {
  struct {
    TvsUnit& Unit;
    const char* Name;
    std::vector<std::string> Dependencies;
  } const AUnits[] = {
      {vsUnitBasic, "vsUnitBasic", {"Internal"}},
      {vsUnitDialog, "vsUnitDialog", {"Internal", "Classes", "QHLists"}},
      {vsUnitFile, "vsUnitFile", {"Internal", "Classes"}},
      {vsUnitInfo, "vsUnitInfo", {"Internal"}},
      {vsUnitIniFiles, "vsUnitIniFiles", {"Internal", "Classes"}},
      {vsUnitLists, "vsUnitLists", {"Internal", "Classes"}},
      {vsUnitRegistry, "vsUnitRegistry", {"Internal", "Classes"}},
      {vsUnitShell, "vsUnitShell", {"Internal", "Classes"}},
      {vsUnitString, "vsUnitString", {"Internal", "Classes", "QHLists"}},
  };
  for (const auto& U : AUnits) {
    U.Unit.Name = U.Name;
    U.Unit.SetDependencies(U.Dependencies);
  }
  qhlib::DeclareBasic(vsUnitBasic, IsConsole);
  qhlib::DeclareDialog(vsUnitDialog);
  qhlib::DeclareFile(vsUnitFile);
  qhlib::DeclareInfo(vsUnitInfo);
  qhlib::DeclareIniFiles(vsUnitIniFiles);
  qhlib::DeclareLists(vsUnitLists);
  qhlib::DeclareRegistry(vsUnitRegistry);
  qhlib::DeclareShell(vsUnitShell);
  qhlib::DeclareString(vsUnitString);
}

TvsQHLib::~TvsQHLib() {
  SetScript(nullptr);
}

void TvsQHLib::SetScript(TvsScriptComponent* AScript) {
  FScript = AScript;
  for (TvsUnit* U : {&vsUnitBasic, &vsUnitDialog, &vsUnitFile, &vsUnitInfo, &vsUnitIniFiles, &vsUnitLists,
                     &vsUnitRegistry, &vsUnitShell, &vsUnitString})
    U->SetScript(AScript);
  if (AScript && !DesignMode) AddConstants();
}

void TvsQHLib::AddConstants() {
  // Attaching twice must not give a constant twice.
  if (FConstantsAdded) return;
  FConstantsAdded = true;
  AddAll(vsUnitDialog, kDialogConstants);
  AddAll(vsUnitFile, kFileConstants);
  AddAll(vsUnitInfo, kInfoConstants);
  AddAll(vsUnitRegistry, kRegistryConstants);
  AddAll(vsUnitShell, kShellConstants);
  AddAll(vsUnitString, kStringConstants);
}

}  // namespace vindral
