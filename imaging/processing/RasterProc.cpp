/*
 * Ties image operations to the bitmap they work on, which may be the processor's own, one handed
 * in by a caller, or one belonging to an attached view. An operation checks the format first,
 * converting the image if allowed, and then works either on the image itself or on a copy of the
 * selected box. Edits on a box are blended back through the selection mask, and the view is told
 * of the change. FWorkImage is the pointer shared by these steps; attaching, detaching and view
 * events repoint it. A begin call that succeeds must be matched by its end call with the same
 * bitmap and mask.
 */
#include "imaging/processing/RasterProc.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "imaging/model/PxHelpers.h"
#include "imaging/processing/PxProcessingUnit.h"
#include "imaging/processing/PxResample.h"

namespace vindral {

// Rows are indexed by pixel format, so their order must follow the enum. Within a row the first
// allowed entry wins, which makes the order a preference; Count says how many entries are valid.
const TPxAutoConvertRow AutoConvertTable[kPixelFormatCount] = {
    /* pxNull   */ {{}, 0},
    /* px1g     */ {{px8g, px16g, px32f, px24RGB}, 4},
    /* px8p     */ {{px24RGB, pxCMYK, pxRGB48, pxCIELab}, 4},
    /* px8g     */ {{px16g, px32f, px24RGB, pxCMYK, pxRGB48}, 5},
    /* px16g    */ {{px32f, px8g, pxRGB48, px24RGB, pxCMYK}, 5},
    /* px24RGB  */ {{pxCMYK, pxCIELab, pxRGB48, px8p, px16g, px8g}, 6},
    /* px32f    */ {{px16g, px8g, px24RGB, pxRGB48, pxCIELab}, 5},
    /* pxCMYK   */ {{px24RGB, pxRGB48, pxCIELab, px8g}, 4},
    /* pxRGB48  */ {{px24RGB, pxCMYK, pxCIELab, px16g}, 4},
    /* pxCIELab */ {{px24RGB, pxCMYK, pxRGB48, px8g}, 4},
    /* px32RGB  */ {{px24RGB, pxCMYK, pxRGB48, px8g}, 4},
};

// ---- small helpers ------------------------------------------------------------------

int FloorToInt(double X) {
  // Truncation goes toward zero, so a negative fraction needs one more step down: -2.5 truncates
  // to -2, the difference is -0.5, and the result is -3. A whole -2.0 stays -2. The value must fit
  // in an int.
  const double T = std::trunc(X);
  return static_cast<int>(X - T < 0 ? T - 1 : T);
}

uint32_t ColorToARGB(TColor Color, uint8_t Alpha) {
  // Blue lands in the lowest byte and alpha in the highest.
  const TRGB Rgb = PxColorToTRGB(Color);
  return static_cast<uint32_t>(Rgb.b) | static_cast<uint32_t>(Rgb.g) << 8 | static_cast<uint32_t>(Rgb.r) << 16 |
         static_cast<uint32_t>(Alpha) << 24;
}

// Only pixels with alpha exactly 0 take the colour; partly transparent ones keep theirs, and the
// alpha plane is not written.
void FillTransparentWithColor(TPxBitmap& Bitmap, TRGB Color) {
  if (Bitmap.PixelFormat() != px24RGB) return;
  TPxBitmap* Alpha = Bitmap.GetAlphaChannel();
  if (!Alpha) return;
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    TRGB* Row = reinterpret_cast<TRGB*>(Bitmap.GetScanline(Y));
    const uint8_t* A = Alpha->GetScanline(Y);
    if (Row && A)
      for (int X = 0; X < Bitmap.Width(); ++X)
        if (A[X] == 0) Row[X] = Color;
  }
}

// ---- creation and attachment ------------------------------------------------------

TRasterProc::TRasterProc(TObject* AOwner) : FAutoUndo(AOwner != nullptr) {
  // Undo is automatic only for a processor with an owner. Starting with an empty own image gives
  // FWorkImage a target before anything is attached.
  UseOwnImage();
}

