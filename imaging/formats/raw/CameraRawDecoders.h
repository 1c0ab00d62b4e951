#pragma once
// The sensor decoders: one routine per storage scheme, chosen by the camera
// identification. Each fills the image of the context through its
// bounds-checked store and reports progress from 0 to 50.

#include <cstdint>

#include "imaging/formats/raw/CameraRawContext.h"

namespace vindral {

// Runs the decoder the identification chose; the stream stands at the data
// offset. Raises ECameraRawError for a Huffman table that does not fit or a
// Kodak DC120 JPEG of the wrong size.
void DecodeSensorData(TRawDecoderContext& C);

// The fewest bytes a valid stream of the chosen decoder needs for Cells
// sensor cells, so that a header cannot ask for an image its file cannot fill.
int64_t LeastSensorBytes(TRawDecoder Decoder, int64_t Cells);

// The Huffman tables of the Canon CRW decoder (counts, then symbols).
const uint8_t* CanonFirstTable(int Table);
const uint8_t* CanonSecondTable(int Table);
// The Nikon decoder's table.
const uint8_t* NikonTable();
// The 4,096-entry tone curve of the Kodak decoders (and the lossless JPEG
// decoder); the stream returns to the data offset.
void ReadKodakCurve(TRawDecoderContext& C, uint16_t (&Curve)[4096]);

// The Sony key stream.
void SonyKeyStart(TRawDecoderContext& C, uint32_t Key);
// XORs Count 32-bit little-endian words of Data with the key stream.
void SonyDecrypt(TRawDecoderContext& C, uint8_t* Data, int Count);

}  // namespace vindral
