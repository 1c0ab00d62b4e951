/*
 * Applies a relief light, a refracting lens and circular waves to px24RGB bitmaps in place; other
 * formats, empty images and degenerate parameters leave the bitmap unchanged. The relief takes its
 * heights from a gray copy made beforehand, so it can overwrite rows as it goes. Lens and waves
 * fetch pixels from elsewhere in the image, so they collect their result in a buffer and copy it
 * back at the end. Progress is reported after each finished row, or each column for the lens, if a
 * callback is set.
 */
#include "imaging/processing/PxDistortions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/model/PxHelpers.h"

namespace vindral {

namespace {

// Trunc of a value that may lie far outside the integers (a ray almost
// parallel to the image), limited to Low..High.
int TruncInto(double V, int Low, int High) {
  // Written as a negated comparison so that NaN also ends at Low instead of reaching the cast,
  // which is undefined for it.
  if (!(V > Low)) return Low;
  if (V >= High) return High;
  return static_cast<int>(V);
}

void ReportPercent(const TProgressRec& Progress, int Percent) {
  if (Progress.Callback) Progress.Callback(Progress.Sender, Percent);
}

// 256 x 256: the brightness of the light at (a - 128, b - 128) / 128 from
// its middle, kept to eight bits; the middle itself (256) is the mean of
// two diagonal neighbours.
std::vector<uint8_t> BuildLightTable() {
  std::vector<uint8_t> Table(256 * 256);
  for (int A = 0; A < 256; ++A)
    for (int B = 0; B < 256; ++B) {
      const double X = (A - 128) / 128.0, Y = (B - 128) / 128.0;
      // Brightness falls linearly with distance and is 0 from distance 1 outwards. For A = 192, B
      // = 128 the distance is 0.5 and the value 128.
      const int V = static_cast<int>(256 * std::max(0.0, 1 - std::sqrt(X * X + Y * Y)));
      Table[A * 256 + B] = static_cast<uint8_t>(V & 0xFF);
    }
  // The middle computes to 256, which the eight-bit mask turns into 0, a dark dot at the brightest
  // place. Both neighbours hold 253, from 256 * (1 - sqrt(2) / 128) = 253.17.
  Table[128 * 256 + 128] = static_cast<uint8_t>((Table[129 * 256 + 129] + Table[127 * 256 + 127]) / 2);
  return Table;
}

}  // namespace

void BumpMap(TPxBitmap& Bitmap, int LightX, int LightY, int LightWidth, int LightHeight, int SourcePercent,
             TRGB LightColor, int X1, int Y1, int X2, int Y2, TProgressRec& Progress) {
  if (LightWidth == 0 || LightHeight == 0) return;
  if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty()) return;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, W);
  Y2 = std::min(Y2, H);
  if (X2 <= X1 || Y2 <= Y1) return;
  const double Factor = 100.0 / (Y2 - Y1 - 1 + 0.5);
  const std::vector<uint8_t> Light = BuildLightTable();
  // The gray copy; rows outside Y1..Y2-1 stay 0.
  std::vector<uint8_t> Gray(static_cast<size_t>(W) * H);
  auto G = [&](int X, int Y) { return static_cast<int>(Gray[static_cast<size_t>(Y) * W + X]); };
  for (int Y = Y1; Y < Y2; ++Y) {
    const TRGB* Row = reinterpret_cast<const TRGB*>(Bitmap.GetScanline(Y));
    for (int X = X1; X < X2; ++X) Gray[static_cast<size_t>(Y) * W + X] = static_cast<uint8_t>(TRGBToGray(Row[X]));
  }
  // The two weights add up to 1. With SourcePercent 70, a red of 100 under table value 200 and
  // full red light becomes 100 * 0.7 + 200 * 0.3 = 130.
  const double F = SourcePercent / 100.0, K = (100 - SourcePercent) / 100.0;
  const double CR = LightColor.r / 255.0, CG = LightColor.g / 255.0, CB = LightColor.b / 255.0;
  for (int Y = Y1; Y < Y2; ++Y) {
    TRGB* Row = reinterpret_cast<TRGB*>(Bitmap.GetScanline(Y));
    // Scaled so that LightHeight rows equal the table's radius of 128. With LightHeight 50, a row
    // 25 below the light gives 64.
    const int Ly = static_cast<int>(static_cast<double>(Y - LightY) / LightHeight * 128);
    for (int X = X1; X < X2; ++X) {
      // The horizontal slope between both neighbours; at the rectangle's sides the pixel itself
      // replaces the missing one.
      const int DX = G(std::min(X + 1, X2 - 1), Y) - G(std::max(X - 1, X1), Y);
      const int DY = G(X, std::min(Y + 1, Y2 - 1)) - G(X, std::max(Y - 1, 0));
      const int Lx = static_cast<int>(static_cast<double>(X - LightX) / LightWidth * 128);
      // The slope shifts the lookup, which makes flanks facing different ways brighter or darker.
      // Clamping keeps distant pixels on the table's rim, where no value exceeds 2.
      const int IX = ClampByte(DX - Lx + 128), IY = ClampByte(DY - Ly + 128);
      const double L = Light[IX * 256 + IY] * K;
      TRGB& P = Row[X];
      P.r = static_cast<uint8_t>(ClampByte(static_cast<int>(std::nearbyint(P.r * F + L * CR))));
      P.g = static_cast<uint8_t>(ClampByte(static_cast<int>(std::nearbyint(P.g * F + L * CG))));
      P.b = static_cast<uint8_t>(ClampByte(static_cast<int>(std::nearbyint(P.b * F + L * CB))));
    }
    ReportPercent(Progress, static_cast<int>((Y - Y1 + 1) * Factor));
  }
}

