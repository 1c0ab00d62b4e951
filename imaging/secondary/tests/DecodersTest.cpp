// The decoders' edge cases, each a block of bytes and what it must unpack to.

#include <gtest/gtest.h>
#include <zlib.h>

#include "imaging/secondary/GraphicCompression.h"

namespace vindral {
namespace {

using TBytes = std::vector<uint8_t>;

// Runs one block through a full begin, decode, end cycle. Unpacked is in the decoder's own unit,
// so OutBytes gives the buffer size where the two differ: three 24-bit Targa pixels need nine
// bytes. Bytes the decoder leaves unwritten show up as 0xCC.
TBytes Decode(TDecoder& D, const TBytes& In, int Unpacked, int OutBytes = -1) {
  TBytes AOut(OutBytes < 0 ? Unpacked : OutBytes, 0xCC);
  const uint8_t* AS = In.data();
  uint8_t* AD = AOut.data();
  D.BeginDecoding();
  D.DecodeBlock(AS, AD, static_cast<int>(In.size()), Unpacked);
  D.EndDecoding();
  return AOut;
}

// Codes of Width bits, most significant first (TIFF) or least (GIF).
TBytes PackCodes(const std::vector<std::pair<int, int>>& Codes, bool MsbFirst) {
  TBytes AOut;
  uint64_t ABuffer = 0;
  int ABits = 0;
  for (auto [ACode, AWidth] : Codes) {
    if (MsbFirst) {
      // New bits enter at the bottom and bytes leave from the top of the ABits still pending.
      // Codes 256 and 65 of nine bits give 0x80, 0x10 and two bits left over. A code must fit its
      // width, or it would spill into its neighbour.
      ABuffer = (ABuffer << AWidth) | uint64_t(ACode);
      ABits += AWidth;
      while (ABits >= 8) AOut.push_back(uint8_t(ABuffer >> (ABits - 8))), ABits -= 8;
    } else {
      // Here a new code goes above the pending bits and bytes leave at the bottom: codes 4 and 1
      // of three bits make 12.
      ABuffer |= uint64_t(ACode) << ABits;
      ABits += AWidth;
      while (ABits >= 8) AOut.push_back(uint8_t(ABuffer)), ABuffer >>= 8, ABits -= 8;
    }
  }
  // An incomplete last byte is filled with zero bits, below the code bits in the first order and
  // above them in the second.
  if (ABits > 0) AOut.push_back(MsbFirst ? uint8_t(ABuffer << (8 - ABits)) : uint8_t(ABuffer));
  return AOut;
}

// The high bit of a count byte marks a repeat for Targa, CUT and PSP but a literal for SGI.
// PackBits and RLA read it as a sign, in opposite ways: 0xFE is three equal bytes in PackBits and
// two literals in RLA.
TEST(Decoders, RunLengthSchemes) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TDecoder>()> Make;
    TBytes In;
    // Counted in pixels for Targa and in samples for SGI, so it can be smaller than the size of
    // Out.
    int Unpacked;
    TBytes Out;
  } ACases[] = {
      {"PackBits",
       [] { return std::make_unique<TPackbitsRLEDecoder>(); },
       {0xFE, 0xAA, 0x02, 0x01, 0x02, 0x03, 0x80},
       6,
       {0xAA, 0xAA, 0xAA, 1, 2, 3}},
      {"PackBits literal longer than the output",
       [] { return std::make_unique<TPackbitsRLEDecoder>(); },
       {0x05, 1, 2, 3},
       2,
       {1, 2}},
      {"PCX", [] { return std::make_unique<TPCXRLEDecoder>(); }, {0xC3, 0x7F, 0x41}, 4, {0x7F, 0x7F, 0x7F, 0x41}},
      {"PCX run of none", [] { return std::make_unique<TPCXRLEDecoder>(); }, {0xC0, 0x7F, 0x41}, 1, {0x41}},
      {"Targa repeat",
       [] { return std::make_unique<TTargaRLEDecoder>(24); },
       {0x82, 1, 2, 3},
       3,
       {1, 2, 3, 1, 2, 3, 1, 2, 3}},
      {"Targa literal",
       [] { return std::make_unique<TTargaRLEDecoder>(24); },
       {0x01, 1, 2, 3, 4, 5, 6},
       2,
       {1, 2, 3, 4, 5, 6}},
      {"SGI 8", [] { return std::make_unique<TSGIRLEDecoder>(8); }, {0x83, 1, 2, 3, 0x02, 9, 0x00}, 5, {1, 2, 3, 9, 9}},
      {"SGI 16",
       [] { return std::make_unique<TSGIRLEDecoder>(16); },
       {0x00, 0x81, 1, 2, 0x00, 0x02, 3, 4, 0, 0},
       3,
       {1, 2, 3, 4, 3, 4}},
      {"CUT", [] { return std::make_unique<TCUTRLEDecoder>(); }, {9, 9, 0x83, 7, 0x02, 1, 2, 0}, 5, {7, 7, 7, 1, 2}},
      {"PSP", [] { return std::make_unique<TPSPRLEDecoder>(); }, {0x83, 5, 0x02, 1, 2}, 5, {5, 5, 5, 1, 2}},
      {"RLA", [] { return std::make_unique<TRLADecoder>(); }, {0xFE, 1, 2, 0x02, 7}, 5, {1, 2, 7, 7, 7}},
  };
  for (TCase& AC : ACases) {
    SCOPED_TRACE(AC.Name);
    auto AD = AC.Make();
    const int ABytes = static_cast<int>(AC.Out.size());
    TBytes AOut = Decode(*AD, AC.In, AC.Unpacked, ABytes);
    EXPECT_EQ(AOut, AC.Out);
  }
}

