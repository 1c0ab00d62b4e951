// Turning images upright by their EXIF orientation, checked against exiftran.
#include <gtest/gtest.h>

#include <sstream>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxOrientation.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::ToolPath;

namespace {

// A 3 x 2 grid of 8 x 8 blocks in six colours: no turn or mirror maps it onto itself.
const TRGB kBlockColours[6] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 255, 0}, {255, 0, 255}};

int NearestBlock(TRGB c) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 6; ++i) {
    int d = std::abs(c.r - kBlockColours[i].r) + std::abs(c.g - kBlockColours[i].g) + std::abs(c.b - kBlockColours[i].b);
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

std::string PPM() {
  std::string data = "P6 24 16 255\n";
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      TRGB c = kBlockColours[(y / 8) * 3 + x / 8];
      data += static_cast<char>(c.r);
      data += static_cast<char>(c.g);
      data += static_cast<char>(c.b);
    }
  return data;
}

// The block grid of a binary PPM: width x height blocks as colour numbers.
std::vector<int> GridOfPPM(const std::string& ppm, int& blocksWide) {
  std::istringstream in(ppm);
  std::string magic;
  int w, h, max;
  in >> magic >> w >> h >> max;
  in.get();
  std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  blocksWide = w / 8;
  std::vector<int> grid;
  for (int by = 0; by < h / 8; ++by)
    for (int bx = 0; bx < w / 8; ++bx) {
      size_t at = (static_cast<size_t>(by * 8 + 4) * w + bx * 8 + 4) * 3;
      grid.push_back(NearestBlock(TRGB{uint8_t(pixels[at + 2]), uint8_t(pixels[at + 1]), uint8_t(pixels[at])}));
    }
  return grid;
}

std::vector<int> GridOfBitmap(TPxBitmap& b, int& blocksWide) {
  blocksWide = b.Width() / 8;
  std::vector<int> grid;
  for (int by = 0; by < b.Height() / 8; ++by)
    for (int bx = 0; bx < b.Width() / 8; ++bx) grid.push_back(NearestBlock(b.GetPixelAsRGB(bx * 8 + 4, by * 8 + 4)));
  return grid;
}

}  // namespace

TEST(Orientation, AllEightOrientationsMatchExiftran) {
  VINDRAL_REQUIRE_TOOL("exiftran");
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("convert");
  auto dir = TestFolder();
  vindral::testing::WriteFileBytes(dir / "grid.ppm", PPM());
  ASSERT_EQ(RunProcess({ToolPath("convert"), (dir / "grid.ppm").string(), "-quality", "100", "-sampling-factor", "1x1",
                        (dir / "grid.jpg").string()})
                .ExitCode,
            0);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    auto tagged = (dir / ("o" + std::to_string(orientation) + ".jpg")).string();
    auto upright = (dir / ("u" + std::to_string(orientation) + ".jpg")).string();
    auto decoded = (dir / ("u" + std::to_string(orientation) + ".ppm")).string();
    ASSERT_EQ(RunProcess({ToolPath("exiftool"), "-q", "-n", "-Orientation=" + std::to_string(orientation), "-o", tagged,
                          (dir / "grid.jpg").string()})
                  .ExitCode,
              0);
    ASSERT_EQ(RunProcess({ToolPath("exiftran"), "-a", "-o", upright, tagged}).ExitCode, 0);
    ASSERT_EQ(RunProcess({ToolPath("convert"), upright, decoded}).ExitCode, 0);
    int toolWide = 0, ourWide = 0;
    std::vector<int> expected = GridOfPPM(ReadFileBytes(decoded), toolWide);

    for (TPxPixelFormat format : {px24RGB, pxRGB48, px32RGB}) {
      TPxBitmap b(24, 16, px24RGB);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) b.SetRGB(x, y, kBlockColours[(y / 8) * 3 + x / 8]);
      b.SetPixelFormat(format);
      b.SetAlpha(0, 0, 7);  // the alpha channel turns with the image
      ApplyEXIFOrientation(b, orientation);
      EXPECT_EQ(GridOfBitmap(b, ourWide), expected) << PixelFormatName(format);
      EXPECT_EQ(ourWide, toolWide);
      ASSERT_TRUE(b.HasAlphaChannel());
      EXPECT_EQ(b.GetAlphaChannel()->Width(), b.Width());
      int sevens = 0;
      for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) sevens += b.GetAlpha(x, y) == 7;
      EXPECT_EQ(sevens, 1);
    }
  }
}

TEST(Orientation, GrayImagesTurnToo) {
  TPxBitmap b(3, 2, px8g);
  b.SetByte(2, 0, 9);  // top right
  ApplyEXIFOrientation(b, 6);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.GetByte(1, 2), 9);  // a quarter turn clockwise: bottom right
  ApplyEXIFOrientation(b, 9);
  EXPECT_EQ(b.GetByte(1, 2), 9);
}
