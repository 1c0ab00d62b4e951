// The document window's header and the secondary readers' colour manager in
// one translation unit: both take the one ClampByte of the image model.

#include <gtest/gtest.h>

#include <type_traits>

#include "app/shell/Child.h"
#include "imaging/secondary/GraphicKit.h"

namespace vindral {
namespace {

TEST(OneClampByte, HoldsToTheByteForTheDocumentAndTheReaders) {
  static_assert(std::is_same_v<decltype(ClampByte(0)), int>);
  const int Cases[][2] = {{-5, 0}, {0, 0}, {128, 128}, {255, 255}, {300, 255}};
  for (const auto& C : Cases) EXPECT_EQ(ClampByte(C[0]), C[1]) << C[0];
}

}  // namespace
}  // namespace vindral
