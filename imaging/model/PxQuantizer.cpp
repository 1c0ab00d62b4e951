#include "imaging/model/PxQuantizer.h"

#include <algorithm>
#include <cstring>

#include "imaging/model/PxBitmap.h"

namespace vindral {

int QuantizerMethod = -1;
int QuantizerQuality = -1;

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;
constexpr size_t kSlots = 1024;  // a power of two above 256 colours

inline uint32_t Key(TRGB c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
inline size_t Slot(uint32_t key) { return (key * 2654435761u) >> 22 & (kSlots - 1); }

int Nearest(const TRGB* colors, int count, TRGB c) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    int dr = colors[i].r - c.r, dg = colors[i].g - c.g, db = colors[i].b - c.b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

TPxQuantizer::TPxQuantizer(TPxBitmap& Bitmap, TRGB* Palette, int NColors) : Bitmap_(&Bitmap) {
  NColors_ = std::clamp(NColors, 1, 256);
  IsGray_ = Bitmap.IsGrayScale();
  TPxPixelFormat format = Bitmap.PixelFormat();
  if (!IsGray_ && format == px24RGB) {
    // The image's own colours, in order of first appearance, while they fit.
    ExactKeys_.assign(kSlots, kNoKey);
    ExactSlots_.assign(kSlots, -1);
    bool fits = true;
    int w = Bitmap.Width(), h = Bitmap.Height();
    uint32_t lastKey = kNoKey;
    for (int y = 0; y < h && fits; ++y) {
      const uint8_t* row = Bitmap.GetScanline(y);
      if (!row) continue;
      for (int x = 0; x < w; ++x, row += 3) {
        uint32_t key = uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
        if (key == lastKey) continue;
        lastKey = key;
        size_t s = Slot(key);
        while (ExactKeys_[s] != kNoKey && ExactKeys_[s] != key) s = (s + 1) & (kSlots - 1);
        if (ExactKeys_[s] == key) continue;
        if (static_cast<int>(ExactColors_.size()) >= NColors_) {
          fits = false;
          break;
        }
        ExactKeys_[s] = key;
        ExactSlots_[s] = static_cast<int16_t>(ExactColors_.size());
        ExactColors_.push_back(TRGB{row[0], row[1], row[2]});
      }
    }
    if (fits) {
      HasExact_ = true;
      if (Palette) std::copy(ExactColors_.begin(), ExactColors_.end(), Palette);
      return;
    }
    ExactColors_.clear();
    ExactKeys_.clear();
    ExactSlots_.clear();
    Method_ = QuantizerMethod == -1 ? (NColors_ < 128 ? 1 : 0) : QuantizerMethod == 1 ? 1 : 0;
    if (Method_ == 1)
      MedianCut_ = MedianCutCreate(Bitmap, Palette, NColors_);
    else
      NeuQuant_ = NeuQuantCreate(Bitmap, Palette, QuantizerQuality, NColors_);
    return;
  }
  if (!Palette) return;
  if (format == px8p) {
    for (int i = 0; i < NColors_ && i < Bitmap.GetPaletteLength(); ++i) Palette[i] = Bitmap.GetPaletteEntry(i);
  } else if (IsGray_) {
    for (int i = 0; i < NColors_; ++i) {
      auto v = static_cast<uint8_t>(256.0 / NColors_ * i);
      Palette[i] = TRGB{v, v, v};
    }
  }
}

TPxQuantizer::~TPxQuantizer() {
  MedianCutFree(MedianCut_);
  NeuQuantFree(NeuQuant_);
}

int TPxQuantizer::ExactIndex(TRGB Color) const {
  uint32_t key = Key(Color);
  size_t s = Slot(key);
  while (ExactKeys_[s] != kNoKey) {
    if (ExactKeys_[s] == key) return ExactSlots_[s];
    s = (s + 1) & (kSlots - 1);
  }
  // Not one of the image's colours: the nearest of them.
  return Nearest(ExactColors_.data(), static_cast<int>(ExactColors_.size()), Color);
}

int TPxQuantizer::RGBIndex(TRGB Color) {
  if (HasExact_) return ExactIndex(Color);
  // A palette source answers from its own palette, gray or not, so indices
  // always match the palette the quantiser handed out.
  if (!MedianCut_ && !NeuQuant_ && Bitmap_->PixelFormat() == px8p) {
    int count = std::min(Bitmap_->GetPaletteLength(), NColors_);
    const TRGB* palette = Bitmap_->GetPalette();
    if (!palette || count <= 0) return 0;
    for (int i = 0; i < count; ++i)
      if (palette[i] == Color) return i;
    return Nearest(palette, count, Color);
  }
  if (IsGray_) return std::min(Color.r * NColors_ / 256, NColors_ - 1);
  if (Method_ == 0 && NeuQuant_) return NeuQuantIndex(NeuQuant_, static_cast<int>(Key(Color)));
  if (Method_ == 1 && MedianCut_) return MedianCutIndex(MedianCut_, static_cast<int>(Key(Color)));
  return 0;
}

}  // namespace vindral
