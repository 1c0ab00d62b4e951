/*
 * Unpacks the sensor data of the supported camera layouts into the context's image.
 * DecodeSensorData clears the overrun state and runs the loader that C.Decoder selects; the loader
 * reads from the current stream position or seeks itself, undoes the packing, prediction or
 * encryption, and passes the values to Store or StorePixel, which drop what lies outside the
 * image. Sizes, margins, offsets and the image buffer must therefore be set before the call. Plain
 * samples of 8, 10 and 12 bits are mostly shifted by 6, 4 and 2 to share a 14-bit scale. The bit
 * buffer, node pool and key pad live in the context and are shared by the loaders.
 */
#include "imaging/formats/raw/CameraRawDecoders.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/formats/jpeg/JPEGDecompressAPI.h"

namespace vindral {

namespace {

using D = TRawDecoder;

// Each row is laid out for BuildHuffmanTree: 16 counts of codes by length, 1 to 16 bits, then the
// symbols in code order. The row is chosen by C.CanonTable.
const uint8_t kCanonFirst[3][29] = {
    {0, 1,    4,    2,    3,    1,    2,    0,    0,    0,    0,    0,    0,    0,   0,
     0, 0x04, 0x03, 0x05, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x00, 0x0a, 0x0b, 0xff},
    {0, 2,    2,    3,    1,    1,    1,    1,    2,    0,    0,    0,    0,    0,   0,
     0, 0x03, 0x02, 0x04, 0x01, 0x05, 0x00, 0x06, 0x07, 0x09, 0x08, 0x0a, 0x0b, 0xff},
    {0, 0,    6,    3,    1,    1,    2,    0,    0,    0,    0,    0,    0,    0,   0,
     0, 0x06, 0x05, 0x07, 0x04, 0x08, 0x03, 0x09, 0x02, 0x00, 0x0a, 0x01, 0x0b, 0xff},
};

// Same layout as kCanonFirst, used for the entries of a block after its first. A symbol's high
// nibble is the number of entries to skip and its low nibble the bit length of the difference that
// follows.
const uint8_t kCanonSecond[3][180] = {
    {0,    2,    2,    2,    1,    4,    2,    1,    2,    5,    1,    1,    0,    0,    0,    139,  0x03, 0x04,
     0x02, 0x05, 0x01, 0x06, 0x07, 0x08, 0x12, 0x13, 0x11, 0x14, 0x09, 0x15, 0x22, 0x00, 0x21, 0x16, 0x0a, 0xf0,
     0x23, 0x17, 0x24, 0x31, 0x32, 0x18, 0x19, 0x33, 0x25, 0x41, 0x34, 0x42, 0x35, 0x51, 0x36, 0x37, 0x38, 0x29,
     0x79, 0x26, 0x1a, 0x39, 0x56, 0x57, 0x28, 0x27, 0x52, 0x55, 0x58, 0x43, 0x76, 0x59, 0x77, 0x54, 0x61, 0xf9,
     0x71, 0x78, 0x75, 0x96, 0x97, 0x49, 0xb7, 0x53, 0xd7, 0x74, 0xb6, 0x98, 0x47, 0x48, 0x95, 0x69, 0x99, 0x91,
     0xfa, 0xb8, 0x68, 0xb5, 0xb9, 0xd6, 0xf7, 0xd8, 0x67, 0x46, 0x45, 0x94, 0x89, 0xf8, 0x81, 0xd5, 0xf6, 0xb4,
     0x88, 0xb1, 0x2a, 0x44, 0x72, 0xd9, 0x87, 0x66, 0xd4, 0xf5, 0x3a, 0xa7, 0x73, 0xa9, 0xa8, 0x86, 0x62, 0xc7,
     0x65, 0xc8, 0xc9, 0xa1, 0xf4, 0xd1, 0xe9, 0x5a, 0x92, 0x85, 0xa6, 0xe7, 0x93, 0xe8, 0xc1, 0xc6, 0x7a, 0x64,
     0xe1, 0x4a, 0x6a, 0xe6, 0xb3, 0xf1, 0xd3, 0xa5, 0x8a, 0xb2, 0x9a, 0xba, 0x84, 0xa4, 0x63, 0xe5, 0xc5, 0xf3,
     0xd2, 0xc4, 0x82, 0xaa, 0xda, 0xe4, 0xf2, 0xca, 0x83, 0xa3, 0xa2, 0xc3, 0xea, 0xc2, 0xe2, 0xe3, 0xff, 0xff},
    {0,    2,    2,    1,    4,    1,    4,    1,    3,    3,    1,    0,    0,    0,    0,    140,  0x02, 0x03,
     0x01, 0x04, 0x05, 0x12, 0x11, 0x06, 0x13, 0x07, 0x08, 0x14, 0x22, 0x09, 0x21, 0x00, 0x23, 0x15, 0x31, 0x32,
     0x0a, 0x16, 0xf0, 0x24, 0x33, 0x41, 0x42, 0x19, 0x17, 0x25, 0x18, 0x51, 0x34, 0x43, 0x52, 0x29, 0x35, 0x61,
     0x39, 0x71, 0x62, 0x36, 0x53, 0x26, 0x38, 0x1a, 0x37, 0x81, 0x27, 0x91, 0x79, 0x55, 0x45, 0x28, 0x72, 0x59,
     0xa1, 0xb1, 0x44, 0x69, 0x54, 0x58, 0xd1, 0xfa, 0x57, 0xe1, 0xf1, 0xb9, 0x49, 0x47, 0x63, 0x6a, 0xf9, 0x56,
     0x46, 0xa8, 0x2a, 0x4a, 0x78, 0x99, 0x3a, 0x75, 0x74, 0x86, 0x65, 0xc1, 0x76, 0xb6, 0x96, 0xd6, 0x89, 0x85,
     0xc9, 0xf5, 0x95, 0xb4, 0xc7, 0xf7, 0x8a, 0x97, 0xb8, 0x73, 0xb7, 0xd8, 0xd9, 0x87, 0xa7, 0x7a, 0x48, 0x82,
     0x84, 0xea, 0xf4, 0xa6, 0xc5, 0x5a, 0x94, 0xa4, 0xc6, 0x92, 0xc3, 0x68, 0xb5, 0xc8, 0xe4, 0xe5, 0xe6, 0xe9,
     0xa2, 0xa3, 0xe3, 0xc2, 0x66, 0x67, 0x93, 0xaa, 0xd4, 0xd5, 0xe7, 0xf8, 0x88, 0x9a, 0xd7, 0x77, 0xc4, 0x64,
     0xe2, 0x98, 0xa5, 0xca, 0xda, 0xe8, 0xf3, 0xf6, 0xa9, 0xb2, 0xb3, 0xf2, 0xd2, 0x83, 0xba, 0xd3, 0xff, 0xff},
    {0,    0,    6,    2,    1,    3,    3,    2,    5,    1,    2,    2,    8,    10,   0,    117,  0x04, 0x05,
     0x03, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x12, 0x13, 0x14, 0x11, 0x15, 0x0a, 0x16, 0x17, 0xf0, 0x00, 0x22,
     0x21, 0x18, 0x23, 0x19, 0x24, 0x32, 0x31, 0x25, 0x33, 0x38, 0x37, 0x34, 0x35, 0x36, 0x39, 0x79, 0x57, 0x58,
     0x59, 0x28, 0x56, 0x78, 0x27, 0x41, 0x29, 0x77, 0x26, 0x42, 0x76, 0x99, 0x1a, 0x55, 0x98, 0x97, 0xf9, 0x48,
     0x54, 0x96, 0x89, 0x47, 0xb7, 0x49, 0xfa, 0x75, 0x68, 0xb6, 0x67, 0x69, 0xb9, 0xb8, 0xd8, 0x52, 0xd7, 0x88,
     0xb5, 0x74, 0x51, 0x46, 0xd9, 0xf8, 0x3a, 0xd6, 0x87, 0x45, 0x7a, 0x95, 0xd5, 0xf6, 0x86, 0xb4, 0xa9, 0x94,
     0x53, 0x2a, 0xa8, 0x43, 0xf5, 0xf7, 0xd4, 0x66, 0xa7, 0x5a, 0x44, 0x8a, 0xc9, 0xe8, 0xc8, 0xe7, 0x9a, 0x6a,
     0x73, 0x4a, 0x61, 0xc7, 0xf4, 0xc6, 0x65, 0xe9, 0x72, 0xe6, 0x71, 0x91, 0x93, 0xa6, 0xda, 0x92, 0x85, 0x62,
     0xf3, 0xc5, 0xb2, 0xa4, 0x84, 0xba, 0x64, 0xa5, 0xb3, 0xd2, 0x81, 0xe5, 0xd3, 0xaa, 0xc4, 0xca, 0xf2, 0xb1,
     0xe4, 0xd1, 0x83, 0x63, 0xea, 0xc3, 0xe2, 0x82, 0xf1, 0xa3, 0xc2, 0xa1, 0xc1, 0xe3, 0xa2, 0xe1, 0xff, 0xff},
};

const uint8_t kNikonTable[32] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0,  0,  0,  0, 0, 0,
                                 5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12, 0, 0, 0};

// Sums of the cells a decoder drops, for the black level.
struct TBlackSum {
  double Sum = 0;
  void Add(double V) { Sum += V; }
  // Scale lifts the mean to the scale of the stored samples: 1,000 cells summing to 32,000 with
  // Scale 16 give a black level of 512. Without cells C.Black keeps its earlier value instead of
  // dividing by zero.
  void Set(TRawDecoderContext& C, double Scale, double Cells) {
    if (Cells > 0) C.Black = static_cast<int>(Sum * Scale / Cells);
  }
};

// Ends a row for the loaders: true means stop, either because the data ran out or because the
// progress receiver is aborting. The callback runs before Aborting is asked. Rows stored so far
// stay in the image.
bool RowDone(TRawDecoderContext& C, int Row, int Rows) {
  C.ReportRow(Row, Rows);
  return C.DataEnded || (C.Progress && C.Progress->Aborting());
}

// ---- Canon ----------------------------------------------------------------

bool CanonHasLowBits(TRawDecoderContext& C) {
  // Tells whether a block of low-order bits precedes the compressed data. Compressed data carry a
  // zero after each 0xFF, so from offset 540 on a 0xFF with any other follower proves low bits,
  // while only 0xFF 00 pairs prove their absence. With no 0xFF at all the block is assumed to be
  // there.
  std::vector<uint8_t> ATest(16384);
  C.Seek(0);
  C.ReadBytes(ATest.data(), 16384);
  bool ALowBits = true;
  for (int AI = 540; AI < 16383; ++AI)
    if (ATest[static_cast<size_t>(AI)] == 0xFF) {
      if (ATest[static_cast<size_t>(AI) + 1]) return true;
      ALowBits = false;
    }
  return ALowBits;
}

// Decodes bands of eight sensor rows as a run of 64-cell blocks of Huffman-coded differences, adds
// the separate low bits if the file has them, then crops the band into the image. Blocks ignore
// row ends, so a band must be complete before it can be cropped.
void canon_compressed_load_raw(TRawDecoderContext& C) {
  const int ARw = C.RawWidth;
  if (ARw < 8) return;
  std::vector<uint16_t> APixel(static_cast<size_t>(ARw) * 8);
  const bool ALowBits = CanonHasLowBits(C);
  // The probe reads 16,384 bytes and can overrun a short file; without this reset the first
  // RowDone would stop the decoding.
  C.Overrun = 0;
  C.DataEnded = false;
  // The low bits take two bits per cell, four cells to a byte, which makes RawHeight * RawWidth /
  // 4 bytes ahead of the compressed data.
  C.Seek(540 + (ALowBits ? static_cast<int64_t>(C.RawHeight) * ARw / 4 : 0));
  // Must be set before ReadBits(-1), because that call already fills the buffer and has to drop
  // stuffed zeros. The flag stays set in the context afterwards.
  C.ZeroAfterFF = true;
  C.ReadBits(-1);
  const int ATable = std::clamp(C.CanonTable, 0, 2);
  C.ClearHuffmanPool();
  const uint8_t* ASource = kCanonFirst[ATable];
  const int AFirst = C.BuildHuffmanTree(ASource);
  ASource = kCanonSecond[ATable];
  const int ASecond = C.BuildHuffmanTree(ASource);
  int ACarry = 0;
  int64_t APnum = 0;
  int ABase[2] = {512, 512};
  TBlackSum ABlack;
  const int AShift = ALowBits ? 2 : 4;
  for (int ARow = 0; ARow < C.RawHeight; ARow += 8) {
    const int ABlocks = ARw * 8 / 64;
    for (int ABlock = 0; ABlock < ABlocks; ++ABlock) {
      int ADiff[64] = {};
      for (int AI = 0; AI < 64; ++AI) {
        const int ALeaf = C.DecodeSymbol(AI ? ASecond : AFirst);
        // Symbol 0 after the first entry ends the block; the remaining differences keep their 0.
        if (ALeaf == 0 && AI) break;
        if (ALeaf == 0xFF) continue;
        // Symbol 0x23, for example, skips two entries and announces a difference of three bits.
        AI += ALeaf >> 4;
        const int ALen = ALeaf & 15;
        if (ALen == 0) continue;
        const int AD = RawDiff(C.ReadBits(ALen), ALen);
        // A run can carry AI past the block. The bits are read before this test, so the stream
        // stays in step even when the difference is dropped.
        if (AI < 64) ADiff[AI] = AD;
      }
      // The first difference of a block is itself coded relative to the first one of the block
      // before, across bands as well.
      ADiff[0] += ACarry;
      ACarry = ADiff[0];
      for (int AI = 0; AI < 64; ++AI) {
        // APnum counts cells over the whole sensor, so both predictors restart at 512 at each row
        // start even where that falls inside a block. Even and odd positions keep separate
        // predictors because neighbouring cells in a row have different colours.
        if (APnum++ % ARw == 0) ABase[0] = ABase[1] = 512;
        ABase[AI & 1] += ADiff[AI];
        APixel[static_cast<size_t>(ABlock * 64 + AI)] = static_cast<uint16_t>(ABase[AI & 1]);
      }
    }
    if (ALowBits) {
      // GetC below moves the stream but leaves BitBuf alone, so restoring the position is enough
      // for the bit reader to continue where it was.
      const int64_t ASave = C.Tell();
      C.Seek(26 + static_cast<int64_t>(ARow) * ARw / 4);
      size_t AP = 0;
      // Eight rows at two bits a cell fill RawWidth * 2 bytes, with the first cell in the lowest
      // bits. A decoded 300 with low bits 2 becomes 300 * 4 + 2 = 1,202.
      for (int AI = 0; AI < ARw * 2; ++AI) {
        const int AByte = std::max(C.GetC(), 0);
        for (int AK = 0; AK < 8; AK += 2, ++AP) {
          int AV = APixel[AP] << 2 | (AByte >> AK & 3);
          if (ARw == 2672 && AV < 512) AV += 2;
          APixel[AP] = static_cast<uint16_t>(AV);
        }
      }
      C.Seek(ASave);
    }
    for (int AR = 0; AR < 8; ++AR) {
      const int AIrow = ARow + AR - C.TopMargin;
      if (AIrow < 0 || AIrow >= C.Height) continue;
      for (int ACol = 0; ACol < ARw; ++ACol) {
        const int AIcol = ACol - C.LeftMargin;
        const unsigned AV = APixel[static_cast<size_t>(AR * ARw + ACol)];
        if (AIcol >= 0 && AIcol < C.Width)
          C.Store(AIrow, AIcol, AV << AShift);
        else
          ABlack.Add(AV);
      }
    }
    if (RowDone(C, ARow, C.RawHeight)) break;
  }
  // Only rows inside the visible height were summed, so the divisor is the masked columns times
  // Height. The scale matches the shift used for the stored cells.
  if (ARw > C.Width) ABlack.Set(C, 1 << AShift, static_cast<double>(ARw - C.Width) * C.Height);
}

// Reads rows of 896 ten-bit cells in 1,120 bytes. Cells right of the visible width go to the black
// level.
void canon_600_load_raw(TRawDecoderContext& C) {
  uint8_t AData[1120];
  int APixel[896];
  TBlackSum ABlack;
  int AOrow = 0;
  for (int AIrow = 0; AIrow < C.Height; ++AIrow) {
    C.ReadBytes(AData, 1120);
    for (int ADp = 0, APp = 0; APp < 896; ADp += 10, APp += 8) {
      const uint8_t* B = AData + ADp;
      // Ten bytes hold eight cells. Eight of the bytes carry the upper bits; B[1] has the low
      // pairs of the first four cells from the top down, B[9] those of the last four from the
      // bottom up.
      APixel[APp + 0] = B[0] << 2 | B[1] >> 6;
      APixel[APp + 1] = B[2] << 2 | (B[1] >> 4 & 3);
      APixel[APp + 2] = B[3] << 2 | (B[1] >> 2 & 3);
      APixel[APp + 3] = B[4] << 2 | (B[1] & 3);
      APixel[APp + 4] = B[5] << 2 | (B[9] & 3);
      APixel[APp + 5] = B[6] << 2 | (B[9] >> 2 & 3);
      APixel[APp + 6] = B[7] << 2 | (B[9] >> 4 & 3);
      APixel[APp + 7] = B[8] << 2 | B[9] >> 6;
    }
    for (int ACol = 0; ACol < 896; ++ACol)
      if (ACol < C.Width)
        C.Store(AOrow, ACol, static_cast<unsigned>(APixel[ACol]) << 4);
      else
        ABlack.Add(APixel[ACol]);
    // The file holds the even rows first and then the odd ones: with Height 6 the order is 0, 2,
    // 4, 1, 3, 5.
    AOrow += 2;
    if (AOrow >= C.Height) AOrow = 1;
    if (RowDone(C, AIrow, C.Height)) break;
  }
  ABlack.Set(C, 16, static_cast<double>(896 - C.Width) * C.Height);
}

// Reads ten-bit cells from a continuous bit stream whose bytes are swapped within each 16-bit
// word. Only whole groups of eight cells are unpacked.
void canon_a5_load_raw(TRawDecoderContext& C) {
  const int ARowBytes = C.RawWidth * 10 / 8;
  std::vector<uint8_t> AData(static_cast<size_t>(ARowBytes) + 10);
  TBlackSum ABlack;
  for (int ARow = 0; ARow < C.Height; ++ARow) {
    C.ReadBytes(AData.data(), ARowBytes);
    for (int ACol = 0; ACol + 8 <= C.RawWidth; ACol += 8) {
      const uint8_t* B = AData.data() + ACol / 8 * 10;
      // In stream order the bytes are 1, 0, 3, 2, 5, 4, 7, 6, 9, 8. The shifts leave bits of the
      // previous cell above bit 9, which the mask 0x3FF below removes.
      const int AV[8] = {B[1] << 2 | B[0] >> 6, B[0] << 4 | B[3] >> 4, B[3] << 6 | B[2] >> 2, B[2] << 8 | B[5],
                         B[4] << 2 | B[7] >> 6, B[7] << 4 | B[6] >> 4, B[6] << 6 | B[9] >> 2, B[9] << 8 | B[8]};
      for (int AK = 0; AK < 8; ++AK) {
        const int AVal = AV[AK] & 0x3FF;
        if (ACol + AK < C.Width)
          C.Store(ARow, ACol + AK, static_cast<unsigned>(AVal) << 4);
        else
          ABlack.Add(AVal);
      }
    }
    if (RowDone(C, ARow, C.Height)) break;
  }
  if (C.RawWidth > C.Width) ABlack.Set(C, 16, static_cast<double>(C.RawWidth - C.Width) * C.Height);
}

}  // namespace

