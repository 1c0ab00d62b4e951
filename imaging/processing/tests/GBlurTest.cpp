// The Gaussian blur of 24-bit bitmaps and the "Optimieren" pixel work,
// the latter checked against a numpy model of the same steps.

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/GBlur.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

TEST(GBlur, KernelHalfWidthsFollowTheRadius) {
  // The numpy model further down shows the rule: pairs of outer weights are dropped until their
  // sum reaches 1 / 510 (0.00196). For radius 1 offset 4 brings it to 0.0003 and offset 3 to
  // 0.009, which leaves 2. Radius 0.1 stops at the lower limit of 1.
  const std::pair<double, int> Cases[] = {{0.1, 1}, {1, 2}, {2, 5}, {3, 8}, {5, 14}};
  for (auto [Radius, Half] : Cases) {
    SCOPED_TRACE(Radius);
    const TGaussKernel K = MakeGaussKernel(Radius);
    EXPECT_EQ(K.Half, Half);
    double Sum = 0;
    for (int O = -K.Half; O <= K.Half; ++O) Sum += K.Weight(O);
    // Weights are scaled again after the tails are cut; otherwise each blur would darken the
    // picture.
    EXPECT_NEAR(Sum, 1.0, 1e-6);
  }
}

// TrimReal cuts the fraction instead of rounding: 254.999 becomes 254. A blur sum that falls
// slightly short of a whole number would thus lose a level.
TEST(GBlur, TrimsLikeItsHelpers) {
  EXPECT_EQ(TrimInt(0, 9, -3), 0);
  EXPECT_EQ(TrimInt(0, 9, 12), 9);
  EXPECT_EQ(TrimInt(0, 9, 4), 4);
  EXPECT_EQ(TrimReal(0, 255, -0.5), 0);
  EXPECT_EQ(TrimReal(0, 255, 255.0), 255);
  EXPECT_EQ(TrimReal(0, 255, 254.999), 254);
  EXPECT_EQ(TrimReal(0, 255, 17.9), 17);
}

// Writes each row through its own ScanLine and only its 3 * W pixel bytes, so nothing is assumed
// about the distance between rows.
TBitmap Bitmap24(int W, int H, uint8_t Fill) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(W, H);
  for (int Y = 0; Y < H; ++Y) std::memset(B.ScanLine(Y), Fill, size_t(3) * W);
  return B;
}

TEST(GBlur, FlatAndSinglePixelPicturesStay) {
  for (double Radius : {1.0, 2.0, 3.0, 5.0}) {
    SCOPED_TRACE(Radius);
    // White is the sensitive case: a weight sum just under 1 followed by truncation would give
    // 254. The numpy model adds 0.001 before truncating for the same reason.
    TBitmap White = Bitmap24(20, 7, 255);
    GBlur(White, Radius);
    for (int Y = 0; Y < 7; ++Y)
      for (int X = 0; X < 60; ++X) ASSERT_EQ(White.ScanLine(Y)[X], 255) << X << "," << Y;
    // With clamped borders each sample of a single pixel is that pixel, so the three channels must
    // come back unmixed.
    TBitmap One = Bitmap24(1, 1, 0);
    One.ScanLine(0)[0] = 10, One.ScanLine(0)[1] = 200, One.ScanLine(0)[2] = 77;
    GBlur(One, Radius);
    EXPECT_EQ(One.ScanLine(0)[0], 10);
    EXPECT_EQ(One.ScanLine(0)[1], 200);
    EXPECT_EQ(One.ScanLine(0)[2], 77);
  }
}

TEST(GBlur, RefusesOtherBitmapsUnchanged) {
  TBitmap B16;
  B16.SetPixelFormat(pf16bit);
  B16.SetSize(4, 4);
  std::memset(B16.ScanLine(0), 0x5A, 8);
  TBitmap Ddb = Bitmap24(4, 4, 9);
  // This one has 24 bits and is refused for its handle type alone.
  Ddb.SetHandleType(bmDDB);
  TPxBitmap Gray(4, 4, px8g);
  for (TBitmap* B : {&B16, &Ddb}) {
    // Caught by hand rather than with EXPECT_THROW, because the message text is checked too.
    try {
      GBlur(*B, 2);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), "GBlur arbeitet nur mit 24-bit Bitmaps");
    }
  }
  EXPECT_EQ(B16.ScanLine(0)[3], 0x5A);
  // Byte 11 is the last of the 4 * 3 bytes in the last row, so a partly processed bitmap would
  // show here.
  EXPECT_EQ(Ddb.ScanLine(3)[11], 9);
  EXPECT_THROW(GBlur(Gray, 2), Exception);
  // OptimizeBitmap reports an unsuitable format by returning false, where GBlur throws.
  EXPECT_FALSE(OptimizeBitmap(Gray));
}

