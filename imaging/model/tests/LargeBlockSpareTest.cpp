/*
 * Checks that the memory of a freed large bitmap is kept as a spare, cleared for the next bitmap
 * of fitting size, and released when none comes. Bitmaps are set to memory storage before they are
 * allocated, and leaving their scope frees the block. The outcome is read from state shared by the
 * whole program, so reuse is measured as a difference.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMemoryBlocks.h"

using namespace vindral;

namespace {

bool AllZero(TPxBitmap& B) {
  for (int Y = 0; Y < B.Height(); ++Y) {
    const uint8_t* Row = B.GetScanline(Y);
    for (int X = 0; X < B.RowLen(); ++X)
      if (Row[X]) return false;
  }
  return true;
}

void InMemory(TPxBitmap& B) {
  B.SetMemoryThreshold(INT64_MAX);
  B.SetLocation(pxMemory);
}

}  // namespace

// The next picture of the same size takes the freed one's pages, and finds
// them cleared: nothing of the earlier picture shows.
TEST(LargeBlockSpare, TheNextPictureOfAboutTheSameSizeTakesTheFreedPagesCleared) {
  struct Case {
    int W, H;
    bool Reused;
  };
  // The spare comes from 2000 * 3 * 1500 = 9,000,000 bytes. 1600 rows need 9,600,000 and cannot
  // fit, while 600 x 500 needs only 900,000.
  for (const Case& C :
       {Case{2000, 1500, true}, Case{1990, 1500, true}, Case{2000, 1600, false}, Case{600, 500, false}}) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H));
    {
      TPxBitmap First;
      InMemory(First);
      ASSERT_TRUE(First.Allocate(2000, 1500, px24RGB));
      First.Fill(0x7F7F7F);
    }
    const size_t Before = LargeBlocksReused();
    TPxBitmap Next;
    InMemory(Next);
    ASSERT_TRUE(Next.Allocate(C.W, C.H, px24RGB));
    EXPECT_EQ(LargeBlocksReused() - Before, C.Reused ? 1u : 0u);
    EXPECT_TRUE(AllZero(Next));
  }
}

TEST(LargeBlockSpare, AnUnusedSpareIsGivenBack) {
  {
    TPxBitmap B;
    InMemory(B);
    ASSERT_TRUE(B.Allocate(1500, 1000, px24RGB));
  }
  EXPECT_TRUE(LargeBlockSpareHeld());
  // The release happens later by itself, so it is polled with a generous limit.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LargeBlockSpareHeld() && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(LargeBlockSpareHeld());
}
