// The windowing library's own picture classes of the registration table:
// Windows bitmaps, icons and JPEG images read through the library's codecs,
// and metafiles played by the metafile player.

#include <memory>

#include "imaging/formats/BMPCodec.h"
#include "imaging/formats/ICOCodec.h"
#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "imaging/secondary/GraphicKit.h"
#include "platform/graphics/Metafile.h"

namespace vindral {

namespace {

// A raster picture whose pixels a codec of the image library decodes.
class TCodecGraphic : public TBitmap, public TGraphic {
 public:
  using TReadFunction = void (*)(TStream&, TPxBitmap&, TIOParamsVals&, TProgressRec&);
  // Only the pointer to the name is kept, so it must outlive the object, as the string literals
  // passed below do. Read must not be null, since loading calls it unchecked.
  TCodecGraphic(const char* Name, TReadFunction Read) : FName(Name), FRead(Read) {}
  std::string ClassName() const override { return FName; }
  std::string GraphicClassName() const override { return FName; }
  int GraphicWidth() const override { return Width(); }
  int GraphicHeight() const override { return Height(); }
  TBitmap* AsBitmap() override { return this; }

  // Empties the picture first, so a load that fails leaves no old image behind. The qualified
  // assignment replaces just the bitmap part; FName and FRead stay as they are.
  void LoadFromStream(TStream& Stream) override {
    TBitmap::operator=(TBitmap());
    TPxBitmap APx;
    TIOParamsVals AParams;
    bool AAbort = false;
    std::string AMessage;
    TProgressRec AProgress;
    // The record points at locals of this call, through which the codec reports back a stop and
    // its reason.
    AProgress.AbortFlag = &AAbort;
    AProgress.Message = &AMessage;
    FRead(Stream, APx, AParams, AProgress);
    // A codec may give up without setting the flag, so a picture with no width or height counts as
    // failed too. Its own message wins over the general one.
    if (AAbort || APx.Width() == 0 || APx.Height() == 0)
      throw EInvalidGraphic(AMessage.empty() ? "Ungültiges Bild" : AMessage);
    if (TBitmap* AVcl = APx.GetVclBitmap()) TBitmap::operator=(*AVcl);
  }
  // Writes a Windows bitmap whatever the picture was read from, so one loaded as TIcon or
  // TJPEGImage does not keep its source format.
  void SaveToStream(TStream& Stream) override {
    TPxBitmap APx;
    APx.AssignTBitmap(*this);
    TIOParamsVals AParams;
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    WriteBMPStream(Stream, APx, AParams, false, AProgress);
  }

 private:
  const char* FName;
  TReadFunction FRead;
};

// The three adapters give codecs with differing parameters the one signature of TReadFunction. The
// length passed here is what remains after the current position: 5000 bytes with the position at
// 1000 give 4000. A mask the codec hands back is dropped on return.
void ReadBitmap(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  std::unique_ptr<TPxMask> AMask;
  ReadBMPStream(Stream, Bitmap, Stream.Size() - Stream.Position(), true, AMask, false, false, Progress, Params);
}

void ReadIcon(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  std::unique_ptr<TPxMask> AMask;
  ReadICOStream(Stream, &Bitmap, Params, /*IgnoreMask=*/true, AMask, Progress, /*ParamsOnly=*/false);
}

void ReadJPEG(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  ReadJPEGStream(Stream, nullptr, &Bitmap, Params, Progress);
}

class TMetafileGraphic : public TGraphic {
 public:
  std::string GraphicClassName() const override { return "TMetafile"; }
  int GraphicWidth() const override { return FMetafile.Width(); }
  int GraphicHeight() const override { return FMetafile.Height(); }
  // The player reads first, because only its end position tells how long the metafile is; the same
  // bytes are then read again into FData. From 100 to 740 that is 640 bytes, and the stream ends
  // at 740 again. This needs a stream that can seek backwards.
  void LoadFromStream(TStream& Stream) override {
    const int64_t AStart = Stream.Position();
    FMetafile.LoadFromStream(Stream);
    const int64_t AEnd = Stream.Position();
    // The lower bound of 0 keeps a negative difference from turning into a huge unsigned size.
    FData.resize(static_cast<size_t>(std::max<int64_t>(0, AEnd - AStart)));
    Stream.SetPosition(AStart);
    Stream.ReadBuffer(FData.data(), static_cast<int64_t>(FData.size()));
  }
  // Writes back the bytes of the last load unchanged, and nothing if none was loaded. Changes made
  // through Metafile() do not reach them.
  void SaveToStream(TStream& Stream) override { Stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size())); }
  TMetafile& Metafile() { return FMetafile; }

 private:
  TMetafile FMetafile;
  std::vector<uint8_t> FData;
};

}  // namespace

// Each entry pairs a class name with a function that creates a new, empty graphic on every call.
// The header's extern declarations give these constants external linkage, which const objects at
// namespace scope otherwise lack.
const TGraphicClassInfo TBitmapGraphicClass{
    "TBitmap", [] { return std::unique_ptr<TGraphic>(std::make_unique<TCodecGraphic>("TBitmap", ReadBitmap)); }};
const TGraphicClassInfo TIconGraphicClass{
    "TIcon", [] { return std::unique_ptr<TGraphic>(std::make_unique<TCodecGraphic>("TIcon", ReadIcon)); }};
const TGraphicClassInfo TJPEGImageClass{
    "TJPEGImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TCodecGraphic>("TJPEGImage", ReadJPEG)); }};
const TGraphicClassInfo TMetafileGraphicClass{
    "TMetafile", [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafileGraphic>()); }};

}  // namespace vindral
