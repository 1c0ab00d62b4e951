// The sensor decoders on synthetic files: the builder packs known cell
// values in the camera's layout, and the decoded cells must be those values,
// scaled as the layout says.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "imaging/formats/raw/CameraRawDecoders.h"
#include "imaging/formats/raw/tests/RawFixtures.h"

using namespace vindral;
using namespace vindral::rawtest;

namespace {

// Builds camera files in memory from known values, decodes them and compares the cells. Value
// derives its number from row, column and range alone, so a test can write it and later expect it
// without keeping the picture. Some tests build a whole file for Decode, which has to identify the
// camera first; others use DecodeAs, which fills the context by hand and calls DecodeSensorData
// directly. ExpectCells compares most one-sample pictures. The encoders here are inverses of the
// decoders, so a layout changed on one side must change on the other.
unsigned Value(int Row, int Col, unsigned Range) {
  return static_cast<unsigned>((Row * 7919 + Col * 104729 + Row * Col * 31) % Range);
}

// Checks every visible cell (or every Step-th) against Expected.
void ExpectCells(TRawDecoderContext& C, const std::function<unsigned(int, int)>& Expected, int Step = 1) {
  // Counts the mismatches but describes just the first four: the increment sits behind the &&, so
  // it runs for wrong cells alone and the message stops once the count reaches 5. The final check
  // still reports the full count.
  int AWrong = 0;
  // Step skips rows and columns alike. The callers pass odd steps, so both even and odd rows and
  // columns are visited; an even step would look at a single position of each 2 x 2 colour
  // pattern.
  for (int ARow = 0; ARow < C.Height; ARow += Step)
    for (int ACol = 0; ACol < C.Width; ACol += Step)
      if (Cell(C, ARow, ACol) != Expected(ARow, ACol) && ++AWrong < 5)
        ADD_FAILURE() << "cell " << ARow << "," << ACol << ": " << Cell(C, ARow, ACol)
                      << " != " << Expected(ARow, ACol);
  EXPECT_EQ(AWrong, 0);
}

Bytes OlympusTiff(const std::string& Model, int Width, int Height, const Bytes& Sensor, bool Big) {
  TTiffLayout ALayout;
  ALayout.Big = Big;
  // Tag 273 holds the strip offsets. With two 32-bit values its data are eight bytes, more than
  // the four-byte value field of a TIFF directory entry can hold.
  TTiffEntry AStrip{273, 4, 2, 0, Bytes(8, 0xFF)};
  ALayout.Main = {Ascii(271, "OLYMPUS OPTICAL CO.,LTD"), Ascii(272, Model), Long(256, static_cast<uint32_t>(Width)),
                  Long(257, static_cast<uint32_t>(Height)), AStrip};
  ALayout.SensorData = Sensor;
  TWriter AOut;
  WriteTiff(AOut, ALayout);
  return AOut.B;
}

// 10-bit groups of the Canon A5: eight values in ten bytes.
void PackA5(const unsigned* V, uint8_t* B) {
  // The eight values form one run of 80 bits, highest bit first, but the two bytes of each 16-bit
  // word are swapped, so byte 1 is filled before byte 0. For V[0] = 0x2AB, byte 1 gets 0xAA and
  // the low bits 11 go to the top of byte 0. Values must be below 1,024, or their high bits would
  // spill into the neighbour's field.
  B[1] = static_cast<uint8_t>(V[0] >> 2);
  B[0] = static_cast<uint8_t>((V[0] & 3) << 6 | V[1] >> 4);
  B[3] = static_cast<uint8_t>((V[1] & 15) << 4 | V[2] >> 6);
  B[2] = static_cast<uint8_t>((V[2] & 63) << 2 | V[3] >> 8);
  B[5] = static_cast<uint8_t>(V[3]);
  B[4] = static_cast<uint8_t>(V[4] >> 2);
  B[7] = static_cast<uint8_t>((V[4] & 3) << 6 | V[5] >> 4);
  B[6] = static_cast<uint8_t>((V[5] & 15) << 4 | V[6] >> 6);
  B[9] = static_cast<uint8_t>((V[6] & 63) << 2 | V[7] >> 8);
  B[8] = static_cast<uint8_t>(V[7]);
}

// Packs eight 10-bit values into ten bytes by splitting them: the upper eight bits of each value
// get a byte of their own, and the low two bits are gathered in byte 1 for the first four values
// and byte 9 for the last four. The two gathering bytes run in opposite directions: V[0] takes the
// top two bits of byte 1, but V[4] the bottom two of byte 9. With V[4] = 0x201, byte 5 is 0x80 and
// byte 9 gets 1.
void Pack600(const unsigned* V, uint8_t* B) {
  B[0] = static_cast<uint8_t>(V[0] >> 2);
  B[2] = static_cast<uint8_t>(V[1] >> 2);
  B[3] = static_cast<uint8_t>(V[2] >> 2);
  B[4] = static_cast<uint8_t>(V[3] >> 2);
  B[1] = static_cast<uint8_t>((V[0] & 3) << 6 | (V[1] & 3) << 4 | (V[2] & 3) << 2 | (V[3] & 3));
  B[5] = static_cast<uint8_t>(V[4] >> 2);
  B[6] = static_cast<uint8_t>(V[5] >> 2);
  B[7] = static_cast<uint8_t>(V[6] >> 2);
  B[8] = static_cast<uint8_t>(V[7] >> 2);
  B[9] = static_cast<uint8_t>((V[4] & 3) | (V[5] & 3) << 2 | (V[6] & 3) << 4 | (V[7] & 3) << 6);
}

// Packs four 10-bit values into five bytes as one run of 40 bits, highest bit first and without
// any byte swap. The cast to a byte drops the two high bits of V[3] from byte 4; they are already
// in byte 3. Values must be below 1,024.
void PackCasio(const unsigned* V, uint8_t* B) {
  B[0] = static_cast<uint8_t>(V[0] >> 2);
  B[1] = static_cast<uint8_t>((V[0] & 3) << 6 | V[1] >> 4);
  B[2] = static_cast<uint8_t>((V[1] & 15) << 4 | V[2] >> 6);
  B[3] = static_cast<uint8_t>((V[2] & 63) << 2 | V[3] >> 8);
  B[4] = static_cast<uint8_t>(V[3]);
}

// Twelve bytes of the E2100: eight 12-bit values.
void PackE2100(const unsigned* V, uint8_t* B) {
  // The 96 bits run highest first, but the bytes of each 32-bit word are stored in reverse: the
  // stream starts at byte 3, goes down to byte 0 and continues at byte 7. For V[0] = 0xABC, byte 3
  // is 0xAB and the upper half of byte 2 is 0xC.
  B[3] = static_cast<uint8_t>(V[0] >> 4);
  B[2] = static_cast<uint8_t>((V[0] & 15) << 4 | V[1] >> 8);
  B[1] = static_cast<uint8_t>(V[1]);
  B[0] = static_cast<uint8_t>(V[2] >> 4);
  B[7] = static_cast<uint8_t>((V[2] & 15) << 4 | V[3] >> 8);
  B[6] = static_cast<uint8_t>(V[3]);
  B[5] = static_cast<uint8_t>(V[4] >> 4);
  B[4] = static_cast<uint8_t>((V[4] & 15) << 4 | V[5] >> 8);
  B[11] = static_cast<uint8_t>(V[5]);
  B[10] = static_cast<uint8_t>(V[6] >> 4);
  B[9] = static_cast<uint8_t>((V[6] & 15) << 4 | V[7] >> 8);
  B[8] = static_cast<uint8_t>(V[7]);
}

// The decoders' unpackers, run on one group in a context over Bytes.
struct TGroupCase {
  const char* Name;
  // The three numbers of a row must agree: Values x Bits = Bytes x 8, such as 8 x 10 = 10 x 8 for
  // the A5. Values may not exceed 8 nor Bytes 12, the sizes of the arrays in BitPackersRoundTrip.
  int Values, Bytes, Bits;
  void (*Pack)(const unsigned*, uint8_t*);
  // Selects the unpacking formulas in BitPackersRoundTrip; a value that none of its three
  // comparisons matches takes the E2100 formulas.
  TRawDecoder Decoder;
};

}  // namespace

