/*
 * Decodes one Huffman-coded lossless JPEG frame from memory into interleaved 16-bit samples.
 * DecodeLosslessJPEG walks the marker segments up to the scan header, collecting the tables, frame
 * size, restart interval and predictor, and checks them before it allocates the samples. For each
 * sample DecodeCategory then takes bits from TBitReader and looks them up in a THuffman to get the
 * size of the next difference, which is added to a prediction from samples already decoded.
 * Samples can therefore only be decoded in order.
 */
#include "imaging/formats/DICOMLosslessJPEG.h"

#include <array>

namespace vindral {

namespace {

// Holds one table in two forms: a direct lookup for codes of up to 8 bits and per-length ranges
// for the longer ones. A FastLength of 0 means that no short code begins with those 8 bits.
struct THuffman {
  bool Defined = false;
  // Canonical codes: for each length the largest code and where its
  // symbols start.
  std::array<int32_t, 18> MaxCode{};
  std::array<int32_t, 17> ValPtr{}, MinCode{};
  std::vector<uint8_t> Symbols;
  // The symbol and length of the codes of up to 8 bits by their first 8 bits.
  std::array<uint8_t, 256> FastSymbol{}, FastLength{};

  // Counts has 16 entries, the number of codes of each length, and Values the symbols in code
  // order. Codes are given out by counting up and doubling at each new length: two codes of length
  // 2 and one of length 3 become 00, 01 and 100.
  bool Build(const uint8_t* Counts, const uint8_t* Values, int Total) {
    Symbols.assign(Values, Values + Total);
    int ACode = 0, AK = 0;
    FastLength.fill(0);
    for (int AL = 1; AL <= 16; ++AL) {
      ValPtr[size_t(AL)] = AK;
      MinCode[size_t(AL)] = ACode;
      for (int AI = 0; AI < Counts[AL - 1]; ++AI, ++AK, ++ACode) {
        // A short code fills each slot that starts with it: the 3-bit code 100 leaves 5 bits free
        // and takes slots 128 to 159.
        if (AL <= 8)
          for (int AF = 0; AF < 1 << (8 - AL); ++AF) {
            const int AIndex = (ACode << (8 - AL)) | AF;
            if (AIndex > 255) return false;
            FastSymbol[size_t(AIndex)] = Values[AK];
            FastLength[size_t(AIndex)] = uint8_t(AL);
          }
      }
      // The -1 of a length without codes is below any code read, so the search in DecodeCategory
      // moves on to the next length.
      MaxCode[size_t(AL)] = Counts[AL - 1] ? ACode - 1 : -1;
      // ACode is one past the last code here, so 1 << AL means the length is exactly full; beyond
      // that the counts describe no valid code.
      if (ACode > (1 << AL)) return false;
      ACode <<= 1;
    }
    MaxCode[17] = INT32_MAX;
    Defined = true;
    return true;
  }
};

// The entropy-coded bytes with the stuffed zeros taken out; a marker ends
// the bits until a restart moves past it.
class TBitReader {
 public:
  TBitReader(const uint8_t* Data, size_t Size, size_t Pos) : FData(Data), FSize(Size), FPos(Pos) {}
  // Consumes nothing. Near the end of the data Fill supplies zeros for the missing bits, so a
  // short last code can still be looked up.
  int Peek8() {
    Fill(8);
    return int((FBuffer >> (FCount - 8)) & 0xFF);
  }
  int Bits(int N) {
    if (N == 0) return 0;
    Fill(N);
    FCount -= N;
    // Consumed bits stay in the buffer above FCount; the mask drops them.
    return int((FBuffer >> FCount) & ((1u << N) - 1));
  }
  void Skip(int N) {
    Fill(N);
    FCount -= N;
  }
  bool Overrun() const { return FOverrun > 64; }
  // Drops the buffered bits and steps past the next restart marker.
  bool Restart() {
    FCount = 0;
    FBuffer = 0;
    FAtMarker = false;
    while (FPos + 1 < FSize && !(FData[FPos] == 0xFF && FData[FPos + 1] >= 0xD0 && FData[FPos + 1] <= 0xD7)) ++FPos;
    if (FPos + 1 >= FSize) return false;
    FPos += 2;
    return true;
  }

