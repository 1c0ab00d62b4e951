/*
 * Counts how often each level occurs in a colour channel and uses the running totals to give one
 * image another's distribution; channel reordering and a scan for non-zero alpha stand beside it.
 * MatchHistogram counts the reference in one pass and hands each channel's table to
 * MatchChannelHistogram, which counts the target, builds a level-to-level table and rewrites the
 * target in place. Rows whose scanline is null are passed over.
 */
#include "imaging/processing/PxHistogram.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace vindral {

namespace {

// Offset of the channel (0 blue, 1 green, 2 red) in a pixel, in bytes.
int ChannelOffset(TPxPixelFormat Format, int Channel) {
  // A 24-bit pixel is stored blue, green, red in bytes; a 48-bit one red, green, blue in 16-bit
  // words. Blue is thus at byte 0 in the first and at byte 4 in the second.
  return Format == pxRGB48 ? (2 - Channel) * 2 : Channel;
}

}  // namespace

void MatchChannelHistogram(TPxBitmap& Target, int Channel, const int (&RefHist)[256], int RefCount) {
  const TPxPixelFormat Format = Target.PixelFormat();
  if ((Format != px24RGB && Format != pxRGB48) || Target.IsEmpty() || RefCount <= 0 || Channel < 0 || Channel > 2)
    return;
  const int W = Target.Width(), H = Target.Height();
  const int Size = Format == px24RGB ? 3 : 6, Offset = ChannelOffset(Format, Channel);
  auto Bin = [&](const uint8_t* P) {
    if (Format == px24RGB) return static_cast<int>(P[0]);
    uint16_t V;
    std::memcpy(&V, P, 2);
    // A 16-bit value is binned by its high byte, so both formats share the 256-entry tables.
    return V / 256;
  };
  auto Put = [&](uint8_t* P, int Level) {
    if (Format == px24RGB) {
      P[0] = static_cast<uint8_t>(Level);
    } else {
      // 257 spreads a level over the full 16-bit range: 255 becomes 65535, and dividing by 256 in
      // Bin gives the same level back.
      uint16_t V = static_cast<uint16_t>(Level * 257);
      std::memcpy(P, &V, 2);
    }
  };
  int Hist[256] = {};
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = Target.GetScanline(Y);
    if (Row)
      for (int X = 0; X < W; ++X) ++Hist[Bin(Row + X * Size + Offset)];
  }
  // Equalisation, then the inverse of the reference's cumulative table.
  double E[256], R[256];
  double Sum = 0, RefSum = 0;
  // The width is widened before the product, which could overflow an int on a large image. Both
  // scales bring the final running total to about 255, whatever the two pixel counts are.
  const double Scale = 255.0 / (static_cast<double>(W) * H), RefScale = 255.0 / RefCount;
  for (int I = 0; I < 256; ++I) {
    Sum += Hist[I];
    E[I] = Sum * Scale;
    RefSum += RefHist[I];
    R[I] = RefScale * RefSum;
  }
  int M[256];
  for (int I = 0; I < 256; ++I) {
    // Picks the reference level whose cumulative value is nearest to I; the strict comparison
    // below keeps the lowest level on a tie. With a reference half at level 0 and half at 200, R
    // is 127.5 up to 199 and 255 from there, so I = 191 maps to 0 and I = 192 to 200.
    int Best = 0;
    double BestDistance = std::fabs(I - R[0]);
    for (int J = 1; J < 256; ++J) {
      const double D = std::fabs(I - R[J]);
      if (D < BestDistance) {
        BestDistance = D;
        Best = J;
      }
    }
    M[I] = Best;
  }
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = Target.GetScanline(Y);
    if (Row)
      for (int X = 0; X < W; ++X) {
        uint8_t* P = Row + X * Size + Offset;
        // The pixel's bin leads through the equalised value, cut to an integer, to the matched
        // level.
        Put(P, M[static_cast<int>(E[Bin(P)])]);
      }
  }
}

