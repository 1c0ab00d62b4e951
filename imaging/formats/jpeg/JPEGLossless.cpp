#include "imaging/formats/jpeg/JPEGLossless.h"

#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/io/SafeSaveFile.h"

namespace vindral {

bool JPEGLosslessTransform(TStream& InStream, TStream& OutStream, TPxJpegTransform Transform, bool GrayScale,
                           int CopyMarkers, const TPxJPEGCutRect& CutRect, bool UpdateEXIF) {
  bool aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  try {
    TransformJPEGStream(InStream, OutStream, progress, Transform, GrayScale, CopyMarkers, CutRect, UpdateEXIF);
  } catch (const EPxJpegException&) {
    aborted = true;
  }
  return !aborted;
}

bool JPEGLosslessTransformFile(const std::string& Source, const std::string& Target, TPxJpegTransform Transform,
                               bool GrayScale, int CopyMarkers, const TPxJPEGCutRect& CutRect, bool UpdateEXIF) {
  // The source is read whole first, so the target may be the source itself.
  TMemoryStream input, output;
  try {
    input.LoadFromFile(Source);
  } catch (const EStreamError&) {
    return false;
  }
  if (input.Size() == 0) return false;
  if (!JPEGLosslessTransform(input, output, Transform, GrayScale, CopyMarkers, CutRect, UpdateEXIF) ||
      output.Size() == 0)
    return false;
  try {
    TPxSafeSaveFile file(Target);
    file.Stream().WriteBuffer(output.Memory(), output.Size());
    file.Commit();
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

}  // namespace vindral
