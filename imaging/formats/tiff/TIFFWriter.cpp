/*
 * Writes one page of a little-endian TIFF, either as a new file or linked into the directory chain
 * of an existing one. TIFFWritePage settles layout and compression, converts the bitmap into a
 * copy where the request needs another format, and sends the rows through a strip coder straight
 * into the stream. Tags gather in a TTIFFTagList meanwhile, whose longer values go into the stream
 * as they are added. The directory follows once its values are written, and the link that makes
 * the page reachable is written last. Tag list, strip writer and coder share one abort flag by
 * reference, which ends the row loop and keeps the directory from being written.
 */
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
  // A tag added again replaces the earlier entry, so the directory holds a tag once and the last
  // call wins. Data already written for the earlier value stay in the stream with nothing pointing
  // to them.
  for (TEntry& AE : FEntries)
    if (AE.Tag == Tag) {
      AE = TEntry{Tag, Type, Count, Value};
      return;
    }
  FEntries.push_back(TEntry{Tag, Type, Count, Value});
}

bool TTIFFTagList::Has(uint16_t Tag) const {
  for (const TEntry& AE : FEntries)
    if (AE.Tag == Tag) return true;
  return false;
}

// TIFF wants values and directories at even offsets, so an odd position gets one zero byte.
void TTIFFTagList::Align() {
  if (FStream.Position() & 1) {
    uint8_t Zero = 0;
    SafeStreamWrite(FStream, FAborting, &Zero, 1);
  }
}

// The offset is taken after the padding, so it can go straight into an entry's value field. A
// Count of zero writes no data but still aligns.
uint32_t TTIFFTagList::WriteData(const void* Data, int64_t Count) {
  Align();
  uint32_t AAt = Pos();
  if (Count > 0) SafeStreamWrite(FStream, FAborting, Data, Count);
  return AAt;
}

// The short sits in the low half of the 32-bit field. The fields are later copied as they lie in
// memory, so on a little-endian machine it lands in the first two bytes, where TIFF looks for it.
void TTIFFTagList::AddShort(uint16_t Tag, uint16_t Value) {
  AddEntry(Tag, ttSHORT, 1, Value);
}
void TTIFFTagList::AddLong(uint16_t Tag, uint32_t Value) {
  AddEntry(Tag, ttLONG, 1, Value);
}

// Up to four bytes live in the entry itself, so two shorts are packed with the first one low: {2,
// 2} becomes 0x00020002. Three or more are written out and the entry holds their offset. An empty
// list adds no tag.
void TTIFFTagList::AddShorts(uint16_t Tag, const std::vector<uint16_t>& Values) {
  const uint32_t AN = static_cast<uint32_t>(Values.size());
  if (AN == 0) return;
  if (AN == 1) return AddEntry(Tag, ttSHORT, 1, Values[0]);
  if (AN == 2) return AddEntry(Tag, ttSHORT, 2, uint32_t(Values[0]) | (uint32_t(Values[1]) << 16));
  AddEntry(Tag, ttSHORT, AN, WriteData(Values.data(), int64_t(AN) * 2));
}

void TTIFFTagList::AddLongs(uint16_t Tag, const std::vector<uint32_t>& Values) {
  const uint32_t AN = static_cast<uint32_t>(Values.size());
  if (AN == 0) return;
  if (AN == 1) return AddEntry(Tag, ttLONG, 1, Values[0]);
  AddEntry(Tag, ttLONG, AN, WriteData(Values.data(), int64_t(AN) * 4));
}

// Each value becomes a numerator and a denominator of 32 bits. That is eight bytes, too many for
// the value field, so even a single rational is written out. Negative values go out as zero, since
// the type is unsigned.
void TTIFFTagList::AddRationals(uint16_t Tag, const std::vector<double>& Values) {
  std::vector<uint32_t> Pairs;
  for (double AV : Values) {
    int Num = 0, Den = 1;
    FloatToFraction(Num, Den, AV < 0 ? 0 : AV, 5e-9);
    if (Den <= 0) Den = 1;
    Pairs.push_back(static_cast<uint32_t>(std::max(Num, 0)));
    Pairs.push_back(static_cast<uint32_t>(Den));
  }
  AddEntry(Tag, ttRATIONAL, static_cast<uint32_t>(Values.size()), WriteData(Pairs.data(), int64_t(Pairs.size()) * 4));
}

void TTIFFTagList::AddAscii(uint16_t Tag, const std::string& Text) {
  if (Text.empty()) return;
  // The count takes in the closing zero, also for a value that fits the
  // value field: readers check that the last byte is zero.
  if (Text.size() + 1 <= 4) {
    // The field starts as zero, which supplies the closing zero byte: "abc" is stored whole with
    // count 4, while "abcd" needs five bytes and is written out.
    uint32_t AV = 0;
    std::memcpy(&AV, Text.data(), Text.size());
    return AddEntry(Tag, ttASCII, static_cast<uint32_t>(Text.size() + 1), AV);
  }
  AddEntry(Tag, ttASCII, static_cast<uint32_t>(Text.size() + 1), WriteData(Text.c_str(), int64_t(Text.size()) + 1));
}

// Count is in units of Type and not in bytes; the caller must make the two agree. The IPTC block,
// for example, passes a quarter of its byte size with ttLONG.
void TTIFFTagList::AddData(uint16_t Tag, uint16_t Type, uint32_t Count, const std::string& Bytes) {
  if (Bytes.size() <= 4) {
    uint32_t AV = 0;
    std::memcpy(&AV, Bytes.data(), Bytes.size());
    return AddEntry(Tag, Type, Count, AV);
  }
  AddEntry(Tag, Type, Count, WriteData(Bytes.data(), static_cast<int64_t>(Bytes.size())));
}

