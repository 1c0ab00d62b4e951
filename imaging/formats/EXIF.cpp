#include "imaging/formats/EXIF.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/formats/tiff/TIFFFormat.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxOrientation.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

void CopyEXIF(const TIOParamsVals& Source, TIOParamsVals& Dest) {
  using namespace IOParamsFieldFlags;
#define PX_COPY_STORE(Name) Dest.Name = Source.Name;
#define PX_COPY_EXIFTAG(Name) Dest.Set##Name(Source.Name);
#define PX_COPY_EXIFORIENT(Name) Dest.SetEXIF_Orientation(Source.Name);
#define PX_COPY_EXIFXRES(Name) Dest.SetEXIF_XResolution(Source.Name);
#define PX_COPY_EXIFYRES(Name) Dest.SetEXIF_YResolution(Source.Name);
#define PX_COPY_DPIX(Name) Dest.Name = Source.Name;
#define PX_COPY_DPIY(Name) Dest.Name = Source.Name;
#define PX_COPY_INDEX(Name) Dest.Name = Source.Name;
#define PX_COPY_COUNT(Name) Dest.Name = Source.Name;
#define PX_COPY_ENABLEADJ(Name) Dest.Name = Source.Name;
#define PX_COPY_TIFFORIENT(Name) Dest.Name = Source.Name;
#define PX_COPY_GETTHUMB(Name) Dest.Name = Source.Name;
#define PX_COPY_JPEGTHUMB(Name) Dest.Name = Source.Name;
#define PX_COPY_RAWTHUMB(Name) Dest.Name = Source.Name;
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag) \
  if ((Flags)&fExif) {                                                              \
    PX_COPY_##Setter(Name)                                                          \
  }
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags) \
  if ((Flags)&fExif) std::copy(std::begin(Source.Name), std::end(Source.Name), std::begin(Dest.Name));
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY
  Dest.EXIF_Tags = Source.EXIF_Tags;
  Dest.EXIF_MakerNote.Assign(&Source.EXIF_MakerNote);
  Dest.EXIF_ImageDescription = Source.TIFF_ImageDescription;
}

namespace {

// The temporary parameters of these routines have no owner: reading a block
// must not move the resolution of a view attached to the dispatcher.
TProgressRec SilentProgress(bool& Aborting) {
  TProgressRec progress;
  progress.AbortFlag = &Aborting;
  return progress;
}

}  // namespace

std::vector<uint8_t> SaveEXIFToBuffer(TIOParamsVals& Params, bool WithHeader) {
  // The block carries the EXIF fields only: IPTC, XMP and the ICC profile
  // have segments of their own, and a profile would not fit into one APP1.
  TIOParamsVals tags;
  tags.Assign(Params);
  tags.IPTC_Info.Clear();
  tags.XMP_Info.clear();
  tags.FreeInputICCProfile();
  tags.EXIF_HasEXIF = true;
  tags.SetImageIndex(0);

  TMemoryStream block;
  bool aborting = false;
  TProgressRec progress = SilentProgress(aborting);
  WriteTIFFStream(block, false, nullptr, tags, progress);
  if (aborting) return {};
  if (TPxBitmap* thumbnail = Params.EXIF_Thumbnail(); thumbnail && !thumbnail->IsEmpty()) {
    TIOParamsVals page;
    page.SetImageIndex(1);
    page.TIFF_Compression = ioTIFF_OLDJPEG;
    page.DpiX = Params.DpiX;
    page.DpiY = Params.DpiY;
    bool thumbAborting = false;
    TProgressRec thumbProgress = SilentProgress(thumbAborting);
    // The thumbnail is held upright (as it is read); the file keeps it in
    // the orientation of the stored image, which the orientation tag turns.
    TPxBitmap copy;
    copy.Assign(*thumbnail);
    const int orientation = Params.EXIF_Orientation;
    ApplyEXIFOrientation(copy, orientation == 6 ? 8 : orientation == 8 ? 6 : orientation);
    block.SetPosition(0);
    WriteTIFFStream(block, true, &copy, page, thumbProgress);
    if (thumbAborting) return {};
  }
  const size_t offset = WithHeader ? sizeof(kEXIFHeader) : 0;
  std::vector<uint8_t> out(offset + static_cast<size_t>(block.Size()));
  if (WithHeader) std::memcpy(out.data(), kEXIFHeader, sizeof(kEXIFHeader));
  std::memcpy(out.data() + offset, block.Memory(), static_cast<size_t>(block.Size()));
  return out;
}

