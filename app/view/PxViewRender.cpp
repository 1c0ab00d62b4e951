#include "app/view/PxViewRender.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vindral {

namespace {

struct TBGR {
  uint8_t B, G, R;
};
TBGR FromColor(TColor C) {
  return TBGR{static_cast<uint8_t>(C >> 16), static_cast<uint8_t>(C >> 8), static_cast<uint8_t>(C)};
}

void FillSpan(uint8_t* Row, int X1, int X2, TBGR C) {
  for (int x = X1; x < X2; ++x) {
    Row[3 * x] = C.B;
    Row[3 * x + 1] = C.G;
    Row[3 * x + 2] = C.R;
  }
}

// The client column of each bitmap column's source, for the visible part.
void BuildTables(TPxViewModel& Model, const TRect& Clip, int W, int H, std::vector<int>& X, std::vector<int>& Y) {
  X.resize(static_cast<size_t>(std::max(Clip.Width(), 0)));
  Y.resize(static_cast<size_t>(std::max(Clip.Height(), 0)));
  for (int c = Clip.Left; c < Clip.Right; ++c)
    X[static_cast<size_t>(c - Clip.Left)] = std::clamp(Model.XScr2Bmp(c), 0, W - 1);
  for (int r = Clip.Top; r < Clip.Bottom; ++r)
    Y[static_cast<size_t>(r - Clip.Top)] = std::clamp(Model.YScr2Bmp(r), 0, H - 1);
}

}  // namespace

namespace {

// True when layer 0 covers its whole area with opaque pixels, so nothing
// of the background under it can show.
bool BottomLayerHidesBackground(TPxViewModel& Model, const TPxRenderOptions& O) {
  TPxLayer* L = Model.Layer(0);
  TPxBitmap* B = L->Bitmap();
  if (!L->Visible() || L->Transparency() < 255 || B->IsEmpty()) return false;
  return !O.ShowAlpha || !B->HasAlphaChannel() || B->GetAlphaChannel()->Full();
}

}  // namespace

void PaintViewBackground(TPxViewModel& Model, TBitmap& Buffer, const TPxRenderOptions& O) {
  PaintViewBackground(Model, Buffer, O, false);
}

void PaintViewBackground(TPxViewModel& Model, TBitmap& Buffer, const TPxRenderOptions& O, bool SkipImage) {
  const int W = Buffer.Width(), H = Buffer.Height();
  const TBGR Back = FromColor(O.Background);
  const TRect Image = Model.VisibleClientRect();
  const TBGR C1 = FromColor(O.Chess1), C2 = FromColor(O.Chess2), Shadow = FromColor(0x404040);
  const int Size = std::max(O.ChessSize, 1);
  // One plain row and the two chessboard rows, copied into place.
  std::vector<uint8_t> Plain(static_cast<size_t>(3 * W)), Chess[2];
  FillSpan(Plain.data(), 0, W, Back);
  if (O.Style == iebsChessboard)
    for (int k = 0; k < 2; ++k) {
      Chess[k] = Plain;
      for (int x = Image.Left; x < Image.Right; ++x) {
        const int rx = (x - Model.BaseX()) / Size;
        FillSpan(Chess[k].data(), x, x + 1, ((rx + k) & 1) ? C2 : C1);
      }
    }
  for (int y = 0; y < H; ++y) {
    uint8_t* Row = Buffer.ScanLine(y);
    const bool InRows = y >= Image.Top && y < Image.Bottom;
    if (InRows && SkipImage) {
      // Only the margins left and right of the image.
      std::memcpy(Row, Plain.data(), static_cast<size_t>(3 * Image.Left));
      std::memcpy(Row + 3 * Image.Right, Plain.data(), static_cast<size_t>(3 * (W - Image.Right)));
    } else if (O.Style == iebsChessboard && InRows) {
      // Squares are fixed to the image's corner, so they scroll with it.
      const int ry = (y - Model.BaseY()) / Size;
      std::memcpy(Row, Chess[ry & 1].data(), static_cast<size_t>(3 * W));
    } else {
      std::memcpy(Row, Plain.data(), static_cast<size_t>(3 * W));
    }
    if (O.Style == iebsCropShadow && Image.Width() > 0 && y >= Image.Top + 4 && y < Image.Bottom + 4) {
      // A shadow 4 pixels right of and below the image.
      const int SL = Image.Left + 4, SR = std::min(Image.Right + 4, W);
      FillSpan(Row, InRows ? std::max(Image.Right, SL) : SL, SR, Shadow);
    }
  }
}

