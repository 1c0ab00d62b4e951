#include "imaging/model/PxEncoders.h"

#include <cmath>

namespace vindral {

void Base64EncodeStreamToText(TStream& Stream, std::ostream& F, int LineLength) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const double groupsPerLine = LineLength / 4.0;
  int64_t remaining = Stream.Size() - Stream.Position();
  while (remaining > 0) {
    int groups = 0;
    do {
      uint8_t in[3] = {0, 0, 0};
      int n = static_cast<int>(Stream.Read(in, remaining < 3 ? remaining : 3));
      if (n <= 0) {
        remaining = 0;
        break;
      }
      remaining -= n;
      char out[4] = {kAlphabet[in[0] >> 2], kAlphabet[((in[0] & 3) << 4) | (in[1] >> 4)],
                     kAlphabet[((in[1] & 15) << 2) | (in[2] >> 6)], kAlphabet[in[2] & 63]};
      if (n < 3) out[3] = '=';
      if (n < 2) out[2] = '=';
      F.write(out, 4);
      ++groups;
    } while (groups < groupsPerLine && remaining > 0);
    if (groups > 0) F << '\n';
  }
}

int ASCII85Encode(const uint8_t*& Src, int Count, char*& Dst, int& Written) {
  static const uint32_t kDivisors[5] = {52200625, 614125, 7225, 85, 1};
  int total = 0;
  int line = 0;
  while (Count > 0) {
    int n = Count < 4 ? Count : 4;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | (i < n ? Src[i] : 0);
    Src += n;
    int chars;
    if (n == 4 && v == 0) {
      *Dst++ = 'z';
      chars = 1;
    } else {
      chars = n + 1;
      for (int i = 0; i < chars; ++i) *Dst++ = static_cast<char>((v / kDivisors[i]) % 85 + 33);
    }
    Written += chars;
    total += chars;
    line += chars;
    if (line > 74) {
      *Dst++ = '\r';
      *Dst++ = '\n';
      total += 2;
      line = 0;
    }
    Count -= 4;
  }
  *Dst++ = '~';
  *Dst++ = '>';
  *Dst++ = '\r';
  *Dst++ = '\n';
  return total + 4;
}

int RunLengthEncode(const uint8_t* Src, int Count, uint8_t* Dst) {
  int j = 0, out = 0;
  while (j < Count) {
    int run = 1;
    while (j + run < Count && run < 128 && Src[j + run] == Src[j]) ++run;
    if (run >= 2) {
      Dst[out++] = static_cast<uint8_t>(257 - run);
      Dst[out++] = Src[j];
      j += run;
      continue;
    }
    int literal = 1;
    while (j + literal < Count && literal < 128 && Src[j + literal] != Src[j + literal - 1]) ++literal;
    Dst[out++] = static_cast<uint8_t>(literal - 1);
    for (int i = 0; i < literal; ++i) Dst[out++] = Src[j + i];
    j += literal;
  }
  Dst[out++] = 128;
  return out;
}

}  // namespace vindral
