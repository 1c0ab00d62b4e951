// TPxBitmap: single pixels, fills and the alpha channel.
#include <cmath>
#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorSpaces.h"

namespace vindral {

namespace {

// Trunc of a double kept to the integer range, so out-of-range floats give
// their low bits instead of undefined behaviour.
inline int64_t TruncSafe(double Value) {
  if (!(Value == Value)) return 0;
  if (Value >= 9.2e18) return INT64_MAX;
  if (Value <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(Value);
}

inline TRGB ResolvedTRGB(TColor Color) {
  TColor c = ColorToRGB(Color);
  return TRGB{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

template <typename T>
inline T LoadAt(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
inline void StoreAt(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

uint8_t TPxBitmap::GetByte(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return 0;
  const uint8_t* row = GetScanline(Y);
  return row ? row[X] : 0;
}

void TPxBitmap::SetByte(int X, int Y, uint8_t Value) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return;
  uint8_t* row = GetScanline(Y);
  if (!row) return;
  row[X] = Value;
  if (Value != 255) Full_ = false;
}

uint16_t TPxBitmap::GetWord(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return 0;
  const uint8_t* row = GetScanline(Y);
  return row ? LoadAt<uint16_t>(row + 2 * static_cast<ptrdiff_t>(X)) : 0;
}

void TPxBitmap::SetWord(int X, int Y, uint16_t Value) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return;
  uint8_t* row = GetScanline(Y);
  if (!row) return;
  StoreAt(row + 2 * static_cast<ptrdiff_t>(X), Value);
  if (Value != 65535) Full_ = false;
}

float TPxBitmap::GetSingle(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return 0;
  const uint8_t* row = GetScanline(Y);
  return row ? LoadAt<float>(row + 4 * static_cast<ptrdiff_t>(X)) : 0;
}

void TPxBitmap::SetSingle(int X, int Y, float Value) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return;
  uint8_t* row = GetScanline(Y);
  if (!row) return;
  StoreAt(row + 4 * static_cast<ptrdiff_t>(X), Value);
  if (!(Value >= 1.0f)) Full_ = false;
}

int32_t TPxBitmap::GetInt32(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return 0;
  const uint8_t* row = GetScanline(Y);
  return row ? LoadAt<int32_t>(row + 4 * static_cast<ptrdiff_t>(X)) : 0;
}

void TPxBitmap::SetInt32(int X, int Y, int32_t Value) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return;
  uint8_t* row = GetScanline(Y);
  if (row) StoreAt(row + 4 * static_cast<ptrdiff_t>(X), Value);
}

TRGB TPxBitmap::GetRGB(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return TRGB{};
  const uint8_t* row = GetScanline(Y);
  return row ? LoadAt<TRGB>(row + 3 * static_cast<ptrdiff_t>(X)) : TRGB{};
}

void TPxBitmap::SetRGB(int X, int Y, TRGB Color) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return;
  uint8_t* row = GetScanline(Y);
  if (row) StoreAt(row + 3 * static_cast<ptrdiff_t>(X), Color);
}

TRGB* TPxBitmap::GetRGBPixelPtr(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return nullptr;
  uint8_t* row = GetScanline(Y);
  return row ? reinterpret_cast<TRGB*>(row + 3 * static_cast<ptrdiff_t>(X)) : nullptr;
}

TRGB48 TPxBitmap::GetRGB48(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return TRGB48{};
  const uint8_t* row = GetScanline(Y);
  return row ? LoadAt<TRGB48>(row + 6 * static_cast<ptrdiff_t>(X)) : TRGB48{};
}

void TPxBitmap::SetRGB48(int X, int Y, TRGB48 Color) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return;
  uint8_t* row = GetScanline(Y);
  if (!row) return;
  StoreAt(row + 6 * static_cast<ptrdiff_t>(X), Color);
  if (Color.r != 65535 || Color.g != 65535 || Color.b != 65535) Full_ = false;
}

uint8_t TPxBitmap::GetAlpha(int X, int Y) {
  if (IsAlpha_) return GetByte(X, Y);
  TPxBitmap* alpha = GetAlphaChannel();
  return alpha ? alpha->GetByte(X, Y) : 255;
}

void TPxBitmap::SetAlpha(int X, int Y, uint8_t Value) {
  if (IsAlpha_) {
    SetByte(X, Y, Value);
    return;
  }
  TPxBitmap* alpha = GetAlphaChannel();
  if (!alpha) return;
  alpha->SetByte(X, Y, Value);
  if (Value != 255) Full_ = false;
}

TRGB TPxBitmap::GetPixelAsRGB(int X, int Y) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return TRGB{};
  const uint8_t* row = GetScanline(Y);
  if (!row) return TRGB{};
  auto gray = [](int v) { return TRGB{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)}; };
  switch (PixelFormat_) {
    case px1g: return gray(GetBit(row, X) ? 255 : 0);
    case px8p: return GetPaletteEntry(row[X]);
    case px8g: return gray(row[X]);
    case px16g: return gray(LoadAt<uint16_t>(row + 2 * static_cast<ptrdiff_t>(X)) >> 8);
    case px24RGB: return LoadAt<TRGB>(row + 3 * static_cast<ptrdiff_t>(X));
    case px32f: return gray(static_cast<uint8_t>(TruncSafe(LoadAt<float>(row + 4 * static_cast<ptrdiff_t>(X)) * 255.0)));
    case pxCMYK: return CMYKToRGB(LoadAt<TCMYK>(row + 4 * static_cast<ptrdiff_t>(X)));
    case pxRGB48: {
      TRGB48 c = LoadAt<TRGB48>(row + 6 * static_cast<ptrdiff_t>(X));
      return TRGB{static_cast<uint8_t>(c.b >> 8), static_cast<uint8_t>(c.g >> 8), static_cast<uint8_t>(c.r >> 8)};
    }
    case pxCIELab: return CIELabToRGB(LoadAt<TCIELab>(row + 3 * static_cast<ptrdiff_t>(X)));
    case px32RGB: return LoadAt<TRGB>(row + 4 * static_cast<ptrdiff_t>(X));
    default: return TRGB{};
  }
}

