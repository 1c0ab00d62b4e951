/*
 * Turns pictures into black and white and back, and holds related row work: gray histograms and
 * means, graying, palette reduction and changes of pixel depth. ThresholdToBW settles a level,
 * either the given one or one derived from the histogram (-2) or the mean (-1), and ThresholdRows
 * applies it with a row routine chosen by pixel format. RowAsRGB serves the formats that have no
 * row routine of their own. The in-place conversions build a separate px1g result and hand it over
 * through TakeContent once it is filled. In 1-bit rows the leftmost pixel is the top bit and a set
 * bit is white.
 */
#include "imaging/processing/PxBlackWhite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/model/PxColorSpaces.h"

namespace vindral {

// Each value from 0 to 63 occurs once, and a pixel is set when its level is greater than its
// entry, so a flat area of level L sets exactly L of every 64 pixels: 0 sets none and 64 sets all.
const uint8_t BayerMatrix8[64] = {
    0,  32, 8,  40, 2,  34, 10, 42,  //
    48, 16, 56, 24, 50, 18, 58, 26,  //
    12, 44, 4,  36, 14, 46, 6,  38,  //
    60, 28, 52, 20, 62, 30, 54, 22,  //
    3,  35, 11, 43, 1,  33, 9,  41,  //
    51, 19, 59, 27, 49, 17, 57, 25,  //
    15, 47, 7,  39, 13, 45, 5,  37,  //
    63, 31, 55, 23, 61, 29, 53, 21,
};

namespace {

// Entry B holds the eight pixels of byte B as three equal bytes each, top bit first: 0x80 gives
// three bytes of 255 followed by 21 zeros.
struct ExpandTable {
  uint8_t v[256][24];
  constexpr ExpandTable() : v() {
    for (int B = 0; B < 256; ++B)
      for (int J = 0; J < 8; ++J)
        for (int C = 0; C < 3; ++C) v[B][3 * J + C] = (B >> (7 - J)) & 1 ? 255 : 0;
  }
};
// Being constexpr, the table is filled at compile time and is ready before any static initializer
// could use it.
constexpr ExpandTable kExpand;

// Copying through memcpy lets P point at any byte offset in a row; a cast pointer would need the
// alignment of T.
template <typename T>
inline T LoadAt(const uint8_t* P) {
  T V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

inline int ClampedByte(double V) {
  // Only NaN differs from itself. It would pass through clamp unchanged, and converting it to int
  // is undefined.
  if (!(V == V)) return 0;
  return static_cast<int>(std::clamp(V, 0.0, 255.0));
}

// One row as colours, for every pixel format.
void RowAsRGB(TPxBitmap& Bitmap, TPxPixelFormat Format, const uint8_t* Row, int Width, TRGB* Out) {
  auto Gray = [](int V) { return TRGB{static_cast<uint8_t>(V), static_cast<uint8_t>(V), static_cast<uint8_t>(V)}; };
  switch (Format) {
    case px1g:
      for (int X = 0; X < Width; ++X) Out[X] = Gray(Row[X >> 3] & (0x80 >> (X & 7)) ? 255 : 0);
      return;
    case px8p:
      for (int X = 0; X < Width; ++X) Out[X] = Bitmap.GetPaletteEntry(Row[X]);
      return;
    case px8g:
      for (int X = 0; X < Width; ++X) Out[X] = Gray(Row[X]);
      return;
    case px16g:
      // Only the high byte is kept, so 0x80FF becomes 0x80.
      for (int X = 0; X < Width; ++X) Out[X] = Gray(LoadAt<uint16_t>(Row + 2 * X) >> 8);
      return;
    case px24RGB:
      std::memcpy(Out, Row, static_cast<size_t>(Width) * 3);
      return;
    case px32f:
      // A sample of 1.0 is white; values outside 0 to 1 are held at black or white.
      for (int X = 0; X < Width; ++X) Out[X] = Gray(ClampedByte(LoadAt<float>(Row + 4 * X) * 255.0));
      return;
    case pxCMYK:
      CMYKToRGBRow(reinterpret_cast<const TCMYK*>(Row), Out, Width);
      return;
    case pxRGB48:
      for (int X = 0; X < Width; ++X) {
        TRGB48 P = LoadAt<TRGB48>(Row + 6 * X);
        // The fields of TRGB are filled in the order blue, green, red, which is also the byte
        // order of 24-bit rows and the reason they can be copied whole.
        Out[X] = TRGB{static_cast<uint8_t>(P.b >> 8), static_cast<uint8_t>(P.g >> 8), static_cast<uint8_t>(P.r >> 8)};
      }
      return;
    case pxCIELab:
      for (int X = 0; X < Width; ++X) Out[X] = CIELabToRGB(LoadAt<TCIELab>(Row + 3 * X));
      return;
    case px32RGB:
      // The fourth byte of each pixel is dropped.
      for (int X = 0; X < Width; ++X) std::memcpy(&Out[X], Row + 4 * X, 3);
      return;
    default:
      for (int X = 0; X < Width; ++X) Out[X] = TRGB{};
      return;
  }
}

// The image takes Result's pixels; its alpha channel stays.
void TakeContent(TPxBitmap& Bitmap, TPxBitmap& Result) {
  Bitmap.AssignImage(Result);
}

// The kernels below work in fixed blocks of pixels, which the compiler
// turns into vector code (the AVX2 clone where the processor has it).
constexpr int kBlock = 32;

// Weighted gray (R*Wr + G*Wg + B*Wb) / 100 of 24-bit pixels without the
// division: for sums below 43699 it equals (sum * 5243) >> 19.
bool GrayByMultiply(int Wr, int Wg, int Wb) {
  // Weights summing to 100 give at most 25500; a total of 171 still passes with 43605, and 172
  // does not. Negative weights are refused because the multiplication is done unsigned, where a
  // negative sum would wrap.
  return Wr >= 0 && Wg >= 0 && Wb >= 0 && 255 * (Wr + Wg + Wb) < 43699;
}

// Packs eight 0/1 bytes into one byte, the first pixel in the top bit.
inline uint8_t PackBits(const uint8_t* Ones) {
  // The factor has bits at 0, 9, 18 and so on up to 63, so pixel K, at bit 8K of the little-endian
  // load, is shifted to bit 63 - K. The partial products never share a bit, so nothing carries,
  // but this holds only while each byte is exactly 0 or 1.
  uint64_t V;
  std::memcpy(&V, Ones, 8);
  return static_cast<uint8_t>((V * 0x8040201008040201ull) >> 56);
}

// One row of one-byte pixels: their sum and their smallest and largest value.
typedef uint8_t Bytes32 __attribute__((vector_size(32)));
// The same 32 bytes seen as sixteen words; a cast between the two types reinterprets the bits and
// converts no value.
typedef uint16_t Words16 __attribute__((vector_size(32)));

// Sum, Min and Max are carried on from row to row, so the caller sets them once, Min to 255 and
// Max to 0, before the first row.
[[gnu::target_clones("avx2", "default")]] void RowSumRange8(const uint8_t* S, int W, int64_t& Sum, int& Min, int& Max) {
  // Whole vectors: the range in byte lanes, the sum in word lanes (two bytes
  // each, so 128 vectors fit before the words are emptied).
  Bytes32 Lo, Hi;
  for (int K = 0; K < 32; ++K) Lo[K] = 255, Hi[K] = 0;
  uint64_t Total = 0;
  int X = 0;
  while (X + 32 <= W) {
    Words16 Part = {};
    for (int N = 0; N < 128 && X + 32 <= W; ++N, X += 32) {
      Bytes32 V;
      std::memcpy(&V, S + X, sizeof V);
      // A vector comparison gives a mask per lane, and the conditional picks lane by lane, which
      // makes this 32 separate minimums.
      Lo = V < Lo ? V : Lo;
      Hi = V > Hi ? V : Hi;
      const Words16 Pairs = (Words16)V;
      // One step adds at most 255 + 255 = 510 to a word, so 128 steps reach 65280 and still fit
      // into 16 bits; one more could overflow.
      Part += (Pairs & 0xFF) + (Pairs >> 8);
    }
    for (int K = 0; K < 16; ++K) Total += Part[K];
  }
  uint8_t L = 255, H = 0;
  for (int K = 0; K < 32; ++K) L = std::min(L, Lo[K]), H = std::max(H, Hi[K]);
  for (; X < W; ++X) {
    Total += S[X];
    L = std::min(L, S[X]);
    H = std::max(H, S[X]);
  }
  Sum += static_cast<int64_t>(Total);
  Min = std::min(Min, static_cast<int>(L));
  Max = std::max(Max, static_cast<int>(H));
}

// One row of 24-bit pixels: the sums of blue, green and red and the range of
// their weighted gray (held to 0..255 as the histogram holds it).
[[gnu::target_clones("avx2", "default")]] void RowSumRange24(const uint8_t* S, int W, int Wr, int Wg, int Wb,
                                                             int64_t (&Sum)[3], int& Min, int& Max) {
  // When the weights do not allow the multiplication, the block loop is skipped and the loop with
  // the division below takes the whole row from X = 0.
  const bool Multiply = GrayByMultiply(Wr, Wg, Wb);
  int64_t Sb = 0, Sg = 0, Sr = 0;
  int Lo = Min, Hi = Max;
  int X = 0;
  if (Multiply) {
    for (; X + kBlock <= W; X += kBlock) {
      const uint8_t* P = S + 3 * X;
      uint32_t B = 0, G = 0, R = 0;
      int32_t Gray[kBlock];
      for (int K = 0; K < kBlock; ++K) {
        B += P[3 * K];
        G += P[3 * K + 1];
        R += P[3 * K + 2];
        // Weights may sum to more than 100 here, up to a gray of 436, so the value is held to 255
        // as in the loop below.
        Gray[K] =
            std::min(static_cast<int32_t>(
                         (static_cast<uint32_t>(P[3 * K + 2] * Wr + P[3 * K + 1] * Wg + P[3 * K] * Wb) * 5243u) >> 19),
                     255);
      }
      for (int K = 0; K < kBlock; ++K) Lo = std::min(Lo, Gray[K]), Hi = std::max(Hi, Gray[K]);
      Sb += B, Sg += G, Sr += R;
    }
  }
  for (; X < W; ++X) {
    const uint8_t* P = S + 3 * X;
    Sb += P[0], Sg += P[1], Sr += P[2];
    const int Gray = std::clamp((P[2] * Wr + P[1] * Wg + P[0] * Wb) / 100, 0, 255);
    Lo = std::min(Lo, Gray), Hi = std::max(Hi, Gray);
  }
  Sum[0] += Sb, Sum[1] += Sg, Sum[2] += Sr;
  Min = Lo, Max = Hi;
}

// A row of one-byte pixels: set where the value is at least T (0 .. 256).
[[gnu::target_clones("avx2", "default")]] void ThresholdRow8(const uint8_t* S, int W, int T, uint8_t* D) {
  int X = 0;
  // A level of 256 does not fit into a byte lane, and one of 0 or less sets everything, so whole
  // bytes are filled directly. The last partial byte is left to the loop at the end, which keeps
  // its padding bits 0.
  if (T <= 0 || T > 255) {
    const int Whole = W / 8;
    std::memset(D, T <= 0 ? 0xFF : 0, static_cast<size_t>(Whole));
    X = Whole * 8;
  } else {
    Bytes32 Level, One;
    for (int K = 0; K < 32; ++K) Level[K] = static_cast<uint8_t>(T), One[K] = 1;
    for (; X + 32 <= W; X += 32) {
      Bytes32 V;
      std::memcpy(&V, S + X, sizeof V);
      // A true lane is 0xFF; masking it with 1 gives the 0/1 bytes that PackBits needs.
      const Bytes32 Ones = (Bytes32)(V >= Level) & One;
      uint8_t Flat[32];
      std::memcpy(Flat, &Ones, sizeof Flat);
      for (int K = 0; K < 4; ++K) D[X / 8 + K] = PackBits(Flat + 8 * K);
    }
  }
  // X is a multiple of 8 here, so each turn writes one whole output byte. With W = 13 the second
  // byte gets N = 5 pixels in its top five bits and zeros below.
  for (; X < W; X += 8) {
    const int N = std::min(8, W - X);
    unsigned Bits = 0;
    for (int I = 0; I < N; ++I) Bits |= static_cast<unsigned>(S[X + I] >= T) << (7 - I);
    D[X >> 3] = static_cast<uint8_t>(Bits);
  }
}

// A row of 24-bit pixels: set where the weighted sum is at least Limit; with
// Range, also the smallest and largest gray (weights that GrayByMultiply
// takes only).
[[gnu::target_clones("avx2", "default")]] void ThresholdRow24(const uint8_t* S, int W, int Wr, int Wg, int Wb,
                                                              int Limit, uint8_t* D, bool Range, int& Min, int& Max) {
  int X = 0;
  int Lo = Min, Hi = Max;
  for (; X + kBlock <= W; X += kBlock) {
    const uint8_t* P = S + 3 * X;
    uint8_t Ones[kBlock];
    int32_t Gray[kBlock];
    for (int K = 0; K < kBlock; ++K) {
      // The undivided sum is compared with Limit, so deciding a pixel needs no division; the gray
      // value serves the range only.
      const int Sum = P[3 * K + 2] * Wr + P[3 * K + 1] * Wg + P[3 * K] * Wb;
      Ones[K] = Sum >= Limit;
      Gray[K] = static_cast<int32_t>((static_cast<uint32_t>(Sum) * 5243u) >> 19);
    }
    for (int K = 0; K < kBlock / 8; ++K) D[X / 8 + K] = PackBits(Ones + 8 * K);
    if (Range)
      for (int K = 0; K < kBlock; ++K) Lo = std::min(Lo, Gray[K]), Hi = std::max(Hi, Gray[K]);
  }
  for (; X < W; X += 8) {
    const int N = std::min(8, W - X);
    const uint8_t* P = S + 3 * X;
    unsigned Bits = 0;
    for (int I = 0; I < N; ++I, P += 3) {
      const int Sum = P[2] * Wr + P[1] * Wg + P[0] * Wb;
      Bits |= static_cast<unsigned>(Sum >= Limit) << (7 - I);
      Lo = std::min(Lo, Sum / 100), Hi = std::max(Hi, Sum / 100);
    }
    D[X >> 3] = static_cast<uint8_t>(Bits);
  }
  // The caller's Min and Max change only when Range is set. Grays above 255 are cut to 255 to
  // match the histogram.
  if (Range) Min = std::min(Lo, 255), Max = std::min(Hi, 255);
}

// One row of 24-bit pixels: the sums of blue, green and red, and whether
// every pixel equals the first one of the picture (Pattern: that pixel
// repeated over 96 bytes). Whole vectors add up byte lanes, two to a word,
// and sort the lanes into channels at the end.
[[gnu::target_clones("avx2", "default")]] void RowChannelSums(const uint8_t* S, int W, const uint8_t* Pattern,
                                                              int64_t (&Sum)[3], bool& Same) {
  Bytes32 Diff = {}, Pat[3];
  // 96 bytes are both 32 whole pixels and three whole vectors, so the pattern starts at the same
  // channel in every turn of the loop.
  std::memcpy(Pat, Pattern, sizeof Pat);
  int X = 0;
  while (X + 32 <= W) {
    Words16 Low[3] = {}, High[3] = {};
    // Each word lane takes one byte per turn, at most 256 x 255 = 65280, so 256 turns fit before
    // the words are emptied.
    for (int N = 0; N < 256 && X + 32 <= W; ++N, X += 32) {
      Bytes32 V[3];
      std::memcpy(V, S + 3 * X, sizeof V);
      for (int K = 0; K < 3; ++K) {
        // XOR leaves a bit wherever a byte differs from the first pixel, and OR keeps it to the
        // end of the row, so the loop needs no branch.
        Diff |= V[K] ^ Pat[K];
        const Words16 Pairs = (Words16)V[K];
        Low[K] += Pairs & 0xFF;
        High[K] += Pairs >> 8;
      }
    }
    for (int K = 0; K < 3; ++K)
      for (int J = 0; J < 16; ++J) {
        // The byte offset within the 96 bytes modulo 3 is the channel: vector 1 starts at byte 32,
        // and 32 % 3 = 2 is red.
        Sum[(32 * K + 2 * J) % 3] += Low[K][J];
        Sum[(32 * K + 2 * J + 1) % 3] += High[K][J];
      }
  }
  unsigned Different = 0;
  for (int K = 0; K < 32; ++K) Different |= Diff[K];
  for (; X < W; ++X)
    for (int C = 0; C < 3; ++C) {
      Sum[C] += S[3 * X + C];
      Different |= S[3 * X + C] ^ Pattern[C];
    }
  // Same is only ever cleared, so the caller sets it to true once and can pass it through all the
  // rows.
  if (Different) Same = false;
}

// The mean colour and the gray range of a px8g or px24RGB picture in one
// pass; false for other formats.
bool MeanAndRange(TPxBitmap& Bitmap, int& MeanR, int& MeanG, int& MeanB, int& Min, int& Max) {
  const TPxPixelFormat Format = Bitmap.PixelFormat();
  if (Format != px8g && Format != px24RGB) return false;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  MeanR = MeanG = MeanB = 0;
  Min = 255, Max = 0;
  // An empty picture still counts as handled, with means of 0 and the inverted range 255 to 0.
  if (W <= 0 || H <= 0) return true;
  const int Wr = GrayWeightRed, Wg = GrayWeightGreen, Wb = GrayWeightBlue;
  int64_t Tr = 0, Tg = 0, Tb = 0;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = Bitmap.GetScanline(Y);
    if (!Row) continue;
    if (Format == px8g) {
      int64_t Sum = 0;
      RowSumRange8(Row, W, Sum, Min, Max);
      // The mean is cut to a whole number per row and again over the rows, just as in
      // ComputeMeanRGB. Rows of two pixels with sums 3 and 5 give 1 + 2 = 3 and then 3 / 2 = 1,
      // where the exact mean is 2. Rounding only once would shift thresholds between formats.
      Tr += Sum / W;
    } else {
      int64_t Sum[3] = {0, 0, 0};
      RowSumRange24(Row, W, Wr, Wg, Wb, Sum, Min, Max);
      Tb += Sum[0] / W;
      Tg += Sum[1] / W;
      Tr += Sum[2] / W;
    }
  }
  if (Format == px8g) Tg = Tb = Tr;
  MeanR = static_cast<int>(Tr / H);
  MeanG = static_cast<int>(Tg / H);
  MeanB = static_cast<int>(Tb / H);
  return true;
}

}  // namespace

// A reference to the array inside kExpand, so other code can use the table without knowing its
// struct.
const uint8_t (&BilevelExpandTable)[256][24] = kExpand.v;

void Expand1BitRow(const uint8_t* Source, uint8_t* Dest, int Count) {
  int Whole = Count / 8;
  for (int I = 0; I < Whole; ++I) std::memcpy(Dest + 24 * I, kExpand.v[Source[I]], 24);
  int Rest = Count % 8;
  // Only the bytes of the remaining pixels are copied, so Dest needs no more than 3 x Count bytes:
  // 13 pixels write 24 and then 15.
  if (Rest) std::memcpy(Dest + 24 * Whole, kExpand.v[Source[Whole]], static_cast<size_t>(Rest) * 3);
}

void GrayHistogram(TPxBitmap& Bitmap, int (&Hist)[256]) {
  std::fill(std::begin(Hist), std::end(Hist), 0);
  int W = Bitmap.Width(), H = Bitmap.Height();
  TPxPixelFormat Format = Bitmap.PixelFormat();
  std::vector<TRGB> Rgb(static_cast<size_t>(std::max(W, 1)));
  int Wr = GrayWeightRed, Wg = GrayWeightGreen, Wb = GrayWeightBlue;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = Bitmap.GetScanline(Y);
    if (!Row) continue;
    // One-byte gray is counted as it stands, without the weights; the other formats pass through
    // RowAsRGB and the weighted sum.
    if (Format == px8g) {
      for (int X = 0; X < W; ++X) ++Hist[Row[X]];
      continue;
    }
    RowAsRGB(Bitmap, Format, Row, W, Rgb.data());
    for (int X = 0; X < W; ++X) {
      int G = (Rgb[X].r * Wr + Rgb[X].g * Wg + Rgb[X].b * Wb) / 100;
      // The weights need not sum to 100, so the result is held inside the array.
      ++Hist[std::clamp(G, 0, 255)];
    }
  }
}

