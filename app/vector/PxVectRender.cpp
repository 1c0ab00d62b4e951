/*
 * Paints vector objects onto a QImage, each either straight onto the surface or through a pair of
 * layers, one for colour and one for alpha, that are then blended in. DrawObjects picks the route
 * per object, sets the mapping and scale factor that MapX and MapY read, and runs DrawObject once
 * for colour and, unless a picture brings its own alpha, again for alpha. DrawObject leaves the
 * touched extent and margin in the object record, and DrawObjects uses them to bound the shadow
 * and the area Merge blends. The layers are members reused from object to object, so their alpha
 * must be cleared before each one. DrawObjectsToBitmap wraps the same path for bitmaps of other
 * formats.
 */
#include "app/vector/PxVectRender.h"

#include <QPainter>
#include <cmath>

#include "app/vector/PxTextControl.h"
#include "imaging/model/PxBlend.h"
#include "imaging/processing/PxPixelOps.h"

namespace vindral {

namespace {

int Trunc(double V) {
  return static_cast<int>(V);
}

// Repeats one byte in all three colour channels, so that Gray(128) is 0x808080; DrawObjects uses
// it to turn a transparency into a paint colour for the alpha plane.
TColor Gray(int T) {
  return T | (T << 8) | (T << 16);
}

// Kinds listed here take the layer route as soon as Transparency is below 255. The others can stay
// on the direct route, where the canvas pen and brush or the picture's opacity carry the
// transparency.
bool KindUsesLayerForTransparency(int Kind) {
  return Kind == ievkTEXT || Kind == ievkMEMO;
}

// The picture as an image with its alpha channel.
QImage PictureImage(TPxBitmap& B) {
  const int W = B.Width(), H = B.Height();
  QImage Out(W, H, QImage::Format_ARGB32);
  // Without an alpha channel every pixel gets 255, so the picture counts as fully opaque.
  TPxBitmap* Alpha = B.HasAlphaChannel() ? B.GetAlphaChannel() : nullptr;
  for (int Y = 0; Y < H; ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Out.scanLine(Y));
    for (int X = 0; X < W; ++X) {
      const TRGB C = B.GetPixelAsRGB(X, Y);
      Row[X] = qRgba(C.r, C.g, C.b, Alpha ? Alpha->GetByte(X, Y) : 255);
    }
  }
  return Out;
}

QRgb PixelOf(const QImage& I, int X, int Y) {
  return I.pixel(X, Y);
}

}  // namespace

// Bitmap to target coordinates: the view mapping first, then the layer scale. Without a mapping, X
// = 9 stays 9 on the surface and becomes 18 in a double-size layer.
int TPxVectRenderer::MapX(int X) const {
  return (FMap ? FMap->XBmp2Scr(X) : X) * FFactor;
}

int TPxVectRenderer::MapY(int Y) const {
  return (FMap ? FMap->YBmp2Scr(Y) : Y) * FFactor;
}

// Reallocates only when the size changes. New images hold undefined pixels and kept ones hold the
// previous object, so the caller has to clear the alpha before relying on it.
void TPxVectRenderer::EnsureLayer(int W, int H) {
  if (FLayerColor.width() != W || FLayerColor.height() != H) {
    FLayerColor = QImage(W, H, QImage::Format_RGB888);
    FLayerAlpha = QImage(W, H, QImage::Format_Grayscale8);
  }
}