// The bitmap is borrowed, not owned, so it must outlive its use by the returned processor.
std::unique_ptr<TRasterProc> TRasterProc::CreateFromBitmap(TPxBitmap* Bitmap) {
  auto Proc = std::make_unique<TRasterProc>(nullptr);
  Proc->FAutoUndo = false;
  Proc->SetAttachedBitmap(Bitmap);
  return Proc;
}

TRasterProc::~TRasterProc() {
  // The view holds a callback that captures this object, so it must be unregistered before the
  // object goes.
  DetachView();
  ClearAllUndo();
  ClearAllRedo();
}

// Replacing the own image destroys the previous one, so FWorkImage is repointed at once.
void TRasterProc::UseOwnImage() {
  FOwnImage = std::make_unique<TPxBitmap>();
  FWorkImage = FOwnImage.get();
}

// FWorkImage is left as it was and may still point at the view's bitmap; callers give it a new
// target afterwards. A registration of -1 means none.
void TRasterProc::DetachView() {
  if (FAttachedRaster && FViewRegistration >= 0) FAttachedRaster->RemoveBitmapChangeEvent(FViewRegistration);
  FViewRegistration = -1;
  FAttachedRaster = nullptr;
}

void TRasterProc::SetAttachedBitmap(TPxBitmap* Bitmap) {
  // Null is ignored while a view is attached. Without a view it clears FWorkImage, and CheckBitmap
  // then refuses work.
  if (!Bitmap && FAttachedRaster) return;
  DetachView();
  FFollowedBitmap = nullptr;
  FOwnImage.reset();
  FWorkImage = Bitmap;
}

// The view's own TPxBitmap is preferred, then its VCL bitmap wrapped in an own image, and last an
// empty own image. FFollowedBitmap is set only in the second case, and other methods use it to
// recognise that case.
void TRasterProc::SetAttachedRaster(TPxView* Value) {
  DetachView();
  FFollowedBitmap = nullptr;
  if (!Value) {
    UseOwnImage();
    return;
  }
  FOwnImage.reset();
  FWorkImage = nullptr;
  if (TPxBitmap* Bitmap = Value->IEBitmap()) {
    FWorkImage = Bitmap;
  } else if (TBitmap* Vcl = Value->VclBitmap()) {
    FFollowedBitmap = Vcl;
    FOwnImage = std::make_unique<TPxBitmap>();
    FOwnImage->EncapsulateTBitmap(Vcl, true);
    FWorkImage = FOwnImage.get();
  } else {
    UseOwnImage();
  }
  FAttachedRaster = Value;
  FViewRegistration = Value->RegisterBitmapChangeEvent([this](bool Destroying) { ViewBitmapChanged(Destroying); });
}

void TRasterProc::ViewBitmapChanged(bool Destroying) {
  if (Destroying) {
    // The view's image goes with the view: operations then work on an own
    // empty image instead of a dangling one.
    FViewRegistration = -1;
    FAttachedRaster = nullptr;
    FFollowedBitmap = nullptr;
    UseOwnImage();
    return;
  }
  if (!FAttachedRaster) return;
  if (TPxBitmap* Bitmap = FAttachedRaster->IEBitmap()) {
    // FWorkImage moves to the view's bitmap before the own image it may have pointed to is
    // destroyed.
    FWorkImage = Bitmap;
    FFollowedBitmap = nullptr;
    FOwnImage.reset();
  } else if (FFollowedBitmap) {
    // The view may now hold a different VCL bitmap, so the pointer is fetched again and the
    // wrapper is tied to the new one.
    FFollowedBitmap = FAttachedRaster->VclBitmap();
    if (FOwnImage && FFollowedBitmap) FOwnImage->EncapsulateTBitmap(FFollowedBitmap, true);
  }
}

TColor TRasterProc::Background() const {
  // An attached view's colour takes precedence; FBackground keeps its value meanwhile and applies
  // again after detaching.
  return FAttachedRaster ? FAttachedRaster->Background() : FBackground;
}

void TRasterProc::SetBackground(TColor Value) {
  if (FAttachedRaster)
    FAttachedRaster->SetBackground(Value);
  else
    FBackground = Value;
}