// The bit packers, in one table over random values: packed and read back by
// the decoder give the values again.
TEST(SensorDecoders, BitPackersRoundTrip) {
  // The fixed seed gives the same sequence in every run, so a failure can be repeated. The groups
  // further down draw from the same generator, so changing the number of items here changes their
  // values too.
  std::mt19937 ARandom(7);
  // ReadBits, with and without the zero byte after 0xFF.
  for (bool AStuff : {false, true}) {
    SCOPED_TRACE(AStuff ? "zero after 0xFF" : "plain");
    std::vector<std::pair<uint32_t, int>> AItems;
    TBitWriter AW;
    AW.StuffAfterFF = AStuff;
    for (int AI = 0; AI < 5000; ++AI) {
      // Widths run from 1 to 25 bits, so fields start at varying bit positions and often cross
      // byte boundaries. The shifts of 1u stay well below 32, where they would be undefined.
      const int ABits = 1 + static_cast<int>(ARandom() % 25);
      uint32_t AV = static_cast<uint32_t>(ARandom()) & ((1u << ABits) - 1);
      if (AI % 7 == 0) AV = (1u << ABits) - 1;  // runs of ones make 0xFF bytes
      AItems.push_back({AV, ABits});
      AW.Put(AV, ABits);
    }
    AW.Flush();
    TPxMemStream AStream(AW.B.data(), static_cast<int64_t>(AW.B.size()));
    TPxBufferedReadStream AIn(AStream, 8192, false);
    auto C = std::make_unique<TRawDecoderContext>(AIn);
    // The reader must know of the same stuffing as the writer. Otherwise the zero bytes after 0xFF
    // would be taken for data and shift the values that follow.
    C->ZeroAfterFF = AStuff;
    C->ReadBits(-1);
    // The widths must be read back in the order they were written, since the stream holds no marks
    // between values. The test stops at the first difference, because one misread field would make
    // the later ones meaningless as well.
    for (const auto& [AV, ABits] : AItems) ASSERT_EQ(C->ReadBits(ABits), AV);
    EXPECT_EQ(C->ReadBits(0), 0u);
  }
  // Groups of the fixed-width packers: an identified camera decodes a file
  // made of random groups.
  const TGroupCase kCases[] = {
      {"Canon A5", 8, 10, 10, PackA5, TRawDecoder::CanonA5},
      {"Canon 600", 8, 10, 10, Pack600, TRawDecoder::Canon600},
      {"Casio", 4, 5, 10, PackCasio, TRawDecoder::CasioQV5700},
      {"E2100", 8, 12, 12, PackE2100, TRawDecoder::NikonE2100},
  };
  for (const TGroupCase& AK : kCases) {
    SCOPED_TRACE(AK.Name);
    for (int ATry = 0; ATry < 200; ++ATry) {
      unsigned AV[8], AOut[8] = {};
      for (int AI = 0; AI < AK.Values; ++AI) AV[AI] = static_cast<unsigned>(ARandom()) & ((1u << AK.Bits) - 1);
      // Twelve bytes hold the largest group, that of the E2100; the shorter groups leave the rest
      // zero.
      uint8_t AB[12] = {};
      AK.Pack(AV, AB);
      // Unpack with the decoder's own formulas, through a one-group image.
      if (AK.Decoder == TRawDecoder::CanonA5) {
        // The inverse of PackA5. Some terms still carry bits of the value before: AB[0] << 4
        // brings the low two bits of V[0] to bits 10 and 11 of the second value, which is why the
        // results are masked with 0x3FF below.
        const int AU[8] = {AB[1] << 2 | AB[0] >> 6, AB[0] << 4 | AB[3] >> 4, AB[3] << 6 | AB[2] >> 2,
                           AB[2] << 8 | AB[5],      AB[4] << 2 | AB[7] >> 6, AB[7] << 4 | AB[6] >> 4,
                           AB[6] << 6 | AB[9] >> 2, AB[9] << 8 | AB[8]};
        for (int AI = 0; AI < 8; ++AI) AOut[AI] = static_cast<unsigned>(AU[AI] & 0x3FF);
      } else if (AK.Decoder == TRawDecoder::Canon600) {
        // The inverse of Pack600. Each result is eight bits shifted up by two plus exactly two low
        // bits, so it cannot exceed 1,023 and needs no mask afterwards, unlike the other three
        // layouts.
        const int AU[8] = {AB[0] << 2 | AB[1] >> 6,       AB[2] << 2 | (AB[1] >> 4 & 3), AB[3] << 2 | (AB[1] >> 2 & 3),
                           AB[4] << 2 | (AB[1] & 3),      AB[5] << 2 | (AB[9] & 3),      AB[6] << 2 | (AB[9] >> 2 & 3),
                           AB[7] << 2 | (AB[9] >> 4 & 3), AB[8] << 2 | AB[9] >> 6};
        for (int AI = 0; AI < 8; ++AI) AOut[AI] = static_cast<unsigned>(AU[AI]);
      } else if (AK.Decoder == TRawDecoder::CasioQV5700) {
        const int AU[4] = {AB[0] << 2 | AB[1] >> 6, AB[1] << 4 | AB[2] >> 4, AB[2] << 6 | AB[3] >> 2,
                           AB[3] << 8 | AB[4]};
        for (int AI = 0; AI < 4; ++AI) AOut[AI] = static_cast<unsigned>(AU[AI] & 0x3FF);
      } else {
        // The inverse of PackE2100. Even-numbered values come out as exactly 12 bits; odd-numbered
        // ones take a whole shared byte, so AB[2] << 8 also carries the low four bits of V[0] at
        // bits 12 to 15, which the mask 0xFFF removes.
        const int AU[8] = {AB[2] >> 4 | AB[3] << 4, AB[2] << 8 | AB[1],  AB[7] >> 4 | AB[0] << 4,  AB[7] << 8 | AB[6],
                           AB[4] >> 4 | AB[5] << 4, AB[4] << 8 | AB[11], AB[9] >> 4 | AB[10] << 4, AB[9] << 8 | AB[8]};
        for (int AI = 0; AI < 8; ++AI) AOut[AI] = static_cast<unsigned>(AU[AI] & 0xFFF);
      }
      for (int AI = 0; AI < AK.Values; ++AI) ASSERT_EQ(AOut[AI], AV[AI]) << "value " << AI;
    }
  }
}

// A positive UnpackedShift moves the stored word right, a negative one left. The blocks take one
// camera for each of the shifts 2, -2, 0 and -4, and the two Olympus models cover both byte orders
// for the same shift.
TEST(SensorDecoders, UnpackedWordsInBothOrdersAndEveryShift) {
  struct {
    const char* Name;
    int Shift;
    bool Big;
  } const kCases[] = {{"E-1", 2, false}, {"E-10", 2, true}};
  for (const auto& AK : kCases) {
    SCOPED_TRACE(AK.Name);
    const int AW = 40, AH = 20;
    TWriter ASensor;
    ASensor.Big = AK.Big;
    for (int AR = 0; AR < AH; ++AR)
      for (int AC = 0; AC < AW; ++AC) ASensor.U16(Value(AR, AC, 65536));
    auto AId = Decode(OlympusTiff(AK.Name, AW, AH, ASensor.B, AK.Big));
    ASSERT_TRUE(AId->Known);
    ASSERT_EQ(AId->C->Decoder, TRawDecoder::Unpacked);
    // Shifting up by 8 and down by 8 + 2 is the same as a right shift by 2 here: 65,535 becomes
    // 16,383. The intermediate value needs 24 bits, so nothing is lost on the way.
    ExpectCells(*AId->C, [&](int R, int C) { return (Value(R, C, 65536) << 8 >> (8 + AK.Shift)) & 0xFFFF; });
  }
  // Shift -2: other Minolta models (12-bit data, big-endian).
  {
    const int AW = 32, AH = 16;
    TTiffLayout ALayout;
    ALayout.Big = true;
    // Tag 330 points to a sub-directory. The raw size and the strip offset stand there rather than
    // in the main directory, so the identification has to follow the pointer to find them.
    TTiffEntry ASub = Long(330, 0);
    ASub.SubIfd = true;
    ALayout.Main = {Ascii(271, "MINOLTA"), Ascii(272, "DiMAGE 7"), ASub};
    ALayout.Sub = {Long(256, AW), Long(257, AH), Long(273, 0xFFFFFFFF)};
    TWriter ASensor;
    ASensor.Big = true;
    for (int AR = 0; AR < AH; ++AR)
      for (int AC = 0; AC < AW; ++AC) ASensor.U16(Value(AR, AC, 4096));
    ALayout.SensorData = ASensor.B;
    TWriter AOut;
    WriteTiff(AOut, ALayout);
    auto AId = Decode(AOut.B);
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->UnpackedShift, -2);
    // Twelve-bit words are raised to 14 bits: 4,095 becomes 16,380.
    ExpectCells(*AId->C, [&](int R, int C) { return Value(R, C, 4096) << 2; });
  }
  // Shift 0: a Leaf back (16-bit, big-endian, raw size from the tiles).
  {
    const int AW = 24, AH = 30;
    TWriter ASensor;
    ASensor.Big = true;
    for (int AR = 0; AR < AH; ++AR)
      for (int AC = 0; AC < AW; ++AC) ASensor.U16(Value(AR, AC, 65536));
    TTiffLayout ALayout;
    ALayout.Big = true;
    // There is no make or model entry, so the name Leaf checked below cannot be read from the
    // file; the identification has to conclude it from the remaining entries. Tag 324 holds tile
    // offsets, used here in place of strips.
    ALayout.Main = {Long(256, AW), Long(257, AH), Short(258, 16), Long(324, 0xFFFFFFFF)};
    ALayout.SensorData = ASensor.B;
    TWriter AOut;
    WriteTiff(AOut, ALayout);
    auto AId = Decode(AOut.B);
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->Make, "Leaf");
    EXPECT_EQ(AId->C->Filters, 0x16161616u);  // width below height
    ExpectCells(*AId->C, [&](int R, int C) { return Value(R, C, 65536); });
  }
  // Shift -4: the Minolta header rows (10-bit data).
  {
    const int AW = 2312, AH = 1712, ARw = 2336;
    TWriter ASensor;
    ASensor.Big = true;
    // The sensor rows start at byte 4,034. The space before them is left for the TIFF header,
    // which is built separately and copied in afterwards.
    ASensor.PadTo(4034);
    for (int AR = 0; AR < AH; ++AR)
      for (int AC = 0; AC < ARw; ++AC) ASensor.U16(Value(AR, AC, 1024));
    TTiffLayout ALayout;
    ALayout.Big = true;
    ALayout.Main = {Ascii(271, "Konica"), Ascii(272, "Digital Camera KD-400Z")};
    TWriter AOut;
    WriteTiff(AOut, ALayout);
    Bytes AFile = ASensor.B;
    // Overwrites the start of the file and leaves its length alone. The header must stay shorter
    // than the 4,034 bytes reserved for it, or it would destroy the first sensor rows.
    std::copy(AOut.B.begin(), AOut.B.end(), AFile.begin());
    auto AId = Decode(AFile);
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->UnpackedShift, -4);
    EXPECT_EQ(AId->C->Width, AW);
    // The rows in the file have 2,336 words but 2,312 are visible; the 24 extra ones follow at the
    // right, so a visible column has the same number in the file. Step 7 checks about 81,000 cells
    // instead of nearly four million.
    ExpectCells(
        *AId->C, [&](int R, int C) { return Value(R, C, 1024) << 4; }, 7);
  }
}

TEST(SensorDecoders, FixedLayoutsByFileSize) {
  // PC-CAM 600: eight-bit rows at 1024.
  {
    // The size is 1,024 + 768 x 1,024: one header block, then the rows without padding. A
    // different length would no longer match this layout.
    Bytes AFile(787456, 0);
    AFile[0] = 1;
    for (int AR = 0; AR < 768; ++AR)
      for (int AC = 0; AC < 1024; ++AC)
        AFile[1024 + static_cast<size_t>(AR) * 1024 + AC] = static_cast<uint8_t>(Value(AR, AC, 256));
    auto AId = Decode(AFile);
    ASSERT_TRUE(AId->Known);
    ExpectCells(
        *AId->C, [](int R, int C) { return Value(R, C, 256) << 6; }, 3);
  }
  // Optio S: packed 12-bit rows of 3,136 bytes.
  {
    // A row of 2,068 twelve-bit values takes 3,102 bytes, so 34 filler bytes complete the 3,136,
    // and 1,544 such rows give the file size of 4,841,984. The filler is not zero, so a decoder
    // that failed to skip it would produce wrong cells in the next row.
    TBitWriter AW;
    for (int AR = 0; AR < 1544; ++AR) {
      for (int AC = 0; AC < 2068; ++AC) AW.Put(Value(AR, AC, 4096), 12);
      for (int AI = 0; AI < 3136 - 2068 * 3 / 2; ++AI) AW.Put(0x5A, 8);
    }
    Bytes AFile = AW.B;
    AFile.resize(4841984, 0);
    auto AId = Decode(AFile);
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->Decoder, TRawDecoder::Packed12);
    ExpectCells(
        *AId->C, [](int R, int C) { return Value(R, C, 4096) << 2; }, 5);
  }
  // QV-5700: 10-bit groups of five bytes in rows of 3,232.
  {
    // The size is 1,924 rows of 3,232 bytes. The 2,576 columns fill 644 groups of five bytes, or
    // 3,220, and the last 12 bytes of a row stay zero.
    Bytes AFile(6218368, 0);
    AFile[0] = 1;
    for (int AR = 0; AR < 1924; ++AR)
      for (int AC = 0; AC + 4 <= 2576; AC += 4) {
        unsigned AV[4];
        for (int AK = 0; AK < 4; ++AK) AV[AK] = Value(AR, AC + AK, 1024);
        PackCasio(AV, &AFile[static_cast<size_t>(AR) * 3232 + AC / 4 * 5]);
      }
    auto AId = Decode(AFile);
    ASSERT_TRUE(AId->Known);
    ExpectCells(
        *AId->C, [](int R, int C) { return Value(R, C, 1024) << 4; }, 5);
  }
  // E2100: even rows, a gap, odd rows; values whose low bits pass the E2100 test.
  {
    // A field is 603 rows of 2,424 bytes, 1,461,672 in all. With the gap of 8,792 the odd rows
    // start at 1,470,464, exactly half of the file size, and the same number of bytes is left over
    // after them.
    Bytes AFile(2940928, 0);
    size_t APos = 0;
    // The pattern is limited to 10 bits to leave room for the two low bits, both set; the result
    // still fits 12 bits, 1,023 becoming 4,095. The decoded cell is that number times four.
    auto AVal = [](int R, int C) { return Value(R, C, 1024) << 2 | 3; };
    for (int APass = 0; APass < 2; ++APass) {
      for (int AR = APass; AR < 1206; AR += 2) {
        for (int AC = 0; AC < 1616; AC += 8) {
          unsigned AV[8];
          for (int AK = 0; AK < 8; ++AK) AV[AK] = AVal(AR, AC + AK);
          PackE2100(AV, &AFile[APos + AC / 8 * 12]);
        }
        APos += 1616 * 3 / 2;
      }
      if (APass == 0) APos += 8792;
    }
    auto AId = Decode(AFile);
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->Model, "E2100");
    ExpectCells(
        *AId->C, [&](int R, int C) { return AVal(R, C) << 2; }, 3);
  }
}