namespace {

// Reads the fields of the block's first directory into Read, copies its EXIF
// fields into Params with the thumbnail cleared, and gives the page count.
int ReadMainDirectory(TStream& Stream, TIOParamsVals& Read, TIOParamsVals& Params, std::unique_ptr<TPxMask>& Mask,
                      bool RelativeOffsets) {
  Params.GetEXIF_Thumbnail().FreeImage(true);
  bool aborting = false;
  TProgressRec progress = SilentProgress(aborting);
  int pages = 0;
  Read.SetImageIndex(0);
  ReadTIFFStream(nullptr, Stream, pages, &Read, progress, Mask,
                 {.ParamsOnly = true, .RelativeOffsets = RelativeOffsets, .NoAlpha = true});
  CopyEXIF(Read, Params);
  Params.EXIF_HasEXIF = true;
  return pages;
}

}  // namespace

bool LoadEXIFFromAPP1(const uint8_t* Data, int Length, TIOParamsVals& Params) {
  if (!Data || Length < 5 || std::memcmp(Data, kEXIFHeader, 5) != 0) return false;
  const int64_t size = Length >= 6 ? Length - 6 : 0;
  TPxMemStream stream(Data + (Length >= 6 ? 6 : Length), size);
  TIOParamsVals read;
  TPxBitmap& thumbnail = Params.GetEXIF_Thumbnail();
  std::unique_ptr<TPxMask> mask;
  int pages = ReadMainDirectory(stream, read, Params, mask, true);

  if (pages > 1) {
    read.SetImageIndex(1);
    bool thumbAborting = false;
    TProgressRec thumbProgress = SilentProgress(thumbAborting);
    stream.SetPosition(0);
    ReadTIFFStream(&thumbnail, stream, pages, &read, thumbProgress, mask,
                   {.RelativeOffsets = true, .NoAlpha = true, .ThumbnailMode = true});
    if (thumbAborting) thumbnail.FreeImage(true);
  }
  if (!thumbnail.IsEmpty()) ApplyEXIFOrientation(thumbnail, Params.EXIF_Orientation);
  return true;
}

int LoadEXIFFromRawStream(TStream& Stream, TIOParamsVals& Params) {
  const int64_t start = Stream.Position();
  TIOParamsVals read;
  TPxBitmap& thumbnail = Params.GetEXIF_Thumbnail();
  std::unique_ptr<TPxMask> mask;
  int pages = ReadMainDirectory(Stream, read, Params, mask, false);

  TPxBitmap images[2];
  for (int page = 0; page < 2; ++page) {
    bool pageAborting = false;
    TProgressRec pageProgress = SilentProgress(pageAborting);
    read.SetImageIndex(page);
    Stream.SetPosition(start);
    ReadTIFFStream(&images[page], Stream, pages, &read, pageProgress, mask, {.NoAlpha = true, .ThumbnailMode = true});
  }
  auto usable = [](TPxBitmap& Image, TPxBitmap& Other) {
    return Image.Width() > 0 && (Other.Width() == 0 || Image.Width() < Other.Width()) && !Image.IsAllZero();
  };
  if (usable(images[0], images[1]))
    thumbnail.Assign(images[0]);
  else if (usable(images[1], images[0]))
    thumbnail.Assign(images[1]);
  Stream.SetPosition(start);
  return 1;
}

int LoadEXIFFromTIFFStream(TStream& Stream, TIOParamsVals& Params) {
  const int64_t start = Stream.Position();
  Params.GetEXIF_Thumbnail().FreeImage(true);
  bool aborting = false;
  TProgressRec progress = SilentProgress(aborting);
  std::unique_ptr<TPxMask> mask;
  int pages = 0;
  ReadTIFFStream(nullptr, Stream, pages, &Params, progress, mask,
                 {.ParamsOnly = true, .RelativeOffsets = true, .NoAlpha = true});
  Stream.SetPosition(start);
  return 1;
}

}  // namespace vindral
