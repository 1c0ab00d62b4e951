#pragma once
// Drawing the vector objects onto a surface: the view's back buffer (view
// coordinates, with its zoom and scroll) or an image (bitmap coordinates,
// the burn-in). Objects that need their own alpha (soft shadow, box
// highlight, partly transparent text, a blend operation) go through a layer:
// a colour plane and an 8-bit alpha plane (Format_Grayscale8) merged onto
// the surface. Without smooth drawing a burn-in with antialiasing draws
// every object at twice the size into the layer and reduces it with a
// triangle filter.

#include <QImage>
#include <functional>
#include <string>

#include "app/vector/PxCanvas.h"
#include "app/vector/PxVectModel.h"

namespace vindral {

// What the drawing needs of a view.
class TPxVectMapping {
 public:
  virtual ~TPxVectMapping() = default;
  virtual int XBmp2Scr(int X) = 0;
  virtual int YBmp2Scr(int Y) = 0;
  virtual int XScr2Bmp(int X) = 0;
  virtual int YScr2Bmp(int Y) = 0;
  virtual double ZoomX() = 0;
  virtual double ZoomY() = 0;
  // The client area the image covers (right and bottom exclusive).
  virtual TRect VisibleClientRect() = 0;
};

class TPxVectRenderer {
 public:
  explicit TPxVectRenderer(TPxVectModel& Model) : FModel(Model) {}

  // ---- settings -------------------------------------------------------------------
  // The system's smooth-drawing library is there ("GDI+ loaded"): QPainter
  // antialiasing and transparency; off: aliased drawing by the pixel rules.
  bool SmoothDrawing = true;
  bool ObjAntialias = true;
  bool ZoomObjectsWidth = true;
  bool SupersampledDrawing = false;
  bool FastDrawWhileDragging = true;
  bool DraggingPaint = false;
  bool RulerLabelsUpright = true;
  bool AngleShowSmaller = false;
  bool Moving = false;  // an object is moved or resized: pictures unfiltered
  TResampleFilter BitmapResampleFilter = rfNone;
  int EditingObject = kNoObject;

  // ---- events -----------------------------------------------------------------------
  std::function<void(int hobj, QImage&Dest, const TRect&DestRect, bool DrawingAlpha, bool&Handled)> OnBeforeDrawObject,
      OnAfterDrawObject;
  std::function<void(std::string& Text, double Value, TPxVValType Type)> OnPresentMeasure;

  // ---- drawing ------------------------------------------------------------------------
  // Objects onto Surface (hobj -3: all in drawing order); Mapping nullptr:
  // bitmap coordinates.
  void DrawObjects(QImage& Surface, TPxVectMapping* Mapping, int hobj, bool Antialias);
  // The burn-in: objects into Bitmap's pixels; its alpha channel stays as it was.
  void DrawObjectsToBitmap(TPxBitmap& Bitmap, bool Antialias, int hobj);
  // The merge rectangle of the last layered object (left, top, width, height).
  TRect LastMergeRect() const { return FLastMerge; }

  // ---- measurement drawings (also the rubber bands) ---------------------------------------
  void DrawLineEnd(TPxCanvas& Canvas, TPoint End, TPoint Other, int Shape, int Width, int Length, TRect& Extent);
  void DrawLineLabel(TPxCanvas& Canvas, TPoint A, TPoint B, TPxVObject& Object, double SX, double SY, TRect& Extent);
  void DrawRuler(TPxCanvas& Canvas, TPoint A, TPoint B, double Length, int RulerKind, int RulerUnit, TColor Color,
                 int PenWidth, double InvSX, double InvSY, const TLogFontA& Font, TRect& Extent);
  void DrawAngle(TPxCanvas& Canvas, const std::array<TPoint, 3>& Points, int Factor, double InvSX, double InvSY,
                 const TLogFontA& Font, int PenWidth, TColor Color, TRect& Extent);
  // The text of an angle and the angle itself in degrees (NaN without three points).
  double AngleDegrees(const std::array<TPoint, 3>& Points) const;
  std::string RulerText(double Value, int RulerUnit);
  // The label of an angle: its degrees (360 less them with AngleShowSmaller
  // from 180 on) and the degree sign.
  std::string AngleText(const std::array<TPoint, 3>& Points) const;

 private:
  // One drawing of an object: onto the colour or the alpha plane, at F
  // times the view's scale, on the view's surface or on the object layer.
  struct TObjectPass {
    bool DrawingAlpha = false;
    int F = 1;
    bool LayerTarget = false;
  };
  bool DrawObject(QImage& Surface, int hobj, TPxVObject& O, TObjectPass Pass);
  void DrawPicture(QImage& Surface, TPxCanvas& Canvas, TPxVObject& O, int X1, int Y1, int X2, int Y2, bool LayerTarget);
  void DrawText(TPxCanvas& Canvas, int hobj, TPxVObject& O, int X1, int Y1, int X2, int Y2, double SX, double SY);
  void DrawMemo(TPxCanvas& Canvas, int hobj, TPxVObject& O, int X1, int Y1, double SY, bool DrawingAlpha);
  void EnsureLayer(int W, int H);
  void Merge(QImage& Surface, const TRect& R, int F, uint8_t Operation);
  int MapX(int X) const;
  int MapY(int Y) const;

  TPxVectModel& FModel;
  TPxVectMapping* FMap = nullptr;
  int FFactor = 1;
  bool FAntialias = false;
  QImage FLayerColor, FLayerAlpha;
  TRect FLastMerge{};
};

// Grows R by the point (X, Y).
inline void GrowExtent(TRect& R, int X, int Y) {
  R.Left = std::min(R.Left, X), R.Top = std::min(R.Top, Y);
  R.Right = std::max(R.Right, X), R.Bottom = std::max(R.Bottom, Y);
}
constexpr TRect kEmptyExtent{2000000000, 2000000000, -2000000000, -2000000000};

}  // namespace vindral
