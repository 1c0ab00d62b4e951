/*
 * Builds a mask of one byte a pixel from shapes and then copies a picture through it. Rectangles
 * and row patterns write to the mask directly, while polygons and rounded rectangles become paths
 * that Qt fills in a helper raster, whose bytes are then merged in. Shapes are clipped to the mask
 * as they are added, and DrawThrough finally turns each row into runs of set pixels. Every step
 * relies on mask bytes being exactly 0 or 1. The mask belongs to the caller, so the buffer must
 * outlive the region.
 */
#include "player/EffectRegion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace vindral::player {

// Clears whatever the last region left in Store. Two regions in use together, as for
// IntersectWith, therefore need separate buffers. Negative sizes count as 0 and give an empty
// mask.
TEffectRegion::TEffectRegion(std::vector<uint8_t>& Store, int Width, int Height)
    : FMask(Store), FWidth(std::max(Width, 0)), FHeight(std::max(Height, 0)) {
  FMask.assign(size_t(FWidth) * size_t(FHeight), 0);
}

namespace {

// Most spans are bands 5 to 10 pixels wide, for which a call of memset costs
// more than the bytes.
inline void Fill(uint8_t* P, int Count) {
  if (Count <= 16) {
    for (int X = 0; X < Count; ++X) P[X] = 1;
  } else {
    std::memset(P, 1, size_t(Count));
  }
}

// Eight bytes at a time: the optimiser leaves byte loops over two buffers
// that might overlap as they are.
template <typename Op>
void Combine(uint8_t* Dest, const uint8_t* Source, size_t Count, Op Apply) {
  // Apply must treat each byte on its own, as AND, OR and XOR do; an addition could carry into the
  // neighbouring pixel. The memcpy calls allow reads at any alignment.
  size_t I = 0;
  for (; I + 8 <= Count; I += 8) {
    uint64_t A, B;
    std::memcpy(&A, Dest + I, 8);
    std::memcpy(&B, Source + I, 8);
    A = Apply(A, B);
    std::memcpy(Dest + I, &A, 8);
  }
  for (; I < Count; ++I) Dest[I] = uint8_t(Apply(Dest[I], Source[I]));
}

}  // namespace

void TEffectRegion::Span(int Row, int X0, int X1, TRegionMode Mode) {
  X0 = std::max(X0, 0);
  X1 = std::min(X1, FWidth);
  if (Row < 0 || Row >= FHeight || X0 >= X1) return;
  uint8_t* P = FMask.data() + size_t(Row) * size_t(FWidth);
  if (Mode == TRegionMode::Union) {
    Fill(P + X0, X1 - X0);
  } else {
    // Flipping the lowest bit keeps the byte at 0 or 1, and a pixel covered twice is clear again.
    for (int X = X0; X < X1; ++X) P[X] ^= 1;
  }
}

void TEffectRegion::AddRect(int Left, int Top, int Right, int Bottom, TRegionMode Mode) {
  // The system's rectangle regions put their corners in order first.
  if (Left > Right) std::swap(Left, Right);
  if (Top > Bottom) std::swap(Top, Bottom);
  const int Y0 = std::max(Top, 0), Y1 = std::min(Bottom, FHeight);
  const int X0 = std::max(Left, 0), X1 = std::min(Right, FWidth);
  if (X0 >= X1) return;
  if (Mode != TRegionMode::Union) {
    for (int Y = Y0; Y < Y1; ++Y) Span(Y, X0, X1, Mode);
    return;
  }
  uint8_t* P = FMask.data() + size_t(std::max(Y0, 0)) * size_t(FWidth) + size_t(X0);
  for (int Y = Y0; Y < Y1; ++Y, P += FWidth) Fill(P, X1 - X0);
}

void TEffectRegion::AddRoundRect(int Left, int Top, int Right, int Bottom, int EllipseW, int EllipseH,
                                 TRegionMode Mode) {
  if (Left > Right) std::swap(Left, Right);
  if (Top > Bottom) std::swap(Top, Bottom);
  const int Width = Right - Left, Height = Bottom - Top;
  if (Width <= 0 || Height <= 0) return;
  // The ellipse is limited to the rectangle and halved to give radii: a width of 100 with EllipseW
  // = 300 gives Rx = 50, with EllipseW = 20 it gives 10.
  const double Rx = std::clamp(std::abs(EllipseW), 0, Width) / 2.0;
  const double Ry = std::clamp(std::abs(EllipseH), 0, Height) / 2.0;
  if (Rx <= 0 || Ry <= 0) {
    AddRect(Left, Top, Right, Bottom, Mode);
    return;
  }
  QPainterPath Path;
  Path.addRoundedRect(QRectF(Left, Top, Width, Height), Rx, Ry);
  AddPath(Path, Mode);
}

void TEffectRegion::AddPolygon(const TPoint* Points, int Count, TRegionMode Mode) {
  if (Count < 3) return;
  QPolygon Polygon(Count);
  for (int I = 0; I < Count; ++I) Polygon.setPoint(I, Points[I].X, Points[I].Y);
  QPainterPath Path;
  // A path starts with the odd-even rule, which would leave a hole in the middle of a
  // self-crossing star; winding fills it.
  Path.setFillRule(Qt::WindingFill);
  Path.addPolygon(Polygon);
  Path.closeSubpath();
  AddPath(Path, Mode);
}