// Draws one object, or all of them from bottom to top when hobj is kNoObject; a handle without an
// object draws nothing. Mapping is borrowed for the duration of the call, and nullptr means that
// object coordinates are surface pixels.
void TPxVectRenderer::DrawObjects(QImage& Surface, TPxVectMapping* Mapping, int hobj, bool Antialias) {
  if (Surface.isNull()) return;
  FMap = Mapping;
  FAntialias = Antialias;
  const int W0 = Surface.width(), H0 = Surface.height();
  std::vector<int> Handles;
  if (hobj == kNoObject)
    for (int I = 0; I < FModel.ObjectsCount(); ++I) Handles.push_back(FModel.ObjectAt(I));
  else if (FModel.GetObj(hobj))
    Handles.push_back(hobj);
  const bool Fast = DraggingPaint && FastDrawWhileDragging;
  const bool Supersampled = SupersampledDrawing && FModel.ObjectsCount() > 0 && !SmoothDrawing;
  // Double size is used only for antialiased supersampling. Supersampled drawing without
  // antialiasing still goes through the layers, but at size one.
  const int F = Supersampled && Antialias ? 2 : 1;

  for (int H : Handles) {
    TPxVObject& O = *FModel.GetObj(H);
    const bool NeedsLayer = O.Shadow.Enabled || O.ImageBackground ||
                            (O.Transparency < 255 && KindUsesLayerForTransparency(O.Kind)) || O.BlendOperation != 0;
    // The direct route. Fast dragging forces it even for objects that want a layer, so their
    // shadow and blend operation are left out until the drag ends. Supersampled drawing never
    // takes it.
    if (!Supersampled && (!NeedsLayer || Fast)) {
      FFactor = 1;
      DrawObject(Surface, H, O, {});
      continue;
    }
    const int LF = Supersampled ? F : 1;
    FFactor = LF;
    EnsureLayer(W0 * LF, H0 * LF);
    // Antialiased edges in the colour layer mix with whatever lies beneath them; starting from the
    // pen colour keeps them near the object's own colour.
    if (!Supersampled || Antialias) FLayerColor.fill(ToQColor(O.PenColor));
    if (O.ImageBackground) {
      // The image under the box, for the highlighter to work on.
      int L = MapX(O.X1) / LF, T = MapY(O.Y1) / LF, R = MapX(O.X2) / LF + 1, B = MapY(O.Y2) / LF + 1;
      // Clipped to the surface, with R and B exclusive, because the copy reads these pixels from
      // Surface.
      L = std::max(L, 0), T = std::max(T, 0), R = std::min(R, W0), B = std::min(B, H0);
      if (R > L && B > T) {
        QPainter P(&FLayerColor);
        P.setCompositionMode(QPainter::CompositionMode_Source);
        P.drawImage(QRect(L * LF, T * LF, (R - L) * LF, (B - T) * LF), Surface, QRect(L, T, R - L, B - T));
      }
    }
    // Zero alpha means untouched: Merge leaves the surface alone there, whatever the colour layer
    // holds.
    FLayerAlpha.fill(0);
    // The colour pass. False means the object is hidden or outside the visible area, so there is
    // nothing to merge.
    if (!DrawObject(FLayerColor, H, O, {.F = LF, .LayerTarget = true})) continue;
    // A picture writes its alpha during the colour pass, in DrawPicture. A second pass would
    // overwrite it, so only the other kinds, and a bitmap object whose picture is missing, get
    // one.
    const bool OwnAlpha = O.Kind == ievkBITMAP && FModel.GetSharedBitmap(O.BitmapIndex);
    if (!OwnAlpha) {
      const TColor Saved[4] = {O.PenColor, O.BrushColor, O.LabelBrushColor, O.MemoBorderColor};
      const TColor T = Gray(std::clamp(O.Transparency, 0, 255));
      // The alpha pass repeats the same drawing with every colour replaced by the transparency as
      // a grey, so the shapes land in the alpha plane exactly where the colour pass put them. The
      // real colours must be put back afterwards, since this is the live object record and not a
      // copy.
      O.PenColor = O.BrushColor = O.LabelBrushColor = O.MemoBorderColor = T;
      DrawObject(FLayerAlpha, H, O, {.DrawingAlpha = true, .F = LF, .LayerTarget = true});
      O.PenColor = Saved[0], O.BrushColor = Saved[1], O.LabelBrushColor = Saved[2], O.MemoBorderColor = Saved[3];
    }
    const int LW = FLayerColor.width(), LH = FLayerColor.height();
    const int PW = O.DrawnMargin;
    const TRect E = O.DrawnRect;
    // The extent DrawObject recorded, widened by the pen margin and clamped to the layer. It is in
    // layer pixels, so it is already doubled when LF is 2.
    int L = std::clamp(E.Left - PW, 0, LW - 1), T = std::clamp(E.Top - PW, 0, LH - 1);
    int R = std::clamp(E.Right + PW, 0, LW - 1), B = std::clamp(E.Bottom + PW, 0, LH - 1);
    if (L > R) std::swap(L, R);
    if (T > B) std::swap(T, B);
    if (LF > 1) L += 2, T += 2, R -= 2, B -= 2;
    // Both corners are inclusive here, hence the + 1: L = 10 and R = 19 give a width of 10.
    int Width = std::min(R - L + 1, LW), Height = std::min(B - T + 1, LH);
    if (O.Shadow.Enabled && Width > 0 && Height > 0) {
      // The shadow works on a TPxBitmap with an alpha channel, so both layers are copied into one
      // and copied back afterwards. The colour rows change their byte order on the way in and
      // again on the way out.
      TPxBitmap Work(LW, LH, px24RGB);
      TPxBitmap* WA = Work.GetAlphaChannel();
      for (int Y = 0; Y < LH; ++Y) {
        std::memcpy(Work.Scanline(Y), FLayerColor.constScanLine(Y), static_cast<size_t>(LW) * 3);
        std::memcpy(WA->Scanline(Y), FLayerAlpha.constScanLine(Y), static_cast<size_t>(LW));
      }
      // The layer holds RGB; the bitmap's rows are BGR: swap in place.
      for (int Y = 0; Y < LH; ++Y) {
        uint8_t* P = Work.Scanline(Y);
        for (int X = 0; X < LW; ++X) std::swap(P[3 * X], P[3 * X + 2]);
      }
      // Offsets and radius are given in surface pixels and scaled to the layer; the box corners
      // are inclusive. The result M is how far the box has to grow on each side to take in the
      // shadow.
      const int M = ApplySoftShadow(Work, O.Shadow.OffsetX * LF, O.Shadow.OffsetY * LF, O.Shadow.Radius * LF,
                                    O.Shadow.Intensity, O.Shadow.ShadowColor, L, T, L + Width - 1, T + Height - 1);
      for (int Y = 0; Y < LH; ++Y) {
        uint8_t* P = Work.Scanline(Y);
        uint8_t* D = FLayerColor.scanLine(Y);
        for (int X = 0; X < LW; ++X) D[3 * X] = P[3 * X + 2], D[3 * X + 1] = P[3 * X + 1], D[3 * X + 2] = P[3 * X];
        std::memcpy(FLayerAlpha.scanLine(Y), WA->Scanline(Y), static_cast<size_t>(LW));
      }
      // With L = 10, Width = 20 and M = 5 the box becomes L = 5, Width = 30. If L is cut off at 0
      // the box reaches further right than needed, which costs only time, as Merge skips pixels
      // with zero alpha.
      Width = std::min(Width + 2 * M, LW), Height = std::min(Height + 2 * M, LH);
      L = std::max(L - M, 0), T = std::max(T - M, 0);
    }
    FLastMerge = {L, T, Width, Height};
    if (Width > 0 && Height > 0) Merge(Surface, TRect{L, T, L + Width, T + Height}, LF, O.BlendOperation);
  }
  // Back to plain coordinates, so that no later call uses the caller's mapping or the layer scale.
  FFactor = 1;
  FMap = nullptr;
}

