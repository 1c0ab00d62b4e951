#include "app/shell/ScreenGrab.h"

#include <QImage>
#include <algorithm>

// Xlib's macros (None, Bool, Status) clash with Qt's names: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "foundation/XDisplay.h"

namespace vindral {

namespace {

int MaskShift(unsigned long Mask) {
  int S = 0;
  while (Mask && !(Mask & 1)) Mask >>= 1, ++S;
  return S;
}

int MaskBits(unsigned long Mask) {
  Mask >>= MaskShift(Mask);
  int B = 0;
  while (Mask & 1) Mask >>= 1, ++B;
  return B;
}

}  // namespace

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
    const int RS = MaskShift(Img->red_mask), GS = MaskShift(Img->green_mask), BS = MaskShift(Img->blue_mask);
    const int RB = MaskBits(Img->red_mask), GB = MaskBits(Img->green_mask), BB = MaskBits(Img->blue_mask);
    auto Scale = [](unsigned long V, int Bits) {
      return Bits >= 8 ? int(V >> (Bits - 8)) : int(V * 255 / ((1 << Bits) - 1));
    };
    for (int Y = 0; Y < H; ++Y) {
      auto* Row = reinterpret_cast<QRgb*>(Out.scanLine(Y));
      for (int X = 0; X < W; ++X) {
        const unsigned long Px = XGetPixel(Img, X, Y);
        Row[X] = qRgb(Scale((Px & Img->red_mask) >> RS, RB), Scale((Px & Img->green_mask) >> GS, GB),
                      Scale((Px & Img->blue_mask) >> BS, BB));
      }
    }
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
