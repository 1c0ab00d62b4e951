#pragma once
// The layers file (format id 26, "LYR"): the view's layers stream. Reading
// into a view replaces its layers; a file read without a view merges them
// into one image. Writing stores the image as a one-layer file with its
// pixels and alpha.

#include <memory>

#include "imaging/codec/ImageCodec.h"

namespace vindral {

constexpr int kLayersFileType = 26;

std::shared_ptr<TPxImageCodec> NewLayersCodec();
// Registers the view's codecs with the I/O (once; later calls do nothing).
void RegisterViewCodecs();

}  // namespace vindral
