/*
 * Implements a codec for a tiny test format: seven magic bytes, one byte each for width and
 * height, then unpadded rows of three-byte pixels. FakeImageBytes builds such a file, and the
 * codec detects, reads and writes it. Read and Write both call Behave between header and pixels,
 * where Mode can make them abort, throw or block.
 */
#include "FakeCodecs.h"

#include <cstring>
#include <vector>

namespace vindral::testing {

namespace {
// There is no terminating zero, so every use has to state the length 7.
const char kMagic[7] = {'F', 'A', 'K', 'E', 'I', 'M', 'G'};
}

// Each dimension must fit in one byte, so 255 is the limit. The pixel at x 2, y 1 is stored as 3,
// 1, 2.
std::string FakeImageBytes(int Width, int Height) {
  std::string AB(kMagic, 7);
  AB += static_cast<char>(Width);
  AB += static_cast<char>(Height);
  for (int AY = 0; AY < Height; ++AY)
    for (int AX = 0; AX < Width; ++AX) {
      AB += static_cast<char>(AX + AY);  // blue
      AB += static_cast<char>(AY);       // green
      AB += static_cast<char>(AX);       // red
    }
  return AB;
}

bool TFakeCodec::Detect(TStream& Stream) {
  const int64_t AAt = Stream.Position();
  char Head[7] = {};
  const bool AFound = Stream.Read(Head, 7) == 7 && std::memcmp(Head, kMagic, 7) == 0;
  // Rewinds on a mismatch too, so the next test starts at the same place.
  Stream.Seek(AAt, soBeginning);
  return AFound;
}

// False tells the caller to stop without touching any pixels.
bool TFakeCodec::Behave(TProgressRec& Progress) {
  switch (Mode.load()) {
    case TFakeMode::Abort:
      Progress.SetAborting();
      return false;
    case TFakeMode::Throw:
      throw EReadError("Fehler im Testcodec");
    case TFakeMode::WaitForRelease:
      Latch.Arrive();
      Latch.Wait();
      return true;
    case TFakeMode::RunUntilAborted:
      Latch.Arrive();
      // Works row after row, reporting each, until the owner cancels the request.
      while (!Progress.Aborting()) {
        Progress.Report(0);
        std::this_thread::yield();
      }
      return false;
    default:
      return true;
  }
}

void TFakeCodec::Read(TPxReadJob& Job) {
  ++Reads;
  uint8_t Head[9];
  if (Job.Stream.Read(Head, 9) != 9 || std::memcmp(Head, kMagic, 7) != 0) {
    Job.Progress.SetAborting();
    return;
  }
  const int AW = Head[7], AH = Head[8];
  Job.Params.Width = Job.Params.OriginalWidth = AW;
  Job.Params.Height = Job.Params.OriginalHeight = AH;
  if (FileDpiX) Job.Params.SetDpiX(FileDpiX);
  if (FileDpiY) Job.Params.SetDpiY(FileDpiY);
  Job.ImageCount = 1;
  // Size, resolution and image count are already set here, so a parameters-only job gets them.
  // Behave runs for such jobs too.
  if (!Behave(Job.Progress) || Job.ParamsOnly || !Job.Bitmap) return;
  if (!Job.Bitmap->Allocate(AW, AH, px24RGB)) {
    Job.Progress.SetAborting();
    return;
  }
  // Four rows give 25 percent each; a height of zero must not be divided by.
  Job.Progress.PercentPerRow = AH ? 100.0 / AH : 0;
  for (int AY = 0; AY < AH; ++AY) {
    if (Job.Stream.Read(Job.Bitmap->GetScanline(AY), 3 * AW) != 3 * AW) {
      Job.Progress.SetAborting();
      return;
    }
    Job.Progress.Report(AY + 1);
    if (Job.Progress.Aborting()) return;
  }
  if (ReturnAlpha) {
    Job.AlphaMask = std::make_unique<TPxMask>();
    Job.AlphaMask->AllocateBits(AW, AH, 8);
    Job.AlphaMask->Fill(77);
  }
}

void TFakeCodec::Write(TPxWriteJob& Job) {
  ++Writes;
  SawMask = Job.AlphaMask != nullptr;
  TPxBitmap& AB = Job.Bitmap;
  std::string AHeader(kMagic, 7);
  AHeader += static_cast<char>(AB.Width());
  AHeader += static_cast<char>(AB.Height());
  Job.Stream.Write(AHeader.data(), static_cast<int64_t>(AHeader.size()));
  // Stopping here leaves the nine header bytes in the stream.
  if (!Behave(Job.Progress)) return;
  for (int AY = 0; AY < AB.Height(); ++AY) {
    std::vector<uint8_t> ARow(static_cast<size_t>(3 * AB.Width()));
    for (int AX = 0; AX < AB.Width(); ++AX) {
      TRGB AC = AB.GetPixelAsRGB(AX, AY);
      ARow[3 * AX] = AC.b;
      ARow[3 * AX + 1] = AC.g;
      ARow[3 * AX + 2] = AC.r;
    }
    if (Job.Stream.Write(ARow.data(), static_cast<int64_t>(ARow.size())) != static_cast<int64_t>(ARow.size())) {
      Job.Progress.SetAborting();
      return;
    }
  }
}

}  // namespace vindral::testing
