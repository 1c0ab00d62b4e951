/*
 * Turns picture files into small 24-bit bitmaps and converts these to and from the JPEG bytes kept
 * in the folder cache. BuildThumbnail loads the file, takes the target size from ThumbnailSize and
 * then resamples. Failures are reported as an unloaded result, an empty string or false.
 * Exceptions from loading and saving are caught here, as one leaving a worker thread would end the
 * program.
 */
#include "app/browse/Thumbnails.h"

#include <algorithm>
#include <cmath>

#include "app/browse/PicData.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/RasterIO.h"
#include "imaging/processing/PxResample.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// Sizes already within the limit, 0 included, come back unchanged. With the limit of 80, 4000 x
// 3000 becomes 80 x 60. 1000 x 5 would round to a height of 0 and is raised to 1.
void ThumbnailSize(int Width, int Height, int& ThumbWidth, int& ThumbHeight) {
  ThumbWidth = Width;
  ThumbHeight = Height;
  if (Width <= kThumbnailSize && Height <= kThumbnailSize) return;
  if (Width > Height) {
    ThumbWidth = kThumbnailSize;
    ThumbHeight = std::max(1, static_cast<int>(std::lround(double(Height) * kThumbnailSize / Width)));
  } else {
    ThumbHeight = kThumbnailSize;
    ThumbWidth = std::max(1, static_cast<int>(std::lround(double(Width) * kThumbnailSize / Height)));
  }
}

TThumbnailResult BuildThumbnail(const std::string& Path, const TThumbnailOptions& Options) {
  TThumbnailResult R;
  TPxBitmap Image;
  try {
    std::unique_ptr<TRasterIO> IO = TRasterIO::CreateFromBitmap(&Image);
    TIOParamsVals& P = IO->Params();
    if (Options.ReducedJPEG) {
      P.JPEG_Scale = ioJPEG_AUTOCALC;
      P.Width = kThumbnailSize;
      P.Height = kThumbnailSize;
    }
    IO->LoadFromFile(Path);
    if (IO->Aborting() || Image.Width() <= 0 || Image.Height() <= 0) return R;
    R.Width = Image.Width();
    R.Height = Image.Height();
    // A JPEG decoded at reduced scale has a smaller Image than the file: 4000 x 3000 may arrive as
    // 500 x 375. The record must show the file's own size.
    if (P.FileType == ioJPEG && P.JPEG_Scale_Used > 1 && P.OriginalWidth > 0 && P.OriginalHeight > 0) {
      R.Width = P.OriginalWidth;
      R.Height = P.OriginalHeight;
    }
    R.Dpi = P.DpiX;
    int TW = 0, TH = 0;
    ThumbnailSize(R.Width, R.Height, TW, TH);
    // Compared with the decoded Image, not with R, since Image is what gets resampled.
    if (TW != Image.Width() || TH != Image.Height()) {
      R.Thumbnail->Allocate(TW, TH, Image.PixelFormat());
      ResampleNearest(Image, *R.Thumbnail, nullptr, nullptr);
    } else {
      R.Thumbnail->Assign(Image);
    }
    if (R.Thumbnail->HasAlphaChannel()) R.Thumbnail->RemoveAlphaChannel(true, 0xFFFFFF);
    // Converted after resampling, so only the few thumbnail pixels are touched. The browser draws
    // 24-bit thumbnails only.
    if (R.Thumbnail->PixelFormat() != px24RGB) R.Thumbnail->SetPixelFormat(px24RGB);
    R.Loaded = true;
  } catch (...) {
    // An unreadable file is a picture of 0 x 0 without a thumbnail.
    R = TThumbnailResult();
  }
  return R;
}

// Any failure gives "", and a picture stored that way is made again at the next load.
std::string ThumbnailToJPEG(TPxBitmap& Thumbnail) {
  if (Thumbnail.Width() <= 0 || Thumbnail.Height() <= 0) return std::string();
  try {
    std::unique_ptr<TRasterIO> IO = TRasterIO::CreateFromBitmap(&Thumbnail);
    TIOParamsVals& P = IO->Params();
    P.JPEG_Quality = 25;
    P.JPEG_DCTMethod = ioJPEG_IFAST;
    P.JPEG_OptimalHuffman = false;
    P.JPEG_Smooth = 0;
    P.JPEG_Progressive = false;
    TMemoryStream S;
    IO->SaveToStreamJPEG(S);
    if (IO->Aborting() || S.Size() <= 0) return std::string();
    return std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
  } catch (...) {
    return std::string();
  }
}

// Decodes straight into Thumbnail, so its content is not to be used after false.
bool ThumbnailFromJPEG(const std::string& Bytes, TPxBitmap& Thumbnail) {
  if (Bytes.empty()) return false;
  try {
    TBytesStream S(Bytes);
    std::unique_ptr<TRasterIO> IO = TRasterIO::CreateFromBitmap(&Thumbnail);
    IO->LoadFromStreamJPEG(S);
    return !IO->Aborting() && Thumbnail.Width() > 0 && Thumbnail.Height() > 0;
  } catch (...) {
    return false;
  }
}

}  // namespace vindral