// R is in layer pixels with exclusive right and bottom edges; F is 1 or 2 and says how many layer
// pixels make one surface pixel along each axis. Results are written opaque.
void TPxVectRenderer::Merge(QImage& S, const TRect& R, int F, uint8_t Operation) {
  const int W0 = S.width(), H0 = S.height();
  // The layer's colour combined with the surface by the object's blend
  // operation; the alpha plane then weighs the result against the surface.
  auto Blended = [&](QRgb D, int Red, int Green, int Blue, int Row) {
    // TRGB is filled in the order blue, green, red. Mixed starts as the surface pixel because
    // BlendPixels combines the layer colour into it; with operation 0 the layer colour simply
    // replaces it.
    TRGB Mixed{static_cast<uint8_t>(qBlue(D)), static_cast<uint8_t>(qGreen(D)), static_cast<uint8_t>(qRed(D))};
    if (Operation != 0)
      BlendPixels(TRGB{static_cast<uint8_t>(Blue), static_cast<uint8_t>(Green), static_cast<uint8_t>(Red)}, Mixed,
                  Operation, Row);
    else
      Mixed = TRGB{static_cast<uint8_t>(Blue), static_cast<uint8_t>(Green), static_cast<uint8_t>(Red)};
    return Mixed;
  };
  if (F == 1) {
    for (int Y = std::max(R.Top, 0); Y < std::min(R.Bottom, H0); ++Y) {
      const uint8_t* A = FLayerAlpha.constScanLine(Y);
      const uint8_t* C = FLayerColor.constScanLine(Y);
      for (int X = std::max(R.Left, 0); X < std::min(R.Right, W0); ++X) {
        const int Al = A[X];
        if (!Al) continue;
        const QRgb D = PixelOf(S, X, Y);
        const TRGB Src = Blended(D, C[3 * X], C[3 * X + 1], C[3 * X + 2], Y);
        // Integer mix rounded to nearest: Al = 128 over Dst = 0 with Value = 255 gives (32640 +
        // 127) / 255 = 128. Al = 255 yields Value exactly.
        auto Mix = [&](int Dst, int Value) { return (Dst * (255 - Al) + Value * Al + 127) / 255; };
        S.setPixel(X, Y, qRgb(Mix(qRed(D), Src.r), Mix(qGreen(D), Src.g), Mix(qBlue(D), Src.b)));
      }
    }
    return;
  }
  // Twice the size down to one with the triangle filter: taps 1, 3, 3, 1 per
  // axis, weighted by coverage, so that edges blend toward the surface.
  static const int Wt[4] = {1, 3, 3, 1};
  const int LW = FLayerColor.width(), LH = FLayerColor.height();
  // The box is halved outward so that a partly covered surface pixel is not lost: layer columns 5
  // to 11 (Right = 12) give surface columns 2 to 5.
  for (int Y = std::max(R.Top / 2, 0); Y < std::min((R.Bottom + 1) / 2, H0); ++Y)
    for (int X = std::max(R.Left / 2, 0); X < std::min((R.Right + 1) / 2, W0); ++X) {
      double SA = 0, SR = 0, SG = 0, SB = 0, SW = 0;
      for (int J = 0; J < 4; ++J) {
        // The four taps lie around the pixel's own two rows: Y = 3 reads layer rows 5, 6, 7 and 8,
        // with 6 and 7 weighing three times as much.
        const int SY = 2 * Y - 1 + J;
        if (SY < 0 || SY >= LH) continue;
        const uint8_t* A = FLayerAlpha.constScanLine(SY);
        const uint8_t* C = FLayerColor.constScanLine(SY);
        for (int I = 0; I < 4; ++I) {
          const int SX = 2 * X - 1 + I;
          if (SX < 0 || SX >= LW) continue;
          const double Wg = Wt[I] * Wt[J];
          // Summed separately because taps beyond the layer's edge are skipped: inside, the
          // weights add up to 64, in a corner only to 49. Dividing by the real sum keeps border
          // pixels from fading.
          SW += Wg;
          const double Al = A[SX] * Wg;
          SA += Al;
          // Colours are weighted by alpha as well, so the fill colour of uncovered layer pixels
          // does not bleed into the edge.
          SR += C[3 * SX] * Al, SG += C[3 * SX + 1] * Al, SB += C[3 * SX + 2] * Al;
        }
      }
      if (SA <= 0 || SW <= 0) continue;
      // Coverage from 0 to 1. A vertical edge with the two right columns opaque and the two left
      // ones empty gives (3 + 1) / 8 = 0.5.
      const double Cov = SA / SW / 255.0;
      const QRgb D = PixelOf(S, X, Y);
      auto Mix = [&](int Dst, double Value) { return static_cast<int>(std::lround(Dst * (1 - Cov) + Value * Cov)); };
      if (Operation == 0) {
        S.setPixel(X, Y, qRgb(Mix(qRed(D), SR / SA), Mix(qGreen(D), SG / SA), Mix(qBlue(D), SB / SA)));
        continue;
      }
      // Blend operations work on bytes, so the mean colour is rounded before blending; the plain
      // case above mixes the unrounded mean.
      auto Mean = [&](double Sum) { return static_cast<int>(std::clamp(std::lround(Sum / SA), 0L, 255L)); };
      const TRGB Src = Blended(D, Mean(SR), Mean(SG), Mean(SB), Y);
      S.setPixel(X, Y, qRgb(Mix(qRed(D), Src.r), Mix(qGreen(D), Src.g), Mix(qBlue(D), Src.b)));
    }
}