void ComputeMeanRGB(TPxBitmap& Bitmap, int& MeanR, int& MeanG, int& MeanB) {
  int W = Bitmap.Width(), H = Bitmap.Height();
  MeanR = MeanG = MeanB = 0;
  if (W <= 0 || H <= 0) return;
  TPxPixelFormat Format = Bitmap.PixelFormat();
  std::vector<TRGB> Rgb(static_cast<size_t>(W));
  int64_t Tr = 0, Tg = 0, Tb = 0;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = Bitmap.GetScanline(Y);
    if (!Row) continue;
    int64_t Sr = 0, Sg = 0, Sb = 0;
    if (Format == px16g) {
      for (int X = 0; X < W; ++X) {
        // Scaled, not shifted as in RowAsRGB: 0xFF00 gives 254 here and 255 there.
        int V = static_cast<int>(LoadAt<uint16_t>(Row + 2 * X) / 65535.0 * 255);
        Sr += V, Sg += V, Sb += V;
      }
    } else if (Format == pxRGB48) {
      for (int X = 0; X < W; ++X) {
        TRGB48 P = LoadAt<TRGB48>(Row + 6 * X);
        Sr += static_cast<int>(P.r / 65535.0 * 255);
        Sg += static_cast<int>(P.g / 65535.0 * 255);
        Sb += static_cast<int>(P.b / 65535.0 * 255);
      }
    } else if (Format == px24RGB) {
      // Row itself moves along here, which is fine because it is fetched again for the next line.
      for (int X = 0; X < W; ++X, Row += 3) Sb += Row[0], Sg += Row[1], Sr += Row[2];
    } else if (Format == px8g) {
      for (int X = 0; X < W; ++X) Sr += Row[X];
      Sg = Sb = Sr;
    } else {
      RowAsRGB(Bitmap, Format, Row, W, Rgb.data());
      for (int X = 0; X < W; ++X) Sr += Rgb[X].r, Sg += Rgb[X].g, Sb += Rgb[X].b;
    }
    // A row that could not be read adds nothing, yet H still counts it in the final division.
    Tr += Sr / W;
    Tg += Sg / W;
    Tb += Sb / W;
  }
  MeanR = static_cast<int>(Tr / H);
  MeanG = static_cast<int>(Tg / H);
  MeanB = static_cast<int>(Tb / H);
}

