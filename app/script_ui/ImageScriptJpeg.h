#pragma once
// Vin_JpegLosslessTransform on files: the cut and the transformation on the
// DCT coefficients, every marker copied. The result is written into a new
// file beside the target that takes its place only when every pass
// succeeded, so neither the source nor an existing target is ever damaged.

#include <string>

namespace vindral {

struct TJpegLosslessJob {
  std::string Source, Target;
  // 0 jtNone .. 8 jtRotate270.
  int Transform = 0;
  bool GrayScale = false;
  // Cut Left, Top, Right, Bottom (moved to the 16-pixel grid) first.
  bool Cut = false;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  // The target gets the source's last-write time.
  bool RetainDate = false;
};

// True when the target was written.
bool JpegLosslessTransformFiles(const TJpegLosslessJob& Job);

}  // namespace vindral
