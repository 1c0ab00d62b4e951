#pragma once
// The TIFF LZW coder (compression 5), row by row. Codes are 9 to 12 bits,
// most significant bit first, with the TIFF "early change": the code width
// grows one code before the table reaches the next power of two.
//
// Both entries are plug-in points: the parameter record carries a decoder and
// an encoder (copied from the process-wide defaults, which are these two), and
// the TIFF reader and writer call whatever the record holds.

#include <cstdint>

#include "imaging/io/IOParamsTypes.h"  // TTIFFLZWDecompressProc, TTIFFLZWCompressProc
#include "platform/rtl/Streams.h"

namespace vindral {

// Decoder. State nullptr: a decoder is created on the block's Data (DataSize
// bytes, never read beyond) and delivers the first row. Each call returns the
// next RowBytes decoded bytes (valid until the next call), or nullptr on a
// broken code stream (table overflow, a code after Clear that is not in the
// table). Rows beyond the end of the data or an End code come back as zeros.
// Data nullptr with a State frees it and returns nullptr.
const uint8_t* TIFFLZWDecompress(const uint8_t* Data, int64_t DataSize, int RowBytes, TTIFFLZWDecoder*& State,
                                 int FillOrder);

// Encoder. State nullptr: the encoder is created, writes Clear and encodes
// the Count bytes; later calls continue the same code stream (a row continues
// the string of the previous one). Data nullptr writes the pending string,
// End and the padding to a byte, flushes and frees the state. Writes go to
// Stream in packets of 254 bytes; Failed, when given, is set on a short write.
void TIFFLZWCompress(const uint8_t* Data, int Count, TStream& Stream, TTIFFLZWEncoder*& State, bool* Failed = nullptr);

// The names the image I/O start-up uses for the defaults.
inline constexpr TTIFFLZWDecompressProc DecodeTIFFLZW = &TIFFLZWDecompress;
inline constexpr TTIFFLZWCompressProc EncodeTIFFLZW = &TIFFLZWCompress;

}  // namespace vindral
