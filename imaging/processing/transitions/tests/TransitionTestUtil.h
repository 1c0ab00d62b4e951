#pragma once
// Test helpers: small 24-bit pictures, a view that records what the
// transition engine asks of it, and pixel access.

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "imaging/processing/transitions/PxTransitionEffects.h"
#include "platform/graphics/Bitmap.h"

namespace vindral::testing {

inline TBitmap Picture(int W, int H, const std::function<QRgb(int, int)>& Colour) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(W, H);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = B.ScanLine(Y);
    for (int X = 0; X < W; ++X) {
      const QRgb C = Colour(X, Y);
      Row[3 * X] = uint8_t(qBlue(C));
      Row[3 * X + 1] = uint8_t(qGreen(C));
      Row[3 * X + 2] = uint8_t(qRed(C));
    }
  }
  return B;
}

inline TBitmap Solid(int W, int H, QRgb C) {
  return Picture(W, H, [C](int, int) { return C; });
}

inline QRgb PixelAt(const TBitmap& B, int X, int Y) {
  const uint8_t* Row = B.ScanLine(Y);
  return qRgb(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
}

// Frame ← copy of Source, then the code's procedure at each percentage given.
inline TBitmap RunEffect(int Code, const TBitmap& Source, const TBitmap& Target, std::vector<int> Percents,
                         TPxTransitionContext& Context) {
  TBitmap Frame = Source;
  Frame.ScanLine(0);  // own pixels
  TBitmap S = Source, T = Target;
  const TEffect* Effect = PxTransitionTable(Code);
  for (int P : Percents) Effect->Proc(Frame.Canvas(), S, T, {0, 0, Frame.Width(), Frame.Height()}, 1, P, Context);
  return Frame;
}

class TRecordingOwner : public TPxTransitionOwner {
 public:
  TSize Size{40, 30};
  TColor Back = 0x00FF0000;  // blue
  std::vector<std::string> Log;
  QImage Shown;
  int Locks = 0;
  void PaintFrame(const TBitmap& Frame) override {
    Shown = Frame.Image().copy();
    Log.push_back("paint");
  }
  TColor Background() override { return Back; }
  TSize ClientSize() override { return Size; }
  void LockPaint() override { ++Locks; }
  void UnlockPaintNoRepaint() override {
    --Locks;
    Log.push_back("unlock");
  }
  void Update() override { Log.push_back("update"); }
};

// A clock the test moves by hand.
struct TFakeClock {
  uint32_t Now = 5000;
  TPxTickSource Source() {
    return [this] { return Now; };
  }
};

}  // namespace vindral::testing
