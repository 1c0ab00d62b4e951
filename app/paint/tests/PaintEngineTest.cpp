// The paint engine without a window: blend methods, tips, dabs, strokes,
// the eraser, mask mode, channel buttons, the clone stamp, the spray, the
// fill, pressure and the move tool's shift.
#include <gtest/gtest.h>

#include <set>

#include "app/paint/BrushTip.h"
#include "app/paint/PaintBlend.h"
#include "app/paint/PaintEngine.h"
#include "imaging/model/PxHelpers.h"

using namespace vindral;

namespace {

// A 24-bit image of one colour (TColor $00BBGGRR).
std::unique_ptr<TPxBitmap> Plain(int W, int H, TColor Color) {
  // TRGB is listed blue, green, red, so the TColor's high byte goes in first: 0x0000FF becomes
  // TRGB{0, 0, 255}, pure red.
  auto B = std::make_unique<TPxBitmap>(W, H, px24RGB);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) B->SetRGB(X, Y, TRGB{uint8_t(Color >> 16), uint8_t(Color >> 8), uint8_t(Color)});
  return B;
}

// The settings not named here keep their defaults: all channels on, mask mode off, not the
// background layer. Tests of another tool overwrite S.Tool afterwards.
TPaintSettings Brush(int Method, int Density, TColor Color) {
  TPaintSettings S;
  S.Tool = ptBrush;
  S.Method = Method;
  S.Density = Density;
  S.PaintColor = Color;
  return S;
}

}  // namespace

// The expected values pin the integer rounding as well as the formula. Multiply gives (100 * 200 +
// 255) >> 8 = 79, where a plain shift would give 78, and 255 over 255 stays 255. Exclusion gives
// 255 + 255 - (130050 >> 8) = 2, not 0. Overlay and hard light are each other with B and P
// swapped, hence the crossed 156 and 189.
TEST(PaintBlend, MethodsGiveTheirFormulasResults) {
  struct Case {
    int Method, B, P, Expected;
  } Cases[] = {
      {pmNormal, 100, 200, 200},     {pmDarken, 100, 200, 100},    {pmMultiply, 100, 200, 79},
      {pmLighten, 100, 200, 200},    {pmScreen, 100, 200, 221},    {pmDifference, 100, 200, 100},
      {pmDifference, 200, 100, 100}, {pmExclusion, 100, 200, 144}, {pmNegation, 100, 200, 210},
      {pmOverlay, 100, 200, 156},    {pmOverlay, 200, 100, 189},   {pmHardLight, 100, 200, 189},
      {pmHardLight, 200, 100, 156},  {pmSoftLight, 100, 200, 135}, {pmMultiply, 255, 255, 255},
      {pmScreen, 0, 0, 0},           {pmExclusion, 255, 255, 2},   {pmNegation, 0, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "method " << C.Method << " B " << C.B << " P " << C.P);
    EXPECT_EQ(BlendChannel(C.Method, C.B, C.P), C.Expected);
  }
}

TEST(PaintBlend, HslMethodsMixHueSaturationAndLightness) {
  const TRGB Red{0, 0, 255}, Grey{128, 128, 128};
  double H, S, L;
  // H, S and L describe the paint, not the base. BlendPixel takes them ready converted, so they
  // have to be computed again when the paint changes, as for white below.
  ConvertRGBToHSL(Red, H, S, L);
  // Hue and colour of red over grey keep grey: its saturation is 0 or its lightness stays.
  EXPECT_EQ(BlendPixel(pmHue, Grey, Red, H, S, L), Grey);
  // Colour brings red's saturation along with its hue, so the grey turns reddish; green and blue
  // stay equal because pure red favours neither.
  const TRGB Colour = BlendPixel(pmColor, Grey, Red, H, S, L);
  EXPECT_GT(Colour.r, Colour.g);
  EXPECT_EQ(Colour.g, Colour.b);
  // Luminosity of white over red gives white.
  const TRGB White{255, 255, 255};
  ConvertRGBToHSL(White, H, S, L);
  EXPECT_EQ(BlendPixel(pmLuminosity, Red, White, H, S, L), White);
}

