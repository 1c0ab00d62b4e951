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

bool ReadPPM(const std::string& data, TPxBitmap& b) {
  std::istringstream in(data);
  std::string magic;
  int w, h, max;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || max != 255 || !b.Allocate(w, h, px24RGB)) return false;
  std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pixels.size() < static_cast<size_t>(w) * h * 3) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char* p = pixels.data() + (static_cast<size_t>(y) * w + x) * 3;
      b.SetRGB(x, y, TRGB{uint8_t(p[2]), uint8_t(p[1]), uint8_t(p[0])});
    }
  return true;
}

double PSNR(TPxBitmap& a, TPxBitmap& b) {
  double error = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      TRGB p = a.GetPixelAsRGB(x, y), q = b.GetPixelAsRGB(x, y);
      error += (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
    }
  double mse = error / (3.0 * a.Width() * a.Height());
  return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

TEST(QuantizerQuality, IsCloseToImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  auto dir = TestFolder();
  std::string photo = (dir / "photo.ppm").string();
  ASSERT_EQ(RunProcess({ToolPath("convert"), "-size", "256x256", "-seed", "4", "plasma:fractal", "-blur", "0x1", "-depth", "8", photo})
                .ExitCode,
            0);
  TPxBitmap original;
  ASSERT_TRUE(ReadPPM(ReadFileBytes(photo), original));
  for (int colours : {256, 64}) {
    SCOPED_TRACE(std::to_string(colours) + " colours");
    std::string reduced = (dir / ("im" + std::to_string(colours) + ".ppm")).string();
    ASSERT_EQ(RunProcess({ToolPath("convert"), photo, "+dither", "-colors", std::to_string(colours), "-depth", "8", reduced}).ExitCode, 0);
    TPxBitmap theirs;
    ASSERT_TRUE(ReadPPM(ReadFileBytes(reduced), theirs));
    TPxBitmap ours;
    ours.Assign(original);
    ours.SetPaletteUsed(colours);
    ours.SetPixelFormat(px8p);
    ASSERT_EQ(ours.PixelFormat(), px8p);
    double ourPSNR = PSNR(original, ours), theirPSNR = PSNR(original, theirs);
    RecordProperty("colours" + std::to_string(colours), std::to_string(ourPSNR) + " dB against " + std::to_string(theirPSNR));
    EXPECT_GT(ourPSNR, theirPSNR - 3.0) << "ours " << ourPSNR << " dB, ImageMagick " << theirPSNR << " dB";
  }
}
