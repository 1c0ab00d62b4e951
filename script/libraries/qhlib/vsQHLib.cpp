/*
 * Builds the units of the general script library and feeds them their constants. The constructor
 * names the units, sets what they depend on and passes them to the Declare functions of qhlib.
 * SetScript then hands a script component, or null, to all units, and the first attachment outside
 * design mode fills nine of them from the tables below through AddIntegerConstant and
 * AddStringConstant. A further constant for one of these units takes only a new row in its table.
 */
#include "script/libraries/qhlib/vsQHLib.h"

#include <utility>

#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral {

namespace {

// One row of a constant table. Value is 64 bits wide so that patterns such as 0x80000000 can be
// written unsigned; AddIntegerConstant narrows them to 32 bits.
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

// Several groups share this table, so a number has a meaning only within its prefix: 16 is
// faDirectory, CSIDL_DESKTOPDIRECTORY, FILEDATE_TIMEONLY and MOVEFILE_CREATE_HARDLINK. The fa
// values are single bits, and faAnyFile is all six together: 1 + 2 + 4 + 8 + 16 + 32 = 63. CSIDL
// and DRIVE values are plain numbers and must not be combined.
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

// The numbers do not follow release order: VER_WIN95OSR2 (0x1020) lies above VER_WIN98 (0x1010),
// so a comparison with "<" does not tell which system is older.
const TIntConst kInfoConstants[] = {
    {"VER_UNKNOWN", 0},     {"VER_WIN32S", 1},       {"VER_WIN95", 0x1000}, {"VER_WIN95OSR2", 0x1020},
    {"VER_WIN98", 0x1010},  {"VER_WIN98SE", 0x1030}, {"VER_WINME", 0x1070}, {"VER_WINNT", 0x2000},
    {"VER_WINNT4", 0x2010}, {"VER_WIN2000", 0x2030}, {"VER_WINXP", 0x2070}, {"VER_WINSERVER2003", 0x2100},
    {"VER_WIN32", 0x3000},
};

const TIntConst kMediaConstants[] = {
    {"MAXVOLUME", 65535}, {"psOK", 0},      {"psError", 1},    {"psWelcome", 2}, {"psEmergency", 3},
    {"psWrong", 4},       {"psCall", 5},    {"psOfficial", 6}, {"psDaze", 7},    {"psFall", 8},
    {"psChord", 9},       {"psWhisle", 10}, {"psHanging", 11}, {"psClimb", 12},
};

// Some rows are sums of others and must change with them: SERVICE_DRIVER is 1 + 2 + 8 = 11,
// SERVICE_WIN32 is 16 + 32 = 48, and SERVICE_TYPE_ALL adds the adapter and interactive bits to
// both, 11 + 48 + 4 + 256 = 319. The values from SERVICE_STOPPED to SERVICE_PAUSE_PENDING are
// single states from 1 to 7, to be compared and not tested as bits.
const TIntConst kNTConstants[] = {
    {"SERVICE_DISPLAY_NAME", 0},
    {"SERVICE_KEY_NAME", 1},
    {"SERVICE_KERNEL_DRIVER", 1},
    {"SERVICE_FILE_SYSTEM_DRIVER", 2},
    {"SERVICE_ADAPTER", 4},
    {"SERVICE_RECOGNIZER_DRIVER", 8},
    {"SERVICE_DRIVER", 11},
    {"SERVICE_WIN32_OWN_PROCESS", 16},
    {"SERVICE_WIN32_SHARE_PROCESS", 32},
    {"SERVICE_WIN32", 48},
    {"SERVICE_INTERACTIVE_PROCESS", 256},
    {"SERVICE_TYPE_ALL", 319},
    {"SERVICE_ACTIVE", 1},
    {"SERVICE_INACTIVE", 2},
    {"SERVICE_STATE_ALL", 3},
    {"SERVICE_STOPPED", 1},
    {"SERVICE_RUNNING", 4},
    {"SERVICE_PAUSED", 7},
    {"SERVICE_START_PENDING", 2},
    {"SERVICE_STOP_PENDING", 3},
    {"SERVICE_CONTINUE_PENDING", 5},
    {"SERVICE_PAUSE_PENDING", 6},
};

// The top bit is set in each value, so scripts see negative Integers: HKEY_CURRENT_USER,
// 0x80000001, becomes -2147483647.
const TIntConst kRegistryConstants[] = {
    {"HKEY_CLASSES_ROOT", 0x80000000}, {"HKEY_CURRENT_USER", 0x80000001},     {"HKEY_LOCAL_MACHINE", 0x80000002},
    {"HKEY_USERS", 0x80000003},        {"HKEY_PERFORMANCE_DATA", 0x80000004}, {"HKEY_CURRENT_CONFIG", 0x80000005},
    {"HKEY_DYN_DATA", 0x80000006},
};

// The FO_ and FOF_ numbers repeat those in ShellFileOperation.h and have to stay equal to them.
// FO_ values are alternatives, so FO_DELETE (3) is not FO_MOVE plus FO_COPY, while FOF_ values are
// bits to add up: FOF_ALLOWUNDO + FOF_NOCONFIRMATION is 64 + 16 = 80.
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

// The CROP_ values are alternatives; the two RF values are bits and give 3 together.
const TIntConst kStringConstants[] = {
    {"CROP_LEFT", 0},
    {"CROP_RIGHT", 1},
    {"RFREPLACEALL", 1},
    {"RFIGNORECASE", 2},
};

struct TStrConst {
  const char* Name;
  const char* Value;
};

// File names of Windows control panel items, given to scripts as plain text; nothing here opens
// them or checks that they exist.
const TStrConst kSystemStrings[] = {
    {"CPL_APPLICATIONWIZARD", "APPWIZ.CPL"},
    {"CPL_DATETIME", "TIMEDATE.CPL"},
    {"CPL_DESKTOP", "DESK.CPL"},
    {"CPL_INTERNATIONAL", "INTL.CPL"},
    {"CPL_INTERNET", "INETCPL.CPL"},
    {"CPL_JOYSTICK", "JOY.CPL"},
    {"CPL_MODEM", "MODEM.CPL"},
    {"CPL_MOUSE", "MAIN.CPL"},
    {"CPL_MULTIMEDIA", "MMSYS.CPL"},
    {"CPL_NETWORK", "NETCPL.CPL"},
    {"CPL_PASSWORD", "PASSWORD.CPL"},
    {"CPL_POWER", "POWERCFG.CPL"},
    {"CPL_SYSTEM", "SYSDM.CPL"},
    {"CPL_TELEPHONE", "TELEPHON.CPL"},
};

// In INFINITE and WAIT_ERROR, -1 is the 32-bit pattern 0xFFFFFFFF. Names may share a number, as
// SW_SHOWNORMAL and SW_NORMAL do. SWP_ values are bits: SWP_NOSIZE + SWP_NOMOVE + SWP_NOZORDER is
// 1 + 2 + 4 = 7.
const TIntConst kSystemConstants[] = {
    {"ktCapsLock", 0},
    {"ktNumLock", 1},
    {"ktScrollLock", 2},
    {"INFINITE", -1},
    {"WAIT_OK", 0},
    {"WAIT_TIMEOUT", 258},
    {"WAIT_ERROR", -1},
    {"SW_HIDE", 0},
    {"SW_SHOWNORMAL", 1},
    {"SW_NORMAL", 1},
    {"SW_SHOWMINIMIZED", 2},
    {"SW_SHOWMAXIMIZED", 3},
    {"SW_MAXIMIZE", 3},
    {"SW_SHOWNOACTIVATE", 4},
    {"SW_SHOW", 5},
    {"SW_MINIMIZE", 6},
    {"SW_SHOWMINNOACTIVE", 7},
    {"SW_SHOWNA", 8},
    {"SW_RESTORE", 9},
    {"SW_SHOWDEFAULT", 10},
    {"EWX_LOGOFF", 0},
    {"EWX_SHUTDOWN", 1},
    {"EWX_REBOOT", 2},
    {"EWX_FORCE", 4},
    {"EWX_POWEROFF", 8},
    {"EWX_FORCEIFHUNG", 16},
    {"WM_NULL", 0},
    {"WM_MOVE", 3},
    {"WM_SIZE", 5},
    {"WM_ACTIVATE", 6},
    {"WM_SETFOCUS", 7},
    {"WM_KILLFOCUS", 8},
    {"WM_ENABLE", 10},
    {"WM_CLOSE", 16},
    {"WM_QUIT", 18},
    {"WM_SHOWWINDOW", 24},
    {"WM_ACTIVATEAPP", 28},
    {"WM_SETCURSOR", 32},
    {"WM_MOUSEACTIVATE", 33},
    {"WM_CHILDACTIVATE", 34},
    {"WM_HELP", 83},
    {"WM_COMMAND", 273},
    {"WM_SYSCOMMAND", 274},
    {"WM_HSCROLL", 276},
    {"WM_VSCROLL", 277},
    {"WM_MOUSEMOVE", 512},
    {"WM_LBUTTONDOWN", 513},
    {"WM_LBUTTONUP", 514},
    {"WM_LBUTTONDBLCLK", 515},
    {"WM_RBUTTONDOWN", 516},
    {"WM_RBUTTONUP", 517},
    {"WM_RBUTTONDBLCLK", 518},
    {"WM_MBUTTONDOWN", 519},
    {"WM_MBUTTONUP", 520},
    {"WM_MBUTTONDBLCLK", 521},
    {"WM_MOUSEWHEEL", 522},
    {"WM_MDITILE", 550},
    {"WM_MDICASCADE", 551},
    {"WM_CUT", 768},
    {"WM_COPY", 769},
    {"WM_PASTE", 770},
    {"WM_CLEAR", 771},
    {"WM_UNDO", 772},
    {"WM_USER", 1024},
    {"BM_CLICK", 245},
    {"BM_GETCHECK", 240},
    {"BM_SETCHECK", 241},
    {"BST_CHECKED", 1},
    {"BST_INDETERMINATE", 2},
    {"BST_UNCHECKED", 0},
    {"CB_GETCOUNT", 326},
    {"CB_GETCURSEL", 327},
    {"CB_GETDROPPEDSTATE", 343},
    {"CB_GETEDITSEL", 320},
    {"CB_GETTOPINDEX", 347},
    {"CB_RESETCONTENT", 331},
    {"CB_SETCURSEL", 334},
    {"CB_SETEDITSEL", 322},
    {"CB_SETTOPINDEX", 348},
    {"CB_SHOWDROPDOWN", 335},
    {"EM_GETSEL", 176},
    {"EM_SETSEL", 177},
    {"EM_UNDO", 199},
    {"LB_GETCOUNT", 395},
    {"LB_GETCURSEL", 392},
    {"LB_GETSEL", 391},
    {"LB_GETSELCOUNT", 400},
    {"LB_GETTEXT", 393},
    {"LB_GETTEXTLEN", 394},
    {"LB_GETTOPINDEX", 398},
    {"LB_ITEMFROMPOINT", 425},
    {"LB_RESETCONTENT", 388},
    {"LB_SELITEMRANGE", 411},
    {"LB_SETCURSEL", 390},
    {"LB_SETSEL", 389},
    {"LB_SETTOPINDEX", 407},
    {"SB_BOTTOM", 7},
    {"SB_ENDSCROLL", 8},
    {"SB_LINEDOWN", 1},
    {"SB_LINEUP", 0},
    {"SB_PAGEDOWN", 3},
    {"SB_PAGEUP", 2},
    {"SB_THUMBPOSITION", 4},
    {"SB_THUMBTRACK", 5},
    {"SB_TOP", 6},
    {"HWND_BOTTOM", 1},
    {"HWND_NOTOPMOST", -2},
    {"HWND_TOP", 0},
    {"HWND_TOPMOST", -1},
    {"SWP_DRAWFRAME", 32},
    {"SWP_FRAMECHANGED", 32},
    {"SWP_HIDEWINDOW", 128},
    {"SWP_NOACTIVATE", 16},
    {"SWP_NOCOPYBITS", 256},
    {"SWP_NOMOVE", 2},
    {"SWP_NOOWNERZORDER", 512},
    {"SWP_NOREDRAW", 8},
    {"SWP_NOREPOSITION", 512},
    {"SWP_NOSENDCHANGING", 1024},
    {"SWP_NOSIZE", 1},
    {"SWP_NOZORDER", 4},
    {"SWP_SHOWWINDOW", 64},
};

// N is deduced from the array, so the loop covers the whole table however many rows it has.
template <size_t N>
void AddAll(TvsUnit& AUnit, const TIntConst (&AConstants)[N]) {
  for (const TIntConst& C : AConstants) AddIntegerConstant(AUnit, C.Name, C.Value);
}

}  // namespace

