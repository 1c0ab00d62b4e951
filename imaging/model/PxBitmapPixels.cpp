// TPxBitmap: single pixels, fills and the alpha channel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorFill.h"
#include "imaging/model/PxColorSpaces.h"

namespace vindral {

namespace {

// Trunc of a double kept to the integer range, so out-of-range floats give
// their low bits instead of undefined behaviour.
inline int64_t TruncSafe(double Value) {
  // NaN is the one value that differs from itself, and it becomes 0.
  if (!(Value == Value)) return 0;
  // The limits lie just inside the int64_t range, which ends near 9.223e18, because casting a
  // double beyond that range is undefined.
  if (Value >= 9.2e18) return INT64_MAX;
  if (Value <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(Value);
}

// A resolved TColor holds red in its low byte and blue in the third, so 0x00FF8000 gives blue 255,
// green 128 and red 0.
inline TRGB ResolvedTRGB(TColor Color) {
  TColor C = ColorToRGB(Color);
  return TRGB{static_cast<uint8_t>(C >> 16), static_cast<uint8_t>(C >> 8), static_cast<uint8_t>(C)};
}

// memcpy is used because a pixel offset such as 6 * X into a byte row need not suit the alignment
// of T, and a cast pointer would break the aliasing rules.
template <typename T>
inline T LoadAt(const uint8_t* P) {
  T V;
  std::memcpy(&V, P, sizeof V);
  return V;
}
template <typename T>
inline void StoreAt(uint8_t* P, T V) {
  std::memcpy(P, &V, sizeof V);
}

}  // namespace

// The unsigned comparison catches negative X as well, since -1 turns into a huge number. Y is left
// to GetScanline, and a null row reads as 0. FPixelFormat is not checked, here or in the accessors
// below, so the caller must pick the one that fits the pixel size.
uint8_t TPxBitmap::GetByte(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return 0;
  const uint8_t* Row = GetScanline(Y);
  return Row ? Row[X] : 0;
}

void TPxBitmap::SetByte(int X, int Y, uint8_t Value) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return;
  uint8_t* Row = GetScanline(Y);
  if (!Row) return;
  Row[X] = Value;
  // Writing another value proves the image is not full, but writing 255 proves nothing about the
  // other pixels, so the flag is never raised here. SyncFull works it out anew.
  if (Value != 255) FUll = false;
}

uint16_t TPxBitmap::GetWord(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return 0;
  const uint8_t* Row = GetScanline(Y);
  return Row ? LoadAt<uint16_t>(Row + 2 * static_cast<ptrdiff_t>(X)) : 0;
}

void TPxBitmap::SetWord(int X, int Y, uint16_t Value) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return;
  uint8_t* Row = GetScanline(Y);
  if (!Row) return;
  StoreAt(Row + 2 * static_cast<ptrdiff_t>(X), Value);
  if (Value != 65535) FUll = false;
}

float TPxBitmap::GetSingle(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return 0;
  const uint8_t* Row = GetScanline(Y);
  return Row ? LoadAt<float>(Row + 4 * static_cast<ptrdiff_t>(X)) : 0;
}

void TPxBitmap::SetSingle(int X, int Y, float Value) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return;
  uint8_t* Row = GetScanline(Y);
  if (!Row) return;
  StoreAt(Row + 4 * static_cast<ptrdiff_t>(X), Value);
  // Written as a negated comparison so that NaN, which fails every ordering test, also clears the
  // flag.
  if (!(Value >= 1.0f)) FUll = false;
}

int32_t TPxBitmap::GetInt32(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return 0;
  const uint8_t* Row = GetScanline(Y);
  return Row ? LoadAt<int32_t>(Row + 4 * static_cast<ptrdiff_t>(X)) : 0;
}

void TPxBitmap::SetInt32(int X, int Y, int32_t Value) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return;
  uint8_t* Row = GetScanline(Y);
  if (Row) StoreAt(Row + 4 * static_cast<ptrdiff_t>(X), Value);
}