int TRasterProc::ViewDpiX() const {
  // No view, or a view reporting zero or less, yields 300, so callers can divide by the result.
  int Dpi = FAttachedRaster ? FAttachedRaster->ViewDpiX() : 0;
  return Dpi > 0 ? Dpi : 300;
}

int TRasterProc::ViewDpiY() const {
  int Dpi = FAttachedRaster ? FAttachedRaster->ViewDpiY() : 0;
  return Dpi > 0 ? Dpi : 300;
}

// ---- the frame ----------------------------------------------------------------------

void TRasterProc::SyncFollowed() {
  // Runs at the start of checks and selection queries so that the wrapper matches the followed
  // bitmap; for other kinds of image it does nothing.
  if (FFollowedBitmap && FWorkImage) FWorkImage->EncapsulateTBitmap(FFollowedBitmap, false);
}

bool TRasterProc::CheckBitmap(TPxPixelFormatSet AllowedFormats) {
  if (!FWorkImage) return false;
  SyncFollowed();
  return CheckPixelFormat(AllowedFormats);
}

// This check can change the image: with auto-conversion on, a format outside the set is converted
// in place. An empty set (0) accepts what is there without converting.
bool TRasterProc::CheckPixelFormat(TPxPixelFormatSet AllowedFormats) {
  if (AllowedFormats == 0) return true;
  if (!FWorkImage) return false;
  TPxPixelFormat Current = FWorkImage->PixelFormat();
  if (InFormats(AllowedFormats, Current)) return true;
  if (!FAutoConvertFormat) return false;
  TPxPixelFormat Target = AutoConvertTarget(Current, AllowedFormats);
  if (Target != pxNull) FWorkImage->SetPixelFormat(Target);
  return true;
}

TPxPixelFormat AutoConvertTarget(TPxPixelFormat Current, TPxPixelFormatSet Allowed) {
  TPxPixelFormat Target = pxNull;
  // For px8p with px16g and pxCMYK allowed, the row skips px24RGB and picks pxCMYK. A format
  // outside the table uses the empty pxNull row and goes straight to the fallback.
  const TPxAutoConvertRow& Row = AutoConvertTable[Current < kPixelFormatCount ? Current : pxNull];
  for (int I = 0; I < Row.Count && Target == pxNull; ++I)
    if (InFormats(Allowed, Row.Tries[I])) Target = Row.Tries[I];
  // When no preferred format is allowed, the highest allowed enum value is taken: px1g with only
  // px8p and pxCIELab allowed becomes pxCIELab.
  for (int F = px32RGB; F >= px1g && Target == pxNull; --F)
    if (InFormats(Allowed, static_cast<TPxPixelFormat>(F))) Target = static_cast<TPxPixelFormat>(F);
  return Target;
}

// Starts from the whole image and narrows the area only for a layered view with a non-empty
// selection mask. Mask can be set even when the result is false, so callers here test the mask
// itself instead of the return value.
bool TRasterProc::GetSelectionArea(int& X1, int& Y1, int& X2, int& Y2, const TPoint*& PolySel, int& PolySelCount,
                                   TPxMask*& Mask) {
  SyncFollowed();
  PolySel = nullptr;
  PolySelCount = 0;
  Mask = nullptr;
  X1 = Y1 = 0;
  X2 = FWorkImage ? FWorkImage->Width() : 0;
  Y2 = FWorkImage ? FWorkImage->Height() : 0;
  if (!FAttachedRaster || !FAttachedRaster->IsLayeredView()) return false;
  Mask = FAttachedRaster->SelectionMask();
  if (!FAttachedRaster->HasSelection()) return false;
  if (Mask && !Mask->IsEmpty()) {
    X1 = Mask->X1;
    Y1 = Mask->Y1;
    // The mask's bounds are inclusive and the area's end is exclusive: columns 10..19 give X1 = 10
    // and X2 = 20.
    X2 = Mask->X2 + 1;
    Y2 = Mask->Y2 + 1;
    const std::vector<TPoint>& Polygon = FAttachedRaster->SelectionPolygon();
    PolySel = Polygon.empty() ? nullptr : Polygon.data();
    PolySelCount = static_cast<int>(Polygon.size());
  }
  return true;
}

