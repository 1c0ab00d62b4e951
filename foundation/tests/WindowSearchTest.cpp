/*
 * Drives the window search, wait, move and key typing functions against real X windows on a
 * private Xvfb server. A test first starts the display, then opens TestWindow objects on it, calls
 * the function and compares the outcome with what the window received or what xprop and xwininfo
 * report. The order matters, because XOpenDisplay(nullptr) takes the server from the environment.
 * Tests skip when the server or a needed tool is not there. Waits are checked with short real
 * delays and helper threads, so the times in them depend on each other.
 */
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "foundation/system/WindowSearch.h"
#include "platform/testing/PrivateDisplay.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::RunProcess;
using vindral::testing::ToolPath;
using vindral::testing::TPrivateDisplay;
using Clock = std::chrono::steady_clock;

namespace {

// A top-level window with its own server connection, so its event queue holds only what this
// client asked for. Closing the connection destroys the window and its children. If no connection
// was made, X stays null and W stays 0; the constructor cannot end the test, so a test has to
// check X before it uses the window.
struct TestWindow {
  Display* X = nullptr;
  Window W = 0;
  TestWindow(const char* Class, const char* Title, int Left, int Top) {
    // A loaded server may refuse a connection for a moment.
    for (int Try = 0; Try < 20 && !(X = XOpenDisplay(nullptr)); ++Try)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!X) {
      ADD_FAILURE() << vindral::testing::ReadFileBytes(vindral::testing::TestFolder() / "xvfb.log");
      return;
    }
    W = XCreateSimpleWindow(X, DefaultRootWindow(X), Left, Top, 200, 150, 0, 0, 0xFFFFFF);
    // XClassHint has non-const members, but XSetClassHint only reads them.
    XClassHint Hint{const_cast<char*>("vindraltest"), const_cast<char*>(Class)};
    XSetClassHint(X, W, &Hint);
    XChangeProperty(X, W, XInternAtom(X, "_NET_WM_NAME", False), XInternAtom(X, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(Title), int(strlen(Title)));
    // Xlib expects format 32 data as an array of long, even where long has 64 bits; an int here
    // would make it read past the variable.
    const long Pid = getpid();
    XChangeProperty(X, W, XInternAtom(X, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&Pid), 1);
    // Selected before mapping, otherwise MapNotify would not be delivered and the loop below would
    // wait forever.
    XSelectInput(X, W, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(X, W);
    for (XEvent E;;) {
      XNextEvent(X, &E);
      if (E.type == MapNotify) break;
    }
  }
  ~TestWindow() {
    if (X) XCloseDisplay(X);
  }
  // A new child lies on top of its siblings, so the order of calls sets the search order. The name
  // goes into WM_NAME only, without _NET_WM_NAME, and XSync makes the child exist before another
  // connection looks for it.
  Window Child(const char* Name) {
    Window C = XCreateSimpleWindow(X, W, 0, 0, 10, 10, 0, 0, 0);
    XStoreName(X, C, Name);
    XMapWindow(X, C);
    XSync(X, False);
    return C;
  }
  // The server refuses the focus to a window that is not viewable; the constructor has already
  // waited for the mapping.
  void Focus() {
    XSetInputFocus(X, W, RevertToParent, CurrentTime);
    XSync(X, False);
  }
  // The keys that arrived: each press as its key symbol, with "Ctrl+" when
  // Control was down.
  std::vector<std::string> TypedKeys() {
    XSync(X, False);
    std::vector<std::string> Keys;
    // Ends after five empty looks 20 ms apart, 100 ms in all, which gives late keys time to
    // arrive. An event does not reset the count. The call empties the queue, so the next one
    // reports only newer keys.
    for (int Quiet = 0; Quiet < 5;) {
      if (!XPending(X)) {
        ++Quiet;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      XEvent E;
      XNextEvent(X, &E);
      if (E.type != KeyPress) continue;
      char Text[16];
      KeySym Sym = NoSymbol;
      XLookupString(&E.xkey, Text, sizeof Text, &Sym, nullptr);
      // XKeysymToString returns null for NoSymbol, and a std::string must not be built from null.
      const std::string Name = Sym == NoSymbol ? "?" : XKeysymToString(Sym);
      // Presses of the modifier keys themselves are left out; Control and Alt show up as a prefix
      // of the key they act on. The search for "Shift" also catches ISO_Level3_Shift, the symbol
      // of AltGr.
      if (Name.find("Shift") != std::string::npos || Name.find("Control") != std::string::npos ||
          Name.find("Alt") != std::string::npos || Name == "Caps_Lock")
        continue;
      Keys.push_back(std::string(E.xkey.state & ControlMask ? "Ctrl+" : "") + (E.xkey.state & Mod1Mask ? "Alt+" : "") +
                     Name);
    }
    return Keys;
  }
};

std::string Hex(Window W) {
  char Text[32];
  snprintf(Text, sizeof Text, "0x%lx", W);
  return Text;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and
// because the display must live until the end of the test.
#define VINDRAL_REQUIRE_DISPLAY(Private) \
  TPrivateDisplay Private;               \
  if (Private.Name().empty()) GTEST_SKIP() << "Xvfb cannot be started";

}  // namespace

// Results for a missing display: 0 for a window, false for a wait or query, 1 for typing. Even
// waiting for window 0 to close fails instead of counting as closed.
TEST(WindowSearch, WithoutDisplayEverythingFails) {
  unsetenv("DISPLAY");
  std::string Class, Title;
  int32_t X = 7, Y = 7;
  EXPECT_EQ(SearchWindow(Class, Title, 0), 0u);
  EXPECT_EQ(SearchWindowEx(0, 0, Class, Title, 0), 0u);
  EXPECT_EQ(WaitForWindow(Class, Title, 100, 0), 0u);
  EXPECT_FALSE(WaitForWindowClose(0, 100));
  EXPECT_FALSE(WaitForWindowEnabled(1, 100));
  EXPECT_FALSE(WindowPos(1, X, Y));
  EXPECT_FALSE(WindowSize(1, X, Y));
  EXPECT_EQ(SendKeysWin(1, "a", 0, false), 1);
  EXPECT_EQ(SendKeysNamedWin("*", "a", 0, false), 1);
  EXPECT_EQ(GetForegroundWindow(), 0u);
}

TEST(WindowSearch, FindsWindowByPatternsThenMovesAndSizesIt) {
  VINDRAL_REQUIRE_DISPLAY(Private);
  VINDRAL_REQUIRE_TOOL("xprop");
  VINDRAL_REQUIRE_TOOL("xwininfo");
  TestWindow Other("OtherClass", "Anderes Fenster", 10, 10);
  TestWindow Win("VindralTestClass", "Mein Bild-Editor", 100, 80);
  ASSERT_TRUE(Win.X);

  // Checks the test window through an outside tool first, so that a failed search below points to
  // the search.
  const auto Props = RunProcess({ToolPath("xprop"), "-id", Hex(Win.W), "WM_CLASS", "_NET_WM_NAME", "_NET_WM_PID"});
  EXPECT_NE(Props.Output.find("WM_CLASS(STRING) = \"vindraltest\", \"VindralTestClass\""), std::string::npos);
  EXPECT_NE(Props.Output.find("_NET_WM_NAME(UTF8_STRING) = \"Mein Bild-Editor\""), std::string::npos);
  EXPECT_NE(Props.Output.find("_NET_WM_PID(CARDINAL) = " + std::to_string(getpid())), std::string::npos);

  struct {
    std::string Class, Title;
    int32_t Pid;
    Window Expected;
  } Cases[] = {
      {"vindral*CLASS", "*editor", 0, Win.W},
      {"", "*EDITOR", getpid(), Win.W},
      {"OtherClass", "", 0, Other.W},
      {"VindralTestClass", "", getpid() + 1, 0},
      {"", "", 0, Win.W},  // the topmost window
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Class + " / " + C.Title);
    // Class and Title go in as patterns and come back as the texts of the window found, so each
    // case works on copies. Patterns ignore case, and an empty one accepts every window.
    std::string Class = C.Class, Title = C.Title;
    EXPECT_EQ(SearchWindow(Class, Title, C.Pid), C.Expected);
    if (C.Expected == Win.W) {
      EXPECT_EQ(Class, "VindralTestClass");
      EXPECT_EQ(Title, "Mein Bild-Editor");
    }
  }

  const HWND Found = Win.W;
  int32_t X = 0, Y = 0;
  ASSERT_TRUE(WindowPos(Found, X, Y));
  EXPECT_EQ(X, 100);
  EXPECT_EQ(Y, 80);
  // True sets the position, false adds to it: (150, 120) plus (10, -20) gives (160, 100). Sizes
  // work alike: 300 x 200 plus 20 x 10 gives 320 x 210.
  WindowMove(Found, 150, 120, true);
  WindowMove(Found, 10, -20, false);
  WindowResize(Found, 300, 200, true);
  WindowResize(Found, 20, 10, false);
  const auto Info = RunProcess({ToolPath("xwininfo"), "-id", Hex(Win.W)});
  EXPECT_NE(Info.Output.find("Absolute upper-left X:  160"), std::string::npos) << Info.Output;
  EXPECT_NE(Info.Output.find("Absolute upper-left Y:  100"), std::string::npos) << Info.Output;
  EXPECT_NE(Info.Output.find("Width: 320"), std::string::npos) << Info.Output;
  EXPECT_NE(Info.Output.find("Height: 210"), std::string::npos) << Info.Output;
  ASSERT_TRUE(WindowSize(Found, X, Y));
  EXPECT_EQ(X, 320);
  EXPECT_EQ(Y, 210);
  EXPECT_FALSE(WindowPos(0x7ffffff, X, Y));
}

TEST(WindowSearch, ChildrenSkipAndWaits) {
  VINDRAL_REQUIRE_DISPLAY(Private);
  TestWindow Win("VindralTestClass", "Eltern", 100, 80);
  ASSERT_TRUE(Win.X);
  const Window First = Win.Child("Kind");
  Win.Child("Anderes");
  const Window Second = Win.Child("Kind");
  std::string Class, Title = "kind";
  const HWND Top = SearchWindowEx(HWND(Win.W), 0, Class, Title, 0);
  // The search has replaced the pattern with the title it found, so it is set again before each
  // call.
  Title = "kind";
  // From the top the children are Second, "Anderes" and First. Skipping one match passes over
  // Second and gives First.
  const HWND Next = SearchWindowEx(HWND(Win.W), 0, Class, Title, 1);
  EXPECT_EQ(Top, Second);  // the topmost child first
  EXPECT_EQ(Next, First);
  Title = "kind";
  // The search goes on below the given child, so Second itself is not found again.
  EXPECT_EQ(SearchWindowEx(HWND(Win.W), HWND(Second), Class, Title, 0), First);
  Title = "kind";
  EXPECT_EQ(WaitForWindowEx(HWND(Win.W), Class, Title, 200, 1), First);

  // The matches show up over several passes, the later one below the
  // earlier; every pass skips one again, so the wait ends with the later one
  // once both are there.
  std::atomic<Window> Lower{0};
  std::thread Children([&Lower, Parent = Win.W] {
    // The thread opens its own connection, since Xlib does not allow sharing one between threads
    // without XInitThreads.
    Display* X = XOpenDisplay(nullptr);
    if (!X) return;
    for (int I = 0; I < 2; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
      const Window C = XCreateSimpleWindow(X, Parent, 0, 0, 10, 10, 0, 0, 0);
      XStoreName(X, C, "spaet");
      XMapWindow(X, C);
      XLowerWindow(X, C);
      XSync(X, False);
      if (I == 1) Lower = C;
    }
    // Closing the connection destroys both children, so it stays open until the wait has had time
    // to see them.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    XCloseDisplay(X);
  });
  Title = "SPAET";
  const HWND Skipped = WaitForWindowEx(HWND(Win.W), Class, Title, 3000, 1);
  Children.join();
  EXPECT_NE(Skipped, 0u);
  EXPECT_EQ(Skipped, Lower.load());

  std::string NoClass = "KeinSolches*", NoTitle;
  const auto Start = Clock::now();
  EXPECT_EQ(WaitForWindow(NoClass, NoTitle, 200, 0), 0u);
  const auto Waited = Clock::now() - Start;
  // The wait must use up its time, but may run over by no more than 50 ms.
  EXPECT_GE(Waited, std::chrono::milliseconds(200));
  EXPECT_LE(Waited, std::chrono::milliseconds(250));

  // A window that appears later is found; one that goes is waited for.
  std::thread Later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    TestWindow Late("SpaetesFenster", "spaet", 0, 0);
    // The window lives for 300 ms after it is mapped; then Late goes out of scope and its
    // connection closes, which is what WaitForWindowClose waits for.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  std::string LateClass = "Spaetes*", LateTitle;
  const HWND Late = WaitForWindow(LateClass, LateTitle, 3000, 0);
  EXPECT_NE(Late, 0u);
  EXPECT_TRUE(WaitForWindowClose(Late, 3000));
  Later.join();
  // The window is gone by now, and a pattern without a match counts as closed.
  EXPECT_TRUE(WaitForWindowCloseEx("Spaetes*", "", 100, 0));
  EXPECT_TRUE(WaitForWindowEnabled(HWND(Win.W), 100));  // offers no ping: it answers while it exists
}

TEST(WindowSearch, TypesKeysIntoTheForegroundWindow) {
  VINDRAL_REQUIRE_DISPLAY(Private);
  TestWindow Win("VindralTestClass", "Tippen", 100, 80);
  ASSERT_TRUE(Win.X);
  Win.Focus();
  EXPECT_EQ(GetForegroundWindow(), Win.W);
  // "@@" types one @, "^" puts Control on the next key, and a brace that is not closed is typed as
  // it stands.
  SendKeys("a@@b^c{ENTER}{x", 0);
  EXPECT_EQ(Win.TypedKeys(), (std::vector<std::string>{"a", "at", "b", "Ctrl+c", "Return", "braceleft", "x"}));
  // Doubling also works for "{" and "^". Key names ignore case, an unknown name types nothing, and
  // {SHIFT} does not carry over to the y.
  SendKeys("{{^^{f5}{unbekannt}@x{SHIFT}y", 0);
  EXPECT_EQ(Win.TypedKeys(), (std::vector<std::string>{"braceleft", "asciicircum", "F5", "Alt+x", "y"}));
  // 1 means that there is no such window; nothing may reach the focused one instead.
  EXPECT_EQ(SendKeysWin(0x7ffffff, "a", 0, false), 1);
  EXPECT_TRUE(Win.TypedKeys().empty());
  EXPECT_EQ(SendKeysNamedWin("tipp*", "z", 0, true), 0);
  EXPECT_EQ(Win.TypedKeys(), (std::vector<std::string>{"z"}));

  // {DAY} and {DATE} insert their texts, which are typed next.
  std::vector<std::string> Expected;
  // Letters and digits are their own key symbol names; only the dot of the date needs translating.
  for (char C : KeyNameText("DAY", std::time(nullptr)) + KeyNameText("DATE", std::time(nullptr)))
    Expected.push_back(C == '.' ? "period" : std::string(1, C));
  SendKeys("{day}{DATE}", 0);
  EXPECT_EQ(Win.TypedKeys(), Expected);

  // With Back the window that had the focus gets it again afterwards.
  TestWindow Other("VindralTestClass", "Anderes", 400, 80);
  ASSERT_TRUE(Other.X);
  Win.Focus();
  EXPECT_EQ(SendKeysWin(HWND(Other.W), "q", 0, true), 0);
  EXPECT_EQ(Other.TypedKeys(), (std::vector<std::string>{"q"}));
  EXPECT_TRUE(Win.TypedKeys().empty());
  EXPECT_EQ(GetForegroundWindow(), Win.W);

  // A minimised window is shown again and typed into; a hidden one is left
  // hidden, and nothing is typed.
  struct {
    long State;
    int32_t Result;
    bool Shown;
  } Cases[] = {{IconicState, 0, true}, {WithdrawnState, 2, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.State);
    Win.Focus();
    // Created on Win's connection, so Win.TypedKeys() also reports the keys this window gets. It
    // is never mapped here; only SendKeysWin may show it.
    const Window Hidden = XCreateSimpleWindow(Win.X, DefaultRootWindow(Win.X), 0, 0, 50, 50, 0, 0, 0);
    XSelectInput(Win.X, Hidden, KeyPressMask);
    if (C.State != WithdrawnState) {
      // WM_STATE is normally written by a window manager; the test sets it to make the window
      // count as minimised. The withdrawn case has no such property.
      const Atom WmState = XInternAtom(Win.X, "WM_STATE", False);
      const long Data[2] = {C.State, None};
      XChangeProperty(Win.X, Hidden, WmState, WmState, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(Data), 2);
    }
    XSync(Win.X, False);
    EXPECT_EQ(SendKeysWin(HWND(Hidden), "w", 0, false), C.Result);
    XWindowAttributes Attributes;
    XGetWindowAttributes(Win.X, Hidden, &Attributes);
    EXPECT_EQ(Attributes.map_state == IsViewable, C.Shown);
    EXPECT_EQ(Win.TypedKeys(), (C.Shown ? std::vector<std::string>{"w"} : std::vector<std::string>{}));
    XDestroyWindow(Win.X, Hidden);
  }
}

TEST(WindowSearch, TypesAltGrCharactersOfTheGermanLayout) {
  VINDRAL_REQUIRE_DISPLAY(Private);
  VINDRAL_REQUIRE_TOOL("setxkbmap");
  // The server gives a new layout to the keyboard that typed last; before
  // any key it would not reach the keys XTest types.
  if (Display* X = XOpenDisplay(nullptr)) {
    const KeyCode Shift = XKeysymToKeycode(X, XK_Shift_L);
    XTestFakeKeyEvent(X, Shift, True, CurrentTime);
    XTestFakeKeyEvent(X, Shift, False, CurrentTime);
    XCloseDisplay(X);
  }
  const auto Layout = RunProcess({ToolPath("setxkbmap"), "-display", Private.Name(), "de"});
  if (Layout.ExitCode != 0) GTEST_SKIP() << "setxkbmap de failed: " << Layout.Errors;
  // Opened only after the layout change, because Xlib caches the keyboard map for each connection.
  TestWindow Win("VindralTestClass", "Deutsch", 100, 80);
  ASSERT_TRUE(Win.X);
  Win.Focus();
  // Some X servers keep the layout they started with.
  bool German = false;
  int MinCode = 0, MaxCode = 0;
  XDisplayKeycodes(Win.X, &MinCode, &MaxCode);
  // EuroSign on one of the first four levels is taken as proof of the new layout.
  for (int Code = MinCode; Code <= MaxCode; ++Code)
    for (int Level = 0; Level < 4; ++Level) German |= XkbKeycodeToKeysym(Win.X, KeyCode(Code), 0, Level) == XK_EuroSign;
  if (!German) GTEST_SKIP() << "the X server did not take the German layout";
  // On the German layout @, €, {, \, ~ and | need AltGr, ü has a key of its own, and z sits where
  // the US layout has y. No "Alt+" may appear, as AltGr is not Mod1.
  SendKeys("@@€{{ü\\~z|", 0);
  EXPECT_EQ(Win.TypedKeys(), (std::vector<std::string>{"at", "EuroSign", "braceleft", "udiaeresis", "backslash",
                                                       "asciitilde", "z", "bar"}));
}

TEST(WindowSearch, DateTimeAndDayTexts) {
  // 2026-12-14 is a Monday, 2026-12-20 a Sunday (12:00 UTC, so the local day is the same).
  setenv("TZ", "UTC", 1);
  // Makes the C library take over the changed TZ.
  tzset();
  EXPECT_EQ(KeyNameText("DAY", 1797249600), "Montag");
  EXPECT_EQ(KeyNameText("DAY", 1797768000), "Sonntag");
  EXPECT_EQ(KeyNameText("DATE", 1797249600), "14.12.2026");
  // 3723 seconds are 1 h 2 min 3 s after noon. ENTER below is a key and has no text, so its result
  // is empty.
  EXPECT_EQ(KeyNameText("TIME", 1797249600 + 3723), "13:02:03");
  EXPECT_EQ(KeyNameText("ENTER", 0), "");
}

TEST(WindowSearch, WindowsThatOfferThePingMustAnswerIt) {
  VINDRAL_REQUIRE_DISPLAY(Private);
  TestWindow Win("VindralTestClass", "Ping", 100, 80);
  ASSERT_TRUE(Win.X);
  Atom Ping = XInternAtom(Win.X, "_NET_WM_PING", False);
  // Announces the ping in WM_PROTOCOLS. From then on the existence of the window is not enough: it
  // counts as enabled only once it replies.
  XSetWMProtocols(Win.X, Win.W, &Ping, 1);
  XSync(Win.X, False);

  const auto Start = Clock::now();
  EXPECT_FALSE(WaitForWindowEnabled(HWND(Win.W), 150));  // nobody answers
  EXPECT_GE(Clock::now() - Start, std::chrono::milliseconds(150));

  // Answers every ping as a client's event loop does: back to the root window.
  std::atomic<bool> Done{false};
  std::thread Answer([&] {
    // While this thread runs, only it may use Win.X. The time limit ends it even if Done is never
    // set, and XPending is asked first because XNextEvent would block and miss Done.
    for (const auto Until = Clock::now() + std::chrono::seconds(5); !Done && Clock::now() < Until;) {
      if (!XPending(Win.X)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XEvent E;
      XNextEvent(Win.X, &E);
      if (E.type == ClientMessage && Atom(E.xclient.data.l[0]) == Ping) {
        // The reply is the same message with only the window changed to the root; the data words
        // must go back untouched so that the sender can recognise its ping.
        E.xclient.window = DefaultRootWindow(Win.X);
        XSendEvent(Win.X, E.xclient.window, False, SubstructureNotifyMask | SubstructureRedirectMask, &E);
        XFlush(Win.X);
      }
    }
  });
  EXPECT_TRUE(WaitForWindowEnabled(HWND(Win.W), 3000));
  Done = true;
  Answer.join();
  EXPECT_FALSE(WaitForWindowEnabled(0x7ffffff, 100));
}

TEST(WindowSearch, CapsLockIsOffWhileTypingAndOnAgainAfter) {
  VINDRAL_REQUIRE_DISPLAY(Private);
  TestWindow Win("VindralTestClass", "Gross", 100, 80);
  ASSERT_TRUE(Win.X);
  Win.Focus();
  const KeyCode Caps = XKeysymToKeycode(Win.X, XK_Caps_Lock);
  // One press and release switches the lock on, and it stays on after the key is up.
  XTestFakeKeyEvent(Win.X, Caps, True, CurrentTime);
  XTestFakeKeyEvent(Win.X, Caps, False, CurrentTime);
  XSync(Win.X, False);
  auto CapsOn = [&] {
    XkbStateRec State;
    XkbGetState(Win.X, XkbUseCoreKbd, &State);
    return (State.locked_mods & LockMask) != 0;
  };
  ASSERT_TRUE(CapsOn());
  Win.TypedKeys();
  SendKeys("aB", 0);
  // With the lock still on, the letters would arrive as "A" and "b".
  EXPECT_EQ(Win.TypedKeys(), (std::vector<std::string>{"a", "B"}));
  EXPECT_TRUE(CapsOn());
}
