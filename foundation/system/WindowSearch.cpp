/*
 * Finds X11 windows by class, title and process, waits for them, moves, sizes and shows them, and
 * types key texts into the focused one. A public routine that needs the display opens a TXSession,
 * which holds a process-wide lock and an error trap, and passes it to the helpers. The lock is not
 * recursive, so a session must be closed before another public routine that opens one is called.
 * Searches collect a list of windows and run it through Matches, which keeps its progress in a
 * TWinRec. Handles are X window ids, and a window may vanish between two requests.
 */
#include "foundation/system/WindowSearch.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/system/XDisplay.h"
#include "foundation/text/TextCase.h"
#include "foundation/text/Utf8Text.h"
#include "foundation/text/Wildcards.h"

namespace vindral {

namespace {

using TClock = std::chrono::steady_clock;

// Requests on windows that vanish in between fail with BadWindow; those
// errors belong to the request, not to the program.
std::mutex& ErrorLock() {
  // Xlib has one error handler for the whole process, so sessions of different threads must take
  // turns.
  static std::mutex Lock;
  return Lock;
}
// Errors since the last call of Ok; used under ErrorLock.
int CaughtErrors = 0;
// Returning from here lets the program go on, where Xlib's default handler would end it.
int CountError(Display*, XErrorEvent*) {
  ++CaughtErrors;
  return 0;
}

// One connection with the error trap set, for the length of one routine.
class TXSession {
 public:
  // The guard is the first member, so the lock is taken before the display is opened and released
  // after it is closed.
  TXSession() : FGuard(ErrorLock()), FDisplay(OpenXDisplay()) {
    CaughtErrors = 0;
    if (FDisplay) FOldHandler = XSetErrorHandler(CountError);
  }
  ~TXSession() {
    if (!FDisplay) return;
    // Errors of requests still under way must arrive while CountError is installed; the old
    // handler would get them otherwise.
    XSync(FDisplay, False);
    XSetErrorHandler(FOldHandler);
    XCloseDisplay(FDisplay);
  }
  TXSession(const TXSession&) = delete;
  TXSession& operator=(const TXSession&) = delete;
  Display* operator*() const { return FDisplay; }
  explicit operator bool() const { return FDisplay != nullptr; }
  Atom A(const char* Name) const { return XInternAtom(FDisplay, Name, False); }
  // Whether the requests since the last call all succeeded.
  bool Ok() {
    // Requests are buffered and their errors come later, so the count means something only after a
    // round trip to the server.
    XSync(FDisplay, False);
    const bool Result = CaughtErrors == 0;
    CaughtErrors = 0;
    return Result;
  }

