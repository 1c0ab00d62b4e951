// The quantiser front end, median cut and NeuQuant.
#include <gtest/gtest.h>

#include <set>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxQuantizer.h"

using namespace vindral;

namespace {

// A colourful gradient with Count distinct colours at most.
void Gradient(TPxBitmap& B, int W, int H) {
  ASSERT_TRUE(B.Allocate(W, H, px24RGB));
  // Blue rises across, green rises down and red along the diagonal. Dividing by the full size
  // keeps values in a byte: at X = 63 of 64 blue is 251.
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      B.SetRGB(X, Y, TRGB{uint8_t(X * 255 / W), uint8_t(Y * 255 / H), uint8_t((X + Y) * 127 / (W + H))});
}

// Forces the reducer through a global for the lifetime of the object; the destructor goes back to
// -1, the automatic choice. It must therefore be declared before the quantiser it is meant to
// steer.
struct Settings {
  Settings(int Method) { QuantizerMethod = Method; }
  ~Settings() { QuantizerMethod = -1; }
};

}  // namespace

TEST(Quantizer, FewColoursBecomeThePaletteInOrderOfAppearance) {
  TPxBitmap B(4, 1, px24RGB);
  // The first and third colours are equal, so three distinct ones remain and exactly fill the
  // palette of three.
  const TRGB Colours[4] = {{0, 0, 200}, {0, 100, 0}, {0, 0, 200}, {9, 9, 1}};
  for (int X = 0; X < 4; ++X) B.SetRGB(X, 0, Colours[X]);
  TRGB Palette[3] = {};
  // The constructor analyses the image and writes the caller's palette, so the entries can be
  // checked right away.
  TPxQuantizer Q(B, Palette, 3);
  ASSERT_TRUE(Q.HasExactColors());
  EXPECT_EQ(Palette[0], Colours[0]);
  EXPECT_EQ(Palette[1], Colours[1]);
  EXPECT_EQ(Palette[2], Colours[3]);
  EXPECT_EQ(Q.RGBIndex(Colours[3]), 2);
  EXPECT_EQ(Q.RGBIndex(TRGB{0, 0, 190}), 0);  // not in the image: the nearest, never -1
  TRGB Two[2] = {};
  // Three distinct colours do not fit two entries, so a reducer takes over from the exact lookup.
  TPxQuantizer TooMany(B, Two, 2);
  EXPECT_FALSE(TooMany.HasExactColors());
  EXPECT_TRUE(TooMany.HasReducer());
}

TEST(Quantizer, GrayImagesGetARamp) {
  TPxBitmap B(2, 2, px24RGB);
  // 0xC8 is 200 in all three channels, which makes the image gray. The ramp then comes from the
  // palette size and not from the one gray present.
  B.Fill(0xC8C8C8);
  TRGB Palette[16];
  TPxQuantizer Q(B, Palette, 16);
  EXPECT_FALSE(Q.HasReducer());
  for (int I = 0; I < 16; ++I) EXPECT_EQ(Palette[I].g, 16 * I);
  // 200 / 16 is 12, rounded down; that entry holds 192.
  EXPECT_EQ(Q.RGBIndex(TRGB{200, 200, 200}), 12);
}

TEST(Quantizer, ChoosesTheReducerByColourCount) {
  TPxBitmap B;
  Gradient(B, 64, 64);
  TRGB Palette[256];
  // The switch lies between 127 and 128 colours: below it method 1, median cut, and from 128 on
  // method 0, NeuQuant.
  TPxQuantizer Few(B, Palette, 127);
  EXPECT_EQ(Few.Method(), 1);
  TPxQuantizer Many(B, Palette, 128);
  EXPECT_EQ(Many.Method(), 0);
  // 200 colours would otherwise select method 0.
  Settings MedianCut(1);
  TPxQuantizer Forced(B, Palette, 200);
  EXPECT_EQ(Forced.Method(), 1);
}

