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
  const TCase cases[] = {
      {0, {10, 20, 30}, 1, {30, 20, 10}},
      {1, {10, 20, 30}, 1, {10, 20, 30}},
      {6, {0x11, 0xA0, 0x22, 0xB0, 0x33, 0xC0}, 1, {0xC0, 0xB0, 0xA0}},
      {7, {0xA0, 0x11, 0xB0, 0x22, 0xC0, 0x33}, 1, {0xC0, 0xB0, 0xA0}},
      {8, {128, 128, 128}, 1, {128, 128, 128}},
      {1, {100, 100, 100}, 5, {100}},
      {1, {0, 0, 255}, 5, {53}},  // red: 255 x 21 div 100
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.From << " -> " << c.To);
    std::vector<uint8_t> source = c.Source, dest(c.Expected.size(), 0xEE);
    ConvertColorRow(source.data(), c.From, dest.data(), nullptr, 1, c.To);
    EXPECT_EQ(dest, c.Expected);
  }
}

TEST(ColorConvertRow, ColourSpacesUseTheKernels) {
  const TRGB colours[] = {{10, 200, 30}, {255, 255, 255}, {0, 0, 0}};
  for (TRGB c : colours) {
    TCMYK cmyk;
    ConvertColorRow(&c, 1, &cmyk, nullptr, 1, 2);
    EXPECT_EQ(cmyk, RGBToCMYK(c));
    TRGB back;
    ConvertColorRow(&cmyk, 2, &back, nullptr, 1, 1);
    EXPECT_EQ(back, CMYKToRGB(cmyk));
    TCIELab lab;
    ConvertColorRow(&c, 1, &lab, nullptr, 1, 4);
    EXPECT_EQ(lab, RGBToCIELab(c));
    ConvertColorRow(&lab, 4, &back, nullptr, 1, 1);
    EXPECT_EQ(back, CIELabToRGB(lab));
  }
}

TEST(ColorConvertRow, PlainCMYKInvertsTheSourceRowAndStepsFourBytes) {
  std::vector<uint8_t> source = {0, 0, 0, 0, 255, 255, 255, 255};  // no ink, full ink
  std::vector<uint8_t> dest(6, 0);
  ConvertColorRow(source.data(), 3, dest.data(), nullptr, 2, 1);
  EXPECT_EQ(source, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));
  TRGB white = CMYKToRGB(TCMYK{255, 255, 255, 255}), black = CMYKToRGB(TCMYK{0, 0, 0, 0});
  EXPECT_EQ((TRGB{dest[0], dest[1], dest[2]}), white);
  EXPECT_EQ((TRGB{dest[3], dest[4], dest[5]}), black);
}

TEST(ColorConvertRow, UnknownPairsLeaveTheDestination) {
  std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6}, dest(6, 0xEE);
  for (auto [from, to] : {std::pair{5, 1}, std::pair{2, 4}, std::pair{0, 0}, std::pair{9, 1}}) {
    ConvertColorRow(source.data(), from, dest.data(), nullptr, 2, to);
    EXPECT_EQ(dest, std::vector<uint8_t>(6, 0xEE));
  }
}

TEST(ColorConvertRow, AnAppliedProfileFallsBackToThePlainConversion) {
  TIOParamsVals params;
  params.GetInputICCProfile().LoadSystemSRGB();
  params.GetInputICCProfile().SetApplied(true);
  EnableCMS = true;
  std::vector<uint8_t> source = {10, 20, 30}, dest(3, 0);
  ColorConvertProc(source.data(), 0, dest.data(), &params, 1, 1);
  EnableCMS = false;
  EXPECT_EQ(dest, (std::vector<uint8_t>{30, 20, 10}));
}

TEST(ColorConvertRow, AProfileThatAppliesTransformsTheRow) {
  TIOParamsVals params;
  params.GetInputICCProfile().LoadSystemSRGB();
  ASSERT_TRUE(params.InputICCProfile()->IsValid());
  EnableCMS = true;
  std::vector<uint8_t> source = {200, 100, 50, 0, 0, 0}, dest(6, 0);
  ConvertColorRow(source.data(), 0, dest.data(), &params, 2, 1);
  EnableCMS = false;
  // sRGB to sRGB: the colours stay (within rounding), the order becomes B, G, R.
  EXPECT_NEAR(dest[0], 50, 1);
  EXPECT_NEAR(dest[1], 100, 1);
  EXPECT_NEAR(dest[2], 200, 1);
  EXPECT_EQ(dest[5], 0);
}

}  // namespace
}  // namespace vindral
