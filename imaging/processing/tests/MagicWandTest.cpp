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

// Comparing as text keeps order and repeated points significant and makes a failure readable.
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
  // The line ends are part of the string, so a mask of the wrong size fails as well.
  std::string S;
  for (int Y = 0; Y < Mask.Height(); ++Y) {
    for (int X = 0; X < Mask.Width(); ++X) S += Mask.GetPixel(X, Y) ? '#' : '.';
    S += '\n';
  }
  return S;
}

// Black pixels where the rows say '#', white elsewhere.
void Paint(TPxBitmap& Image, const std::vector<std::string>& Rows) {
  // The first row sets the width; the others must be at least as long.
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
  // Coordinates are pixel edges, so a 3 x 2 image ends at (3, 2). In the magnified grid a corner
  // is cut by one diagonal step, and both ends of that step fall on the same point after division
  // by 4, which is why corners come in pairs.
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
  // Black as the memory past the last row may be: the row below is no part
  // of the region.
  TPxBitmap Black(3, 2, px24RGB);
  Black.Fill(0);
  EXPECT_EQ(Text(MagicWandPolygon(Black, 2, 1, false, 0)),
            Text(Pts({{0, 0}, {3, 0}, {3, 0}, {3, 2}, {3, 2}, {0, 2}, {0, 2}, {0, 0}})));
  // A seed outside the image gives an empty outline, not an error.
  EXPECT_TRUE(MagicWandPolygon(Dot, 12, 0, false, 0).empty());
  EXPECT_TRUE(MagicWandPolygon(Dot, 0, -1, false, 0).empty());
}

TEST(MagicWand, DiagonalNeighboursAreApartForTheWandButNotForTheColourSelection) {
  TPxBitmap Image;
  Paint(Image, {"##....", "##....", "..##..", "..##..", "......"});
  TImageMask Wand(Image);
  // The lower block has the seed's colour but touches the upper one only at a corner, so a fill
  // over four neighbours does not reach it.
  MagicWandMask(Image, 0, 0, false, 0, Wand, 1);
  EXPECT_EQ(Picture(Wand), "##....\n##....\n......\n......\n......\n");
  EXPECT_EQ(Wand.X1, 0);
  // The mask's box is inclusive: two columns, 0 and 1.
  EXPECT_EQ(Wand.X2, 1);
  EXPECT_EQ(Wand.Y2, 1);
  TImageMask Color(Image);
  // Matches by colour over the whole image, whether or not the pixels are connected to the seed.
  SelectColorMask(Image, 1, 1, 0, Color, 1);
  EXPECT_EQ(Picture(Color), "##....\n##....\n..##..\n..##..\n......\n");
  EXPECT_EQ(Text(MagicWandPolygon(Image, 2, 2, false, 0)),
            Text(Pts({{2, 2}, {4, 2}, {4, 2}, {4, 4}, {4, 4}, {2, 4}, {2, 4}, {2, 2}})));
  // Seeds outside leave the masks alone.
  MagicWandMask(Image, -1, 0, false, 0, Wand, 0);
  // Both masks still hold their earlier results, so the pictures below would show a write made for
  // a seed that lies outside.
  SelectColorMask(Image, 6, 0, 0, Color, 0);
  EXPECT_EQ(Picture(Wand), "##....\n##....\n......\n......\n......\n");
  EXPECT_EQ(Picture(Color), "##....\n##....\n..##..\n..##..\n......\n");
}

