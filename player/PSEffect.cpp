/*
 * Keeps the catalogue of transition effects and works out the measures their drawing code uses.
 * Styles are numbered from 1, and both the name list and the effect table are indexed by Style -
 * 1, so the order of the names fixes the numbers. The table is put together once, on first use,
 * from the block family, the region family and the fade and pivot effects defined here. Callers go
 * from a number to an entry or a name, or from a name back to a number. Separately, EffectMetrics
 * turns a frame's progress into the pixel distances that the block effects build their rectangles
 * from.
 */
#include "player/PSEffect.h"

#include <QString>
#include <algorithm>
#include <array>

#include "platform/rtl/MulDiv.h"

namespace vindral::player {

namespace {

// The names as users and scripts know them, misspellings included; 18 and
// 33, 25 and 34 share a name, and a search finds the lower number.
constexpr std::array<const char*, EffectCount> Names = {
    "Expand from right",
    "Expand from left",
    "Slide in from right",
    "Slide in from left",
    "Reveal from left",
    "Reveal from right",
    "Expand in from right",
    "Expand in from left",
    "Expand in to middle",
    "Expand out from middle",
    "Reveal out from middle",
    "Reveal in from sides",
    "Expand in from sides",
    "Unroll from left",
    "Unroll from right",
    "Build up from right",
    "Build up from left",
    "Expand from bottom",
    "Expand from top",
    "Slide in from bottom",
    "Slide in from top",
    "Reveal from top",
    "Reveal from bottom",
    "Expand in from bottom",
    "Expand in from top",
    "Expand in to middle (horiz)",
    "Expand out from middle (horiz)",
    "Reveal from middle (horiz)",
    "Slide in from top / bottom",
    "Expand in from top / bottom",
    "Unroll from top",
    "Unroll from bottom",
    "Expand from bottom",
    "Expand in from top",
    "Expand from bottom right",
    "Expand from top right",
    "Expand from top left",
    "Expand from bottom left",
    "Slide in from bottom right",
    "Slide in from top right",
    "Slide in from top left",
    "Slide in from bottom left",
    "Reveal from top left",
    "Reveal from bottom left",
    "Reveal from bottom right",
    "Reveal from top right",
    "Appear and Contract to top left",
    "Appear and Contract to bottom left",
    "Appear and Contract to bottom right",
    "Appear and Contract to top right",
    "Appear and Contract to middle",
    "Expand out from centre",
    "Reveal out from centre",
    "Reveal in to centre",
    "Quarters Reveal in to middle",
    "Quarters Expand to middle",
    "Quarters Slide in to middle",
    "Curved Reveal from left",
    "Curved Reveal from right",
    "Bars in from right",
    "Bars in from left",
    "Bars left then right",
    "Bars right then left",
    "Bars from both sides",
    "Uneven shred from right",
    "Uneven shred from left",
    "Uneven shred out from middle (horiz)",
    "Uneven shred in to middle (horiz)",
    "Curved Reveal from top",
    "Curved Reveal from bottom",
    "Bars from bottom",
    "Bars from top",
    "Bars top then bottom",
    "Bars bottom then top",
    "Bars from top and bottom",
    "Unven shred from bottom",
    "Uneven shred from top",
    "Uneven shred from horizon",
    "Uneven shred in to horizon",
    "Curved reveal from top left",
    "Curved reveal from top right",
    "Curved reveal from bottom left",
    "Curved reveal from bottom right",
    "Circular reveal from centre",
    "Circular reveal to centre",
    "Criss Cross reveal from bottom right",
    "Criss Cross reveal from top right",
    "Criss Cross reveal from bottom left",
    "Criss Cross reveal from top left",
    "Criss Cross reveal bounce from top left",
    "Criss Cross reveal bounce from bottom left",
    "Criss Cross reveal bounce from top right",
    "Criss Cross reveal bounce from bottom right",
    "Criss Cross reveal from right top and bottom",
    "Criss Cross reveal from left top and bottom",
    "Criss Cross reveal from left right and bottom",
    "Criss Cross reveal from left right and top",
    "Criss Cross reveal from top left right and bottom",
    "Criss Cross reveal from bottom left top right",
    "Uneven shred from bottom and right",
    "Uneven shred from top and right",
    "Uneven shred from bottom and left",
    "Uneven shred from top and left",
    "Uneven shred from horiz and right",
    "Uneven shred from horiz and left",
    "Uneven shred from bottom and vert middle",
    "Uneven shred from top and vert middle",
    "Uneven shred from centre",
    "Uneven shred to centre",
    "Reveal diagonal from top left",
    "Reveal diagonal from top right",
    "Reveal diagonal from bottom left",
    "Reveal diagonal from bottom right",
    "Diagonal sweep from top left bottom right anticlockwise",
    "Diagonal sweep from top left bottom right clockwise",
    "Starburst clockwise from center",
    "Triangular shred to top left",
    "Fade",
    "Pivot from top left",
    "Pivot from bottom left",
    "Pivot from top right",
    "Pivot from bottom right",
    "Speckle appear from right",
    "Speckle appear from left",
    "Speckle appear from bottom",
    "Speckle appear from top",
    "Random squares appear",
    "Push right",
    "Push left",
    "Push and squeeze right",
    "Push and squeeze left",
    "Push down",
    "Push up",
    "Push and sqeeze down",
    "Push and sqeeze up",
    "Blind vertically",
    "Blind horizontally",
    "Uneven blind from left",
    "Uneven blind from right",
    "Uneven blind from top",
    "Uneven blind from bottom",
    "Rectangular shred",
    "Sweep clockwise",
    "Sweep anticlockwise",
    "Rectangles apear from left and disapear to right",
    "Rectangles apear from right and disapear to left",
    "Rectangles apear from up and disapear to bottom",
    "Rectangles apear from bottom and disapear to up",
    "Rotational rectangle",
    "Rotational star",
};

// The blend covers the pictures as a whole and depends on Progress alone, so the rectangle, step
// and context go unused.
void Fade(QImage& Display, const QImage& Image, TRect&, int, int Progress, TEffectContext&) {
  BlendBitmaps(Display, Image, Progress);
}

constexpr double Pi = 3.14159265358979323846;

// One body serves the four corners, and if constexpr keeps just the call that belongs to Style.
// The pivot lies one pixel outside the picture, at -1 or at W or H, so it is not itself a pixel of
// the picture. R supplies only the size; its position is not used.
template <int Style>
void Pivot(QImage& Display, const QImage& Image, TRect& R, int, int Progress, TEffectContext&) {
  const int W = R.Right - R.Left, H = R.Bottom - R.Top;
  // The picture swings into place about one of its corners, from a quarter
  // turn at the start to none at the end.
  const double Forward = (100 - Progress) * Pi / 200, Backward = (Progress - 100) * Pi / 200;
  // Forward is a quarter turn, Pi / 2, at Progress 0, Pi / 4 at 50 and 0 at 100. Backward is the
  // same angle with the opposite sign. Corners diagonally opposite each other share a sign, and
  // neighbouring corners turn in opposite directions.
  if constexpr (Style == 119) RotateBitmap(Display, Image, -1, -1, Forward);
  if constexpr (Style == 120) RotateBitmap(Display, Image, -1, H, Backward);
  if constexpr (Style == 121) RotateBitmap(Display, Image, W, -1, Backward);
  if constexpr (Style == 122) RotateBitmap(Display, Image, W, H, Forward);
}

std::array<TEffect, EffectCount> BuildTable() {
  std::array<TEffect, EffectCount> Table{};
  for (int N = 1; N <= EffectCount; ++N) {
    // The block family is asked first and the region family only for numbers it declines. If
    // neither answers, Proc stays null unless one of the assignments below fills it.
    TEffectProc Proc = BlockEffect(N);
    if (!Proc) Proc = RegionEffect(N);
    Table[size_t(N - 1)] = {Names[size_t(N - 1)], Proc};
  }
  // These five replace whatever the loop stored. The index is one less than the style, so entry
  // 117 is style 118, and the template arguments are styles, not indexes.
  Table[117] = {Names[117], &Fade};
  Table[118] = {Names[118], &Pivot<119>};
  Table[119] = {Names[119], &Pivot<120>};
  Table[120] = {Names[120], &Pivot<121>};
  Table[121] = {Names[121], &Pivot<122>};
  return Table;
}

const std::array<TEffect, EffectCount>& Table() {
  // A static local is built on the first call, even if several threads arrive together, and stays
  // until the program ends. Pointers handed out by EffectEntry therefore remain valid, and no
  // other global has to be set up before it.
  static const std::array<TEffect, EffectCount> Built = BuildTable();
  return Built;
}

}  // namespace

// Style 0, the custom effect, has no entry and gives null just like a number out of range, so
// callers must test the result before using it.
const TEffect* EffectEntry(int Style) {
  if (Style < 1 || Style > EffectCount) return nullptr;
  return &Table()[size_t(Style - 1)];
}

// Reads the name list directly and so does not cause the table to be built. A number out of range
// gives an empty string, which keeps it apart from style 0.
std::string EffectName(int Style) {
  if (Style == 0) return "Custom";
  if (Style < 1 || Style > EffectCount) return {};
  return Names[size_t(Style - 1)];
}

// Upper and lower case are treated alike, and the whole name must match. The result 0 means custom
// and -1 means unknown, so a test for a found effect must not treat 0 as failure. Names do not
// always lead back to their number: style 33 gives "Expand from bottom", which is found as 18.
int EffectStyleByName(const std::string& Name) {
  const QString Wanted = QString::fromUtf8(Name);
  if (Wanted.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) return 0;
  for (int N = 1; N <= EffectCount; ++N)
    if (Wanted.compare(QLatin1String(Names[size_t(N - 1)]), Qt::CaseInsensitive) == 0) return N;
  return -1;
}

TEffectMetrics EffectMetrics(const TRect& R, int Step, int Progress) {
  TEffectMetrics M;
  M.W = R.Right - R.Left;
  M.H = R.Bottom - R.Top;
  // An empty rectangle returns here with the default measures, because the lines below divide by
  // the width or the height.
  if (M.W <= 0 || M.H <= 0) return M;
  // Progress is applied to the longer side and the shorter one follows in proportion, so the finer
  // scale sets the pace. With W = 200, H = 100 and Progress = 25, X is 50 and Y is 25. At 100 they
  // are exactly W and H, so the last frame is complete. S is the grain: a Step of 9 gives 200 * 9
  // / 90 = 20.
  if (M.W >= M.H) {
    M.X = MulDiv(M.W, Progress, 100);
    M.Y = MulDiv(M.X, M.H, M.W);
    M.S = MulDiv(M.W, Step, 90);
  } else {
    // The same for upright pictures with the axes exchanged: W = 100, H = 200 and Progress = 25
    // give Y = 50 and X = 25.
    M.Y = MulDiv(M.H, Progress, 100);
    M.X = MulDiv(M.Y, M.W, M.H);
    M.S = MulDiv(M.H, Step, 90);
  }
  // Small pictures or steps round the grain to 0, which several effects
  // divide by or step with.
  M.S = std::max(M.S, 1);
  return M;
}

}  // namespace vindral::player
