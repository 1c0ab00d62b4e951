#pragma once
// TPxQuantizer: turns an image into a palette of at most NColors colours and
// then maps colours to palette indices. The image's own colours when there
// are few enough, a gray ramp for gray images, median cut below 128 colours
// and NeuQuant from 128 colours up (QuantizerMethod -1).
//
// NColors is bounded to 1..256, what the reducers' tables hold, and every
// colour maps to a valid index: one that is not in an exact palette maps to
// the nearest entry.

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/model/PxTypes.h"

namespace vindral {

class TPxBitmap;
struct MedianCutState;
struct NeuQuantNet;

// -1 automatic; 0 NeuQuant; 1 median cut; other values NeuQuant.
extern int QuantizerMethod;
// -1: the NeuQuant sampling follows the pixel count; 0..100 sets it.
extern int QuantizerQuality;

class TPxQuantizer : public TObject {
 public:
  // Writes entries 0 .. NColors - 1 of Palette (those a path does not produce
  // keep their contents). Bitmap must stay unchanged while indices are asked.
  // ExactGray: a gray px24RGB image whose levels fit the palette gets its
  // own levels too, not the even ramp (palette writers keep such pictures
  // exactly).
  TPxQuantizer(TPxBitmap& Bitmap, TRGB* Palette, int NColors, bool ExactGray = false);
  ~TPxQuantizer() override;
  TPxQuantizer(const TPxQuantizer&) = delete;
  TPxQuantizer& operator=(const TPxQuantizer&) = delete;
  std::string ClassName() const override { return "TPxQuantizer"; }

  int RGBIndex(TRGB Color);
  int Method() const { return FMethod; }
  bool IsGray() const { return FIsGray; }
  int NColors() const { return FNColors; }
  // The image's distinct colours when it had at most NColors (else empty).
  const std::vector<TRGB>& ExactColors() const { return FExactColors; }
  bool HasExactColors() const { return FHasExact; }
  bool HasReducer() const { return FMedianCut != nullptr || FNeuQuant != nullptr; }

 private:
  int ExactIndex(TRGB Color) const;

  int FMethod = -1;
  bool FIsGray = false;
  bool FHasExact = false;
  std::vector<TRGB> FExactColors;
  // Open-addressing table colour -> first index, for fast exact lookups.
  std::vector<uint32_t> FExactKeys;
  std::vector<int16_t> FExactSlots;
  int FNColors = 0;
  TPxBitmap* FBitmap = nullptr;
  MedianCutState* FMedianCut = nullptr;
  NeuQuantNet* FNeuQuant = nullptr;
};

// Median cut (5 bits per channel): writes entries 0 .. BoxCount - 1.
MedianCutState* MedianCutCreate(TPxBitmap& Bitmap, TRGB* Palette, int WantedColors);
int MedianCutIndex(MedianCutState* State, int Color);
int MedianCutBoxCount(const MedianCutState* State);
void MedianCutFree(MedianCutState* State);

// NeuQuant: writes NetSize entries.
NeuQuantNet* NeuQuantCreate(TPxBitmap& Bitmap, TRGB* Palette, int Quality, int NetSize);
int NeuQuantIndex(NeuQuantNet* Net, int Color);
int NeuQuantSampleFactor(const NeuQuantNet* Net);
void NeuQuantFree(NeuQuantNet* Net);

}  // namespace vindral
