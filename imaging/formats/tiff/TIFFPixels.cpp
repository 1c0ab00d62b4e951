#include "imaging/formats/tiff/TIFFPixels.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/tiff/CCITTFax.h"
#include "imaging/formats/tiff/TIFFCIELab.h"
#include "imaging/formats/tiff/TIFFJPEG.h"
#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxColorSpaces.h"

namespace vindral {

// ---- colour conversion ------------------------------------------------------------

namespace {
inline uint8_t ClampToByte(double V) {
  return V <= 0 ? 0 : V >= 255 ? 255 : static_cast<uint8_t>(V + 0.5);
}
}  // namespace

void TIFFPlainColorConvert(const void* Source, int SourceFormat, void* Dest, int Count, int DestFormat) {
  if (DestFormat != 1 || Count <= 0) return;
  const uint8_t* AS = static_cast<const uint8_t*>(Source);
  TRGB* AD = static_cast<TRGB*>(Dest);
  switch (SourceFormat) {
    case 0:
      for (int AI = 0; AI < Count; ++AI) AD[AI] = TRGB{AS[AI * 3 + 2], AS[AI * 3 + 1], AS[AI * 3]};
      break;
    case 1:
      std::memmove(AD, AS, size_t(Count) * 3);
      break;
    case 2:
      CMYKToRGBRow(reinterpret_cast<const TCMYK*>(AS), AD, Count);
      break;
    case 4:
      TIFFCIELabToRGBRow(AS, AD, Count);
      break;
    case 5:
      for (int AI = 0; AI < Count; ++AI) AD[AI] = TRGB{AS[AI], AS[AI], AS[AI]};
      break;
    case 6:
      for (int AI = 0; AI < Count; ++AI) AD[AI] = TRGB{AS[AI * 6 + 5], AS[AI * 6 + 3], AS[AI * 6 + 1]};
      break;
    case 7:
      for (int AI = 0; AI < Count; ++AI) AD[AI] = TRGB{AS[AI * 6 + 4], AS[AI * 6 + 2], AS[AI * 6]};
      break;
    case 8:
      for (int AI = 0; AI < Count; ++AI) {
        double AY = AS[AI * 3], ACb = AS[AI * 3 + 1] - 128.0, ACr = AS[AI * 3 + 2] - 128.0;
        AD[AI] = TRGB{ClampToByte(AY + 1.772 * ACb), ClampToByte(AY - 0.344136 * ACb - 0.714136 * ACr),
                      ClampToByte(AY + 1.402 * ACr)};
      }
      break;
    default:
      break;
  }
}

// ---- progress ---------------------------------------------------------------------

void TTIFFProgress::AddRows(int64_t Rows) {
  FRows += Rows;
  if (!FRec.Callback) return;
  int APercent = static_cast<int>(double(FRows) * FRec.PercentPerRow);
  if (APercent != FLast) {
    FLast = APercent;
    FRec.Callback(FRec.Sender, APercent);
  }
}

int64_t TIFFRowBytes(const TTIFFVars& Vars, int64_t Width, int Samples) {
  if (Vars.PhotometricInterpretation == 6 && Vars.Compression != 7 && Vars.YCbCrSubSampling[0] == 2 &&
      Vars.YCbCrSubSampling[1] == 1 && Samples == 3 && Vars.BitsPerSample == 8)
    return (Width + 1) / 2 * 4;
  // 2 x 2: six bytes per two pixels of two rows, half of them per row.
  if (Vars.PhotometricInterpretation == 6 && Vars.Compression != 7 && Vars.YCbCrSubSampling[0] == 2 &&
      Vars.YCbCrSubSampling[1] == 2 && Samples == 3 && Vars.BitsPerSample == 8)
    return (Width + 1) / 2 * 3;
  return (int64_t(Samples) * Width * Vars.BitsPerSample + 7) / 8;
}

namespace {

bool IsFax(int Compression) {
  return Compression >= 2 && Compression <= 4;
}

// The most bytes of one decoded row a byte of compressed data can give.
int64_t MaxRowBytesPerDataByte(int Compression, int64_t Width) {
  switch (Compression) {
    case 5:
      return 2800;
    case 8:
    case 32946:
      return 1040;
    case 32773:
      return 64;
    default:
      return IsFax(Compression) ? std::max<int64_t>(1, (Width + 7) / 8) * 8 : 1;
  }
}

// ---- row decompression ------------------------------------------------------------

class TRowDecoder {
 public:
  TRowDecoder(const TTIFFVars& V, uint8_t* Data, int64_t Size, int64_t RowBytes, int64_t RowCount, int64_t BitWidth)
      : FV(V),
        FData(Data),
        FSize(Size < 0 ? 0 : Size),
        FRowBytes(RowBytes),
        FRowCount(RowCount),
        FBitWidth(BitWidth),
        FRow(V.Compression == 1 ? 0 : static_cast<size_t>(RowBytes) + 8, 0) {
    if (IsFax(V.Compression)) FRef.assign(static_cast<size_t>((BitWidth + 7) / 8) + 8, 0xFF);
    if (V.FillOrder == 2 && (V.Compression == 32773 || V.Compression == 8 || V.Compression == 32946))
      for (int64_t AI = 0; AI < FSize; ++AI) FData[AI] = ReversedBits[FData[AI]];
  }
  // True once a row asked for lay beyond the block's data.
  bool Short() const { return FShort; }
  ~TRowDecoder() {
    if (FLzw && FV.LZWDecoder) FV.LZWDecoder(nullptr, 0, 0, FLzw, 1);
  }
  TRowDecoder(const TRowDecoder&) = delete;
  TRowDecoder& operator=(const TRowDecoder&) = delete;

