#include "imaging/formats/jpeg/JPEGExifReplace.h"

#include <cstring>

#include "imaging/formats/EXIF.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"

namespace vindral {
namespace {

constexpr int kCopyBufferSize = 8192;

bool CopyBytes(TPxBufferedReadStream& In, TPxBufferedWriteStream& Out, int64_t Count) {
  uint8_t buffer[kCopyBufferSize];
  while (Count > 0) {
    int64_t chunk = Count < kCopyBufferSize ? Count : kCopyBufferSize;
    int64_t got = In.Read(buffer, chunk);
    if (got <= 0) return false;
    Out.Write(buffer, got);
    Count -= got;
  }
  return true;
}

void WriteByte(TPxBufferedWriteStream& Out, int B) {
  uint8_t b = static_cast<uint8_t>(B);
  Out.Write(&b, 1);
}

}  // namespace

bool ReplaceJPEGEXIFBlock(TStream& Input, TStream& Output, const std::vector<uint8_t>& ExifBlock,
                          TProgressRec& Progress) {
  TPxBufferedReadStream in(Input, kCopyBufferSize, true);
  TPxBufferedWriteStream out(Output, kCopyBufferSize);
  const int64_t total = in.Size();
  Progress.PercentPerRow = total > 0 ? 100.0 / static_cast<double>(total) : 0;
  const bool replace = ExifBlock.size() > 6 && ExifBlock.size() + 2 <= 0xFFFF;
  bool inserted = false, valid = true;
  int lastPercent = 0;

  auto insertExif = [&] {
    if (inserted) return;
    inserted = true;
    if (!replace) return;
    size_t length = ExifBlock.size() + 2;
    WriteByte(out, 0xFF);
    WriteByte(out, 0xE1);
    WriteByte(out, static_cast<int>(length >> 8));
    WriteByte(out, static_cast<int>(length & 0xFF));
    out.Write(ExifBlock.data(), static_cast<int64_t>(ExifBlock.size()));
  };

  for (;;) {
    int c = in.ReadByte();
    if (c < 0) break;
    if (c != 0xFF) {
      WriteByte(out, c);
      continue;
    }
    int code = in.ReadByte();
    if (code < 0) {
      WriteByte(out, 0xFF);
      break;
    }
    if (code <= 0x01 || (code >= 0xD0 && code <= 0xD8)) {
      WriteByte(out, 0xFF);
      WriteByte(out, code);
    } else if (code <= 0xBF || code == 0xFF) {
      valid = false;
      break;
    } else if (code == 0xD9) {
      WriteByte(out, 0xFF);
      WriteByte(out, code);
      // Whatever follows the image is copied as it is.
      uint8_t buffer[kCopyBufferSize];
      int64_t got;
      while ((got = in.Read(buffer, kCopyBufferSize)) > 0) out.Write(buffer, got);
      break;
    } else {
      int hi = in.ReadByte(), lo = in.ReadByte();
      if (hi < 0 || lo < 0) {
        WriteByte(out, 0xFF);
        WriteByte(out, code);
        if (hi >= 0) WriteByte(out, hi);
        break;
      }
      int length = (hi << 8) | lo;
      int64_t dataLength = length >= 2 ? length - 2 : 0;
      if (code == 0xE1 && replace && dataLength >= 5) {
        // Only an EXIF APP1 is dropped; XMP and others stay.
        uint8_t head[5];
        int64_t got = in.Read(head, 5);
        if (got == 5 && std::memcmp(head, "Exif", 5) == 0) {
          in.Seek(dataLength - 5, soCurrent);
        } else {
          WriteByte(out, 0xFF);
          WriteByte(out, code);
          WriteByte(out, hi);
          WriteByte(out, lo);
          if (got > 0) out.Write(head, got);
          if (got == 5) CopyBytes(in, out, dataLength - 5);
        }
      } else {
        WriteByte(out, 0xFF);
        WriteByte(out, code);
        WriteByte(out, hi);
        WriteByte(out, lo);
        CopyBytes(in, out, dataLength);
      }
      if (code == 0xE0 || code == 0xE1) insertExif();
    }
    if (Progress.Callback) {
      int percent = static_cast<int>(in.Position() * Progress.PercentPerRow);
      if (percent != lastPercent) {
        lastPercent = percent;
        Progress.Callback(Progress.Sender, percent);
      }
    }
  }
  bool flushed = out.Flush();
  return valid && inserted && flushed;
}

bool ReplaceJPEGEXIF(TStream& Input, TStream& Output, TIOParamsVals& Params, TProgressRec& Progress) {
  std::vector<uint8_t> block;
  if (Params.EXIF_HasEXIF) block = SaveEXIFToBuffer(Params, true);
  return ReplaceJPEGEXIFBlock(Input, Output, block, Progress);
}

}  // namespace vindral
