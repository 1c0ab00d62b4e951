#pragma once
// Scans of a JPEG byte stream that need no decoder: where the datastream
// starts, how long it is, and the ICC profile carried in APP2 segments. Each
// scan restores the stream position.

#include <cstdint>
#include <vector>

#include "platform/rtl/Streams.h"

namespace vindral {

// Looks for 0xFF 0xD8 0xFF (start of image and a marker). Without Search
// only at the position: 0 when found, else -1. With Search at the position
// and the next 149 bytes: the absolute position of the first hit, else -1.
int64_t FindJPEGStart(TStream& Stream, bool Search);

// Bytes from the position to the end of the JPEG datastream (its
// end-of-image marker included), or to the stream's end when none comes.
int64_t JPEGDataLength(TStream& Stream);

// The ICC profile of the APP2 "ICC_PROFILE" chunks from the position on,
// joined in sequence-number order; empty when there is none. Chunks whose
// sequence number is not within their count are dropped.
std::vector<uint8_t> ReadJPEGICCBytes(TStream& Stream);

}  // namespace vindral