  // The next decoded row of RowBytes bytes (writable), nullptr on failure.
  uint8_t* Next() {
    const int AWidth = static_cast<int>(std::min<int64_t>(FBitWidth, 0x7FFFFFF0));
    uint8_t* ARow = FRow.data();
    switch (FV.Compression) {
      case 1: {
        if (FPos + FRowBytes <= FSize) {
          ARow = FData + FPos;
        } else {
          // The data ends inside the block: the rest is not there.
          FShort = true;
          return nullptr;
        }
        FPos += FRowBytes;
        if (FV.FillOrder == 2 && FV.BitsPerSample <= 8)
          for (int64_t AI = 0; AI < FRowBytes; ++AI) ARow[AI] = ReversedBits[ARow[AI]];
        break;
      }
      case 2:
        if (FPos < FSize)
          FPos += CCITTDecodeMHRow(ARow, FData + FPos, FSize - FPos, AWidth, FV.FillOrder);
        else
          std::memset(ARow, 0xFF, static_cast<size_t>(FRowBytes));
        break;
      case 3:
        if (FV.T4Options & 1)
          FPos = CCITTDecode2DRow(ARow, FData, FSize, AWidth, FRef.data(), FPos, FV.FillOrder, true);
        else
          FPos = CCITTDecode1DRow(ARow, FData, FSize, AWidth, FPos, FV.FillOrder);
        break;
      case 4:
        FPos = CCITTDecode2DRow(ARow, FData, FSize, AWidth, FRef.data(), FPos, FV.FillOrder, (FV.T4Options & 4) != 0);
        break;
      case 5: {
        if (!FV.LZWDecoder) return nullptr;
        const uint8_t* AR = FV.LZWDecoder(FData, FSize, static_cast<int>(FRowBytes), FLzw, FV.FillOrder);
        if (!AR) return nullptr;
        std::memcpy(ARow, AR, static_cast<size_t>(FRowBytes));
        break;
      }
      case 8:
      case 32946: {
        if (!FInflated) Inflate();
        int64_t AAt = FRowIndex * FRowBytes;
        std::fill(FRow.begin(), FRow.end(), 0);
        int64_t Have = static_cast<int64_t>(FInflate.size());
        if (AAt < Have) std::memcpy(ARow, FInflate.data() + AAt, static_cast<size_t>(std::min(FRowBytes, Have - AAt)));
        if (AAt + FRowBytes > Have) FShort = true;
        break;
      }
      case 32773:
        UnpackBits(ARow);
        break;
      default:
        std::fill(FRow.begin(), FRow.end(), 0);
        break;
    }
    ++FRowIndex;
    return ARow;
  }

 private:
  void Inflate() {
    FInflated = true;
    // Never more than the block can use, nor more than Deflate can make of
    // the data (about 1032 : 1): a small stream cannot grow into a bomb.
    uint64_t Want = std::min<uint64_t>(uint64_t(FRowBytes) * uint64_t(FRowCount), uint64_t(FSize) * 1040 + 1024);
    if (Want == 0 || FSize == 0) return;
    FInflate.resize(static_cast<size_t>(Want));
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK) {
      FInflate.clear();
      return;
    }
    Z.next_in = FData;
    Z.next_out = FInflate.data();
    uint64_t InLeft = static_cast<uint64_t>(FSize), OutLeft = Want;
    for (;;) {
      uInt InChunk = static_cast<uInt>(std::min<uint64_t>(InLeft, 1u << 30));
      uInt OutChunk = static_cast<uInt>(std::min<uint64_t>(OutLeft, 1u << 30));
      Z.avail_in = InChunk;
      Z.avail_out = OutChunk;
      int Rc = inflate(&Z, Z_NO_FLUSH);
      InLeft -= InChunk - Z.avail_in;
      OutLeft -= OutChunk - Z.avail_out;
      if (Rc != Z_OK || OutLeft == 0 || (InLeft == 0 && Z.avail_in == 0 && Z.avail_out != 0)) break;
    }
    inflateEnd(&Z);
    FInflate.resize(static_cast<size_t>(Want - OutLeft));
  }

  void UnpackBits(uint8_t* Row) {
    int64_t Filled = 0;
    std::memset(Row, 0, static_cast<size_t>(FRowBytes));
    while (Filled < FRowBytes && FPos < FSize) {
      int AN = static_cast<int8_t>(FData[FPos++]);
      if (AN >= 0) {
        int64_t ACount = AN + 1;
        int64_t Avail = std::min(ACount, FSize - FPos);
        int64_t Take = std::min(Avail, FRowBytes - Filled);
        std::memcpy(Row + Filled, FData + FPos, static_cast<size_t>(Take));
        Filled += Take;
        FPos += Avail;
      } else if (AN != -128) {
        if (FPos >= FSize) break;
        uint8_t AB = FData[FPos++];
        int64_t Take = std::min<int64_t>(1 - AN, FRowBytes - Filled);
        std::memset(Row + Filled, AB, static_cast<size_t>(Take));
        Filled += Take;
      }
    }
    if (Filled < FRowBytes) FShort = true;
  }

  const TTIFFVars& FV;
  uint8_t* FData;
  int64_t FSize;
  int64_t FRowBytes, FRowCount, FBitWidth;
  std::vector<uint8_t> FRow, FRef, FInflate;
  int64_t FPos = 0;  // byte position (none, MH, PackBits) or bit position (T.4, T.6)
  int64_t FRowIndex = 0;
  bool FInflated = false;
  bool FShort = false;
  TTIFFLZWDecoder* FLzw = nullptr;
};

// ---- predictor and sample unpacking ---------------------------------------------------

void UndoPredictor(uint8_t* Row, int64_t Width, int Samples, int Bits) {
  if (Bits == 8) {
    for (int64_t AI = Samples; AI < Width * Samples; ++AI) Row[AI] = static_cast<uint8_t>(Row[AI] + Row[AI - Samples]);
  } else if (Bits == 16) {
    auto* AW = reinterpret_cast<uint16_t*>(Row);
    for (int64_t AI = Samples; AI < Width * Samples; ++AI) {
      uint16_t AA, AB;
      std::memcpy(&AA, AW + AI, 2);
      std::memcpy(&AB, AW + AI - Samples, 2);
      AA = static_cast<uint16_t>(AA + AB);
      std::memcpy(AW + AI, &AA, 2);
    }
  }
}

// Samples of 2 to 7 bits (or 1 bit with several samples) to one byte each.
void UnpackSamples(const uint8_t* Row, uint8_t* Out, int64_t Count, int Bits) {
  int64_t ABit = 0;
  for (int64_t AI = 0; AI < Count; ++AI) {
    int AV = 0;
    for (int AB = 0; AB < Bits; ++AB, ++ABit) AV = (AV << 1) | ((Row[ABit >> 3] >> (7 - (ABit & 7))) & 1);
    Out[AI] = static_cast<uint8_t>(AV);
  }
}

inline uint16_t Word(const uint8_t* P, int64_t I) {
  uint16_t AW;
  std::memcpy(&AW, P + I * 2, 2);
  return AW;
}

// Colour / max(1/255, alpha/255), clamped: a colour under alpha 0 saturates.
inline uint8_t Unpremultiply(int C, int A) {
  if (A == 0) return C > 0 ? 255 : 0;
  int AV = C * 255 / A;
  return static_cast<uint8_t>(AV > 255 ? 255 : AV);
}
// The same for 16-bit samples, before they are cut to 8 bits.
inline int Unpremultiply16(int C, int A) {
  if (A == 0) return C > 0 ? 65535 : 0;
  int64_t AV = int64_t(C) * 65535 / A;
  return static_cast<int>(AV > 65535 ? 65535 : AV);
}

// ---- row conversion -----------------------------------------------------------------

// Index of the alpha sample among S samples (3 colour samples for RGB, 4 for
// CMYK, 1 for gray), whether it is associated, or -1.
int AlphaSample(const TTIFFVars& V, int ColorSamples, bool& Associated) {
  Associated = false;
  if (V.Alpha == nullptr || V.NoAlpha) return -1;
  int AExtra = V.SamplesPerPixel - ColorSamples;
  if (AExtra <= 0) return -1;
  for (int AK = 0; AK < std::min(AExtra, V.ExtraSamplesCount); ++AK)
    if (V.ExtraSamples[AK] == 1 || V.ExtraSamples[AK] == 2) {
      Associated = V.ExtraSamples[AK] == 1;
      return ColorSamples + AK;
    }
  // An extra sample without ExtraSamples counts as alpha, and so does the one
  // unspecified extra sample of an RGB or gray pixel (as other readers take it).
  if (V.ExtraSamplesCount == 0 || (AExtra == 1 && ColorSamples < 4 && V.ExtraSamples[0] == 0)) return ColorSamples;
  return -1;
}

class TRowWriter {
 public:
  TRowWriter(TTIFFVars& V, TPxBitmap& B) : FV(V), FB(B), FFormat(B.PixelFormat()), FWidth(B.Width()) {}