namespace {

// The box of a selection cut to the image: a mask may be larger than the
// image it belongs to after a resize of the image alone.
bool ClipBox(TPxBitmap& Image, int& X1, int& Y1, int& X2, int& Y2) {
  // In an image 100 wide, a box from 80 to 120 is cut to 80..100. One starting at 120 ends with X2
  // below X1, and the result is false.
  if (X1 < 0) X1 = 0;
  if (Y1 < 0) Y1 = 0;
  if (X2 > Image.Width()) X2 = Image.Width();
  if (Y2 > Image.Height()) Y2 = Image.Height();
  return X2 > X1 && Y2 > Y1;
}

}  // namespace

bool TRasterProc::BeginImageEdit(TPxPixelFormatSet AllowedFormats, int& X1, int& Y1, int& X2, int& Y2,
                                 const std::string& Caption, TPxBitmap*& WorkBitmap, TPxMask*& Mask) {
  // The snapshot comes before the format check, so it keeps the unconverted image.
  if (FAutoUndo) SaveUndoCaptioned(Caption, ieuImage);
  if (!CheckBitmap(AllowedFormats)) return false;
  const TPoint* Poly;
  int PolyCount;
  GetSelectionArea(X1, Y1, X2, Y2, Poly, PolyCount, Mask);
  // Without a selection the operation edits the work image directly, and the null Mask tells
  // EndImageEdit that nothing needs blending.
  if (!Mask || Mask->IsEmpty()) {
    WorkBitmap = FWorkImage;
    Mask = nullptr;
    return true;
  }
  if (!ClipBox(*FWorkImage, X1, Y1, X2, Y2)) {
    WorkBitmap = FWorkImage;
    Mask = nullptr;
    // The selection lies wholly outside the image, so an empty range is handed out and loops over
    // it do nothing, while the call still succeeds.
    X1 = Y1 = X2 = Y2 = 0;
    return true;
  }
  const int W = X2 - X1, H = Y2 - Y1;
  // The box stays in a unique_ptr until every copy is done, so an exception frees it; after
  // release it belongs to the caller until EndImageEdit.
  auto Box = std::make_unique<TPxBitmap>(W, H, FWorkImage->PixelFormat());
  if (Box->IsEmpty()) throw EOutOfMemory("Out of memory");
  FWorkImage->CopyPaletteTo(Box.get());
  FWorkImage->CopyRectTo(*Box, X1, Y1, 0, 0, W, H);
  if (FWorkImage->HasAlphaChannel()) {
    FWorkImage->GetAlphaChannel()->CopyRectTo(*Box->GetAlphaChannel(), X1, Y1, 0, 0, W, H);
  }
  // From here on the coordinates are relative to the box, not to the image.
  X1 = Y1 = 0;
  X2 = W;
  Y2 = H;
  WorkBitmap = Box.release();
  return true;
}

// Takes ownership of a box made by BeginImageEdit and frees it; the work image itself is
// recognised by its pointer and left alone. The change is announced in either case.
void TRasterProc::EndImageEdit(TPxBitmap* WorkBitmap, TPxMask* Mask) {
  if (WorkBitmap && WorkBitmap != FWorkImage && FWorkImage) {
    std::unique_ptr<TPxBitmap> Box(WorkBitmap);
    if (Mask) {
      Mask->CopyBitmap(*FWorkImage, *Box, /*DestIsRect=*/false, /*SourceIsRect=*/true, /*CopyAlpha=*/false);
      if (Box->HasAlphaChannel()) {
        // The alpha planes are px8g images: the same copy blends them by the
        // mask. An alpha the operation left alone comes back unchanged.
        TPxBitmap* Alpha = FWorkImage->GetAlphaChannel();
        Mask->CopyBitmap(*Alpha, *Box->GetAlphaChannel(), /*DestIsRect=*/false, /*SourceIsRect=*/true,
                         /*CopyAlpha=*/false);
        Alpha->SyncFull();
        // The image carries its own Full value, so the alpha plane's is passed on after the blend.
        FWorkImage->SetFull(Alpha->Full());
      }
    }
  }
  ImageChanged();
}