// Readers expect ascending tags, hence the sort. The block is a 2-byte count, 12 bytes an entry
// and the 4-byte link to the next directory, so 15 entries take 186 bytes. The returned offset is
// what the link to this page must hold.
uint32_t TTIFFTagList::WriteDirectory(uint32_t Next) {
  std::stable_sort(FEntries.begin(), FEntries.end(), [](const TEntry& A, const TEntry& B) { return A.Tag < B.Tag; });
  std::vector<uint8_t> ADir(2 + FEntries.size() * 12 + 4);
  uint16_t ACount = static_cast<uint16_t>(FEntries.size());
  std::memcpy(ADir.data(), &ACount, 2);
  for (size_t AI = 0; AI < FEntries.size(); ++AI) {
    uint8_t* AP = ADir.data() + 2 + AI * 12;
    std::memcpy(AP, &FEntries[AI].Tag, 2);
    std::memcpy(AP + 2, &FEntries[AI].Type, 2);
    std::memcpy(AP + 4, &FEntries[AI].Count, 4);
    std::memcpy(AP + 8, &FEntries[AI].Value, 4);
  }
  std::memcpy(ADir.data() + ADir.size() - 4, &Next, 4);
  return WriteData(ADir.data(), static_cast<int64_t>(ADir.size()));
}

// ---- PackBits -----------------------------------------------------------------------

void PackBitsEncodeRow(const uint8_t* Row, int Length, TStream& Stream, bool& Aborting) {
  // Each row is packed by itself, as TIFF asks, so no run crosses into the next row. The row 5 5 5
  // 5 7 8 becomes FD 05 for the run, then 01 07 08 for the two literals.
  std::vector<uint8_t> AOut;
  AOut.reserve(size_t(Length) + size_t(Length) / 128 + 2);
  int LiteralStart = 0, AI = 0;
  // Emits the waiting bytes from LiteralStart up to End in pieces of at most 128, each led by its
  // length less one.
  auto AFlush = [&](int End) {
    while (LiteralStart < End) {
      int AN = std::min(128, End - LiteralStart);
      AOut.push_back(static_cast<uint8_t>(AN - 1));
      AOut.insert(AOut.end(), Row + LiteralStart, Row + LiteralStart + AN);
      LiteralStart += AN;
    }
  };
  while (AI < Length) {
    int ARun = 1;
    while (AI + ARun < Length && ARun < 128 && Row[AI + ARun] == Row[AI]) ++ARun;
    // Runs of two or three stay among the literals: breaking a literal for them can cost as much
    // in count bytes as the run saves.
    if (ARun >= 4) {
      AFlush(AI);
      // The count byte is 1 - run as a signed byte: 4 gives 0xFD and the longest run, 128, gives
      // 0x81. The value 0x80, which PackBits reserves as a no-op, therefore never comes out.
      AOut.push_back(static_cast<uint8_t>(1 - ARun));
      AOut.push_back(Row[AI]);
      AI += ARun;
      LiteralStart = AI;
    } else {
      AI += ARun;
      // Only a full block of 128 is written; the one or two bytes that a short run may carry past
      // it wait for the next literal.
      if (AI - LiteralStart >= 128) AFlush(LiteralStart + 128);
    }
  }
  AFlush(Length);
  if (!AOut.empty()) SafeStreamWrite(Stream, Aborting, AOut.data(), static_cast<int64_t>(AOut.size()));
}

