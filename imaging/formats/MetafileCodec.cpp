// Windows metafiles (id 9) and enhanced metafiles (id 10): played at their
// own size with a transparent background.

#include <memory>

#include "imaging/codec/ImageCodec.h"
#include "imaging/io/PxMetafileRender.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

namespace {

// One class serves both kinds of file: the two factories below differ only in the file type they
// pass, and Read does not look at it.
class TMetafileCodec : public TPxImageCodec {
 public:
  explicit TMetafileCodec(int FileType) : TPxImageCodec(FileType) {}
  void Read(TPxReadJob& Job) override {
    TMetafile AMeta;
    try {
      // An EInvalidGraphic becomes an error text and the abort flag; another exception would leave
      // Read and reach the caller.
      AMeta.LoadFromStream(Job.Stream);
    } catch (const EInvalidGraphic& AE) {
      Job.ErrorText = AE.what();
      Job.Progress.SetAborting();
      return;
    }
    // The loaded metafile knows its size, so a parameters-only read ends here without drawing.
    if (Job.ParamsOnly) {
      SetMetafileParams(AMeta, AMeta.Width(), AMeta.Height(), Job.Params);
      return;
    }
    int AW = 0, AH = 0;
    MetafileTargetSize(AMeta, -1, -1, AW, AH);
    if (!RenderMetafile(AMeta, AW, AH, true, Job.Background, *Job.Bitmap, Job.Params)) Job.Progress.SetAborting();
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewWMFCodec() {
  return std::make_unique<TMetafileCodec>(ioWMF);
}

std::unique_ptr<TPxImageCodec> NewEMFCodec() {
  return std::make_unique<TMetafileCodec>(ioEMF);
}

}  // namespace vindral