  // Writes N pixels of samples Src (8-bit bytes, 16-bit host words, or packed
  // bits for bilevel pages) to row Y from column X0.
  void Write(int64_t Y, int64_t X0, int64_t N, const uint8_t* Src, int Bits) {
    if (Y < 0 || Y >= FB.Height() || X0 >= FWidth) return;
    if (X0 + N > FWidth) N = FWidth - X0;
    if (N <= 0) return;
    uint8_t* ADst = FB.GetScanline(static_cast<int>(Y));
    if (!ADst) return;
    uint8_t* AAlpha = FV.Alpha && !FV.NoAlpha ? FV.Alpha->GetScanline(static_cast<int>(Y)) : nullptr;
    if (AAlpha) AAlpha += X0;
    const int AN = static_cast<int>(N), AX0 = static_cast<int>(X0);
    const int P = FV.PhotometricInterpretation, S = FV.SamplesPerPixel;
    FTmp.resize(size_t(AN) * 8);

    if (P == 6 && S == 3 && Bits == 8) {
      if (FV.YCbCrSubSampling[0] == 2 && FV.YCbCrSubSampling[1] == 1) {
        for (int AI = 0; AI < AN; ++AI) {
          const uint8_t* AG = Src + (AI / 2) * 4;
          FTmp[AI * 3] = AG[AI & 1];
          FTmp[AI * 3 + 1] = AG[2];
          FTmp[AI * 3 + 2] = AG[3];
        }
        ConvertYCbCr(FTmp.data(), ADst, AX0, AN);
      } else if (FV.YCbCrSubSampling[0] == 1 && FV.YCbCrSubSampling[1] == 1) {
        ConvertYCbCr(Src, ADst, AX0, AN);
      }
      return;
    }
    if (P == 2) return WriteRGB(ADst, AAlpha, AX0, AN, Src, Bits, S);
    if (P == 3) return WritePalette(ADst, AAlpha, AX0, AN, Src, Bits, S);
    if (P == 0 || P == 1) return WriteGray(ADst, AAlpha, AX0, AN, Src, Bits, S, P == 0);
    if (P == 5) return WriteCMYK(ADst, AAlpha, AX0, AN, Src, Bits, S);
    // CIELab is relative to the page's white point, which no general
    // colour conversion knows: libtiff's conversion shows it.
    if (P == 8 && S >= 3 && Bits == 8 && FFormat == px24RGB) {
      Gather(Src, AN, S, 3);
      TIFFCIELabToRGBRow(FTmp.data(), reinterpret_cast<TRGB*>(ADst) + AX0, AN, FV.WhitePoint);
    }
  }

 private:
  // The first Keep of every S samples, packed.
  void Gather(const uint8_t* Src, int N, int S, int Keep) {
    FTmp.resize(size_t(N) * size_t(Keep) + 8);
    for (int AI = 0; AI < N; ++AI)
      for (int AK = 0; AK < Keep; ++AK) FTmp[size_t(AI) * Keep + AK] = Src[size_t(AI) * S + AK];
  }
  void Convert(const uint8_t* Src, int Format, uint8_t* Dst, int X0, int N) {
    if (FFormat != px24RGB) return;
    if (FV.ColorConvert)
      FV.ColorConvert(Src, Format, Dst + size_t(X0) * 3, N, 1);
    else
      TIFFPlainColorConvert(Src, Format, Dst + size_t(X0) * 3, N, 1);
  }
  // Y, Cb, Cr triples by the page's luma coefficients and coding range, as
  // TIFF defines them; pages with JPEG's values take the shared converter.
  void ConvertYCbCr(const uint8_t* Src, uint8_t* Dst, int X0, int N) {
    const double* AL = FV.YCbCrCoefficients;
    const double* AR = FV.ReferenceBlackWhite;
    const TTIFFVars ADefault;
    const bool AOwn =
        !std::equal(AL, AL + 3, ADefault.YCbCrCoefficients) || !std::equal(AR, AR + 6, ADefault.ReferenceBlackWhite);
    // Coefficients that give no green (or none at all) cannot be inverted.
    if (!AOwn || !(std::abs(AL[1]) > 1e-6) || !std::isfinite(AL[0] + AL[1] + AL[2])) return Convert(Src, 8, Dst, X0, N);
    if (FFormat != px24RGB) return;
    auto ARange = [](double Black, double White) { return White - Black != 0 ? White - Black : 1.0; };
    const double AYScale = 255 / ARange(AR[0], AR[1]), ACbScale = 127 / ARange(AR[2], AR[3]),
                 ACrScale = 127 / ARange(AR[4], AR[5]);
    TRGB* AD = reinterpret_cast<TRGB*>(Dst) + X0;
    for (int AI = 0; AI < N; ++AI) {
      const double AY = (Src[AI * 3] - AR[0]) * AYScale;
      const double ACb = (Src[AI * 3 + 1] - AR[2]) * ACbScale;
      const double ACr = (Src[AI * 3 + 2] - AR[4]) * ACrScale;
      const double ARed = AY + ACr * (2 - 2 * AL[0]);
      const double ABlue = AY + ACb * (2 - 2 * AL[2]);
      const double AGreen = (AY - AL[0] * ARed - AL[2] * ABlue) / AL[1];
      AD[AI] = TRGB{ClampToByte(ABlue), ClampToByte(AGreen), ClampToByte(ARed)};
    }
  }
  void ClearFull() {
    if (FV.Alpha) FV.Alpha->SetFull(false);
  }