TRGB TPxBitmap::GetRGB(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return TRGB{};
  const uint8_t* Row = GetScanline(Y);
  return Row ? LoadAt<TRGB>(Row + 3 * static_cast<ptrdiff_t>(X)) : TRGB{};
}

void TPxBitmap::SetRGB(int X, int Y, TRGB Color) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return;
  uint8_t* Row = GetScanline(Y);
  if (Row) StoreAt(Row + 3 * static_cast<ptrdiff_t>(X), Color);
}

// The pointer leads straight into the row buffer, so writes through it do not update FUll. It must
// not be kept once the row can be released or replaced, as rows of a file-backed image can be.
TRGB* TPxBitmap::GetRGBPixelPtr(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return nullptr;
  uint8_t* Row = GetScanline(Y);
  return Row ? reinterpret_cast<TRGB*>(Row + 3 * static_cast<ptrdiff_t>(X)) : nullptr;
}

TRGB48 TPxBitmap::GetRGB48(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return TRGB48{};
  const uint8_t* Row = GetScanline(Y);
  return Row ? LoadAt<TRGB48>(Row + 6 * static_cast<ptrdiff_t>(X)) : TRGB48{};
}

void TPxBitmap::SetRGB48(int X, int Y, TRGB48 Color) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return;
  uint8_t* Row = GetScanline(Y);
  if (!Row) return;
  StoreAt(Row + 6 * static_cast<ptrdiff_t>(X), Color);
  if (Color.r != 65535 || Color.g != 65535 || Color.b != 65535) FUll = false;
}

// Asking for alpha creates the channel if there is none, so even a read can allocate a whole image
// of 255. An alpha image answers from its own bytes.
uint8_t TPxBitmap::GetAlpha(int X, int Y) {
  if (FIsAlpha) return GetByte(X, Y);
  TPxBitmap* Alpha = GetAlphaChannel();
  return Alpha ? Alpha->GetByte(X, Y) : 255;
}

void TPxBitmap::SetAlpha(int X, int Y, uint8_t Value) {
  if (FIsAlpha) {
    SetByte(X, Y, Value);
    return;
  }
  TPxBitmap* Alpha = GetAlphaChannel();
  if (!Alpha) return;
  // SetByte clears the channel's own FUll when needed; the line after it does the same for this
  // image.
  Alpha->SetByte(X, Y, Value);
  if (Value != 255) FUll = false;
}

// Reduces a pixel of the current format to 8 bits per channel without changing the image. An
// outside position, a null row or an unhandled format gives black.
TRGB TPxBitmap::GetPixelAsRGB(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return TRGB{};
  const uint8_t* Row = GetScanline(Y);
  if (!Row) return TRGB{};
  auto Gray = [](int V) { return TRGB{static_cast<uint8_t>(V), static_cast<uint8_t>(V), static_cast<uint8_t>(V)}; };
  switch (FPixelFormat) {
    case px1g:
      return Gray(GetBit(Row, X) ? 255 : 0);
    case px8p:
      return GetPaletteEntry(Row[X]);
    case px8g:
      return Gray(Row[X]);
    case px16g:
      // Only the high byte is kept, so 0xABCD reads as 0xAB.
      return Gray(LoadAt<uint16_t>(Row + 2 * static_cast<ptrdiff_t>(X)) >> 8);
    case px24RGB:
      return LoadAt<TRGB>(Row + 3 * static_cast<ptrdiff_t>(X));
    case px32f:
      // The product is truncated, not rounded: 0.5 gives 127. Values outside 0 to 1 are not
      // clamped but wrap to the low byte, so 2.0 gives 510 and then 254.
      return Gray(static_cast<uint8_t>(TruncSafe(LoadAt<float>(Row + 4 * static_cast<ptrdiff_t>(X)) * 255.0)));
    case pxCMYK:
      return CMYKToRGB(LoadAt<TCMYK>(Row + 4 * static_cast<ptrdiff_t>(X)));
    case pxRGB48: {
      TRGB48 C = LoadAt<TRGB48>(Row + 6 * static_cast<ptrdiff_t>(X));
      return TRGB{static_cast<uint8_t>(C.b >> 8), static_cast<uint8_t>(C.g >> 8), static_cast<uint8_t>(C.r >> 8)};
    }
    case pxCIELab:
      return CIELabToRGB(LoadAt<TCIELab>(Row + 3 * static_cast<ptrdiff_t>(X)));
    case px32RGB:
      // Steps of four bytes are taken but only the three colour bytes are read.
      return LoadAt<TRGB>(Row + 4 * static_cast<ptrdiff_t>(X));
    default:
      return TRGB{};
  }
}

