#pragma once
// The rules the main window and the document window apply, as free
// functions a test calls without a window: format lists from dialog
// filters, the save-filter choice, status and caption texts, unit
// conversion, the settings areas with their clamping, the Script menu
// file, the command-line walk and the recent-files list.

#include <cstdint>
#include <string>
#include <vector>

#include "app/acquire/CaptureSettings.h"
#include "app/document/DocumentRules.h"
#include "foundation/system/Colors.h"

namespace vindral {

// ---- dialogs --------------------------------------------------------------------
// The filter of the main window's open dialog (first pair "Alle Formate").
const std::string& OpenDialogFilter();
// The filter of the save dialogs.
const std::string& SaveDialogFilter();

// Descriptions get "Name   (EXT)", Extensions ".ext", for every pattern
// with a "." of every name/pattern pair of Filter.
void ParseDialogFilter(std::vector<std::string>& Descriptions, std::vector<std::string>& Extensions, bool SkipFirstPair,
                       const std::string& Filter);
// The filter as the pairs a file dialog takes ("Name (*.a *.b)").
std::vector<std::string> QtNameFilters(const std::string& Filter);

// ---- texts ------------------------------------------------------------------------
// "Der Vindral V5.02", with the undo notice while automatic undo is off.
std::string MainCaption(const std::string& VersionShort, bool AutoUndo);
// "Größe: 50,8 x 33,87 cm, 6000 x 4000 Pixel / DPI: 300".
std::string SizeStatusText(int Width, int Height, int DpiX);
// A number as the program writes it for the user: decimal comma, no
// trailing zeros.
std::string GermanFloatText(double Value);
// DPI x Cm / 2.54, halves to even.
int CmToPixels(double Cm, int Dpi);

// ---- settings -----------------------------------------------------------------------
inline constexpr const char* kMainArea = "Vindral\\Main";
inline constexpr const char* kDrawArea = "Vindral\\Draw";
inline constexpr const char* kCaptureArea = "Vindral\\Capture";
inline constexpr const char* kDebuggerArea = "Vindral\\ScriptDebugger";
inline constexpr const char* kMagnifierArea = "Vindral\\Magnifier";
inline constexpr const char* kNewArea = "Vindral\\New";
inline constexpr int kBrushShapeCount = 4;
inline constexpr int kBlendMethodCount = 15;

struct TMainSettings {
  int Left = 339, Top = 256, Width = 808, Height = 654;
  bool BandColor = true, BandPen = true, BandLayer = true;
  int BandPosition = 0;
  bool AutoUndo = true;
};
// The tool settings of the paint tools.
struct TToolSettings {
  int LineWidth = 1, BrushWidth = 5, SelectWidth = 5, StampWidth = 10, RubberWidth = 10, SprayWidth = 10;
  int FillTolerance = 15, MagicWandTolerance = 15;
  TColor FirstColor = 16777215, SecondColor = 0;
  int Peak = 3, Density = 255, Method = 0;
  bool ChangeR = true, ChangeG = true, ChangeB = true, ChangeA = true;
};
struct TDebuggerSettings {
  bool Active = false, Remote = false;
  std::string IPAddress = "127.0.0.1";
};
struct TNewImageSettings {
  double Width = 640, Height = 480;
  int Type = 0, DPI = 72;
  TColor Color = 0;
};

// Reads take the values given as defaults; out-of-range values are clamped.
void ReadMainSettings(TMainSettings& S);
void WriteMainSettings(const TMainSettings& S);
void ReadToolSettings(TToolSettings& S);
void WriteToolSettings(const TToolSettings& S);
void ReadCaptureSettings(TCaptureSettings& S);
void WriteCaptureSettings(const TCaptureSettings& S);
void ReadDebuggerSettings(TDebuggerSettings& S);
void WriteDebuggerSettings(const TDebuggerSettings& S);
bool ReadMagnifierShown();
void WriteMagnifierShown(bool Shown);
void ReadNewImageSettings(TNewImageSettings& S);
void WriteNewImageSettings(const TNewImageSettings& S);

// ---- file kinds ---------------------------------------------------------------------
// The program's own file kinds under HKEY_CLASSES_ROOT, each key with its
// default value only. Failures are skipped.
void RegisterFileKinds(const std::string& ProgramPath);

// ---- Script menu ----------------------------------------------------------------------
struct TScriptMenuEntry {
  std::string Caption;  // "-" for a separator
  std::string Line;     // the whole line, "@" replaced
};
// The lines of section "Install" of the Windows-1252 file, with the first
// "@" of each replaced by Folder (no trailing "/"); empty when the file is missing.
std::vector<TScriptMenuEntry> ReadScriptsIni(const std::string& FileName, const std::string& Folder);
// The script file and function an entry runs: the text after the first
// "=", split at its first "|" (function "Main" without one).
void ScriptEntryTarget(const std::string& Line, std::string& Script, std::string& Function);

// ---- command line ---------------------------------------------------------------------
enum class TArgAction : uint8_t {
  Ignore,     // a switch other than /SCAN, or /SCAN without a scanner
  Scan,       // open the scan window
  ScriptArg,  // goes to the script argument list
  Browser,    // open the picture browser on Target
  Script,     // the script file to run
  Image,      // open Target as an image
  Missing     // "Datei ... existiert nicht!"
};
struct TArgStep {
  TArgAction Action = TArgAction::Ignore;
  std::string Target;
};
// What the walk knows when it meets an argument: ScriptNamed, a script came
// earlier; ScanEnabled, a scanner source is there.
struct TArgContext {
  bool ScriptNamed = false;
  bool ScanEnabled = false;
};
// One argument of the command line. Switches are "/" words that name no
// file or folder ("/SCAN").
TArgStep ClassifyArgument(const std::string& Arg, const TArgContext& Context);
// True for a first argument that asks for the function list.
bool IsListFuncsSwitch(const std::vector<std::string>& Arguments);

// ---- recent files -------------------------------------------------------------------------
// At most 10 full paths, the newest first, kept under
// HKEY_CURRENT_USER "Software\Tarnwick\Vindral\MRU" as REG_SZ "1" to "10".
class TMRUList {
 public:
  static constexpr int kMaxEntries = 10;
  void Load();
  void Save() const;
  // Moves or puts FileName at the top.
  void Add(const std::string& FileName);
  void Remove(const std::string& FileName);
  const std::vector<std::string>& Items() const { return FItems; }

 private:
  std::vector<std::string> FItems;
};

}  // namespace vindral
