// The quantiser front end, median cut and NeuQuant.
#include <gtest/gtest.h>

#include <set>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxQuantizer.h"

using namespace vindral;

namespace {

// A colourful gradient with Count distinct colours at most.
void Gradient(TPxBitmap& b, int w, int h) {
  ASSERT_TRUE(b.Allocate(w, h, px24RGB));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetRGB(x, y, TRGB{uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((x + y) * 127 / (w + h))});
}

struct Settings {
  Settings(int method) { QuantizerMethod = method; }
  ~Settings() { QuantizerMethod = -1; }
};

}  // namespace

TEST(Quantizer, FewColoursBecomeThePaletteInOrderOfAppearance) {
  TPxBitmap b(4, 1, px24RGB);
  const TRGB colours[4] = {{0, 0, 200}, {0, 100, 0}, {0, 0, 200}, {9, 9, 1}};
  for (int x = 0; x < 4; ++x) b.SetRGB(x, 0, colours[x]);
  TRGB palette[3] = {};
  TPxQuantizer q(b, palette, 3);
  ASSERT_TRUE(q.HasExactColors());
  EXPECT_EQ(palette[0], colours[0]);
  EXPECT_EQ(palette[1], colours[1]);
  EXPECT_EQ(palette[2], colours[3]);
  EXPECT_EQ(q.RGBIndex(colours[3]), 2);
  EXPECT_EQ(q.RGBIndex(TRGB{0, 0, 190}), 0);  // not in the image: the nearest, never -1
  TRGB two[2] = {};
  TPxQuantizer tooMany(b, two, 2);
  EXPECT_FALSE(tooMany.HasExactColors());
  EXPECT_TRUE(tooMany.HasReducer());
}

TEST(Quantizer, GrayImagesGetARamp) {
  TPxBitmap b(2, 2, px24RGB);
  b.Fill(0xC8C8C8);
  TRGB palette[16];
  TPxQuantizer q(b, palette, 16);
  EXPECT_FALSE(q.HasReducer());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(palette[i].g, 16 * i);
  EXPECT_EQ(q.RGBIndex(TRGB{200, 200, 200}), 12);
}

TEST(Quantizer, ChoosesTheReducerByColourCount) {
  TPxBitmap b;
  Gradient(b, 64, 64);
  TRGB palette[256];
  TPxQuantizer few(b, palette, 127);
  EXPECT_EQ(few.Method(), 1);
  TPxQuantizer many(b, palette, 128);
  EXPECT_EQ(many.Method(), 0);
  Settings medianCut(1);
  TPxQuantizer forced(b, palette, 200);
  EXPECT_EQ(forced.Method(), 1);
}

TEST(Quantizer, BoundsTheColourCountAndAlwaysGivesValidIndices) {
  TPxBitmap b;
  Gradient(b, 100, 100);
  for (int method : {0, 1}) {
    Settings s(method);
    std::vector<TRGB> palette(256);
    TPxQuantizer q(b, palette.data(), 5000);
    EXPECT_EQ(q.NColors(), 256);
    for (int v = 0; v < 256; v += 5) {
      int index = q.RGBIndex(TRGB{uint8_t(v), uint8_t(255 - v), uint8_t(v / 2)});
      EXPECT_GE(index, 0);
      EXPECT_LT(index, 256);
    }
  }
}

TEST(Quantizer, PaletteSourcesAnswerFromTheirPalette) {
  TPxBitmap b(2, 1, px8p);
  b.SetPaletteEntry(0, TRGB{0, 0, 255});
  b.SetPaletteEntry(1, TRGB{0, 255, 0});
  TRGB palette[256];
  TPxQuantizer q(b, palette, 256);
  EXPECT_EQ(palette[1], (TRGB{0, 255, 0}));
  EXPECT_EQ(q.RGBIndex(TRGB{0, 255, 0}), 1);
  EXPECT_EQ(q.RGBIndex(TRGB{0, 250, 5}), 1);  // the nearest entry, not past the end
  // A gray palette in any order still maps to its own entries.
  TPxBitmap g(1, 1, px8p);
  for (int i = 0; i < 256; ++i) g.SetPaletteEntry(i, TRGB{uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)});
  TPxQuantizer gq(g, palette, 256);
  EXPECT_EQ(gq.RGBIndex(TRGB{200, 200, 200}), 55);
}

TEST(Quantizer, OtherFormatsGetNoPalette) {
  TPxBitmap b(2, 1, pxRGB48);
  b.SetRGB48(0, 0, TRGB48{1, 2, 3});
  TRGB palette[4] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
  TPxQuantizer q(b, palette, 4);
  EXPECT_EQ(palette[0], (TRGB{7, 7, 7}));
  EXPECT_EQ(q.RGBIndex(TRGB{1, 2, 3}), 0);
}

