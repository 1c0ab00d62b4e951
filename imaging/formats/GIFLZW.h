#pragma once
// The LZW coder of GIF image data (variable code size, 12 bits at most).
// Both sides work on one image: Width x Height palette indexes, rows from
// the top, and translate to and from the GIF interlaced row order
// themselves (rows 0, 8, 16 ...; 4, 12 ...; 2, 6 ...; 1, 3 ...).

#include <cstdint>

#include "imaging/io/IOParamsTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// Reads the minimum-code-size byte, the data sub-blocks and the block
// terminator and fills Buffer. On success the stream is left after the
// terminator; on failure it is left where it was on entry (the caller tells
// failure by the unmoved position). Short data leaves the rest of Buffer as
// it was; pixels beyond Height rows are dropped. Coding that goes on after
// the code table is full (a deferred clear code) is decoded with the full
// table.
void DecodeGIFLZW(TStream& Stream, int Height, int Width, uint8_t* Buffer, bool Interlaced);

// Writes the minimum-code-size byte (Bits, at least 2), the data
// sub-blocks of at most 254 bytes and the block terminator. The caller tells
// a short write by the stream it gave.
void EncodeGIFLZW(TStream& Stream, int Height, int Width, int Bits, const uint8_t* Buffer, bool Interlaced);

// The row that follows Row in the GIF interlaced order; Height when the
// last pass is done (also for Height 0).
int NextInterlacedRow(int Row, int Height, int& Pass);

}  // namespace vindral
