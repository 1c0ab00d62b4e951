/*
 * Reads and writes TGA images. Reading first probes the stream, then takes the descriptive fields
 * from the extension area that the footer at the stream's end points to, and returns to the start
 * for header, ID text, colour map and rows. TTGARowReader turns each stored row into 24-bit pixels
 * and, where wanted, an alpha row, which ReadTGAStream puts in place by the orientation bits.
 * Writing picks the depth from Params, converts and optionally packs row by row, and appends
 * extension area and footer. Offsets count from the stream's position on entry, and reading
 * reports failure through Progress.Refuse.
 */
#include "imaging/formats/TGACodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text/DateTime.h"
#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxQuantizer.h"
#include "imaging/processing/PxBlackWhite.h"

namespace vindral {

namespace {

constexpr int kHeaderSize = 18, kFooterSize = 26, kExtensionSize = 495;
// With its closing zero the signature takes 18 bytes, which fills the 26-byte footer from byte 8
// to its end.
const char kSignature[] = "TRUEVISION-XFILE.";

// An empty total gives 0 instead of a division by zero.
int RoundPercent(int64_t Done, int64_t Total) {
  return Total > 0 ? static_cast<int>(std::nearbyint(double(Done) * 100.0 / double(Total))) : 0;
}

// An 8192-byte read-ahead over the stream.
class TByteReader {
 public:
  explicit TByteReader(TStream& Stream) : FStream(Stream) {}
  // Returns true only when all Count bytes were delivered; on false, Dest may already hold the
  // first part. The stream itself runs ahead of what was handed out, so while this reader is in
  // use the stream's own position says nothing about the next byte.
  bool Read(uint8_t* Dest, int64_t Count) {
    while (Count > 0) {
      if (FPos == FFill) {
        const int64_t AGot = FStream.Read(FBuffer, sizeof FBuffer);
        if (AGot <= 0) return false;
        FFill = static_cast<int>(AGot);
        FPos = 0;
      }
      // A request may span refills: with 10 bytes left and 24 wanted, 10 are copied, the buffer is
      // refilled and 14 follow.
      const int AN = static_cast<int>(std::min<int64_t>(Count, FFill - FPos));
      std::memcpy(Dest, FBuffer + FPos, static_cast<size_t>(AN));
      FPos += AN;
      Dest += AN;
      Count -= AN;
    }
    return true;
  }