TEST(MagicWand, MaxFilterGrowsTheMaskButTheOutlineOnlyInsideItsBox) {
  TPxBitmap Image;
  Paint(Image, {"......", ".#....", ".###..", "......"});
  TImageMask Grown(Image);
  MagicWandMask(Image, 1, 1, true, 0, Grown, 1);
  // Growth is one pixel in all eight directions, cut at the image's edge: (1, 1) fills columns 0
  // to 2 of rows 0 to 2, and (3, 2) reaches column 4.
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

namespace {

// The outline as the steps read literally, from the region's mask: the
// whole 4x magnified byte grid, the four boundary scans, the start nearest
// the corner, the trace and the points.
std::vector<TPoint> LiteralOutline(const TPxMask& Region, bool MaxFilter) {
  // Region needs an up-to-date, non-empty box; X2 and Y2 are inclusive, hence the + 1.
  const int MinX = Region.X1, MinY = Region.Y1, BW = Region.X2 - MinX + 1, BH = Region.Y2 - MinY + 1;
  std::vector<uint8_t> Box(static_cast<size_t>(BW) * BH);
  for (int Y = 0; Y < BH; ++Y)
    for (int X = 0; X < BW; ++X) {
      if (!Region.GetPixel(X + MinX, Y + MinY)) continue;
      // Growth is cut at the region's box, not at the image, so the size of the box stays fixed.
      const int R = MaxFilter ? 1 : 0;
      for (int DY = -R; DY <= R; ++DY)
        for (int DX = -R; DX <= R; ++DX)
          if (X + DX >= 0 && X + DX < BW && Y + DY >= 0 && Y + DY < BH) Box[(Y + DY) * BW + X + DX] = 1;
    }
  // Pixel X covers columns 4X + 2 to 4X + 5, which leaves two free cells on each side. The
  // boundary cells drawn around the region therefore always fit.
  const int GW = 4 * BW + 4, GH = 4 * BH + 4;
  std::vector<uint8_t> G(static_cast<size_t>(GW) * GH);
  auto At = [&](int C, int R) -> uint8_t& { return G[static_cast<size_t>(R) * GW + C]; };
  for (int Y = 0; Y < BH; ++Y)
    for (int X = 0; X < BW; ++X)
      if (Box[Y * BW + X])
        for (int R = 4 * Y + 2; R <= 4 * Y + 5; ++R)
          for (int C = 4 * X + 2; C <= 4 * X + 5; ++C) At(C, R) = 1;
  // In the grid 1 is inside, 3 a boundary cell not yet visited and 2 a visited one. The scans
  // along rows and columns mark only direct neighbours outside the region, so the cell diagonal to
  // a convex corner stays 0 and the trace cuts across it.
  for (int R = 0; R < GH; ++R) {
    for (int C = 1; C < GW; ++C)
      if (At(C, R) == 1 && At(C - 1, R) != 1) At(C - 1, R) = 3;
    for (int C = GW - 2; C >= 0; --C)
      if (At(C, R) == 1 && At(C + 1, R) != 1) At(C + 1, R) = 3;
  }
  for (int C = 0; C < GW; ++C) {
    for (int R = 1; R < GH; ++R)
      if (At(C, R) == 1 && At(C, R - 1) != 1) At(C, R - 1) = 3;
    for (int R = GH - 2; R >= 0; --R)
      if (At(C, R) == 1 && At(C, R + 1) != 1) At(C, R + 1) = 3;
  }
  // The least column and least row are taken separately, so this corner need not be a boundary
  // cell itself. For a full 3 x 2 region it is (1, 1), which is 0.
  int CornerC = GW, CornerR = GH;
  for (int R = 0; R < GH; ++R)
    for (int C = 1; C < GW; ++C)
      if (At(C, R) == 3) CornerC = std::min(CornerC, C), CornerR = std::min(CornerR, R);
  int SC = -1, SR = -1;
  long Best = -1;
  for (int R = 0; R < GH; ++R)
    for (int C = 1; C < GW; ++C)
      if (At(C, R) == 3) {
        const long D = long(C - CornerC) * (C - CornerC) + long(R - CornerR) * (R - CornerR);
        // The strict comparison keeps the first of equally near cells in row order: (2, 1) wins
        // over (1, 2), so the trace starts along the top edge.
        if (Best < 0 || D < Best) Best = D, SC = C, SR = R;
      }
  if (SC < 0) return {};
  // Visited cells no longer count as 3, so the trace cannot turn back and must end.
  At(SC, SR) = 2;
  // The order is the order of trial: right, up, left, down, then the diagonals. Code turns such an
  // index into a direction counted anticlockwise from right, and CodeX and CodeY turn that back
  // into a step. Reordering one table alone breaks the trace.
  const int StepX[8] = {1, 0, -1, 0, 1, -1, -1, 1}, StepY[8] = {0, -1, 0, 1, -1, -1, 1, 1};
  const int Code[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  const int CodeX[8] = {1, 1, 0, -1, -1, -1, 0, 1}, CodeY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  auto Three = [&](int C, int R) { return C >= 0 && R >= 0 && C < GW && R < GH && At(C, R) == 3; };
  std::vector<int> Codes;
  int C = SC, R = SR, Dir = 4;
  for (;;) {
    // Going straight on is tried before the search for a new direction, so one pass may take two
    // steps. The initial 4 means up and right.
    if (Three(C + StepX[Dir], R + StepY[Dir])) {
      C += StepX[Dir], R += StepY[Dir];
      At(C, R) = 2;
      Codes.push_back(Code[Dir]);
    }
    int Next = -1;
    for (int I = 0; I < 8 && Next < 0; ++I)
      if (Three(C + StepX[I], R + StepY[I])) Next = I;
    if (Next < 0) break;
    C += StepX[Next], R += StepY[Next];
    At(C, R) = 2;
    Codes.push_back(Code[Next]);
    Dir = Next;
  }
  // The start is already marked as visited, so the loop cannot step onto it. If the trace ended
  // next to it, the closing step is added here and yields the last corner's point.
  for (int I = 0; I < 8; ++I)
    if (C + StepX[I] == SC && R + StepY[I] == SR) Codes.push_back(Code[I]);
  std::vector<TPoint> Points;
  TPoint P{SC + 4 * MinX - 1, SR + 4 * MinY - 1};
  Points.push_back(P);
  // Starting from the first code keeps the start point from being added twice.
  int Previous = Codes.empty() ? 0 : Codes[0];
  for (int K : Codes) {
    // Added before the move, so the point is the place where the direction changes, not the cell
    // after it.
    if (K != Previous) Points.push_back(P);
    P.X += CodeX[K], P.Y += CodeY[K];
    Previous = K;
  }
  // For the 3 x 2 region the ends of the cut corner, (12, 0) and (13, 1), both become (3, 0).
  for (TPoint& Q : Points) Q.X >>= 2, Q.Y >>= 2;
  return Points;
}

}  // namespace

TEST(MagicWand, OutlinesOfRaggedRegionsAreThoseOfTheWholeGrid) {
  // Two-colour noise: regions with holes, one-pixel channels and diagonal
  // contacts, some touching the image's edges.
  for (uint32_t Seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    TPxBitmap Image(23, 17, px24RGB);
    uint32_t N = Seed;
    for (int Y = 0; Y < 17; ++Y)
      for (int X = 0; X < 23; ++X) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same image on each run.
        N = N * 1103515245u + 12345u;
        Image.SetRGB(X, Y, (N >> 16) % 100 < 58 ? TRGB{10, 20, 30} : TRGB{200, 100, 50});
      }
    for (auto [X, Y] : {std::pair{0, 0}, {11, 8}, {22, 16}, {5, 12}, {17, 3}})
      for (bool Grow : {false, true}) {
        SCOPED_TRACE("seed " + std::to_string(Seed) + " at " + std::to_string(X) + "," + std::to_string(Y) +
                     (Grow ? " grown" : ""));
        TImageMask Region(Image);
        // The region is taken without growth even when Grow is set, because LiteralOutline grows
        // it itself within the box; growing here too would do it twice.
        MagicWandMask(Image, X, Y, false, 0, Region, 1);
        EXPECT_EQ(Text(MagicWandPolygon(Image, X, Y, Grow, 0)), Text(LiteralOutline(Region, Grow)));
      }
  }
}

TEST(MagicWand, ToleranceBoundsEachChannel) {
  TPxBitmap Ramp(5, 1, px24RGB);
  // The largest channel differences from pixel 0 are 0, 10, 11, 0 and 10. The limit is inclusive:
  // 10 admits pixel 1 but not pixel 2, which also cuts the wand off from pixels 3 and 4, while the
  // colour selection still takes them.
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
  // The script saves the picture first and then appends one mask per seed, a byte per pixel, in
  // the order of Seeds.
  std::vector<std::string> Argv = {"/usr/bin/python3", "-c", kPillowScript, (Dir / "shapes.ppm").string(),
                                   (Dir / "masks.bin").string()};
  for (auto [X, Y] : Seeds) Argv.push_back(std::to_string(X) + "," + std::to_string(Y));
  auto R = vindral::testing::RunProcess(Argv);
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  TPxBitmap Image;
  // Reads the picture that Pillow saved, so both fills work on the same pixels however the shapes
  // were drawn.
  ASSERT_TRUE(vindral::testing::ReadPnm((Dir / "shapes.ppm").string(), Image));
  const std::string Theirs = vindral::testing::ReadFileBytes(Dir / "masks.bin");
  const size_t Pixels = static_cast<size_t>(Image.Width()) * Image.Height();
  // Guards the indexing below, where the mask of seed S starts at S * Pixels.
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
    // The outline runs along pixel edges and the mask's box names pixels, so the right and bottom
    // sides are one larger.
    EXPECT_EQ(MaxX, Ours.X2 + 1);
    EXPECT_EQ(MaxY, Ours.Y2 + 1);
  }
}
