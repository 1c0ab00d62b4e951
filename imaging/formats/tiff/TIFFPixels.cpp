#include "imaging/formats/tiff/TIFFPixels.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/formats/tiff/CCITTFax.h"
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
  const uint8_t* s = static_cast<const uint8_t*>(Source);
  TRGB* d = static_cast<TRGB*>(Dest);
  switch (SourceFormat) {
    case 0:
      for (int i = 0; i < Count; ++i) d[i] = TRGB{s[i * 3 + 2], s[i * 3 + 1], s[i * 3]};
      break;
    case 1:
      std::memmove(d, s, size_t(Count) * 3);
      break;
    case 2:
      CMYKToRGBRow(reinterpret_cast<const TCMYK*>(s), d, Count);
      break;
    case 4:
      for (int i = 0; i < Count; ++i)
        d[i] = CIELabToRGB(TCIELab{s[i * 3], static_cast<int8_t>(s[i * 3 + 1]), static_cast<int8_t>(s[i * 3 + 2])});
      break;
    case 5:
      for (int i = 0; i < Count; ++i) d[i] = TRGB{s[i], s[i], s[i]};
      break;
    case 6:
      for (int i = 0; i < Count; ++i) d[i] = TRGB{s[i * 6 + 5], s[i * 6 + 3], s[i * 6 + 1]};
      break;
    case 7:
      for (int i = 0; i < Count; ++i) d[i] = TRGB{s[i * 6 + 4], s[i * 6 + 2], s[i * 6]};
      break;
    case 8:
      for (int i = 0; i < Count; ++i) {
        double y = s[i * 3], cb = s[i * 3 + 1] - 128.0, cr = s[i * 3 + 2] - 128.0;
        d[i] = TRGB{ClampToByte(y + 1.772 * cb), ClampToByte(y - 0.344136 * cb - 0.714136 * cr),
                    ClampToByte(y + 1.402 * cr)};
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
  int percent = static_cast<int>(double(FRows) * FRec.PercentPerRow);
  if (percent != FLast) {
    FLast = percent;
    FRec.Callback(FRec.Sender, percent);
  }
}

int64_t TIFFRowBytes(const TTIFFVars& Vars, int64_t Width, int Samples) {
  if (Vars.PhotometricInterpretation == 6 && Vars.Compression != 7 && Vars.YCbCrSubSampling[0] == 2 &&
      Vars.YCbCrSubSampling[1] == 1 && Samples == 3 && Vars.BitsPerSample == 8)
    return (Width + 1) / 2 * 4;
  return (int64_t(Samples) * Width * Vars.BitsPerSample + 7) / 8;
}

namespace {

bool IsFax(int Compression) {
  return Compression >= 2 && Compression <= 4;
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
        FRow(static_cast<size_t>(RowBytes) + 8, 0) {
    if (IsFax(V.Compression)) FRef.assign(static_cast<size_t>((BitWidth + 7) / 8) + 8, 0xFF);
    if (V.FillOrder == 2 && (V.Compression == 32773 || V.Compression == 8 || V.Compression == 32946))
      for (int64_t i = 0; i < FSize; ++i) FData[i] = ReversedBits[FData[i]];
  }
  ~TRowDecoder() {
    if (FLzw && FV.LZWDecoder) FV.LZWDecoder(nullptr, 0, 0, FLzw, 1);
  }
  TRowDecoder(const TRowDecoder&) = delete;
  TRowDecoder& operator=(const TRowDecoder&) = delete;

  // The next decoded row of RowBytes bytes (writable), nullptr on failure.
  uint8_t* Next() {
    const int width = static_cast<int>(std::min<int64_t>(FBitWidth, 0x7FFFFFF0));
    uint8_t* row = FRow.data();
    switch (FV.Compression) {
      case 1: {
        if (FPos + FRowBytes <= FSize) {
          row = FData + FPos;
        } else {
          std::fill(FRow.begin(), FRow.end(), 0);
          if (FPos < FSize) std::memcpy(row, FData + FPos, static_cast<size_t>(FSize - FPos));
        }
        FPos += FRowBytes;
        if (FV.FillOrder == 2 && FV.BitsPerSample <= 8)
          for (int64_t i = 0; i < FRowBytes; ++i) row[i] = ReversedBits[row[i]];
        break;
      }
      case 2:
        if (FPos < FSize)
          FPos += CCITTDecodeMHRow(row, FData + FPos, FSize - FPos, width, FV.FillOrder);
        else
          std::memset(row, 0xFF, static_cast<size_t>(FRowBytes));
        break;
      case 3:
        if (FV.T4Options & 1)
          FPos = CCITTDecode2DRow(row, FData, FSize, width, FRef.data(), FPos, FV.FillOrder, true);
        else
          FPos = CCITTDecode1DRow(row, FData, FSize, width, FPos, FV.FillOrder);
        break;
      case 4:
        FPos = CCITTDecode2DRow(row, FData, FSize, width, FRef.data(), FPos, FV.FillOrder, (FV.T4Options & 4) != 0);
        break;
      case 5: {
        if (!FV.LZWDecoder) return nullptr;
        const uint8_t* r = FV.LZWDecoder(FData, FSize, static_cast<int>(FRowBytes), FLzw, FV.FillOrder);
        if (!r) return nullptr;
        std::memcpy(row, r, static_cast<size_t>(FRowBytes));
        break;
      }
      case 8:
      case 32946: {
        if (!FInflated) Inflate();
        int64_t at = FRowIndex * FRowBytes;
        std::fill(FRow.begin(), FRow.end(), 0);
        int64_t have = static_cast<int64_t>(FInflate.size());
        if (at < have) std::memcpy(row, FInflate.data() + at, static_cast<size_t>(std::min(FRowBytes, have - at)));
        break;
      }
      case 32773:
        UnpackBits(row);
        break;
      default:
        std::fill(FRow.begin(), FRow.end(), 0);
        break;
    }
    ++FRowIndex;
    return row;
  }

 private:
  void Inflate() {
    FInflated = true;
    // Never more than the block can use, nor more than Deflate can make of
    // the data (about 1032 : 1): a small stream cannot grow into a bomb.
    uint64_t want = std::min<uint64_t>(uint64_t(FRowBytes) * uint64_t(FRowCount), uint64_t(FSize) * 1040 + 1024);
    if (want == 0 || FSize == 0) return;
    FInflate.resize(static_cast<size_t>(want));
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
      FInflate.clear();
      return;
    }
    z.next_in = FData;
    z.next_out = FInflate.data();
    uint64_t inLeft = static_cast<uint64_t>(FSize), outLeft = want;
    for (;;) {
      uInt inChunk = static_cast<uInt>(std::min<uint64_t>(inLeft, 1u << 30));
      uInt outChunk = static_cast<uInt>(std::min<uint64_t>(outLeft, 1u << 30));
      z.avail_in = inChunk;
      z.avail_out = outChunk;
      int rc = inflate(&z, Z_NO_FLUSH);
      inLeft -= inChunk - z.avail_in;
      outLeft -= outChunk - z.avail_out;
      if (rc != Z_OK || outLeft == 0 || (inLeft == 0 && z.avail_in == 0 && z.avail_out != 0)) break;
    }
    inflateEnd(&z);
    FInflate.resize(static_cast<size_t>(want - outLeft));
  }

  void UnpackBits(uint8_t* Row) {
    int64_t filled = 0;
    std::memset(Row, 0, static_cast<size_t>(FRowBytes));
    while (filled < FRowBytes && FPos < FSize) {
      int n = static_cast<int8_t>(FData[FPos++]);
      if (n >= 0) {
        int64_t count = n + 1;
        int64_t avail = std::min(count, FSize - FPos);
        int64_t take = std::min(avail, FRowBytes - filled);
        std::memcpy(Row + filled, FData + FPos, static_cast<size_t>(take));
        filled += take;
        FPos += avail;
      } else if (n != -128) {
        if (FPos >= FSize) break;
        uint8_t b = FData[FPos++];
        int64_t take = std::min<int64_t>(1 - n, FRowBytes - filled);
        std::memset(Row + filled, b, static_cast<size_t>(take));
        filled += take;
      }
    }
  }

  const TTIFFVars& FV;
  uint8_t* FData;
  int64_t FSize;
  int64_t FRowBytes, FRowCount, FBitWidth;
  std::vector<uint8_t> FRow, FRef, FInflate;
  int64_t FPos = 0;  // byte position (none, MH, PackBits) or bit position (T.4, T.6)
  int64_t FRowIndex = 0;
  bool FInflated = false;
  TTIFFLZWDecoder* FLzw = nullptr;
};

// ---- predictor and sample unpacking ---------------------------------------------------

void UndoPredictor(uint8_t* Row, int64_t Width, int Samples, int Bits) {
  if (Bits == 8) {
    for (int64_t i = Samples; i < Width * Samples; ++i) Row[i] = static_cast<uint8_t>(Row[i] + Row[i - Samples]);
  } else if (Bits == 16) {
    auto* w = reinterpret_cast<uint16_t*>(Row);
    for (int64_t i = Samples; i < Width * Samples; ++i) {
      uint16_t a, b;
      std::memcpy(&a, w + i, 2);
      std::memcpy(&b, w + i - Samples, 2);
      a = static_cast<uint16_t>(a + b);
      std::memcpy(w + i, &a, 2);
    }
  }
}

// Samples of 2 to 7 bits (or 1 bit with several samples) to one byte each.
void UnpackSamples(const uint8_t* Row, uint8_t* Out, int64_t Count, int Bits) {
  int64_t bit = 0;
  for (int64_t i = 0; i < Count; ++i) {
    int v = 0;
    for (int b = 0; b < Bits; ++b, ++bit) v = (v << 1) | ((Row[bit >> 3] >> (7 - (bit & 7))) & 1);
    Out[i] = static_cast<uint8_t>(v);
  }
}

inline uint16_t Word(const uint8_t* P, int64_t I) {
  uint16_t w;
  std::memcpy(&w, P + I * 2, 2);
  return w;
}

// Colour / max(1/255, alpha/255), clamped: a colour under alpha 0 saturates.
inline uint8_t Unpremultiply(int C, int A) {
  if (A == 0) return C > 0 ? 255 : 0;
  int v = C * 255 / A;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}
// The same for 16-bit samples, before they are cut to 8 bits.
inline int Unpremultiply16(int C, int A) {
  if (A == 0) return C > 0 ? 65535 : 0;
  int64_t v = int64_t(C) * 65535 / A;
  return static_cast<int>(v > 65535 ? 65535 : v);
}

// ---- row conversion -----------------------------------------------------------------

// Index of the alpha sample among S samples (3 colour samples for RGB, 4 for
// CMYK, 1 for gray), whether it is associated, or -1.
int AlphaSample(const TTIFFVars& V, int ColorSamples, bool& Associated) {
  Associated = false;
  if (V.Alpha == nullptr || V.NoAlpha) return -1;
  int extra = V.SamplesPerPixel - ColorSamples;
  if (extra <= 0) return -1;
  for (int k = 0; k < std::min(extra, V.ExtraSamplesCount); ++k)
    if (V.ExtraSamples[k] == 1 || V.ExtraSamples[k] == 2) {
      Associated = V.ExtraSamples[k] == 1;
      return ColorSamples + k;
    }
  // An extra sample without ExtraSamples counts as alpha, and so does the one
  // unspecified extra sample of an RGB or gray pixel (as other readers take it).
  if (V.ExtraSamplesCount == 0 || (extra == 1 && ColorSamples < 4 && V.ExtraSamples[0] == 0)) return ColorSamples;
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
    uint8_t* dst = FB.GetScanline(static_cast<int>(Y));
    if (!dst) return;
    uint8_t* alpha = FV.Alpha && !FV.NoAlpha ? FV.Alpha->GetScanline(static_cast<int>(Y)) : nullptr;
    if (alpha) alpha += X0;
    const int n = static_cast<int>(N), x0 = static_cast<int>(X0);
    const int P = FV.PhotometricInterpretation, S = FV.SamplesPerPixel;
    FTmp.resize(size_t(n) * 8);

    if (P == 6 && S == 3 && Bits == 8) {
      if (FV.YCbCrSubSampling[0] == 2 && FV.YCbCrSubSampling[1] == 1) {
        for (int i = 0; i < n; ++i) {
          const uint8_t* g = Src + (i / 2) * 4;
          FTmp[i * 3] = g[i & 1];
          FTmp[i * 3 + 1] = g[2];
          FTmp[i * 3 + 2] = g[3];
        }
        Convert(FTmp.data(), 8, dst, x0, n);
      } else if (FV.YCbCrSubSampling[0] == 1 && FV.YCbCrSubSampling[1] == 1) {
        Convert(Src, 8, dst, x0, n);
      }
      return;
    }
    if (P == 2) return WriteRGB(dst, alpha, x0, n, Src, Bits, S);
    if (P == 3) return WritePalette(dst, alpha, x0, n, Src, Bits, S);
    if (P == 0 || P == 1) return WriteGray(dst, alpha, x0, n, Src, Bits, S, P == 0);
    if (P == 5) return WriteCMYK(dst, alpha, x0, n, Src, Bits, S);
    if (P == 8 && S >= 3 && Bits == 8) {
      Gather(Src, n, S, 3);
      Convert(FTmp.data(), 4, dst, x0, n);
    }
  }

 private:
  // The first Keep of every S samples, packed.
  void Gather(const uint8_t* Src, int N, int S, int Keep) {
    FTmp.resize(size_t(N) * size_t(Keep) + 8);
    for (int i = 0; i < N; ++i)
      for (int k = 0; k < Keep; ++k) FTmp[size_t(i) * Keep + k] = Src[size_t(i) * S + k];
  }
  void Convert(const uint8_t* Src, int Format, uint8_t* Dst, int X0, int N) {
    if (FFormat != px24RGB) return;
    if (FV.ColorConvert)
      FV.ColorConvert(Src, Format, Dst + size_t(X0) * 3, N, 1);
    else
      TIFFPlainColorConvert(Src, Format, Dst + size_t(X0) * 3, N, 1);
  }
  void ClearFull() {
    if (FV.Alpha) FV.Alpha->SetFull(false);
  }

  void WriteRGB(uint8_t* Dst, uint8_t* Alpha, int X0, int N, const uint8_t* Src, int Bits, int S) {
    if (S == 1 && Bits == 16 && FFormat == px24RGB) {
      TRGB* d = reinterpret_cast<TRGB*>(Dst) + X0;
      for (int i = 0; i < N; ++i) {
        uint16_t w = Word(Src, i);
        d[i] = TRGB{static_cast<uint8_t>((w & 31) * 8), static_cast<uint8_t>(((w >> 5) & 31) * 8),
                    static_cast<uint8_t>(((w >> 10) & 31) * 8)};
      }
      return;
    }
    if (S < 3 || (Bits != 8 && Bits != 16)) return;
    bool associated = false;
    int a = Alpha ? AlphaSample(FV, 3, associated) : -1;
    if (Bits == 8) {
      if (a >= 0 && FFormat == px24RGB) {
        ClearFull();
        TRGB* d = reinterpret_cast<TRGB*>(Dst) + X0;
        for (int i = 0; i < N; ++i) {
          const uint8_t* p = Src + size_t(i) * S;
          int al = p[a];
          Alpha[i] = static_cast<uint8_t>(al);
          if (associated)
            d[i] = TRGB{Unpremultiply(p[2], al), Unpremultiply(p[1], al), Unpremultiply(p[0], al)};
          else
            d[i] = TRGB{p[2], p[1], p[0]};
        }
        return;
      }
      if (S == 3) return Convert(Src, 0, Dst, X0, N);
      Gather(Src, N, S, 3);
      return Convert(FTmp.data(), 0, Dst, X0, N);
    }
    // 16 bits: words in host order.
    if (FFormat == pxRGB48) {
      uint16_t* d = reinterpret_cast<uint16_t*>(Dst) + size_t(X0) * 3;
      for (int i = 0; i < N; ++i)
        for (int k = 0; k < 3; ++k) d[i * 3 + k] = Word(Src, int64_t(i) * S + k);
    } else if (FFormat == px24RGB) {
      TRGB* d = reinterpret_cast<TRGB*>(Dst) + X0;
      for (int i = 0; i < N; ++i) {
        int64_t p = int64_t(i) * S;
        int r = Word(Src, p), g = Word(Src, p + 1), b = Word(Src, p + 2);
        if (a >= 0) {
          int al = Word(Src, p + a);
          Alpha[i] = static_cast<uint8_t>(al >> 8);
          if (associated) r = Unpremultiply16(r, al), g = Unpremultiply16(g, al), b = Unpremultiply16(b, al);
        }
        d[i] = TRGB{static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(r >> 8)};
      }
      if (a >= 0) ClearFull();
    }
  }

  void WritePalette(uint8_t* Dst, uint8_t* Alpha, int X0, int N, const uint8_t* Src, int Bits, int S) {
    const std::vector<TRGB>& map = FV.ColorMap;
    auto entry = [&](int Index) { return Index < static_cast<int>(map.size()) ? map[Index] : TRGB{}; };
    if (Bits == 1 && S == 1) {
      if (FFormat != px24RGB) return;
      TRGB* d = reinterpret_cast<TRGB*>(Dst) + X0;
      for (int i = 0; i < N; ++i) d[i] = entry((Src[i >> 3] >> (7 - (i & 7))) & 1);
      return;
    }
    if (Bits != 8) return;
    if (S == 2) {
      if (FFormat != px24RGB) return;
      TRGB* d = reinterpret_cast<TRGB*>(Dst) + X0;
      for (int i = 0; i < N; ++i) d[i] = entry(Src[i * 2]);
      if (Alpha) {
        ClearFull();
        for (int i = 0; i < N; ++i) Alpha[i] = static_cast<uint8_t>(255 - Src[i * 2 + 1]);
      }
      return;
    }
    if (S != 1) return;
    if (FFormat == px8p) {
      std::memcpy(Dst + X0, Src, size_t(N));
    } else if (FFormat == px24RGB) {
      TRGB* d = reinterpret_cast<TRGB*>(Dst) + X0;
      for (int i = 0; i < N; ++i) d[i] = entry(Src[i]);
    }
  }

  void WriteGray(uint8_t* Dst, uint8_t* Alpha, int X0, int N, const uint8_t* Src, int Bits, int S, bool WhiteIsZero) {
    if (Bits == 1 && S == 1) {
      if (FFormat != px1g) return;
      // Decoded fax rows are 1 for white whatever the photometric; raw rows
      // hold the file's bits.
      bool invert = IsFax(FV.Compression) ? !WhiteIsZero : WhiteIsZero;
      for (int i = 0; i < N; ++i) {
        int bit = (Src[i >> 3] >> (7 - (i & 7))) & 1;
        if (invert) bit ^= 1;
        int x = X0 + i;
        if (bit)
          Dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        else
          Dst[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
      }
      return;
    }
    bool associated = false;
    int a = Alpha ? AlphaSample(FV, 1, associated) : -1;
    if (Bits == 16) {
      int shift = FV.Software.compare(0, 15, "Look@Molli v1.1") == 0 ? 4 : 8;
      if (FFormat == px16g && S == 1) {
        uint16_t* d = reinterpret_cast<uint16_t*>(Dst) + X0;
        for (int i = 0; i < N; ++i) {
          uint16_t w = Word(Src, i);
          d[i] = WhiteIsZero ? static_cast<uint16_t>(65535 - w) : w;
        }
      } else if (FFormat == px24RGB) {
        TRGB* d = reinterpret_cast<TRGB*>(Dst) + X0;
        for (int i = 0; i < N; ++i) {
          int w = Word(Src, int64_t(i) * S);
          if (WhiteIsZero) w = 65535 - w;
          if (a >= 0) {
            int al = Word(Src, int64_t(i) * S + a);
            Alpha[i] = static_cast<uint8_t>(al >> 8);
            if (associated) w = Unpremultiply16(w, al);
          }
          int g = std::min(255, w >> shift);
          d[i] = TRGB{static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g)};
        }
        if (a >= 0) ClearFull();
      }
      return;
    }
    if (Bits != 8) return;
    // Sub-byte samples arrive unpacked; scale them to 8 bits.
    const int bits = FV.BitsPerSample;
    const int max = bits < 8 ? (1 << bits) - 1 : 255;
    auto gray = [&](int V) {
      if (max != 255) V = V * 255 / max;
      return static_cast<uint8_t>(WhiteIsZero ? 255 - V : V);
    };
    if (FFormat == px8g && S == 1) {
      for (int i = 0; i < N; ++i) Dst[X0 + i] = gray(Src[i]);
      return;
    }
    if (FFormat != px24RGB) return;
    TRGB* d = reinterpret_cast<TRGB*>(Dst) + X0;
    for (int i = 0; i < N; ++i) {
      int g = gray(Src[size_t(i) * S]);
      if (a >= 0) {
        int al = Src[size_t(i) * S + a];
        Alpha[i] = static_cast<uint8_t>(al);
        if (associated) g = Unpremultiply(g, al);
      }
      d[i] = TRGB{static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g)};
    }
    if (a >= 0) ClearFull();
  }

  void WriteCMYK(uint8_t* Dst, uint8_t* Alpha, int X0, int N, const uint8_t* Src, int Bits, int S) {
    if (S < 4) return;
    FTmp.resize(size_t(N) * 4 + 8);
    uint8_t* cmyk = FTmp.data();
    bool associated = false;
    int a = Alpha && Bits == 8 && S >= 5 ? AlphaSample(FV, 4, associated) : -1;
    if (Bits == 8) {
      for (int i = 0; i < N; ++i)
        for (int k = 0; k < 4; ++k) {
          int ink = Src[size_t(i) * S + k];
          if (a >= 0 && associated) ink = Unpremultiply(ink, Src[size_t(i) * S + a]);
          cmyk[i * 4 + k] = static_cast<uint8_t>(~ink);
        }
    } else if (Bits == 16) {
      for (int i = 0; i < N; ++i)
        for (int k = 0; k < 4; ++k) cmyk[i * 4 + k] = static_cast<uint8_t>((Word(Src, int64_t(i) * S + k) >> 8) ^ 255);
    } else {
      return;
    }
    if (FFormat == pxCMYK) {
      std::memcpy(Dst + size_t(X0) * 4, cmyk, size_t(N) * 4);
    } else if (FFormat == px24RGB) {
      Convert(cmyk, 2, Dst, X0, N);
    }
    if (a >= 0) {
      ClearFull();
      for (int i = 0; i < N; ++i) Alpha[i] = Src[size_t(i) * S + a];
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
  TTIFFJPEGImage img;
  int photometric = V.JPEGTables.empty() ? 0 : V.PhotometricInterpretation;
  TIFFDecodeJPEG(K.Data[0], static_cast<size_t>(K.Size[0]), V.JPEGTables, photometric, -1, img);
  if (img.RowsDecoded == 0) {
    // A block the library cannot read at all is left as it is, as the
    // stream-level JPEG reader would; tables of the page are kept for the next.
    Progress.AddRows(K.RowCount);
    return true;
  }
  TTIFFVars jv = V;
  jv.SamplesPerPixel = img.Components;
  jv.BitsPerSample = 8;
  const int P = V.PhotometricInterpretation;
  // RGB and gray pages with an alpha sample hold it as a fourth (second)
  // JPEG component; it goes to the mask like the alpha of other pages.
  const bool withAlpha = img.Components == V.SamplesPerPixel &&
                         ((img.Components == 4 && P == 2) || (img.Components == 2 && (P == 0 || P == 1)));
  if (!withAlpha) {
    jv.ExtraSamplesCount = 0;
    jv.Alpha = nullptr;
    jv.NoAlpha = true;
  }
  jv.PhotometricInterpretation = img.Components == 3                 ? 2
                                 : img.Components == 4 && !withAlpha ? 5
                                 : img.Components == 4               ? 2
                                 : P == 0                            ? 0
                                                                     : 1;
  TRowWriter writer(jv, B);
  int64_t rows = std::min<int64_t>(K.RowCount, img.RowsDecoded);
  int64_t width = std::min<int64_t>(K.Width, img.Width);
  for (int64_t r = 0; r < rows; ++r)
    writer.Write(K.FirstRow + r, K.X0, width, img.Pixels.data() + size_t(r) * size_t(img.Width) * img.Components, 8);
  Progress.AddRows(K.RowCount);
  return true;
}

// Separate planes: each plane is a one-component JPEG of the block's size;
// their samples are interleaved and converted like chunky 8-bit rows. Planes
// of another size (subsampled chroma) leave the block as allocated.
bool ConvertJPEGPlanes(TTIFFVars& V, TPxBitmap& B, const TTIFFBlock& K, TTIFFProgress& Progress) {
  const int planes = K.Planes;
  std::vector<TTIFFJPEGImage> img(static_cast<size_t>(planes));
  int64_t rows = K.RowCount, width = K.Width;
  for (int p = 0; p < planes; ++p) {
    TTIFFJPEGImage& i = img[size_t(p)];
    TIFFDecodeJPEG(K.Data[p], static_cast<size_t>(K.Size[p]), V.JPEGTables, 0, -1, i);
    if (i.RowsDecoded == 0 || i.Components != 1 || i.Width != img[0].Width || i.Height != img[0].Height) {
      Progress.AddRows(K.RowCount);
      return true;
    }
    rows = std::min<int64_t>(rows, i.RowsDecoded);
    width = std::min<int64_t>(width, i.Width);
  }
  TTIFFVars pv = V;
  pv.BitsPerSample = 8;
  // The interleaved samples hold Y, Cb and Cr for every pixel.
  pv.YCbCrSubSampling[0] = pv.YCbCrSubSampling[1] = 1;
  TRowWriter writer(pv, B);
  std::vector<uint8_t> row(static_cast<size_t>(width) * size_t(planes));
  for (int64_t r = 0; r < rows; ++r) {
    for (int p = 0; p < planes; ++p) {
      const uint8_t* src = img[size_t(p)].Pixels.data() + size_t(r) * size_t(img[size_t(p)].Width);
      for (int64_t x = 0; x < width; ++x) row[size_t(x) * size_t(planes) + size_t(p)] = src[x];
    }
    writer.Write(K.FirstRow + r, K.X0, width, row.data(), 8);
  }
  Progress.AddRows(K.RowCount);
  return true;
}

}  // namespace