 private:
  TStream& FStream;
  uint8_t FBuffer[8192];
  int FFill = 0, FPos = 0;
};

// The text ends at the first zero byte or after Max bytes, so a field filled to the brim needs no
// zero.
std::string ZeroEnded(const uint8_t* Data, size_t Max) {
  size_t AN = 0;
  while (AN < Max && Data[AN]) ++AN;
  return std::string(reinterpret_cast<const char*>(Data), AN);
}

// Five bits stretched to the full byte range, as the other readers show them.
uint8_t Scale5(unsigned V) {
  // Adding 15 rounds to the nearest value: 16 becomes 4095 / 31 = 132, and 31 becomes 255. The
  // mask lets callers pass a value with higher bits still set.
  return static_cast<uint8_t>(((V & 0x1F) * 255 + 15) / 31);
}
// TRGB lists blue first, and blue sits in the lowest five bits. 0x7C00 therefore gives pure red;
// the top bit is ignored.
TRGB From555(uint16_t V) {
  return TRGB{Scale5(V), Scale5(V >> 5), Scale5(V >> 10)};
}

// The table allows 29 days for February, and the last line takes the 29th back outside leap years:
// 2000 has one, 1900 does not.
bool DateExists(int Year, int Month, int Day) {
  static const int KDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Year < 1 || Month < 1 || Month > 12 || Day < 1 || Day > KDays[Month - 1]) return false;
  const bool ALeap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Month != 2 || Day <= 28 || ALeap;
}

// Every early return leaves the defaults the caller has set. The stream position is moved, so the
// caller must seek back before it reads the header.
void ReadExtensionArea(TStream& Stream, int64_t Start, TIOParamsVals& Params) {
  const int64_t AEnd = Stream.Size();
  if (AEnd - Start < kFooterSize) return;
  uint8_t AF[kFooterSize];
  Stream.Seek(AEnd - kFooterSize, soBeginning);
  // The comparison succeeds only when a zero byte follows the signature text within the 18 bytes.
  if (!ReadExact(Stream, AF, kFooterSize) || ZeroEnded(AF + 8, 18) != kSignature) return;
  const uint32_t AOffset = GetLE32(AF);
  uint8_t AE[kExtensionSize];
  // An offset of 0 means there is no extension area. The sum is formed in 64 bits, so a large
  // offset cannot wrap round and pass the test against the end.
  if (AOffset == 0 || Start + AOffset + kExtensionSize > AEnd) return;
  Stream.Seek(Start + AOffset, soBeginning);
  if (!ReadExact(Stream, AE, kExtensionSize)) return;
  Params.TGA_Author = ZeroEnded(AE + 2, 41);
  const int AMonth = GetLE16(AE + 367), ADay = GetLE16(AE + 369), AYear = GetLE16(AE + 371);
  const int AHour = GetLE16(AE + 373), AMinute = GetLE16(AE + 375), ASecond = GetLE16(AE + 377);
  // A date that fails any test leaves the caller's default in place. 30 February passes the range
  // tests and is stopped by DateExists, before EncodeDateTime sees it.
  if (AMonth && ADay && AYear && AYear < 2500 && AMonth < 13 && ADay < 32 && AHour < 24 && AMinute < 60 &&
      ASecond < 60 && DateExists(AYear, AMonth, ADay))
    Params.TGA_Date = EncodeDateTime({.Year = AYear,
                                      .Month = AMonth,
                                      .Day = ADay,
                                      .Hour = AHour,
                                      .Minute = AMinute,
                                      .Second = ASecond,
                                      .MilliSecond = 0});
  Params.TGA_ImageName = ZeroEnded(AE + 379, 41);
  Params.TGA_Background = TRGB{AE[473], AE[472], AE[471]};
  // Ratios are stored as numerator and denominator, such as 22000 / 10000 for a gamma of 2.2. If
  // either is 0 the default stays, which also avoids dividing by zero.
  if (GetLE16(AE + 474) && GetLE16(AE + 476)) Params.TGA_AspectRatio = double(GetLE16(AE + 474)) / GetLE16(AE + 476);
  if (GetLE16(AE + 478) && GetLE16(AE + 480)) Params.TGA_Gamma = double(GetLE16(AE + 478)) / GetLE16(AE + 480);
}

// Decodes the rows of one image. A packet may run on into the next row, so one instance must serve
// the whole image and ReadRow must be called once per stored row, in stored order. Palette and
// PaletteAlpha are borrowed from the caller and have to outlive the reader.
struct TTGARowReader {
  TByteReader& In;
  int Width = 0, Depth = 0;
  bool Compressed = false, Mapped = false;
  const TRGB* Palette = nullptr;
  const uint8_t* PaletteAlpha = nullptr;
  bool PaletteHasAlpha = false;
  // A packet that crossed the end of the last row.
  int RunLeft = 0;
  bool RunRepeats = false;
  uint8_t RunPixel[4] = {};

  // Rounding up makes a 15-bit pixel take 2 bytes.
  int PixelBytes() const { return (Depth + 7) / 8; }

  // One pixel of the file into the row (and the alpha row when there is one).
  void Put(const uint8_t* P, uint8_t* Row, uint8_t* Alpha, int X) const {
    uint8_t* AD = Row + 3 * X;
    switch (Depth) {
      case 8: {
        // Grey images come through here too, since ReadTGAStream fills the palette with a grey
        // ramp for them. A byte cannot index past the 256 entries.
        const TRGB AC = Palette[P[0]];
        std::memcpy(AD, &AC, 3);
        if (Alpha && PaletteHasAlpha) Alpha[X] = PaletteAlpha[P[0]];
        break;
      }
      case 15:
      case 16: {
        const uint16_t AV = GetLE16(P);
        TRGB AC = From555(AV);
        if (Mapped) {
          // A 16-bit index can exceed the 256 entries held; such a pixel becomes black.
          AC = AV < 256 ? Palette[AV] : TRGB{};
          if (Alpha && PaletteHasAlpha && AV < 256) Alpha[X] = PaletteAlpha[AV];
        }
        std::memcpy(AD, &AC, 3);
        break;
      }
      case 24:
        // The stored order is blue, green, red, the same as in TRGB, so the bytes are copied
        // unchanged.
        std::memcpy(AD, P, 3);
        break;
      case 32:
        std::memcpy(AD, P, 3);
        if (Alpha) Alpha[X] = P[3];
        break;
      default:
        break;
    }
  }