  void WriteRGB(uint8_t* Dst, uint8_t* Alpha, int X0, int N, const uint8_t* Src, int Bits, int S) {
    if (S == 1 && Bits == 16 && FFormat == px24RGB) {
      TRGB* AD = reinterpret_cast<TRGB*>(Dst) + X0;
      for (int AI = 0; AI < N; ++AI) {
        uint16_t AW = Word(Src, AI);
        AD[AI] = TRGB{static_cast<uint8_t>((AW & 31) * 8), static_cast<uint8_t>(((AW >> 5) & 31) * 8),
                      static_cast<uint8_t>(((AW >> 10) & 31) * 8)};
      }
      return;
    }
    if (S < 3 || (Bits != 8 && Bits != 16)) return;
    bool AAssociated = false;
    int AA = Alpha ? AlphaSample(FV, 3, AAssociated) : -1;
    if (Bits == 8) {
      if (AA >= 0 && FFormat == px24RGB) {
        ClearFull();
        TRGB* AD = reinterpret_cast<TRGB*>(Dst) + X0;
        for (int AI = 0; AI < N; ++AI) {
          const uint8_t* AP = Src + size_t(AI) * S;
          int Al = AP[AA];
          Alpha[AI] = static_cast<uint8_t>(Al);
          if (AAssociated)
            AD[AI] = TRGB{Unpremultiply(AP[2], Al), Unpremultiply(AP[1], Al), Unpremultiply(AP[0], Al)};
          else
            AD[AI] = TRGB{AP[2], AP[1], AP[0]};
        }
        return;
      }
      if (S == 3) return Convert(Src, 0, Dst, X0, N);
      Gather(Src, N, S, 3);
      return Convert(FTmp.data(), 0, Dst, X0, N);
    }
    // 16 bits: words in host order.
    if (FFormat == pxRGB48) {
      uint16_t* AD = reinterpret_cast<uint16_t*>(Dst) + size_t(X0) * 3;
      for (int AI = 0; AI < N; ++AI)
        for (int AK = 0; AK < 3; ++AK) AD[AI * 3 + AK] = Word(Src, int64_t(AI) * S + AK);
    } else if (FFormat == px24RGB) {
      TRGB* AD = reinterpret_cast<TRGB*>(Dst) + X0;
      for (int AI = 0; AI < N; ++AI) {
        int64_t AP = int64_t(AI) * S;
        int AR = Word(Src, AP), AG = Word(Src, AP + 1), AB = Word(Src, AP + 2);
        if (AA >= 0) {
          int Al = Word(Src, AP + AA);
          Alpha[AI] = static_cast<uint8_t>(Al >> 8);
          if (AAssociated) AR = Unpremultiply16(AR, Al), AG = Unpremultiply16(AG, Al), AB = Unpremultiply16(AB, Al);
        }
        AD[AI] = TRGB{static_cast<uint8_t>(AB >> 8), static_cast<uint8_t>(AG >> 8), static_cast<uint8_t>(AR >> 8)};
      }
      if (AA >= 0) ClearFull();
    }
  }

  void WritePalette(uint8_t* Dst, uint8_t* Alpha, int X0, int N, const uint8_t* Src, int Bits, int S) {
    const std::vector<TRGB>& AMap = FV.ColorMap;
    auto AEntry = [&](int Index) { return Index < static_cast<int>(AMap.size()) ? AMap[Index] : TRGB{}; };
    if (Bits == 1 && S == 1) {
      if (FFormat != px24RGB) return;
      TRGB* AD = reinterpret_cast<TRGB*>(Dst) + X0;
      for (int AI = 0; AI < N; ++AI) AD[AI] = AEntry((Src[AI >> 3] >> (7 - (AI & 7))) & 1);
      return;
    }
    if (Bits != 8) return;
    if (S == 2) {
      if (FFormat != px24RGB) return;
      TRGB* AD = reinterpret_cast<TRGB*>(Dst) + X0;
      for (int AI = 0; AI < N; ++AI) AD[AI] = AEntry(Src[AI * 2]);
      if (Alpha) {
        ClearFull();
        for (int AI = 0; AI < N; ++AI) Alpha[AI] = static_cast<uint8_t>(255 - Src[AI * 2 + 1]);
      }
      return;
    }
    if (S != 1) return;
    if (FFormat == px8p) {
      std::memcpy(Dst + X0, Src, size_t(N));
    } else if (FFormat == px24RGB) {
      TRGB* AD = reinterpret_cast<TRGB*>(Dst) + X0;
      for (int AI = 0; AI < N; ++AI) AD[AI] = AEntry(Src[AI]);
    }
  }

