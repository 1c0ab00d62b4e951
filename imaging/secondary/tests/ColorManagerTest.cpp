// The colour manager's edge cases: masks, refused depths and schemes, the
// CIELab and YCbCr formulas, palettes and gamma.

#include <gtest/gtest.h>

#include "imaging/secondary/GraphicColor.h"

namespace vindral {
namespace {

// Sets scheme, bits per sample and samples per pixel, first for the source and then for the
// target. Flags such as SourceFlags are not reset.
void Configure(TColorManager& M, TPixelScheme S, uint8_t SB, uint8_t SC, TPixelScheme T, uint8_t TB, uint8_t TC) {
  M.SetSourceScheme(S), M.SetSourceSampleBits(SB), M.SetSourceSampleCount(SC);
  M.SetTargetScheme(T), M.SetTargetSampleBits(TB), M.SetTargetSampleCount(TC);
}

// Returns the text of a conversion error, or an empty string if F throws nothing, so comparing
// with a real message also catches a missing exception. Exceptions of other types escape and fail
// the test.
std::string MessageOf(const std::function<void()>& F) {
  try {
    F();
  } catch (const EColorConversionError& AE) {
    return AE.what();
  }
  return "";
}

TEST(ColorManager, RGBToBGRReversesTriplesAndMasksSelectPixels) {
  TColorManager M;
  Configure(M, psRGB, 8, 3, psBGR, 8, 3);
  const uint8_t ASource[8 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  uint8_t ATarget[8 * 3] = {};
  // With all mask bits set, each target pixel is written, so two source triples give two reversed
  // ones.
  M.TransformRow(ASource, ATarget, 2, 0xFF);
  EXPECT_EQ(std::vector<uint8_t>(ATarget, ATarget + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  // 0x55: pixels 1, 3, 5 and 7 of eight, fed from consecutive source pixels.
  std::fill(std::begin(ATarget), std::end(ATarget), 0xEE);
  // The top mask bit stands for pixel 0. 0x55 is 01010101, so pixel 0 is skipped and pixel 1, at
  // bytes 3 to 5, takes the first source triple; pixel 3, at bytes 9 to 11, takes the second.
  M.TransformRow(ASource, ATarget, 8, 0x55);
  // The filler 0xEE shows that masked-out pixels are left alone, not cleared.
  EXPECT_EQ(ATarget[0], 0xEE);
  EXPECT_EQ(std::vector<uint8_t>(ATarget + 3, ATarget + 6), (std::vector<uint8_t>{3, 2, 1}));
  EXPECT_EQ(ATarget[6], 0xEE);
  EXPECT_EQ(std::vector<uint8_t>(ATarget + 9, ATarget + 12), (std::vector<uint8_t>{6, 5, 4}));
}

// The messages are compared word for word, so a changed text in the colour manager has to be
// changed here too.
TEST(ColorManager, RefusesDepthsCountsAndSchemePairs) {
  const std::string ADepth = "Farbtiefe ist nicht gültig. Bits pro Sample muss 1, 2, 4, 8 oder 16 sein.";
  const std::string ANone =
      "Farbkonvertierung schlug fehl. Es konnte keine passende Konvertierungsmethode gefunden werden.";
  const std::string AIndexed =
      "Konvertierung zwischen indizierten und nicht-indizierten Formaten wird nicht unterstützt.";
  const std::string ACount = "Sampleanzahl pro Pixel korrespondiert nicht zum angegebenen Farbschema.";
  // The cases use the first 32 bytes as source and the rest as target; only the refusal matters,
  // not the pixels.
  uint8_t ABuffer[64] = {};
  struct TCase {
    const char* Name;
    std::function<void(TColorManager&)> Run;
    std::string Expected;
  } ACases[] = {
      {"bits 0", [](TColorManager& M) { M.SetSourceSampleBits(0); }, ADepth},
      {"bits 17", [](TColorManager& M) { M.SetTargetSampleBits(17); }, ADepth},
      {"samples 5", [](TColorManager& M) { M.SetSourceSampleCount(5); }, ACount},
      {"12-bit RGB",
       [&](TColorManager& M) {
         // The setter takes 12 bits without complaint; the refusal comes only when TransformRow
         // looks for a conversion.
         M.SetSourceSampleBits(12);
         M.TransformRow(ABuffer, ABuffer + 32, 1);
       },
       ANone},
      {"grey to grey alpha",
       [&](TColorManager& M) {
         // The expected text is the one about indexed and non-indexed formats, although neither
         // scheme here is psIndexed.
         Configure(M, psGray, 8, 1, psGrayAlpha, 8, 2);
         M.TransformRow(ABuffer, ABuffer + 32, 1);
       },
       AIndexed},
      {"CMY",
       [&](TColorManager& M) {
         Configure(M, psCMY, 8, 3, psBGR, 8, 3);
         M.TransformRow(ABuffer, ABuffer + 32, 1);
       },
       ANone},
  };
  for (const TCase& AC : ACases) {
    SCOPED_TRACE(AC.Name);
    // A new manager for each case keeps settings left by a refused call out of the next one.
    TColorManager M;
    EXPECT_EQ(MessageOf([&] { AC.Run(M); }), AC.Expected);
  }
  TColorManager M;
  M.SetSourceSampleBits(12);  // accepted by the setter
  EXPECT_EQ(M.SourceSampleBits(), 12);
}

TEST(ColorManager, GreyAlphaDropsAlphaAndSixteenBitsReduce) {
  TColorManager M;
  Configure(M, psGrayAlpha, 8, 2, psGray, 8, 1);
  // Alpha is dropped, not blended in: the grey 20 has alpha 0 and still comes out as 20.
  const uint8_t ASource[] = {10, 255, 20, 0, 30, 128};
  uint8_t ATarget[3] = {};
  M.TransformRow(ASource, ATarget, 3);
  EXPECT_EQ(std::vector<uint8_t>(ATarget, ATarget + 3), (std::vector<uint8_t>{10, 20, 30}));
  Configure(M, psGray, 16, 1, psGray, 8, 1);
  M.SourceFlags = cfByteSwap;
  const uint8_t AWide[] = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0xFF};  // big-endian
  M.TransformRow(AWide, ATarget, 3);
  // Samples are scaled by 255 / 65535 and cut off: 0x8000 gives 127.5 and so 127, where taking
  // just the high byte would give 128. 0x00FF stays just below 1 and gives 0.
  EXPECT_EQ(std::vector<uint8_t>(ATarget, ATarget + 3), (std::vector<uint8_t>{255, 127, 0}));
}

TEST(ColorManager, CIELabAndYCbCrFormulas) {
  struct TCase {
    TPixelScheme Scheme;
    uint8_t In[3];
    // For YCbCr, red is Y + 1.402 (Cr - 128): with Y 0 and Cr 255 that is 178, while green falls
    // below zero and stops at 0. With Y 128, red would be 306 and stops at 255, and green is 128 -
    // 90.7, cut to 37.
    uint8_t Out[3];  // blue, green, red
  } ACases[] = {
      {psCIELab, {100, 0, 0}, {255, 255, 255}},
      {psYCbCr, {128, 128, 128}, {128, 128, 128}},
      {psYCbCr, {0, 128, 255}, {0, 0, 178}},
      {psYCbCr, {128, 128, 255}, {128, 37, 255}},
  };
  for (const TCase& AC : ACases) {
    TColorManager M;
    Configure(M, AC.Scheme, 8, 3, psBGR, 8, 3);
    uint8_t AOut[3] = {};
    M.TransformRow(AC.In, AOut, 1);
    EXPECT_EQ(std::vector<uint8_t>(AOut, AOut + 3), std::vector<uint8_t>(AC.Out, AC.Out + 3))
        << int(AC.In[0]) << " " << int(AC.In[1]) << " " << int(AC.In[2]);
  }
}

TEST(ColorManager, CMYKInksBecomeColours) {
  TColorManager M;
  Configure(M, psCMYK, 8, 4, psBGR, 8, 3);
  const uint8_t AInk[] = {255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
  // Three pixels: cyan, black and no ink at all.
  uint8_t AOut[9] = {};
  M.TransformRow(AInk, AOut, 3);
  // Ink takes light away: full cyan removes red, which is stored last, hence 255, 255, 0.
  EXPECT_EQ(std::vector<uint8_t>(AOut, AOut + 9), (std::vector<uint8_t>{255, 255, 0, 0, 0, 0, 255, 255, 255}));
}

TEST(ColorManager, PalettesGammaAndSubsampling) {
  TColorManager M;
  Configure(M, psGray, 1, 1, psGray, 1, 1);
  // The argument true turns the ramp round, so index 0 is white and index 1 black.
  TPalette AP = M.BuildGrayPalette(true);
  ASSERT_EQ(AP.size(), 2);
  EXPECT_EQ(AP[0], qRgb(255, 255, 255));
  EXPECT_EQ(AP[1], qRgb(0, 0, 0));
  Configure(M, psGray, 16, 1, psGray, 16, 1);
  AP = M.BuildGrayPalette(false);
  // 16-bit grey still gets 256 entries, in steps of one.
  ASSERT_EQ(AP.size(), 256);
  EXPECT_EQ(AP[1], qRgb(1, 1, 1));
  // Gamma values of zero or less are replaced by the defaults 1 and 2.2.
  M.SetGammaValues(0, -1);
  EXPECT_FLOAT_EQ(M.MainGamma(), 1);
  EXPECT_FLOAT_EQ(M.DisplayGamma(), 2.2f);
  // Vertical 4 exceeds horizontal 2 and is refused, though both are permitted values; 3 is refused
  // as a value in itself.
  EXPECT_EQ(MessageOf([&] { M.SetYCbCrLayout({}, 2, 4); }),
            "Der vertikale Subsampling Wert muss kleiner oder gleich dem horizontalen Wert sein.");
  EXPECT_EQ(MessageOf([&] { M.SetYCbCrLayout({}, 3, 1); }), "Subsampling Wert ist ungültig. Erlaubt sind 1, 2 und 4.");

  // 4-bit indices stored one a byte: index v becomes 17 v, and the palette
  // follows; entries the file did not give are black.
  TColorManager AI;
  Configure(AI, psIndexed, 4, 1, psIndexed, 8, 1);
  const uint8_t AColours[] = {10, 20, 30, 40, 50, 60};
  TPalette AR = AI.BuildColorPalette({AColours}, rpInterleaved8Triple, 2, false);
  ASSERT_EQ(AR.size(), 256);
  // The second colour given has index 1 and lands at 17; index 2 would land at 34 but was not
  // supplied.
  EXPECT_EQ(AR[17], qRgb(40, 50, 60));
  EXPECT_EQ(AR[34], qRgb(0, 0, 0));
  const uint8_t ARow[] = {0x1F};
  uint8_t AOut[2] = {};
  AI.TransformRow(ARow, AOut, 2);
  // The high nibble is the first pixel: 1 becomes 17 and 15 becomes 255.
  EXPECT_EQ(AOut[0], 17);
  EXPECT_EQ(AOut[1], 255);
}

TEST(ColorManager, PixelFormatsFollowTheTarget) {
  struct {
    uint8_t Bits, Count;
    // One 16-bit sample maps to pf8bit, as such samples are reduced to eight bits. Sample layouts
    // with no matching format give pfCustom.
    TPixelFormat Format;
  } ACases[] = {{1, 1, pf1bit},  {4, 1, pf4bit},  {16, 1, pf8bit},  {5, 3, pf15bit},
                {8, 3, pf24bit}, {8, 4, pf32bit}, {4, 4, pfCustom}, {8, 2, pfCustom}};
  for (const auto& AC : ACases) {
    TColorManager M;
    M.SetTargetSampleBits(AC.Bits), M.SetTargetSampleCount(AC.Count);
    // The casts to int make a failure print numbers, as a uint8_t would be printed as a character.
    EXPECT_EQ(M.PixelFormatFor(true), AC.Format) << int(AC.Bits) << "x" << int(AC.Count);
  }
}

}  // namespace
}  // namespace vindral
