/*
 * Moves EXIF data between parameter objects and the TIFF-structured blocks that carry it, leaving
 * the parsing and writing to ReadTIFFStream and WriteTIFFStream. The APP1 and raw loaders share
 * ReadMainDirectory, which reads into temporary parameters and passes on just the EXIF fields
 * through CopyEXIF; they then look for a thumbnail in further reads of the same stream. The TIFF
 * loader reads straight into the caller's parameters. SaveEXIFToBuffer goes the other way, writing
 * the tags as the first page and the thumbnail as the second. Each read or write has its own abort
 * flag, so a failed thumbnail does not touch the caller's progress.
 */
#include "imaging/formats/EXIF.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/formats/tiff/TIFFFormat.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxOrientation.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

// The field list is included with PX_FIELD and PX_ARRAY defined as copy statements, so a field
// flagged fExif in the list is copied without being named here.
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
// The Setter column picks the PX_COPY_ macro by token pasting, so a new kind of setter in the
// field list needs a macro of that name above or this does not compile.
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
  // The description comes from the TIFF field, where a directory read by ReadMainDirectory leaves
  // it. It is set after the field list, so this value is the one that stays.
  Dest.EXIF_ImageDescription = Source.TIFF_ImageDescription;
}

namespace {

// The temporary parameters of these routines have no owner: reading a block
// must not move the resolution of a view attached to the dispatcher.
TProgressRec SilentProgress(bool& Aborting) {
  TProgressRec AProgress;
  // The record holds only a pointer, so the caller's flag has to outlive it.
  AProgress.AbortFlag = &Aborting;
  return AProgress;
}

}  // namespace

// Works on a copy of the parameters, so what is cleared below stays in Params. The result is empty
// when either page fails to be written.
std::vector<uint8_t> SaveEXIFToBuffer(TIOParamsVals& Params, bool WithHeader) {
  // The block carries the EXIF fields only: IPTC, XMP and the ICC profile
  // have segments of their own, and a profile would not fit into one APP1.
  TIOParamsVals ATags;
  ATags.Assign(Params);
  ATags.IPTC_Info.Clear();
  ATags.XMP_Info.clear();
  ATags.FreeInputICCProfile();
  ATags.EXIF_HasEXIF = true;
  ATags.SetImageIndex(0);

  TMemoryStream ABlock;
  bool AAborting = false;
  TProgressRec AProgress = SilentProgress(AAborting);
  WriteTIFFStream(ABlock, false, nullptr, ATags, AProgress);
  if (AAborting) return {};
  if (TPxBitmap* AThumbnail = Params.EXIF_Thumbnail(); AThumbnail && !AThumbnail->IsEmpty()) {
    // The thumbnail page gets fresh parameters, so the tags written with the first page are not
    // repeated in it; only the resolution is carried over.
    TIOParamsVals APage;
    APage.SetImageIndex(1);
    APage.TIFF_Compression = ioTIFF_OLDJPEG;
    APage.DpiX = Params.DpiX;
    APage.DpiY = Params.DpiY;
    bool ThumbAborting = false;
    TProgressRec ThumbProgress = SilentProgress(ThumbAborting);
    // The thumbnail is held upright (as it is read); the file keeps it in
    // the orientation of the stored image, which the orientation tag turns.
    TPxBitmap ACopy;
    ACopy.Assign(*AThumbnail);
    const int AOrientation = Params.EXIF_Orientation;
    // Undoes the turn that LoadEXIFFromAPP1 applies. Orientations 6 and 8 are opposite quarter
    // turns, so each is undone by the other; the mirrorings and the half turn undo themselves and
    // are passed as they are.
    ApplyEXIFOrientation(ACopy, AOrientation == 6 ? 8 : AOrientation == 8 ? 6 : AOrientation);
    // The second write works on the block that already holds the first page, so it has to begin at
    // its start again.
    ABlock.SetPosition(0);
    WriteTIFFStream(ABlock, true, &ACopy, APage, ThumbProgress);
    if (ThumbAborting) return {};
  }
  const size_t AOffset = WithHeader ? sizeof(kEXIFHeader) : 0;
  std::vector<uint8_t> AOut(AOffset + static_cast<size_t>(ABlock.Size()));
  if (WithHeader) std::memcpy(AOut.data(), kEXIFHeader, sizeof(kEXIFHeader));
  std::memcpy(AOut.data() + AOffset, ABlock.Memory(), static_cast<size_t>(ABlock.Size()));
  return AOut;
}