void ThresholdToBW(TPxBitmap& Source, TPxBitmap& Dest, int Threshold) {
  TProgressRec None;
  ThresholdToBW(Source, Dest, Threshold, None);
}

namespace {

// Dest's rows set where the gray of Source is at least Threshold.
void ThresholdRows(TPxBitmap& Source, TPxBitmap& Dest, int Threshold, TProgressRec& Progress, int* GrayMin = nullptr,
                   int* GrayMax = nullptr) {
  const int W = Source.Width(), H = Source.Height();
  const TPxPixelFormat Format = Source.PixelFormat();
  // The extra half row keeps the total just below 100 (100 rows reach 99.5) and the divisor above
  // 0 for a height of 0.
  Progress.PercentPerRow = 100.0 / (H + 0.5);
  int Wr = GrayWeightRed, Wg = GrayWeightGreen, Wb = GrayWeightBlue;
  std::vector<TRGB> Rgb(static_cast<size_t>(std::max(W, 1)));
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Src = Source.LockScanline(Y);
    uint8_t* Dst = Dest.GetScanline(Y);
    if (Src && Dst) {
      // The general branch below only sets bits, so the row must start out cleared; this also
      // zeroes the bytes after the last pixel.
      std::memset(Dst, 0, static_cast<size_t>(Dest.RowLen()));
      if (Format == px8g) {
        ThresholdRow8(Src, W, Threshold, Dst);
      } else if (Format == px24RGB) {
        // gray >= T  <=>  weighted sum >= 100 T
        int Lo = 255, Hi = 0;
        ThresholdRow24(Src, W, Wr, Wg, Wb, Threshold * 100, Dst, GrayMin != nullptr, Lo, Hi);
        // GrayMin and GrayMax go together: whoever passes one must pass the other, both set to an
        // empty range (255 and 0) beforehand.
        if (GrayMin) *GrayMin = std::min(*GrayMin, Lo), *GrayMax = std::max(*GrayMax, Hi);
      } else {
        RowAsRGB(Source, Format, Src, W, Rgb.data());
        for (int X = 0; X < W; ++X)
          if ((Rgb[X].r * Wr + Rgb[X].g * Wg + Rgb[X].b * Wb) / 100 >= Threshold)
            Dst[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
      }
    }
    // Runs even when one of the row pointers was null, so each lock keeps its unlock.
    Source.UnlockScanline(Y);
    Progress.Report(Y + 1);
  }
}

}  // namespace