// The cast through uint32_t keeps the low 32 bits and the signed cast reads them as an Integer:
// 0x80000002 becomes -2147483646, while -1 becomes 0xFFFFFFFF and then -1 again. Higher bits would
// be lost, so a table value must fit that width.
void AddIntegerConstant(TvsUnit& AUnit, const char* AName, int64_t AValue) {
  AUnit.AddConstant(AName, "Integer", Variant(int32_t(uint32_t(AValue))));
}

void AddStringConstant(TvsUnit& AUnit, const char* AName, const char* AValue) {
  AUnit.AddConstant(AName, "String", Variant(AValue));
}

// Names and dependencies are set for all units before the Declare functions run. Name gets the
// member's name, such as "vsUnitLists", while dependencies use the text a unit was built with in
// the header, such as "QHLists". A new unit needs a row here, a Declare call and an entry in
// SetScript.
TvsQHLib::TvsQHLib() {
  struct {
    // A reference, so that the loop below changes the members themselves although the table is
    // const.
    TvsUnit& Unit;
    const char* Name;
    std::vector<std::string> Dependencies;
  } const AUnits[] = {
      {vsUnitBasic, "vsUnitBasic", {"Internal"}},
      {vsUnitConnection, "vsUnitConnection", {"Internal", "Classes"}},
      {vsUnitDialog, "vsUnitDialog", {"Internal", "Classes", "QHLists"}},
      {vsUnitFile, "vsUnitFile", {"Internal", "Classes"}},
      {vsUnitInfo, "vsUnitInfo", {"Internal"}},
      {vsUnitIniFiles, "vsUnitIniFiles", {"Internal", "Classes"}},
      {vsUnitLists, "vsUnitLists", {"Internal", "Classes"}},
      {vsUnitMedia, "vsUnitMedia", {}},
      {vsUnitNT, "vsUnitNT", {"Internal", "Classes"}},
      {vsUnitRegistry, "vsUnitRegistry", {"Internal", "Classes"}},
      {vsUnitShell, "vsUnitShell", {"Internal", "Classes"}},
      {vsUnitString, "vsUnitString", {"Internal", "Classes", "QHLists"}},
      {vsUnitSystem, "vsUnitSystem", {"Internal", "Classes"}},
      {vsUnitWindow, "vsUnitWindow", {"Internal"}},
  };
  for (const auto& U : AUnits) {
    U.Unit.Name = U.Name;
    U.Unit.SetDependencies(U.Dependencies);
  }
  qhlib::DeclareBasic(vsUnitBasic, IsConsole);
  qhlib::DeclareConnection(vsUnitConnection);
  qhlib::DeclareDialog(vsUnitDialog);
  qhlib::DeclareFile(vsUnitFile);
  qhlib::DeclareInfo(vsUnitInfo);
  qhlib::DeclareIniFiles(vsUnitIniFiles);
  qhlib::DeclareLists(vsUnitLists);
  qhlib::DeclareMedia(vsUnitMedia);
  qhlib::DeclareNT(vsUnitNT);
  qhlib::DeclareRegistry(vsUnitRegistry);
  qhlib::DeclareShell(vsUnitShell);
  qhlib::DeclareString(vsUnitString);
  qhlib::DeclareSystem(vsUnitSystem, ExitCode);
  qhlib::DeclareWindow(vsUnitWindow);
}

