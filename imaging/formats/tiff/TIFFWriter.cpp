#include "imaging/formats/tiff/TIFFWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "imaging/formats/tiff/CCITTFax.h"
#include "imaging/formats/tiff/TIFFDirectory.h"
#include "imaging/formats/tiff/TIFFJPEG.h"
#include "imaging/model/PxColorSpaces.h"
#include "imaging/model/PxDibbitmap.h"
#include "imaging/model/PxNumbers.h"
#include "imaging/model/PxQuantizer.h"
#include "imaging/processing/PxBlackWhite.h"
#include "imaging/processing/PxFlip.h"

namespace vindral {

// ---- tag list -----------------------------------------------------------------------

void TTIFFTagList::AddEntry(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
  for (TEntry& e : FEntries)
    if (e.Tag == Tag) {
      e = TEntry{Tag, Type, Count, Value};
      return;
    }
  FEntries.push_back(TEntry{Tag, Type, Count, Value});
}

bool TTIFFTagList::Has(uint16_t Tag) const {
  for (const TEntry& e : FEntries)
    if (e.Tag == Tag) return true;
  return false;
}

void TTIFFTagList::Align() {
  if (FStream.Position() & 1) {
    uint8_t zero = 0;
    SafeStreamWrite(FStream, FAborting, &zero, 1);
  }
}

uint32_t TTIFFTagList::WriteData(const void* Data, int64_t Count) {
  Align();
  uint32_t at = Pos();
  if (Count > 0) SafeStreamWrite(FStream, FAborting, Data, Count);
  return at;
}

void TTIFFTagList::AddShort(uint16_t Tag, uint16_t Value) {
  AddEntry(Tag, ttSHORT, 1, Value);
}
void TTIFFTagList::AddLong(uint16_t Tag, uint32_t Value) {
  AddEntry(Tag, ttLONG, 1, Value);
}

void TTIFFTagList::AddShorts(uint16_t Tag, const std::vector<uint16_t>& Values) {
  const uint32_t n = static_cast<uint32_t>(Values.size());
  if (n == 0) return;
  if (n == 1) return AddEntry(Tag, ttSHORT, 1, Values[0]);
  if (n == 2) return AddEntry(Tag, ttSHORT, 2, uint32_t(Values[0]) | (uint32_t(Values[1]) << 16));
  AddEntry(Tag, ttSHORT, n, WriteData(Values.data(), int64_t(n) * 2));
}

void TTIFFTagList::AddLongs(uint16_t Tag, const std::vector<uint32_t>& Values) {
  const uint32_t n = static_cast<uint32_t>(Values.size());
  if (n == 0) return;
  if (n == 1) return AddEntry(Tag, ttLONG, 1, Values[0]);
  AddEntry(Tag, ttLONG, n, WriteData(Values.data(), int64_t(n) * 4));
}

void TTIFFTagList::AddRationals(uint16_t Tag, const std::vector<double>& Values) {
  std::vector<uint32_t> pairs;
  for (double v : Values) {
    int num = 0, den = 1;
    FloatToFraction(num, den, v < 0 ? 0 : v, 5e-9);
    if (den <= 0) den = 1;
    pairs.push_back(static_cast<uint32_t>(std::max(num, 0)));
    pairs.push_back(static_cast<uint32_t>(den));
  }
  AddEntry(Tag, ttRATIONAL, static_cast<uint32_t>(Values.size()), WriteData(pairs.data(), int64_t(pairs.size()) * 4));
}

void TTIFFTagList::AddAscii(uint16_t Tag, const std::string& Text) {
  if (Text.empty()) return;
  if (Text.size() <= 4) {
    uint32_t v = 0;
    std::memcpy(&v, Text.data(), Text.size());
    return AddEntry(Tag, ttASCII, static_cast<uint32_t>(Text.size()), v);
  }
  AddEntry(Tag, ttASCII, static_cast<uint32_t>(Text.size() + 1), WriteData(Text.c_str(), int64_t(Text.size()) + 1));
}

void TTIFFTagList::AddData(uint16_t Tag, uint16_t Type, uint32_t Count, const std::string& Bytes) {
  if (Bytes.size() <= 4) {
    uint32_t v = 0;
    std::memcpy(&v, Bytes.data(), Bytes.size());
    return AddEntry(Tag, Type, Count, v);
  }
  AddEntry(Tag, Type, Count, WriteData(Bytes.data(), static_cast<int64_t>(Bytes.size())));
}

uint32_t TTIFFTagList::WriteDirectory(uint32_t Next) {
  std::stable_sort(FEntries.begin(), FEntries.end(), [](const TEntry& A, const TEntry& B) { return A.Tag < B.Tag; });
  std::vector<uint8_t> dir(2 + FEntries.size() * 12 + 4);
  uint16_t count = static_cast<uint16_t>(FEntries.size());
  std::memcpy(dir.data(), &count, 2);
  for (size_t i = 0; i < FEntries.size(); ++i) {
    uint8_t* p = dir.data() + 2 + i * 12;
    std::memcpy(p, &FEntries[i].Tag, 2);
    std::memcpy(p + 2, &FEntries[i].Type, 2);
    std::memcpy(p + 4, &FEntries[i].Count, 4);
    std::memcpy(p + 8, &FEntries[i].Value, 4);
  }
  std::memcpy(dir.data() + dir.size() - 4, &Next, 4);
  return WriteData(dir.data(), static_cast<int64_t>(dir.size()));
}

// ---- PackBits -----------------------------------------------------------------------

void PackBitsEncodeRow(const uint8_t* Row, int Length, TStream& Stream, bool& Aborting) {
  std::vector<uint8_t> out;
  out.reserve(size_t(Length) + size_t(Length) / 128 + 2);
  int literalStart = 0, i = 0;
  auto flush = [&](int End) {
    while (literalStart < End) {
      int n = std::min(128, End - literalStart);
      out.push_back(static_cast<uint8_t>(n - 1));
      out.insert(out.end(), Row + literalStart, Row + literalStart + n);
      literalStart += n;
    }
  };
  while (i < Length) {
    int run = 1;
    while (i + run < Length && run < 128 && Row[i + run] == Row[i]) ++run;
    if (run >= 4) {
      flush(i);
      out.push_back(static_cast<uint8_t>(1 - run));
      out.push_back(Row[i]);
      i += run;
      literalStart = i;
    } else {
      i += run;
      if (i - literalStart >= 128) flush(literalStart + 128);
    }
  }
  flush(Length);
  if (!out.empty()) SafeStreamWrite(Stream, Aborting, out.data(), static_cast<int64_t>(out.size()));
}

namespace {

enum TState { stBlackIsZero, stWhiteIsZero, stPalette, stCMYK, stCIELab, stYCbCr, stRGB };

struct TStripSettings {
  TTIFFLZWCompressProc LZW = nullptr;
  int Code = 1;
  bool TwoDimensional = false;
  int FillOrder = 1;
  bool WriteAlpha = false;
  int Predictor = 1;
  TPxQuantizer* Quantizer = nullptr;
  TState State = stRGB;
  int BitsPerSample = 8;
  int JPEGQuality = 80;
  int JPEGColorSpace = twjYCbCr;
  int ZIPLevel = 1;
};

bool AlphaIsOpaque(TPxBitmap& B) {
  if (!B.HasAlphaChannel()) return true;
  TPxBitmap* a = B.GetAlphaChannel();
  for (int y = 0; y < a->Height(); ++y) {
    const uint8_t* row = a->GetScanline(y);
    for (int x = 0; x < a->Width(); ++x)
      if (row[x] != 255) return false;
  }
  return true;
}

TTIFFJPEGSpace JPEGSpaceOf(int ColorSpace) {
  switch (ColorSpace) {
    case twjRGB:
    case twjYCbCrK:
      return tjsRGB;
    case twjGray:
      return tjsGray;
    case twjCMYK:
      return tjsCMYK;
    default:
      return tjsYCbCr;
  }
}

// The strip's compressed output, finished per strip.
class TStripCoder {
 public:
  TStripCoder(TStream& Stream, const TStripSettings& S, int Width, bool& Aborting)
      : FStream(Stream), FS(S), FWidth(Width), FAborting(Aborting) {}

