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
  bool aborting = false;
  TProgressRec progress;
  progress.AbortFlag = &aborting;
  int pages = 0;
  TTIFFPage page;
  std::unique_ptr<TPxMask> mask;
  Options.NativePixelFormat = Native;
  Stream.SetPosition(0);
  Options.Mode = {.ParamsOnly = true, .RelativeOffsets = true};
  TIFFReadPage(nullptr, Stream, pages, Options, page, progress, mask);
  // Fuzzing is about the decoders, not about allocating giant bitmaps.
  if (aborting || page.Width * page.Height > 4000000 || page.Width > 40000 || page.Height > 40000) return;
  TPxBitmap bitmap;
  Stream.SetPosition(0);
  Options.Mode.ParamsOnly = false;
  TIFFReadPage(&bitmap, Stream, pages, Options, page, progress, mask);
  if (aborting || bitmap.IsEmpty() || Native) return;
  TMemoryStream out;
  TTIFFWriteRequest request;
  request.Compression = twcLZW;
  TIFFWritePage(out, false, &bitmap, request, progress);
}

// The page's tags into a parameter record: EXIF, GPS, maker note, IPTC,
// annotations and ICC profile, then the metadata written back.
void ReadParams(TStream& Stream, int Index) {
  bool aborting = false;
  TProgressRec progress;
  progress.AbortFlag = &aborting;
  TIOParamsVals params;
  params.SetImageIndex(Index);
  std::unique_ptr<TPxMask> mask;
  int pages = 0;
  Stream.SetPosition(0);
  ReadTIFFStream(nullptr, Stream, pages, &params, progress, mask,
                 {.ParamsOnly = true, .RelativeOffsets = true, .NoAlpha = true});
  if (aborting) return;
  TMemoryStream out;
  WriteTIFFStream(out, false, nullptr, params, progress);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPxMemStream stream(Data, static_cast<int64_t>(Size));
  DetectTIFF(stream);
  DetectTIFFCameraRaw(stream);
  DetectHDPhoto(stream);
  int pages = CountTIFFPages(stream);
  for (int i = 0; i < pages && i < 3; ++i) {
    TTIFFReadOptions options;
    options.ImageIndex = i;
    ReadParams(stream, i);
    ReadPage(stream, options, false);
    ReadPage(stream, options, true);
    if (i == 0) {
      options.GetTile = 1;
      ReadPage(stream, options, false);
      options.GetTile = -1;
      options.SubIndex = 0;
      ReadPage(stream, options, false);
    }
  }
  return 0;
}
