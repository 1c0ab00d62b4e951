/*
 * Fills an already sized bitmap from pixel data that carries no header. ReadRawBitmapStream takes
 * the layout from the bitmap's pixel format and the BMPRAW_ parameters and follows one of three
 * paths: numbers written as text, binary rows with the channels side by side, or one binary plane
 * per channel. A last pass swaps red and blue where the data's order differs from the bitmap's.
 * The paths share one buffered reader, whose position is handed back to the stream at the end.
 */
#include "imaging/formats/RawBitmapCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

enum class SampleKind { Byte, Word, Float };

// Formats not named here count as bytes, px1g among them; the text path handles px1g before any
// sample is stored.
SampleKind KindOf(TPxPixelFormat Format) {
  if (Format == px16g || Format == pxRGB48) return SampleKind::Word;
  if (Format == px32f) return SampleKind::Float;
  return SampleKind::Byte;
}

int SampleBytes(SampleKind Kind) {
  return Kind == SampleKind::Byte ? 1 : Kind == SampleKind::Word ? 2 : 4;
}

// The next number of the text: characters up to the first digit are
// skipped, at most 34 digits taken and the character after them consumed.
// False at the end of the data.
bool ReadNumber(TPxBufferedReadStream& In, bool Hex, double& Value) {
  // Signs, points and lower-case letters are no digits and so separate numbers: "1.5" gives 1 and
  // then 5.
  auto Digit = [Hex](int AC) {
    if (AC >= '0' && AC <= '9') return AC - '0';
    if (Hex && AC >= 'A' && AC <= 'F') return AC - 'A' + 10;
    return -1;
  };
  int AC;
  do {
    AC = In.ReadByte();
    if (AC < 0) return false;
  } while (Digit(AC) < 0);
  Value = 0;
  for (int AN = 0; AN < 34 && Digit(AC) >= 0; ++AN) {
    Value = Value * (Hex ? 16 : 10) + Digit(AC);
    AC = In.ReadByte();
    // Data that ends right after a digit still yields that number; the next call then returns
    // false.
    if (AC < 0) break;
  }
  return true;
}

// Only the upper end is clipped, because ReadNumber yields no negative values: 300 is stored as
// 255 in a byte. Floats are stored unclipped.
void StoreSample(uint8_t* Pixel, int Index, SampleKind Kind, double Value) {
  switch (Kind) {
    case SampleKind::Byte:
      Pixel[Index] = static_cast<uint8_t>(std::min(Value, 255.0));
      break;
    case SampleKind::Word: {
      const auto AV = static_cast<uint16_t>(std::min(Value, 65535.0));
      std::memcpy(Pixel + 2 * Index, &AV, 2);
      break;
    }
    case SampleKind::Float: {
      const auto AV = static_cast<float>(Value);
      std::memcpy(Pixel + 4 * Index, &AV, 4);
      break;
    }
  }
}

}  // namespace

void ReadRawBitmapStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  const TPxPixelFormat AFormat = Bitmap.PixelFormat();
  const int AW = Bitmap.Width(), AH = Bitmap.Height();
  if (AW <= 0 || AH <= 0) return;
  const SampleKind AKind = KindOf(AFormat);
  if (Params.BMPRAW_DataFormat == 2 && AKind == SampleKind::Float) throw Exception("Format unsupported");
  TPxBufferedReadStream AIn(Stream, 8192, false);
  // The header is skipped from the stream's current position, so the data may start in the middle
  // of a stream. A negative size counts as 0.
  AIn.Seek(std::max(Params.BMPRAW_HeaderSize, 0), soCurrent);
  const double APercentPerRow = 100.0 / AH;
  TPercentReporter Reporter(Progress);
  const int AChannels = PixelFormatChannels[AFormat];
  // Planes exist only for these three formats; for others BMPRAW_Planes is ignored and the rows
  // are read as interleaved.
  const bool Planar = Params.BMPRAW_Planes == 1 && (AFormat == px24RGB || AFormat == pxCMYK || AFormat == pxRGB48);
  const bool Interleaved = AFormat == px1g || AFormat == px8p || AFormat == px8g || AFormat == px16g ||
                           AFormat == px32f ||
                           ((AFormat == px24RGB || AFormat == pxCMYK || AFormat == pxRGB48) && !Planar);
  if (!Planar && !Interleaved) return;

  // 1 is decimal text, 2 hexadecimal. Text has its channel values pixel by pixel, whatever
  // BMPRAW_Planes says, and row alignment plays no part.
  if (Params.BMPRAW_DataFormat == 1 || Params.BMPRAW_DataFormat == 2) {
    const bool AHex = Params.BMPRAW_DataFormat == 2;
    bool More = true;
    for (int AY = 0; AY < AH && More && !Progress.Aborting(); ++AY) {
      uint8_t* ALine = Bitmap.Scanline(AY);
      for (int AX = 0; AX < AW && More; ++AX) {
        if (AFormat == px1g) {
          // One value a pixel: any value but 0 is white.
          double AV = 0;
          More = ReadNumber(AIn, AHex, AV);
          if (More) SetBit(ALine, AX, AV != 0);
          continue;
        }
        uint8_t* APixel = ALine + static_cast<size_t>(AX) * AChannels * SampleBytes(AKind);
        for (int AC = 0; AC < AChannels && More; ++AC) {
          double AV = 0;
          More = ReadNumber(AIn, AHex, AV);
          if (More) StoreSample(APixel, AC, AKind, AV);
        }
      }
      Reporter.Report(static_cast<int>(AY * APercentPerRow));
    }
  } else if (Interleaved) {
    const int64_t Stored = AlignedRowLength64(AW, PixelFormatBits[AFormat], Params.BMPRAW_RowAlign);
    // The shorter of the two row lengths is copied. With 36 bytes in the bitmap row and 40 stored,
    // 36 are read and 4 skipped; with 33 stored, 33 are read.
    const int64_t Take = std::min<int64_t>(Bitmap.RowLen(), Stored);
    for (int AY = 0; AY < AH && !Progress.Aborting(); ++AY) {
      if (AIn.Read(Bitmap.Scanline(AY), Take) < Take) break;
      if (Stored > Take) AIn.Seek(Stored - Take, soCurrent);
      Reporter.Report(static_cast<int>(AY * APercentPerRow));
    }
  } else {
    const int ABytes = SampleBytes(AKind);
    // A plane row holds one sample per pixel, so the alignment applies to each channel's row by
    // itself.
    const int64_t PlaneRow = AlignedRowLength64(AW, 8 * ABytes, Params.BMPRAW_RowAlign);
    std::vector<uint8_t> ARow(static_cast<size_t>(PlaneRow));
    ReportPercent(Progress, 0);
    bool More = true;
    for (int AP = 0; AP < AChannels && More && !Progress.Aborting(); ++AP) {
      for (int AY = 0; AY < AH; ++AY) {
        if (AIn.Read(ARow.data(), PlaneRow) < PlaneRow) {
          More = false;
          break;
        }
        // Each sample goes to its channel's place within the pixel: with three byte-sized
        // channels, pixel 4 of plane 1 lands at byte 4 * 3 + 1 = 13.
        uint8_t* ALine = Bitmap.Scanline(AY);
        for (int AX = 0; AX < AW; ++AX)
          std::memcpy(ALine + (static_cast<size_t>(AX) * AChannels + AP) * ABytes,
                      ARow.data() + static_cast<size_t>(AX) * ABytes, static_cast<size_t>(ABytes));
      }
      if (More) ReportPercent(Progress, (AP + 1) * 100 / AChannels);
    }
  }
  // px24RGB holds blue first and pxRGB48 red first: data of the other order
  // is turned round.
  const bool Swap = (AFormat == px24RGB && Params.BMPRAW_ChannelOrder == 0) ||
                    (AFormat == pxRGB48 && Params.BMPRAW_ChannelOrder != 0);
  // Channel order 0 stands for red first, any other value for blue first. CMYK and single-channel
  // data are not touched.
  if (Swap)
    for (int AY = 0; AY < AH; ++AY) {
      uint8_t* ALine = Bitmap.Scanline(AY);
      if (AFormat == px24RGB) {
        for (int AX = 0; AX < AW; ++AX) std::swap(ALine[3 * AX], ALine[3 * AX + 2]);
      } else {
        auto* Px = reinterpret_cast<TRGB48*>(ALine);
        for (int AX = 0; AX < AW; ++AX) std::swap(Px[AX].r, Px[AX].b);
      }
    }
  // The reader may have fetched more than was used, so the stream is set to the position the
  // reader has reached.
  Stream.SetPosition(AIn.Position());
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

// The caller has sized the working bitmap in the data's pixel format; the
// resolution stays as it is.
class TRawBitmapCodec : public TPxImageCodec {
 public:
  TRawBitmapCodec() : TPxImageCodec(ioBMPRAW) {}
  bool FixesDPI() const override { return false; }
  void Read(TPxReadJob& Job) override {
    // Without a header there are no parameters to find, so a parameters-only request leaves the
    // stream alone.
    if (!Job.ParamsOnly) ReadRawBitmapStream(Job.Stream, *Job.Bitmap, Job.Params, Job.Progress);
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewRawBitmapCodec() {
  return std::make_unique<TRawBitmapCodec>();
}

}  // namespace vindral
