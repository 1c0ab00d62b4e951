/*
 * Turns binary data into printable text or packed bytes. The Base64 routine pulls its input from a
 * stream and breaks the lines itself, while the ASCII85 and run-length routines fill memory that
 * the caller has sized beforehand. No state is kept between calls.
 */
#include "imaging/model/PxEncoders.h"

#include <cmath>

namespace vindral {

void Base64EncodeStreamToText(TStream& Stream, std::ostream& F, int LineLength) {
  static const char KAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The quotient stays fractional so that the loop below rounds up: a LineLength of 10 gives 2.5,
  // and the line ends after three groups, 12 characters.
  const double GroupsPerLine = LineLength / 4.0;
  int64_t Remaining = Stream.Size() - Stream.Position();
  while (Remaining > 0) {
    int Groups = 0;
    do {
      uint8_t In[3] = {0, 0, 0};
      int N = static_cast<int>(Stream.Read(In, Remaining < 3 ? Remaining : 3));
      if (N <= 0) {
        Remaining = 0;
        break;
      }
      Remaining -= N;
      char Out[4] = {KAlphabet[In[0] >> 2], KAlphabet[((In[0] & 3) << 4) | (In[1] >> 4)],
                     KAlphabet[((In[1] & 15) << 2) | (In[2] >> 6)], KAlphabet[In[2] & 63]};
      if (N < 3) Out[3] = '=';
      if (N < 2) Out[2] = '=';
      F.write(Out, 4);
      ++Groups;
    } while (Groups < GroupsPerLine && Remaining > 0);
    if (Groups > 0) F << '\n';
  }
}

int ASCII85Encode(const uint8_t*& Src, int Count, char*& Dst, int& Written) {
  static const uint32_t KDivisors[5] = {52200625, 614125, 7225, 85, 1};
  int Total = 0;
  int Line = 0;
  while (Count > 0) {
    int N = Count < 4 ? Count : 4;
    uint32_t V = 0;
    for (int I = 0; I < 4; ++I) V = (V << 8) | (I < N ? Src[I] : 0);
    Src += N;
    int Chars;
    // Only a full group of zeros may shrink to "z". A partial group of N bytes keeps N + 1 digits,
    // so a lone 0xFF gives "rr".
    if (N == 4 && V == 0) {
      *Dst++ = 'z';
      Chars = 1;
    } else {
      Chars = N + 1;
      for (int I = 0; I < Chars; ++I) *Dst++ = static_cast<char>((V / KDivisors[I]) % 85 + 33);
    }
    Written += Chars;
    Total += Chars;
    Line += Chars;
    if (Line > 74) {
      *Dst++ = '\r';
      *Dst++ = '\n';
      Total += 2;
      Line = 0;
    }
    Count -= 4;
  }
  *Dst++ = '~';
  *Dst++ = '>';
  *Dst++ = '\r';
  *Dst++ = '\n';
  return Total + 4;
}

int RunLengthEncode(const uint8_t* Src, int Count, uint8_t* Dst) {
  int J = 0, Out = 0;
  while (J < Count) {
    int Run = 1;
    while (J + Run < Count && Run < 128 && Src[J + Run] == Src[J]) ++Run;
    if (Run >= 2) {
      // Run is 2..128 here, so the code is 129..255 and cannot be mistaken for the end byte 128.
      Dst[Out++] = static_cast<uint8_t>(257 - Run);
      Dst[Out++] = Src[J];
      J += Run;
      continue;
    }
    // A literal takes in the first byte of a run that follows it: A B B B becomes 1 A B, then 255
    // B.
    int Literal = 1;
    while (J + Literal < Count && Literal < 128 && Src[J + Literal] != Src[J + Literal - 1]) ++Literal;
    Dst[Out++] = static_cast<uint8_t>(Literal - 1);
    for (int I = 0; I < Literal; ++I) Dst[Out++] = Src[J + I];
    J += Literal;
  }
  Dst[Out++] = 128;
  return Out;
}

}  // namespace vindral
