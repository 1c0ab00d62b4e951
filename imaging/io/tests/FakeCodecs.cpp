#include "FakeCodecs.h"

#include <cstring>
#include <vector>

namespace vindral::testing {

namespace {
const char kMagic[7] = {'F', 'A', 'K', 'E', 'I', 'M', 'G'};
}

std::string FakeImageBytes(int Width, int Height) {
  std::string b(kMagic, 7);
  b += static_cast<char>(Width);
  b += static_cast<char>(Height);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      b += static_cast<char>(x + y);  // blue
      b += static_cast<char>(y);      // green
      b += static_cast<char>(x);      // red
    }
  return b;
}

bool TFakeCodec::Detect(TStream& Stream) {
  const int64_t at = Stream.Position();
  char head[7] = {};
  const bool found = Stream.Read(head, 7) == 7 && std::memcmp(head, kMagic, 7) == 0;
  Stream.Seek(at, soBeginning);
  return found;
}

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
  uint8_t head[9];
  if (Job.Stream.Read(head, 9) != 9 || std::memcmp(head, kMagic, 7) != 0) {
    Job.Progress.SetAborting();
    return;
  }
  const int w = head[7], h = head[8];
  Job.Params.Width = Job.Params.OriginalWidth = w;
  Job.Params.Height = Job.Params.OriginalHeight = h;
  if (FileDpiX) Job.Params.SetDpiX(FileDpiX);
  if (FileDpiY) Job.Params.SetDpiY(FileDpiY);
  Job.ImageCount = 1;
  if (!Behave(Job.Progress) || Job.ParamsOnly || !Job.Bitmap) return;
  if (!Job.Bitmap->Allocate(w, h, px24RGB)) {
    Job.Progress.SetAborting();
    return;
  }
  Job.Progress.PercentPerRow = h ? 100.0 / h : 0;
  for (int y = 0; y < h; ++y) {
    if (Job.Stream.Read(Job.Bitmap->GetScanline(y), 3 * w) != 3 * w) {
      Job.Progress.SetAborting();
      return;
    }
    Job.Progress.Report(y + 1);
    if (Job.Progress.Aborting()) return;
  }
  if (ReturnAlpha) {
    Job.AlphaMask = std::make_unique<TPxMask>();
    Job.AlphaMask->AllocateBits(w, h, 8);
    Job.AlphaMask->Fill(77);
  }
}

void TFakeCodec::Write(TPxWriteJob& Job) {
  ++Writes;
  SawMask = Job.AlphaMask != nullptr;
  TPxBitmap& b = Job.Bitmap;
  std::string header(kMagic, 7);
  header += static_cast<char>(b.Width());
  header += static_cast<char>(b.Height());
  Job.Stream.Write(header.data(), static_cast<int64_t>(header.size()));
  if (!Behave(Job.Progress)) return;
  for (int y = 0; y < b.Height(); ++y) {
    std::vector<uint8_t> row(static_cast<size_t>(3 * b.Width()));
    for (int x = 0; x < b.Width(); ++x) {
      TRGB c = b.GetPixelAsRGB(x, y);
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
    if (Job.Stream.Write(row.data(), static_cast<int64_t>(row.size())) != static_cast<int64_t>(row.size())) {
      Job.Progress.SetAborting();
      return;
    }
  }
}

}  // namespace vindral::testing
