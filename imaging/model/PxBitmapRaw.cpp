// TPxBitmap: the raw record "TPxBITMAPRAW", a byte-exact dump of one image
// with its settings and alpha channel.
#include <cstring>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

// These are twelve bytes with no terminating zero, so they are copied and compared by length and
// not as a string.
const char kMagic[12] = {'T', 'P', 'x', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};

// Writes the low byte first whatever the host's byte order, which is the order Reader::Int puts
// together again: 300 becomes 2C 01 00 00. The cast to unsigned keeps the shift free of sign bits
// for negative values.
void Put32(std::vector<uint8_t>& Out, int32_t V) {
  for (int I = 0; I < 4; ++I) Out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * I)));
}
// The eight bytes go out as they lie in memory, unlike the integers, and Reader::Double takes them
// back the same way.
void PutDouble(std::vector<uint8_t>& Out, double V) {
  uint8_t B[8];
  std::memcpy(B, &V, 8);
  Out.insert(Out.end(), B, B + 8);
}

// A row as written: the padding after the pixels is always zero.
void CleanRow(const uint8_t* Row, std::vector<uint8_t>& Out, int RowLen, int Width, int Bits) {
  Out.assign(Row, Row + RowLen);
  // Bytes that hold pixels, rounded up. A 1-bit row 10 pixels wide has Used = 2 and Spare = 6, so
  // the last mask is 0xC0 and keeps the two top bits, where the final pixels lie.
  int64_t Used = (static_cast<int64_t>(Width) * Bits + 7) / 8;
  if (Used < RowLen) std::memset(Out.data() + Used, 0, static_cast<size_t>(RowLen - Used));
  int Spare = static_cast<int>(Used * 8 - static_cast<int64_t>(Width) * Bits);
  if (Spare > 0 && Used > 0) Out[static_cast<size_t>(Used - 1)] &= static_cast<uint8_t>(0xFF << Spare);
}

// Failure is sticky: once a read falls short, Ok stays false and later reads return zeros without
// touching the stream. LoadRaw can therefore read a run of fields and test Ok once after them.
struct Reader {
  TStream& In;
  bool Ok = true;
  bool Bytes(void* P, int64_t N) {
    if (!Ok) return false;
    // The count is held against what remains first, so a request past the end fails before the
    // stream is read.
    if (N < 0 || N > In.Size() - In.Position() || In.Read(P, N) != N) Ok = false;
    return Ok;
  }
  int32_t Int() {
    uint8_t B[4] = {};
    Bytes(B, 4);
    return static_cast<int32_t>(uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24);
  }
  uint8_t Byte() {
    uint8_t B = 0;
    Bytes(&B, 1);
    return B;
  }
  double Double() {
    double D = 0;
    Bytes(&D, 8);
    return D;
  }
  int64_t Remaining() { return In.Size() - In.Position(); }
};

}  // namespace

// Must agree byte for byte with SaveRaw(TStream&). The 76 is 12 for the magic, 63 for the fixed
// fields after it and 1 for the alpha flag; the extra 1 with an alpha channel is its closing Full
// byte.
int64_t TPxBitmap::GetRawSize() {
  int64_t Size = 3 * static_cast<int64_t>(FPaletteLength) + static_cast<int64_t>(RowLen()) * Height() + 76;
  if (FAlphaChannel) Size += static_cast<int64_t>(FAlphaChannel->RowLen()) * FAlphaChannel->Height() + 1;
  return Size;
}

void TPxBitmap::SaveRaw(void* Buffer) {
  if (!Buffer) return;
  // No length comes with the buffer, so the caller must provide at least GetRawSize() bytes.
  int64_t Size = GetRawSize();
  // A writable view over the caller's memory.
  struct Writer : TCustomMemoryStream {
    Writer(void* P, int64_t N) { SetPointer(P, N); }
    int64_t Write(const void* Data, int64_t Count) override {
      int64_t N = std::min(Count, FSize - FPosition);
      if (N <= 0) return 0;
      std::memcpy(static_cast<uint8_t*>(FMemory) + FPosition, Data, static_cast<size_t>(N));
      FPosition += N;
      return N;
    }
  } AWriter(Buffer, Size);
  SaveRaw(AWriter);
}

