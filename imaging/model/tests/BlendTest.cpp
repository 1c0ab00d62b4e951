// Every blend operation: one table of expected results (made by
// tools/blend_table.py from the operations' rules), and the edge cases.
#include <gtest/gtest.h>

#include "imaging/model/PxBlend.h"

using namespace vindral;

namespace {

struct Rgb {
  int r, g, b;
};
struct BlendCase {
  int Operation;
  Rgb Source, Dest;
  int Row;
  Rgb Expected;
};

const BlendCase kCases[] = {
#include "BlendTable.inc"
};

TRGB Make(Rgb c) { return TRGB{uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)}; }

TRGB Blend(int op, TRGB s, TRGB d, int row = 0) {
  BlendPixels(s, d, static_cast<uint8_t>(op), row);
  return d;
}

TRGB Gray(int v) { return TRGB{uint8_t(v), uint8_t(v), uint8_t(v)}; }

}  // namespace

TEST(Blend, EveryOperationByItsRule) {
  for (const auto& c : kCases) {
    SCOPED_TRACE("operation " + std::to_string(c.Operation) + " row " + std::to_string(c.Row));
    TRGB result = Blend(c.Operation, Make(c.Source), Make(c.Dest), c.Row);
    EXPECT_EQ(result.r, c.Expected.r);
    EXPECT_EQ(result.g, c.Expected.g);
    EXPECT_EQ(result.b, c.Expected.b);
  }
}

TEST(Blend, EdgeCases) {
  EXPECT_EQ(Blend(pxboAdd, Gray(200), Gray(100)), Gray(255));
  EXPECT_EQ(Blend(pxboSubtractiveAdd, Gray(100), Gray(100)), Gray(0));
  EXPECT_EQ(Blend(pxboStamp, Gray(200), Gray(10)), Gray(154));
  EXPECT_EQ(Blend(pxboDivide, Gray(0), Gray(77)), Gray(77));
  EXPECT_EQ(Blend(pxboNegation, Gray(255), Gray(255)), Gray(0));
  EXPECT_EQ(Blend(pxboColorDodge, Gray(255), Gray(3)), Gray(255));
  EXPECT_EQ(Blend(pxboColorBurn, Gray(0), Gray(200)), Gray(0));
  TRGB soft = Blend(pxboSoftLight, TRGB{0, 0, 255}, Gray(128));
  EXPECT_GT(soft.r, 128);
  EXPECT_LT(soft.g, 128);
  EXPECT_LT(soft.b, 128);
  EXPECT_EQ(Blend(pxboEvenRows, Gray(1), Gray(9), 3), Gray(9));
  EXPECT_EQ(Blend(pxboEvenRows, Gray(1), Gray(9), 4), Gray(1));
  EXPECT_EQ(Blend(43, Gray(1), Gray(9)), Gray(9));
  EXPECT_EQ(Blend(pxboCosineInterpolation, Gray(255), Gray(255)), Gray(255));
}
