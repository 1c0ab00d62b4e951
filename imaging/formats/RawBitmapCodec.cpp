#include "imaging/formats/RawBitmapCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

enum class SampleKind { Byte, Word, Float };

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
  auto digit = [Hex](int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (Hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int c;
  do {
    c = In.ReadByte();
    if (c < 0) return false;
  } while (digit(c) < 0);
  Value = 0;
  for (int n = 0; n < 34 && digit(c) >= 0; ++n) {
    Value = Value * (Hex ? 16 : 10) + digit(c);
    c = In.ReadByte();
    if (c < 0) break;
  }
  return true;
}

void StoreSample(uint8_t* Pixel, int Index, SampleKind Kind, double Value) {
  switch (Kind) {
    case SampleKind::Byte:
      Pixel[Index] = static_cast<uint8_t>(std::min(Value, 255.0));
      break;
    case SampleKind::Word: {
      const auto v = static_cast<uint16_t>(std::min(Value, 65535.0));
      std::memcpy(Pixel + 2 * Index, &v, 2);
      break;
    }
    case SampleKind::Float: {
      const auto v = static_cast<float>(Value);
      std::memcpy(Pixel + 4 * Index, &v, 4);
      break;
    }
  }
}

}  // namespace

void ReadRawBitmapStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  const TPxPixelFormat format = Bitmap.PixelFormat();
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (w <= 0 || h <= 0) return;
  const SampleKind kind = KindOf(format);
  if (Params.BMPRAW_DataFormat == 2 && kind == SampleKind::Float) throw Exception("Format unsupported");
  TPxBufferedReadStream in(Stream, 8192, false);
  in.Seek(std::max(Params.BMPRAW_HeaderSize, 0), soCurrent);
  const double percentPerRow = 100.0 / h;
  TPercentReporter reporter(Progress);
  const int channels = PixelFormatChannels[format];
  const bool planar = Params.BMPRAW_Planes == 1 && (format == px24RGB || format == pxCMYK || format == pxRGB48);
  const bool interleaved = format == px1g || format == px8p || format == px8g || format == px16g || format == px32f ||
                           ((format == px24RGB || format == pxCMYK || format == pxRGB48) && !planar);
  if (!planar && !interleaved) return;

  if (Params.BMPRAW_DataFormat == 1 || Params.BMPRAW_DataFormat == 2) {
    const bool hex = Params.BMPRAW_DataFormat == 2;
    bool more = true;
    for (int y = 0; y < h && more && !Progress.Aborting(); ++y) {
      uint8_t* line = Bitmap.Scanline(y);
      for (int x = 0; x < w && more; ++x) {
        if (format == px1g) {
          // One value a pixel: any value but 0 is white.
          double v = 0;
          more = ReadNumber(in, hex, v);
          if (more) SetBit(line, x, v != 0);
          continue;
        }
        uint8_t* pixel = line + static_cast<size_t>(x) * channels * SampleBytes(kind);
        for (int c = 0; c < channels && more; ++c) {
          double v = 0;
          more = ReadNumber(in, hex, v);
          if (more) StoreSample(pixel, c, kind, v);
        }
      }
      reporter.Report(static_cast<int>(y * percentPerRow));
    }
  } else if (interleaved) {
    const int64_t stored = AlignedRowLength64(w, PixelFormatBits[format], Params.BMPRAW_RowAlign);
    const int64_t take = std::min<int64_t>(Bitmap.RowLen(), stored);
    for (int y = 0; y < h && !Progress.Aborting(); ++y) {
      if (in.Read(Bitmap.Scanline(y), take) < take) break;
      if (stored > take) in.Seek(stored - take, soCurrent);
      reporter.Report(static_cast<int>(y * percentPerRow));
    }
  } else {
    const int bytes = SampleBytes(kind);
    const int64_t planeRow = AlignedRowLength64(w, 8 * bytes, Params.BMPRAW_RowAlign);
    std::vector<uint8_t> row(static_cast<size_t>(planeRow));
    ReportPercent(Progress, 0);
    bool more = true;
    for (int p = 0; p < channels && more && !Progress.Aborting(); ++p) {
      for (int y = 0; y < h; ++y) {
        if (in.Read(row.data(), planeRow) < planeRow) {
          more = false;
          break;
        }
        uint8_t* line = Bitmap.Scanline(y);
        for (int x = 0; x < w; ++x)
          std::memcpy(line + (static_cast<size_t>(x) * channels + p) * bytes,
                      row.data() + static_cast<size_t>(x) * bytes, static_cast<size_t>(bytes));
      }
      if (more) ReportPercent(Progress, (p + 1) * 100 / channels);
    }
  }
  // px24RGB holds blue first and pxRGB48 red first: data of the other order
  // is turned round.
  const bool swap =
      (format == px24RGB && Params.BMPRAW_ChannelOrder == 0) || (format == pxRGB48 && Params.BMPRAW_ChannelOrder != 0);
  if (swap)
    for (int y = 0; y < h; ++y) {
      uint8_t* line = Bitmap.Scanline(y);
      if (format == px24RGB) {
        for (int x = 0; x < w; ++x) std::swap(line[3 * x], line[3 * x + 2]);
      } else {
        auto* px = reinterpret_cast<TRGB48*>(line);
        for (int x = 0; x < w; ++x) std::swap(px[x].r, px[x].b);
      }
    }
  Stream.SetPosition(in.Position());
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
    if (!Job.ParamsOnly) ReadRawBitmapStream(Job.Stream, *Job.Bitmap, Job.Params, Job.Progress);
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewRawBitmapCodec() {
  return std::make_unique<TRawBitmapCodec>();
}

}  // namespace vindral