void ThresholdToBW(TPxBitmap& Source, TPxBitmap& Dest, int Threshold, TProgressRec& Progress) {
  int W = Source.Width(), H = Source.Height();
  // Dest has to be allocated by the caller as px1g in the size of Source; otherwise nothing is
  // written.
  if (Dest.PixelFormat() != px1g || Dest.Width() != W || Dest.Height() != H) return;
  TPxPixelFormat Format = Source.PixelFormat();
  if (Format == px1g) {
    // A 1-bit source is copied as it is, whatever the threshold. The two rows may differ in
    // length, so the shorter one limits the copy.
    int Bytes = std::min(Source.RowLen(), Dest.RowLen());
    for (int Y = 0; Y < H; ++Y) {
      const uint8_t* Src = Source.LockScanline(Y);
      uint8_t* Dst = Dest.GetScanline(Y);
      if (Src && Dst) std::memcpy(Dst, Src, static_cast<size_t>(Bytes));
      Source.UnlockScanline(Y);
    }
    return;
  }
  if (Threshold == -2) {
    int Hist[256];
    GrayHistogram(Source, Hist);
    double Total = static_cast<double>(W) * H;
    double P[256], Ht = 0;
    for (int I = 0; I < 256; ++I) {
      P[I] = Hist[I] / Total;
      // Ht becomes the entropy of the whole histogram. Empty levels are left out because log(0) is
      // not finite.
      if (P[I] != 0) Ht -= P[I] * std::log(P[I]);
    }
    // The first t with the largest criterion among those that split the
    // histogram (0 < Ps < 1). The criterion may be 0 or negative: on a
    // two-level page it is 0 for every split, and a search for values above
    // 0 would find none and turn the page white.
    // The split is decided on the pixel counts: a sum of shares may miss 1.
    double Best = 0, Hs = 0;
    int64_t Count = 0;
    bool Found = false;
    for (int T = 1; T <= 255; ++T) {
      // Running sums over j = 0 .. t - 1.
      Count += Hist[T - 1];
      if (P[T - 1] > 0) Hs -= P[T - 1] * std::log(P[T - 1]);
      // With all pixels on one side, Ps would be 0 or 1, and the formula below would divide by
      // zero or take log(0).
      if (Count == 0 || Count >= static_cast<int64_t>(Total)) continue;
      const double Ps = Count / Total;
      // This is the entropy of the levels below T plus that of the levels from T on, each relative
      // to its own pixels. For two equally frequent levels it is log(0.25) + 0.693 + 0.693 = 0.
      const double Psi = std::log(Ps - Ps * Ps) + Hs / Ps + (Ht - Hs) / (1 - Ps);
      // Found lets the first usable split win even with a negative value; the strict comparison
      // then keeps the lowest T among equals.
      if (!Found || Psi > Best) {
        Best = Psi;
        Threshold = T;
        Found = true;
      }
    }
  } else if (Threshold == -1) {
    int R, G, B, Min, Max;
    if (Format == px24RGB && W > 0 && H > 0 && GrayByMultiply(GrayWeightRed, GrayWeightGreen, GrayWeightBlue)) {
      // The channel means and whether the picture is one colour in one
      // pass; the gray range comes with the threshold pass. A picture of
      // several colours but one gray level is rare: it is redone quietly.
      uint8_t Pattern[96];
      const uint8_t* First = nullptr;
      for (int Y = 0; Y < H && !First; ++Y) First = Source.GetScanline(Y);
      if (!First) return;
      // The first readable pixel is repeated 32 times, the form RowChannelSums compares with.
      for (int I = 0; I < 96; ++I) Pattern[I] = First[I % 3];
      int64_t Tr = 0, Tg = 0, Tb = 0;
      bool Same = true;
      for (int Y = 0; Y < H; ++Y) {
        const uint8_t* Row = Source.GetScanline(Y);
        if (!Row) continue;
        int64_t Sum[3] = {0, 0, 0};
        RowChannelSums(Row, W, Pattern, Sum, Same);
        // Divided per row as in ComputeMeanRGB, so this shortcut arrives at the same threshold.
        Tb += Sum[0] / W;
        Tg += Sum[1] / W;
        Tr += Sum[2] / W;
      }
      Threshold = WeightedGray(static_cast<int>(Tr / H), static_cast<int>(Tg / H), static_cast<int>(Tb / H));
      if (Same) {
        const int Level = std::clamp(WeightedGray(First[2], First[1], First[0]), 0, 255);
        // A level of 0 sets every pixel and 256 sets none, so a picture of one colour turns wholly
        // white from gray 128 on and wholly black below.
        return ThresholdRows(Source, Dest, Level >= 128 ? 0 : 256, Progress);
      }
      int GrayMin = 255, GrayMax = 0;
      ThresholdRows(Source, Dest, Threshold, Progress, &GrayMin, &GrayMax);
      if (GrayMin == GrayMax) {
        TProgressRec Quiet;
        // ThresholdRows clears each row before writing, so a second pass simply replaces the
        // first. The separate progress record keeps the caller from seeing the rows reported
        // twice.
        ThresholdRows(Source, Dest, GrayMin >= 128 ? 0 : 256, Quiet);
      }
      return;
    }
    if (MeanAndRange(Source, R, G, B, Min, Max)) {
      // The same mean, and one level exactly when the range is one value.
      Threshold = WeightedGray(R, G, B);
      if (Min == Max) Threshold = Min >= 128 ? 0 : 256;
      return ThresholdRows(Source, Dest, Threshold, Progress);
    }
    ComputeMeanRGB(Source, R, G, B);
    Threshold = WeightedGray(R, G, B);
    // A picture of one gray level is its own mean, and "at least the mean"
    // would turn it white whatever the level: each pixel takes the nearer of
    // black and white instead.
    int Hist[256];
    GrayHistogram(Source, Hist);
    int Levels = 0, Level = 0;
    for (int I = 0; I < 256; ++I)
      if (Hist[I] > 0) ++Levels, Level = I;
    if (Levels == 1) Threshold = Level >= 128 ? 0 : 256;
  }
  ThresholdRows(Source, Dest, Threshold, Progress);
}