TEST(MedianCut, OneColourGivesOneBox) {
  TPxBitmap b(5, 5, px24RGB);
  b.Fill(0x0000FF);
  TRGB palette[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  MedianCutState* state = MedianCutCreate(b, palette, 4);
  EXPECT_EQ(MedianCutBoxCount(state), 1);
  EXPECT_EQ(palette[0], (TRGB{0, 0, 248}));
  EXPECT_EQ(palette[1], (TRGB{1, 1, 1}));
  MedianCutFree(state);
}

TEST(MedianCut, SplitsIntoDistinctBoxesAndSharesCells) {
  TPxBitmap b;
  Gradient(b, 128, 64);
  TRGB palette[64];
  MedianCutState* state = MedianCutCreate(b, palette, 64);
  EXPECT_EQ(MedianCutBoxCount(state), 64);
  std::set<int> used;
  for (int y = 0; y < 64; y += 3)
    for (int x = 0; x < 128; x += 3) {
      TRGB c = b.GetRGB(x, y);
      used.insert(MedianCutIndex(state, c.r << 16 | c.g << 8 | c.b));
    }
  EXPECT_GT(used.size(), 40u);
  // Colours of one cell (the same top five bits) get the same index.
  EXPECT_EQ(MedianCutIndex(state, 0x103050), MedianCutIndex(state, 0x173757));
  for (const TRGB& p : palette) EXPECT_EQ(p.r % 8, 0);
  MedianCutFree(state);
}

TEST(MedianCut, CountsImagesWiderThan65535Whole) {
  // Only the pixels past column 65535 are blue: a 16-bit width would miss them.
  TPxBitmap b(70000, 1, px24RGB);
  b.Fill(0x0000FF);  // red
  for (int x = 65536; x < 70000; ++x) b.SetRGB(x, 0, TRGB{255, 0, 0});
  TRGB palette[4] = {};
  MedianCutState* state = MedianCutCreate(b, palette, 4);
  ASSERT_EQ(MedianCutBoxCount(state), 2);
  int blue = MedianCutIndex(state, 0x0000FF), red = MedianCutIndex(state, 0xFF0000);
  EXPECT_NE(blue, red);
  EXPECT_EQ(palette[blue], (TRGB{248, 0, 0}));
  EXPECT_EQ(palette[red], (TRGB{0, 0, 248}));
  MedianCutFree(state);
}

TEST(MedianCut, FewOccupiedCellsStopEarly) {
  TPxBitmap b(3, 1, px24RGB);
  b.SetRGB(0, 0, TRGB{0, 0, 0});
  b.SetRGB(1, 0, TRGB{255, 255, 255});
  b.SetRGB(2, 0, TRGB{0, 255, 0});
  TRGB palette[16];
  MedianCutState* state = MedianCutCreate(b, palette, 16);
  EXPECT_EQ(MedianCutBoxCount(state), 3);
  MedianCutFree(state);
}

TEST(NeuQuant, SamplingFollowsThePixelCount) {
  const std::pair<std::pair<int, int>, int> cases[] = {{{40, 40}, 1}, {{640, 480}, 29}, {{700, 500}, 30}};
  for (const auto& [size, factor] : cases) {
    TPxBitmap b(size.first, size.second, px24RGB);
    TRGB palette[256];
    NeuQuantNet* net = NeuQuantCreate(b, palette, -1, 256);
    EXPECT_EQ(NeuQuantSampleFactor(net), factor) << size.first << "x" << size.second;
    NeuQuantFree(net);
  }
  TPxBitmap b(10, 10, px24RGB);
  TRGB palette[256];
  NeuQuantNet* net = NeuQuantCreate(b, palette, 100, 256);
  EXPECT_EQ(NeuQuantSampleFactor(net), 1);
  NeuQuantFree(net);
}

TEST(NeuQuant, LearnsTheImageColoursAndAlwaysFindsANeuron) {
  TPxBitmap b(64, 64, px24RGB);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) b.SetRGB(x, y, x < 32 ? TRGB{0, 0, 250} : TRGB{250, 0, 0});
  TRGB palette[16];
  NeuQuantNet* net = NeuQuantCreate(b, palette, -1, 16);
  int red = NeuQuantIndex(net, 0xFA0000), blue = NeuQuantIndex(net, 0x0000FA);
  EXPECT_NE(red, blue);
  EXPECT_GT(palette[red].r, 200);
  EXPECT_GT(palette[blue].b, 200);
  for (int c : {0x000000, 0xFFFFFF, 0x12AB34}) {
    int i = NeuQuantIndex(net, c);
    EXPECT_GE(i, 0);
    EXPECT_LT(i, 16);
  }
  NeuQuantFree(net);
}
