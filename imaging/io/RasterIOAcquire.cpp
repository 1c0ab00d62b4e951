// The parameters dialog, scanning through SANE, and the hooks through which
// scanners and cameras deliver images.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/io/IOMessages.h"
#include "imaging/io/PxIOThread.h"
#include "imaging/io/PxPreviewsDialog.h"
#include "imaging/io/RasterIO.h"
#include "platform/acquire/SaneScanner.h"

namespace vindral {

namespace {

// Allocated on first use and not deleted, so a factory can be installed during static
// initialisation and is still there at exit. The setter, the getter and DoPreviews share this one
// object.
TPxPreviewsDialogFactory& Factory() {
  static auto* AFactory = new TPxPreviewsDialogFactory;
  return *AFactory;
}

// The scanned image as the working bitmap: gray, line art and 16-bit
// samples stay as they are with the native pixel format, else become px24RGB.
bool FillFromScan(const TSaneImage& Scan, TPxBitmap& B, bool Native) {
  const int W = Scan.Width, H = Scan.Height;
  // BytesPerLine is the scan's own stride. The offset is computed in size_t so that a large scan
  // does not overflow int.
  auto Row = [&](int Y) { return Scan.Data.data() + static_cast<size_t>(Y) * Scan.BytesPerLine; };
  auto Sample = [&](const uint8_t* R, int I) -> int {
    if (Scan.Depth == 8) return R[I];
    uint16_t V;
    std::memcpy(&V, R + 2 * I, 2);
    return V;
  };
  // One-bit scans become px1g whatever Native says.
  if (Scan.Channels == 1 && Scan.Depth == 1) {
    if (!B.Allocate(W, H, px1g)) return false;
    // Line art from SANE has 1 for black.
    const int N = std::min(B.RowLen(), (W + 7) / 8);
    // Only the bytes both rows have are copied, as their padding may differ: a width of 10 needs
    // (10 + 7) / 8 = 2 bytes.
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < N; ++X) B.Scanline(Y)[X] = static_cast<uint8_t>(~Row(Y)[X]);
    return true;
  }
  TPxPixelFormat PF = px24RGB;
  if (Native) PF = Scan.Channels == 1 ? (Scan.Depth == 16 ? px16g : px8g) : (Scan.Depth == 16 ? pxRGB48 : px24RGB);
  if (!B.Allocate(W, H, PF)) return false;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* R = Row(Y);
    uint8_t* D = B.Scanline(Y);
    // These formats take the samples in scan order, so whole rows are copied: 100 pixels of 3
    // channels at 16 bits are 600 bytes. px24RGB stores blue first and needs the loop below.
    if (PF == px8g || PF == px16g || PF == pxRGB48) {
      std::memcpy(D, R, static_cast<size_t>(W) * Scan.Channels * (Scan.Depth / 8));
      continue;
    }
    // A 16-bit sample keeps its high byte: 0xABCD becomes 0xAB.
    const int Shift = Scan.Depth == 16 ? 8 : 0;
    for (int X = 0; X < W; ++X) {
      uint8_t* P = D + 3 * X;
      if (Scan.Channels == 1) {
        P[0] = P[1] = P[2] = static_cast<uint8_t>(Sample(R, X) >> Shift);
      } else {
        P[2] = static_cast<uint8_t>(Sample(R, 3 * X) >> Shift);
        P[1] = static_cast<uint8_t>(Sample(R, 3 * X + 1) >> Shift);
        P[0] = static_cast<uint8_t>(Sample(R, 3 * X + 2) >> Shift);
      }
    }
  }
  return true;
}

}  // namespace

// One factory serves every TRasterIO. With an empty one, DoPreviews shows nothing and answers
// False.
void SetPreviewsDialogFactory(TPxPreviewsDialogFactory AFactory) {
  Factory() = std::move(AFactory);
}

const TPxPreviewsDialogFactory& PreviewsDialogFactory() {
  return Factory();
}

bool TRasterIO::DoPreviews(uint16_t Pages) {
  if (OnDoPreviews) {
    bool Handled = false;
    OnDoPreviews(this, Handled);
    // Answered before the bitmap is checked, so a handler can replace the dialog even without a
    // working bitmap.
    if (Handled) return true;
  }
  if (!PrepareBitmap()) return false;
  // Converted in place: the new format stays even when the dialog is cancelled, which is why
  // Update runs on every path from here.
  if (FWorkingBitmap->PixelFormat() != px24RGB && FWorkingBitmap->PixelFormat() != px1g)
    FWorkingBitmap->SetPixelFormat(px24RGB);
  bool AResult = false;
  if (const TPxPreviewsDialogFactory& AFactory = Factory()) {
    TPxPreviewsDialogSetup ASetup;
    ASetup.LockPreview = (FPreviewsParams & ioppDefaultLockPreview) != 0;
    ASetup.ApplyButton = (FPreviewsParams & ioppApplyButton) != 0;
    ASetup.Simplified = FSimplifiedParamsDialogs;
    ASetup.MsgLanguage = FMsgLanguage;
    ASetup.Font = FPreviewFont;
    // Params and Source point at the component's own objects, not at copies.
    ASetup.Params = FParams.get();
    ASetup.Source = FWorkingBitmap;
    if (std::unique_ptr<TPxPreviewsDialog> ADialog = AFactory(*this, ASetup); ADialog && ADialog->PreparePages(Pages)) {
      if (OnIOPreview) OnIOPreview(this, ADialog.get());
      AResult = ADialog->ShowModal();
    }
  }
  Update();
  return AResult;
}

