// TRasterProc's colour, filter and further pixel operations, its measuring
// and splitting operations, and the previews dialog.

#include <cstdio>
#include <mutex>

#include "imaging/model/ColorHash.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/processing/PxBlackWhite.h"
#include "imaging/processing/PxColorFilters.h"
#include "imaging/processing/PxPixelOps.h"
#include "imaging/processing/PxPreviewsDialog.h"
#include "imaging/processing/PxProcessingUnit.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

namespace {

// Passed to BeginImageEdit by the operations that have only a px24RGB routine. Fill, GammaCorrect
// and Blur pass other sets because their routines take more formats.
constexpr TPxPixelFormatSet kRGB24 = PxFormats({px24RGB});

// Builds an undo caption around one number. Format must hold exactly one floating-point
// conversion: "Contrast %.2f" with 12.5 gives "Contrast 12.50". snprintf cuts the text at 95
// characters.
std::string Formatted(const char* Format, double Value) {
  char Text[96];
  std::snprintf(Text, sizeof Text, Format, Value);
  return Text;
}

// The separator is a space before the first value and a comma before the later ones, so HSLvar
// with 10, -5 and 0 gives "HSLvar 10, -5, 0".
std::string Joined(const char* Name, std::initializer_list<int> Values) {
  std::string S = Name;
  const char* Separator = " ";
  for (int V : Values) {
    S += Separator + std::to_string(V);
    Separator = ", ";
  }
  return S;
}

// Function-local statics are built on first use, so a factory can be registered from a static
// initialiser elsewhere without depending on initialisation order. Hold this lock whenever
// Factory() is read or changed.
std::mutex& FactoryLock() {
  static std::mutex Lock;
  return Lock;
}
TPxPreviewsDialogFactory& Factory() {
  static TPxPreviewsDialogFactory F;
  return F;
}

// A px24RGB view of Image: Image itself, or a converted copy held in Copy.
TPxBitmap* Rgb24Of(TPxBitmap& Image, TPxBitmap& Copy) {
  if (Image.PixelFormat() == px24RGB) return &Image;
  // Copy must outlive the returned pointer, which may refer to it. The conversion touches Copy
  // alone, so Image keeps its format.
  Copy.SetLocation(pxMemory);
  Copy.Assign(Image);
  Copy.SetPixelFormat(px24RGB);
  // Success is read back from the format. Callers treat null as a failed conversion and stop.
  return Copy.PixelFormat() == px24RGB ? &Copy : nullptr;
}

}  // namespace

// An empty AFactory unregisters the dialog: CreatePreviewsDialog then returns null and
// ShowPreviewsDialog returns false.
void SetPreviewsDialogFactory(TPxPreviewsDialogFactory AFactory) {
  std::lock_guard<std::mutex> Guard(FactoryLock());
  Factory() = std::move(AFactory);
}

std::unique_ptr<TPxPreviewsDialog> CreatePreviewsDialog(TRasterProc& Owner) {
  TPxPreviewsDialogFactory F;
  {
    // The factory is copied under the lock but called after its release. std::mutex is not
    // recursive, so a factory that registered another one would otherwise deadlock.
    std::lock_guard<std::mutex> Guard(FactoryLock());
    F = Factory();
  }
  return F ? F(Owner) : nullptr;
}

// Created on first request and then kept, so settings stored in it last from one dialog to the
// next.
TIPDialogParams& TRasterProc::IPDialogParams() {
  if (!FDialogParams) FDialogParams = std::make_unique<TIPDialogParams>();
  return *FDialogParams;
}

// ---- editing operations -----------------------------------------------------------