namespace {

// One row of the colour Value in the bitmap's format (px24RGB and the other
// colour formats; the gray formats fill by value in FillRowSpan).
void FillSpan(uint8_t* row, TPxPixelFormat format, int x1, int x2, double value, bool truncFloat) {
  int64_t v = TruncSafe(value);
  TRGB color = ResolvedTRGB(static_cast<TColor>(static_cast<uint32_t>(v)));
  switch (format) {
    case px1g:
      for (int x = x1; x <= x2; ++x) SetBit(row, x, v != 0);
      break;
    case px8p:
    case px8g: std::memset(row + x1, static_cast<uint8_t>(v), static_cast<size_t>(x2 - x1 + 1)); break;
    case px16g:
      for (int x = x1; x <= x2; ++x) StoreAt(row + 2 * x, static_cast<uint16_t>(v));
      break;
    case px24RGB:
      for (int x = x1; x <= x2; ++x) StoreAt(row + 3 * x, color);
      break;
    case px32f: {
      float f = truncFloat ? static_cast<float>(v) : static_cast<float>(value);
      for (int x = x1; x <= x2; ++x) StoreAt(row + 4 * x, f);
      break;
    }
    case pxCMYK: {
      TCMYK c = RGBToCMYK(color);
      for (int x = x1; x <= x2; ++x) StoreAt(row + 4 * x, c);
      break;
    }
    case pxRGB48: {
      TRGB48 c{static_cast<uint16_t>(color.r * 257), static_cast<uint16_t>(color.g * 257),
               static_cast<uint16_t>(color.b * 257)};
      for (int x = x1; x <= x2; ++x) StoreAt(row + 6 * x, c);
      break;
    }
    case pxCIELab: {
      TCIELab c = RGBToCIELab(color);
      for (int x = x1; x <= x2; ++x) StoreAt(row + 3 * x, c);
      break;
    }
    case px32RGB:
      for (int x = x1; x <= x2; ++x) StoreAt(row + 4 * x, color);
      break;
    default: break;
  }
}

}  // namespace