// Detaches the units while they still exist: members are destroyed only after this body has run.
TvsQHLib::~TvsQHLib() {
  SetScript(nullptr);
}

void TvsQHLib::SetScript(TvsScriptComponent* AScript) {
  FScript = AScript;
  for (TvsUnit* U :
       {&vsUnitBasic, &vsUnitConnection, &vsUnitDialog, &vsUnitFile, &vsUnitInfo, &vsUnitIniFiles, &vsUnitLists,
        &vsUnitMedia, &vsUnitNT, &vsUnitRegistry, &vsUnitShell, &vsUnitString, &vsUnitSystem, &vsUnitWindow})
    U->SetScript(AScript);
  // DesignMode is read at the moment of attaching, so it must be set before; clearing it later
  // adds the constants only at the next SetScript with a component.
  if (AScript && !DesignMode) AddConstants();
}

void TvsQHLib::AddConstants() {
  // Attaching twice must not give a constant twice.
  if (FConstantsAdded) return;
  // Not cleared on detaching, so attaching to another component later does not add the constants
  // again.
  FConstantsAdded = true;
  AddAll(vsUnitDialog, kDialogConstants);
  AddAll(vsUnitFile, kFileConstants);
  AddAll(vsUnitInfo, kInfoConstants);
  AddAll(vsUnitMedia, kMediaConstants);
  AddAll(vsUnitNT, kNTConstants);
  AddAll(vsUnitRegistry, kRegistryConstants);
  AddAll(vsUnitShell, kShellConstants);
  AddAll(vsUnitString, kStringConstants);
  for (const TStrConst& C : kSystemStrings) AddStringConstant(vsUnitSystem, C.Name, C.Value);
  AddAll(vsUnitSystem, kSystemConstants);
}

}  // namespace vindral
