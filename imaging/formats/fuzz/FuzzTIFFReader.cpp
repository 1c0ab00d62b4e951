// Fuzz target of the TIFF reader: the probes, the page count, every page's
// tags and (for pages of sane size) their pixels in both pixel-format modes,
// one tile, the first sub-image, and the page written back.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/formats/tiff/TIFFFormat.h"
#include "imaging/formats/tiff/TIFFReader.h"
#include "imaging/formats/tiff/TIFFWriter.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"

using namespace vindral;

namespace {

void ReadPage(TStream& Stream, TTIFFReadOptions Options, bool Native) {
  bool AAborting = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborting;
  int APages = 0;
  TTIFFPage APage;
  std::unique_ptr<TPxMask> AMask;
  Options.NativePixelFormat = Native;
  Stream.SetPosition(0);
  Options.Mode = {.ParamsOnly = true, .RelativeOffsets = true};
  TIFFReadPage(nullptr, Stream, APages, Options, APage, AProgress, AMask);
  // Fuzzing is about the decoders, not about allocating giant bitmaps.
  if (AAborting || APage.Width * APage.Height > 4000000 || APage.Width > 40000 || APage.Height > 40000) return;
  TPxBitmap ABitmap;
  Stream.SetPosition(0);
  Options.Mode.ParamsOnly = false;
  TIFFReadPage(&ABitmap, Stream, APages, Options, APage, AProgress, AMask);
  if (AAborting || ABitmap.IsEmpty() || Native) return;
  TMemoryStream AOut;
  TTIFFWriteRequest ARequest;
  ARequest.Compression = twcLZW;
  TIFFWritePage(AOut, false, &ABitmap, ARequest, AProgress);
}

// The page's tags into a parameter record: EXIF, GPS, maker note, IPTC,
// annotations and ICC profile, then the metadata written back.
void ReadParams(TStream& Stream, int Index) {
  bool AAborting = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborting;
  TIOParamsVals AParams;
  AParams.SetImageIndex(Index);
  std::unique_ptr<TPxMask> AMask;
  int APages = 0;
  Stream.SetPosition(0);
  ReadTIFFStream(nullptr, Stream, APages, &AParams, AProgress, AMask,
                 {.ParamsOnly = true, .RelativeOffsets = true, .NoAlpha = true});
  if (AAborting) return;
  TMemoryStream AOut;
  WriteTIFFStream(AOut, false, nullptr, AParams, AProgress);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPxMemStream AStream(Data, static_cast<int64_t>(Size));
  DetectTIFF(AStream);
  DetectTIFFCameraRaw(AStream);
  DetectHDPhoto(AStream);
  int APages = CountTIFFPages(AStream);
  for (int AI = 0; AI < APages && AI < 3; ++AI) {
    TTIFFReadOptions AOptions;
    AOptions.ImageIndex = AI;
    ReadParams(AStream, AI);
    ReadPage(AStream, AOptions, false);
    ReadPage(AStream, AOptions, true);
    if (AI == 0) {
      AOptions.GetTile = 1;
      ReadPage(AStream, AOptions, false);
      AOptions.GetTile = -1;
      AOptions.SubIndex = 0;
      ReadPage(AStream, AOptions, false);
    }
  }
  return 0;
}
