/*
 * Packs memo text and its character formats into one clipboard block, checks and unpacks such a
 * block, and converts the line ends of plain text.
 */
#include "app/vector/PxTextMemoClip.h"

#include <cstring>

namespace vindral {

std::vector<uint8_t> WriteTextMemoBlock(const std::string& Text, const std::vector<TPxVCharFormat>& Formats) {
  const size_t N = Text.size();
  // Two characters make 563 bytes: text at 0, the zero at 2, formats at 3 and 283. Characters
  // beyond the end of Formats keep zeroed formats.
  std::vector<uint8_t> Block(281 * N + 1, 0);
  if (N > 0) std::memcpy(Block.data(), Text.data(), N);
  for (size_t I = 0; I < N; ++I)
    if (I < Formats.size()) std::memcpy(Block.data() + N + 1 + 280 * I, Formats[I].Bytes.data(), 280);
  return Block;
}

// Text and Formats are written after the last check, so a refused block leaves them as they were.
bool ReadTextMemoBlock(const uint8_t* Data, size_t Size, std::string& Text, std::vector<TPxVCharFormat>& Formats) {
  if (!Data || Size < 1 || (Size - 1) % 281 != 0) return false;
  const size_t N = (Size - 1) / 281;
  if (Data[N] != 0) return false;
  // A zero inside the characters would end the text early in the other program.
  if (std::memchr(Data, 0, N) != nullptr) return false;
  Text.assign(reinterpret_cast<const char*>(Data), N);
  Formats.assign(N, TPxVCharFormat{});
  for (size_t I = 0; I < N; ++I) std::memcpy(Formats[I].Bytes.data(), Data + N + 1 + 280 * I, 280);
  return true;
}

std::string TextWithCrLf(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size() + Text.size() / 16);
  for (char C : Text) {
    // Expects text without carriage returns; one already before the feed would be doubled.
    if (C == '\n') Out += '\r';
    Out += C;
  }
  return Out;
}

std::string TextWithoutCr(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (char C : Text)
    if (C != '\r') Out += C;
  return Out;
}

}  // namespace vindral