// ---- the Kodak tone curve -----------------------------------------------------

void ReadKodakCurve(TRawDecoderContext& C, uint16_t (&Curve)[4096]) {
  // Starts from the identity, so a file without a curve passes values through CurveAt unchanged up
  // to 4,095. For makes other than Kodak the function returns without touching the stream
  // position; for Kodak it ends at C.DataOffset, ready for the sensor data.
  for (int AI = 0; AI < 4096; ++AI) Curve[AI] = static_cast<uint16_t>(AI);
  std::string AMake = C.Make;
  for (char& AC : AMake) AC = static_cast<char>(std::toupper(static_cast<unsigned char>(AC)));
  if (AMake != "KODAK") return;
  if (C.CurveOffset) {
    C.Seek(12);
    // The entry count is capped by what the file can hold at 12 bytes an entry: a file of 1,214
    // bytes allows at most 100, so a false count cannot prolong the loop.
    const int AEntries = std::min<int>(C.Get2(), static_cast<int>(std::max<int64_t>(0, (C.Size() - 14) / 12)));
    for (int AI = 0; AI < AEntries; ++AI) {
      C.Seek(14 + AI * 12);
      const int ATag = C.Get2();
      C.Get2();
      const uint32_t ACount = C.Get4();
      const uint32_t AVal = C.Get4();
      if (ATag == 0x090D) {
        // The directory entry replaces the offset and length known so far; its count is the number
        // of curve values.
        C.CurveOffset = AVal;
        C.CurveLength = static_cast<int>(std::min<uint32_t>(ACount, 1u << 20));
      }
    }
  }
  if (C.CurveOffset) {
    // The curve has 4,096 entries whatever the file claims.
    const int ALength = std::clamp(C.CurveLength, 0, 4096);
    C.Seek(C.CurveOffset);
    for (int AI = 0; AI < ALength; ++AI) Curve[AI] = C.Get2();
    // A short curve is continued with its last value. Starting at 1 or later keeps the index from
    // reaching Curve[-1] when the length is 0.
    for (int AI = std::max(ALength, 1); AI < 4096; ++AI) Curve[AI] = Curve[AI - 1];
    // The loaders store curve values shifted left by two, so the white level takes the same shift.
    C.Maximum = Curve[4095] << 2;
  }
  C.Seek(C.DataOffset);
}