  void WriteGray(uint8_t* Dst, uint8_t* Alpha, int X0, int N, const uint8_t* Src, int Bits, int S, bool WhiteIsZero) {
    if (Bits == 1 && S == 1) {
      if (FFormat != px1g) return;
      // Decoded fax rows are 1 for white whatever the photometric; raw rows
      // hold the file's bits.
      bool Invert = IsFax(FV.Compression) ? !WhiteIsZero : WhiteIsZero;
      for (int AI = 0; AI < N; ++AI) {
        int ABit = (Src[AI >> 3] >> (7 - (AI & 7))) & 1;
        if (Invert) ABit ^= 1;
        int AX = X0 + AI;
        if (ABit)
          Dst[AX >> 3] |= static_cast<uint8_t>(0x80 >> (AX & 7));
        else
          Dst[AX >> 3] &= static_cast<uint8_t>(~(0x80 >> (AX & 7)));
      }
      return;
    }
    bool AAssociated = false;
    int AA = Alpha ? AlphaSample(FV, 1, AAssociated) : -1;
    if (Bits == 16) {
      int AShift = FV.Software.compare(0, 15, "Look@Molli v1.1") == 0 ? 4 : 8;
      if (FFormat == px16g && S == 1) {
        uint16_t* AD = reinterpret_cast<uint16_t*>(Dst) + X0;
        for (int AI = 0; AI < N; ++AI) {
          uint16_t AW = Word(Src, AI);
          AD[AI] = WhiteIsZero ? static_cast<uint16_t>(65535 - AW) : AW;
        }
      } else if (FFormat == px24RGB) {
        TRGB* AD = reinterpret_cast<TRGB*>(Dst) + X0;
        for (int AI = 0; AI < N; ++AI) {
          int AW = Word(Src, int64_t(AI) * S);
          if (WhiteIsZero) AW = 65535 - AW;
          if (AA >= 0) {
            int Al = Word(Src, int64_t(AI) * S + AA);
            Alpha[AI] = static_cast<uint8_t>(Al >> 8);
            if (AAssociated) AW = Unpremultiply16(AW, Al);
          }
          int AG = std::min(255, AW >> AShift);
          AD[AI] = TRGB{static_cast<uint8_t>(AG), static_cast<uint8_t>(AG), static_cast<uint8_t>(AG)};
        }
        if (AA >= 0) ClearFull();
      }
      return;
    }
    if (Bits != 8) return;
    // Sub-byte samples arrive unpacked; scale them to 8 bits.
    const int ABits = FV.BitsPerSample;
    const int AMax = ABits < 8 ? (1 << ABits) - 1 : 255;
    auto AGray = [&](int V) {
      if (AMax != 255) V = V * 255 / AMax;
      return static_cast<uint8_t>(WhiteIsZero ? 255 - V : V);
    };
    if (FFormat == px8g && S == 1) {
      for (int AI = 0; AI < N; ++AI) Dst[X0 + AI] = AGray(Src[AI]);
      return;
    }
    if (FFormat != px24RGB) return;
    TRGB* AD = reinterpret_cast<TRGB*>(Dst) + X0;
    for (int AI = 0; AI < N; ++AI) {
      int AG = AGray(Src[size_t(AI) * S]);
      if (AA >= 0) {
        int Al = Src[size_t(AI) * S + AA];
        Alpha[AI] = static_cast<uint8_t>(Al);
        if (AAssociated) AG = Unpremultiply(AG, Al);
      }
      AD[AI] = TRGB{static_cast<uint8_t>(AG), static_cast<uint8_t>(AG), static_cast<uint8_t>(AG)};
    }
    if (AA >= 0) ClearFull();
  }

  void WriteCMYK(uint8_t* Dst, uint8_t* Alpha, int X0, int N, const uint8_t* Src, int Bits, int S) {
    if (S < 4) return;
    FTmp.resize(size_t(N) * 4 + 8);
    uint8_t* ACmyk = FTmp.data();
    bool AAssociated = false;
    int AA = Alpha && Bits == 8 && S >= 5 ? AlphaSample(FV, 4, AAssociated) : -1;
    if (Bits == 8) {
      for (int AI = 0; AI < N; ++AI)
        for (int AK = 0; AK < 4; ++AK) {
          int Ink = Src[size_t(AI) * S + AK];
          if (AA >= 0 && AAssociated) Ink = Unpremultiply(Ink, Src[size_t(AI) * S + AA]);
          ACmyk[AI * 4 + AK] = static_cast<uint8_t>(~Ink);
        }
    } else if (Bits == 16) {
      for (int AI = 0; AI < N; ++AI)
        for (int AK = 0; AK < 4; ++AK)
          ACmyk[AI * 4 + AK] = static_cast<uint8_t>((Word(Src, int64_t(AI) * S + AK) >> 8) ^ 255);
    } else {
      return;
    }
    if (FFormat == pxCMYK) {
      std::memcpy(Dst + size_t(X0) * 4, ACmyk, size_t(N) * 4);
    } else if (FFormat == px24RGB) {
      Convert(ACmyk, 2, Dst, X0, N);
    }
    if (AA >= 0) {
      ClearFull();
      for (int AI = 0; AI < N; ++AI) Alpha[AI] = Src[size_t(AI) * S + AA];
    }
  }