bool TIFFConvertBlock(TTIFFVars& V, TPxBitmap& B, const TTIFFBlock& K, TTIFFProgress& Progress) {
  if (K.RowCount <= 0 || K.Width <= 0) return true;
  if (V.Compression == 7)
    return K.Planes > 1 ? ConvertJPEGPlanes(V, B, K, Progress) : ConvertJPEGBlock(V, B, K, Progress);
  const bool planar = K.Planes > 1;
  const int planeSamples = planar ? 1 : V.SamplesPerPixel;
  const int bits = V.BitsPerSample;
  const int64_t rowBytes = TIFFRowBytes(V, K.Width, planeSamples);
  if (rowBytes <= 0 || rowBytes > (int64_t(1) << 31)) {
    Progress.SetAborting();
    return false;
  }
  // Layouts no rule converts keep their rows as allocated.
  if (!((bits >= 1 && bits <= 8) || bits == 16) || V.SamplesPerPixel < 1 || V.SamplesPerPixel > 16) {
    Progress.AddRows(K.RowCount);
    return true;
  }
  const bool packedBilevel = bits == 1 && V.SamplesPerPixel == 1;
  const bool ycbcrGroups = V.PhotometricInterpretation == 6 && rowBytes == (K.Width + 1) / 2 * 4 && !planar &&
                           V.SamplesPerPixel == 3 && bits == 8 && V.YCbCrSubSampling[0] == 2;
  const bool predictor = V.Predictor == 2 && (V.Compression == 5 || V.Compression == 8 || V.Compression == 32946);
  const int64_t bitWidth = IsFax(V.Compression) ? K.Width : rowBytes * 8;

  std::vector<std::unique_ptr<TRowDecoder>> decoders;
  for (int p = 0; p < K.Planes; ++p)
    decoders.push_back(std::make_unique<TRowDecoder>(V, K.Data[p], K.Size[p], rowBytes, K.RowCount, bitWidth));

  const int sampleBytes = bits == 16 ? 2 : 1;
  const int outBits = packedBilevel ? 1 : bits == 16 ? 16 : 8;
  std::vector<uint8_t> unpacked(static_cast<size_t>(K.Width) * V.SamplesPerPixel * sampleBytes + 16, 0);
  std::vector<uint8_t> planeSamplesBuf(static_cast<size_t>(K.Width) * sampleBytes + 16, 0);
  TRowWriter writer(V, B);

  for (int64_t r = 0; r < K.RowCount; ++r) {
    const uint8_t* samples = nullptr;
    for (int p = 0; p < K.Planes; ++p) {
      uint8_t* row = decoders[static_cast<size_t>(p)]->Next();
      if (!row) {
        Progress.SetAborting();
        return false;
      }
      if (bits == 16 && !V.LittleEndian)
        SwapBytes16Array(reinterpret_cast<uint16_t*>(row), static_cast<int>(rowBytes / 2));
      if (predictor) UndoPredictor(row, K.Width, planeSamples, bits);
      const uint8_t* plane = row;
      if (!packedBilevel && !ycbcrGroups && bits < 8) {
        uint8_t* out = planar ? planeSamplesBuf.data() : unpacked.data();
        UnpackSamples(row, out, K.Width * planeSamples, bits);
        plane = out;
      }
      if (!planar) {
        samples = plane;
      } else {
        // Interleave this plane's samples into the chunky row.
        const int S = V.SamplesPerPixel;
        uint8_t* dst = unpacked.data();
        for (int64_t x = 0; x < K.Width; ++x)
          std::memcpy(dst + (size_t(x) * S + p) * sampleBytes, plane + size_t(x) * sampleBytes, size_t(sampleBytes));
        samples = dst;
      }
    }
    writer.Write(K.FirstRow + r, K.X0, K.Width, samples, outBits);
    Progress.AddRows(1);
  }
  return true;
}