// The same steps in numpy: the 3 x 3 edge kernel with clamped borders,
// the separable blur with single-precision weights summed in double and
// truncated, then the mix by the red channel of the blurred edges.
const char* const kNumpyOptimize = R"(
import sys, numpy as np
w, h = int(sys.argv[1]), int(sys.argv[2])
img = np.frombuffer(sys.stdin.buffer.read(), dtype=np.uint8).reshape(h, w, 3).astype(np.int64)
def kernel(radius):
    o = np.arange(-100, 101)
    wt = np.exp(-(o / radius) ** 2 / 2).astype(np.float32)
    wt = (wt / wt.astype(np.float64).sum()).astype(np.float32)
    j, s = 100, 0.0
    while s < 1 / 510 and j > 1:
        s += 2.0 * float(wt[j + 100]); j -= 1
    part = wt[100 - j:101 + j]
    return (part / part.astype(np.float64).sum()).astype(np.float32).astype(np.float64), j
def blur_line(line, k, j):
    n = line.shape[0]
    out = np.zeros_like(line)
    for i in range(n):
        acc = np.zeros(3)
        for o in range(-j, j + 1):
            acc = acc + k[o + j] * line[min(max(i - o, 0), n - 1)]
        acc = acc + 1e-3
        out[i] = np.where(acc >= 255, 255, np.where(acc < 0, 0, np.trunc(acc)))
    return out
def gblur(a, radius):
    k, j = kernel(radius)
    a = a.copy()
    for y in range(h): a[y] = blur_line(a[y], k, j)
    for x in range(w): a[:, x] = blur_line(a[:, x], k, j)
    return a
e = np.zeros_like(img)
for y in range(h):
    for x in range(w):
        s = np.zeros(3, dtype=np.int64)
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                wgt = -33 if dx == 0 and dy == 0 else 4
                s += wgt * img[min(max(y + dy, 0), h - 1), min(max(x + dx, 0), w - 1)]
        e[y, x] = np.clip(np.abs(s), 0, 255)
e = gblur(e, 2)
b = gblur(img, 3)
near = (e[:, :, 2] != 0)[:, :, None]
out = np.where(near, (b + 3 * img) // 4, (7 * b + img) // 8)
sys.stdout.buffer.write(out.astype(np.uint8).tobytes())
)";

TEST(Optimize, EqualsNumpyOnSmallFixtures) {
  if (testing::RunProcess({"/usr/bin/python3", "-c", "import numpy"}).ExitCode != 0)
    GTEST_SKIP() << "/usr/bin/python3 has no numpy";
  struct Fixture {
    int W, H;
    std::vector<uint8_t> Pixels;  // blue, green, red
  } Fixtures[] = {
      // 3 x 3: a dark centre on a bright field, and a flat one.
      {3, 3, {200, 210, 220, 200, 210, 220, 200, 210, 220, 200, 210, 220, 10, 20,
              30,  200, 210, 220, 200, 210, 220, 200, 210, 220, 200, 210, 220}},
      {3, 3, std::vector<uint8_t>(27, 90)},
      {5, 4, {}},
      // Wider than both kernels, so the inner stretch of each line is met too.
      {26, 20, {}},
  };
  // 5 * 4 pixels of 3 bytes make 60 values; the pattern is irregular, so swapped channels or axes
  // would show.
  for (int I = 0; I < 60; ++I) Fixtures[2].Pixels.push_back(static_cast<uint8_t>((I * 37 + (I / 3) * 11) % 256));
  // A checkerboard: a row is 26 * 3 = 78 bytes, and a cell is 5 rows by 15 bytes, that is 5
  // pixels. Bright cells hold 224 to 230, dark ones 20 to 30. The wider kernel, radius 3, spans 2
  // * 8 + 1 = 17 pixels, less than either side.
  for (int I = 0; I < 26 * 20 * 3; ++I)
    Fixtures[3].Pixels.push_back(static_cast<uint8_t>(((I / 78) / 5 + (I % 78) / 15) % 2 ? 230 - I % 7 : 20 + I % 11));
  for (const Fixture& F : Fixtures) {
    SCOPED_TRACE(::testing::Message() << F.W << "x" << F.H);
    TPxBitmap B(F.W, F.H, px24RGB);
    for (int Y = 0; Y < F.H; ++Y) std::memcpy(B.Scanline(Y), &F.Pixels[size_t(3) * F.W * Y], size_t(3) * F.W);
    // The pixels travel through stdin and stdout as packed rows, so the output must have exactly
    // the input's length before bytes are compared.
    const auto R =
        testing::RunProcess({"/usr/bin/python3", "-c", kNumpyOptimize, std::to_string(F.W), std::to_string(F.H)},
                            std::string(F.Pixels.begin(), F.Pixels.end()));
    ASSERT_EQ(R.ExitCode, 0) << R.Errors;
    ASSERT_EQ(R.Output.size(), F.Pixels.size());
    // Works in place. The edge kernel sums to 8 * 4 - 33 = -1, so the flat field of 90 has edge
    // value 90, not 0, and takes the mix for edges: (90 + 3 * 90) / 4 = 90.
    ASSERT_TRUE(OptimizeBitmap(B));
    for (int Y = 0; Y < F.H; ++Y)
      for (int X = 0; X < 3 * F.W; ++X)
        EXPECT_EQ(B.Scanline(Y)[X], static_cast<uint8_t>(R.Output[size_t(3) * F.W * Y + X])) << X << "," << Y;
  }
}

}  // namespace
}  // namespace vindral