  TTIFFVars& FV;
  TPxBitmap& FB;
  TPxPixelFormat FFormat;
  int64_t FWidth;
  std::vector<uint8_t> FTmp;
};

// ---- JPEG blocks ------------------------------------------------------------------

bool ConvertJPEGBlock(TTIFFVars& V, TPxBitmap& B, const TTIFFBlock& K, TTIFFProgress& Progress) {
  TTIFFJPEGImage Img;
  int APhotometric = V.JPEGTables.empty() ? 0 : V.PhotometricInterpretation;
  TIFFDecodeJPEG(K.Data[0], static_cast<size_t>(K.Size[0]), V.JPEGTables, APhotometric, -1, Img);
  if (Img.RowsDecoded == 0) {
    // A block the library cannot read at all is left as it is, as the
    // stream-level JPEG reader would; tables of the page are kept for the next.
    Progress.AddRows(K.RowCount);
    return true;
  }
  TTIFFVars Jv = V;
  Jv.SamplesPerPixel = Img.Components;
  Jv.BitsPerSample = 8;
  const int P = V.PhotometricInterpretation;
  // RGB and gray pages with an alpha sample hold it as a fourth (second)
  // JPEG component; it goes to the mask like the alpha of other pages.
  const bool WithAlpha = Img.Components == V.SamplesPerPixel &&
                         ((Img.Components == 4 && P == 2) || (Img.Components == 2 && (P == 0 || P == 1)));
  if (!WithAlpha) {
    Jv.ExtraSamplesCount = 0;
    Jv.Alpha = nullptr;
    Jv.NoAlpha = true;
  }
  Jv.PhotometricInterpretation = Img.Components == 3                 ? 2
                                 : Img.Components == 4 && !WithAlpha ? 5
                                 : Img.Components == 4               ? 2
                                 : P == 0                            ? 0
                                                                     : 1;
  TRowWriter AWriter(Jv, B);
  int64_t ARows = std::min<int64_t>(K.RowCount, Img.RowsDecoded);
  int64_t AWidth = std::min<int64_t>(K.Width, Img.Width);
  for (int64_t AR = 0; AR < ARows; ++AR)
    AWriter.Write(K.FirstRow + AR, K.X0, AWidth, Img.Pixels.data() + size_t(AR) * size_t(Img.Width) * Img.Components,
                  8);
  Progress.AddRows(K.RowCount);
  return true;
}

// Separate planes: each plane is a one-component JPEG of the block's size;
// their samples are interleaved and converted like chunky 8-bit rows. Planes
// of another size (subsampled chroma) leave the block as allocated.
bool ConvertJPEGPlanes(TTIFFVars& V, TPxBitmap& B, const TTIFFBlock& K, TTIFFProgress& Progress) {
  const int APlanes = K.Planes;
  std::vector<TTIFFJPEGImage> Img(static_cast<size_t>(APlanes));
  int64_t ARows = K.RowCount, AWidth = K.Width;
  for (int AP = 0; AP < APlanes; ++AP) {
    TTIFFJPEGImage& AI = Img[size_t(AP)];
    TIFFDecodeJPEG(K.Data[AP], static_cast<size_t>(K.Size[AP]), V.JPEGTables, 0, -1, AI);
    if (AI.RowsDecoded == 0 || AI.Components != 1 || AI.Width != Img[0].Width || AI.Height != Img[0].Height) {
      Progress.AddRows(K.RowCount);
      return true;
    }
    ARows = std::min<int64_t>(ARows, AI.RowsDecoded);
    AWidth = std::min<int64_t>(AWidth, AI.Width);
  }
  TTIFFVars Pv = V;
  Pv.BitsPerSample = 8;
  // The interleaved samples hold Y, Cb and Cr for every pixel.
  Pv.YCbCrSubSampling[0] = Pv.YCbCrSubSampling[1] = 1;
  TRowWriter AWriter(Pv, B);
  std::vector<uint8_t> ARow(static_cast<size_t>(AWidth) * size_t(APlanes));
  for (int64_t AR = 0; AR < ARows; ++AR) {
    for (int AP = 0; AP < APlanes; ++AP) {
      const uint8_t* ASrc = Img[size_t(AP)].Pixels.data() + size_t(AR) * size_t(Img[size_t(AP)].Width);
      for (int64_t AX = 0; AX < AWidth; ++AX) ARow[size_t(AX) * size_t(APlanes) + size_t(AP)] = ASrc[AX];
    }
    AWriter.Write(K.FirstRow + AR, K.X0, AWidth, ARow.data(), 8);
  }
  Progress.AddRows(K.RowCount);
  return true;
}

// The floating-point predictor (3): the row's bytes were differenced with
// a stride of one pixel, after each sample's bytes had been split into byte
// planes, most significant plane first. The samples come back in host order.
void UndoFloatPredictor(uint8_t* Row, int64_t Samples, int Stride, int SampleBytes, std::vector<uint8_t>& Tmp) {
  const int64_t ACount = Samples * SampleBytes;
  for (int64_t AI = Stride; AI < ACount; ++AI) Row[AI] = static_cast<uint8_t>(Row[AI] + Row[AI - Stride]);
  Tmp.assign(Row, Row + ACount);
  for (int64_t AI = 0; AI < Samples; ++AI)
    for (int AB = 0; AB < SampleBytes; ++AB) {
      const int APlane = std::endian::native == std::endian::little ? SampleBytes - AB - 1 : AB;
      Row[AI * SampleBytes + AB] = Tmp[static_cast<size_t>(APlane * Samples + AI)];
    }
}

// IEEE half precision to single.
float HalfToFloat(uint16_t H) {
  const int ASign = H >> 15, AExp = (H >> 10) & 31, AMant = H & 1023;
  float AV;
  if (AExp == 0)
    AV = std::ldexp(static_cast<float>(AMant), -24);
  else if (AExp == 31)
    AV = AMant ? 0.0f : 1e30f;
  else
    AV = std::ldexp(static_cast<float>(AMant | 1024), AExp - 25);
  return ASign ? -AV : AV;
}

// Floating-point samples (0 to 1) and 16-bit CIELab samples (L unsigned,
// a and b signed) as 8-bit samples: floats scaled to 0..255 and clamped,
// CIELab to the 8-bit CIELab layout, other words by their high byte.
void NarrowSamples(const uint8_t* Src, uint8_t* Out, int64_t Count, int Samples, int Bits, bool Float, bool Lab) {
  for (int64_t AI = 0; AI < Count * Samples; ++AI) {
    if (Float) {
      float AV;
      if (Bits == 32) {
        std::memcpy(&AV, Src + AI * 4, 4);
      } else {
        uint16_t AH;
        std::memcpy(&AH, Src + AI * 2, 2);
        AV = HalfToFloat(AH);
      }
      Out[AI] = !(AV > 0) ? 0 : AV >= 1 ? 255 : static_cast<uint8_t>(AV * 255.0f + 0.5f);
      continue;
    }
    uint16_t AW;
    std::memcpy(&AW, Src + AI * 2, 2);
    const int64_t ASample = AI % Samples;
    if (Lab && (ASample == 1 || ASample == 2))
      Out[AI] = static_cast<uint8_t>(static_cast<int8_t>(static_cast<int16_t>(AW) >> 8));
    else
      Out[AI] = static_cast<uint8_t>(AW >> 8);
  }
}

// YCbCr subsampled 2 x 2: each group of six bytes Y00 Y01 Y10 Y11 Cb Cr
// holds two pixels of two rows.
bool ConvertYCbCr22Block(TTIFFVars& V, TPxBitmap& B, const TTIFFBlock& K, int64_t Visible, TTIFFProgress& Progress) {
  const int64_t APairBytes = (K.Width + 1) / 2 * 6;
  const int64_t APairs = (K.RowCount + 1) / 2;
  TRowDecoder ADecoder(V, K.Data[0], K.Size[0], APairBytes, APairs, APairBytes * 8);
  TTIFFVars AYv = V;
  AYv.YCbCrSubSampling[0] = AYv.YCbCrSubSampling[1] = 1;
  TRowWriter AWriter(AYv, B);
  std::vector<uint8_t> ARows[2] = {std::vector<uint8_t>(size_t(Visible) * 3 + 8),
                                   std::vector<uint8_t>(size_t(Visible) * 3 + 8)};
  for (int64_t AP = 0; AP < APairs; ++AP) {
    const uint8_t* AG = ADecoder.Next();
    if (!AG || ADecoder.Short()) {
      if (!K.Cut) Progress.Rec().Refuse(kMsgTruncatedFile);
      return false;
    }
    for (int64_t AX = 0; AX < Visible; ++AX) {
      const uint8_t* AGroup = AG + (AX / 2) * 6;
      for (int AR = 0; AR < 2; ++AR) {
        uint8_t* ADst = ARows[AR].data() + AX * 3;
        ADst[0] = AGroup[AR * 2 + (AX & 1)];
        ADst[1] = AGroup[4];
        ADst[2] = AGroup[5];
      }
    }
    for (int AR = 0; AR < 2 && AP * 2 + AR < K.RowCount; ++AR) {
      AWriter.Write(K.FirstRow + AP * 2 + AR, K.X0, Visible, ARows[AR].data(), 8);
      Progress.AddRows(1);
    }
  }
  return true;
}

}  // namespace

