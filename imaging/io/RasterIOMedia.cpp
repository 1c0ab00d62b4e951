// Frames of AVI videos and other media files, and the image count of a file.

#include <memory>

#include "imaging/io/BuiltInFormats.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/PxIOThread.h"
#include "imaging/io/PxMediaReader.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxStreams.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

// Reads video frames through two separate slots, FAVI and FMedia, each owning one open reader with
// its frame count and delay. An open call must come first: it fills the slot and copies the count
// to FParams, and frame loads then decode through that reader into FWorkingBitmap until a close or
// another open empties the slot. AVI frames run as requests that may move to the I/O thread, while
// media frames are read in the calling thread. RAW loading and image counting instead choose their
// path by looking up the extension in the format registry.
struct TRasterIO::TMediaState {
  std::unique_ptr<TPxMediaReader> Reader;
  int FrameCount = 0;
  int FrameDelay = 0;  // milliseconds
};

// Defined here because TMediaState is complete only in this file; deleting the state also releases
// its reader.
void TRasterIO::TMediaStateFree::operator()(TMediaState* State) const {
  delete State;
}

namespace {

// The working bitmap's parameters after a frame: a 24-bit image at the
// default resolution.
void SetFrameParams(TIOParamsVals& Params, int Width, int Height) {
  Params.BitsPerSample = 8;
  Params.SamplesPerPixel = 3;
  Params.SetDpiX(DefaultDPIX);
  Params.SetDpiY(DefaultDPIY);
  Params.Width = Params.OriginalWidth = Width;
  Params.Height = Params.OriginalHeight = Height;
  // A palette left by an earlier indexed image would not fit the 24-bit frame.
  Params.FreeColorMap();
}

}  // namespace

int TRasterIO::OpenAVIFile(const std::string& FileName) {
  SetAborting(false);
  CloseAVIFile();
  FParams->AVI_FrameCount = 0;
  FParams->FileName = FileName;
  FParams->FileType = 0;
  // The reader stays local until it proves to have frames, so a failed open leaves FAVI empty.
  std::unique_ptr<TPxMediaReader> AReader = TPxMediaReader::OpenFile(FileName);
  if (!AReader || AReader->FrameCount() <= 0) {
    SetAborting(true);
    return 0;
  }
  FAVI.reset(new TMediaState);
  FAVI->FrameCount = AReader->FrameCount();
  // The fraction is dropped: 30 frames a second give 33 ms. A rate of 0 or less gives 0 instead of
  // a division by zero.
  FAVI->FrameDelay = AReader->FrameRate() > 0 ? static_cast<int>(1000 / AReader->FrameRate()) : 0;
  FAVI->Reader = std::move(AReader);
  FParams->AVI_FrameCount = FAVI->FrameCount;
  FParams->AVI_FrameDelayTime = FAVI->FrameDelay;
  return FAVI->FrameCount;
}

void TRasterIO::LoadAVIFrame(int FrameIndex) {
  if (HandsOver()) {
    StartIOThread(TPxIOThread::rkFrame, [this, FrameIndex] { LoadAVIFrame(FrameIndex); });
    return;
  }
  RunRequest([&] {
    BeginRequest(false);
    // FAVI is tested first because the range check reads its frame count; valid indexes run from 0
    // to FrameCount - 1.
    if (!FAVI || FrameIndex < 0 || FrameIndex >= FAVI->FrameCount || !FWorkingBitmap) return;
    if (!FAVI->Reader->ReadFrame(FrameIndex, *FWorkingBitmap)) {
      SetAborting(true);
      RecordError(kMsgCannotLoad);
      return;
    }
    FParams->AVI_FrameCount = FAVI->FrameCount;
    FParams->AVI_FrameDelayTime = FAVI->FrameDelay;
    SetFrameParams(*FParams, FWorkingBitmap->Width(), FWorkingBitmap->Height());
    Update();
  });
}

void TRasterIO::CloseAVIFile() {
  FAVI.reset();
}

