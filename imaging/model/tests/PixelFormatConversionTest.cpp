// Every pixel format converted into every other, in every storage: one table
// of expected bytes (made by tools/conversion_table.py from the conversion
// rules), walked pair by pair.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorSpaces.h"

using namespace vindral;

namespace {

// Each table entry names a source and a destination format and gives the two converted pixels as
// hex text. MakeSource builds a two-pixel bitmap, SetPixelFormat converts it in place, and Hex
// renders the resulting row for comparison. The fixture repeats this for each storage kind: Place
// picks the storage before the pixels are allocated, and ExpectStorage checks it after the
// conversion. SetUp may lower the global PxMaxBlockSize, and TearDown puts it back. Two further
// tests check CopyAndConvertFormat to gray against a plain per-pixel formula.
struct ConversionCase {
  TPxPixelFormat Source, Dest;
  const char* Pixel0;
  const char* Pixel1;
};

const ConversionCase kCases[] = {
#include "ConversionTable.inc"
};

// Two digits per byte, high half first: bytes 50 and 100 give "3264". The digits are lowercase, so
// the table's strings must be too.
std::string Hex(const uint8_t* P, int N) {
  static const char* Digits = "0123456789abcdef";
  std::string S;
  for (int I = 0; I < N; ++I) {
    S += Digits[P[I] >> 4];
    S += Digits[P[I] & 15];
  }
  return S;
}

// The two-pixel source of the table: a colour, then black.
void MakeSource(TPxBitmap& B, TPxPixelFormat F) {
  // A failed ASSERT leaves just this helper, not the test that called it.
  ASSERT_TRUE(B.Allocate(2, 1, F));
  uint8_t* Row = B.GetScanline(0);
  switch (F) {
    case px1g:
      Row[0] = 0x80;
      break;
    case px8p:
      // The colour sits at index 7, so a conversion that used the index itself instead of the
      // palette entry would show.
      B.SetPaletteEntry(7, TRGB{50, 100, 200});
      B.SetPaletteEntry(0, TRGB{0, 0, 0});
      Row[0] = 7;
      Row[1] = 0;
      break;
    case px8g:
      Row[0] = 150, Row[1] = 0;
      break;
    case px16g:
      B.SetWord(0, 0, 40000), B.SetWord(1, 0, 0);
      break;
    case px24RGB:
      B.SetRGB(0, 0, TRGB{50, 100, 200}), B.SetRGB(1, 0, TRGB{0, 0, 0});
      break;
    case px32f:
      B.SetSingle(0, 0, 0.6f), B.SetSingle(1, 0, 0.0f);
      break;
    case pxCMYK: {
      // The same colour as in px24RGB, red 200, green 100, blue 50. The components are inverted,
      // so 255 is no black ink and the second pixel's 0 is full black.
      TCMYK C0{200, 100, 50, 255}, C1{255, 255, 255, 0};
      std::memcpy(Row, &C0, 4);
      std::memcpy(Row + 4, &C1, 4);
      break;
    }
    case pxRGB48:
      // The 8-bit values times 257, red first: 200 becomes 51400, 100 becomes 25700 and 50 becomes
      // 12850.
      B.SetRGB48(0, 0, TRGB48{51400, 25700, 12850}), B.SetRGB48(1, 0, TRGB48{0, 0, 0});
      break;
    case pxCIELab: {
      TCIELab L0 = RGBToCIELab(TRGB{50, 100, 200}), L1{0, 0, 0};
      std::memcpy(Row, &L0, 3);
      std::memcpy(Row + 3, &L1, 3);
      break;
    }
    case px32RGB: {
      const uint8_t P[8] = {50, 100, 200, 255, 0, 0, 0, 255};
      std::memcpy(Row, P, 8);
      break;
    }
    default:
      break;
  }
}

enum class Storage { Memory, Segments, File };

class PixelFormatConversion : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    UseCMYKProfiles = false;
    // The limit is a global, so it is saved before the Segments case changes it; otherwise the 64
    // would reach later tests.
    FSavedLimit = PxMaxBlockSize;
    // Row segments are used when one block cannot be had.
    if (GetParam() == Storage::Segments) PxMaxBlockSize = 64;
  }
  void TearDown() override { PxMaxBlockSize = FSavedLimit; }
  // Must be called on an empty bitmap, before MakeSource allocates. The threshold of 0 lets even a
  // two-pixel image go to the file.
  void Place(TPxBitmap& B) {
    if (GetParam() == Storage::File) {
      B.SetMemoryThreshold(0);
      B.SetLocation(pxFile);
    } else {
      B.SetLocation(pxMemory);
    }
  }
  // Called after SetPixelFormat, so it shows that the converted pixels, not merely the source,
  // ended up in the requested storage.
  void ExpectStorage(TPxBitmap& B) {
    switch (GetParam()) {
      case Storage::Memory:
        EXPECT_NE(B.Memory(), nullptr);
        break;
      case Storage::Segments:
        EXPECT_EQ(B.SegmentCount(), 4);
        break;
      case Storage::File:
        EXPECT_EQ(B.Location(), pxFile);
        break;
    }
  }
  int64_t FSavedLimit = -1;
};

}  // namespace

