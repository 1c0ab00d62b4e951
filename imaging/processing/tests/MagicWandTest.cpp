// Region finding of the magic wand: the exact outlines, connectivity, growth
// and tolerance, and the mask of a picture of flat shapes against Pillow's
// flood fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PnmFiles.h"
#include "imaging/model/PxMask.h"
#include "imaging/processing/PxMagicWand.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

std::string Text(const std::vector<TPoint>& Points) {
  std::string S;
  for (const TPoint& P : Points) S += "(" + std::to_string(P.X) + ", " + std::to_string(P.Y) + ") ";
  return S;
}

std::vector<TPoint> Pts(std::initializer_list<std::pair<int, int>> List) {
  std::vector<TPoint> V;
  for (auto [X, Y] : List) V.push_back(TPoint{X, Y});
  return V;
}

// The mask's pixels as rows of '#' and '.'.
std::string Picture(const TPxMask& Mask) {
  std::string S;
  for (int Y = 0; Y < Mask.Height(); ++Y) {
    for (int X = 0; X < Mask.Width(); ++X) S += Mask.GetPixel(X, Y) ? '#' : '.';
    S += '\n';
  }
  return S;
}

// Black pixels where the rows say '#', white elsewhere.
void Paint(TPxBitmap& Image, const std::vector<std::string>& Rows) {
  Image.Allocate(static_cast<int>(Rows[0].size()), static_cast<int>(Rows.size()), px24RGB);
  for (int Y = 0; Y < Image.Height(); ++Y)
    for (int X = 0; X < Image.Width(); ++X) Image.SetRGB(X, Y, Rows[Y][X] == '#' ? TRGB{0, 0, 0} : TRGB{255, 255, 255});
}

// A 1-bit mask of the image's size.
struct TImageMask : TPxMask {
  explicit TImageMask(TPxBitmap& Image) { AllocateBits(Image.Width(), Image.Height(), 1); }
};

}  // namespace

TEST(MagicWand, OutlinesRepeatEachCornerOfTheMagnifiedTrace) {
  TPxBitmap Uniform(3, 2, px24RGB);
  Uniform.Fill(0x123456);
  EXPECT_EQ(Text(MagicWandPolygon(Uniform, 1, 1, false, 0)),
            Text(Pts({{0, 0}, {3, 0}, {3, 0}, {3, 2}, {3, 2}, {0, 2}, {0, 2}, {0, 0}})));
  TPxBitmap Dot(12, 10, px24RGB);
  Dot.Fill(0);
  Dot.SetRGB(5, 7, TRGB{9, 9, 9});
  EXPECT_EQ(Text(MagicWandPolygon(Dot, 5, 7, false, 0)),
            Text(Pts({{5, 7}, {6, 7}, {6, 7}, {6, 8}, {6, 8}, {5, 8}, {5, 8}, {5, 7}})));
  // A palette image is compared by its colours.
  TPxBitmap Gray(3, 2, px8g);
  EXPECT_EQ(MagicWandPolygon(Gray, 0, 0, false, 0).size(), 8u);
  EXPECT_TRUE(MagicWandPolygon(Dot, 12, 0, false, 0).empty());
  EXPECT_TRUE(MagicWandPolygon(Dot, 0, -1, false, 0).empty());
}

TEST(MagicWand, DiagonalNeighboursAreApartForTheWandButNotForTheColourSelection) {
  TPxBitmap Image;
  Paint(Image, {"##....", "##....", "..##..", "..##..", "......"});
  TImageMask Wand(Image);
  MagicWandMask(Image, 0, 0, false, 0, Wand, 1);
  EXPECT_EQ(Picture(Wand), "##....\n##....\n......\n......\n......\n");
  EXPECT_EQ(Wand.X1, 0);
  EXPECT_EQ(Wand.X2, 1);
  EXPECT_EQ(Wand.Y2, 1);
  TImageMask Color(Image);
  SelectColorMask(Image, 1, 1, 0, Color, 1);
  EXPECT_EQ(Picture(Color), "##....\n##....\n..##..\n..##..\n......\n");
  EXPECT_EQ(Text(MagicWandPolygon(Image, 2, 2, false, 0)),
            Text(Pts({{2, 2}, {4, 2}, {4, 2}, {4, 4}, {4, 4}, {2, 4}, {2, 4}, {2, 2}})));
  // Seeds outside leave the masks alone.
  MagicWandMask(Image, -1, 0, false, 0, Wand, 0);
  SelectColorMask(Image, 6, 0, 0, Color, 0);
  EXPECT_EQ(Picture(Wand), "##....\n##....\n......\n......\n......\n");
  EXPECT_EQ(Picture(Color), "##....\n##....\n..##..\n..##..\n......\n");
}

TEST(MagicWand, MaxFilterGrowsTheMaskButTheOutlineOnlyInsideItsBox) {
  TPxBitmap Image;
  Paint(Image, {"......", ".#....", ".###..", "......"});
  TImageMask Grown(Image);
  MagicWandMask(Image, 1, 1, true, 0, Grown, 1);
  EXPECT_EQ(Picture(Grown), "###...\n#####.\n#####.\n#####.\n");
  // Box (1, 1)..(3, 2): the missing corner (2..3, 1) is filled, the box stays.
  EXPECT_EQ(Text(MagicWandPolygon(Image, 1, 1, true, 0)),
            Text(Pts({{1, 1}, {4, 1}, {4, 1}, {4, 3}, {4, 3}, {1, 3}, {1, 3}, {1, 1}})));
  // A corner pixel grows into the image only.
  TImageMask Corner(Image);
  MagicWandMask(Image, 5, 3, false, 0, Corner, 1);
  EXPECT_EQ(Corner.X1, 0);
  EXPECT_EQ(Corner.Y2, 3);
}

