#pragma once
// TPxMask: the selection of an image. Per pixel selected or not (1 bit, most
// significant bit first) or a strength 0..255 (8 bits), rows bottom-up in one
// zeroed block, with the inclusive bounding box X1, Y1, X2, Y2 of the
// selected pixels (empty: X1 = Y1 = 2147483647, X2 = Y2 = 0) and Full for
// everything selected.

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/model/PxTypes.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Types.h"

namespace vindral {

class TPxBitmap;

// The x of a point that separates two polygons in FillPolygons.
constexpr int32_t kPolygonSeparator = 1048575;

class TPxMask : public TObject {
 public:
  static constexpr int32_t kEmptyBox = 2147483647;

  TPxMask() = default;
  ~TPxMask() override = default;
  TPxMask(const TPxMask&) = delete;
  TPxMask& operator=(const TPxMask&) = delete;
  std::string ClassName() const override { return "TPxMask"; }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int BitsPerPixel() const { return FBitsPerPixel; }
  int RowLen() const { return FRowLen; }
  uint8_t* Bits() { return FBits.empty() ? nullptr : FBits.data(); }
  bool Full() const { return FUll; }
  void SetFull(bool Value) { FUll = Value; }

  // The bounding box, inclusive.
  int32_t X1 = kEmptyBox, Y1 = kEmptyBox, X2 = 0, Y2 = 0;

  void AllocateBits(int Width, int Height, int BitsPerPixel);
  void FreeBits();
  void Assign(const TPxMask* Source);
  void SetSize(int NewWidth, int NewHeight);
  std::unique_ptr<TPxMask> Resample(int NewWidth, int NewHeight) const;

  // 0 outside the mask; 1-bit: non-zero when set; 8-bit: the strength.
  int GetPixel(int X, int Y) const;
  bool IsPointInside(int X, int Y) const { return GetPixel(X, Y) != 0; }
  void SetPixel(int X, int Y, int Value);
  // Fills AX1..AX2 of row Y (clamped); returns the pixels written.
  int FillSpan(int Value, int AX1, int AX2, int Y);
  // Row Row (bottom-up storage); nullptr outside the mask.
  uint8_t* GetScanline(int Row);
  const uint8_t* GetScanline(int Row) const;
  void Fill(uint8_t Value);
  void Clear();
  bool IsEmpty() const { return X1 == kEmptyBox; }
  void SyncRect();
  void SyncFull();
  void Invert(int Value);
  void Translate(int& DX, int& DY, bool ClipBox);
  void FillPolygons(int Value, const TPoint* Points, int Count);
  void FillPolygon(int Value, const TPoint* Points, int Count);
  void IntersectWithBitmap(TPxBitmap& Bitmap, int X, int Y, bool SyncRect);
  void CopyBitmap(TPxBitmap& Dest, TPxBitmap& Source, bool DestIsRect, bool SourceIsRect, bool CopyAlpha);
  void CopyAlphaThroughMask(TPxBitmap& Dest, TPxBitmap& Source, bool SourceIsRect, bool DestIsRect);
  // Inverts the canvas under the selected pixels of a 1-bit mask, the source
  // rectangle stretched to the destination rectangle.
  void DrawXor(TCanvas& Canvas, int XDest, int YDest, int DestWidth, int DestHeight, int XSrc, int YSrc, int SrcWidth,
               int SrcHeight);
  // The border of the selection at a view's zoom, in runs of four pixels of
  // Color1 and Color2 along the diagonals (Phase moves them); Rect, when given,
  // receives the drawn area one pixel inside the border.
  void DrawBorder(TCanvas& Canvas, int XOffset, int YOffset, int DestWidth, int DestHeight, int SrcX, int SrcY,
                  int SrcWidth, int SrcHeight, int Phase, TColor Color1, TColor Color2, TRect* Rect);
  // Shades what is not selected on a pf24bit bitmap: a gray stipple for
  // Opacity -1, else a blend with Color.
  void DrawOutside(TBitmap& Bitmap, int XDest, int YDest, int DestWidth, int DestHeight, int SrcX, int SrcY,
                   int SrcWidth, int SrcHeight, int Opacity, TColor Color);

  // The stretch buffer of the drawing operations (nearest neighbour, 14-bit
  // steps): the source rectangle at DestWidth x DestHeight; row y of the
  // result is StretchRow (y). Rebuilt only when the size changes.
  void Stretch(int DestWidth, int DestHeight, int SrcX, int SrcY, int SrcWidth, int SrcHeight);
  const uint8_t* StretchRow(int Row) const;
  int StretchWidth() const { return FStretchWidth; }
  int StretchHeight() const { return FStretchHeight; }
  int StretchPixel(int X, int Y) const;

 private:
  void ResetBox() {
    X1 = Y1 = kEmptyBox;
    X2 = Y2 = 0;
  }
  void ApplyFullRule(int Value) {
    if (FUll && FBitsPerPixel == 8 && Value != 255) FUll = false;
  }

  int FWidth = 0, FHeight = 0, FBitsPerPixel = 0, FRowLen = 0;
  std::vector<uint8_t> FBits;
  bool FUll = false;
  std::vector<uint8_t> FStretch;
  int FStretchWidth = 0, FStretchHeight = 0, FStretchRowLen = 0;
};

}  // namespace vindral