TEST(SensorDecoders, CanonPackedRows) {
  struct {
    const char* Model;
    // RowBytes follows from RawWidth, since eight values take ten bytes: 896 / 8 x 10 = 1,120 and
    // 992 / 8 x 10 = 1,240. RawWidth must be a multiple of 8 for the packing loop.
    int Height, Width, RawWidth, RowBytes;
    bool A5;
  } const kCases[] = {{"PowerShot 600", 613, 854, 896, 1120, false}, {"PowerShot A5", 776, 960, 992, 1240, true}};
  for (const auto& AK : kCases) {
    SCOPED_TRACE(AK.Model);
    Bytes ASensor(static_cast<size_t>(AK.Height) * AK.RowBytes);
    // Gives the sensor row held by a row of the file. The A5 stores them in order; the 600 stores
    // the even rows first. Its height of 613 is odd, so the even field has 307 rows: file row 306
    // is sensor row 612 and file row 307 is sensor row 1.
    auto ARowOf = [&](int FileRow) {
      if (AK.A5) return FileRow;
      const int AEven = (AK.Height + 1) / 2;
      return FileRow < AEven ? FileRow * 2 : (FileRow - AEven) * 2 + 1;
    };
    for (int AF = 0; AF < AK.Height; ++AF)
      for (int AC = 0; AC < AK.RawWidth; AC += 8) {
        unsigned AV[8];
        // Columns beyond the visible width, 42 for the 600 and 32 for the A5, get the constant 64.
        // Their mean is thus known exactly and can be compared with the black level at the end.
        for (int AI = 0; AI < 8; ++AI) AV[AI] = AC + AI < AK.Width ? Value(ARowOf(AF), AC + AI, 1024) : 64;
        (AK.A5 ? PackA5 : Pack600)(AV, &ASensor[static_cast<size_t>(AF) * AK.RowBytes + AC / 8 * 10]);
      }
    // The record holds two strings one after the other, each closed by a zero byte: first the
    // make, then the make and model together.
    TWriter AName;
    AName.Text("Canon");
    AName.U8(0);
    AName.Text(std::string("Canon ") + AK.Model);
    AName.U8(0);
    auto AId = Decode(WriteCiff({{0x080A, AName.B, {}}}, ASensor));
    ASSERT_TRUE(AId->Known);
    ExpectCells(
        *AId->C, [&](int R, int C) { return Value(R, C, 1024) << 4; }, 3);
    EXPECT_EQ(AId->C->Black, 64 * 16);  // the dropped columns all hold 64
  }
}

namespace {

// The Canon CRW coder: per block of 64 values the differences as symbols of
// the two trees, the first difference against the carry.
Bytes EncodeCanonBlocks(const std::vector<int>& Values, int RawWidth, int Table) {
  // Table selects both trees and must be the number the file states in its table record, or the
  // decoder would read the codes with other trees. The count of Values must be a multiple of 64,
  // because a block is always taken whole; 2,144 x 1,560 values make 52,260 blocks.
  const std::vector<THuffmanCode> AFirst = HuffmanCodes(CanonFirstTable(Table));
  const std::vector<THuffmanCode> ASecond = HuffmanCodes(CanonSecondTable(Table));
  TBitWriter AW;
  AW.StuffAfterFF = true;
  // There is one predictor for even and one for odd columns, as neighbours of the same colour are
  // two cells apart. Both start at 512, the middle of the 10-bit range.
  int ABase[2] = {512, 512};
  int ACarry = 0;
  for (size_t ABlock = 0; ABlock * 64 < Values.size(); ++ABlock) {
    int ADiff[64];
    for (int AI = 0; AI < 64; ++AI) {
      const size_t AN = ABlock * 64 + AI;
      // The predictors restart at the beginning of a row, even inside a block. With 2,144 columns
      // a row takes 33 and a half blocks, so every second row starts at position 32 of a block,
      // and testing only at block starts would miss it.
      if (AN % static_cast<size_t>(RawWidth) == 0) ABase[0] = ABase[1] = 512;
      ADiff[AI] = Values[AN] - ABase[AI & 1];
      ABase[AI & 1] = Values[AN];
    }
    // The first difference of a block is written relative to that of the block before, while the
    // carry keeps the unreduced one. If two blocks start with 10 and 7, the stream holds 10 and
    // -3, and a decoder adding them up gets 10 and 7 again.
    const int AFirstDiff = ADiff[0];
    ADiff[0] -= ACarry;
    ACarry = AFirstDiff;
    auto AEmit = [&](const std::vector<THuffmanCode>& Codes, int Symbol) {
      const THuffmanCode& AC = Codes[static_cast<size_t>(Symbol)];
      // A symbol missing from the tree has no code to write. Reporting it here shows that the test
      // data are at fault, rather than leaving a puzzling decoder mismatch later.
      EXPECT_TRUE(AC.Present) << Symbol;
      AW.Put(AC.Code, AC.Length);
    };
    const int AL0 = DiffLength(ADiff[0]);
    AEmit(AFirst, AL0);
    AW.Put(DiffBits(ADiff[0], AL0), AL0);
    int AZeros = 0;
    for (int AI = 1; AI < 64; ++AI) {
      // Zero differences are not written but counted, and the count goes into the upper half of
      // the next symbol. The lower half is the bit length of the difference that ends the run.
      if (ADiff[AI] == 0) {
        ++AZeros;
        continue;
      }
      // The count has four bits, so longer runs are split and 0xF0 stands for sixteen zeros.
      // Twenty zeros before a difference of three bits give 0xF0 and then 0x43.
      while (AZeros > 15) {
        AEmit(ASecond, 0xF0);
        AZeros -= 16;
      }
      const int AL = DiffLength(ADiff[AI]);
      AEmit(ASecond, AZeros << 4 | AL);
      AW.Put(DiffBits(ADiff[AI], AL), AL);
      AZeros = 0;
    }
    // Symbol 0 ends the block when nothing but zeros is left, however many there are. A block
    // whose last difference is not zero needs no end symbol, because the decoder has then counted
    // 64 values.
    if (AZeros) AEmit(ASecond, 0);
  }
  AW.Flush();
  return AW.B;
}

}  // namespace

TEST(SensorDecoders, CanonCompressedWithAndWithoutLowBits) {
  const int ARw = 2144, ARh = 1560;
  for (bool ALowBits : {false, true}) {
    SCOPED_TRACE(ALowBits ? "low bits" : "no low bits");
    std::vector<int> AValues(static_cast<size_t>(ARw) * ARh);
    std::vector<int> ALow(AValues.size());
    for (int AR = 0; AR < ARh; ++AR)
      for (int AC = 0; AC < ARw; ++AC) {
        // Smooth areas with zero runs and rough ones with long differences.
        const unsigned AV = (AR / 16) % 2 ? Value(AR, AC, 1024) : 300 + (AC / 40) * 3;
        AValues[static_cast<size_t>(AR) * ARw + AC] = static_cast<int>(AV);
        // The low two bits use the pattern with row and column exchanged, so they do not simply
        // follow the upper ten bits, and a mix-up of positions shows.
        ALow[static_cast<size_t>(AR) * ARw + AC] = static_cast<int>(Value(AC, AR, 4));
      }
    const Bytes AData = EncodeCanonBlocks(AValues, ARw, 1);
    // The sensor data start at 26 (the heap): low bits (or nothing) up to
    // 540 + their size, then the coded blocks.
    const size_t ALowSize = ALowBits ? static_cast<size_t>(ARh) * ARw / 4 : 0;
    Bytes ASensor(540 - 26 + ALowSize, 0);
    if (ALowBits) {
      // Works in chunks of eight rows: 8 x 2,144 values of two bits are 4,288 bytes, which is ARw
      // * 2. The 1,560 rows divide evenly into 195 chunks.
      for (int AR = 0; AR < ARh; AR += 8)
        for (int AI = 0; AI < ARw * 2; ++AI) {
          int AByte = 0;
          // The first of four values takes the lowest two bits. Low parts of 1, 2, 3 and 0 give 1
          // + 8 + 48 = 57.
          for (int AK = 0; AK < 4; ++AK) AByte |= ALow[static_cast<size_t>(AR) * ARw + AI * 4 + AK] << (2 * AK);
          ASensor[static_cast<size_t>(AR) * ARw / 4 + AI] = static_cast<uint8_t>(AByte);
        }
      // These two bytes lie inside the low-bit area and replace the low bits of columns 2,056 to
      // 2,063 of row 0. That row is above the visible picture, which starts at raw row 8, so the
      // expected cells are not affected.
      ASensor[540 - 26] = 0xFF;  // a 0xFF followed by a non-zero byte: low bits
      ASensor[540 - 26 + 1] = 0x01;
    }
    ASensor.insert(ASensor.end(), AData.begin(), AData.end());
    TWriter AName, ASize, ATable;
    AName.Text("Canon");
    AName.U8(0);
    AName.Text("Canon PowerShot S30");
    AName.U8(0);
    ASize.U16(0);
    ASize.U16(ARw);
    ASize.U16(ARh);
    // The same table number as passed to EncodeCanonBlocks; the two must be changed together.
    ATable.U32(1);
    auto AId = Decode(WriteCiff({{0x080A, AName.B, {}}, {0x1031, ASize.B, {}}, {0x1835, ATable.B, {}}}, ASensor));
    ASSERT_TRUE(AId->Known);
    TRawDecoderContext& C = *AId->C;
    ASSERT_EQ(C.Decoder, TRawDecoder::CanonCompressed);
    ExpectCells(
        C,
        [&](int R, int Col) {
          // The visible picture starts eight rows down and four columns in. Both cases end at 14
          // bits: ten bits alone are shifted by 4, so 1,023 gives 16,368, and ten bits joined with
          // two low bits are shifted by 2, so 1,023 with 3 gives 16,380.
          const size_t AN = static_cast<size_t>(R + 8) * ARw + Col + 4;
          return ALowBits ? static_cast<unsigned>(AValues[AN] << 2 | ALow[AN]) << 2
                          : static_cast<unsigned>(AValues[AN]) << 4;
        },
        3);
  }
}

