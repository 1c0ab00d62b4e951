#include "app/shell/ScreenGrab.h"

#include <QImage>
#include <algorithm>

// Xlib's macros (None, Bool, Status) clash with Qt's names: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "foundation/system/XDisplay.h"
#include "platform/graphics/XImagePixels.h"

namespace vindral {

struct TScreenGrab::TImpl {
  Display* Dpy = nullptr;
  Window Root = 0;
  TImpl() {
    Dpy = OpenXDisplay();
    if (Dpy) Root = DefaultRootWindow(Dpy);
  }
  ~TImpl() {
    if (Dpy) XCloseDisplay(Dpy);
  }
  bool Pointer(TPoint& P) {
    if (!Dpy) return false;
    Window RootRet, Child;
    int RX, RY, WX, WY;
    unsigned Mask;
    if (!XQueryPointer(Dpy, Root, &RootRet, &Child, &RX, &RY, &WX, &WY, &Mask)) return false;
    P = {RX, RY};
    return true;
  }
  void DesktopSize(int& W, int& H) {
    W = DisplayWidth(Dpy, DefaultScreen(Dpy));
    H = DisplayHeight(Dpy, DefaultScreen(Dpy));
  }
  QImage Grab(const TRect& Asked) {
    // A rectangle reaching beyond the root window is an X protocol error,
    // which ends the program: only the part on the screen is asked for.
    int DW = 0, DH = 0;
    DesktopSize(DW, DH);
    const TRect R{std::max(Asked.Left, 0), std::max(Asked.Top, 0), std::min(Asked.Right, DW),
                  std::min(Asked.Bottom, DH)};
    const int W = R.Right - R.Left, H = R.Bottom - R.Top;
    if (W <= 0 || H <= 0) return {};
    XImage* Img = XGetImage(Dpy, Root, R.Left, R.Top, W, H, AllPlanes, ZPixmap);
    if (!Img) return {};
    QImage Out(W, H, QImage::Format_RGB32);
    for (int Y = 0; Y < H; ++Y) XImageRowToRGB32(*Img, Y, reinterpret_cast<uint32_t*>(Out.scanLine(Y)));
    XDestroyImage(Img);
    return Out;
  }
};

TScreenGrab::TScreenGrab() : FImpl(new TImpl) {}

TScreenGrab::~TScreenGrab() {
  delete FImpl;
}

bool TScreenGrab::Available() const {
  return FImpl->Dpy != nullptr;
}

bool TScreenGrab::Pointer(TPoint& P) {
  return FImpl->Pointer(P);
}

void TScreenGrab::DesktopSize(int& Width, int& Height) {
  Width = Height = 0;
  if (FImpl->Dpy) FImpl->DesktopSize(Width, Height);
}

QImage TScreenGrab::Grab(const TRect& R) {
  return FImpl->Dpy ? FImpl->Grab(R) : QImage();
}

}  // namespace vindral
