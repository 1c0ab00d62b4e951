/*
 * Converts between PCX data and bitmaps. Reading checks the 128-byte header, fills the parameters
 * and colour map, then pulls the plane lines of each row through one decoder, whose run state
 * carries over from line to line, and turns them into 1-bit or 24-bit pixels. Writing first
 * settles depth, planes and palette, converting a copy of the picture where needed, then sends the
 * header, the plane lines and, for 256 colours, a palette at the very end. The codec class wraps
 * both routines and handles the optional tag in front of the image.
 */
#include "imaging/formats/PCXCodec.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxQuantizer.h"
#include "imaging/processing/PxBlackWhite.h"

namespace vindral {

namespace {

constexpr int kHeaderSize = 128;
constexpr int kPaletteSize = 768;

// Halves follow the current rounding mode, by default to the even number: 1 of 8 is 12.5 and gives
// 12. A total of 0 gives 0 instead of a division by zero.
int RoundPercent(int64_t Done, int64_t Total) {
  return Total > 0 ? static_cast<int>(std::nearbyint(double(Done) * 100.0 / double(Total))) : 0;
}

// The plane lines of the image data, one after the other; a run may go on
// into the next line.
class TPCXLineDecoder {
 public:
  TPCXLineDecoder(const uint8_t* Data, size_t Size, bool Encoded) : FData(Data), FSize(Size), FEncoded(Encoded) {}
  // False when the data ended before Count bytes.
  bool Decode(uint8_t* Dest, int Count) {
    int AI = 0;
    while (AI < Count) {
      // A pending run is used up before new data is read. With the bytes C5 07 and a Count of 3,
      // three 07 go out now and FRun keeps 2 for the next call.
      if (FRun > 0) {
        const int AN = std::min(FRun, Count - AI);
        std::memset(Dest + AI, FValue, static_cast<size_t>(AN));
        AI += AN;
        FRun -= AN;
        continue;
      }
      if (FPos >= FSize) return false;
      const uint8_t AB = FData[FPos++];
      // In coded data a byte with both top bits set holds a run length in its low six bits, and
      // the value follows. C0 means a length of 0: its value byte is consumed and nothing is
      // written. Raw data skips this test, so high bytes pass through as they are.
      if (FEncoded && AB >= 0xC0) {
        if (FPos >= FSize) return false;
        FRun = AB & 0x3F;
        FValue = FData[FPos++];
      } else {
        Dest[AI++] = AB;
      }
    }
    return true;
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  bool FEncoded;
  int FRun = 0;
  uint8_t FValue = 0;
};

// The source holds red, green, blue, while TRGB is filled blue first. That is also the byte order
// of a 24-bit row, which is why palette entries can later be copied into a row with a plain 3-byte
// memcpy.
void PaletteFromRGB(const uint8_t* Source, TRGB* Dest, int Count) {
  for (int AI = 0; AI < Count; ++AI) Dest[AI] = TRGB{Source[3 * AI + 2], Source[3 * AI + 1], Source[3 * AI]};
}

}  // namespace

void ReadPCXStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   const TProgressRec& Progress, int64_t DataSize) {
  const int64_t AStart = Stream.Position();
  // The caller's size may come from a stream header, so it is cut to what the stream really holds.
  // The palette position and the size of the data buffer are both worked out from it.
  DataSize = std::min(DataSize, BytesLeft(Stream));
  uint8_t AH[kHeaderSize];
  if (DataSize < kHeaderSize || !ReadExact(Stream, AH, kHeaderSize) || AH[0] != 10 || AH[2] > 1 ||
      // Bits per plane pixel: a depth of 0 would let empty lines claim any size.
      (AH[3] != 1 && AH[3] != 2 && AH[3] != 4 && AH[3] != 8)) {
    Progress.Refuse(InvalidImageMessage("PCX").c_str());
    return;
  }
  const int ABits = AH[3], APlanes = AH[65];
  const bool AEncoded = AH[2] == 1;
  // The window's corners are inclusive: 0 and 639 give a width of 640. A maximum of 5 with a
  // minimum of 10 gives -4; such sizes are refused further down, before a bitmap is allocated.
  const int AWidth = int(GetLE16(AH + 8)) - int(GetLE16(AH + 4)) + 1;
  const int AHeight = int(GetLE16(AH + 10)) - int(GetLE16(AH + 6)) + 1;
  const int ALineBytes = GetLE16(AH + 66);

  Params.SetImageCount(1);
  Params.DpiX = GetLE16(AH + 12);
  Params.DpiY = GetLE16(AH + 14);
  // A horizontal resolution of 0 counts as none at all: both values take the defaults, whatever
  // the vertical field holds.
  if (Params.DpiX == 0) {
    Params.DpiX = DefaultDPIX;
    Params.DpiY = DefaultDPIY;
  }
  TRGB AHeaderPalette[16];
  PaletteFromRGB(AH + 16, AHeaderPalette, 16);
  TRGB APalette256[256] = {};
  const bool AHasPalette256 = APlanes == 1 && ABits > 4;
  if (AHasPalette256 && DataSize >= kHeaderSize + kPaletteSize) {
    uint8_t AP[kPaletteSize];
    // The 256-colour palette is the last 768 bytes of the image's data, so it is found from the
    // end: with a DataSize of 1000 it starts at offset 232. The second seek returns to the pixel
    // data behind the header. If the palette cannot be read, the entries stay black.
    Stream.Seek(AStart + DataSize - kPaletteSize, soBeginning);
    if (ReadExact(Stream, AP, kPaletteSize)) PaletteFromRGB(AP, APalette256, 256);
    Stream.Seek(AStart + kHeaderSize, soBeginning);
  }

  Params.BitsPerSample = ABits;
  Params.SamplesPerPixel = APlanes;
  Params.Width = Params.OriginalWidth = AWidth;
  Params.Height = Params.OriginalHeight = AHeight;
  Params.PCX_Version = AH[1];
  Params.FreeColorMap();
  if (APlanes == 1 && ABits == 8) {
    // The four planes together form one 4-bit index, so the parameters report a single 4-bit
    // sample with 16 colours rather than four 1-bit samples.
    std::memcpy(NewColorMap(Params, 256), APalette256, sizeof APalette256);
  } else if (APlanes == 4 && ABits == 1) {
    std::memcpy(NewColorMap(Params, 16), AHeaderPalette, sizeof AHeaderPalette);
    Params.BitsPerSample = 4;
    Params.SamplesPerPixel = 1;
  } else if (ABits < 8) {
    // The map gets one entry for each possible index, but the header holds no more than 16. Two
    // 1-bit planes give 4 entries; four 2-bit planes would give 256 and are cut to 16.
    const int ACount = 1 << std::min(ABits * APlanes, 4);
    std::memcpy(NewColorMap(Params, ACount), AHeaderPalette, sizeof(TRGB) * size_t(ACount));
  }
  if (ParamsOnly) return;

  // Plane lines too short for the width would let a few bytes of data claim
  // a huge bitmap.
  if (AWidth <= 0 || AHeight <= 0 || APlanes <= 0 || int64_t(ALineBytes) * 8 < int64_t(AWidth) * ABits) {
    Progress.Refuse(InvalidImageMessage("PCX").c_str());
    return;
  }
  // Each row decodes from at least this many bytes of data: a run byte pair
  // yields at most 63 bytes, a raw byte one.
  const int64_t ARowBytes = int64_t(ALineBytes) * APlanes;
  const int64_t ADecoded = ARowBytes * AHeight;
  // The smallest data size that could fill the picture, with the number of runs rounded up: 6300
  // decoded bytes need 100 runs of 63, so 200 bytes.
  const int64_t ALeast = AEncoded ? (ADecoded + 62) / 63 * 2 : ADecoded;
  // A file cut short still shows the rows it holds; a header claiming far
  // more than its data can fill gets no memory.
  const int64_t APixelBytes = int64_t(AHeight) * AWidth * 3;
  if (!PixelCountAllowed(Progress, AWidth, AHeight)) return;
  // Both conditions must hold for a refusal. With a least size of 200, the data must be under 100
  // bytes and the picture must also exceed kPixelAllowance; smaller pictures go on and fail at the
  // row where the data ends.
  if (ALeast > 2 * (DataSize - kHeaderSize) && APixelBytes > kPixelAllowance) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  std::vector<uint8_t> AData(static_cast<size_t>(DataSize - kHeaderSize));
  const int64_t AGot = AData.empty() ? 0 : Stream.Read(AData.data(), int64_t(AData.size()));
  // A short read shrinks the buffer to what arrived, and a negative result empties it, so the
  // decoder never runs over bytes that were not read.
  AData.resize(static_cast<size_t>(std::max<int64_t>(AGot, 0)));

  // A 1-bit file shows its two palette colours; black and white (in either
  // order, or a palette left empty) make a black-and-white image.
  const TRGB ABlack{0, 0, 0}, AWhite{255, 255, 255};
  const TRGB AC0 = AHeaderPalette[0], AC1 = AHeaderPalette[1];
  const bool AInverted = AC0 == AWhite && AC1 == ABlack;
  const bool ABilevel = ABits == 1 && APlanes == 1 && (AC0 == AC1 || (AC0 == ABlack && AC1 == AWhite) || AInverted);
  if (!Bitmap.Allocate(AWidth, AHeight, ABilevel ? px1g : px24RGB)) {
    Progress.Refuse(kMsgTooManyPixels);
    return;
  }
  // Lines shorter than the pixels need read as zeros beyond their end.
  const int ANeed = std::max<int>(ALineBytes, (AWidth * ABits + 7) / 8);
  // ANeed is the distance between planes in this buffer: plane 2 starts at 2 * ANeed. The row code
  // below has to use the same step as the decoding loop.
  std::vector<uint8_t> ALine(static_cast<size_t>(ANeed) * APlanes + 32, 0);
  TPCXLineDecoder ADecoder(AData.data(), AData.size(), AEncoded);
  TPercentReporter AReport(Progress);
  for (int AY = 0; AY < AHeight; ++AY) {
    bool AOk = true;
    for (int AP = 0; AP < APlanes && AOk; ++AP) AOk = ADecoder.Decode(ALine.data() + size_t(AP) * ANeed, ALineBytes);
    // The unfinished row is not copied to the bitmap; the rows before it stay.
    if (!AOk) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
    uint8_t* ARow = Bitmap.Scanline(AY);
    const uint8_t* AL = ALine.data();
    if (APlanes == 1 && ABits == 8) {
      for (int AX = 0; AX < AWidth; ++AX) std::memcpy(ARow + 3 * AX, &APalette256[AL[AX]], 3);
    } else if (APlanes == 1 && ABits == 4) {
      for (int AX = 0; AX < AWidth; ++AX) {
        // The first pixel of a byte is in the high half: 3A gives index 3, then 10.
        const int AIndex = AX & 1 ? AL[AX >> 1] & 0x0F : AL[AX >> 1] >> 4;
        std::memcpy(ARow + 3 * AX, &AHeaderPalette[AIndex], 3);
      }
    } else if (ABilevel) {
      // Whole bytes are copied, so a width of 10 takes 2 bytes, including 6 padding bits.
      std::memcpy(ARow, AL, static_cast<size_t>((AWidth + 7) / 8));
      // Here the file's 0 bit means white, while a px1g bitmap uses 0 for black, so the bits are
      // flipped.
      if (AInverted)
        for (int AX = 0; AX < (AWidth + 7) / 8; ++AX) ARow[AX] = static_cast<uint8_t>(~ARow[AX]);
    } else if (APlanes == 1 && ABits == 1) {
      // The shift binds tighter than the &, so this takes one bit, the leftmost pixel first: pixel
      // 3 of the byte 10 hex is shifted by 4 and gives index 1.
      for (int AX = 0; AX < AWidth; ++AX)
        std::memcpy(ARow + 3 * AX, &AHeaderPalette[AL[AX >> 3] >> (7 - (AX & 7)) & 1], 3);
    } else if (APlanes == 3 && ABits == 8) {
      // The planes come as red, green, blue; the row wants blue first.
      for (int AX = 0; AX < AWidth; ++AX) {
        ARow[3 * AX + 2] = AL[AX];
        ARow[3 * AX + 1] = AL[ANeed + AX];
        ARow[3 * AX] = AL[2 * ANeed + AX];
      }
    } else if (APlanes == 1 && ABits == 2) {
      // Four pixels a byte, the first in the high bits, into the header's
      // first four colours.
      for (int AX = 0; AX < AWidth; ++AX)
        std::memcpy(ARow + 3 * AX, &AHeaderPalette[AL[AX >> 2] >> (6 - 2 * (AX & 3)) & 3], 3);
    } else if (APlanes >= 2 && APlanes <= 4 && ABits == 1) {
      // One bit of the colour index from each plane, the first plane the
      // lowest bit: 4, 8 or 16 colours of the header's palette.
      for (int AX = 0; AX < AWidth; ++AX) {
        // A pixel with its bit set in planes 0 and 2 gets index 1 + 4 = 5.
        int AIndex = 0;
        for (int AK = 0; AK < APlanes; ++AK)
          if (AL[AK * ANeed + (AX >> 3)] & (0x80 >> (AX & 7))) AIndex |= 1 << AK;
        std::memcpy(ARow + 3 * AX, &AHeaderPalette[AIndex], 3);
      }
    }
    AReport.Report(RoundPercent(AY + 1, AHeight));
    if (Progress.Aborting()) return;
  }
}

// ---- writing -----------------------------------------------------------------

namespace {

// Each plane line is coded by itself, so a run ends with its line even if the next one starts with
// the same byte. The reader accepts runs of either kind.
void WriteLine(TStream& Stream, const TProgressRec& Progress, const uint8_t* Line, int Count, bool Encoded) {
  if (!Encoded) {
    CodecWrite(Stream, Progress, Line, Count);
    return;
  }
  std::vector<uint8_t> AOut;
  AOut.reserve(size_t(Count) * 2 + 1);
  for (int AI = 0; AI < Count;) {
    // A run stops at 63 because its length has to fit in six bits.
    int AN = 1;
    while (AI + AN < Count && AN < 63 && Line[AI + AN] == Line[AI]) ++AN;
    // A single byte of C0 or above also needs a length in front, or a reader would take it for a
    // run mark: 05 05 05 C8 becomes C3 05 C1 C8.
    if (AN >= 2 || Line[AI] >= 0xC0) AOut.push_back(static_cast<uint8_t>(0xC0 + AN));
    AOut.push_back(Line[AI]);
    AI += AN;
  }
  if (Count & 1) AOut.push_back(0);
  CodecWrite(Stream, Progress, AOut.data(), int64_t(AOut.size()));
}

}  // namespace

void WritePCXStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  // The cap stays in the caller's parameters after the write.
  if (Params.SamplesPerPixel > 3) Params.SamplesPerPixel = 3;
  const int AWidth = Bitmap.Width(), AHeight = Bitmap.Height();
  uint8_t AH[kHeaderSize] = {};
  AH[0] = 10;
  AH[1] = static_cast<uint8_t>(Params.PCX_Version);
  const bool AEncoded = Params.PCX_Compression != ioPCX_UNCOMPRESSED;
  AH[2] = AEncoded ? 1 : 0;
  // The window starts at 0 and its far corner is inclusive, so a width of 640 is stored as 639.
  PutLE16(AH + 8, uint32_t(AWidth - 1));
  PutLE16(AH + 10, uint32_t(AHeight - 1));
  PutLE16(AH + 12, uint32_t(Params.DpiX));
  PutLE16(AH + 14, uint32_t(Params.DpiY));
  PutLE16(AH + 68, 1);

