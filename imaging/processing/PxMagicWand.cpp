#include "imaging/processing/PxMagicWand.h"

#include <array>
#include <cstdint>
#include <cstdlib>

#include "imaging/model/PxHelpers.h"

namespace vindral {

namespace {

// Reads colours and compares them with the seed's.
class TSimilarity {
 public:
  TSimilarity(TPxBitmap& Bitmap, int Tolerance) : FBitmap(Bitmap), FTolerance(Tolerance) {
    FWidth = Bitmap.Width();
    FHeight = Bitmap.Height();
    F24 = Bitmap.PixelFormat() == px24RGB;
  }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Inside(int X, int Y) const {
    return static_cast<unsigned>(X) < static_cast<unsigned>(FWidth) &&
           static_cast<unsigned>(Y) < static_cast<unsigned>(FHeight);
  }
  TRGB Color(int X, int Y) {
    if (F24) return reinterpret_cast<const TRGB*>(FBitmap.GetScanline(Y))[X];
    return FBitmap.GetPixelAsRGB(X, Y);
  }
  void SetSeed(int X, int Y) { FSeed = Color(X, Y); }
  // Rows and columns outside the image are never similar.
  bool Similar(int X, int Y) {
    if (!Inside(X, Y)) return false;
    const TRGB C = Color(X, Y);
    return std::abs(C.r - FSeed.r) <= FTolerance && std::abs(C.g - FSeed.g) <= FTolerance &&
           std::abs(C.b - FSeed.b) <= FTolerance;
  }

 private:
  TPxBitmap& FBitmap;
  int FTolerance;
  int FWidth = 0, FHeight = 0;
  bool F24 = false;
  TRGB FSeed;
};

// A bit per pixel, most significant bit first.
class TBitMatrix {
 public:
  TBitMatrix(int Width, int Height)
      : FWidth(Width), FHeight(Height), FRowLen(Width / 8 + 1), FBits(static_cast<size_t>(FRowLen) * Height) {}
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Get(int X, int Y) const { return TestBitMSB(&FBits[static_cast<size_t>(Y) * FRowLen], X) != 0; }
  void Set(int X, int Y) { WriteBitMSB(&FBits[static_cast<size_t>(Y) * FRowLen], X, true); }