namespace {

// Predicted values can run outside the table through damaged data; clamping makes them use the
// first or last entry.
int CurveAt(const uint16_t (&Curve)[4096], int Value) {
  return Curve[std::clamp(Value, 0, 4095)];
}

// ---- lossless JPEG ------------------------------------------------------------

void lossless_jpeg_load_raw(TRawDecoderContext& C) {
  // Walks the JPEG segments up to the start of scan, keeping the frame size and the Huffman trees,
  // then decodes the differences and maps the running cell index to sensor positions. It returns
  // without storing anything if the start marker is absent, a segment has an unusable length or no
  // table came before the scan.
  uint16_t ACurve[4096];
  ReadKodakCurve(C, ACurve);
  // JPEG markers and lengths are big-endian whatever the raw file uses. The order is not restored
  // afterwards.
  C.Order = kOrderMM;
  if (C.Get2() != 0xFFD8) return;
  int AJrows = 0, AJcols = 0;
  int ATrees[2] = {-1, -1};
  bool AHaveTables = false;
  while (true) {
    const int AMark = C.Get2();
    if (AMark <= 0xFF00 || C.DataEnded) return;
    const int ALen = C.Get2() - 2;
    if (ALen < 0 || ALen > 255) return;
    // Room behind the data, so a table that claims more symbols than the
    // segment holds reads zeros, never past the buffer.
    uint8_t AData[255 + 300] = {};
    C.ReadBytes(AData, ALen);
    if (AMark == 0xFFC3) {
      AJrows = AData[1] << 8 | AData[2];
      // The frame interleaves two components, so one frame column stands for two neighbouring
      // cells, each with its own tree and predictor.
      AJcols = (AData[3] << 8 | AData[4]) * 2;
    } else if (AMark == 0xFFC4) {
      // Each table segment starts from an empty pool, so only the trees of the last one remain.
      // Both roots are cleared with it, since old indices would point at reused nodes.
      C.ClearHuffmanPool();
      ATrees[0] = ATrees[1] = -1;
      const uint8_t* AP = AData;
      while (AP < AData + ALen && (*AP == 0 || *AP == 1)) {
        const int AT = *AP++;
        ATrees[AT] = C.BuildHuffmanTree(AP);
      }
      AHaveTables = true;
    }
    if (AMark == 0xFFDA) break;
  }
  if (!AHaveTables) return;
  C.ZeroAfterFF = true;
  C.ReadBits(-1);
  // Takes the smaller of the frame and the raw area, so that a frame header with huge dimensions
  // cannot keep the loop running past the sensor.
  const int64_t ACells = std::min<int64_t>(static_cast<int64_t>(AJrows) * AJcols,
                                           static_cast<int64_t>(C.RawWidth) * std::max(C.RawHeight, 1));
  int AVpred[2] = {2048, 2048}, AHpred[2] = {0, 0};
  int AMin = 0x7FFFFFFF;
  TBlackSum ABlack;
  int64_t AJ = 0;
  for (int AJrow = 0; AJrow < AJrows && AJ < ACells; ++AJrow) {
    for (int AJcol = 0; AJcol < AJcols && AJ < ACells; ++AJcol, ++AJ) {
      const int ATree = ATrees[AJcol & 1];
      // The length is capped at 16 to stay within what one ReadBits call can deliver. A component
      // without a tree gets length 0, which leaves its predictor as it is.
      const int ALen = ATree >= 0 ? std::min(C.DecodeSymbol(ATree), 16) : 0;
      const int ADiff = RawDiff(C.ReadBits(ALen), ALen);
      // The first two cells of a row are predicted from the first two of the row above, the rest
      // from the cell two places to the left, which is the same component.
      if (AJcol < 2) {
        AVpred[AJcol] += ADiff;
        AHpred[AJcol] = AVpred[AJcol];
      } else {
        AHpred[AJcol & 1] += ADiff;
      }
      const int AVal = std::max(AHpred[AJcol & 1], 0);
      int64_t ARow, ACol;
      if (C.RawWidth == 5108) {
        // This width is stored as vertical slices of 1,680, 1,680 and 1,748 columns, one after the
        // other. With 3,000 rows, index 5,041,700 lies in slice 1 at row 1, column 1,700.
        const int64_t ASlice = AJ / (1680 * static_cast<int64_t>(AJrows));
        if (ASlice < 2) {
          ACol = AJ % 1680 + ASlice * 1680;
          ARow = (AJ / 1680) % AJrows;
        } else {
          const int64_t AJp = AJ - 3360 * static_cast<int64_t>(AJrows);
          ACol = AJp % 1748 + 3360;
          ARow = AJp / 1748;
        }
      } else {
        // The position follows from the running index and RawWidth, not from the frame's own
        // columns, so the two widths may differ.
        ACol = AJ % C.RawWidth;
        ARow = AJ / C.RawWidth;
      }
      const int64_t AIr = ARow - C.TopMargin, AIc = ACol - C.LeftMargin;
      const int ACurveVal = CurveAt(ACurve, AVal);
      if (AIr < C.Height) {
        if (AIc < C.Width) {
          if (AIr >= 0 && AIc >= 0) C.Store(static_cast<int>(AIr), static_cast<int>(AIc), ACurveVal << 2);
          // The minimum also takes in cells left of and above the visible area, which Store never
          // receives.
          AMin = std::min(AMin, ACurveVal);
        } else {
          ABlack.Add(ACurveVal);
        }
      }
    }
    if (RowDone(C, AJrow, AJrows)) break;
  }
  if (C.RawWidth > C.Width) ABlack.Set(C, 4, static_cast<double>(C.RawWidth - C.Width) * C.Height);
  std::string AMake = C.Make;
  for (char& AC : AMake) AC = static_cast<char>(std::toupper(static_cast<unsigned char>(AC)));
  // For Kodak the smallest curve value replaces the average of the masked columns. The comparison
  // with the start value skips this when no cell was seen.
  if (AMake == "KODAK" && AMin != 0x7FFFFFFF) C.Black = AMin << 2;
}

// ---- Nikon --------------------------------------------------------------------

void nikon_compressed_load_raw(TRawDecoderContext& C) {
  // Decodes a difference for each cell and sends the predicted value through the curve stored in
  // the file. The curve block holds four signed start predictors, the number of entries and the
  // entries, so it has to be read before the jump to the sensor data.
  C.ClearHuffmanPool();
  const uint8_t* ASource = kNikonTable;
  const int ATree = C.BuildHuffmanTree(ASource);
  C.Seek(C.CurveOffset);
  int AVpred[4];
  for (int& AV : AVpred) AV = static_cast<int16_t>(C.Get2());
  const int ACsize = C.Get2();
  // At least one entry is allocated, which keeps ALast at 0 or more and the clamp below valid for
  // an empty curve.
  std::vector<uint16_t> ACurve(static_cast<size_t>(std::max(ACsize, 1)), 0);
  for (int AI = 0; AI < ACsize && !C.DataEnded; ++AI) ACurve[static_cast<size_t>(AI)] = C.Get2();
  C.Seek(C.DataOffset);
  C.ReadBits(-1);
  const int ALast = static_cast<int>(ACurve.size()) - 1;
  for (int ARow = 0; ARow < C.Height; ++ARow) {
    int AHpred[2] = {0, 0};
    for (int ACol = 0; ACol < C.RawWidth; ++ACol) {
      const int ALen = std::min(C.DecodeSymbol(ATree), 16);
      const int ADiff = RawDiff(C.ReadBits(ALen), ALen);
      if (ACol < 2) {
        // The colour pattern repeats every two rows, so each combination of row and column parity
        // has its own vertical predictor: row 5, column 1 uses AVpred[3].
        int& AV = AVpred[2 * (ARow & 1) + ACol];
        AV += ADiff;
        AHpred[ACol] = AV;
      } else {
        AHpred[ACol & 1] += ADiff;
      }
      const int AIcol = ACol - C.LeftMargin;
      if (AIcol >= 0 && AIcol < C.Width)
        C.Store(ARow, AIcol,
                static_cast<unsigned>(ACurve[static_cast<size_t>(std::clamp(AHpred[ACol & 1], 0, ALast))]) << 2);
    }
    if (RowDone(C, ARow, C.Height)) break;
  }
}

// Reads plain 12-bit cells. Models whose name starts with E store the even rows before the odd
// ones, the others run from top to bottom.
void nikon_load_raw(TRawDecoderContext& C) {
  C.ReadBits(-1);
  const bool AE = !C.Model.empty() && C.Model[0] == 'E';
  const int AModelNumber = AE ? std::atoi(C.Model.c_str() + 1) : 0;
  const int AHalf = std::max(C.Height / 2, 1);
  for (int AIrow = 0; AIrow < C.Height; ++AIrow) {
    int ARow = AIrow;
    if (AE) {
      // With Height 6 the rows come out as 0, 2, 4, 1, 3, 5: the quotient adds 1 once the first
      // half has been read.
      ARow = AIrow * 2 % C.Height + AIrow / AHalf;
      // For model numbers below 5000 the odd rows start in the middle of the file. The bit buffer
      // has to be refilled there, or the first cells would still come from the even rows.
      if (ARow == 1 && AModelNumber < 5000) {
        C.Seek(C.Size() / 2);
        C.ReadBits(-1);
      }
    }
    for (int ACol = 0; ACol < C.RawWidth; ++ACol) {
      const unsigned AV = C.ReadBits(12);
      C.Store(ARow, ACol - C.LeftMargin, AV << 2);
      // In this packing ten cells take 15 bytes and a padding byte completes the 16.
      if (C.TiffCompress == 34713 && ACol % 10 == 9) C.ReadBits(8);
    }
    if (RowDone(C, AIrow, C.Height)) break;
  }
}

// Reads 12-bit cells, eight to 12 bytes, with the even rows first and the odd rows behind a gap.
void nikon_e2100_load_raw(TRawDecoderContext& C) {
  const int ARowBytes = C.Width * 3 / 2;
  std::vector<uint8_t> AData(static_cast<size_t>(ARowBytes) + 12);
  int ARow = 0;
  for (int AIrow = 0; AIrow < C.Height; ++AIrow) {
    // The test stands before the read, so the gap is skipped just once, between the last even row
    // and row 1.
    if (ARow >= C.Height) {
      C.Skip(C.Width == 1616 ? 8792 : 424);
      ARow = 1;
    }
    C.ReadBytes(AData.data(), ARowBytes);
    for (int ACol = 0; ACol + 8 <= C.Width; ACol += 8) {
      const uint8_t* B = AData.data() + ACol / 8 * 12;
      // Each 32-bit word lies last byte first, so the stream order is 3, 2, 1, 0, 7, 6, 5, 4, 11,
      // 10, 9, 8. The mask 0xFFF removes the neighbour's bits.
      const int AV[8] = {B[2] >> 4 | B[3] << 4, B[2] << 8 | B[1],  B[7] >> 4 | B[0] << 4,  B[7] << 8 | B[6],
                         B[4] >> 4 | B[5] << 4, B[4] << 8 | B[11], B[9] >> 4 | B[10] << 4, B[9] << 8 | B[8]};
      for (int AK = 0; AK < 8; ++AK) C.Store(ARow, ACol + AK, static_cast<unsigned>(AV[AK] & 0xFFF) << 2);
    }
    ARow += 2;
    if (RowDone(C, AIrow, C.Height)) break;
  }
}

void nikon_e950_load_raw(TRawDecoderContext& C) {
  C.ReadBits(-1);
  for (int AIrow = 0; AIrow < C.Height; ++AIrow) {
    // This step reaches the odd rows only when Height is odd: with 7 rows the order is 0, 2, 4, 6,
    // 1, 3, 5.
    const int ARow = AIrow * 2 % C.Height;
    for (int ACol = 0; ACol < C.Width; ++ACol) C.Store(ARow, ACol, C.ReadBits(10) << 4);
    // Each row ends with 28 bytes that carry no cells; they go through the bit reader because it
    // has already read ahead.
    for (int AI = 0; AI < 28; ++AI) C.ReadBits(8);
    if (RowDone(C, AIrow, C.Height)) break;
  }
}

// ---- Fuji ---------------------------------------------------------------------

uint16_t ReadWord(TRawDecoderContext& C, uint16_t Order) {
  // Sets the byte order for one word and puts the old one back, so the context's order survives
  // the call.
  const uint16_t ASaved = C.Order;
  C.Order = Order;
  const uint16_t AV = C.Get2();
  C.Order = ASaved;
  return AV;
}

// Reads Count words in one go in the given order, independent of C.Order. Out is resized, so a
// loader can reuse one vector for its rows; words beyond the end of the data become 0. Count must
// not be negative.
void ReadWords(TRawDecoderContext& C, std::vector<uint16_t>& Out, int Count, uint16_t Order) {
  Out.resize(static_cast<size_t>(Count));
  std::vector<uint8_t> ABytes(static_cast<size_t>(Count) * 2);
  C.ReadBytes(ABytes.data(), Count * 2);
  for (int AI = 0; AI < Count; ++AI) {
    const uint8_t* AP = &ABytes[static_cast<size_t>(AI) * 2];
    Out[static_cast<size_t>(AI)] =
        Order == kOrderII ? static_cast<uint16_t>(AP[0] | AP[1] << 8) : static_cast<uint16_t>(AP[0] << 8 | AP[1]);
  }
}

void fuji_s2_load_raw(TRawDecoderContext& C) {
  C.Skip(141376);
  std::vector<uint16_t> APixel;
  for (int ARow = 0; ARow < 2144; ++ARow) {
    ReadWords(C, APixel, 2944, kOrderMM);
    // The sensor grid is turned by 45 degrees, so a file row becomes a diagonal of the image. Row
    // 10, word 5 goes to row 13, column 2,135. The last 64 words of a row are not used.
    for (int AK = 0; AK < 2880; ++AK) C.Store(ARow + (AK + 1) / 2, 2143 - ARow + AK / 2, APixel[AK] << 2u);
    if (RowDone(C, ARow, 2144)) break;
  }
  C.FujiLayout = true;
}

// Loads diagonal layouts that run up and to the right. PerRow is the number of words stored per
// row, Last the index of the last one used; any words behind it are padding.
void fuji_common_load_raw(TRawDecoderContext& C, int PerRow, int Last, int Rows) {
  std::vector<uint16_t> APixel;
  for (int ARow = 0; ARow < Rows; ++ARow) {
    ReadWords(C, APixel, PerRow, kOrderII);
    for (int AK = 0; AK <= Last && AK < PerRow; ++AK)
      C.Store(Last + ARow / 2 - AK, AK + (ARow + 1) / 2, APixel[static_cast<size_t>(AK)] << 2u);
    if (RowDone(C, ARow, Rows)) break;
  }
  C.FujiLayout = true;
}

void fuji_f700_load_raw(TRawDecoderContext& C) {
  std::vector<uint16_t> APixel;
  for (int ARow = 0; ARow < 2168; ++ARow) {
    ReadWords(C, APixel, 2944, kOrderII);
    for (int AK = 0; AK < 1440; ++AK)
      C.Store(1439 - AK + ARow / 2, AK + (ARow + 1) / 2, APixel[static_cast<size_t>(AK) + 16]);
    if (RowDone(C, ARow, 2168)) break;
  }
  C.FujiLayout = true;
}

// ---- Rollei, Phase One, Ixpress -----------------------------------------------

void rollei_load_raw(TRawDecoderContext& C) {
  // Decodes groups of ten bytes into eight ten-bit cells. Each of the five big-endian words holds
  // one cell in its low ten bits, and the five spare groups of six bits together make three more
  // cells.
  int64_t AIten = 0;
  // The cells put together from spare bits belong to the last three eighths of the sensor: with
  // 8,000 cells the direct ones start at 0 and these at 5,000.
  int64_t AIsix = static_cast<int64_t>(C.RawWidth) * C.RawHeight * 5 / 8;
  uint32_t ABuffer = 0;
  int64_t AGroups = 0;
  const int64_t ATotal = static_cast<int64_t>(C.RawWidth) * C.RawHeight;
  auto APut = [&](int64_t Index, unsigned Value) {
    if (C.RawWidth <= 0) return;
    C.Store(static_cast<int>(Index / C.RawWidth - C.TopMargin), static_cast<int>(Index % C.RawWidth - C.LeftMargin),
            (Value & 0x3FF) << 4);
  };
  uint8_t AP[10];
  while (C.In.Read(AP, 10) == 10) {
    int64_t ATodo[16];
    for (int AI = 0; AI < 10; AI += 2) {
      ATodo[AI] = AIten++;
      ATodo[AI + 1] = AP[AI] << 8 | AP[AI + 1];
      // Collects the top six bits of each word; after five words the low 30 bits hold the three
      // extra cells, taken out below with shifts of 20, 10 and 0. Older bits above them fall to
      // the mask in APut.
      ABuffer = AP[AI] >> 2 | ABuffer << 6;
    }
    for (int AI = 10; AI < 16; AI += 2) {
      ATodo[AI] = AIsix++;
      ATodo[AI + 1] = ABuffer >> (14 - AI) * 5;
    }
    for (int AI = 0; AI < 16; AI += 2) APut(ATodo[AI], static_cast<unsigned>(ATodo[AI + 1]));
    if ((++AGroups & 1023) == 0)
      C.ReportRow(static_cast<int>(std::min<int64_t>(AIten * 100 / std::max<int64_t>(ATotal, 1), 100)), 100);
    if (AIten > ATotal) break;
  }
}

// Finds two 16-bit keys through an offset in the file, then unscrambles each row in pairs of
// cells. Skip is relative, so the stream has to stand at the right place when the loader starts.
void phase_one_load_raw(TRawDecoderContext& C) {
  C.Skip(8);
  C.Skip(static_cast<int64_t>(C.Get4()) + 296);
  const uint16_t AKeyA = C.Get2(), AKeyB = C.Get2();
  // The masked rows above the image are jumped over, so the loop starts directly with visible
  // rows.
  C.Seek(C.DataOffset + static_cast<int64_t>(C.TopMargin) * C.RawWidth * 2 + 12);
  std::vector<uint16_t> APixel;
  for (int ARow = 0; ARow < C.Height; ++ARow) {
    ReadWords(C, APixel, C.RawWidth, kOrderMM);
    for (int ACol = 0; ACol + 1 < C.RawWidth; ACol += 2) {
      const uint16_t AP = APixel[static_cast<size_t>(ACol)] ^ AKeyA;
      const uint16_t AQ = APixel[static_cast<size_t>(ACol) + 1] ^ AKeyB;
      // After the XOR the two cells exchange their odd-numbered bits: decoded words 0xFFFF and
      // 0x0000 become 0x5555 and 0xAAAA. Both must be taken from the row before either is written
      // back.
      APixel[static_cast<size_t>(ACol)] = static_cast<uint16_t>((AQ & 0xAAAA) | (AP & 0x5555));
      APixel[static_cast<size_t>(ACol) + 1] = static_cast<uint16_t>((AP & 0xAAAA) | (AQ & 0x5555));
    }
    for (int ACol = 0; ACol < C.Width && ACol + C.LeftMargin < C.RawWidth; ++ACol)
      C.Store(ARow, ACol, APixel[static_cast<size_t>(ACol + C.LeftMargin)]);
    if (RowDone(C, ARow, C.Height)) break;
  }
}

// The picture is stored turned by 180 degrees: rows come from the bottom up and each row is read
// from right to left. Progress therefore counts the rows done, not ARow.
void ixpress_load_raw(TRawDecoderContext& C) {
  C.Seek(49384);
  std::vector<uint16_t> APixel;
  for (int ARow = C.Height - 1; ARow >= 0; --ARow) {
    ReadWords(C, APixel, 4090, kOrderII);
    for (int ACol = 0; ACol < C.Width && C.Width - ACol - 1 < 4090; ++ACol)
      C.Store(ARow, ACol, APixel[static_cast<size_t>(C.Width - ACol - 1)]);
    if (RowDone(C, C.Height - 1 - ARow, C.Height)) break;
  }
}

// ---- packed and unpacked words ---------------------------------------------------

void packed_12_load_raw(TRawDecoderContext& C) {
  C.ReadBits(-1);
  // RawWidth counts bytes here: a width of 2,000 needs 3,000 bytes, so RawWidth 3,008 leaves 8 to
  // skip. A negative result skips nothing.
  const int ASkip = C.RawWidth - C.Width * 3 / 2;
  for (int ARow = 0; ARow < C.Height; ++ARow) {
    for (int ACol = 0; ACol < C.Width; ++ACol) C.Store(ARow, ACol, C.ReadBits(12) << 2);
    for (int AI = 0; AI < ASkip; ++AI) C.ReadBits(8);
    if (RowDone(C, ARow, C.Height)) break;
  }
}

void unpacked_load_raw(TRawDecoderContext& C) {
  std::vector<uint16_t> APixel;
  for (int ARow = 0; ARow < C.Height; ++ARow) {
    ReadWords(C, APixel, C.RawWidth, C.UnpackedOrder);
    for (int ACol = 0; ACol < C.Width && ACol < C.RawWidth; ++ACol) {
      // Shifting up by 8 first lets one right shift serve both signs of UnpackedShift: with -2 the
      // value 4,095 becomes 16,380, with 2 it becomes 1,023.
      const uint32_t AShifted = static_cast<uint32_t>(APixel[static_cast<size_t>(ACol)]) << 8;
      C.Store(ARow, ACol, (AShifted >> (8 + C.UnpackedShift)) & 0xFFFF);
    }
    if (RowDone(C, ARow, C.Height)) break;
  }
}

void olympus_cseries_load_raw(TRawDecoderContext& C) {
  const int AHalf = std::max(C.Height / 2, 1);
  // One field of half the rows takes 3/4 byte per image cell, rounded up to a multiple of 2,048:
  // 1,600 x 1,200 needs 1,440,000 bytes, so the second field starts at 1,441,792.
  const int64_t ABlock = ((3 * static_cast<int64_t>(C.Width) * C.Height / 4) + 2047) & ~int64_t{2047};
  for (int AIrow = 0; AIrow < C.Height; ++AIrow) {
    const int ARow = AIrow * 2 % C.Height + AIrow / AHalf;
    // Rows 0 and 1 open the even and the odd field. Each needs its own seek and a fresh bit
    // buffer, since the rounding leaves unused bytes between the fields.
    if (ARow < 2) {
      C.Seek(C.DataOffset + ARow * ABlock);
      C.ReadBits(-1);
    }
    for (int ACol = 0; ACol < C.Width; ++ACol) C.Store(ARow, ACol, C.ReadBits(12) << 2);
    if (RowDone(C, AIrow, C.Height)) break;
  }
}

void eight_bit_load_raw(TRawDecoderContext& C) {
  std::vector<uint8_t> APixel(static_cast<size_t>(C.RawWidth));
  for (int ARow = 0; ARow < C.Height; ++ARow) {
    C.ReadBytes(APixel.data(), C.RawWidth);
    for (int ACol = 0; ACol < C.Width && ACol < C.RawWidth; ++ACol)
      C.Store(ARow, ACol, static_cast<unsigned>(APixel[static_cast<size_t>(ACol)]) << 6);
    if (RowDone(C, ARow, C.Height)) break;
  }
}

void casio_qv5700_load_raw(TRawDecoderContext& C) {
  uint8_t AData[3232];
  for (int ARow = 0; ARow < C.Height; ++ARow) {
    C.ReadBytes(AData, 3232);
    for (int ADp = 0, ACol = 0; ADp + 5 <= 3232; ADp += 5, ACol += 4) {
      const uint8_t* B = AData + ADp;
      // Five bytes hold four cells with the highest bits first: 0xFF followed by 0xC0 gives 1,023
      // for the first. The mask below cuts off bits of the preceding cell.
      const int AV[4] = {B[0] << 2 | B[1] >> 6, B[1] << 4 | B[2] >> 4, B[2] << 6 | B[3] >> 2, B[3] << 8 | B[4]};
      for (int AK = 0; AK < 4; ++AK)
        if (ACol + AK < C.Width) C.Store(ARow, ACol + AK, static_cast<unsigned>(AV[AK] & 0x3FF) << 4);
    }
    if (RowDone(C, ARow, C.Height)) break;
  }
}

void nucore_load_raw(TRawDecoderContext& C) {
  std::vector<uint16_t> APixel;
  const bool AInterlaced = !C.Model.empty() && C.Model[0] == 'B' && C.Width == 2598;
  for (int AIrow = 0; AIrow < C.Height; ++AIrow) {
    ReadWords(C, APixel, C.Width, kOrderII);
    int ARow = AIrow;
    // The two interleaved fields are stored bottom up, each in its own half of the image: with
    // Height 10, file rows 0, 1, 2, 3 go to rows 9, 4, 8, 3.
    if (AInterlaced) ARow = C.Height - 1 - AIrow / 2 - ((AIrow & 1) ? C.Height / 2 : 0);
    for (int ACol = 0; ACol < C.Width; ++ACol) C.Store(ARow, ACol, APixel[static_cast<size_t>(ACol)] << 2u);
    if (RowDone(C, AIrow, C.Height)) break;
  }
}

// ---- Kodak ----------------------------------------------------------------------

// The RADC trees as (length, value) pairs, one tree after the other.
const signed char kRadcSource[] = {
    1, 1,   2, 3,   3, 4,   4, 2,   5, 7,   6, 5,   7, 6,   7, 8,         // 0
    1, 0,   2, 1,   3, 3,   4, 4,   5, 2,   6, 7,   7, 6,   8, 5,  8, 8,  // 1
    2, 1,   2, 3,   3, 0,   3, 2,   3, 4,   4, 6,   5, 5,   6, 7,  6, 8,  // 2
    2, 0,   2, 1,   2, 3,   3, 2,   4, 4,   5, 6,   6, 7,   7, 5,  7, 8,  // 3
    2, 1,   2, 4,   3, 0,   3, 2,   3, 3,   4, 7,   5, 5,   6, 6,  6, 8,  // 4
    2, 3,   3, 1,   3, 2,   3, 4,   3, 5,   3, 6,   4, 7,   5, 0,  5, 8,  // 5
    2, 3,   2, 6,   3, 0,   3, 1,   4, 4,   4, 5,   4, 7,   5, 2,  5, 8,  // 6
    2, 4,   2, 7,   3, 3,   3, 6,   4, 1,   4, 2,   4, 5,   5, 0,  5, 8,  // 7
    2, 6,   3, 1,   3, 3,   3, 5,   3, 7,   3, 8,   4, 0,   5, 2,  5, 4,  // 8
    2, 0,   2, 1,   3, 2,   3, 3,   4, 4,   4, 5,   5, 6,   5, 7,  4, 8,  // 9
    1, 0,   2, 2,   2, -2,                                                // 10
    1, -3,  1, 3,                                                         // 11
    2, -17, 2, -5,  2, 5,   2, 17,                                        // 12
    2, -7,  2, 2,   2, 9,   2, 18,                                        // 13
    2, -18, 2, -9,  2, -2,  2, 7,                                         // 14
    2, -28, 2, 28,  3, -49, 3, -9,  3, 9,   4, 49,  5, -79, 5, 79,        // 15
    2, -1,  2, 13,  2, 26,  3, 39,  4, -16, 5, 55,  6, -37, 6, 76,        // 16
    2, -26, 2, -13, 2, 1,   3, -39, 4, 16,  5, -55, 6, -76, 6, 37,        // 17
};

// Holds the 18 RADC trees, built into the context's pool on construction. Another ClearHuffmanPool
// would invalidate Roots while this object is in use.
struct TRadc {
  TRawDecoderContext& C;
  int Roots[18] = {};
  bool Four = false;

