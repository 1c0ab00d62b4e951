/*
 * Expands a password into a cipher state and enciphers or deciphers texts with it. BlowfishSetKey
 * must come first: it fills P and S from the byte table, mixes in the key and then runs
 * BlowfishEncryptBlock over the half-built state to replace each entry. The string functions only
 * read that state, so one state serves many texts, and they pass each 8-byte block through the
 * block functions as two little-endian words.
 */
#include "script/libraries/helpers/BlowFish.h"

namespace vindral {

namespace {

constexpr uint8_t T[] = {
#include "script/libraries/helpers/BlowFishTable.inc"
};
static_assert(sizeof T == 4168);

// The starts are 18, 274, 786 and 1554, so the 256-byte runs are not adjacent; the highest index
// read is 1554 + 255 = 1809.
constexpr int kSBoxStart[4] = {18, 18 + 256, 18 + 256 + 512, 18 + 256 + 512 + 768};

uint32_t F(const TBlowfishState& St, uint32_t X) {
  return ((St.S[0][X & 0xFF] + St.S[1][(X >> 8) & 0xFF]) ^ St.S[2][(X >> 16) & 0xFF]) + St.S[3][X >> 24];
}

uint32_t ReadLE(const char* P) {
  const auto* B = reinterpret_cast<const uint8_t*>(P);
  return uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24;
}

void WriteLE(char* P, uint32_t V) {
  for (int K = 0; K < 4; ++K) P[K] = char(uint8_t(V >> (8 * K)));
}

}  // namespace

void BlowfishEncryptBlock(const TBlowfishState& AState, uint32_t& L, uint32_t& R) {
  for (int I = 0; I < 16; ++I) {
    L ^= AState.P[size_t(I)];
    R ^= F(AState, L);
    std::swap(L, R);
  }
  // Undoes the swap of the last round, so decryption can run the same steps with P in reverse
  // order.
  std::swap(L, R);
  R ^= AState.P[16];
  L ^= AState.P[17];
}

void BlowfishDecryptBlock(const TBlowfishState& AState, uint32_t& L, uint32_t& R) {
  for (int I = 17; I > 1; --I) {
    L ^= AState.P[size_t(I)];
    R ^= F(AState, L);
    std::swap(L, R);
  }
  std::swap(L, R);
  R ^= AState.P[1];
  L ^= AState.P[0];
}

TBlowfishState BlowfishSetKey(std::string_view Key) {
  if (Key.empty()) throw EBlowfish("empty key");
  TBlowfishState St;
  for (size_t I = 0; I < 18; ++I) St.P[I] = T[I];
  for (size_t B = 0; B < 4; ++B)
    for (size_t J = 0; J < 256; ++J) St.S[B][J] = T[size_t(kSBoxStart[B]) + J];
  size_t K = 0;
  for (size_t I = 0; I < 18; ++I) {
    uint32_t W = 0;
    // Four key bytes make a word, the first one highest, and the key repeats: "abc" gives "abca",
    // then "bcab".
    for (int N = 0; N < 4; ++N) {
      W = (W << 8) | uint8_t(Key[K]);
      K = (K + 1) % Key.size();
    }
    St.P[I] ^= W;
  }
  // L and R carry over from block to block, and each block is enciphered with the entries already
  // replaced, so the order of both loops decides the state.
  uint32_t L = 0, R = 0;
  for (size_t I = 0; I < 18; I += 2) {
    BlowfishEncryptBlock(St, L, R);
    St.P[I] = L;
    St.P[I + 1] = R;
  }
  for (auto& Box : St.S)
    for (size_t J = 0; J < 256; J += 2) {
      BlowfishEncryptBlock(St, L, R);
      Box[J] = L;
      Box[J + 1] = R;
    }
  return St;
}

std::string BlowfishEncryptString(std::string_view Plain, const TBlowfishState& AState) {
  // Keeps the length within a positive int32_t, as BlowfishDecryptString reads it.
  if (Plain.size() > 0x7FFFFFF0u) throw EBlowfish("text too long");
  const size_t N = (Plain.size() + 7) / 8;
  // 13 characters need 2 blocks, so 4 + 16 = 20 bytes; the zeros left after the text are the
  // padding.
  std::string Out(4 + 8 * N, '\0');
  WriteLE(Out.data(), uint32_t(Plain.size()));
  Out.replace(4, Plain.size(), Plain);
  for (size_t B = 0; B < N; ++B) {
    char* P = Out.data() + 4 + 8 * B;
    uint32_t L = ReadLE(P), R = ReadLE(P + 4);
    BlowfishEncryptBlock(AState, L, R);
    WriteLE(P, L);
    WriteLE(P + 4, R);
  }
  return Out;
}

std::string BlowfishDecryptString(std::string_view Cipher, const TBlowfishState& AState) {
  if (Cipher.size() < 4) throw EBlowfish("text too short");
  const int32_t ALength = int32_t(ReadLE(Cipher.data()));
  // A length of 0, or one with the top bit set and so negative here, gives an empty text.
  if (ALength <= 0) return "";
  // Checked in 64 bits before anything is allocated.
  const uint64_t N = (uint64_t(ALength) + 7) / 8;
  if (4 + 8 * N > Cipher.size()) throw EBlowfish("text too short");
  std::string Out(Cipher.substr(4, size_t(8 * N)));
  for (size_t B = 0; B < N; ++B) {
    char* P = Out.data() + 8 * B;
    uint32_t L = ReadLE(P), R = ReadLE(P + 4);
    BlowfishDecryptBlock(AState, L, R);
    WriteLE(P, L);
    WriteLE(P + 4, R);
  }
  Out.resize(size_t(ALength));
  return Out;
}

}  // namespace vindral
