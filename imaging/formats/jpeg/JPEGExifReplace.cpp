/*
 * Copies a JPEG from one buffered stream to another while walking its markers, and swaps the EXIF
 * segment on the way. Segments are passed over by their length field, while bytes outside them,
 * such as the compressed image data, are copied singly or as two-byte markers. The new segment is
 * written at most once, after the first APP0 or APP1 has been handled.
 */
#include "imaging/formats/jpeg/JPEGExifReplace.h"

#include <cstring>

#include "imaging/formats/EXIF.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"

namespace vindral {
namespace {

constexpr int kCopyBufferSize = 8192;

// Returns false when the input ends before Count bytes; what was read until then has already been
// written.
bool CopyBytes(TPxBufferedReadStream& In, TPxBufferedWriteStream& Out, int64_t Count) {
  uint8_t ABuffer[kCopyBufferSize];
  while (Count > 0) {
    int64_t AChunk = Count < kCopyBufferSize ? Count : kCopyBufferSize;
    int64_t Got = In.Read(ABuffer, AChunk);
    if (Got <= 0) return false;
    Out.Write(ABuffer, Got);
    Count -= Got;
  }
  return true;
}

void WriteByte(TPxBufferedWriteStream& Out, int B) {
  uint8_t AB = static_cast<uint8_t>(B);
  Out.Write(&AB, 1);
}

}  // namespace

bool ReplaceJPEGEXIFBlock(TStream& Input, TStream& Output, const std::vector<uint8_t>& ExifBlock,
                          TProgressRec& Progress) {
  TPxBufferedReadStream AIn(Input, kCopyBufferSize, true);
  TPxBufferedWriteStream AOut(Output, kCopyBufferSize);
  const int64_t Total = AIn.Size();
  Progress.PercentPerRow = Total > 0 ? 100.0 / static_cast<double>(Total) : 0;
  // The length field has 16 bits and counts itself, so a block may hold at most 65533 bytes. A
  // block that is larger, or has nothing after its 6-byte header, counts as none, and the old EXIF
  // stays.
  const bool AReplace = ExifBlock.size() > 6 && ExifBlock.size() + 2 <= 0xFFFF;
  bool Inserted = false, AValid = true;
  int ALastPercent = 0;

  auto InsertExif = [&] {
    if (Inserted) return;
    // Set even when there is nothing to write, because the result reports that a place was found.
    Inserted = true;
    if (!AReplace) return;
    size_t ALength = ExifBlock.size() + 2;
    WriteByte(AOut, 0xFF);
    WriteByte(AOut, 0xE1);
    // Big-endian: a block of 300 bytes has length 302, written as 0x01 0x2E.
    WriteByte(AOut, static_cast<int>(ALength >> 8));
    WriteByte(AOut, static_cast<int>(ALength & 0xFF));
    AOut.Write(ExifBlock.data(), static_cast<int64_t>(ExifBlock.size()));
  };

  for (;;) {
    int AC = AIn.ReadByte();
    if (AC < 0) break;
    if (AC != 0xFF) {
      WriteByte(AOut, AC);
      continue;
    }
    int ACode = AIn.ReadByte();
    if (ACode < 0) {
      WriteByte(AOut, 0xFF);
      break;
    }
    // These codes carry no length field: 0x00 marks a stuffed 0xFF in the image data, 0xD0 to 0xD7
    // are restart markers and 0xD8 starts the image.
    if (ACode <= 0x01 || (ACode >= 0xD0 && ACode <= 0xD8)) {
      WriteByte(AOut, 0xFF);
      WriteByte(AOut, ACode);
    } else if (ACode <= 0xBF || ACode == 0xFF) {
      AValid = false;
      break;
    } else if (ACode == 0xD9) {
      WriteByte(AOut, 0xFF);
      WriteByte(AOut, ACode);
      // Whatever follows the image is copied as it is.
      uint8_t ABuffer[kCopyBufferSize];
      int64_t Got;
      while ((Got = AIn.Read(ABuffer, kCopyBufferSize)) > 0) AOut.Write(ABuffer, Got);
      break;
    } else {
      int Hi = AIn.ReadByte(), Lo = AIn.ReadByte();
      if (Hi < 0 || Lo < 0) {
        WriteByte(AOut, 0xFF);
        WriteByte(AOut, ACode);
        if (Hi >= 0) WriteByte(AOut, Hi);
        break;
      }
      int ALength = (Hi << 8) | Lo;
      // A length below 2 is malformed; its two bytes are copied and the scan goes on right behind
      // them.
      int64_t ADataLength = ALength >= 2 ? ALength - 2 : 0;
      // At least 5 data bytes are required so that reading Head cannot run into the next segment.
      if (ACode == 0xE1 && AReplace && ADataLength >= 5) {
        // Only an EXIF APP1 is dropped; XMP and others stay.
        uint8_t Head[5];
        int64_t Got = AIn.Read(Head, 5);
        if (Got == 5 && std::memcmp(Head, "Exif", 5) == 0) {
          AIn.Seek(ADataLength - 5, soCurrent);
        } else {
          // Not EXIF: the header and the bytes already taken into Head must be written before the
          // rest.
          WriteByte(AOut, 0xFF);
          WriteByte(AOut, ACode);
          WriteByte(AOut, Hi);
          WriteByte(AOut, Lo);
          if (Got > 0) AOut.Write(Head, Got);
          if (Got == 5) CopyBytes(AIn, AOut, ADataLength - 5);
        }
      } else {
        WriteByte(AOut, 0xFF);
        WriteByte(AOut, ACode);
        WriteByte(AOut, Hi);
        WriteByte(AOut, Lo);
        // Copying by length keeps markers inside a segment, such as those of an embedded
        // thumbnail, from being taken for the file's own.
        CopyBytes(AIn, AOut, ADataLength);
      }
      if (ACode == 0xE0 || ACode == 0xE1) InsertExif();
    }
    if (Progress.Callback) {
      int APercent = static_cast<int>(AIn.Position() * Progress.PercentPerRow);
      if (APercent != ALastPercent) {
        ALastPercent = APercent;
        Progress.Callback(Progress.Sender, APercent);
      }
    }
  }
  // Buffered output may fail only here, so the flush counts towards the result.
  bool Flushed = AOut.Flush();
  return AValid && Inserted && Flushed;
}

bool ReplaceJPEGEXIF(TStream& Input, TStream& Output, TIOParamsVals& Params, TProgressRec& Progress) {
  std::vector<uint8_t> ABlock;
  if (Params.EXIF_HasEXIF) ABlock = SaveEXIFToBuffer(Params, true);
  return ReplaceJPEGEXIFBlock(Input, Output, ABlock, Progress);
}

}  // namespace vindral