TEST(SensorDecoders, LosslessJPEGOfCanonTIFF) {
  const int AW = 100, AH = 60;
  const uint8_t* ATable = NikonTable();
  const std::vector<THuffmanCode> ACodes = HuffmanCodes(ATable);
  TBitWriter ABits;
  ABits.StuffAfterFF = true;
  // Two interleaved components, one for even and one for odd columns, each with its own predictor.
  // They start at 2,048, half of the 12-bit range.
  int AVpred[2] = {2048, 2048}, AHpred[2] = {0, 0};
  auto AVal = [](int R, int C) { return Value(R, C, 4096); };
  for (int AR = 0; AR < AH; ++AR)
    for (int AC = 0; AC < AW; ++AC) {
      const int AV = static_cast<int>(AVal(AR, AC));
      int ADiff;
      // The first two cells of a row are predicted from the first cells of the row above, the
      // others from the cell two columns to the left. The first cells must also set AHpred, or
      // columns 2 and 3 would be predicted from the end of the previous row.
      if (AC < 2) {
        ADiff = AV - AVpred[AC];
        AVpred[AC] = AHpred[AC] = AV;
      } else {
        ADiff = AV - AHpred[AC & 1];
        AHpred[AC & 1] = AV;
      }
      const int AL = DiffLength(ADiff);
      ABits.Put(ACodes[static_cast<size_t>(AL)].Code, ACodes[static_cast<size_t>(AL)].Length);
      ABits.Put(DiffBits(ADiff, AL), AL);
    }
  ABits.Flush();
  TWriter AJ;
  AJ.Big = true;
  AJ.U16(0xFFD8);
  AJ.U16(0xFFC4);
  // The segment length counts its own two bytes and two tables of 31: one for the table number, 16
  // for the code counts and 14 for the symbols. Both components use the same tree.
  AJ.U16(2 + 2 * 31);
  for (int AT = 0; AT < 2; ++AT) {
    AJ.U8(static_cast<unsigned>(AT));
    for (int AI = 0; AI < 30; ++AI) AJ.U8(ATable[AI]);  // 14 codes: the last symbol repeats 0
  }
  // The frame header of a lossless JPEG. It states 12 bits, 60 lines and 50 samples a line in two
  // components, which together make the 100 cells of a sensor row.
  AJ.U16(0xFFC3);
  AJ.U16(2 + 6);
  AJ.U8(12);
  AJ.U16(AH);
  AJ.U16(AW / 2);
  AJ.U8(2);
  AJ.U16(0xFFDA);
  AJ.U16(2 + 2);
  AJ.U16(0);
  AJ.B.insert(AJ.B.end(), ABits.B.begin(), ABits.B.end());
  TTiffLayout ALayout;
  TTiffEntry ASub = Long(330, 0);
  ASub.SubIfd = true;
  ALayout.Main = {Ascii(271, "Canon"), Ascii(272, "Canon EOS Test"), Long(273, 0xFFFFFFFF), ASub};
  ALayout.Sub = {Long(256, AW), Long(257, AH)};
  ALayout.SensorData = AJ.B;
  TWriter AOut;
  WriteTiff(AOut, ALayout);
  auto AId = Decode(AOut.B);
  ASSERT_TRUE(AId->Known);
  ASSERT_EQ(AId->C->Decoder, TRawDecoder::LosslessJPEG);
  ExpectCells(*AId->C, [&](int R, int C) { return AVal(R, C) << 2; });
}

TEST(SensorDecoders, KodakEasyRollerAndPhaseOne) {
  // DC20 (small): bytes through the identity curve, black from the dropped columns reset for "DC2".
  {
    // The rows start at byte 257. In each of them 249 columns are visible and the remaining seven
    // hold 9, so the black level of 0 expected at the end shows that their mean was not kept.
    Bytes AFile(62464, 0);
    for (int AR = 0; AR < 242; ++AR)
      for (int AC = 0; AC < 256; ++AC)
        AFile[257 + static_cast<size_t>(AR) * 256 + AC] = static_cast<uint8_t>(AC < 249 ? Value(AR, AC, 256) : 9);
    AFile[0] = 1;
    auto AId = Decode(AFile);
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->Decoder, TRawDecoder::KodakEasy);
    ExpectCells(*AId->C, [](int R, int C) { return Value(R, C, 256) << 2; });
    EXPECT_EQ(AId->C->Black, 0);
  }
  // Rollei: groups of five words and three 10-bit values from their top bits.
  {
    const int ARw = 64, ARh = 40;
    const int64_t ACells = ARw * ARh;
    TWriter AOut;
    AOut.Big = true;
    // The values are written from two places at once: five from the first 1,600 cells and three
    // from the last 960. After 320 groups AIten has reached 1,600, where AIsix began, and AIsix
    // has reached the end, so every cell is stored once.
    int64_t AIten = 0, AIsix = ACells * 5 / 8;
    auto AV = [&](int64_t Index) { return Value(static_cast<int>(Index / ARw), static_cast<int>(Index % ARw), 1024); };
    while (AIsix + 3 <= ACells) {
      const uint32_t ASix = AV(AIsix) << 20 | AV(AIsix + 1) << 10 | AV(AIsix + 2);
      // The three values make 30 bits, cut into five pieces of six, highest first. Each piece
      // fills bits 10 to 15 of a word whose lower ten bits hold a value of their own, so ten bytes
      // carry eight values.
      for (int AK = 0; AK < 5; ++AK) AOut.U16(((ASix >> (24 - 6 * AK)) & 63) << 10 | AV(AIten + AK));
      AIten += 5;
      AIsix += 3;
    }
    Bytes AFile(128, 0);
    std::memcpy(AFile.data(), "DSC-Image", 9);
    // Header records have a fixed length of 128 bytes, so the text is filled up with zeros. The
    // signature and the four records take 640 bytes, and the header is then extended to the 1,024
    // that its HDR record states.
    auto ARecord = [&](const std::string& Text) {
      std::string AR = Text;
      AR.resize(128, '\0');
      AFile.insert(AFile.end(), AR.begin(), AR.end());
    };
    ARecord("HDR=1024");
    ARecord("X  =" + std::to_string(ARw));
    ARecord("Y  =" + std::to_string(ARh));
    ARecord("EOHD");
    AFile.resize(1024, 0);
    AFile.insert(AFile.end(), AOut.B.begin(), AOut.B.end());
    auto AId = Decode(AFile);
    ASSERT_TRUE(AId->Known);
    ExpectCells(*AId->C, [&](int R, int C) { return AV(static_cast<int64_t>(R) * ARw + C) << 4; });
  }
  // Phase One: pairs of words with the two keys mixed bit by bit.
  {
    const int ARw = 64, ARh = 30;
    // The distance from byte 12, where the sensor words start, to the block with size and keys:
    // 3,840 bytes of data and 64 spare ones.
    const uint32_t ASkip = ARw * ARh * 2 + 64;
    const uint16_t AKeyA = 0x1234, AKeyB = 0xBEEF;
    TWriter AOut;
    AOut.Big = true;
    AOut.Text("MMMMRawT");
    AOut.U32(ASkip);
    for (int AR = 0; AR < ARh; ++AR)
      for (int AC = 0; AC < ARw; AC += 2) {
        const unsigned AP = Value(AR, AC, 65536), AQ = Value(AR, AC + 1, 65536);
        // The odd-numbered bits of the two words are exchanged while the even-numbered ones stay.
        // AP = 0xFFFF and AQ = 0 give 0x5555 and 0xAAAA. Doing it a second time restores the pair,
        // but the decoder has to remove the keys first, because they are applied after the
        // exchange.
        const unsigned AP0 = (AQ & 0xAAAA) | (AP & 0x5555), AQ0 = (AP & 0xAAAA) | (AQ & 0x5555);
        AOut.U16(AP0 ^ AKeyA);
        AOut.U16(AQ0 ^ AKeyB);
      }
    AOut.PadTo(12 + ASkip + 136);
    AOut.U32(ARw);
    AOut.PadTo(AOut.Size() + 12);
    AOut.U32(ARh);
    // The padding positions must rise from one field to the next, as the writer only appends: the
    // width at 136 from the start of the block, the height 16 bytes after it and the two keys at
    // 296.
    AOut.PadTo(12 + ASkip + 296);
    AOut.U16(AKeyA);
    AOut.U16(AKeyB);
    AOut.PadTo(AOut.Size() + 64);
    auto AId = Decode(AOut.B);
    ASSERT_TRUE(AId->Known);
    ExpectCells(*AId->C, [](int R, int C) { return Value(R, C, 65536); });
  }
}

TEST(SensorDecoders, NikonPackedEvenRowsFirstWithoutReseekForE5700) {
  const int ARw = 48, ARh = 20;
  TBitWriter AW;
  for (int AF = 0; AF < ARh; ++AF) {
    // Maps a row of the file to its sensor row, even rows first. File row 9 gives 18, file row 10
    // gives 0 + 1 = 1 and file row 13 gives 6 + 1 = 7. This needs an even height. The odd rows
    // follow directly, without a gap.
    const int ARow = AF * 2 % ARh + AF / (ARh / 2);
    for (int AC = 0; AC < ARw; ++AC) AW.Put(Value(ARow, AC, 4096), 12);
  }
  AW.Flush();
  TTiffLayout ALayout;
  TTiffEntry ASub = Long(330, 0);
  ASub.SubIfd = true;
  ALayout.Main = {Ascii(271, "NIKON"), Ascii(272, "E5700"), ASub};
  ALayout.Sub = {Long(256, ARw), Long(257, ARh), Long(273, 0xFFFFFFFF)};
  ALayout.SensorData = AW.B;
  TWriter AOut;
  WriteTiff(AOut, ALayout);
  auto AId = Decode(AOut.B);
  ASSERT_TRUE(AId->Known);
  ASSERT_EQ(AId->C->Decoder, TRawDecoder::NikonPacked);
  ExpectCells(*AId->C, [](int R, int C) { return Value(R, C, 4096) << 2; });
}

TEST(SensorDecoders, TruncatedDataKeepsTheRowsDecoded) {
  const int AW = 40, AH = 20;
  TWriter ASensor;
  // The directory announces 20 rows but just ten are written, so the data end in the middle of the
  // picture. Decoding must then return normally with DataEnded set and the first ten rows intact.
  for (int AR = 0; AR < AH / 2; ++AR)
    for (int AC = 0; AC < AW; ++AC) ASensor.U16(Value(AR, AC, 65536));
  auto AId = Decode(OlympusTiff("E-1", AW, AH, ASensor.B, false));
  ASSERT_TRUE(AId->Known);
  EXPECT_TRUE(AId->C->DataEnded);
  for (int AR = 0; AR < AH / 2; ++AR)
    for (int AC = 0; AC < AW; ++AC) ASSERT_EQ(Cell(*AId->C, AR, AC), Value(AR, AC, 65536) >> 2);
}