// The read-only counterpart of BeginImageEdit: it takes no undo snapshot and copies no alpha,
// since the box is thrown away. The format check may still convert the work image.
bool TRasterProc::BeginImageRead(TPxPixelFormatSet AllowedFormats, int& X1, int& Y1, int& X2, int& Y2,
                                 TPxBitmap*& WorkBitmap, TPxMask*& Mask) {
  if (!CheckBitmap(AllowedFormats)) return false;
  const TPoint* Poly;
  int PolyCount;
  GetSelectionArea(X1, Y1, X2, Y2, Poly, PolyCount, Mask);
  if (!Mask || Mask->IsEmpty() || !ClipBox(*FWorkImage, X1, Y1, X2, Y2)) {
    // A non-empty mask gets here only when clipping left nothing, so the range becomes empty; with
    // no mask the whole image stays selected.
    if (Mask && !Mask->IsEmpty()) X1 = Y1 = X2 = Y2 = 0;
    WorkBitmap = FWorkImage;
    Mask = nullptr;
    return true;
  }
  const int W = X2 - X1, H = Y2 - Y1;
  auto Box = std::make_unique<TPxBitmap>(W, H, FWorkImage->PixelFormat());
  if (Box->IsEmpty()) throw EOutOfMemory("Out of memory");
  FWorkImage->CopyPaletteTo(Box.get());
  FWorkImage->CopyRectTo(*Box, X1, Y1, 0, 0, W, H);
  X1 = Y1 = 0;
  X2 = W;
  Y2 = H;
  WorkBitmap = Box.release();
  return true;
}

void TRasterProc::EndImageRead(TPxBitmap* WorkBitmap, TPxMask* Mask) {
  (void)Mask;
  // Only a separate box is deleted. Nothing is written back, so no change is announced.
  if (WorkBitmap && WorkBitmap != FWorkImage) delete WorkBitmap;
}

void TRasterProc::ImageChanged() {
  // An image wrapped around a VCL bitmap drops its alpha channel before the view is refreshed, so
  // the view is told of the final state.
  if (FFollowedBitmap && FWorkImage) FWorkImage->RemoveAlphaChannel(false, 0xFFFFFF);
  if (FAttachedRaster) {
    FAttachedRaster->Update();
    FAttachedRaster->ImageChange();
  }
}

void TRasterProc::DoFinishWork() {
  if (OnProgress) OnProgress(this, 100);
  if (OnFinishWork) OnFinishWork(this);
}

// Lets kernels report through OnProgress with this object as the sender.
TProgressRec TRasterProc::Progress() {
  TProgressRec Rec;
  Rec.Callback = OnProgress;
  Rec.Sender = this;
  return Rec;
}

// ---- size -----------------------------------------------------------------------------

void ResampleBitmap(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, TObject* Sender,
                    const TPxProgressEvent& OnProgress) {
  // Dest's size on entry is the target size, so the caller must allocate it first. Equal sizes
  // need only a copy.
  if (Source.Width() == Dest.Width() && Source.Height() == Dest.Height()) {
    Dest.Assign(Source);
    return;
  }
  if (Filter == rfNone) {
    ResampleNearest(Source, Dest, Sender, OnProgress);
  } else if (Source.PixelFormat() == px1g) {
    // Smoothing black and white pixels yields intermediate tones that px1g cannot hold, so Dest
    // becomes px24RGB except for the two projecting filters. Callers must expect the format to
    // change.
    Dest.SetPixelFormat(Filter == rfProjectBW || Filter == rfProjectWB ? px1g : px24RGB);
    ResampleBilevel(Source, Dest, Filter);
  } else {
    ResampleImage(Source, Dest, Filter, Sender, OnProgress);
  }
  if (Source.HasAlphaChannel()) {
    // Alpha is scaled as a plane of its own, with nearest sampling for rfNone to match the pixels.
    // It gets no progress callback, so the reports do not start over.
    TPxBitmap* SourceAlpha = Source.GetAlphaChannel();
    TPxBitmap* DestAlpha = Dest.GetAlphaChannel();
    if (SourceAlpha && DestAlpha) {
      if (Filter == rfNone)
        ResampleNearest(*SourceAlpha, *DestAlpha, nullptr, nullptr);
      else
        ResampleGray8(*SourceAlpha, *DestAlpha, Filter);
    }
    Dest.SetFull(Source.Full());
  }
}