  // Returns false when the data ends before the row is complete. Alpha may be null; when given, it
  // is written only for pixels that carry alpha.
  bool ReadRow(uint8_t* Row, uint8_t* Alpha) {
    if (Depth == 1) {
      // 1-bit rows are stored as they are.
      return In.Read(Row, (Width + 7) / 8);
    }
    const int ABytes = PixelBytes();
    if (!Compressed) {
      std::vector<uint8_t>& ABuf = FRaw;
      ABuf.resize(size_t(Width) * ABytes);
      if (!In.Read(ABuf.data(), int64_t(ABuf.size()))) return false;
      for (int AX = 0; AX < Width; ++AX) Put(ABuf.data() + size_t(AX) * ABytes, Row, Alpha, AX);
      return true;
    }
    for (int AX = 0; AX < Width;) {
      if (RunLeft == 0) {
        uint8_t AH;
        if (!In.Read(&AH, 1)) return false;
        // The low seven bits hold the pixel count less one and the top bit marks a repeat: 0x83 is
        // one pixel shown 4 times, 0x02 announces 3 separate pixels.
        RunLeft = (AH & 0x7F) + 1;
        RunRepeats = AH & 0x80;
        if (RunRepeats && !In.Read(RunPixel, ABytes)) return false;
      }
      // The loop stops at the end of the packet or of the row, whichever comes first. With a width
      // of 100, a packet of 128 leaves RunLeft at 28 for the next row, and a repeated pixel stays
      // in RunPixel until then.
      for (; RunLeft > 0 && AX < Width; --RunLeft, ++AX) {
        if (!RunRepeats && !In.Read(RunPixel, ABytes)) return false;
        Put(RunPixel, Row, Alpha, AX);
      }
    }
    return true;
  }

  std::vector<uint8_t> FRaw = {};
};

}  // namespace