TEST(Quantizer, BoundsTheColourCountAndAlwaysGivesValidIndices) {
  TPxBitmap B;
  Gradient(B, 100, 100);
  for (int Method : {0, 1}) {
    // Lives for one round of the loop, so the choice is reset before the next method is set.
    Settings S(Method);
    std::vector<TRGB> Palette(256);
    // The request for 5000 is cut to 256, which is also all the room the palette has.
    TPxQuantizer Q(B, Palette.data(), 5000);
    EXPECT_EQ(Q.NColors(), 256);
    // Many of these colours are not in the gradient, yet each must map to an index inside the
    // palette.
    for (int V = 0; V < 256; V += 5) {
      int Index = Q.RGBIndex(TRGB{uint8_t(V), uint8_t(255 - V), uint8_t(V / 2)});
      EXPECT_GE(Index, 0);
      EXPECT_LT(Index, 256);
    }
  }
}

TEST(Quantizer, PaletteSourcesAnswerFromTheirPalette) {
  TPxBitmap B(2, 1, px8p);
  B.SetPaletteEntry(0, TRGB{0, 0, 255});
  B.SetPaletteEntry(1, TRGB{0, 255, 0});
  TRGB Palette[256];
  TPxQuantizer Q(B, Palette, 256);
  EXPECT_EQ(Palette[1], (TRGB{0, 255, 0}));
  EXPECT_EQ(Q.RGBIndex(TRGB{0, 255, 0}), 1);
  EXPECT_EQ(Q.RGBIndex(TRGB{0, 250, 5}), 1);  // the nearest entry, not past the end
  // A gray palette in any order still maps to its own entries.
  TPxBitmap G(1, 1, px8p);
  // The ramp runs backwards: entry 55 holds 255 - 55 = 200, so using the gray value itself as the
  // index would be wrong.
  for (int I = 0; I < 256; ++I) G.SetPaletteEntry(I, TRGB{uint8_t(255 - I), uint8_t(255 - I), uint8_t(255 - I)});
  TPxQuantizer Gq(G, Palette, 256);
  EXPECT_EQ(Gq.RGBIndex(TRGB{200, 200, 200}), 55);
}

TEST(Quantizer, OtherFormatsGetNoPalette) {
  TPxBitmap B(2, 1, pxRGB48);
  B.SetRGB48(0, 0, TRGB48{1, 2, 3});
  TRGB Palette[4] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
  // For a 48-bit source the caller's palette stays as it was and lookups answer 0, so the caller
  // must supply colours some other way.
  TPxQuantizer Q(B, Palette, 4);
  EXPECT_EQ(Palette[0], (TRGB{7, 7, 7}));
  EXPECT_EQ(Q.RGBIndex(TRGB{1, 2, 3}), 0);
}