namespace {

// Reads the fields of the block's first directory into Read, copies its EXIF
// fields into Params with the thumbnail cleared, and gives the page count.
int ReadMainDirectory(TStream& Stream, TIOParamsVals& Read, TIOParamsVals& Params, std::unique_ptr<TPxMask>& Mask,
                      bool RelativeOffsets) {
  // Cleared before reading, so a block without a thumbnail does not leave the one of an earlier
  // image behind.
  Params.GetEXIF_Thumbnail().FreeImage(true);
  bool AAborting = false;
  TProgressRec AProgress = SilentProgress(AAborting);
  int APages = 0;
  Read.SetImageIndex(0);
  ReadTIFFStream(nullptr, Stream, APages, &Read, AProgress, Mask,
                 {.ParamsOnly = true, .RelativeOffsets = RelativeOffsets, .NoAlpha = true});
  CopyEXIF(Read, Params);
  // Set after CopyEXIF, so that a copied value cannot replace it.
  Params.EXIF_HasEXIF = true;
  return APages;
}

}  // namespace

// False means that the signature did not match, and Params is then untouched. The thumbnail is
// optional: without a second page it stays empty and the result is still true.
bool LoadEXIFFromAPP1(const uint8_t* Data, int Length, TIOParamsVals& Params) {
  if (!Data || Length < 5 || std::memcmp(Data, kEXIFHeader, 5) != 0) return false;
  // Five bytes of the signature are compared but six are skipped. With a Length of exactly 5 the
  // stream is empty and the data pointer stays at the end of the input.
  const int64_t ASize = Length >= 6 ? Length - 6 : 0;
  TPxMemStream AStream(Data + (Length >= 6 ? 6 : Length), ASize);
  TIOParamsVals ARead;
  TPxBitmap& AThumbnail = Params.GetEXIF_Thumbnail();
  std::unique_ptr<TPxMask> AMask;
  int APages = ReadMainDirectory(AStream, ARead, Params, AMask, true);

  if (APages > 1) {
    ARead.SetImageIndex(1);
    bool ThumbAborting = false;
    TProgressRec ThumbProgress = SilentProgress(ThumbAborting);
    // Reading the tags has moved the position, and the second page is found from the start of the
    // block.
    AStream.SetPosition(0);
    ReadTIFFStream(&AThumbnail, AStream, APages, &ARead, ThumbProgress, AMask,
                   {.RelativeOffsets = true, .NoAlpha = true, .ThumbnailMode = true});
    // A thumbnail that broke off is dropped whole, while the tags already copied are kept.
    if (ThumbAborting) AThumbnail.FreeImage(true);
  }
  // Turns the thumbnail upright. This relies on ReadMainDirectory having filled in the orientation
  // of this block.
  if (!AThumbnail.IsEmpty()) ApplyEXIFOrientation(AThumbnail, Params.EXIF_Orientation);
  return true;
}

// Takes the block from the current position and restores that position at the end. Either of the
// first two pages may hold the small preview, so both are decoded and compared.
int LoadEXIFFromRawStream(TStream& Stream, TIOParamsVals& Params) {
  const int64_t AStart = Stream.Position();
  TIOParamsVals ARead;
  TPxBitmap& AThumbnail = Params.GetEXIF_Thumbnail();
  std::unique_ptr<TPxMask> AMask;
  int APages = ReadMainDirectory(Stream, ARead, Params, AMask, false);

  TPxBitmap Images[2];
  for (int APage = 0; APage < 2; ++APage) {
    bool PageAborting = false;
    TProgressRec PageProgress = SilentProgress(PageAborting);
    ARead.SetImageIndex(APage);
    // Each read starts over from the same place, since the one before it has moved the position.
    Stream.SetPosition(AStart);
    ReadTIFFStream(&Images[APage], Stream, APages, &ARead, PageProgress, AMask,
                   {.NoAlpha = true, .ThumbnailMode = true});
  }
  // An image qualifies if it has pixels that are not all zero and is narrower than the other, or
  // the other is missing. With widths of 160 and 1024 the first is taken.
  auto Usable = [](TPxBitmap& Image, TPxBitmap& Other) {
    return Image.Width() > 0 && (Other.Width() == 0 || Image.Width() < Other.Width()) && !Image.IsAllZero();
  };
  if (Usable(Images[0], Images[1]))
    AThumbnail.Assign(Images[0]);
  else if (Usable(Images[1], Images[0]))
    AThumbnail.Assign(Images[1]);
  Stream.SetPosition(AStart);
  return 1;
}

// No temporary parameters here: what the reader finds goes directly into Params, and the page
// index already set there is left as it is. No bitmap is passed, so the thumbnail cleared at the
// start is not filled again.
int LoadEXIFFromTIFFStream(TStream& Stream, TIOParamsVals& Params) {
  const int64_t AStart = Stream.Position();
  Params.GetEXIF_Thumbnail().FreeImage(true);
  bool AAborting = false;
  TProgressRec AProgress = SilentProgress(AAborting);
  std::unique_ptr<TPxMask> AMask;
  int APages = 0;
  ReadTIFFStream(nullptr, Stream, APages, &Params, AProgress, AMask,
                 {.ParamsOnly = true, .RelativeOffsets = true, .NoAlpha = true});
  Stream.SetPosition(AStart);
  return 1;
}

}  // namespace vindral
