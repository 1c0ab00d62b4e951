// Text drawn into bitmaps: the blend weights, the alpha helpers, and whole
// lines of text in each draw mode, aligned, turned, shadowed and clipped.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <string>

#include "script/image_api/RenderText.h"

using namespace vindral;

namespace {

// Fonts need a GUI application; the offscreen platform serves.
bool EnsureGuiApplication() {
  // Qt allows one application object per process. If another test made a plain QCoreApplication,
  // fonts cannot be used and the cast yields null, so the answer is false and the fixture skips.
  if (QCoreApplication::instance()) return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  // A platform chosen by the caller's environment is kept. The variable must be set before the
  // application is constructed, since Qt reads it there.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication keeps a reference to the argument count and the argument array, so both must
  // outlive this function; plain locals would dangle.
  static int Argc = 1;
  static char Name[] = "image_api_tests";
  static char* Argv[] = {Name, nullptr};
  new QGuiApplication(Argc, Argv);  // lives as long as the test program
  return true;
}

// Only tests that need fonts use this fixture. The DrawAlpha and AlphaHelpers tests work on bare
// images and run without a GUI application.
class RenderTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EnsureGuiApplication()) GTEST_SKIP() << "no GUI application in this test program";
  }
};

// Windows colour values: red in the low byte.
constexpr int kRed = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0, kBlue = 0xFF0000;

// The negative size asks for a character height of 24 instead of a cell height. Red text on a blue
// box differs from the grey canvas in every channel, so each part can be told apart by its pixels.
TRenderTextOptions Line(const std::string& Text, int DrawMode, int Color = kRed) {
  TRenderTextOptions O;
  O.Text = Text;
  O.Font = "DejaVu Sans";
  O.Size = -24;
  O.Color = Color;
  O.BkColor = kBlue;
  O.DrawMode = DrawMode;
  O.Alpha = 255;
  return O;
}

// Mid grey leaves room to blend up as well as down, so a wrong weight shows in either direction.
QImage Canvas(int W, int H, QColor Fill = QColor(128, 128, 128), QImage::Format F = QImage::Format_BGR888) {
  QImage A(W, H, F);
  A.fill(Fill);
  return A;
}

// The rectangle of pixels that differ between two pictures.
QRect ChangedRect(const QImage& A, const QImage& B) {
  // Starts as a null rectangle, and uniting it with the first differing pixel gives just that
  // pixel. Equal pictures therefore return an empty rectangle. B must be at least as large as A,
  // and a pixel painted in its old colour does not count.
  QRect R;
  for (int Y = 0; Y < A.height(); ++Y)
    for (int X = 0; X < A.width(); ++X)
      if (A.pixel(X, Y) != B.pixel(X, Y)) R |= QRect(X, Y, 1, 1);
  return R;
}

// The box of a line as the text facility measures it.
QSize TextBox(const TRenderTextOptions& O) {
  // The font goes through the same SetFont as the drawing tests use, at angle 0, so this is the
  // size of the box before any turning. It needs the GUI application.
  TFastDIB D;
  SetFont(D, O.Font, O.Size, O.Width, O.Style, 0);
  const QFontMetrics M(D.Font);
  return QSize(M.horizontalAdvance(QString::fromStdString(O.Text)), M.height());
}

}  // namespace