void OrderedDitherToBW(TPxBitmap& Bitmap) {
  TProgressRec None;
  OrderedDitherToBW(Bitmap, None);
}

void OrderedDitherToBW(TPxBitmap& Bitmap, TProgressRec& Progress) {
  if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty()) return;
  int W = Bitmap.Width(), H = Bitmap.Height();
  TPxBitmap Result;
  // A result cannot take over the pxTBitmap location here, so it is built in pxMemory instead;
  // other locations are kept.
  Result.SetLocation(Bitmap.Location() == pxTBitmap ? pxMemory : Bitmap.Location());
  // If the memory cannot be had, Bitmap stays the 24-bit picture it was.
  if (!Result.Allocate(W, H, px1g)) return;
  Progress.PercentPerRow = 100.0 / (H + 0.5);
  int Wr = GrayWeightRed, Wg = GrayWeightGreen, Wb = GrayWeightBlue;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Src = Bitmap.LockScanline(Y);
    uint8_t* Dst = Result.GetScanline(Y);
    if (Src && Dst) {
      for (int X = 0; X < W; ++X, Src += 3) {
        // Nearly white pixels, 251 or more in all three channels, get level 64, above the largest
        // matrix entry 63, so white paper stays free of black dots. Other pixels have their gray
        // divided by 4: 130 gives level 32, which sets half the pixels of a flat area.
        int Level = Src[0] >= 251 && Src[1] >= 251 && Src[2] >= 251
                        ? 64
                        : ((Src[2] * Wr + Src[1] * Wg + Src[0] * Wb) / 100) >> 2;
        // X selects the matrix row and Y the column. Swapping them would still dither, but with a
        // different dot pattern.
        if (Level > BayerMatrix8[(X & 7) * 8 + (Y & 7)]) Dst[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
      }
    }
    Bitmap.UnlockScanline(Y);
    Progress.Report(Y + 1);
  }
  TakeContent(Bitmap, Result);
}

