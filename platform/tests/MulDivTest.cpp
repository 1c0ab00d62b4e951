/*
 * Checks MulDiv against a table of results and the random generator for its sequence and for
 * independence from the shared one.
 */
#include "platform/rtl/MulDiv.h"

#include <gtest/gtest.h>

#include "platform/rtl/Random.h"

namespace vindral {
namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFailsAsWindowsDoes) {
  struct Case {
    int32_t A, B, C, Expected;
  } Cases[] = {
      {200, 30, 100, 60},
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {5, -1, 2, -3},
      {5, 1, -2, -3},
      {-5, -1, 2, 3},
      {7, 1, 3, 2},
      {8, 1, 3, 3},
      {-8, 1, 3, -3},
      {1, 1, 0, -1},
      {0, 5, 0, -1},
      {65536, 65536, 1, -1},
      {65536, 65536, 2, -1},
      {65536, 65536, 4, 1073741824},
      {2147483647, 2, 2, 2147483647},
      {-2147483647, 1, 1, -2147483647},
      {0, 0, 7, 0},
  };
  // 5 * 1 / 2 = 2.5 becomes 3, and -2.5 becomes -3. 65536 * 65536 / 2 = 2^31 no longer fits and
  // gives -1; divided by 4 it is 2^30 and fits.
  for (const Case& K : Cases) {
    SCOPED_TRACE(testing::Message() << K.A << " * " << K.B << " / " << K.C);
    EXPECT_EQ(MulDiv(K.A, K.B, K.C), K.Expected);
  }
}

TEST(RandomGenerator, AnOwnInstanceLeavesTheSharedSequenceAlone) {
  SetRandSeed(1234);
  const uint32_t First = RandomInt(1000);
  SetRandSeed(1234);
  TRandomGenerator Own(1234);
  EXPECT_EQ(Own.RandomInt(1000), First);
  for (int I = 0; I < 10; ++I) Own.RandomInt(7);
  EXPECT_EQ(RandomInt(1000), First);
  // seed * 134775813 + 1, upper 32 bits of seed * n
  TRandomGenerator G(0);
  EXPECT_EQ(G.RandomInt(100), uint32_t((uint64_t(1) * 100) >> 32));
  EXPECT_EQ(G.State(), 1);
  // A range of 0 returns 0 but still advances the state: 1 * 134775813 + 1 = 134775814.
  EXPECT_EQ(G.RandomInt(0), 0u);
  EXPECT_EQ(uint32_t(G.State()), 134775814u);
}

}  // namespace
}  // namespace vindral