// One pass for one object, onto the surface or into a layer. Returns false, with nothing drawn and
// an empty DrawnRect, when the object is hidden or out of view. Otherwise DrawnRect and
// DrawnMargin describe the touched area in target pixels, and anything that paints outside the
// object's box must grow DrawnRect or Merge will cut it off.
bool TPxVectRenderer::DrawObject(QImage& Surface, int hobj, TPxVObject& O, TObjectPass Pass) {
  const bool DrawingAlpha = Pass.DrawingAlpha, LayerTarget = Pass.LayerTarget;
  const int F = Pass.F;
  double SX = FMap ? FMap->ZoomX() : 1.0, SY = FMap ? FMap->ZoomY() : 1.0;
  if (F > 1) SX *= F, SY *= F;
  int X1 = MapX(O.X1), Y1 = MapY(O.Y1), X2 = MapX(O.X2), Y2 = MapY(O.Y2);
  if (O.ImageBackground) O.PenWidth = 1;
  int W = O.PenWidth;
  if (ZoomObjectsWidth) {
    // The pen follows the smaller zoom and never falls below one pixel: width 3 at zoom 0.5 gives
    // ceil(1.5) = 2, and at zoom 0.1 it gives 1.
    W = static_cast<int>(std::ceil(std::max(std::min(SX, SY) * O.PenWidth, 1.0)));
    if (O.Kind == ievkBITMAP) {
      // Enlarged pictures must cover the whole last pixel, so the right edge is found from the
      // start of the next one. In a double-size layer without a mapping, X2 = 9 would end at 18;
      // this ends at 10 * 2 - 1 = 19.
      if (SX != 1) X2 = MapX(O.X2 + 1) - 1;
      if (SY != 1) Y2 = MapY(O.Y2 + 1) - 1;
    }
  }
  const bool Fast = DraggingPaint && FastDrawWhileDragging;
  TPxCanvas C(Surface, SmoothDrawing, FAntialias && ObjAntialias && !Fast);
  C.Pen.Style = static_cast<TPenStyle>(O.PenStyle);
  C.Pen.Width = W;
  C.Pen.Mode = pmCopy;
  C.Pen.Color = O.PenColor;
  C.Pen.Transparency = O.Transparency;
  C.Brush.Transparency = O.Transparency;
  O.DrawnRect = kEmptyExtent;
  O.DrawnMargin = W;
  if (!(O.Style & ievsVisible)) return false;
  if (FMap) {
    const TRect V = FMap->VisibleClientRect();
    const int L = std::min(X1, X2), R = std::max(X1, X2), T = std::min(Y1, Y2), B = std::max(Y1, Y2);
    // The visible rectangle is in surface pixels while the box is in target pixels, hence the
    // factor F.
    if (R < V.Left * F || L >= V.Right * F || B < V.Top * F || T >= V.Bottom * F) return false;
  }
  const TRect Dest{X1, Y1, X2, Y2};
  bool Handled = false;
  // The callback can set Handled to replace the built-in drawing. On the layer route it runs once
  // per pass, and DrawingAlpha tells it whether to paint colour or coverage.
  if (OnBeforeDrawObject) OnBeforeDrawObject(hobj, Surface, Dest, DrawingAlpha, Handled);
  GrowExtent(O.DrawnRect, X1, Y1);
  GrowExtent(O.DrawnRect, X2, Y2);
  auto SetBrush = [&] {
    C.Brush.Color = O.BrushColor;
    C.Brush.Style = static_cast<TBrushStyle>(O.BrushStyle);
  };
  if (!Handled) {
    switch (O.Kind) {
      case ievkLINE:
      case ievkLINELABEL: {
        C.Line(X1, Y1, X2, Y2);
        SetBrush();
        // Width follows the horizontal zoom and length the vertical one, both cut to whole pixels:
        // a ShapeWidth of 5 at zoom 1.5 gives 7.
        const int LW = Trunc(O.ShapeWidth * SX), LL = Trunc(O.ShapeHeight * SY);
        DrawLineEnd(C, {X1, Y1}, {X2, Y2}, O.BeginShape, LW, LL, O.DrawnRect);
        DrawLineEnd(C, {X2, Y2}, {X1, Y1}, O.EndShape, LW, LL, O.DrawnRect);
        if (O.Kind == ievkLINELABEL) DrawLineLabel(C, {X1, Y1}, {X2, Y2}, O, SX, SY, O.DrawnRect);
        break;
      }
      case ievkBOX:
        SetBrush();
        C.Pen.LineJoin = 0;
        if (O.ImageBackground) {
          // The highlighter: the image under the box ANDed with the brush colour.
          const int L = std::max(std::min(X1, X2), 0), T = std::max(std::min(Y1, Y2), 0);
          const int R = std::min(std::max(X1, X2) + 1, Surface.width()),
                    B = std::min(std::max(Y1, Y2) + 1, Surface.height());
          const TColor BC = ColorToRGB(O.BrushColor);
          for (int Y = T; Y < B; ++Y)
            for (int X = L; X < R; ++X) {
              // An 8-bit surface is the alpha plane. There the brush colour is already the grey
              // made from the transparency, so its low byte is the alpha to store.
              if (Surface.format() == QImage::Format_Grayscale8) {
                Surface.scanLine(Y)[X] = static_cast<uint8_t>(BC & 0xFF);
              } else {
                const QRgb P = Surface.pixel(X, Y);
                Surface.setPixel(
                    X, Y, qRgb(qRed(P) & (BC & 0xFF), qGreen(P) & ((BC >> 8) & 0xFF), qBlue(P) & ((BC >> 16) & 0xFF)));
              }
            }
        } else {
          C.Rectangle(X1, Y1, X2 + 1, Y2 + 1);
        }
        break;
      case ievkELLIPSE:
        SetBrush();
        C.Ellipse(X1, Y1, X2 + 1, Y2 + 1);
        break;
      case ievkARC: {
        SetBrush();
        const double HW = (X2 - X1) / 2.0, HH = (Y2 - Y1) / 2.0;
        // The angles, in radians, become points on the ellipse. For a box from 0 to 100 the angle
        // 0 gives (100, 50); positive angles move downward because Y grows downward.
        C.Arc(X1, Y1, X2 + 1, Y2 + 1, X1 + Trunc(HW + std::cos(O.ArcStart) * HW),
              Y1 + Trunc(HH + std::sin(O.ArcStart) * HH), X1 + Trunc(HW + std::cos(O.ArcEnd) * HW),
              Y1 + Trunc(HH + std::sin(O.ArcEnd) * HH));
        break;
      }
      case ievkBITMAP:
        SetBrush();
        // The alpha plane is written next to the colours only in the colour pass; in the alpha
        // pass Surface is that plane itself.
        DrawPicture(Surface, C, O, X1, Y1, X2, Y2, LayerTarget && !DrawingAlpha);
        break;
      case ievkTEXT:
      case ievkMEMO:
        C.Pen.LineJoin = 0;
        SetBrush();
        // The picture lies under the text and is drawn in the colour pass only. On the layer route
        // DrawPicture stores its alpha then, and the alpha pass adds the box and text on top of
        // that.
        if (O.MemoHasBitmap && !DrawingAlpha && FModel.GetSharedBitmap(O.BitmapIndex))
          DrawPicture(Surface, C, O, X1, Y1, X2, Y2, LayerTarget);
        if (O.Kind == ievkTEXT)
          DrawText(C, hobj, O, X1, Y1, X2, Y2, SX, SY);
        else
          DrawMemo(C, hobj, O, X1, Y1, SY, DrawingAlpha);
        break;
      case ievkRULER: {
        SetBrush();
        double UX, UY;
        FModel.CalcUnitFactors(O.RulerUnit, UX, UY);
        // Measured from the record's coordinates, so zooming does not change the reading: a 30 by
        // 40 pixel span at 0.5 units per pixel gives hypot(15, 20) = 25.
        const double Len = std::hypot((double(O.X2) - O.X1) * UX, (double(O.Y2) - O.Y1) * UY);
        TLogFontA Font = O.Font ? *O.Font : TLogFontA{};
        DrawRuler(C, {X1, Y1}, {X2, Y2}, Len, O.RulerKind, O.RulerUnit, O.PenColor, W, 1 / SX, 1 / SY, Font,
                  O.DrawnRect);
        break;
      }
      case ievkPOLYLINE: {
        SetBrush();
        C.Pen.LineJoin = 2;
        const TPxVPointBox& B = O.PointBox;
        // A polyline whose points all coincide has no extent to scale and draws nothing. If only
        // one axis is flat, that axis uses the factor 1 and avoids dividing by zero.
        if ((B.MinX != B.MaxX || B.MinY != B.MaxY) && !O.Points.empty()) {
          const double KX = B.MaxX != B.MinX ? double(O.X2 - O.X1) / (B.MaxX - B.MinX) : 1.0;
          const double KY = B.MaxY != B.MinY ? double(O.Y2 - O.Y1) / (B.MaxY - B.MinY) : 1.0;
          // Each point is scaled from the point box into the object's rectangle, rounded, then
          // mapped. With a box from 0 to 10 and X1 = 100, X2 = 150, KX is 5 and the point at 4
          // lands on 120.
          O.ScreenPoints.clear();
          for (const TPoint& P : O.Points)
            O.ScreenPoints.push_back({MapX(static_cast<int>(std::nearbyint(KX * (P.X - B.MinX))) + O.X1),
                                      MapY(static_cast<int>(std::nearbyint(KY * (P.Y - B.MinY))) + O.Y1)});
          if (O.Closed)
            C.Polygon(O.ScreenPoints);
          else
            C.Polyline(O.ScreenPoints);
          // ScreenPoints outlives the drawing in the record, so it is brought back from layer
          // pixels to surface pixels.
          if (F != 1)
            for (TPoint& P : O.ScreenPoints) P.X /= F, P.Y /= F;
        }
        break;
      }
      case ievkANGLE: {
        SetBrush();
        TLogFontA Font = O.Font ? *O.Font : TLogFontA{};
        DrawAngle(C, O.AnglePoints, F, 1 / SX, 1 / SY, Font, W, O.PenColor, O.DrawnRect);
        break;
      }
      case ievkUSER:
        SetBrush();
        // A user object paints itself in both passes and has to honour DrawingAlpha; without one
        // nothing is drawn.
        if (O.UserObject) O.UserObject->Draw(C, X1, Y1, X2, Y2, DrawingAlpha, SX, SY);
        break;
      default:
        break;
    }
  }
  if (O.Kind != ievkRULER && O.Kind != ievkANGLE) {
    GrowExtent(O.DrawnRect, X1, Y1);
    GrowExtent(O.DrawnRect, X2, Y2);
  }
  bool Ignored = false;
  // Runs even when the first callback handled the object; the flag it may set has no effect here.
  if (OnAfterDrawObject) OnAfterDrawObject(hobj, Surface, Dest, DrawingAlpha, Ignored);
  GrowExtent(O.DrawnRect, X1, Y1);
  GrowExtent(O.DrawnRect, X2, Y2);
  return true;
}

