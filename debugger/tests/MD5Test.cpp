// The MD5 digest against RFC 1321's suite and against md5sum.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "debugger/remote/MessageDigests.h"
#include "debugger/remote/UnCheckSum.h"

using namespace vindral;

// The last two texts have 62 and 80 bytes, so both need a second 64-byte block: 62 leaves too
// little room for the padding and the length, 80 already runs past the first block.
TEST(MD5, GivesTheDigestsOfTheRfcSuite) {
  const struct {
    const char* Text;
    const char* Digest;
  } Cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& C : Cases) EXPECT_EQ(MD5Hex(C.Text), C.Digest) << C.Text;
}

TEST(MD5, FeedsInPiecesLikeAtOnce) {
  const std::string AText(300, 'q');
  // 1 and 7 do not divide 64, so pieces straddle the block borders; 64 fills a block exactly and
  // 65 overfills it. The 300 bytes are four blocks and 44 bytes left for Finish.
  for (size_t Step : {1u, 7u, 55u, 56u, 64u, 65u}) {
    TMD5 D;
    // substr cuts the last piece to what is left: with a step of 64 the fifth piece has 44 bytes.
    for (size_t I = 0; I < AText.size(); I += Step) D.UpdateString(std::string_view(AText).substr(I, Step));
    D.Finish();
    EXPECT_EQ(D.HexDigest(), MD5Hex(AText)) << Step;
  }
}

TEST(MD5, RefusesMisuse) {
  TMD5 D;
  EXPECT_EQ(D.AlgorithmName(), "MD5");
  try {
    (void)D.HexDigest();
    // FAIL returns from the test, so the catch below sees only the digest's own exception.
    FAIL();
  } catch (const EMessageDigestError& E) {
    EXPECT_STREQ(E.what(), "Message digest not complete.");
  }
  D.Finish();
  try {
    D.UpdateString("x");
    FAIL();
  } catch (const EMessageDigestError& E) {
    EXPECT_STREQ(E.what(), "Message digest already complete.");
  }
  // Reset must clear both the finished state and the earlier input, or the digest below would not
  // be that of "abc" alone.
  D.Reset();
  D.UpdateString("abc");
  D.Finish();
  EXPECT_EQ(D.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

// Texts of 0 to 200 bytes cover one and two final blocks (55 and 56 bytes)
// and every pending count.
TEST(MD5, AgreesWithMd5sum) {
  const std::filesystem::path AFolder = std::filesystem::temp_directory_path();
  std::string AScript;
  std::vector<std::string> AOurs;
  for (int N = 0; N <= 200; ++N) {
    std::string AText;
    // 37 is odd, so no byte value repeats within 200 bytes, and N shifts the pattern: N = 3 gives
    // 3, 40, 77.
    for (int I = 0; I < N; ++I) AText += char((I * 37 + N) & 0xFF);
    const std::filesystem::path F = AFolder / ("md5_" + std::to_string(N) + ".bin");
    // The temporary stream closes at the end of the statement, so each file is complete before
    // md5sum reads it.
    std::ofstream(F, std::ios::binary) << AText;
    AOurs.push_back(MD5Hex(AText));
    AScript += " " + F.string();
  }
  FILE* P = ::popen(("md5sum" + AScript).c_str(), "r");
  ASSERT_NE(P, nullptr);
  char ALine[512];
  int N = 0;
  while (std::fgets(ALine, sizeof ALine, P)) {
    // Stops before a surplus line could index past the 201 digests in AOurs.
    ASSERT_LE(N, 200);
    // md5sum answers in the order of its arguments, so line N belongs to the text of N bytes; its
    // first 32 characters are the digest.
    EXPECT_EQ(std::string(ALine, 32), AOurs[size_t(N)]) << N;
    ++N;
  }
  EXPECT_EQ(::pclose(P), 0);
  EXPECT_EQ(N, 201);
}

// The length is counted in 64 bits: from 2^28 bytes on, a 32-bit count of
// the bits would turn negative.
TEST(MD5, CountsTheLengthOfLongTextsIn64Bits) {
  const std::vector<char> AZeros(size_t(1) << 20, '\0');
  TMD5 D;
  // 256 times 2^20 bytes are 2^28 bytes or 2^31 bits, one more than a signed 32-bit number holds.
  for (int I = 0; I < 256; ++I) D.Update(AZeros.data(), AZeros.size());
  D.Update(AZeros.data(), 64);
  D.Finish();
  EXPECT_EQ(D.HexDigest(), "0b4620c996f7e2df5b9dca9658a686a4");  // hashlib, 2^28 + 64 zero bytes
}
