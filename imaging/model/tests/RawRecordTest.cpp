// The raw bitmap record "TPxBITMAPRAW".
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/model/PxBitmap.h"

using namespace vindral;

// Bitmaps are written with SaveRaw, to a stream or a plain buffer, and read back with LoadRaw.
// GetRawSize gives the exact length and must be asked first when a buffer is used. The record
// holds a header, an optional palette, rows padded to four bytes and a flag byte for alpha: 75 + 4
// + 1 = 80 for one 24-bit pixel. A palette adds 768, so the 2 x 2 indexed image takes 75 + 768 + 8
// + 1 = 852. Records that fail the checks leave the target as it was.
TEST(RawRecord, SizesFollowTheLayout) {
  TPxBitmap One(1, 1, px24RGB);
  EXPECT_EQ(One.GetRawSize(), 80);
  TBytesStream Out;
  One.SaveRaw(Out);
  EXPECT_EQ(Out.Size(), 80);
  EXPECT_EQ(Out.Bytes().substr(0, 12), "TPxBITMAPRAW");
  TPxBitmap Indexed(2, 2, px8p);
  EXPECT_EQ(Indexed.GetRawSize(), 852);
  Indexed.SetAlpha(0, 0, 1);
  EXPECT_EQ(Indexed.GetRawSize(), 852 + 4 * 2 + 1);
}

TEST(RawRecord, RoundTripsPixelsSettingsPaletteAndAlpha) {
  TPxBitmap Source(5, 3, px8p);
  Source.SetPaletteEntry(4, TRGB{9, 8, 7});
  Source.SetByte(4, 2, 4);
  Source.SetPaletteUsed(17);
  Source.SetRange(10, 20);
  Source.SetChannelOffset(1, -5);
  Source.SetAdjust(true);
  Source.SetContrast(3);
  Source.SetAlpha(1, 1, 33);
  TBytesStream Stream("prefix");
  // Saving starts at the current position, so a record may follow other data.
  Stream.SetPosition(6);
  Source.SaveRaw(Stream);
  std::vector<uint8_t> Buffer(static_cast<size_t>(Source.GetRawSize()));
  // This overload is given no length; the buffer must already have GetRawSize bytes.
  Source.SaveRaw(Buffer.data());
  EXPECT_EQ(Stream.Bytes().substr(6), std::string(Buffer.begin(), Buffer.end()));

  TPxBitmap Loaded;
  Stream.SetPosition(6);
  ASSERT_TRUE(Loaded.LoadRaw(Stream));
  // Loading consumes exactly one record, so whatever follows could be read next.
  EXPECT_EQ(Stream.Position(), Stream.Size());
  EXPECT_EQ(Loaded.PixelFormat(), px8p);
  EXPECT_EQ(Loaded.GetByte(4, 2), 4);
  EXPECT_EQ(Loaded.GetPaletteEntry(4), (TRGB{9, 8, 7}));
  EXPECT_EQ(Loaded.PaletteUsed(), 17);
  EXPECT_EQ(Loaded.RangeMax(), 20);
  EXPECT_EQ(Loaded.ChannelOffset(1), -5);
  EXPECT_TRUE(Loaded.Adjust());
  EXPECT_EQ(Loaded.Contrast(), 3);
  EXPECT_EQ(Loaded.GetAlpha(1, 1), 33);
  EXPECT_FALSE(Loaded.GetAlphaChannel()->Full());

  TPxBitmap Plain(2, 2, px24RGB);
  TBytesStream NoAlpha;
  Plain.SaveRaw(NoAlpha);
  NoAlpha.SetPosition(0);
  // Loaded still has a channel from the first record; one without alpha must remove it.
  ASSERT_TRUE(Loaded.LoadRaw(NoAlpha));
  EXPECT_FALSE(Loaded.HasAlphaChannel());
  EXPECT_TRUE(Loaded.LoadRaw(Buffer.data(), static_cast<int64_t>(Buffer.size())));
}

TEST(RawRecord, DamagedOrShortRecordsAreRefusedAndChangeNothing) {
  TPxBitmap Source(40, 30, px24RGB);
  Source.Fill(0x123456);
  std::vector<uint8_t> Record(static_cast<size_t>(Source.GetRawSize()));
  Source.SaveRaw(Record.data());
  TPxBitmap Target(3, 3, px8g);
  Target.SetByte(1, 1, 77);
  // Each damaged copy is tried on the same target, whose size and one pixel are checked again
  // after every attempt.
  auto Refused = [&](std::vector<uint8_t> Bytes) {
    bool Ok = Target.LoadRaw(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    EXPECT_EQ(Target.Width(), 3);
    EXPECT_EQ(Target.GetByte(1, 1), 77);
    return !Ok;
  };
  std::vector<uint8_t> WrongMagic = Record;
  WrongMagic[0] = 'X';
  EXPECT_TRUE(Refused(WrongMagic));
  std::vector<uint8_t> Negative = Record;
  // Sets the sign bit of the little-endian number that follows the 12-byte magic.
  Negative[15] = 0x80;
  EXPECT_TRUE(Refused(Negative));
  // A whole record here is 75 + 30 * 120 + 1 = 3676 bytes.
  EXPECT_TRUE(Refused(std::vector<uint8_t>(Record.begin(), Record.begin() + 200)));  // rows missing
  EXPECT_TRUE(Refused(std::vector<uint8_t>(Record.begin(), Record.end() - 1)));      // alpha flag missing
  std::vector<uint8_t> Huge = Record;
  Huge[20] = Huge[21] = Huge[22] = 0xFF;  // a width far beyond the bytes there
  Huge[23] = 0x0F;
  EXPECT_TRUE(Refused(Huge));
  // Width and height whose row bytes times rows overflow 64 bits.
  std::vector<uint8_t> Overflowing = Record;
  // Width and height both become 0x7FFFFFFF. At six bytes per pixel the product is close to 6 *
  // 2^62, so a wrapped size could look small enough to pass.
  for (int AI : {20, 24})
    Overflowing[AI] = Overflowing[AI + 1] = Overflowing[AI + 2] = 0xFF, Overflowing[AI + 3] = 0x7F;
  Overflowing[28] = static_cast<uint8_t>(pxRGB48);
  EXPECT_TRUE(Refused(Overflowing));
  std::vector<uint8_t> BadFormat = Record;
  BadFormat[28] = 99;
  EXPECT_TRUE(Refused(BadFormat));
}

TEST(RawRecord, PaddingIsWrittenAsZero) {
  TPxBitmap B(1, 2, px8g);
  // One gray pixel uses one byte of a four-byte row; the other three are padding.
  B.GetScanline(0)[1] = 0xEE;  // a stray byte in the row's padding
  B.GetScanline(0)[0] = 5;
  std::vector<uint8_t> Record(static_cast<size_t>(B.GetRawSize()));
  B.SaveRaw(Record.data());
  EXPECT_EQ(Record[75], 5);
  EXPECT_EQ(Record[76], 0);
  TPxBitmap Bits(3, 1, px1g);
  Bits.Fill(1);
  std::vector<uint8_t> BitRecord(static_cast<size_t>(Bits.GetRawSize()));
  Bits.SaveRaw(BitRecord.data());
  // Three pixels keep the top three bits, 11100000, although Fill set whole bytes in memory.
  EXPECT_EQ(BitRecord[75], 0xE0);
  EXPECT_EQ(BitRecord[76], 0);
}
