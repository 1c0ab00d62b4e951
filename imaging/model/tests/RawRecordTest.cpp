// The raw bitmap record "TPxBITMAPRAW".
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/model/PxBitmap.h"

using namespace vindral;

TEST(RawRecord, SizesFollowTheLayout) {
  TPxBitmap one(1, 1, px24RGB);
  EXPECT_EQ(one.GetRawSize(), 80);
  TBytesStream out;
  one.SaveRaw(out);
  EXPECT_EQ(out.Size(), 80);
  EXPECT_EQ(out.Bytes().substr(0, 12), "TPxBITMAPRAW");
  TPxBitmap indexed(2, 2, px8p);
  EXPECT_EQ(indexed.GetRawSize(), 852);
  indexed.SetAlpha(0, 0, 1);
  EXPECT_EQ(indexed.GetRawSize(), 852 + 4 * 2 + 1);
}

TEST(RawRecord, RoundTripsPixelsSettingsPaletteAndAlpha) {
  TPxBitmap source(5, 3, px8p);
  source.SetPaletteEntry(4, TRGB{9, 8, 7});
  source.SetByte(4, 2, 4);
  source.SetPaletteUsed(17);
  source.SetRange(10, 20);
  source.SetChannelOffset(1, -5);
  source.SetAdjust(true);
  source.SetContrast(3);
  source.SetAlpha(1, 1, 33);
  TBytesStream stream("prefix");
  stream.SetPosition(6);
  source.SaveRaw(stream);
  std::vector<uint8_t> buffer(static_cast<size_t>(source.GetRawSize()));
  source.SaveRaw(buffer.data());
  EXPECT_EQ(stream.Bytes().substr(6), std::string(buffer.begin(), buffer.end()));

  TPxBitmap loaded;
  stream.SetPosition(6);
  ASSERT_TRUE(loaded.LoadRaw(stream));
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(loaded.PixelFormat(), px8p);
  EXPECT_EQ(loaded.GetByte(4, 2), 4);
  EXPECT_EQ(loaded.GetPaletteEntry(4), (TRGB{9, 8, 7}));
  EXPECT_EQ(loaded.PaletteUsed(), 17);
  EXPECT_EQ(loaded.RangeMax(), 20);
  EXPECT_EQ(loaded.ChannelOffset(1), -5);
  EXPECT_TRUE(loaded.Adjust());
  EXPECT_EQ(loaded.Contrast(), 3);
  EXPECT_EQ(loaded.GetAlpha(1, 1), 33);
  EXPECT_FALSE(loaded.GetAlphaChannel()->Full());

  TPxBitmap plain(2, 2, px24RGB);
  TBytesStream noAlpha;
  plain.SaveRaw(noAlpha);
  noAlpha.SetPosition(0);
  ASSERT_TRUE(loaded.LoadRaw(noAlpha));
  EXPECT_FALSE(loaded.HasAlphaChannel());
  EXPECT_TRUE(loaded.LoadRaw(buffer.data(), static_cast<int64_t>(buffer.size())));
}

TEST(RawRecord, DamagedOrShortRecordsAreRefusedAndChangeNothing) {
  TPxBitmap source(40, 30, px24RGB);
  source.Fill(0x123456);
  std::vector<uint8_t> record(static_cast<size_t>(source.GetRawSize()));
  source.SaveRaw(record.data());
  TPxBitmap target(3, 3, px8g);
  target.SetByte(1, 1, 77);
  auto refused = [&](std::vector<uint8_t> bytes) {
    bool ok = target.LoadRaw(bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(target.Width(), 3);
    EXPECT_EQ(target.GetByte(1, 1), 77);
    return !ok;
  };
  std::vector<uint8_t> wrongMagic = record;
  wrongMagic[0] = 'X';
  EXPECT_TRUE(refused(wrongMagic));
  std::vector<uint8_t> negative = record;
  negative[15] = 0x80;
  EXPECT_TRUE(refused(negative));
  EXPECT_TRUE(refused(std::vector<uint8_t>(record.begin(), record.begin() + 200)));  // rows missing
  EXPECT_TRUE(refused(std::vector<uint8_t>(record.begin(), record.end() - 1)));      // alpha flag missing
  std::vector<uint8_t> huge = record;
  huge[20] = huge[21] = huge[22] = 0xFF;  // a width far beyond the bytes there
  huge[23] = 0x0F;
  EXPECT_TRUE(refused(huge));
  std::vector<uint8_t> badFormat = record;
  badFormat[28] = 99;
  EXPECT_TRUE(refused(badFormat));
}

TEST(RawRecord, PaddingIsWrittenAsZero) {
  TPxBitmap b(1, 2, px8g);
  b.GetScanline(0)[1] = 0xEE;  // a stray byte in the row's padding
  b.GetScanline(0)[0] = 5;
  std::vector<uint8_t> record(static_cast<size_t>(b.GetRawSize()));
  b.SaveRaw(record.data());
  EXPECT_EQ(record[75], 5);
  EXPECT_EQ(record[76], 0);
  TPxBitmap bits(3, 1, px1g);
  bits.Fill(1);
  std::vector<uint8_t> bitRecord(static_cast<size_t>(bits.GetRawSize()));
  bits.SaveRaw(bitRecord.data());
  EXPECT_EQ(bitRecord[75], 0xE0);
  EXPECT_EQ(bitRecord[76], 0);
}
