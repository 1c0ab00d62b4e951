/*
 * Converts rows of one or two pixels between numbered colour formats and compares the bytes
 * written with literals or with per-pixel kernels such as RGBToCMYK. Passing null parameters tests
 * the plain conversions, while the last two tests pass an input ICC profile. Those two share the
 * global EnableCMS, which each switches on just for its call and off again afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/io/ColorConvertRow.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxColorSpaces.h"

namespace vindral {
namespace {

TEST(ColorConvertRow, PlainConversionsByFormatPair) {
  struct TCase {
    int From;
    std::vector<uint8_t> Source;
    int To;
    std::vector<uint8_t> Expected;
  };
  const TCase Cases[] = {
      {0, {10, 20, 30}, 1, {30, 20, 10}},
      {1, {10, 20, 30}, 1, {10, 20, 30}},
      {6, {0x11, 0xA0, 0x22, 0xB0, 0x33, 0xC0}, 1, {0xC0, 0xB0, 0xA0}},
      {7, {0xA0, 0x11, 0xB0, 0x22, 0xC0, 0x33}, 1, {0xC0, 0xB0, 0xA0}},
      {8, {128, 128, 128}, 1, {128, 128, 128}},
      {1, {100, 100, 100}, 5, {100}},
      {1, {0, 0, 255}, 5, {53}},  // red: 255 x 21 div 100
  };
  for (const TCase& AC : Cases) {
    SCOPED_TRACE(::testing::Message() << AC.From << " -> " << AC.To);
    // No expected row contains 0xEE, so a byte the conversion fails to write shows up as a
    // mismatch.
    std::vector<uint8_t> ASource = AC.Source, ADest(AC.Expected.size(), 0xEE);
    ConvertColorRow(ASource.data(), AC.From, ADest.data(), nullptr, 1, AC.To);
    EXPECT_EQ(ADest, AC.Expected);
  }
}

TEST(ColorConvertRow, ColourSpacesUseTheKernels) {
  const TRGB Colours[] = {{10, 200, 30}, {255, 255, 255}, {0, 0, 0}};
  for (TRGB AC : Colours) {
    TCMYK ACmyk;
    ConvertColorRow(&AC, 1, &ACmyk, nullptr, 1, 2);
    EXPECT_EQ(ACmyk, RGBToCMYK(AC));
    TRGB ABack;
    ConvertColorRow(&ACmyk, 2, &ABack, nullptr, 1, 1);
    // Compared with the kernel's result and not with AC, because a round trip through eight-bit
    // CMYK need not return the exact colour.
    EXPECT_EQ(ABack, CMYKToRGB(ACmyk));
    TCIELab Lab;
    ConvertColorRow(&AC, 1, &Lab, nullptr, 1, 4);
    EXPECT_EQ(Lab, RGBToCIELab(AC));
    ConvertColorRow(&Lab, 4, &ABack, nullptr, 1, 1);
    EXPECT_EQ(ABack, CIELabToRGB(Lab));
  }
}

TEST(ColorConvertRow, PlainCMYKInvertsTheSourceRowAndStepsFourBytes) {
  std::vector<uint8_t> ASource = {0, 0, 0, 0, 255, 255, 255, 255};  // no ink, full ink
  std::vector<uint8_t> ADest(6, 0);
  ConvertColorRow(ASource.data(), 3, ADest.data(), nullptr, 2, 1);
  // The conversion writes into its source: 0 becomes 255 and the reverse. A caller must therefore
  // pass a writable row and not reuse it as the original ink values.
  EXPECT_EQ(ASource, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));
  TRGB White = CMYKToRGB(TCMYK{255, 255, 255, 255}), Black = CMYKToRGB(TCMYK{0, 0, 0, 0});
  EXPECT_EQ((TRGB{ADest[0], ADest[1], ADest[2]}), White);
  EXPECT_EQ((TRGB{ADest[3], ADest[4], ADest[5]}), Black);
}

TEST(ColorConvertRow, UnknownPairsLeaveTheDestination) {
  std::vector<uint8_t> ASource = {1, 2, 3, 4, 5, 6}, ADest(6, 0xEE);
  for (auto [from, to] : {std::pair{5, 1}, std::pair{2, 4}, std::pair{0, 0}, std::pair{9, 1}}) {
    ConvertColorRow(ASource.data(), from, ADest.data(), nullptr, 2, to);
    EXPECT_EQ(ADest, std::vector<uint8_t>(6, 0xEE));
  }
}

TEST(ColorConvertRow, AnAppliedProfileFallsBackToThePlainConversion) {
  TIOParamsVals AParams;
  AParams.GetInputICCProfile().LoadSystemSRGB();
  // A profile already marked as applied must not transform the row again, so only the byte order
  // changes: 10, 20, 30 becomes 30, 20, 10.
  AParams.GetInputICCProfile().SetApplied(true);
  EnableCMS = true;
  std::vector<uint8_t> ASource = {10, 20, 30}, ADest(3, 0);
  ColorConvertProc(ASource.data(), 0, ADest.data(), &AParams, 1, 1);
  EnableCMS = false;
  EXPECT_EQ(ADest, (std::vector<uint8_t>{30, 20, 10}));
}

TEST(ColorConvertRow, AProfileThatAppliesTransformsTheRow) {
  TIOParamsVals AParams;
  AParams.GetInputICCProfile().LoadSystemSRGB();
  // Asserted before EnableCMS is set, because a failed assertion leaves the test at once and would
  // otherwise leave the global switched on.
  ASSERT_TRUE(AParams.InputICCProfile()->IsValid());
  EnableCMS = true;
  std::vector<uint8_t> ASource = {200, 100, 50, 0, 0, 0}, ADest(6, 0);
  ConvertColorRow(ASource.data(), 0, ADest.data(), &AParams, 2, 1);
  EnableCMS = false;
  // sRGB to sRGB: the colours stay (within rounding), the order becomes B, G, R.
  EXPECT_NEAR(ADest[0], 50, 1);
  EXPECT_NEAR(ADest[1], 100, 1);
  EXPECT_NEAR(ADest[2], 200, 1);
  EXPECT_EQ(ADest[5], 0);
}

}  // namespace
}  // namespace vindral
