#pragma once
// The pixels of the X screen the program runs on and the pointer's place
// on it, straight from the root window. Without an X display every call
// gives nothing.

#include <QImage>

#include "platform/graphics/Types.h"

namespace vindral {

class TScreenGrab {
 public:
  TScreenGrab();
  ~TScreenGrab();
  TScreenGrab(const TScreenGrab&) = delete;
  TScreenGrab& operator=(const TScreenGrab&) = delete;
  bool Available() const;
  // The pointer in screen coordinates; False without a display.
  bool Pointer(TPoint& P);
  void DesktopSize(int& Width, int& Height);
  // The rectangle (right and bottom exclusive) of the root window, RGB32,
  // cut to the screen.
  QImage Grab(const TRect& R);

 private:
  struct TImpl;
  TImpl* FImpl;
};

}  // namespace vindral