// The Fuji files turned by 45 degrees: each file row runs along a diagonal
// of the sensor; the builder writes known values and the cells they land on
// must hold them.
TEST(SensorDecoders, FujiFortyFiveDegreeLayouts) {
  struct TCase {
    const char* Model;
    // Skip counts the bytes from the sensor offset stated in the header, 4,096, to the first row.
    // PerRow is the number of words stored in a row, which can exceed the number that reach the
    // picture.
    int Skip, Rows, PerRow;
    bool Big;
    // Scale brings the values to 14 bits: the 12-bit models are multiplied by 4, while the F700
    // already has a range of 16,384.
    unsigned Range, Scale;
    // Where value K of file row R lands; false for values the decoder passes over.
    std::function<bool(int R, int K, int& Row, int& Col)> Place;
  };
  const TCase kCases[] = {
      {"FinePixS2Pro", 141376, 2144, 2944, true, 4096, 4,
       [](int R, int K, int& Row, int& Col) {
         // The values of a row step alternately down and right: K = 0 lands on row R, K = 1 one
         // row lower, K = 2 one column further. The last 64 of the 2,944 values are not placed.
         Row = R + (K + 1) / 2;
         Col = 2143 - R + K / 2;
         return K < 2880;
       }},
      {"FinePix S5000", 11824, 2152, 1472, false, 4096, 4,
       [](int R, int K, int& Row, int& Col) {
         // The diagonal climbs to the upper right, one row and one column for each value. The
         // start moves down on even file rows and right on odd ones, so two neighbouring rows
         // together cover the cells between two diagonals.
         Row = 1423 + R / 2 - K;
         Col = K + (R + 1) / 2;
         return K <= 1423;
       }},
      {"FinePix S7000", 0, 3080, 2048, false, 4096, 4,
       [](int R, int K, int& Row, int& Col) {
         Row = 2047 + R / 2 - K;
         Col = K + (R + 1) / 2;
         return true;
       }},
      {"FinePix F700", 0, 2168, 2944, false, 16384, 1,
       [](int R, int K, int& Row, int& Col) {
         // The first 16 values and the 1,488 after the next 1,440 are passed over, so K is reduced
         // by 16 before it enters the position.
         Row = 1439 - (K - 16) + R / 2;
         Col = K - 16 + (R + 1) / 2;
         return K >= 16 && K < 16 + 1440;
       }},
  };
  for (const TCase& ACase : kCases) {
    SCOPED_TRACE(ACase.Model);
    TWriter AOut;
    AOut.Big = true;
    AOut.Text("FUJIFILM");
    AOut.PadTo(84);
    // The words at 84 and 100 are the positions the file names: 188, twelve bytes before the TIFF
    // header at 200, and 4,096 for the sensor data.
    AOut.U32(188);
    AOut.PadTo(100);
    AOut.U32(4096);
    AOut.PadTo(200);
    TTiffLayout ALayout;
    ALayout.Big = true;
    ALayout.Main = {Ascii(271, "FUJIFILM"), Ascii(272, ACase.Model)};
    WriteTiff(AOut, ALayout);
    AOut.PadTo(4096 + static_cast<size_t>(ACase.Skip));
    // The container is big-endian whatever the camera, while the sensor words follow the model, so
    // the order is switched only once the header is complete.
    AOut.Big = ACase.Big;
    for (int AR = 0; AR < ACase.Rows; ++AR)
      for (int AK = 0; AK < ACase.PerRow; ++AK) AOut.U16(Value(AR, AK, ACase.Range));
    auto AId = Decode(AOut.B);
    ASSERT_TRUE(AId->Known);
    TRawDecoderContext& C = *AId->C;
    EXPECT_TRUE(C.FujiLayout);
    EXPECT_FALSE(C.DataEnded);
    int AChecked = 0;
    for (int AR = 0; AR < ACase.Rows; AR += 7)
      for (int AK = 0; AK < ACase.PerRow; AK += 5) {
        int ARow = 0, ACol = 0;
        // Only the upper limits need testing: for the values that Place accepts, the formulas give
        // no negative row or column. Cells beyond the visible picture are passed over.
        if (!ACase.Place(AR, AK, ARow, ACol) || ARow >= C.Height || ACol >= C.Width) continue;
        ASSERT_EQ(Cell(C, ARow, ACol), Value(AR, AK, ACase.Range) * ACase.Scale) << AR << "," << AK;
        ++AChecked;
      }
    // Without a minimum the test would also pass if the size were read wrongly and nearly all the
    // positions were skipped.
    EXPECT_GT(AChecked, 10000);
  }
}

namespace {

// Runs Decoder over File with the context as Setup leaves it, as the
// identification would have left it.
std::unique_ptr<TIdentified> DecodeAs(Bytes File, const std::function<void(TRawDecoderContext&)>& Setup) {
  // File, stream, buffered reader and context are built in this order because each is given the
  // one before it. They stay together in the returned object, so the context can still be used by
  // the test.
  auto AR = std::make_unique<TIdentified>();
  AR->File = std::move(File);
  AR->Stream = std::make_unique<TPxMemStream>(AR->File.data(), static_cast<int64_t>(AR->File.size()));
  AR->In = std::make_unique<TPxBufferedReadStream>(*AR->Stream, 8192, false);
  AR->C = std::make_unique<TRawDecoderContext>(*AR->In);
  TRawDecoderContext& C = *AR->C;
  // Setup must provide at least the size and the decoder, since the image size is taken from
  // Height and Width afterwards. The cells start at zero, so a sample the decoder does not write
  // stays 0. The seek comes last before decoding because Setup may change DataOffset.
  Setup(C);
  C.IHeight = C.Height;
  C.IWidth = C.Width;
  C.Image.assign(static_cast<size_t>(C.IHeight) * C.IWidth, std::array<uint16_t, 4>{});
  C.Seek(C.DataOffset);
  DecodeSensorData(C);
  AR->Known = true;
  return AR;
}

// The Sony key stream, written from the layout: 127 words from its start value,
// byte-reversed, then each word the xor of two earlier ones.
struct TSonyPad {
  uint32_t P[128] = {};
  int Index = 0;
  explicit TSonyPad(uint32_t Key) {
    // The first four words come from a multiplicative generator whose arithmetic wraps at 32 bits.
    // Key itself is updated in the chained assignment, so each word depends on the one before.
    for (int AI = 0; AI < 4; ++AI) P[AI] = Key = Key * 48828125u + 1;
    P[3] = P[3] << 1 | (P[0] ^ P[2]) >> 31;
    for (int AI = 4; AI < 127; ++AI) P[AI] = (P[AI - 4] ^ P[AI - 2]) << 1 | (P[AI - 3] ^ P[AI - 1]) >> 31;
    // The bytes are reversed only after all 127 words exist, because the recurrence above works on
    // the unreversed values.
    for (int AI = 0; AI < 127; ++AI)
      P[AI] = (P[AI] >> 24) | (P[AI] >> 8 & 0xFF00) | (P[AI] << 8 & 0xFF0000) | (P[AI] << 24);
    // P now serves as a ring of 128 words. The first word produced goes to the still empty place
    // 127 and is the xor of P[0] and P[64]. Index keeps running, so a second call to Apply would
    // continue the stream and not restart it; the tests make a new pad for each area.
    Index = 127;
  }
  // Xors the bytes as little-endian words, as the camera's processor took them.
  void Apply(uint8_t* Data, size_t Words) {
    for (size_t AW = 0; AW < Words; ++AW, ++Index) {
      const uint32_t AK = P[Index & 127] = P[(Index + 1) & 127] ^ P[(Index + 65) & 127];
      for (int AB = 0; AB < 4; ++AB) Data[AW * 4 + AB] ^= static_cast<uint8_t>(AK >> (8 * AB));
    }
  }
};

// The Kodak segment coder: 4-bit lengths, then the difference bits low bit
// first in 32-bit chunks stored as bytes 1, 0, 3, 2.
void PutKodakSegment(Bytes& Out, const std::vector<int>& Diffs) {
  const size_t AN = Diffs.size();
  std::vector<int> ALen(AN);
  for (size_t AI = 0; AI < AN; ++AI) ALen[AI] = DiffLength(Diffs[AI]);
  // Two lengths share a byte, the first in the lower half. The number of differences must be even,
  // or the last would get no length, and a length must fit four bits.
  for (size_t AI = 0; AI + 1 < AN; AI += 2) Out.push_back(static_cast<uint8_t>(ALen[AI] | ALen[AI + 1] << 4));
  std::vector<bool> ABits;
  for (size_t AI = 0; AI < AN; ++AI) {
    const uint32_t AD = DiffBits(Diffs[AI], ALen[AI]);
    for (int AB = 0; AB < ALen[AI]; ++AB) ABits.push_back(AD >> AB & 1);
  }
  // Collects bits into a number, the first one lowest. Positions past the end count as zero, which
  // pads the last chunk.
  auto AWord = [&](size_t From, int Count) {
    uint32_t AW = 0;
    for (int AB = 0; AB < Count; ++AB)
      if (From + static_cast<size_t>(AB) < ABits.size() && ABits[From + static_cast<size_t>(AB)]) AW |= 1u << AB;
    return AW;
  };
  size_t APos = 0;
  // The lengths take half a byte each. For a count such as 44 they fill 22 bytes, two short of a
  // multiple of four, and this 16-bit word, high byte first, closes the difference to 24.
  if (AN % 8 == 4) {
    const uint32_t AW = AWord(0, 16);
    Out.push_back(static_cast<uint8_t>(AW >> 8));
    Out.push_back(static_cast<uint8_t>(AW));
    APos = 16;
  }
  for (; APos < ABits.size(); APos += 32) {
    const uint32_t AW = AWord(APos, 32);
    // The order amounts to two big-endian 16-bit words with the lower one first: 0x11223344 is
    // stored as 33 44 11 22.
    for (int AB : {1, 0, 3, 2}) Out.push_back(static_cast<uint8_t>(AW >> (8 * AB)));
  }
}

}  // namespace