namespace {

// One row of the colour Value in the bitmap's format (px24RGB and the other
// colour formats; the gray formats fill by value in FillRowSpan).
void FillSpan(uint8_t* Row, TPxPixelFormat Format, int X1, int X2, double Value, bool TruncFloat) {
  // Value has two meanings: a level or palette index for the gray and palette formats, and a
  // TColor for the colour formats. Both forms are prepared here and the switch picks one.
  int64_t V = TruncSafe(Value);
  TRGB Color = ResolvedTRGB(static_cast<TColor>(static_cast<uint32_t>(V)));
  switch (Format) {
    case px1g:
      // The test is on the truncated number, so 0.5 clears the bits while 1 or -1 sets them.
      for (int X = X1; X <= X2; ++X) SetBit(Row, X, V != 0);
      break;
    case px8p:
    case px8g:
      std::memset(Row + X1, static_cast<uint8_t>(V), static_cast<size_t>(X2 - X1 + 1));
      break;
    case px16g:
      for (int X = X1; X <= X2; ++X) StoreAt(Row + 2 * X, static_cast<uint16_t>(V));
      break;
    case px24RGB:
      for (int X = X1; X <= X2; ++X) StoreAt(Row + 3 * X, Color);
      break;
    case px32f: {
      // FillRect asks for truncation and Fill does not, so 0.5 is stored as 0 by the former and as
      // 0.5 by the latter.
      float F = TruncFloat ? static_cast<float>(V) : static_cast<float>(Value);
      for (int X = X1; X <= X2; ++X) StoreAt(Row + 4 * X, F);
      break;
    }
    case pxCMYK: {
      TCMYK C = RGBToCMYK(Color);
      for (int X = X1; X <= X2; ++X) StoreAt(Row + 4 * X, C);
      break;
    }
    case pxRGB48: {
      // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
      // 0x8080. Taking the high byte, as GetPixelAsRGB does, returns the original.
      TRGB48 C{static_cast<uint16_t>(Color.r * 257), static_cast<uint16_t>(Color.g * 257),
               static_cast<uint16_t>(Color.b * 257)};
      for (int X = X1; X <= X2; ++X) StoreAt(Row + 6 * X, C);
      break;
    }
    case pxCIELab: {
      TCIELab C = RGBToCIELab(Color);
      for (int X = X1; X <= X2; ++X) StoreAt(Row + 3 * X, C);
      break;
    }
    case px32RGB:
      // The step is four bytes but just the colour is stored, so the fourth byte of each pixel
      // keeps its value.
      for (int X = X1; X <= X2; ++X) StoreAt(Row + 4 * X, Color);
      break;
    default:
      break;
  }
}

}  // namespace

