/*
 * Loads and saves Targa pictures, plain or run-length packed. IsFormatStream only probes and puts
 * the stream back, while ReadProperties turns the 18-byte header into Properties. LoadFromStream
 * calls it first, reads the header again for the fields Properties does not hold, then walks the
 * file in order: ID field, colour map, pixel rows. SaveTarga writes header, map and rows from a
 * converted copy of the bitmap. Both directions hand packed data to TTargaRLEDecoder one row at a
 * time.
 */
#include "imaging/secondary/TargaGraphic.h"

#include <cstring>
#include <vector>

#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

namespace {

constexpr const char* kName = "TGA";

struct TTargaHeader {
  uint8_t IDLength, ColorMapType, ImageType;
  uint16_t ColorMapFirst, ColorMapLength;
  uint8_t ColorMapEntrySize;
  uint16_t XOrigin, YOrigin, Width, Height;
  uint8_t PixelDepth, Descriptor;
};

// Assembles the fields byte by byte, because the struct has padding that the file lacks and the
// words are little-endian: bytes 0x80 0x02 give 640. A short read returns false and leaves H
// untouched.
bool ReadHeader(TStream& Stream, TTargaHeader& H) {
  uint8_t AB[18];
  if (Stream.Read(AB, 18) != 18) return false;
  auto AW = [&](int O) { return static_cast<uint16_t>(AB[O] | AB[O + 1] << 8); };
  H = {AB[0], AB[1], AB[2], AW(3), AW(5), AB[7], AW(8), AW(10), AW(12), AW(14), AB[16], AB[17]};
  return true;
}

// Rounds up to whole bytes: 15 and 16 bits take two, 24 takes three, and a depth of 0 gives 0.
int BytesPerPixel(int Depth) {
  return Depth == 15 || Depth == 16 ? 2 : (Depth + 7) / 8;
}

}  // namespace

bool TTargaGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 18) return false;
  TTargaHeader AH;
  const bool AResult =
      ReadHeader(Stream, AH) && (AH.ImageType <= 3 || (AH.ImageType >= 9 && AH.ImageType <= 11)) &&
      AH.ColorMapType <= 1 &&
      (AH.ColorMapEntrySize == 15 || AH.ColorMapEntrySize == 16 || AH.ColorMapEntrySize == 24 ||
       AH.ColorMapEntrySize == 32) &&
      (AH.PixelDepth == 8 || AH.PixelDepth == 15 || AH.PixelDepth == 16 || AH.PixelDepth == 24 || AH.PixelDepth == 32);
  Stream.SetPosition(APos);
  return AResult;
}

bool TTargaGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  TTargaHeader AH;
  if (!ReadHeader(Stream, AH)) return false;
  TImageProperties& AP = Properties;
  AP.Width = AH.Width;
  AP.Height = AH.Height;
  // Image types 3 and 11 are grey; other 8-bit pictures count as indexed. Depth 16 is described as
  // three samples of five bits, so BitsPerPixel becomes 15. An unlisted depth sets no samples
  // here, and LoadFromStream refuses a picture that has none.
  switch (AH.PixelDepth) {
    case 8:
      AP.Scheme = AH.ImageType == 3 || AH.ImageType == 11 ? psGray : psIndexed;
      AP.SamplesPerPixel = 1, AP.BitsPerSample = 8;
      break;
    case 15:
    case 16:
      AP.Scheme = psRGB, AP.SamplesPerPixel = 3, AP.BitsPerSample = 5;
      break;
    case 24:
      AP.Scheme = psRGB, AP.SamplesPerPixel = 3, AP.BitsPerSample = 8;
      break;
    case 32:
      AP.Scheme = psRGBA, AP.SamplesPerPixel = 4, AP.BitsPerSample = 8;
      break;
    default:
      break;
  }
  AP.BitsPerPixel = static_cast<uint8_t>(AP.SamplesPerPixel * AP.BitsPerSample);
  AP.Compression = AH.ImageType >= 9 && AH.ImageType <= 11 ? ckRLE : ckNone;
  return true;
}

void TTargaGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  StartStage(gesPreparing);
  TTargaHeader AH;
  if (!ReadProperties(Stream, 0)) throw EReadError("Stream read error");
  Stream.SetPosition(StartPosition);
  ReadHeader(Stream, AH);
  Stream.Seek(AH.IDLength, soCurrent);
  const TImageProperties& AP = Properties;
  const int ABytes = BytesPerPixel(AH.PixelDepth);
  // Depths without a row form here would be copied into rows of another size.
  if (AP.SamplesPerPixel == 0) RaiseInvalidGraphicFmt(gesInvalidColorFormat, {kName});
  SetTargetFormat(AH.PixelDepth == 8 ? pf8bit : ABytes == 2 ? pf15bit : AH.PixelDepth == 24 ? pf24bit : pf32bit);
  if (AH.ColorMapType == 1) {
    const int AEntry = BytesPerPixel(AH.ColorMapEntrySize);
    std::vector<uint8_t> AMap(size_t(AH.ColorMapLength) * AEntry);
    // The map is read even when the picture is not indexed, because the pixel rows start behind
    // it.
    Stream.ReadBuffer(AMap.data(), static_cast<int64_t>(AMap.size()));
    // Entries of less than two bytes have no colour form.
    if (AP.Scheme == psIndexed && AEntry < 2) RaiseInvalidGraphicFmt(gesInvalidColorFormat, {kName});
    if (AP.Scheme == psIndexed) {
      TPalette APalette;
      // An 8-bit pixel cannot reach entries past 256, so the rest of a longer map is dropped.
      for (int AI = 0; AI < std::min<int>(AH.ColorMapLength, 256); ++AI) {
        const uint8_t* AE = AMap.data() + size_t(AI) * AEntry;
        if (AEntry >= 3) {
          APalette.append(qRgb(AE[2], AE[1], AE[0]));
        } else {
          const uint16_t AW = static_cast<uint16_t>(AE[0] | AE[1] << 8);
          // Each five-bit part moves to the top of its byte: the word 0x7FFF gives 248 for red,
          // green and blue.
          APalette.append(qRgb((AW & 0x7C00) >> 7, (AW & 0x03E0) >> 2, (AW & 0x1F) << 3));
        }
      }
      SetPalette(APalette);
    }
  }
  if (AP.Scheme == psGray) {
    // The manager's target depth has to be set before the grey palette is built from it.
    ColourManager.SetTargetSampleBits(8), ColourManager.SetTargetSampleCount(1);
    SetPalette(ColourManager.BuildGrayPalette(false));
  }
  const int W = AP.Width, H = AP.Height;
  const int64_t ARowBytes = int64_t(W) * ABytes;
  // The last argument is a lower bound on the pixel data. A packet covers at most 128 pixels, so a
  // packed picture of 640 x 480 needs at least 2400 bytes. The 64-bit product matters: 65535 x
  // 65535 pixels would overflow an int.
  SetCheckedSize(Stream, W, H, kName, AP.Compression == ckRLE ? ARowBytes * H / 128 / ABytes : ARowBytes * H);
  EndStage();
  StartStage(gesTransfering);
  const bool ATopDown = (AH.Descriptor & 0x20) != 0;
  // The worst packing puts a count byte before each single pixel, which at one byte a pixel
  // doubles the row.
  std::vector<uint8_t> ABuffer(static_cast<size_t>(2 * ARowBytes + 2));
  TTargaRLEDecoder ADecoder(AH.PixelDepth);
  for (int AR = 0; AR < H; ++AR) {
    uint8_t* ALine = ScanLine(ATopDown ? AR : H - 1 - AR);
    if (AP.Compression == ckRLE) {
      const int64_t APos = Stream.Position();
      // The packed length of a row is unknown, so a full buffer is read ahead. Near the end of the
      // file fewer bytes may arrive, and DecodeBlock is told how many did.
      const int64_t AGot = Stream.Read(ABuffer.data(), static_cast<int64_t>(ABuffer.size()));
      const uint8_t* AS = ABuffer.data();
      uint8_t* AD = ALine;
      ADecoder.DecodeBlock(AS, AD, static_cast<int>(std::max<int64_t>(AGot, 0)), W);
      // DecodeBlock has moved AS past the bytes it used; the stream goes back to that point, where
      // the next row begins.
      Stream.SetPosition(APos + (AS - ABuffer.data()));
    } else {
      Stream.ReadBuffer(ALine, ARowBytes);
    }
    RowProgress(AR, H);
  }
  EndStage();
}

