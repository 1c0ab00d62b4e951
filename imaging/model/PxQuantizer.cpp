/*
 * Builds a palette for a bitmap once, in the constructor, and afterwards answers which palette
 * index a colour belongs to. The constructor first tries to keep the image's own colours in a hash
 * table, then falls back to a reducer for coloured 24-bit images, or to the bitmap's palette or a
 * gray ramp. RGBIndex follows the same choice through the state left behind, so palette and
 * indices agree on their source. The bitmap is held by pointer and must outlive the lookups that
 * read its palette.
 */
#include "imaging/model/PxQuantizer.h"

#include <algorithm>
#include <cstring>

#include "imaging/model/PxBitmap.h"

namespace vindral {

int QuantizerMethod = -1;
int QuantizerQuality = -1;

namespace {

// Real keys use only 24 bits, so this value cannot be a colour.
constexpr uint32_t kNoKey = 0xFFFFFFFFu;
// At most 256 slots are ever filled, so probing always meets a free one and ends; the wrap-around
// mask needs a power of two.
constexpr size_t kSlots = 1024;  // a power of two above 256 colours

inline uint32_t Key(TRGB C) {
  return uint32_t(C.r) << 16 | uint32_t(C.g) << 8 | C.b;
}
inline size_t Slot(uint32_t Key) {
  // Multiplicative hash: the top 10 bits of the 32-bit product give 0..1023.
  return (Key * 2654435761u) >> 22 & (kSlots - 1);
}

int Nearest(const TRGB* Colors, int Count, TRGB C) {
  // Starts above the largest possible distance, 3 * 255 * 255 = 195075. With Count 0 the result is
  // 0.
  int Best = 0, BestDistance = 1 << 30;
  for (int I = 0; I < Count; ++I) {
    int Dr = Colors[I].r - C.r, Dg = Colors[I].g - C.g, Db = Colors[I].b - C.b;
    int D = Dr * Dr + Dg * Dg + Db * Db;
    if (D < BestDistance) {
      BestDistance = D;
      Best = I;
    }
  }
  return Best;
}

}  // namespace

TPxQuantizer::TPxQuantizer(TPxBitmap& Bitmap, TRGB* Palette, int NColors, bool ExactGray) : FBitmap(&Bitmap) {
  FNColors = std::clamp(NColors, 1, 256);
  FIsGray = Bitmap.IsGrayScale();
  TPxPixelFormat Format = Bitmap.PixelFormat();
  if ((!FIsGray || ExactGray) && Format == px24RGB) {
    // The image's own colours, in order of first appearance, while they fit.
    FExactKeys.assign(kSlots, kNoKey);
    FExactSlots.assign(kSlots, -1);
    bool Fits = true;
    int W = Bitmap.Width(), H = Bitmap.Height();
    uint32_t LastKey = kNoKey;
    for (int Y = 0; Y < H && Fits; ++Y) {
      const uint8_t* Row = Bitmap.GetScanline(Y);
      if (!Row) continue;
      for (int X = 0; X < W; ++X, Row += 3) {
        // Must pack the channels exactly as Key() does, because ExactIndex searches the same
        // table.
        uint32_t Key = uint32_t(Row[2]) << 16 | uint32_t(Row[1]) << 8 | Row[0];
        // Runs of one colour skip the table lookup.
        if (Key == LastKey) continue;
        LastKey = Key;
        size_t S = Slot(Key);
        while (FExactKeys[S] != kNoKey && FExactKeys[S] != Key) S = (S + 1) & (kSlots - 1);
        if (FExactKeys[S] == Key) continue;
        // A new colour beyond FNColors ends the attempt; exactly FNColors colours still fit.
        if (static_cast<int>(FExactColors.size()) >= FNColors) {
          Fits = false;
          break;
        }
        FExactKeys[S] = Key;
        FExactSlots[S] = static_cast<int16_t>(FExactColors.size());
        FExactColors.push_back(TRGB{Row[0], Row[1], Row[2]});
      }
    }
    if (Fits) {
      FHasExact = true;
      if (Palette) std::copy(FExactColors.begin(), FExactColors.end(), Palette);
      return;
    }
    // Emptied so that ExactColors() does not expose a partial list.
    FExactColors.clear();
    FExactKeys.clear();
    FExactSlots.clear();
  }
  if (!FIsGray && Format == px24RGB) {
    FMethod = QuantizerMethod == -1 ? (FNColors < 128 ? 1 : 0) : QuantizerMethod == 1 ? 1 : 0;
    if (FMethod == 1)
      FMedianCut = MedianCutCreate(Bitmap, Palette, FNColors);
    else
      FNeuQuant = NeuQuantCreate(Bitmap, Palette, QuantizerQuality, FNColors);
    return;
  }
  if (!Palette) return;
  if (Format == px8p) {
    for (int I = 0; I < FNColors && I < Bitmap.GetPaletteLength(); ++I) Palette[I] = Bitmap.GetPaletteEntry(I);
  } else if (FIsGray) {
    for (int I = 0; I < FNColors; ++I) {
      // Even steps from black: 4 colours give 0, 64, 128 and 192, so the ramp stops short of 255.
      auto V = static_cast<uint8_t>(256.0 / FNColors * I);
      Palette[I] = TRGB{V, V, V};
    }
  }
}

TPxQuantizer::~TPxQuantizer() {
  // At most one of the two was created; the other is still null.
  MedianCutFree(FMedianCut);
  NeuQuantFree(FNeuQuant);
}

int TPxQuantizer::ExactIndex(TRGB Color) const {
  uint32_t AKey = Key(Color);
  size_t S = Slot(AKey);
  while (FExactKeys[S] != kNoKey) {
    if (FExactKeys[S] == AKey) return FExactSlots[S];
    S = (S + 1) & (kSlots - 1);
  }
  // Not one of the image's colours: the nearest of them.
  return Nearest(FExactColors.data(), static_cast<int>(FExactColors.size()), Color);
}

int TPxQuantizer::RGBIndex(TRGB Color) {
  if (FHasExact) return ExactIndex(Color);
  // A palette source answers from its own palette, gray or not, so indices
  // always match the palette the quantiser handed out.
  if (!FMedianCut && !FNeuQuant && FBitmap->PixelFormat() == px8p) {
    int Count = std::min(FBitmap->GetPaletteLength(), FNColors);
    const TRGB* Palette = FBitmap->GetPalette();
    if (!Palette || Count <= 0) return 0;
    // An exact match is sought first, and the lowest index wins among duplicate entries.
    for (int I = 0; I < Count; ++I)
      if (Palette[I] == Color) return I;
    return Nearest(Palette, Count, Color);
  }
  // One channel is enough for gray: with 4 colours, level 200 gives 200 * 4 / 256 = 3.
  if (FIsGray) return std::min(Color.r * FNColors / 256, FNColors - 1);
  if (FMethod == 0 && FNeuQuant) return NeuQuantIndex(FNeuQuant, static_cast<int>(Key(Color)));
  if (FMethod == 1 && FMedianCut) return MedianCutIndex(FMedianCut, static_cast<int>(Key(Color)));
  return 0;
}

}  // namespace vindral