TEST(MagicWand, ToleranceBoundsEachChannel) {
  TPxBitmap Ramp(5, 1, px24RGB);
  const TRGB Colors[5] = {{100, 100, 100}, {100, 110, 100}, {100, 100, 111}, {100, 100, 100}, {90, 100, 100}};
  for (int X = 0; X < 5; ++X) Ramp.SetRGB(X, 0, Colors[X]);
  struct Case {
    int Tolerance;
    const char* Wand;
    const char* Color;
  } Cases[] = {{0, "#....\n", "#..#.\n"}, {10, "##...\n", "##.##\n"}, {11, "#####\n", "#####\n"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Tolerance);
    TImageMask Wand(Ramp), Color(Ramp);
    MagicWandMask(Ramp, 0, 0, false, C.Tolerance, Wand, 1);
    SelectColorMask(Ramp, 0, 0, C.Tolerance, Color, 1);
    EXPECT_EQ(Picture(Wand), C.Wand);
    EXPECT_EQ(Picture(Color), C.Color);
  }
}

namespace {

// Flat shapes without smoothing, touching and overlapping, and Pillow's
// 4-connected flood fill from each seed in the marker colour.
const char* kPillowScript = R"(
import sys
from PIL import Image, ImageDraw
im = Image.new("RGB", (97, 71), (250, 250, 250))
d = ImageDraw.Draw(im)
d.rectangle((5, 5, 40, 30), fill=(200, 30, 30))
d.ellipse((30, 20, 80, 65), fill=(30, 200, 30))
d.polygon([(60, 2), (95, 10), (70, 40)], fill=(200, 30, 30))
d.rectangle((10, 40, 25, 60), fill=(30, 30, 200))
d.rectangle((26, 61, 35, 68), fill=(30, 30, 200))
d.line((0, 35, 96, 35), fill=(250, 250, 250), width=1)
d.ellipse((50, 30, 60, 40), fill=(250, 250, 250))
im.save(sys.argv[1])
out = open(sys.argv[2], "wb")
for seed in sys.argv[3:]:
    x, y = map(int, seed.split(","))
    c = im.copy()
    ImageDraw.floodfill(c, (x, y), (1, 2, 3), thresh=0)
    out.write(bytes(1 if p == (1, 2, 3) else 0 for p in c.getdata()))
)";

}  // namespace

TEST(MagicWand, ToleranceZeroEqualsPillowFloodFill) {
  if (vindral::testing::RunProcess({"/usr/bin/python3", "-c", "import PIL"}).ExitCode != 0)
    GTEST_SKIP() << "/usr/bin/python3 has no Pillow";
  const auto Dir = vindral::testing::TestFolder();
  const std::vector<std::pair<int, int>> Seeds = {{0, 0},   {10, 10}, {50, 50}, {80, 5}, {15, 50},
                                                  {30, 65}, {55, 35}, {96, 70}, {40, 36}};
  std::vector<std::string> Argv = {"/usr/bin/python3", "-c", kPillowScript, (Dir / "shapes.ppm").string(),
                                   (Dir / "masks.bin").string()};
  for (auto [X, Y] : Seeds) Argv.push_back(std::to_string(X) + "," + std::to_string(Y));
  auto R = vindral::testing::RunProcess(Argv);
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  TPxBitmap Image;
  ASSERT_TRUE(vindral::testing::ReadPnm((Dir / "shapes.ppm").string(), Image));
  const std::string Theirs = vindral::testing::ReadFileBytes(Dir / "masks.bin");
  const size_t Pixels = static_cast<size_t>(Image.Width()) * Image.Height();
  ASSERT_EQ(Theirs.size(), Seeds.size() * Pixels);
  for (size_t S = 0; S < Seeds.size(); ++S) {
    SCOPED_TRACE("seed " + std::to_string(Seeds[S].first) + "," + std::to_string(Seeds[S].second));
    TImageMask Ours(Image);
    MagicWandMask(Image, Seeds[S].first, Seeds[S].second, false, 0, Ours, 1);
    size_t Differ = 0;
    for (int Y = 0; Y < Image.Height(); ++Y)
      for (int X = 0; X < Image.Width(); ++X)
        Differ += (Ours.GetPixel(X, Y) != 0) != (Theirs[S * Pixels + Y * Image.Width() + X] != 0);
    EXPECT_EQ(Differ, 0u);
    // The outline's box is the mask's box.
    const std::vector<TPoint> Outline = MagicWandPolygon(Image, Seeds[S].first, Seeds[S].second, false, 0);
    ASSERT_FALSE(Outline.empty());
    int MinX = 1 << 30, MinY = 1 << 30, MaxX = -1, MaxY = -1;
    for (const TPoint& P : Outline) {
      MinX = std::min(MinX, P.X), MinY = std::min(MinY, P.Y);
      MaxX = std::max(MaxX, P.X), MaxY = std::max(MaxY, P.Y);
    }
    EXPECT_EQ(MinX, Ours.X1);
    EXPECT_EQ(MinY, Ours.Y1);
    EXPECT_EQ(MaxX, Ours.X2 + 1);
    EXPECT_EQ(MaxY, Ours.Y2 + 1);
  }
}
