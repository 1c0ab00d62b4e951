/*
 * Flows text into a box line by line and draws it through a text device, which TPxCanvasTextDevice
 * implements over a TPxCanvas. Layout makes two passes over a line: the first measures characters
 * and finds where the line ends, the second aligns, places and draws them. At a zoom other than 1
 * the second pass records positions, and a last loop draws them scaled. Measurements stay in
 * FCache between calls, so after a change to text, formats, fonts or FixedHeight a caller needs
 * Invalidate before the next Layout.
 */
#include "app/vector/PxTextControl.h"

#include <QFontMetrics>
#include <cmath>

namespace vindral {

namespace {

int Trunc(double V) {
  return static_cast<int>(V);
}

bool IsControl(unsigned char C) {
  return C <= 30 || C == 127;
}

TColor Inverted(TColor C) {
  return ~ColorToRGB(C) & 0xFFFFFF;
}

}  // namespace

// ---- the canvas as text device ------------------------------------------------------------

void TPxCanvasTextDevice::SetFont(const std::string& Face, int Height, uint8_t Style, int Quality) {
  TLogFontA F;
  SetFaceName(F, Face);
  F.lfHeight = Height;
  F.lfWeight = Style & fsBold ? 700 : 400;
  F.lfItalic = (Style & fsItalic) != 0;
  F.lfUnderline = (Style & fsUnderline) != 0;
  F.lfStrikeOut = (Style & fsStrikeOut) != 0;
  FCanvas.SetFont(FontFromLogFont(F, Height, Quality), 0);
}

int TPxCanvasTextDevice::CharWidth(unsigned char C) {
  return FCanvas.TextWidth(std::string(1, static_cast<char>(C)));
}

void TPxCanvasTextDevice::Metrics(int& Height, int& Leading, int& Descent) {
  Height = FCanvas.Ascent() + FCanvas.Descent();
  Leading = FCanvas.InternalLeading();
  Descent = FCanvas.Descent();
}

int TPxCanvasTextDevice::CanvasFontHeight() {
  return FCanvas.Ascent() + FCanvas.Descent();
}

void TPxCanvasTextDevice::DrawChar(int X, int Baseline, unsigned char C, TColor Fore, TColor Back, bool Opaque,
                                   const TRect& Clip) {
  FCanvas.TextAlign = ptaBaseline;
  FCanvas.FontColor = Fore;
  FCanvas.Brush.Color = Back;
  FCanvas.Brush.Style = Opaque ? bsSolid : bsClear;
  // TextOut paints a background when both this flag and a non-clear brush are set.
  FCanvas.TextBackground = Opaque;
  FCanvas.TextRect(Clip, X, Baseline, std::string(1, static_cast<char>(C)));
  FCanvas.TextBackground = false;
  FCanvas.TextAlign = ptaTop;
}

void TPxCanvasTextDevice::DrawBox(int X1, int Y1, int X2, int Y2, TColor PenColor, int PenStyle, TColor BrushColor,
                                  int BrushStyle) {
  FCanvas.Pen.Width = 1;
  FCanvas.Pen.Color = PenColor;
  FCanvas.Pen.Style = static_cast<TPenStyle>(PenStyle);
  FCanvas.Pen.Mode = pmCopy;
  FCanvas.Brush.Color = BrushColor;
  FCanvas.Brush.Style = static_cast<TBrushStyle>(BrushStyle);
  FCanvas.Rectangle(X1, Y1, X2, Y2);
  FCanvas.Pen.Style = psSolid;
}

// ---- layout -----------------------------------------------------------------------------

void TPxTextControl::Invalidate(int Index) {
  if (Index < static_cast<int>(FCache.size())) FCache.resize(static_cast<size_t>(std::max(Index, 0)));
}

int TPxTextControl::FormatOf(int Index) const {
  // -1 stands for the control's own font and colours. It also covers an entry that points past
  // Formats, such as 2 when there are two formats.
  if (SingleFont || !Formats || !FormatIndex || Index < 0 || Index >= static_cast<int>(FormatIndex->size())) return -1;
  const int F = (*FormatIndex)[static_cast<size_t>(Index)];
  return F >= 0 && F < static_cast<int>(Formats->size()) ? F : -1;
}

uint8_t TPxTextControl::FontStyle() const {
  return static_cast<uint8_t>((Font.lfWeight >= 700 ? fsBold : 0) | (Font.lfItalic ? fsItalic : 0) |
                              (Font.lfUnderline ? fsUnderline : 0) | (Font.lfStrikeOut ? fsStrikeOut : 0));
}

void TPxTextControl::ApplyFormat(TPxTextDevice& Device, int Index) {
  const int F = FormatOf(Index);
  // FApplied remembers what the device holds, so a run of one format sets the font once. -2 equals
  // no result of FormatOf and forces the next call to set it.
  if (F == FApplied) return;
  FApplied = F;
  if (F < 0) {
    Device.SetFont(FaceName(Font), Font.lfHeight, FontStyle(), TextQuality);
  } else {
    const TPxVCharFormat& R = (*Formats)[static_cast<size_t>(F)];
    Device.SetFont(R.FontName(), R.Height(), R.Style(), TextQuality);
  }
}

const TPxTextControl::TCharMetrics& TPxTextControl::Measure(TPxTextDevice& Device, int Index) {
  if (static_cast<int>(FCache.size()) <= Index) FCache.resize(static_cast<size_t>(Index) + 1);
  TCharMetrics& M = FCache[static_cast<size_t>(Index)];
  // A zero width or height marks an entry as not measured. The returned reference points into
  // FCache, so it holds only until a call with a higher Index resizes the vector.
  if (M.W == 0 || M.H == 0) {
    ApplyFormat(Device, Index);
    unsigned char C = static_cast<unsigned char>((*Text)[static_cast<size_t>(Index)]);
    if (IsControl(C)) C = ' ';
    M.W = Device.CharWidth(C);
    if (FixedHeight != 0) {
      M.H = FixedHeight, M.Leading = 0, M.Descent = 0;
    } else {
      Device.Metrics(M.H, M.Leading, M.Descent);
    }
  }
  return M;
}

void TPxTextControl::Layout(TPxTextDevice& Device, int X, int Y, int W, int H) {
  if (W <= 1 || H <= 1 || !Text) return;
  const std::string& S = *Text;
  const int N0 = static_cast<int>(S.size());
  FApplied = -2;
  Device.DrawBox(X, Y, X + static_cast<int>(std::nearbyint(W * Zoom)), Y + static_cast<int>(std::nearbyint(H * Zoom)),
                 AlphaMode ? FontColor : FramePenColor, FramePenStyle, BoxBrushColor, BoxBrushStyle);
  const double ML = Margins[0], MT = Margins[1], MR = Margins[2], MB = Margins[3];
  // The 2 leaves one unit on each side of the box. With W 200 and side margins of 5 percent,
  // InnerWidth is 200 - 10 - 10 - 2 = 178 and OffsetX is 10 + 1 = 11.
  InnerWidth = Trunc(W - W * MR / 100 - W * ML / 100) - 2;
  InnerHeight = Trunc(H - H * MB / 100 - H * MT / 100) - 2;
  OffsetX = Trunc(W * ML / 100) + 1;
  OffsetY = Trunc(H * MT / 100) + 1;
  const int WI = InnerWidth, OX = OffsetX, OY = OffsetY;
  const TRect Clip{X + OX, Y + OY, Trunc(WI * Zoom + X + OX), Trunc(InnerHeight * Zoom + Y + OY)};
  CharX.assign(static_cast<size_t>(N0), -1);
  CharY.assign(static_cast<size_t>(N0), -1);
  CharW.assign(static_cast<size_t>(N0), 0);

  struct TRecorded {
    int X, Y, Index;
  };
  std::vector<TRecorded> Recorded;

  if (N0 == 0) {
    ApplyFormat(Device, -1);
    CaretX = OX, CaretY = OY, CaretHeight = Device.CanvasFontHeight();
    return;
  }
  int LineY = 0, Start = 0;
  int M = 0, G = 0, D = 0;
  bool Done = false;
  while (!Done && Start <= N0) {
    // Measuring pass.
    int A = 0, NX = 0, End = N0, Wrap = -1;
    bool EndsByFeed = false;
    // The line starts with the metrics of the last character measured on the
    // line before (the one that did not fit, or the line feed).
    int LastM = M, LastG = G, LastD = D;
    for (int J = Start;; ++J) {
      if (J >= N0) break;
      CharX[static_cast<size_t>(J)] = NX + OX;
      CharY[static_cast<size_t>(J)] = OY + LineY;
      const TCharMetrics& CM = Measure(Device, J);
      CharW[static_cast<size_t>(J)] = CM.W;
      M = std::max(M, CM.H), G = std::max(G, CM.Leading), D = std::max(D, CM.Descent);
      LastM = CM.H, LastG = CM.Leading, LastD = CM.Descent;
      // The feed is measured before this test, so an empty line still gets a height.
      if (S[static_cast<size_t>(J)] == '\n') {
        End = J;
        EndsByFeed = true;
        break;
      }
      // Two units stay free: with WI 100 and NX 90, a width of 7 fits and 8 wraps.
      if (NX + CM.W + 2 >= WI) {
        // Back to the blank before the word that does not fit; the blank stays on the line.
        int K = J;
        while (K > Start && S[static_cast<size_t>(K)] != ' ') --K;
        // When "ab cd" overflows at d, K stops at 2 and Wrap is 3, so the next line starts with c.
        // With no blank after Start, the word itself is cut at J.
        Wrap = K == Start ? J : K + 1;
        // Not even one character fits; going on would repeat the same Start forever.
        if (Wrap == Start) {
          Done = true;
          End = Start;
        } else {
          End = Wrap;
        }
        break;
      }
      A += CM.W;
      NX = A;
    }
    if (Done) break;
    // Alignment of the line, from its last character.
    double Fct = 1.0;
    int Offset = 0;
    int L = End - 1;
    if (L >= 0 && L < N0 && S[static_cast<size_t>(L)] == '\n') --L;
    if (L >= 0 && L < N0 && S[static_cast<size_t>(L)] == ' ') --L;
    if (L == -1) L = 0;
    if (L >= Start && L < N0) {
      const int F = FormatOf(L);
      const int Align = F >= 0 ? (*Formats)[static_cast<size_t>(F)].Alignment() : Alignment;
      const int XL = CharX[static_cast<size_t>(L)], WL = CharW[static_cast<size_t>(L)];
      // XL already contains OX. With WI 178 and XL + WL = 100, right alignment shifts the line by
      // 77 and centring by 39.
      if (Align == 1) Offset = WI - XL - WL - 1;
      if (Align == 2) Offset = (WI - XL - WL) / 2;
      if (Align == 3) {
        // The last line of a paragraph keeps its natural width. Elsewhere WI 180 and XL + WL = 149
        // give Fct 180 / 150 = 1.2.
        const bool ParagraphEnd = End >= N0 || S[static_cast<size_t>(End)] == '\n' || End + 1 >= N0;
        if (!ParagraphEnd && XL + WL + 1 != 0) Fct = static_cast<double>(WI) / (XL + WL + 1);
      }
    }
    // Drawing pass.
    double Acc = Offset;
    int NXd = Offset, E = 0;
    int J = Start;
    for (;; ++J) {
      if (Wrap >= 0 && J == Wrap) break;
      if (J >= N0) {
        Done = true;
        break;
      }
      const unsigned char C = static_cast<unsigned char>(S[static_cast<size_t>(J)]);
      if (C == '\n') {
        if (J == 0 && CaretIndex == 0) CaretX = OX, CaretY = OY, CaretHeight = M;
        if (J + 1 >= N0) Done = true;
        break;
      }
      const TCharMetrics& CM = Measure(Device, J);
      // The whole line shares one baseline, taken from its largest height and leading: 19 - 3 puts
      // it 16 below the top of the line, whatever the size of this character.
      const int Baseline = Y + OY + LineY + M - G;
      const int CX = X + OX + NXd;
      CharX[static_cast<size_t>(J)] = NXd + OX;
      CharY[static_cast<size_t>(J)] = OY + LineY;
      const bool Selected = J >= SelStart && J < SelEnd;
      const int F = FormatOf(J);
      TColor Fore = F >= 0 && !AlphaMode ? (*Formats)[static_cast<size_t>(F)].FontColor() : FontColor;
      TColor Back = F >= 0 && !AlphaMode ? (*Formats)[static_cast<size_t>(F)].BackColor() : CharBrushColor;
      bool Opaque = (F >= 0 ? (*Formats)[static_cast<size_t>(F)].BackStyle() : CharBrushStyle) == bsSolid;
      // SelEnd is exclusive. Opaque is forced so that the inverted background shows even where the
      // format's own is clear.
      if (Selected) Fore = Inverted(Fore), Back = Inverted(Back), Opaque = true;
      if (Zoom == 1.0) {
        // Measuring ran ahead to the end of the line, so the device may hold another character's
        // font here.
        ApplyFormat(Device, J);
        // Justification opened a gap: blanks keep the character background under it.
        if (Acc != NXd && E < NXd && Opaque)
          for (int GX = E; GX < NXd; ++GX) Device.DrawChar(X + OX + GX, Baseline, ' ', Fore, Back, true, Clip);
        Device.DrawChar(CX, Baseline, IsControl(C) ? ' ' : C, Fore, Back, Opaque, Clip);
      } else {
        // Drawing waits because it needs scaled fonts, while later lines are still to be measured
        // unscaled. Line breaks therefore do not depend on Zoom.
        Recorded.push_back({CX, Baseline, J});
      }
      if (CaretIndex == J) CaretX = NXd + OX, CaretY = OY + LineY, CaretHeight = M;
      // After a wrap the caret first lands at the end of this line, then the test above moves it
      // when the next line draws that character. At the end of the text it stays here.
      if (CaretIndex == J + 1) CaretX = NXd + OX + CM.W, CaretY = OY + LineY, CaretHeight = M;
      Acc += CM.W;
      E = NXd + CM.W;
      // Taken from the running sum of unstretched widths, so truncation does not build up: widths
      // of 7 at Fct 1.2 end at 8, 16 and 25.
      NXd = Trunc(Acc * Fct);
    }
    // Line end.
    LineY += M + LineSpacing;
    if (EndsByFeed) {
      // Provisional: later lines move the caret on, and it stays here when the feed ends the text.
      if (CaretIndex > End) CaretX = OX, CaretY = OY + LineY, CaretHeight = M;
      Start = End + 1;
    } else if (Wrap >= 0) {
      Start = Wrap;
    } else {
      Done = true;
    }
    if (Start >= N0 && !EndsByFeed) Done = true;
    M = LastM, G = LastG, D = LastD;
  }
  if (Zoom != 1.0) {
    for (size_t K = 0; K < Recorded.size(); ++K) {
      const TRecorded& R = Recorded[K];
      const int F = FormatOf(R.Index);
      const TPxVCharFormat* Fm = F >= 0 ? &(*Formats)[static_cast<size_t>(F)] : nullptr;
      const int Height = Trunc((Fm ? Fm->Height() : Font.lfHeight) * Zoom);
      const uint8_t Style = Fm ? Fm->Style() : FontStyle();
      Device.SetFont(Fm ? Fm->FontName() : FaceName(Font), Height, Style, TextQuality);
      FApplied = -2;
      TColor Fore = Fm && !AlphaMode ? Fm->FontColor() : FontColor;
      TColor Back = Fm && !AlphaMode ? Fm->BackColor() : CharBrushColor;
      bool Opaque = (Fm ? Fm->BackStyle() : CharBrushStyle) == bsSolid;
      if (R.Index >= SelStart && R.Index < SelEnd) Fore = Inverted(Fore), Back = Inverted(Back), Opaque = true;
      const unsigned char C = static_cast<unsigned char>(S[static_cast<size_t>(R.Index)]);
      // Scaling is about the box corner: with X 10 and Zoom 1.5, a character at 30 goes to 10 + 20
      // * 1.5 = 40.
      const int ZX = X + Trunc((R.X - X) * Zoom), ZY = Y + Trunc((R.Y - Y) * Zoom);
      // Scaled positions open gaps between characters: blanks in the
      // character's background close them up to the next one on the line.
      if (K + 1 < Recorded.size() && Recorded[K + 1].Y == R.Y) {
        const int NextX = X + Trunc((Recorded[K + 1].X - X) * Zoom);
        const int BlankWidth = Device.CharWidth(' ');
        if (BlankWidth > 0)
          for (int BX = ZX; BX < NextX; BX += BlankWidth) Device.DrawChar(BX, ZY, ' ', Fore, Back, Opaque, Clip);
      }
      Device.DrawChar(ZX, ZY, IsControl(C) ? ' ' : C, Fore, Back, Opaque, Clip);
    }
    for (size_t I = 0; I < CharX.size(); ++I)
      if (CharX[I] >= 0) CharX[I] = Trunc(CharX[I] * Zoom), CharY[I] = Trunc(CharY[I] * Zoom);
    CaretX = Trunc(CaretX * Zoom), CaretY = Trunc(CaretY * Zoom), CaretHeight = Trunc(CaretHeight * Zoom);
  }
  // A feed's entry still holds its measured, unaligned position; the caret's aligned one replaces
  // it, once both are scaled.
  if (CaretIndex >= 0 && CaretIndex < N0)
    CharX[static_cast<size_t>(CaretIndex)] = CaretX, CharY[static_cast<size_t>(CaretIndex)] = CaretY;
}

}  // namespace vindral