void TRasterProc::ApplyFilter(const TPxFilterKernel& Filter) {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  // The editing operations share this pattern: BeginImageEdit fills in the box, Work and Mask, a
  // pixel routine changes Work, and EndImageEdit closes the edit with the same two pointers. They
  // are uninitialised before the call, so nothing may use them when it returns false.
  if (!BeginImageEdit(kRGB24, X1, Y1, X2, Y2, "ApplyFilter", Work, Mask)) return;
  ApplyFilterKernel24(*Work, X1, Y1, X2, Y2, Filter, this, OnProgress);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

void TRasterProc::HSLvar(int OffHue, int OffSat, int OffLum) {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  if (!BeginImageEdit(kRGB24, X1, Y1, X2, Y2, Joined("HSLvar", {OffHue, OffSat, OffLum}), Work, Mask)) return;
  HSLvarRect(*Work, X1, Y1, X2, Y2, OffHue, OffSat, OffLum, this, OnProgress);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

void TRasterProc::HSVvar(int OffHue, int OffSat, int OffVal) {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  if (!BeginImageEdit(kRGB24, X1, Y1, X2, Y2, Joined("HSVvar", {OffHue, OffSat, OffVal}), Work, Mask)) return;
  HSVvarRect(*Work, X1, Y1, X2, Y2, OffHue, OffSat, OffVal, this, OnProgress);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

void TRasterProc::ConvertToGray() {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  if (!BeginImageEdit(kRGB24, X1, Y1, X2, Y2, "ConvertToGray", Work, Mask)) return;
  GrayRect(*Work, X1, Y1, X2, Y2, this, OnProgress);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

void TRasterProc::Merge(TPxBitmap& Bitmap, int Percent) {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  if (!BeginImageEdit(kRGB24, X1, Y1, X2, Y2, Joined("Merge", {Percent}), Work, Mask)) return;
  MergeRect(*Work, X1, Y1, X2, Y2, Bitmap, Percent, this, OnProgress);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

void TRasterProc::MergeTBitmap(TBitmap& Bitmap, int Percent) {
  // Merge converts a 1-bit or 32-bit wrapper to px24RGB before it scales.
  TPxBitmap Wrapper;
  Wrapper.EncapsulateTBitmap(&Bitmap, true);
  Merge(Wrapper, Percent);
  DoFinishWork();
}

void TRasterProc::Contrast(double Value) {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  if (!BeginImageEdit(kRGB24, X1, Y1, X2, Y2, Formatted("Contrast %.2f", Value), Work, Mask)) return;
  // The means are the whole image's, not the selection's.
  int R = 0, G = 0, B = 0;
  // Measured before ContrastRect changes any pixel. An empty image leaves the means at 0.
  if (!FWorkImage->IsEmpty()) ComputeMeanRGB(*FWorkImage, R, G, B);
  ContrastRect(*Work, X1, Y1, X2, Y2, Value, R, G, B, this, OnProgress);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

void TRasterProc::IntensityRGBall(int DeltaRed, int DeltaGreen, int DeltaBlue) {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  if (!BeginImageEdit(kRGB24, X1, Y1, X2, Y2, Joined("IntensityRGBall", {DeltaRed, DeltaGreen, DeltaBlue}), Work, Mask))
    return;
  IntensityRect(*Work, X1, Y1, X2, Y2, DeltaRed, DeltaGreen, DeltaBlue, this, OnProgress);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

void TRasterProc::Fill(TRGB Color) {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  const std::string Caption =
      "Fill (" + std::to_string(Color.r) + ", " + std::to_string(Color.g) + ", " + std::to_string(Color.b) + ")";
  // A format set of 0 sets no restriction, so the area is filled in the format the image already
  // has.
  if (!BeginImageEdit(0, X1, Y1, X2, Y2, Caption, Work, Mask)) return;
  FillArea(*Work, X1, Y1, X2, Y2, Color, this, OnProgress);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

// The negated comparison refuses NaN as well as zero and negative values. It comes before
// BeginImageEdit, so a refused value starts no edit.
void TRasterProc::GammaCorrect(double Gamma, uint8_t Channels) {
  // The table divides by Gamma; the dialog and scripts pass positive values.
  if (!(Gamma > 0)) return;
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  if (!BeginImageEdit(PxFormats({px24RGB, pxRGB48}), X1, Y1, X2, Y2, "GammaCorrect", Work, Mask)) return;
  // Both formats are accepted as they are, so a pxRGB48 image is corrected at its own depth. The
  // box is not passed on: the routines receive Work as a whole.
  if (Work->PixelFormat() == pxRGB48)
    GammaCorrect48(*Work, Channels, this, OnProgress, Gamma);
  else
    GammaCorrect24(*Work, Channels, this, OnProgress, Gamma);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

void TRasterProc::Blur(double Radius) {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  // px8g is accepted besides px24RGB, so a gray image is blurred without becoming a colour one.
  if (!BeginImageEdit(PxFormats({px8g, px24RGB}), X1, Y1, X2, Y2, Formatted("Blur %.2f", Radius), Work, Mask)) return;
  GaussBlurBitmap(*Work, this, OnProgress, Radius);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

void TRasterProc::RemoveRedEyes() {
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  if (!BeginImageEdit(kRGB24, X1, Y1, X2, Y2, "RemoveRedEyes", Work, Mask)) return;
  RemoveRedEyesArea(*Work, X1, Y1, X2, Y2, this, OnProgress);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

// ---- measuring and splitting ---------------------------------------------------------

void TRasterProc::GetHistogram(TPxHistogram& Hist) {
  // Each early return leaves Hist as the caller passed it.
  if (!CheckBitmap(0)) return;
  // Measuring never converts the document: another format is read through
  // a converted copy (when conversion is allowed at all).
  if (FWorkImage->PixelFormat() != px24RGB && !FAutoConvertFormat) return;
  TPxBitmap Copy;
  TPxBitmap* Rgb = Rgb24Of(*FWorkImage, Copy);
  if (!Rgb) return;
  int X1, Y1, X2, Y2, Count;
  const TPoint* Poly;
  TPxMask* Mask;
  // The box is measured on the work image but also fits Rgb, because a conversion changes the
  // format and not the size.
  GetSelectionArea(X1, Y1, X2, Y2, Poly, Count, Mask);
  HistogramRect(*Rgb, X1, Y1, X2, Y2, Hist, Mask);
}

int TRasterProc::CountImageColors() {
  if (!CheckBitmap(0)) return 0;
  int X1, Y1, X2, Y2, Count;
  const TPoint* Poly;
  TPxMask* Mask;
  GetSelectionArea(X1, Y1, X2, Y2, Poly, Count, Mask);
  TPxBitmap& Image = *FWorkImage;
  // The area is half-open and is clipped before rows are read: X1 = -4 and X2 = 50 on an image 30
  // wide become 0 and 30. A box wholly outside gives empty loops and a count of 0.
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, Image.Width());
  Y2 = std::min(Y2, Image.Height());
  // Every format counts its own colours (palette and gray images too).
  THash1 Colours(13);
  const bool Rgb = Image.PixelFormat() == px24RGB;
  for (int Y = Y1; Y < Y2; ++Y) {
    // px24RGB rows are read directly. Other formats, and a row whose scanline is null, go pixel by
    // pixel through GetPixelAsRGB.
    const TRGB* Row = Rgb ? reinterpret_cast<const TRGB*>(Image.GetScanline(Y)) : nullptr;
    for (int X = X1; X < X2; ++X) {
      const TRGB P = Row ? Row[X] : Image.GetPixelAsRGB(X, Y);
      // Packs the colour into 24 bits so that different colours have different keys: (1, 2, 3)
      // becomes 0x010203. The count relies on Insert ignoring a key it already holds.
      Colours.Insert(uint32_t(P.r) << 16 | uint32_t(P.g) << 8 | P.b);
    }
  }
  return Colours.Count();
}

namespace {

// Makes three px24RGB bitmaps of the image's size in one pass. Channels turns a pixel into three
// bytes, and each byte is repeated in red, green and blue of its own output, which therefore looks
// gray: pure red split to RGB gives white, black and black. A plain function pointer is enough
// because the callers' lambdas capture nothing.
void SplitInto(TRasterProc& Proc, TPxBitmap& Image, TPxBitmap* (&Out)[3], void (*Channels)(TRGB, uint8_t (&)[3]),
               const TPxProgressEvent& OnProgress) {
  TPxBitmap Copy;
  TPxBitmap* Rgb = Rgb24Of(Image, Copy);
  if (!Rgb) return;
  const int W = Rgb->Width(), H = Rgb->Height();
  // All outputs are allocated before any row is written. When one fails, those before it have
  // already been reallocated.
  for (TPxBitmap* B : Out)
    if (!B->Allocate(W, H, px24RGB)) throw EOutOfMemory("Out of memory");
  for (int Y = 0; Y < H; ++Y) {
    const TRGB* Row = reinterpret_cast<const TRGB*>(Rgb->GetScanline(Y));
    TRGB* Rows[3] = {reinterpret_cast<TRGB*>(Out[0]->GetScanline(Y)), reinterpret_cast<TRGB*>(Out[1]->GetScanline(Y)),
                     reinterpret_cast<TRGB*>(Out[2]->GetScanline(Y))};
    if (Row && Rows[0] && Rows[1] && Rows[2])
      for (int X = 0; X < W; ++X) {
        uint8_t V[3];
        Channels(Row[X], V);
        for (int C = 0; C < 3; ++C) Rows[C][X] = TRGB{V[C], V[C], V[C]};
      }
    // Y stays below H, so the reported value never reaches 100: with 200 rows the last one gives
    // 99.5, passed as 99.
    if (OnProgress) OnProgress(&Proc, static_cast<int>(Y * 100.0 / H));
  }
}

}  // namespace

void TRasterProc::SplitToHSVImages(TPxBitmap& HueBitmap, TPxBitmap& SatBitmap, TPxBitmap& ValBitmap) {
  // Refusing here, before SplitInto allocates anything, leaves the output bitmaps untouched.
  if (!CheckBitmap(0) || FWorkImage->IsEmpty()) return;
  if (FWorkImage->PixelFormat() != px24RGB && !FAutoConvertFormat) return;
  TPxBitmap* Out[3] = {&HueBitmap, &SatBitmap, &ValBitmap};
  SplitInto(
      *this, *FWorkImage, Out,
      [](TRGB P, uint8_t(&V)[3]) {
        int H, S, Val;
        ConvertRGBToHSV(H, S, Val, P);
        // Stretches hue 0 to 359, and saturation and value 0 to 99, over the byte range and drops
        // the fraction: hue 180 gives 127, saturation 50 gives 128, and the top values give 255.
        V[0] = static_cast<uint8_t>(static_cast<int>(H / 359.0 * 255));
        V[1] = static_cast<uint8_t>(static_cast<int>(S / 99.0 * 255));
        V[2] = static_cast<uint8_t>(static_cast<int>(Val / 99.0 * 255));
      },
      OnProgress);
  DoFinishWork();
}

void TRasterProc::SplitToRGBImages(TPxBitmap& RedBitmap, TPxBitmap& GreenBitmap, TPxBitmap& BlueBitmap) {
  if (!CheckBitmap(0) || FWorkImage->IsEmpty()) return;
  if (FWorkImage->PixelFormat() != px24RGB && !FAutoConvertFormat) return;
  TPxBitmap* Out[3] = {&RedBitmap, &GreenBitmap, &BlueBitmap};
  SplitInto(
      *this, *FWorkImage, Out,
      [](TRGB P, uint8_t(&V)[3]) {
        V[0] = P.r;
        V[1] = P.g;
        V[2] = P.b;
      },
      OnProgress);
  DoFinishWork();
}

// ---- the previews dialog ---------------------------------------------------------------

bool TRasterProc::ShowPreviewsDialog(TPreviewsPageSet Pages, bool Resizable, int Width, int Height, int Left, int Top) {
  bool Result = false;
  // The body is a lambda called at once, so an early return leaves only the lambda: DoFinishWork
  // still runs, after the dialog has been destroyed.
  [&] {
    // Refused only when both sides are below 2 pixels: 1 by 1 is turned away, 1 by 5 is accepted.
    if (!CheckBitmap(0) || (FWorkImage->Width() < 2 && FWorkImage->Height() < 2)) return;
    int X1, Y1, X2, Y2, Count;
    const TPoint* Poly;
    TPxMask* Mask;
    GetSelectionArea(X1, Y1, X2, Y2, Poly, Count, Mask);
    std::unique_ptr<TPxPreviewsDialog> Dialog = CreatePreviewsDialog(*this);
    if (!Dialog) return;
    TPxPreviewsDialogSetup Setup;
    Setup.Pages = Pages;
    Setup.Resizable = Resizable;
    Setup.Width = Width;
    Setup.Height = Height;
    Setup.Left = Left;
    Setup.Top = Top;
    Setup.Background = Background();
    Setup.LockPreview = FPreviewsParams & PreviewsParam(prppDefaultLockPreview);
    Setup.ShowResetButton = FPreviewsParams & PreviewsParam(prppShowResetButton);
    Setup.HardReset = FPreviewsParams & PreviewsParam(prppHardReset);
    // The flag has the opposite sense of KeepSelectedPage, hence the negation.
    Setup.KeepSelectedPage = !(FPreviewsParams & PreviewsParam(prppResetSelectedTab));
    Setup.MsgLanguage = FMsgLanguage;
    Setup.FilterFolder = FFilterFolder;
    // These two pointers refer to data this object owns, so the dialog must not outlive it. Dialog
    // is local to the lambda and goes first.
    Setup.Params = &IPDialogParams();
    Setup.AppliedSteps = &FAppliedSteps;
    Dialog->Setup(Setup);
    // The source view gets the area's box in px24RGB, with its alpha.
    TPxBitmap& Source = Dialog->Source();
    const int CX1 = std::max(X1, 0), CY1 = std::max(Y1, 0);
    // With X1 = -5, X2 = 40 and an image 30 wide, CX1 is 0 and CW is 30. An empty intersection
    // returns before the dialog is shown.
    const int CW = std::min(X2, FWorkImage->Width()) - CX1, CH = std::min(Y2, FWorkImage->Height()) - CY1;
    if (CW <= 0 || CH <= 0 || !Source.Allocate(CW, CH, FWorkImage->PixelFormat())) return;
    FWorkImage->CopyPaletteTo(&Source);
    FWorkImage->CopyRectTo(Source, CX1, CY1, 0, 0, CW, CH);
    if (FWorkImage->HasAlphaChannel()) {
      FWorkImage->GetAlphaChannel()->CopyRectTo(*Source.GetAlphaChannel(), CX1, CY1, 0, 0, CW, CH);
      Source.SetFull(FWorkImage->Full());
    }
    // Converted only after the pixels and palette were copied in the image's own format. The
    // document itself stays unconverted while the user can still cancel.
    Source.SetPixelFormat(px24RGB);
    if (OnPreview) OnPreview(this, *Dialog);
    if (!Dialog->Execute()) return;
    Result = true;
    // The lock state is remembered only once the dialog is accepted. Cancelling leaves
    // FPreviewsParams alone.
    if (Dialog->LockPreview())
      FPreviewsParams = static_cast<TPRPreviewsParams>(FPreviewsParams | PreviewsParam(prppDefaultLockPreview));
    else
      FPreviewsParams = static_cast<TPRPreviewsParams>(FPreviewsParams & ~PreviewsParam(prppDefaultLockPreview));
    // The undo copy comes before CheckBitmap asks for px24RGB, so undo also brings back the former
    // format.
    if (FAutoUndo) SaveUndoCaptioned(Dialog->AppliedCaption(), ieuImage);
    CheckBitmap(kRGB24);
    TPxBitmap& Out = Dialog->Result();
    const bool Whole =
        !Mask || Mask->IsEmpty() || (X1 <= 0 && Y1 <= 0 && X2 > FWorkImage->Width() && Y2 > FWorkImage->Height());
    if (Whole) {
      // The result may have another size: the image takes it.
      FWorkImage->Assign(Out);
    } else {
      // Out covers just the selection's box while the work image is whole, which is what the two
      // flags tell CopyBitmap.
      Mask->CopyBitmap(*FWorkImage, Out, /*DestIsRect=*/false, /*SourceIsRect=*/true, /*CopyAlpha=*/false);
    }
    ImageChanged();
  }();
  DoFinishWork();
  return Result;
}

}  // namespace vindral