int TRasterIO::OpenMediaFile(const std::string& FileName) {
  CloseMediaFile();
  // Set ahead of the checks so that the early return leaves it set; it is cleared once the reader
  // is accepted.
  SetAborting(true);
  std::unique_ptr<TPxMediaReader> AReader = TPxMediaReader::OpenFile(FileName);
  // A file without a playing time or without frames plays nothing; the
  // count is never a division that can come out 0.
  if (!AReader || AReader->Duration() <= 0 || AReader->FrameCount() <= 0) return 0;
  FMedia.reset(new TMediaState);
  FMedia->FrameCount = AReader->FrameCount();
  // Rounds to the nearest millisecond: a Duration() of 10,000,000 over 15 frames is 66.67, stored
  // as 67.
  FMedia->FrameDelay =
      static_cast<int>(static_cast<double>(AReader->Duration()) / 10'000'000.0 / FMedia->FrameCount * 1000 + 0.5);
  FMedia->Reader = std::move(AReader);
  SetAborting(false);
  FParams->MEDIAFILE_FrameCount = FMedia->FrameCount;
  FParams->FileType = 0;
  FParams->FileName = FileName;
  // AReader is empty after the move, so the size is read through FMedia.
  FParams->Width = FParams->OriginalWidth = FMedia->Reader->Width();
  FParams->Height = FParams->OriginalHeight = FMedia->Reader->Height();
  return FMedia->FrameCount;
}

void TRasterIO::LoadMediaFileFrame(int Index) {
  if (!FMedia || !FWorkingBitmap) return;
  FParams->SetImageIndex(Index);
  if (!FMedia->Reader->ReadFrame(Index, *FWorkingBitmap)) {
    SetAborting(true);
    return;
  }
  FParams->MEDIAFILE_FrameDelayTime = FMedia->FrameDelay;
  Update();
}

void TRasterIO::CloseMediaFile() {
  FMedia.reset();
}

bool TRasterIO::IsMediaFileOpen() const {
  return FMedia != nullptr;
}

void TRasterIO::LoadFromStreamRAW(TStream& Stream) {
  // The registry decides who reads "RAW": the built-in codec, or whichever other entry holds the
  // extension.
  const int AId = GetFileTypeOfExt("RAW");
  if (AId == ioRAW)
    LoadFromStreamWithCodec(ioRAW, Stream);
  else
    LoadFromStreamFormat(Stream, AId);
}

void TRasterIO::LoadFromFileRAW(const std::string& FileName) {
  if (GetFileTypeOfExt("RAW") == ioRAW) {
    LoadFromFileWithCodec(ioRAW, FileName);
    return;
  }
  // The hand-over comes before the file is opened, since AFile lives only in this call and a
  // background read would outlast it.
  if (HandsOver()) {
    StartIOThread(TPxIOThread::rkFile, [this, FileName] { LoadFromFileRAW(FileName); });
    return;
  }
  TPxWideFileStream AFile(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStreamRAW(AFile);
  // Set last, because the stream load clears FileName.
  FParams->FileName = FileName;
}

int TRasterIO::GetFileTypeOfExt(const std::string& Ext) {
  const TPxFileFormatInfo* AInfo = GetFileFormatInfoByExt(PxLowerCase(Ext));
  return AInfo ? AInfo->FileType : 0;
}

int TRasterIO::GetImageCountOfFile(const std::string& FileName) {
  const int AId = GetFileTypeOfExt(ExtractFileExtLower(FileName, true));
  if (AId != ioUnknown && !FormatHas(AId, ftMediaCounts)) {
    // Formats without a counting codec report 1 without the file being opened, so even a missing
    // file counts as 1.
    if (!FormatHas(AId, ftCodecCounts)) return 1;
    try {
      TPxWideFileStream AFile(FileName, fmOpenRead | fmShareDenyWrite);
      return BuiltInCodecImageCount(AId, AFile);
    } catch (const std::exception&) {
      return 0;
    }
  }
  // Anything else is tried as a video, with a component of its own.
  TRasterIO AProbe;
  const int ACount = AProbe.OpenMediaFile(FileName);
  AProbe.CloseMediaFile();
  return ACount;
}

}  // namespace vindral