// Draws the object's shared picture into its box. In the layer's colour pass it writes colour and
// alpha pixel by pixel, otherwise it paints through the canvas painter.
void TPxVectRenderer::DrawPicture(QImage& Surface, TPxCanvas& C, TPxVObject& O, int X1, int Y1, int X2, int Y2,
                                  bool LayerTarget) {
  TPxBitmap* B = FModel.GetSharedBitmap(O.BitmapIndex);
  if (!B) {
    // The placeholder of a missing picture: a cross in a frame.
    C.MoveTo(X1, Y1);
    C.LineTo(X2, Y2);
    C.MoveTo(X2, Y1);
    C.LineTo(X1, Y2);
    C.Rectangle(X1, Y1, X2 + 1, Y2 + 1);
    return;
  }
  // Corners may come in any order; the box is put in order and the picture is not mirrored.
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  if (O.BitmapFlag) {
    const QColor Pen = ToQColor(O.PenColor);
    // The frame is drawn as nested one-pixel rings, and the box shrinks by one on each side per
    // ring. A box from 0 to 9 with a margin of 2 leaves 2 to 7 for the picture.
    for (int Pass = 0; Pass < O.DrawnMargin && X1 <= X2 && Y1 <= Y2; ++Pass) {
      for (int X = X1; X <= X2; ++X)
        for (int Y : {Y1, Y2})
          if (Surface.valid(X, Y)) {
            Surface.setPixel(X, Y, Pen.rgb());
            // No alpha pass follows for a bitmap object, so the frame has to mark its own pixels
            // as opaque.
            if (LayerTarget) FLayerAlpha.scanLine(Y)[X] = 255;
          }
      for (int Y = Y1; Y <= Y2; ++Y)
        for (int X : {X1, X2})
          if (Surface.valid(X, Y)) {
            Surface.setPixel(X, Y, Pen.rgb());
            if (LayerTarget) FLayerAlpha.scanLine(Y)[X] = 255;
          }
      ++X1, ++Y1, --X2, --Y2;
    }
    if (X1 > X2 || Y1 > Y2) return;
  }
  const QImage Pic = PictureImage(*B);
  const QRect Target(X1, Y1, X2 - X1 + 1, Y2 - Y1 + 1);
  // While an object is being moved the cheaper unfiltered scaling is used.
  const bool Filtered = BitmapResampleFilter != rfNone && !Moving;
  if (LayerTarget) {
    // Into the layer: the colours, and the picture's alpha (limited by the
    // object's transparency) into the cleared alpha plane.
    const QImage Scaled =
        Pic.scaled(Target.size(), Qt::IgnoreAspectRatio, Filtered ? Qt::SmoothTransformation : Qt::FastTransformation);
    for (int Y = 0; Y < Scaled.height(); ++Y)
      for (int X = 0; X < Scaled.width(); ++X) {
        const int TX = Target.x() + X, TY = Target.y() + Y;
        if (!Surface.valid(TX, TY)) continue;
        const QRgb P = Scaled.pixel(X, Y);
        Surface.setPixel(TX, TY, qRgb(qRed(P), qGreen(P), qBlue(P)));
        FLayerAlpha.scanLine(TY)[TX] = static_cast<uint8_t>(std::min(qAlpha(P), O.Transparency));
      }
    return;
  }
  QPainter& P = C.Painter();
  P.save();
  P.setRenderHint(QPainter::SmoothPixmapTransform, Filtered);
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Here the opacity multiplies the picture's alpha, whereas the layer route takes the smaller of
  // the two: alpha 200 with transparency 128 gives about 100 here and 128 there.
  P.setOpacity(std::clamp(O.Transparency, 0, 255) / 255.0);
  P.drawImage(Target, Pic);
  P.restore();
}

