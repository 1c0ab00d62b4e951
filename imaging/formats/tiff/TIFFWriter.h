#pragma once
// The TIFF writer: one page, little-endian, as a new file at the stream's
// position or inserted into an existing little-endian file. It works on its
// own request record; WriteTIFFStream (TIFFFormat) fills it from the
// parameter record of the image I/O.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/formats/tiff/TIFFLZW.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// The compressions and photometric interpretations a request names, in the
// order of the parameter record's enumerations.
enum TTIFFWriteCompression : uint8_t {
  twcUncompressed = 0,
  twcCCITT1D = 1,
  twcG3Fax1D = 2,
  twcG3Fax2D = 3,
  twcG4Fax = 4,
  twcLZW = 5,
  twcOldJPEG = 6,
  twcJPEG = 7,
  twcPackBits = 8,
  twcZIP = 9,
  twcDeflate = 10,
  twcUnknown = 11,
};
enum TTIFFWritePhotometric : uint8_t {
  twpWhiteIsZero = 0,
  twpBlackIsZero = 1,
  twpRGB = 2,
  twpPalette = 3,
  twpTransparencyMask = 4,
  twpCMYK = 5,
  twpYCbCr = 6,
  twpCIELab = 7,
};
// JPEG colour spaces, in the order of the parameter record's enumeration.
enum TTIFFWriteJPEGSpace : uint8_t { twjRGB = 0, twjGray = 1, twjYCbCr = 2, twjCMYK = 3, twjYCbCrK = 4 };

// The directory being built: 12-byte entries exactly as written. Values that
// do not fit into four bytes are written to the stream at once, each at an
// even position. Offsets count from Base, the stream position of the file's
// header, so a TIFF written behind other data stays readable on its own.
class TTIFFTagList {
 public:
  TTIFFTagList(TStream& Stream, bool& Aborting, int64_t Base = 0) : FStream(Stream), FAborting(Aborting), FBase(Base) {}

  void AddEntry(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value);
  void AddShort(uint16_t Tag, uint16_t Value);
  void AddLong(uint16_t Tag, uint32_t Value);
  void AddShorts(uint16_t Tag, const std::vector<uint16_t>& Values);
  void AddLongs(uint16_t Tag, const std::vector<uint32_t>& Values);
  void AddRational(uint16_t Tag, double Value) { AddRationals(Tag, {Value}); }
  void AddRationals(uint16_t Tag, const std::vector<double>& Values);
  // Nothing for an empty text; up to 4 characters inline without NUL;
  // longer texts with a NUL.
  void AddAscii(uint16_t Tag, const std::string& Text);
  // Raw data of the given type; Count is the count written into the entry.
  void AddData(uint16_t Tag, uint16_t Type, uint32_t Count, const std::string& Bytes);
  // Writes Count bytes at the next even position and returns that position.
  uint32_t WriteData(const void* Data, int64_t Count);
  // Pads the stream to an even position.
  void Align();

  bool Has(uint16_t Tag) const;
  // Writes the directory (sorted by tag) at an even position with the next
  // link; returns the directory's position.
  uint32_t WriteDirectory(uint32_t Next);

  TStream& Stream() { return FStream; }
  bool& Aborting() { return FAborting; }
  int64_t Base() const { return FBase; }
  // The stream position as an offset of the file.
  uint32_t Pos() { return static_cast<uint32_t>(FStream.Position() - FBase); }

 private:
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count, Value;
  };
  TStream& FStream;
  bool& FAborting;
  int64_t FBase;
  std::vector<TEntry> FEntries;
};

struct TTIFFWriteRequest {
  // In: what the page asks for. Out: what was written (Compression,
  // Photometric, BitsPerSample and SamplesPerPixel are adjusted).
  int Compression = twcUncompressed;
  int Photometric = twpRGB;
  int BitsPerSample = 8;
  int SamplesPerPixel = 3;
  int FillOrder = 1;
  int ZIPCompression = 1;  // 0 fastest, 1 default, 2 maximum
  int JPEGQuality = 80;
  int JPEGColorSpace = twjYCbCr;
  TTIFFLZWCompressProc LZWCompressor = &TIFFLZWCompress;  // nullptr: LZW falls back to none
  int ImageIndex = 0;                                     // insert mode: the page the new one goes in front of
  std::string DocumentName, ImageDescription, PageName;
  int DpiX = 300, DpiY = 300;
  int XPos = 0, YPos = 0;
  int PageNumber = -1, PageCount = -1;
  // Raw metadata blocks; empty ones are not written.
  std::string IPTC, XMP, Annotations, ICC;
  // When set, writes the metadata tags in place of 270, 282, 283 and 296
  // (the EXIF writer).
  std::function<void(TTIFFTagList&)> WriteMetadata;
};

// Writes the page; returns the page count of the result (0 on an insert into
// a stream that is not a little-endian TIFF). A new file starts at the
// stream's position; an insert needs the stream at the start of the file.
// Offsets count from that position. Failures set the abort flag.
int TIFFWritePage(TStream& Stream, bool Insert, TPxBitmap* Bitmap, TTIFFWriteRequest& Request,
                  const TProgressRec& Progress);

// One row of PackBits: runs of 4 or more equal bytes as runs, the rest as
// literals of at most 128 bytes; runs never cross rows.
void PackBitsEncodeRow(const uint8_t* Row, int Length, TStream& Stream, bool& Aborting);

}  // namespace vindral
