// Files cut short keep the rows their data holds, and the caller learns
// that the rest is missing through LastIOError, as the abort flag stays off.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/RasterIO.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

std::string LE16(uint32_t V) {
  return std::string{char(V & 0xFF), char(V >> 8 & 0xFF)};
}
std::string LE32(uint32_t V) {
  return LE16(V & 0xFFFF) + LE16(V >> 16);
}

// A 64 x 64 RGB TIFF in eight strips with its directory in front of the
// pixels (as Pillow lays it out), so that a cut file keeps its directory.
// PackBits (32773) codes each row of 192 bytes as two literal runs.
std::string TiffDirectoryFirst(uint32_t Compression = 1) {
  const uint32_t ARowBytes = 64 * 3, ACodedRow = Compression == 1 ? ARowBytes : ARowBytes + 2;
  const uint32_t AStrip = 8 * ACodedRow;
  const uint32_t AEntries = 9, AValues = 8 + 2 + AEntries * 12 + 4;
  const uint32_t ABits = AValues, AOffsets = ABits + 6, ACounts = AOffsets + 32, APixels = ACounts + 32;
  auto AEntry = [](uint32_t Tag, uint32_t Type, uint32_t Count, uint32_t Value) {
    return LE16(Tag) + LE16(Type) + LE32(Count) + LE32(Value);
  };
  std::string AOut = std::string("II*\0", 4) + LE32(8) + LE16(AEntries);
  AOut += AEntry(256, 4, 1, 64) + AEntry(257, 4, 1, 64) + AEntry(258, 3, 3, ABits) + AEntry(259, 3, 1, Compression) +
          AEntry(262, 3, 1, 2) + AEntry(273, 4, 8, AOffsets) + AEntry(277, 3, 1, 3) + AEntry(278, 4, 1, 8) +
          AEntry(279, 4, 8, ACounts) + LE32(0);
  AOut += LE16(8) + LE16(8) + LE16(8);
  for (uint32_t AI = 0; AI < 8; ++AI) AOut += LE32(APixels + AI * AStrip);
  for (uint32_t AI = 0; AI < 8; ++AI) AOut += LE32(AStrip);
  for (uint32_t AY = 0; AY < 64; ++AY) {
    std::string ARow;
    for (uint32_t AX = 0; AX < ARowBytes; ++AX) ARow += char((AY * ARowBytes + AX) * 7);
    if (Compression == 1)
      AOut += ARow;
    else
      AOut += char(127) + ARow.substr(0, 128) + char(63) + ARow.substr(128);
  }
  return AOut;
}

TEST(TruncatedFiles, KeepTheirRowsAndSaySoInLastIOError) {
  const char* Names[] = {"cut.bmp", "cut.gif", "cut.tif", "cut-packbits.tif",
                         "cut.ppm", "cut.ico", "cut.jpg", "cut.png"};
  for (const char* AName : Names) {
    SCOPED_TRACE(AName);
    const auto APath = testing::TestFolder() / AName;
    if (std::string(AName) == "cut.tif") {
      testing::WriteFileBytes(APath, TiffDirectoryFirst());
    } else if (std::string(AName) == "cut-packbits.tif") {
      // The cut falls inside a compressed strip: its whole rows stay.
      testing::WriteFileBytes(APath, TiffDirectoryFirst(32773));
    } else {
      TRasterIO ASave;
      TPxBitmap* ABitmap = ASave.WorkingBitmap();
      ABitmap->Allocate(64, 64, px24RGB);
      for (int AY = 0; AY < 64; ++AY) {
        uint8_t* ARow = ABitmap->Scanline(AY);
        for (int AX = 0; AX < 64 * 3; ++AX) ARow[AX] = static_cast<uint8_t>(AX * 7 + AY * 13);
      }
      ASave.SaveToFile(APath.string());
      ASSERT_FALSE(ASave.Aborting());
    }
    std::filesystem::resize_file(APath, std::filesystem::file_size(APath) * 6 / 10);
    TRasterIO AIO;
    AIO.LoadFromFile(APath.string());
    EXPECT_EQ(AIO.LastIOError(), kMsgTruncatedFile);
    EXPECT_FALSE(AIO.Aborting());
    EXPECT_EQ(AIO.WorkingBitmap()->Width(), 64);
    if (std::string(AName).ends_with(".png")) {
      TPxBitmap* ABitmap = AIO.WorkingBitmap();
      EXPECT_EQ(ABitmap->Scanline(0)[4], uint8_t(4 * 7));
      EXPECT_EQ(ABitmap->Scanline(63)[4], 0) << "the rows beyond the cut stay blank";
    }
    if (std::string(AName).ends_with(".tif")) {
      // The first row is the file's; the last lies beyond the cut.
      TPxBitmap* ABitmap = AIO.WorkingBitmap();
      EXPECT_EQ(ABitmap->Scanline(0)[4], uint8_t(4 * 7));
      EXPECT_NE(ABitmap->Scanline(63)[4], uint8_t((63 * 192 + 4) * 7));
    }
  }
}

// A PNG that lost only its end chunk holds its whole picture: no warning.
TEST(TruncatedFiles, APngWithoutItsEndChunkLoadsWhole) {
  const auto APath = testing::TestFolder() / "no-iend.png";
  TRasterIO ASave;
  ASave.WorkingBitmap()->Allocate(32, 32, px24RGB);
  ASave.WorkingBitmap()->Fill(120);
  ASave.SaveToFile(APath.string());
  ASSERT_FALSE(ASave.Aborting());
  std::filesystem::resize_file(APath, std::filesystem::file_size(APath) - 12);
  TRasterIO AIO;
  AIO.LoadFromFile(APath.string());
  EXPECT_FALSE(AIO.Aborting());
  EXPECT_EQ(AIO.LastIOError(), "");
  EXPECT_EQ(AIO.WorkingBitmap()->Width(), 32);
}

}  // namespace
}  // namespace vindral
