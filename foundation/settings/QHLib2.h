#pragma once
// Centring on the monitor under the mouse cursor, registry export in the
// REGEDIT4 text form, and the shell's active desktop.

#include <map>
#include <string>
#include <vector>

#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryTypes.h"

namespace vindral {

// A rectangle of screen coordinates; Right and Bottom lie just outside.
struct TScreenRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

struct TMonitorArea {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The area to use on the monitor that holds the point: the monitor's
// rectangle with the edges of the work area (the primary screen without its
// panels) that lie inside it. False (Area unchanged) when no monitor holds
// the point clamped into the desktop. WorkArea nullptr: the whole desktop.
bool MonitorWorkAreaOf(int X, int Y, const TScreenRect* WorkArea, const std::vector<TScreenRect>& Monitors,
                       TMonitorArea& Area);
// The same for the screens of the running program (Qt's screens).
bool GetMonitorWorkArea(int X, int Y, TMonitorArea& Area);
// Where a window of the given size goes to be centred on the area.
void CenteredPosition(const TMonitorArea& Area, int Width, int Height, int& Left, int& Top);

// Writes "REGEDIT4" and the key with everything below it to FileName, in
// Windows-1252 with CR LF; nothing when the file cannot be created.
void RegExport(HKEY MainKey, const std::string& SubKey, const std::string& FileName);
// The same for several keys in one file, in list order.
void RegExportEx(HKEY MainKey, const std::vector<std::string>& SubKeys, const std::string& FileName);
// The text RegExportEx writes (UTF-8 names and strings, before the
// conversion of the file).
std::string RegExportText(HKEY MainKey, const std::vector<std::string>& SubKeys);
// Reads an exported file back into one tree per root: the file's
// Windows-1252 text and the string data it holds as hex become UTF-8 again.
std::map<HKEY, RegistryKey> ReadRegExport(const std::string& FileBytes);

// Linux desktops have no active desktop: always raises (the script sees a
// run-time error), as the system does when its object cannot be created.
void EnableActiveDesktop(bool Value);

}  // namespace vindral