 private:
  std::lock_guard<std::mutex> FGuard;
  Display* FDisplay;
  int (*FOldHandler)(Display*, XErrorEvent*) = nullptr;
};

// Reads at most 65536 units of 32 bits. A property that is missing leaves Format and Count at 0,
// which the callers use to tell it from an empty one.
std::vector<unsigned char> Property(TXSession& X, Window W, Atom Name, Atom Type, int& Format, unsigned long& Count) {
  Atom ActualType = None;
  unsigned long After = 0;
  unsigned char* Data = nullptr;
  Count = 0;
  Format = 0;
  std::vector<unsigned char> Result;
  if (XGetWindowProperty(*X, W, Name, 0, 1 << 16, False, Type, &ActualType, &Format, &Count, &After, &Data) ==
          Success &&
      Data && ActualType != None) {
    // Xlib delivers 32-bit items as an array of long, which takes 8 bytes each on 64-bit Linux, so
    // the size comes from long and not from the format.
    const size_t Unit = Format == 32 ? sizeof(long) : Format == 16 ? sizeof(short) : 1;
    Result.assign(Data, Data + Count * Unit);
  }
  if (Data) XFree(Data);
  // Clears the error of a vanished window, so that it is not charged to the caller's next request.
  X.Ok();
  return Result;
}

std::vector<long> LongsProperty(TXSession& X, Window W, const char* Name, Atom Type) {
  int Format = 0;
  unsigned long Count = 0;
  auto Bytes = Property(X, W, X.A(Name), Type, Format, Count);
  // A missing property, or one with items of another size, reads as an empty list.
  if (Format != 32) return {};
  std::vector<long> Values(Count);
  std::memcpy(Values.data(), Bytes.data(), Count * sizeof(long));
  return Values;
}

bool TextProperty(TXSession& X, Window W, const char* Name, Atom Type, std::string& Text) {
  int Format = 0;
  unsigned long Count = 0;
  auto Bytes = Property(X, W, X.A(Name), Type, Format, Count);
  if (Format != 8) return false;
  Text.assign(Bytes.begin(), Bytes.end());
  return true;
}

bool ClassName(TXSession& X, Window W, std::string& Class) {
  std::string Both;
  if (!TextProperty(X, W, "WM_CLASS", XA_STRING, Both)) return false;
  // "instance\0Class\0": the class is the second string.
  const size_t Zero = Both.find('\0');
  // For "edit\0Edit\0" the first zero is at 4, the rest is "Edit\0", and the trailing zero is cut
  // below.
  if (Zero == std::string::npos) return false;
  Class = Both.substr(Zero + 1);
  if (!Class.empty() && Class.back() == '\0') Class.pop_back();
  return true;
}

std::string Title(TXSession& X, Window W) {
  std::string Text;
  // The UTF-8 title goes first; WM_NAME may have another encoding, and its bytes are taken as they
  // are.
  if (TextProperty(X, W, "_NET_WM_NAME", X.A("UTF8_STRING"), Text)) return Text;
  if (TextProperty(X, W, "WM_NAME", AnyPropertyType, Text)) return Text;
  return {};
}

// The process number is what the client itself has written on its window. Pid stays unchanged when
// there is none.
bool ProcessId(TXSession& X, Window W, int32_t& Pid) {
  auto Values = LongsProperty(X, W, "_NET_WM_PID", XA_CARDINAL);
  if (Values.empty()) return false;
  Pid = int32_t(Values[0]);
  return true;
}

bool Exists(TXSession& X, Window W) {
  if (W == 0) return false;
  XWindowAttributes Attributes;
  const bool Got = XGetWindowAttributes(*X, W, &Attributes) != 0;
  return X.Ok() && Got;
}

std::vector<Window> Children(TXSession& X, Window Parent) {
  Window Root = 0, Up = 0, *List = nullptr;
  unsigned int Count = 0;
  std::vector<Window> Result;
  if (XQueryTree(*X, Parent, &Root, &Up, &List, &Count) && List) Result.assign(List, List + Count);
  if (List) XFree(List);
  X.Ok();
  // The tree lists the bottom window first; searches go from the top.
  return {Result.rbegin(), Result.rend()};
}

// The window manager puts WM_STATE on the client windows it manages and not on its frames, so the
// property tells the two apart.
bool HasWmState(TXSession& X, Window W) {
  int Format = 0;
  unsigned long Count = 0;
  return !Property(X, W, X.A("WM_STATE"), AnyPropertyType, Format, Count).empty();
}

// The client window inside a frame: the first descendant with WM_STATE.
Window ClientIn(TXSession& X, Window W, int Depth = 0) {
  if (HasWmState(X, W)) return W;
  // The window itself and four levels below it are tested; the limit keeps the search out of deep
  // trees of widgets.
  if (Depth > 3) return 0;
  for (Window Child : Children(X, W))
    if (Window Client = ClientIn(X, Child, Depth + 1)) return Client;
  return 0;
}

// The client windows, topmost first: the window manager's stacking list,
// else the root's children (their clients inside frames, or the children
// themselves when no window manager runs).
std::vector<Window> TopLevelWindows(TXSession& X) {
  const Window Root = DefaultRootWindow(*X);
  const auto Stacking = LongsProperty(X, Root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  // The list runs from bottom to top and is turned round, as in Children.
  if (!Stacking.empty()) return {Stacking.rbegin(), Stacking.rend()};
  std::vector<Window> Result;
  for (Window Child : Children(X, Root)) {
    const Window Client = ClientIn(X, Child);
    Result.push_back(Client ? Client : Child);
  }
  return Result;
}

// Climbs from any window to its client window. The climb ends at a window with WM_STATE or at a
// child of the root, and gives 0 for the root itself or when a window vanishes on the way.
Window TopLevelOf(TXSession& X, Window W) {
  const Window Root = DefaultRootWindow(*X);
  for (int Depth = 0; W && W != Root && Depth < 64; ++Depth) {
    if (HasWmState(X, W)) return W;
    Window R = 0, Parent = 0, *List = nullptr;
    unsigned int Count = 0;
    if (!XQueryTree(*X, W, &R, &Parent, &List, &Count)) return 0;
    if (List) XFree(List);
    // W may be a frame reached from beside the client, so the client is looked for below it.
    // Without one, W counts as the top-level window itself.
    if (Parent == Root) return ClientIn(X, W) ? ClientIn(X, W) : W;
    W = Parent;
  }
  return 0;
}

Window Foreground(TXSession& X) {
  const auto Active = LongsProperty(X, DefaultRootWindow(*X), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // The window manager's answer comes first. The input focus, asked for otherwise, may be on an
  // inner window, hence the climb to the top-level one.
  if (!Active.empty() && Active[0]) return Window(Active[0]);
  Window Focus = 0;
  int Revert = 0;
  XGetInputFocus(*X, &Focus, &Revert);
  // These two values say that no particular window has the focus.
  if (Focus == None || Focus == PointerRoot) return 0;
  return TopLevelOf(X, Focus);
}

// The enumeration callback: False stops the enumeration.
bool Matches(TXSession& X, Window W, TWinRec& Rec, bool TopLevel) {
  // Windows up to and including ChildAfter are passed over; clearing the field starts the
  // comparison with the next one. If ChildAfter is not in the list, nothing is found.
  if (Rec.ChildAfter) {
    if (W == Rec.ChildAfter) Rec.ChildAfter = 0;
    return true;
  }
  std::string Class;
  int32_t Pid = 0;
  if (TopLevel) {
    // A top-level window without a class or a process number is never a match, even for an empty
    // pattern.
    if (!ClassName(X, W, Class) || !ProcessId(X, W, Pid)) return true;
  } else {
    // Child windows rarely carry a class or a process; they have those of
    // their top-level window.
    ClassName(X, W, Class);
    if (!ProcessId(X, W, Pid)) ProcessId(X, TopLevelOf(X, W), Pid);
  }
  const std::string Name = Title(X, W);
  // An empty pattern and a process number of 0 accept any window.
  if ((!Rec.ClassName.empty() && !CmpWC(Class, Rec.ClassName, true)) ||
      (!Rec.WindowName.empty() && !CmpWC(Name, Rec.WindowName, true)) || (Rec.ProcID && Pid != Rec.ProcID))
    return true;
  // Only windows that match are counted, so a Skip of 2 returns the third match.
  if (Rec.Skip > 0) {
    --Rec.Skip;
    return true;
  }
  // The patterns are overwritten with the real class and title. That is sound only because the
  // enumeration stops here and compares nothing more with them.
  Rec.Handle = HWND(W);
  Rec.ClassName = Class;
  Rec.WindowName = Name;
  Rec.ProcID = Pid;
  return false;
}

HWND Enumerate(TXSession& X, const std::vector<Window>& Windows, TWinRec& Rec, bool TopLevel) {
  for (Window W : Windows)
    if (!Matches(X, W, Rec, TopLevel)) break;
  return Rec.Handle;
}

// A time-out of 0 never elapses, so the waits then go on without end.
bool Elapsed(TClock::time_point Start, uint32_t Timeout) {
  return Timeout != 0 && TClock::now() - Start >= std::chrono::milliseconds(Timeout);
}

// 50 ms between two checks, but never past the time-out, so a wait ends
// when its time is up rather than up to a pause later.
void Pause(TClock::time_point Start, uint32_t Timeout) {
  // With a time-out of 120 ms the waits check at about 0, 50 and 100 ms and end at 120 ms without
  // another check.
  auto Until = TClock::now() + std::chrono::milliseconds(50);
  if (Timeout != 0) Until = std::min(Until, Start + std::chrono::milliseconds(Timeout));
  std::this_thread::sleep_until(Until);
}

// The outer rectangle of a window in root coordinates, frame and borders included, with the parts
// needed to get back to the client's own size.
struct TOuter {
  int X, Y, Width, Height;
  long Left, Right, Top, Bottom;  // the frame around the client window
  int Border;
};

bool OuterRect(TXSession& X, Window W, TOuter& R) {
  XWindowAttributes A;
  if (!W || !XGetWindowAttributes(*X, W, &A) || !X.Ok()) return false;
  Window Child = 0;
  int RootX = 0, RootY = 0;
  // Gives the root position of the client area's corner, inside the border. A client at 105, 130
  // sized 400 x 300 without a border, in a frame of 5, 5, 30 and 5, has the outer corner 100, 100
  // and the size 410 x 335.
  XTranslateCoordinates(*X, W, DefaultRootWindow(*X), 0, 0, &RootX, &RootY, &Child);
  if (!X.Ok()) return false;
  auto Extents = LongsProperty(X, W, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  // Without the property the frame is taken as 0 on all sides. The order is left, right, top,
  // bottom.
  Extents.resize(4, 0);
  R = {RootX - A.border_width - int(Extents[0]),
       RootY - A.border_width - int(Extents[2]),
       A.width + 2 * A.border_width + int(Extents[0] + Extents[1]),
       A.height + 2 * A.border_width + int(Extents[2] + Extents[3]),
       Extents[0],
       Extents[1],
       Extents[2],
       Extents[3],
       A.border_width};
  return true;
}

// --- typing --------------------------------------------------------------------------

class TTyper {
 public:
  // The keyboard group and Caps Lock are read once, so a layout switched while typing is not
  // noticed. If the query fails, group 0 without Caps Lock is assumed.
  explicit TTyper(TXSession& X) : FX(X) {
    XkbStateRec State;
    if (XkbGetState(*X, XkbUseCoreKbd, &State) == Success) {
      FGroup = State.group;
      FCapsLock = State.locked_mods & LockMask;
    }
  }

  bool CapsLock() const { return FCapsLock; }
  void Tap(KeySym Sym) {
    Key(Sym, true);
    Key(Sym, false);
  }
  void Key(KeySym Sym, bool Down) {
    // A symbol that no key carries is skipped without an error.
    if (KeyCode Code = XKeysymToKeycode(*FX, Sym)) XTestFakeKeyEvent(*FX, Code, Down, CurrentTime);
  }
  // Keeps a modifier down until the next key is typed. One that is already down is not pressed
  // twice.
  void Hold(KeySym Sym) {
    for (KeySym Held : FHeld)
      if (Held == Sym) return;
    Key(Sym, true);
    FHeld.push_back(Sym);
  }
  void ReleaseHeld() {
    // Released in the reverse order of pressing.
    for (auto It = FHeld.rbegin(); It != FHeld.rend(); ++It) Key(*It, false);
    FHeld.clear();
  }
  // A named key, with the held modifiers released after it.
  void Named(KeySym Sym) {
    Tap(Sym);
    ReleaseHeld();
  }
  // One character through the levels of the keyboard map; False when no key makes it.
  bool Character(char32_t C) {
    // Latin-1 characters have their code point as key symbol, others use 0x01000000 plus the code
    // point: U+0416 becomes 0x01000416.
    KeySym Sym = C == U'\r' || C == U'\n'                               ? XK_Return
                 : C == U'\t'                                           ? XK_Tab
                 : C == U'\b'                                           ? XK_BackSpace
                 : C == 0x1B                                            ? XK_Escape
                 : (C >= 0x20 && C <= 0x7E) || (C >= 0xA0 && C <= 0xFF) ? KeySym(C)
                 : C == 0x20AC                                          ? XK_EuroSign
                                                                        : KeySym(0x01000000 + C);
    int MinCode = 0, MaxCode = 0;
    XDisplayKeycodes(*FX, &MinCode, &MaxCode);
    for (int Level = 0; Level < 4; ++Level)
      for (int Code = MinCode; Code <= MaxCode; ++Code) {
        if (XkbKeycodeToKeysym(*FX, KeyCode(Code), FGroup, Level) != Sym) continue;
        // Level 0 needs no modifier, 1 Shift, 2 AltGr and 3 both. Lower levels are searched first,
        // so a character on several keys is typed with the lowest level that has it.
        const bool Shift = Level & 1, AltGr = Level & 2;
        if (Shift) Key(XK_Shift_L, true);
        if (AltGr) Key(XK_ISO_Level3_Shift, true);
        XTestFakeKeyEvent(*FX, Code, True, CurrentTime);
        XTestFakeKeyEvent(*FX, Code, False, CurrentTime);
        if (AltGr) Key(XK_ISO_Level3_Shift, false);
        if (Shift) Key(XK_Shift_L, false);
        ReleaseHeld();
        return true;
      }
    return false;
  }

 private:
  TXSession& FX;
  int FGroup = 0;
  bool FCapsLock = false;
  std::vector<KeySym> FHeld;
};

// Expects the name in capitals. NoSymbol is 0, which sends TypeKeys on to its other names.
KeySym NamedKey(const std::string& Name) {
  static const std::pair<const char*, KeySym> kKeys[] = {
      {"INS", XK_Insert},     {"DEL", XK_Delete}, {"ENTER", XK_Return}, {"TAB", XK_Tab},   {"ESC", XK_Escape},
      {"BACK", XK_BackSpace}, {"UP", XK_Up},      {"DOWN", XK_Down},    {"LEFT", XK_Left}, {"RIGHT", XK_Right},
      {"PGDN", XK_Next},      {"PGUP", XK_Prior}, {"END", XK_End},      {"HOME", XK_Home}, {"PRTSC", XK_Print}};
  for (const auto& [KeyName, Sym] : kKeys)
    if (Name == KeyName) return Sym;
  // F1 to F12: for "F12" N becomes 1, then 12, and the result lies 11 symbols after XK_F1.
  if (Name.size() >= 2 && Name.size() <= 3 && Name[0] == 'F') {
    int N = 0;
    for (size_t I = 1; I < Name.size(); ++I) {
      if (Name[I] < '0' || Name[I] > '9') return NoSymbol;
      N = N * 10 + (Name[I] - '0');
    }
    if (N >= 1 && N <= 12) return XK_F1 + KeySym(N - 1);
  }
  return NoSymbol;
}

// Types a key text: @ holds Alt and ^ holds Control for the next key, {NAME} stands for a key or
// an inserted text, and a doubled @, ^ or { types the character itself. "^c" presses Control, taps
// c and releases Control; "@{F4}" does the same with Alt and F4.
void TypeKeys(TXSession& X, const std::string& Keys) {
  TTyper Typer(X);
  const bool Caps = Typer.CapsLock();
  // Caps Lock would turn the case of the letters that Character has chosen by level, so it is
  // switched off here and on again at the end.
  if (Caps) Typer.Tap(XK_Caps_Lock);
  std::u32string Text = Utf8ToCodePoints(Keys);
  // Inserted texts ({DATE}, ...) make the text longer; the bound keeps a
  // pathological key text from growing without end.
  for (size_t I = 0, Steps = 0; I < Text.size() && Steps < 1000000; ++I, ++Steps) {
    const char32_t C = Text[I];
    const char32_t Next = I + 1 < Text.size() ? Text[I + 1] : 0;
    if (C == U'@' || C == U'^') {
      if (Next == C) {
        Typer.Character(C);
        ++I;
      } else {
        Typer.Hold(C == U'@' ? XK_Alt_L : XK_Control_L);
      }
      continue;
    }
    if (C == U'{') {
      if (Next == U'{') {
        Typer.Character(C);
        ++I;
        continue;
      }
      const size_t Close = Text.find(U'}', I + 1);
      // A brace that is never closed is typed as it stands, and the text after it as usual.
      if (Close == std::u32string::npos) {
        Typer.Character(C);
        continue;
      }
      const std::string Name = UpperCaseText(CodePointsToUtf8(Text.substr(I + 1, Close - I - 1)));
      // Reading goes on after the closing brace. An inserted text is placed exactly there, so the
      // loop types it next under the same rules. An unknown name types nothing.
      I = Close;
      if (KeySym Sym = NamedKey(Name)) {
        Typer.Named(Sym);
      } else if (Name == "SHIFT") {
        // Shift is only tapped: it neither acts on the next key nor releases held modifiers.
        Typer.Tap(XK_Shift_L);
      } else if (const std::string Inserted = KeyNameText(Name, std::time(nullptr)); !Inserted.empty()) {
        const std::u32string More = Utf8ToCodePoints(Inserted);
        Text.insert(Close + 1, More);
      }
      continue;
    }
    Typer.Character(C);
  }
  if (Caps) Typer.Tap(XK_Caps_Lock);
  // Lets go of a modifier at the end of the text that no key followed, which would otherwise stay
  // down for the whole desktop.
  Typer.ReleaseHeld();
  XSync(*X, False);
}

bool Viewable(TXSession& X, Window W) {
  XWindowAttributes A;
  // A window is viewable only when all its ancestors are mapped too, so one inside an unmapped
  // frame fails.
  return XGetWindowAttributes(*X, W, &A) && X.Ok() && A.map_state == IsViewable;
}

// Minimised: the window manager keeps it unmapped in the iconic state.
bool Iconic(TXSession& X, Window W) {
  const auto State = LongsProperty(X, W, "WM_STATE", X.A("WM_STATE"));
  return !State.empty() && State[0] == IconicState;
}

// Raises the window and gives it the focus: through the window manager when
// one runs, else directly. A minimised window is shown again; a hidden one
// stays hidden and cannot take the focus.
bool BringToFront(TXSession& X, Window W) {
  const Window Root = DefaultRootWindow(*X);
  if (Iconic(X, W))
    XMapRaised(*X, W);
  else
    XRaiseWindow(*X, W);
  // A window manager announces itself by this property on the root window. The request goes to the
  // root with the event masks a window manager listens on.
  if (!LongsProperty(X, Root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) {
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = W;
    Event.xclient.message_type = X.A("_NET_ACTIVE_WINDOW");
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = 2;  // from a pager: the window manager obeys
    Event.xclient.data.l[1] = CurrentTime;
    XSendEvent(*X, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &Event);
  }
  // Forgets earlier errors, so that the result below speaks of the focus alone.
  X.Ok();
  // A window just mapped needs a moment before it can take the focus.
  for (int Try = 0; Try < 20 && !Viewable(X, W); ++Try) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The server refuses the focus for a window that is not viewable, so one still hidden after the
  // 200 ms of tries makes this return False.
  XSetInputFocus(*X, W, RevertToParent, CurrentTime);
  return X.Ok();
}

// Class and Window go in as patterns and come back as the found window's real texts. They stay
// unchanged when nothing is found, so the waits can search again with the same patterns.
HWND SearchTop(TXSession& X, std::string& Class, std::string& Window, int32_t ProcID) {
  TWinRec Rec{.ClassName = Class, .WindowName = Window, .ProcID = ProcID};
  if (!Enumerate(X, TopLevelWindows(X), Rec, true)) return 0;
  Class = Rec.ClassName;
  Window = Rec.WindowName;
  return Rec.Handle;
}

// A fresh record every time: the skip count counts from Num again.
HWND SearchChild(TXSession& X, HWND Parent, HWND ChildAfter, std::string& Class, std::string& Window, int32_t Num) {
  TWinRec Rec{.ClassName = Class, .WindowName = Window, .ChildAfter = ChildAfter, .Skip = Num};
  if (Parent && !Exists(X, Parent)) return 0;
  // Without a parent the search runs over the top-level windows, under their stricter rule in
  // Matches; with one it covers the direct children only.
  const bool TopLevel = Parent == 0;
  if (!Enumerate(X, TopLevel ? TopLevelWindows(X) : Children(X, Parent), Rec, TopLevel)) return 0;
  Class = Rec.ClassName;
  Window = Rec.WindowName;
  return Rec.Handle;
}

}  // namespace

// Gives the date, the time or the German weekday in local time, and an empty text for other names,
// which TypeKeys takes as nothing to insert.
std::string KeyNameText(const std::string& Name, long long UnixSeconds) {
  static const char* const kDays[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  const std::time_t Seconds = std::time_t(UnixSeconds);
  std::tm Local{};
  localtime_r(&Seconds, &Local);
  char Text[32];
  if (Name == "DATE") {
    std::strftime(Text, sizeof Text, "%d.%m.%Y", &Local);
    return Text;
  }
  if (Name == "TIME") {
    std::strftime(Text, sizeof Text, "%H:%M:%S", &Local);
    return Text;
  }
  // tm_wday counts from Sunday as 0, which is the order of the table.
  if (Name == "DAY") return kDays[Local.tm_wday];
  return {};
}

HWND SearchWindow(std::string& Class, std::string& Window, int32_t ProcID) {
  TXSession X;
  return X ? SearchTop(X, Class, Window, ProcID) : 0;
}

HWND SearchWindowEx(HWND Parent, HWND ChildAfter, std::string& Class, std::string& Window, int32_t Num) {
  TXSession X;
  return X ? SearchChild(X, Parent, ChildAfter, Class, Window, Num) : 0;
}

// The waits search on one connection per pass and end at once when the
// display goes away.
HWND WaitForWindow(std::string& Class, std::string& Window, uint32_t Timeout, int32_t ProcID) {
  const auto Start = TClock::now();
  for (;;) {
    {
      // The session ends before the pause, so the lock is free for other threads while this one
      // sleeps. At least one search is made, however short the time-out.
      TXSession X;
      if (!X) return 0;
      if (HWND Found = SearchTop(X, Class, Window, ProcID)) return Found;
    }
    Pause(Start, Timeout);
    if (Elapsed(Start, Timeout)) return 0;
  }
}

HWND WaitForWindowEx(HWND Parent, std::string& Class, std::string& Window, uint32_t Timeout, int32_t Num) {
  const auto Start = TClock::now();
  for (;;) {
    {
      TXSession X;
      if (!X) return 0;
      // Num is counted anew in each pass. A parent that does not exist finds nothing, and the wait
      // then runs on to its time-out.
      if (HWND Found = SearchChild(X, Parent, 0, Class, Window, Num)) return Found;
    }
    Pause(Start, Timeout);
    if (Elapsed(Start, Timeout)) return 0;
  }
}

bool WaitForWindowClose(HWND Window, uint32_t Timeout) {
  const auto Start = TClock::now();
  {
    TXSession X;
    if (!X) return false;
    // For a handle of 0 the foreground window is picked once, before the loop, so a later change
    // of focus does not change what is waited for. If there is none, the wait succeeds at once.
    if (!Window) Window = HWND(Foreground(X));
  }
  for (;;) {
    {
      TXSession X;
      if (!X) return false;
      if (!Exists(X, Window)) return true;
    }
    Pause(Start, Timeout);
    if (Elapsed(Start, Timeout)) return false;
  }
}

bool WaitForWindowCloseEx(const std::string& Class, const std::string& Window, uint32_t Timeout, int32_t ProcID) {
  // Copies, because the search writes the found texts back.
  std::string C = Class, W = Window;
  // A search without a display finds nothing, and that would pass for a closed window. The
  // temporary session ends with this condition, so SearchWindow can take the lock.
  if (!TXSession()) return false;
  const HWND Found = SearchWindow(C, W, ProcID);
  return Found ? WaitForWindowClose(Found, Timeout) : true;
}

bool WaitForWindowEnabled(HWND Window, uint32_t Timeout) {
  // The answer comes in on the connection that listens for it, so this session stays open for the
  // whole wait and other routines wait for its lock.
  TXSession X;
  if (!X || !Exists(X, Window)) return false;
  Atom* Protocols = nullptr;
  int Count = 0;
  bool Pings = false;
  const Atom Ping = X.A("_NET_WM_PING");
  if (XGetWMProtocols(*X, Window, &Protocols, &Count)) {
    for (int I = 0; I < Count; ++I) Pings |= Protocols[I] == Ping;
    XFree(Protocols);
  }
  // A window that does not offer the ping cannot be tested and counts as enabled.
  if (!Pings) return true;
  const ::Window Root = DefaultRootWindow(*X);
  // The answer is sent to the root window for its substructure listeners.
  XSelectInput(*X, Root, SubstructureNotifyMask);
  XEvent Event{};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = Window;
  Event.xclient.message_type = X.A("WM_PROTOCOLS");
  Event.xclient.format = 32;
  // The client sends the message back with the root as its window. The third value still holds the
  // client's id and tells its answer from those of other windows.
  Event.xclient.data.l[0] = long(Ping);
  Event.xclient.data.l[1] = CurrentTime;
  Event.xclient.data.l[2] = long(Window);
  XSendEvent(*X, Window, False, NoEventMask, &Event);
  XFlush(*X);
  const auto Start = TClock::now();
  // Elapsed takes 0 as endless, so a time-out of 0 is replaced by 1 ms and becomes a short check.
  while (!Elapsed(Start, Timeout ? Timeout : 1)) {
    while (XPending(*X)) {
      XEvent Reply;
      XNextEvent(*X, &Reply);
      if (Reply.type == ClientMessage && Reply.xclient.window == Root && Atom(Reply.xclient.data.l[0]) == Ping &&
          HWND(Reply.xclient.data.l[2]) == Window)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool WaitForWindowEnabledEx(const std::string& Class, const std::string& Window, uint32_t Timeout, int32_t ProcID) {
  std::string C = Class, W = Window;
  const HWND Found = SearchWindow(C, W, ProcID);
  // Unlike the wait for closing, no match gives False here.
  return Found && WaitForWindowEnabled(Found, Timeout);
}

// X and Y mean the corner of the frame; without Abs they are added to its present position.
void WindowMove(HWND Window, int32_t X, int32_t Y, bool Abs) {
  TXSession S;
  TOuter R;
  if (!S || !OuterRect(S, Window, R)) return;
  // With the default gravity the window manager puts the frame's corner where
  // the client asks to be; without one the border's corner goes there.
  XMoveWindow(*S, Window, Abs ? X : R.X + X, Abs ? Y : R.Y + Y);
  S.Ok();
}

bool WindowPos(HWND Window, int32_t& X, int32_t& Y) {
  TXSession S;
  TOuter R;
  if (!S || !OuterRect(S, Window, R)) return false;
  X = R.X;
  Y = R.Y;
  return true;
}

void WindowResize(HWND Window, int32_t X, int32_t Y, bool Abs) {
  TXSession S;
  TOuter R;
  if (!S || !OuterRect(S, Window, R)) return;
  // The caller's size includes the frame, while X wants the client's own: an outer width of 500
  // with 5 on each side and no border asks for 490. A size of 0 is an error in X, so at least 1 is
  // sent.
  const int Width = (Abs ? X : R.Width + X) - int(R.Left + R.Right) - 2 * R.Border;
  const int Height = (Abs ? Y : R.Height + Y) - int(R.Top + R.Bottom) - 2 * R.Border;
  XResizeWindow(*S, Window, unsigned(std::max(Width, 1)), unsigned(std::max(Height, 1)));
  S.Ok();
}

bool WindowSize(HWND Window, int32_t& X, int32_t& Y) {
  TXSession S;
  TOuter R;
  if (!S || !OuterRect(S, Window, R)) return false;
  X = R.Width;
  Y = R.Height;
  return true;
}

HWND GetForegroundWindow() {
  TXSession X;
  return X ? HWND(Foreground(X)) : 0;
}

void SendKeys(const std::string& Keys, int32_t Wait) {
  HWND Target = 0;
  {
    TXSession X;
    if (!X) return;
    int Event = 0, Error = 0, Major = 0, Minor = 0;
    // Without the XTest extension no key can be simulated, and nothing is typed.
    if (!XTestQueryExtension(*X, &Event, &Error, &Major, &Minor)) return;
    Target = HWND(Foreground(X));
    if (!Target || !Viewable(X, Target)) return;
  }
  // X has no disabled windows; one that offers the ping must answer it.
  if (Wait >= 1 && !WaitForWindowEnabled(Target, uint32_t(Wait))) return;
  // A new session, because the wait above needs the lock for its own. The keys go to whatever
  // holds the focus by now; Target is not addressed again.
  TXSession X;
  if (X) TypeKeys(X, Keys);
}

// Returns 0 when the keys were handed to SendKeys, 1 without a display or window, and 2 when the
// window could not get the focus. A Window of 0 types into the foreground window.
int32_t SendKeysWin(HWND Window, const std::string& Keys, int32_t Wait, bool Back) {
  HWND Previous = 0;
  {
    TXSession X;
    if (!X) return 1;
    if (Back) Previous = HWND(Foreground(X));
    if (Window) {
      if (!Exists(X, Window)) return 1;
      if (Foreground(X) != Window && !BringToFront(X, Window)) return 2;
    }
  }
  // SendKeys reports nothing back, so the result is 0 even when it gave up on the wait.
  SendKeys(Keys, Wait);
  // The focus goes back only if it was moved, and only to a window that still exists.
  if (Back && Window && Previous && Previous != Window) {
    TXSession X;
    if (X && Exists(X, Previous)) BringToFront(X, Previous);
  }
  return 0;
}

int32_t SendKeysNamedWin(const std::string& Window, const std::string& Keys, int32_t Wait, bool Back) {
  std::string Class, Title = Window;
  // The empty class accepts any window, so the title pattern alone decides.
  const HWND Found = SearchWindow(Class, Title, 0);
  return Found ? SendKeysWin(Found, Keys, Wait, Back) : 1;
}

}  // namespace vindral

namespace vindral {

namespace {

bool NetState(TXSession& X, Window W, const char* AName) {
  const Atom A = X.A(AName);
  for (long S : LongsProperty(X, W, "_NET_WM_STATE", XA_ATOM))
    if (Atom(S) == A) return true;
  return false;
}

// A _NET_WM_STATE change through the window manager (0 remove, 1 add).
void ChangeNetState(TXSession& X, Window W, long AAction, const char* AFirst, const char* ASecond) {
  XEvent Event{};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = W;
  Event.xclient.message_type = X.A("_NET_WM_STATE");
  Event.xclient.format = 32;
  Event.xclient.data.l[0] = AAction;
  Event.xclient.data.l[1] = long(X.A(AFirst));
  // A second state travels in the same message, so both directions of maximising change together.
  Event.xclient.data.l[2] = ASecond ? long(X.A(ASecond)) : 0;
  Event.xclient.data.l[3] = 2;
  // The state is the window manager's to change; without one running the message has no effect.
  XSendEvent(*X, DefaultRootWindow(*X), False, SubstructureRedirectMask | SubstructureNotifyMask, &Event);
}

}  // namespace

std::vector<HWND> TopLevelWindowList() {
  TXSession X;
  if (!X) return {};
  std::vector<HWND> Out;
  for (Window W : TopLevelWindows(X)) Out.push_back(HWND(W));
  return Out;
}

bool GetWindowInfo(HWND Window, TWindowInfo& Info) {
  TXSession X;
  if (!X || !Exists(X, Window)) return false;
  // Starts from an empty record, so texts the window does not have are not left over from an
  // earlier call.
  Info = TWindowInfo();
  ClassName(X, Window, Info.ClassName);
  Info.Title = Title(X, Window);
  ProcessId(X, Window, Info.ProcessId);
  Info.Visible = Viewable(X, Window);
  Info.Iconic = Iconic(X, Window) || NetState(X, Window, "_NET_WM_STATE_HIDDEN");
  // Maximised in one direction alone does not count.
  Info.Zoomed =
      NetState(X, Window, "_NET_WM_STATE_MAXIMIZED_VERT") && NetState(X, Window, "_NET_WM_STATE_MAXIMIZED_HORZ");
  return true;
}

bool IsWindowHandle(HWND Window) {
  TXSession X;
  return X && Exists(X, Window);
}

bool SetWindowTitle(HWND Window, const std::string& Text) {
  TXSession X;
  if (!X || !Exists(X, Window)) return false;
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Text.data());
  // Both title properties are written, since Title reads the first and older programs know only
  // the second.
  XChangeProperty(*X, Window, X.A("_NET_WM_NAME"), X.A("UTF8_STRING"), 8, PropModeReplace, Bytes, int(Text.size()));
  XChangeProperty(*X, Window, XA_WM_NAME, X.A("UTF8_STRING"), 8, PropModeReplace, Bytes, int(Text.size()));
  return X.Ok();
}

bool ShowWindowCmd(HWND Window, int32_t CmdShow) {
  TXSession X;
  if (!X || !Exists(X, Window)) return false;
  // Taken before the change, because the result tells whether the window was visible earlier, not
  // whether the command worked.
  const bool WasVisible = Viewable(X, Window);
  switch (CmdShow) {
    case 0:  // SW_HIDE
      // Besides unmapping, this tells the window manager to stop managing the window, which a
      // plain unmap does not do for one that is already iconic.
      XWithdrawWindow(*X, Window, DefaultScreen(*X));
      break;
    case 2:  // SW_SHOWMINIMIZED
    case 6:  // SW_MINIMIZE
    case 7:  // SW_SHOWMINNOACTIVE
      XIconifyWindow(*X, Window, DefaultScreen(*X));
      break;
    case 3:  // SW_MAXIMIZE
      // The window is mapped before the state is changed, because the window manager acts on such
      // requests for windows it manages.
      XMapRaised(*X, Window);
      ChangeNetState(X, Window, 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      break;
    case 1:  // SW_SHOWNORMAL
    case 9:  // SW_RESTORE
      XMapRaised(*X, Window);
      ChangeNetState(X, Window, 0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      break;
    default:  // the other SW_SHOW codes
      XMapWindow(*X, Window);
      break;
  }
  X.Ok();
  return WasVisible;
}

bool FlashWindowCaption(HWND Window, bool Invert) {
  TXSession X;
  if (!X || !Exists(X, Window)) return false;
  // Read before the request; the result is whether the window was the active one, not whether it
  // now asks for attention.
  const bool WasActive = TopLevelOf(X, Foreground(X)) == Window;
  ChangeNetState(X, Window, Invert ? 1 : 0, "_NET_WM_STATE_DEMANDS_ATTENTION", nullptr);
  X.Ok();
  return WasActive;
}

}  // namespace vindral
