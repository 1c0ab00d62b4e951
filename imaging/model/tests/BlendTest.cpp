// Every blend operation: one table of expected results (made by
// tools/blend_table.py from the operations' rules), and the edge cases.
#include <gtest/gtest.h>

#include "imaging/model/PxBlend.h"

using namespace vindral;

namespace {

// Runs BlendPixels on single pixels and compares the changed destination with the expected colour.
// Table rows are written in red, green, blue order, and Make turns them into TRGB's blue, green,
// red order. Blend takes its destination by value and returns the changed copy, which both tests
// check.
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

TRGB Make(Rgb C) {
  return TRGB{uint8_t(C.b), uint8_t(C.g), uint8_t(C.r)};
}

TRGB Blend(int Op, TRGB S, TRGB D, int Row = 0) {
  BlendPixels(S, D, static_cast<uint8_t>(Op), Row);
  return D;
}

TRGB Gray(int V) {
  return TRGB{uint8_t(V), uint8_t(V), uint8_t(V)};
}

}  // namespace

TEST(Blend, EveryOperationByItsRule) {
  for (const auto& C : kCases) {
    SCOPED_TRACE("operation " + std::to_string(C.Operation) + " row " + std::to_string(C.Row));
    TRGB Result = Blend(C.Operation, Make(C.Source), Make(C.Dest), C.Row);
    EXPECT_EQ(Result.r, C.Expected.r);
    EXPECT_EQ(Result.g, C.Expected.g);
    EXPECT_EQ(Result.b, C.Expected.b);
  }
}

TEST(Blend, EdgeCases) {
  EXPECT_EQ(Blend(pxboAdd, Gray(200), Gray(100)), Gray(255));
  EXPECT_EQ(Blend(pxboSubtractiveAdd, Gray(100), Gray(100)), Gray(0));
  // 10 + 2 * 200 - 256 = 154.
  EXPECT_EQ(Blend(pxboStamp, Gray(200), Gray(10)), Gray(154));
  EXPECT_EQ(Blend(pxboDivide, Gray(0), Gray(77)), Gray(77));
  EXPECT_EQ(Blend(pxboNegation, Gray(255), Gray(255)), Gray(0));
  EXPECT_EQ(Blend(pxboColorDodge, Gray(255), Gray(3)), Gray(255));
  EXPECT_EQ(Blend(pxboColorBurn, Gray(0), Gray(200)), Gray(0));
  // TRGB lists blue first, so this source is pure red: red must rise above 128 while the other two
  // channels fall below it.
  TRGB Soft = Blend(pxboSoftLight, TRGB{0, 0, 255}, Gray(128));
  EXPECT_GT(Soft.r, 128);
  EXPECT_LT(Soft.g, 128);
  EXPECT_LT(Soft.b, 128);
  // Row 3 is odd and keeps the destination's 9; row 4 is even and takes the source's 1.
  EXPECT_EQ(Blend(pxboEvenRows, Gray(1), Gray(9), 3), Gray(9));
  EXPECT_EQ(Blend(pxboEvenRows, Gray(1), Gray(9), 4), Gray(1));
  EXPECT_EQ(Blend(43, Gray(1), Gray(9)), Gray(9));
  EXPECT_EQ(Blend(pxboCosineInterpolation, Gray(255), Gray(255)), Gray(255));
}