// Fills every row, sets FUll from the value stored and leaves FAccess as it found it.
void TPxBitmap::Fill(double Value) {
  if (FPixelFormat == pxNull || IsEmpty()) return;
  int64_t V = TruncSafe(Value);
  TRGB Color = ResolvedTRGB(static_cast<TColor>(static_cast<uint32_t>(V)));
  bool White = Color.r == 255 && Color.g == 255 && Color.b == 255;
  TPxAccess Saved = FAccess;
  // Rows of a temporary file are not read first, except where a byte of
  // every pixel keeps its value.
  FAccess = FPixelFormat == px32RGB ? pxaReadWrite : pxaWrite;
  // One repeated byte describes these formats, so whole rows are set, padding included. For px1g,
  // 0xFF sets eight pixels at once.
  if (FPixelFormat == px1g || FPixelFormat == px8p || FPixelFormat == px8g) {
    uint8_t Byte = FPixelFormat == px1g ? (V != 0 ? 0xFF : 0x00) : static_cast<uint8_t>(V);
    for (int Y = 0; Y < FHeight; ++Y)
      if (uint8_t* Row = GetScanline(Y)) std::memset(Row, Byte, static_cast<size_t>(FRowLen));
  } else {
    // One row is built and copied to every row.
    std::vector<uint8_t> Pattern(static_cast<size_t>(FRowLen), 0);
    // px32RGB gets no pattern, because copying one would overwrite the fourth byte of every pixel.
    // Its rows are filled in place instead.
    if (FPixelFormat != px32RGB) FillSpan(Pattern.data(), FPixelFormat, 0, FWidth - 1, Value, false);
    for (int Y = 0; Y < FHeight; ++Y) {
      uint8_t* Row = GetScanline(Y);
      if (!Row) continue;
      if (FPixelFormat == px32RGB)
        FillSpan(Row, px32RGB, 0, FWidth - 1, Value, false);
      else
        std::memcpy(Row, Pattern.data(), Pattern.size());
    }
  }
  FAccess = Saved;
  // The flag follows what was stored, not what was passed: 511 is stored as byte 255 in px8g and
  // counts as full. Colour formats count as full only when the colour is white.
  switch (FPixelFormat) {
    case px1g:
      FUll = V != 0;
      break;
    case px8p:
    case px8g:
      FUll = static_cast<uint8_t>(V) == 255;
      break;
    case px16g:
      FUll = static_cast<uint16_t>(V) == 65535;
      break;
    case px32f:
      FUll = Value == 1.0;
      break;
    default:
      FUll = White;
      break;
  }
}

// The image is px24RGB afterwards whatever it was before, so the rows can be written as plain TRGB
// pixels. Only Width() pixels are set per row, leaving padding alone.
void FillWithColor(TPxBitmap& Bitmap, TColor Color) {
  if (Bitmap.PixelFormat() != px24RGB) Bitmap.SetPixelFormat(px24RGB);
  const TRGB Pixel = RGBOfColor(Color);
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    auto* Row = reinterpret_cast<TRGB*>(Bitmap.Scanline(Y));
    std::fill(Row, Row + Bitmap.Width(), Pixel);
  }
}

// Both corners are inclusive and are cut to the image: X1 -5 and X2 3 fill columns 0 to 3. A
// rectangle wholly outside ends up with crossed corners and returns.
void TPxBitmap::FillRect(int X1, int Y1, int X2, int Y2, double Value) {
  if (FPixelFormat == pxNull || IsEmpty()) return;
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, FWidth - 1);
  Y2 = std::min(Y2, FHeight - 1);
  if (Y2 < Y1 || X2 < X1) return;
  for (int Y = Y1; Y <= Y2; ++Y)
    if (uint8_t* Row = GetScanline(Y)) FillSpan(Row, FPixelFormat, X1, X2, Value, true);
}

// The channel is made on first request and stays owned by this image, so the pointer ends with
// RemoveAlphaChannel or a new assignment. Code that must not create one tests FAlphaChannel
// itself. An alpha image returns null, which prevents channels of channels.
TPxBitmap* TPxBitmap::GetAlphaChannel() {
  if (FIsAlpha) return nullptr;
  if (!FAlphaChannel) {
    auto Alpha = std::make_unique<TPxBitmap>();
    Alpha->FIsAlpha = true;
    // The channel follows the storage of its image, except that a TBitmap image keeps its alpha in
    // memory.
    Alpha->FLocation = FLocation == pxTBitmap ? pxMemory : FLocation;
    Alpha->FMemoryThreshold = FMemoryThreshold;
    Alpha->Allocate(Width(), Height(), px8g);
    // A new channel is opaque, so creating it does not alter how the image looks.
    Alpha->Fill(255);
    FAlphaChannel = std::move(Alpha);
  }
  return FAlphaChannel.get();
}

