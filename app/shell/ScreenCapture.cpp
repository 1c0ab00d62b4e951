/*
 * Reads pixels, window positions and input state straight from the X server, with a short-lived
 * connection for each step. CaptureByMode picks the way: the whole root window, the active
 * window's rectangle, or an area chosen on a frozen picture. For a choice, the screen is captured
 * first, TCaptureOverlay shows that copy and returns a rectangle, and the result is cut out of the
 * same copy. WaitForCaptureTrigger is a separate step that polls the pointer and keyboard while
 * the program's events go on running.
 */
#include "app/shell/ScreenCapture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstring>

#include "foundation/system/XDisplay.h"
#include "imaging/model/PxBitmap.h"
#include "platform/graphics/XImagePixels.h"

// Xlib last: its macros (None, Bool, Status, KeyPress, ...) would clash with Qt.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#undef None
#undef Bool
#undef Status
#undef KeyPress
#undef KeyRelease

namespace vindral {

namespace {

// Xlib's None under another name, as that macro is undefined above.
constexpr unsigned long kNoWindow = 0;

// One connection for one capture step.
struct TXConnection {
  Display* X = OpenXDisplay();
  TXConnection() = default;
  // A copy would close the same display a second time.
  TXConnection(const TXConnection&) = delete;
  TXConnection& operator=(const TXConnection&) = delete;
  ~TXConnection() {
    if (X) XCloseDisplay(X);
  }
  explicit operator bool() const { return X != nullptr; }
};

bool ImageToBitmap(XImage* Image, TPxBitmap& Bitmap) {
  if (!Bitmap.Allocate(Image->width, Image->height, px24RGB)) return false;
  for (int Y = 0; Y < Image->height; ++Y) XImageRowToBGR(*Image, Y, Bitmap.Scanline(Y));
  return true;
}

QRect RootBounds(Display* X) {
  const int S = DefaultScreen(X);
  return QRect(0, 0, DisplayWidth(X, S), DisplayHeight(X, S));
}

// The window's rectangle in root coordinates (border included).
QRect RootRectOf(Display* X, Window W) {
  XWindowAttributes A;
  if (!XGetWindowAttributes(X, W, &A)) return {};
  int RX = 0, RY = 0;
  Window Child = 0;
  // A window's origin lies inside its border, so the outer corner is at minus the border width.
  // With a border of 2 and the origin at (50, 60) on the root, the rectangle starts at (48, 58)
  // and is 4 pixels wider and higher than the window.
  XTranslateCoordinates(X, W, DefaultRootWindow(X), -A.border_width, -A.border_width, &RX, &RY, &Child);
  return QRect(RX, RY, A.width + 2 * A.border_width, A.height + 2 * A.border_width);
}

// The keymap holds one bit per keycode, 256 in 32 bytes: keycode 38 is bit 6 of byte 4. Keycode 0
// means that the keyboard has no such key, which counts as not pressed.
bool KeyDown(Display* X, const char Keys[32], KeySym Sym) {
  const KeyCode Code = XKeysymToKeycode(X, Sym);
  return Code != 0 && (Keys[Code / 8] & (1 << (Code % 8))) != 0;
}

// Lets the program run for about Milliseconds.
void PollPause(int Milliseconds) {
  QEventLoop Loop;
  QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
  Loop.exec();
}

// The frozen screen the user drags or clicks on.
class TCaptureOverlay : public QWidget {
 public:
  TCaptureOverlay(QImage Screen, bool Pick) : FScreen(std::move(Screen)), FPick(Pick) {
    // Bypassing the window manager keeps it from framing or moving the overlay. Painting relies on
    // this: root coordinates from the mouse and from WindowRectAt are drawn unchanged as widget
    // coordinates.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setGeometry(0, 0, FScreen.width(), FScreen.height());
  }
  // Blocks in a local event loop until Finish stores a rectangle and quits it. The grabs send
  // mouse and keyboard input to the overlay, and both are released before it is hidden.
  QRect Run() {
    show();
    raise();
    activateWindow();
    grabMouse();
    grabKeyboard();
    FLoop.exec();
    releaseKeyboard();
    releaseMouse();
    hide();
    return FResult;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.drawImage(0, 0, FScreen);
    const QRect R = FPick ? FHover : QRect(FStart, FEnd).normalized();
    if (!R.isEmpty() && (FPick || FDragging)) {
      P.setPen(QPen(Qt::red, 2));
      // drawRect puts the right and bottom lines one pixel beyond the rectangle's size, so it is
      // shrunk by one to stay on the chosen area.
      P.drawRect(R.adjusted(0, 0, -1, -1));
    }
  }
  void mousePressEvent(QMouseEvent* E) override {
    if (E->button() == Qt::RightButton) return Finish({});
    if (E->button() != Qt::LeftButton) return;
    if (FPick) return Finish(FHover);
    FDragging = true;
    FStart = FEnd = E->globalPosition().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* E) override {
    const QPoint G = E->globalPosition().toPoint();
    // The overlay covers the whole screen and would be the topmost hit itself, so its own window
    // id is left out of the search.
    if (FPick)
      FHover = WindowRectAt(G.x(), G.y(), winId());
    else if (FDragging)
      FEnd = G;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* E) override {
    if (FPick || !FDragging || E->button() != Qt::LeftButton) return;
    FEnd = E->globalPosition().toPoint();
    // Both corners belong to the rectangle, so a click without a drag gives an area of 1 x 1, not
    // an empty one. Dragging up or left is turned into a positive size.
    Finish(QRect(FStart, FEnd).normalized());
  }
  void keyPressEvent(QKeyEvent* E) override {
    if (E->key() == Qt::Key_Escape) Finish({});
  }

