#pragma once
// What a format codec is: it reads one image (or the header and metadata of
// one) from a stream at its position, or writes one there, and says what it
// can. It knows no caller: everything it needs comes in its job, and
// everything it found goes back through the job and the parameter record.
//
// A codec reports progress as Trunc(done x PercentPerRow) through
// Job.Progress.Report after each row and stops when Job.Progress.Aborting();
// on data it cannot handle it calls Job.Progress.SetAborting() (with a reason
// in Job.ErrorText where the user should read one) and returns. Codecs do
// not raise for bad data.
//
// What the caller does around a read or a write (open the file, prepare and
// convert the bitmap, clear the metadata, fix the resolution, attach the
// alpha mask a reader returns, refresh the view, report the end of work) is
// not the codec's business; a codec only says, through its answers below,
// what that work must take into account. A format's own steps go into the
// hooks and the job: the 12-byte stream header is read or written in
// Read/Write when Job.StreamHeaders is on; a reader that needs the caller's
// background takes Job.Background in BeforeRead and hands the file's colour
// back through Job.Background and Job.BackgroundRead; a writer that rebuilds
// its target (DCX) truncates Job.Stream in BeforeWrite; a reader that reads
// several frames to compose one (GIF) does so in Read and returns the frame
// count in Job.ImageCount; a format whose resolution must stay as read
// (DICOM) answers False to FixesDPI.
//
// Only the object, layer and layered formats see where the caller shows the
// image, and then only through Job.Target (imaging/codec/LayerTarget.h); a
// layered format's writer reads the view's layers through Job.Layers
// (imaging/codec/LayerSource.h).
//
// A built-in codec is a class derived from TPxImageCodec in its own files
// under imaging/formats/ with a factory
// "std::unique_ptr<TPxImageCodec> New<Name>Codec()"; its row in the
// built-in format table (imaging/io/BuiltInFormats.inc) makes it known.

#include <memory>
#include <string>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "imaging/model/PxTypes.h"
#include "platform/graphics/Colors.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;
class TPxLayerSource;
class TPxLayerTarget;
struct TPxJPEGTransformOptions;

struct TPxReadJob {
  TPxReadJob(TStream& AStream, TPxBitmap* ABitmap, TIOParamsVals& AParams, TProgressRec& AProgress)
      : Stream(AStream), Bitmap(ABitmap), Params(AParams), Progress(AProgress) {}

  TStream& Stream;
  // The image to fill; in parameter reads (ParamsOnly) a scratch bitmap
  // that is thrown away, so the caller's image stays as it was.
  TPxBitmap* Bitmap;
  TIOParamsVals& Params;
  TProgressRec& Progress;
  // Only the header and the metadata go into Params.
  bool ParamsOnly = false;
  // The stream is the whole file the caller opened.
  bool FromFile = false;
  // The caller's stream-header setting: a stream (not a file) carries the
  // 12-byte stream header in front of the image, for the formats that have one.
  bool StreamHeaders = false;
  // The caller's background colour. A reader whose file names one puts it
  // here and sets BackgroundRead; the caller then takes it over.
  TColor Background = 0;
  bool BackgroundRead = false;
  // The alpha the reader found, 8 bits per pixel at the image's size; the
  // caller makes it the image's alpha channel.
  std::unique_ptr<TPxMask> AlphaMask;
  // Images or pages of a multi-image file (the result of the GIF and TIFF loaders).
  int ImageCount = 0;
  // Object and layer files (ids 25 to 27) and layered formats (PSD): where
  // the caller shows the image, when it takes what the file holds (a view
  // with layers for layers, one with vector objects for objects, one with
  // layers for a layered format); nullptr otherwise, and then, from a file,
  // an object or layer codec reads into a temporary view of its own and
  // hands its merged image over in Bitmap.
  TPxLayerTarget* Target = nullptr;
  // Why a codec that stopped on its own failure stopped, for LastIOError.
  std::string ErrorText;
};

struct TPxWriteJob {
  TPxWriteJob(TStream& AStream, TPxBitmap& ABitmap, TIOParamsVals& AParams, TProgressRec& AProgress)
      : Stream(AStream), Bitmap(ABitmap), Params(AParams), Progress(AProgress) {}

  TStream& Stream;
  TPxBitmap& Bitmap;
  TIOParamsVals& Params;
  TProgressRec& Progress;
  bool ToFile = false;
  // The caller's stream-header setting: a stream (not a file) gets the
  // 12-byte stream header in front of the image, for the formats that have one.
  bool StreamHeaders = false;
  // The image's alpha channel as a mask, for codecs that ask for it.
  TPxMask* AlphaMask = nullptr;
  // Layered formats: the layers of the attached view, when it has them.
  TPxLayerSource* Layers = nullptr;
};