// Merging blends the pixels over Background before the channel goes, and is done for px24RGB only.
// In other formats the channel is dropped and the colours stay as they are.
void TPxBitmap::RemoveAlphaChannel(bool Merge, TColor Background) {
  if (FIsAlpha || !FAlphaChannel) return;
  if (Merge && FPixelFormat == px24RGB) {
    TRGB Bg = ResolvedTRGB(Background);
    TPxBitmap& Alpha = *FAlphaChannel;
    for (int Y = 0; Y < FHeight; ++Y) {
      uint8_t* Row = GetScanline(Y);
      const uint8_t* A = Alpha.GetScanline(Y);
      if (!Row || !A) continue;
      // The loop ends at the narrower of the two widths, so columns beyond the channel keep their
      // colour.
      for (int X = 0; X < FWidth && X < Alpha.FWidth; ++X, Row += 3) {
        // Weight 0 gives the background exactly. For a channel value of 0 over 200 at weight 128,
        // the step is -200 * 128 >> 8 = -100, and the result is 100.
        int W = A[X];
        // Floor division (arithmetic shift) also for negative differences.
        Row[0] = static_cast<uint8_t>(Bg.b + (((Row[0] - Bg.b) * W) >> 8));
        Row[1] = static_cast<uint8_t>(Bg.g + (((Row[1] - Bg.g) * W) >> 8));
        Row[2] = static_cast<uint8_t>(Bg.r + (((Row[2] - Bg.r) * W) >> 8));
      }
    }
  }
  FAlphaChannel.reset();
}

// Ownership passes both ways: this image takes Alpha, and the caller receives the previous
// channel, which is destroyed if the result is ignored. Passing null simply takes the channel off.
// Size and format are not compared here.
std::unique_ptr<TPxBitmap> TPxBitmap::AttachAlphaChannel(std::unique_ptr<TPxBitmap> Alpha) {
  if (Alpha) Alpha->FIsAlpha = true;
  std::unique_ptr<TPxBitmap> Previous = std::move(FAlphaChannel);
  FAlphaChannel = std::move(Alpha);
  return Previous;
}

// The member is null afterwards, so the next GetAlphaChannel builds a new opaque channel.
std::unique_ptr<TPxBitmap> TPxBitmap::DetachAlphaChannel() {
  return std::move(FAlphaChannel);
}

void TPxBitmap::SyncFull() {
  // Counts the bytes that hold pixels, rounded up, so that row padding is not compared: 10 pixels
  // of 1 bit need 2 bytes and 5 pixels of 24 bits need 15. The product is formed in 64 bits to
  // avoid overflow.
  int64_t Bytes = (static_cast<int64_t>(FWidth) * FBitCount + 7) / 8;
  for (int Y = 0; Y < FHeight; ++Y) {
    const uint8_t* Row = GetScanline(Y);
    if (!Row) continue;
    for (int64_t I = 0; I < Bytes; ++I) {
      if (Row[I] != 255) {
        FUll = false;
        return;
      }
    }
  }
  // Reached when no byte differed, which includes an image without rows.
  FUll = true;
}

// Stops at the first nonzero byte and leaves FUll alone. Rows that cannot be fetched are passed
// over, and an image without rows counts as zero.
bool TPxBitmap::IsAllZero() {
  int64_t Bytes = (static_cast<int64_t>(FWidth) * FBitCount + 7) / 8;
  for (int Y = 0; Y < FHeight; ++Y) {
    const uint8_t* Row = GetScanline(Y);
    if (!Row) continue;
    for (int64_t I = 0; I < Bytes; ++I)
      if (Row[I] != 0) return false;
  }
  return true;
}

}  // namespace vindral