  explicit TRadc(TRawDecoderContext& AC) : C(AC) {
    C.ClearHuffmanPool();
    Four = C.Model.size() > 2 && C.Model[2] == '4';
    size_t APos = 0;
    for (int& ARoot : Roots) {
      ARoot = C.NewNode();
      Build(ARoot, 0, APos);
    }
  }
  // Splits nodes until the depth equals the length of the pair at Pos, then places its value. Pos
  // moves on only with a leaf, so the lengths of each tree must fill it completely for the next
  // tree to begin at its own first pair.
  void Build(int Node, int Depth, size_t& Pos) {
    if (Pos + 1 >= sizeof kRadcSource) return;
    if (Depth < kRadcSource[Pos]) {
      for (int AB = 0; AB < 2; ++AB) {
        const int AChild = C.NewNode();
        C.Pool[static_cast<size_t>(Node)].Branch[AB] = AChild;
        Build(AChild, Depth + 1, Pos);
      }
    } else {
      C.Pool[static_cast<size_t>(Node)].Leaf = kRadcSource[Pos + 1];
      Pos += 2;
    }
  }
  int Token(int Tree) {
    // Number 18 stands for an uncoded value instead of a tree. The sum gives the middle of the
    // quantisation step: 3 becomes 28 with five bits, 14 with six.
    if (Tree == 18) return Four ? static_cast<int>(C.ReadBits(5)) * 8 + 4 : static_cast<int>(C.ReadBits(6)) * 4 + 2;
    return C.DecodeSymbol(Roots[Tree]);
  }
};

// Buffered RADC values stay within this bound: a file whose multipliers
// swing between 1 and 63 from band to band would grow them past int.
constexpr int64_t kRadcLimit = int64_t{1} << 24;

int RadcKeep(int64_t Value) {
  return static_cast<int>(std::clamp(Value, -kRadcLimit, kRadcLimit));
}

// Reads back a cell that Store has written, using the same shrink and colour mapping. Cells
// outside the image count as 0, which matters at the left and right border of the colour
// reconstruction.
int CellAt(TRawDecoderContext& C, int Row, int Col) {
  if (Row < 0 || Col < 0 || Row >= C.Height || Col >= C.Width) return 0;
  return (*C.Pixel(Row >> C.Shrink, Col >> C.Shrink))[C.FC(Row, Col)];
}

// Decodes bands of four rows. The first channel fills the cells whose row and column sum is even,
// in two passes; the other two fill the remaining cells with values relative to it, which the end
// of each band turns into absolute ones.
void kodak_radc_load_raw(TRawDecoderContext& C) {
  const int AHalf = C.Width / 2;
  // The rows have 386 entries and prediction reads one column past the half width, so wider images
  // are refused before the buffers are touched.
  if (AHalf + 2 > 386 || AHalf <= 0) return;
  TRadc ARadc(C);
  C.ReadBits(-1);
  int ABuf[3][3][386];
  for (auto& APlane : ABuf)
    for (auto& ARowBuf : APlane)
      for (int& AV : ARowBuf) AV = 2048;
  int ALast[3] = {16, 16, 16};
  for (int ARow = 0; ARow < C.Height; ARow += 4) {
    int AMul[3];
    for (int& AM : AMul) AM = static_cast<int>(C.ReadBits(6));
    for (int AC = 0; AC < 3; ++AC) {
      // Values kept from the previous band are rescaled to the new multiplier in 12-bit fixed
      // point: from 16 to 32 the factor is 8,192 / 4,096, so 2,048 becomes 4,096. The lower bound
      // of 1 avoids a division by a zero multiplier.
      int64_t AVal = ((0x1000000 / std::max(ALast[AC], 1) + 0x7FF) >> 12) * AMul[AC];
      const int AS = AVal > 65564 ? 10 : 12;
      AVal <<= 12 - AS;
      for (auto& ARowBuf : ABuf[AC])
        for (int& AV : ARowBuf) AV = RadcKeep((AV * AVal + (1 << (AS - 1)) - 1) >> AS);
      ALast[AC] = AMul[AC];
      for (int APass = 0; APass <= (AC == 0 ? 1 : 0); ++APass) {
        auto& B = ABuf[AC];
        // Columns are decoded from right to left, so the column past the right end needs a start
        // value. This one becomes 2,048 after the division by the multiplier below.
        B[1][AHalf] = B[2][AHalf] = AMul[AC] << 7;
        auto APredict = [&](int Y, int X) {
          // Uses only the row above and the column to the right, both already decoded in this
          // order.
          return AC ? (B[Y - 1][X] + B[Y][X + 1]) / 2 : (B[Y - 1][X + 1] + 2 * B[Y - 1][X] + B[Y][X + 1]) / 4;
        };
        int ATree = 1;
        for (int ACol = AHalf; ACol > 0 && !C.DataEnded;) {
          // The token chooses the kind of the next 2 x 2 block and also the tree for the next
          // token. 8 means four uncoded values, 1 to 7 select the correction trees 11 to 17, and 0
          // starts a run of predicted blocks.
          ATree = ARadc.Token(ATree);
          if (ATree) {
            ACol -= 2;
            for (int AY = 1; AY < 3; ++AY)
              for (int AX = ACol + 1; AX >= ACol; --AX) {
                if (AX < 0) continue;
                B[AY][AX] =
                    RadcKeep(ATree == 8 ? ARadc.Token(18) * AMul[AC] : ARadc.Token(ATree + 10) * 16 + APredict(AY, AX));
              }
          } else {
            int ANreps;
            do {
              // A count of 9 stands for eight blocks with another count to follow, hence the outer
              // loop. Near the left end no count is coded and a single block is taken.
              ANreps = ACol > 2 ? ARadc.Token(9) + 1 : 1;
              for (int ARep = 0; ARep < 8 && ARep < ANreps && ACol > 0; ++ARep) {
                ACol -= 2;
                for (int AY = 1; AY < 3; ++AY)
                  for (int AX = ACol + 1; AX >= ACol; --AX)
                    if (AX >= 0) B[AY][AX] = APredict(AY, AX);
                // After every second block of a run one small correction is read and added to its
                // four values.
                if (ARep & 1) {
                  const int AStep = ARadc.Token(10) << 4;
                  for (int AY = 1; AY < 3; ++AY)
                    for (int AX = ACol + 1; AX >= ACol; --AX)
                      if (AX >= 0) B[AY][AX] = RadcKeep(int64_t{B[AY][AX]} + AStep);
                }
              }
            } while (ANreps == 9 && !C.DataEnded);
          }
        }
        for (int AY = 0; AY < 2; ++AY)
          for (int AX = 0; AX < AHalf; ++AX) {
            const int AV = AMul[AC] ? std::max((B[AY + 1][AX] << 4) / AMul[AC], 0) : 0;
            if (AC)
              C.Store(ARow + AY * 2 + AC - 1, AX * 2 + 2 - AC, static_cast<unsigned>(AV));
            else
              C.Store(ARow + APass * 2 + AY, AX * 2 + AY, static_cast<unsigned>(AV));
          }
        // The last decoded row becomes the row above for the next pass or band. The first
        // channel's rows are staggered by one cell, so its copy moves one column to the right.
        if (AC)
          std::copy(B[2], B[2] + 386, B[0]);
        else
          std::copy(B[2], B[2] + 385, B[0] + 1);
      }
    }
    for (int AY = ARow; AY < ARow + 4 && AY < C.Height; ++AY)
      for (int AX = 0; AX < C.Width; ++AX)
        if ((AX + AY) & 1) {
          // The stored value is half the difference from the first channel, centred on 2,048. With
          // neighbours 3,000 and 3,200 and a value of 2,100 the result is 3,100 + 4,200 - 4,096 =
          // 3,204. The neighbours are never changed by this loop, but the whole band must be
          // stored before it runs.
          const int AV = (CellAt(C, AY, AX - 1) + CellAt(C, AY, AX + 1)) / 2 + CellAt(C, AY, AX) * 2 - 4096;
          C.Store(AY, AX, static_cast<unsigned>(std::max(AV, 0)));
        }
    if (RowDone(C, ARow, C.Height)) break;
  }
}

// libjpeg reads the DC120 stream through this source: blocks of 4,096
// bytes with the bytes of each 16-bit pair swapped.
struct TSwapSource {
  TRawDecoderContext* C = nullptr;
  JOCTET Buffer[4096];
};
// The fill callback gets only the libjpeg object, so the active source reaches it through this
// pointer. It is per thread, which keeps parallel reads apart, and valid only while
// kodak_dc120_jpeg_load_raw runs.
thread_local TSwapSource* GSwapSource = nullptr;

boolean FillSwapped(j_decompress_ptr Info) {
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  TSwapSource* AS = GSwapSource;
  const int64_t AGot = AS ? AS->C->In.Read(AS->Buffer, 4096) : 0;
  if (AGot <= 0) {
    // At the end of the data an end-of-image marker is supplied, so libjpeg finishes instead of
    // waiting for more. The bytes are static because they are read after this function returns.
    JpegSetSourceBuffer(Info, kEnd, 2);
    return TRUE;
  }
  // An odd last byte has no partner and stays where it is.
  for (int64_t AI = 0; AI + 1 < AGot; AI += 2) std::swap(AS->Buffer[AI], AS->Buffer[AI + 1]);
  JpegSetSourceBuffer(Info, AS->Buffer, static_cast<size_t>(AGot));
  return TRUE;
}

void kodak_dc120_jpeg_load_raw(TRawDecoderContext& C) {
  TSwapSource ASource;
  ASource.C = &C;
  GSwapSource = &ASource;
  j_decompress_ptr AInfo = JpegAllocDecompress();
  TPxJPEGErrorMgr* AErr = JpegNewErrorManager(AInfo);
  // Releases the JPEG objects on every way out, including the exception for wrong dimensions, and
  // clears the pointer to the local source before that goes out of scope.
  struct TCleanup {
    j_decompress_ptr Info;
    TPxJPEGErrorMgr* Err;
    ~TCleanup() {
      JpegDestroyDecompress(Info);
      JpegFreeDecompress(Info);
      JpegFreeErrorManager(Err);
      GSwapSource = nullptr;
    }
  };
  JpegCreateDecompress(AInfo);
  TCleanup AGuard{AInfo, AErr};
  JpegStreamSource(AInfo, nullptr);
  JpegSetFillInputBuffer(AInfo, FillSwapped);
  JpegReadHeader(AInfo, true);
  JpegStartDecompress(AInfo);
  // The JPEG has half the rows of the sensor image, since each of its rows supplies two. The check
  // comes before any row is read because the loop relies on these sizes and on three components.
  if (JpegOutputWidth(AInfo) != C.Width || JpegOutputHeight(AInfo) * 2 != C.Height || JpegOutputComponents(AInfo) != 3)
    throw ECameraRawError(": incorrect JPEG dimensions");
  JSAMPARRAY ARows = JpegAllocSampleArray(AInfo, JPOOL_IMAGE, C.Width * 3, 1);
  while (JpegOutputScanline(AInfo) < JpegOutputHeight(AInfo)) {
    const int AY = JpegOutputScanline(AInfo);
    if (JpegReadScanlines(AInfo, ARows, 1) != 1) break;
    const JSAMPLE* AP = ARows[0];
    for (int AX = 0; AX + 1 < C.Width; AX += 2) {
      const unsigned AR0 = AP[AX * 3], AG0 = AP[AX * 3 + 1], AB0 = AP[AX * 3 + 2];
      const unsigned AR1 = AP[AX * 3 + 3], AG1 = AP[AX * 3 + 4], AB1 = AP[AX * 3 + 5];
      // Two neighbouring pixels become four cells. Each green is used alone; red and blue are
      // averaged over the pair, the shift by 5 doing the halving: 100 and 120 give 7,040, which is
      // 110 << 6.
      C.Store(AY * 2, AX, AG0 << 6);
      C.Store(AY * 2 + 1, AX + 1, AG1 << 6);
      C.Store(AY * 2, AX + 1, (AR0 + AR1) << 5);
      C.Store(AY * 2 + 1, AX, (AB0 + AB1) << 5);
    }
    C.ReportRow(AY, JpegOutputHeight(AInfo));
  }
}

void kodak_dc120_load_raw(TRawDecoderContext& C) {
  static const int kMul[4] = {162, 192, 187, 92};
  static const int kAdd[4] = {0, 636, 424, 212};
  uint8_t APixel[848];
  for (int ARow = 0; ARow < C.Height; ++ARow) {
    C.ReadBytes(APixel, 848);
    // Each row is stored rotated by an amount depending on its number. Row 1 has 192 + 636 = 828,
    // so column 30 comes from byte (30 + 828) % 848 = 10.
    const int AShift = ARow * kMul[ARow & 3] + kAdd[ARow & 3];
    for (int ACol = 0; ACol < C.Width && ACol < 848; ++ACol)
      C.Store(ARow, ACol, static_cast<unsigned>(APixel[(ACol + AShift) % 848]) << 6);
    if (RowDone(C, ARow, C.Height)) break;
  }
}

// Reads one byte per cell and uses it as an index into the tone curve. ReadKodakCurve must come
// first, since it also moves the stream to the sensor data for Kodak files.
void kodak_easy_load_raw(TRawDecoderContext& C) {
  uint16_t ACurve[4096];
  ReadKodakCurve(C, ACurve);
  if (C.RawWidth > C.Width) C.Black = 0;
  std::vector<uint8_t> APixel(static_cast<size_t>(C.RawWidth));
  TBlackSum ABlack;
  for (int ARow = 0; ARow < C.Height; ++ARow) {
    C.ReadBytes(APixel.data(), C.RawWidth);
    for (int ACol = 0; ACol < C.RawWidth; ++ACol) {
      const int AIcol = ACol - C.LeftMargin;
      const int AV = CurveAt(ACurve, APixel[static_cast<size_t>(ACol)]);
      if (AIcol >= 0 && AIcol < C.Width)
        C.Store(ARow, AIcol, static_cast<unsigned>(AV) << 2);
      else
        ABlack.Add(AV);
    }
    if (RowDone(C, ARow, C.Height)) break;
  }
  if (C.RawWidth > C.Width) ABlack.Set(C, 4, static_cast<double>(C.RawWidth - C.Width) * C.Height);
  // Stands after Set, so for these models 0 replaces the level measured from the masked columns.
  if (C.Model.substr(0, 3) == "DC2") C.Black = 0;
}

// The segment coder of the Kodak compressed and YUV decoders: Count lengths
// in a header, then differences in a 64-bit buffer. False when a length
// exceeds 12 (the block is stored uncompressed).
bool KodakDecodeSegment(TRawDecoderContext& C, int Count, int* Out) {
  uint8_t ABlen[768];
  Count = std::clamp(Count, 0, 768);
  // On failure the position returns to the header, because the caller then reads the same bytes as
  // plain cells.
  const int64_t ASave = C.Tell();
  for (int AI = 0; AI < (Count & ~1); AI += 2) {
    const int AB = std::max(C.GetC(), 0);
    ABlen[AI] = static_cast<uint8_t>(AB & 15);
    ABlen[AI + 1] = static_cast<uint8_t>(AB >> 4);
  }
  for (int AI = 0; AI < (Count & ~1); ++AI)
    if (ABlen[AI] > 12) {
      C.Seek(ASave);
      return false;
    }
  uint64_t ABitBuf = 0;
  int ABits = 0;
  // The header takes Count / 2 bytes. When Count is 4 more than a multiple of 8 that ends in the
  // middle of a 32-bit word, and these two bytes complete it: 12 lengths take 6 bytes, plus 2
  // makes 8.
  if ((Count & 7) == 4) {
    ABitBuf = static_cast<uint64_t>(std::max(C.GetC(), 0)) << 8;
    ABitBuf |= static_cast<uint64_t>(std::max(C.GetC(), 0));
    ABits = 16;
  }
  for (int AI = 0; AI < (Count & ~1); ++AI) {
    const int ALen = ABlen[AI];
    if (ABits < ALen) {
      uint8_t AB[4];
      C.ReadBytes(AB, 4);
      // Each pair of bytes is big-endian, but the first pair goes to the low end, where bits are
      // taken first. At most 11 bits are left over at a refill, so the buffer never holds more
      // than 43 of its 64.
      const uint64_t AWord = static_cast<uint64_t>(AB[1]) | static_cast<uint64_t>(AB[0]) << 8 |
                             static_cast<uint64_t>(AB[3]) << 16 | static_cast<uint64_t>(AB[2]) << 24;
      ABitBuf |= AWord << ABits;
      ABits += 32;
    }
    const unsigned AD = static_cast<unsigned>(ABitBuf & ((1ull << ALen) - 1));
    ABitBuf >>= ALen;
    ABits -= ALen;
    Out[AI] = RawDiff(AD, ALen);
  }
  return true;
}

// Codes each row in segments of up to 256 cells, either as differences or as plain 12-bit values.
// The two predictors, for even and odd columns, restart at 0 in every segment.
void kodak_compressed_load_raw(TRawDecoderContext& C) {
  uint16_t ACurve[4096];
  ReadKodakCurve(C, ACurve);
  int ABuf[768];
  for (int ARow = 0; ARow < C.Height; ++ARow) {
    for (int ACol = 0; ACol < C.Width; ACol += 256) {
      const int AN = std::min(C.Width - ACol, 256);
      int APred[2] = {0, 0};
      if (KodakDecodeSegment(C, AN, ABuf)) {
        for (int AI = 0; AI < (AN & ~1); ++AI) {
          APred[AI & 1] += ABuf[AI];
          C.Store(ARow, ACol + AI, static_cast<unsigned>(CurveAt(ACurve, APred[AI & 1])) << 2);
        }
      } else {
        for (int AI = 0; AI < AN; AI += 8) {
          unsigned AW[6];
          for (unsigned& AX : AW) AX = ReadWord(C, kOrderMM);
          int AV[8];
          // Six words hold eight cells: six in the low 12 bits, two put together from the top
          // nibbles. Nibbles 1, 2, 3 in words 0, 2 and 4 give 0x123.
          AV[0] = static_cast<int>((AW[0] >> 12) << 8 | (AW[2] >> 12) << 4 | AW[4] >> 12);
          AV[1] = static_cast<int>((AW[1] >> 12) << 8 | (AW[3] >> 12) << 4 | AW[5] >> 12);
          for (int AK = 0; AK < 6; ++AK) AV[AK + 2] = static_cast<int>(AW[AK] & 0xFFF);
          for (int AK = 0; AK < 8 && AI + AK < AN; ++AK)
            C.Store(ARow, ACol + AI + AK, static_cast<unsigned>(CurveAt(ACurve, AV[AK])) << 2);
        }
      }
    }
    if (RowDone(C, ARow, C.Height)) break;
  }
}

// Decodes two rows at a time in segments of up to 128 columns. Each 2 x 2 block has six
// differences, four for luma and two for chroma, and all predictors restart at 0 with the segment.
void kodak_yuv_load_raw(TRawDecoderContext& C) {
  uint16_t ACurve[4096];
  ReadKodakCurve(C, ACurve);
  // A stored (uncompressed) segment leaves no differences: they count as 0.
  int ABuf[768] = {};
  for (int ARow = 0; ARow < C.Height; ARow += 2) {
    for (int ACol = 0; ACol < C.Width; ACol += 128) {
      // A full segment has 64 blocks of six values, 384 in all. With 10 columns left the count is
      // 33 rounded down to 32, enough for five blocks; the test AI + 6 <= AN guards the last one.
      const int AN = std::min(((C.Width - ACol + 1) * 3) & ~3, 384);
      if (!KodakDecodeSegment(C, AN, ABuf)) std::fill(ABuf, ABuf + AN, 0);
      int AY[4] = {}, ACb = 0, ACr = 0;
      int AI = 0;
      for (int ABc = ACol; ABc < std::min(ACol + 128, C.Width) && AI + 6 <= AN; ABc += 2, AI += 6) {
        const int* AQ = ABuf + AI;
        // Each luma value builds on its left neighbour in the same row, so AY[1] still holds the
        // previous block's value here and the order of the four lines matters.
        AY[0] = AQ[0] + AY[1];
        AY[1] = AQ[1] + AY[0];
        AY[2] = AQ[2] + AY[3];
        AY[3] = AQ[3] + AY[2];
        ACb += AQ[4];
        ACr += AQ[5];
        for (int AK = 0; AK < 4; ++AK) {
          const int ARgb[3] = {AY[AK] + ACr, AY[AK], AY[AK] + ACb};
          for (int ACh = 0; ACh < 3; ++ACh)
            if (ARgb[ACh] > 0)
              C.StorePixel(ARow + AK / 2, ABc + AK % 2, ACh, static_cast<unsigned>(CurveAt(ACurve, ARgb[ACh])) << 2);
        }
      }
    }
    if (RowDone(C, ARow, C.Height)) break;
  }
}

// ---- Sony -------------------------------------------------------------------------

void sony_load_raw(TRawDecoderContext& C) {
  // Gets the data key in two steps: a byte at this offset selects a 32-bit key in the table, that
  // key decrypts a 40-byte header, and the header contains the key for the sensor data. A byte of
  // 5 leads to offset 200,916.
  C.Seek(200896);
  const int AK = std::max(C.GetC(), 0);
  C.Seek(200896 + 4 * static_cast<int64_t>(AK));
  const uint16_t ASaved = C.Order;
  C.Order = kOrderMM;
  uint32_t AKey = C.Get4();
  C.Order = ASaved;
  uint8_t AHead[40];
  C.Seek(164600);
  C.ReadBytes(AHead, 40);
  SonyKeyStart(C, AKey);
  SonyDecrypt(C, AHead, 10);
  AKey = 0;
  // The key lies in bytes 22 to 25 with the lowest byte first, so the loop runs backwards.
  for (int AI = 25; AI >= 22; --AI) AKey = AKey << 8 | AHead[AI];
  C.Seek(862144);
  SonyKeyStart(C, AKey);
  std::vector<uint8_t> ARow(static_cast<size_t>(C.RawWidth) * 2 + 4);
  TBlackSum ABlack;
  for (int AR = 0; AR < C.Height; ++AR) {
    C.ReadBytes(ARow.data(), C.RawWidth * 2);
    // The count is in 32-bit words, two cells each. The pad continues from row to row, so rows
    // must be decrypted in file order and in full, masked columns included.
    SonyDecrypt(C, ARow.data(), C.RawWidth / 2);
    for (int ACol = 0; ACol < C.RawWidth; ++ACol) {
      const unsigned AV = ARow[static_cast<size_t>(ACol) * 2] << 8 | ARow[static_cast<size_t>(ACol) * 2 + 1];
      const int AIcol = ACol - C.LeftMargin;
      if (AIcol >= 0 && AIcol < C.Width)
        C.Store(AR, AIcol, AV);
      else
        ABlack.Add(AV);
    }
    if (RowDone(C, AR, C.Height)) break;
  }
  ABlack.Set(C, 1, static_cast<double>(C.Height) * (3343 - C.Width));
}

// ---- Foveon -----------------------------------------------------------------------

void FoveonBuild(TRawDecoderContext& C, const uint32_t* Codes, int Node, uint32_t Code, int Depth) {
  if (Depth) {
    for (int AI = 0; AI < 1024; ++AI)
      if (Codes[AI] == Code) {
        C.Pool[static_cast<size_t>(Node)].Leaf = AI;
        return;
      }
  }
  // Codes of length 27 or more are not split further, which bounds the recursion. A list with many
  // gaps can still exhaust the pool, and NewNode then throws.
  if (Code > 0xD7FFFFFF) return;
  const uint32_t ALen = Code >> 27;
  // Adds one to the length and appends a bit: length 2 with bits 11 leads to length 3 with bits
  // 110 and 111.
  const uint32_t ANext = (ALen + 1) << 27 | ((Code & 0x3FFFFFF) << 1);
  for (uint32_t AB = 0; AB < 2; ++AB) {
    const int AChild = C.NewNode();
    C.Pool[static_cast<size_t>(Node)].Branch[AB] = AChild;
    FoveonBuild(C, Codes, AChild, ANext + AB, Depth + 1);
  }
}

void foveon_load_raw(TRawDecoderContext& C) {
  C.Order = kOrderII;
  C.Seek(260);
  std::vector<int16_t> ADiff(1024);
  std::vector<uint32_t> ACodes(1024);
  for (int16_t& AD : ADiff) AD = static_cast<int16_t>(C.Get2());
  for (uint32_t& AC : ACodes) AC = C.Get4();
  C.ClearHuffmanPool();
  const int ARoot = C.NewNode();
  FoveonBuild(C, ACodes.data(), ARoot, 0, 0);
  // The sensor data follow the code table directly, at 260 + 6,144: the
  // header sets no data offset of its own.
  uint32_t ABitBuf = 0;
  int ABit = -1;
  for (int ARow = 0; ARow < C.RawHeight; ++ARow) {
    int APred[3] = {0, 0, 0};
    // ABit is the number of the last bit used. At 0 the row ended exactly on a word and one more
    // word is passed over; setting ABit to 0 then makes the next step load a new word, so each row
    // starts on a fresh one. The start value -1 keeps the first row from skipping.
    if (ABit == 0) C.Get4();
    ABit = 0;
    for (int ACol = 0; ACol < C.RawWidth; ++ACol) {
      for (int AC = 0; AC < 3; ++AC) {
        int ANode = ARoot;
        for (int AStep = 0; AStep < 40 && C.Pool[static_cast<size_t>(ANode)].Branch[0] >= 0; ++AStep) {
          ABit = (ABit - 1) & 31;
          if (ABit == 31)
            for (int AI = 0; AI < 4; ++AI) ABitBuf = ABitBuf << 8 | static_cast<uint32_t>(std::max(C.GetC(), 0));
          const int ANextNode = C.Pool[static_cast<size_t>(ANode)].Branch[ABitBuf >> ABit & 1];
          if (ANextNode < 0) break;
          ANode = ANextNode;
        }
        // Sums the differences per channel along the row. This has to happen for masked cells too,
        // so the margin test comes only after the three channels are decoded.
        APred[AC] += ADiff[static_cast<size_t>(C.Pool[static_cast<size_t>(ANode)].Leaf & 1023)];
      }
      const int AIr = ARow - C.TopMargin, AIc = ACol - C.LeftMargin;
      if (AIr < 0 || AIr >= C.Height || AIc < 0 || AIc >= C.Width) continue;
      for (int AC = 0; AC < 3; ++AC)
        if (APred[AC] > 0) C.StorePixel(AIr, AIc, AC, static_cast<unsigned>(APred[AC]));
    }
    if (RowDone(C, ARow, C.RawHeight)) break;
  }
}

}  // namespace