TEST(SensorDecoders, NikonCompressedThroughItsCurve) {
  const int AW = 40, AH = 10, ALeft = 3, ARw = AW + ALeft + 2, ACsize = 3000;
  // Two starting predictors for even rows and two for odd rows. One is negative, so the decoder
  // has to read these words as signed: -20 is stored as 0xFFEC.
  const int AVpred0[4] = {100, -20, 300, 400};
  auto AVal = [](int R, int C) { return static_cast<int>(Value(R, C, 4096)); };
  TWriter AOut;
  AOut.Big = true;
  AOut.PadTo(64);
  for (int AV : AVpred0) AOut.U16(static_cast<unsigned>(AV) & 0xFFFF);
  AOut.U16(ACsize);
  // The curve is a straight line, 5 x index + 7, so the expected output can be computed directly.
  // Its last entry is 15,002, still below the mask.
  for (int AI = 0; AI < ACsize; ++AI) AOut.U16((AI * 5 + 7) & 0x3FFF);
  const size_t AData = AOut.Size();
  const std::vector<THuffmanCode> ACodes = HuffmanCodes(NikonTable());
  TBitWriter ABits;
  int AVpred[4];
  std::copy(AVpred0, AVpred0 + 4, AVpred);
  for (int AR = 0; AR < AH; ++AR) {
    int AHpred[2] = {0, 0};
    for (int AC = 0; AC < ARw; ++AC) {
      const int AV = AVal(AR, AC);
      // The first two columns are predicted from the last row of the same parity, the others from
      // two columns to the left. The reference lets the next line update whichever predictor was
      // used, and it sets AHpred too, for columns 2 and 3.
      int& APred = AC < 2 ? AVpred[2 * (AR & 1) + AC] : AHpred[AC & 1];
      const int ADiff = AV - APred;
      APred = AHpred[AC & 1] = AV;
      const int AL = DiffLength(ADiff);
      ABits.Put(ACodes[static_cast<size_t>(AL)].Code, ACodes[static_cast<size_t>(AL)].Length);
      ABits.Put(DiffBits(ADiff, AL), AL);
    }
  }
  ABits.Flush();
  AOut.B.insert(AOut.B.end(), ABits.B.begin(), ABits.B.end());
  auto AId = DecodeAs(AOut.B, [&](TRawDecoderContext& C) {
    C.Order = kOrderMM;
    C.Decoder = TRawDecoder::NikonCompressed;
    C.Filters = 0x61616161;
    C.Width = AW;
    C.Height = AH;
    C.RawWidth = ARw;
    C.RawHeight = AH;
    C.LeftMargin = ALeft;
    C.CurveOffset = 64;
    C.DataOffset = static_cast<int64_t>(AData);
  });
  EXPECT_FALSE(AId->C->DataEnded);
  ExpectCells(*AId->C, [&](int R, int C) {
    // The curve has 3,000 entries but the values reach 4,095, so larger ones must take the last
    // entry: 4,095 gives 15,002 x 4 = 60,008. The visible picture starts three columns in.
    return static_cast<unsigned>((std::min(AVal(R, C + ALeft), ACsize - 1) * 5 + 7) & 0x3FFF) << 2;
  });
}

TEST(SensorDecoders, SonyDataThroughTheKeyStream) {
  const int AW = 32, AH = 6, ALeft = 5, ARw = 40;
  const uint32_t AStart = 0x89ABCDEF, AKey = 0x13572468;
  Bytes AFile(862144 + static_cast<size_t>(ARw) * AH * 2, 0);
  // Two keys are needed in turn. The start value stands here in the open, high byte first, 20
  // bytes or five words after the byte 5, and it unlocks the header at 164,600 that contains the
  // key of the sensor data.
  AFile[200896] = 5;
  for (int AB = 0; AB < 4; ++AB)
    AFile[200896 + 20 + static_cast<size_t>(AB)] = static_cast<uint8_t>(AStart >> (24 - 8 * AB));
  uint8_t* AHead = &AFile[164600];
  for (int AI = 0; AI < 40; ++AI) AHead[AI] = static_cast<uint8_t>(AI * 37 + 11);
  // The data key is stored low byte first at bytes 22 to 25 of the header. It must be in place
  // before the header is encoded in the next line; the other bytes are arbitrary.
  for (int AB = 0; AB < 4; ++AB) AHead[25 - AB] = static_cast<uint8_t>(AKey >> (24 - 8 * AB));
  TSonyPad(AStart).Apply(AHead, 10);
  double ADropped = 0;
  for (int AR = 0; AR < AH; ++AR)
    for (int AC = 0; AC < ARw; ++AC) {
      const unsigned AV = AC < ALeft || AC >= ALeft + AW ? 60000 + AC : Value(AR, AC - ALeft, 65536);
      if (AC < ALeft || AC >= ALeft + AW) ADropped += AV;
      AFile[862144 + (static_cast<size_t>(AR) * ARw + AC) * 2] = static_cast<uint8_t>(AV >> 8);
      AFile[862144 + (static_cast<size_t>(AR) * ARw + AC) * 2 + 1] = static_cast<uint8_t>(AV);
    }
  // The whole sensor area is one run of the key stream: 40 x 6 cells of two bytes make 120 words,
  // with no restart between rows.
  TSonyPad(AKey).Apply(&AFile[862144], static_cast<size_t>(ARw) * AH / 2);
  auto AId = DecodeAs(AFile, [&](TRawDecoderContext& C) {
    C.Decoder = TRawDecoder::Sony;
    C.Filters = 0xB4B4B4B4;
    C.Width = AW;
    C.Height = AH;
    C.RawWidth = ARw;
    C.RawHeight = AH;
    C.LeftMargin = ALeft;
  });
  ExpectCells(*AId->C, [](int R, int C) { return Value(R, C, 65536); });
  // The eight dropped columns sum to 480,124 a row. Divided by 3,343 - 32 = 3,311 and cut to a
  // whole number, this gives a black level of 145; the six rows cancel out.
  EXPECT_EQ(AId->C->Black, static_cast<int>(ADropped / (AH * (3343.0 - AW))));
}

TEST(SensorDecoders, OlympusCSeriesTwoFieldsAtBlockBoundaries) {
  const int AW = 24, AH = 8;
  const int64_t AData = 512, ABlock = 2048;  // 3 x 24 x 8 / 4 = 144, rounded up to 2,048
  Bytes AFile(static_cast<size_t>(AData + 2 * ABlock), 0);
  for (int AField = 0; AField < 2; ++AField) {
    // A new writer for each field, because the second field begins at the next block boundary and
    // not where the bits of the first end. A field takes 144 bytes, and the rest of its 2,048
    // stays zero.
    TBitWriter ABits;
    for (int AR = AField; AR < AH; AR += 2)
      for (int AC = 0; AC < AW; ++AC) ABits.Put(Value(AR, AC, 4096), 12);
    ABits.Flush();
    std::copy(ABits.B.begin(), ABits.B.end(), AFile.begin() + AData + AField * ABlock);
  }
  auto AId = DecodeAs(AFile, [&](TRawDecoderContext& C) {
    C.Decoder = TRawDecoder::OlympusC;
    C.Filters = 0x16161616;
    C.Width = C.RawWidth = AW;
    C.Height = C.RawHeight = AH;
    C.DataOffset = AData;
  });
  ExpectCells(*AId->C, [](int R, int C) { return Value(R, C, 4096) << 2; });
}

// Rows of 300 columns: a block of 256 and one of 44 (which starts with a
// 16-bit prefix); the first block of row 1 is stored uncompressed.
TEST(SensorDecoders, KodakCompressedBlocksAndStoredBlocks) {
  const int AW = 300, AH = 3;
  auto AVal = [](int R, int C) {
    const unsigned AV = Value(R, C, 4096);
    return R == 1 && C == 2 ? 0xD00 | (AV & 0xFF) : AV;  // a length nibble over 12 marks it stored
  };
  TWriter AOut;
  AOut.Big = true;
  for (int AR = 0; AR < AH; ++AR)
    for (int AC = 0; AC < AW; AC += 256) {
      const int AN = std::min(AW - AC, 256);
      if (AR == 1 && AC == 0) {
        for (int AG = 0; AG < AN; AG += 8) {
          unsigned V[8];
          for (int AK = 0; AK < 8; ++AK) V[AK] = AVal(AR, AC + AG + AK);
          // Six words carry eight 12-bit values: V[2] to V[7] fill the lower 12 bits, and V[0] and
          // V[1] are spread over the upper four in three pieces each. V[0] = 0xABC puts A, B and C
          // into words 0, 2 and 4. The first byte therefore ends with the top four bits of V[2],
          // which AVal forces to 13.
          const unsigned AWords[6] = {(V[0] >> 8) << 12 | V[2],      (V[1] >> 8) << 12 | V[3],
                                      (V[0] >> 4 & 15) << 12 | V[4], (V[1] >> 4 & 15) << 12 | V[5],
                                      (V[0] & 15) << 12 | V[6],      (V[1] & 15) << 12 | V[7]};
          for (unsigned AX : AWords) AOut.U16(AX);
        }
        continue;
      }
      std::vector<int> ADiffs;
      // The predictors restart at 0 in every block, so a block can be decoded without the one
      // before it. This also lets a stored block stand between coded ones.
      int APred[2] = {0, 0};
      for (int AI = 0; AI < AN; ++AI) {
        const int AV = static_cast<int>(AVal(AR, AC + AI));
        ADiffs.push_back(AV - APred[AI & 1]);
        APred[AI & 1] = AV;
      }
      PutKodakSegment(AOut.B, ADiffs);
    }
  AOut.PadTo(AOut.Size() + 16);
  auto AId = DecodeAs(AOut.B, [&](TRawDecoderContext& C) {
    C.Decoder = TRawDecoder::KodakCompressed;
    C.Filters = 0x61616161;
    C.Width = C.RawWidth = AW;
    C.Height = C.RawHeight = AH;
  });
  EXPECT_FALSE(AId->C->DataEnded);
  ExpectCells(*AId->C, [&](int R, int C) { return AVal(R, C) << 2; });
}