// The weight of each blend: one white source pixel onto a black target
// pixel (and one black onto white for the downward rounding).
TEST(DrawAlpha, BlendWeightsFollowModeAlphaAndSourceAlpha) {
  // Mode 2 blends smoothly. Mode 1 knows only leave, halve and copy: source alphas 64, 128 and 255
  // give those three, and without per-pixel alpha the global value itself is the weight. A blended
  // or copied pixel hands its own alpha to a 32-bit target, or 255 from a 24-bit source. Half
  // weight gives 127 through per-pixel alpha but 128 through the global alpha alone, so the two
  // paths round differently.
  struct Case {
    const char* Why;
    int SourceBits, Mode;
    bool PerPixel;
    int Alpha, SourceAlpha;
    int Expected, ExpectedAlpha;  // ExpectedAlpha: a 32-bit target's alpha byte
  } const kCases[] = {
      {"opaque pixel, full alpha: 255/256 of the way", 32, 2, true, 255, 255, 254, 255},
      {"half source alpha", 32, 2, true, 255, 128, 127, 128},
      {"half global alpha", 32, 2, true, 128, 255, 127, 255},
      {"source alpha 0 is skipped", 32, 2, true, 255, 0, 0, 7},
      {"smallest weight", 32, 2, true, 1, 1, 0, 1},
      {"global alpha only", 32, 2, false, 100, 0, 100, 0},
      {"full alpha without per-pixel alpha copies", 32, 2, false, 255, 10, 255, 10},
      {"mode 0 copies whatever the alpha", 32, 0, true, 0, 10, 255, 10},
      {"alpha 0 draws nothing", 32, 2, true, 0, 255, 0, 7},
      {"mode 1: weight 3 copies", 32, 1, true, 255, 255, 255, 255},
      {"mode 1: weight 1 halves", 32, 1, true, 255, 128, 127, 128},
      {"mode 1: weight 0 leaves", 32, 1, true, 255, 64, 0, 7},
      {"mode 1 without per-pixel: alpha 1 halves", 32, 1, false, 1, 255, 127, 255},
      {"mode 1 without per-pixel: alpha 2 copies", 32, 1, false, 2, 255, 255, 255},
      {"mode 1 without per-pixel: larger alphas leave", 32, 1, false, 100, 255, 0, 7},
      {"24-bit source at full alpha copies", 24, 2, true, 255, 0, 255, 255},
      {"24-bit source blends by the global alpha", 24, 2, true, 128, 0, 128, 255},
  };
  for (const Case& C : kCases)
    for (QImage::Format TF : {QImage::Format_BGR888, QImage::Format_ARGB32}) {
      SCOPED_TRACE(std::string(C.Why) + (TF == QImage::Format_ARGB32 ? " onto 32 bits" : " onto 24 bits"));
      QImage S(1, 1, C.SourceBits == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
      uchar* P = S.scanLine(0);
      // Bytes are written directly, in the order blue, green, red, alpha, which is how ARGB32 lies
      // in memory on a little-endian machine.
      P[0] = P[1] = P[2] = 255;
      if (C.SourceBits == 32) P[3] = static_cast<uchar>(C.SourceAlpha);
      QImage T(1, 1, TF);
      uchar* Q = T.scanLine(0);
      Q[0] = Q[1] = Q[2] = 0;
      // The 7 marks an untouched pixel: where the row expects 7 the alpha byte must not have been
      // written at all, which the colour alone could not show for a weight that rounds to 0.
      if (TF == QImage::Format_ARGB32) Q[3] = 7;
      DrawAlpha(S, T, 0, 0, 0, 0, 1, 1, C.Mode, C.PerPixel, C.Alpha);
      EXPECT_EQ(Q[0], C.Expected);
      EXPECT_EQ(Q[1], C.Expected);
      EXPECT_EQ(Q[2], C.Expected);
      if (TF == QImage::Format_ARGB32) EXPECT_EQ(Q[3], C.ExpectedAlpha);
    }
  // Downwards the shift rounds towards minus infinity: black over white
  // lands on 0, not 1.
  QImage S(1, 1, QImage::Format_ARGB32);
  S.fill(qRgba(0, 0, 0, 255));
  QImage T = Canvas(1, 1, Qt::white);
  // The step is -255 * 255 / 256, about -254.004. Rounded down it is -255 and the result 0; cut
  // towards zero it would be -254 and leave 1.
  DrawAlpha(S, T, 0, 0, 0, 0, 1, 1, 2, true, 255);
  EXPECT_EQ(T.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(DrawAlpha, RectanglesAreClippedAtBothBitmaps) {
  QImage S(4, 4, QImage::Format_ARGB32);
  // Red holds the column and green the row, so the colour of one copied pixel tells which source
  // pixel it came from.
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) S.setPixel(X, Y, qRgba(X * 60, Y * 60, 0, 255));
  // A cut on one side must move the other side too. In the first row the target starts at -2, -1,
  // so two columns and one row fall away, and the remaining 2 by 3 pixels begin at source 2, 1. In
  // the third row the source starts at -1, -2, so the target begins at 1, 2 instead.
  struct Case {
    int DstX, DstY, SrcX, SrcY, W, H;
    QRect Changed;  // in the target
    QPoint SourceOfTopLeft;
  } const kCases[] = {
      {-2, -1, 0, 0, 4, 4, QRect(0, 0, 2, 3), QPoint(2, 1)},
      {3, 3, 0, 0, 4, 4, QRect(3, 3, 2, 2), QPoint(0, 0)},
      {0, 0, -1, -2, 4, 4, QRect(1, 2, 3, 2), QPoint(0, 0)},
      {1, 1, 2, 2, 9, 9, QRect(1, 1, 2, 2), QPoint(2, 2)},
      {5, 0, 0, 0, 4, 4, QRect(), QPoint()},
      {0, 0, 0, 0, 0, 3, QRect(), QPoint()},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(std::to_string(C.DstX) + "," + std::to_string(C.DstY) + " from " + std::to_string(C.SrcX) + "," +
                 std::to_string(C.SrcY));
    // No source pixel has this colour, as their blue is 0, so every copied pixel counts as
    // changed.
    const QImage ABefore = Canvas(5, 5, QColor(1, 2, 3));
    // A QImage copy shares its pixels until one side is written to, so ABefore keeps the old
    // picture while T is drawn on.
    QImage T = ABefore;
    DrawAlpha(S, T, C.DstX, C.DstY, C.SrcX, C.SrcY, C.W, C.H, 0, false, 255);
    EXPECT_EQ(ChangedRect(ABefore, T), C.Changed);
    if (!C.Changed.isEmpty()) EXPECT_EQ(T.pixel(C.Changed.topLeft()) & 0xFFFFFF, S.pixel(C.SourceOfTopLeft) & 0xFFFFFF);
  }
}

TEST(DrawAlpha, OtherTargetDepthsStayUnchanged) {
  QImage S(2, 2, QImage::Format_ARGB32);
  S.fill(Qt::white);
  QImage T(2, 2, QImage::Format_Grayscale8);
  T.fill(5);
  // Mode 0 would copy at any alpha on 24 or 32 bits, so only the depth of the target can stop it
  // here.
  DrawAlpha(S, T, 0, 0, 0, 0, 2, 2, 0, false, 255);
  EXPECT_EQ(T.constScanLine(1)[1], 5);
}

TEST(AlphaHelpers, FillSetAndDeriveAlpha) {
  QImage A(4, 3, QImage::Format_ARGB32);
  A.fill(qRgba(30, 60, 90, 17));
  // An alpha of -1 leaves the alpha byte as it was, here 17, while the 200 further down is written
  // along with the colour.
  FillColor(A, -1, 1, 3, 5, kRed, -1);  // clipped to columns 0-1, rows 1-2
  EXPECT_EQ(A.pixel(0, 0), qRgba(30, 60, 90, 17));
  EXPECT_EQ(A.pixel(1, 2), qRgba(255, 0, 0, 17));
  EXPECT_EQ(A.pixel(2, 2), qRgba(30, 60, 90, 17));
  FillColor(A, 3, 0, 1, 1, kBlue, 200);
  EXPECT_EQ(A.pixel(3, 0), qRgba(0, 0, 255, 200));
  // The new alpha is the mean of the three colour channels and the old alpha plays no part: 30, 60
  // and 90 give 60, and pure red gives 255 / 3 = 85.
  AlphaFromGray(A);
  EXPECT_EQ(qAlpha(A.pixel(0, 0)), (30 + 60 + 90) / 3);
  EXPECT_EQ(qAlpha(A.pixel(1, 2)), 85);
  SetAlpha(A, 9);
  EXPECT_EQ(qAlpha(A.pixel(2, 1)), 9);

  // A 2x2 grey mask over a 4x3 bitmap: the mask lies over the bitmap's
  // bottom rows (storage order), the rest gets the outside value.
  QImage M(2, 2, QImage::Format_BGR888);
  M.fill(QColor(30, 60, 90));
  // The mask's two rows fall on rows 1 and 2 and its columns on 0 and 1. Pixel 0, 0 lies above it
  // and 2, 2 to its right, so both get 250.
  AlphaFromMask(A, M, 250);
  EXPECT_EQ(qAlpha(A.pixel(0, 2)), 60);
  EXPECT_EQ(qAlpha(A.pixel(1, 1)), 60);
  EXPECT_EQ(qAlpha(A.pixel(0, 0)), 250);
  EXPECT_EQ(qAlpha(A.pixel(2, 2)), 250);
  QImage G(4, 3, QImage::Format_Grayscale8);
  G.fill(77);
  // This mask covers the whole bitmap, so the outside value 0 must not appear anywhere.
  AlphaFromMask(A, G, 0);
  EXPECT_EQ(qAlpha(A.pixel(3, 0)), 77);

  QImage B = Canvas(2, 2);
  FillColor(B, 0, 0, 2, 2, kRed, 0);
  EXPECT_EQ(B.pixel(1, 1), qRgb(255, 0, 0));
  SetAlpha(B, 0);  // no alpha at 24 bits
  AlphaFromGray(B);
  EXPECT_EQ(B.pixel(1, 1), qRgb(255, 0, 0));
}

TEST_F(RenderTextTest, FontsTakeTheCellOrTheCharacterHeightAndTheStyle) {
  TFastDIB D;
  // A positive size is the height of the whole cell, ascent and descent included, so the metrics
  // must come to 40. The negative size below sets the character height, and the cell then turns
  // out taller.
  SetFont(D, "DejaVu Sans", 40, 0, {.Bold = true, .Underline = true}, 450);
  EXPECT_NEAR(QFontMetrics(D.Font).height(), 40, 1);
  EXPECT_EQ(D.Font.weight(), QFont::Bold);
  EXPECT_TRUE(D.Font.underline());
  EXPECT_FALSE(D.Font.italic());
  EXPECT_EQ(D.Escapement, 450);
  // The second call must replace the first style, not add to it: bold is gone again afterwards.
  SetFont(D, "DejaVu Sans", -40, 0, {.Italic = true, .StrikeOut = true}, 0);
  EXPECT_EQ(D.Font.pixelSize(), 40);
  EXPECT_GT(QFontMetrics(D.Font).height(), 40);
  EXPECT_EQ(D.Font.weight(), QFont::Normal);
  EXPECT_TRUE(D.Font.italic());
  EXPECT_TRUE(D.Font.strikeOut());
  // The width is taken from the font at hand, so the test does not depend on one font's measures.
  const int ANatural = QFontMetrics(D.Font).averageCharWidth();
  SetFont(D, "DejaVu Sans", -40, ANatural * 2, {}, 0);
  EXPECT_NEAR(QFontMetrics(D.Font).averageCharWidth(), ANatural * 2, 2);
  // Windows font names hold 31 characters and a closing zero, and longer names are cut to that.
  SetFont(D, std::string(40, 'x'), -10, 0, {}, 0);
  EXPECT_EQ(D.Font.family().size(), 31);
}

TEST_F(RenderTextTest, TransparentTextColoursTheGlyphsAndBlendsTheirEdges) {
  const QImage ABefore = Canvas(200, 60);
  QImage T = ABefore;
  RenderText(T, 10, 10, Line("Hamburg", kDrawTransparent));
  const QSize ABox = TextBox(Line("Hamburg", kDrawTransparent));
  int ASolid = 0, AEdges = 0;
  for (int Y = 0; Y < T.height(); ++Y)
    for (int X = 0; X < T.width(); ++X) {
      const QRgb P = T.pixel(X, Y);
      // Outside the measured box nothing may change. The assertion ends the test at the first
      // stray pixel, as thousands more could follow.
      if (!QRect(QPoint(10, 10), ABox).contains(X, Y)) {
        ASSERT_EQ(P, ABefore.pixel(X, Y)) << X << "," << Y;
        continue;
      }
      // Every pixel lies on the way from the grey to the red.
      const double K = (qRed(P) - 128) / 127.0;
      // Red climbs 127 steps from 128 and green falls 128, so both must give the same weight K.
      // The tolerance covers the rounding to whole colour steps.
      EXPECT_NEAR(K, (128 - qGreen(P)) / 128.0, 0.02) << X << "," << Y;
      EXPECT_EQ(qGreen(P), qBlue(P));
      // Full weight stops at red 254, since 127 * 255 / 256 is cut to 126, so a test for 255 would
      // find no solid pixel.
      if (qRed(P) >= 254 && qGreen(P) <= 1) ++ASolid;
      if (K > 0.1 && K < 0.9) ++AEdges;
    }
  EXPECT_GT(ASolid, 100);
  EXPECT_GT(AEdges, 20);
}

TEST_F(RenderTextTest, OpaqueTextFillsItsBox) {
  const QImage ABefore = Canvas(200, 60);
  QImage T = ABefore;
  // The umlaut takes two bytes in UTF-8. Read byte by byte, the text would be one character longer
  // and its box would no longer match the measured one.
  const TRenderTextOptions O = Line("Köln", kDrawOpaque);
  RenderText(T, 5, 7, O);
  const QSize ABox = TextBox(O);
  EXPECT_EQ(ChangedRect(ABefore, T), QRect(QPoint(5, 7), ABox));
  // Full weight is 255/256 of the way from the grey: blue 128 + 126.
  EXPECT_EQ(T.pixel(5, 7), qRgb(0, 0, 254));
  EXPECT_EQ(T.pixel(5 + ABox.width() - 1, 7 + ABox.height() - 1), qRgb(0, 0, 254));
  int AGlyph = 0;
  // Counts fully covered glyph pixels, which are red 128 + 126 = 254 with no blue left from the
  // box.
  for (int Y = 7; Y < 7 + ABox.height(); ++Y)
    for (int X = 5; X < 5 + ABox.width(); ++X) AGlyph += T.pixel(X, Y) == qRgb(254, 0, 0);
  EXPECT_GT(AGlyph, 50);
}

TEST_F(RenderTextTest, InverseTransparentTextCutsHolesIntoItsBox) {
  const QImage ABefore = Canvas(200, 60);
  QImage T = ABefore;
  const TRenderTextOptions O = Line("Essen", kDrawInverseTransparent);
  RenderText(T, 0, 0, O);
  const QSize ABox = TextBox(O);
  EXPECT_EQ(ChangedRect(ABefore, T), QRect(QPoint(0, 0), ABox));
  int AHoles = 0;
  // Here the box takes the text colour and the glyphs are left out, so pixels equal to the old
  // canvas inside the box are the letters themselves.
  for (int Y = 0; Y < ABox.height(); ++Y)
    for (int X = 0; X < ABox.width(); ++X) AHoles += T.pixel(X, Y) == ABefore.pixel(X, Y);
  EXPECT_GT(AHoles, 50);
  EXPECT_EQ(T.pixel(0, 0), qRgb(254, 0, 0));  // the box at full weight
}

TEST_F(RenderTextTest, AlignmentPutsTheBoxOnThePoint) {
  const TRenderTextOptions ABase = Line("Zug", kDrawOpaque);
  const QSize B = TextBox(ABase);
  // Alignment 2 puts the last column or row on the point, hence the + 1: a box 41 wide starts at
  // 60 and ends at 100. Alignment 1 halves the size in whole numbers, so that box starts at 80.
  // Values outside 0 to 2 act like 0.
  struct Case {
    int HAlign, VAlign;
    QPoint TopLeft;
  } const kCases[] = {
      {0, 0, QPoint(100, 40)},
      {2, 2, QPoint(100 + 1 - B.width(), 40 + 1 - B.height())},
      {1, 1, QPoint(100 - B.width() / 2, 40 - B.height() / 2)},
      {2, 0, QPoint(100 + 1 - B.width(), 40)},
      {7, -1, QPoint(100, 40)},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(std::to_string(C.HAlign) + "/" + std::to_string(C.VAlign));
    const QImage ABefore = Canvas(200, 100);
    QImage T = ABefore;
    TRenderTextOptions O = ABase;
    O.HAlign = C.HAlign;
    O.VAlign = C.VAlign;
    RenderText(T, 100, 40, O);
    EXPECT_EQ(ChangedRect(ABefore, T), QRect(C.TopLeft, B));
    // The point's own pixel must belong to the box; without the + 1 the box would end one pixel
    // before it.
    if (C.HAlign == 2 && C.VAlign == 2) EXPECT_NE(T.pixel(100, 40), ABefore.pixel(100, 40));
  }
}

TEST_F(RenderTextTest, TurnedTextTurnsItsBox) {
  const TRenderTextOptions ABase = Line("Ulm", kDrawOpaque);
  const QSize B = TextBox(ABase);
  const QImage ABefore = Canvas(200, 200);
  QImage T = ABefore;
  TRenderTextOptions O = ABase;
  O.Angle = 90;
  RenderText(T, 20, 20, O);
  // The given point stays the top left corner of the turned box, whose width and height change
  // places.
  EXPECT_EQ(ChangedRect(ABefore, T), QRect(20, 20, B.height(), B.width()));
  // Clockwise: the top of the text now faces right, so the box's first
  // row (blue background above the glyphs) is the rightmost column.
  EXPECT_EQ(T.pixel(20 + B.height() - 1, 20), qRgb(0, 0, 254));

  // At 45 degrees only the turned box shows; its corners stay untouched.
  T = ABefore;
  O.Angle = 45;
  RenderText(T, 20, 20, O);
  QImage ASized;
  // Only the size of this blank image matters: RotateSize gives the upright rectangle that holds
  // the turned box.
  RotateSize(QImage(B, QImage::Format_ARGB32), ASized, 45);
  const QRect R = ChangedRect(ABefore, T);
  EXPECT_LE(R.width(), ASized.width());
  // The tips of the turned box may cover their pixels too thinly to change them, so up to two
  // columns may be missing.
  EXPECT_GE(R.width(), ASized.width() - 2);
  EXPECT_EQ(T.pixel(20, 20), ABefore.pixel(20, 20));

  // Transparent text turns too: its pixels stay inside the turned box.
  T = ABefore;
  O.DrawMode = kDrawTransparent;
  O.Angle = -30;
  RenderText(T, 30, 30, O);
  RotateSize(QImage(B, QImage::Format_ARGB32), ASized, -30);
  EXPECT_TRUE(QRect(QPoint(30, 30), ASized.size()).contains(ChangedRect(ABefore, T)));
  EXPECT_FALSE(ChangedRect(ABefore, T).isEmpty());
}

TEST_F(RenderTextTest, ShadowsFallBelowRightUnderTheText) {
  const QImage ABefore = Canvas(200, 60, QColor(200, 200, 200));
  // The glyphs alone, in black, as a reference mask.
  QImage AMask = ABefore;
  // Black at full weight over 200 rounds down to exactly 0, so a black pixel in this picture marks
  // one that a glyph covers fully.
  RenderText(AMask, 10, 10, Line("Bonn", kDrawTransparent, kBlack));

  // Alpha 0: no text, but the shadow at ShadowAlpha, 3 pixels down right.
  TRenderTextOptions O = Line("Bonn", kDrawTransparent, kWhite);
  // The text's alpha does not reach the shadow, which has its own. The shadow is also black
  // although the text is white.
  O.Alpha = 0;
  O.Shadow = 3;
  O.ShadowAlpha = 128;
  QImage T = ABefore;
  RenderText(T, 10, 10, O);
  EXPECT_EQ(ChangedRect(ABefore, T), ChangedRect(ABefore, AMask).translated(3, 3));
  int AHalf = 0;
  // The loops end three pixels early because the shadow is read at X + 3, Y + 3.
  for (int Y = 0; Y < T.height() - 3; ++Y)
    for (int X = 0; X < T.width() - 3; ++X)
      if (AMask.pixel(X, Y) == qRgb(0, 0, 0)) {
        // A fully covered pixel at weight 128: 200 - 100.
        EXPECT_EQ(T.pixel(X + 3, Y + 3), qRgb(100, 100, 100));
        ++AHalf;
      }
  EXPECT_GT(AHalf, 50);

  // With the text drawn, it lies above its shadow.
  O.Alpha = 255;
  T = ABefore;
  RenderText(T, 10, 10, O);
  // The 254 holds with or without shadow beneath: from 200 the blend adds 54, and from a
  // half-shadowed 100 it adds 154. Drawn the other way round, the shadow would darken these
  // pixels.
  for (int Y = 0; Y < T.height(); ++Y)
    for (int X = 0; X < T.width(); ++X)
      if (AMask.pixel(X, Y) == qRgb(0, 0, 0)) EXPECT_EQ(T.pixel(X, Y), qRgb(254, 254, 254));
  // The opaque mode's shadow is the whole box.
  TRenderTextOptions P = Line("Bonn", kDrawOpaque);
  P.Shadow = 3;
  P.ShadowAlpha = 255;
  T = ABefore;
  RenderText(T, 10, 10, P);
  const QSize B = TextBox(P);
  // Box and shadow overlap, shifted by 3, so together they span three more columns and rows. The
  // last pixel of that span belongs to the shadow alone.
  EXPECT_EQ(ChangedRect(ABefore, T), QRect(10, 10, B.width() + 3, B.height() + 3));
  EXPECT_EQ(T.pixel(10 + B.width() + 2, 10 + B.height() + 2), qRgb(0, 0, 0));
}

TEST_F(RenderTextTest, TextOutsideTheImageIsClipped) {
  const TRenderTextOptions O = Line("Mainz", kDrawTransparent);
  QImage AWide = Canvas(240, 60);
  RenderText(AWide, 10, 12, O);
  for (const QPoint& AAt : {QPoint(-30, -8), QPoint(-60, 30), QPoint(190, 40)}) {
    SCOPED_TRACE(std::to_string(AAt.x()) + "," + std::to_string(AAt.y()));
    QImage ABig = Canvas(400, 200);
    // The same text is drawn on a canvas with 100 pixels to spare at the left and top, and the
    // small image's window is cut out of it. Clipping may therefore drop pixels but must not shift
    // or reblend the ones that stay.
    RenderText(ABig, AAt.x() + 100, AAt.y() + 100, O);
    QImage ASmall = Canvas(200, 60);
    RenderText(ASmall, AAt.x(), AAt.y(), O);
    EXPECT_EQ(ASmall, ABig.copy(100, 100, 200, 60));
  }
}

TEST_F(RenderTextTest, NothingShowsForOtherModesEmptyTextsAndOtherDepths) {
  const QImage ABefore = Canvas(100, 40);
  QImage T = ABefore;
  RenderText(T, 0, 0, Line("Trier", 3));
  EXPECT_EQ(T, ABefore);
  // Opaque mode is the harder case for an empty text, because a box could be filled even without
  // glyphs.
  RenderText(T, 0, 0, Line("", kDrawOpaque));
  EXPECT_EQ(T, ABefore);
  QImage G(100, 40, QImage::Format_Grayscale8);
  G.fill(9);
  const QImage GBefore = G;
  RenderText(G, 0, 0, Line("Trier", kDrawOpaque));
  EXPECT_EQ(G, GBefore);
}

TEST_F(RenderTextTest, ThirtyTwoBitTargetsTakeTheTextAndItsAlpha) {
  QImage T = Canvas(100, 40, QColor(0, 0, 0, 255), QImage::Format_ARGB32);
  RenderText(T, 0, 0, Line("Hof", kDrawOpaque));
  // The first pixel is box background at full weight: 255 * 255 / 256 gives blue 254 over black.
  // The far corner lies outside the box and keeps its colour and alpha.
  EXPECT_EQ(T.pixel(0, 0), qRgba(0, 0, 254, 255));
  EXPECT_EQ(T.pixel(99, 39), qRgba(0, 0, 0, 255));
}

TEST_F(RenderTextTest, AnImagesBitmapTakesTheTextAsItsPicture) {
  const TRenderTextOptions O = Line("Gera", kDrawTransparent);
  QImage AWant = Canvas(80, 30, QColor(10, 20, 30));
  RenderText(AWant, 4, 2, O);
  TPxBitmap ABitmap(80, 30, px24RGB);
  for (int Y = 0; Y < 30; ++Y)
    for (int X = 0; X < 80; ++X) {
      // Three bytes per pixel, counted from the start of row Y. The colour must equal the canvas
      // of AWant, or every pixel would differ before any text is drawn.
      uint8_t* P = ABitmap.Scanline(Y) + X * 3;
      P[0] = 30, P[1] = 20, P[2] = 10;  // blue, green, red
    }
  RenderText(ABitmap, 4, 2, O);
  // Mismatches are counted so that a failure gives one message instead of up to 2400.
  int AWrong = 0;
  for (int Y = 0; Y < 30; ++Y)
    for (int X = 0; X < 80; ++X) {
      const uint8_t* P = ABitmap.Scanline(Y) + X * 3;
      AWrong += qRgb(P[2], P[1], P[0]) != AWant.pixel(X, Y);
    }
  EXPECT_EQ(AWrong, 0);
  // If neither call drew anything the pictures would still agree, so this makes sure that text is
  // there.
  EXPECT_NE(AWant, Canvas(80, 30, QColor(10, 20, 30)));
}