TEST(BrushTip, ShapesFollowThePixelRules) {
  TPxMask Tip;
  // Soft round, 20 pixels, density 128: outer ring D div 4, second ring 3/5, core D.
  BuildBrushTip(Tip, 20, 3, 128, ptBrush);
  // A tip is two pixels wider than its brush: 22 for 20, 5 for 3. A soft tip uses that margin for
  // its outer ring, a hard one leaves it 0. The second ring is 128 * 3 / 5 = 76.8, rounded to 77
  // rather than cut to 76.
  ASSERT_EQ(Tip.Width(), 22);
  EXPECT_EQ(Tip.GetPixel(11, 11), 128);
  EXPECT_EQ(Tip.GetPixel(0, 11), 32);
  EXPECT_EQ(Tip.GetPixel(1, 11), 77);
  EXPECT_EQ(Tip.GetPixel(2, 11), 128);
  EXPECT_EQ(Tip.GetPixel(0, 0), 0);
  EXPECT_EQ(Tip.GetPixel(21, 11), 32);
  // Hard square of 3: the core 1..3, right and bottom edges excluded.
  BuildBrushTip(Tip, 3, 0, 200, ptBrush);
  ASSERT_EQ(Tip.Width(), 5);
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 5; ++X)
      EXPECT_EQ(Tip.GetPixel(X, Y), X >= 1 && X <= 3 && Y >= 1 && Y <= 3 ? 200 : 0) << X << "," << Y;
  // Soft square of 12: frame D div 4, then a frame of 3/5 inside it.
  BuildBrushTip(Tip, 12, 2, 100, ptBrush);
  // Size 12 gives columns 0 to 13, so 0 and 13 lie in the outer frame and 1 and 12 in the inner
  // one.
  EXPECT_EQ(Tip.GetPixel(0, 5), 25);
  EXPECT_EQ(Tip.GetPixel(1, 5), 60);
  EXPECT_EQ(Tip.GetPixel(12, 5), 60);
  EXPECT_EQ(Tip.GetPixel(13, 5), 25);
  EXPECT_EQ(Tip.GetPixel(6, 6), 100);
}

TEST(BrushTip, SelectionBrushSelectsAtAnyStoredDensity) {
  TPxMask Tip;
  BuildBrushTip(Tip, 8, 3, 0, ptSelectionBrush);
  // Collecting the distinct values shows that the soft shape loses its rings here: a pixel is
  // either selected or not, and the stored density of 0 has no effect.
  std::set<int> Values;
  for (int Y = 0; Y < Tip.Height(); ++Y)
    for (int X = 0; X < Tip.Width(); ++X) Values.insert(Tip.GetPixel(X, Y));
  EXPECT_EQ(Values, (std::set<int>{0, 255}));
  TPaintEngine E;
  E.BuildBrushTip(8, 3, 0, ptSelectionBrush);
  TPxMask Sel;
  Sel.AllocateBits(20, 20, 1);
  // No BeginStroke comes first: the selection brush writes straight into the mask and needs only a
  // built tip.
  E.SelectionDab(Sel, 10, 10, 1);
  EXPECT_TRUE(Sel.IsPointInside(10, 10));
  E.SelectionDab(Sel, 10, 10, 0);
  EXPECT_FALSE(Sel.IsPointInside(10, 10));
}