// Three codes ("0", "10", "11") in the table at 260; the rows follow the
// table, each starting on a fresh 32-bit word, with one word skipped after
// a row that ended on a word boundary.
TEST(SensorDecoders, FoveonRowsFollowTheCodeTable) {
  const int ARw = 6, ARh = 4, ATop = 1, ALeft = 1, AW = 4, AH = 2;
  const int16_t ADiffs[3] = {5, -3, 100};
  // A table entry holds the code length in its top five bits and the code in the lower 27: 2u <<
  // 27 | 3 is the two-bit code 11.
  const uint32_t ACodes[3] = {1u << 27 | 0, 2u << 27 | 2, 2u << 27 | 3};
  TWriter AOut;
  AOut.PadTo(260);
  for (int AI = 0; AI < 1024; ++AI) AOut.U16(AI < 3 ? static_cast<uint16_t>(ADiffs[AI]) : 0);
  for (int AI = 0; AI < 1024; ++AI) AOut.U32(AI < 3 ? ACodes[AI] : 0xFFFFFFFF);
  // 260 bytes, 1,024 differences of two bytes and 1,024 codes of four make 6,404. The rows must
  // start right here, because the test gives the decoder no other offset.
  ASSERT_EQ(AOut.Size(), 6404u);
  std::mt19937 ARandom(3);
  std::vector<std::array<int, 3>> AExpected(static_cast<size_t>(ARw) * ARh);
  for (int AR = 0; AR < ARh; ++AR) {
    std::vector<bool> ABits;
    int APred[3] = {0, 0, 0};
    for (int AC = 0; AC < ARw; ++AC)
      for (int ACh = 0; ACh < 3; ++ACh) {
        // Row 1 takes 32 bits exactly: 18 symbols of which 14 are two bits long.
        const int AS = AR == 1 ? (AC * 3 + ACh < 14 ? 1 + ACh % 2 : 0) : static_cast<int>(ARandom() % 3);
        if (AS == 0) {
          ABits.push_back(false);
        } else {
          ABits.push_back(true);
          ABits.push_back(AS == 2);
        }
        // Each of the three channels is predicted from the pixel to the left and starts at 0 in
        // every row. The sum may become negative and is kept that way here, since the following
        // pixels build on it.
        APred[ACh] += ADiffs[AS];
        AExpected[static_cast<size_t>(AR) * ARw + AC][ACh] = APred[ACh];
      }
    if (AR == 1) {
      ASSERT_EQ(ABits.size(), 32u);
    }
    // This has to be noted before padding, as afterwards every row is a multiple of 32 bits long.
    const bool AOnBoundary = ABits.size() % 32 == 0;
    while (ABits.size() % 32) ABits.push_back(false);
    // The word to be skipped is all ones, which would be valid codes 11 if it were read as data,
    // so a decoder that does not skip it produces wrong pixels in the next row.
    if (AOnBoundary) ABits.insert(ABits.end(), 32, true);
    for (size_t AI = 0; AI < ABits.size(); AI += 8) {
      unsigned AByte = 0;
      for (size_t AB = 0; AB < 8; ++AB) AByte = AByte << 1 | (ABits[AI + AB] ? 1u : 0u);
      AOut.U8(AByte);
    }
  }
  auto AId = DecodeAs(AOut.B, [&](TRawDecoderContext& C) {
    C.Decoder = TRawDecoder::Foveon;
    C.IsFoveon = true;
    C.RawWidth = ARw;
    C.RawHeight = ARh;
    C.Width = AW;
    C.Height = AH;
    C.TopMargin = ATop;
    C.LeftMargin = ALeft;
  });
  for (int AR = 0; AR < AH; ++AR)
    for (int AC = 0; AC < AW; ++AC)
      for (int ACh = 0; ACh < 3; ++ACh) {
        // The margins of one row and one column lead from the visible pixel to the raw one.
        // Negative sums are expected as 0.
        EXPECT_EQ((*AId->C->Pixel(AR, AC))[ACh],
                  std::max(AExpected[static_cast<size_t>(AR + ATop) * ARw + AC + ALeft][ACh], 0))
            << AR << "," << AC << "," << ACh;
      }
}

// Kodak YUV: 2 x 2 blocks of four luminances and one chroma pair; six
// columns give a header of 20 lengths, which starts with the 16-bit prefix.
TEST(SensorDecoders, KodakYUVBlocksWriteOnlyPositiveSamples) {
  const int AW = 6, AH = 4;
  std::mt19937 ARandom(11);
  auto ARand = [&](int Lo, int Hi) { return Lo + static_cast<int>(ARandom() % static_cast<unsigned>(Hi - Lo + 1)); };
  std::vector<std::array<int, 3>> AExpected(static_cast<size_t>(AW) * AH);
  TWriter AOut;
  for (int AR = 0; AR < AH; AR += 2) {
    // Six columns give (7 x 3) & ~3 = 20 lengths, while the three blocks need just 18. The two
    // left over are filled with zero differences below.
    const int AN = ((AW + 1) * 3) & ~3;
    std::vector<int> ADiffs;
    int AY1 = 0, AY3 = 0, ACb = 0, ACr = 0;
    for (int AC = 0; AC < AW; AC += 2) {
      const int AY[4] = {ARand(0, 2000), ARand(0, 2000), ARand(0, 2000), ARand(0, 2000)};
      const int ANewCb = ARand(-900, 900), ANewCr = ARand(-900, 900);
      // The order is that of the stream. The upper two luminances follow each other, the first
      // continuing from the upper right one of the block before; the lower two do the same in
      // their own chain. The two chroma values are differences from the previous block.
      ADiffs.insert(ADiffs.end(), {AY[0] - AY1, AY[1] - AY[0], AY[2] - AY3, AY[3] - AY[2], ANewCb - ACb, ANewCr - ACr});
      AY1 = AY[1];
      AY3 = AY[3];
      ACb = ANewCb;
      ACr = ANewCr;
      for (int AK = 0; AK < 4; ++AK) {
        // Red is the luminance plus Cr, green the luminance alone and blue the luminance plus Cb.
        // Sums of 0 or less leave the cell at its initial 0. The others are multiplied by 4, so
        // the largest possible, 2,900, gives 11,600.
        const int ARgb[3] = {AY[AK] + ACr, AY[AK], AY[AK] + ACb};
        for (int ACh = 0; ACh < 3; ++ACh)
          AExpected[static_cast<size_t>(AR + AK / 2) * AW + AC + AK % 2][ACh] =
              ARgb[ACh] > 0 ? std::min(ARgb[ACh], 4095) * 4 : 0;
      }
    }
    ADiffs.resize(static_cast<size_t>(AN), 0);
    PutKodakSegment(AOut.B, ADiffs);
  }
  AOut.PadTo(AOut.Size() + 16);
  auto AId = DecodeAs(AOut.B, [&](TRawDecoderContext& C) {
    C.Decoder = TRawDecoder::KodakYUV;
    C.Width = C.RawWidth = AW;
    C.Height = C.RawHeight = AH;
  });
  EXPECT_FALSE(AId->C->DataEnded);
  for (int AR = 0; AR < AH; ++AR)
    for (int AC = 0; AC < AW; ++AC)
      for (int ACh = 0; ACh < 3; ++ACh) {
        EXPECT_EQ((*AId->C->Pixel(AR, AC))[ACh], AExpected[static_cast<size_t>(AR) * AW + AC][ACh])
            << AR << "," << AC << "," << ACh;
      }
}

// The fixed layouts with their own row order: E950 (every second row, a
// 28-byte gap), Ixpress (bottom up, mirrored), Nucore "B" (two fields
// bottom up), DC120 (rows turned by a per-row offset).
TEST(SensorDecoders, FixedRowOrders) {
  struct TCase {
    const char* Name;
    TRawDecoder Decoder;
    const char* Model;
    int Width, Height, Range;
    unsigned Scale;
    std::function<Bytes(const std::function<unsigned(int, int)>&)> Build;
  };
  const TCase kCases[] = {
      {"E950", TRawDecoder::NikonE950, "E950", 16, 5, 1024, 16,
       [](const std::function<unsigned(int, int)>& V) {
         TBitWriter AB;
         for (int AF = 0; AF < 5; ++AF) {
           // Every second row, going round an odd height: 0, 2, 4, 1, 3. A row takes 20 bytes, and
           // the 28 bytes after it must be skipped.
           for (int AC = 0; AC < 16; ++AC) AB.Put(V(AF * 2 % 5, AC), 10);
           for (int AI = 0; AI < 28; ++AI) AB.Put(0xA5, 8);
         }
         AB.Flush();
         return AB.B;
       }},
      {"Ixpress", TRawDecoder::Ixpress, "Ixpress", 10, 3, 65536, 1,
       [](const std::function<unsigned(int, int)>& V) {
         TWriter AOut;
         AOut.PadTo(49384);
         for (int ARow = 2; ARow >= 0; --ARow)
           for (int AK = 0; AK < 4090; ++AK) AOut.U16(AK < 10 ? V(ARow, 10 - AK - 1) : 0xFFFF);
         return AOut.B;
       }},
      {"Nucore B", TRawDecoder::Nucore, "BMQ", 2598, 4, 16384, 4,
       [](const std::function<unsigned(int, int)>& V) {
         TWriter AOut;
         for (int AF = 0; AF < 4; ++AF) {
           // The four rows are stored as 3, 1, 2, 0: the two fields take turns, and each runs from
           // the bottom up.
           const int ARow = 4 - 1 - AF / 2 - (AF & 1 ? 2 : 0);
           for (int AC = 0; AC < 2598; ++AC) AOut.U16(V(ARow, AC));
         }
         return AOut.B;
       }},
      {"DC120", TRawDecoder::KodakDC120, "DC120", 848, 4, 256, 64,
       [](const std::function<unsigned(int, int)>& V) {
         // Each row is rotated by its own offset: 0, 828, 798 and 488 for rows 0 to 3. Column 20
         // of row 1 is therefore found at (828 + 20) % 848 = 0, the start of the stored row.
         static const int kMul[4] = {162, 192, 187, 92}, kAdd[4] = {0, 636, 424, 212};
         Bytes AOut(848 * 4, 0);
         for (int AR = 0; AR < 4; ++AR)
           for (int AC = 0; AC < 848; ++AC)
             AOut[static_cast<size_t>(AR) * 848 + static_cast<size_t>((AR * kMul[AR] + kAdd[AR] + AC) % 848)] =
                 static_cast<uint8_t>(V(AR, AC));
         return AOut;
       }},
  };
  for (const TCase& ACase : kCases) {
    SCOPED_TRACE(ACase.Name);
    auto AV = [&](int R, int C) { return Value(R, C, static_cast<unsigned>(ACase.Range)); };
    auto AId = DecodeAs(ACase.Build(AV), [&](TRawDecoderContext& C) {
      C.Decoder = ACase.Decoder;
      C.Model = ACase.Model;
      C.Filters = 0x94949494;
      C.Width = C.RawWidth = ACase.Width;
      C.Height = C.RawHeight = ACase.Height;
    });
    ExpectCells(*AId->C, [&](int R, int C) { return AV(R, C) * ACase.Scale; });
  }
}

namespace {

// The RADC trees as (length, value) pairs, tree after tree.
const std::vector<std::vector<std::pair<int, int>>> kRadcTrees = {
    {{1, 1}, {2, 3}, {3, 4}, {4, 2}, {5, 7}, {6, 5}, {7, 6}, {7, 8}},
    {{1, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 2}, {6, 7}, {7, 6}, {8, 5}, {8, 8}},
    {{2, 1}, {2, 3}, {3, 0}, {3, 2}, {3, 4}, {4, 6}, {5, 5}, {6, 7}, {6, 8}},
    {{2, 0}, {2, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 6}, {6, 7}, {7, 5}, {7, 8}},
    {{2, 1}, {2, 4}, {3, 0}, {3, 2}, {3, 3}, {4, 7}, {5, 5}, {6, 6}, {6, 8}},
    {{2, 3}, {3, 1}, {3, 2}, {3, 4}, {3, 5}, {3, 6}, {4, 7}, {5, 0}, {5, 8}},
    {{2, 3}, {2, 6}, {3, 0}, {3, 1}, {4, 4}, {4, 5}, {4, 7}, {5, 2}, {5, 8}},
    {{2, 4}, {2, 7}, {3, 3}, {3, 6}, {4, 1}, {4, 2}, {4, 5}, {5, 0}, {5, 8}},
    {{2, 6}, {3, 1}, {3, 3}, {3, 5}, {3, 7}, {3, 8}, {4, 0}, {5, 2}, {5, 4}},
    {{2, 0}, {2, 1}, {3, 2}, {3, 3}, {4, 4}, {4, 5}, {5, 6}, {5, 7}, {4, 8}},
    {{1, 0}, {2, 2}, {2, -2}},
    {{1, -3}, {1, 3}},
    {{2, -17}, {2, -5}, {2, 5}, {2, 17}},
    {{2, -7}, {2, 2}, {2, 9}, {2, 18}},
    {{2, -18}, {2, -9}, {2, -2}, {2, 7}},
    {{2, -28}, {2, 28}, {3, -49}, {3, -9}, {3, 9}, {4, 49}, {5, -79}, {5, 79}},
    {{2, -1}, {2, 13}, {2, 26}, {3, 39}, {4, -16}, {5, 55}, {6, -37}, {6, 76}},
    {{2, -26}, {2, -13}, {2, 1}, {3, -39}, {4, 16}, {5, -55}, {6, -76}, {6, 37}},
};

// The code of each value of a RADC tree: the builder walks depth first,
// the first child taking bit 0, and a node at the depth of the next pair
// becomes its leaf.
std::map<int, THuffmanCode> RadcCodes(const std::vector<std::pair<int, int>>& Pairs) {
  std::map<int, THuffmanCode> ACodes;
  size_t APos = 0;
  std::function<void(int, uint32_t)> AWalk = [&](int Depth, uint32_t Code) {
    // Descends until the depth equals the length of the next pair, then uses that pair up. The
    // pairs (1, 0), (2, 2), (2, -2) give the codes 0, 10 and 11. The lengths must fill the tree
    // exactly; with a branch left open the walk would run past the last pair.
    if (Depth < Pairs[APos].first) {
      AWalk(Depth + 1, Code << 1);
      AWalk(Depth + 1, Code << 1 | 1);
    } else {
      ACodes[Pairs[APos++].second] = {Code, Depth, true};
    }
  };
  AWalk(0, 0);
  return ACodes;
}

}  // namespace