// For each side, 0 keeps the current size, -1 follows the other side in proportion, and another
// negative value counts by its magnitude; two negative sides are refused. Dest must not be the
// work image, because it is allocated before the source is read. On an early return it is left
// untouched.
void TRasterProc::ResampleTo(TPxBitmap& Dest, int NewWidth, int NewHeight, TResampleFilter Filter) {
  if (!CheckBitmap(0)) return;
  const int W = FWorkImage->Width(), H = FWorkImage->Height();
  if (W == 0 || H == 0 || (NewWidth < 0 && NewHeight < 0)) return;
  // The side given is taken first, so -1 for the other follows the target
  // size (not the literal 0 of "keep this side").
  auto Given = [](int Value, int Current) { return Value == 0 ? Current : std::abs(Value); };
  int Tw, Th;
  if (NewWidth == -1) {
    Th = std::max(Given(NewHeight, H), 1);
    // For a 200 x 100 image and a height of 50, the width is 50 * 200 / 100 = 100. The product is
    // taken in 64 bits, and a quotient cut to 0 is raised to 1.
    Tw = std::max(static_cast<int>(static_cast<int64_t>(Th) * W / H), 1);
  } else {
    Tw = std::max(Given(NewWidth, W), 1);
    Th = NewHeight == -1 ? static_cast<int>(static_cast<int64_t>(Tw) * H / W) : Given(NewHeight, H);
    Th = std::max(Th, 1);
  }
  if (!Dest.Allocate(Tw, Th, FWorkImage->PixelFormat())) throw EOutOfMemory("Out of memory");
  FWorkImage->CopyPaletteTo(&Dest);
  ResampleBitmap(*FWorkImage, Dest, Filter, this, OnProgress);
  DoFinishWork();
}

void TRasterProc::Resample(int NewWidth, int NewHeight, TResampleFilter Filter) {
  if (!CheckBitmap(0)) return;
  if (FWorkImage->Width() == 0 || FWorkImage->Height() == 0) return;
  if (NewWidth == FWorkImage->Width() && NewHeight == FWorkImage->Height()) return;
  if (FAutoUndo) SaveUndoCaptioned("Resample " + std::to_string(NewWidth) + ", " + std::to_string(NewHeight), ieuImage);
  // The result is built in a separate bitmap, so the work image stays intact if allocation throws.
  // An empty Temp means that ResampleTo declined the sizes.
  TPxBitmap Temp;
  ResampleTo(Temp, NewWidth, NewHeight, Filter);
  if (Temp.IsEmpty()) return;
  FWorkImage->Assign(Temp);
  ImageChanged();
  DoFinishWork();
}

void TRasterProc::ImageResize(int NewWidth, int NewHeight, TPxHorzAlign HorzAlign, TPxVertAlign VertAlign,
                              int FillAlpha) {
  if (!CheckBitmap(0)) return;
  if (NewWidth == 0 || NewHeight == 0) return;
  if (NewWidth == FWorkImage->Width() && NewHeight == FWorkImage->Height()) return;
  if (FAutoUndo)
    SaveUndoCaptioned("ImageResize " + std::to_string(NewWidth) + "," + std::to_string(NewHeight), ieuImage);
  // Applies only when both sides are below 2, so a 1 x 5 image is not cleared.
  if (FWorkImage->Width() < 2 && FWorkImage->Height() < 2) {
    // The snapshot above already holds the image; Clear needs no second one.
    const bool Saved = FAutoUndo;
    FAutoUndo = false;
    Clear();
    FAutoUndo = Saved;
  }
  // Called for its effect, not its result: the alpha plane should exist before Resize applies
  // FillAlpha.
  if (FillAlpha < 255) FWorkImage->GetAlphaChannel();
  FWorkImage->Resize(NewWidth, NewHeight, static_cast<double>(Background()), FillAlpha, HorzAlign, VertAlign);
  ImageChanged();
  DoFinishWork();
}

}  // namespace vindral
