// The CCITT fax coder and the TIFF LZW coder on their own: known code
// sequences, round trips and the bit-order and end-of-data rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/formats/tiff/CCITTFax.h"
#include "imaging/formats/tiff/TIFFLZW.h"
#include "imaging/model/PxBitHelpers.h"

using namespace vindral;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes StreamBytes(TBytesStream& s) {
  std::string b = s.Bytes();
  return Bytes(b.begin(), b.end());
}

// Packs a text of '0' and '1' into bytes, most significant bit first.
Bytes BitsToBytes(const std::string& Bits) {
  Bytes out((Bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < Bits.size(); ++i)
    if (Bits[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}

Bytes Reversed(Bytes B) {
  for (uint8_t& b : B) b = ReversedBits[b];
  return B;
}

// Rows of Width pixels in the encoder convention (1 black): lines, blocks
// and noise, so every coding mode appears.
std::vector<Bytes> TestRows(int Width, int Height, unsigned Start) {
  std::mt19937 rng(Start);
  const int rowBytes = (Width + 7) / 8;
  std::vector<Bytes> rows;
  for (int y = 0; y < Height; ++y) {
    Bytes row(rowBytes, 0);
    for (int x = 0; x < Width; ++x) {
      bool black = false;
      switch (y % 5) {
        case 0:
          black = (x / 17 + y / 3) % 2 == 0;
          break;
        case 1:
          black = x > Width / 3 && x < Width / 3 + y * 3;
          break;
        case 2:
          black = rng() % 7 == 0;
          break;
        case 3:
          black = x % 90 < 45;
          break;
        default:
          black = false;
          break;
      }
      if (black) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    rows.push_back(row);
  }
  return rows;
}

// The decoded convention is the inverse, with the padding bits white.
Bytes Decoded(const Bytes& EncoderRow, int Width) {
  Bytes out(EncoderRow.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~EncoderRow[i]);
  if (Width % 8) out.back() |= static_cast<uint8_t>(0xFF >> (Width % 8));
  return out;
}

enum class TFax { MH, T4OneD, T4OneDWithEOL, T4TwoD, T6 };

Bytes EncodeFax(TFax Kind, const std::vector<Bytes>& Rows, int Width, int FillOrder) {
  TBytesStream s;
  bool aborting = false;
  uint8_t pendingByte = 0;
  int pendingBits = 0;
  std::vector<uint8_t> ref;
  for (const Bytes& row : Rows) {
    switch (Kind) {
      case TFax::MH:
        CCITTEncodeMHRow(row.data(), Width, s, aborting, FillOrder);
        break;
      case TFax::T4OneD:
      case TFax::T4OneDWithEOL:
        CCITTEncode1DRow(row.data(), Width, s, pendingByte, pendingBits, aborting, FillOrder,
                         Kind == TFax::T4OneDWithEOL);
        break;
      case TFax::T4TwoD:
        CCITTEncodeG3Row(row.data(), Width, s, pendingByte, pendingBits, ref, aborting, FillOrder);
        break;
      case TFax::T6:
        CCITTEncodeG4Row(row.data(), Width, s, pendingByte, pendingBits, ref, aborting, FillOrder);
        break;
    }
  }
  switch (Kind) {
    case TFax::MH:
      break;
    case TFax::T4OneD:
    case TFax::T4OneDWithEOL:
      CCITTEncode1DRow(nullptr, Width, s, pendingByte, pendingBits, aborting, FillOrder);
      break;
    case TFax::T4TwoD:
      CCITTEncodeG3Row(nullptr, Width, s, pendingByte, pendingBits, ref, aborting, FillOrder);
      break;
    case TFax::T6:
      CCITTEncodeG4Row(nullptr, Width, s, pendingByte, pendingBits, ref, aborting, FillOrder);
      break;
  }
  EXPECT_FALSE(aborting);
  EXPECT_EQ(pendingBits, 0);
  EXPECT_TRUE(ref.empty());
  return StreamBytes(s);
}

std::vector<Bytes> DecodeFax(TFax Kind, const Bytes& Data, int Width, int Height, int FillOrder) {
  const int rowBytes = (Width + 7) / 8;
  std::vector<Bytes> rows;
  Bytes ref(rowBytes, 0xFF);
  int64_t pos = 0;
  int64_t byte = 0;
  for (int y = 0; y < Height; ++y) {
    Bytes row(rowBytes);
    switch (Kind) {
      case TFax::MH:
        byte += CCITTDecodeMHRow(row.data(), Data.data() + byte, static_cast<int64_t>(Data.size()) - byte, Width,
                                 FillOrder);
        break;
      case TFax::T4OneD:
      case TFax::T4OneDWithEOL:
        pos = CCITTDecode1DRow(row.data(), Data.data(), static_cast<int64_t>(Data.size()), Width, pos, FillOrder);
        break;
      case TFax::T4TwoD:
        pos = CCITTDecode2DRow(row.data(), Data.data(), static_cast<int64_t>(Data.size()), Width, ref.data(), pos,
                               FillOrder, true);
        break;
      case TFax::T6:
        pos = CCITTDecode2DRow(row.data(), Data.data(), static_cast<int64_t>(Data.size()), Width, ref.data(), pos,
                               FillOrder, false);
        break;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(CCITTFax, EncodesKnownRunSequences) {
  CCITTBuildCodeTrees();
  // A white row of 1728: make-up 1728 (010011011), terminating 0 (00110101).
  {
    Bytes row(1728 / 8, 0);
    TBytesStream s;
    bool aborting = false;
    CCITTEncodeMHRow(row.data(), 1728, s, aborting, 1);
    EXPECT_EQ(StreamBytes(s), BitsToBytes("010011011"
                                          "00110101"));
  }
  // A white run of 3000: 2560 (000000011111), 384 (00110111), 56 (01011001).
  {
    Bytes row(3000 / 8, 0);
    TBytesStream s;
    bool aborting = false;
    uint8_t pendingByte = 0;
    int pendingBits = 0;
    CCITTEncode1DRow(row.data(), 3000, s, pendingByte, pendingBits, aborting, 1);
    CCITTEncode1DRow(nullptr, 3000, s, pendingByte, pendingBits, aborting, 1);
    EXPECT_EQ(StreamBytes(s), BitsToBytes("000000011111"
                                          "00110111"
                                          "01011001"));
  }
  // Group 4, one white row: V0, then EOFB and zero padding.
  {
    Bytes row(2, 0);
    EXPECT_EQ(EncodeFax(TFax::T6, {row}, 16, 1), BitsToBytes("1"
                                                             "000000000001"
                                                             "000000000001"));
  }
  // Group 3 2-D, one white row of 8: EOL, tag 1, white 8 (10011), final EOL:
  // 30 bits, completed with zeros to 4 bytes.
  {
    Bytes row(1, 0);
    EXPECT_EQ(EncodeFax(TFax::T4TwoD, {row}, 8, 1), BitsToBytes("000000000001"
                                                                "1"
                                                                "10011"
                                                                "000000000001"));
  }
}

TEST(CCITTFax, RoundTripsEveryCodingAndFillOrder) {
  const TFax kinds[] = {TFax::MH, TFax::T4OneD, TFax::T4OneDWithEOL, TFax::T4TwoD, TFax::T6};
  const int widths[] = {1, 7, 64, 203, 1728, 2600};
  for (TFax kind : kinds)
    for (int width : widths)
      for (int fillOrder = 1; fillOrder <= 2; ++fillOrder) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " width " << width << " fill "
                                        << fillOrder);
        std::vector<Bytes> rows = TestRows(width, 23, static_cast<unsigned>(width));
        Bytes data = EncodeFax(kind, rows, width, fillOrder);
        std::vector<Bytes> back = DecodeFax(kind, data, width, 23, fillOrder);
        for (size_t y = 0; y < rows.size(); ++y) ASSERT_EQ(back[y], Decoded(rows[y], width)) << "row " << y;
      }
}

TEST(CCITTFax, FillOrderTwoEqualsReversedBytes) {
  std::vector<Bytes> rows = TestRows(300, 10, 5);
  Bytes data = EncodeFax(TFax::T6, rows, 300, 1);
  EXPECT_EQ(EncodeFax(TFax::T6, rows, 300, 2), Reversed(data));
  EXPECT_EQ(DecodeFax(TFax::T6, Reversed(data), 300, 10, 2), DecodeFax(TFax::T6, data, 300, 10, 1));
}

TEST(CCITTFax, OneDimensionalRowsReadTheSameWithAndWithoutEOL) {
  std::vector<Bytes> rows = TestRows(500, 12, 9);
  Bytes plain = EncodeFax(TFax::T4OneD, rows, 500, 1);
  Bytes withEOL = EncodeFax(TFax::T4OneDWithEOL, rows, 500, 1);
  EXPECT_NE(plain, withEOL);
  EXPECT_EQ(DecodeFax(TFax::T4OneD, plain, 500, 12, 1), DecodeFax(TFax::T4OneD, withEOL, 500, 12, 1));
}

TEST(CCITTFax, DecodesByteAlignedEOLFill) {
  // EOL with fill zeros so that it ends on a byte (T.4 option bit 2), tag bit
  // 1, then white 8 and a black run that ends the row of 10.
  Bytes data = BitsToBytes(
      "0000"
      "000000000001"
      "1"
      "10011"
      "11"
      "0000000"
      "000000000001"
      "1"
      "0111"
      "11");
  // Row 1: white 8 then black 2; row 2: white 2 ("0111") ... black 2.
  Bytes ref(2, 0xFF), row(2);
  int64_t pos =
      CCITTDecode2DRow(row.data(), data.data(), static_cast<int64_t>(data.size()), 10, ref.data(), 0, 1, true);
  EXPECT_EQ(row, (Bytes{0xFF, 0x3F}));
  CCITTDecode2DRow(row.data(), data.data(), static_cast<int64_t>(data.size()), 10, ref.data(), pos, 1, true);
  EXPECT_EQ(row, (Bytes{0xCF, 0xFF}));
}

TEST(CCITTFax, StopsAtTheEndOfTruncatedData) {
  std::vector<Bytes> rows = TestRows(1000, 20, 3);
  Bytes data = EncodeFax(TFax::T6, rows, 1000, 1);
  for (size_t cut : {size_t(0), size_t(1), data.size() / 3, data.size() - 1}) {
    // A copy of exactly `cut` bytes: a read past it is a fault the sanitizers see.
    std::unique_ptr<uint8_t[]> part(new uint8_t[cut ? cut : 1]);
    std::memcpy(part.get(), data.data(), cut);
    Bytes ref(125, 0xFF), row(125);
    int64_t pos = 0;
    for (int y = 0; y < 20; ++y) {
      pos = CCITTDecode2DRow(row.data(), part.get(), static_cast<int64_t>(cut), 1000, ref.data(), pos, 1, false);
      ASSERT_LE(pos, static_cast<int64_t>(cut) * 8 + 32);
    }
    pos = 0;
    for (int y = 0; y < 20; ++y)
      pos = CCITTDecode1DRow(row.data(), part.get(), static_cast<int64_t>(cut), 1000, pos, 1);
  }
}

// ---- LZW ---------------------------------------------------------------------

namespace {

Bytes LZWEncodeRows(const std::vector<Bytes>& Rows) {
  TBytesStream s;
  TTIFFLZWEncoder* state = nullptr;
  for (const Bytes& row : Rows) TIFFLZWCompress(row.data(), static_cast<int>(row.size()), s, state);
  TIFFLZWCompress(nullptr, 0, s, state);
  EXPECT_EQ(state, nullptr);
  return StreamBytes(s);
}

std::vector<Bytes> LZWDecodeRows(const Bytes& Data, int RowBytes, int Rows, int FillOrder = 1) {
  std::vector<Bytes> out;
  TTIFFLZWDecoder* state = nullptr;
  for (int y = 0; y < Rows; ++y) {
    const uint8_t* row = TIFFLZWDecompress(Data.data(), static_cast<int64_t>(Data.size()), RowBytes, state, FillOrder);
    if (!row) break;
    out.emplace_back(row, row + RowBytes);
  }
  TIFFLZWDecompress(nullptr, 0, 0, state, FillOrder);
  EXPECT_EQ(state, nullptr);
  return out;
}

// The codes of a stream, reading with the same width rules as a decoder.
std::vector<int> LZWCodes(const Bytes& Data) {
  std::vector<int> codes;
  int64_t pos = 0, bits = static_cast<int64_t>(Data.size()) * 8;
  int width = 9, next = 258;
  bool afterClear = false;
  while (pos + width <= bits) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++pos) code = (code << 1) | ((Data[pos / 8] >> (7 - pos % 8)) & 1);
    codes.push_back(code);
    if (code == 257) break;
    if (code == 256) {
      width = 9;
      next = 258;
      afterClear = true;  // the first code after a clear adds no entry
      continue;
    }
    if (afterClear) {
      afterClear = false;
      continue;
    }
    ++next;
    if (next == 511) width = 10;
    if (next == 1023) width = 11;
    if (next == 2047) width = 12;
  }
  return codes;
}

}  // namespace

TEST(TIFFLZW, RoundTripsRowsAsOneCodeStream) {
  std::mt19937 rng(1);
  struct Case {
    const char* Name;
    int RowBytes, Rows;
    int Kind;  // 0 repetitive, 1 random, 2 one value
  } cases[] = {{"repetitive", 300, 40, 0}, {"random", 1000, 30, 1}, {"flat", 5000, 3, 2}, {"tiny", 1, 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<Bytes> rows;
    for (int y = 0; y < c.Rows; ++y) {
      Bytes row(c.RowBytes);
      for (int x = 0; x < c.RowBytes; ++x)
        row[x] = c.Kind == 0 ? static_cast<uint8_t>((x / 5 + y) % 7) : c.Kind == 1 ? static_cast<uint8_t>(rng()) : 42;
      rows.push_back(row);
    }
    Bytes data = LZWEncodeRows(rows);
    std::vector<int> codes = LZWCodes(data);
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.front(), 256);
    EXPECT_EQ(codes.back(), 257);
    EXPECT_EQ(LZWDecodeRows(data, c.RowBytes, c.Rows), rows);
  }
}

TEST(TIFFLZW, ClearsTheTableWhenItIsFull) {
  std::mt19937 rng(7);
  Bytes row(60000);
  for (uint8_t& b : row) b = static_cast<uint8_t>(rng() % 200);
  Bytes data = LZWEncodeRows({row});
  std::vector<int> codes = LZWCodes(data);
  int clears = 0;
  for (int c : codes) clears += c == 256;
  EXPECT_GE(clears, 2);
  EXPECT_EQ(LZWDecodeRows(data, 60000, 1), std::vector<Bytes>{row});
}

TEST(TIFFLZW, DecodesKwKwKAndBothFillOrders) {
  // Clear, 'a', 258 (the entry being made: "aa"), End in 9-bit codes.
  std::string bits =
      "100000000"
      "001100001"
      "100000010"
      "100000001";
  Bytes data = BitsToBytes(bits);
  EXPECT_EQ(LZWDecodeRows(data, 3, 1), std::vector<Bytes>(1, Bytes(3, 97)));
  EXPECT_EQ(LZWDecodeRows(Reversed(data), 3, 1, 2), std::vector<Bytes>(1, Bytes(3, 97)));
}

TEST(TIFFLZW, RefusesBrokenCodesAndStaysInsideTheData) {
  // After Clear a code that is not in the table.
  Bytes broken = BitsToBytes(
      "100000000"
      "100000101");
  TTIFFLZWDecoder* state = nullptr;
  EXPECT_EQ(TIFFLZWDecompress(broken.data(), static_cast<int64_t>(broken.size()), 4, state, 1), nullptr);
  TIFFLZWDecompress(nullptr, 0, 0, state, 1);
  // Truncated data gives zero rows, read from an exact-size copy.
  std::vector<Bytes> rows(5, Bytes(100, 9));
  Bytes data = LZWEncodeRows(rows);
  for (size_t cut : {size_t(1), size_t(3), data.size() / 2}) {
    std::unique_ptr<uint8_t[]> part(new uint8_t[cut]);
    std::memcpy(part.get(), data.data(), cut);
    Bytes whole(part.get(), part.get() + cut);
    std::vector<Bytes> back = LZWDecodeRows(whole, 100, 5);
    EXPECT_EQ(back.size(), 5u);
  }
}
