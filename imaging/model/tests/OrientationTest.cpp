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

// JPEG coding shifts the colours a little, so the block with the smallest sum of channel
// differences is taken. On a tie the lower number wins. The starting distance is far above the
// largest possible sum, 3 * 255.
int NearestBlock(TRGB C) {
  int Best = 0, BestDistance = 1 << 30;
  for (int I = 0; I < 6; ++I) {
    int D =
        std::abs(C.r - kBlockColours[I].r) + std::abs(C.g - kBlockColours[I].g) + std::abs(C.b - kBlockColours[I].b);
    if (D < BestDistance) BestDistance = D, Best = I;
  }
  return Best;
}

std::string PPM() {
  std::string Data = "P6 24 16 255\n";
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 24; ++X) {
      TRGB C = kBlockColours[(Y / 8) * 3 + X / 8];
      // PPM stores red first, while the fields of TRGB begin with blue, so the channels are
      // written one by one.
      Data += static_cast<char>(C.r);
      Data += static_cast<char>(C.g);
      Data += static_cast<char>(C.b);
    }
  return Data;
}

// The block grid of a binary PPM: width x height blocks as colour numbers.
std::vector<int> GridOfPPM(const std::string& Ppm, int& BlocksWide) {
  std::istringstream In(Ppm);
  std::string Magic;
  int W, H, Max;
  In >> Magic >> W >> H >> Max;
  // Exactly one white space character ends the header. Skipping more could swallow pixel bytes
  // that happen to look like white space.
  In.get();
  std::string Pixels((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // The list has six entries whether the image stands or lies. The width tells 3 x 2 from 2 x 3.
  BlocksWide = W / 8;
  std::vector<int> Grid;
  for (int By = 0; By < H / 8; ++By)
    for (int Bx = 0; Bx < W / 8; ++Bx) {
      // Reads the middle of the block, away from edges that JPEG may blur. For the first block
      // this is (4 * 24 + 4) * 3 = 300.
      size_t At = (static_cast<size_t>(By * 8 + 4) * W + Bx * 8 + 4) * 3;
      Grid.push_back(NearestBlock(TRGB{uint8_t(Pixels[At + 2]), uint8_t(Pixels[At + 1]), uint8_t(Pixels[At])}));
    }
  return Grid;
}

// Samples the same block centres as GridOfPPM(), so the two lists can be compared entry by entry.
std::vector<int> GridOfBitmap(TPxBitmap& B, int& BlocksWide) {
  BlocksWide = B.Width() / 8;
  std::vector<int> Grid;
  for (int By = 0; By < B.Height() / 8; ++By)
    for (int Bx = 0; Bx < B.Width() / 8; ++Bx) Grid.push_back(NearestBlock(B.GetPixelAsRGB(Bx * 8 + 4, By * 8 + 4)));
  return Grid;
}

}  // namespace

TEST(Orientation, AllEightOrientationsMatchExiftran) {
  VINDRAL_REQUIRE_TOOL("exiftran");
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("convert");
  auto Dir = TestFolder();
  vindral::testing::WriteFileBytes(Dir / "grid.ppm", PPM());
  // Full quality and 1x1 sampling keep colour from running between neighbouring blocks.
  ASSERT_EQ(RunProcess({ToolPath("convert"), (Dir / "grid.ppm").string(), "-quality", "100", "-sampling-factor", "1x1",
                        (Dir / "grid.jpg").string()})
                .ExitCode,
            0);
  for (int Orientation = 1; Orientation <= 8; ++Orientation) {
    SCOPED_TRACE("orientation " + std::to_string(Orientation));
    auto Tagged = (Dir / ("o" + std::to_string(Orientation) + ".jpg")).string();
    auto Upright = (Dir / ("u" + std::to_string(Orientation) + ".jpg")).string();
    auto Decoded = (Dir / ("u" + std::to_string(Orientation) + ".ppm")).string();
    // With -n the orientation is given as its number rather than as a description. The pixels stay
    // unturned, only the tag changes.
    ASSERT_EQ(RunProcess({ToolPath("exiftool"), "-q", "-n", "-Orientation=" + std::to_string(Orientation), "-o", Tagged,
                          (Dir / "grid.jpg").string()})
                  .ExitCode,
              0);
    // The -a option turns the image according to its tag, which gives the reference result.
    ASSERT_EQ(RunProcess({ToolPath("exiftran"), "-a", "-o", Upright, Tagged}).ExitCode, 0);
    ASSERT_EQ(RunProcess({ToolPath("convert"), Upright, Decoded}).ExitCode, 0);
    int ToolWide = 0, OurWide = 0;
    std::vector<int> Expected = GridOfPPM(ReadFileBytes(Decoded), ToolWide);

    for (TPxPixelFormat Format : {px24RGB, pxRGB48, px32RGB}) {
      TPxBitmap B(24, 16, px24RGB);
      for (int Y = 0; Y < 16; ++Y)
        for (int X = 0; X < 24; ++X) B.SetRGB(X, Y, kBlockColours[(Y / 8) * 3 + X / 8]);
      // The pattern is drawn in 24 bits and then converted, so the three formats start from the
      // same picture.
      B.SetPixelFormat(Format);
      B.SetAlpha(0, 0, 7);  // the alpha channel turns with the image
      ApplyEXIFOrientation(B, Orientation);
      EXPECT_EQ(GridOfBitmap(B, OurWide), Expected) << PixelFormatName(Format);
      EXPECT_EQ(OurWide, ToolWide);
      ASSERT_TRUE(B.HasAlphaChannel());
      EXPECT_EQ(B.GetAlphaChannel()->Width(), B.Width());
      int Sevens = 0;
      for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X) Sevens += B.GetAlpha(X, Y) == 7;
      // A single marked pixel must still be there exactly once: a turn that lost or repeated alpha
      // values would change the count.
      EXPECT_EQ(Sevens, 1);
    }
  }
}

TEST(Orientation, GrayImagesTurnToo) {
  TPxBitmap B(3, 2, px8g);
  B.SetByte(2, 0, 9);  // top right
  // Orientation 6 sends (x, y) to (height - 1 - y, x), so (2, 0) in the 3 x 2 image arrives at (1,
  // 2).
  ApplyEXIFOrientation(B, 6);
  EXPECT_EQ(B.Width(), 2);
  EXPECT_EQ(B.GetByte(1, 2), 9);  // a quarter turn clockwise: bottom right
  // EXIF orientations run from 1 to 8. Any change made for 9 would move the marked pixel.
  ApplyEXIFOrientation(B, 9);
  EXPECT_EQ(B.GetByte(1, 2), 9);
}