void ThresholdBitmapToBW(TPxBitmap& Bitmap, int Threshold) {
  TProgressRec None;
  ThresholdBitmapToBW(Bitmap, Threshold, None);
}

void ThresholdBitmapToBW(TPxBitmap& Bitmap, int Threshold, TProgressRec& Progress) {
  if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty()) return;
  TPxBitmap Result;
  Result.SetLocation(Bitmap.Location() == pxTBitmap ? pxMemory : Bitmap.Location());
  if (!Result.Allocate(Bitmap.Width(), Bitmap.Height(), px1g)) return;
  // The special thresholds -1 and -2 pass through unchanged and are worked out there from the
  // 24-bit picture.
  ThresholdToBW(Bitmap, Result, Threshold, Progress);
  TakeContent(Bitmap, Result);
}

// Gives a 1-bit picture only if Source has exactly two colours, and null for one colour, for three
// or more, for an empty picture or when allocation fails. A first pass collects the colours and a
// second sets the bits; Color0 and Color1 are written only on success and belong to bits 0 and 1.
std::unique_ptr<TPxBitmap> MakeBilevelFromTwoColors(TPxBitmap& Source, TRGB& Color0, TRGB& Color1) {
  int W = Source.Width(), H = Source.Height();
  if (W <= 0 || H <= 0) return nullptr;
  TRGB Colors[2];
  int Found = 0;
  for (int Y = 0; Y < H; ++Y) {
    for (int X = 0; X < W; ++X) {
      TRGB C = Source.GetPixelAsRGB(X, Y);
      if (Found >= 1 && C == Colors[0]) continue;
      if (Found >= 2 && C == Colors[1]) continue;
      // A pixel that matches neither stored colour is a third one, so the scan can stop at once.
      if (Found == 2) return nullptr;
      Colors[Found++] = C;
    }
  }
  if (Found != 2) return nullptr;
  auto Result = std::make_unique<TPxBitmap>();
  if (!Result->Allocate(W, H, px1g)) return nullptr;
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Dst = Result->GetScanline(Y);
    for (int X = 0; X < W; ++X)
      if (!(Source.GetPixelAsRGB(X, Y) == Colors[0])) Dst[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
  }
  // The darker colour is bit 0 (gray compared in whole percent, halves to
  // even); on equal gray the order of appearance stays.
  auto Level = [](TRGB C) {
    return std::nearbyint((C.r * GrayWeightRed + C.g * GrayWeightGreen + C.b * GrayWeightBlue) / 100.0);
  };
  if (Level(Colors[1]) < Level(Colors[0])) {
    // Swapping the colours alone would turn the picture into its negative, so every pixel bit is
    // inverted along with them.
    std::swap(Colors[0], Colors[1]);
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Dst = Result->GetScanline(Y);
      for (int I = 0; I < W / 8; ++I) Dst[I] = static_cast<uint8_t>(~Dst[I]);
      // For W % 8 = 5 the shift gives 0x7F8, whose low byte 0xF8 flips just the top five bits.
      if (W % 8) Dst[W / 8] ^= static_cast<uint8_t>(0xFF00 >> (W % 8));  // the padding bits stay 0
    }
  }
  Color0 = Colors[0];
  Color1 = Colors[1];
  return Result;
}