// Params is filled before any pixel is read, so it may hold new values even when the image is
// refused afterwards. AlphaMask is created here if the image has alpha and the caller passed none;
// on other images it is left as it came.
void ReadTGAStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress,
                   bool ParamsOnly, std::unique_ptr<TPxMask>& AlphaMask, bool IgnoreAlpha) {
  const int64_t AStart = Stream.Position();
  // Defaults are set before the probe, so neither a refused stream nor one without an extension
  // area keeps the values of an earlier image.
  Params.TGA_Author.clear();
  Params.TGA_ImageName.clear();
  Params.TGA_Date = TodayDate();
  Params.TGA_Background = TRGB{};
  Params.TGA_AspectRatio = 1.0;
  Params.TGA_Gamma = 2.2;
  if (!DetectTGA(Stream)) {
    Progress.Refuse(InvalidImageMessage("TGA").c_str());
    return;
  }
  ReadExtensionArea(Stream, AStart, Params);
  // The extension area lies near the end of the stream; the reader must start at the image's first
  // byte again.
  Stream.Seek(AStart, soBeginning);
  TByteReader AIn(Stream);
  uint8_t AH[kHeaderSize];
  if (!AIn.Read(AH, kHeaderSize)) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  const int AIdLength = AH[0], AMapType = AH[1], AType = AH[2];
  const int AMapFirst = GetLE16(AH + 3), AMapLength = GetLE16(AH + 5), AMapBits = AH[7];
  const int AWidth = GetLE16(AH + 12), AHeight = GetLE16(AH + 14), ADepth = AH[16], ADescriptor = AH[17];
  Params.TGA_XPos = GetLE16(AH + 8);
  Params.TGA_YPos = GetLE16(AH + 10);

  std::string AId(size_t(AIdLength), '\0');
  if (!AIn.Read(reinterpret_cast<uint8_t*>(AId.data()), AIdLength)) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  // Writers end the text with a zero byte (ours did, at every save).
  while (!AId.empty() && AId.back() == '\0') AId.pop_back();
  Params.TGA_Descriptor = AId;

  TRGB APalette[256];
  uint8_t APaletteAlpha[256];
  // Entries the file gives no alpha for count as opaque.
  std::memset(APaletteAlpha, 255, sizeof APaletteAlpha);
  bool APaletteHasAlpha = false;
  // Fallback colours for indices the file's map does not define, built from the index bits: two
  // for blue, three for green, three for red. Index 0 gives blue 60, green 28, red 28, and index
  // 255 gives 252 for all three.
  for (int AI = 0; AI < 256; ++AI)
    APalette[AI] = TRGB{uint8_t(64 * (AI & 3) + 60), uint8_t(32 * ((AI >> 2) & 7) + 28), uint8_t(32 * (AI >> 5) + 28)};
  const bool AMapped = AType == 1 || AType == 9;
  if (AMapType == 1) {
    const int AEntryBytes = (AMapBits + 7) / 8;
    // A map of another entry size is stepped over, not read.
    const bool AKnownEntries = AMapBits == 15 || AMapBits == 16 || AMapBits == 24 || AMapBits == 32;
    // At least four bytes, so that the fixed positions read below exist whatever entry size the
    // header states.
    std::vector<uint8_t> AE(size_t(std::max(AEntryBytes, 4)), 0);
    for (int AI = 0; AI < AMapLength; ++AI) {
      if (!AIn.Read(AE.data(), AEntryBytes)) {
        Progress.Refuse(kMsgTruncatedFile);
        return;
      }
      // Entries beyond the 256 an 8-bit index reaches are skipped.
      const int AIndex = AMapFirst + AI;
      // The entry has already been read at this point, so the stream still arrives at the pixel
      // data. A map that starts at 250 with 10 entries fills 250 to 255 and drops the last four.
      if (AIndex >= 256 || !AKnownEntries) continue;
      if (AMapBits == 15 || AMapBits == 16) {
        APalette[AIndex] = From555(GetLE16(AE.data()));
      } else {
        APalette[AIndex] = TRGB{AE[0], AE[1], AE[2]};
        if (AMapBits == 32) {
          APaletteAlpha[AIndex] = AE[3];
          APaletteHasAlpha = true;
        }
      }
    }
    const int ACount = std::min(AMapLength, 256);
    if (ACount > 0) std::memcpy(NewColorMap(Params, ACount), APalette, sizeof(TRGB) * size_t(ACount));
    Params.TGA_GrayLevel = false;
  } else {
    // Frees the map so that one from an earlier image does not stay with this one.
    Params.FreeColorMap();
    if (ADepth == 8) {
      for (int AI = 0; AI < 256; ++AI) APalette[AI] = TRGB{uint8_t(AI), uint8_t(AI), uint8_t(AI)};
      Params.TGA_GrayLevel = true;
    } else if (ADepth == 1) {
      APalette[0] = TRGB{};
      APalette[1] = TRGB{255, 255, 255};
    }
  }
  // Types 9 and up are the run-length coded forms of the types 8 below them.
  Params.TGA_Compressed = AType >= 9;
  Params.Width = Params.OriginalWidth = AWidth;
  Params.Height = Params.OriginalHeight = AHeight;
  Params.DpiX = DefaultDPIX;
  Params.DpiY = DefaultDPIY;
  Params.SetImageCount(1);
  switch (ADepth) {
    case 1:
      Params.BitsPerSample = Params.SamplesPerPixel = 1;
      break;
    case 8:
      Params.BitsPerSample = 8;
      Params.SamplesPerPixel = 1;
      break;
    case 4:
      Params.BitsPerSample = 4;
      Params.SamplesPerPixel = 1;
      break;
    case 15:
    case 16:
      Params.BitsPerSample = 5;
      Params.SamplesPerPixel = 3;
      break;
    case 24:
      Params.BitsPerSample = 8;
      Params.SamplesPerPixel = 3;
      break;
    default:
      Params.BitsPerSample = 8;
      Params.SamplesPerPixel = 4;
      break;
  }
  // Parameters are delivered before the size checks, so they are available even for an image whose
  // pixels would be refused.
  if (ParamsOnly) return;

  // The least the pixel data can take: every pixel stored, or a run packet
  // of a header byte and one pixel per 128 pixels.
  const int64_t APixelBytes = (ADepth + 7) / 8;
  const int64_t APixels = int64_t(AWidth) * AHeight;
  // For example, 1000 pixels of 24 bits need 3000 bytes when stored plainly, but packed they may
  // take as little as 8 packets of 4 bytes, 32 in all.
  const int64_t ALeast = ADepth == 1  ? int64_t((AWidth + 7) / 8) * AHeight
                         : AType >= 9 ? (APixels + 127) / 128 * (1 + APixelBytes)
                                      : APixels * APixelBytes;
  const int64_t AHeaderBytes =
      kHeaderSize + AIdLength + (AMapType == 1 ? int64_t(AMapLength) * ((AMapBits + 7) / 8) : 0);
  if (!PixelCountAllowed(Progress, AWidth, AHeight)) return;
  // Checked before allocating, so a short file with large dimensions in its header is refused
  // without claiming the memory for them.
  if (ALeast > Stream.Size() - AStart - AHeaderBytes) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  if (!Bitmap.Allocate(AWidth, AHeight, ADepth == 1 ? px1g : px24RGB)) {
    Progress.Refuse(kMsgTooManyPixels);
    return;
  }
  const bool AWantsAlpha = !IgnoreAlpha && (ADepth == 32 || (AMapType == 1 && AMapBits == 32));
  std::vector<uint8_t> AAlphaRow;
  if (AWantsAlpha) {
    if (!AlphaMask) AlphaMask = std::make_unique<TPxMask>();
    AlphaMask->AllocateBits(AWidth, AHeight, 8);
    // Starts opaque, so rows not reached after an abort or a failure do not turn transparent.
    std::memset(AlphaMask->Bits(), 255, size_t(AlphaMask->RowLen()) * AHeight);
    AAlphaRow.assign(size_t(AWidth), 255);
  }
  TTGARowReader AReader{.In = AIn,
                        .Width = AWidth,
                        .Depth = ADepth,
                        .Compressed = AType >= 9,
                        .Mapped = AMapped,
                        .Palette = APalette,
                        .PaletteAlpha = APaletteAlpha,
                        .PaletteHasAlpha = APaletteHasAlpha};
  std::vector<uint8_t> ARow(size_t(AWidth) * 3 + 8, 0);
  // Bit 0x20 means the top row is stored first, bit 0x10 that each row runs from right to left.
  const bool ATopDown = ADescriptor & 0x20, ARightToLeft = ADescriptor & 0x10;
  TPercentReporter AReport(Progress);
  bool AFailed = false;
  for (int AI = 0; AI < AHeight && !AFailed; ++AI) {
    const int AY = ATopDown ? AI : AHeight - 1 - AI;
    if (!AReader.ReadRow(ARow.data(), AWantsAlpha ? AAlphaRow.data() : nullptr)) {
      AFailed = true;
      break;
    }
    if (ARightToLeft && ADepth != 1) {
      // Half the width is enough: at width 5, pixels 0 and 4 and then 1 and 3 change places, and
      // the middle one stays. Alpha has to move together with its pixel.
      for (int AX = 0; AX < AWidth / 2; ++AX) {
        std::swap_ranges(ARow.data() + 3 * AX, ARow.data() + 3 * AX + 3, ARow.data() + 3 * (AWidth - 1 - AX));
        if (AWantsAlpha) std::swap(AAlphaRow[size_t(AX)], AAlphaRow[size_t(AWidth - 1 - AX)]);
      }
    }
    std::memcpy(Bitmap.Scanline(AY), ARow.data(), size_t(ADepth == 1 ? (AWidth + 7) / 8 : AWidth * 3));
    if (AWantsAlpha) std::memcpy(AlphaMask->GetScanline(AY), AAlphaRow.data(), size_t(AWidth));
    AReport.Report(RoundPercent(AI + 1, AHeight));
    if (Progress.Aborting()) break;
  }
  // Rows decoded before the data ran out remain in the bitmap.
  if (AFailed) Progress.Refuse(kMsgTruncatedFile);
  if (AWantsAlpha) {
    AlphaMask->SyncRect();
    // A mask that reports itself empty is released, also when the caller supplied it, so the
    // caller must test the pointer afterwards.
    if (AlphaMask->IsEmpty()) AlphaMask.reset();
  }
}

