/*
 * Holds the process-wide list of named 3x3 kernels, the defaults of the previews dialog's settings
 * and the sharpening routine behind one of its pages. A static initializer registers the start-up
 * and shutdown steps; start-up fills the list and registers the clipboard format, shutdown frees
 * the list. One mutex guards the list, and callers get bare pointers into it, valid until shutdown
 * or another start-up. Sharpening shares none of this state: it reads the caller's bitmap, writes
 * to a copy and hands the copy back at the end.
 */
#include "imaging/processing/PxProcessingUnit.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxThreadPool.h"
#include "imaging/processing/PxBlackWhite.h"
#include "platform/rtl/Clipboard.h"

namespace vindral {

const char* const RasterRawClipboardFormatName = "RASTER RAW FORMAT";

namespace {

// Parallel vectors: a kernel and its name share an index. Each kernel has its own allocation, so a
// pointer handed out survives the growth of the vector.
struct TPredefined {
  std::vector<std::unique_ptr<TPxFilterKernel>> Kernels;
  std::vector<std::string> Names;
};

// Built on first use, so filters can be added from static initializers of other units whatever
// their order.
std::mutex& UnitLock() {
  static std::mutex Lock;
  return Lock;
}
// A plain pointer: the library's shutdown can run after static destructors.
TPredefined* gPredefined = nullptr;
unsigned gRawFormat = 0;

// Takes at most nine weights, row by row: the fifth (I = 4) lands in Values[1][1], the centre.
TPxFilterKernel Kernel(std::initializer_list<int32_t> Weights, int32_t Divisor) {
  TPxFilterKernel K;
  int I = 0;
  for (int32_t W : Weights) {
    K.Values[I / 3][I % 3] = W;
    ++I;
  }
  K.Divisor = Divisor;
  return K;
}

void BuildPredefinedFilters() {
  {
    // The guard must end with this block: AddPredefinedFilter takes the same non-recursive mutex
    // and would deadlock. Starting from a fresh list also drops filters added before start-up.
    std::lock_guard<std::mutex> Guard(UnitLock());
    delete gPredefined;
    gPredefined = new TPredefined;
  }
  // The order of these calls fixes the indices, from 0 for "None" to 8 for "Low Pass 2".
  AddPredefinedFilter(Kernel({0, 0, 0, 0, 1, 0, 0, 0, 0}, 0), "None");
  AddPredefinedFilter(Kernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, 9), "Blur");
  AddPredefinedFilter(Kernel({1, 1, 1, 1, -8, 1, 1, 1, 1}, 1), "Edges");
  AddPredefinedFilter(Kernel({-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1), "Emboss");
  AddPredefinedFilter(Kernel({0, -1, 0, -1, 5, -1, 0, -1, 0}, 1), "High Pass 1");
  AddPredefinedFilter(Kernel({-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1), "High Pass 2");
  AddPredefinedFilter(Kernel({1, -2, 1, -2, 5, -2, 1, -2, 1}, 1), "High Pass 3");
  AddPredefinedFilter(Kernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, 10), "Low Pass 1");
  AddPredefinedFilter(Kernel({1, 2, 1, 2, 4, 2, 1, 2, 1}, 16), "Low Pass 2");
}

[[maybe_unused]] const bool gRegistered =
    (RegisterLibraryStartupStep(pxsProcessing, &RasterProcStartup, &RasterProcShutdown), true);

}  // namespace

void RasterProcStartup() {
  BuildBilevelExpandTable();
  BuildPredefinedFilters();
  gRawFormat = RegisterClipboardFormat(RasterRawClipboardFormatName);
}

void RasterProcShutdown() {
  std::lock_guard<std::mutex> Guard(UnitLock());
  delete gPredefined;
  // With the pointer null, a repeated shutdown does nothing, the count reads 0 and lookups throw
  // EListError.
  gPredefined = nullptr;
}

unsigned RasterRawClipboardFormat() {
  return gRawFormat;
}

int AddPredefinedFilter(const TPxFilterKernel& Filter, const std::string& Name) {
  std::lock_guard<std::mutex> Guard(UnitLock());
  if (!gPredefined) gPredefined = new TPredefined;
  gPredefined->Kernels.push_back(std::make_unique<TPxFilterKernel>(Filter));
  gPredefined->Names.push_back(Name);
  return static_cast<int>(gPredefined->Kernels.size()) - 1;
}

namespace {
// The caller must hold UnitLock, as this reads the shared list. Without a list every index is
// refused.
void CheckIndex(int Index) {
  if (!gPredefined || Index < 0 || Index >= static_cast<int>(gPredefined->Kernels.size()))
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}
}  // namespace

const TPxFilterKernel* GetPredefinedFilter(int Index) {
  std::lock_guard<std::mutex> Guard(UnitLock());
  CheckIndex(Index);
  // The pointer is used after the lock is released, so it must not be kept across shutdown or a
  // new start-up, which delete the kernel.
  return gPredefined->Kernels[static_cast<size_t>(Index)].get();
}

std::string GetPredefinedFilterName(int Index) {
  std::lock_guard<std::mutex> Guard(UnitLock());
  CheckIndex(Index);
  return gPredefined->Names[static_cast<size_t>(Index)];
}

int PredefinedFilterCount() {
  std::lock_guard<std::mutex> Guard(UnitLock());
  return gPredefined ? static_cast<int>(gPredefined->Kernels.size()) : 0;
}

std::string FilterToText(const TPxFilterKernel& Filter) {
  std::string S;
  // Nothing separates one entry from the next: the Blur kernel starts 1/91/91/9.
  for (int K = 0; K < 9; ++K) S += std::to_string(Filter.Values[K / 3][K % 3]) + "/" + std::to_string(Filter.Divisor);
  return S;
}

// ---- TIPDialogParams ------------------------------------------------------------

TIPDialogParams::TIPDialogParams() : FftViewState(std::make_unique<TMemoryStream>()) {
  // The stream has to exist by now, because Reset clears it through the setters. The values in
  // Reset also replace the initializers in the class, so a default is changed there.
  Reset();
}

TIPDialogParams::~TIPDialogParams() = default;

void TIPDialogParams::Reset() {
  SetFftSelX1(-1);
  SetFftSelY1(-1);
  SetFftSelX2(-1);
  SetFftSelY2(-1);
  Contrast = Brightness = 0;
  HsvHue = HsvSat = HsvVal = 0;
  HslHue = HslSat = HslLum = 0;
  RgbRed = RgbGreen = RgbBlue = 0;
  UserFilter = TPxFilterKernel{};
  UserFilter.Values[1][1] = 1;
  ThresholdLow = EqualizationLow = TRGB{0, 0, 0};
  ThresholdHigh = EqualizationHigh = TRGB{255, 255, 255};
  Equalize = false;
  BumpLeft = BumpTop = 0;
  BumpWidth = BumpHeight = 150;
  BumpColor = TRGB{255, 255, 255};
  BumpQuantity = 0;
  BumpAutoPlace = true;
  LensLeft = LensTop = 0;
  LensWidth = LensHeight = 150;
  LensRefraction = 1.7;
  LensAutoPlace = true;
  WaveAmplitude = 10;
  WaveLength = 10;
  WavePhase = 0;
  WaveReflective = false;
  MorphFilter = 0;
  MorphWindowSize = 1;
  RotateAngle = 0;
  Gamma = 1.0;
  SharpenAmplitude = 1;
  SharpenWindowSize = 4;
  FftGrayScale = true;
  FftViewState->Clear();
}

// The view is dropped even when the value stays the same, so a view must be saved after all four
// coordinates are set.
void TIPDialogParams::SetFftSelX1(int Value) {
  FFftSelX1 = Value;
  FftViewState->Clear();
}
void TIPDialogParams::SetFftSelY1(int Value) {
  FFftSelY1 = Value;
  FftViewState->Clear();
}
void TIPDialogParams::SetFftSelX2(int Value) {
  FFftSelX2 = Value;
  FftViewState->Clear();
}
void TIPDialogParams::SetFftSelY2(int Value) {
  FFftSelY2 = Value;
  FftViewState->Clear();
}

// ---- SharpenArea ------------------------------------------------------------------

namespace {
// ClampByte(Trunc((C - Mean) * Amount + C)), held to the byte before the
// conversion: a large amplitude would leave the range of an int.
uint8_t Sharpened(int C, int Mean, double Amount) {
  // Truncates toward zero: C = 200, Mean = 150, Amount = 0.5 gives 225, while Mean = 100 with
  // Amount = 1 gives 300, held to 255.
  const double V = std::trunc((C - Mean) * Amount + C);
  return static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
}
}  // namespace

void SharpenArea(TPxBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int Amplitude, int WindowSize, TObject* Sender,
                 const TPxProgressEvent& OnProgress) {
  if (Bitmap.PixelFormat() != px24RGB || Bitmap.IsEmpty()) return;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, W);
  Y2 = std::min(Y2, H);
  if (X2 <= X1 || Y2 <= Y1) return;
  // The window reaches Half pixels each way, so sizes 4 and 5 both span five rows and columns.
  // Without the pixel's own row and column, that leaves up to 16 neighbours.
  const int Half = WindowSize / 2;
  // Amplitude counts tenths: 10 adds the whole difference from the mean once.
  const double Amount = Amplitude / 10.0;
  // The result starts as a copy, so pixels outside the area stay.
  TPxBitmap Result;
  Result.SetLocation(pxMemory);
  Result.Assign(Bitmap);
  // An empty copy of a bitmap that was not empty means the allocation failed; the caller's bitmap
  // is still untouched here.
  if (Result.IsEmpty()) throw EOutOfMemory("Out of memory");
  for (int Y = Y1; Y < Y2; ++Y) {
    // Clipped to the bitmap, not to the area, so pixels just outside the area still count in the
    // means. All rows of the window stay locked together while their pointers are in use.
    const int WY1 = std::max(0, Y - Half), WY2 = std::min(H - 1, Y + Half);
    std::vector<const TRGB*> Rows;
    for (int V = WY1; V <= WY2; ++V)
      if (V != Y) Rows.push_back(reinterpret_cast<const TRGB*>(Bitmap.LockScanline(V)));
    const TRGB* Own = reinterpret_cast<const TRGB*>(Bitmap.LockScanline(Y));
    TRGB* Out = reinterpret_cast<TRGB*>(Result.GetScanline(Y));
    for (int X = X1; X < X2 && Own && Out; ++X) {
      const int WX1 = std::max(0, X - Half), WX2 = std::min(W - 1, X + Half);
      int64_t SB = 0, SG = 0, SR = 0, N = 0;
      for (const TRGB* R : Rows) {
        // A row that could not be had is left out of both the sums and N, so the mean stays that
        // of the pixels read.
        if (!R) continue;
        for (int U = WX1; U <= WX2; ++U) {
          if (U == X) continue;
          SB += R[U].b;
          SG += R[U].g;
          SR += R[U].r;
          ++N;
        }
      }
      // N is 0 when the window holds no other row or column, as in a bitmap one pixel high; the
      // test avoids a division by zero.
      const int MB = N ? static_cast<int>(SB / N) : 0, MG = N ? static_cast<int>(SG / N) : 0,
                MR = N ? static_cast<int>(SR / N) : 0;
      const TRGB P = Own[X];
      Out[X] = TRGB{Sharpened(P.b, MB, Amount), Sharpened(P.g, MG, Amount), Sharpened(P.r, MR, Amount)};
    }
    // Every lock taken for this row is released before the progress handler runs, so an exception
    // from it leaves no scanline locked and the caller's bitmap unchanged.
    Bitmap.UnlockScanline(Y);
    for (int V = WY1; V <= WY2; ++V)
      if (V != Y) Bitmap.UnlockScanline(V);
    if (OnProgress) OnProgress(Sender, RowPercent(Y, Y1, Y2));
  }
  // Only now does the caller's bitmap change; writing in place earlier would feed sharpened pixels
  // into the means of later rows.
  Bitmap.AssignImage(Result);
}

}  // namespace vindral