// Gives other code the same tables and the same clamping of the table number as the loader uses.
// The pointers refer to static data and are not to be freed.
const uint8_t* CanonFirstTable(int Table) {
  return kCanonFirst[std::clamp(Table, 0, 2)];
}
const uint8_t* CanonSecondTable(int Table) {
  return kCanonSecond[std::clamp(Table, 0, 2)];
}
const uint8_t* NikonTable() {
  return kNikonTable;
}

// Expands the key into the 127 words of the pad. The recurrence needs the words in native order,
// so the byte swap comes last; it matches SonyDecrypt, which combines data words little-endian.
void SonyKeyStart(TRawDecoderContext& C, uint32_t Key) {
  uint32_t* P = C.Pad;
  for (int AI = 0; AI < 4; ++AI) {
    Key = Key * 48828125u + 1;
    P[AI] = Key;
  }
  P[3] = P[3] << 1 | (P[0] ^ P[2]) >> 31;
  for (int AI = 4; AI < 127; ++AI) P[AI] = (P[AI - 4] ^ P[AI - 2]) << 1 | (P[AI - 3] ^ P[AI - 1]) >> 31;
  for (int AI = 0; AI < 127; ++AI) P[AI] = __builtin_bswap32(P[AI]);
  // The first decrypted word thus fills slot 127, from slots 0 and 64.
  C.PadIndex = 127;
}