TEST_P(PixelFormatConversion, ConvertsEveryPairByItsRule) {
  for (const auto& C : kCases) {
    SCOPED_TRACE(std::string(PixelFormatName(C.Source)) + " -> " + PixelFormatName(C.Dest));
    TPxBitmap B;
    Place(B);
    MakeSource(B, C.Source);
    B.SetPixelFormat(C.Dest);
    ASSERT_EQ(B.PixelFormat(), C.Dest);
    ASSERT_EQ(B.Width(), 2);
    ExpectStorage(B);
    // The row is fetched after the conversion, since a pointer taken earlier would refer to the
    // old pixels.
    const uint8_t* Row = B.GetScanline(0);
    ASSERT_NE(Row, nullptr);
    // Both pixels share one byte here, and Bytes below would come out as 0. The top two bits must
    // be 10, white then black; the table's strings are not used.
    if (C.Dest == px1g) {
      EXPECT_EQ(Row[0] & 0xC0, 0x80);
      continue;
    }
    int Bytes = PixelFormatBits[C.Dest] / 8;
    EXPECT_EQ(Hex(Row, Bytes), C.Pixel0);
    EXPECT_EQ(Hex(Row + Bytes, Bytes), C.Pixel1);
  }
}

TEST_P(PixelFormatConversion, KeepsTheAlphaChannelThroughEveryConversion) {
  // Relies on the formats being consecutive enum values from px1g to px32RGB. The range includes
  // px24RGB, the source's own format.
  for (int F = px1g; F <= px32RGB; ++F) {
    SCOPED_TRACE(PixelFormatName(static_cast<TPxPixelFormat>(F)));
    TPxBitmap B;
    Place(B);
    MakeSource(B, px24RGB);
    // Creates the channel opaque and then changes one pixel, which is why pixel 0 is expected to
    // be 255.
    B.SetAlpha(1, 0, 77);
    B.SetPixelFormat(static_cast<TPxPixelFormat>(F));
    ASSERT_TRUE(B.HasAlphaChannel());
    EXPECT_EQ(B.GetAlpha(0, 0), 255);
    EXPECT_EQ(B.GetAlpha(1, 0), 77);
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, PixelFormatConversion,
                         ::testing::Values(Storage::Memory, Storage::Segments, Storage::File),
                         [](const ::testing::TestParamInfo<Storage>& Info) {
                           // The names become part of the test names. A new Storage value would be
                           // called "File" unless it gets a branch of its own.
                           return Info.param == Storage::Memory     ? "Memory"
                                  : Info.param == Storage::Segments ? "Segments"
                                                                    : "File";
                         });

// 24-bit colour to gray at widths around the vector blocks, with the usual
// weights and with weights whose sums the fast path cannot take.
TEST(PixelFormatConversionGray, WeightedGrayAtEveryWidth) {
  struct Weights {
    int R, G, B;
  };
  // The first two sets add up to 100. The last adds up to 300, so its results can exceed a byte.
  const Weights Sets[] = {{21, 71, 8}, {30, 59, 11}, {100, 100, 100}};
  const int Saved[3] = {GrayWeightRed, GrayWeightGreen, GrayWeightBlue};
  // A fixed seed gives the same bytes on each run, and the state carries on from width to width.
  // The top byte is taken because the low bits of such a generator repeat quickly.
  uint32_t State = 3;
  for (const Weights& S : Sets)
    for (int W : {1, 31, 32, 33, 95}) {
      GrayWeightRed = S.R, GrayWeightGreen = S.G, GrayWeightBlue = S.B;
      TPxBitmap Colour(W, 2, px24RGB), Gray(W, 2, px8g);
      for (int Y = 0; Y < 2; ++Y) {
        uint8_t* Row = Colour.GetScanline(Y);
        for (int I = 0; I < W * 3; ++I) Row[I] = static_cast<uint8_t>((State = State * 1664525u + 1013904223u) >> 24);
      }
      Gray.CopyAndConvertFormat(Colour);
      for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < W; ++X) {
          // Bytes lie blue, green, red, so P[2] pairs with the red weight. The cast wraps instead
          // of clamping: white with 100/100/100 gives 765, stored as 253.
          const uint8_t* P = Colour.GetScanline(Y) + 3 * X;
          ASSERT_EQ(Gray.GetScanline(Y)[X], static_cast<uint8_t>((P[2] * S.R + P[1] * S.G + P[0] * S.B) / 100))
              << S.R << "/" << S.G << "/" << S.B << ", width " << W << ", pixel " << X;
        }
    }
  GrayWeightRed = Saved[0], GrayWeightGreen = Saved[1], GrayWeightBlue = Saved[2];
}

// Bilevel to gray a byte of pixels at a time, and the pixels after the last
// whole byte.
TEST(PixelFormatConversionGray, BilevelBecomesBlackAndWhiteAtEveryWidth) {
  // 8 and 64 are whole bytes; 13 leaves five pixels over and 71 leaves seven.
  for (int W : {1, 8, 13, 64, 71}) {
    TPxBitmap Bits(W, 2, px1g), Gray(W, 2, px8g);
    // The pattern depends on both the byte index and the row, so mixed-up bytes or rows show.
    for (int Y = 0; Y < 2; ++Y)
      for (int I = 0; I < Bits.RowLen(); ++I) Bits.GetScanline(Y)[I] = static_cast<uint8_t>(0x5A ^ (I * 37 + Y));
    Gray.CopyAndConvertFormat(Bits);
    // The expected bit is found directly: pixel 10 is in byte 1, shifted down by 5.
    for (int Y = 0; Y < 2; ++Y)
      for (int X = 0; X < W; ++X)
        ASSERT_EQ(Gray.GetScanline(Y)[X], (Bits.GetScanline(Y)[X >> 3] >> (7 - (X & 7))) & 1 ? 255 : 0)
            << "width " << W << ", pixel " << X;
  }
}
