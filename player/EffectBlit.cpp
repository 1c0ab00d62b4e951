#include "player/EffectBlit.h"

#include <algorithm>
#include <cstring>

#include "player/PSEffect.h"

namespace vindral::player {

namespace {

// Destination pixel I (counted from the edge the blit starts at) of a span
// Count long takes source pixel First + the centre of its cell.
inline int SourceIndex(int I, int Count, int First, int Length) {
  return First + int((int64_t(2 * I + 1) * Length) / (2 * int64_t(Count)));
}

}  // namespace

void StretchCopy(QImage& Dst, const TRect& Dest, const QImage& Src, const TRect& Source, TEffectContext& Context) {
  const int DW = Dst.width(), DH = Dst.height();
  const bool FlipX = Dest.Left > Dest.Right, FlipY = Dest.Top > Dest.Bottom;
  const int X0 = std::min(Dest.Left, Dest.Right), X1 = std::max(Dest.Left, Dest.Right);
  const int Y0 = std::min(Dest.Top, Dest.Bottom), Y1 = std::max(Dest.Top, Dest.Bottom);
  const int CountX = X1 - X0, CountY = Y1 - Y0;
  const int SW = Source.Right - Source.Left, SH = Source.Bottom - Source.Top;
  if (CountX <= 0 || CountY <= 0 || SW <= 0 || SH <= 0 || DW <= 0 || DH <= 0) return;
  const int CX0 = std::max(X0, 0), CX1 = std::min(X1, DW);
  const int CY0 = std::max(Y0, 0), CY1 = std::min(Y1, DH);
  if (CX0 >= CX1 || CY0 >= CY1) return;

  std::vector<int32_t>& Rows = Context.Rows;
  Rows.resize(size_t(CY1 - CY0));
  bool FromBelow = true, FromAbove = true;
  for (int Y = CY0; Y < CY1; ++Y) {
    int J = Y - Y0;
    if (FlipY) J = CountY - 1 - J;
    const int SY = CountY == SH ? Source.Top + J : SourceIndex(J, CountY, Source.Top, SH);
    Rows[size_t(Y - CY0)] = SY;
    FromBelow = FromBelow && SY >= Y;
    FromAbove = FromAbove && SY <= Y;
  }

  // The push effects move the old picture within the frame itself. Walking
  // the rows away from the rows they read (top down when every row takes one
  // from below, bottom up when from above) reads each row before it is
  // overwritten, so one row's copy suffices; any other mapping reads a copy.
  const QImage* From = &Src;
  const bool InPlace = Src.constBits() == Dst.constBits();
  if (InPlace && !FromBelow && !FromAbove) {
    if (Context.Scratch.size() != Dst.size() || Context.Scratch.format() != Dst.format())
      Context.Scratch = QImage(Dst.size(), Dst.format());
    for (int Y = 0; Y < DH; ++Y) std::memcpy(Context.Scratch.scanLine(Y), Dst.constScanLine(Y), size_t(DW) * 4);
    From = &Context.Scratch;
  }
  const bool RowCopy = InPlace && From == &Src;
  const bool BottomUp = RowCopy && !FromBelow;
  const int SrcW = From->width(), SrcH = From->height();
  if (RowCopy) Context.Row.resize(size_t(SrcW));

  // Columns: a plain shift copies rows at once, anything else goes by table.
  const bool Shift = !FlipX && CountX == SW;
  std::vector<int32_t>& Map = Context.Map;
  int RunX0 = CX0, RunX1 = CX1;
  if (Shift) {
    // Destination X takes source X - X0 + Source.Left; keep it inside.
    RunX0 = std::max(CX0, X0 - Source.Left);
    RunX1 = std::min(CX1, X0 - Source.Left + SrcW);
    if (RunX0 >= RunX1) return;
  } else {
    Map.resize(size_t(CX1 - CX0));
    for (int X = CX0; X < CX1; ++X) {
      int I = X - X0;
      if (FlipX) I = CountX - 1 - I;
      const int SX = SourceIndex(I, CountX, Source.Left, SW);
      Map[size_t(X - CX0)] = (SX >= 0 && SX < SrcW) ? SX : -1;
    }
  }
  const int Count = CY1 - CY0;
  for (int K = 0; K < Count; ++K) {
    const int Y = BottomUp ? CY1 - 1 - K : CY0 + K;
    const int SY = Rows[size_t(Y - CY0)];
    if (SY < 0 || SY >= SrcH) continue;
    const auto* In = reinterpret_cast<const uint32_t*>(From->constScanLine(SY));
    if (RowCopy) {
      std::memcpy(Context.Row.data(), In, size_t(SrcW) * 4);
      In = Context.Row.data();
    }
    auto* Out = reinterpret_cast<uint32_t*>(Dst.scanLine(Y));
    if (Shift) {
      std::memcpy(Out + RunX0, In + (RunX0 - X0 + Source.Left), size_t(RunX1 - RunX0) * 4);
    } else {
      const int32_t* M = Map.data();
      for (int X = CX0; X < CX1; ++X) {
        const int32_t SX = M[X - CX0];
        if (SX >= 0) Out[X] = In[SX];
      }
    }
  }
}

void MirrorCopy(QImage& Dst, const TRect& Dest, const QImage& Image, bool FlipV, bool FlipH, const TRect& Source,
                TEffectContext& Context) {
  TRect S{std::max(Source.Left, 0), std::max(Source.Top, 0), std::min(Source.Right, Image.width()),
          std::min(Source.Bottom, Image.height())};
  if (S.Left >= S.Right || S.Top >= S.Bottom) return;
  TRect D = Dest;
  if (FlipH) {
    D.Left = Dest.Right + 1;
    D.Right = Dest.Left - 1;
  }
  if (FlipV) {
    D.Top = Dest.Bottom + 1;
    D.Bottom = Dest.Top - 1;
  }
  StretchCopy(Dst, D, Image, S, Context);
}

}  // namespace vindral::player