  std::unique_ptr<TPxBitmap> ATemp;
  TPxBitmap* AImage = &Bitmap;
  std::vector<TRGB> APalette;
  std::unique_ptr<TPxQuantizer> AQuantizer;
  int ABits = 0, APlanes = 0, ALineBytes = 0;
  // Fills the colour table inside the header buffer, so it has to be called before the header is
  // written.
  auto APutPalette16 = [&](const TRGB* Colors, int Count) {
    for (int AI = 0; AI < Count; ++AI) {
      AH[16 + 3 * AI] = Colors[AI].r;
      AH[17 + 3 * AI] = Colors[AI].g;
      AH[18 + 3 * AI] = Colors[AI].b;
    }
  };
  if (Params.BitsPerSample == 1) {
    ABits = APlanes = 1;
    ALineBytes = (AWidth + 7) / 8;
    TRGB AColors[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    if (Bitmap.PixelFormat() != px1g) {
      TRGB AC0, AC1;
      // A picture of exactly two colours keeps them as its palette; a null result leads to an
      // ordinary conversion to black and white.
      ATemp = MakeBilevelFromTwoColors(Bitmap, AC0, AC1);
      if (ATemp) {
        // The darker colour becomes entry 0.
        if (WeightedGray(AC0.r, AC0.g, AC0.b) > WeightedGray(AC1.r, AC1.g, AC1.b)) {
          // Swapping the palette alone would exchange the colours in the picture, so the bits are
          // flipped along with it.
          std::swap(AC0, AC1);
          for (int AY = 0; AY < AHeight; ++AY) {
            uint8_t* ARow = ATemp->Scanline(AY);
            for (int AX = 0; AX < ATemp->RowLen(); ++AX) ARow[AX] = static_cast<uint8_t>(~ARow[AX]);
          }
        }
        AColors[0] = AC0;
        AColors[1] = AC1;
      } else {
        // The conversion works on a copy, which leaves the caller's bitmap in its own format.
        ATemp = std::make_unique<TPxBitmap>();
        ATemp->Assign(Bitmap);
        ATemp->SetPixelFormat(px1g);
      }
      AImage = ATemp.get();
    }
    APutPalette16(AColors, 2);
  } else {
    // Depths PCX does not hold (16-bit grey, 48-bit colour, 2 bits, ...)
    // take the nearest it does: a header without planes opens nowhere.
    int AWanted = Params.BitsPerSample * Params.SamplesPerPixel;
    // A depth of 2 becomes 8; 16, 48 and 0 become 24.
    if (AWanted != 4 && AWanted != 8 && AWanted != 24) AWanted = AWanted > 0 && AWanted < 8 ? 8 : 24;
    if (Bitmap.PixelFormat() != px24RGB) {
      ATemp = std::make_unique<TPxBitmap>();
      ATemp->Assign(Bitmap);
      ATemp->SetPixelFormat(px24RGB);
      AImage = ATemp.get();
    }
    if (AWanted == 4 || AWanted == 8) {
      ABits = AWanted;
      APlanes = 1;
      ALineBytes = AWanted == 4 ? (AWidth + 1) / 2 : AWidth;
      APalette.assign(AWanted == 4 ? 16 : 256, TRGB{});
      // The palette vector must have its final size before its pointer is handed over, and the
      // colours must be there before the next line copies them into the header.
      AQuantizer = std::make_unique<TPxQuantizer>(*AImage, APalette.data(), int(APalette.size()));
      if (AWanted == 4) APutPalette16(APalette.data(), 16);
    } else {
      ABits = 8;
      APlanes = 3;
      ALineBytes = AWidth;
      PutLE16(AH + 68, 0);
    }
  }
  // Line lengths are made even: a width of 5 at 8 bits gives 6 bytes, the last one padding.
  ALineBytes += ALineBytes & 1;
  AH[3] = static_cast<uint8_t>(ABits);
  AH[65] = static_cast<uint8_t>(APlanes);
  PutLE16(AH + 66, uint32_t(ALineBytes));
  CodecWrite(Stream, Progress, AH, kHeaderSize);
  if (APlanes == 0) return;

  std::vector<uint8_t> ALine(size_t(ALineBytes) * APlanes, 0);
  TPercentReporter AReport(Progress);
  for (int AY = 0; AY < AHeight; ++AY) {
    if (Progress.Aborting()) return;
    const uint8_t* ARow = AImage->Scanline(AY);
    // Clearing is needed for each row: 4-bit pixels are ORed into their bytes, and the old row's
    // bits would otherwise mix in. It also keeps the padding at zero.
    std::fill(ALine.begin(), ALine.end(), 0);
    if (ABits == 1) {
      std::memcpy(ALine.data(), ARow, size_t((AWidth + 7) / 8));
    } else if (APlanes == 3) {
      for (int AX = 0; AX < AWidth; ++AX) {
        ALine[AX] = ARow[3 * AX + 2];
        ALine[ALineBytes + AX] = ARow[3 * AX + 1];
        ALine[2 * ALineBytes + AX] = ARow[3 * AX];
      }
    } else {
      for (int AX = 0; AX < AWidth; ++AX) {
        TRGB AC;
        std::memcpy(&AC, ARow + 3 * AX, 3);
        const int AIndex = AQuantizer->RGBIndex(AC);
        if (ABits == 8)
          ALine[AX] = static_cast<uint8_t>(AIndex);
        else
          ALine[AX >> 1] |= static_cast<uint8_t>(AX & 1 ? AIndex & 0x0F : (AIndex & 0x0F) << 4);
      }
    }
    for (int AP = 0; AP < APlanes; ++AP)
      WriteLine(Stream, Progress, ALine.data() + size_t(AP) * ALineBytes, ALineBytes, AEncoded);
    AReport.Report(RoundPercent(AY + 1, AHeight));
  }
  // This must be the last thing written, since the reader looks for the palette in the final 768
  // bytes. The marker byte 0C stands in front of it.
  if (ABits == 8 && APlanes == 1 && !Progress.Aborting()) {
    uint8_t AP[1 + kPaletteSize];
    AP[0] = 0x0C;
    for (int AI = 0; AI < 256; ++AI) {
      AP[1 + 3 * AI] = APalette[AI].r;
      AP[2 + 3 * AI] = APalette[AI].g;
      AP[3 + 3 * AI] = APalette[AI].b;
    }
    CodecWrite(Stream, Progress, AP, sizeof AP);
  }
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

// Streams may carry the 12-byte "PCX2" header or the older 4-byte "PCX" tag.
class TPCXCodec : public TPxImageCodec {
 public:
  TPCXCodec() : TPxImageCodec(ioPCX) {}
  bool CanWrite() const override { return true; }
  std::string DescriptionSuffix(const TIOParamsVals& Params) const override {
    return Params.PCX_Compression == ioPCX_UNCOMPRESSED ? " Uncompressed" : "";
  }

  void Read(TPxReadJob& Job) override {
    TStream& AStream = Job.Stream;
    int64_t ALength = BytesLeft(AStream);
    int64_t AEnd = -1;
    // A tag is expected only in streams that are not files and only when stream headers are
    // switched on; otherwise the image runs from here to the stream's end.
    if (Job.StreamHeaders && !Job.FromFile) {
      const int64_t AStart = AStream.Position();
      uint8_t AH[12] = {};
      const int64_t AGot = AStream.Read(AH, 12);
      if (AGot < 4 || std::memcmp(AH, "PCX", 3) != 0) {
        Job.Progress.Refuse(InvalidImageMessage("PCX").c_str());
        return;
      }
      // The newer header holds the image's length at offset 8. With a start of 100 and a length of
      // 500, the image ends at 612.
      if (AGot == 12 && AH[3] == '2') {
        ALength = GetLE32(AH + 8);
        AEnd = AStart + 12 + ALength;
      } else {
        // Up to 12 bytes were read but the old tag is 4 long, so the rest belongs to the image and
        // the stream steps back.
        AStream.Seek(AStart + 4, soBeginning);
        ALength = BytesLeft(AStream);
      }
    }
    ReadPCXStream(AStream, *Job.Bitmap, Job.Params, Job.ParamsOnly, Job.Progress, ALength);
    // The reader may stop before the end of the image or refuse it, so the stream is moved to
    // where the following data begins.
    if (AEnd >= 0) AStream.Seek(AEnd, soBeginning);
  }

  void Write(TPxWriteJob& Job) override {
    TStream& AStream = Job.Stream;
    const bool AHeader = Job.StreamHeaders && !Job.ToFile;
    const int64_t AStart = AStream.Position();
    if (AHeader) {
      // The image's length is not known yet, so 12 zero bytes hold the place of the header.
      uint8_t APlaceholder[12] = {};
      CodecWrite(AStream, Job.Progress, APlaceholder, 12);
    }
    WritePCXStream(AStream, Job.Bitmap, Job.Params, Job.Progress);
    if (AHeader && !Job.Progress.Aborting()) {
      const int64_t AAfter = AStream.Position();
      uint8_t AH[12] = {'P', 'C', 'X', '2'};
      PutLE32(AH + 8, uint32_t(AAfter - AStart - 12));
      // The header goes over the placeholder, then the position returns to the end of the image so
      // that later writes do not overwrite it. After an abort the zeros stay.
      AStream.Seek(AStart, soBeginning);
      CodecWrite(AStream, Job.Progress, AH, 12);
      AStream.Seek(AAfter, soBeginning);
    }
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewPCXCodec() {
  return std::make_unique<TPCXCodec>();
}

}  // namespace vindral
