#pragma once
// Copies a JPEG byte for byte with its EXIF APP1 segment replaced: the new
// segment goes right after the first APP0 or APP1 segment, the old EXIF
// segments are dropped. Without a new block (an image without EXIF data) the
// old EXIF segments stay, so a copy never loses the file's EXIF.

#include <cstdint>
#include <vector>

#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// ExifBlock: the APP1 body ("Exif", 0, 0 and the TIFF structure), or empty.
// True when the whole input was copied and a place for the EXIF segment was
// found; an invalid marker ends the copy (False, the output holds what was
// copied). Reads from Input's position to its end; never raises for bad data.
bool ReplaceJPEGEXIFBlock(TStream& Input, TStream& Output, const std::vector<uint8_t>& ExifBlock,
                          TProgressRec& Progress);

// The same with the EXIF block of Params (none when EXIF_HasEXIF is off).
bool ReplaceJPEGEXIF(TStream& Input, TStream& Output, TIOParamsVals& Params, TProgressRec& Progress);

}  // namespace vindral
