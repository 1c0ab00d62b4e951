/*
 * Holds the rules of the main window that need no widget: dialog filters, caption and status
 * texts, stored settings, file type registration, the script menu's INI file, command line
 * arguments and the list of recent files. Each group of settings has one table function that binds
 * stored names to the fields of its record, and reading and writing both go through it, so the two
 * cannot drift apart. Trim, Upper and Split are helpers shared by the parsers. TMRUList works in
 * memory; its changes reach the registry only when Save is called.
 */
#include "app/shell/ShellRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "app/shell/CommandRules.h"
#include "foundation/settings/RegistryHelpers.h"
#include "foundation/settings/SettingsTable.h"
#include "foundation/system/Utils.h"
#include "foundation/text/CodePages.h"
#include "platform/registry/RegistryStore.h"

namespace vindral {

namespace {

// Strips control characters as well as blanks. The casts matter: where char is signed, the bytes
// of a UTF-8 umlaut would be negative and count as below ' '.
std::string Trim(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
  return S.substr(B, E - B);
}

std::string Upper(std::string S) {
  for (char& C : S) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

std::vector<std::string> Split(const std::string& S, char Sep) {
  std::vector<std::string> Parts;
  size_t Start = 0;
  // Empty parts are kept: "a||b" gives "a", "" and "b", and an empty text gives one empty part.
  // Callers that want none must drop them.
  for (;;) {
    const size_t At = S.find(Sep, Start);
    Parts.push_back(S.substr(Start, At == std::string::npos ? std::string::npos : At - Start));
    if (At == std::string::npos) break;
    Start = At + 1;
  }
  return Parts;
}

// Joins the pairs as name|patterns|name|patterns, the form ParseDialogFilter and QtNameFilters
// take apart.
std::string BuildFilter(std::initializer_list<std::pair<const char*, const char*>> Pairs) {
  std::string F;
  for (const auto& [Name, Patterns] : Pairs) {
    if (!F.empty()) F += '|';
    F += Name;
    F += '|';
    F += Patterns;
  }
  return F;
}

bool IsUtf8(const std::string& S) {
  for (size_t I = 0; I < S.size();) {
    const auto C = static_cast<unsigned char>(S[I]);
    // Bytes that follow the lead byte.
    size_t N = 0;
    // The lead byte tells the length: C2 to DF take one more byte, E0 to EF two, F0 to F4 three. A
    // stray following byte, C0, C1 and F5 upwards cannot start a character.
    if (C >= 0xC2 && C <= 0xDF)
      N = 1;
    else if ((C >> 4) == 0xE)
      N = 2;
    else if (C >= 0xF0 && C <= 0xF4)
      N = 3;
    else if (C >= 0x80)
      return false;
    // A character cut off at the end of the text is no UTF-8; the test also keeps S[I + K] within
    // the string.
    if (I + N >= S.size() && N > 0) return false;
    for (size_t K = 1; K <= N; ++K)
      if ((static_cast<unsigned char>(S[I + K]) >> 6) != 0x2) return false;
    I += N + 1;
  }
  return true;
}

// An INI file is Windows-1252 text unless a byte-order mark or its bytes show UTF-8.
std::string IniFileText(const std::string& Raw) {
  // The mark is cut off, or it would stick to the first line and a section header there would not
  // begin with '['.
  if (Raw.rfind("\xEF\xBB\xBF", 0) == 0) return Raw.substr(3);
  return IsUtf8(Raw) ? Raw : Windows1252ToUtf8(Raw);
}

}  // namespace

const std::string& OpenDialogFilter() {
  static const std::string F = BuildFilter({
      {"Alle Formate",
       "*.tif;*.tiff;*.fax;*.jpg;*.jpeg;*.jpe;*.pcx;*.bmp;*.dib;*.rle;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;*.targa;"
       "*.vda;*.icb;*.vst;*.pix;*.pxm;*.ppm;*.pgm;*.pbm;*.jp2;*.j2k;*.jpc;*.psd;*.pdd;*.fax;*.pcd;*.cut;*.psp;*.dcx;"
       "*.avi"},
      {"TIFF Bitmap (TIF;TIFF;FAX)", "*.tif;*.tiff;*.fax"},
      {"JPEG Bitmap (JPG;JPEG;JPE)", "*.jpg;*.jpeg;*.jpe"},
      {"PaintBrush (PCX)", "*.pcx"},
      {"Windows Bitmap (BMP;DIB;RLE)", "*.bmp;*.dib;*.rle"},
      {"Windows Icon (ICO)", "*.ico"},
      {"Windows Cursor (CUR)", "*.cur"},
      {"Portable Network Graphics (PNG)", "*.png"},
      {"Windows Metafile (WMF)", "*.wmf"},
      {"Enhanced Windows Metafile (EMF)", "*.emf"},
      {"Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)", "*.tga;*.targa;*.vda;*.icb;*.vst;*.pix"},
      {"Portable Pixmap, GreyMap, BitMap (PXM;PPM;PGM;PBM)", "*.pxm;*.ppm;*.pgm;*.pbm"},
      {"JPEG2000 (JP2)", "*.jp2"},
      {"JPEG2000 Code Stream (J2K;JPC)", "*.j2k;*.jpc"},
      {"Photoshop (PSD;PDD)", "*.psd;*.pdd"},
      {"Kodak Photo-CD (PCD)", "*.pcd"},
      {"Dr. Halo (CUT)", "*.cut"},
      {"PaintShopPro (PSP)", "*.psp"},
      {"Multipage PCX (DCX)", "*.dcx"},
      {"Video for Windows (AVI)", "*.avi"},
  });
  return F;
}

const std::string& SaveDialogFilter() {
  static const std::string F = BuildFilter({
      {"JPEG Bitmap (JPG)", "*.jpg"},
      {"TIFF Bitmap (TIF)", "*.tif"},
      {"PaintBrush (PCX)", "*.pcx"},
      {"Portable Network Graphics (PNG)", "*.png"},
      {"Windows Bitmap (BMP)", "*.bmp"},
      {"OS/2 Bitmap (BMP)", "*.bmp"},
      {"Targa Bitmap (TGA)", "*.tga"},
      {"Portable PixMap (PXM)", "*.pxm"},
      {"Portable PixMap (PPM)", "*.ppm"},
      {"Portable GreyMap (PGM)", "*.pgm"},
      {"Portable Bitmap (PBM)", "*.pbm"},
      {"JPEG2000 (JP2)", "*.jp2"},
      {"JPEG2000 Code Stream (J2K)", "*.j2k"},
  });
  return F;
}

void ParseDialogFilter(std::vector<std::string>& Descriptions, std::vector<std::string>& Extensions, bool SkipFirstPair,
                       const std::string& Filter) {
  Descriptions.clear();
  Extensions.clear();
  std::vector<std::string> Tokens;
  // Empty tokens are dropped, so a trailing or doubled bar does not count as a name or a pattern.
  for (const std::string& T : Split(Filter, '|'))
    if (!T.empty()) Tokens.push_back(T);
  size_t I = SkipFirstPair ? 2 : 0;
  for (; I + 1 < Tokens.size(); I += 2) {
    std::string Name = Trim(Tokens[I]);
    const std::string Patterns = Trim(Tokens[I + 1]);
    if (Name.empty() || Patterns.empty()) continue;
    const size_t Paren = Name.find('(');
    if (Paren != std::string::npos) Name = Trim(Name.substr(0, Paren));
    // Each pattern gets its own entry: "JPEG Bitmap (JPG;JPEG;JPE)" with "*.jpg;*.jpeg;*.jpe"
    // gives "JPEG Bitmap   (JPG)" with ".jpg", then JPEG and JPE likewise. Both lists grow
    // together, so an index into one fits the other. Patterns without a dot are passed over.
    for (const std::string& Raw : Split(Patterns, ';')) {
      const std::string P = Trim(Raw);
      const size_t Dot = P.find('.');
      if (Dot == std::string::npos) continue;
      Descriptions.push_back(Name + "   (" + Upper(P.substr(Dot + 1)) + ")");
      Extensions.push_back(P.substr(Dot));
    }
  }
}

std::vector<std::string> QtNameFilters(const std::string& Filter) {
  std::vector<std::string> Out;
  const std::vector<std::string> Tokens = Split(Filter, '|');
  // The patterns go into brackets at the end, separated by blanks, a form Qt reads: "PaintBrush
  // (PCX)|*.pcx" becomes "PaintBrush (PCX) (*.pcx)". A last name without patterns is dropped.
  for (size_t I = 0; I + 1 < Tokens.size(); I += 2) {
    std::string Patterns = Tokens[I + 1];
    std::replace(Patterns.begin(), Patterns.end(), ';', ' ');
    Out.push_back(Tokens[I] + " (" + Patterns + ")");
  }
  return Out;
}

std::string MainCaption(const std::string& VersionShort, bool AutoUndo) {
  std::string C = "Der Vindral V" + VersionShort;
  if (!AutoUndo) C += "   (Automatisches Undo ist aus)";
  return C;
}

std::string GermanFloatText(double Value) {
  char Buffer[64];
  // Fifteen significant digits hide the binary rounding, and %g leaves off trailing zeros: 2.54
  // gives "2,54" and 10 gives "10".
  std::snprintf(Buffer, sizeof Buffer, "%.15g", Value);
  std::string S = Buffer;
  std::replace(S.begin(), S.end(), '.', ',');
  return S;
}

std::string SizeStatusText(int Width, int Height, int DpiX) {
  // Rounded to tenths of a millimetre, then turned into centimetres: 25.4 mm becomes 254 and then
  // 2.54 cm.
  const double Cw = std::nearbyint(PixelsToMM(Width, DpiX) * 10) / 100;
  const double Ch = std::nearbyint(PixelsToMM(Height, DpiX) * 10) / 100;
  return "Größe: " + GermanFloatText(Cw) + " x " + GermanFloatText(Ch) + " cm, " + std::to_string(Width) + " x " +
         std::to_string(Height) + " Pixel / DPI: " + std::to_string(DpiX);
}

int CmToPixels(double Cm, int Dpi) {
  // An inch is 2.54 cm: 10 cm at 300 dpi are 1181.1, so 1181 pixels.
  return static_cast<int>(std::nearbyint(Dpi * Cm / 2.54));
}

// ---- settings ------------------------------------------------------------------------

namespace {

// The table holds pointers into S, so it must not outlive S. The names are the stored ones; a
// renamed entry no longer finds the value saved before.
std::vector<TSetting> MainTable(TMainSettings& S) {
  return {{"Left", &S.Left},           {"Top", &S.Top},
          {"Width", &S.Width},         {"Height", &S.Height},
          {"BandColor", &S.BandColor}, {"BandPen", &S.BandPen},
          {"BandLayer", &S.BandLayer}, {"BandPosition", &S.BandPosition},
          {"AutoUndo", &S.AutoUndo}};
}

// Widths start at 1, while tolerances may be 0. The upper limits of Peak and Method are the counts
// less one, as both are indexes from 0.
std::vector<TSetting> ToolTable(TToolSettings& S) {
  return {{"LineWidth", &S.LineWidth, Clamped(1, 255)},
          {"BrushWidth", &S.BrushWidth, Clamped(1, 255)},
          {"SelectWidth", &S.SelectWidth, Clamped(1, 255)},
          {"StampWidth", &S.StampWidth, Clamped(1, 255)},
          {"RubberWidth", &S.RubberWidth, Clamped(1, 255)},
          {"SprayWidth", &S.SprayWidth, Clamped(1, 255)},
          {"FillTolerance", &S.FillTolerance, Clamped(0, 255)},
          {"MagicWandTolerance", &S.MagicWandTolerance, Clamped(0, 255)},
          {"FirstColor", &S.FirstColor},
          {"SecondColor", &S.SecondColor},
          {"Peak", &S.Peak, Clamped(0, kBrushShapeCount - 1)},
          {"Density", &S.Density, Clamped(0, 255)},
          {"Method", &S.Method, Clamped(0, kBlendMethodCount - 1)},
          {"ChangeR", &S.ChangeR},
          {"ChangeG", &S.ChangeG},
          {"ChangeB", &S.ChangeB},
          {"ChangeA", &S.ChangeA}};
}

std::vector<TSetting> CaptureTable(TCaptureSettings& S) {
  return {{"Mode", &S.Mode}, {"Activate", &S.Activate}, {"Hotkey", &S.Hotkey}, {"Timer", &S.Timer}};
}

std::vector<TSetting> DebuggerTable(TDebuggerSettings& S) {
  return {{"Active", &S.Active}, {"Remote", &S.Remote}, {"IPAddress", &S.IPAddress}};
}

struct TMagnifierShown {
  bool Show = false;
};

std::vector<TSetting> MagnifierShownTable(TMagnifierShown& S) {
  return {{"Show", &S.Show}};
}

std::vector<TSetting> NewImageTable(TNewImageSettings& S) {
  return {{"Width", &S.Width},
          {"Height", &S.Height},
          {"Type", &S.Type, Clamped(0, 1)},
          {"DPI", &S.DPI, Clamped(1, 2540)},
          {"Color", &S.Color}};
}

}  // namespace

void ReadMainSettings(TMainSettings& S) {
  ReadSettingsRecord(kMainArea, S, MainTable);
}

void WriteMainSettings(const TMainSettings& S) {
  WriteSettingsRecord(kMainArea, S, MainTable);
}

void ReadToolSettings(TToolSettings& S) {
  ReadSettingsRecord(kDrawArea, S, ToolTable);
}

void WriteToolSettings(const TToolSettings& S) {
  WriteSettingsRecord(kDrawArea, S, ToolTable);
}

void ReadCaptureSettings(TCaptureSettings& S) {
  ReadSettingsRecord(kCaptureArea, S, CaptureTable);
  // A hot key the capture could not wait for is taken as the default.
  if (TCaptureHotkey Key; !ParseCaptureHotkey(S.Hotkey, Key)) S.Hotkey = "F11";
}

void WriteCaptureSettings(const TCaptureSettings& S) {
  WriteSettingsRecord(kCaptureArea, S, CaptureTable);
}

void ReadDebuggerSettings(TDebuggerSettings& S) {
  ReadSettingsRecord(kDebuggerArea, S, DebuggerTable);
}

void WriteDebuggerSettings(const TDebuggerSettings& S) {
  WriteSettingsRecord(kDebuggerArea, S, DebuggerTable);
}

bool ReadMagnifierShown() {
  TMagnifierShown S;
  ReadSettingsRecord(kMagnifierArea, S, MagnifierShownTable);
  return S.Show;
}

void WriteMagnifierShown(bool Shown) {
  WriteSettingsRecord(kMagnifierArea, TMagnifierShown{.Show = Shown}, MagnifierShownTable);
}

void ReadNewImageSettings(TNewImageSettings& S) {
  ReadSettingsRecord(kNewArea, S, NewImageTable);
}

void WriteNewImageSettings(const TNewImageSettings& S) {
  WriteSettingsRecord(kNewArea, S, NewImageTable);
}

// ---- file kinds ----------------------------------------------------------------------

void RegisterFileKinds(const std::string& ProgramPath) {
  // Icon is the end of a DefaultIcon value: the program's path with ",2" added names an icon
  // inside the program file.
  struct TKind {
    const char* Ext;
    const char* Type;
    const char* Icon;
  };
  // The script types are compared by their text further down; a name changed here must be changed
  // there too, or its files open without /CONFIRM.
  static const TKind Kinds[] = {{".vis", "Vindral Image Script", ",1"},
                                {".vsc", "Vindral Compiled Image Script", ",1"},
                                {".vbf", "Vindral Browser File", ",2"},
                                {".vss", "Vindral SlideShow Project", ",3"}};
  const std::string Command = ProgramPath + " \"%1\" %*";
  try {
    // One write of the registry file for the whole registration.
    RegistryStore::Instance().Batch([&] {
      for (const TKind& K : Kinds) {
        const std::string Type = K.Type;
        auto Put = [](const std::string& Key, const std::string& Value) {
          RegKeyCreate(HKEY_CLASSES_ROOT, Key);
          RegWriteString(HKEY_CLASSES_ROOT, Key, "", Value);
        };
        // The extension's key names the type; the icon and the open command hang below the type's
        // own key.
        Put(K.Ext, Type);
        Put(Type, Type);
        Put(Type + "\\DefaultIcon", ProgramPath + K.Icon);
        // Scripts opened from the desktop are confirmed before they run.
        const bool Script = Type == "Vindral Image Script" || Type == "Vindral Compiled Image Script";
        Put(Type + "\\shell\\open\\command", Script ? ProgramPath + " /CONFIRM \"%1\" %*" : Command);
      }
    });
  } catch (...) {
    // Registration is a courtesy; start-up goes on without it.
  }
}

// ---- Script menu -----------------------------------------------------------------------

std::vector<TScriptMenuEntry> ReadScriptsIni(const std::string& FileName, const std::string& Folder) {
  std::vector<TScriptMenuEntry> Entries;
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return Entries;
  const std::string Raw((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::string Text = IniFileText(Raw);
  bool InSection = false;
  std::istringstream Lines(Text);
  std::string Line;
  while (std::getline(Lines, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const std::string T = Trim(Line);
    if (T.empty() || T[0] == ';') continue;
    if (T.front() == '[') {
      const size_t Close = T.find(']');
      // Headers match in any case and with blanks inside the brackets, so "[ install ]" counts
      // too. Any other header, or one without "]", ends the section.
      InSection = Close != std::string::npos && Upper(Trim(T.substr(1, Close - 1))) == "INSTALL";
      continue;
    }
    if (!InSection) continue;
    TScriptMenuEntry E;
    E.Line = T;
    const size_t At = E.Line.find('@');
    // Only the first '@' is replaced, and E.Line keeps the result for ScriptEntryTarget: with
    // Folder "/opt/s", "Test=@/a.vis|Run" becomes "Test=/opt/s/a.vis|Run".
    if (At != std::string::npos) E.Line.replace(At, 1, Folder);
    // The caption is what stands before "="; a line without one has none.
    const size_t Eq = E.Line.find('=');
    E.Caption = Eq == std::string::npos ? std::string() : E.Line.substr(0, Eq);
    if (!E.Caption.empty() && E.Caption[0] == '-') E.Caption = "-";
    Entries.push_back(std::move(E));
  }
  return Entries;
}

void ScriptEntryTarget(const std::string& Line, std::string& Script, std::string& Function) {
  const size_t Eq = Line.find('=');
  // The part after the first "=" is split at its first "|": "Test=/opt/s/a.vis|Run" gives the
  // script "/opt/s/a.vis" and the function "Run". Without a bar the function is "Main"; without
  // "=" the script is empty.
  const std::string Value = Eq == std::string::npos ? std::string() : Line.substr(Eq + 1);
  const size_t Bar = Value.find('|');
  if (Bar == std::string::npos) {
    Script = Value;
    Function = "Main";
  } else {
    Script = Value.substr(0, Bar);
    Function = Value.substr(Bar + 1);
  }
}

// ---- command line ----------------------------------------------------------------------

TArgStep ClassifyArgument(const std::string& Arg, const TArgContext& Context) {
  namespace fs = std::filesystem;
  TArgStep Step;
  Step.Target = Arg;
  // With an error_code the filesystem tests below answer false on a failure instead of throwing.
  std::error_code Error;
  // Absolute paths begin with "/" here too: a switch is a "/" word that
  // names nothing on disk.
  const bool Switch = !Arg.empty() && Arg[0] == '/' && Arg.find('/', 1) == std::string::npos && !fs::exists(Arg, Error);
  // Tested before the script rule, so a switch never becomes a script argument. "/scan" gives Scan
  // if scanning is enabled; other switches are ignored.
  if (Switch) {
    const std::string Rest = Upper(Arg.substr(1, 255));
    Step.Action = Rest == "SCAN" && Context.ScanEnabled ? TArgAction::Scan : TArgAction::Ignore;
    return Step;
  }
  // Once a script is named, what follows belongs to it, even the names of existing files and
  // folders; this must therefore come before the disk tests.
  if (Context.ScriptNamed) {
    Step.Action = TArgAction::ScriptArg;
    return Step;
  }
  if (fs::is_directory(Arg, Error)) {
    Step.Action = TArgAction::Browser;
    return Step;
  }
  if (fs::is_regular_file(Arg, Error)) {
    const fs::path P(Arg);
    const std::string Ext = Upper(P.extension().string());
    // This file stands for the folder it lies in: "/pics/vinbrwse.vbf" opens the browser on
    // "/pics".
    if (Upper(P.filename().string()) == "VINBRWSE.VBF") {
      Step.Action = TArgAction::Browser;
      Step.Target = P.parent_path().string();
    } else if (Ext == ".VIS" || Ext == ".VSC") {
      Step.Action = TArgAction::Script;
    } else {
      Step.Action = TArgAction::Image;
    }
    return Step;
  }
  Step.Action = TArgAction::Missing;
  return Step;
}

bool IsListFuncsSwitch(const std::vector<std::string>& Arguments) {
  // "/LISTFUNCS" has ten characters, so the switch also matches with more text behind it. Only the
  // first argument counts.
  return !Arguments.empty() && Upper(Arguments[0]).substr(0, 10) == "/LISTFUNCS";
}

// ---- recent files -----------------------------------------------------------------------

namespace {
constexpr const char* kMRUKey = "Software\\Tarnwick\\Vindral\\MRU";
}

void TMRUList::Load() {
  FItems.clear();
  // Value 1 is the newest entry. Gaps and repeated names are passed over, so the list closes up;
  // the first of two equal names stays.
  for (int I = 1; I <= kMaxEntries; ++I) {
    const std::string Item = RegReadString(HKEY_CURRENT_USER, kMRUKey, std::to_string(I), "");
    if (!Item.empty() && std::find(FItems.begin(), FItems.end(), Item) == FItems.end()) FItems.push_back(Item);
  }
}

void TMRUList::Save() const {
  RegKeyCreate(HKEY_CURRENT_USER, kMRUKey);
  for (int I = 1; I <= kMaxEntries; ++I) {
    const size_t At = static_cast<size_t>(I - 1);
    // Numbers past the end of the list are deleted, or names from a longer list saved earlier
    // would come back at the next Load.
    if (At < FItems.size())
      RegWriteString(HKEY_CURRENT_USER, kMRUKey, std::to_string(I), FItems[At]);
    else
      RegValueDelete(HKEY_CURRENT_USER, kMRUKey, std::to_string(I));
  }
}

void TMRUList::Add(const std::string& FileName) {
  if (FileName.empty()) return;
  // Taken out first, so a file opened again moves to the front instead of standing twice. When the
  // list is full, the oldest entry falls off the end.
  Remove(FileName);
  FItems.insert(FItems.begin(), FileName);
  if (FItems.size() > static_cast<size_t>(kMaxEntries)) FItems.resize(kMaxEntries);
}

void TMRUList::Remove(const std::string& FileName) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), FileName), FItems.end());
}

}  // namespace vindral
