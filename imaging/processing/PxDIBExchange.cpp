/*
 * Moves pictures between packed DIB memory and TPxBitmap in both directions, and copies TBitmap
 * objects. Reading first parses the header and compares what it claims with the known size of the
 * block. Only then does it allocate the destination and branch into YUV, run-length or plain row
 * decoding. Writing puts the header, the colour table and the bottom-up rows into one global
 * block, after converting formats that have no direct DIB counterpart. Drawing into a DIB-section
 * bitmap reuses the reader through a temporary bitmap and then copies the rows.
 */
#include "imaging/processing/PxDIBExchange.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/processing/PxCodecCalls.h"
#include "imaging/processing/PxYUV.h"

namespace vindral {

namespace {

// Built from single bytes, so the address needs no alignment and the byte order of the machine
// does not matter.
uint32_t U32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
uint16_t U16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | P[1] << 8);
}
void Put32(uint8_t* P, uint32_t V) {
  for (int I = 0; I < 4; ++I) P[I] = static_cast<uint8_t>(V >> (8 * I));
}
void Put16(uint8_t* P, uint16_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}

// A channel of a bit-field pixel scaled to 8 bits by the mask's position.
// Masks of other programs can be as wide as the pixel or wider: a shift by
// 32 or more leaves nothing.
uint8_t Field(uint32_t P, uint32_t Mask, int ShiftRight) {
  uint32_t V = P & Mask;
  if (ShiftRight >= 32 || ShiftRight <= -32) return 0;
  return static_cast<uint8_t>(ShiftRight >= 0 ? V >> ShiftRight : V << -ShiftRight);
}

// Pixels per metre of a resolution, held to the field's range.
uint32_t PelsPerMeter(int Dpi) {
  const double V = std::trunc(Dpi * 39.3700787);
  return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(V, -2147483648.0, 2147483647.0)));
}

}  // namespace