namespace {

// 24-bit layers are drawn here: nearest pixel through the view's own
// tables, blended as (c a + d (255 - a) + 127) / 255 so that opaque pixels
// come out exactly as stored.
void RenderRGB24Layer(TPxBitmap& B, int Transparency, bool UseAlpha, TBitmap& Buffer, const TRect& Clip,
                      const std::vector<int>& X, const std::vector<int>& Y) {
  TPxBitmap* Alpha = UseAlpha && B.HasAlphaChannel() && !B.GetAlphaChannel()->Full() ? B.GetAlphaChannel() : nullptr;
  const int W = Clip.Width();
  const bool Opaque = !Alpha && Transparency >= 255;
  // Byte offsets of the source pixels; a run of consecutive columns (100 %)
  // is one block copy.
  std::vector<int> Offset(static_cast<size_t>(W));
  for (int c = 0; c < W; ++c) Offset[static_cast<size_t>(c)] = 3 * X[static_cast<size_t>(c)];
  const bool OneToOne = W > 0 && X[static_cast<size_t>(W - 1)] - X[0] == W - 1;
  const int* O = Offset.data();
  int LastSource = -1;
  uint8_t* LastRow = nullptr;
  for (int r = Clip.Top; r < Clip.Bottom; ++r) {
    const int SY = Y[static_cast<size_t>(r - Clip.Top)];
    uint8_t* D = Buffer.ScanLine(r) + 3 * Clip.Left;
    // Enlarged views repeat a row: an opaque layer copies the row above.
    if (Opaque && SY == LastSource && LastRow) {
      std::memcpy(D, LastRow, static_cast<size_t>(3 * W));
      continue;
    }
    const uint8_t* S = B.GetScanline(SY);
    const uint8_t* A = Alpha ? Alpha->GetScanline(SY) : nullptr;
    if (!S || !D) continue;
    if (Opaque) {
      if (OneToOne) {
        std::memcpy(D, S + O[0], static_cast<size_t>(3 * W));
      } else {
        for (int c = 0; c < W; ++c) {
          const uint8_t* P = S + O[c];
          uint8_t* Q = D + 3 * c;
          Q[0] = P[0];
          Q[1] = P[1];
          Q[2] = P[2];
        }
      }
      LastSource = SY;
      LastRow = D;
      continue;
    }
    for (int c = 0; c < W; ++c) {
      const int SX = X[static_cast<size_t>(c)];
      int a = A ? A[SX] : 255;
      if (Transparency < 255) a = (a * Transparency + 127) / 255;
      if (a == 0) continue;
      const uint8_t* P = S + O[c];
      uint8_t* Q = D + 3 * c;
      if (a == 255) {
        Q[0] = P[0];
        Q[1] = P[1];
        Q[2] = P[2];
        continue;
      }
      for (int k = 0; k < 3; ++k) Q[k] = static_cast<uint8_t>((P[k] * a + Q[k] * (255 - a) + 127) / 255);
    }
  }
}

}  // namespace