void TPxBitmap::SaveRaw(TStream& Stream) {
  std::vector<uint8_t> Header(kMagic, kMagic + 12);
  // LoadRaw reads this field back just to refuse a negative value.
  Put32(Header, 0);
  Put32(Header, FPaletteLength);
  for (int I = 0; I < FPaletteLength; ++I) {
    // Blue, green, red is also the member order of TRGB, and LoadRaw reads the entries straight
    // into a TRGB array.
    Header.push_back(FPalette[I].b);
    Header.push_back(FPalette[I].g);
    Header.push_back(FPalette[I].r);
  }
  int W = Width(), H = Height();
  Put32(Header, W);
  Put32(Header, H);
  Header.push_back(FPixelFormat);
  Header.push_back(FUll ? 1 : 0);
  Put32(Header, FPaletteUsed);
  PutDouble(Header, FRangeMin);
  PutDouble(Header, FRangeMax);
  for (int C = 0; C < 4; ++C) Put32(Header, FChannelOffsets[C]);
  Header.push_back(FAdjust ? 1 : 0);
  Put32(Header, FContrast);
  Put32(Header, FRowAlignment);
  Stream.WriteBuffer(Header.data(), static_cast<int64_t>(Header.size()));
  int64_t Rows = static_cast<int64_t>(FRowLen) * H;
  if (Stream.Size() < Stream.Position() + Rows) {
    try {
      Stream.SetSize(Stream.Position() + Rows);
    } catch (const Exception&) {
      // Enlarging first only spares reallocations.
    }
  }
  std::vector<uint8_t> Clean;
  TPxAccess Saved = FAccess;
  FAccess = pxaRead;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Row = GetScanline(Y);
    if (Row) {
      CleanRow(Row, Clean, FRowLen, W, FBitCount);
    } else {
      // A row that cannot be fetched is still written, as zeros, so that the record keeps the
      // length its header implies.
      Clean.assign(static_cast<size_t>(FRowLen), 0);
    }
    Stream.WriteBuffer(Clean.data(), FRowLen);
  }
  FAccess = Saved;
  uint8_t Flag = FAlphaChannel ? 1 : 0;
  Stream.WriteBuffer(&Flag, 1);
  if (!FAlphaChannel) return;
  TPxBitmap& Alpha = *FAlphaChannel;
  for (int Y = 0; Y < Alpha.Height(); ++Y) {
    const uint8_t* Row = Alpha.GetScanline(Y);
    if (Row)
      CleanRow(Row, Clean, Alpha.RowLen(), Alpha.Width(), 8);
    else
      Clean.assign(static_cast<size_t>(Alpha.RowLen()), 0);
    Stream.WriteBuffer(Clean.data(), Alpha.RowLen());
  }
  uint8_t Full = Alpha.Full() ? 1 : 0;
  Stream.WriteBuffer(&Full, 1);
}

bool TPxBitmap::LoadRaw(const void* Buffer, int64_t Size) {
  if (!Buffer || Size < 0) return false;
  TPxMemStream Stream(Buffer, Size);
  return LoadRaw(Stream);
}

