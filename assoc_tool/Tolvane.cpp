/*
 * Checks the arguments of a file association and stores it in two places, the registry and the
 * desktop's files. Tolvane trims and tests the extension, name, program and icon number before the
 * first write, so bad arguments change nothing. Then it writes four registry values and calls
 * RegisterDesktopAssociation; nothing is rolled back, so a failure there leaves the registry
 * values in place. Each way out goes through Finish, which puts the banner on the last line.
 * ConsoleOemText is separate from this and converts finished output for consoles that do not use
 * UTF-8.
 */
#include "assoc_tool/Tolvane.h"

#include <array>
#include <filesystem>

#include "assoc_tool/DesktopAssociation.h"
#include "foundation/files/Paths.h"
#include "foundation/program/VersionRecord.h"
#include "foundation/settings/RegistryHelpers.h"
#include "foundation/text/CodePages.h"

namespace vindral {

namespace {

namespace fs = std::filesystem;

// Removes control characters as well as blanks at both ends. The cast matters where char is
// signed: bytes of UTF-8 letters would be negative and be trimmed as blanks.
std::string Trim(const std::string& S) {
  size_t Start = 0, End = S.size();
  while (Start < End && static_cast<unsigned char>(S[Start]) <= ' ') ++Start;
  while (End > Start && static_cast<unsigned char>(S[End - 1]) <= ' ') --End;
  return S.substr(Start, End - Start);
}

// Changes A to Z only; the bytes of letters such as "Ü" stay as they are.
std::string LowerCase(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = char(C + 32);
  return S;
}

// A decimal integer with an optional sign, as the run-time library reads one.
bool ToInteger(const std::string& Text, long long& Value) {
  size_t I = 0;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) Negative = Text[I++] == '-';
  // At most ten digits after the sign, leading zeros included, so Value stays below 10^10 and
  // cannot overflow a long long. The 32-bit range is tested only at the end.
  if (I == Text.size() || Text.size() - I > 10) return false;
  Value = 0;
  for (; I < Text.size(); ++I) {
    // Value may already have changed when this fails, so callers must not use it then; Tolvane
    // prints the text instead.
    if (Text[I] < '0' || Text[I] > '9') return false;
    Value = Value * 10 + (Text[I] - '0');
  }
  if (Negative) Value = -Value;
  return Value >= INT32_MIN && Value <= INT32_MAX;
}

// The path as a full one, "." and ".." taken out, links left as they are.
std::string FullPath(const std::string& Path) {
  std::error_code Error;
  const fs::path Absolute = fs::absolute(Path, Error);
  return Error ? Path : Absolute.lexically_normal().string();
}

// A folder does not count, a link to a file does. The error_code form returns false instead of
// throwing when the path cannot be examined.
bool IsFile(const std::string& Path) {
  std::error_code Error;
  return !Path.empty() && fs::is_regular_file(Path, Error);
}

// An extension is one registry key and one glob: no levels, no blanks, no
// wildcard characters.
bool ValidExtension(const std::string& Ext) {
  if (Ext.size() <= 1 || Ext[0] != '.') return false;
  for (char C : Ext)
    if (static_cast<unsigned char>(C) <= ' ' || C == '\\' || C == '/' || C == '*' || C == '?' || C == '[' || C == ']')
      return false;
  return true;
}

std::string Quoted(const std::string& Program) {
  return Program.find(' ') == std::string::npos ? Program : "\"" + Program + "\"";
}

void Line(std::string& Output, const std::string& Text) {
  Output += Text + "\n";
}

int Finish(std::string& Output, int Code) {
  Line(Output, TolvaneBanner());
  return Code;
}

}  // namespace

// Without a version record the banner is the bare name; an empty field is left out together with
// its separator.
std::string TolvaneBanner() {
  TVersionRecord Record;
  std::string Banner = "Tolvane";
  if (ReadVersionRecord(ModuleFileName(), Record) == TVersionReadResult::Found) {
    if (!Record.Text("FileVersion").empty()) Banner += " " + Record.Text("FileVersion");
    if (!Record.Text("CompanyName").empty()) Banner += " - " + Record.Text("CompanyName");
  }
  return Banner;
}