void MatchHistogram(TPxBitmap& Reference, TPxBitmap& Target) {
  if (Reference.PixelFormat() != px24RGB || Reference.IsEmpty() || Target.IsEmpty()) return;
  // The first index follows the Channel numbering of MatchChannelHistogram: blue, green, red. The
  // tables are complete before Target is written.
  int Hist[3][256] = {};
  const int W = Reference.Width(), H = Reference.Height();
  for (int Y = 0; Y < H; ++Y) {
    const TRGB* Row = reinterpret_cast<const TRGB*>(Reference.GetScanline(Y));
    if (Row)
      for (int X = 0; X < W; ++X) {
        ++Hist[0][Row[X].b];
        ++Hist[1][Row[X].g];
        ++Hist[2][Row[X].r];
      }
  }
  const int N = W * H;
  for (int C = 0; C < 3; ++C) MatchChannelHistogram(Target, C, Hist[C], N);
}

void ReorderChannels(TPxBitmap& Bitmap, const std::string& Order, TObject* Sender, const TPxProgressEvent& OnProgress) {
  const TPxPixelFormat Format = Bitmap.PixelFormat();
  if ((Format != px24RGB && Format != pxRGB48) || Bitmap.IsEmpty()) return;
  // Source of each result channel: 0 blue, 1 green, 2 red, 3 zero.
  int Source[3];
  for (int C = 0; C < 3; ++C) {
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    const char Ch = C < static_cast<int>(Order.size())
                        ? static_cast<char>(std::toupper(static_cast<unsigned char>(Order[C])))
                        : '?';
    // On a 24-bit image "RGB" gives 2, 1, 0 and swaps red with blue; "0" alone gives 3, 1, 2 and
    // clears just blue.
    Source[C] = Ch == 'B' ? 0 : Ch == 'G' ? 1 : Ch == 'R' ? 2 : Ch == '0' ? 3 : C;
  }
  const int W = Bitmap.Width(), H = Bitmap.Height();
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = Bitmap.GetScanline(Y);
    if (Row) {
      if (Format == px24RGB) {
        for (int X = 0; X < W; ++X) {
          uint8_t* P = Row + 3 * X;
          // The pixel is copied first, since a channel already overwritten may be the source of a
          // later one. The fourth entry serves '0'.
          const uint8_t V[4] = {P[0], P[1], P[2], 0};
          for (int C = 0; C < 3; ++C) P[C] = V[Source[C]];
        }
      } else {
        for (int X = 0; X < W; ++X) {
          TRGB48 P;
          std::memcpy(&P, Row + 6 * X, 6);
          const uint16_t V[4] = {P.b, P.g, P.r, 0};
          P.b = V[Source[0]];
          P.g = V[Source[1]];
          P.r = V[Source[2]];
          std::memcpy(Row + 6 * X, &P, 6);
        }
      }
    }
    if (OnProgress) OnProgress(Sender, static_cast<int>(static_cast<double>(Y) / H * 100));
  }
}

void FindOpaqueBox(TPxBitmap& Bitmap, TRect& Rect) {
  const int W = Bitmap.Width(), H = Bitmap.Height();
  Rect = TRect{0, 0, W - 1, H - 1};
  if (!Bitmap.HasAlphaChannel()) return;
  TPxBitmap& A = *Bitmap.GetAlphaChannel();
  // Per column and row whether some alpha is non-zero, in one pass.
  std::vector<bool> Column(static_cast<size_t>(W), false);
  int Top = H, Bottom = -1;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = A.GetScanline(Y);
    if (!Row) continue;
    bool Any = false;
    for (int X = 0; X < W; ++X)
      if (Row[X]) {
        Column[static_cast<size_t>(X)] = true;
        Any = true;
      }
    if (Any) {
      // Top still equal to H means that no row with alpha has been met yet, so this is set once
      // while Bottom follows each further hit.
      if (Top == H) Top = Y;
      Bottom = Y;
    }
  }
  int Left = 0, Right = W - 1;
  while (Left < W && !Column[static_cast<size_t>(Left)]) ++Left;
  while (Right >= 0 && !Column[static_cast<size_t>(Right)]) --Right;
  Rect = TRect{Left, Top, Right, Bottom};
}

}  // namespace vindral