// ---- writing -----------------------------------------------------------------

namespace {

// Run packets of 2 to 128 equal pixels, raw packets up to two equal neighbours.
void EncodeRow(const uint8_t* Row, int Width, int Bytes, std::vector<uint8_t>& Out) {
  Out.clear();
  auto AEqual = [&](int A, int B) { return std::memcmp(Row + A * Bytes, Row + B * Bytes, size_t(Bytes)) == 0; };
  for (int AX = 0; AX < Width;) {
    int AN = 1;
    while (AX + AN < Width && AN < 128 && AEqual(AX, AX + AN)) ++AN;
    // Three equal pixels give the header 0x82 and the pixel once.
    if (AN >= 2) {
      Out.push_back(static_cast<uint8_t>(0x80 + AN - 1));
      Out.insert(Out.end(), Row + AX * Bytes, Row + (AX + 1) * Bytes);
      AX += AN;
      continue;
    }
    // No run starts here, so at least one pixel is raw. The packet grows until the next pixel
    // equals the one after it: A B C C becomes a raw packet of A B and then a run of two C.
    AN = 1;
    while (AX + AN < Width && AN < 128 && !(AX + AN + 1 < Width && AEqual(AX + AN, AX + AN + 1))) ++AN;
    Out.push_back(static_cast<uint8_t>(AN - 1));
    Out.insert(Out.end(), Row + AX * Bytes, Row + (AX + AN) * Bytes);
    AX += AN;
  }
}

// Value as numerator / 10000; a value too large for a 16-bit numerator
// takes a smaller denominator instead of wrapping round.
void PutRatio(uint8_t* At, double Value) {
  // 2.2 is stored as 22000 / 10000. 10.0 would need 100000, so the denominator drops to 1000 and
  // the pair is 10000 / 1000.
  int ADenominator = 10000;
  double ANumerator = std::nearbyint(Value * ADenominator);
  while (ANumerator > 65535 && ADenominator > 1) {
    ADenominator /= 10;
    ANumerator = std::nearbyint(Value * ADenominator);
  }
  // Negative values become 0, and a value above 65535 is cut there once the denominator is down to
  // 1.
  PutLE16(At, uint32_t(std::clamp(ANumerator, 0.0, 65535.0)));
  PutLE16(At + 2, uint32_t(ADenominator));
}

}  // namespace