TEST(MedianCut, OneColourGivesOneBox) {
  TPxBitmap B(5, 5, px24RGB);
  B.Fill(0x0000FF);
  TRGB Palette[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  // The state belongs to the caller and has to be released with MedianCutFree.
  MedianCutState* State = MedianCutCreate(B, Palette, 4);
  EXPECT_EQ(MedianCutBoxCount(State), 1);
  // Cells keep the top five bits of a channel, so 255 comes back as 31 * 8 = 248. Entries past the
  // box count are left untouched.
  EXPECT_EQ(Palette[0], (TRGB{0, 0, 248}));
  EXPECT_EQ(Palette[1], (TRGB{1, 1, 1}));
  MedianCutFree(State);
}

TEST(MedianCut, SplitsIntoDistinctBoxesAndSharesCells) {
  TPxBitmap B;
  Gradient(B, 128, 64);
  TRGB Palette[64];
  MedianCutState* State = MedianCutCreate(B, Palette, 64);
  EXPECT_EQ(MedianCutBoxCount(State), 64);
  std::set<int> Used;
  for (int Y = 0; Y < 64; Y += 3)
    for (int X = 0; X < 128; X += 3) {
      TRGB C = B.GetRGB(X, Y);
      // The key has red in its high byte, the reverse of the 0xBBGGRR colours that Fill takes.
      Used.insert(MedianCutIndex(State, C.r << 16 | C.g << 8 | C.b));
    }
  EXPECT_GT(Used.size(), 40u);
  // Colours of one cell (the same top five bits) get the same index.
  EXPECT_EQ(MedianCutIndex(State, 0x103050), MedianCutIndex(State, 0x173757));
  for (const TRGB& P : Palette) EXPECT_EQ(P.r % 8, 0);
  MedianCutFree(State);
}

TEST(MedianCut, CountsImagesWiderThan65535Whole) {
  // Only the pixels past column 65535 are blue: a 16-bit width would miss them.
  TPxBitmap B(70000, 1, px24RGB);
  B.Fill(0x0000FF);  // red
  // 70000 cut to 16 bits is 4464, and the first 4464 pixels are all red, so such a count would
  // find one box instead of two.
  for (int X = 65536; X < 70000; ++X) B.SetRGB(X, 0, TRGB{255, 0, 0});
  TRGB Palette[4] = {};
  MedianCutState* State = MedianCutCreate(B, Palette, 4);
  ASSERT_EQ(MedianCutBoxCount(State), 2);
  int Blue = MedianCutIndex(State, 0x0000FF), Red = MedianCutIndex(State, 0xFF0000);
  EXPECT_NE(Blue, Red);
  EXPECT_EQ(Palette[Blue], (TRGB{248, 0, 0}));
  EXPECT_EQ(Palette[Red], (TRGB{0, 0, 248}));
  MedianCutFree(State);
}

TEST(MedianCut, FewOccupiedCellsStopEarly) {
  TPxBitmap B(3, 1, px24RGB);
  B.SetRGB(0, 0, TRGB{0, 0, 0});
  B.SetRGB(1, 0, TRGB{255, 255, 255});
  B.SetRGB(2, 0, TRGB{0, 255, 0});
  TRGB Palette[16];
  MedianCutState* State = MedianCutCreate(B, Palette, 16);
  // Three occupied cells cannot be split into more than three boxes, whatever the size of the
  // palette.
  EXPECT_EQ(MedianCutBoxCount(State), 3);
  MedianCutFree(State);
}

TEST(NeuQuant, SamplingFollowsThePixelCount) {
  const std::pair<std::pair<int, int>, int> Cases[] = {{{40, 40}, 1}, {{640, 480}, 29}, {{700, 500}, 30}};
  for (const auto& [Size, Factor] : Cases) {
    TPxBitmap B(Size.first, Size.second, px24RGB);
    TRGB Palette[256];
    // -1 lets the net choose its sampling factor from the number of pixels.
    NeuQuantNet* Net = NeuQuantCreate(B, Palette, -1, 256);
    EXPECT_EQ(NeuQuantSampleFactor(Net), Factor) << Size.first << "x" << Size.second;
    NeuQuantFree(Net);
  }
  TPxBitmap B(10, 10, px24RGB);
  TRGB Palette[256];
  // A requested factor is not taken as it stands: on this image of 100 pixels, 100 comes back as
  // 1.
  NeuQuantNet* Net = NeuQuantCreate(B, Palette, 100, 256);
  EXPECT_EQ(NeuQuantSampleFactor(Net), 1);
  NeuQuantFree(Net);
}

TEST(NeuQuant, LearnsTheImageColoursAndAlwaysFindsANeuron) {
  TPxBitmap B(64, 64, px24RGB);
  for (int Y = 0; Y < 64; ++Y)
    for (int X = 0; X < 64; ++X) B.SetRGB(X, Y, X < 32 ? TRGB{0, 0, 250} : TRGB{250, 0, 0});
  TRGB Palette[16];
  NeuQuantNet* Net = NeuQuantCreate(B, Palette, -1, 16);
  int Red = NeuQuantIndex(Net, 0xFA0000), Blue = NeuQuantIndex(Net, 0x0000FA);
  EXPECT_NE(Red, Blue);
  // Training moves neurons towards the image colours without reaching them exactly, hence a bound
  // instead of the value 250.
  EXPECT_GT(Palette[Red].r, 200);
  EXPECT_GT(Palette[Blue].b, 200);
  // Colours that do not occur in the image must still get an index within the 16 entries.
  for (int C : {0x000000, 0xFFFFFF, 0x12AB34}) {
    int I = NeuQuantIndex(Net, C);
    EXPECT_GE(I, 0);
    EXPECT_LT(I, 16);
  }
  NeuQuantFree(Net);
}