 private:
  int FWidth, FHeight, FRowLen;
  std::vector<uint8_t> FBits;
};

// The scan-line seed fill: the filled pixels and their bounding box.
struct TFilledRegion {
  TBitMatrix Filled;
  int MinX = 2147483647, MinY = 2147483647, MaxX = -1, MaxY = -1;
  explicit TFilledRegion(int W, int H) : Filled(W, H) {}
  bool Empty() const { return MaxX < 0; }
  void Fill(int X, int Y) {
    Filled.Set(X, Y);
    if (X < MinX) MinX = X;
    if (X > MaxX) MaxX = X;
    if (Y < MinY) MinY = Y;
    if (Y > MaxY) MaxY = Y;
  }
};

struct TSegment {
  int Row, Left, Right, Direction;
};

void SeedFill(TSimilarity& S, int SeedX, int SeedY, TFilledRegion& Region) {
  const int W = S.Width(), H = S.Height();
  std::vector<TSegment> Stack;
  Stack.reserve(2 * static_cast<size_t>(W));
  auto Push = [&](int Row, int Left, int Right, int Direction) {
    if (Stack.size() == Stack.capacity()) Stack.reserve(Stack.capacity() + 2 * static_cast<size_t>(W));
    Stack.push_back(TSegment{Row, Left, Right, Direction});
  };
  auto Open = [&](int X, int Y) { return S.Similar(X, Y) && !Region.Filled.Get(X, Y); };
  Push(SeedY, SeedX, SeedX, +1);
  Push(SeedY + 1, SeedX, SeedX, -1);
  while (!Stack.empty()) {
    const TSegment Seg = Stack.back();
    Stack.pop_back();
    const int X1 = Seg.Left, X2 = Seg.Right, Y = Seg.Row + Seg.Direction;
    int D = Seg.Direction;
    int X = X1;
    while (Open(X, Y)) {
      Region.Fill(X, Y);
      --X;
    }
    if (Y < 0) continue;
    if (Y >= H) D = -D;
    int L = 0;
    bool Skip = true;
    if (X < X1) {
      L = X + 1;
      if (L < X1) Push(Y, L, X1 - 1, -D);
      X = X1 + 1;
      Skip = false;
    }
    do {
      if (!Skip) {
        while (X < W && Open(X, Y)) {
          Region.Fill(X, Y);
          ++X;
        }
        Push(Y, L, X - 1, D);
        if (X > X2 + 1) Push(Y, X2 + 1, X - 1, -D);
      }
      Skip = false;
      ++X;
      if (Y < H)
        while (X <= X2 && !Open(X, Y)) ++X;
      L = X;
    } while (X <= X2);
  }
}

// The outline trace works on a 4x magnified grid of the region's bounding
// box: each box pixel is a 4 x 4 block of 1-cells two cells in from the top
// left, and the 3-cells (the trace's path) are the 0-cells beside a 1-cell.
// Both are worked out from the box's bits when asked, so that a large region
// does not need 16 bytes for every pixel of its box; only the cells the
// trace has passed are stored, one bit each.
class TOutlineGrid {
 public:
  TOutlineGrid(const TBitMatrix& Box)
      : FBox(Box), FWidth(4 * Box.Width() + 4), FHeight(4 * Box.Height() + 4), FPassed(FWidth, FHeight) {}
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool One(int CX, int CY) const {
    const int PX = CX - 2, PY = CY - 2;
    if (PX < 0 || PY < 0) return false;
    const int X = PX >> 2, Y = PY >> 2;
    return X < FBox.Width() && Y < FBox.Height() && FBox.Get(X, Y);
  }
  bool Three(int CX, int CY) const {
    if (CX < 0 || CY < 0 || CX >= FWidth || CY >= FHeight) return false;
    if (One(CX, CY) || FPassed.Get(CX, CY)) return false;
    return One(CX - 1, CY) || One(CX + 1, CY) || One(CX, CY - 1) || One(CX, CY + 1);
  }
  void Pass(int CX, int CY) { FPassed.Set(CX, CY); }