TEST(PaintStroke, DabsFollowTheTruncatedLine) {
  // dx = -10 and dy = 3 give n = 10, so the last dab is (1, 12) and the end point (0, 13) is left
  // out. Y truncates: 10 + 9 / 10 = 10 at i = 3, 10 + 12 / 10 = 11 at i = 4.
  const std::vector<TPoint> P = StrokeDabPoints(10, 10, 0, 13);
  ASSERT_EQ(P.size(), 10u);
  for (int I = 0; I < 10; ++I) {
    EXPECT_EQ(P[I].X, 10 - I);
    EXPECT_EQ(P[I].Y, 10 + 3 * I / 10);
  }
  // A click without movement still paints, since n is at least 1.
  EXPECT_EQ(StrokeDabPoints(5, 5, 5, 5).size(), 1u);
  const std::vector<TPoint> Back = StrokeDabPoints(0, 0, -3, 1);
  EXPECT_EQ(Back[1].X, -1);
  EXPECT_EQ(Back[1].Y, 0);
}

TEST(PaintDab, SelfCrossingStrokeStaysEven) {
  auto L = Plain(60, 60, 0xFFFFFF);
  TPaintEngine E;
  // A hard tip of 9 reaches 4 pixels to each side of its centre, so neighbouring dabs overlap
  // heavily and would darken the line if they accumulated.
  E.BuildBrushTip(9, 0, 128, ptBrush);
  E.BeginStroke(60, 60);
  const TPaintTarget T{L.get()};
  const TPaintSettings S = Brush(pmNormal, 128, 0);
  // Across, down, and back across the first line.
  for (auto [X1, Y1, X2, Y2] : {std::array{10, 30, 50, 30}, {50, 30, 30, 10}, {30, 10, 30, 50}})
    for (TPoint P : StrokeDabPoints(X1, Y1, X2, Y2)) E.PaintDab(T, S, P.X, P.Y);
  E.EndStroke();
  // (15, 30) lies under the first line only, (30, 30) under the first and the third. Both must be
  // (127 * 255 + 255) >> 8 = 127.
  const TRGB Once = L->GetRGB(15, 30), Crossed = L->GetRGB(30, 30);
  EXPECT_EQ(Once.r, (128 * 0 + 127 * 255 + 255) >> 8);
  EXPECT_EQ(Crossed, Once);
  // Without a stroke each dab paints over the last one.
  E.PaintDab(T, S, 30, 30);
  // The base is now the painted 127 instead of white, so the same density darkens it further.
  EXPECT_LT(L->GetRGB(30, 30).r, Once.r);
}

TEST(PaintDab, OverlayAndHardLightOverBase100) {
  for (auto [Method, Expected] : {std::pair{pmOverlay, 156}, {pmHardLight, 189}}) {
    // 0x64 is 100 and the paint's 0xC8 is 200. At density 255 the blended value arrives unmixed,
    // so the results equal those of BlendChannel for the same pair.
    auto L = Plain(10, 10, 0x646464);
    TPaintEngine E;
    E.BuildBrushTip(3, 0, 255, ptBrush);
    E.BeginStroke(10, 10);
    E.PaintDab(TPaintTarget{L.get()}, Brush(Method, 255, 0xC8C8C8), 5, 5);
    EXPECT_EQ(L->GetRGB(5, 5).g, Expected);
  }
}

