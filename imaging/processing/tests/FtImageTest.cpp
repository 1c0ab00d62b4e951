// The Fourier transform of an image against numpy's fft2 of the same padded,
// normalised and centred input, its inverse, zone clearing and the sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/model/PxMask.h"
#include "imaging/processing/PxFtImage.h"
#include "imaging/processing/RasterProc.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

// Every channel reaches 255 somewhere, so the inverse's stretch is 1:1.
void PaintPattern(TPxBitmap& Image, int W, int H) {
  // TRGB lists blue first. At 100 x 60 blue is 255 in column 0, green at (85, 3) where X * Y =
  // 255, and red at (36, 1) where 252 + 3 = 255.
  Image.Allocate(W, H, px24RGB);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      Image.SetRGB(X, Y,
                   TRGB{static_cast<uint8_t>(255 - (X * 5) % 256), static_cast<uint8_t>((X * Y) % 256),
                        static_cast<uint8_t>((X * 7 + Y * 3) % 256)});
}

// Multiplying by (-1)^(i + j) before the transform moves the zero frequency to (n / 2, n / 2), and
// "ortho" scales by 1 / n. The lower bound of 1 on the maximum avoids dividing a black plane by
// zero. The branch on kind relies on ftkRGB having the value 1.
const char* kNumpyScript = R"(
import sys, numpy as np
w, h, n, wr, wg, wb, kind = map(int, sys.argv[3:10])
px = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(h, w, 3).astype(np.int64)
if kind == 1:
    planes = [px[:, :, 0], px[:, :, 1], px[:, :, 2]]
else:
    planes = [(px[:, :, 0] * wr + px[:, :, 1] * wg + px[:, :, 2] * wb) // 100]
i, j = np.indices((n, n))
out = []
for p in planes:
    x = np.zeros((n, n))
    xo, yo = (n - w) // 2, (n - h) // 2
    x[yo:yo + h, xo:xo + w] = p
    x /= max(x.max(), 1)
    out.append(np.fft.fft2(x * (-1.0) ** (i + j), norm="ortho"))
np.array(out).astype(np.complex128).tofile(sys.argv[2])
)";

// Asks the same interpreter that later runs the script, so a machine without numpy skips the
// comparison instead of failing it.
bool HaveNumpy() {
  return vindral::testing::RunProcess({"/usr/bin/python3", "-c", "import numpy"}).ExitCode == 0;
}

}  // namespace

TEST(FtImage, PlanesEqualNumpyOrthoFFTOfTheCentredInput) {
  if (!HaveNumpy()) GTEST_SKIP() << "/usr/bin/python3 has no numpy";
  TPxBitmap Image;
  PaintPattern(Image, 100, 60);
  const auto Dir = vindral::testing::TestFolder();
  std::string Rgb;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 100; ++X) {
      // Red goes first, because the script applies its weights and orders its planes by red,
      // green, blue, unlike the member order of TRGB.
      const TRGB C = Image.GetRGB(X, Y);
      Rgb += static_cast<char>(C.r), Rgb += static_cast<char>(C.g), Rgb += static_cast<char>(C.b);
    }
  vindral::testing::WriteFileBytes(Dir / "in.rgb", Rgb);
  for (TFtImageKind Kind : {ftkRGB, ftkGray}) {
    SCOPED_TRACE(Kind == ftkRGB ? "ftkRGB" : "ftkGray");
    TPxFtImage Ft;
    Ft.BuildSpectrum(Image, Kind);
    // 128 is the first power of two that holds the longer side, 100. The image sits centred in it:
    // (128 - 100) / 2 = 14 and (128 - 60) / 2 = 34.
    ASSERT_EQ(Ft.N(), 128);
    EXPECT_EQ(Ft.XOffset(), 14);
    EXPECT_EQ(Ft.YOffset(), 34);
    const auto Out = Dir / "planes.bin";
    auto R = vindral::testing::RunProcess({"/usr/bin/python3", "-c", kNumpyScript, (Dir / "in.rgb").string(),
                                           Out.string(), "100", "60", "128", std::to_string(GrayWeightRed),
                                           std::to_string(GrayWeightGreen), std::to_string(GrayWeightBlue),
                                           std::to_string(Kind)});
    ASSERT_EQ(R.ExitCode, 0) << R.Errors;
    const std::string Bytes = vindral::testing::ReadFileBytes(Out);
    const std::vector<TFtPlane> Planes =
        Kind == ftkRGB ? std::vector<TFtPlane>{ftpRed, ftpGreen, ftpBlue} : std::vector<TFtPlane>{ftpGray};
    // The size must be right before the bytes are read as complex numbers: 128 * 128 * 16 = 262144
    // bytes a plane, three times that for ftkRGB.
    ASSERT_EQ(Bytes.size(), Planes.size() * 128 * 128 * sizeof(std::complex<double>));
    const auto* Theirs = reinterpret_cast<const std::complex<double>*>(Bytes.data());
    for (size_t P = 0; P < Planes.size(); ++P) {
      const float* Ours = Ft.Plane(Planes[P]);
      ASSERT_NE(Ours, nullptr);
      double Largest = 0, Worst = 0;
      for (int Row = 0; Row < 128; ++Row)
        for (int Col = 0; Col < 128; ++Col) {
          const std::complex<double> T = Theirs[(P * 128 + Row) * 128 + Col];
          // A row of a plane is 2 * N floats, first the N real parts and then the N imaginary
          // parts, hence the stride of 256 and the offset of 128.
          const std::complex<double> O(Ours[Row * 256 + Col], Ours[Row * 256 + 128 + Col]);
          Largest = std::max(Largest, std::abs(T));
          Worst = std::max(Worst, std::abs(O - T));
        }
      // The limit is relative to the largest coefficient, since rounding in single precision grows
      // with the magnitude of the values summed.
      EXPECT_LE(Worst, 1e-4 * Largest) << "plane " << P;
    }
  }
}