int CopyDIBToPxBitmap(const void* DIB, TPxBitmap& Dest, const void* Bits, bool IsPointer, int64_t Size,
                      bool* Converted) {
  // Once the header is accepted, the early exits return the bit count while this stays false, so a
  // result other than 0 does not prove that pixels arrived.
  if (Converted) *Converted = false;
  if (!DIB) return 0;
  auto* Base = static_cast<const uint8_t*>(IsPointer ? DIB : GlobalLock(const_cast<void*>(DIB)));
  if (!IsPointer) Size = static_cast<int64_t>(GlobalSize(const_cast<void*>(DIB)));
  // Written so that no sum can overflow: Offset and Count come from the block.
  auto Fits = [&](int64_t Offset, int64_t Count) {
    return Size < 0 || (Offset >= 0 && Count >= 0 && Offset <= Size && Count <= Size - Offset);
  };
  // The fixed fields up to offset 39 are read below before HeaderSize is known, so 40 bytes must
  // be there first. With a negative Size Fits accepts everything.
  if (!Base || !Fits(0, 40)) return 0;
  uint32_t HeaderSize = U32(Base);
  int32_t W = static_cast<int32_t>(U32(Base + 4)), HRaw = static_cast<int32_t>(U32(Base + 8));
  int BitCount = U16(Base + 14);
  uint32_t Compression = U32(Base + 16), ClrUsed = U32(Base + 32);
  // INT32_MIN is refused because its negation, needed for a top-down height, does not fit an int.
  if (HeaderSize < 40 || W <= 0 || HRaw == 0 || HRaw == INT32_MIN || !Fits(0, HeaderSize)) return 0;
  bool TopDown = HRaw < 0;
  int H = TopDown ? -HRaw : HRaw;
  const bool Yuv = IsYUVFourCC(Compression);
  const bool Rle = (Compression == 1 && BitCount == 8) || (Compression == 2 && BitCount == 4);
  const bool KnownDepth =
      BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 16 || BitCount == 24 || BitCount == 32;
  // Compressions above 3 skip this test, since four-character codes may come with other bit
  // counts.
  if (Compression <= 3 && !KnownDepth) return BitCount;
  int TableEntries = 0;
  // The entries to read are capped at what an index can reach, while TableBytes counts the whole
  // table because the pixels start behind it. With 8 bits and ClrUsed 300, 256 entries are read
  // and the pixels begin 1200 bytes after the header.
  if (BitCount <= 8)
    TableEntries = ClrUsed ? static_cast<int>(std::min<uint32_t>(ClrUsed, 1u << BitCount)) : 1 << BitCount;
  int64_t TableBytes = BitCount <= 8 ? 4 * static_cast<int64_t>(ClrUsed ? ClrUsed : (1u << BitCount)) : 0;
  int64_t Pixels = HeaderSize + TableBytes;
  uint32_t Masks[3] = {0x7C00, 0x03E0, 0x001F};
  if ((BitCount == 16 || BitCount == 32) && Compression == 3) {
    // Version 4 and 5 headers hold the masks themselves.
    int64_t At = HeaderSize >= 52 ? 40 : HeaderSize;
    if (!Fits(At, 12)) return BitCount;
    for (int I = 0; I < 3; ++I) Masks[I] = U32(Base + At + 4 * I);
    // Only with a shorter header do the masks lie between header and pixels: a 40-byte header puts
    // the pixels at offset 52.
    if (HeaderSize < 52) Pixels = HeaderSize + 12;
  }
  // Pixels includes the colour table, so for a block of known size this also covers the table
  // reads further down.
  if (!Fits(0, Pixels)) return BitCount;
  const uint8_t* Data = Bits ? static_cast<const uint8_t*>(Bits) : Base + Pixels;
  // With separate pixel memory the block's size says nothing about it.
  const bool Checked = !Bits && Size >= 0;
  const int64_t Available = Checked ? Size - Pixels : -1;
  // A block whose size is known must hold the pixels it claims before an
  // image of that size is made; a compression that is not decoded must
  // still hold a byte a pixel.
  const int64_t RowLen = Compression <= 3 ? AlignedRowLength64(W, BitCount, 32) : 0;
  if (Checked) {
    if (Yuv) {
      const int64_t Needed = YUVPictureBytes(Compression, W, H);
      // A negative length from YUVPictureBytes is treated as a refusal, just like one larger than
      // the block.
      if (Needed < 0 || Needed > Available) return BitCount;
    } else if (Rle) {
      // Runs and deltas stretch few bytes far, but not without bound.
      if (Available < 2 || static_cast<int64_t>(W) * H / 32768 > Available) return BitCount;
    } else if (Compression <= 3) {
      // Dividing avoids the product of height and row length. RowLen cannot be 0 here, because W
      // is at least 1 and the depth is a known one.
      if (H > Available / RowLen) return BitCount;
    } else if (static_cast<int64_t>(W) > Available / H) {
      return BitCount;
    }
  }
  if (!Dest.Allocate(W, H, BitCount == 1 && Compression <= 3 ? px1g : px24RGB)) return BitCount;
  // Entries the file does not supply stay black, and 256 of them cover every byte value, so an
  // index beyond ClrUsed still reads inside the array.
  TRGB Table[256] = {};
  for (int I = 0; I < TableEntries && I < 256; ++I) {
    const uint8_t* E = Base + HeaderSize + 4 * I;
    Table[I] = TRGB{E[0], E[1], E[2]};
  }
  if (Yuv) {
    const int64_t Needed = YUVPictureBytes(Compression, W, H);
    // With no known block size, the computed picture length serves as the limit for the decoder.
    const bool Done =
        YUVRowsToRGB(Compression, Data, Checked ? Available : Needed, Dest, YUVTopDown(Compression, HRaw));
    if (Converted) *Converted = Done;
    return BitCount;
  }
  if (Rle) {
    // Available is -1 for an unchecked block, so the length then has to come from the header; a 0
    // there ends the call with Dest allocated but not converted.
    int64_t DataSize = Available;
    if (!Checked) DataSize = U32(Base + 20);  // biSizeImage
    if (DataSize <= 0) return BitCount;
    // Run-length data may skip pixels with deltas or early line ends, so the background is set
    // before decoding.
    Dest.Fill(0);
    DecodeRLEBitmap(Dest, Data, DataSize, TopDown ? H - 1 : 0, TProgressRec{}, Table, TableEntries, Compression == 2);
    if (Converted) *Converted = true;
    return BitCount;
  }
  if (Compression > 3) return BitCount;
  if (BitCount == 24 && Compression != 0) return BitCount;
  if (BitCount == 32 && Compression != 0 && Compression != 3) return BitCount;
  if (Compression == 1 || Compression == 2) return BitCount;  // run lengths of another depth
  int Wr = BitFieldWidth(Masks[0]), Wg = BitFieldWidth(Masks[1]), Wb = BitFieldWidth(Masks[2]);
  for (int I = 0; I < H; ++I) {
    const uint8_t* Src = Data + RowLen * I;
    // The first stored row of a bottom-up DIB is the lowest one: with H = 3, row 0 goes to
    // scanline 2.
    uint8_t* Dst = Dest.GetScanline(TopDown ? I : H - 1 - I);
    if (!Dst) continue;
    switch (BitCount) {
      case 1:
        std::memcpy(Dst, Src, static_cast<size_t>(std::min<int64_t>(RowLen, Dest.RowLen())));
        break;
      case 4:
        for (int X = 0; X < W; ++X) {
          // The left pixel of a pair is in the high half: byte 0x3A gives index 3, then 10.
          int Nibble = X & 1 ? Src[X >> 1] & 15 : Src[X >> 1] >> 4;
          std::memcpy(Dst + 3 * X, &Table[Nibble], 3);
        }
        break;
      case 8:
        for (int X = 0; X < W; ++X) std::memcpy(Dst + 3 * X, &Table[Src[X]], 3);
        break;
      case 16:
        for (int X = 0; X < W; ++X) {
          uint32_t P = U16(Src + 2 * X);
          // The shifts come from the mask widths alone, which fits red above green above blue with
          // blue at bit 0. For the default masks, with widths of 5, red shifts right by 7 and
          // green by 2, so 0x7C00 and 0x03E0 both become 0xF8.
          Dst[3 * X + 2] = Field(P, Masks[0], Wr + Wg + Wb - 8);
          Dst[3 * X + 1] = Field(P, Masks[1], Wg + Wb - 8);
          // Blue moves up instead: width 5 gives a shift of 3 and 0x1F becomes 0xF8. The min keeps
          // the shift from going negative for wide masks.
          Dst[3 * X] = static_cast<uint8_t>(((P & 0xFF) & (Masks[2] & 0xFF)) << (8 - std::min(Wb, 8)));
        }
        break;
      case 24:
        std::memcpy(Dst, Src, static_cast<size_t>(std::min<int64_t>(RowLen, Dest.RowLen())));
        break;
      case 32:
        for (int X = 0; X < W; ++X) std::memcpy(Dst + 3 * X, Src + 4 * X, 3);
        break;
      default:
        break;
    }
  }
  if (Converted) *Converted = true;
  return BitCount;
}