TEST(PaintDab, ChannelButtonsMaskModeAndEraser) {
  struct Case {
    const char* Name;
    int Tool;
    bool Background, MaskMode, ChangeR;
    TColor Paint;
    TRGB Pixel;
    int Alpha;
  } Cases[] = {
      // Layer pixels start grey (128) with alpha 200.
      {"red with R up changes green and blue", ptBrush, false, false, false, 0x0000FF, {0, 0, 128}, 255},
      {"mask mode white gives alpha 251", ptBrush, false, true, true, 0xFFFFFF, {128, 128, 128}, 251},
      {"mask mode black gives alpha 0", ptBrush, false, true, true, 0x000000, {128, 128, 128}, 0},
      {"mask mode on layer 0 changes nothing", ptBrush, true, true, true, 0xFFFFFF, {128, 128, 128}, 200},
      {"eraser on layer 0 paints the colour", ptEraser, true, false, true, 0x0000FF, {0, 0, 255}, 200},
      {"eraser on a layer lowers alpha", ptEraser, false, false, true, 0x0000FF, {128, 128, 128}, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto L = Plain(10, 10, 0x808080);
    // 200 differs from each alpha a case can write (0, 251, 255), so a pixel left alone can be
    // told from one that was painted.
    L->GetAlphaChannel()->Fill(200);
    TPaintEngine E;
    E.BuildBrushTip(3, 0, 255, C.Tool);
    E.BeginStroke(10, 10);
    TPaintSettings S = Brush(pmNormal, 255, C.Paint);
    S.Tool = C.Tool;
    S.BackgroundLayer = C.Background;
    S.MaskMode = C.MaskMode;
    S.ChangeR = C.ChangeR;
    // True is expected even where mask mode on the background changes nothing: the result tells
    // whether the dab could be carried out, not whether a pixel changed.
    EXPECT_TRUE(E.PaintDab(TPaintTarget{L.get()}, S, 5, 5));
    EXPECT_EQ(L->GetRGB(5, 5), C.Pixel);
    EXPECT_EQ(L->GetAlpha(5, 5), C.Alpha);
  }
}

TEST(PaintDab, SelectionLimitsTheDab) {
  auto L = Plain(10, 10, 0xFFFFFF);
  TPxMask Sel;
  Sel.AllocateBits(10, 10, 1);
  Sel.SetPixel(5, 5, 1);
  TPaintEngine E;
  // The tip covers 3 to 7 in both directions, so (4, 5) is under it and stays white only because
  // it is not selected.
  E.BuildBrushTip(5, 0, 255, ptBrush);
  E.BeginStroke(10, 10);
  E.PaintDab(TPaintTarget{L.get(), &Sel}, Brush(pmNormal, 255, 0), 5, 5);
  EXPECT_EQ(L->GetRGB(5, 5), (TRGB{0, 0, 0}));
  EXPECT_EQ(L->GetRGB(4, 5), (TRGB{255, 255, 255}));
}

TEST(PaintDab, CloneStampCopiesFromTheOffset) {
  auto Source = Plain(100, 20, 0x000000);
  // Each source pixel on row 10 holds its own column number, so a copied value tells where it came
  // from: 70 - 50 = 20 and 90 - 50 = 40. For column 20 the source column would be -30, outside the
  // image.
  for (int X = 0; X < 100; ++X) Source->SetRGB(X, 10, TRGB{uint8_t(X), uint8_t(X), uint8_t(X)});
  auto L = Plain(100, 20, 0xFFFFFF);
  TPaintEngine E;
  E.BuildBrushTip(1, 0, 255, ptCloneStamp);
  E.BeginStroke(100, 20);
  TPaintSettings S = Brush(pmNormal, 255, 0);
  S.Tool = ptCloneStamp;
  // A stroke 50 pixels right of the source point copies from 50 to the left.
  const TPaintTarget T{L.get(), nullptr, Source.get(), -50, 0};
  E.PaintDab(T, S, 70, 10);
  E.PaintDab(T, S, 90, 10);
  EXPECT_EQ(L->GetRGB(70, 10).r, 20);
  EXPECT_EQ(L->GetRGB(90, 10).r, 40);
  // Where the source has no pixel nothing is copied; without a source nothing at all.
  E.PaintDab(T, S, 20, 10);
  EXPECT_EQ(L->GetRGB(20, 10).r, 255);
  EXPECT_FALSE(E.PaintDab(TPaintTarget{L.get()}, S, 30, 10));
}

TEST(PaintDab, SprayAccumulates) {
  auto L = Plain(10, 10, 0xFFFFFF);
  TPaintEngine E;
  E.BuildBrushTip(3, 0, 128, ptSpray);
  E.BeginStroke(10, 10);
  TPaintSettings S = Brush(pmNormal, 128, 0);
  S.Tool = ptSpray;
  std::vector<int> Seen;
  // Each dab works on the result of the one before, not on the layer as BeginStroke found it: (127
  // * 127 + 255) >> 8 = 64, then (64 * 127 + 255) >> 8 = 32.
  for (int I = 0; I < 5; ++I) {
    E.PaintDab(TPaintTarget{L.get()}, S, 5, 5);
    Seen.push_back(L->GetRGB(5, 5).r);
  }
  // 255 * 127 / 256 per dab, rounded up: 127, 63, 32, 16, 8.
  EXPECT_EQ(Seen, (std::vector<int>{127, 64, 32, 16, 8}));
}

TEST(PaintFill, SelectedPixelsTakeThePaintAtDensity) {
  auto L = Plain(4, 1, 0xFFFFFF);
  TPxMask Sel;
  Sel.AllocateBits(4, 1, 1);
  Sel.SetPixel(1, 0, 1);
  Sel.SetPixel(2, 0, 1);
  TPaintEngine E;
  // The fill needs neither a tip nor a stroke; the selection alone decides which pixels change.
  E.FillSelectedPixels(*L, Sel, Brush(pmNormal, 128, 0));
  EXPECT_EQ(L->GetRGB(0, 0).r, 255);
  EXPECT_EQ(L->GetRGB(1, 0).r, (127 * 255 + 255) >> 8);
  EXPECT_EQ(L->GetRGB(2, 0).r, (127 * 255 + 255) >> 8);
  EXPECT_EQ(L->GetRGB(3, 0).r, 255);
}

TEST(PaintPressure, SizeFollowsThePen) {
  // Size 20 has r = 10, so pressure 1 gives 10 + 20 = 30 and 0 gives 10. Size 255 would reach 127
  // + 254 = 381 and is clamped to 255; size 1 has r = 0 and is raised to 1. Size 10 at 0.25 gives
  // 7.5, rounded to 8.
  struct Case {
    int Size;
    double Pressure;
    int Expected;
  } Cases[] = {{20, 1.0, 30}, {20, 0.5, 20}, {20, 0.0, 10}, {255, 1.0, 255}, {1, 1.0, 1}, {2, 0.0, 1}, {10, 0.25, 8}};
  for (const Case& C : Cases) EXPECT_EQ(PressureSize(C.Size, C.Pressure), C.Expected) << C.Size << " " << C.Pressure;
  TPressureQueue Q;
  EXPECT_EQ(Q.TakeSize(20), 20);
  // The two packets combine to 768 / 1024 = 0.75, and 10 + 2 * 10 * 0.75 = 25.
  Q.Add(0.5);
  Q.Add(1.0);
  // Later packets weigh more: (512 + 1024) div 2 = 768 of 1024.
  EXPECT_EQ(Q.TakeSize(20), 25);
  EXPECT_TRUE(Q.Empty());
}

TEST(LayerSnapshot, ShiftFillsTheVacatedArea) {
  auto L = Plain(4, 3, 0x00FF00);
  // One marked pixel in the corner shows where the shift puts the old content.
  L->SetRGB(0, 0, TRGB{1, 2, 3});
  TLayerSnapshot Snap;
  Snap.Take(*L);
  // Row 0 and column 0 are vacated: they take the fill colour, but alpha 0 keeps them transparent.
  Snap.PutShifted(*L, 1, 1, 0x0000FF);
  EXPECT_EQ(L->GetRGB(1, 1), (TRGB{1, 2, 3}));
  EXPECT_EQ(L->GetAlpha(1, 1), 255);
  EXPECT_EQ(L->GetRGB(0, 1), (TRGB{0, 0, 255}));
  EXPECT_EQ(L->GetAlpha(0, 1), 0);
  EXPECT_EQ(L->GetAlpha(3, 0), 0);
  // The snapshot is reused although the layer has changed since, so shifts count from the original
  // position and do not add up. At -10 a layer 4 wide receives no pixel and stays entirely
  // transparent.
  Snap.PutShifted(*L, -10, 0, 0);
  EXPECT_EQ(L->GetAlpha(2, 2), 0);
}