void TEffectRegion::AddPath(const QPainterPath& Path, TRegionMode Mode) {
  // Qt's own rasteriser decides which pixels a curve or a slanted edge
  // covers, so the mask is exactly what a clip by this path would let through.
  const QRectF Bounds = Path.controlPointRect();
  // The control points enclose the curve, so this box may be too large but does not cut it off.
  // Rounding outwards leaves a spare pixel at the far side: bounds from 2.5 to 7.2 give columns 2
  // to 8.
  const int X0 = std::max(int(std::floor(Bounds.left())), 0);
  const int Y0 = std::max(int(std::floor(Bounds.top())), 0);
  const int X1 = std::min(int(std::ceil(Bounds.right())) + 1, FWidth);
  const int Y1 = std::min(int(std::ceil(Bounds.bottom())) + 1, FHeight);
  if (X0 >= X1 || Y0 >= Y1) return;
  // One raster a thread, reused from frame to frame.
  thread_local QImage Raster;
  // The raster only grows, so it may be larger than this shape needs. That is why the clearing,
  // the clip and the merge below all use X1 - X0 and Y1 - Y0 rather than its own size.
  if (Raster.width() < X1 - X0 || Raster.height() < Y1 - Y0)
    Raster = QImage(std::max(Raster.width(), X1 - X0), std::max(Raster.height(), Y1 - Y0), QImage::Format_Alpha8);
  for (int Y = 0; Y < Y1 - Y0; ++Y) std::memset(Raster.scanLine(Y), 0, size_t(X1 - X0));
  {
    // The inner block ends the painter before the raster's rows are read. The translation puts
    // mask pixel (X0, Y0) at the raster's origin.
    QPainter Canvas(&Raster);
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setClipRect(0, 0, X1 - X0, Y1 - Y0);
    Canvas.translate(-X0, -Y0);
    Canvas.fillPath(Path, Qt::black);
  }
  for (int Y = Y0; Y < Y1; ++Y) {
    const uint8_t* In = Raster.constScanLine(Y - Y0);
    uint8_t* Out = FMask.data() + size_t(Y) * size_t(FWidth) + size_t(X0);
    // A filled pixel's byte is 255; the mask keeps 0 and 1.
    constexpr uint64_t Ones = 0x0101010101010101ull;
    if (Mode == TRegionMode::Union)
      Combine(Out, In, size_t(X1 - X0), [](uint64_t A, uint64_t B) { return A | (B & Ones); });
    else
      Combine(Out, In, size_t(X1 - X0), [](uint64_t A, uint64_t B) { return A ^ (B & Ones); });
  }
}

// Bytes are paired by index, so both regions must have the same width for their rows to line up.
void TEffectRegion::IntersectWith(const TEffectRegion& Other) {
  const size_t N = std::min(FMask.size(), Other.FMask.size());
  Combine(FMask.data(), Other.FMask.data(), N, [](uint64_t A, uint64_t B) { return A & B; });
}

// Pattern must hold FWidth bytes, as whole rows are merged without a check of its length.
void TEffectRegion::AddRowPattern(int Top, int Bottom, const uint8_t* Pattern) {
  const int Y0 = std::max(Top, 0), Y1 = std::min(Bottom, FHeight);
  for (int Y = Y0; Y < Y1; ++Y) {
    Combine(FMask.data() + size_t(Y) * size_t(FWidth), Pattern, size_t(FWidth),
            [](uint64_t A, uint64_t B) { return A | B; });
  }
}

bool TEffectRegion::Contains(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return false;
  return FMask[size_t(Y) * size_t(FWidth) + size_t(X)] != 0;
}

bool TEffectRegion::IsEmpty() const {
  // A mask without any pixels counts as empty too.
  return std::all_of(FMask.begin(), FMask.end(), [](uint8_t B) { return B == 0; });
}

namespace {

// The end of the run of bytes equal to Value that starts at From.
int RunEnd(const uint8_t* Row, int From, int Width, uint8_t Value) {
  const uint64_t Pattern = Value ? 0x0101010101010101ull : 0;
  int X = From;
  // Whole words are skipped first, then single bytes. For ones in columns 3 to 14 of a row 20
  // wide, the word at 3 matches, the one at 11 does not, and the byte loop stops at 15.
  while (X + 8 <= Width) {
    uint64_t Word;
    std::memcpy(&Word, Row + X, 8);
    if (Word != Pattern) break;
    X += 8;
  }
  while (X < Width && Row[X] == Value) ++X;
  return X;
}

}  // namespace

// Pixels are copied as raw 32-bit values without blending or conversion, so both images need the
// same 32-bit format.
void TEffectRegion::DrawThrough(QImage& Display, const QImage& Image) const {
  const int W = std::min({FWidth, Display.width(), Image.width()});
  const int H = std::min({FHeight, Display.height(), Image.height()});
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = FMask.data() + size_t(Y) * size_t(FWidth);
    auto* Out = reinterpret_cast<uint32_t*>(Display.scanLine(Y));
    const auto* In = reinterpret_cast<const uint32_t*>(Image.constScanLine(Y));
    int X = 0;
    // Clear and set runs alternate, and each pass moves X on. A mask byte other than 0 or 1 would
    // end both runs where they start, and the loop would never finish.
    while (X < W) {
      X = RunEnd(Row, X, W, 0);
      if (X >= W) break;
      const int End = RunEnd(Row, X, W, 1);
      // Bands and speckles make runs of a few pixels, too short for memcpy.
      if (End - X <= 8) {
        for (int I = X; I < End; ++I) Out[I] = In[I];
      } else {
        std::memcpy(Out + X, In + X, size_t(End - X) * 4);
      }
      X = End;
    }
  }
}

}  // namespace vindral::player
