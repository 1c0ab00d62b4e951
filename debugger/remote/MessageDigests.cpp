/*
 * Cuts input of any length into fixed-size blocks, hashes them one after another and gives the
 * digest as bytes or lowercase hex. Update collects a partial block in FBuffer and hands whole
 * blocks to the virtual TransformBlocks, which mixes them into FChain. Finish pads and hashes the
 * rest and writes FChain out to FDigest. The order is Reset, then Update calls, then Finish, then
 * HexDigest; after Finish only another Reset lets the object take new input.
 */
#include "debugger/remote/MessageDigests.h"

#include <cassert>
#include <cstring>

namespace vindral {

TMessageDigest::TMessageDigest(int ABlockSize, int ADigestSize) : FBlockSize(ABlockSize), FDigestSize(ADigestSize) {
  assert(ABlockSize > 0 && ADigestSize > 0);
}

// The base constructor leaves FBuffer and FDigest empty, so this must run before the first Update;
// TMD5 calls it in its own constructor.
void TMessageDigest::Reset() {
  FBuffer.assign(size_t(FBlockSize), 0);
  FDigest.assign(size_t(FDigestSize), 0);
  FPending = 0;
  FBlockCount = 0;
  FComplete = false;
}

void TMessageDigest::Update(const void* Data, size_t Length) {
  if (FComplete) throw EMessageDigestError("Message digest already complete.");
  if (Length == 0) return;
  assert(Data);
  const auto* P = static_cast<const uint8_t*>(Data);
  const size_t B = size_t(FBlockSize);
  // Between calls FPending stays below the block size, so a block begun earlier is completed
  // first. With 60 bytes pending and 10 new ones, 4 fill the block and 6 stay for the code below.
  if (FPending > 0) {
    const size_t ATake = std::min(Length, B - FPending);
    std::memcpy(FBuffer.data() + FPending, P, ATake);
    FPending += ATake;
    P += ATake;
    Length -= ATake;
    if (FPending < B) return;
    TransformBlocks(FBuffer.data(), 1);
    FPending = 0;
  }
  if (const size_t AWhole = Length / B; AWhole > 0) {
    TransformBlocks(P, AWhole);
    P += AWhole * B;
    Length -= AWhole * B;
  }
  std::memcpy(FBuffer.data(), P, Length);
  FPending = Length;
}

std::string TMessageDigest::HexDigest() const {
  if (!FComplete) throw EMessageDigestError("Message digest not complete.");
  static const char kHex[] = "0123456789abcdef";
  std::string AText;
  for (uint8_t B : FDigest) {
    AText += kHex[B >> 4];
    AText += kHex[B & 15];
  }
  return AText;
}

TMD4Family::TMD4Family(int ABlockSize, int ADigestSize, std::vector<uint32_t> AInitial, bool ABigEndian)
    : TMessageDigest(ABlockSize, ADigestSize), FInitial(std::move(AInitial)), FBigEndian(ABigEndian) {
  assert(!FInitial.empty());
}

void TMD4Family::Reset() {
  TMessageDigest::Reset();
  FChain = FInitial;
}

void TMD4Family::Finish() {
  if (FComplete) return;
  // The length in bits counts in 64 bits, so texts of any size are digested.
  const uint64_t ABits = (FBlockCount * uint64_t(FBlockSize) + FPending) * 8;
  const size_t B = size_t(FBlockSize);
  // FPending is below the block size here, so the 0x80 byte has room. With 64-byte blocks, 55
  // pending bytes become 56 and the length still fits; 56 become 57, so this block is hashed
  // zero-filled and the length goes into one more.
  FBuffer[FPending++] = 0x80;
  if (FPending > B - 8) {
    std::memset(FBuffer.data() + FPending, 0, B - FPending);
    TransformBlocks(FBuffer.data(), 1);
    FPending = 0;
  }
  std::memset(FBuffer.data() + FPending, 0, B - 8 - FPending);
  // For the text "abc" ABits is 24: little-endian order puts 24 into byte 56 of the block,
  // big-endian order into byte 63.
  for (int I = 0; I < 8; ++I) {
    const int AShift = FBigEndian ? (7 - I) * 8 : I * 8;
    FBuffer[B - 8 + size_t(I)] = uint8_t(ABits >> AShift);
  }
  TransformBlocks(FBuffer.data(), 1);
  FPending = 0;
  for (size_t I = 0; I < FDigest.size(); ++I) {
    const uint32_t W = FChain[I / 4];
    const int AShift = FBigEndian ? int(3 - I % 4) * 8 : int(I % 4) * 8;
    FDigest[I] = uint8_t(W >> AShift);
  }
  TMessageDigest::Finish();
}

namespace {

// C must lie between 1 and 31, as a shift by 32 bits is undefined; the shifts in kS run from 4 to
// 23.
inline uint32_t Rotl(uint32_t X, int C) {
  return (X << C) | (X >> (32 - C));
}

// RFC 1321, 3.4: the sine table and the per-step shifts.
const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kS[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

}  // namespace

TMD5::TMD5() : TMD4Family(64, 16, {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, false) {
  Reset();
}

void TMD5::TransformBlocks(const uint8_t* Blocks, size_t Count) {
  for (size_t N = 0; N < Count; ++N, Blocks += 64) {
    uint32_t X[16];
    for (int I = 0; I < 16; ++I)
      X[I] = uint32_t(Blocks[I * 4]) | uint32_t(Blocks[I * 4 + 1]) << 8 | uint32_t(Blocks[I * 4 + 2]) << 16 |
             uint32_t(Blocks[I * 4 + 3]) << 24;
    uint32_t A = FChain[0], B = FChain[1], C = FChain[2], D = FChain[3];
    for (int I = 0; I < 64; ++I) {
      uint32_t F;
      int G;
      // Each round of 16 steps reads all 16 words in an order of its own: step 17 takes word (5 *
      // 17 + 1) % 16 = 6, step 49 takes word (7 * 49) % 16 = 7.
      if (I < 16) {
        F = (B & C) | (~B & D);
        G = I;
      } else if (I < 32) {
        F = (B & D) | (C & ~D);
        G = (5 * I + 1) % 16;
      } else if (I < 48) {
        F = B ^ C ^ D;
        G = (3 * I + 5) % 16;
      } else {
        F = C ^ (B | ~D);
        G = (7 * I) % 16;
      }
      const uint32_t ANext = B + Rotl(A + F + kT[I] + X[G], kS[I]);
      A = D;
      D = C;
      C = B;
      B = ANext;
    }
    FChain[0] += A;
    FChain[1] += B;
    FChain[2] += C;
    FChain[3] += D;
  }
  // The base only adds Count to FBlockCount, from which Finish derives the text's length; without
  // this call a text of 64 bytes or more would get a wrong digest.
  TMessageDigest::TransformBlocks(Blocks, Count);
}

}  // namespace vindral