bool TIFFConvertBlock(TTIFFVars& V, TPxBitmap& B, const TTIFFBlock& K, TTIFFProgress& Progress) {
  if (K.RowCount <= 0 || K.Width <= 0) return true;
  if (V.Compression == 7)
    return K.Planes > 1 ? ConvertJPEGPlanes(V, B, K, Progress) : ConvertJPEGBlock(V, B, K, Progress);
  const bool Planar = K.Planes > 1;
  const int PlaneSamples = Planar ? 1 : V.SamplesPerPixel;
  const int ABits = V.BitsPerSample;
  const int64_t ARowBytes = TIFFRowBytes(V, K.Width, PlaneSamples);
  if (ARowBytes <= 0 || ARowBytes > (int64_t(1) << 31)) {
    Progress.Rec().Refuse(kMsgTruncatedFile);
    return false;
  }
  // Only the part of a block inside the picture is converted; a tile larger
  // than the picture is decoded row by row but unpacked only that far.
  const int64_t AVisible = std::min<int64_t>(K.Width, int64_t(B.Width()) - K.X0);
  if (AVisible <= 0 || K.FirstRow >= B.Height()) {
    Progress.AddRows(K.RowCount);
    return true;
  }
  // A compressed row buffer is sized by the block's row: it must be one the
  // block's data can fill at all.
  for (int AP = 0; AP < K.Planes; ++AP)
    if (V.Compression != 1 && ARowBytes > K.Size[AP] * MaxRowBytesPerDataByte(V.Compression, K.Width) + 4096) {
      Progress.Rec().Refuse(kMsgTruncatedFile);
      return false;
    }
  // Layouts no rule converts are refused, not handed out as blank rows.
  const int P = V.PhotometricInterpretation;
  const bool AFloat = V.SampleFormat == 3;
  const bool AKnownBits = AFloat ? (ABits == 16 || ABits == 32) && P != 3 : (ABits >= 1 && ABits <= 8) || ABits == 16;
  const bool AKnownPhotometric = P == 0 || P == 1 || P == 2 || P == 3 || P == 5 || P == 6 || P == 8;
  if (!AKnownBits || !AKnownPhotometric || V.SamplesPerPixel < 1 || V.SamplesPerPixel > 16 ||
      (V.Predictor == 3 && !AFloat)) {
    Progress.Rec().Refuse(kMsgTIFFLayout);
    return false;
  }
  if (P == 6 && !Planar && ABits == 8 && V.SamplesPerPixel == 3 && V.YCbCrSubSampling[0] == 2 &&
      V.YCbCrSubSampling[1] == 2)
    return ConvertYCbCr22Block(V, B, K, AVisible, Progress);
  const bool PackedBilevel = ABits == 1 && V.SamplesPerPixel == 1;
  const bool YcbcrGroups = V.PhotometricInterpretation == 6 && ARowBytes == (K.Width + 1) / 2 * 4 && !Planar &&
                           V.SamplesPerPixel == 3 && ABits == 8 && V.YCbCrSubSampling[0] == 2;
  const bool APredictor = V.Predictor == 2 && (V.Compression == 5 || V.Compression == 8 || V.Compression == 32946);
  const bool AFloatPredictor =
      V.Predictor == 3 && AFloat && (V.Compression == 5 || V.Compression == 8 || V.Compression == 32946);
  const int64_t ABitWidth = IsFax(V.Compression) ? K.Width : ARowBytes * 8;

  std::vector<std::unique_ptr<TRowDecoder>> Decoders;
  for (int AP = 0; AP < K.Planes; ++AP)
    Decoders.push_back(std::make_unique<TRowDecoder>(V, K.Data[AP], K.Size[AP], ARowBytes, K.RowCount, ABitWidth));

  const int ASampleBytes = ABits == 32 ? 4 : ABits == 16 ? 2 : 1;
  // Floating-point samples and 16-bit CIELab are narrowed to 8-bit samples
  // and written as such.
  const bool ANarrow = AFloat || (P == 8 && ABits == 16);
  TTIFFVars ANarrowVars = V;
  ANarrowVars.BitsPerSample = 8;
  ANarrowVars.SampleFormat = 1;
  std::vector<uint8_t> ANarrowed(ANarrow ? static_cast<size_t>(AVisible) * V.SamplesPerPixel + 16 : 0);
  TRowWriter ANarrowWriter(ANarrowVars, B);
  std::vector<uint8_t> AFloatRow;
  const int OutBits = PackedBilevel ? 1 : ABits == 16 ? 16 : 8;
  std::vector<uint8_t> Unpacked(static_cast<size_t>(AVisible) * V.SamplesPerPixel * ASampleBytes + 16, 0);
  std::vector<uint8_t> PlaneSamplesBuf(static_cast<size_t>(AVisible) * ASampleBytes + 16, 0);
  TRowWriter AWriter(V, B);

  for (int64_t AR = 0; AR < K.RowCount; ++AR) {
    const uint8_t* ASamples = nullptr;
    for (int AP = 0; AP < K.Planes; ++AP) {
      TRowDecoder& ADecoder = *Decoders[static_cast<size_t>(AP)];
      uint8_t* ARow = ADecoder.Next();
      if (!ARow || ADecoder.Short()) {
        // Rows nobody decoded are not handed out: the picture keeps what
        // came before, and the abort flag tells the caller (a block cut by
        // the end of the file was reported as a truncated file).
        if (!K.Cut) Progress.Rec().Refuse(kMsgTruncatedFile);
        return false;
      }
      if (AFloatPredictor)
        UndoFloatPredictor(ARow, K.Width * PlaneSamples, PlaneSamples, ABits / 8, AFloatRow);
      else if (ABits == 16 && !V.LittleEndian)
        SwapBytes16Array(reinterpret_cast<uint16_t*>(ARow), static_cast<int>(ARowBytes / 2));
      else if (ABits == 32 && !V.LittleEndian)
        for (int64_t AI = 0; AI + 4 <= ARowBytes; AI += 4) {
          std::swap(ARow[AI], ARow[AI + 3]);
          std::swap(ARow[AI + 1], ARow[AI + 2]);
        }
      if (APredictor) UndoPredictor(ARow, AVisible, PlaneSamples, ABits);
      const uint8_t* Plane = ARow;
      if (!PackedBilevel && !YcbcrGroups && ABits < 8) {
        uint8_t* AOut = Planar ? PlaneSamplesBuf.data() : Unpacked.data();
        UnpackSamples(ARow, AOut, AVisible * PlaneSamples, ABits);
        Plane = AOut;
      }
      if (!Planar) {
        ASamples = Plane;
      } else {
        // Interleave this plane's samples into the chunky row.
        const int S = V.SamplesPerPixel;
        uint8_t* ADst = Unpacked.data();
        for (int64_t AX = 0; AX < AVisible; ++AX)
          std::memcpy(ADst + (size_t(AX) * S + AP) * ASampleBytes, Plane + size_t(AX) * ASampleBytes,
                      size_t(ASampleBytes));
        ASamples = ADst;
      }
    }
    if (ANarrow) {
      NarrowSamples(ASamples, ANarrowed.data(), AVisible, V.SamplesPerPixel, ABits, AFloat, P == 8);
      ANarrowWriter.Write(K.FirstRow + AR, K.X0, AVisible, ANarrowed.data(), 8);
    } else {
      AWriter.Write(K.FirstRow + AR, K.X0, AVisible, ASamples, OutBits);
    }
    Progress.AddRows(1);
  }
  return true;
}

