/*
 * Finds the usable area of the monitor under a point, and turns registry trees into REGEDIT4 text
 * and back. GetMonitorWorkArea collects Qt's screens and leaves the geometry to MonitorWorkAreaOf;
 * CenteredPosition places a window on such an area. For an export, RegExportText has ExportKey
 * take a snapshot of each key, ExportTree prints it recursively, and RegExportEx puts the text in
 * a file. Strings are handled as UTF-8 on the registry side and as Windows-1252 in the file, so
 * they are converted while the text is built and again in ReadRegExport.
 */
#include "foundation/settings/QHLib2.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "foundation/text/CodePages.h"
#include "platform/registry/Regedit4Text.h"
#include "platform/registry/RegistryStore.h"

namespace vindral {

// --- monitors ------------------------------------------------------------------------

bool MonitorWorkAreaOf(int X, int Y, const TScreenRect* WorkArea, const std::vector<TScreenRect>& Monitors,
                       TMonitorArea& Area) {
  if (Monitors.empty()) return false;
  TScreenRect desktop = Monitors[0];
  for (const TScreenRect& m : Monitors) {
    desktop.Left = std::min(desktop.Left, m.Left);
    desktop.Top = std::min(desktop.Top, m.Top);
    desktop.Right = std::max(desktop.Right, m.Right);
    desktop.Bottom = std::max(desktop.Bottom, m.Bottom);
  }
  const TScreenRect work = WorkArea ? *WorkArea : desktop;
  // Right and Bottom lie outside, so on a desktop from 0 to 1920 an X of 5000 becomes 1919. The
  // inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
  X = std::clamp(X, desktop.Left, std::max(desktop.Left, desktop.Right - 1));
  Y = std::clamp(Y, desktop.Top, std::max(desktop.Top, desktop.Bottom - 1));
  // Monitors of unequal size leave gaps in the bounding rectangle, so even a clamped point can
  // miss them all.
  auto monitor = std::find_if(Monitors.begin(), Monitors.end(), [&](const TScreenRect& m) { return m.Contains(X, Y); });
  if (monitor == Monitors.end()) return false;
  TScreenRect result = *monitor;
  const TScreenRect& first = Monitors[0];
  // A work area inside the first monitor says nothing about the others, which are then used whole.
  // Without this test a work area ending at 1040 would also cut a neighbour 1080 high.
  const bool workOnFirst =
      work.Left >= first.Left && work.Top >= first.Top && work.Right <= first.Right && work.Bottom <= first.Bottom;
  if (!(workOnFirst && monitor != Monitors.begin())) {
    // Each edge of the work area that lies inside the monitor replaces its edge.
    if (work.Left > result.Left && work.Left < result.Right) result.Left = work.Left;
    if (work.Right > result.Left && work.Right < result.Right) result.Right = work.Right;
    if (work.Top > result.Top && work.Top < result.Bottom) result.Top = work.Top;
    if (work.Bottom > result.Top && work.Bottom < result.Bottom) result.Bottom = work.Bottom;
  }
  // A 1920x1080 monitor at 0, 0 with a work area from row 30 to 1050 gives Top 30 and Height 1020.
  Area = {result.Left, result.Top, result.Right - result.Left, result.Bottom - result.Top};
  return true;
}

bool GetMonitorWorkArea(int X, int Y, TMonitorArea& Area) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  std::vector<TScreenRect> monitors;
  QScreen* primary = QGuiApplication::primaryScreen();
  // The primary screen comes first, as the system lists its monitors.
  QList<QScreen*> screens = QGuiApplication::screens();
  // MonitorWorkAreaOf compares the work area with entry 0, so the primary screen has to stand
  // there.
  if (primary) {
    screens.removeAll(primary);
    screens.prepend(primary);
  }
  for (QScreen* screen : screens) {
    QRect g = screen->geometry();
    // QRect::right() and bottom() name the last pixel inside, so the outer edges are computed from
    // the size.
    monitors.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
  }
  if (!primary) return MonitorWorkAreaOf(X, Y, nullptr, monitors, Area);
  QRect a = primary->availableGeometry();
  TScreenRect work{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
  return MonitorWorkAreaOf(X, Y, &work, monitors, Area);
}

// A window larger than the area starts before its edge: width 1000 on an area of 800 at 0 gives
// 400 - 500 = -100.
void CenteredPosition(const TMonitorArea& Area, int Width, int Height, int& Left, int& Top) {
  // C++ division truncates toward zero, as the original div did.
  Left = Area.Left + Area.Width / 2 - Width / 2;
  Top = Area.Top + Area.Height / 2 - Height / 2;
}

// --- registry export ----------------------------------------------------------------

namespace {

bool IsTextType(uint32_t type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Names and texts of the exported file are ANSI (Windows-1252).
RegValue AnsiValue(const RegValue& value) {
  RegValue ansi = value;
  ansi.Name = Utf8ToWindows1252(value.Name);
  // Binary data and numbers must keep their bytes, so the conversion is limited to texts.
  if (IsTextType(value.Type)) {
    std::string text = Utf8ToWindows1252(std::string(value.Data.begin(), value.Data.end()));
    ansi.Data.assign(text.begin(), text.end());
  }
  return ansi;
}

RegValue Utf8Value(const RegValue& value) {
  RegValue utf8 = value;
  utf8.Name = Windows1252ToUtf8(value.Name);
  if (IsTextType(value.Type)) {
    std::string text = Windows1252ToUtf8(std::string(value.Data.begin(), value.Data.end()));
    utf8.Data.assign(text.begin(), text.end());
  }
  return utf8;
}

void ConvertTree(RegistryKey& key) {
  key.Name = Windows1252ToUtf8(key.Name);
  for (RegValue& value : key.Values) value = Utf8Value(value);
  for (auto& sub : key.SubKeys) ConvertTree(*sub);
}

Regedit4Style ExportStyle() {
  Regedit4Style style;
  style.UpperCaseHex = true;
  // A line of hex data ends after byte 25, 50, 75, ... (counted from 0).
  style.HexBytesFirstLine = 26;
  style.HexBytesPerLine = 25;
  style.LineEnd = "\r\n";
  return style;
}

// fullPath is already Windows-1252, so just the subkey's name is converted; converting the whole
// path again would garble its accented letters.
void ExportTree(std::string& out, const std::string& fullPath, const RegistryKey& key, const Regedit4Style& style) {
  out += "\r\n[" + fullPath + "]\r\n";
  // Every value is kept: texts quoted with their quotes and backslashes
  // escaped, numbers as dword, anything else (floats and dates included)
  // as hex data of its type, so that the file reads back the same.
  for (const RegValue& value : key.Values) out += FormatRegedit4Value(AnsiValue(value), style) + "\r\n";
  for (const auto& sub : key.SubKeys) ExportTree(out, fullPath + "\\" + Utf8ToWindows1252(sub->Name), *sub, style);
}

void ExportKey(std::string& out, HKEY MainKey, std::string subKey) {
  // One trailing backslash is dropped so that it does not show up in the header; an empty subKey
  // exports the root key itself.
  if (!subKey.empty() && subKey.back() == '\\') subKey.pop_back();
  std::string path = Utf8ToWindows1252(RootKeyName(MainKey));
  if (!subKey.empty()) path += "\\" + Utf8ToWindows1252(subKey);
  std::optional<RegistryKey> key = RegistryStore::Instance().Snapshot(MainKey, subKey);
  if (!key) {
    out += "\r\n[" + path + "]\r\n";  // a key that cannot be opened: its header alone
    return;
  }
  ExportTree(out, path, *key, ExportStyle());
}

}  // namespace

std::string RegExportText(HKEY MainKey, const std::vector<std::string>& SubKeys) {
  std::string out = std::string(kRegedit4Header) + "\r\n";
  for (const std::string& subKey : SubKeys) ExportKey(out, MainKey, subKey);
  return out;
}

// The text is complete before the file is opened, because opening truncates it: an exception
// during the export leaves an existing file as it was. Failures are not reported to the caller.
void RegExportEx(HKEY MainKey, const std::vector<std::string>& SubKeys, const std::string& FileName) {
  std::string text;
  try {
    text = RegExportText(MainKey, SubKeys);
  } catch (...) {
    return;
  }
  std::ofstream file(FileName, std::ios::binary | std::ios::trunc);
  if (!file) return;
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void RegExport(HKEY MainKey, const std::string& SubKey, const std::string& FileName) {
  RegExportEx(MainKey, {SubKey}, FileName);
}

// The conversion follows the parsing, because strings held as hex are plain bytes only then.
std::map<HKEY, RegistryKey> ReadRegExport(const std::string& FileBytes) {
  std::map<HKEY, RegistryKey> roots;
  ParseRegedit4(FileBytes, roots);
  for (auto& [root, key] : roots) ConvertTree(key);
  return roots;
}

// The argument is ignored, so switching off raises as well.
void EnableActiveDesktop(bool) {
  throw std::runtime_error("Der aktive Desktop ist auf diesem System nicht verfügbar (Klasse nicht registriert).");
}

}  // namespace vindral
