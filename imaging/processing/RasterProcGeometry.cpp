// TRasterProc's whole-pixel and geometry operations: negative, flip,
// rotation, crop, crop to the selection and clear.

#include <algorithm>
#include <cstdio>

#include "imaging/model/PxHelpers.h"
#include "imaging/processing/PxFlip.h"
#include "imaging/processing/PxHistogram.h"
#include "imaging/processing/PxRotate.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

void TRasterProc::Negative() {
  // A palette image inverts its palette, which a selection's copy-back (by
  // index) would drop: with a selection it is made px24RGB first.
  TPxPixelFormatSet Allowed = 0;
  // Each pointer is tested before it is used. The set assigned here lacks the px8p bit, so the
  // palette format is the one it excludes. In other cases Allowed stays 0 and sets no limit.
  if (FWorkImage && FWorkImage->PixelFormat() == px8p && FAttachedRaster && FAttachedRaster->IsLayeredView() &&
      FAttachedRaster->HasSelection() && FAttachedRaster->SelectionMask() &&
      !FAttachedRaster->SelectionMask()->IsEmpty())
    Allowed = static_cast<TPxPixelFormatSet>(0x7FF & ~(1u << px8p));
  int X1, Y1, X2, Y2;
  TPxBitmap* Work;
  TPxMask* Mask;
  if (!BeginImageEdit(Allowed, X1, Y1, X2, Y2, "Negative", Work, Mask)) return;
  NegativeRect(*Work, X1, Y1, this, OnProgress, X2, Y2);
  EndImageEdit(Work, Mask);
  DoFinishWork();
}

// Works on the whole image whatever is selected, so it saves its own undo copy and calls
// ImageChanged itself instead of using BeginImageEdit and EndImageEdit.
void TRasterProc::Flip(TFlipDir Direction) {
  if (!CheckBitmap(0)) return;
  if (FAutoUndo) SaveUndoCaptioned("Flip", ieuImage);
  FlipPxBitmap(*FWorkImage, Direction);
  ImageChanged();
  DoFinishWork();
}

// Turns the pixels and a copy of the alpha channel separately, then puts the alpha back. An angle
// of 0 or an empty image returns before an undo entry is made.
void TRasterProc::Rotate(double Angle, bool Antialias, uint8_t AntialiasMode, TColor ABackground) {
  if (Angle == 0 || !FWorkImage || FWorkImage->IsEmpty()) return;
  if (!CheckBitmap(0)) return;
  if (FAutoUndo) {
    char Caption[64];
    std::snprintf(Caption, sizeof Caption, "Rotate %.2f", Angle);
    SaveUndoCaptioned(Caption, ieuImage);
  }
  // An ABackground of -1 asks for the current Background().
  if (ABackground == -1) ABackground = Background();
  TPxBitmap& Image = *FWorkImage;
  std::unique_ptr<TPxBitmap> Alpha;
  if (Image.HasAlphaChannel()) {
    Alpha = std::make_unique<TPxBitmap>();
    Alpha->Assign(*Image.GetAlphaChannel());
  }
  const TPxPixelFormat Format = Image.PixelFormat();
  if (Antialias && (Format == px24RGB || Format == px1g)) {
    // Resampling is kept for px24RGB at angles that need interpolation: 30 degrees with a nonzero
    // mode is resampled, while 90 degrees, mode 0 or a px1g image takes the other branch. Alpha is
    // turned with a fill of 0, so uncovered corners become transparent.
    if (AntialiasMode != 0 && !IsMultipleOf90(Angle) && Format == px24RGB) {
      if (Alpha) RotateResampled8(*Alpha, 0, AntialiasMode, Angle);
      RotateResampled24(Image, ABackground, AntialiasMode, this, OnProgress, Angle);
    } else {
      if (Alpha) {
        if (Format == px1g)
          RotateNearest8(*Alpha, 0, Angle);
        else
          ShearRotate8(*Alpha, Antialias, 0, this, OnProgress, Angle);
      }
      ShearRotate24(Image, Antialias, this, OnProgress, PxColorToTRGB(ABackground), Angle);
    }
  } else {
    // The null arguments keep the alpha pass silent, so progress is reported once, for the pixels.
    if (Alpha) RotateNearest(*Alpha, 0, nullptr, nullptr, Angle);
    RotateNearest(Image, ABackground, this, OnProgress, Angle);
  }
  if (Alpha) {
    // SyncFull must precede the reading of Full(), because the rotation may have added transparent
    // corners to a channel that was opaque before.
    TPxBitmap* Own = Image.GetAlphaChannel();
    Own->Assign(*Alpha);
    Own->SyncFull();
    Image.SetFull(Own->Full());
  }
  ImageChanged();
  DoFinishWork();
}