 private:
  // Appends whole bytes until N bits are buffered. At a marker FPos stays on its FF, so that
  // Restart can find it, and zeros are appended instead.
  void Fill(int N) {
    while (FCount < N) {
      uint32_t AB = 0;
      if (!FAtMarker && FPos < FSize) {
        AB = FData[FPos];
        if (AB == 0xFF) {
          // FF 00 in the stream is one data byte of FF, so both bytes are passed and AB keeps its
          // value.
          if (FPos + 1 < FSize && FData[FPos + 1] == 0x00) {
            FPos += 2;
          } else {
            FAtMarker = true;
            AB = 0;
            ++FOverrun;
          }
        } else {
          ++FPos;
        }
      } else {
        ++FOverrun;
      }
      FBuffer = (FBuffer << 8) | AB;
      FCount += 8;
    }
  }
  const uint8_t* FData;
  size_t FSize, FPos;
  uint64_t FBuffer = 0;
  int FCount = 0;
  bool FAtMarker = false;
  int FOverrun = 0;
};

int DecodeCategory(TBitReader& In, const THuffman& H) {
  const int AFast = In.Peek8();
  if (H.FastLength[size_t(AFast)]) {
    In.Skip(H.FastLength[size_t(AFast)]);
    return H.FastSymbol[size_t(AFast)];
  }
  // The peek consumed nothing, so a long code is read again from its first bit until it is no
  // larger than the largest code of its length.
  int ACode = In.Bits(1), AL = 1;
  while (AL <= 16 && ACode > H.MaxCode[size_t(AL)]) {
    ACode = (ACode << 1) | In.Bits(1);
    ++AL;
  }
  if (AL > 16) return -1;
  // Codes of one length are consecutive, so the distance from the first one finds the symbol: code
  // 101 with MinCode 100 and ValPtr 2 gives symbol 3.
  const int AIndex = H.ValPtr[size_t(AL)] + ACode - H.MinCode[size_t(AL)];
  return AIndex >= 0 && size_t(AIndex) < H.Symbols.size() ? H.Symbols[size_t(AIndex)] : -1;
}

}  // namespace

// After a false result Out may hold header values or part of the samples.
bool DecodeLosslessJPEG(const uint8_t* D, size_t N, TLosslessJPEGImage& Out) {
  if (N < 32 || D[0] != 0xFF || D[1] != 0xD8) return false;
  THuffman ATables[4];
  int ARestart = 0, APredictor = 1, APoint = 0;
  bool ALossless = false;
  std::vector<int> AComponentIds, ASelectors;
  size_t P = 2;
  for (;;) {
    if (P + 4 > N || D[P] != 0xFF) return false;
    const int ACode = D[P + 1];
    // FF bytes may pad the space before a marker, so only one is passed and the next byte is tried
    // as the code.
    if (ACode == 0xFF) {
      ++P;
      continue;
    }
    // These markers have no length field; reading one would misplace P.
    if (ACode == 0xD8 || ACode == 0x01 || (ACode >= 0xD0 && ACode <= 0xD7)) {
      P += 2;
      continue;
    }
    if (ACode == 0xD9) return false;
    // The length counts its own two bytes but not the marker, hence the 2 taken off for ASize and
    // added when P advances.
    const size_t ALength = size_t(D[P + 2]) << 8 | D[P + 3];
    if (ALength < 2 || P + 2 + ALength > N) return false;
    const uint8_t* S = D + P + 4;
    const size_t ASize = ALength - 2;
    if (ACode >= 0xC0 && ACode <= 0xCF && ACode != 0xC4 && ACode != 0xC8 && ACode != 0xCC) {
      // Only SOF3 is the lossless process with Huffman coding.
      if (ACode != 0xC3 || ASize < 6) return false;
      ALossless = true;
      Out.Precision = S[0];
      Out.Height = S[1] << 8 | S[2];
      Out.Width = S[3] << 8 | S[4];
      Out.Components = S[5];
      if (ASize < 6 + 3 * size_t(Out.Components) || Out.Components < 1 || Out.Components > 4) return false;
      for (int AC = 0; AC < Out.Components; ++AC) AComponentIds.push_back(S[6 + 3 * AC]);
    } else if (ACode == 0xC4) {
      // One segment may define several tables, each an id byte, 16 counts and the symbols.
      size_t AI = 0;
      while (AI + 17 <= ASize) {
        const int AId = S[AI] & 0x0F;
        int ATotal = 0;
        for (int AK = 0; AK < 16; ++AK) ATotal += S[AI + 1 + AK];
        // Difference sizes run from 0 to 16, so 17 symbols are the most a table needs.
        if (ATotal > 17 || AId > 3 || AI + 17 + size_t(ATotal) > ASize) return false;
        for (int AK = 0; AK < ATotal; ++AK)
          if (S[AI + 17 + AK] > 16) return false;
        if (!ATables[AId].Build(S + AI + 1, S + AI + 17, ATotal)) return false;
        AI += 17 + size_t(ATotal);
      }
    } else if (ACode == 0xDD) {
      if (ASize >= 2) ARestart = S[0] << 8 | S[1];
    } else if (ACode == 0xDA) {
      if (!ALossless || ASize < 1) return false;
      const int ANs = S[0];
      // Only a scan that interleaves all components of the frame is accepted.
      if (ANs != Out.Components || ASize < 1 + 2 * size_t(ANs) + 3) return false;
      for (int AC = 0; AC < ANs; ++AC) ASelectors.push_back(S[2 + 2 * AC] >> 4 & 3);
      APredictor = S[1 + 2 * ANs];
      APoint = S[3 + 2 * ANs] & 0x0F;
      P += 2 + ALength;
      break;
    }
    P += 2 + ALength;
  }
  const int AW = Out.Width, AH = Out.Height, AC = Out.Components;
  if (AW <= 0 || AH <= 0 || Out.Precision < 2 || Out.Precision > 16 || APredictor < 1 || APredictor > 7 ||
      APoint >= Out.Precision)
    return false;
  for (int AK : ASelectors)
    if (!ATables[AK].Defined) return false;
  // Each sample takes at least one bit of entropy-coded data.
  if (double(AW) * AH * AC > double(N - P) * 8 + 64) return false;
  Out.Samples.assign(size_t(AW) * AH * AC, 0);
  TBitReader AIn(D, N, P);
  // Half the sample range after the point transform: 12 bits without a shift start from 2048.
  // APoint below Precision keeps this shift from going negative.
  const int AInitial = 1 << (Out.Precision - APoint - 1);
  const int AMask = (1 << 16) - 1;
  int ADone = 0;
  // The scan's first line and that of every restart interval start from the
  // initial value and predict from the left; later lines start from above.
  bool AFirstLine = true, AFirstSample = true;
  for (int AY = 0; AY < AH; ++AY) {
    for (int AX = 0; AX < AW; ++AX) {
      if (ARestart > 0 && ADone > 0 && ADone % ARestart == 0) {
        if (!AIn.Restart()) return false;
        AFirstLine = AFirstSample = true;
      }
      for (int AK = 0; AK < AC; ++AK) {
        const size_t AAt = (size_t(AY) * AW + AX) * AC + AK;
        int APred;
        if (AFirstSample)
          APred = AInitial;
        else if (AFirstLine)
          APred = Out.Samples[AAt - AC];
        else if (AX == 0)
          APred = Out.Samples[AAt - size_t(AW) * AC];
        else {
          // The neighbours to the left, above and above left, each of the same component.
          const int ARa = Out.Samples[AAt - AC], ARb = Out.Samples[AAt - size_t(AW) * AC],
                    ARc = Out.Samples[AAt - size_t(AW) * AC - AC];
          switch (APredictor) {
            case 1:
              APred = ARa;
              break;
            case 2:
              APred = ARb;
              break;
            case 3:
              APred = ARc;
              break;
            case 4:
              APred = ARa + ARb - ARc;
              break;
            case 5:
              APred = ARa + ((ARb - ARc) >> 1);
              break;
            case 6:
              APred = ARb + ((ARa - ARc) >> 1);
              break;
            default:
              APred = (ARa + ARb) >> 1;
              break;
          }
        }
        const int AS = DecodeCategory(AIn, ATables[ASelectors[size_t(AK)]]);
        if (AS < 0 || AS > 16) return false;
        int ADiff = 0;
        if (AS == 16) {
          // Size 16 has no extra bits in the stream; reading any would lose the position.
          ADiff = 32768;
        } else if (AS > 0) {
          ADiff = AIn.Bits(AS);
          // A value whose top bit is clear stands for a negative difference: with AS 3, 5 stays 5
          // but 2 becomes 2 - 7 = -5.
          if (ADiff < (1 << (AS - 1))) ADiff -= (1 << AS) - 1;
        }
        // The sum is taken modulo 65536, so a negative prediction or a large difference wraps
        // instead of failing.
        Out.Samples[AAt] = uint16_t((APred + ADiff) & AMask);
      }
      AFirstSample = false;
      ++ADone;
      if (AIn.Overrun()) return false;
    }
    AFirstLine = false;
  }
  // Prediction uses the unshifted values, so the scaling has to wait until the last sample is
  // decoded.
  if (APoint)
    for (uint16_t& AV : Out.Samples) AV = uint16_t(AV << APoint);
  return true;
}

}  // namespace vindral
