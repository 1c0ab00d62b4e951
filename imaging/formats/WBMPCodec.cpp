/*
 * Reads and writes bilevel images whose header is four variable-length integers, followed by
 * packed rows. Both directions share the 7-bit integer coding at the top. The reader checks the
 * header, fills Params and allocates the bitmap only after the size has passed its checks; the
 * writer works from the bitmap itself or from a px1g copy. Neither function returns a result, so
 * failures are reported through the abort flag of Progress.
 */
#include "imaging/formats/WBMPCodec.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

// Seven value bits a byte, most significant group first; a set high bit
// means another byte follows. At most 4 bytes; -1 at the end of the data.
int64_t ReadMultiByte(TPxBufferedReadStream& In) {
  // The bytes 0x81 0x00 give 1 << 7 | 0 = 128. Four groups hold at most 28 bits, so the casts to
  // int in the reader lose nothing.
  int64_t AValue = 0;
  for (int AI = 0; AI < 4; ++AI) {
    const int AB = In.ReadByte();
    if (AB < 0) return -1;
    AValue = AValue << 7 | (AB & 0x7F);
    if (!(AB & 0x80)) return AValue;
  }
  return AValue;
}

// Splits off the low groups first and emits them in reverse: 300 is 2 * 128 + 44 and becomes 0x82
// 0x2C. The do loop makes 0 one byte instead of none.
void PutMultiByte(std::vector<uint8_t>& Out, uint32_t Value) {
  uint8_t Groups[5];
  int AN = 0;
  do {
    Groups[AN++] = static_cast<uint8_t>(Value & 0x7F);
    Value >>= 7;
  } while (Value != 0);
  while (AN > 1) Out.push_back(static_cast<uint8_t>(Groups[--AN] | 0x80));
  Out.push_back(Groups[0]);
}

}  // namespace

void ReadWBMPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                    const TProgressRec& Progress) {
  // The buffer may read ahead of what is consumed, so each exit sets Stream back to the logical
  // position of AIn.
  TPxBufferedReadStream AIn(Stream, 65536, false);
  const int64_t AType = ReadMultiByte(AIn);
  const int64_t Fixed = ReadMultiByte(AIn);
  const int64_t AWidth = ReadMultiByte(AIn);
  const int64_t AHeight = ReadMultiByte(AIn);
  // A header cut short gives -1, which also fails these tests.
  if (AType != 0 || Fixed != 0 || AWidth <= 0 || AHeight <= 0) {
    Progress.SetAborting();
    Stream.SetPosition(AIn.Position());
    return;
  }
  Params.BitsPerSample = 1;
  Params.SamplesPerPixel = 1;
  Params.Width = Params.OriginalWidth = static_cast<int>(AWidth);
  Params.Height = Params.OriginalHeight = static_cast<int>(AHeight);
  Params.SetDpiX(DefaultDPIX);
  Params.SetDpiY(DefaultDPIY);
  Params.FreeColorMap();
  if (ParamsOnly) {
    Stream.SetPosition(AIn.Position());
    return;
  }
  // The checks come before Allocate, so a refused size never reserves memory.
  if (!PixelCountAllowed(Progress, AWidth, AHeight) || !PixelMemoryFitsData(AWidth, AHeight, 1, BytesLeft(AIn), 1) ||
      !Bitmap.Allocate(static_cast<int>(AWidth), static_cast<int>(AHeight), px1g)) {
    Progress.SetAborting();
    Stream.SetPosition(AIn.Position());
    return;
  }
  const int64_t ARowBytes = (AWidth - 1) / 8 + 1;
  const double APercentPerRow = 100.0 / AHeight;
  // A short row ends the loop without the abort flag, and the rows before it stay in the bitmap.
  for (int AY = 0; AY < AHeight && !Progress.Aborting(); ++AY) {
    // WBMP and px1g both use 1 for white.
    if (AIn.Read(Bitmap.Scanline(AY), ARowBytes) < ARowBytes) break;
    ReportPercent(Progress, static_cast<int>(AY * APercentPerRow));
  }
  Stream.SetPosition(AIn.Position());
}

void WriteWBMPStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  (void)Params;
  // Owns the converted copy until the function ends; ASource points at it or at the caller's
  // bitmap.
  std::unique_ptr<TPxBitmap> ACopy;
  TPxBitmap* ASource = &Bitmap;
  if (Bitmap.PixelFormat() != px1g) {
    ACopy = std::make_unique<TPxBitmap>();
    ACopy->Assign(Bitmap);
    ACopy->SetPixelFormat(px1g);
    ASource = ACopy.get();
  }
  const int AW = ASource->Width(), AH = ASource->Height();
  std::vector<uint8_t> AHeader = {0, 0};
  PutMultiByte(AHeader, static_cast<uint32_t>(AW));
  PutMultiByte(AHeader, static_cast<uint32_t>(AH));
  TPxBufferedWriteStream AOut(Stream, 65536);
  CodecWrite(AOut, Progress, AHeader.data(), static_cast<int64_t>(AHeader.size()));
  const int64_t ARowBytes = AW > 0 ? (AW - 1) / 8 + 1 : 0;
  const double APercentPerRow = AH > 0 ? 100.0 / AH : 0;
  // The spare byte keeps the vector non-empty for a width of 0.
  std::vector<uint8_t> ARow(static_cast<size_t>(ARowBytes) + 1);
  for (int AY = 0; AY < AH && !Progress.Aborting(); ++AY) {
    // The row is copied because the masking below would otherwise change the source. For a width
    // of 10, 0xFF00 >> 2 ends in 0xC0, which keeps the top two bits of the last byte.
    std::copy(ASource->Scanline(AY), ASource->Scanline(AY) + ARowBytes, ARow.begin());
    // Bits past the width are 0.
    if (AW & 7) ARow[ARowBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (AW & 7));
    CodecWrite(AOut, Progress, ARow.data(), ARowBytes);
    ReportPercent(Progress, static_cast<int>(AY * APercentPerRow));
  }
  // The last buffered bytes may reach Stream only here, so a failure must still be reported.
  if (!AOut.Flush()) Progress.SetAborting();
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