void RenderViewLayers(TPxViewModel& Model, TBitmap& Buffer, const TPxRenderOptions& O) {
  for (int i = 0; i < Model.LayerCount(); ++i) {
    TPxLayer* L = Model.Layer(i);
    TPxBitmap* B = L->Bitmap();
    if (!L->Visible() || B->IsEmpty() || L->Transparency() == 0) continue;
    const int W = B->Width(), H = B->Height();
    // The part of the client area this layer covers.
    TRect Clip{std::max(Model.BaseX(), 0), std::max(Model.BaseY(), 0), std::min(Model.XBmp2Scr(W), Buffer.Width()),
               std::min(Model.YBmp2Scr(H), Buffer.Height())};
    if (Clip.Width() <= 0 || Clip.Height() <= 0) continue;
    TPxRenderTables Tables;
    BuildTables(Model, Clip, W, H, Tables.X, Tables.Y);
    if (B->PixelFormat() == px24RGB && B->Location() == pxMemory && !B->Adjust() && B->Contrast() == 0) {
      RenderRGB24Layer(*B, L->Transparency(), O.ShowAlpha, Buffer, Clip, Tables.X, Tables.Y);
      continue;
    }
    // Other formats go through the model's renderer, which takes these
    // tables as they are; the rectangle arguments only clip.
    B->RenderToTBitmap(Buffer, &Tables, &Clip, Model.BaseX(), Model.BaseY(), Model.XBmp2Scr(W) - Model.BaseX(),
                       Model.YBmp2Scr(H) - Model.BaseY(), 0, 0, W, H, O.ShowAlpha, false, L->Transparency(), rfNone,
                       false, 0);
  }
}

void RenderViewSelection(TPxViewModel& Model, TBitmap& Buffer, const TPxRenderOptions& O) {
  if (!Model.HasSelection()) return;
  TPxMask& M = Model.SelectionMask();
  if (M.IsEmpty()) return;
  // Client rectangle of the mask's box, one pixel wider for the border test.
  TRect Clip{std::max(Model.XBmp2Scr(M.X1), 0), std::max(Model.YBmp2Scr(M.Y1), 0),
             std::min(Model.XBmp2Scr(M.X2 + 1), Buffer.Width()), std::min(Model.YBmp2Scr(M.Y2 + 1), Buffer.Height())};
  if (Clip.Width() <= 0 || Clip.Height() <= 0) return;
  const int W = Clip.Width() + 2;
  std::vector<int> BX(static_cast<size_t>(W));
  for (int c = 0; c < W; ++c) BX[static_cast<size_t>(c)] = Model.XScr2Bmp(Clip.Left - 1 + c);
  std::vector<uint8_t> Prev(static_cast<size_t>(W)), Cur(static_cast<size_t>(W)), Next(static_cast<size_t>(W));
  auto Fill = [&](std::vector<uint8_t>& Line, int r) {
    const int by = Model.YScr2Bmp(r);
    for (int c = 0; c < W; ++c) Line[static_cast<size_t>(c)] = M.GetPixel(BX[static_cast<size_t>(c)], by) != 0;
  };
  Fill(Prev, Clip.Top - 1);
  Fill(Cur, Clip.Top);
  const TBGR A = FromColor(O.SelectionColor1), Bc = FromColor(O.SelectionColor2);
  for (int r = Clip.Top; r < Clip.Bottom; ++r) {
    Fill(Next, r + 1);
    uint8_t* Row = Buffer.ScanLine(r);
    for (int c = 1; c < W - 1; ++c) {
      if (!Cur[static_cast<size_t>(c)]) continue;
      const int x = Clip.Left - 1 + c;
      uint8_t* P = Row + 3 * x;
      if (O.SelectionFilled) {
        // Selected pixels tinted toward the first selection colour.
        P[0] = static_cast<uint8_t>((P[0] + A.B) / 2);
        P[1] = static_cast<uint8_t>((P[1] + A.G) / 2);
        P[2] = static_cast<uint8_t>((P[2] + A.R) / 2);
        continue;
      }
      const bool Edge = !Cur[static_cast<size_t>(c - 1)] || !Cur[static_cast<size_t>(c + 1)] ||
                        !Prev[static_cast<size_t>(c)] || !Next[static_cast<size_t>(c)];
      if (!Edge) continue;
      const TBGR& C = (((x + r + O.SelectionPhase) >> 2) & 1) ? A : Bc;
      P[0] = C.B;
      P[1] = C.G;
      P[2] = C.R;
    }
    std::swap(Prev, Cur);
    std::swap(Cur, Next);
  }
}

void RenderView(TPxViewModel& Model, TBitmap& Buffer, const TPxRenderOptions& O) {
  if (Buffer.Empty()) return;
  PaintViewBackground(Model, Buffer, O, BottomLayerHidesBackground(Model, O));
  RenderViewLayers(Model, Buffer, O);
  if (O.ShowSelection) RenderViewSelection(Model, Buffer, O);
}

}  // namespace vindral
