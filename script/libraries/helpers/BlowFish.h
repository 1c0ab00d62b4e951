#pragma once
// A Blowfish-style string cipher: the 16-round Feistel network of Blowfish
// on 64-bit blocks, started from single bytes of pi's expansion instead of
// its words, with the round function's S-boxes taken from the lowest byte
// up and the blocks read little-endian. Enciphered texts are a 4-byte
// little-endian plaintext length followed by the zero-padded blocks, each
// enciphered on its own. Every detail is part of the stored format.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vindral {

struct TBlowfishState {
  std::array<uint32_t, 18> P{};
  std::array<std::array<uint32_t, 256>, 4> S{};
};

class EBlowfish : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The state for a password; only its first 72 bytes count. Raises EBlowfish
// for an empty key.
TBlowfishState BlowfishSetKey(std::string_view Key);
void BlowfishEncryptBlock(const TBlowfishState& AState, uint32_t& L, uint32_t& R);
void BlowfishDecryptBlock(const TBlowfishState& AState, uint32_t& L, uint32_t& R);
std::string BlowfishEncryptString(std::string_view Plain, const TBlowfishState& AState);
// The plaintext of the length the prefix states; raises EBlowfish when the
// text is shorter than that length needs.
std::string BlowfishDecryptString(std::string_view Cipher, const TBlowfishState& AState);

}  // namespace vindral
