#pragma once
// The memo clipboard block "RASTER TEXTMEMO": n characters, a zero, then the
// 280-byte character format of each character; and the plain text that goes
// beside it, with CR LF line ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/vector/PxVectTypes.h"

namespace vindral {

// Text (Windows-1252) and one format per character.
std::vector<uint8_t> WriteTextMemoBlock(const std::string& Text, const std::vector<TPxVCharFormat>& Formats);
// False unless the block is exactly 281 x n + 1 bytes with its zero at n
// (other programs may put anything under the name).
bool ReadTextMemoBlock(const uint8_t* Data, size_t Size, std::string& Text, std::vector<TPxVCharFormat>& Formats);
// Every line feed written as CR LF.
std::string TextWithCrLf(const std::string& Text);
// Carriage returns dropped.
std::string TextWithoutCr(const std::string& Text);

}  // namespace vindral
