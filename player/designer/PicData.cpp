/*
 * Decodes a picture file, notes its pixel size and shrinks the decoded bitmap in place to the
 * list's thumbnail size, then copies it pixel by pixel into a QImage.
 */
#include "player/designer/PicData.h"

#include "imaging/io/RasterIO.h"
#include "imaging/processing/RasterProc.h"
#include "player/designer/DesignerRules.h"

namespace vindral {

bool LoadPicData(const std::string& FileName, TPicData& Data) {
  try {
    TRasterIO IO;
    IO.LoadFromFile(FileName);
    TPxBitmap* Work = IO.WorkingBitmap();
    if (IO.Aborting() || !Work || Work->Width() < 1 || Work->Height() < 1) return false;
    // Filled aside and moved into Data at the very end, so a failure or exception on the way
    // cannot leave the caller a half-filled entry.
    TPicData D;
    D.FileName = FileName;
    // Both sizes are taken here because the resampling below changes Work itself.
    D.OriginalWidth = D.DisplayWidth = Work->Width();
    D.OriginalHeight = D.DisplayHeight = Work->Height();
    int W, H;
    ListThumbnailSize(Work->Width(), Work->Height(), W, H);
    if (W != Work->Width() || H != Work->Height()) TRasterProc::CreateFromBitmap(Work)->Resample(W, H, rfNone);
    D.Thumbnail = QImage(Work->Width(), Work->Height(), QImage::Format_RGB32);
    for (int Y = 0; Y < Work->Height(); ++Y)
      for (int X = 0; X < Work->Width(); ++X) {
        const TRGB C = Work->GetRGB(X, Y);
        D.Thumbnail.setPixel(X, Y, qRgb(C.r, C.g, C.b));
      }
    Data = std::move(D);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vindral