void RefractLensPoint(double Refraction, double HalfWidth, double HalfHeight, double DX, double DY, double& NewX,
                      double& NewY) {
  const double R = std::min(HalfHeight, HalfWidth);
  // The height of an ellipsoid above the point, as deep as the smaller half axis. The point must
  // lie inside the ellipse, or the root is taken of a negative number.
  double Z = R * std::sqrt(1 - DX * DX / (HalfWidth * HalfWidth) - DY * DY / (HalfHeight * HalfHeight));
  if (Refraction < 0) Z = -Z;
  const double N = std::fabs(Refraction);
  // The horizontal angle takes the cosine where the vertical one takes the
  // arc sine; both belong to the look of the effect.
  double A = M_PI / 2 - std::cos(DX / std::sqrt(DX * DX + Z * Z));
  // N must be at least 1 to keep the argument of acos in range. The tangent can become enormous:
  // in the vertical case below, Refraction 1 with DY = 0 gives S = pi / 2. Callers therefore have
  // to limit the result before using it as a coordinate.
  double S = A - std::acos(std::sin(A) / N);
  NewX = DX - Z * std::tan(S);
  A = M_PI / 2 - std::asin(DY / std::sqrt(DY * DY + Z * Z));
  S = A - std::acos(std::sin(A) / N);
  NewY = DY - Z * std::tan(S);
}

void LensEffect(TPxBitmap& Bitmap, int CenterX, int CenterY, int LensWidth, int LensHeight, double Refraction,
                TProgressRec& Progress) {
  // The negated test also turns away a NaN refraction.
  if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty() || !(std::fabs(Refraction) >= 1)) return;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  // The lens takes its shape from the box after clipping. With CenterX 10 and LensWidth 40 in an
  // image 100 wide, Left is 0 and Right 30, so the lens is 30 wide with its middle at 15. Right
  // and Bottom are exclusive.
  const int Left = ClampInt(CenterX - LensWidth / 2, 0, W - 1), Right = ClampInt(CenterX + LensWidth / 2, 0, W - 1);
  const int Top = ClampInt(CenterY - LensHeight / 2, 0, H - 1), Bottom = ClampInt(CenterY + LensHeight / 2, 0, H - 1);
  const int LW = Right - Left, LH = Bottom - Top;
  if (LW <= 0 || LH <= 0) return;
  // The image itself serves as the unchanged source: the result is
  // gathered apart and copied in at the end.
  std::vector<TRGB> Result(static_cast<size_t>(LW) * LH);
  const double HW = LW / 2.0, HH = LH / 2.0;
  for (int C = 0; C < LW; ++C) {
    const double DX = C - HW + 0.5;
    for (int R = 0; R < LH; ++R) {
      // Measured at pixel centres and counted upwards, unlike the rows; HH - NY below turns it
      // back into a row offset.
      const double DY = HH - R - 0.5;
      int SX = Left + C, SY = Top + R;
      // The ellipse equation multiplied by HH squared. Pixels outside it keep their own
      // coordinates and are copied unchanged.
      if (HH * HH - HH * HH * DX * DX / (HW * HW) > DY * DY) {
        double NX, NY;
        RefractLensPoint(Refraction, HW, HH, DX, DY, NX, NY);
        SY = TruncInto(Top + std::trunc(HH - NY), 0, H - 1);
        SX = TruncInto(Left + std::trunc(HW + NX), 0, W - 1);
      }
      Result[static_cast<size_t>(R) * LW + C] = reinterpret_cast<const TRGB*>(Bitmap.GetScanline(SY))[SX];
    }
    ReportPercent(Progress, (C + 1) * 100 / LW);
  }
  for (int R = 0; R < LH; ++R)
    std::copy_n(&Result[static_cast<size_t>(R) * LW], LW, reinterpret_cast<TRGB*>(Bitmap.GetScanline(Top + R)) + Left);
}