void TPxBitmap::Fill(double Value) {
  if (PixelFormat_ == pxNull || IsEmpty()) return;
  int64_t v = TruncSafe(Value);
  TRGB color = ResolvedTRGB(static_cast<TColor>(static_cast<uint32_t>(v)));
  bool white = color.r == 255 && color.g == 255 && color.b == 255;
  TPxAccess saved = Access_;
  // Rows of a temporary file are not read first, except where a byte of
  // every pixel keeps its value.
  Access_ = PixelFormat_ == px32RGB ? pxaReadWrite : pxaWrite;
  if (PixelFormat_ == px1g || PixelFormat_ == px8p || PixelFormat_ == px8g) {
    uint8_t byte = PixelFormat_ == px1g ? (v != 0 ? 0xFF : 0x00) : static_cast<uint8_t>(v);
    for (int y = 0; y < Height_; ++y)
      if (uint8_t* row = GetScanline(y)) std::memset(row, byte, static_cast<size_t>(RowLen_));
  } else {
    // One row is built and copied to every row.
    std::vector<uint8_t> pattern(static_cast<size_t>(RowLen_), 0);
    if (PixelFormat_ != px32RGB) FillSpan(pattern.data(), PixelFormat_, 0, Width_ - 1, Value, false);
    for (int y = 0; y < Height_; ++y) {
      uint8_t* row = GetScanline(y);
      if (!row) continue;
      if (PixelFormat_ == px32RGB)
        FillSpan(row, px32RGB, 0, Width_ - 1, Value, false);
      else
        std::memcpy(row, pattern.data(), pattern.size());
    }
  }
  Access_ = saved;
  switch (PixelFormat_) {
    case px1g: Full_ = v != 0; break;
    case px8p:
    case px8g: Full_ = static_cast<uint8_t>(v) == 255; break;
    case px16g: Full_ = static_cast<uint16_t>(v) == 65535; break;
    case px32f: Full_ = Value == 1.0; break;
    default: Full_ = white; break;
  }
}

void TPxBitmap::FillRect(int X1, int Y1, int X2, int Y2, double Value) {
  if (PixelFormat_ == pxNull || IsEmpty()) return;
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, Width_ - 1);
  Y2 = std::min(Y2, Height_ - 1);
  if (Y2 < Y1 || X2 < X1) return;
  for (int y = Y1; y <= Y2; ++y)
    if (uint8_t* row = GetScanline(y)) FillSpan(row, PixelFormat_, X1, X2, Value, true);
}

TPxBitmap* TPxBitmap::GetAlphaChannel() {
  if (IsAlpha_) return nullptr;
  if (!AlphaChannel_) {
    auto alpha = std::make_unique<TPxBitmap>();
    alpha->IsAlpha_ = true;
    alpha->Location_ = Location_ == pxTBitmap ? pxMemory : Location_;
    alpha->MemoryThreshold_ = MemoryThreshold_;
    alpha->Allocate(Width(), Height(), px8g);
    alpha->Fill(255);
    AlphaChannel_ = std::move(alpha);
  }
  return AlphaChannel_.get();
}

void TPxBitmap::RemoveAlphaChannel(bool Merge, TColor Background) {
  if (IsAlpha_ || !AlphaChannel_) return;
  if (Merge && PixelFormat_ == px24RGB) {
    TRGB bg = ResolvedTRGB(Background);
    TPxBitmap& alpha = *AlphaChannel_;
    for (int y = 0; y < Height_; ++y) {
      uint8_t* row = GetScanline(y);
      const uint8_t* a = alpha.GetScanline(y);
      if (!row || !a) continue;
      for (int x = 0; x < Width_ && x < alpha.Width_; ++x, row += 3) {
        int w = a[x];
        // Floor division (arithmetic shift) also for negative differences.
        row[0] = static_cast<uint8_t>(bg.b + (((row[0] - bg.b) * w) >> 8));
        row[1] = static_cast<uint8_t>(bg.g + (((row[1] - bg.g) * w) >> 8));
        row[2] = static_cast<uint8_t>(bg.r + (((row[2] - bg.r) * w) >> 8));
      }
    }
  }
  AlphaChannel_.reset();
}

std::unique_ptr<TPxBitmap> TPxBitmap::AttachAlphaChannel(std::unique_ptr<TPxBitmap> Alpha) {
  if (Alpha) Alpha->IsAlpha_ = true;
  std::unique_ptr<TPxBitmap> previous = std::move(AlphaChannel_);
  AlphaChannel_ = std::move(Alpha);
  return previous;
}

std::unique_ptr<TPxBitmap> TPxBitmap::DetachAlphaChannel() { return std::move(AlphaChannel_); }

void TPxBitmap::SyncFull() {
  int64_t bytes = (static_cast<int64_t>(Width_) * BitCount_ + 7) / 8;
  for (int y = 0; y < Height_; ++y) {
    const uint8_t* row = GetScanline(y);
    if (!row) continue;
    for (int64_t i = 0; i < bytes; ++i) {
      if (row[i] != 255) {
        Full_ = false;
        return;
      }
    }
  }
  Full_ = true;
}

bool TPxBitmap::IsAllZero() {
  int64_t bytes = (static_cast<int64_t>(Width_) * BitCount_ + 7) / 8;
  for (int y = 0; y < Height_; ++y) {
    const uint8_t* row = GetScanline(y);
    if (!row) continue;
    for (int64_t i = 0; i < bytes; ++i)
      if (row[i] != 0) return false;
  }
  return true;
}

}  // namespace vindral
