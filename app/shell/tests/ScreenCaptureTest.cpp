// Screen capture on an X server of the test's own (Xvfb): the whole screen
// against ImageMagick's import, the active window, the window under a
// point, the triggers, and the command making a snapshot document.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "PrivateDisplay.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/MainCommands.h"
#include "app/shell/ScreenCapture.h"
#include "imaging/model/PxBitmap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef None
#undef Bool
#undef Status

namespace vindral {
namespace {

using namespace ::vindral::testing;
namespace fs = std::filesystem;

// Takes pictures of an X server started for the test, checks their pixels, and drives triggers and
// the overlay with faked input. Connect tries 40 times, 50 ms apart, so a fresh server has about
// two seconds to accept a connection; after that it returns null. The first fixture starts the
// server, connects and maps three windows whose places and colours give the expected values of the
// window test. Faked input goes through the test's own connection and needs an XSync to reach the
// server. The overlay tests use the display already running and schedule input by timers.
Display* Connect() {
  Display* X = nullptr;
  for (int Try = 0; Try < 40 && !(X = XOpenDisplay(nullptr)); ++Try)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return X;
}

fs::path SavePng(TPxBitmap& B, const std::string& Name) {
  QImage I(B.Width(), B.Height(), QImage::Format_RGB888);
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      const TRGB P = B.GetRGB(X, Y);
      I.setPixel(X, Y, qRgb(P.r, P.g, P.b));
    }
  const fs::path P = TestFolder() / Name;
  EXPECT_TRUE(I.save(QString::fromStdString(P.string())));
  return P;
}

// compare prints the metric to its error output, so that text is the result: "0" for equal
// pictures, while a message about a failure does not match "0" either.
std::string AbsoluteError(const fs::path& A, const fs::path& B) {
  return RunProcess({ToolPath("compare"), "-metric", "AE", A.string(), B.string(), "null:"}).Errors;
}

class ScreenCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp passes over the test body but still runs TearDown, which is why X can be
    // null there.
    if (ToolPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    // Small, so that the captures stay quick.
    Server = std::make_unique<TPrivateDisplay>("320x200x24");
    if (Server->Name().empty()) GTEST_SKIP() << "Xvfb cannot be started";
    X = Connect();
    ASSERT_NE(X, nullptr);
    const Window Root = DefaultRootWindow(X);
    // A frame with a control inside, and a second window partly over it.
    Frame = XCreateSimpleWindow(X, Root, 40, 30, 120, 80, 2, 0x000000, 0xFF0000);
    Control = XCreateSimpleWindow(X, Frame, 10, 10, 30, 20, 0, 0, 0x00FF00);
    Other = XCreateSimpleWindow(X, Root, 140, 90, 100, 60, 0, 0, 0x0000FF);
    XMapWindow(X, Control);
    XMapWindow(X, Frame);
    XMapWindow(X, Other);
    // The fixture starts no window manager that would set this property, so the test itself names
    // the frame as the active window. Format 32 takes its data as long values, the size in which
    // Xlib stores a Window.
    XChangeProperty(X, Root, XInternAtom(X, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&Frame), 1);
    XSync(X, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  void TearDown() override {
    // The connection is closed before its server goes, as Xlib by default ends the program when it
    // uses a broken connection.
    if (X) XCloseDisplay(X);
    Server.reset();
  }
  std::unique_ptr<TPrivateDisplay> Server;
  Display* X = nullptr;
  Window Frame = 0, Control = 0, Other = 0;
};

TEST_F(ScreenCapture, TheWholeScreenEqualsImport) {
  VINDRAL_REQUIRE_TOOL("import");
  VINDRAL_REQUIRE_TOOL("compare");
  ASSERT_TRUE(CaptureAvailable());
  TPxBitmap Shot;
  ASSERT_TRUE(CaptureByMode(cmDesktop, Shot));
  EXPECT_EQ(Shot.Width(), 320);
  EXPECT_EQ(Shot.Height(), 200);
  const fs::path Ours = SavePng(Shot, "ours.png");
  const fs::path Theirs = TestFolder() / "import.png";
  const ProcessResult R =
      RunProcess({ToolPath("import"), "-display", Server->Name(), "-window", "root", "-depth", "8", Theirs.string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  EXPECT_EQ(AbsoluteError(Ours, Theirs), "0");

  // A part of the screen is the same part of import's picture.
  TPxBitmap Part;
  ASSERT_TRUE(CaptureRootArea(Part, QRect(300, 190, 50, 50)));  // cut at the screen's edge
  // From (300, 190) there are 320 - 300 = 20 columns and 200 - 190 = 10 rows left of the 50 by 50
  // asked for.
  EXPECT_EQ(Part.Width(), 20);
  EXPECT_EQ(Part.Height(), 10);
  const fs::path Cut = TestFolder() / "cut.png";
  // +repage drops the offset that the crop keeps, so that compare sees a plain 20 by 10 picture.
  ASSERT_EQ(
      RunProcess({ToolPath("convert"), Theirs.string(), "-crop", "20x10+300+190", "+repage", Cut.string()}).ExitCode,
      0);
  EXPECT_EQ(AbsoluteError(SavePng(Part, "part.png"), Cut), "0");
  EXPECT_FALSE(CaptureRootArea(Part, QRect(400, 300, 10, 10)));
}

TEST_F(ScreenCapture, ActiveWindowAndTheWindowUnderAPoint) {
  EXPECT_EQ(ActiveWindowRect(), QRect(40, 30, 124, 84));  // the border comes with it
  TPxBitmap Shot;
  ASSERT_TRUE(CaptureByMode(cmActiveWindow, Shot));
  EXPECT_EQ(Shot.Width(), 124);
  EXPECT_EQ(Shot.GetRGB(0, 0).r, 0);  // border
  EXPECT_EQ(Shot.GetRGB(5, 5).r, 255);
  // In the shot the control starts at 2 + 10 = 12 and is 30 by 20, so (20, 20) falls on it and (5,
  // 5) on the bare frame.
  EXPECT_EQ(Shot.GetRGB(20, 20).g, 255);  // the control

  // (150, 100) lies in both the frame and the window over it, and the upper one wins; (5, 5) hits
  // none of the three and gives the whole screen.
  struct Case {
    int X, Y;
    QRect Expected;
  } Cases[] = {
      {45, 35, QRect(40, 30, 124, 84)},
      {55, 45, QRect(52, 42, 30, 20)},
      {150, 100, QRect(140, 90, 100, 60)},
      {5, 5, QRect(0, 0, 320, 200)},
  };
  for (const Case& C : Cases) EXPECT_EQ(WindowRectAt(C.X, C.Y), C.Expected) << C.X << "," << C.Y;
  // With the upper window left out, the same point belongs to the frame below.
  EXPECT_EQ(WindowRectAt(150, 100, Other), QRect(40, 30, 124, 84));
}

TEST_F(ScreenCapture, TriggersWaitForTheirKeyButtonOrTime) {
  TCaptureHotkey Key;
  ASSERT_TRUE(ParseCaptureHotkey("Strg+F10", Key));
  auto Code = [&](KeySym S) { return XKeysymToKeycode(X, S); };
  // The wrong modifier does not fire; the time runs out through Esc.
  XTestFakeKeyEvent(X, Code(XK_F10), True, 0);
  XSync(X, False);
  // The wait blocks this thread, so Esc comes from a timer, which can fire only while the wait
  // lets Qt handle events.
  QTimer::singleShot(400, [&] {
    XTestFakeKeyEvent(X, Code(XK_Escape), True, 0);
    XSync(X, False);
  });
  EXPECT_FALSE(WaitForCaptureTrigger(caHotkey, Key, 3));
  // Esc is let go before the next wait. F10 is still down from the first step, so control alone
  // completes Strg+F10.
  XTestFakeKeyEvent(X, Code(XK_Escape), False, 0);
  XTestFakeKeyEvent(X, Code(XK_Control_L), True, 0);
  XSync(X, False);
  EXPECT_TRUE(WaitForCaptureTrigger(caHotkey, Key, 3));
  XTestFakeKeyEvent(X, Code(XK_Control_L), False, 0);
  XTestFakeKeyEvent(X, Code(XK_F10), False, 0);
  XTestFakeButtonEvent(X, 3, True, 0);
  XSync(X, False);
  EXPECT_TRUE(WaitForCaptureTrigger(caRightButton, Key, 3));
  XTestFakeButtonEvent(X, 3, False, 0);
  XSync(X, False);
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitForCaptureTrigger(caTimer, Key, 0));  // 0 waits the least, one second
  // 950 ms is a little less than the full second, as room for timer inaccuracy.
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(950));
}

TEST_F(ScreenCapture, TheCommandMakesASnapshotDocument) {
  auto M = MakeMain();
  M->Commands().Capture.SetSettings({cmDesktop, caTimer, "F11", 1});
  M->actCaptureCreate->trigger();
  Settle();
  EXPECT_TRUE(M->isVisible());
  TVindral_Child* D = M->ActiveDocument();
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->Caption(), "Schnappschuss 1");
  EXPECT_EQ(D->View()->IEBitmap()->Width(), 320);
  EXPECT_TRUE(D->Modified());
  EXPECT_EQ(D->RasterProc().GetUndoCount(), 0);
  // The counter holds the number for the next snapshot, so it is 2 after the first.
  EXPECT_EQ(M->Commands().Capture.SnapshotCounter(), 2);
}

TEST(ScreenCaptureWithoutX, EveryCaptureIsEmpty) {
  const char* Old = std::getenv("DISPLAY");
  // The text is copied because unsetenv can invalidate the pointer from getenv; afterwards Old
  // just tells whether there is a value to restore.
  const std::string Saved = Old ? Old : "";
  unsetenv("DISPLAY");
  TPxBitmap Shot;
  EXPECT_FALSE(CaptureAvailable());
  for (int Mode : {0, 1, 2, 3, 7}) EXPECT_FALSE(CaptureByMode(Mode, Shot));
  EXPECT_FALSE(WaitForCaptureTrigger(caTimer, TCaptureHotkey(), 1));
  {
    // The command shows no message and makes no window.
    auto M = MakeMain();
    TBoxAnswers Answers;
    M->actCaptureCreate->trigger();
    Settle();
    EXPECT_TRUE(Answers.Texts().isEmpty());
    EXPECT_EQ(M->CountImageWindows(), 0);
    EXPECT_TRUE(M->isVisible());
  }
  if (Old) setenv("DISPLAY", Saved.c_str(), 1);
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

// The overlay is a real window: these run on the xcb platform only (the
// test "ScreenCaptureOverlayOnXvfb" starts them under xvfb-run).
class ScreenCaptureOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs the xcb platform";
    X = XOpenDisplay(nullptr);
    ASSERT_NE(X, nullptr);
  }
  void TearDown() override {
    if (X) XCloseDisplay(X);
  }
  // Moves the pointer and presses or lets go of the left button, later.
  void At(int Ms, int PX, int PY, int Button) {
    // The values are captured by copy because the call has returned long before the timer fires,
    // during the blocking ChooseScreenArea. The pointer moves first, so the button acts at the new
    // place.
    QTimer::singleShot(Ms, [this, PX, PY, Button] {
      XTestFakeMotionEvent(X, -1, PX, PY, 0);
      if (Button > 0) XTestFakeButtonEvent(X, 1, True, 0);
      if (Button < 0) XTestFakeButtonEvent(X, 1, False, 0);
      XSync(X, False);
    });
  }
  Display* X = nullptr;
};