bool TRasterIO::Acquire(uint8_t Api) {
  if (FAcquireBusy.load()) return true;
  if (HandsOver()) {
    // The same method runs again on the new thread and does the scan there. The True returned here
    // only means started; the outcome is in Aborting at the end-of-work event.
    StartIOThread(TPxIOThread::rkAcquire, [this, Api] { Acquire(Api); });
    return true;
  }
  bool AResult = false;
  // A return inside this body leaves only the body: the end-of-work event still follows, and
  // AResult stays False.
  RunRequest([&] {
    BeginRequest(false);
    TProgressRec AProgress = MakeProgress();
    if (!PrepareBitmap()) return;
    if (Api == 0 || Api == 1) {
      FAcquireParams.Status = 0;
      FAcquireParams.StatusText.clear();
      TSaneRequest ARequest;
      ARequest.Device = FAcquireParams.Device;
      ARequest.Options = FAcquireParams.Options;
      ARequest.Progress = [&](int Percent) {
        if (AProgress.Callback) AProgress.Callback(this, Percent);
        // Read after the progress callback, so a cancel made in its handler counts at once.
        return !Aborting();
      };
      TSaneImage AScan;
      FAcquireBusy.store(true);
      const TSaneResult AScanned = SaneAcquire(ARequest, AScan);
      ClearAcquireBusy();
      if (AScanned.Ok && FillFromScan(AScan, *FWorkingBitmap, FParams->IsNativePixelFormat)) {
        TIOParamsVals& P = *FParams;
        P.Width = P.OriginalWidth = AScan.Width;
        P.Height = P.OriginalHeight = AScan.Height;
        // Describes the scan, not the working bitmap: 16 is recorded even when the pixels were
        // reduced to px24RGB.
        P.BitsPerSample = AScan.Depth;
        P.SamplesPerPixel = AScan.Channels;
        const int ADpi = static_cast<int>(std::nearbyint(AScan.Resolution));
        P.SetDpiX(ADpi);
        P.SetDpiY(ADpi);
        // Must follow the setters: a scan reporting resolution 0 gets the default DPI here, before
        // the view takes it.
        FixDefaultDPI();
        AResult = true;
        if (FAutoAdjustDPI) EqualizeDPI();
        UpdateViewDPI();
      } else {
        // -1 marks a scan that succeeded but whose working bitmap could not be allocated;
        // otherwise the scanner's own status is kept.
        FAcquireParams.Status = AScanned.Ok ? -1 : AScanned.Status;
        FAcquireParams.StatusText = AScanned.Ok ? kMsgNoMemoryForScan : AScanned.Text;
        SetAborting(true);
        RecordError(FAcquireParams.StatusText);
      }
    }
    Update();
  });
  return AResult;
}

void TRasterIO::AcquireBitmapEvent(TPxBitmap& Bitmap, bool& Handled) {
  if (OnAcquireBitmap) OnAcquireBitmap(this, Bitmap, Handled);
}

void TRasterIO::DoAcquireBitmap(TPxBitmap& Bitmap, TIOParamsVals& Params) {
  if (!PrepareBitmap()) return;
  bool Handled = false;
  AcquireBitmapEvent(Bitmap, Handled);
  // A handled image leaves both Params and the working bitmap untouched.
  if (Handled) return;
  // The delivered image's parameters become the component's.
  if (&Params != FParams.get()) FParams->Assign(Params);
  FWorkingBitmap->Assign(Bitmap);
  // Comes after Params and pixels are both taken over, since it resamples the bitmap by the DPI in
  // Params.
  if (FAutoAdjustDPI) EqualizeDPI();
  Update();
}

bool TRasterIO::WIAProgress(int Percent) {
  DoProgress(this, Percent);
  return !Aborting();
}

void TRasterIO::SetBWMethod(uint8_t Value) {
  FBWMethod = Value;
  // FBWMethod keeps the value when there is no bitmap to pass it to.
  if (FWorkingBitmap) FWorkingBitmap->SetBWMethod(Value);
}

}  // namespace vindral