// An empty picture writes nothing at all. Format changes are made on ACopy, so the picture being
// saved keeps its own pixel format.
void TTargaGraphic::SaveTarga(TStream& Stream, bool Compressed) {
  if (Empty()) return;
  ProgressArea = Rect(0, 0, Width(), 1);
  StartStage(gesPreparing);
  TBitmap ACopy(*this);
  if (ACopy.PixelFormat() == pf1bit || ACopy.PixelFormat() == pf4bit) ACopy.SetPixelFormat(pf8bit);
  if (ACopy.PixelFormat() == pf16bit) ACopy.SetPixelFormat(pf15bit);
  int ABytes;
  switch (ACopy.PixelFormat()) {
    case pf8bit:
      ABytes = 1;
      break;
    case pf15bit:
      ABytes = 2;
      break;
    case pf24bit:
      ABytes = 3;
      break;
    default:
      ABytes = 4;
      break;
  }
  const int W = ACopy.Width(), H = ACopy.Height();

  std::vector<uint8_t> AHeader(18, 0);
  // All 8-bit pictures, grey ones included, are stored as indexed with their colour table.
  AHeader[1] = ABytes == 1 ? 1 : 0;
  AHeader[2] = static_cast<uint8_t>(ABytes == 1 ? (Compressed ? 9 : 1) : (Compressed ? 10 : 2));
  AHeader[5] = 0, AHeader[6] = 1;  // colour map length 256
  // IsFormatStream demands a valid entry size even without a colour map, so true-colour files
  // carry it too.
  AHeader[7] = 24;
  AHeader[12] = static_cast<uint8_t>(W), AHeader[13] = static_cast<uint8_t>(W >> 8);
  AHeader[14] = static_cast<uint8_t>(H), AHeader[15] = static_cast<uint8_t>(H >> 8);
  AHeader[16] = static_cast<uint8_t>(ABytes * 8);
  // Our rows lie top-down: the file says so, and its first row is the top.
  AHeader[17] = 0x20;
  Stream.WriteBuffer(AHeader.data(), 18);
  if (ABytes == 1) {
    const QList<QRgb> ATable = ACopy.ColorTable();
    // The header promises 256 entries of three bytes, so the full 768 are written; colours the
    // table lacks stay black.
    std::vector<uint8_t> AMap(768, 0);
    for (int AI = 0; AI < 256 && AI < ATable.size(); ++AI)
      AMap[AI * 3] = uint8_t(qBlue(ATable[AI])), AMap[AI * 3 + 1] = uint8_t(qGreen(ATable[AI])),
                AMap[AI * 3 + 2] = uint8_t(qRed(ATable[AI]));
    Stream.WriteBuffer(AMap.data(), 768);
  }
  EndStage();
  StartStage(gesTransfering);
  TTargaRLEDecoder AEncoder(ABytes * 8);
  std::vector<uint8_t> APacked(size_t(W) * ABytes * 2 + 16);
  for (int AY = 0; AY < H; ++AY) {
    const uint8_t* ARow = ACopy.ScanLine(AY);
    if (Compressed) {
      uint32_t AStored = 0;
      // Each row is packed by itself, so no packet runs into the next row and the loader can
      // decode row by row.
      AEncoder.EncodeBlock(ARow, APacked.data(), static_cast<uint32_t>(W), AStored);
      Stream.WriteBuffer(APacked.data(), AStored);
    } else {
      Stream.WriteBuffer(ARow, int64_t(W) * ABytes);
    }
    Progress(this, TProgressStage::psRunning, 0, false, ProgressArea, "");
  }
  EndStage();
}

const TGraphicClassInfo TTargaGraphicClass{"TTargaGraphic",
                                           [] { return std::unique_ptr<TGraphic>(std::make_unique<TTargaGraphic>()); }};

}  // namespace vindral