void TPxVectRenderer::DrawText(TPxCanvas& C, int hobj, TPxVObject& O, int X1, int Y1, int X2, int Y2, double SX,
                               double SY) {
  if (O.Text.empty()) return;
  // The text under edit is not drawn, only a frame around it. The check for hobj >= 0 keeps a
  // negative EditingObject from matching a negative handle.
  if (hobj == EditingObject && hobj >= 0) {
    C.Brush.Style = bsClear;
    C.Rectangle(X1 - 1, Y1 - 1, X2 + 1, Y2 + 1);
    return;
  }
  const TLogFontA LF = O.Font ? *O.Font : TLogFontA{};
  // A font without a height takes the height of the box, which is already in target pixels and
  // needs no zoom.
  const int Height = LF.lfHeight ? Trunc(LF.lfHeight * SY) : Y2 - Y1;
  C.SetFont(FontFromLogFont(LF, Height, O.TextQuality), LF.lfEscapement);
  C.FontColor = O.PenColor;
  if (!O.CurvePoints.empty()) {
    // Along the curve: one character per step, on its baseline, centred.
    const double BW = std::abs(X2 - X1), BH = std::abs(Y2 - Y1);
    // Curve points are fractions of the box, so they are scaled by its size before the length of
    // the curve is summed.
    double T = 0;
    for (size_t I = 1; I < O.CurvePoints.size(); ++I)
      T += std::hypot(std::abs(O.CurvePoints[I].X - O.CurvePoints[I - 1].X) * BW,
                      std::abs(O.CurvePoints[I].Y - O.CurvePoints[I - 1].Y) * BH);
    // The distance between characters, cut to whole pixels: a length of 100 for 7 characters gives
    // 14.
    const int Step = Trunc(T / static_cast<double>(O.Text.size()));
    C.TextAlign = ptaBaselineCenter;
    const QFont Base = C.Font();
    double CX = O.CurvePoints[0].X * BW, CY = O.CurvePoints[0].Y * BH, Acc = 0;
    size_t Next = 0;
    for (size_t I = 1; I < O.CurvePoints.size() && Next < O.Text.size(); ++I) {
      const double PX = O.CurvePoints[I].X * BW, PY = O.CurvePoints[I].Y * BH;
      Acc += std::hypot(PX - CX, PY - CY);
      // Each character stands at the start of its step. On a segment of 30 with a Step of 14,
      // characters land at 0 and 14, and the remaining 2 carry over into the next segment. A Step
      // of 0 puts all characters on one spot; the loop still ends because Next advances each time.
      while (Acc >= Step && Next < O.Text.size()) {
        const double PrevX = CX, PrevY = CY;
        // Acc can be zero when Step is zero, and the test avoids that division.
        if (Acc != 0) CX += (PX - CX) * Step / Acc, CY += (PY - CY) * Step / Acc;
        int A = O.CurveCharAngle;
        // The value -10 turns each character along the curve; any other value is a fixed angle in
        // tenths of a degree.
        if (A == -10) {
          const double DX = CX - PrevX, DY = CY - PrevY;
          if (DX <= -0.01 || DX >= 0.01) {
            // DY is negated because screen Y grows downward, and a leftward step needs half a turn
            // more, since atan covers only the right half. DX = 10, DY = -10 gives 45 degrees, so
            // A = 450.
            double Ang = std::atan(-DY / DX);
            if (PrevX > CX) Ang += M_PI;
            A = Trunc(Ang * 180 / M_PI * 10 + 0.5);
          } else {
            A = DY > 0 ? 2700 : 900;
          }
        }
        C.SetFont(Base, A);
        const int DrawX = X1 + Trunc(PrevX), DrawY = Y1 + Trunc(PrevY);
        C.TextOut(DrawX, DrawY, std::string(1, O.Text[Next]));
        const TSize G = C.GlyphBox(static_cast<unsigned char>(O.Text[Next]));
        // A rotated glyph can reach out to any side of its anchor, so the extent grows by a full
        // glyph in both directions.
        GrowExtent(O.DrawnRect, DrawX, DrawY);
        GrowExtent(O.DrawnRect, DrawX + G.cx, DrawY + G.cy);
        GrowExtent(O.DrawnRect, DrawX - G.cx, DrawY - G.cy);
        Acc -= Step;
        ++Next;
        if (Step <= 0 && Acc <= 0) Acc = 0;
      }
      CX = PX, CY = PY;
    }
    C.TextAlign = ptaTop;
    return;
  }
  const double T = LF.lfEscapement / 10.0 * M_PI / 180;
  const int TW = C.TextWidth(O.Text), TH = C.TextHeight(O.Text);
  const int H = Y2 - Y1, W = X2 - X1;
  // Centres the rotated text's height in the box; without rotation this is (H - TH) / 2, so 10 for
  // a box of 40 and text of 20.
  const int DY = Trunc(H - std::cos(T) * TH + std::sin(T) * TW) / 2;
  int DX = 0;
  // 0 aligns left, 1 right, 2 and 3 centre. Unrotated text 80 wide in a box of 200 starts at 60
  // when centred. Left and right also keep clear of a visible frame by the zoomed pen width plus
  // one.
  switch (O.TextAlign) {
    case 0:
      DX = std::abs(Trunc(std::sin(T) * TH));
      if (O.PenStyle != psClear) DX += static_cast<int>(std::nearbyint(SX * (O.PenWidth + 1)));
      break;
    case 1:
      DX = Trunc(W - std::cos(T) * TW);
      if (O.PenStyle != psClear) DX -= static_cast<int>(std::nearbyint(SX * (O.PenWidth + 1)));
      break;
    case 2:
    case 3:
      DX = Trunc(W - std::cos(T) * TW - std::sin(T) * TH) / 2;
      break;
    default:
      break;
  }
  C.Rectangle(X1, Y1, X2 + 1, Y2 + 1);
  C.Brush.Style = bsClear;
  C.TextRect(TRect{X1, Y1, X2, Y2}, X1 + DX, Y1 + DY, O.Text);
}

