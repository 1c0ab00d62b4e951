/*
 * Wraps TransformJPEGStream so that library failures come back as a false result. The file version
 * works in memory and opens the target only after the transformation has succeeded.
 */
#include "imaging/formats/jpeg/JPEGLossless.h"

#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/io/SafeSaveFile.h"

namespace vindral {

// Failure arrives in two ways, as an abort flag set during the transformation or as
// EPxJpegException, and both end in the same flag. Other exceptions pass through to the caller.
bool JPEGLosslessTransform(TStream& InStream, TStream& OutStream, TPxJpegTransform Transform, bool GrayScale,
                           int CopyMarkers, const TPxJPEGCutRect& CutRect, bool UpdateEXIF) {
  bool AAborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborted;
  try {
    TransformJPEGStream(InStream, OutStream, AProgress, Transform, GrayScale, CopyMarkers, CutRect, UpdateEXIF);
  } catch (const EPxJpegException&) {
    AAborted = true;
  }
  return !AAborted;
}

bool JPEGLosslessTransformFile(const std::string& Source, const std::string& Target, TPxJpegTransform Transform,
                               bool GrayScale, int CopyMarkers, const TPxJPEGCutRect& CutRect, bool UpdateEXIF) {
  // The source is read whole first, so the target may be the source itself.
  TMemoryStream AInput, AOutput;
  try {
    AInput.LoadFromFile(Source);
  } catch (const EStreamError&) {
    return false;
  }
  if (AInput.Size() == 0) return false;
  if (!JPEGLosslessTransform(AInput, AOutput, Transform, GrayScale, CopyMarkers, CutRect, UpdateEXIF) ||
      AOutput.Size() == 0)
    return false;
  try {
    TPxSafeSaveFile AFile(Target);
    AFile.Stream().WriteBuffer(AOutput.Memory(), AOutput.Size());
    // Comes last, so a write that raises leaves the block without a commit.
    AFile.Commit();
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

}  // namespace vindral