  void Begin() {
    FPendingByte = 0;
    FPendingBits = 0;
    FRef.clear();
    FLzw = nullptr;
    if (FS.Code == 32946) {
      FZOpen = true;
      FZ = z_stream{};
      int level = FS.ZIPLevel == 0 ? Z_BEST_SPEED : FS.ZIPLevel == 2 ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION;
      if (deflateInit(&FZ, level) != Z_OK) {
        FAborting = true;
        FZOpen = false;
      }
    }
  }

  void Row(const uint8_t* Data, int Bytes) {
    switch (FS.Code) {
      case 1:
        SafeStreamWrite(FStream, FAborting, Data, Bytes);
        break;
      case 2:
        CCITTEncodeMHRow(Data, FWidth, FStream, FAborting, FS.FillOrder);
        break;
      case 3:
        if (FS.TwoDimensional)
          CCITTEncodeG3Row(Data, FWidth, FStream, FPendingByte, FPendingBits, FRef, FAborting, FS.FillOrder);
        else
          CCITTEncode1DRow(Data, FWidth, FStream, FPendingByte, FPendingBits, FAborting, FS.FillOrder, true);
        break;
      case 4:
        CCITTEncodeG4Row(Data, FWidth, FStream, FPendingByte, FPendingBits, FRef, FAborting, FS.FillOrder);
        break;
      case 5: {
        bool failed = false;
        FS.LZW(Data, Bytes, FStream, FLzw, &failed);
        if (failed) FAborting = true;
        break;
      }
      case 32773:
        PackBitsEncodeRow(Data, Bytes, FStream, FAborting);
        break;
      case 32946:
        Deflate(Data, Bytes, Z_NO_FLUSH);
        break;
      default:
        break;
    }
  }