// Hands the object's text and formats to a text control by pointer, so the record must stay
// unchanged until Layout returns. In the alpha pass the pen, brush and border colours are already
// the transparency grey. A memo under edit is skipped entirely.
void TPxVectRenderer::DrawMemo(TPxCanvas& C, int hobj, TPxVObject& O, int X1, int Y1, double SY, bool DrawingAlpha) {
  if (hobj == EditingObject && hobj >= 0) return;
  TPxTextControl Memo;
  Memo.Text = &O.Text;
  Memo.Formats = &O.CharFormats;
  Memo.FormatIndex = &O.CharFormatIndex;
  Memo.Zoom = SY;
  Memo.Margins = O.MemoMargins;
  Memo.Font = O.Font ? *O.Font : TLogFontA{};
  Memo.FontColor = O.PenColor;
  Memo.CharBrushColor = O.BrushColor;
  Memo.CharBrushStyle = O.MemoCharBrushStyle;
  Memo.Alignment = O.TextAlign;
  Memo.BoxBrushColor = O.BrushColor;
  Memo.BoxBrushStyle = O.BrushStyle;
  Memo.AlphaMode = DrawingAlpha;
  Memo.SingleFont = O.MemoSingleFont;
  Memo.LineSpacing = O.MemoLineSpacing;
  Memo.FramePenColor = O.MemoBorderColor;
  Memo.FramePenStyle = O.MemoBorderStyle;
  Memo.FixedHeight = O.MemoFixedHeight;
  Memo.TextQuality = O.TextQuality;
  TPxCanvasTextDevice Device(C);
  // The position is in target pixels but the size is in unzoomed object pixels, since the control
  // receives the zoom separately.
  Memo.Layout(Device, X1, Y1, std::abs(O.X2 - O.X1) + 1, std::abs(O.Y2 - O.Y1) + 1);
}