// Bitmaps other than px24RGB and px1g return with nothing written. Params is changed to match what
// is written: TGA_Compressed is cleared for output that is stored plainly, and ColorMap receives
// the palette for 4-bit and 8-bit requests.
void WriteTGAStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress,
                    TPxMask* AlphaMask) {
  const TPxPixelFormat AFormat = Bitmap.PixelFormat();
  if (AFormat != px24RGB && AFormat != px1g) return;
  const int64_t AStart = Stream.Position();
  const int AWidth = Bitmap.Width(), AHeight = Bitmap.Height();
  std::unique_ptr<TPxBitmap> ATemp;
  TPxBitmap* AImage = &Bitmap;
  // Conversion works on a copy, which leaves the caller's pixels alone. AImage then points into
  // ATemp, so ATemp must live until the last row is written.
  auto AAs24 = [&] {
    if (AImage->PixelFormat() == px24RGB) return;
    ATemp = std::make_unique<TPxBitmap>();
    ATemp->Assign(Bitmap);
    ATemp->SetPixelFormat(px24RGB);
    AImage = ATemp.get();
  };
  std::vector<TRGB> APalette;
  std::unique_ptr<TPxQuantizer> AQuantizer;
  // Output: 8 bits grey or mapped (1-bit and 4-bit requests too: few readers
  // take those depths), 24, or 32 with alpha.
  int ADepth = 24;
  bool AMapped = false, AGrey = false, ABilevel = false;
  if (Params.SamplesPerPixel == 1 && Params.BitsPerSample == 1) {
    if (AFormat != px1g) {
      TRGB AC0, AC1;
      ATemp = MakeBilevelFromTwoColors(Bitmap, AC0, AC1);
      // A set bit is written as 255 below, so colour 1 has to be the lighter one; if colour 0 is
      // lighter, all bits are inverted.
      if (ATemp && WeightedGray(AC0.r, AC0.g, AC0.b) > WeightedGray(AC1.r, AC1.g, AC1.b))
        for (int AY = 0; AY < AHeight; ++AY) {
          uint8_t* ARow = ATemp->Scanline(AY);
          for (int AX = 0; AX < ATemp->RowLen(); ++AX) ARow[AX] = static_cast<uint8_t>(~ARow[AX]);
        }
      // Without a result from the two-colour attempt, the ordinary conversion to 1 bit is used.
      if (!ATemp) {
        ATemp = std::make_unique<TPxBitmap>();
        ATemp->Assign(Bitmap);
        ATemp->SetPixelFormat(px1g);
      }
      AImage = ATemp.get();
    }
    ADepth = 8;
    AGrey = ABilevel = true;
    Params.TGA_Compressed = false;
  } else if (Params.SamplesPerPixel == 1 && (Params.BitsPerSample == 4 || Params.BitsPerSample == 8)) {
    AAs24();
    ADepth = 8;
    APalette.assign(Params.BitsPerSample == 4 ? 16 : 256, TRGB{});
    AQuantizer = std::make_unique<TPxQuantizer>(*AImage, APalette.data(), int(APalette.size()));
    Params.ColorMap = APalette;
    if (Params.BitsPerSample == 4) Params.TGA_Compressed = false;
    // Sixteen colours always go through the colour map; only 8 bits may be grey.
    AGrey = Params.BitsPerSample == 8 && Params.TGA_GrayLevel;
    AMapped = !AGrey;
  } else {
    AAs24();
    if (AlphaMask) {
      ADepth = 32;
      Params.TGA_Compressed = false;
    }
  }
  const bool ACompressed = Params.TGA_Compressed && ADepth != 32;

  // The ID-length byte holds the text and its zero byte.
  const std::string ADescriptor = Params.TGA_Descriptor.substr(0, 254);
  uint8_t AH[kHeaderSize] = {};
  AH[0] = static_cast<uint8_t>(ADescriptor.size() + 1);
  AH[1] = AMapped ? 1 : 0;
  // Gives 1 for mapped, 2 for true colour and 3 for grey, plus 8 when packed: a packed mapped
  // image is type 9.
  AH[2] = static_cast<uint8_t>((AMapped ? 1 : AGrey ? 3 : 2) + (ACompressed ? 8 : 0));
  if (AMapped) {
    PutLE16(AH + 5, uint32_t(APalette.size()));
    AH[7] = 24;
  }
  PutLE16(AH + 8, uint32_t(Params.TGA_XPos));
  PutLE16(AH + 10, uint32_t(Params.TGA_YPos));
  PutLE16(AH + 12, uint32_t(AWidth));
  PutLE16(AH + 14, uint32_t(AHeight));
  AH[16] = static_cast<uint8_t>(ADepth);
  // Bit 0x20 declares the top row first, which matches the row loop below; the 8 states the number
  // of alpha bits per pixel.
  AH[17] = static_cast<uint8_t>(0x20 | (ADepth == 32 ? 8 : 0));
  CodecWrite(Stream, Progress, AH, kHeaderSize);
  // The zero byte is written too, as counted in AH[0]; otherwise a reader would look for the map
  // or pixels one byte off.
  CodecWrite(Stream, Progress, ADescriptor.c_str(), int64_t(ADescriptor.size()) + 1);
  if (AMapped) CodecWrite(Stream, Progress, APalette.data(), int64_t(APalette.size()) * 3);

  const int ABytes = ADepth / 8;
  std::vector<uint8_t> ALine(size_t(AWidth) * ABytes), ACoded;
  TPercentReporter AReport(Progress);
  for (int AY = 0; AY < AHeight; ++AY) {
    const uint8_t* ARow = AImage->Scanline(AY);
    if (ABilevel) {
      // The leftmost pixel is the highest bit: pixel 10 is in byte 1 under the mask 0x20.
      for (int AX = 0; AX < AWidth; ++AX) ALine[size_t(AX)] = ARow[AX >> 3] & (0x80 >> (AX & 7)) ? 255 : 0;
    } else if (ADepth == 8) {
      for (int AX = 0; AX < AWidth; ++AX) {
        TRGB AC;
        std::memcpy(&AC, ARow + 3 * AX, 3);
        const int AIndex = AQuantizer->RGBIndex(AC);
        // A grey image has no map in the file, so the grey value of the palette colour is stored
        // instead of its index.
        ALine[size_t(AX)] = static_cast<uint8_t>(AGrey ? TRGBToGray(APalette[size_t(AIndex)]) : AIndex);
      }
    } else if (ADepth == 32) {
      // A mask smaller than the image is extended: rows below it repeat its last row, and pixels
      // to the right of it are opaque.
      const uint8_t* AAlpha = AlphaMask->GetScanline(std::min(AY, AlphaMask->Height() - 1));
      for (int AX = 0; AX < AWidth; ++AX) {
        std::memcpy(&ALine[size_t(AX) * 4], ARow + 3 * AX, 3);
        ALine[size_t(AX) * 4 + 3] = AAlpha && AX < AlphaMask->Width() ? AAlpha[AX] : 255;
      }
    } else {
      std::memcpy(ALine.data(), ARow, ALine.size());
    }
    if (ACompressed) {
      // Each row is packed by itself, so no packet written here crosses a row end, although the
      // reader accepts those that do.
      EncodeRow(ALine.data(), AWidth, ABytes, ACoded);
      CodecWrite(Stream, Progress, ACoded.data(), int64_t(ACoded.size()));
    } else {
      CodecWrite(Stream, Progress, ALine.data(), int64_t(ALine.size()));
    }
    AReport.Report(RoundPercent(AY + 1, AHeight));
  }

  uint8_t AE[kExtensionSize] = {};
  PutLE16(AE, kExtensionSize);
  // At most 40 of the 41 bytes are filled, so the zero byte at the end of the field remains. The
  // image name below follows the same rule.
  std::memcpy(AE + 2, Params.TGA_Author.data(), std::min<size_t>(Params.TGA_Author.size(), 40));
  const DateTimeFields AD = DecodeDateTime(Params.TGA_Date);
  const int ADate[6] = {AD.Month, AD.Day, AD.Year, AD.Hour, AD.Minute, AD.Second};
  for (int AI = 0; AI < 6; ++AI) PutLE16(AE + 367 + 2 * AI, uint32_t(ADate[AI]));
  std::memcpy(AE + 379, Params.TGA_ImageName.data(), std::min<size_t>(Params.TGA_ImageName.size(), 40));
  AE[471] = Params.TGA_Background.r;
  AE[472] = Params.TGA_Background.g;
  AE[473] = Params.TGA_Background.b;
  PutRatio(AE + 474, Params.TGA_AspectRatio);
  PutRatio(AE + 478, Params.TGA_Gamma);
  // Taken before the area is written and relative to the image's start, since ReadExtensionArea
  // adds that start again.
  const int64_t AExtension = Stream.Position() - AStart;
  CodecWrite(Stream, Progress, AE, kExtensionSize);
  uint8_t AF[kFooterSize] = {};
  PutLE32(AF, uint32_t(AExtension));
  // The size includes the closing zero, which the reader's comparison needs.
  std::memcpy(AF + 8, kSignature, sizeof kSignature);
  CodecWrite(Stream, Progress, AF, kFooterSize);
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

class TTGACodec : public TPxImageCodec {
 public:
  TTGACodec() : TPxImageCodec(ioTGA) {}
  bool CanWrite() const override { return true; }
  std::string DescriptionSuffix(const TIOParamsVals& Params) const override {
    // WriteTGAStream clears TGA_Compressed when it stores plainly, so after a save this tells what
    // was really written.
    return Params.TGA_Compressed ? " Compressed" : " Uncompressed";
  }
  bool WantsAlphaMask() const override { return true; }
  void Read(TPxReadJob& Job) override {
    // The last argument is false, so alpha found in the image is delivered to the job's mask.
    ReadTGAStream(Job.Stream, *Job.Bitmap, Job.Params, Job.Progress, Job.ParamsOnly, Job.AlphaMask, false);
  }
  void Write(TPxWriteJob& Job) override {
    WriteTGAStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress, Job.AlphaMask);
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewTGACodec() {
  return std::make_unique<TTGACodec>();
}

}  // namespace vindral
