#include "imaging/formats/DCXCodec.h"

#include <algorithm>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/PCXCodec.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsVals.h"

namespace vindral {

namespace {

constexpr uint32_t kDCXMagic = 0x3ADE68B1;
constexpr int kMaxPages = 1024;

// The page offsets of the table behind the magic at the stream's position
// (which the caller has checked with DetectDCX).
std::vector<uint32_t> ReadPageTable(TStream& Stream) {
  std::vector<uint32_t> AOffsets;
  uint8_t AB[4];
  if (!ReadExact(Stream, AB, 4)) return AOffsets;
  for (int AI = 0; AI < kMaxPages; ++AI) {
    if (!ReadExact(Stream, AB, 4)) break;
    const uint32_t AOffset = GetLE32(AB);
    if (AOffset == 0) break;
    AOffsets.push_back(AOffset);
  }
  return AOffsets;
}

// A page runs to the nearest larger offset of another page, or to the end.
std::vector<int64_t> PageSizes(const std::vector<uint32_t>& Offsets, int64_t StreamSize) {
  std::vector<uint32_t> ASorted = Offsets;
  std::sort(ASorted.begin(), ASorted.end());
  std::vector<int64_t> ASizes;
  for (uint32_t AOffset : Offsets) {
    auto ANext = std::upper_bound(ASorted.begin(), ASorted.end(), AOffset);
    ASizes.push_back((ANext == ASorted.end() ? StreamSize : int64_t(*ANext)) - AOffset);
  }
  return ASizes;
}

}  // namespace

void ReadDCXStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   const TProgressRec& Progress) {
  if (!DetectDCX(Stream)) {
    Progress.Refuse(kMsgUnsupportedPicture);
    return;
  }
  const int64_t AStart = Stream.Position();
  const int64_t ASize = Stream.Size() - AStart;
  const std::vector<uint32_t> AOffsets = ReadPageTable(Stream);
  const int ACount = static_cast<int>(AOffsets.size());
  const int AIndex = std::clamp(Params.DCX_ImageIndex, 0, ACount - 1);
  Params.SetImageIndex(AIndex);
  const std::vector<int64_t> ASizes = PageSizes(AOffsets, ASize);
  Stream.Seek(AStart + AOffsets[size_t(AIndex)], soBeginning);
  ReadPCXStream(Stream, Bitmap, Params, ParamsOnly, Progress, ASizes[size_t(AIndex)]);
}

void InsertDCXPage(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  std::vector<uint32_t> AOffsets;
  const int64_t AOldSize = Stream.Size();
  if (AOldSize > 0) {
    Stream.Seek(0, soBeginning);
    if (!DetectDCX(Stream)) {
      Progress.SetAborting();
      return;
    }
    AOffsets = ReadPageTable(Stream);
  }
  const int ACount = static_cast<int>(AOffsets.size());
  const std::vector<int64_t> ASizes = PageSizes(AOffsets, AOldSize);
  // An index beyond the pages appends: a saver that names the page being
  // viewed must not end up with a file without the new page.
  const int AInsertAt = std::clamp(Params.DCX_ImageIndex, 0, ACount);

  TMemoryStream AOut;
  std::vector<uint8_t> ATable(size_t(ACount + 2) * 4 + 4, 0);
  PutLE32(ATable.data(), kDCXMagic);
  // The request's own flag: a cancel from the progress callback stops the
  // page writer as it does any other writer.
  bool AOwnFlag = false;
  TProgressRec APageProgress = Progress;
  if (!Progress.AbortFlag) APageProgress.AbortFlag = &AOwnFlag;
  CodecWrite(AOut, APageProgress, ATable.data(), int64_t(ATable.size()));
  int ASlot = 0;
  std::vector<uint8_t> ACopy;
  for (int AP = 0;; ++AP) {
    if (AP == AInsertAt) {
      PutLE32(ATable.data() + 4 + 4 * ASlot++, uint32_t(AOut.Position()));
      WritePCXStream(AOut, Bitmap, Params, APageProgress);
    }
    if (AP == ACount) break;
    PutLE32(ATable.data() + 4 + 4 * ASlot++, uint32_t(AOut.Position()));
    if (ASizes[size_t(AP)] > 0) {
      ACopy.resize(size_t(ASizes[size_t(AP)]));
      Stream.Seek(AOffsets[size_t(AP)], soBeginning);
      const int64_t AGot = Stream.Read(ACopy.data(), int64_t(ACopy.size()));
      CodecWrite(AOut, APageProgress, ACopy.data(), std::max<int64_t>(AGot, 0));
    }
  }
  // A page that could not be written (or a cancel) leaves the stream as it was.
  if (APageProgress.Aborting()) {
    Progress.SetAborting();
    return;
  }
  AOut.Seek(0, soBeginning);
  AOut.Write(ATable.data(), int64_t(ATable.size()));
  Stream.SetSize(0);
  Stream.Seek(0, soBeginning);
  CodecWrite(Stream, Progress, AOut.Memory(), AOut.Size());
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

class TDCXCodec : public TPxImageCodec {
 public:
  TDCXCodec() : TPxImageCodec(ioDCX) {}
  bool CanWrite() const override { return true; }
  int CountImages(TStream& Stream) override { return CountDCXPages(Stream); }
  void Read(TPxReadJob& Job) override {
    ReadDCXStream(Job.Stream, *Job.Bitmap, Job.Params, Job.ParamsOnly, Job.Progress);
  }
  // A save writes a new one-page file in place of what the target held.
  void BeforeWrite(TPxWriteJob& Job) override {
    Job.Stream.SetSize(0);
    Job.Stream.Seek(0, soBeginning);
  }
  void Write(TPxWriteJob& Job) override { InsertDCXPage(Job.Stream, Job.Bitmap, Job.Params, Job.Progress); }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewDCXCodec() {
  return std::make_unique<TDCXCodec>();
}

}  // namespace vindral