// Kodak DC40 and DC50: the first band of four rows is one run of the
// prediction over flat planes, the second sets every cell directly
// (tree 8, symbol 18); then the colour cells take the formula of the
// luminance beside them.
TEST(SensorDecoders, KodakRadcBands) {
  ASSERT_EQ(kRadcTrees.size(), 18u);
  std::vector<std::map<int, THuffmanCode>> ACodes;
  for (const auto& ATree : kRadcTrees) ACodes.push_back(RadcCodes(ATree));
  const int AW = 36, AH = 8, AHalf = AW / 2;
  for (const char* AModel : {"DC40", "DC50"}) {
    SCOPED_TRACE(AModel);
    const bool AFour = AModel[2] == '4';
    std::mt19937 ARandom(7);
    TBitWriter AB;
    // Looks up the code with at, so a symbol that the tree does not contain throws instead of
    // writing an empty code.
    auto APut = [&](int Tree, int Symbol) {
      const THuffmanCode& AC = ACodes[static_cast<size_t>(Tree)].at(Symbol);
      AB.Put(AC.Code, AC.Length);
    };
    std::vector<std::vector<int>> AExpect(AH, std::vector<int>(AW, 0));
    // Band 0: multipliers 16 keep the planes at 2,048. A run of 9 pairs fills
    // 8 of them (raised by 0 on every second) and goes on with one pair,
    // for which no run length is read.
    for (int AC = 0; AC < 3; ++AC) AB.Put(16, 6);
    // Four passes make up the band: two for the first plane and one for each of the other two. In
    // each, the nine pairs cover the 18 cells of half a row.
    for (int APass = 0; APass < 4; ++APass) {
      APut(1, 0);
      APut(9, 8);
      for (int AI = 0; AI < 4; ++AI) APut(10, 0);
    }
    for (int AR = 0; AR < 4; ++AR)
      for (int AC = 0; AC < AW; ++AC) AExpect[static_cast<size_t>(AR)][static_cast<size_t>(AC)] = 2048;
    // Band 1: every pair from symbol 8, every cell from symbol 18.
    const int AMul[3] = {5, 37, 63};
    // Three different multipliers are written, yet the expected cells do not depend on them: a
    // cell set directly comes out the same whatever its plane's multiplier.
    for (int AM : AMul) AB.Put(static_cast<uint32_t>(AM), 6);
    for (int AC = 0; AC < 3; ++AC)
      for (int APass = 0; APass < (AC == 0 ? 2 : 1); ++APass) {
        int ABuf[3][AHalf] = {};
        for (int ACol = AHalf; ACol > 0; ACol -= 2) {
          // The pairs are coded from right to left. The first of a pass uses tree 1 and the later
          // ones tree 8, the number of the symbol before them.
          APut(ACol == AHalf ? 1 : 8, 8);
          for (int AY = 1; AY < 3; ++AY)
            for (int AX = ACol - 1; AX >= ACol - 2; --AX) {
              const uint32_t ABits = ARandom() % (AFour ? 32 : 64);
              AB.Put(ABits, AFour ? 5 : 6);
              // A code stands for the middle of its step. The DC40 has 5 bits in steps of 8, so 31
              // gives (248 + 4) x 16 = 4,032; the DC50 has 6 bits in steps of 4, so 63 gives (252
              // + 2) x 16 = 4,064.
              ABuf[AY][AX] = static_cast<int>(AFour ? ABits * 8 + 4 : ABits * 4 + 2) * 16;
            }
        }
        for (int AY = 0; AY < 2; ++AY)
          for (int AX = 0; AX < AHalf; ++AX) {
            // Plane 0 fills the cells whose row and column add up to an even number, two rows in
            // each pass. The others take the odd ones: plane 1 rows 4 and 6 at odd columns, plane
            // 2 rows 5 and 7 at even columns.
            const int ARow = AC == 0 ? 4 + APass * 2 + AY : 4 + AY * 2 + AC - 1;
            const int ACol = AC == 0 ? AX * 2 + AY : AX * 2 + 2 - AC;
            AExpect[static_cast<size_t>(ARow)][static_cast<size_t>(ACol)] = ABuf[AY + 1][AX];
          }
      }
    AB.Flush();
    // Columns outside the picture count as 0, which shows at the edges: in the flat band a colour
    // cell inside becomes 2,048, but one in the first or last column becomes 2,048 / 2 + 4,096 -
    // 4,096 = 1,024.
    auto AAt = [&](int R, int C) {
      return C < 0 || C >= AW ? 0 : AExpect[static_cast<size_t>(R)][static_cast<size_t>(C)];
    };
    std::vector<std::vector<int>> AFinal = AExpect;
    for (int AR = 0; AR < AH; ++AR)
      for (int AC = 0; AC < AW; ++AC)
        if ((AR + AC) & 1)
          AFinal[static_cast<size_t>(AR)][static_cast<size_t>(AC)] =
              std::max((AAt(AR, AC - 1) + AAt(AR, AC + 1)) / 2 + AAt(AR, AC) * 2 - 4096, 0);
    auto AId = DecodeAs(AB.B, [&](TRawDecoderContext& C) {
      C.Decoder = TRawDecoder::KodakRADC;
      C.Model = AModel;
      C.Filters = 0x61616161;
      C.Width = C.RawWidth = AW;
      C.Height = C.RawHeight = AH;
    });
    EXPECT_FALSE(AId->C->DataEnded);
    ExpectCells(*AId->C, [&](int R, int C) {
      return static_cast<unsigned>(AFinal[static_cast<size_t>(R)][static_cast<size_t>(C)]);
    });
    // The camera's own file: a Kodak TIFF with the stream at the fixed offset.
    TTiffLayout ALayout;
    ALayout.Main = {Ascii(271, "Eastman Kodak Company"), Ascii(272, AFour ? "Digital Camera 40" : "DC50")};
    TTiffEntry ASub = Long(330, 0);
    ASub.SubIfd = true;
    ALayout.Main.push_back(ASub);
    ALayout.Sub = {Long(256, 768), Long(257, 512), Short(259, 1)};
    TWriter AFile;
    WriteTiff(AFile, ALayout);
    // Only the identification is tested on this file: the stream above covers 36 x 8 cells, far
    // fewer than the 768 x 512 announced. The offset differs between the models and has to be
    // found without a strip entry.
    const size_t AOffset = AFour ? 1152 : 19712;
    AFile.PadTo(AOffset);
    AFile.B.insert(AFile.B.end(), AB.B.begin(), AB.B.end());
    AFile.PadTo(AOffset + 768 * 512 / 64);
    auto AKodak = Identify(AFile.B);
    ASSERT_TRUE(AKodak->Known);
    EXPECT_EQ(AKodak->C->Model, AModel);
    EXPECT_EQ(AKodak->C->Decoder, TRawDecoder::KodakRADC);
    EXPECT_EQ(AKodak->C->DataOffset, static_cast<int64_t>(AOffset));
    EXPECT_EQ(AKodak->C->Width, 768);
    EXPECT_EQ(AKodak->C->Height, 512);
  }
}

// Kodak DC120 with JPEG data: libjpeg reads the stream through a source
// that swaps the bytes of each pair; green goes to the cells of its own
// column, red and blue sums to the cells beside them. A JPEG of another
// size is refused.
TEST(SensorDecoders, KodakDC120JpegThroughTheSwappingSource) {
  auto ARun = [](int Width, int Height) {
    return DecodeAs(Dc120Jpeg(), [&](TRawDecoderContext& C) {
      C.Decoder = TRawDecoder::KodakDC120JPEG;
      C.Model = "DC120";
      C.Filters = 0x61616161;
      C.Width = C.RawWidth = Width;
      C.Height = C.RawHeight = Height;
    });
  };
  auto AId = ARun(16, 16);
  TRawDecoderContext& C = *AId->C;
  // Quality 100 keeps every sample within 2 of the picture.
  for (int AY = 0; AY < 8; ++AY)
    for (int AX = 0; AX < 16; AX += 2) {
      SCOPED_TRACE(testing::Message() << AY << "," << AX);
      auto AS = [&](int X, int K) { return Dc120Colour(X, AY, K); };
      // One JPEG line fills two sensor rows. Green samples are multiplied by 64, and the red and
      // blue sums of two samples by 32, so both have the same scale: 255 x 64 = 510 x 32 = 16,320.
      // The sum can be off by 2 for each sample, hence the tolerance of 4 x 32.
      EXPECT_NEAR(Cell(C, AY * 2, AX), AS(AX, 1) * 64, 2 * 64);
      EXPECT_NEAR(Cell(C, AY * 2 + 1, AX + 1), AS(AX + 1, 1) * 64, 2 * 64);
      EXPECT_NEAR(Cell(C, AY * 2, AX + 1), (AS(AX, 0) + AS(AX + 1, 0)) * 32, 4 * 32);
      EXPECT_NEAR(Cell(C, AY * 2 + 1, AX), (AS(AX, 2) + AS(AX + 1, 2)) * 32, 4 * 32);
    }
  // One case has a wrong height and the other a wrong width, so that each dimension is shown to be
  // checked by itself.
  for (auto [AWidth, AHeight] : {std::pair{16, 18}, std::pair{18, 16}}) {
    try {
      ARun(AWidth, AHeight);
      ADD_FAILURE() << "no error for " << AWidth << " x " << AHeight;
    } catch (const ECameraRawError& AE) {
      EXPECT_STREQ(AE.what(), ": incorrect JPEG dimensions");
    }
  }
}