HGLOBAL _CopyBitmaptoDIBEx(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int DpiX, int DpiY) {
  TPxPixelFormat Format = Bitmap.PixelFormat();
  if (Format != px1g && Format != px8p && Format != px8g && Format != px24RGB && Format != pxNull &&
      !Bitmap.IsEmpty()) {
    // The conversion happens on a copy, so the caller's bitmap keeps its format. Testing the
    // copy's format before the call below keeps the recursion to one level.
    TPxBitmap Copy;
    Copy.SetLocation(pxMemory);
    Copy.Assign(Bitmap);
    Copy.SetPixelFormat(px24RGB);
    if (Copy.PixelFormat() != px24RGB) return nullptr;
    return _CopyBitmaptoDIBEx(Copy, X1, Y1, X2, Y2, DpiX, DpiY);
  }
  int Iw = Bitmap.Width(), Ih = Bitmap.Height();
  if (X2 == 0) X2 = Iw;
  if (Y2 == 0) Y2 = Ih;
  // The rectangle is kept inside the image.
  X1 = std::clamp(X1, 0, Iw);
  Y1 = std::clamp(Y1, 0, Ih);
  X2 = std::clamp(X2, X1, Iw);
  Y2 = std::clamp(Y2, Y1, Ih);
  int W = X2 - X1, H = Y2 - Y1;
  int Bits = Format == px1g ? 1 : Format == px8p || Format == px8g ? 8 : 24;
  int TableBytes = Bits == 1 ? 8 : Bits == 8 ? 1024 : 0;
  int64_t RowLen = AlignedRowLength64(W, Bits, 32);
  // An empty image or rectangle still yields a block, holding just the header and the table.
  bool Rows = !Bitmap.IsEmpty() && W > 0 && H > 0;
  int64_t Size = 40 + TableBytes + (Rows ? RowLen * H : 0);
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<size_t>(Size + 4));
  if (!Block) return nullptr;
  auto* P = static_cast<uint8_t*>(GlobalLock(Block));
  Put32(P, 40);
  Put32(P + 4, static_cast<uint32_t>(W));
  // A positive height declares the rows bottom-up, the order in which the loop below writes them.
  Put32(P + 8, static_cast<uint32_t>(H));
  Put16(P + 12, 1);
  Put16(P + 14, static_cast<uint16_t>(Bits));
  Put32(P + 24, PelsPerMeter(DpiX));
  Put32(P + 28, PelsPerMeter(DpiY));
  uint8_t* Table = P + 40;
  if (Bits == 1) {
    std::memset(Table + 4, 255, 4);
  } else if (Bits == 8) {
    for (int I = 0; I < 256; ++I) {
      TRGB E = Format == px8p ? Bitmap.GetPaletteEntry(I) : TRGB{uint8_t(I), uint8_t(I), uint8_t(I)};
      Table[4 * I] = E.b;
      Table[4 * I + 1] = E.g;
      Table[4 * I + 2] = E.r;
    }
  }
  if (Rows) {
    uint8_t* Out = Table + TableBytes;
    for (int I = 0; I < H; ++I) {
      // With Y1 = 10 and H = 5 the first row written is scanline 14 and the last is 10.
      const uint8_t* Src = Bitmap.GetScanline(Y1 + H - 1 - I);
      uint8_t* Dst = Out + RowLen * I;
      if (!Src) continue;
      // One-bit rows may start in the middle of a byte, which a plain memcpy cannot handle. The
      // last argument is what remains of the row from the byte holding X1: for X1 = 13 that is
      // RowLen - 1.
      if (Bits == 1)
        CopyBitsUnaligned(Dst, Src, 0, X1, W, Bitmap.RowLen() - X1 / 8);
      else
        std::memcpy(Dst, Src + static_cast<ptrdiff_t>(X1) * (Bits / 8), static_cast<size_t>(W) * (Bits / 8));
    }
  }
  GlobalUnlock(Block);
  return Block;
}

