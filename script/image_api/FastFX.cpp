#include "script/image_api/FastFX.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vindral {

int DIBBitsPerPixel(const QImage& Bitmap) {
  switch (Bitmap.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
      return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
      return 16;
    case QImage::Format_BGR888:
    case QImage::Format_RGB888:
      return 24;
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return 32;
    default:
      return 0;
  }
}

uchar* DIBRow(QImage& Bitmap, int Row) {
  return Bitmap.scanLine(Bitmap.height() - 1 - Row);
}

const uchar* DIBRow(const QImage& Bitmap, int Row) {
  return Bitmap.constScanLine(Bitmap.height() - 1 - Row);
}

void Invert(QImage& Bitmap) {
  if (Bitmap.isNull()) return;
  uchar* ABits = Bitmap.bits();
  const qsizetype ASize = Bitmap.sizeInBytes();
  for (qsizetype I = 0; I < ASize; ++I) ABits[I] = static_cast<uchar>(~ABits[I]);
}

namespace {

// Round halves to even, as the rest of the system's rounding does.
int RoundEven(double Value) {
  return static_cast<int>(std::nearbyint(Value));
}

// One channel of the bilinear blend, in the fixed-point steps that keep
// every intermediate within 8 bits.
inline int BlendChannel(int Q00, int Q10, int Q01, int Q11, int Fx, int Fy) {
  const int ATop = (Q00 + ((Fx * (Q10 - Q00)) >> 16)) & 255;
  const int ABottom = (Q01 + ((Fx * (Q11 - Q01)) >> 16)) & 255;
  return (ATop + (((ABottom - ATop) * Fy) >> 16)) & 255;
}

// Byte variants: Bytes per pixel, of which the first Channels are blended;
// the others (a 32-bit alpha) keep the destination's value when smoothing.
template <int Bytes, int Channels>
struct ByteVariant {
  static constexpr int PixelBytes = Bytes;
  void Copy(uchar* D, const uchar* S) const {
    for (int K = 0; K < Bytes; ++K) D[K] = S[K];
  }
  void Blend(uchar* D, const uchar* Q00, const uchar* Q10, const uchar* Q01, const uchar* Q11, int Fx, int Fy) const {
    uchar AOut[Channels];
    for (int K = 0; K < Channels; ++K)
      AOut[K] = static_cast<uchar>(BlendChannel(Q00[K], Q10[K], Q01[K], Q11[K], Fx, Fy));
    for (int K = 0; K < Channels; ++K) D[K] = AOut[K];
  }
};

// 16 bits: red, green and blue unpacked to 8 bits through tables made from
// the colour masks, blended, and packed again.
struct Word16Variant {
  static constexpr int PixelBytes = 2;
  int GreenBits;  // 5 (5-5-5) or 6 (5-6-5)
  std::array<uchar, 64> Expand5{}, Expand6{};
  explicit Word16Variant(int AGreenBits) : GreenBits(AGreenBits) {
    for (int V = 0; V < 32; ++V) Expand5[V] = static_cast<uchar>((V << 3) | (V >> 2));
    for (int V = 0; V < 64; ++V) Expand6[V] = static_cast<uchar>((V << 2) | (V >> 4));
  }
  void Unpack(const uchar* P, int& R, int& G, int& B) const {
    const int W = P[0] | (P[1] << 8);
    B = Expand5[W & 31];
    if (GreenBits == 6) {
      G = Expand6[(W >> 5) & 63];
      R = Expand5[(W >> 11) & 31];
    } else {
      G = Expand5[(W >> 5) & 31];
      R = Expand5[(W >> 10) & 31];
    }
  }
  void Pack(uchar* P, int R, int G, int B) const {
    const int W =
        GreenBits == 6 ? ((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3) : ((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3);
    P[0] = static_cast<uchar>(W);
    P[1] = static_cast<uchar>(W >> 8);
  }
  void Copy(uchar* D, const uchar* S) const {
    D[0] = S[0];
    D[1] = S[1];
  }
  void Blend(uchar* D, const uchar* Q00, const uchar* Q10, const uchar* Q01, const uchar* Q11, int Fx, int Fy) const {
    int R[4], G[4], B[4];
    Unpack(Q00, R[0], G[0], B[0]);
    Unpack(Q10, R[1], G[1], B[1]);
    Unpack(Q01, R[2], G[2], B[2]);
    Unpack(Q11, R[3], G[3], B[3]);
    Pack(D, BlendChannel(R[0], R[1], R[2], R[3], Fx, Fy), BlendChannel(G[0], G[1], G[2], G[3], Fx, Fy),
         BlendChannel(B[0], B[1], B[2], B[3], Fx, Fy));
  }
};

// The source position of a destination pixel is the pixel turned back
// about the destination's centre onto the source's centre. The centres are
// those of the pixel grids ((size - 1) / 2), so that quarter turns of any
// size move every pixel whole; the doubled sums keep that exact in 16.16.
// Rows count bottom-up, so a positive angle turns clockwise as seen.
template <class V>
void RotateWith(const QImage& Source, QImage& Dest, bool Smooth, int64_t C, int64_t S, const V& Variant) {
  const int64_t Sw = Source.width(), Sh = Source.height(), Dw = Dest.width(), Dh = Dest.height();
  constexpr int Pb = V::PixelBytes;
  // The table of row addresses in storage order.
  std::vector<const uchar*> ARows(static_cast<size_t>(Sh));
  for (int64_t R = 0; R < Sh; ++R) ARows[static_cast<size_t>(R)] = DIBRow(Source, static_cast<int>(R));
  for (int64_t R = 0; R < Dh; ++R) {
    uchar* ADst = DIBRow(Dest, static_cast<int>(R));
    int64_t X16 = ((Sw - 1) * 65536 + C * (1 - Dw) + S * (Dh - 1 - 2 * R)) >> 1;
    int64_t Y16 = ((Sh - 1) * 65536 + S * (1 - Dw) + C * (2 * R - Dh + 1)) >> 1;
    for (int64_t X = 0; X < Dw; ++X, X16 += C, Y16 += S) {
      uchar* D = ADst + X * Pb;
      if (!Smooth) {
        if (X16 >= 0 && Y16 >= 0 && (X16 >> 16) < Sw && (Y16 >> 16) < Sh)
          Variant.Copy(D, ARows[static_cast<size_t>(Y16 >> 16)] + (X16 >> 16) * Pb);
        continue;
      }
      if (X16 < -65536 || Y16 < -65536) continue;
      const int64_t Ix = X16 >> 16, Iy = Y16 >> 16;
      if (Ix >= Sw || Iy >= Sh) continue;
      const int Fx = static_cast<int>(X16 & 65535), Fy = static_cast<int>(Y16 & 65535);
      if (Ix >= 0 && Iy >= 0 && Ix + 1 < Sw && Iy + 1 < Sh) {
        const uchar* Q0 = ARows[static_cast<size_t>(Iy)] + Ix * Pb;
        const uchar* Q1 = ARows[static_cast<size_t>(Iy + 1)] + Ix * Pb;
        Variant.Blend(D, Q0, Q0 + Pb, Q1, Q1 + Pb, Fx, Fy);
        continue;
      }
      // Neighbours outside the source take what the destination holds, so
      // the edges blend into it.
      uchar AHere[4] = {};
      for (int K = 0; K < Pb; ++K) AHere[K] = D[K];
      auto At = [&](int64_t Cx, int64_t Cy) -> const uchar* {
        if (Cx < 0 || Cy < 0 || Cx >= Sw || Cy >= Sh) return AHere;
        return ARows[static_cast<size_t>(Cy)] + Cx * Pb;
      };
      Variant.Blend(D, At(Ix, Iy), At(Ix + 1, Iy), At(Ix, Iy + 1), At(Ix + 1, Iy + 1), Fx, Fy);
    }
  }
}

}  // namespace

void RotateSize(const QImage& Source, QImage& Dest, double Angle) {
  const double A = std::abs(Angle) * std::numbers::pi / 180;
  const double W = Source.width(), H = Source.height();
  const int AWidth = RoundEven(std::abs(std::cos(A)) * W + std::abs(std::sin(A)) * H + 0.4);
  const int AHeight = RoundEven(std::abs(std::sin(A)) * W + std::abs(std::cos(A)) * H + 0.4);
  Dest = QImage(AWidth, AHeight, Source.format() == QImage::Format_Invalid ? QImage::Format_ARGB32 : Source.format());
  if (Dest.isNull()) return;
  if (Source.format() == QImage::Format_Indexed8) Dest.setColorTable(Source.colorTable());
  Dest.fill(0);
}

void Rotate(const QImage& Source, QImage& Dest, bool Smooth, double Angle) {
  const int ABits = DIBBitsPerPixel(Dest);
  if (ABits == 0 || Source.isNull() || Dest.isNull()) return;
  // The variants read the source in the destination's layout.
  const QImage ASource = Source.format() == Dest.format() ? Source : Source.convertToFormat(Dest.format());
  const double ARad = Angle * std::numbers::pi / 180;
  const int64_t C = RoundEven(std::cos(ARad) * 65536), S = RoundEven(std::sin(ARad) * 65536);
  switch (ABits) {
    case 8:
      RotateWith(ASource, Dest, Smooth, C, S, ByteVariant<1, 1>{});
      break;
    case 16:
      RotateWith(ASource, Dest, Smooth, C, S, Word16Variant(Dest.format() == QImage::Format_RGB16 ? 6 : 5));
      break;
    case 24:
      RotateWith(ASource, Dest, Smooth, C, S, ByteVariant<3, 3>{});
      break;
    case 32:
      RotateWith(ASource, Dest, Smooth, C, S, ByteVariant<4, 3>{});
      break;
  }
}

}  // namespace vindral