// A count byte holds the number of pixels less one, with 0x80 added for a repeat: three equal
// pixels give 0x82 and one pixel, four bytes in all. Three different pixels give a literal of two
// and then a packet for the last one alone, 1 + 6 + 1 + 3 = 11 bytes.
TEST(Decoders, TargaEncoderPacksRunsAndLiterals) {
  TTargaRLEDecoder AD(24);
  uint8_t AOut[64];
  uint32_t AStored = 0;
  const uint8_t AEqual[] = {1, 2, 3, 1, 2, 3, 1, 2, 3};
  AD.EncodeBlock(AEqual, AOut, 3, AStored);
  EXPECT_EQ(AStored, 4u);
  EXPECT_EQ(TBytes(AOut, AOut + 4), (TBytes{0x82, 1, 2, 3}));
  const uint8_t ADifferent[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  AD.EncodeBlock(ADifferent, AOut, 3, AStored);
  EXPECT_EQ(AStored, 11u);
  EXPECT_EQ(TBytes(AOut, AOut + 11), (TBytes{0x01, 1, 2, 3, 4, 5, 6, 0x00, 7, 8, 9}));
}

TEST(Decoders, LZWCodes) {
  TTIFFLZWDecoder ATiff;
  // 256 clears the table and 257 ends the data. Reading 66 after 65 adds entry 258 for the pair,
  // so code 258 repeats both bytes.
  TBytes AIn = PackCodes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}, true);
  EXPECT_EQ(Decode(ATiff, AIn, 4), (TBytes{0x41, 0x42, 0x41, 0x42}));
  // After entry 510 is added (code 253 here adds entries 258 .. 510), the
  // next code is read with 10 bits.
  std::vector<std::pair<int, int>> ACodes = {{256, 9}};
  for (int AI = 0; AI < 254; ++AI) ACodes.push_back({AI, 9});
  // Read with nine bits instead of ten, this code would come out as 100, so the check of the last
  // byte catches a width change that comes too late.
  ACodes.push_back({200, 10});
  ACodes.push_back({257, 10});
  TBytes AOut = Decode(ATiff, PackCodes(ACodes, true), 255);
  EXPECT_EQ(AOut[253], 253);
  EXPECT_EQ(AOut[254], 200);

  // GIF with a code size of 2: clear 4, end 5, codes of 3 bits.
  TGIFLZWDecoder AGif(2);
  // The second 1 adds entry 6 as the pair 1 1, and code 6 then yields the last two bytes.
  AIn = PackCodes({{4, 3}, {1, 3}, {1, 3}, {6, 3}, {5, 3}}, false);
  EXPECT_EQ(Decode(AGif, AIn, 4), (TBytes{1, 1, 1, 1}));
}

TEST(Decoders, FaxRows) {
  // EOL, then white 8 (10011): one white row of 8 pixels, all bits 0.
  TCCITTFax3Decoder AG3(0, /*SwapBits=*/false, /*WordAligned=*/false, 8);
  TBytes AIn = PackCodes({{1, 12}, {0x13, 5}}, true);
  // Decode fills its buffer with 0xCC, so the zero shows that the white row was really written.
  EXPECT_EQ(Decode(AG3, AIn, 1), (TBytes{0x00}));
  // Modified Huffman: white 2 (0111), black 3 (10), white 3 (1000).
  TCCITTMHDecoder AMH(0, /*SwapBits=*/false, /*WordAligned=*/false, 8);
  AIn = PackCodes({{0x7, 4}, {0x2, 2}, {0x8, 4}}, true);
  // Black pixels are 1 bits: two white, three black and three white make 00111000.
  EXPECT_EQ(Decode(AMH, AIn, 1), (TBytes{0x38}));
}

TEST(Decoders, ThunderScanCodes) {
  TThunderDecoder AD(10);
  // The top two bits of each byte choose its meaning: 0x03 repeats the last pixel three times,
  // 0xC7 sets the value 7, and 0x45 and 0x61 hold three two-bit deltas each, where 2 means skip.
  TBytes AOut = Decode(AD, {0x03, 0xC7, 0x45, 0x61}, 5);
  // 0 0 0, then 7, then 7 8 9 (deltas 0, +1, +1), then 9 10 (skip, 0, +1).
  EXPECT_EQ(AOut[0], 0x00);
  EXPECT_EQ(AOut[1], 0x07);
  EXPECT_EQ(AOut[2], 0x78);
  EXPECT_EQ(AOut[3], 0x99);
  // The codes give nine pixels, two to a byte, so only the high half of the fifth byte is defined
  // by them.
  EXPECT_EQ(AOut[4] >> 4, 0xA);
}