 private:
  const TBitMatrix& FBox;
  int FWidth, FHeight;
  TBitMatrix FPassed;
};

constexpr std::array<int, 8> kStepX = {1, 0, -1, 0, 1, -1, -1, 1};
constexpr std::array<int, 8> kStepY = {0, -1, 0, 1, -1, -1, 1, 1};
constexpr std::array<uint8_t, 8> kStepCode = {0, 2, 4, 6, 1, 3, 5, 7};
// The step of each chain code (0 east, counter-clockwise, y downwards).
constexpr std::array<int, 8> kCodeX = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, 8> kCodeY = {0, -1, -1, -1, 0, 1, 1, 1};

std::vector<TPoint> TraceOutline(const TFilledRegion& Region, bool MaxFilter) {
  const int BW = Region.MaxX - Region.MinX + 1, BH = Region.MaxY - Region.MinY + 1;
  TBitMatrix Box(BW, BH);
  for (int Y = 0; Y < BH; ++Y)
    for (int X = 0; X < BW; ++X) {
      if (!Region.Filled.Get(X + Region.MinX, Y + Region.MinY)) continue;
      if (!MaxFilter) {
        Box.Set(X, Y);
        continue;
      }
      for (int DY = -1; DY <= 1; ++DY)
        for (int DX = -1; DX <= 1; ++DX)
          if (X + DX >= 0 && X + DX < BW && Y + DY >= 0 && Y + DY < BH) Box.Set(X + DX, Y + DY);
    }
  TOutlineGrid Grid(Box);

  // The start: the 3-cell nearest to the corner of the smallest 3-cell
  // column and row. The box is tight, so some pixel lies in its first
  // column and some in its first row: 3-cells lie in grid column 1 and row
  // 1, and the corner is (1, 1).
  const int CornerX = 1, CornerY = 1;
  int64_t Best = INT64_MAX;
  int StartX = -1, StartY = -1;
  for (int CY = CornerY; CY < Grid.Height(); ++CY) {
    const int64_t DY2 = static_cast<int64_t>(CY - CornerY) * (CY - CornerY);
    if (DY2 > Best) break;
    for (int CX = CornerX; CX < Grid.Width(); ++CX) {
      const int64_t D = DY2 + static_cast<int64_t>(CX - CornerX) * (CX - CornerX);
      if (D > Best) break;
      if (D < Best && Grid.Three(CX, CY)) {
        Best = D;
        StartX = CX;
        StartY = CY;
      }
    }
  }
  if (StartX < 0) return {};
  Grid.Pass(StartX, StartY);

  std::vector<uint8_t> Codes;
  int CX = StartX, CY = StartY, Current = 4;
  for (;;) {
    if (Grid.Three(CX + kStepX[Current], CY + kStepY[Current])) {
      CX += kStepX[Current];
      CY += kStepY[Current];
      Grid.Pass(CX, CY);
      Codes.push_back(kStepCode[Current]);
    }
    int Next = -1;
    for (int I = 0; I < 8 && Next < 0; ++I)
      if (Grid.Three(CX + kStepX[I], CY + kStepY[I])) Next = I;
    if (Next < 0) break;
    CX += kStepX[Next];
    CY += kStepY[Next];
    Grid.Pass(CX, CY);
    Codes.push_back(kStepCode[Next]);
    Current = Next;
  }
  const int BackX = StartX - CX, BackY = StartY - CY;
  if ((BackX != 0 || BackY != 0) && std::abs(BackX) <= 1 && std::abs(BackY) <= 1)
    for (int I = 0; I < 8; ++I)
      if (kStepX[I] == BackX && kStepY[I] == BackY) Codes.push_back(kStepCode[I]);

  std::vector<TPoint> Points;
  TPoint P{StartX + 4 * Region.MinX - 1, StartY + 4 * Region.MinY - 1};
  Points.push_back(P);
  uint8_t Previous = Codes.empty() ? 0 : Codes[0];
  for (uint8_t Code : Codes) {
    if (Code != Previous) Points.push_back(P);
    P.X += kCodeX[Code];
    P.Y += kCodeY[Code];
    Previous = Code;
  }
  for (TPoint& Q : Points) {
    Q.X >>= 2;
    Q.Y >>= 2;
  }
  return Points;
}

}  // namespace

std::vector<TPoint> MagicWandPolygon(TPxBitmap& Bitmap, int X, int Y, bool MaxFilter, int Tolerance) {
  TSimilarity S(Bitmap, Tolerance);
  if (!S.Inside(X, Y)) return {};
  S.SetSeed(X, Y);
  TFilledRegion Region(S.Width(), S.Height());
  SeedFill(S, X, Y, Region);
  if (Region.Empty()) return {};
  return TraceOutline(Region, MaxFilter);
}

void MagicWandMask(TPxBitmap& Bitmap, int X, int Y, bool MaxFilter, int Tolerance, TPxMask& Mask, int Value) {
  TSimilarity S(Bitmap, Tolerance);
  if (!S.Inside(X, Y)) return;
  S.SetSeed(X, Y);
  TFilledRegion Region(S.Width(), S.Height());
  SeedFill(S, X, Y, Region);
  if (Region.Empty()) return;
  const int W = S.Width(), H = S.Height();
  for (int PY = Region.MinY; PY <= Region.MaxY; ++PY)
    for (int PX = Region.MinX; PX <= Region.MaxX; ++PX) {
      if (!Region.Filled.Get(PX, PY)) continue;
      if (!MaxFilter) {
        Mask.SetPixel(PX, PY, Value);
        continue;
      }
      for (int DY = -1; DY <= 1; ++DY)
        for (int DX = -1; DX <= 1; ++DX)
          if (PX + DX >= 0 && PX + DX < W && PY + DY >= 0 && PY + DY < H) Mask.SetPixel(PX + DX, PY + DY, Value);
    }
}

void SelectColorMask(TPxBitmap& Bitmap, int X, int Y, int Tolerance, TPxMask& Mask, int Value) {
  TSimilarity S(Bitmap, Tolerance);
  if (!S.Inside(X, Y)) return;
  S.SetSeed(X, Y);
  for (int PY = 0; PY < S.Height(); ++PY)
    for (int PX = 0; PX < S.Width(); ++PX)
      if (S.Similar(PX, PY)) Mask.SetPixel(PX, PY, Value);
}

}  // namespace vindral