// X2 and Y2 are inclusive: columns 2 to 5 give a width of 4. The rectangle may reach past the
// image, which adds a border. The exact image area or an inverted rectangle returns without an
// undo entry.
void TRasterProc::Crop(int X1, int Y1, int X2, int Y2) {
  if (!CheckBitmap(0)) return;
  TPxBitmap& Image = *FWorkImage;
  if (X1 == 0 && Y1 == 0 && X2 + 1 == Image.Width() && Y2 + 1 == Image.Height()) return;
  if (X2 < X1 || Y2 < Y1) return;
  if (FAutoUndo)
    SaveUndoCaptioned("Crop " + std::to_string(X1) + ", " + std::to_string(Y1) + ", " + std::to_string(X2) + ", " +
                          std::to_string(Y2),
                      ieuImage);
  const int W = X2 - X1 + 1, H = Y2 - Y1 + 1;
  // The result is built apart and assigned at the end, so a failed allocation throws with the
  // image still unchanged.
  TPxBitmap Cut(W, H, Image.PixelFormat());
  if (Cut.IsEmpty()) throw EOutOfMemory("Out of memory");
  Image.CopyPaletteTo(&Cut);
  // The part of the rectangle outside the image shows the background.
  Cut.Fill(static_cast<double>(Background()));
  // Sx is the first source column inside the image and Sx - X1 its place in Cut. With X1 = -3, X2
  // = 6 and an image 5 wide, Cut has 10 columns: 5 are copied to columns 3 to 7, and the others
  // keep the background.
  const int Sx = std::max(X1, 0), Sy = std::max(Y1, 0);
  Image.CopyRectTo(Cut, Sx, Sy, Sx - X1, Sy - Y1, std::min(X2 + 1, Image.Width()) - Sx,
                   std::min(Y2 + 1, Image.Height()) - Sy);
  std::unique_ptr<TPxBitmap> CutAlpha;
  if (Image.HasAlphaChannel()) {
    CutAlpha = std::make_unique<TPxBitmap>(W, H, px8g);
    // Opaque at first, so that the background colour shows in the part outside the image.
    CutAlpha->Fill(255);
    Image.GetAlphaChannel()->CopyRectTo(*CutAlpha, Sx, Sy, Sx - X1, Sy - Y1, std::min(X2 + 1, Image.Width()) - Sx,
                                        std::min(Y2 + 1, Image.Height()) - Sy);
  }
  Image.AssignImage(Cut);
  if (CutAlpha) {
    TPxBitmap* Alpha = Image.GetAlphaChannel();
    Alpha->Assign(*CutAlpha);
    Alpha->SyncFull();
    Image.SetFull(Alpha->Full());
  }
  ImageChanged();
  DoFinishWork();
}

// Right and Bottom are taken as inclusive, not as one past the end as is usual for a Windows
// rectangle.
void TRasterProc::CropToRect(const TRect& Rect) {
  Crop(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

void TRasterProc::CropTransparentBorder() {
  if (!CheckBitmap(0)) return;
  TRect Box;
  // The edges are used as inclusive ones, so a box with Left equal to Right is one column wide and
  // still valid.
  FindOpaqueBox(*FWorkImage, Box);
  // A fully transparent image has no box to keep: it stays as it is.
  if (Box.Right < Box.Left || Box.Bottom < Box.Top) return;
  const bool Saved = FAutoUndo;
  FAutoUndo = false;
  CropToRect(Box);
  FAutoUndo = Saved;
}

// With AlphaOnly the mask becomes the alpha channel and the image keeps its size. Otherwise the
// image is cut down to the selection's box.
void TRasterProc::CropSel(bool AlphaOnly) {
  if (!CheckBitmap(0)) return;
  if (FAutoUndo) SaveUndoCaptioned("CropSel", ieuImage);
  int X1, Y1, X2, Y2, PolyCount;
  const TPoint* Poly;
  TPxMask* Mask;
  TPxBitmap& Image = *FWorkImage;
  if (GetSelectionArea(X1, Y1, X2, Y2, Poly, PolyCount, Mask) && Mask && !Mask->IsEmpty()) {
    if (AlphaOnly) {
      TPxBitmap* Alpha = Image.GetAlphaChannel();
      Alpha->CopyFromTPxMask(Mask);
      // A 1-bit mask copies as px1g; an alpha channel is always px8g.
      if (Alpha->PixelFormat() != px8g) Alpha->SetPixelFormat(px8g);
      // The mask may have kept its size when the image alone was resized:
      // the alpha channel keeps the image's size, unselected outside the mask.
      if (Alpha->Width() != Image.Width() || Alpha->Height() != Image.Height()) {
        TPxBitmap Fitted(Image.Width(), Image.Height(), px8g);
        if (Fitted.IsEmpty()) throw EOutOfMemory("Out of memory");
        Fitted.Fill(0);
        Alpha->CopyRectTo(Fitted, 0, 0, 0, 0, std::min(Alpha->Width(), Image.Width()),
                          std::min(Alpha->Height(), Image.Height()));
        Alpha->Assign(Fitted);
      }
      Alpha->SyncFull();
      Image.SetFull(Alpha->Full());
    } else {
      // X2 and Y2 are one past the end here, unlike in Crop: 10 and 14 give 4 columns, where Crop
      // would give 5.
      TPxBitmap Cut(X2 - X1, Y2 - Y1, Image.PixelFormat());
      if (Cut.IsEmpty()) throw EOutOfMemory("Out of memory");
      Image.CopyPaletteTo(&Cut);
      Cut.Fill(static_cast<double>(Background()));
      // Transparent outside the selection; CopyBitmap brings the selected alpha.
      Cut.GetAlphaChannel()->Fill(0);
      Mask->CopyBitmap(Cut, Image, /*DestIsRect=*/true, /*SourceIsRect=*/false, /*CopyAlpha=*/true);
      Image.Assign(Cut);
      TPxBitmap* Alpha = Image.GetAlphaChannel();
      Alpha->SyncFull();
      // When the cut ends up wholly opaque, the channel carries no information and is dropped.
      if (Alpha->Full())
        Image.RemoveAlphaChannel(false, 0);
      else
        Image.SetFull(false);
    }
  }
  ImageChanged();
  DoFinishWork();
}

void TRasterProc::Clear() {
  if (!CheckBitmap(0)) return;
  if (FAutoUndo) SaveUndoCaptioned("Clear", ieuImage);
  FWorkImage->Fill(static_cast<double>(Background()));
  ImageChanged();
  DoFinishWork();
}

}  // namespace vindral
