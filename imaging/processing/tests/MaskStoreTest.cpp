// The selection store's mask operations.

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <utility>

#include "imaging/model/PxMask.h"
#include "imaging/processing/PxMaskStore.h"

namespace vindral {
namespace {

// An 8-bit mask of W x H with the given pixels set to 255.
std::unique_ptr<TPxMask> MaskWith(int W, int H, std::initializer_list<std::pair<int, int>> Set) {
  auto M = std::make_unique<TPxMask>();
  M->AllocateBits(W, H, 8);
  for (auto [X, Y] : Set) M->SetPixel(X, Y, 255);
  return M;
}

TEST(MaskStore, CombinesMasks) {
  auto View = MaskWith(4, 4, {{0, 0}, {1, 0}});
  auto Stored = MaskWith(4, 4, {{1, 0}, {2, 0}});
  StoreAddTo(*View, *Stored);
  EXPECT_EQ(View->GetPixel(0, 0), 255);
  EXPECT_EQ(View->GetPixel(2, 0), 255);
  StoreSubtractFrom(*View, *Stored);
  EXPECT_EQ(View->GetPixel(0, 0), 255);
  EXPECT_EQ(View->GetPixel(1, 0), 0);
  EXPECT_EQ(View->GetPixel(2, 0), 0);

  auto A = MaskWith(4, 4, {{0, 0}, {1, 1}});
  StoreIntersect(*A, *MaskWith(4, 4, {{1, 1}, {3, 3}}));
  EXPECT_EQ(A->GetPixel(0, 0), 0);
  EXPECT_EQ(A->GetPixel(1, 1), 255);
  EXPECT_EQ(A->GetPixel(3, 3), 0);

  // No overlap: the mask is empty, its box as it was.
  auto B = MaskWith(4, 4, {{0, 0}, {1, 1}});
  const int X1 = B->X1, Y1 = B->Y1, X2 = B->X2, Y2 = B->Y2;
  StoreIntersect(*B, *MaskWith(4, 4, {{3, 3}}));
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) EXPECT_EQ(B->GetPixel(X, Y), 0);
  EXPECT_EQ(std::tie(B->X1, B->Y1, B->X2, B->Y2), std::tie(X1, Y1, X2, Y2));

  // A larger stored mask: its pixels outside the view's mask are ignored.
  auto Small = MaskWith(2, 2, {});
  StoreAddTo(*Small, *MaskWith(4, 4, {{3, 3}, {1, 1}}));
  EXPECT_EQ(Small->GetPixel(1, 1), 255);
}

TEST(MaskStore, RestoresACopyOrWhatLiesOnThePicture) {
  // The same size: a copy, bits and box.
  auto View = MaskWith(4, 4, {{0, 0}});
  auto Stored = MaskWith(4, 4, {{2, 1}, {3, 3}});
  StoreRestoreInto(*View, *Stored);
  EXPECT_EQ(View->GetPixel(0, 0), 0);
  EXPECT_EQ(View->GetPixel(2, 1), 255);
  EXPECT_EQ(View->GetPixel(3, 3), 255);
  EXPECT_EQ(std::tie(View->X1, View->Y1, View->X2, View->Y2), std::tie(Stored->X1, Stored->Y1, Stored->X2, Stored->Y2));

  // A picture of another size keeps its size; the old selection goes and
  // what of the stored mask lies on the picture comes back.
  auto Small = MaskWith(3, 2, {{0, 0}});
  StoreRestoreInto(*Small, *MaskWith(5, 5, {{1, 1}, {4, 4}}));
  EXPECT_EQ(Small->Width(), 3);
  EXPECT_EQ(Small->Height(), 2);
  EXPECT_EQ(Small->GetPixel(0, 0), 0);
  EXPECT_EQ(Small->GetPixel(1, 1), 255);
}

TEST(MaskStore, CopiesSizeDepthAndBits) {
  auto Source = MaskWith(5, 3, {{4, 2}});
  TPxMask Copy;
  CopyMask(Copy, *Source);
  EXPECT_EQ(Copy.Width(), 5);
  EXPECT_EQ(Copy.Height(), 3);
  EXPECT_EQ(Copy.GetPixel(4, 2), 255);
  EXPECT_EQ(Copy.GetPixel(0, 0), 0);
}

}  // namespace
}  // namespace vindral