 private:
  void Finish(const QRect& R) {
    FResult = R;
    FLoop.quit();
  }
  QImage FScreen;
  bool FPick;
  bool FDragging = false;
  QPoint FStart, FEnd;
  QRect FHover, FResult;
  QEventLoop FLoop;
};

// The bitmap's rows are in blue, green, red order and Format_RGB888 wants red first, so bytes 0
// and 2 of each pixel change places. Rows are fetched one by one because their padding may differ.
QImage BitmapToImage(TPxBitmap& B) {
  QImage I(B.Width(), B.Height(), QImage::Format_RGB888);
  for (int Y = 0; Y < B.Height(); ++Y) {
    const uint8_t* S = B.Scanline(Y);
    uint8_t* D = I.scanLine(Y);
    for (int X = 0; X < B.Width(); ++X) {
      D[3 * X] = S[3 * X + 2];
      D[3 * X + 1] = S[3 * X + 1];
      D[3 * X + 2] = S[3 * X];
    }
  }
  return I;
}

}  // namespace

bool CaptureAvailable() {
  return static_cast<bool>(TXConnection());
}

bool CaptureRootArea(TPxBitmap& Bitmap, const QRect& Area) {
  TXConnection C;
  if (!C) return false;
  const QRect Screen = RootBounds(C.X);
  // Cut to the screen first, because XGetImage reports an error for a rectangle that reaches past
  // the root window. An area at x -10 that is 100 wide becomes 90 wide at x 0.
  const QRect R = Area.isEmpty() ? Screen : Area.intersected(Screen);
  if (R.isEmpty()) return false;
  XImage* Image = XGetImage(C.X, DefaultRootWindow(C.X), R.x(), R.y(), static_cast<unsigned>(R.width()),
                            static_cast<unsigned>(R.height()), AllPlanes, ZPixmap);
  if (!Image) return false;
  const bool Ok = ImageToBitmap(Image, Bitmap);
  XDestroyImage(Image);
  return Ok;
}

QRect ActiveWindowRect() {
  TXConnection C;
  if (!C) return {};
  Display* X = C.X;
  const Window Root = DefaultRootWindow(X);
  Window Active = 0;
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  if (XGetWindowProperty(X, Root, XInternAtom(X, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW, &Type, &Format,
                         &Count, &After, &Data) == Success &&
      Data) {
    // Xlib delivers items of format 32 as longs, which take 8 bytes on 64-bit systems. Window is
    // an unsigned long too, so the cast reads the whole item.
    if (Type == XA_WINDOW && Format == 32 && Count == 1) Active = *reinterpret_cast<Window*>(Data);
    XFree(Data);
  }
  // Without a usable property the input focus serves instead. PointerRoot is a special value and
  // no window, and the root itself would mean the whole screen.
  if (Active == kNoWindow) {
    int Revert = 0;
    XGetInputFocus(X, &Active, &Revert);
    if (Active == PointerRoot || Active == Root) Active = kNoWindow;
  }
  if (Active == kNoWindow) return {};
  // Up to the child of the root, so the window manager's frame comes with it.
  for (Window W = Active;;) {
    Window RootRet = 0, Parent = 0, *Children = nullptr;
    unsigned N = 0;
    // If the query fails, the climb stops and Active is still the window it began with, then
    // without its frame.
    if (!XQueryTree(X, W, &RootRet, &Parent, &Children, &N)) break;
    if (Children) XFree(Children);
    if (Parent == Root || Parent == kNoWindow) {
      Active = W;
      break;
    }
    W = Parent;
  }
  return RootRectOf(X, Active).intersected(RootBounds(X));
}

// Walks down from the root one level at a time and returns the last rectangle that held the point,
// or the screen's if no child did. Window ids are valid across connections, so Ignore may come
// from Qt's own.
QRect WindowRectAt(int PX, int PY, unsigned long Ignore) {
  TXConnection C;
  if (!C) return {};
  Display* X = C.X;
  Window Current = DefaultRootWindow(X);
  QRect Found = RootBounds(X);
  // Each level: the topmost viewable child holding the point.
  for (int Depth = 0; Depth < 64; ++Depth) {
    Window RootRet = 0, Parent = 0, *Children = nullptr;
    unsigned N = 0;
    if (!XQueryTree(X, Current, &RootRet, &Parent, &Children, &N)) break;
    Window Hit = kNoWindow;
    QRect HitRect;
    // XQueryTree lists children from bottom to top, so counting down finds the topmost first. The
    // test comes before the decrement, which keeps the unsigned index from running below 0 inside
    // the loop.
    for (unsigned I = N; I-- > 0;) {
      if (Children[I] == Ignore) continue;
      XWindowAttributes A;
      // An InputOnly window has no pixels of its own and would hide the visible one below it from
      // the search.
      if (!XGetWindowAttributes(X, Children[I], &A) || A.map_state != IsViewable || A.c_class == InputOnly) continue;
      const QRect R = RootRectOf(X, Children[I]);
      if (R.contains(PX, PY)) {
        Hit = Children[I];
        HitRect = R;
        break;
      }
    }
    if (Children) XFree(Children);
    if (Hit == kNoWindow) break;
    Current = Hit;
    Found = HitRect;
  }
  return Found;
}

namespace {

QRect ChooseOnFrozen(TPxBitmap& Frozen, bool PickWindow) {
  // The overlay needs real windows on that display.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return {};
  TCaptureOverlay Overlay(BitmapToImage(Frozen), PickWindow);
  // Clipped to the frozen picture, so that the row copy in CaptureByMode stays inside its rows.
  return Overlay.Run().intersected(QRect(0, 0, Frozen.Width(), Frozen.Height()));
}

}  // namespace

QRect ChooseScreenArea(bool PickWindow) {
  TPxBitmap Frozen;
  if (!CaptureRootArea(Frozen)) return {};
  return ChooseOnFrozen(Frozen, PickWindow);
}

bool WaitForCaptureTrigger(int Activation, const TCaptureHotkey& Hotkey, int DelaySeconds) {
  TXConnection C;
  if (!C) return false;
  Display* X = C.X;
  QElapsedTimer Clock;
  Clock.start();
  const qint64 Delay = static_cast<qint64>(CaptureDelaySeconds(DelaySeconds)) * 1000;
  for (;;) {
    char Keys[32];
    // Reads the present state instead of waiting for key events, so it also works while another
    // program has the focus. A key pressed and released between two polls goes unnoticed.
    XQueryKeymap(X, Keys);
    if (KeyDown(X, Keys, XK_Escape)) return false;
    switch (Activation) {
      case caRightButton: {
        Window RootRet = 0, ChildRet = 0;
        int RX = 0, RY = 0, WX = 0, WY = 0;
        unsigned Mask = 0;
        XQueryPointer(X, DefaultRootWindow(X), &RootRet, &ChildRet, &RX, &RY, &WX, &WY, &Mask);
        // The press belongs to the window under the pointer; nothing is sent on.
        if (Mask & Button3Mask) {
          PollPause(100);
          return true;
        }
        break;
      }
      case caHotkey: {
        const bool Shift = KeyDown(X, Keys, XK_Shift_L) || KeyDown(X, Keys, XK_Shift_R);
        const bool Ctrl = KeyDown(X, Keys, XK_Control_L) || KeyDown(X, Keys, XK_Control_R);
        const bool Alt = KeyDown(X, Keys, XK_Alt_L) || KeyDown(X, Keys, XK_Alt_R);
        // The function keys have consecutive keysyms, so FunctionKey 5 gives XK_F1 + 4, which is
        // F5.
        const bool Key = KeyDown(X, Keys, static_cast<KeySym>(XK_F1 + Hotkey.FunctionKey - 1));
        // The modifiers must match exactly: with Ctrl chosen, Ctrl+Shift and the key does not
        // trigger.
        if (Key && Shift == (Hotkey.Modifier == TCaptureModifier::Shift) &&
            Ctrl == (Hotkey.Modifier == TCaptureModifier::Ctrl) && Alt == (Hotkey.Modifier == TCaptureModifier::Alt))
          return true;
        break;
      }
      case caTimer:
        // Tested once per round, so the trigger can come a little over 100 ms late.
        if (Clock.elapsed() >= Delay) return true;
        break;
      default:
        return true;
    }
    PollPause(100);
  }
}

bool CaptureByMode(int Mode, TPxBitmap& Bitmap) {
  switch (Mode) {
    case cmDesktop:
      return CaptureRootArea(Bitmap);
    case cmRectangle:
    case cmPickedWindow: {
      // What the user saw while choosing, not what the screen shows after.
      TPxBitmap Frozen;
      if (!CaptureRootArea(Frozen)) return false;
      const QRect R = ChooseOnFrozen(Frozen, Mode == cmPickedWindow);
      if (R.isEmpty() || !Bitmap.Allocate(R.width(), R.height(), px24RGB)) return false;
      // Three bytes per pixel: an area starting at x 100 is copied from byte 300 of each frozen
      // row.
      for (int Y = 0; Y < R.height(); ++Y)
        std::memcpy(Bitmap.Scanline(Y), Frozen.Scanline(R.y() + Y) + 3 * R.x(), static_cast<size_t>(3 * R.width()));
      return true;
    }
    case cmActiveWindow: {
      const QRect R = ActiveWindowRect();
      return !R.isEmpty() && CaptureRootArea(Bitmap, R);
    }
    default:
      return false;
  }
}

}  // namespace vindral
