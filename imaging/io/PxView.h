#pragma once
// TPxView: what the image I/O needs of the view it works for. The GUI's image
// view implements it; the I/O library knows no widgets.
//
// Background requests never touch the view directly: refresh, progress and
// end of work arrive as the view's messages 8024, 8027 and 8028 through
// PostToViewThread, a queued call into the view's own (GUI) thread. A view
// on Qt implements it with QMetaObject::invokeMethod(this, Call,
// Qt::QueuedConnection), which drops calls posted to a view that is gone;
// TPxViewCallQueue (PxViewCallQueue.h) does exactly that.

#include <functional>

#include "foundation/Colors.h"
#include "imaging/model/PxBitmap.h"
#include "platform/graphics/Bitmap.h"

namespace vindral {

// The messages a view receives from the background requests of its I/O
// component: repaint, progress (percent in WParam), work finished.
constexpr int kIOMsgRefresh = 8024;
constexpr int kIOMsgProgress = 8027;
constexpr int kIOMsgFinishWork = 8028;

class TPxView {
 public:
  virtual ~TPxView() = default;

  // The view's image; nullptr when it only offers a system bitmap.
  virtual TPxBitmap* IEBitmap() = 0;
  virtual TBitmap* VclBitmap() { return nullptr; }
  virtual TColor Background() { return 0; }
  // False while the view has no window to post to.
  virtual bool HasParentWindow() { return true; }

  // Runs Call later in the view's thread. Must not block and must not run
  // Call before returning.
  virtual void PostToViewThread(std::function<void()> Call) = 0;
  // The handler of the messages 8024, 8027 and 8028, in the view's thread.
  virtual void IOMessage(int Message, int WParam) {
    (void)Message;
    (void)WParam;
  }
  // Repaints now (the caller is the view's thread).
  virtual void Repaint() {}
  // The image changed (size, pixels or format).
  virtual void ImageChange() {}

  // Views that keep a resolution (the layered view): the DPI is set inside
  // the view's update lock, from whichever thread sets the parameters.
  virtual bool KeepsDPI() { return false; }
  virtual void SetViewDPI(int DpiX, int DpiY) {
    (void)DpiX;
    (void)DpiY;
  }
  virtual int ViewDpiX() { return 0; }
  virtual int ViewDpiY() { return 0; }

  // The view calls Callback when its bitmap changes, and with Destroying
  // True when the view goes away. Returns a handle for Unregister.
  virtual int RegisterBitmapChangeEvent(std::function<void(bool Destroying)> Callback) = 0;
  virtual void RemoveBitmapChangeEvent(int Handle) = 0;
};

}  // namespace vindral
