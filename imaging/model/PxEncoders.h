#pragma once
// Text encoders of the PostScript and PDF writers (ASCII85, RunLength) and of
// the text export (Base64).

#include <cstdint>
#include <ostream>

#include "platform/rtl/Streams.h"

namespace vindral {

// Writes the rest of Stream as Base64 lines of LineLength characters (rounded
// up to whole groups); every line, the last included, ends with a line break.
void Base64EncodeStreamToText(TStream& Stream, std::ostream& F, int LineLength);

// Encodes Count bytes (at least 1) as ASCII85 with CR LF after 75 characters
// and the trailer "~>" CR LF; both pointers advance. Written grows by the
// group characters; the result counts every character written.
int ASCII85Encode(const uint8_t*& Src, int Count, char*& Dst, int& Written);
// Bytes ASCII85Encode may write for Count input bytes.
inline int ASCII85MaxSize(int Count) {
  return (Count / 4 + 1) * 5 + (Count / 4 + 1) * 5 / 75 * 2 + 8;
}

// The RunLength filter: returns the bytes written, the end byte 128 included.
// Dst must hold 2 * Count + 1 bytes (equal pairs inside literal runs cost
// two bytes each).
int RunLengthEncode(const uint8_t* Src, int Count, uint8_t* Dst);

}  // namespace vindral