TEST(FtImage, InverseGivesTheImageBack) {
  TPxBitmap Image;
  PaintPattern(Image, 100, 60);
  TPxFtImage Ft;
  Ft.BuildSpectrum(Image, ftkRGB);
  TPxBitmap Back;
  Ft.RenderInverse(Back);
  ASSERT_EQ(Back.Width(), 100);
  ASSERT_EQ(Back.Height(), 60);
  ASSERT_EQ(Back.PixelFormat(), px24RGB);
  int Worst = 0;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 100; ++X) {
      const TRGB A = Image.GetRGB(X, Y), B = Back.GetRGB(X, Y);
      // Channels are promoted to int before the subtraction, so a result one too dark counts as 1
      // and does not wrap.
      Worst = std::max({Worst, std::abs(A.r - B.r), std::abs(A.g - B.g), std::abs(A.b - B.b)});
    }
  EXPECT_LE(Worst, 1);
  // The stretch maps the square's largest value to 255 exactly.
  int Brightest = 0;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 100; ++X) Brightest = std::max<int>({Brightest, Back.GetRGB(X, Y).r, Back.GetRGB(X, Y).b});
  EXPECT_EQ(Brightest, 255);

  // Through the component: the work image takes the source size.
  TPxBitmap Work(7, 7, px8g);
  // The work image starts with another size and format, so the checks below can pass only if the
  // component replaces both dimensions. The inverse has the source size, the spectrum the padded N
  // x N.
  auto Proc = TRasterProc::CreateFromBitmap(&Work);
  Proc->RebuildFromSpectrum(Ft);
  EXPECT_EQ(Work.Width(), 100);
  EXPECT_EQ(Work.Height(), 60);
  Proc->DisplaySpectrum(Ft);
  EXPECT_EQ(Work.Width(), 128);
  EXPECT_EQ(Work.Height(), 128);
}

TEST(FtImage, OtherFormatsAreReadAsTheir24BitCopy) {
  TPxBitmap Gray(30, 20, px8g);
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 30; ++X) Gray.SetByte(X, Y, static_cast<uint8_t>(X * 8 + Y));
  TPxBitmap Rgb;
  Rgb.Assign(Gray);
  Rgb.SetPixelFormat(px24RGB);
  TPxFtImage A, B;
  A.BuildSpectrum(Gray, ftkRGB);
  B.BuildSpectrum(Rgb, ftkRGB);
  ASSERT_EQ(A.N(), 32);
  // 32 * 64 floats are a whole plane at N = 32, real and imaginary halves included. Equality is
  // exact because both transforms must start from the same 24-bit values.
  for (TFtPlane P : {ftpRed, ftpGreen, ftpBlue}) EXPECT_TRUE(std::equal(A.Plane(P), A.Plane(P) + 32 * 64, B.Plane(P)));
  // The conversion has to happen on a copy; the caller's bitmap keeps its format.
  EXPECT_EQ(Gray.PixelFormat(), px8g);
}