namespace {

// What the written samples mean. TIFFWritePage takes it from the photometric value and then lets
// the compression override it; both the row preparation and tag 262 follow it.
enum TState { stBlackIsZero, stWhiteIsZero, stPalette, stCMYK, stCIELab, stYCbCr, stRGB };

// The settled choices for one page, filled in by TIFFWritePage. WriteStrips sets WriteAlpha
// itself, since only there is the mask looked at.
struct TStripSettings {
  TTIFFLZWCompressProc LZW = nullptr;
  // The value of the Compression tag (259): 1 none, 2 to 4 the fax codes, 5 LZW, 6 old-style JPEG,
  // 7 JPEG, 32773 PackBits, 32946 Deflate.
  int Code = 1;
  bool TwoDimensional = false;
  int FillOrder = 1;
  bool WriteAlpha = false;
  int Predictor = 1;
  // Borrowed from TIFFWritePage, which keeps it alive through the write; null for pages that are
  // neither gray nor palette.
  TPxQuantizer* Quantizer = nullptr;
  TState State = stRGB;
  int BitsPerSample = 8;
  int JPEGQuality = 80;
  int JPEGColorSpace = twjYCbCr;
  int ZIPLevel = 1;
};

// Also true without an alpha channel. It stops at the first value below 255, so only a fully
// opaque mask is read to its end.
bool AlphaIsOpaque(TPxBitmap& B) {
  if (!B.HasAlphaChannel()) return true;
  TPxBitmap* AA = B.GetAlphaChannel();
  for (int AY = 0; AY < AA->Height(); ++AY) {
    const uint8_t* ARow = AA->GetScanline(AY);
    for (int AX = 0; AX < AA->Width(); ++AX)
      if (ARow[AX] != 255) return false;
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
  // Stream, settings and abort flag are held by reference and must outlive the coder. For each
  // strip the calls are Begin, Row for every line, then End.
  TStripCoder(TStream& Stream, const TStripSettings& S, int Width, bool& Aborting)
      : FStream(Stream), FS(S), FWidth(Width), FAborting(Aborting) {}

  // Readers decode each strip on its own, so nothing may carry over: leftover bits, the reference
  // row and the LZW encoder all start afresh. The encoder pointer is simply dropped, so End must
  // have closed the previous strip.
  void Begin() {
    FPendingByte = 0;
    FPendingBits = 0;
    FRef.clear();
    FLzw = nullptr;
    if (FS.Code == 32946) {
      FZOpen = true;
      FZ = z_stream{};
      int Level = FS.ZIPLevel == 0 ? Z_BEST_SPEED : FS.ZIPLevel == 2 ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION;
      if (deflateInit(&FZ, Level) != Z_OK) {
        // With FZOpen false the later Deflate calls do nothing, and no deflateEnd runs on a stream
        // that never opened.
        FAborting = true;
        FZOpen = false;
      }
    }
  }

  // The fax coders work from the pixel width, the others from the byte count.
  void Row(const uint8_t* Data, int Bytes) {
    switch (FS.Code) {
      case 1:
        SafeStreamWrite(FStream, FAborting, Data, Bytes);
        break;
      case 2:
        // No pending bits are passed here, because rows of compression 2 each begin on a byte
        // boundary. That is also why End has nothing to do for this code.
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
        bool AFailed = false;
        // FLzw is null on the first row of a strip and carries the encoder's state from row to row
        // afterwards.
        FS.LZW(Data, Bytes, FStream, FLzw, &AFailed);
        if (AFailed) FAborting = true;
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

  // A null row tells the fax and LZW coders to finish the strip. Codes 1, 2 and 32773 hold nothing
  // back between rows. The strip's byte count may be measured only after this call, since it can
  // still write.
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
        bool AFailed = false;
        FS.LZW(nullptr, 0, FStream, FLzw, &AFailed);
        if (AFailed) FAborting = true;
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

  // An abort in the middle of a strip leaves End uncalled; zlib's memory is then freed here and
  // the LZW encoder gets its closing call.
  ~TStripCoder() {
    if (FZOpen) deflateEnd(&FZ);
    if (FLzw) FS.LZW(nullptr, 0, FStream, FLzw, nullptr);
  }

 private:
  // Runs zlib over one row, or over no input with Z_FINISH, and passes on the output in blocks of
  // up to 16384 bytes.
  void Deflate(const uint8_t* Data, int Bytes, int Flush) {
    if (!FZOpen) return;
    uint8_t AOut[16384];
    FZ.next_in = const_cast<uint8_t*>(Data);
    FZ.avail_in = static_cast<uInt>(Bytes);
    for (;;) {
      FZ.next_out = AOut;
      FZ.avail_out = sizeof AOut;
      int Rc = deflate(&FZ, Flush);
      size_t AN = sizeof AOut - FZ.avail_out;
      if (AN) SafeStreamWrite(FStream, FAborting, AOut, static_cast<int64_t>(AN));
      if (Rc == Z_STREAM_END || Rc == Z_STREAM_ERROR) break;
      // Input used up is not enough to stop: a full output buffer may mean that zlib holds more,
      // so the loop goes on until some room is left over.
      if (Flush == Z_NO_FLUSH && FZ.avail_in == 0 && FZ.avail_out != 0) break;
    }
  }

  TStream& FStream;
  const TStripSettings& FS;
  int FWidth;
  bool& FAborting;
  // The unfinished byte between two fax rows: these rows may end inside a byte, and the next one
  // continues there.
  uint8_t FPendingByte = 0;
  int FPendingBits = 0;
  // The row above, against which two-dimensional fax coding describes the current one.
  std::vector<uint8_t> FRef;
  TTIFFLZWEncoder* FLzw = nullptr;
  z_stream FZ{};
  // True from a successful deflateInit until deflateEnd, so that the stream is ended exactly once,
  // by End or by the destructor.
  bool FZOpen = false;
};

// Packs the low Bits of each byte, most significant first.
void PackLowBits(const uint8_t* Values, int Count, int Bits, uint8_t* Out) {
  // With 4 bits the values 0x0A and 0x03 become the single byte 0xA3. ABit counts output bits from
  // the start of the row, and higher bits of a value are dropped, so values must already fit.
  int64_t ABit = 0;
  // The loop only sets ones, so the output is cleared first. The size is rounded up to whole
  // bytes: five values of 2 bits take two bytes, the last six bits staying zero.
  std::memset(Out, 0, size_t((int64_t(Count) * Bits + 7) / 8));
  for (int AI = 0; AI < Count; ++AI)
    for (int AB = Bits - 1; AB >= 0; --AB, ++ABit)
      if ((Values[AI] >> AB) & 1) Out[ABit >> 3] |= static_cast<uint8_t>(0x80 >> (ABit & 7));
}

// Writes the pixel data and the strip tags.
void WriteStrips(TStream& Stream, TPxBitmap& B, TTIFFTagList& Tags, const TProgressRec& Progress, TStripSettings& S,
                 int& SamplesWritten) {
  bool& AAborting = Tags.Aborting();
  const int AWidth = B.Width(), AHeight = B.Height();
  const TPxPixelFormat Pf = B.PixelFormat();

  // Samples per pixel that the rows will hold; the caller puts the number into tag 277, except for
  // JPEG pages, where it works it out itself.
  SamplesWritten = (S.State == stBlackIsZero || S.State == stWhiteIsZero || S.State == stPalette) ? 1
                   : S.State == stCMYK                                                            ? 4
                                                                                                  : 3;
  // Alpha goes out as a fourth sample only for 24-bit RGB, only when some pixel is not opaque, and
  // only with the codes listed here.
  if (S.State == stRGB && Pf == px24RGB && !AlphaIsOpaque(B) &&
      (S.Code == 1 || S.Code == 5 || S.Code == 32773 || S.Code == 32946)) {
    SamplesWritten = 4;
    S.WriteAlpha = true;
  }

  // A JPEG page is one strip holding one complete JPEG stream, so RowsPerStrip is the whole height
  // and the row loop below is not used.
  if (S.Code == 7) {
    uint32_t AAt = Tags.Pos();
    TIFFEncodeJPEG(Stream, B, S.JPEGQuality, JPEGSpaceOf(S.JPEGColorSpace), AAborting);
    uint32_t ACount = Tags.Pos() - AAt;
    Tags.AddLong(278, static_cast<uint32_t>(AHeight));
    Tags.AddLong(273, AAt);
    Tags.AddLong(279, ACount);
    return;
  }

  int64_t ARowLen = B.RowLen();
  int64_t ARowsPerStrip = AHeight;
  if (S.Code != 32946) {
    // Aims at strips of roughly 512 KB before compression. With 2000 rows of 3000 bytes AN is 11,
    // which gives 181 rows a strip: eleven full strips and a twelfth of 9 rows. Deflate pages stay
    // in one strip.
    int64_t AN = std::max<int64_t>(int64_t(AHeight) * ARowLen / 524288, 1);
    ARowsPerStrip = std::max<int64_t>(AHeight / AN, 1);
  }

  // Bytes of one prepared row.
  int64_t OutBytes = 0;
  // Gray and palette rows are rounded up, since every TIFF row starts on a new byte: 5 pixels of 4
  // bits take 3 bytes. A size of zero makes the loop below write no rows.
  switch (Pf) {
    case px1g:
      OutBytes = (AWidth + 7) / 8;
      break;
    case px8p:
    case px8g:
    case px16g:
      OutBytes = (int64_t(AWidth) * S.BitsPerSample + 7) / 8;
      break;
    case px24RGB:
      if (S.State == stPalette || S.State == stBlackIsZero || S.State == stWhiteIsZero)
        OutBytes = (int64_t(AWidth) * S.BitsPerSample + 7) / 8;
      else
        OutBytes = int64_t(AWidth) * SamplesWritten;
      break;
    case pxCMYK:
      OutBytes = int64_t(AWidth) * 4;
      break;
    case pxRGB48:
      OutBytes = int64_t(AWidth) * 6;
      break;
    default:
      OutBytes = 0;
      break;
  }
  std::vector<uint8_t> ARow(static_cast<size_t>(OutBytes) + 16, 0), Tmp(size_t(AWidth) * 4 + 16, 0);
  TPxBitmap* AAlpha = S.WriteAlpha ? B.GetAlphaChannel() : nullptr;

  std::vector<uint32_t> AOffsets, ACounts;
  TStripCoder Coder(Stream, S, AWidth, AAborting);
  uint32_t StripStart = Tags.Pos();
  AOffsets.push_back(StripStart);
  Coder.Begin();
  for (int AY = 0; AY < AHeight && !AAborting; ++AY) {
    const uint8_t* ASrc = B.GetScanline(AY);
    uint8_t* AOut = ARow.data();
    if (OutBytes > 0 && ASrc) {
      switch (Pf) {
        case px1g:
          std::memcpy(AOut, ASrc, size_t(OutBytes));
          break;
        case px8p:
          // Red, green and blue are equal in such a palette, so red alone gives the level.
          if (S.State != stPalette) {
            // A gray palette written as gray levels.
            for (int AX = 0; AX < AWidth; ++AX) Tmp[AX] = B.GetPaletteEntry(ASrc[AX]).r;
            if (S.BitsPerSample == 8)
              std::memcpy(AOut, Tmp.data(), size_t(AWidth));
            else
              PackLowBits(Tmp.data(), AWidth, S.BitsPerSample, AOut);
            break;
          }
          [[fallthrough]];
        case px8g:
          if (S.BitsPerSample == 8)
            std::memcpy(AOut, ASrc, size_t(AWidth));
          else
            PackLowBits(ASrc, AWidth, S.BitsPerSample, AOut);
          break;
        case px16g:
          if (S.BitsPerSample == 16)
            std::memcpy(AOut, ASrc, size_t(AWidth) * 2);
          else {
            for (int AX = 0; AX < AWidth; ++AX) Tmp[AX] = static_cast<uint8_t>(ASrc[AX * 2 + 1]);
            if (S.BitsPerSample == 8)
              std::memcpy(AOut, Tmp.data(), size_t(AWidth));
            else
              PackLowBits(Tmp.data(), AWidth, S.BitsPerSample, AOut);
          }
          break;
        case px24RGB: {
          const TRGB* Px = reinterpret_cast<const TRGB*>(ASrc);
          if (S.State == stCMYK) {
            RGBToCMYKRow(Px, reinterpret_cast<TCMYK*>(AOut), AWidth);
            // The same complement as for pxCMYK rows below, to arrive at TIFF's ink amounts.
            for (int64_t AI = 0; AI < OutBytes; ++AI) AOut[AI] = static_cast<uint8_t>(~AOut[AI]);
          } else if (S.State == stCIELab) {
            for (int AX = 0; AX < AWidth; ++AX) {
              TCIELab Lab = RGBToCIELab(Px[AX]);
              AOut[AX * 3] = Lab.l, AOut[AX * 3 + 1] = static_cast<uint8_t>(Lab.a),
                        AOut[AX * 3 + 2] = static_cast<uint8_t>(Lab.b);
            }
          } else if (S.State == stPalette || S.State == stBlackIsZero || S.State == stWhiteIsZero) {
            for (int AX = 0; AX < AWidth; ++AX)
              Tmp[AX] = static_cast<uint8_t>(S.Quantizer ? S.Quantizer->RGBIndex(Px[AX]) : 0);
            if (S.BitsPerSample == 8) {
              std::memcpy(AOut, Tmp.data(), size_t(AWidth));
            } else if (S.BitsPerSample == 16) {
              for (int AX = 0; AX < AWidth; ++AX) {
                // 257 spreads 0..255 evenly over 0..65535: 128 becomes 32896 and 255 becomes
                // 65535.
                uint16_t AW = static_cast<uint16_t>(Tmp[AX] * 257);
                std::memcpy(AOut + AX * 2, &AW, 2);
              }
            } else {
              PackLowBits(Tmp.data(), AWidth, S.BitsPerSample, AOut);
            }
          } else if (S.WriteAlpha) {
            // The channel exists here: WriteAlpha is set only after AlphaIsOpaque has found a
            // pixel below 255 in it.
            const uint8_t* AA = AAlpha->GetScanline(AY);
            for (int AX = 0; AX < AWidth; ++AX) {
              AOut[AX * 4] = Px[AX].r, AOut[AX * 4 + 1] = Px[AX].g, AOut[AX * 4 + 2] = Px[AX].b,
                        AOut[AX * 4 + 3] = AA[AX];
            }
          } else {
            for (int AX = 0; AX < AWidth; ++AX)
              AOut[AX * 3] = Px[AX].r, AOut[AX * 3 + 1] = Px[AX].g, AOut[AX * 3 + 2] = Px[AX].b;
            // Horizontal differencing for LZW: each sample becomes its difference from the pixel
            // to the left, modulo 256, so reds of 10, 12, 15 go out as 10, 2, 3. The loop runs
            // from right to left because the left neighbour must still hold its original value.
            if (S.Predictor == 2)
              for (int AX = AWidth - 1; AX >= 1; --AX)
                for (int AK = 0; AK < 3; ++AK)
                  AOut[AX * 3 + AK] = static_cast<uint8_t>(AOut[AX * 3 + AK] - AOut[(AX - 1) * 3 + AK]);
          }
          break;
        }
        case pxCMYK:
          // TIFF counts 0 as no ink and 255 as full ink, the reverse of the bitmap's bytes, so a
          // stored 255 goes out as 0.
          for (int64_t AI = 0; AI < OutBytes; ++AI) AOut[AI] = static_cast<uint8_t>(~ASrc[AI]);
          break;
        case pxRGB48:
          std::memcpy(AOut, ASrc, size_t(OutBytes));
          break;
        default:
          break;
      }
      Coder.Row(AOut, static_cast<int>(OutBytes));
    }
    bool ALast = AY == AHeight - 1;
    // The last strip may be shorter than the others. A new strip is begun only when rows remain,
    // so that every offset gets its count.
    if ((AY + 1) % ARowsPerStrip == 0 || ALast) {
      Coder.End();
      ACounts.push_back(Tags.Pos() - StripStart);
      if (!ALast) {
        StripStart = Tags.Pos();
        AOffsets.push_back(StripStart);
        Coder.Begin();
      }
    }
    if (Progress.Callback) Progress.Callback(Progress.Sender, static_cast<int>(int64_t(AY) * 100 / AHeight));
    if (Progress.Aborting()) AAborting = true;
  }
  // An abort inside a strip leaves its offset without a count; zeros keep the two lists the same
  // length.
  if (ACounts.size() < AOffsets.size()) ACounts.resize(AOffsets.size(), 0);
  Tags.AddLong(278, static_cast<uint32_t>(ARowsPerStrip));
  Tags.AddLongs(273, AOffsets);
  Tags.AddLongs(279, ACounts);
}

// The JPEG is built in memory first, because the tags need the place of its scan data as well as
// the start of the whole stream. Encoding has its own failure flag, which is passed on to the
// shared one before anything is written.
void WriteOldJPEG(TPxBitmap& B, TTIFFTagList& Tags, const TStripSettings& S) {
  bool& AAborting = Tags.Aborting();
  TMemoryStream Jpeg;
  bool JpegFailed = false;
  TIFFEncodeJPEG(Jpeg, B, S.JPEGQuality, JPEGSpaceOf(S.JPEGColorSpace), JpegFailed);
  if (JpegFailed) {
    AAborting = true;
    return;
  }
  const uint8_t* AData = static_cast<const uint8_t*>(Jpeg.Memory());
  const int64_t ASize = Jpeg.Size();
  uint32_t AAt = Tags.WriteData(AData, ASize);
  int64_t AK = 0;
  // Looks for FF DA, the start-of-scan marker. Tags 513 and 514 cover the whole stream, the strip
  // tags only the part from the marker on: with 5000 bytes and the marker at 600, the strip starts
  // 600 bytes in and counts 4400. If no marker turns up, the strip is the whole stream.
  for (int64_t AI = 0; AI + 1 < ASize; ++AI)
    if (AData[AI] == 0xFF && AData[AI + 1] == 0xDA) {
      AK = AI;
      break;
    }
  Tags.AddLong(513, AAt);
  Tags.AddLong(514, static_cast<uint32_t>(ASize));
  Tags.AddLong(278, static_cast<uint32_t>(B.Height()));
  Tags.AddLong(279, static_cast<uint32_t>(ASize - AK));
  Tags.AddLong(273, static_cast<uint32_t>(AAt + AK));
  Tags.AddShort(512, 1);
  Tags.AddShorts(530, {2, 2});
}

// Walks the chain of a little-endian TIFF for the insert: the link field to
// overwrite, its old value, and the page count. Cycles and links outside the
// stream end the walk.
bool FindInsertLink(TStream& Stream, int64_t Base, int ImageIndex, int64_t& LinkPos, uint32_t& LinkValue, int& Pages) {
  const int64_t ASize = Stream.Size() - Base;
  // Byte 4 of the header holds the offset of the first directory, so inserting as page 0
  // overwrites the header's own link.
  int64_t APos = 4;
  uint32_t AValue = 0;
  Stream.Seek(Base + APos, soBeginning);
  if (Stream.Read(&AValue, 4) != 4) return false;
  LinkPos = -1;
  Pages = 0;
  std::set<uint32_t> ASeen;
  for (int AK = 0;; ++AK) {
    // The chain ends at a zero link, at one without room for an entry count, or at a directory
    // already visited.
    bool AEnd = AValue == 0 || AValue + int64_t(2) > ASize || !ASeen.insert(AValue).second;
    // Picks the link that leads to page ImageIndex. For index 1 of three pages that is the next
    // field of the first directory, and its old value becomes the new page's next link. An index
    // past the end, or a negative one, takes the closing link, so the page is appended.
    if (AK == ImageIndex || (AEnd && LinkPos < 0)) {
      LinkPos = APos;
      LinkValue = AEnd ? 0 : AValue;
    }
    // After the link is found the walk still goes on, because the pages have to be counted to the
    // end of the chain.
    if (AEnd) break;
    uint16_t ACount = 0;
    Stream.Seek(Base + AValue, soBeginning);
    if (Stream.Read(&ACount, 2) != 2) break;
    // The next link follows the 2-byte count and 12 bytes an entry: a directory at 1000 with 10
    // entries has it at 1122.
    int64_t ANext = int64_t(AValue) + 2 + int64_t(ACount) * 12;
    if (ANext + 4 > ASize) break;
    ++Pages;
    APos = ANext;
    Stream.Seek(Base + APos, soBeginning);
    if (Stream.Read(&AValue, 4) != 4) AValue = 0;
  }
  // Reached when a directory could not be read whole before the wanted index came up. The link
  // that led to it is taken, with zero as the follower.
  if (LinkPos < 0) LinkPos = APos, LinkValue = 0;
  return true;
}

}  // namespace

// Returns the number of pages afterwards: 1 for a new file, the pages found plus one for an
// insert, 0 when the existing file cannot be used. R is changed to describe what was really
// written. A null Bitmap gives a directory with metadata only.
int TIFFWritePage(TStream& Stream, bool Insert, TPxBitmap* Bitmap, TTIFFWriteRequest& R, const TProgressRec& Progress) {
  bool AAborting = false;
  auto AFail = [&]() { Progress.SetAborting(); };
  int64_t AStart = Stream.Position();
  int64_t ALinkPos = -1;
  uint32_t ALinkValue = 0;
  int APages = 1;
  if (Insert) {
    // The tags are written low byte first, so a page can be linked only into a file marked "II".
    uint8_t AMark[4] = {};
    Stream.Seek(AStart, soBeginning);
    if (Stream.Read(AMark, 4) != 4 || AMark[0] != 'I' || AMark[1] != 'I') {
      AFail();
      return 0;
    }
    int AFound = 0;
    if (!FindInsertLink(Stream, AStart, R.ImageIndex, ALinkPos, ALinkValue, AFound)) {
      AFail();
      return 0;
    }
    APages = AFound + 1;
    // The new data go to the end of the stream, so no existing offset moves; of the old bytes only
    // the chosen link changes.
    Stream.Seek(0, soEnd);
  } else {
    // Holds the place of the header, which can be filled in only once the directory's offset is
    // known.
    uint8_t Zeros[8] = {};
    SafeStreamWrite(Stream, AAborting, Zeros, 8);
  }

  TTIFFTagList ATags(Stream, AAborting, AStart);
  std::unique_ptr<TPxBitmap> ACopy;
  std::unique_ptr<TPxQuantizer> AQuantizer;
  std::vector<TRGB> APalette(256);
  TStripSettings S;
  TPxBitmap* B = Bitmap;

  if (B) {
    // No layout of more than 16 bits a sample is written (floats, 32-bit
    // integers): a one-sample page read from one goes out as 8 bits rather
    // than as a page whose header promises samples its rows do not hold.
    if (R.SamplesPerPixel == 1 && R.BitsPerSample > 16) R.BitsPerSample = 8;
    // 1. Bilevel or not.
    bool WantBilevel = R.BitsPerSample == 1 && R.SamplesPerPixel == 1;
    if (!WantBilevel && B->PixelFormat() == px1g) {
      ACopy = std::make_unique<TPxBitmap>();
      ACopy->Assign(*B);
      ACopy->SetPixelFormat(px24RGB);
      B = ACopy.get();
    } else if (WantBilevel && B->PixelFormat() != px1g) {
      TRGB C0, C1;
      std::unique_ptr<TPxBitmap> Two;
      // MakeBilevelFromTwoColors may return null; the general conversion then makes the bilevel
      // image.
      if (B->PixelFormat() == px24RGB) Two = MakeBilevelFromTwoColors(*B, C0, C1);
      if (Two) {
        ACopy = std::move(Two);
      } else {
        ACopy = std::make_unique<TPxBitmap>(B->Width(), B->Height(), px1g);
        ACopy->CopyAndConvertFormat(*B);
      }
      B = ACopy.get();
    }
    // Layouts the strip writer cannot give as asked are written from a
    // 24-bit copy rather than as an image without rows.
    {
      const TPxPixelFormat AF = B->PixelFormat();
      const bool AOneSample = R.SamplesPerPixel == 1 && R.BitsPerSample <= 16;
      const bool Jpeg = R.Compression == twcJPEG || R.Compression == twcOldJPEG;
      // Formats outside this list have no row case in WriteStrips and would give rows of zero
      // bytes.
      bool To24 =
          AF != px1g && AF != px8p && AF != px8g && AF != px16g && AF != px24RGB && AF != pxCMYK && AF != pxRGB48;
      if ((AF == px8p || AF == px8g || AF == px16g) && (!AOneSample || Jpeg)) To24 = true;
      // Other depths go through 24 bits so that the quantizer can choose values that fit. Packing
      // the stored bytes directly would keep only their low bits: 200 at 4 bits would come out as
      // 8.
      if ((AF == px8p || AF == px8g) && R.BitsPerSample != 8) To24 = true;
      if (AF == px16g && R.BitsPerSample != 16) To24 = true;
      if (AF == px1g && Jpeg) To24 = true;
      if (To24) {
        // B may point to the bitmap that ACopy owns, so the new copy is finished before ACopy is
        // replaced.
        auto AC = std::make_unique<TPxBitmap>();
        AC->Assign(*B);
        AC->SetPixelFormat(px24RGB);
        ACopy = std::move(AC);
        B = ACopy.get();
      }
    }
    // 2. Gray and palette pages.
    if (R.SamplesPerPixel == 1 && ((R.BitsPerSample >= 2 && R.BitsPerSample <= 8) || R.BitsPerSample == 16)) {
      // 4 bits allow 16 colours; 8 and 16 bits both allow 256. The colour map at the end must use
      // the same number, as it reads the palette the quantizer was given.
      int AColors = std::min(1 << std::min(R.BitsPerSample, 8), 256);
      AQuantizer = std::make_unique<TPxQuantizer>(*B, APalette.data(), AColors);
      // One-sample pages of these depths keep only LZW, PackBits or twcZIP; any other request is
      // written uncompressed.
      if (R.Compression != twcLZW && R.Compression != twcPackBits && R.Compression != twcZIP)
        R.Compression = twcUncompressed;
      if (AQuantizer->IsGray()) {
        R.Photometric = twpBlackIsZero;
      } else {
        R.Photometric = twpPalette;
        // A palette has at most 256 entries, so 16-bit indexes would gain nothing.
        if (R.BitsPerSample == 16) R.BitsPerSample = 8;
      }
    }
    // 3. Sample layouts.
    const TPxPixelFormat Pf = B->PixelFormat();
    // The rules from here on depend on their order, since each works on what the earlier ones left
    // in R.
    if (R.Photometric == twpPalette && R.SamplesPerPixel > 1) R.Photometric = twpRGB;
    if (Pf == pxRGB48) R.SamplesPerPixel = 3, R.BitsPerSample = 16, R.Photometric = twpRGB;
    if (R.BitsPerSample > 8 && R.SamplesPerPixel != 1)
      R.SamplesPerPixel = 3, R.BitsPerSample = 8, R.Photometric = twpRGB;
    if ((R.Photometric == twpWhiteIsZero || R.Photometric == twpBlackIsZero) && R.BitsPerSample == 8 &&
        R.SamplesPerPixel == 3)
      R.Photometric = twpRGB;
    if (R.Photometric == twpRGB && R.SamplesPerPixel == 1 && R.BitsPerSample == 1) R.Photometric = twpBlackIsZero;
    if (R.Photometric == twpYCbCr && R.Compression != twcJPEG) R.Photometric = twpRGB;
    if (R.Photometric == twpRGB && R.SamplesPerPixel > 3) R.SamplesPerPixel = 3;
    // Set a second time because the rule for more than 8 bits has just turned the 16-bit layout
    // into 8-bit RGB.
    if (Pf == pxRGB48) R.SamplesPerPixel = 3, R.BitsPerSample = 16, R.Photometric = twpRGB;
    if (Pf == pxCMYK) R.SamplesPerPixel = 4, R.BitsPerSample = 8, R.Photometric = twpCMYK;
    // 4. Photometric state.
    switch (R.Photometric) {
      // A WhiteIsZero request is also written as BlackIsZero; only the fax codes below bring
      // WhiteIsZero back.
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
    bool Invert = false;
    switch (R.Compression) {
      case twcCCITT1D:
        // Fax data count 0 as white, while the bitmap stores 1 as white, so the fax cases ask for
        // inverted rows.
        S.Code = 2, S.State = stWhiteIsZero, Invert = true;
        break;
      case twcG3Fax1D:
        S.Code = 3, S.State = stWhiteIsZero, Invert = true;
        break;
      case twcG3Fax2D:
        S.Code = 3, S.TwoDimensional = true, S.State = stWhiteIsZero, Invert = true;
        break;
      case twcG4Fax:
        S.Code = 4, S.State = stWhiteIsZero, Invert = true;
        break;
      case twcLZW:
        S.LZW = R.LZWCompressor;
        // Without a compressor the page falls back to uncompressed. The predictor is provisional;
        // step 7 keeps it only for 8-bit RGB without an alpha channel.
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
    if (Pf != px1g && S.Code >= 2 && S.Code <= 4) {
      // The fax code is given up for plain storage, and the WhiteIsZero state that came with it
      // has to go as well.
      S.Code = 1;
      Invert = false;
      if (S.State == stWhiteIsZero) S.State = Pf == px8g || Pf == px16g ? stBlackIsZero : stRGB;
    }
    // A bilevel page other than fax keeps BlackIsZero (1 is white, as stored).
    if (Pf == px1g && !Invert) S.State = stBlackIsZero;
    // 7. Predictor.
    if (!(R.BitsPerSample == 8 && R.SamplesPerPixel == 3 && S.State == stRGB && !B->HasAlphaChannel())) S.Predictor = 1;
    // 8. Fax data are WhiteIsZero.
    if (Invert) {
      // The caller's bitmap must keep its bits, so the rows are flipped in a copy. If an earlier
      // step made one, B already points to it.
      if (!ACopy) {
        ACopy = std::make_unique<TPxBitmap>();
        ACopy->Assign(*B);
        B = ACopy.get();
      }
      InvertBitmapRows(*B);
    }
    S.FillOrder = R.FillOrder == 2 ? 2 : 1;
    S.Quantizer = AQuantizer.get();
    S.BitsPerSample = R.BitsPerSample;
    S.JPEGQuality = R.JPEGQuality;
    S.JPEGColorSpace = R.JPEGColorSpace;
    S.ZIPLevel = R.ZIPCompression;
  }

  // Metadata.
  if (R.WriteMetadata) {
    // Runs before the page's own tags are added, so where both set the same tag the page's value
    // replaces the one from the callback.
    R.WriteMetadata(ATags);
  } else {
    ATags.AddAscii(270, R.ImageDescription);
    ATags.AddRational(282, R.DpiX);
    ATags.AddRational(283, R.DpiY);
    ATags.AddShort(296, 2);
  }

  int ASamples = 0;
  if (B) {
    const TPxPixelFormat Pf = B->PixelFormat();
    ATags.AddLong(256, static_cast<uint32_t>(B->Width()));
    ATags.AddLong(257, static_cast<uint32_t>(B->Height()));
    std::vector<uint16_t> Bps;
    switch (Pf) {
      case px1g:
        Bps = {1};
        break;
      case px8p:
      case px8g:
        Bps = {8};
        break;
      case px16g:
        Bps = {16};
        break;
      case pxCMYK:
        Bps = {8, 8, 8, 8};
        break;
      case pxRGB48:
        Bps = {16, 16, 16};
        break;
      default:
        if (S.State == stBlackIsZero || S.State == stPalette || S.State == stWhiteIsZero)
          Bps = {static_cast<uint16_t>(R.BitsPerSample)};
        else if (S.State == stCMYK)
          Bps = {8, 8, 8, 8};
        else
          Bps = {8, 8, 8};
    }
    // px8g and px16g pages are packed with the request's depth; say so.
    if ((Pf == px8g || Pf == px8p || Pf == px16g) && R.BitsPerSample >= 1 && R.BitsPerSample <= 16 &&
        R.SamplesPerPixel == 1)
      Bps = {static_cast<uint16_t>(R.BitsPerSample)};
    ATags.AddShort(259, static_cast<uint16_t>(S.Code));
    int APhotometric;
    // For bilevel pages only fax data are WhiteIsZero (0); all others are BlackIsZero (1).
    if (Pf == px1g) {
      APhotometric = S.State == stWhiteIsZero ? 0 : 1;
    } else {
      switch (S.State) {
        case stBlackIsZero:
          APhotometric = 1;
          break;
        case stPalette:
          APhotometric = 3;
          break;
        case stCMYK:
          APhotometric = 5;
          break;
        case stYCbCr:
          APhotometric = 6;
          break;
        case stCIELab:
          APhotometric = 8;
          break;
        default:
          APhotometric = 2;
          break;
      }
    }
    ATags.AddShort(262, static_cast<uint16_t>(APhotometric));
    ATags.AddAscii(269, R.DocumentName);
    // Fax pages also state their bit order, a single plane, and with 327 at zero that no damaged
    // lines are present.
    if (S.Code >= 2 && S.Code <= 4) {
      ATags.AddShort(266, static_cast<uint16_t>(S.FillOrder));
      ATags.AddShort(284, 1);
      ATags.AddShort(327, 0);
    }
    if (S.Code == 6)
      WriteOldJPEG(*B, ATags, S);
    else
      WriteStrips(Stream, *B, ATags, Progress, S, ASamples);
    // WriteOldJPEG reports no sample count and WriteStrips' figure is not meant for JPEG, so it is
    // taken from the colour state.
    if (S.Code == 6 || S.Code == 7) ASamples = S.State == stBlackIsZero ? 1 : S.State == stCMYK ? 4 : 3;
    // Only WriteStrips decides about alpha, which is why tag 258 is added after the pixels. An RGB
    // page with alpha ends up with 8, 8, 8, 8.
    if (S.WriteAlpha) Bps.push_back(8);
    if (Pf == px24RGB && S.Code == 7 && ASamples == 3 && Bps.size() != 3) Bps = {8, 8, 8};
    if (Pf == px24RGB && S.Code == 7 && ASamples == 1) Bps = {8};
    ATags.AddShorts(258, Bps);
    // Adjusted to what is written.
    R.SamplesPerPixel = Pf == px1g ? 1 : ASamples;
    R.BitsPerSample = Bps.empty() ? 8 : Bps[0];
    R.Photometric = APhotometric == 0   ? twpWhiteIsZero
                    : APhotometric == 1 ? twpBlackIsZero
                    : APhotometric == 3 ? twpPalette
                    : APhotometric == 5 ? twpCMYK
                    : APhotometric == 6 ? twpYCbCr
                    : APhotometric == 8 ? twpCIELab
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

  // After an abort neither directory nor link is written, so with Insert the old chain stays as it
  // was and the appended data are not reached from it.
  if (!AAborting) {
    if (B) {
      ATags.AddShort(277, static_cast<uint16_t>(B->PixelFormat() == px1g ? 1 : ASamples));
      // Unassociated alpha: the colours are written as they are, not
      // multiplied by alpha.
      if (S.WriteAlpha) ATags.AddShort(338, 2);
      if (S.Predictor == 2) ATags.AddShort(317, 2);
    }
    ATags.AddAscii(285, R.PageName);
    if (R.XPos != 0 || R.YPos != 0) {
      ATags.AddRational(286, R.XPos);
      ATags.AddRational(287, R.YPos);
    }
    // Bit 0 of tag 292 tells the reader that Group 3 rows may be coded two-dimensionally.
    if (B && S.Code == 3) ATags.AddLong(292, S.TwoDimensional ? 1 : 0);
    if (B && S.Code == 4) ATags.AddLong(292, 0);
    if (B && (S.Code == 3 || S.Code == 4)) ATags.AddLong(293, 0);
    ATags.AddLong(254, 0);
    // The pair is left out only when both numbers are negative; if just one is, it goes out as 0.
    if (R.PageNumber >= 0 || R.PageCount >= 0)
      ATags.AddShorts(
          297, {static_cast<uint16_t>(std::max(R.PageNumber, 0)), static_cast<uint16_t>(std::max(R.PageCount, 0))});
    if (!R.IPTC.empty()) {
      std::string AData = R.IPTC;
      // The block is declared as 32-bit units, so it is padded with zeros: 10 bytes become 12,
      // with a count of 3.
      AData.resize((AData.size() + 3) / 4 * 4, '\0');
      ATags.AddData(33723, ttLONG, static_cast<uint32_t>(AData.size() / 4), AData);
    }
    if (!R.XMP.empty()) ATags.AddData(700, ttBYTE, static_cast<uint32_t>(R.XMP.size()), R.XMP);
    if (!R.Annotations.empty())
      ATags.AddData(32932, ttBYTE, static_cast<uint32_t>(R.Annotations.size()), R.Annotations);
    if (!R.ICC.empty()) ATags.AddData(34675, ttUNDEFINED, static_cast<uint32_t>(R.ICC.size()), R.ICC);
    if (B && S.State == stPalette && AQuantizer) {
      int AN = std::min(1 << std::min(R.BitsPerSample, 8), 256);
      // TIFF stores all reds, then all greens, then all blues, as 16-bit values. With 16 colours
      // the map has 48 entries, and colour 1 sits at 1, 17 and 33.
      std::vector<uint16_t> AMap(size_t(AN) * 3);
      for (int AI = 0; AI < AN; ++AI) {
        AMap[size_t(AI)] = static_cast<uint16_t>(APalette[size_t(AI)].r * 257);
        AMap[size_t(AN + AI)] = static_cast<uint16_t>(APalette[size_t(AI)].g * 257);
        AMap[size_t(2 * AN + AI)] = static_cast<uint16_t>(APalette[size_t(AI)].b * 257);
      }
      ATags.AddShorts(320, AMap);
    }
    // An inserted page takes over the old link value, which keeps the pages behind it in the
    // chain.
    uint32_t ADir = ATags.WriteDirectory(Insert ? ALinkValue : 0);
    if (Insert) {
      // The offset replaces the link chosen by FindInsertLink, which is counted from the start of
      // the TIFF and not of the stream.
      Stream.Seek(AStart + ALinkPos, soBeginning);
      SafeStreamWrite(Stream, AAborting, &ADir, 4);
      Stream.Seek(0, soEnd);
    } else {
      // The end is remembered so that the stream is left behind the new page and not behind the
      // header.
      int64_t AEnd = Stream.Position();
      uint8_t AHeader[8] = {'I', 'I', 42, 0};
      std::memcpy(AHeader + 4, &ADir, 4);
      Stream.Seek(AStart, soBeginning);
      SafeStreamWrite(Stream, AAborting, AHeader, 8);
      Stream.Seek(AEnd, soBeginning);
    }
  }
  // Passes a failed write on to the caller's progress record; the page count is returned all the
  // same, so callers must check the abort state.
  if (AAborting) AFail();
  return APages;
}

}  // namespace vindral
