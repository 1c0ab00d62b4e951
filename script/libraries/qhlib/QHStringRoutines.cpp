/*
 * Converts, searches, replaces and shortens byte strings, and spells numbers in German. The texts
 * are handled as single bytes, so a position or length is a byte count and zero bytes are ordinary
 * content. Code page conversion runs through one table and its inverse, which is derived from it
 * at compile time. The functions keep no state between calls and return new values, leaving their
 * arguments unchanged.
 */
#include "script/libraries/qhlib/QHStringRoutines.h"

#include <vector>

#include "script/engine/vsAnsiText.h"

namespace vindral::qhlib {

namespace {

// Row = high digit of the EBCDIC byte, column = low digit.
constexpr uint8_t kEbcdicToOem[256] = {
    0x00, 0x01, 0x02, 0x03, 0x80, 0x09, 0x81, 0x7F, 0x82, 0x83, 0x84, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x85, 0x86, 0x08, 0x87, 0x18, 0x19, 0x88, 0x89, 0x1C, 0x1D, 0x1E, 0x1F, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x0A,
    0x17, 0x1B, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x05, 0x06, 0x07, 0x94, 0x95, 0x16, 0x96, 0x97, 0x98, 0x99, 0x04, 0x9A,
    0x9B, 0x9C, 0x9D, 0x14, 0x15, 0x9E, 0x1A, 0x20, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0x5B, 0x2E,
    0x3C, 0x28, 0x2B, 0x21, 0x26, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0x5D, 0x24, 0x2A, 0x29, 0x3B,
    0x5E, 0x2D, 0x2F, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0x7C, 0x2C, 0x25, 0x5F, 0x3E, 0x3F, 0xB9, 0xBA,
    0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22, 0xC2, 0x61, 0x62, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70,
    0x71, 0x72, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xD1,
    0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4,
    0xE5, 0xE6, 0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0x7D,
    0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0x5C, 0xF3, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
    0x37, 0x38, 0x39, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// Inverse of kEbcdicToOem, built from it so that the two cannot drift apart when an entry is
// edited.
struct TOemToEbcdic {
  uint8_t Table[256] = {};
  constexpr TOemToEbcdic() {
    // Round trips need each value to occur exactly once in kEbcdicToOem. With a duplicate, the
    // later K would overwrite the earlier one, and the value missing from the table would map to
    // 0.
    for (int K = 0; K < 256; ++K) Table[kEbcdicToOem[K]] = uint8_t(K);
  }
};
constexpr TOemToEbcdic kOemToEbcdic;

std::string Mapped(const std::string& S, const uint8_t* ATable) {
  std::string Out(S);
  // The index must be unsigned: where char is signed, a byte above 0x7F would otherwise reach in
  // front of the table. ATable needs all 256 entries.
  for (char& C : Out) C = char(ATable[uint8_t(C)]);
  return Out;
}

// Indexed by the number itself, 0 to 16. Umlauts are Windows-1252 bytes. A hex escape swallows any
// hex digits that follow it, so a letter from a to f must not come directly after one.
const char* const kUnits[] = {"",         "ein",      "zwei",     "drei",        "vier",    "f\xFCnf",
                              "sechs",    "sieben",   "acht",     "neun",        "zehn",    "elf",
                              "zw\xF6lf", "dreizehn", "vierzehn", "f\xFCnfzehn", "sechzehn"};
// Indexed by the tens digit. Words handles numbers below 20 earlier, so it reads from index 2 up.
const char* const kTens[] = {"",           "zehn",    "zwanzig", "dreissig", "vierzig",
                             "f\xFCnfzig", "sechzig", "siebzig", "achtzig",  "neunzig"};

// Splits off the largest group and calls itself for the parts. 342 gives Words(3) + "hundert" +
// Words(42), and 42 puts the unit first: "dreihundertzweiundvierzig".
std::string Words(int64_t N) {
  // Zero gives no word, so the remainder of a round number adds nothing: 2000 is "zweitausend".
  if (N <= 0) return "";
  if (N <= 16) return kUnits[N];
  // The regular rule below would produce "siebenzehn"; 18 and 19 follow that rule.
  if (N == 17) return "siebzehn";
  if (N < 20) return std::string(kUnits[N % 10]) + "zehn";
  if (N < 100) return N % 10 == 0 ? kTens[N / 10] : std::string(kUnits[N % 10]) + "und" + kTens[N / 10];
  if (N < 1000) return Words(N / 100) + "hundert" + Words(N % 100);
  if (N < 1000000) return Words(N / 1000) + "tausend" + Words(N % 1000);
  const int64_t M = N / 1000000;
  // 1000000 gives "einemillion" and 2000000 "zweimillionen".
  return (M == 1 ? std::string("eine") : Words(M)) + "million" + (M > 1 ? "en" : "") + Words(N % 1000000);
}

}  // namespace

std::string EBCDIC2OEM(const std::string& S) {
  return Mapped(S, kEbcdicToOem);
}

std::string OEM2EBCDIC(const std::string& S) {
  return Mapped(S, kOemToEbcdic.Table);
}

std::string StringReplaceBytes(const std::string& S, const std::string& Old, const std::string& New,
                               const TReplaceOptions& Options) {
  const bool All = Options.All, IgnoreCase = Options.IgnoreCase;
  // An empty pattern matches at P without moving it on, so with All set the loop would not end.
  if (Old.empty()) return S;
  // The search runs on upper-case copies, but the output is taken from S, so text outside the
  // matches keeps its case. Offsets must agree, which needs AnsiUpperCase to keep the length.
  const std::string AHay = IgnoreCase ? AnsiUpperCase(S) : S, ANeedle = IgnoreCase ? AnsiUpperCase(Old) : Old;
  std::string Out;
  size_t P = 0;
  while (P <= S.size()) {
    const size_t At = AHay.find(ANeedle, P);
    if (At == std::string::npos) break;
    Out.append(S, P, At - P);
    Out += New;
    // The search goes on behind the match, and New is not searched: "aaa" with "aa" replaced by
    // "b" gives "ba".
    P = At + Old.size();
    if (!All) break;
  }
  Out.append(S, std::min(P, S.size()), std::string::npos);
  return Out;
}

std::string Num2Text(int32_t Num) {
  // In 64 bits, so that the most negative number has its words too.
  const int64_t N = Num;
  // -1 needs "eins", because the table holds "ein" for use inside longer words.
  if (N < 0) return "minus " + (N == -1 ? std::string("eins") : Words(-N));
  if (N == 0) return "null";
  if (N == 1) return "eins";
  return Words(N);
}

int PosExBytes(const std::string& Sub, const std::string& S, int32_t Offset) {
  // Offset counts from 1; one beyond the end of S finds nothing. The test for values below 1 comes
  // before the cast to size_t.
  if (Sub.empty() || Offset < 1 || size_t(Offset) > S.size()) return 0;
  const size_t At = S.find(Sub, size_t(Offset - 1));
  return At == std::string::npos ? 0 : int(At + 1);
}

int PosXBytes(const std::string& Sub, const std::string& S) {
  if (Sub.empty() || S.empty()) return 0;
  size_t P = 0;
  while (S.size() - P >= Sub.size() && S[P] == Sub[0]) P += Sub.size();
  return P >= S.size() ? 0 : int(P + 1);
}

// Keeps the last part and marks the gap with "...". With "\" and Len 20, "C:\aaa\bbb\ccc\file.txt"
// has 23 bytes: Dir 0 gives "C:\...\ccc\file.txt", Dir 1 gives "C:\aaa\...\file.txt".
std::string Crop(const std::string& S, int32_t Len, int32_t Dir, const std::string& Delimiter) {
  if (S.empty() || int64_t(S.size()) <= Len) return S;
  std::vector<std::string> Parts;
  // One single part comes back whole through the first return after the split.
  if (Delimiter.empty()) {
    Parts.push_back(S);
  } else {
    size_t P = 0;
    for (size_t At; (At = S.find(Delimiter, P)) != std::string::npos; P = At + Delimiter.size())
      Parts.push_back(S.substr(P, At - P));
    Parts.push_back(S.substr(P));
  }
  // More than one part is required, so that the last part is not taken as the drive too.
  const bool ADrive = Parts.size() > 1 && Parts[0].size() >= 2 && Parts[0].back() == ':';
  const std::string APrefix = ADrive ? Parts[0] + Delimiter : "";
  const std::string E = "..." + Delimiter, L = Parts.back();
  const int64_t ALen = Len;
  // Equality already counts as too long. For "file.txt" behind "C:\", a Len of 12 gives
  // "file.txt", and 13 to 15 give "...\file.txt".
  if (int64_t(E.size() + L.size()) >= ALen) return L;
  if (int64_t(E.size() + L.size() + APrefix.size()) >= ALen) return E + L;
  const size_t AFirst = ADrive ? 1 : 0, ALast = Parts.size() - 1;
  std::string ACollected;
  if (Dir == 0) {
    // Compares before it decrements, so K runs from ALast - 1 down to AFirst and the unsigned
    // index is not used after wrapping.
    for (size_t K = ALast; K-- > AFirst;) {
      const std::string ANext = Parts[K] + Delimiter + ACollected;
      // Here a total of exactly Len still fits.
      if (int64_t(APrefix.size() + E.size() + ANext.size() + L.size()) > ALen) break;
      ACollected = ANext;
    }
    return APrefix + E + ACollected + L;
  }
  if (Dir == 1) {
    for (size_t K = AFirst; K < ALast; ++K) {
      const std::string ANext = ACollected + Parts[K] + Delimiter;
      if (int64_t(APrefix.size() + ANext.size() + E.size() + L.size()) > ALen) break;
      ACollected = ANext;
    }
    return APrefix + ACollected + E + L;
  }
  // Other values of Dir give "", but just for texts that got past the returns above.
  return "";
}

}  // namespace vindral::qhlib