int DrawDIBToDibbitmap(const void* DIB, TPxDibbitmap& Dest, const void* Bits, bool IsPointer, int64_t Size) {
  TPxBitmap Decoded;
  Decoded.SetLocation(pxMemory);
  int ABits = CopyDIBToPxBitmap(DIB, Decoded, Bits, IsPointer, Size);
  // Dest keeps its old content here even though the returned bit count may be other than 0.
  if (ABits == 0 || Decoded.IsEmpty()) return ABits;
  if (!Dest.Allocate(Decoded.Width(), Decoded.Height(), Decoded.PixelFormat())) return ABits;
  // The two bitmap classes may pad their rows differently, so the shorter length bounds the copy.
  int Bytes = std::min(Dest.GetRowLen(), Decoded.RowLen());
  for (int Y = 0; Y < Decoded.Height(); ++Y)
    std::memcpy(Dest.GetScanline(Y), Decoded.GetScanline(Y), static_cast<size_t>(Bytes));
  return ABits;
}

void CopyTBitmapPixels(const TBitmap& Source, TBitmap& Dest) {
  if (&Source == &Dest) return;
  if (Source.Empty()) {
    Dest.SetPixelFormat(Source.PixelFormat());
    Dest.SetSize(1, 1);
    return;
  }
  Dest = Source;
  Dest.Image().detach();  // the pixels are Dest's own from now on
}

// Goes through CopyTBitmapPixels, so the clone of an empty bitmap is 1 x 1 as well.
std::unique_ptr<TBitmap> CloneTBitmap(const TBitmap& Bitmap) {
  auto Copy = std::make_unique<TBitmap>();
  CopyTBitmapPixels(Bitmap, *Copy);
  return Copy;
}

}  // namespace vindral