// Distance is the sum of the three channel differences. The strict comparison keeps the lowest
// index on a tie, and a Count of 0 also returns 0, so the caller must make sure the palette has
// entries.
int NearestPaletteIndex(const TRGB* Palette, int Count, TRGB Color) {
  int Best = 0, BestDistance = 1 << 30;
  for (int I = 0; I < Count; ++I) {
    int D = std::abs(Palette[I].r - Color.r) + std::abs(Palette[I].g - Color.g) + std::abs(Palette[I].b - Color.b);
    if (D < BestDistance) {
      BestDistance = D;
      Best = I;
    }
  }
  return Best;
}

void Expand1BitPxBitmapTo24Bit(TPxBitmap& Source, TPxBitmap& Dest, TProgressRec& Progress) {
  int W = Source.Width(), H = Source.Height();
  // The format is tested first, so a source of another format leaves Dest as it was and nothing is
  // allocated.
  if (Source.PixelFormat() != px1g || !Dest.Allocate(W, H, px24RGB)) return;
  Progress.PercentPerRow = 100.0 / (H + 0.5);
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Src = Source.LockScanline(Y);
    uint8_t* Dst = Dest.GetScanline(Y);
    if (Src && Dst) Expand1BitRow(Src, Dst, W);
    Source.UnlockScanline(Y);
    Progress.Report(Y + 1);
  }
}

void Expand1BitTBitmapTo24Bit(TBitmap& Source, TBitmap& Dest, TProgressRec& Progress) {
  // Cutting Dest down to one pixel first means that the format change has hardly anything to
  // convert; the real size is set afterwards.
  Dest.SetSize(1, 1);
  Dest.SetPixelFormat(pf24bit);
  Dest.SetSize(Source.Width(), Source.Height());
  int H = Source.Height();
  Progress.PercentPerRow = 100.0 / (H + 0.5);
  for (int Y = 0; Y < H; ++Y) {
    // Read through a const reference, so the source row is fetched with the const ScanLine.
    const uint8_t* Src = static_cast<const TBitmap&>(Source).ScanLine(Y);
    uint8_t* Dst = Dest.ScanLine(Y);
    if (Src && Dst) Expand1BitRow(Src, Dst, Source.Width());
    Progress.Report(Y + 1);
  }
}

}  // namespace vindral

namespace vindral {

void GrayRect(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TObject* Sender, const TPxProgressEvent& OnProgress) {
  if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty()) return;
  // The rectangle is half open, X2 and Y2 lying just outside it. After clipping to the picture, an
  // empty or inverted one simply gives loops that never run.
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, Bitmap.Width());
  Y2 = std::min(Y2, Bitmap.Height());
  for (int Y = Y1; Y < Y2; ++Y) {
    TRGB* Row = reinterpret_cast<TRGB*>(Bitmap.GetScanline(Y));
    if (Row)
      for (int X = X1; X < X2; ++X) {
        const uint8_t G = static_cast<uint8_t>(WeightedGray(Row[X].r, Row[X].g, Row[X].b));
        Row[X] = TRGB{G, G, G};
      }
    if (OnProgress) OnProgress(Sender, static_cast<int>((Y - Y1 + 1) * 100.0 / (Y2 - Y1 - 1 + 0.5)));
  }
}

