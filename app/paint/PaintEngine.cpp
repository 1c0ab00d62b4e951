/*
 * Paints dabs of a brush tip onto a 24-bit layer, fills selections, and places the dabs of a
 * stroke. BuildBrushTip has to come before the first dab; BeginStroke then sets up a coverage map
 * and a copy of the touched pixels, which PaintDab uses so that overlapping dabs of one stroke do
 * not add up. Without fitting stroke buffers each dab blends onto what the layer holds. Pressure
 * packets collect in a queue until a brush size is taken from them, and a layer snapshot serves to
 * redraw the layer shifted.
 */
#include "app/paint/PaintEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/paint/BrushTip.h"
#include "app/paint/PaintBlend.h"
#include "foundation/system/Utils.h"
#include "imaging/model/PxHelpers.h"
#include "platform/rtl/MulDiv.h"

namespace vindral {

namespace {

// MulDiv (A, C, 255) for every alpha and tip value: the dab's inner loop
// would otherwise divide twice per pixel.
struct TMulDiv255 {
  std::array<std::array<uint8_t, 256>, 256> V;
  TMulDiv255() {
    for (int A = 0; A < 256; ++A)
      for (int C = 0; C < 256; ++C) V[A][C] = static_cast<uint8_t>(MulDiv(A, C, 255));
  }
};
const TMulDiv255& Scaled() {
  // Built on the first call and kept; a function-local static is initialised once even when
  // several threads arrive together.
  static const TMulDiv255 Table;
  return Table;
}

inline uint8_t Clamp255(int V) {
  return static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
}

// A TColor has red in its lowest byte while TRGB starts with blue, so 0x0000FF becomes {0, 0,
// 255}.
TRGB RGBOf(TColor Color) {
  return TRGB{static_cast<uint8_t>((Color >> 16) & 0xFF), static_cast<uint8_t>((Color >> 8) & 0xFF),
              static_cast<uint8_t>(Color & 0xFF)};
}

// Reads a selection row as the mask stores it (1 or 8 bits per pixel). The
// mask's Full flag is not trusted: its bits are what the selection is.
struct TSelectionRow {
  const uint8_t* Row = nullptr;
  int Bits = 0, Width = 0;
  bool Inside(int X) const {
    // The unsigned comparison also turns away a negative X, which becomes a huge number.
    if (!Row || static_cast<unsigned>(X) >= static_cast<unsigned>(Width)) return false;
    // With 1 bit per pixel the leftmost pixel is the highest bit: X = 10 reads byte 1 with the
    // mask 0x20.
    return Bits == 1 ? (Row[X >> 3] & (0x80 >> (X & 7))) != 0 : Row[X] != 0;
  }
};

TSelectionRow SelectionRow(const TPxMask* Mask, int Y) {
  TSelectionRow R;
  // Without a mask the row stays null and Inside gives false everywhere. A caller for whom no
  // selection means "paint everywhere" has to test the mask itself, as PaintDab does.
  if (!Mask) return R;
  R.Row = Mask->GetScanline(Y);
  R.Bits = Mask->BitsPerPixel();
  R.Width = Mask->Width();
  return R;
}

// The written pixel, step 9 of a dab for every tool but the eraser, and the fill.
inline void WritePixel(const TPaintSettings& S, uint8_t* Pixel, uint8_t* Alpha, int Rb, int Rg, int Rr, int A2,
                       TPxBitmap& Layer, int X, int Y) {
  // In mask mode the colour goes into the alpha channel as its grey value and the colour channels
  // stay as they are. The background layer takes no alpha, so nothing is written there.
  if (S.MaskMode) {
    if (S.BackgroundLayer) return;
    // The alpha channel is requested only when a pixel really has to write to it, so painting
    // colour alone does not ask for one.
    if (!Alpha) Alpha = Layer.GetAlphaChannel()->GetScanline(Y) + X;
    *Alpha = static_cast<uint8_t>(RGBToGray(Rr, Rg, Rb));
    return;
  }
  if (S.ChangeB) Pixel[0] = static_cast<uint8_t>(Rb);
  if (S.ChangeG) Pixel[1] = static_cast<uint8_t>(Rg);
  if (S.ChangeR) Pixel[2] = static_cast<uint8_t>(Rr);
  if (S.ChangeA && !S.BackgroundLayer) {
    if (!Alpha) Alpha = Layer.GetAlphaChannel()->GetScanline(Y) + X;
    *Alpha = static_cast<uint8_t>(A2);
  }
}

}  // namespace

TPaintEngine::TPaintEngine() = default;

TPaintEngine::~TPaintEngine() {
  EndStroke();
}

void TPaintEngine::BuildBrushTip(int BrushSize, int Shape, int Density, int Tool) {
  // The qualifier is needed: inside the class the plain name would find this method again, not the
  // free function.
  vindral::BuildBrushTip(FTip, BrushSize, Shape, Density, Tool);
  // The row pointers belong to the mask just allocated, so they have to be fetched again after
  // every rebuild.
  FTipRows.resize(static_cast<size_t>(FTip.Height()));
  for (int Y = 0; Y < FTip.Height(); ++Y) FTipRows[static_cast<size_t>(Y)] = FTip.GetScanline(Y);
}

void TPaintEngine::BeginStroke(int Width, int Height) {
  EndStroke();
  if (Width <= 0 || Height <= 0) return;
  const size_t N = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  // Zeroed pages come from the system on first touch, so a stroke over a
  // small part of a large image costs only the part it covers. The stroke
  // copy is read only where the coverage says it was written.
  FCoverage = static_cast<uint8_t*>(std::calloc(N, 1));
  // calloc reports failure with a null pointer, unlike the new below, so both are brought to the
  // same exception here.
  if (!FCoverage) throw std::bad_alloc();
  // Four bytes per pixel: the three colour bytes in layer order, then alpha. The sizes are set
  // after this line, so if it throws they remain 0 and PaintDab does not take the buffers for
  // usable.
  FStroke.reset(new uint8_t[N * 4]);
  FWidth = Width;
  FHeight = Height;
}

void TPaintEngine::EndStroke() {
  std::free(FCoverage);
  FCoverage = nullptr;
  FStroke.reset();
  FWidth = FHeight = 0;
}

uint8_t TPaintEngine::Coverage(int X, int Y) const {
  if (!FCoverage || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  return FCoverage[static_cast<size_t>(Y) * FWidth + X];
}

// Gives false when the layer, the clone source or the tip cannot be used. A dab that lies wholly
// outside the image or the selection still gives true.
bool TPaintEngine::PaintDab(const TPaintTarget& Target, const TPaintSettings& S, int X, int Y) {
  TPxBitmap* Layer = Target.Layer;
  if (!Layer || Layer->IsEmpty() || Layer->PixelFormat() != px24RGB || FTip.Width() == 0) return false;
  const bool Clone = S.Tool == ptCloneStamp, Eraser = S.Tool == ptEraser, Spray = S.Tool == ptSpray;
  TPxBitmap* Source = Target.Source;
  if (Clone && (!Source || Source->IsEmpty())) return false;
  if (Clone && Source->PixelFormat() != px24RGB) return false;
  const int W = Layer->Width(), H = Layer->Height();
  // The dab is centred on X, Y: size 5 makes a tip of 7 starting at X - 3. With an even tip of 6
  // it reaches from X - 3 to X + 2.
  const int T = FTip.Width(), Left = X - T / 2, Top = Y - T / 2;
  // The stroke's buffers belong to an image of this size; anything else
  // paints straight onto the layer.
  const bool Buffered = !Spray && FCoverage && FWidth == W && FHeight == H;

  const TRGB P0 = RGBOf(S.PaintColor);
  double Hp = 0, Sp = 0, Lp = 0;
  ConvertRGBToHSL(P0, Hp, Sp, Lp);
  // The same test as in BlendPixel, so that unknown method numbers take the same path here.
  const bool Channelwise = IsChannelMethod(S.Method) || S.Method < 0 || S.Method >= kPaintMethodCount;
  // With one paint colour a channel method is a table of the base.
  std::array<std::array<uint8_t, 256>, 3> Lut;
  // The clone stamp has a different paint colour at each pixel, so a table would not help it and
  // it blends directly.
  if (Channelwise && !Clone) {
    const int Pc[3] = {P0.b, P0.g, P0.r};
    for (int C = 0; C < 3; ++C)
      for (int B = 0; B < 256; ++B) Lut[C][B] = Clamp255(BlendChannel(S.Method, B, Pc[C]));
  }
  // In mask mode the colour is not mixed with the base by the tip's strength. The eraser is mixed
  // regardless, as it ignores mask mode.
  const bool Blended = !S.MaskMode || Eraser;
  const auto& Mul = Scaled().V;
  TPxBitmap* LayerAlpha = Layer->HasAlphaChannel() ? Layer->GetAlphaChannel() : nullptr;
  TPxBitmap* SourceAlpha = Clone && Source->HasAlphaChannel() ? Source->GetAlphaChannel() : nullptr;

  for (int TY = 0; TY < T; ++TY) {
    const int IY = Top + TY;
    if (IY < 0 || IY >= H) continue;
    const uint8_t* TipRow = FTipRows[static_cast<size_t>(TY)];
    const uint8_t* SrcRow = nullptr;
    const uint8_t* SrcAlphaRow = nullptr;
    int SY = 0;
    if (Clone) {
      SY = IY + Target.SourceDY;
      if (SY < 0 || SY >= Source->Height()) continue;
      SrcRow = Source->GetScanline(SY);
      SrcAlphaRow = SourceAlpha ? SourceAlpha->GetScanline(SY) : nullptr;
    }
    uint8_t* Row = Layer->GetScanline(IY);
    uint8_t* AlphaRow = LayerAlpha ? LayerAlpha->GetScanline(IY) : nullptr;
    const TSelectionRow Sel = SelectionRow(Target.Selection, IY);
    uint8_t* CovRow = Buffered ? FCoverage + static_cast<size_t>(IY) * W : nullptr;
    uint8_t* StrokeRow = Buffered ? FStroke.get() + static_cast<size_t>(IY) * W * 4 : nullptr;
    // Clips the columns once for all rows: with Left = -2 and a tip of 7 on a wide layer, TX runs
    // from 2 to 6.
    const int X0 = std::max(0, -Left), X1 = std::min(T, W - Left);
    for (int TX = X0; TX < X1; ++TX) {
      const int C = TipRow[TX];
      if (C == 0) continue;
      const int IX = Left + TX;
      // A pixel is painted again only where this dab is stronger than what the stroke has already
      // put there, so the strongest dab counts instead of the sum.
      if (CovRow && CovRow[IX] >= C) continue;
      if (Target.Selection && !Sel.Inside(IX)) continue;
      uint8_t* Pixel = Row + IX * 3;
      int Bb, Bg, Br, A;
      if (Buffered) {
        uint8_t* Saved = StrokeRow + IX * 4;
        // Coverage 0 means the stroke has not changed this pixel yet, so the layer still shows the
        // original. Later dabs start from this copy: strength 60 followed by 200 gives the same as
        // 200 alone.
        if (CovRow[IX] == 0) {
          Saved[0] = Pixel[0];
          Saved[1] = Pixel[1];
          Saved[2] = Pixel[2];
          Saved[3] = AlphaRow ? AlphaRow[IX] : 255;
        }
        Bb = Saved[0], Bg = Saved[1], Br = Saved[2], A = Saved[3];
      } else {
        Bb = Pixel[0], Bg = Pixel[1], Br = Pixel[2], A = AlphaRow ? AlphaRow[IX] : 255;
      }
      int Rb, Rg, Rr;
      if (Clone) {
        const int SX = IX + Target.SourceDX;
        // Leaves the pixel before its coverage is set, so it still counts as untouched and is
        // saved afresh by a later dab.
        if (SX < 0 || SX >= Source->Width()) continue;
        const uint8_t* Sp3 = SrcRow + SX * 3;
        // The clone stamp builds its alpha on that of the source pixel, not of the layer.
        A = SrcAlphaRow ? SrcAlphaRow[SX] : 255;
        if (Channelwise) {
          Rb = BlendChannel(S.Method, Bb, Sp3[0]);
          Rg = BlendChannel(S.Method, Bg, Sp3[1]);
          Rr = BlendChannel(S.Method, Br, Sp3[2]);
        } else {
          const TRGB Paint{Sp3[0], Sp3[1], Sp3[2]};
          double Hs = 0, Ss = 0, Ls = 0;
          ConvertRGBToHSL(Paint, Hs, Ss, Ls);
          const TRGB R = BlendPixel(S.Method, TRGB{uint8_t(Bb), uint8_t(Bg), uint8_t(Br)}, Paint, Hs, Ss, Ls);
          Rb = R.b, Rg = R.g, Rr = R.r;
        }
      } else if (Channelwise) {
        Rb = Lut[0][Bb], Rg = Lut[1][Bg], Rr = Lut[2][Br];
      } else {
        const TRGB R = BlendPixel(S.Method, TRGB{uint8_t(Bb), uint8_t(Bg), uint8_t(Br)}, P0, Hp, Sp, Lp);
        Rb = R.b, Rg = R.g, Rr = R.r;
      }
      // Paint closes part of the gap to 255, the eraser takes away part of what is there: with A =
      // 100 and C = 128, paint gives 100 + 78 = 178 and the eraser 100 - 50 = 50.
      const int A2 = Eraser ? A - Mul[A][C] : A + Mul[255 - A][C];
      // At full strength the formula would return Rb unchanged, so skipping it only saves time. At
      // half strength, C = 128, base 100 and paint 200 give 38555 >> 8 = 150.
      if (Blended && C < 255) {
        Rb = (C * Rb + (255 - C) * Bb + 255) >> 8;
        Rg = (C * Rg + (255 - C) * Bg + 255) >> 8;
        Rr = (C * Rr + (255 - C) * Br + 255) >> 8;
      }
      Rb = Clamp255(Rb), Rg = Clamp255(Rg), Rr = Clamp255(Rr);
      if (Eraser) {
        // The background is not made transparent: erasing there paints the mixed colour. On other
        // layers the colour stays and only alpha drops.
        if (S.BackgroundLayer) {
          Pixel[0] = uint8_t(Rb), Pixel[1] = uint8_t(Rg), Pixel[2] = uint8_t(Rr);
        } else {
          if (!AlphaRow) {
            LayerAlpha = Layer->GetAlphaChannel();
            AlphaRow = LayerAlpha->GetScanline(IY);
          }
          AlphaRow[IX] = Clamp255(A2);
        }
      } else {
        WritePixel(S, Pixel, AlphaRow ? AlphaRow + IX : nullptr, Rb, Rg, Rr, Clamp255(A2), *Layer, IX, IY);
        // WritePixel may have made the layer's alpha channel come into being; the pointers are
        // fetched here so that the following pixels read real alpha values instead of assuming
        // 255.
        if (!AlphaRow && Layer->HasAlphaChannel()) {
          LayerAlpha = Layer->GetAlphaChannel();
          AlphaRow = LayerAlpha->GetScanline(IY);
        }
      }
      // Must come last, once the pixel is written: earlier, a skipped pixel would count as painted
      // and its saved copy as valid.
      if (CovRow) CovRow[IX] = static_cast<uint8_t>(C);
    }
  }
  return true;
}

void TPaintEngine::SelectionDab(TPxMask& Selection, int X, int Y, int Value) {
  const int T = FTip.Width(), Left = X - T / 2, Top = Y - T / 2;
  for (int TY = 0; TY < T; ++TY) {
    const int IY = Top + TY;
    if (IY < 0 || IY >= Selection.Height()) continue;
    const uint8_t* TipRow = FTipRows[static_cast<size_t>(TY)];
    for (int TX = 0; TX < T; ++TX) {
      const int IX = Left + TX;
      // The strength of the tip plays no part; any value above 0 sets the pixel, so a soft rim
      // would widen the selection.
      if (TipRow[TX] > 0 && IX >= 0 && IX < Selection.Width()) Selection.SetPixel(IX, IY, Value);
    }
  }
  Selection.SyncRect();
}

// Works like one dab with the density as its strength. It visits each pixel once, so it needs
// neither the tip nor the stroke buffers.
void TPaintEngine::FillSelectedPixels(TPxBitmap& Layer, const TPxMask& Selection, const TPaintSettings& S) {
  if (Layer.IsEmpty() || Layer.PixelFormat() != px24RGB) return;
  const int D = std::clamp(S.Density, 0, 255);
  const TRGB P0 = RGBOf(S.PaintColor);
  double Hp = 0, Sp = 0, Lp = 0;
  ConvertRGBToHSL(P0, Hp, Sp, Lp);
  const auto& Mul = Scaled().V;
  TPxBitmap* LayerAlpha = Layer.HasAlphaChannel() ? Layer.GetAlphaChannel() : nullptr;
  for (int Y = 0; Y < Layer.Height(); ++Y) {
    const TSelectionRow Sel = SelectionRow(&Selection, Y);
    if (!Sel.Row) continue;
    uint8_t* Row = Layer.GetScanline(Y);
    for (int X = 0; X < Layer.Width(); ++X) {
      if (!Sel.Inside(X)) continue;
      uint8_t* Pixel = Row + X * 3;
      uint8_t* Alpha = LayerAlpha ? LayerAlpha->GetScanline(Y) + X : nullptr;
      const int A = Alpha ? *Alpha : 255;
      const int A2 = A + Mul[255 - A][D];
      const TRGB B{Pixel[0], Pixel[1], Pixel[2]};
      const TRGB R = BlendPixel(S.Method, B, P0, Hp, Sp, Lp);
      int Rb = R.b, Rg = R.g, Rr = R.r;
      if (!S.MaskMode && D < 255) {
        Rb = ((255 - D) * B.b + D * Rb + 255) >> 8;
        Rg = ((255 - D) * B.g + D * Rg + 255) >> 8;
        Rr = ((255 - D) * B.r + D * Rr + 255) >> 8;
      }
      WritePixel(S, Pixel, Alpha, Clamp255(Rb), Clamp255(Rg), Clamp255(Rr), Clamp255(A2), Layer, X, Y);
      if (!LayerAlpha && Layer.HasAlphaChannel()) LayerAlpha = Layer.GetAlphaChannel();
    }
  }
}

std::vector<TPoint> StrokeDabPoints(int X1, int Y1, int X2, int Y2) {
  const int DX = X2 - X1, DY = Y2 - Y1;
  // One step per pixel along the longer axis leaves no gaps. The 1 avoids a division by zero and
  // gives a click without movement one dab.
  const int N = std::max({std::abs(DX), std::abs(DY), 1});
  std::vector<TPoint> Points;
  Points.reserve(static_cast<size_t>(N));
  // C++ division truncates toward zero, as the stroke's rule wants.
  for (int I = 0; I < N; ++I) Points.push_back(TPoint{X1 + DX * I / N, Y1 + DY * I / N});
  // The end point is left out, so joined segments do not paint it twice: from 0,0 to 4,-2 the
  // points are 0,0, 1,0, 2,-1 and 3,-1.
  return Points;
}

int PressureSize(int Size, double Pressure) {
  const int R = Size / 2;
  // Runs from half the size to three halves: size 20 gives 10 without pressure, 20 at 0.5 and 30
  // at full pressure.
  const double V = std::nearbyint(R + 2.0 * R * std::clamp(Pressure, 0.0, 1.0));
  return std::clamp(static_cast<int>(V), 1, 255);
}

void TPressureQueue::Add(double Pressure) {
  FPending.push_back(static_cast<int>(std::lround(std::clamp(Pressure, 0.0, 1.0) * kScale)));
}

int TPressureQueue::TakeSize(int Size) {
  // With no packets since the last call the size stays as set, and the pressure formula is left
  // out.
  if (FPending.empty()) return Size;
  int C = -1;
  for (int P : FPending) {
    if (P <= 0) continue;
    // A running mean in which the newest packet weighs half: 100, 200, 400 gives 150, then 275.
    // The order of the packets therefore matters.
    C = C < 0 ? P : (C + P) / 2;
  }
  FPending.clear();
  // Packets without pressure leave c at -1, which the formula takes as it comes.
  const int R = Size / 2;
  const double V = std::nearbyint(R + R * static_cast<double>(C) / (kScale / 2.0));
  return std::clamp(static_cast<int>(V), 1, 255);
}

void TLayerSnapshot::Take(TPxBitmap& Layer) {
  // Clearing first means that a layer refused below leaves an empty snapshot, not an older
  // picture.
  Clear();
  if (Layer.IsEmpty() || Layer.PixelFormat() != px24RGB) return;
  FWidth = Layer.Width();
  FHeight = Layer.Height();
  const size_t Row = static_cast<size_t>(FWidth) * 3;
  FPixels.resize(Row * FHeight);
  // A layer without alpha counts as fully opaque, so 255 stands wherever no alpha row is copied
  // over it.
  FAlpha.assign(static_cast<size_t>(FWidth) * FHeight, 255);
  TPxBitmap* Alpha = Layer.HasAlphaChannel() ? Layer.GetAlphaChannel() : nullptr;
  for (int Y = 0; Y < FHeight; ++Y) {
    // Copied row by row because the snapshot is packed without the padding a bitmap row may have.
    std::memcpy(FPixels.data() + Row * Y, Layer.GetScanline(Y), Row);
    if (Alpha) std::memcpy(FAlpha.data() + static_cast<size_t>(FWidth) * Y, Alpha->GetScanline(Y), FWidth);
  }
}

void TLayerSnapshot::Clear() {
  FWidth = FHeight = 0;
  FPixels.clear();
  FAlpha.clear();
}

void TLayerSnapshot::PutShifted(TPxBitmap& Layer, int DX, int DY, TColor Fill) const {
  // Sizes must match exactly, since the copy below computes its offsets from the snapshot's width.
  if (Empty() || Layer.Width() != FWidth || Layer.Height() != FHeight || Layer.PixelFormat() != px24RGB) return;
  const TRGB F = RGBOf(Fill);
  // Uncovered pixels become transparent, so the alpha channel is needed even if the layer had none
  // when the snapshot was taken.
  TPxBitmap* Alpha = Layer.GetAlphaChannel();
  for (int Y = 0; Y < FHeight; ++Y) {
    auto* Row = reinterpret_cast<TRGB*>(Layer.GetScanline(Y));
    uint8_t* ARow = Alpha->GetScanline(Y);
    const int SY = Y - DY;
    if (SY < 0 || SY >= FHeight) {
      std::fill(Row, Row + FWidth, F);
      std::memset(ARow, 0, static_cast<size_t>(FWidth));
      continue;
    }
    // X0 to X1 is the part of the row the shifted picture still covers. With width 10, DX = 3
    // gives 3 to 10 read from column 0, DX = -3 gives 0 to 7 read from column 3, and a shift of 10
    // or more leaves nothing.
    const int X0 = std::clamp(DX, 0, FWidth), X1 = std::clamp(FWidth + DX, 0, FWidth);
    std::fill(Row, Row + X0, F);
    std::fill(Row + X1, Row + FWidth, F);
    std::memset(ARow, 0, static_cast<size_t>(X0));
    std::memset(ARow + X1, 0, static_cast<size_t>(FWidth - X1));
    if (X1 > X0) {
      // Reads from the snapshot, not the layer, so repeated calls during a move each start from
      // the original and lose nothing at the edges.
      std::memcpy(Row + X0, FPixels.data() + (static_cast<size_t>(SY) * FWidth + (X0 - DX)) * 3,
                  static_cast<size_t>(X1 - X0) * 3);
      std::memcpy(ARow + X0, FAlpha.data() + static_cast<size_t>(SY) * FWidth + (X0 - DX),
                  static_cast<size_t>(X1 - X0));
    }
  }
}

}  // namespace vindral