// Decrypts Count words of four bytes in place. The pad is a ring of 128 words in which each new
// word is the XOR of two older ones, and PadIndex carries on between calls. SonyKeyStart must come
// first, and skipping any data would put the pad out of step.
void SonyDecrypt(TRawDecoderContext& C, uint8_t* Data, int Count) {
  uint32_t* P = C.Pad;
  for (int AI = 0; AI < Count; ++AI) {
    const int AN = C.PadIndex;
    P[AN & 127] = P[(AN + 1) & 127] ^ P[(AN + 65) & 127];
    uint32_t AW;
    std::memcpy(&AW, Data + AI * 4, 4);
    // The words are taken in the order the bytes lie (little-endian).
    AW = static_cast<uint32_t>(Data[AI * 4]) | static_cast<uint32_t>(Data[AI * 4 + 1]) << 8 |
         static_cast<uint32_t>(Data[AI * 4 + 2]) << 16 | static_cast<uint32_t>(Data[AI * 4 + 3]) << 24;
    AW ^= P[AN & 127];
    for (int AB = 0; AB < 4; ++AB) Data[AI * 4 + AB] = static_cast<uint8_t>(AW >> (8 * AB));
    C.PadIndex = AN + 1;
  }
}

// Gives a lower bound for the bytes a decoder needs for this many cells, assuming the densest
// coding its format allows. Integer division rounds down, so the bound errs on the low side: 1,000
// Foveon cells give 500 bytes.
int64_t LeastSensorBytes(TRawDecoder Decoder, int64_t Cells) {
  int64_t ACellsPerByte = 1;
  switch (Decoder) {
    case D::CanonCompressed:
      // Two such symbols fit in a byte, which makes 2 * 64 cells.
      ACellsPerByte = 128;
      break;  // one 4-bit symbol can end a block of 64
    case D::LosslessJPEG:
      ACellsPerByte = 8;
      break;  // codes are at least one bit
    case D::NikonCompressed:
      ACellsPerByte = 4;
      break;  // the table's shortest code has 2 bits
    case D::KodakRADC:
      ACellsPerByte = 64;
      break;  // runs of up to 8 cells of 2 x 2
    case D::KodakDC120JPEG:
      ACellsPerByte = 512;
      break;  // JPEG data of a flat picture
    case D::KodakCompressed:
      ACellsPerByte = 2;
      break;  // a 4-bit length per cell
    case D::Foveon:
      ACellsPerByte = 2;
      break;  // three codes of a bit or more
    default:
      break;
  }
  return Cells / ACellsPerByte;
}

