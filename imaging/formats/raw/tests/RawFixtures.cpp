/*
 * Builds small camera files in memory and runs the raw identification and decoding on them. The
 * writers append header, directory and record bytes to a growing buffer and return finished files
 * or offsets, while the bit writer and the Huffman helpers supply compressed sensor data for them.
 * Offsets are computed from sizes before or while the bytes go out, so the sizing code and the
 * writing code must stay in step. A finished file then goes through Identify, or through Decode,
 * which calls Identify first, and Cell reads single results from the decoded image.
 */
#include "imaging/formats/raw/tests/RawFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "imaging/formats/raw/CameraRawDecoders.h"
#include "imaging/formats/raw/CameraRawIdentify.h"

namespace vindral::rawtest {

// Overwrites bytes that already exist: it never grows B, so Pos + 1 must lie inside the buffer.
void TWriter::Put16At(size_t Pos, unsigned V) {
  if (Big) {
    B[Pos] = static_cast<uint8_t>(V >> 8);
    B[Pos + 1] = static_cast<uint8_t>(V);
  } else {
    B[Pos] = static_cast<uint8_t>(V);
    B[Pos + 1] = static_cast<uint8_t>(V >> 8);
  }
}

void TWriter::Put32At(size_t Pos, uint32_t V) {
  if (Big) {
    Put16At(Pos, V >> 16);
    Put16At(Pos + 2, V & 0xFFFF);
  } else {
    Put16At(Pos, V & 0xFFFF);
    Put16At(Pos + 2, V >> 16);
  }
}

TTiffEntry Ascii(uint16_t Tag, const std::string& Text) {
  // Count covers the text and its terminating zero but not the padding added below: "abc" gives
  // Count 4 and 8 bytes of Data.
  TTiffEntry AE{Tag, 2, static_cast<uint32_t>(Text.size() + 1), 0, Bytes(Text.begin(), Text.end())};
  AE.Data.push_back(0);
  // The reader takes 64 bytes at the value's position, so the text is always out of line.
  while (AE.Data.size() < 8) AE.Data.push_back(0);
  return AE;
}

TTiffEntry Short(uint16_t Tag, unsigned Value) {
  return {Tag, 3, 1, Value, {}};
}

TTiffEntry Long(uint16_t Tag, uint32_t Value) {
  return {Tag, 4, 1, Value, {}};
}

namespace {

// An entry without Data whose Value is this mark gets the sensor data's offset, in the main
// directory as well as in the sub-directory.
constexpr uint32_t kSensorMark = 0xFFFFFFFF;

// Writes one directory and only reserves room for its out-of-line values. DataPos is an absolute
// position in Out and moves on past each value; Deferred keeps pointers into Entries, so that
// vector must stay alive and unchanged until the caller has copied the bytes.
void WriteIfd(TWriter& Out, size_t Base, const std::vector<TTiffEntry>& Entries, size_t& DataPos,
              std::vector<std::pair<size_t, const Bytes*>>& Deferred, uint32_t SubOff, uint32_t ExifOff,
              uint32_t SensorOff) {
  Out.U16(static_cast<unsigned>(Entries.size()));
  for (const TTiffEntry& AE : Entries) {
    Out.U16(AE.Tag);
    Out.U16(AE.Type);
    Out.U32(AE.Count);
    uint32_t AValue = AE.Value;
    if (AE.SubIfd) AValue = SubOff;
    if (AE.ExifIfd) AValue = ExifOff;
    if (AValue == kSensorMark && AE.Data.empty()) AValue = SensorOff;
    if (!AE.Data.empty()) {
      // Data takes precedence over every other source of the value. The stored offset is relative
      // to Base, whereas the deferred position is absolute.
      AValue = static_cast<uint32_t>(DataPos - Base);
      Deferred.push_back({DataPos, &AE.Data});
      // Rounds the size up to an even number, so 5 bytes reserve 6 and the next value starts on an
      // even offset.
      DataPos += (AE.Data.size() + 1) & ~size_t{1};
    }
    // An inline SHORT sits in the first two bytes of the four-byte field. Writing it as 32 bits
    // would move it to the last two bytes in big-endian files.
    if (AE.Type == 3 && AE.Count < 3 && AE.Data.empty()) {
      Out.U16(AValue);
      Out.U16(0);
    } else {
      Out.U32(AValue);
    }
  }
  // A next-directory offset of zero ends the chain.
  Out.U32(0);
}

}  // namespace

uint32_t WriteTiff(TWriter& Out, const TTiffLayout& Layout) {
  // Out keeps this byte order after the call, so whatever the caller appends later uses it too.
  Out.Big = Layout.Big;
  const size_t ABase = Out.Size();
  std::vector<TTiffEntry> AMain = Layout.Main;
  if (!Layout.MakerNote.empty()) {
    TTiffEntry AExif = Long(34665, 0);
    AExif.ExifIfd = true;
    AMain.push_back(AExif);
  }
  // TIFF wants ascending tags, and the EXIF pointer was just appended at the end. Sub is not
  // sorted; its entries are written in the order given.
  std::sort(AMain.begin(), AMain.end(), [](const TTiffEntry& A, const TTiffEntry& B) { return A.Tag < B.Tag; });
  // A directory is a 2-byte count, 12 bytes per entry and a 4-byte next offset. Three main entries
  // take 42 bytes, which puts the following directory at 8 + 42 = 50.
  const size_t AMainSize = 2 + 12 * AMain.size() + 4;
  const size_t ASubSize = Layout.Sub.empty() ? 0 : 2 + 12 * Layout.Sub.size() + 4;
  const size_t AExifSize = Layout.MakerNote.empty() ? 0 : 2 + 12 + 4;
  const uint32_t ASubOff = static_cast<uint32_t>(8 + AMainSize);
  const uint32_t AExifOff = static_cast<uint32_t>(ASubOff + ASubSize);
  size_t ADataPos = ABase + AExifOff + AExifSize;
  // Out-of-line data sizes first, to know where the sensor data go.
  size_t AEnd = ADataPos;
  // This order and the rounding must match the WriteIfd calls below, or the maker note and sensor
  // offsets would disagree with where the values land.
  const std::vector<TTiffEntry>* ALists[2] = {&AMain, &Layout.Sub};
  for (const std::vector<TTiffEntry>* AList : ALists)
    for (const TTiffEntry& AE : *AList)
      if (!AE.Data.empty()) AEnd += (AE.Data.size() + 1) & ~size_t{1};
  const size_t ANotePos = AEnd;
  AEnd += (Layout.MakerNote.size() + 1) & ~size_t{1};
  const uint32_t ASensorOff = static_cast<uint32_t>(AEnd - ABase);

  Out.Text(Layout.Big ? "MM" : "II");
  Out.U16(42);
  Out.U32(8);
  std::vector<std::pair<size_t, const Bytes*>> ADeferred;
  WriteIfd(Out, ABase, AMain, ADataPos, ADeferred, ASubOff, AExifOff, ASensorOff);
  if (!Layout.Sub.empty()) WriteIfd(Out, ABase, Layout.Sub, ADataPos, ADeferred, 0, 0, ASensorOff);
  if (!Layout.MakerNote.empty()) {
    // The EXIF directory holds a single entry, the maker note, which accounts for the 18 bytes of
    // AExifSize.
    Out.U16(1);
    Out.U16(37500);
    Out.U16(7);
    Out.U32(static_cast<uint32_t>(Layout.MakerNote.size()));
    Out.U32(static_cast<uint32_t>(ANotePos - ABase));
    Out.U32(0);
  }
  // The buffer must reach its full length first, because the copies below overwrite in place and
  // cannot extend it.
  Out.PadTo(AEnd);
  for (auto& [APos, AData] : ADeferred) {
    std::copy(AData->begin(), AData->end(), Out.B.begin() + static_cast<std::ptrdiff_t>(APos));
    // An entry that names the sensor data by the mark gets its offset.
    if (AData->size() >= 4 && (*AData)[0] == 0xFF && (*AData)[1] == 0xFF && (*AData)[2] == 0xFF && (*AData)[3] == 0xFF)
      Out.Put32At(APos, ASensorOff);
  }
  std::copy(Layout.MakerNote.begin(), Layout.MakerNote.end(), Out.B.begin() + static_cast<std::ptrdiff_t>(ANotePos));
  Out.B.insert(Out.B.end(), Layout.SensorData.begin(), Layout.SensorData.end());
  return ASensorOff;
}

namespace {

// Lays out a heap as prefix, record data, record table and, in the last four bytes, the table's
// offset. Offsets count from the heap's own start, which lets a sub-heap be built separately and
// inserted as plain data. A record with a non-empty Sub ignores its Data.
Bytes WriteHeap(const std::vector<TCiffRecord>& Records, const Bytes& Prefix) {
  TWriter AOut;
  AOut.B = Prefix;
  std::vector<std::pair<uint32_t, uint32_t>> APlaces;
  for (const TCiffRecord& AR : Records) {
    const Bytes AData = AR.Sub.empty() ? AR.Data : WriteHeap(AR.Sub, {});
    // Records start on even offsets. After a 5-byte prefix, a 3-byte record goes to offset 6 and
    // the table to 10.
    if (AOut.Size() & 1) AOut.U8(0);
    APlaces.push_back({static_cast<uint32_t>(AOut.Size()), static_cast<uint32_t>(AData.size())});
    AOut.B.insert(AOut.B.end(), AData.begin(), AData.end());
  }
  if (AOut.Size() & 1) AOut.U8(0);
  const uint32_t ATable = static_cast<uint32_t>(AOut.Size());
  AOut.U16(static_cast<unsigned>(Records.size()));
  for (size_t AI = 0; AI < Records.size(); ++AI) {
    AOut.U16(Records[AI].Type);
    // The table stores size before offset, the reverse of the order in APlaces.
    AOut.U32(APlaces[AI].second);
    AOut.U32(APlaces[AI].first);
  }
  AOut.U32(ATable);
  return AOut.B;
}

}  // namespace

Bytes WriteCiff(const std::vector<TCiffRecord>& Records, const Bytes& SensorData) {
  TWriter AOut;
  AOut.Text("II");
  AOut.U32(26);
  AOut.Text("HEAPCCDR");
  AOut.U32(0x10000);
  // The fields above fill 18 bytes; the rest up to the declared header length is zero.
  AOut.PadTo(26);
  const Bytes AHeap = WriteHeap(Records, SensorData);
  AOut.B.insert(AOut.B.end(), AHeap.begin(), AHeap.end());
  return AOut.B;
}

// Appends the low Bits bits of Value, highest first: Put(5, 3) adds 1, 0, 1. Zero Bits adds
// nothing, and an unfinished byte waits in Acc until later calls or Flush complete it.
void TBitWriter::Put(uint32_t Value, int Bits) {
  for (int AI = Bits - 1; AI >= 0; --AI) {
    Acc = Acc << 1 | (Value >> AI & 1);
    if (++N == 8) {
      B.push_back(static_cast<uint8_t>(Acc));
      // As in JPEG entropy-coded data, a zero after 0xFF keeps the pair from looking like a
      // marker.
      if (StuffAfterFF && static_cast<uint8_t>(Acc) == 0xFF) B.push_back(0);
      Acc = 0;
      N = 0;
    }
  }
}

void TBitWriter::Flush() {
  while (N) Put(1, 1);
  // These bytes bypass Put, so they are neither stuffed nor counted in N.
  for (int AI = 0; AI < 8; ++AI) B.push_back(0);
}

// Assigns canonical codes and returns them indexed by symbol. With counts 0, 2, 1 the two-bit
// codes are 00 and 01; the counter then stands at 2 and doubles to 4, so the three-bit code is
// 100.
std::vector<THuffmanCode> HuffmanCodes(const uint8_t* Table) {
  std::vector<THuffmanCode> ACodes(256);
  uint32_t ACode = 0;
  int AK = 16;
  for (int ALen = 1; ALen <= 16; ++ALen) {
    for (int AI = 0; AI < Table[ALen - 1]; ++AI) {
      THuffmanCode& AC = ACodes[Table[AK++]];
      // A symbol listed twice keeps its first code, but the repeat still uses up a code, so those
      // after it are unaffected.
      if (!AC.Present) AC = {ACode, ALen, true};
      ++ACode;
    }
    ACode <<= 1;
  }
  return ACodes;
}

// Counts the bits of the magnitude: 0 gives 0, and both 5 and -5 give 3.
int DiffLength(int Diff) {
  int ALen = 0;
  for (int AA = Diff < 0 ? -Diff : Diff; AA; AA >>= 1) ++ALen;
  return ALen;
}

// Length must be DiffLength(Diff). Negative values are shifted by 2^Length - 1, which leaves their
// top bit clear: with length 3, 5 becomes 101 and -5 becomes 2, or 010.
uint32_t DiffBits(int Diff, int Length) {
  if (Length == 0) return 0;
  return Diff >= 0 ? static_cast<uint32_t>(Diff) : static_cast<uint32_t>(Diff + (1 << Length) - 1);
}

// A Foveon file: "FOVb", the raw size at 248, a directory with CAMF and a
// property block naming make and model, its offset in the last 4 bytes.
Bytes FoveonCamera(const std::string& Model, int RawWidth, int RawHeight) {
  TWriter AOut;
  AOut.Text("FOVb");
  AOut.PadTo(248);
  AOut.U32(static_cast<uint32_t>(RawWidth));
  AOut.U32(static_cast<uint32_t>(RawHeight));
  AOut.PadTo(8192);
  const uint32_t A = static_cast<uint32_t>(AOut.Size());
  AOut.U32(0);
  AOut.U32(0);
  AOut.U32(1);  // count at a + 8
  // The property text starts 32 bytes into the block, after a 24-byte head and 8 bytes for the one
  // counted property.
  AOut.PadTo(A + 1 * 8 + 24);
  std::string AProps = std::string("CAMMANUF") + '\0' + "SIGMA" + '\0' + "CAMMODEL" + '\0' + Model + '\0';
  // Each character takes 16 bits, low byte first, and so does each zero that ends a name or value.
  for (char AC : AProps) AOut.U16(static_cast<uint8_t>(AC));
  const uint32_t ADir = static_cast<uint32_t>(AOut.Size());
  AOut.Text("CAMF");
  AOut.U32(A);
  AOut.U32(ADir);
  return AOut.B;
}

// Linear ramps that stay within 8 bits over the 16 x 8 picture without clamping: red runs from 65
// to 221, green from 20 to 250, blue from 40 to 149.
int Dc120Colour(int X, int Y, int C) {
  return C == 0 ? 200 - 9 * X + 3 * Y : C == 1 ? 20 + 13 * X + 5 * Y : 40 + 4 * X + 7 * Y;
}

Bytes Dc120Jpeg() {
  static const uint8_t kJpeg[] = {
      0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
      0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00,
      0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xC4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x09, 0xFF, 0xC4, 0x00, 0x21, 0x10, 0x00, 0x01, 0x01, 0x07,
      0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x31, 0x07, 0x00, 0x01, 0x11, 0x24, 0x34,
      0x42, 0x52, 0x21, 0x61, 0x71, 0xB1, 0xF0, 0xFF, 0xC4, 0x00, 0x17, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x08, 0x09, 0x0A, 0xFF, 0xC4, 0x00, 0x2A, 0x11, 0x00,
      0x00, 0x03, 0x03, 0x0A, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x22, 0x05,
      0x41, 0x51, 0x02, 0x04, 0x08, 0x11, 0x21, 0x32, 0x35, 0x81, 0xA1, 0xF0, 0x31, 0x33, 0x53, 0x61, 0x91, 0xB1, 0xC1,
      0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x3C, 0x23, 0xA9, 0x5D, 0x2C,
      0xB6, 0x16, 0x70, 0x74, 0x3E, 0x01, 0x6B, 0x9F, 0xB1, 0xEF, 0x22, 0x3B, 0x33, 0xF8, 0x56, 0x0B, 0x07, 0x4B, 0xB6,
      0xAE, 0x26, 0xAE, 0xB3, 0xDC, 0xAA, 0xCE, 0xD8, 0xEF, 0x80, 0xAB, 0x48, 0xEA, 0x57, 0x4B, 0x2D, 0x85, 0x80, 0x6D,
      0xD8, 0x01, 0xF1, 0x60, 0xD9, 0xFB, 0x1E, 0xF2, 0x34, 0x28, 0x78, 0x93, 0xED, 0xC3, 0x2D, 0xD4, 0xBB, 0x6A, 0xE2,
      0x8A, 0xAB, 0x9D, 0x91, 0x2B, 0x53, 0xCD, 0xFD, 0x87, 0xFF, 0xD9};
  Bytes AOut(std::begin(kJpeg), std::end(kJpeg));
  // Swapping turns the leading FF D8 into D8 FF; applying the same swap again restores the JPEG.
  // The bound would leave an odd last byte in place.
  for (size_t AI = 0; AI + 1 < AOut.size(); AI += 2) std::swap(AOut[AI], AOut[AI + 1]);
  return AOut;
}

namespace {

// With VINDRAL_RAW_CORPUS naming a folder, the small files the tests build
// are kept there as the fuzz target's starting corpus.
void KeepForCorpus(const Bytes& File) {
  // Counts only the files that are kept and restarts with each process, so a later run into the
  // same folder overwrites earlier files.
  static int ACount = 0;
  const char* ADir = std::getenv("VINDRAL_RAW_CORPUS");
  if (!ADir || File.size() > 150000) return;
  std::ofstream AOut(std::string(ADir) + "/start-" + std::to_string(++ACount) + ".raw", std::ios::binary);
  AOut.write(reinterpret_cast<const char*>(File.data()), static_cast<std::streamsize>(File.size()));
}

}  // namespace

std::unique_ptr<TIdentified> Identify(Bytes File, bool FourColorRGB) {
  // Must come before the move below, which takes the bytes out of File.
  KeepForCorpus(File);
  auto AR = std::make_unique<TIdentified>();
  AR->File = std::move(File);
  // The stream is built on the buffer inside the result, so File has to be in its final place
  // first. Each later member is built on the one before, and destruction in reverse order of
  // declaration takes the context down before its streams.
  AR->Stream = std::make_unique<TPxMemStream>(AR->File.data(), static_cast<int64_t>(AR->File.size()));
  AR->In = std::make_unique<TPxBufferedReadStream>(*AR->Stream, 8192, false);
  AR->C = std::make_unique<TRawDecoderContext>(*AR->In);
  // Set before identification so that IdentifyCamera already sees the choice.
  AR->C->FourColorRGB = FourColorRGB;
  AR->Known = IdentifyCamera(*AR->C);
  return AR;
}

std::unique_ptr<TIdentified> Decode(Bytes File) {
  auto AR = Identify(std::move(File));
  // An unidentified file comes back without an image allocated here, so check Known before calling
  // Cell.
  if (!AR->Known) return AR;
  TRawDecoderContext& C = *AR->C;
  // Full size means one image cell per sensor cell. The dimensions come from identification, and
  // the image starts zeroed, so a cell the decoder leaves untouched reads as 0.
  C.Shrink = 0;
  C.IHeight = C.Height;
  C.IWidth = C.Width;
  C.Image.assign(static_cast<size_t>(C.IHeight) * C.IWidth, std::array<uint16_t, 4>{});
  // Identification has moved the stream while reading headers, so it is placed at the sensor data
  // before decoding.
  C.Seek(C.DataOffset);
  DecodeSensorData(C);
  return AR;
}

// Each image cell has four channels; FC picks the one that the colour pattern assigns to this
// position.
unsigned Cell(TRawDecoderContext& C, int Row, int Col) {
  return (*C.Pixel(Row, Col))[C.FC(Row, Col)];
}

}  // namespace vindral::rawtest