std::string ConsoleOemText(const std::string& Utf8) {
  // Built on the first call and kept. The three steps depend on their order: the code page
  // conversion fills the table, the best fits overwrite entries, and the last loop sets some bytes
  // back to themselves.
  static const std::array<unsigned char, 128> Table = [] {
    std::array<unsigned char, 128> T{};
    for (int B = 0x80; B <= 0xFF; ++B) {
      // The code page 850 byte where there is one, else the byte stays.
      const std::string Oem = Utf8ToOem(Windows1252ToUtf8(std::string(1, char(B))));
      // An answer of "?" or of an ASCII character is not a true counterpart, so the byte stays.
      // "ü" is 0xFC in Windows-1252 and 0x81 in code page 850, so T[0x7C] becomes 0x81.
      T[B - 0x80] = Oem.size() == 1 && Oem[0] != '?' && static_cast<unsigned char>(Oem[0]) >= 0x80
                        ? static_cast<unsigned char>(Oem[0])
                        : static_cast<unsigned char>(B);
    }
    const std::pair<int, char> BestFit[] = {{0x82, ','},    {0x84, ','},  {0x85, '_'}, {0x97, '_'}, {0x86, '\xFD'},
                                            {0x87, '\xFC'}, {0x89, '%'},  {0x8A, 'S'}, {0x8B, '<'}, {0x8C, 'O'},
                                            {0x91, '`'},    {0x92, '\''}, {0x93, '"'}, {0x94, '"'}, {0x96, '-'},
                                            {0x9A, 's'},    {0x9B, '>'},  {0x9C, 'o'}, {0x9F, 'Y'}, {0xA0, ' '}};
    for (const auto& [From, To] : BestFit) T[From - 0x80] = static_cast<unsigned char>(To);
    for (int Same : {0x80, 0x81, 0x88, 0x8D, 0x8E, 0x8F, 0x90, 0x95, 0x98, 0x9D, 0x9E})
      T[Same - 0x80] = static_cast<unsigned char>(Same);
    return T;
  }();
  std::string Result;
  for (char C : Utf8ToWindows1252(Utf8)) {
    const auto B = static_cast<unsigned char>(C);
    // The table covers the upper half only; ASCII passes unchanged.
    Result += B < 0x80 ? C : char(Table[B - 0x80]);
  }
  return Result;
}

int Tolvane(const std::vector<std::string>& Args, std::string& Output) {
  Output.clear();
  if (Args.size() < 3) {
    Line(Output, "Aufruf: TOLVANE ext name prog [icon] [start]");
    Line(Output, "        ext   : Dateiextension, z.B. .bmp");
    Line(Output, "        name  : anzuzeigender Name");
    Line(Output, "        prog  : Pfad zu verknüpftem Programm");
    Line(Output, "        icon  : Programm-Iconnummer (Vorgabe = 1)");
    Line(Output, "        start : Aufrufparameter für Programm");
    return Finish(Output, kTolvaneBadArguments);
  }
  const std::string Ext = LowerCase(Trim(Args[0]));
  if (!ValidExtension(Ext)) {
    Line(Output, "Ungültige Dateiextension: " + Ext);
    return Finish(Output, kTolvaneBadArguments);
  }
  // The name is a key of its own: a blank one would put the type's keys at
  // the root, a "\" would put them below another key.
  const std::string Name = Trim(Args[1]);
  if (Name.empty() || Name.find('\\') != std::string::npos) {
    Line(Output, "Ungültiger Name: " + Name);
    return Finish(Output, kTolvaneBadArguments);
  }
  const std::string Prog = FullPath(Trim(Args[2]));
  if (!IsFile(Prog)) {
    Line(Output, "Programm ist nicht vorhanden: " + Prog);
    return Finish(Output, kTolvaneBadArguments);
  }
  // Used when no icon argument is given. An argument that is present but blank is refused, since
  // ToInteger needs at least one digit.
  long long Icon = 1;
  if (Args.size() >= 4) {
    const std::string IconText = Trim(Args[3]);
    if (!ToInteger(IconText, Icon)) {
      Line(Output, "Ungültige Iconnummer: " + IconText);
      return Finish(Output, kTolvaneBadArguments);
    }
    if (Icon < 0 || Icon > 99) {
      Line(Output, "Ungültige Iconnummer: " + std::to_string(Icon));
      return Finish(Output, kTolvaneBadArguments);
    }
  }
  // The default passes the opened file first and any further parameters after it.
  const std::string Start = Args.size() >= 5 ? Trim(Args[4]) : std::string("\"%1\" %*");

  const std::string IconKey = Name + "\\DefaultIcon";
  const std::string CommandKey = Name + "\\shell\\open\\command";
  // The extension's key points to the type's name, and the icon and command hang below that name.
  // For ".bmp" and "Bitmap-Bild" the command is written to Bitmap-Bild\shell\open\command. Two
  // extensions registered under one name therefore share icon and command, and the later run
  // decides both.
  const std::pair<std::string, std::string> Writes[] = {
      {Ext, Name},
      {Name, Name},
      {IconKey, Prog + "," + std::to_string(Icon)},
      {CommandKey, Quoted(Prog) + " " + Start},
  };
  // Stops at the first key that fails; keys written before it remain.
  for (const auto& [Key, Value] : Writes) {
    if (!RegKeyCreate(HKEY_CLASSES_ROOT, Key) || !RegWriteString(HKEY_CLASSES_ROOT, Key, "", Value)) {
      Line(Output, "Registrierung fehlgeschlagen: HKEY_CLASSES_ROOT\\" + Key);
      return Finish(Output, kTolvaneWriteFailed);
    }
  }
  std::string Failed;
  if (!RegisterDesktopAssociation({.Extension = Ext, .Name = Name, .Program = Prog, .Start = Start}, Failed)) {
    Line(Output, "Schreiben fehlgeschlagen: " + Failed);
    return Finish(Output, kTolvaneWriteFailed);
  }
  return Finish(Output, kTolvaneDone);
}

}  // namespace vindral