// Runs the loader for the decoder found. Exceptions from a loader, such as a full node pool or
// wrong JPEG dimensions, pass through to the caller. With None the image stays as it is.
void DecodeSensorData(TRawDecoderContext& C) {
  // Reads before this point may have run past the end; left standing, they would make RowDone stop
  // a loader after its first row.
  C.Overrun = 0;
  C.DataEnded = false;
  switch (C.Decoder) {
    case D::None:
      break;
    case D::CanonCompressed:
      canon_compressed_load_raw(C);
      break;
    case D::Canon600:
      canon_600_load_raw(C);
      break;
    case D::CanonA5:
      canon_a5_load_raw(C);
      break;
    case D::LosslessJPEG:
      lossless_jpeg_load_raw(C);
      break;
    case D::NikonCompressed:
      nikon_compressed_load_raw(C);
      break;
    case D::NikonPacked:
      nikon_load_raw(C);
      break;
    case D::NikonE2100:
      nikon_e2100_load_raw(C);
      break;
    case D::NikonE950:
      nikon_e950_load_raw(C);
      break;
    case D::FujiS2Pro:
      fuji_s2_load_raw(C);
      break;
    case D::FujiS5000:
      // This layout has a block ahead of the cells. The skip is relative, so the stream must
      // already stand at the start of the data.
      C.Skip(11824);
      fuji_common_load_raw(C, 1472, 1423, 2152);
      break;
    case D::FujiS7000:
      fuji_common_load_raw(C, 2048, 2047, 3080);
      break;
    case D::FujiF700:
      fuji_f700_load_raw(C);
      break;
    case D::Rollei:
      rollei_load_raw(C);
      break;
    case D::PhaseOne:
      phase_one_load_raw(C);
      break;
    case D::Ixpress:
      ixpress_load_raw(C);
      break;
    case D::Packed12:
      packed_12_load_raw(C);
      break;
    case D::Unpacked:
      unpacked_load_raw(C);
      break;
    case D::OlympusC:
      olympus_cseries_load_raw(C);
      break;
    case D::EightBit:
      eight_bit_load_raw(C);
      break;
    case D::CasioQV5700:
      casio_qv5700_load_raw(C);
      break;
    case D::Nucore:
      nucore_load_raw(C);
      break;
    case D::KodakRADC:
      kodak_radc_load_raw(C);
      break;
    case D::KodakDC120JPEG:
      kodak_dc120_jpeg_load_raw(C);
      break;
    case D::KodakDC120:
      kodak_dc120_load_raw(C);
      break;
    case D::KodakEasy:
      kodak_easy_load_raw(C);
      break;
    case D::KodakCompressed:
      kodak_compressed_load_raw(C);
      break;
    case D::KodakYUV:
      kodak_yuv_load_raw(C);
      break;
    case D::Sony:
      sony_load_raw(C);
      break;
    case D::Foveon:
      foveon_load_raw(C);
      break;
  }
  // Rollei data run to the end of the file by design.
  if (C.Decoder == D::Rollei) C.DataEnded = false;
}

}  // namespace vindral
