// Palette quality against ImageMagick's own colour reduction on a
// photo-like image.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxQuantizer.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::ToolPath;

namespace {

// A generated photo-like image is reduced to 256 and 64 colours, once by ImageMagick and once by
// SetPixelFormat, and both results are scored against the original. ReadPPM turns the tool's files
// into 24-bit bitmaps and returns false for data it cannot take. PSNR then measures each result as
// colours, so a palette image and a 24-bit one can be compared directly.
bool ReadPPM(const std::string& Data, TPxBitmap& B) {
  std::istringstream In(Data);
  std::string Magic;
  int W, H, Max;
  In >> Magic >> W >> H >> Max;
  // Skips the single whitespace byte that ends the header; without it all samples would be shifted
  // by one byte.
  In.get();
  if (Magic != "P6" || Max != 255 || !B.Allocate(W, H, px24RGB)) return false;
  std::string Pixels((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // Widening W first keeps the product out of int arithmetic. Extra bytes after the pixels are
  // accepted.
  if (Pixels.size() < static_cast<size_t>(W) * H * 3) return false;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // The file stores red, green, blue, while TRGB lists blue first, hence the reversed indices.
      const char* P = Pixels.data() + (static_cast<size_t>(Y) * W + X) * 3;
      B.SetRGB(X, Y, TRGB{uint8_t(P[2]), uint8_t(P[1]), uint8_t(P[0])});
    }
  return true;
}

// Decibels, higher is better: an error of 1 in each channel gives about 48.1. The mean runs over
// three channels per pixel.
double PSNR(TPxBitmap& A, TPxBitmap& B) {
  double Error = 0;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X) {
      TRGB P = A.GetPixelAsRGB(X, Y), Q = B.GetPixelAsRGB(X, Y);
      Error += (P.r - Q.r) * (P.r - Q.r) + (P.g - Q.g) * (P.g - Q.g) + (P.b - Q.b) * (P.b - Q.b);
    }
  double Mse = Error / (3.0 * A.Width() * A.Height());
  return 10 * std::log10(255.0 * 255.0 / Mse);
}

}  // namespace

TEST(QuantizerQuality, IsCloseToImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  auto Dir = TestFolder();
  std::string Photo = (Dir / "photo.ppm").string();
  ASSERT_EQ(RunProcess({ToolPath("convert"), "-size", "256x256", "-seed", "4", "plasma:fractal", "-blur", "0x1",
                        "-depth", "8", Photo})
                .ExitCode,
            0);
  TPxBitmap Original;
  ASSERT_TRUE(ReadPPM(ReadFileBytes(Photo), Original));
  for (int Colours : {256, 64}) {
    SCOPED_TRACE(std::to_string(Colours) + " colours");
    std::string Reduced = (Dir / ("im" + std::to_string(Colours) + ".ppm")).string();
    // +dither turns ImageMagick's dithering off, so the score reflects the choice of colours.
    ASSERT_EQ(
        RunProcess({ToolPath("convert"), Photo, "+dither", "-colors", std::to_string(Colours), "-depth", "8", Reduced})
            .ExitCode,
        0);
    TPxBitmap Theirs;
    ASSERT_TRUE(ReadPPM(ReadFileBytes(Reduced), Theirs));
    TPxBitmap Ours;
    // A fresh copy each round, because SetPixelFormat converts in place. The colour count has to
    // be set before that call.
    Ours.Assign(Original);
    Ours.SetPaletteUsed(Colours);
    Ours.SetPixelFormat(px8p);
    ASSERT_EQ(Ours.PixelFormat(), px8p);
    double OurPsnr = PSNR(Original, Ours), TheirPsnr = PSNR(Original, Theirs);
    RecordProperty("colours" + std::to_string(Colours),
                   std::to_string(OurPsnr) + " dB against " + std::to_string(TheirPsnr));
    // 3 dB less means about twice the mean squared error.
    EXPECT_GT(OurPsnr, TheirPsnr - 3.0) << "ours " << OurPsnr << " dB, ImageMagick " << TheirPsnr << " dB";
  }
}