  void End() {
    switch (FS.Code) {
      case 3:
        if (FS.TwoDimensional)
          CCITTEncodeG3Row(nullptr, FWidth, FStream, FPendingByte, FPendingBits, FRef, FAborting, FS.FillOrder);
        else
          CCITTEncode1DRow(nullptr, FWidth, FStream, FPendingByte, FPendingBits, FAborting, FS.FillOrder);
        break;
      case 4:
        CCITTEncodeG4Row(nullptr, FWidth, FStream, FPendingByte, FPendingBits, FRef, FAborting, FS.FillOrder);
        break;
      case 5: {
        bool failed = false;
        FS.LZW(nullptr, 0, FStream, FLzw, &failed);
        if (failed) FAborting = true;
        break;
      }
      case 32946:
        if (FZOpen) {
          Deflate(nullptr, 0, Z_FINISH);
          deflateEnd(&FZ);
          FZOpen = false;
        }
        break;
      default:
        break;
    }
  }

  ~TStripCoder() {
    if (FZOpen) deflateEnd(&FZ);
    if (FLzw) FS.LZW(nullptr, 0, FStream, FLzw, nullptr);
  }

 private:
  void Deflate(const uint8_t* Data, int Bytes, int Flush) {
    if (!FZOpen) return;
    uint8_t out[16384];
    FZ.next_in = const_cast<uint8_t*>(Data);
    FZ.avail_in = static_cast<uInt>(Bytes);
    for (;;) {
      FZ.next_out = out;
      FZ.avail_out = sizeof out;
      int rc = deflate(&FZ, Flush);
      size_t n = sizeof out - FZ.avail_out;
      if (n) SafeStreamWrite(FStream, FAborting, out, static_cast<int64_t>(n));
      if (rc == Z_STREAM_END || rc == Z_STREAM_ERROR) break;
      if (Flush == Z_NO_FLUSH && FZ.avail_in == 0 && FZ.avail_out != 0) break;
    }
  }