// Everything is read into Loaded first, and this bitmap changes only once the whole record has
// been accepted. A false return leaves the present image and settings as they were, though the
// stream has moved on.
bool TPxBitmap::LoadRaw(TStream& Stream) {
  Reader In{Stream};
  char Magic[12];
  if (!In.Bytes(Magic, 12) || std::memcmp(Magic, kMagic, 12) != 0) return false;
  if (In.Int() < 0 || !In.Ok) return false;
  int32_t N = In.Int();
  // The palette must be present in the stream before memory is taken for it.
  if (!In.Ok || N < 0 || N > 65536 || 3 * static_cast<int64_t>(N) > In.Remaining()) return false;
  std::vector<TRGB> Palette(static_cast<size_t>(N));
  if (N > 0 && !In.Bytes(Palette.data(), 3 * static_cast<int64_t>(N))) return false;
  // Initializers in one declaration run from left to right, so width is read before height; the
  // same holds for the paired reads below.
  int32_t W = In.Int(), H = In.Int();
  uint8_t Format = In.Byte(), Full = In.Byte();
  int32_t PaletteUsed = In.Int();
  double RangeMin = In.Double(), RangeMax = In.Double();
  int32_t Offsets[4];
  for (int32_t& O : Offsets) O = In.Int();
  uint8_t Adjust = In.Byte();
  int32_t Contrast = In.Int(), Alignment = In.Int();
  if (!In.Ok || W < 0 || H < 0 || Format >= kPixelFormatCount) return false;
  if (Alignment != 8 && Alignment != 16 && Alignment != 32 && Alignment != 64 && Alignment != 128) return false;
  // The rows the record claims must be there before anything is allocated.
  int64_t RowLen = AlignedRowLength64(W, PixelFormatBits[Format], Alignment);
  if (H > 0 && RowLen > In.Remaining() / H) return false;  // divided: the product may overflow

  TPxBitmap Loaded;
  // The pixels are gathered in memory when this bitmap is TBitmap-backed; the location is switched
  // back after the move.
  Loaded.SetLocation(FLocation == pxTBitmap ? pxMemory : FLocation);
  Loaded.SetMemoryThreshold(FMemoryThreshold);
  Loaded.SetRowAlignment(Alignment);
  // With a zero width or height, or pxNull, nothing is allocated and the record supplies settings
  // alone.
  bool Allocated = W > 0 && H > 0 && Format != pxNull && Loaded.Allocate(W, H, static_cast<TPxPixelFormat>(Format));
  // The rows are copied whole at RowLen bytes, so the allocated stride has to equal the computed
  // one.
  if (Allocated && Loaded.RowLen() != RowLen) return false;
  if (Allocated) {
    if (N > 0) Loaded.SetPalette(Palette.data(), N);
    TPxAccess Saved = Loaded.FAccess;
    Loaded.FAccess = pxaWrite;
    std::vector<uint8_t> Row(static_cast<size_t>(RowLen));
    for (int Y = 0; Y < H; ++Y) {
      if (!In.Bytes(Row.data(), RowLen)) return false;
      if (uint8_t* Dst = Loaded.GetScanline(Y)) std::memcpy(Dst, Row.data(), Row.size());
    }
    Loaded.FAccess = Saved;
  }
  uint8_t HasAlpha = In.Byte();
  if (!In.Ok || HasAlpha > 1) return false;
  std::unique_ptr<TPxBitmap> Alpha;
  if (HasAlpha) {
    // Alpha rows are 8 bits a pixel padded to 32 bits, whatever alignment the image has: a width
    // of 5 takes 8 bytes. The 1 taken off the remainder below reserves the Full byte.
    int64_t AlphaRow = AlignedRowLength64(W, 8, 32);
    // Divided, not multiplied: a damaged width and height overflow the product.
    if (H > 0 && AlphaRow > (In.Remaining() - 1) / H) return false;
    if (Allocated) {
      TPxBitmap* A = Loaded.GetAlphaChannel();
      std::vector<uint8_t> Row(static_cast<size_t>(AlphaRow));
      for (int Y = 0; Y < H; ++Y) {
        if (!In.Bytes(Row.data(), AlphaRow)) return false;
        if (uint8_t* Dst = A ? A->GetScanline(Y) : nullptr) std::memcpy(Dst, Row.data(), Row.size());
      }
      uint8_t AlphaFull = In.Byte();
      if (!In.Ok) return false;
      if (A) A->SetFull(AlphaFull != 0);
    } else {
      // Without an image to attach it to, the alpha data is read past, together with its Full
      // byte.
      std::vector<uint8_t> Skip(static_cast<size_t>(AlphaRow * H + 1));
      if (!In.Bytes(Skip.data(), static_cast<int64_t>(Skip.size()))) return false;
    }
  }
  // Complete and consistent: this bitmap takes the loaded image.
  FreeImage(true);
  if (Allocated) {
    // Noted before the move, which may bring a different location along.
    TPxLocation Wanted = FLocation;
    Loaded.MoveImageTo(*this);
    if (Wanted == pxTBitmap) SetLocation(pxTBitmap);
  } else {
    SetRowAlignment(Alignment);
    FPixelFormat = static_cast<TPxPixelFormat>(Format);
  }
  // The settings are assigned after the old image is freed and the new one moved in, so the
  // record's values are the ones that stay.
  FRowAlignment = Alignment;
  FNeedsRealloc = false;
  FUll = Full != 0;
  FPaletteUsed = PaletteUsed;
  FRangeMin = RangeMin;
  FRangeMax = RangeMax;
  for (int C = 0; C < 4; ++C) FChannelOffsets[C] = Offsets[C];
  FAdjust = Adjust != 0;
  FContrast = Contrast;
  return true;
}

}  // namespace vindral
