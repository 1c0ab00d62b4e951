#include "imaging/formats/WBMPCodec.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

// Seven value bits a byte, most significant group first; a set high bit
// means another byte follows. At most 4 bytes; -1 at the end of the data.
int64_t ReadMultiByte(TPxBufferedReadStream& In) {
  int64_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int b = In.ReadByte();
    if (b < 0) return -1;
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) return value;
  }
  return value;
}

void PutMultiByte(std::vector<uint8_t>& Out, uint32_t Value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(Value & 0x7F);
    Value >>= 7;
  } while (Value != 0);
  while (n > 1) Out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  Out.push_back(groups[0]);
}

}  // namespace

void ReadWBMPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                    const TProgressRec& Progress) {
  TPxBufferedReadStream in(Stream, 65536, false);
  const int64_t type = ReadMultiByte(in);
  const int64_t fixed = ReadMultiByte(in);
  const int64_t width = ReadMultiByte(in);
  const int64_t height = ReadMultiByte(in);
  if (type != 0 || fixed != 0 || width <= 0 || height <= 0) {
    Progress.SetAborting();
    Stream.SetPosition(in.Position());
    return;
  }
  Params.BitsPerSample = 1;
  Params.SamplesPerPixel = 1;
  Params.Width = Params.OriginalWidth = static_cast<int>(width);
  Params.Height = Params.OriginalHeight = static_cast<int>(height);
  Params.SetDpiX(DefaultDPIX);
  Params.SetDpiY(DefaultDPIY);
  Params.FreeColorMap();
  if (ParamsOnly) {
    Stream.SetPosition(in.Position());
    return;
  }
  if (!PixelMemoryFitsData(width, height, 1, BytesLeft(in), 1) ||
      !Bitmap.Allocate(static_cast<int>(width), static_cast<int>(height), px1g)) {
    Progress.SetAborting();
    Stream.SetPosition(in.Position());
    return;
  }
  const int64_t rowBytes = (width - 1) / 8 + 1;
  const double percentPerRow = 100.0 / height;
  for (int y = 0; y < height && !Progress.Aborting(); ++y) {
    // WBMP and px1g both use 1 for white.
    if (in.Read(Bitmap.Scanline(y), rowBytes) < rowBytes) break;
    ReportPercent(Progress, static_cast<int>(y * percentPerRow));
  }
  Stream.SetPosition(in.Position());
}

void WriteWBMPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  (void)Params;
  std::unique_ptr<TPxBitmap> copy;
  TPxBitmap* source = &Bitmap;
  if (Bitmap.PixelFormat() != px1g) {
    copy = std::make_unique<TPxBitmap>();
    copy->Assign(Bitmap);
    copy->SetPixelFormat(px1g);
    source = copy.get();
  }
  const int w = source->Width(), h = source->Height();
  std::vector<uint8_t> header = {0, 0};
  PutMultiByte(header, static_cast<uint32_t>(w));
  PutMultiByte(header, static_cast<uint32_t>(h));
  TPxBufferedWriteStream out(Stream, 65536);
  CodecWrite(out, Progress, header.data(), static_cast<int64_t>(header.size()));
  const int64_t rowBytes = w > 0 ? (w - 1) / 8 + 1 : 0;
  const double percentPerRow = h > 0 ? 100.0 / h : 0;
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 1);
  for (int y = 0; y < h && !Progress.Aborting(); ++y) {
    std::copy(source->Scanline(y), source->Scanline(y) + rowBytes, row.begin());
    // Bits past the width are 0.
    if (w & 7) row[rowBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (w & 7));
    CodecWrite(out, Progress, row.data(), rowBytes);
    ReportPercent(Progress, static_cast<int>(y * percentPerRow));
  }
  if (!out.Flush()) Progress.SetAborting();
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

class TWBMPCodec : public TPxImageCodec {
 public:
  TWBMPCodec() : TPxImageCodec(ioWBMP) {}
  bool CanWrite() const override { return true; }
  // The reader sets the default resolution itself, and nothing is equalised.
  bool FixesDPI() const override { return false; }
  void Read(TPxReadJob& Job) override {
    ReadWBMPStream(Job.Stream, *Job.Bitmap, Job.Params, Job.ParamsOnly, Job.Progress);
  }
  void Write(TPxWriteJob& Job) override { WriteWBMPStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress); }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewWBMPCodec() {
  return std::make_unique<TWBMPCodec>();
}

}  // namespace vindral