// The first digit of each sample is its X step, the second its Y step. Samples 0, 100, 100, 200
// with FX 0.25 and FY 0.5 give 25 and 125 for the two rows, hence 75. Fractions within 0..1 keep
// the result within the samples' range.
int Bilinear4(int S00, int S10, int S01, int S11, double FX, double FY) {
  return static_cast<int>((1 - FY) * ((1 - FX) * S00 + FX * S10) + FY * ((1 - FX) * S01 + FX * S11));
}

void WaveEffect(TPxBitmap& Bitmap, int Amplitude, int WaveLength, int Phase, bool Reflective, TProgressRec& Progress) {
  if (Amplitude == 0 || WaveLength == 0) return;
  if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty()) return;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  // Rows count from the bottom of the image, in the source and the result.
  auto Source = [&](int X, int Y) -> TRGB {
    if (X < 0 || Y < 0 || X >= W || Y >= H) return TRGB{};
    return reinterpret_cast<const TRGB*>(Bitmap.GetScanline(H - 1 - Y))[X];
  };
  std::vector<TRGB> Result(static_cast<size_t>(W) * H);
  const double Phi = Phase * M_PI / 180;
  const double CX = (W - 1) / 2.0, CY = (H - 1) / 2.0, RX = W / 2.0, RY = H / 2.0;
  // Stretches the shorter axis so that the rings become ellipses in the image's proportions: at
  // 200 x 100, SY is 2 and 10 rows count as much as 20 columns.
  double SX = 1, SY = 1;
  if (RX < RY)
    SX = RY / RX;
  else if (RX > RY)
    SY = RX / RY;
  // A full sine period therefore spans twice WaveLength: 20 units of distance for a WaveLength of
  // 10.
  const double L = 2.0 * WaveLength;
  for (int Y = 0; Y < H; ++Y) {
    // Y = 0 is the bottom row and goes last in the buffer, which leaves Result top-down for the
    // final copy.
    TRGB* Out = &Result[static_cast<size_t>(H - 1 - Y) * W];
    for (int X = 0; X < W; ++X) {
      const double DX = (X - CX) * SX, DY = (Y - CY) * SY;
      const double D = std::sqrt(DX * DX + DY * DY);
      double A = std::sin(D / L * 2 * M_PI + Phi) * Amplitude;
      double PX, PY;
      // The reflective form scales the offset from the centre by A, so A = 1 samples the pixel
      // itself. The other form adds the same A to both axes, whatever the direction from the
      // centre.
      if (Reflective) {
        A = std::fabs(A);
        PX = CX + A * DX / SX;
        PY = CY + A * DY / SY;
      } else {
        PX = CX + (A + DX) / SX;
        PY = CY + (A + DY) / SY;
      }
      int IX = TruncInto(PX, -1, W);
      int IY = TruncInto(PY, -1, H);
      // Stopping at W - 2 leaves room for the neighbour at IX + 1. In an image one pixel wide that
      // neighbour still falls outside, and Source returns black for it.
      IX = std::max(std::min(IX, W - 2), 0);
      IY = std::max(std::min(IY, H - 2), 0);
      // Floor keeps the fraction from going negative left of or below the image: -0.25 gives 0.75.
      // Bilinear4 needs this, as its result is cast to a byte without clamping.
      const double FX = PX - std::floor(PX), FY = PY - std::floor(PY);
      const TRGB S00 = Source(IX, IY), S10 = Source(IX + 1, IY), S01 = Source(IX, IY + 1), S11 = Source(IX + 1, IY + 1);
      Out[X].r = static_cast<uint8_t>(Bilinear4(S00.r, S10.r, S01.r, S11.r, FX, FY));
      Out[X].g = static_cast<uint8_t>(Bilinear4(S00.g, S10.g, S01.g, S11.g, FX, FY));
      Out[X].b = static_cast<uint8_t>(Bilinear4(S00.b, S10.b, S01.b, S11.b, FX, FY));
    }
    ReportPercent(Progress, static_cast<int>(Y * 100.0 / H));
  }
  for (int Y = 0; Y < H; ++Y)
    std::copy_n(&Result[static_cast<size_t>(Y) * W], W, reinterpret_cast<TRGB*>(Bitmap.GetScanline(Y)));
}

}  // namespace vindral
