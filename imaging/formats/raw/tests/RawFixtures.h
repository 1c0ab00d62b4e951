#pragma once
// Builders of small synthetic camera files from the documented layouts: byte
// writers in both orders, a TIFF writer, a CIFF heap writer, an MSB-first bit
// writer and a Huffman encoder of the decoders' tables. No real camera file
// is used anywhere in these tests.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/formats/raw/CameraRawContext.h"
#include "imaging/model/PxStreams.h"

namespace vindral::rawtest {

using Bytes = std::vector<uint8_t>;

struct TWriter {
  Bytes B;
  bool Big = false;
  size_t Size() const { return B.size(); }
  void U8(unsigned V) { B.push_back(static_cast<uint8_t>(V)); }
  void U16(unsigned V) {
    if (Big) {
      U8(V >> 8);
      U8(V);
    } else {
      U8(V);
      U8(V >> 8);
    }
  }
  void U32(uint32_t V) {
    if (Big) {
      U16(V >> 16);
      U16(V & 0xFFFF);
    } else {
      U16(V & 0xFFFF);
      U16(V >> 16);
    }
  }
  void Text(const std::string& S, size_t Pad = 0) {
    for (char AC : S) U8(static_cast<uint8_t>(AC));
    while (Pad > S.size()) {
      U8(0);
      --Pad;
    }
  }
  void Put16At(size_t Pos, unsigned V);
  void Put32At(size_t Pos, uint32_t V);
  void PadTo(size_t N) {
    if (B.size() < N) B.resize(N, 0);
  }
};

// A TIFF with one directory (and optional sub-directory and EXIF directory
// with a maker note) at the start of the file; values that do not fit in the
// entry go behind the directories.
struct TTiffEntry {
  uint16_t Tag;
  uint16_t Type;  // 2 ASCII, 3 SHORT, 4 LONG, 7 UNDEFINED
  uint32_t Count;
  uint32_t Value;        // when Data is empty
  Bytes Data;            // stored out of line (or inline when 4 bytes or fewer)
  bool SubIfd = false;   // Value becomes the offset of the sub-directory
  bool ExifIfd = false;  // Value becomes the offset of the EXIF directory
};

struct TTiffLayout {
  bool Big = false;
  std::vector<TTiffEntry> Main;
  std::vector<TTiffEntry> Sub;
  Bytes MakerNote;  // into an EXIF directory when not empty
  // Written at the end; tag 273 of Sub with Value 0xFFFFFFFF points at it.
  Bytes SensorData;
};

TTiffEntry Ascii(uint16_t Tag, const std::string& Text);
TTiffEntry Short(uint16_t Tag, unsigned Value);
TTiffEntry Long(uint16_t Tag, uint32_t Value);
// Writes the TIFF at Out's position Base (offsets relative to Base); returns
// the offset of the sensor data.
uint32_t WriteTiff(TWriter& Out, const TTiffLayout& Layout);

// Canon CIFF heap records: type and data.
struct TCiffRecord {
  uint16_t Type;
  Bytes Data;
  std::vector<TCiffRecord> Sub;  // for sub-heaps (Type 0x28xx or 0x30xx)
};
// "II", header length 26, "HEAPCCDR", then the heap of Records; the
// sensor data (when given) is placed first in the heap, at offset 26.
Bytes WriteCiff(const std::vector<TCiffRecord>& Records, const Bytes& SensorData = {});

struct TBitWriter {
  Bytes B;
  uint64_t Acc = 0;
  int N = 0;
  bool StuffAfterFF = false;
  void Put(uint32_t Value, int Bits);
  void Flush();  // pads with 1 bits up to a byte and a few bytes of slack
};

// A Foveon file: "FOVb", the raw size at 248, a directory with CAMF and a
// property block naming make "SIGMA" and Model, its offset in the last 4 bytes.
Bytes FoveonCamera(const std::string& Model, int RawWidth, int RawHeight);

// Codes of a table of 16 counts followed by symbols, as the tree builder lays them out.
struct THuffmanCode {
  uint32_t Code = 0;
  int Length = 0;
  bool Present = false;
};
std::vector<THuffmanCode> HuffmanCodes(const uint8_t* Table);
// The difference Diff as a length symbol (Length) and its bits.
int DiffLength(int Diff);
uint32_t DiffBits(int Diff, int Length);

// A 16 x 8 JPEG of three components, made by cjpeg (quality 100, no
// subsampling) from the picture of Dc120Colour, with the bytes of each 16-bit
// pair swapped as the Kodak DC120 stores it.
Bytes Dc120Jpeg();
// Sample C (0 red, 1 green, 2 blue) of pixel (X, Y) of that picture.
int Dc120Colour(int X, int Y, int C);

// Runs the identification on File; the context (and its stream) stay with the result.
struct TIdentified {
  Bytes File;
  std::unique_ptr<TPxMemStream> Stream;
  std::unique_ptr<TPxBufferedReadStream> In;
  std::unique_ptr<TRawDecoderContext> C;
  bool Known = false;
};
std::unique_ptr<TIdentified> Identify(Bytes File, bool FourColorRGB = false);
// Identifies and runs the decoder at full size; Known false when not identified.
std::unique_ptr<TIdentified> Decode(Bytes File);
// The decoded value of visible cell (Row, Col) by the pattern.
unsigned Cell(TRawDecoderContext& C, int Row, int Col);

}  // namespace vindral::rawtest