// Draws at the bitmap's own scale, with no view mapping, and leaves the renderer's flags as they
// were. An empty bitmap is left alone.
void TPxVectRenderer::DrawObjectsToBitmap(TPxBitmap& Bitmap, bool Antialias, int hobj) {
  if (Bitmap.IsEmpty()) return;
  const bool SavedSuper = SupersampledDrawing, SavedDrag = DraggingPaint;
  if (Antialias) SupersampledDrawing = true;
  // Otherwise a drag in progress could switch on the fast route and drop shadows and blend
  // operations from the result.
  DraggingPaint = false;
  // Only a 24-bit bitmap already held as a pxTBitmap can be painted in place. Any other one is
  // copied, converted for drawing, converted back to its own format and assigned over the
  // original.
  if (Bitmap.Location() == pxTBitmap && Bitmap.PixelFormat() == px24RGB) {
    DrawObjects(Bitmap.GetVclBitmap()->Image(), nullptr, hobj, Antialias);
  } else {
    TPxBitmap Work;
    Work.AssignImage(Bitmap);
    const TPxPixelFormat Format = Bitmap.PixelFormat();
    if (Work.PixelFormat() != px24RGB) Work.SetPixelFormat(px24RGB);
    Work.SetLocation(pxTBitmap);
    DrawObjects(Work.GetVclBitmap()->Image(), nullptr, hobj, Antialias);
    Work.SetLocation(pxMemory);
    if (Format != px24RGB) Work.SetPixelFormat(Format);
    Bitmap.AssignImage(Work);
  }
  SupersampledDrawing = SavedSuper;
  DraggingPaint = SavedDrag;
}

}  // namespace vindral
