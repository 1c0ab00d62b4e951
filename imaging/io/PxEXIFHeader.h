#pragma once
// Finding the TIFF structure inside a camera file or an EXIF block.

#include <cstdint>

#include "platform/rtl/Streams.h"

namespace vindral {

// The offset from the stream's position of the first plausible TIFF header
// within the next 128 KB ("II" or "MM", magic 42, 0x4F52 or 0x5352, a
// first-directory offset below the stream's size), or -1. The position is
// restored.
int64_t FindTIFFHeader(TStream& Stream);

}  // namespace vindral
