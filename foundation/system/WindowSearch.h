#pragma once
// Finding other programs' windows by wildcard patterns on class name and
// title, waiting for them, moving and sizing them, and typing keys into them,
// on the X display (Xlib and the XTest extension). Without a display every
// routine gives its failure value.
//
// Top-level windows are the client windows in stacking order, topmost
// first; the class name is the class part of WM_CLASS, the title
// _NET_WM_NAME (else WM_NAME), the process _NET_WM_PID. Outer rectangles
// include the frame that _NET_FRAME_EXTENTS reports. Handles are X window ids.

#include <cstdint>
#include <string>
#include <vector>

namespace vindral {

using HWND = uint32_t;

// The search record of one enumeration.
struct TWinRec {
  std::string ClassName;   // pattern; on success the real class name
  std::string WindowName;  // pattern; on success the real title
  int32_t ProcID = 0;      // 0 any; on success the window's process
  HWND Handle = 0;
  HWND ChildAfter = 0;  // start after this window (0: from the first)
  int32_t Skip = 0;     // matching windows still to pass over
};

HWND SearchWindow(std::string& Class, std::string& Window, int32_t ProcID);
HWND SearchWindowEx(HWND Parent, HWND ChildAfter, std::string& Class, std::string& Window, int32_t Num);
HWND WaitForWindow(std::string& Class, std::string& Window, uint32_t Timeout, int32_t ProcID);
HWND WaitForWindowEx(HWND Parent, std::string& Class, std::string& Window, uint32_t Timeout, int32_t Num);
bool WaitForWindowClose(HWND Window, uint32_t Timeout);
bool WaitForWindowCloseEx(const std::string& Class, const std::string& Window, uint32_t Timeout, int32_t ProcID);
// "Answers" is the reply to _NET_WM_PING for windows that offer it; others
// answer while they exist.
bool WaitForWindowEnabled(HWND Window, uint32_t Timeout);
bool WaitForWindowEnabledEx(const std::string& Class, const std::string& Window, uint32_t Timeout, int32_t ProcID);
void WindowMove(HWND Window, int32_t X, int32_t Y, bool Abs);
bool WindowPos(HWND Window, int32_t& X, int32_t& Y);
void WindowResize(HWND Window, int32_t X, int32_t Y, bool Abs);
bool WindowSize(HWND Window, int32_t& X, int32_t& Y);
// Types Keys into the window with the keyboard focus. "@" holds Alt and "^"
// Ctrl for the next key ("@@", "^^" and "{{" type the character), "{NAME}"
// presses a named key; characters come from the keyboard map's levels
// (Shift, AltGr = ISO_Level3_Shift), and those it lacks are skipped.
void SendKeys(const std::string& Keys, int32_t Wait);
// 0 done, 1 Window is no window, 2 it cannot be brought to the foreground.
int32_t SendKeysWin(HWND Window, const std::string& Keys, int32_t Wait, bool Back);
// 1 when no top-level window's title matches the pattern.
int32_t SendKeysNamedWin(const std::string& Window, const std::string& Keys, int32_t Wait, bool Back);

// The foreground window (_NET_ACTIVE_WINDOW, else the one with the input
// focus); 0 when there is none or no display.
HWND GetForegroundWindow();

// What scripts read of a window: class name, title, owning process (0 when
// the window does not say), mapped, minimised, maximised in both directions.
struct TWindowInfo {
  std::string ClassName, Title;
  int32_t ProcessId = 0;
  bool Visible = false, Iconic = false, Zoomed = false;
};
// The top-level windows, topmost first; empty without a display.
std::vector<HWND> TopLevelWindowList();
// False for no window.
bool GetWindowInfo(HWND Window, TWindowInfo& Info);
bool IsWindowHandle(HWND Window);
// Sets the title (_NET_WM_NAME and WM_NAME); False for no window.
bool SetWindowTitle(HWND Window, const std::string& Text);
// Shows, hides, minimises, maximises or restores the window as the SW_ code
// says; whether it was visible before.
bool ShowWindowCmd(HWND Window, int32_t CmdShow);
// Asks for attention (Invert) or withdraws the request; whether the window
// was the foreground window before.
bool FlashWindowCaption(HWND Window, bool Invert);

// The text a key name between braces inserts ({DATE}, {TIME}, {DAY}) for a
// moment given as Unix seconds in local time; empty for other names.
std::string KeyNameText(const std::string& Name, long long UnixSeconds);

}  // namespace vindral