TEST(FtImage, ClearingTheWholeSquareGivesBlackAndAssignCopies) {
  TPxBitmap Image;
  PaintPattern(Image, 100, 60);
  TPxFtImage Ft;
  Ft.BuildSpectrum(Image, ftkGray);
  TPxFtImage Kept;
  // The copy is taken before the zone is cleared. If it shared its planes with Ft, the spectrum
  // rendered from it further down would be empty.
  Kept.Assign(Ft);
  TPxMask Mask;
  // Larger than the square: the rest is ignored.
  Mask.AllocateBits(200, 200, 1);
  Mask.Fill(0xFF);
  Mask.SyncRect();
  Ft.ClearZone(Mask, 0, 0);
  TPxBitmap Out;
  Ft.RenderInverse(Out);
  // With each coefficient cleared the inverse's largest value is 0, so the stretch has nothing to
  // scale up and must still yield black.
  bool AllBlack = true;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 100; ++X) AllBlack = AllBlack && Out.GetRGB(X, Y) == TRGB{};
  EXPECT_TRUE(AllBlack);
  ASSERT_NE(Kept.Plane(ftpGray), nullptr);
  // A grey transform has just the one plane; asking for a colour plane gives null.
  EXPECT_EQ(Kept.Plane(ftpRed), nullptr);
  TPxBitmap Spectrum;
  Kept.RenderSpectrum(Spectrum);
  // The zero frequency, the largest coefficient of a positive image, lies in the middle.
  int Brightest = 0;
  for (int Y = 0; Y < 128; ++Y)
    for (int X = 0; X < 128; ++X) Brightest = std::max<int>(Brightest, Spectrum.GetRGB(X, Y).r);
  EXPECT_GE(Brightest, 254);
  EXPECT_EQ(Spectrum.GetRGB(64, 64).r, Brightest);
}

TEST(FtImage, APlaneThatCannotBeHadRaisesAndLeavesNoTransform) {
  // One row 2^21 + 1 wide: N = 2^22, a plane of 2^22 x 2^23 floats (128 TiB),
  // whose float count overflows 32 bits.
  TPxBitmap Row(2097153, 1, px24RGB);
  // The source itself takes only about 6 MB. This makes sure that the exception below comes from
  // the planes and not from an empty input.
  ASSERT_FALSE(Row.IsEmpty());
  TPxBitmap Image;
  PaintPattern(Image, 100, 60);
  TPxFtImage Ft;
  // A finished grey transform comes first, so that the failing call has an old plane to drop;
  // ftpGray in the loop below proves that it is gone.
  Ft.BuildSpectrum(Image, ftkGray);
  // The count is 2^45 floats, which cut to 32 bits would be 0, a request that could succeed. The
  // size therefore has to be computed in a wider type.
  EXPECT_THROW(Ft.BuildSpectrum(Row, ftkRGB), EOutOfMemory);
  EXPECT_EQ(Ft.Kind(), ftkNone);
  for (TFtPlane P : {ftpRed, ftpGreen, ftpBlue, ftpGray}) EXPECT_EQ(Ft.Plane(P), nullptr);
  // The object is still good for the next transform.
  Ft.BuildSpectrum(Image, ftkRGB);
  EXPECT_EQ(Ft.N(), 128);
  EXPECT_NE(Ft.Plane(ftpBlue), nullptr);
}

TEST(FtImage, Sizes) {
  struct Case {
    int W, H, PreviewW, PreviewH, N;
  } Cases[] = {
      {300, 200, 128, 85, 512}, {1200, 900, 400, 300, 2048}, {200, 300, 85, 128, 512},
      {100, 60, 128, 76, 128},  {129, 5, 128, 4, 256},
  };
  // The preview's shorter side is cut, not rounded: 200 * 128 / 300 = 85.3 gives 85 and 5 * 128 /
  // 129 = 4.96 gives 4. Small images are enlarged to 128, while 1200 x 900 is shown at a third. N
  // goes by the longer side, so 129 already needs 256.
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + " x " + std::to_string(C.H));
    int W = 0, H = 0, N = 0;
    CalcSpectrumPreviewSize(C.W, C.H, W, H);
    EXPECT_EQ(W, C.PreviewW);
    EXPECT_EQ(H, C.PreviewH);
    CalcFFTSize(C.W, C.H, N);
    EXPECT_EQ(N, C.N);
  }
}