TEST(Decoders, DeflateBlocksWithAndWithoutReset) {
  const TBytes APlain = {1, 2, 3, 4, 5, 6, 7, 8};
  TBytes AZ(64);
  // compress takes the room available in AZSize and leaves the packed size there.
  uLongf AZSize = AZ.size();
  compress(AZ.data(), &AZSize, APlain.data(), APlain.size());
  AZ.resize(AZSize);
  for (bool AReset : {true, false}) {
    // With reset, each block is unpacked as a stream of its own; without it, the second block
    // meets a stream that has already ended.
    TLZ77Decoder AD(Z_PARTIAL_FLUSH, AReset);
    AD.BeginDecoding();
    TBytes AOut(8);
    for (int ABlock = 0; ABlock < 2; ++ABlock) {
      // Cleared before each block, or the result of the first would hide a second that writes
      // nothing.
      std::fill(AOut.begin(), AOut.end(), 0);
      const uint8_t* AS = AZ.data();
      uint8_t* ADst = AOut.data();
      AD.DecodeBlock(AS, ADst, static_cast<int>(AZ.size()), 8);
      if (ABlock == 0 || AReset)
        EXPECT_EQ(AOut, APlain) << AReset;
      else
        EXPECT_EQ(AOut, TBytes(8, 0)) << "a second block after the end yields nothing";
    }
    AD.EndDecoding();
  }
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

// A Photo-CD residual stream: one table of the single code "0" (+5), then
// rows of eight such codes, each behind its sync header; the last header
// names the stop row.
std::string PCDStream(const std::vector<std::pair<int, int>>& Rows, int StopRow) {
  // Built from single characters because a C string would end at the first zero byte.
  std::string AOut = {char(0), char(0), char(0), char(0), char(5)};
  auto AHeader = [&](int Selector, int Row) {
    AOut += "\xFF\xFF\xFE";
    // The selector fills the top two bits and the row starts at bit 1: selector 1 with row 3 gives
    // 0x4006. Row 8191 is the largest that fits below the selector.
    const uint16_t AV = static_cast<uint16_t>(Selector << 14 | Row << 1);
    AOut += char(AV >> 8), AOut += char(AV & 0xFF);
  };
  // One zero byte holds eight one-bit codes, so it adds 5 to each of eight pixels.
  for (auto [ASelector, ARow] : Rows) AHeader(ASelector, ARow), AOut += char(0);
  AHeader(0, StopRow);
  return AOut + std::string(8, '\0');
}

TEST(Decoders, PhotoCDResidualsStayInsideTheirPlanes) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, int>> Rows;
    // Chroma rows are numbered in luma rows and halved: 3 and 2 both lead to plane row 1, which
    // starts at byte 8. Plane 3 in the last case does not exist, so no byte may change.
    size_t Plane, From;  // the eight bytes that must have grown by 5
  } ACases[] = {
      {"luma row 1", {{0, 1}}, 0, 8},
      {"first chroma row 3", {{1, 3}}, 1, 8},
      // With a single table the second chroma plane uses it too.
      {"second chroma, one table", {{2, 2}}, 2, 8},
      // A row number past the planes writes nothing (the planes are 2 rows).
      {"row past the planes", {{0, 9}, {0, 8191}}, 3, 0},
  };
  for (const TCase& AC : ACases) {
    // Each plane has 64 bytes although PlaneSize is 16, so a write behind the two rows shows as a
    // changed value.
    std::vector<std::vector<uint8_t>> APlanes(3, std::vector<uint8_t>(64, 100));
    uint8_t* APtrs[3] = {APlanes[0].data(), APlanes[1].data(), APlanes[2].data()};
    TBytesStream AStream(PCDStream(AC.Rows, 7));
    TPCDDecoder AD(AStream);
    AD.PlaneSize = 16;
    // The packed data comes from AStream; the source argument carries the table of plane pointers
    // instead, and the destination stays null.
    const uint8_t* ASource = reinterpret_cast<const uint8_t*>(APtrs);
    uint8_t* ADest = nullptr;
    AD.DecodeBlock(ASource, ADest, 8, 7);
    for (size_t AP = 0; AP < 3; ++AP)
      for (size_t AI = 0; AI < 64; ++AI)
        EXPECT_EQ(APlanes[AP][AI], AP == AC.Plane && AI >= AC.From && AI < AC.From + 8 ? 105 : 100)
            << AC.Name << " plane " << AP << " byte " << AI;
  }
}

}  // namespace
}  // namespace vindral