// ---- old-style JPEG ----------------------------------------------------------------

void TIFFReadOldJPEGPage(const TIFFDirectory& Dir, TTIFFVars& V, TPxBitmap& B, TTIFFProgress& Progress) {
  // Thumbnail directories of cameras often give no size: the JPEG data does.
  const bool sized = V.ImageWidth > 0 && V.ImageLength > 0;
  if (sized && !B.Allocate(static_cast<int>(V.ImageWidth), static_cast<int>(V.ImageLength), px24RGB)) {
    Progress.SetAborting();
    return;
  }
  TTIFFVars jv = V;
  jv.Compression = 7;
  jv.JPEGTables.clear();
  jv.Alpha = nullptr;
  jv.NoAlpha = true;
  const int64_t streamSize = Dir.StreamSize();
  auto readAt = [&](int64_t Offset, int64_t Count, std::string& Out) {
    Out.clear();
    if (Offset < 0 || Count <= 0) return;
    int64_t avail = streamSize - (Dir.Base + Offset);
    if (avail <= 0) return;
    Count = std::min(Count, avail);
    Out.resize(static_cast<size_t>(Count));
    if (!Dir.ReadAt(Offset, Out.data(), Count)) Out.clear();
  };
  auto decodeInto = [&](std::string& Data, int64_t FirstRow, int64_t MaxRows) {
    TTIFFJPEGImage img;
    TIFFDecodeJPEG(reinterpret_cast<const uint8_t*>(Data.data()), Data.size(), std::string(), 0,
                   static_cast<int>(std::min<int64_t>(MaxRows, 0x7FFFFFFF)), img);
    if (img.RowsDecoded == 0) return false;
    TTIFFVars cv = jv;
    cv.SamplesPerPixel = img.Components;
    cv.BitsPerSample = 8;
    cv.ExtraSamplesCount = 0;
    cv.PhotometricInterpretation = img.Components == 3 ? 2 : img.Components == 4 ? 5 : 1;
    TRowWriter writer(cv, B);
    // The rows of a strip end at the strip's share of the page.
    int64_t rows = std::min<int64_t>(img.RowsDecoded, MaxRows);
    for (int64_t r = 0; r < rows; ++r)
      writer.Write(FirstRow + r, 0, std::min<int64_t>(img.Width, V.ImageWidth),
                   img.Pixels.data() + size_t(r) * size_t(img.Width) * img.Components, 8);
    // More than half the rows count as read even when the library failed.
    return !img.Failed || rows > MaxRows / 2;
  };

  if (!V.StripByteCounts.empty() && !V.StripOffsets.empty()) {
    if (!sized) {
      Progress.SetAborting();
      return;
    }
    std::string header, firstSegment, strip0;
    if (V.JPEGInterchangeFormatLength > 0) readAt(V.JPEGInterchangeFormat, V.JPEGInterchangeFormatLength, header);
    const size_t strips = V.StripOffsets.size();
    const int64_t rps = V.RowsPerStrip > 0 ? V.RowsPerStrip : V.ImageLength;
    for (size_t k = 0; k < strips && !Progress.Aborting(); ++k) {
      int64_t first = int64_t(k) * rps;
      if (first >= V.ImageLength) break;
      std::string data = header;
      if (k > 0) {
        // Later strips borrow the first marker segment of strip 0.
        if (firstSegment.empty()) {
          readAt(V.StripOffsets[0], 4, strip0);
          if (strip0.size() == 4) {
            int64_t len = (uint8_t(strip0[2]) << 8) | uint8_t(strip0[3]);
            readAt(V.StripOffsets[0], len + 2, firstSegment);
          }
        }
        data += firstSegment;
      }
      std::string body;
      int64_t count = k < V.StripByteCounts.size() ? V.StripByteCounts[k] : 0;
      readAt(V.StripOffsets[k], count, body);
      data += body;
      decodeInto(data, first, std::min(rps, V.ImageLength - first));
      if (Progress.Rec().Callback)
        Progress.Rec().Callback(Progress.Rec().Sender, static_cast<int>(double(k) / double(strips) * 100));
    }
    return;
  }
  int64_t start = V.JPEGInterchangeFormat;
  if (start == 0 && !V.StripOffsets.empty()) start = V.StripOffsets[0];
  int64_t count = V.JPEGInterchangeFormatLength > 0 ? V.JPEGInterchangeFormatLength : streamSize - (Dir.Base + start);
  std::string data;
  readAt(start, count, data);
  if (!sized && !data.empty()) {
    TTIFFJPEGImage probe;
    TIFFDecodeJPEG(reinterpret_cast<const uint8_t*>(data.data()), data.size(), std::string(), 0, 0, probe);
    if (probe.Width <= 0 || probe.Height <= 0 || !B.Allocate(probe.Width, probe.Height, px24RGB)) {
      Progress.SetAborting();
      return;
    }
    V.ImageWidth = probe.Width;
    V.ImageLength = probe.Height;
  }
  if (data.empty() || !decodeInto(data, 0, V.ImageLength)) Progress.SetAborting();
}

}  // namespace vindral
