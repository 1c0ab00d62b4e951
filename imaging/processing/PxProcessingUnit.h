#pragma once
// The processing unit's global state (the predefined 3x3 kernels and the
// raw clipboard format, built by the library start-up step pxsProcessing),
// the settings the previews dialog keeps between runs, and the small
// routines that dialog calls back: kernel access, a kernel's text form and
// the kernel of its Sharpen page.

#include <memory>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxColorFilters.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

class EListError : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EListError"; }
};

// The library start-up step: the 1-bit expansion table, the nine
// predefined kernels, the raw clipboard format.
void RasterProcStartup();
void RasterProcShutdown();

// Appends a copy; the result is its index.
int AddPredefinedFilter(const TPxFilterKernel& Filter, const std::string& Name);
// Index outside 0 .. count - 1: EListError.
const TPxFilterKernel* GetPredefinedFilter(int Index);
std::string GetPredefinedFilterName(int Index);
int PredefinedFilterCount();

// The name under which the raw bitmap is put on the clipboard, and its
// identifier (0 before start-up or when registration failed).
extern const char* const RasterRawClipboardFormatName;
unsigned RasterRawClipboardFormat();

// Each weight followed by "/" and the divisor: 0/00/00/00/01/00/00/00/00/0.
std::string FilterToText(const TPxFilterKernel& Filter);

// The previews dialog's settings, one record per processing component.
class TIPDialogParams {
 public:
  TIPDialogParams();
  ~TIPDialogParams();
  TIPDialogParams(const TIPDialogParams&) = delete;
  TIPDialogParams& operator=(const TIPDialogParams&) = delete;
  void Reset();
  // Each setter also empties FftViewState: a saved view never goes with
  // another selection.
  void SetFftSelX1(int Value);
  void SetFftSelY1(int Value);
  void SetFftSelX2(int Value);
  void SetFftSelY2(int Value);
  int FftSelX1() const { return FFftSelX1; }
  int FftSelY1() const { return FFftSelY1; }
  int FftSelX2() const { return FFftSelX2; }
  int FftSelY2() const { return FFftSelY2; }

  int Contrast = 0, Brightness = 0;
  int HsvHue = 0, HsvSat = 0, HsvVal = 0;
  int HslHue = 0, HslSat = 0, HslLum = 0;
  int RgbRed = 0, RgbGreen = 0, RgbBlue = 0;
  TPxFilterKernel UserFilter;
  TRGB ThresholdLow, ThresholdHigh;
  TRGB EqualizationLow, EqualizationHigh;
  bool Equalize = false;
  int BumpLeft = 0, BumpTop = 0, BumpWidth = 150, BumpHeight = 150;
  TRGB BumpColor;
  int BumpQuantity = 0;
  bool BumpAutoPlace = true;
  int LensLeft = 0, LensTop = 0, LensWidth = 150, LensHeight = 150;
  double LensRefraction = 1.7;
  bool LensAutoPlace = true;
  int WaveAmplitude = 10, WaveLength = 10, WavePhase = 0;
  bool WaveReflective = false;
  int MorphFilter = 0, MorphWindowSize = 1;
  double RotateAngle = 0;
  double Gamma = 1.0;
  int SharpenAmplitude = 1, SharpenWindowSize = 4;
  bool FftGrayScale = true;
  std::unique_ptr<TMemoryStream> FftViewState;

 private:
  int FFftSelX1 = -1, FFftSelY1 = -1, FFftSelX2 = -1, FFftSelY2 = -1;
};

// Unsharp masking against the mean of the window without the pixel's own
// row and column; pixels outside the area keep their values.
void SharpenArea(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int Amplitude, int WindowSize, TObject* Sender,
                 const TPxProgressEvent& OnProgress);

}  // namespace vindral
