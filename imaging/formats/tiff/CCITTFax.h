#pragma once
// The CCITT fax coder: bilevel rows in the run-length codings of ITU-T T.4
// (modified Huffman, 1-D and 2-D) and T.6 (Group 4).
//
// Rows are 1 bit per pixel, most significant bit first, ceil(Width / 8)
// bytes. Decoded rows use 1 for white and 0 for black (the px1g convention);
// rows handed to the encoders use 0 for white and 1 for black (the
// WhiteIsZero data convention).
//
// FillOrder 1 takes and puts the bits of each byte from the most significant
// bit down; FillOrder 2 from the least significant bit up.
//
// The decoders never read outside Data[0 .. DataBytes) and never fail:
// unknown codes are skipped bit by bit and a row stops at the end of the data.

#include <cstdint>
#include <vector>

#include "platform/rtl/Streams.h"

namespace vindral {

// The decoding trees of the run-length codes. Built once at library
// start-up (the decoders build them on first use too); freed at shutdown.
void CCITTBuildCodeTrees();
// The code of a run as '0' and '1' characters: Color 0 white, 1 black;
// Index 0..63 the terminating codes of runs 0..63, 64..103 the make-up codes
// of 64, 128, ... 2560. nullptr for other indices.
const char* CCITTRunCodeText(int Color, int Index);
void CCITTFreeCodeTrees();

// T.4 one-dimensional row: fills Dest with white, decodes one row from bit
// BitPos and returns the new bit position. An EOL before the row's first
// code is skipped; an EOL within the row ends it.
int64_t CCITTDecode1DRow(uint8_t* Dest, const uint8_t* Data, int64_t DataBytes, int Width, int64_t BitPos,
                         int FillOrder);

// Modified Huffman row (TIFF compression 2): decodes one row from bit 0 of
// Data and returns the bytes consumed, rounded up (every row starts on a byte).
int64_t CCITTDecodeMHRow(uint8_t* Dest, const uint8_t* Data, int64_t DataBytes, int Width, int FillOrder);

// Two-dimensional row (T.4 2-D with EOLMode, T.6 without): decodes one row
// against Reference (ceil(Width / 8) bytes, decoded convention, all white
// before the first row), which then receives the decoded row. Returns the new
// bit position. In EOLMode an EOL at the row's start is followed by the tag
// bit: 1 decodes the row one-dimensionally.
int64_t CCITTDecode2DRow(uint8_t* Dest, const uint8_t* Data, int64_t DataBytes, int Width, uint8_t* Reference,
                         int64_t BitPos, int FillOrder, bool EOLMode);

// Encoders. Whole bytes go to Stream through the checked write (a short write
// sets Aborting); the 0 to 7 bits that did not fill a byte wait in
// PendingByte / PendingBits for the next call. RefRow is the caller's store
// for the reference row: empty before the first row.

// One modified Huffman row, padded with zero bits to a byte.
void CCITTEncodeMHRow(const uint8_t* Row, int Width, TStream& Stream, bool& Aborting, int FillOrder);
// One row of runs after the pending bits, without EOL and without byte
// alignment; WithEOL puts the T.4 EOL in front of it. Row nullptr writes the
// pending partial byte padded with zero bits.
void CCITTEncode1DRow(const uint8_t* Row, int Width, TStream& Stream, uint8_t& PendingByte, int& PendingBits,
                      bool& Aborting, int FillOrder, bool WithEOL = false);
// Group 3 2-D: the first row as EOL, tag bit 1 and the 1-D coded row; later
// rows as EOL, tag bit 0 and the row coded against the previous one. Row
// nullptr writes the final EOL, pads to a byte and frees RefRow.
void CCITTEncodeG3Row(const uint8_t* Row, int Width, TStream& Stream, uint8_t& PendingByte, int& PendingBits,
                      std::vector<uint8_t>& RefRow, bool& Aborting, int FillOrder);
// Group 4: each row coded against the previous one (all white before the
// first). Row nullptr writes EOFB (two EOLs), pads to a byte and frees RefRow.
void CCITTEncodeG4Row(const uint8_t* Row, int Width, TStream& Stream, uint8_t& PendingByte, int& PendingBits,
                      std::vector<uint8_t>& RefRow, bool& Aborting, int FillOrder);

}  // namespace vindral