  TStream& FStream;
  const TStripSettings& FS;
  int FWidth;
  bool& FAborting;
  uint8_t FPendingByte = 0;
  int FPendingBits = 0;
  std::vector<uint8_t> FRef;
  TTIFFLZWEncoder* FLzw = nullptr;
  z_stream FZ{};
  bool FZOpen = false;
};

// Packs the low Bits of each byte, most significant first.
void PackLowBits(const uint8_t* Values, int Count, int Bits, uint8_t* Out) {
  int64_t bit = 0;
  std::memset(Out, 0, size_t((int64_t(Count) * Bits + 7) / 8));
  for (int i = 0; i < Count; ++i)
    for (int b = Bits - 1; b >= 0; --b, ++bit)
      if ((Values[i] >> b) & 1) Out[bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
}

// Writes the pixel data and the strip tags.
void WriteStrips(TStream& Stream, TPxBitmap& B, TTIFFTagList& Tags, const TProgressRec& Progress, TStripSettings& S,
                 int& SamplesWritten) {
  bool& aborting = Tags.Aborting();
  const int width = B.Width(), height = B.Height();
  const TPxPixelFormat pf = B.PixelFormat();

  SamplesWritten = (S.State == stBlackIsZero || S.State == stWhiteIsZero || S.State == stPalette) ? 1
                   : S.State == stCMYK                                                            ? 4
                                                                                                  : 3;
  if (S.State == stRGB && pf == px24RGB && !AlphaIsOpaque(B) &&
      (S.Code == 1 || S.Code == 5 || S.Code == 32773 || S.Code == 32946)) {
    SamplesWritten = 4;
    S.WriteAlpha = true;
  }

  if (S.Code == 7) {
    uint32_t at = Tags.Pos();
    TIFFEncodeJPEG(Stream, B, S.JPEGQuality, JPEGSpaceOf(S.JPEGColorSpace), aborting);
    uint32_t count = Tags.Pos() - at;
    Tags.AddLong(278, static_cast<uint32_t>(height));
    Tags.AddLong(273, at);
    Tags.AddLong(279, count);
    return;
  }

  int64_t rowLen = B.RowLen();
  int64_t rowsPerStrip = height;
  if (S.Code != 32946) {
    int64_t n = std::max<int64_t>(int64_t(height) * rowLen / 524288, 1);
    rowsPerStrip = std::max<int64_t>(height / n, 1);
  }

  // Bytes of one prepared row.
  int64_t outBytes = 0;
  switch (pf) {
    case px1g:
      outBytes = (width + 7) / 8;
      break;
    case px8p:
    case px8g:
    case px16g:
      outBytes = (int64_t(width) * S.BitsPerSample + 7) / 8;
      break;
    case px24RGB:
      if (S.State == stPalette || S.State == stBlackIsZero || S.State == stWhiteIsZero)
        outBytes = (int64_t(width) * S.BitsPerSample + 7) / 8;
      else
        outBytes = int64_t(width) * SamplesWritten;
      break;
    case pxCMYK:
      outBytes = int64_t(width) * 4;
      break;
    case pxRGB48:
      outBytes = int64_t(width) * 6;
      break;
    default:
      outBytes = 0;
      break;
  }
  std::vector<uint8_t> row(static_cast<size_t>(outBytes) + 16, 0), tmp(size_t(width) * 4 + 16, 0);
  TPxBitmap* alpha = S.WriteAlpha ? B.GetAlphaChannel() : nullptr;

  std::vector<uint32_t> offsets, counts;
  TStripCoder coder(Stream, S, width, aborting);
  uint32_t stripStart = Tags.Pos();
  offsets.push_back(stripStart);
  coder.Begin();
  for (int y = 0; y < height && !aborting; ++y) {
    const uint8_t* src = B.GetScanline(y);
    uint8_t* out = row.data();
    if (outBytes > 0 && src) {
      switch (pf) {
        case px1g:
          std::memcpy(out, src, size_t(outBytes));
          break;
        case px8p:
          if (S.State != stPalette) {
            // A gray palette written as gray levels.
            for (int x = 0; x < width; ++x) tmp[x] = B.GetPaletteEntry(src[x]).r;
            if (S.BitsPerSample == 8)
              std::memcpy(out, tmp.data(), size_t(width));
            else
              PackLowBits(tmp.data(), width, S.BitsPerSample, out);
            break;
          }
          [[fallthrough]];
        case px8g:
          if (S.BitsPerSample == 8)
            std::memcpy(out, src, size_t(width));
          else
            PackLowBits(src, width, S.BitsPerSample, out);
          break;
        case px16g:
          if (S.BitsPerSample == 16)
            std::memcpy(out, src, size_t(width) * 2);
          else {
            for (int x = 0; x < width; ++x) tmp[x] = static_cast<uint8_t>(src[x * 2 + 1]);
            if (S.BitsPerSample == 8)
              std::memcpy(out, tmp.data(), size_t(width));
            else
              PackLowBits(tmp.data(), width, S.BitsPerSample, out);
          }
          break;
        case px24RGB: {
          const TRGB* px = reinterpret_cast<const TRGB*>(src);
          if (S.State == stCMYK) {
            RGBToCMYKRow(px, reinterpret_cast<TCMYK*>(out), width);
            for (int64_t i = 0; i < outBytes; ++i) out[i] = static_cast<uint8_t>(~out[i]);
          } else if (S.State == stCIELab) {
            for (int x = 0; x < width; ++x) {
              TCIELab lab = RGBToCIELab(px[x]);
              out[x * 3] = lab.l, out[x * 3 + 1] = static_cast<uint8_t>(lab.a),
                      out[x * 3 + 2] = static_cast<uint8_t>(lab.b);
            }
          } else if (S.State == stPalette || S.State == stBlackIsZero || S.State == stWhiteIsZero) {
            for (int x = 0; x < width; ++x)
              tmp[x] = static_cast<uint8_t>(S.Quantizer ? S.Quantizer->RGBIndex(px[x]) : 0);
            if (S.BitsPerSample == 8) {
              std::memcpy(out, tmp.data(), size_t(width));
            } else if (S.BitsPerSample == 16) {
              for (int x = 0; x < width; ++x) {
                uint16_t w = static_cast<uint16_t>(tmp[x] * 257);
                std::memcpy(out + x * 2, &w, 2);
              }
            } else {
              PackLowBits(tmp.data(), width, S.BitsPerSample, out);
            }
          } else if (S.WriteAlpha) {
            const uint8_t* a = alpha->GetScanline(y);
            for (int x = 0; x < width; ++x) {
              out[x * 4] = px[x].r, out[x * 4 + 1] = px[x].g, out[x * 4 + 2] = px[x].b, out[x * 4 + 3] = a[x];
            }
          } else {
            for (int x = 0; x < width; ++x) out[x * 3] = px[x].r, out[x * 3 + 1] = px[x].g, out[x * 3 + 2] = px[x].b;
            if (S.Predictor == 2)
              for (int x = width - 1; x >= 1; --x)
                for (int k = 0; k < 3; ++k)
                  out[x * 3 + k] = static_cast<uint8_t>(out[x * 3 + k] - out[(x - 1) * 3 + k]);
          }
          break;
        }
        case pxCMYK:
          for (int64_t i = 0; i < outBytes; ++i) out[i] = static_cast<uint8_t>(~src[i]);
          break;
        case pxRGB48:
          std::memcpy(out, src, size_t(outBytes));
          break;
        default:
          break;
      }
      coder.Row(out, static_cast<int>(outBytes));
    }
    bool last = y == height - 1;
    if ((y + 1) % rowsPerStrip == 0 || last) {
      coder.End();
      counts.push_back(Tags.Pos() - stripStart);
      if (!last) {
        stripStart = Tags.Pos();
        offsets.push_back(stripStart);
        coder.Begin();
      }
    }
    if (Progress.Callback) Progress.Callback(Progress.Sender, static_cast<int>(int64_t(y) * 100 / height));
    if (Progress.Aborting()) aborting = true;
  }
  if (counts.size() < offsets.size()) counts.resize(offsets.size(), 0);
  Tags.AddLong(278, static_cast<uint32_t>(rowsPerStrip));
  Tags.AddLongs(273, offsets);
  Tags.AddLongs(279, counts);
}

void WriteOldJPEG(TPxBitmap& B, TTIFFTagList& Tags, const TStripSettings& S) {
  bool& aborting = Tags.Aborting();
  TMemoryStream jpeg;
  bool jpegFailed = false;
  TIFFEncodeJPEG(jpeg, B, S.JPEGQuality, JPEGSpaceOf(S.JPEGColorSpace), jpegFailed);
  if (jpegFailed) {
    aborting = true;
    return;
  }
  const uint8_t* data = static_cast<const uint8_t*>(jpeg.Memory());
  const int64_t size = jpeg.Size();
  uint32_t at = Tags.WriteData(data, size);
  int64_t k = 0;
  for (int64_t i = 0; i + 1 < size; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xDA) {
      k = i;
      break;
    }
  Tags.AddLong(513, at);
  Tags.AddLong(514, static_cast<uint32_t>(size));
  Tags.AddLong(278, static_cast<uint32_t>(B.Height()));
  Tags.AddLong(279, static_cast<uint32_t>(size - k));
  Tags.AddLong(273, static_cast<uint32_t>(at + k));
  Tags.AddShort(512, 1);
  Tags.AddShorts(530, {2, 2});
}

// Walks the chain of a little-endian TIFF for the insert: the link field to
// overwrite, its old value, and the page count. Cycles and links outside the
// stream end the walk.
bool FindInsertLink(TStream& Stream, int64_t Base, int ImageIndex, int64_t& LinkPos, uint32_t& LinkValue, int& Pages) {
  const int64_t size = Stream.Size() - Base;
  int64_t pos = 4;
  uint32_t value = 0;
  Stream.Seek(Base + pos, soBeginning);
  if (Stream.Read(&value, 4) != 4) return false;
  LinkPos = -1;
  Pages = 0;
  std::set<uint32_t> seen;
  for (int k = 0;; ++k) {
    bool end = value == 0 || value + int64_t(2) > size || !seen.insert(value).second;
    if (k == ImageIndex || (end && LinkPos < 0)) {
      LinkPos = pos;
      LinkValue = end ? 0 : value;
    }
    if (end) break;
    uint16_t count = 0;
    Stream.Seek(Base + value, soBeginning);
    if (Stream.Read(&count, 2) != 2) break;
    int64_t next = int64_t(value) + 2 + int64_t(count) * 12;
    if (next + 4 > size) break;
    ++Pages;
    pos = next;
    Stream.Seek(Base + pos, soBeginning);
    if (Stream.Read(&value, 4) != 4) value = 0;
  }
  if (LinkPos < 0) LinkPos = pos, LinkValue = 0;
  return true;
}

}  // namespace

int TIFFWritePage(TStream& Stream, bool Insert, TPxBitmap* Bitmap, TTIFFWriteRequest& R, const TProgressRec& Progress) {
  bool aborting = false;
  auto fail = [&]() { Progress.SetAborting(); };
  int64_t start = Stream.Position();
  int64_t linkPos = -1;
  uint32_t linkValue = 0;
  int pages = 1;
  if (Insert) {
    uint8_t mark[4] = {};
    Stream.Seek(start, soBeginning);
    if (Stream.Read(mark, 4) != 4 || mark[0] != 'I' || mark[1] != 'I') {
      fail();
      return 0;
    }
    int found = 0;
    if (!FindInsertLink(Stream, start, R.ImageIndex, linkPos, linkValue, found)) {
      fail();
      return 0;
    }
    pages = found + 1;
    Stream.Seek(0, soEnd);
  } else {
    uint8_t zeros[8] = {};
    SafeStreamWrite(Stream, aborting, zeros, 8);
  }

  TTIFFTagList tags(Stream, aborting, start);
  std::unique_ptr<TPxBitmap> copy;
  std::unique_ptr<TPxQuantizer> quantizer;
  std::vector<TRGB> palette(256);
  TStripSettings S;
  TPxBitmap* B = Bitmap;

  if (B) {
    // 1. Bilevel or not.
    bool wantBilevel = R.BitsPerSample == 1 && R.SamplesPerPixel == 1;
    if (!wantBilevel && B->PixelFormat() == px1g) {
      copy = std::make_unique<TPxBitmap>();
      copy->Assign(*B);
      copy->SetPixelFormat(px24RGB);
      B = copy.get();
    } else if (wantBilevel && B->PixelFormat() != px1g) {
      TRGB c0, c1;
      std::unique_ptr<TPxBitmap> two;
      if (B->PixelFormat() == px24RGB) two = MakeBilevelFromTwoColors(*B, c0, c1);
      if (two) {
        copy = std::move(two);
      } else {
        copy = std::make_unique<TPxBitmap>(B->Width(), B->Height(), px1g);
        copy->CopyAndConvertFormat(*B);
      }
      B = copy.get();
    }
    // Layouts the strip writer cannot give as asked are written from a
    // 24-bit copy rather than as an image without rows.
    {
      const TPxPixelFormat f = B->PixelFormat();
      const bool oneSample = R.SamplesPerPixel == 1 && R.BitsPerSample <= 16;
      const bool jpeg = R.Compression == twcJPEG || R.Compression == twcOldJPEG;
      bool to24 = f != px1g && f != px8p && f != px8g && f != px16g && f != px24RGB && f != pxCMYK && f != pxRGB48;
      if ((f == px8p || f == px8g || f == px16g) && (!oneSample || jpeg)) to24 = true;
      if ((f == px8p || f == px8g) && R.BitsPerSample != 8) to24 = true;
      if (f == px16g && R.BitsPerSample != 16) to24 = true;
      if (f == px1g && jpeg) to24 = true;
      if (to24) {
        auto c = std::make_unique<TPxBitmap>();
        c->Assign(*B);
        c->SetPixelFormat(px24RGB);
        copy = std::move(c);
        B = copy.get();
      }
    }
    // 2. Gray and palette pages.
    if (R.SamplesPerPixel == 1 && ((R.BitsPerSample >= 2 && R.BitsPerSample <= 8) || R.BitsPerSample == 16)) {
      int colors = std::min(1 << std::min(R.BitsPerSample, 8), 256);
      quantizer = std::make_unique<TPxQuantizer>(*B, palette.data(), colors);
      if (R.Compression != twcLZW && R.Compression != twcPackBits && R.Compression != twcZIP)
        R.Compression = twcUncompressed;
      if (quantizer->IsGray()) {
        R.Photometric = twpBlackIsZero;
      } else {
        R.Photometric = twpPalette;
        if (R.BitsPerSample == 16) R.BitsPerSample = 8;
      }
    }
    // 3. Sample layouts.
    const TPxPixelFormat pf = B->PixelFormat();
    if (R.Photometric == twpPalette && R.SamplesPerPixel > 1) R.Photometric = twpRGB;
    if (pf == pxRGB48) R.SamplesPerPixel = 3, R.BitsPerSample = 16, R.Photometric = twpRGB;
    if (R.BitsPerSample > 8 && R.SamplesPerPixel != 1)
      R.SamplesPerPixel = 3, R.BitsPerSample = 8, R.Photometric = twpRGB;
    if ((R.Photometric == twpWhiteIsZero || R.Photometric == twpBlackIsZero) && R.BitsPerSample == 8 &&
        R.SamplesPerPixel == 3)
      R.Photometric = twpRGB;
    if (R.Photometric == twpRGB && R.SamplesPerPixel == 1 && R.BitsPerSample == 1) R.Photometric = twpBlackIsZero;
    if (R.Photometric == twpYCbCr && R.Compression != twcJPEG) R.Photometric = twpRGB;
    if (R.Photometric == twpRGB && R.SamplesPerPixel > 3) R.SamplesPerPixel = 3;
    if (pf == pxRGB48) R.SamplesPerPixel = 3, R.BitsPerSample = 16, R.Photometric = twpRGB;
    if (pf == pxCMYK) R.SamplesPerPixel = 4, R.BitsPerSample = 8, R.Photometric = twpCMYK;
    // 4. Photometric state.
    switch (R.Photometric) {
      case twpWhiteIsZero:
      case twpBlackIsZero:
        S.State = stBlackIsZero;
        break;
      case twpPalette:
        S.State = stPalette;
        break;
      case twpCMYK:
        S.State = stCMYK, R.SamplesPerPixel = 4;
        break;
      case twpCIELab:
        S.State = stCIELab;
        break;
      default:
        S.State = stRGB;
        break;
    }
    // 5. Compression code.
    bool invert = false;
    switch (R.Compression) {
      case twcCCITT1D:
        S.Code = 2, S.State = stWhiteIsZero, invert = true;
        break;
      case twcG3Fax1D:
        S.Code = 3, S.State = stWhiteIsZero, invert = true;
        break;
      case twcG3Fax2D:
        S.Code = 3, S.TwoDimensional = true, S.State = stWhiteIsZero, invert = true;
        break;
      case twcG4Fax:
        S.Code = 4, S.State = stWhiteIsZero, invert = true;
        break;
      case twcLZW:
        S.LZW = R.LZWCompressor;
        S.Code = S.LZW ? 5 : 1;
        S.Predictor = S.LZW ? 2 : 1;
        break;
      case twcOldJPEG:
      case twcJPEG:
        S.Code = R.Compression == twcJPEG ? 7 : 6;
        switch (R.JPEGColorSpace) {
          case twjRGB:
            S.State = stRGB;
            break;
          case twjGray:
            S.State = stBlackIsZero;
            break;
          case twjCMYK:
            S.State = stCMYK;
            break;
          case twjYCbCrK:
            S.State = stRGB, R.JPEGColorSpace = twjRGB;
            break;
          default:
            S.State = stYCbCr;
            break;
        }
        break;
      case twcPackBits:
        S.Code = 32773;
        break;
      case twcZIP:
      case twcDeflate:
        S.Code = 32946;
        break;
      default:
        S.Code = 1;
        break;
    }
    // 6. Fax codes need a bilevel image.
    if (pf != px1g && S.Code >= 2 && S.Code <= 4) {
      S.Code = 1;
      invert = false;
      if (S.State == stWhiteIsZero) S.State = pf == px8g || pf == px16g ? stBlackIsZero : stRGB;
    }
    // A bilevel page other than fax keeps BlackIsZero (1 is white, as stored).
    if (pf == px1g && !invert) S.State = stBlackIsZero;
    // 7. Predictor.
    if (!(R.BitsPerSample == 8 && R.SamplesPerPixel == 3 && S.State == stRGB && !B->HasAlphaChannel())) S.Predictor = 1;
    // 8. Fax data are WhiteIsZero.
    if (invert) {
      if (!copy) {
        copy = std::make_unique<TPxBitmap>();
        copy->Assign(*B);
        B = copy.get();
      }
      InvertBitmapRows(*B);
    }
    S.FillOrder = R.FillOrder == 2 ? 2 : 1;
    S.Quantizer = quantizer.get();
    S.BitsPerSample = R.BitsPerSample;
    S.JPEGQuality = R.JPEGQuality;
    S.JPEGColorSpace = R.JPEGColorSpace;
    S.ZIPLevel = R.ZIPCompression;
  }

  // Metadata.
  if (R.WriteMetadata) {
    R.WriteMetadata(tags);
  } else {
    tags.AddAscii(270, R.ImageDescription);
    tags.AddRational(282, R.DpiX);
    tags.AddRational(283, R.DpiY);
    tags.AddShort(296, 2);
  }

  int samples = 0;
  if (B) {
    const TPxPixelFormat pf = B->PixelFormat();
    tags.AddLong(256, static_cast<uint32_t>(B->Width()));
    tags.AddLong(257, static_cast<uint32_t>(B->Height()));
    std::vector<uint16_t> bps;
    switch (pf) {
      case px1g:
        bps = {1};
        break;
      case px8p:
      case px8g:
        bps = {8};
        break;
      case px16g:
        bps = {16};
        break;
      case pxCMYK:
        bps = {8, 8, 8, 8};
        break;
      case pxRGB48:
        bps = {16, 16, 16};
        break;
      default:
        if (S.State == stBlackIsZero || S.State == stPalette || S.State == stWhiteIsZero)
          bps = {static_cast<uint16_t>(R.BitsPerSample)};
        else if (S.State == stCMYK)
          bps = {8, 8, 8, 8};
        else
          bps = {8, 8, 8};
    }
    // px8g and px16g pages are packed with the request's depth; say so.
    if ((pf == px8g || pf == px8p || pf == px16g) && R.BitsPerSample >= 1 && R.BitsPerSample <= 16 &&
        R.SamplesPerPixel == 1)
      bps = {static_cast<uint16_t>(R.BitsPerSample)};
    tags.AddShort(259, static_cast<uint16_t>(S.Code));
    int photometric;
    if (pf == px1g) {
      photometric = S.State == stWhiteIsZero ? 0 : 1;
    } else {
      switch (S.State) {
        case stBlackIsZero:
          photometric = 1;
          break;
        case stPalette:
          photometric = 3;
          break;
        case stCMYK:
          photometric = 5;
          break;
        case stYCbCr:
          photometric = 6;
          break;
        case stCIELab:
          photometric = 8;
          break;
        default:
          photometric = 2;
          break;
      }
    }
    tags.AddShort(262, static_cast<uint16_t>(photometric));
    tags.AddAscii(269, R.DocumentName);
    if (S.Code >= 2 && S.Code <= 4) {
      tags.AddShort(266, static_cast<uint16_t>(S.FillOrder));
      tags.AddShort(284, 1);
      tags.AddShort(327, 0);
    }
    if (S.Code == 6)
      WriteOldJPEG(*B, tags, S);
    else
      WriteStrips(Stream, *B, tags, Progress, S, samples);
    if (S.Code == 6 || S.Code == 7) samples = S.State == stBlackIsZero ? 1 : S.State == stCMYK ? 4 : 3;
    if (S.WriteAlpha) bps.push_back(8);
    if (pf == px24RGB && S.Code == 7 && samples == 3 && bps.size() != 3) bps = {8, 8, 8};
    if (pf == px24RGB && S.Code == 7 && samples == 1) bps = {8};
    tags.AddShorts(258, bps);
    // Adjusted to what is written.
    R.SamplesPerPixel = pf == px1g ? 1 : samples;
    R.BitsPerSample = bps.empty() ? 8 : bps[0];
    R.Photometric = photometric == 0   ? twpWhiteIsZero
                    : photometric == 1 ? twpBlackIsZero
                    : photometric == 3 ? twpPalette
                    : photometric == 5 ? twpCMYK
                    : photometric == 6 ? twpYCbCr
                    : photometric == 8 ? twpCIELab
                                       : twpRGB;
    R.Compression = S.Code == 1       ? twcUncompressed
                    : S.Code == 2     ? twcCCITT1D
                    : S.Code == 3     ? (S.TwoDimensional ? twcG3Fax2D : twcG3Fax1D)
                    : S.Code == 4     ? twcG4Fax
                    : S.Code == 5     ? twcLZW
                    : S.Code == 6     ? twcOldJPEG
                    : S.Code == 7     ? twcJPEG
                    : S.Code == 32773 ? twcPackBits
                                      : twcZIP;
  }

  if (!aborting) {
    if (B) {
      tags.AddShort(277, static_cast<uint16_t>(B->PixelFormat() == px1g ? 1 : samples));
      // Unassociated alpha: the colours are written as they are, not
      // multiplied by alpha.
      if (S.WriteAlpha) tags.AddShort(338, 2);
      if (S.Predictor == 2) tags.AddShort(317, 2);
    }
    tags.AddAscii(285, R.PageName);
    if (R.XPos != 0 || R.YPos != 0) {
      tags.AddRational(286, R.XPos);
      tags.AddRational(287, R.YPos);
    }
    if (B && S.Code == 3) tags.AddLong(292, S.TwoDimensional ? 1 : 0);
    if (B && S.Code == 4) tags.AddLong(292, 0);
    if (B && (S.Code == 3 || S.Code == 4)) tags.AddLong(293, 0);
    tags.AddLong(254, 0);
    if (R.PageNumber >= 0 || R.PageCount >= 0)
      tags.AddShorts(
          297, {static_cast<uint16_t>(std::max(R.PageNumber, 0)), static_cast<uint16_t>(std::max(R.PageCount, 0))});
    if (!R.IPTC.empty()) {
      std::string data = R.IPTC;
      data.resize((data.size() + 3) / 4 * 4, '\0');
      tags.AddData(33723, ttLONG, static_cast<uint32_t>(data.size() / 4), data);
    }
    if (!R.XMP.empty()) tags.AddData(700, ttBYTE, static_cast<uint32_t>(R.XMP.size()), R.XMP);
    if (!R.Annotations.empty()) tags.AddData(32932, ttBYTE, static_cast<uint32_t>(R.Annotations.size()), R.Annotations);
    if (!R.ICC.empty()) tags.AddData(34675, ttUNDEFINED, static_cast<uint32_t>(R.ICC.size()), R.ICC);
    if (B && S.State == stPalette && quantizer) {
      int n = std::min(1 << std::min(R.BitsPerSample, 8), 256);
      std::vector<uint16_t> map(size_t(n) * 3);
      for (int i = 0; i < n; ++i) {
        map[size_t(i)] = static_cast<uint16_t>(palette[size_t(i)].r * 257);
        map[size_t(n + i)] = static_cast<uint16_t>(palette[size_t(i)].g * 257);
        map[size_t(2 * n + i)] = static_cast<uint16_t>(palette[size_t(i)].b * 257);
      }
      tags.AddShorts(320, map);
    }
    uint32_t dir = tags.WriteDirectory(Insert ? linkValue : 0);
    if (Insert) {
      Stream.Seek(start + linkPos, soBeginning);
      SafeStreamWrite(Stream, aborting, &dir, 4);
      Stream.Seek(0, soEnd);
    } else {
      int64_t end = Stream.Position();
      uint8_t header[8] = {'I', 'I', 42, 0};
      std::memcpy(header + 4, &dir, 4);
      Stream.Seek(start, soBeginning);
      SafeStreamWrite(Stream, aborting, header, 8);
      Stream.Seek(end, soBeginning);
    }
  }
  if (aborting) fail();
  return pages;
}

}  // namespace vindral
