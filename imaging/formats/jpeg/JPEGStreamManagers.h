#pragma once
// libjpeg source and destination managers on our streams. Both move data in
// blocks of 65536 bytes. They never let an exception of a stream reach the
// library: a stream that fails reads as its end (the source then feeds an
// end-of-image marker) or writes short (the destination sets the abort flag).

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "platform/rtl/Streams.h"

namespace vindral {

constexpr int kJPEGStreamBufferSize = 65536;

// Installs (or re-points) the stream source of Info on Stream. The manager is
// allocated on the first call for a decompressor and reused afterwards; the
// read starts afresh at Stream's position. AbortFlag may be null.
void JpegSetStreamSource(j_decompress_ptr Info, TStream* Stream, bool* AbortFlag);
// Whether the stream ended before the end-of-image marker, so the source fed
// one of its own (a file cut short).
bool JpegSourceEndedEarly(j_decompress_ptr Info);
// Frees the source manager; call after the decompressor is destroyed.
void JpegFreeStreamSource(j_decompress_ptr Info);
// The stream source without an abort flag, for readers with their own input.
inline void JpegStreamSource(j_decompress_ptr Info, TStream* Stream) {
  JpegSetStreamSource(Info, Stream, nullptr);
}
// A caller's fill handler in place of the stream read, and the buffer it
// hands to the library.
void JpegSetFillInputBuffer(j_decompress_ptr Info, boolean (*Fill)(j_decompress_ptr));
void JpegSetSourceBuffer(j_decompress_ptr Info, const JOCTET* Data, size_t Count);

void JpegSetStreamDest(j_compress_ptr Info, TStream* Stream, bool* AbortFlag);
void JpegFreeStreamDest(j_compress_ptr Info);

}  // namespace vindral