void QuantizeInPlace(TPxBitmap& Bitmap, int NColors, TRGB* Palette, TObject* Sender,
                     const TPxProgressEvent& OnProgress) {
  if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty() || NColors < 1) return;
  std::vector<TRGB> Own;
  // Without a palette from the caller, a local one holds the colours for the length of the call.
  // The quantizer below is given the pointer and the pixel loop reads the colours through it, so a
  // caller's own array needs room for NColors entries.
  if (!Palette) {
    Own.resize(static_cast<size_t>(NColors));
    Palette = Own.data();
  }
  TPxQuantizer Quantizer(Bitmap, Palette, NColors);
  const int H = Bitmap.Height(), W = Bitmap.Width();
  for (int Y = 0; Y < H; ++Y) {
    TRGB* Row = reinterpret_cast<TRGB*>(Bitmap.GetScanline(Y));
    if (Row)
      for (int X = 0; X < W; ++X) {
        const int Index = Quantizer.RGBIndex(Row[X]);
        // A pixel whose index falls outside the palette keeps its colour.
        if (Index >= 0 && Index < NColors) Row[X] = Palette[Index];
      }
    if (OnProgress) OnProgress(Sender, static_cast<int>(100.0 / (H + 0.5) * (Y + 1)));
  }
}

// Converts one row and returns the bytes it takes in the new depth, without padding, or 0 for a
// DestBits other than 1, 4, 8 or 24. Going up to 24 bits from an indexed depth needs Palette, and
// going down from 24 to 4 or 8 needs Quantizer.
int ConvertScanlineDepth(const uint8_t* Source, uint8_t* Dest, int SourceBits, int DestBits, int Width,
                         const TRGB* Palette, TPxQuantizer* Quantizer) {
  int Result;
  switch (DestBits) {
    case 1:
      // Partly used bytes are rounded up: 13 pixels take 2 bytes at one bit each and 7 at four
      // bits.
      Result = (Width + 7) / 8;
      break;
    case 4:
      Result = (Width + 1) / 2;
      break;
    case 8:
      Result = Width;
      break;
    case 24:
      Result = 3 * Width;
      break;
    default:
      return 0;
  }
  auto Bit = [&](int X) { return (Source[X >> 3] >> (7 - (X & 7))) & 1; };
  // The even pixel of a pair sits in the high half of the byte.
  auto Nibble = [&](int X) { return (X & 1) ? Source[X >> 1] & 15 : Source[X >> 1] >> 4; };
  auto SetNibble = [&](int X, int V) {
    // The value is OR-ed in so the other pixel of the byte survives, which is why the row must be
    // cleared first. Only its low four bits are used.
    Dest[X >> 1] = static_cast<uint8_t>(Dest[X >> 1] | ((X & 1) ? (V & 15) : (V & 15) << 4));
  };
  auto Put24 = [&](int X, TRGB C) { std::memcpy(Dest + 3 * X, &C, 3); };
  auto Rgb = [&](int X) {
    TRGB C;
    std::memcpy(&C, Source + 3 * X, 3);
    return C;
  };
  // At equal depth the row is copied as it stands, so indexes stay indexes and neither Palette nor
  // Quantizer is consulted.
  if (SourceBits == DestBits && SourceBits != 32) {
    std::memcpy(Dest, Source, static_cast<size_t>(Result));
    return Result;
  }
  // A 4-bit row is built by setting nibbles into cleared bytes.
  if ((SourceBits == 1 || (SourceBits == 24 && Quantizer)) && DestBits == 4)
    std::memset(Dest, 0, static_cast<size_t>(Result));
  // Both depths make up one key: 1 to 24 bits is 124, 24 to 8 is 2408. A pair that is not listed,
  // or one without the palette or quantizer it needs, writes nothing and still returns the row
  // size, so the result is no sign of success.
  switch (SourceBits * 100 + DestBits) {
    case 104:
      // The bit becomes index 0 or 1, so the first two palette entries keep their meaning at the
      // greater depth.
      for (int X = 0; X < Width; ++X) SetNibble(X, Bit(X));
      break;
    case 108:
      for (int X = 0; X < Width; ++X) Dest[X] = static_cast<uint8_t>(Bit(X));
      break;
    case 124:
      if (Palette)
        for (int X = 0; X < Width; ++X) Put24(X, Palette[Bit(X)]);
      break;
    case 408:
      for (int X = 0; X < Width; ++X) Dest[X] = static_cast<uint8_t>(Nibble(X));
      break;
    case 424:
      if (Palette)
        for (int X = 0; X < Width; ++X) Put24(X, Palette[Nibble(X)]);
      break;
    case 801:
      // Only bytes 0 and 1 are meaningful here; any other non-zero byte sets the bit.
      std::memset(Dest, 0, static_cast<size_t>(Result));
      for (int X = 0; X < Width; ++X)
        if (Source[X]) Dest[X >> 3] = static_cast<uint8_t>(Dest[X >> 3] | (0x80 >> (X & 7)));
      break;
    case 824:
      if (Palette)
        for (int X = 0; X < Width; ++X) Put24(X, Palette[Source[X]]);
      break;
    case 2404:
      // SetNibble keeps four bits, so the quantizer should work with 16 colours at most; a higher
      // index would wrap onto another entry.
      if (Quantizer)
        for (int X = 0; X < Width; ++X) SetNibble(X, Quantizer->RGBIndex(Rgb(X)));
      break;
    case 2408:
      if (Quantizer)
        for (int X = 0; X < Width; ++X) Dest[X] = static_cast<uint8_t>(Quantizer->RGBIndex(Rgb(X)));
      break;
    case 3224:
      // The first three bytes of each pixel are taken over in their order and the fourth is
      // dropped.
      for (int X = 0; X < Width; ++X) std::memcpy(Dest + 3 * X, Source + 4 * X, 3);
      break;
    default:
      break;
  }
  return Result;
}

}  // namespace vindral
