/*
 * Moves pixel rectangles between images, unscaled, stretched, mirrored or cut to a region, and
 * keeps nothing between calls. BitBlt is the base: it clips, then copies rows, and both the region
 * copies and an unscaled StretchBlt end in it. A real stretch between BGR888 images first turns
 * each axis into a table of source positions, then filters row by row with integer weights. Other
 * stretches, and copies between different depths, go through QPainter.
 */
#include "imaging/processing/transitions/PxTransitionBlit.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

namespace vindral {

// A device that is no QImage fails the cast, so a foreign device and a null image both come back
// as nullptr and callers need one check. The pointer belongs to the canvas's device.
QImage* CanvasImage(TCanvas& Canvas) {
  auto* Image = dynamic_cast<QImage*>(Canvas.Device());
  return Image && !Image->isNull() ? Image : nullptr;
}

void BitBlt(QImage& Dst, int X, int Y, int Width, int Height, const QImage& Src, int SX, int SY) {
  if (Dst.isNull() || Src.isNull() || Width <= 0 || Height <= 0) return;
  // Clip against both bitmaps, moving source and destination together.
  if (X < 0) Width += X, SX -= X, X = 0;
  if (Y < 0) Height += Y, SY -= Y, Y = 0;
  // The destination was clipped first, so X and Y are no longer negative here and can only grow. A
  // copy to X = -10 of width 50 from SX = 0 has become width 40 at X = 0 from SX = 10.
  if (SX < 0) Width += SX, X -= SX, SX = 0;
  if (SY < 0) Height += SY, Y -= SY, SY = 0;
  Width = std::min({Width, Dst.width() - X, Src.width() - SX});
  Height = std::min({Height, Dst.height() - Y, Src.height() - SY});
  if (Width <= 0 || Height <= 0) return;
  const int Bpp = Dst.depth() / 8;
  // Rows can be moved as bytes only when both pixels have the same whole number of bytes.
  // Otherwise QPainter converts, with Source mode replacing the destination instead of blending.
  if (Bpp <= 0 || Src.depth() != Dst.depth()) {
    QPainter P(&Dst);
    P.setCompositionMode(QPainter::CompositionMode_Source);
    P.drawImage(QPoint(X, Y), Src.copy(SX, SY, Width, Height));
    return;
  }
  const size_t Bytes = size_t(Width) * size_t(Bpp);
  // Copying rows 0..9 onto 2..11 of one bitmap from the top would overwrite row 2 before it is
  // read, so such a copy starts at the bottom.
  const bool Same = Src.constBits() == Dst.constBits();
  // Overlapping rows in one bitmap: walk away from the destination.
  const bool Upward = Same && Y > SY;
  for (int I = 0; I < Height; ++I) {
    const int Row = Upward ? Height - 1 - I : I;
    const uint8_t* From = Src.constScanLine(SY + Row) + size_t(SX) * size_t(Bpp);
    uint8_t* To = Dst.scanLine(Y + Row) + size_t(X) * size_t(Bpp);
    // In a sideways move within one bitmap the two byte ranges of a row can overlap, which memcpy
    // does not allow.
    std::memmove(To, From, Bytes);
  }
}

namespace {

// One axis of a stretch: for every visible destination position the source
// span it averages (shrinking) or the two neighbours it blends with a
// fraction of 256 (growing), as halftone stretching smooths both ways.
struct TAxisMap {
  // When growing, Last is the second neighbour itself, not an end. Entry 0 belongs to the first
  // visible position, and Frac stays 0 when shrinking.
  std::vector<int> First, Last, Frac;  // Last exclusive when shrinking
  bool Shrink = false;
};

// Positions are counted from the unclipped DestPos, so a stretch partly outside the frame keeps
// its scale. Mirroring changes just the lookup; the output still runs from low to high.
TAxisMap MapAxis(int DestPos, int DestLen, bool Mirror, int Visible0, int Visible1, int SrcPos, int SrcLen) {
  TAxisMap M;
  M.Shrink = SrcLen >= DestLen;
  const int N = Visible1 - Visible0;
  M.First.resize(size_t(N));
  M.Last.resize(size_t(N));
  M.Frac.resize(size_t(N));
  for (int I = 0; I < N; ++I) {
    int D = Visible0 + I - DestPos;  // 0 .. DestLen - 1 inside the destination
    if (Mirror) D = DestLen - 1 - D;
    if (M.Shrink) {
      // Spans join without gaps: 10 source pixels on 4 positions give 0..2, 2..5, 5..7 and 7..10,
      // ends exclusive.
      const int A = int(int64_t(D) * SrcLen / DestLen);
      const int B = std::max(A + 1, int(int64_t(D + 1) * SrcLen / DestLen));
      M.First[size_t(I)] = SrcPos + A;
      M.Last[size_t(I)] = SrcPos + std::min(B, SrcLen);
    } else {
      // Centre to centre: (D + 0.5) × SrcLen / DestLen - 0.5, in 1/256.
      int64_t P = ((2 * int64_t(D) + 1) * SrcLen * 256) / (2 * int64_t(DestLen)) - 128;
      // The clamp keeps the outer half pixels on the picture. For 2 pixels grown to 4, P is -64,
      // 64, 192 and 320, clamped to 0, 64, 192 and 256.
      P = std::clamp<int64_t>(P, 0, int64_t(SrcLen - 1) * 256);
      const int A = int(P >> 8);
      M.First[size_t(I)] = SrcPos + A;
      M.Last[size_t(I)] = SrcPos + std::min(A + 1, SrcLen - 1);
      M.Frac[size_t(I)] = int(P & 255);
    }
  }
  return M;
}

}  // namespace

void StretchBlt(QImage& Dst, int X, int Y, int Width, int Height, const QImage& Src, int SX, int SY, int SW, int SH) {
  if (Dst.isNull() || Src.isNull() || Width == 0 || Height == 0 || SW <= 0 || SH <= 0) return;
  if (Dst.format() != QImage::Format_BGR888 || Src.format() != QImage::Format_BGR888) {
    QPainter P(&Dst);
    P.setCompositionMode(QPainter::CompositionMode_Source);
    P.setRenderHint(QPainter::SmoothPixmapTransform, true);
    P.drawImage(QRect(X, Y, Width, Height), Src, QRect(SX, SY, SW, SH));
    return;
  }
  const bool MirrorX = Width < 0, MirrorY = Height < 0;
  // X = 9 with Width = -10 becomes X = 0 with Width = 10, the same ten columns.
  if (MirrorX) X += Width + 1, Width = -Width;
  if (MirrorY) Y += Height + 1, Height = -Height;
  // The source part is read inside the bitmap only.
  if (SX < 0) SW += SX, SX = 0;
  if (SY < 0) SH += SY, SY = 0;
  SW = std::min(SW, Src.width() - SX);
  SH = std::min(SH, Src.height() - SY);
  if (SW <= 0 || SH <= 0) return;
  if (!MirrorX && !MirrorY && SW == Width && SH == Height) return BitBlt(Dst, X, Y, Width, Height, Src, SX, SY);
  const int X0 = std::max(X, 0), X1 = std::min(X + Width, Dst.width());
  const int Y0 = std::max(Y, 0), Y1 = std::min(Y + Height, Dst.height());
  if (X0 >= X1 || Y0 >= Y1) return;
  // Drawing a bitmap onto itself reads the pixels as they were.
  QImage Copy;
  const QImage* From = &Src;
  // Just the source part is copied, so its coordinates restart at 0. Copy has to live as long as
  // From points to it.
  if (Src.constBits() == Dst.constBits()) {
    Copy = Src.copy(SX, SY, SW, SH);
    From = &Copy;
    SX = SY = 0;
  }
  const TAxisMap Mx = MapAxis(X, Width, MirrorX, X0, X1, SX, SW);
  const TAxisMap My = MapAxis(Y, Height, MirrorY, Y0, Y1, SY, SH);
  const int N = X1 - X0;
  // Identity along x: whole rows move as they are.
  const bool Straight = Mx.Shrink && SW == Width && !MirrorX;
  // Reciprocals of the span lengths, so averaging multiplies instead of dividing.
  std::vector<uint32_t> Reciprocal(static_cast<size_t>(N));
  for (int I = 0; I < N; ++I)
    Reciprocal[size_t(I)] = 65536u / uint32_t(std::max(Mx.Last[size_t(I)] - Mx.First[size_t(I)], 1));
  // S is the start of a whole source row, since Mx holds absolute columns; Out receives the N
  // visible pixels.
  auto Horizontal = [&](const uint8_t* S, uint8_t* Out) {
    if (Straight) {
      std::memcpy(Out, S + 3 * size_t(Mx.First[0]), size_t(N) * 3);
      return;
    }
    for (int I = 0; I < N; ++I) {
      const int A = Mx.First[size_t(I)], B = Mx.Last[size_t(I)];
      uint8_t* O = Out + 3 * I;
      if (Mx.Shrink) {
        if (B - A == 1) {
          O[0] = S[3 * A], O[1] = S[3 * A + 1], O[2] = S[3 * A + 2];
          continue;
        }
        uint32_t C0 = 0, C1 = 0, C2 = 0;
        for (int K = A; K < B; ++K) C0 += S[3 * K], C1 += S[3 * K + 1], C2 += S[3 * K + 2];
        // The sum is at most 255 times the span and Inv at most 65536 divided by it, so the
        // product fits 32 bits.
        const uint32_t Inv = Reciprocal[size_t(I)];
        O[0] = uint8_t((C0 * Inv) >> 16), O[1] = uint8_t((C1 * Inv) >> 16), O[2] = uint8_t((C2 * Inv) >> 16);
      } else {
        const int F = Mx.Frac[size_t(I)], G = 256 - F;
        for (int C = 0; C < 3; ++C) O[C] = uint8_t((S[3 * A + C] * G + S[3 * B + C] * F + 128) >> 8);
      }
    }
  };
  if (My.Shrink) {
    // Rows first: the source rows of a destination row are averaged, then
    // that one row is filtered along x.
    const int C0 = *std::min_element(Mx.First.begin(), Mx.First.end());
    // The extra column is for growing along x, where Last is itself read; Span cuts it at the
    // bitmap's edge.
    const int C1 = *std::max_element(Mx.Last.begin(), Mx.Last.end()) + 1;
    const int Span = std::min(C1, From->width()) - C0;
    std::vector<uint32_t> Sum(size_t(Span) * 3);
    // Full width, so that the absolute columns in Mx fit this row too, although only the needed
    // columns are filled.
    std::vector<uint8_t> Row(size_t(From->width()) * 3);
    for (int J = 0; J < Y1 - Y0; ++J) {
      uint8_t* D = Dst.scanLine(Y0 + J) + 3 * size_t(X0);
      const int A = My.First[size_t(J)], B = My.Last[size_t(J)];
      if (B - A == 1) {
        Horizontal(From->constScanLine(A), D);
        continue;
      }
      std::fill(Sum.begin(), Sum.end(), 0u);
      for (int K = A; K < B; ++K) {
        const uint8_t* R = From->constScanLine(K) + 3 * size_t(C0);
        for (size_t I = 0; I < Sum.size(); ++I) Sum[I] += R[I];
      }
      const uint32_t Inv = 65536u / uint32_t(B - A);
      uint8_t* Avg = Row.data() + 3 * size_t(C0);
      for (size_t I = 0; I < Sum.size(); ++I) Avg[I] = uint8_t((Sum[I] * Inv) >> 16);
      Horizontal(Row.data(), D);
    }
    return;
  }
  // Growing along y: source rows filtered along x once, kept while the next
  // destination rows blend them.
  std::vector<uint8_t> RowA(size_t(N) * 3), RowB(size_t(N) * 3);
  int HaveA = -1, HaveB = -1;
  auto Filtered = [&](int Row) -> const uint8_t* {
    if (Row == HaveA) return RowA.data();
    if (Row == HaveB) return RowB.data();
    // Swapping vectors exchanges buffers without moving pixels, so the pointer to row A survives
    // filtering row B. This relies on source rows advancing by at most one between destination
    // rows.
    std::swap(RowA, RowB);
    std::swap(HaveA, HaveB);
    Horizontal(From->constScanLine(Row), RowA.data());
    HaveA = Row;
    return RowA.data();
  };
  for (int J = 0; J < Y1 - Y0; ++J) {
    uint8_t* D = Dst.scanLine(Y0 + J) + 3 * size_t(X0);
    const int A = My.First[size_t(J)], B = My.Last[size_t(J)];
    const int F = My.Frac[size_t(J)], G = 256 - F;
    const uint8_t* Ra = Filtered(A);
    const uint8_t* Rb = Filtered(B);
    // At the last source row both neighbours are the same row.
    if (Ra == Rb || F == 0) {
      std::memcpy(D, Ra, size_t(N) * 3);
      continue;
    }
    for (size_t I = 0; I < size_t(N) * 3; ++I) D[I] = uint8_t((Ra[I] * G + Rb[I] * F + 128) >> 8);
  }
}

// Source and destination share coordinates, and the region is cut to Dst before its rectangles are
// copied one by one.
void BlitThroughRegion(QImage& Dst, const QImage& Src, const QRegion& Region) {
  const QRegion Inside = Region.intersected(Dst.rect());
  for (const QRect& R : Inside) BitBlt(Dst, R.x(), R.y(), R.width(), R.height(), Src, R.x(), R.y());
}

void DrawThroughRegion(TCanvas& Canvas, const QImage& Target, const HRGN& Region) {
  QImage* Frame = CanvasImage(Canvas);
  if (!Frame || !Region) return;
  BlitThroughRegion(*Frame, Target, *Region);
}

}  // namespace vindral
