/*
 * Transforms a JPEG file without loss, in one or two passes held in memory, and writes the target
 * once the result is complete. Failures up to that point return false and leave the target
 * untouched.
 */
#include "app/script_ui/ImageScriptJpeg.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/script_ui/ImageScriptRules.h"
#include "imaging/formats/jpeg/JPEGLossless.h"
#include "imaging/io/SafeSaveFile.h"

namespace vindral {

namespace fs = std::filesystem;

bool JpegLosslessTransformFiles(const TJpegLosslessJob& Job) {
  std::error_code Error;
  // The range is checked before the number is cast to the enum.
  if (Job.Transform < jtNone || Job.Transform > jtRotate270) return false;
  if (!fs::is_regular_file(Job.Source, Error)) return false;
  const auto Transform = static_cast<TPxJpegTransform>(Job.Transform);
  // A cut with no other transformation is the cut alone; a cut with one is
  // two passes.
  const bool CutOnly = Job.Cut && (Transform == jtNone || Transform == jtCut);
  // Rotating by 270 with a cut takes two passes; jtNone with a cut takes one.
  const bool TwoPasses = Job.Cut && !CutOnly;
  std::optional<fs::file_time_type> Date;
  if (Job.RetainDate) {
    // Read before writing, because the target may be the source itself.
    Date = fs::last_write_time(Job.Source, Error);
    if (Error) Date.reset();
  }
  const TPxJPEGCutRect Rect = AlignCutRect(Job.Left, Job.Top, Job.Right, Job.Bottom);
  try {
    // The source is read whole, so that it may be the target itself.
    TMemoryStream Input;
    Input.LoadFromFile(Job.Source);
    if (Input.Size() == 0) return false;
    TMemoryStream Output;
    if (TwoPasses) {
      TMemoryStream Buffer;
      // Cutting first keeps the rectangle in the coordinates of the source; grayscale waits for
      // the second pass.
      if (!JPEGLosslessTransform(Input, Buffer, jtCut, false, jcmAll, Rect)) return false;
      Buffer.SetPosition(0);
      if (!JPEGLosslessTransform(Buffer, Output, Transform, Job.GrayScale, jcmAll, Rect)) return false;
    } else if (!JPEGLosslessTransform(Input, Output, CutOnly ? jtCut : Transform, Job.GrayScale, jcmAll, Rect)) {
      return false;
    }
    if (Output.Size() == 0) return false;
    {
      TPxSafeSaveFile File(Job.Target);
      File.Stream().WriteBuffer(Output.Memory(), Output.Size());
      File.Commit();
    }
  } catch (const std::exception&) {
    return false;
  }
  // An error in setting the date is ignored, as the picture is already written.
  if (Date) fs::last_write_time(Job.Target, *Date, Error);
  return true;
}

}  // namespace vindral
