#pragma once
// The codec table: the codec the I/O calls for each format id. The built-in
// codecs of the built-in format table (BuiltInFormats.inc) are registered
// on first use; the application adds its own (objects, layers) and may
// replace one.

#include <memory>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// Registering a codec for an id that has one replaces it;
// the format registry gets (or keeps) the id's built-in entry.
void RegisterImageCodec(std::shared_ptr<TPxImageCodec> Codec);
void UnregisterImageCodec(int FileType);
std::shared_ptr<TPxImageCodec> FindImageCodec(int FileType);
// The ids of all registered codecs, in increasing order.
std::vector<int> RegisteredCodecIds();
// The content test and the image count of the built-in codec of CodecType:
// the one of the built-in format table, whichever codec is registered for the id now,
// since what a stream holds does not change with the reader installed.
bool BuiltInCodecDetects(int CodecType, int ContentType, TStream& Stream);
int BuiltInCodecImageCount(int CodecType, TStream& Stream);
// The built-in codec of an id, for what the I/O asks of the format itself
// (its description suffix, what its writer keeps); nullptr for an id
// without one.
const TPxImageCodec* BuiltInImageCodec(int FileType);

}  // namespace vindral
