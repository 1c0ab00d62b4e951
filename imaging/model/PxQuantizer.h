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
  TPxQuantizer(TPxBitmap& Bitmap, TRGB* Palette, int NColors);
  ~TPxQuantizer() override;
  TPxQuantizer(const TPxQuantizer&) = delete;
  TPxQuantizer& operator=(const TPxQuantizer&) = delete;
  std::string ClassName() const override { return "TPxQuantizer"; }

  int RGBIndex(TRGB Color);
  int Method() const { return Method_; }
  bool IsGray() const { return IsGray_; }
  int NColors() const { return NColors_; }
  // The image's distinct colours when it had at most NColors (else empty).
  const std::vector<TRGB>& ExactColors() const { return ExactColors_; }
  bool HasExactColors() const { return HasExact_; }
  bool HasReducer() const { return MedianCut_ != nullptr || NeuQuant_ != nullptr; }

 private:
  int ExactIndex(TRGB Color) const;

  int Method_ = -1;
  bool IsGray_ = false;
  bool HasExact_ = false;
  std::vector<TRGB> ExactColors_;
  // Open-addressing table colour -> first index, for fast exact lookups.
  std::vector<uint32_t> ExactKeys_;
  std::vector<int16_t> ExactSlots_;
  int NColors_ = 0;
  TPxBitmap* Bitmap_ = nullptr;
  MedianCutState* MedianCut_ = nullptr;
  NeuQuantNet* NeuQuant_ = nullptr;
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