// The first move comes at 400 ms to leave the overlay time to appear. A QRect made of two points
// includes both, so the result is 41 by 29 pixels.
TEST_F(ScreenCaptureOverlay, DraggingChoosesARectangle) {
  At(400, 10, 12, 0);
  At(500, 10, 12, 1);
  At(600, 30, 25, 0);
  At(700, 50, 40, 0);
  At(800, 50, 40, -1);
  EXPECT_EQ(ChooseScreenArea(false), QRect(QPoint(10, 12), QPoint(50, 40)));
}

TEST_F(ScreenCaptureOverlay, ClickingPicksTheWindowUnderThePointer) {
  const Window W = XCreateSimpleWindow(X, DefaultRootWindow(X), 60, 50, 90, 70, 0, 0, 0x00FF00);
  XMapWindow(X, W);
  XSync(X, False);
  At(400, 100, 80, 0);
  At(500, 100, 80, 1);
  At(600, 100, 80, -1);
  // The window has no border and spans 60 to 149 and 50 to 119, so the click at (100, 80) is
  // inside it.
  EXPECT_EQ(ChooseScreenArea(true), QRect(60, 50, 90, 70));
  // Esc leaves it without a choice.
  QTimer::singleShot(400, [this] {
    XTestFakeKeyEvent(X, XKeysymToKeycode(X, XK_Escape), True, 0);
    XTestFakeKeyEvent(X, XKeysymToKeycode(X, XK_Escape), False, 0);
    XSync(X, False);
  });
  // An empty rectangle is how the chooser reports that nothing was chosen.
  EXPECT_TRUE(ChooseScreenArea(false).isEmpty());
}

}  // namespace
}  // namespace vindral