// ---- old-style JPEG ----------------------------------------------------------------

void TIFFReadOldJPEGPage(const TIFFDirectory& Dir, TTIFFVars& V, TPxBitmap& B, TTIFFProgress& Progress) {
  // Thumbnail directories of cameras often give no size: the JPEG data does.
  const bool Sized = V.ImageWidth > 0 && V.ImageLength > 0;
  if (Sized && !B.Allocate(static_cast<int>(V.ImageWidth), static_cast<int>(V.ImageLength), px24RGB)) {
    Progress.SetAborting();
    return;
  }
  TTIFFVars Jv = V;
  Jv.Compression = 7;
  Jv.JPEGTables.clear();
  Jv.Alpha = nullptr;
  Jv.NoAlpha = true;
  const int64_t AStreamSize = Dir.StreamSize();
  auto AReadAt = [&](int64_t Offset, int64_t Count, std::string& Out) {
    Out.clear();
    if (Offset < 0 || Count <= 0) return;
    int64_t Avail = AStreamSize - (Dir.Base + Offset);
    if (Avail <= 0) return;
    Count = std::min(Count, Avail);
    Out.resize(static_cast<size_t>(Count));
    if (!Dir.ReadAt(Offset, Out.data(), Count)) Out.clear();
  };
  auto DecodeInto = [&](std::string& Data, int64_t FirstRow, int64_t MaxRows) {
    TTIFFJPEGImage Img;
    TIFFDecodeJPEG(reinterpret_cast<const uint8_t*>(Data.data()), Data.size(), std::string(), 0,
                   static_cast<int>(std::min<int64_t>(MaxRows, 0x7FFFFFFF)), Img);
    if (Img.RowsDecoded == 0) return false;
    TTIFFVars Cv = Jv;
    Cv.SamplesPerPixel = Img.Components;
    Cv.BitsPerSample = 8;
    Cv.ExtraSamplesCount = 0;
    Cv.PhotometricInterpretation = Img.Components == 3 ? 2 : Img.Components == 4 ? 5 : 1;
    TRowWriter AWriter(Cv, B);
    // The rows of a strip end at the strip's share of the page.
    int64_t ARows = std::min<int64_t>(Img.RowsDecoded, MaxRows);
    for (int64_t AR = 0; AR < ARows; ++AR)
      AWriter.Write(FirstRow + AR, 0, std::min<int64_t>(Img.Width, V.ImageWidth),
                    Img.Pixels.data() + size_t(AR) * size_t(Img.Width) * Img.Components, 8);
    // More than half the rows count as read even when the library failed.
    return !Img.Failed || ARows > MaxRows / 2;
  };

  if (!V.StripByteCounts.empty() && !V.StripOffsets.empty()) {
    if (!Sized) {
      Progress.SetAborting();
      return;
    }
    std::string AHeader, FirstSegment, Strip0;
    if (V.JPEGInterchangeFormatLength > 0) AReadAt(V.JPEGInterchangeFormat, V.JPEGInterchangeFormatLength, AHeader);
    const size_t Strips = V.StripOffsets.size();
    const int64_t Rps = V.RowsPerStrip > 0 ? V.RowsPerStrip : V.ImageLength;
    for (size_t AK = 0; AK < Strips && !Progress.Aborting(); ++AK) {
      int64_t AFirst = int64_t(AK) * Rps;
      if (AFirst >= V.ImageLength) break;
      std::string AData = AHeader;
      if (AK > 0) {
        // Later strips borrow the first marker segment of strip 0.
        if (FirstSegment.empty()) {
          AReadAt(V.StripOffsets[0], 4, Strip0);
          if (Strip0.size() == 4) {
            int64_t Len = (uint8_t(Strip0[2]) << 8) | uint8_t(Strip0[3]);
            AReadAt(V.StripOffsets[0], Len + 2, FirstSegment);
          }
        }
        AData += FirstSegment;
      }
      std::string ABody;
      int64_t ACount = AK < V.StripByteCounts.size() ? V.StripByteCounts[AK] : 0;
      AReadAt(V.StripOffsets[AK], ACount, ABody);
      AData += ABody;
      DecodeInto(AData, AFirst, std::min(Rps, V.ImageLength - AFirst));
      if (Progress.Rec().Callback)
        Progress.Rec().Callback(Progress.Rec().Sender, static_cast<int>(double(AK) / double(Strips) * 100));
    }
    return;
  }
  int64_t AStart = V.JPEGInterchangeFormat;
  if (AStart == 0 && !V.StripOffsets.empty()) AStart = V.StripOffsets[0];
  int64_t ACount =
      V.JPEGInterchangeFormatLength > 0 ? V.JPEGInterchangeFormatLength : AStreamSize - (Dir.Base + AStart);
  std::string AData;
  AReadAt(AStart, ACount, AData);
  if (!Sized && !AData.empty()) {
    TTIFFJPEGImage Probe;
    TIFFDecodeJPEG(reinterpret_cast<const uint8_t*>(AData.data()), AData.size(), std::string(), 0, 0, Probe);
    if (Probe.Width <= 0 || Probe.Height <= 0 || !B.Allocate(Probe.Width, Probe.Height, px24RGB)) {
      Progress.SetAborting();
      return;
    }
    V.ImageWidth = Probe.Width;
    V.ImageLength = Probe.Height;
  }
  if (AData.empty() || !DecodeInto(AData, 0, V.ImageLength)) Progress.SetAborting();
}

}  // namespace vindral
