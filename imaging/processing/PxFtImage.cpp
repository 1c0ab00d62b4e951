/*
 * Turns an image into its frequency planes and back with a radix-2 fast Fourier transform.
 * BuildSpectrum fixes the square's size, the tables and the image's offsets, then fills and
 * transforms one plane per channel; ClearZone edits those planes, and the two Render methods read
 * them without changing them. Both directions share Transform2D, which runs Transform1D over the
 * rows and then over strips of columns. Tables and planes are sized by FN, so InitTables has to
 * run before NewPlane or a transform, and planes made for another FN must be dropped first.
 */
#include "imaging/processing/PxFtImage.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/model/PxHelpers.h"

namespace vindral {

namespace {

// Four floats, one SSE or NEON register.
typedef float TFloat4 __attribute__((vector_size(16)));

// Copying through memcpy lets P have any float alignment; the strip buffers of Transform2D come
// from std::vector and promise no 16-byte boundary.
inline TFloat4 Load4(const float* P) {
  TFloat4 V;
  std::memcpy(&V, P, sizeof V);
  return V;
}
inline void Store4(float* P, TFloat4 V) {
  std::memcpy(P, &V, sizeof V);
}

// Columns are transformed in strips of this many, gathered into one block,
// so that every step of the transform walks contiguous memory.
constexpr int kStripColumns = 32;

// Turns Q by W, then replaces P and Q by P + QW and P - QW. The product is taken first and Q is
// written before P, because both results need the old P. With W = 1, P = 5 and Q = 3 become 8 and
// 2.
inline void Butterfly(float& PR, float& PI, float& QR, float& QI, float WR, float WI) {
  const float Tr = QR * WR - QI * WI;
  const float Ti = QR * WI + QI * WR;
  QR = PR - Tr;
  QI = PI - Ti;
  PR += Tr;
  PI += Ti;
}

// Keeps the operation order of Butterfly, so a lane follows the same steps as the scalar loop.
inline void Butterfly4(TFloat4& PR, TFloat4& PI, TFloat4& QR, TFloat4& QI, TFloat4 WR, TFloat4 WI) {
  const TFloat4 Tr = QR * WR - QI * WI;
  const TFloat4 Ti = QR * WI + QI * WR;
  QR = PR - Tr;
  QI = PI - Ti;
  PR += Tr;
  PI += Ti;
}

inline TFloat4 Splat(float V) {
  return TFloat4{V, V, V, V};
}

// Two depths of butterflies in one pass over a block of 4 H floats: first
// the pairs H * 2 apart with W1, then the pairs H apart of each half with W2
// and W3. The same operations in the same order as the two depths one after
// the other, with half the trips through memory.
void Butterflies2Deep(float* __restrict Re, float* __restrict Im, int H, float W1R, float W1I, float W2R, float W2I,
                      float W3R, float W3I) {
  int I = 0;
  if (H >= 4) {
    // W1 is shared by both first-depth pairs, since they belong to one block; that block then
    // splits in two halves, and each has its own factor, W2 and W3.
    const TFloat4 A1 = Splat(W1R), B1 = Splat(W1I), A2 = Splat(W2R), B2 = Splat(W2I), A3 = Splat(W3R), B3 = Splat(W3I);
    for (; I + 4 <= H; I += 4) {
      TFloat4 R0 = Load4(Re + I), R1 = Load4(Re + H + I), R2 = Load4(Re + 2 * H + I), R3 = Load4(Re + 3 * H + I);
      TFloat4 I0 = Load4(Im + I), I1 = Load4(Im + H + I), I2 = Load4(Im + 2 * H + I), I3 = Load4(Im + 3 * H + I);
      Butterfly4(R0, I0, R2, I2, A1, B1);
      Butterfly4(R1, I1, R3, I3, A1, B1);
      Butterfly4(R0, I0, R1, I1, A2, B2);
      Butterfly4(R2, I2, R3, I3, A3, B3);
      Store4(Re + I, R0), Store4(Re + H + I, R1), Store4(Re + 2 * H + I, R2), Store4(Re + 3 * H + I, R3);
      Store4(Im + I, I0), Store4(Im + H + I, I1), Store4(Im + 2 * H + I, I2), Store4(Im + 3 * H + I, I3);
    }
  }
  // Takes the whole block when H is 1 or 2. Transform1D passes powers of two, so from H = 4 on the
  // vector loop has left nothing over.
  for (; I < H; ++I) {
    float& R0 = Re[I];
    float& R1 = Re[H + I];
    float& R2 = Re[2 * H + I];
    float& R3 = Re[3 * H + I];
    float& I0 = Im[I];
    float& I1 = Im[H + I];
    float& I2 = Im[2 * H + I];
    float& I3 = Im[3 * H + I];
    Butterfly(R0, I0, R2, I2, W1R, W1I);
    Butterfly(R1, I1, R3, I3, W1R, W1I);
    Butterfly(R0, I0, R1, I1, W2R, W2I);
    Butterfly(R2, I2, R3, I3, W3R, W3I);
  }
}

// One depth: the pairs H apart of a block of 2 H floats.
void Butterflies1Deep(float* __restrict Re, float* __restrict Im, int H, float WR, float WI) {
  int I = 0;
  if (H >= 4) {
    const TFloat4 A = Splat(WR), B = Splat(WI);
    for (; I + 4 <= H; I += 4) {
      TFloat4 PR = Load4(Re + I), QR = Load4(Re + H + I), PI = Load4(Im + I), QI = Load4(Im + H + I);
      Butterfly4(PR, PI, QR, QI, A, B);
      Store4(Re + I, PR), Store4(Re + H + I, QR), Store4(Im + I, PI), Store4(Im + H + I, QI);
    }
  }
  for (; I < H; ++I) Butterfly(Re[I], Im[I], Re[H + I], Im[H + I], WR, WI);
}

void ScaleFloats(float* P, size_t Count, float Factor) {
  for (size_t I = 0; I < Count; ++I) P[I] *= Factor;
}

}  // namespace

TPxFtImage::~TPxFtImage() = default;

// Gives 1024 for 640 x 480, 512 for a side of exactly 512, and 1 for an empty image. The bound of
// 2^30 keeps the shift from overflowing int.
void CalcFFTSize(int Width, int Height, int& N) {
  const int Larger = std::max(Width, Height);
  N = 1;
  while (N < Larger && N < (1 << 30)) N <<= 1;
}

// Reduces the larger side to a third, but not below 128, and lets the other follow in proportion:
// 1200 x 900 gives 400 x 300. A small image grows instead, 60 x 40 giving 128 x 85. The products
// are 64-bit because a side times a preview side can exceed int.
void CalcSpectrumPreviewSize(int Width, int Height, int& PreviewWidth, int& PreviewHeight) {
  if (Height < Width) {
    PreviewWidth = std::max(Width / 3, 128);
    PreviewHeight = static_cast<int>(static_cast<int64_t>(Height) * PreviewWidth / Width);
  } else {
    PreviewHeight = std::max(Height / 3, 128);
    PreviewWidth = Height > 0 ? static_cast<int>(static_cast<int64_t>(Width) * PreviewHeight / Height) : 0;
  }
}

void TPxFtImage::ClearPlanes() {
  for (TPlane& P : FPlanes) P.reset();
}

// AN must be a power of two, at least 1: the bit reversal permutes 0..AN-1 only then. Calling
// again with the same AN costs nothing, which suits repeated previews of one size.
void TPxFtImage::InitTables(int AN) {
  if (AN == FN && !FSine.empty()) return;
  FN = AN;
  FSize = AN;
  // The added 0.5 rounds to the nearest integer; a quotient a hair below the true exponent would
  // otherwise truncate to one less.
  FLog2N = static_cast<int>(std::log(static_cast<double>(AN)) / std::log(2.0) + 0.5);
  FScale = 1.0 / std::sqrt(static_cast<double>(AN));
  FSine.resize(AN);
  FBitReversal.resize(AN);
  FPowers.resize(FLog2N + 1);
  for (int I = 0; I <= FLog2N; ++I) FPowers[I] = 1 << I;
  for (int I = 0; I < AN; ++I) {
    FSine[I] = std::sin(2 * M_PI * I / AN);
    // Mirrors the FLog2N low bits of I: with AN = 8, index 1 (001) maps to 4 (100) and 3 (011) to
    // 6 (110).
    int R = 0;
    for (int B = 0; B < FLog2N; ++B)
      if (I & (1 << B)) R |= 1 << (FLog2N - 1 - B);
    FBitReversal[I] = R;
  }
  // A block of half-size a starting at s = 2am turns by the bit-reversed
  // index of s div a = 2m, whatever the depth.
  FTwiddleRe.assign(std::max(AN / 2, 1), 1.0f);
  FTwiddleIm.assign(std::max(AN / 2, 1), 0.0f);
  for (int M = 0; M < AN / 2; ++M) {
    const int B = FBitReversal[2 * M];
    // The cosine is read from the sine table a quarter turn ahead. With AN = 8 and M = 1, B is 2:
    // the real part is FSine[4] = 0 and the imaginary part FSine[2] = 1, a turn of 90 degrees.
    FTwiddleRe[M] = static_cast<float>(FSine[(B + AN / 4) % AN]);
    FTwiddleIm[M] = static_cast<float>(FSine[B]);
  }
}

// Planes come from aligned_alloc, so they must go back through free; delete[] would be undefined
// behaviour.
void TPxFtImage::TPlaneFree::operator()(float* P) const {
  std::free(P);
}

// The memory is not cleared: the caller has to fill or copy over the whole plane. The size comes
// from FN, which must already be set.
TPxFtImage::TPlane TPxFtImage::NewPlane() const {
  const size_t Bytes = static_cast<size_t>(FN) * 2 * static_cast<size_t>(FN) * sizeof(float);
  // Large planes in huge pages: the column pass visits every row of a
  // plane, and a fresh plane's first touch costs a fault per page.
  constexpr size_t kHugePage = size_t{2} << 20;
  // Huge pages start at 4 MiB: N = 1024 needs 8 MiB and gets them, N = 512 needs 2 MiB and stays
  // on 64-byte alignment.
  const size_t Align = Bytes >= 2 * kHugePage ? kHugePage : 64;
  // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up.
  const size_t Rounded = (Bytes + Align - 1) / Align * Align;
  void* P = std::aligned_alloc(Align, Rounded);
  if (!P) throw EOutOfMemory("Out of memory");
  // Only a hint, so its result is ignored: a refusal costs speed, not correctness.
  if (Align == kHugePage) madvise(P, Rounded, MADV_HUGEPAGE);
  return TPlane(static_cast<float*>(P));
}

int TPxFtImage::PlaneCount() const {
  int Count = 0;
  for (const TPlane& P : FPlanes)
    if (P) ++Count;
  return Count;
}

// Transforms Lanes independent sequences side by side, so one routine serves a single row (Lanes
// 1) and a strip of columns. Direction is the sign of the twiddles' imaginary part: -1 forward, +1
// inverse.
void TPxFtImage::Transform1D(float* Re, float* Im, int Lanes, float Direction) {
  const int N = FN;
  // Butterflies from the whole row down to pairs. The blocks of one depth
  // are independent, so walking them depth by depth (two depths at a time)
  // gives the same values as descending into each block in turn.
  const float* TR = FTwiddleRe.data();
  const float* TI = FTwiddleIm.data();
  int A = N / 2;
  // Each turn handles half-sizes A and A / 2. N = 16 runs A = 8 and 2 and is finished; N = 8 runs
  // A = 4 and leaves A = 1 for the single depth below.
  for (; A >= 2; A /= 4) {
    const int H = A / 2 * Lanes;
    for (int S = 0, M = 0; S < N; S += 2 * A, ++M)
      Butterflies2Deep(Re + static_cast<size_t>(S) * Lanes, Im + static_cast<size_t>(S) * Lanes, H, TR[M],
                       Direction * TI[M], TR[2 * M], Direction * TI[2 * M], TR[2 * M + 1], Direction * TI[2 * M + 1]);
  }
  if (A == 1)
    for (int S = 0, M = 0; S < N; S += 2, ++M)
      Butterflies1Deep(Re + static_cast<size_t>(S) * Lanes, Im + static_cast<size_t>(S) * Lanes, Lanes, TR[M],
                       Direction * TI[M]);
  for (int I = 0; I < N; ++I) {
    const int R = FBitReversal[I];
    // The butterflies leave the values in bit-reversed order. Swapping only when I > R moves each
    // pair once; a second swap would undo the first. With N = 8, 1 trades with 4 and 3 with 6.
    if (I <= R) continue;
    if (Lanes == 1) {
      std::swap(Re[I], Re[R]);
      std::swap(Im[I], Im[R]);
    } else {
      std::swap_ranges(Re + static_cast<size_t>(I) * Lanes, Re + static_cast<size_t>(I + 1) * Lanes,
                       Re + static_cast<size_t>(R) * Lanes);
      std::swap_ranges(Im + static_cast<size_t>(I) * Lanes, Im + static_cast<size_t>(I + 1) * Lanes,
                       Im + static_cast<size_t>(R) * Lanes);
    }
  }
  // Both directions scale by 1/sqrt(N), so a forward and an inverse transform together restore the
  // input's magnitude.
  const float Scale = static_cast<float>(FScale);
  ScaleFloats(Re, static_cast<size_t>(N) * Lanes, Scale);
  ScaleFloats(Im, static_cast<size_t>(N) * Lanes, Scale);
}

void TPxFtImage::Transform2D(float* Plane, float Direction, int PlanesDone, int Planes) {
  const int N = FN;
  FDirection = Direction;
  const size_t RowFloats = static_cast<size_t>(2) * N;
  for (int R = 0; R < N; ++R) Transform1D(Plane + R * RowFloats, Plane + R * RowFloats + N, 1, Direction);
  // Both numbers are powers of two, so N is a multiple of Strip and the last strip is full.
  const int Strip = std::min(kStripColumns, N);
  std::vector<float> Re(static_cast<size_t>(N) * Strip), Im(static_cast<size_t>(N) * Strip);
  // Progress advances with the columns only, and each plane gets an equal share: with three planes
  // the second starts at 33.
  const double F = 100.0 / (static_cast<double>(Planes) * N);
  for (int C0 = 0; C0 < N; C0 += Strip) {
    for (int R = 0; R < N; ++R) {
      const float* Row = Plane + R * RowFloats;
      std::memcpy(&Re[static_cast<size_t>(R) * Strip], Row + C0, Strip * sizeof(float));
      std::memcpy(&Im[static_cast<size_t>(R) * Strip], Row + N + C0, Strip * sizeof(float));
    }
    // Row R of the block holds element R of every column in the strip, the layout Transform1D
    // expects for Lanes = Strip.
    Transform1D(Re.data(), Im.data(), Strip, Direction);
    for (int R = 0; R < N; ++R) {
      float* Row = Plane + R * RowFloats;
      std::memcpy(Row + C0, &Re[static_cast<size_t>(R) * Strip], Strip * sizeof(float));
      std::memcpy(Row + N + C0, &Im[static_cast<size_t>(R) * Strip], Strip * sizeof(float));
    }
    if (OnProgress)
      for (int J = C0; J < C0 + Strip; ++J) OnProgress(this, static_cast<int>(F * J + F * PlanesDone * N));
  }
}

void TPxFtImage::Assign(const TPxFtImage& Source) {
  // Without this test, assigning an object to itself would clear the planes it is about to copy.
  if (&Source == this) return;
  ClearPlanes();
  FNormaliseInput = Source.FNormaliseInput;
  InitTables(Source.FN > 0 ? Source.FN : 1);
  // InitTables cannot work with size 0, so an empty source passes 1 there and the real FN is put
  // back here. This must precede NewPlane, which allocates by FN.
  FN = Source.FN;
  FXOffset = Source.FXOffset;
  FYOffset = Source.FYOffset;
  FSourceWidth = Source.FSourceWidth;
  FSourceHeight = Source.FSourceHeight;
  OnProgress = Source.OnProgress;
  FKind = Source.FKind;
  const size_t Count = static_cast<size_t>(FN) * 2 * static_cast<size_t>(FN);
  for (int P = 0; P < 4; ++P)
    if (Source.FPlanes[P]) {
      FPlanes[P] = NewPlane();
      std::memcpy(FPlanes[P].get(), Source.FPlanes[P].get(), Count * sizeof(float));
    }
}

void TPxFtImage::BuildSpectrum(TPxBitmap& Bitmap, TFtImageKind Kind) {
  FKind = Kind;
  ClearPlanes();
  // Channel bytes only mean red, green and blue in a px24RGB image.
  TPxBitmap Converted;
  TPxBitmap* Source = &Bitmap;
  // The conversion works on a copy, so the caller's bitmap keeps its format.
  if (Bitmap.PixelFormat() != px24RGB && !Bitmap.IsEmpty()) {
    Converted.SetMemoryThreshold(INT64_MAX);
    Converted.Assign(Bitmap);
    Converted.SetPixelFormat(px24RGB);
    Source = &Converted;
  }
  FSourceWidth = Source->Width();
  FSourceHeight = Source->Height();
  int AN;
  CalcFFTSize(FSourceWidth, FSourceHeight, AN);
  InitTables(AN);
  // Centres the image in the square: 300 x 200 in N = 512 gets offsets 106 and 156. RenderInverse
  // cuts the image out at the same place.
  FXOffset = (AN - FSourceWidth) / 2;
  FYOffset = (AN - FSourceHeight) / 2;
  if (Kind != ftkRGB && Kind != ftkGray) return;
  try {
    BuildPlanes(*Source, Kind);
  } catch (...) {
    // A transform that could not be had whole is none at all.
    ClearPlanes();
    FKind = ftkNone;
    FNormaliseInput = false;
    throw;
  }
}

void TPxFtImage::BuildPlanes(TPxBitmap& ASource, TFtImageKind Kind) {
  TPxBitmap* Source = &ASource;
  const int AN = FN;
  FNormaliseInput = true;
  const TFtPlane RGBPlanes[3] = {ftpRed, ftpGreen, ftpBlue};
  const int Planes = Kind == ftkRGB ? 3 : 1;
  const size_t RowFloats = static_cast<size_t>(2) * AN;
  const size_t Count = RowFloats * AN;
  for (int P = 0; P < Planes; ++P) {
    const TFtPlane Which = Kind == ftkRGB ? RGBPlanes[P] : ftpGray;
    FPlanes[Which] = NewPlane();
    float* Plane = FPlanes[Which].get();
    // Zeroes give the black border around the image and the imaginary parts of a real input.
    std::fill(Plane, Plane + Count, 0.0f);
    // Bytes 2, 1, 0 of a pixel are red, green, blue.
    const int Byte = Which == ftpRed ? 2 : Which == ftpGreen ? 1 : 0;
    // Starting at 1 avoids a division by zero for a black image.
    float Largest = 1;
    for (int Y = 0; Y < FSourceHeight; ++Y) {
      const uint8_t* Row = Source->GetScanline(Y);
      float* Out = Plane + static_cast<size_t>(Y + FYOffset) * RowFloats + FXOffset;
      for (int X = 0; X < FSourceWidth; ++X) {
        const uint8_t* Px = Row + 3 * X;
        const int V = Which == ftpGray ? WeightedGray(Px[2], Px[1], Px[0]) : Px[Byte];
        Out[X] = static_cast<float>(V);
        Largest = std::max(Largest, Out[X]);
      }
    }
    for (int Y = 0; Y < FSourceHeight; ++Y) {
      float* Out = Plane + static_cast<size_t>(Y + FYOffset) * RowFloats;
      // The zero frequency goes to the middle: (-1)^(i + j) on the input.
      for (int X = FXOffset; X < FXOffset + FSourceWidth; ++X) {
        // Scales the plane so that its brightest sample is 1: with Largest 200, a value of 100
        // becomes 0.5.
        Out[X] /= Largest;
        if ((Y + FYOffset + X) & 1) Out[X] = -Out[X];
      }
    }
    Transform2D(Plane, -1, P, Planes);
  }
  FNormaliseInput = false;
}

void TPxFtImage::RenderSpectrum(TPxBitmap& Bitmap) {
  if (!Bitmap.Allocate(FN, FN, px24RGB) && FN > 0) throw EOutOfMemory("Out of memory");
  if (FKind == ftkNone) return;
  const size_t RowFloats = static_cast<size_t>(2) * FN;
  // Held for the whole square, because the scale depends on Min and Max, known only after every
  // value has been computed.
  std::vector<float> V(static_cast<size_t>(FN) * FN);
  for (int P = 0; P < 4; ++P) {
    const float* Plane = FPlanes[P].get();
    if (!Plane) continue;
    double Min = 1e20, Max = -1e20;
    for (int Y = 0; Y < FN; ++Y) {
      const float* Re = Plane + Y * RowFloats;
      const float* Im = Re + FN;
      float* Out = &V[static_cast<size_t>(Y) * FN];
      for (int X = 0; X < FN; ++X) {
        const double Magnitude = std::sqrt(static_cast<double>(Re[X]) * Re[X] + static_cast<double>(Im[X]) * Im[X]);
        // The logarithm keeps the few strong low frequencies from drowning the rest; a magnitude
        // of 100 gives about 2.3. Zero is mapped to 0, as its logarithm would be minus infinity
        // and spoil Min.
        const double Value = Magnitude > 0 ? std::log(std::sqrt(Magnitude)) : 0.0;
        Out[X] = static_cast<float>(Value);
        Min = std::min(Min, static_cast<double>(Out[X]));
        Max = std::max(Max, static_cast<double>(Out[X]));
      }
    }
    if (Min > -1e-5 && Min < 1e-5) Min = 0;
    // A plane with one value throughout gets scale 0 and comes out black. With Min = -2 and Max =
    // 3 the scale is 51, so a value of 0 shows as 102.
    const double Scale = Max != Min ? 255.0 / (Max - Min) : 0.0;
    for (int Y = 0; Y < FN; ++Y) {
      uint8_t* Row = Bitmap.GetScanline(Y);
      const float* In = &V[static_cast<size_t>(Y) * FN];
      for (int X = 0; X < FN; ++X) {
        const uint8_t C = static_cast<uint8_t>(ClampByte(static_cast<int>((In[X] - Min) * Scale)));
        if (P == ftpGray) {
          Row[3 * X] = Row[3 * X + 1] = Row[3 * X + 2] = C;
        } else {
          Row[3 * X + (P == ftpRed ? 2 : P == ftpGreen ? 1 : 0)] = C;
        }
      }
    }
  }
}

void TPxFtImage::RenderInverse(TPxBitmap& Bitmap) {
  if (!Bitmap.Allocate(FSourceWidth, FSourceHeight, px24RGB) && FSourceWidth > 0 && FSourceHeight > 0)
    throw EOutOfMemory("Out of memory");
  if (FKind == ftkNone) return;
  const size_t RowFloats = static_cast<size_t>(2) * FN;
  const size_t Count = RowFloats * FN;
  const int Planes = PlaneCount();
  int Done = 0;
  // The inverse runs in place, so it works on one scratch plane reused for each channel; the
  // spectrum stays available for further ClearZone calls and renderings.
  TPlane Copy = NewPlane();
  float* Plane = Copy.get();
  for (int P = 0; P < 4; ++P) {
    if (!FPlanes[P]) continue;
    std::memcpy(Plane, FPlanes[P].get(), Count * sizeof(float));
    Transform2D(Plane, +1, Done++, Planes);
    // The absolute value also takes back the signs of the centring.
    double Min = 1e300, Max = -1e300;
    for (int Y = 0; Y < FN; ++Y) {
      // Only the real parts are used: the spectrum of a real image transforms back to imaginary
      // parts that are zero apart from rounding.
      float* Re = Plane + Y * RowFloats;
      for (int X = 0; X < FN; ++X) {
        Re[X] = std::fabs(Re[X]);
        Min = std::min(Min, static_cast<double>(Re[X]));
        Max = std::max(Max, static_cast<double>(Re[X]));
      }
    }
    // Multiplied by 255 before the division: with a reciprocal factor the
    // largest value could land a hair below 255 and truncate to 254.
    const double Range = Max - Min;
    for (int Y = 0; Y < FSourceHeight; ++Y) {
      uint8_t* Row = Bitmap.GetScanline(Y);
      const float* Re = Plane + static_cast<size_t>(Y + FYOffset) * RowFloats + FXOffset;
      for (int X = 0; X < FSourceWidth; ++X) {
        // Each plane is stretched by its own range, border included. With Min 0 and Max 0.8, a
        // value of 0.2 gives 63.75, cut to 63. A flat plane becomes 0.
        const uint8_t C = Range != 0 ? static_cast<uint8_t>(static_cast<int>((Re[X] - Min) * 255 / Range)) : 0;
        if (P == ftpGray) {
          Row[3 * X] = Row[3 * X + 1] = Row[3 * X + 2] = C;
        } else {
          Row[3 * X + (P == ftpRed ? 2 : P == ftpGreen ? 1 : 0)] = C;
        }
      }
    }
  }
}

// The mask is in spectrum coordinates, with the zero frequency at (N / 2, N / 2). Only
// coefficients under the mask change; the mirrored frequency on the other side of the middle keeps
// its value unless the mask covers it too.
void TPxFtImage::ClearZone(TPxMask& Mask, float Re, float Im) {
  if (Mask.IsEmpty() || FN == 0) return;
  const int X1 = std::max(0, static_cast<int>(Mask.X1)), Y1 = std::max(0, static_cast<int>(Mask.Y1));
  // X2 and Y2 are inclusive, hence the limit FN - 1. A mask wholly outside the square leaves an
  // empty range, and nothing is written.
  const int X2 = std::min(FN - 1, static_cast<int>(Mask.X2)), Y2 = std::min(FN - 1, static_cast<int>(Mask.Y2));
  const size_t RowFloats = static_cast<size_t>(2) * FN;
  for (int Y = Y1; Y <= Y2; ++Y)
    for (int X = X1; X <= X2; ++X) {
      if (Mask.GetPixel(X, Y) <= 0) continue;
      for (TPlane& P : FPlanes)
        if (P) {
          P[Y * RowFloats + X] = Re;
          P[Y * RowFloats + FN + X] = Im;
        }
    }
}

}  // namespace vindral