class TPxImageCodec {
 public:
  explicit TPxImageCodec(int FileType) : FFileType(FileType) {}
  virtual ~TPxImageCodec() = default;
  TPxImageCodec(const TPxImageCodec&) = delete;
  TPxImageCodec& operator=(const TPxImageCodec&) = delete;

  int FileType() const { return FFileType; }

  // Name and extensions ("ABC;ABD", upper case) of a format that is not in
  // the built-in format list; built-in formats take theirs from the list.
  virtual std::string Description() const { return {}; }
  virtual std::string Extensions() const { return {}; }

  virtual bool CanRead() const { return true; }
  virtual bool CanWrite() const { return false; }
  virtual void Read(TPxReadJob& Job) = 0;
  virtual void Write(TPxWriteJob& Job) { Job.Progress.SetAborting(); }

  // Pixel formats the writer takes as they are; the others are converted to
  // px24RGB before Write.
  virtual bool TakesPixelFormat(TPxPixelFormat Format, bool ToFile) const {
    (void)ToFile;
    return Format == px24RGB || Format == px1g;
  }
  // Hand the image's alpha channel to Write as a mask.
  virtual bool WantsAlphaMask() const { return false; }
  // Replace resolutions below 2 by the default after a read.
  virtual bool FixesDPI() const { return true; }
  // The content recogniser of a format outside the built-in list (the
  // built-in formats are recognised by the content detection itself). The
  // stream position must be restored.
  virtual bool Detect(TStream& Stream) {
    (void)Stream;
    return false;
  }

  // The content test the detection chain runs at the place of the id
  // ContentType, for the ids whose test belongs to this codec (the TIFF codec
  // tells HD Photo, TIFF and TIFF-structured camera raw apart). The position
  // must be restored; bad data is simply not the format.
  virtual bool DetectContent(int ContentType, TStream& Stream) {
    (void)ContentType;
    (void)Stream;
    return false;
  }
  // Images or pages of a multi-image stream; 0 for data that is not the format.
  // The I/O asks it for a file's image count where the format's row says so.
  virtual int CountImages(TStream& Stream) {
    (void)Stream;
    return 0;
  }

  // What the file type description adds to the format's name for the
  // parameters of a read (" Interlaced", " LZW", the camera's name).
  virtual std::string DescriptionSuffix(const TIOParamsVals& Params) const {
    (void)Params;
    return {};
  }
  // Before a write: the record's depth and samples still describe the file
  // that was read and may hold less than the bitmap (a palette image read
  // as 24 bits, a two-colour image that is not black and white). Where the
  // format would lose colours or alpha the bitmap holds, this raises them;
  // the I/O gives the record its own back after the write.
  virtual void KeepBitmapContent(TPxBitmap& Bitmap, TIOParamsVals& Params) const {
    (void)Bitmap;
    (void)Params;
  }

  // The lossless operations of a format that has them (JPEG): Source copied
  // to Dest with the EXIF of Params in place of its own, and the coefficient
  // transformation of InStream into OutStream. False when they fail or the
  // format has none.
  virtual bool ReplaceEXIF(TStream& Source, TStream& Dest, TIOParamsVals& Params) {
    (void)Source;
    (void)Dest;
    (void)Params;
    return false;
  }
  virtual bool LosslessTransform(TStream& InStream, TStream& OutStream, const TPxJPEGTransformOptions& Options) {
    (void)InStream;
    (void)OutStream;
    (void)Options;
    return false;
  }

  // Steps of a format's own around the common shape: BeforeRead runs after
  // the metadata are cleared and the old alpha dropped, AfterRead right after
  // Read (before the resolution fix); BeforeWrite after the pixel conversion,
  // AfterWrite after Write.
  virtual void BeforeRead(TPxReadJob& Job) { (void)Job; }
  virtual void AfterRead(TPxReadJob& Job) { (void)Job; }
  virtual void BeforeWrite(TPxWriteJob& Job) { (void)Job; }
  virtual void AfterWrite(TPxWriteJob& Job) { (void)Job; }

 private:
  int FFileType;
};

// A format the program writes but does not read: Write hands the job to a
// writer routine.
class TPxWriteOnlyCodec : public TPxImageCodec {
 public:
  using TWriter = void (*)(TPxWriteJob& Job);
  TPxWriteOnlyCodec(int FileType, TWriter Writer) : TPxImageCodec(FileType), FWriter(Writer) {}
  bool CanRead() const override { return false; }
  bool CanWrite() const override { return true; }
  void Read(TPxReadJob& Job) override { Job.Progress.SetAborting(); }
  void Write(TPxWriteJob& Job) override { FWriter(Job); }

 private:
  TWriter FWriter;
};

}  // namespace vindral
