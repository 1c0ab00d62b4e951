// Drawing the objects: the aliased pixel rules, the layer, the burn-in into
// other pixel formats, the supersampled merge, rulers and angles, and the
// memo layout over fixed metrics.
#include <gtest/gtest.h>

#include <cmath>

#include "app/vector/PxTextControl.h"
#include "app/vector/PxVectRender.h"
#include "imaging/model/PxBlend.h"

using namespace vindral;

namespace {

QImage White(int W, int H) {
  QImage I(W, H, QImage::Format_BGR888);
  I.fill(Qt::white);
  return I;
}

bool Black(const QImage& I, int X, int Y) {
  return qGray(I.pixel(X, Y)) < 40;
}

int AddObj(TPxVectModel& M, TPxVKind K, int X1, int Y1, int X2, int Y2) {
  const int H = M.AddNewObject();
  M.SetObjKind(H, K);
  M.SetObjRect(H, X1, Y1, X2, Y2);
  return H;
}

struct TAliased : ::testing::Test {
  TPxVectModel M;
  TPxVectRenderer R{M};
  void SetUp() override { R.SmoothDrawing = false; }
};

}  // namespace

TEST_F(TAliased, PixelRulesOfBoxesLinesAndMissingPictures) {
  AddObj(M, ievkBOX, 2, 2, 8, 6);
  AddObj(M, ievkLINE, 1, 9, 9, 9);
  const int Pic = AddObj(M, ievkBITMAP, 12, 0, 18, 6);
  M.GetObj(Pic)->BitmapIndex = -1;
  QImage I = White(24, 12);
  R.DrawObjects(I, nullptr, kNoObject, true);
  // The box's right and bottom edges lie on X2 and Y2 (drawn to X2 + 1 exclusive).
  EXPECT_TRUE(Black(I, 2, 2) && Black(I, 8, 2) && Black(I, 8, 6) && Black(I, 2, 6));
  EXPECT_FALSE(Black(I, 9, 4));
  EXPECT_FALSE(Black(I, 2, 7));
  EXPECT_FALSE(Black(I, 5, 4));  // clear brush
  // Lines include their end point.
  EXPECT_TRUE(Black(I, 1, 9) && Black(I, 9, 9));
  EXPECT_FALSE(Black(I, 10, 9));
  // A missing picture: a cross in its frame.
  EXPECT_TRUE(Black(I, 15, 3) && Black(I, 14, 2) && Black(I, 16, 2) && Black(I, 18, 0) && Black(I, 12, 6));
  EXPECT_FALSE(Black(I, 15, 1));
}

TEST_F(TAliased, TheSwitchDecidesAntialiasing) {
  AddObj(M, ievkLINE, 0, 0, 30, 11);
  auto GrayPixels = [&](bool Smooth) {
    R.SmoothDrawing = Smooth;
    QImage I = White(32, 12);
    R.DrawObjects(I, nullptr, kNoObject, true);
    int Count = 0;
    for (int Y = 0; Y < 12; ++Y)
      for (int X = 0; X < 32; ++X) {
        const int G = qGray(I.pixel(X, Y));
        Count += G > 20 && G < 235;
      }
    return Count;
  };
  EXPECT_EQ(GrayPixels(false), 0);
  EXPECT_GT(GrayPixels(true), 10);
}

TEST_F(TAliased, HighlighterAndsTheImage) {
  const int H = AddObj(M, ievkBOX, 1, 1, 5, 5);
  TPxVObject& O = *M.GetObj(H);
  O.ImageBackground = true;
  O.BrushColor = 0x0F00F0;  // red F0, green 00, blue 0F
  QImage I(8, 8, QImage::Format_BGR888);
  I.fill(QColor(0x99, 0x77, 0x55));
  R.DrawObjects(I, nullptr, kNoObject, true);
  EXPECT_EQ(I.pixel(3, 3) & 0xFFFFFF, qRgb(0x99 & 0xF0, 0, 0x55 & 0x0F) & 0xFFFFFF);
  EXPECT_EQ(I.pixel(6, 6) & 0xFFFFFF, qRgb(0x99, 0x77, 0x55) & 0xFFFFFF);
}

TEST_F(TAliased, TranslucentTextGoesThroughTheLayer) {
  const int H = AddObj(M, ievkTEXT, 0, 0, 60, 20);
  M.SetObjText(H, "Mmmm");
  M.GetObj(H)->BrushStyle = bsSolid;
  M.GetObj(H)->BrushColor = clBlack;
  M.GetObj(H)->Transparency = 128;
  QImage I = White(64, 24);
  R.DrawObjects(I, nullptr, kNoObject, true);
  EXPECT_GT(R.LastMergeRect().Right, 0);  // width of the merged area
  const int G = qGray(I.pixel(30, 10));
  EXPECT_GT(G, 100);  // half covered: neither black nor white
  EXPECT_LT(G, 160);
}

TEST_F(TAliased, BlendOperationCombinesTheLayerWithTheSurface) {
  const int H = AddObj(M, ievkBOX, 2, 2, 10, 10);
  M.GetObj(H)->BrushStyle = bsSolid;
  M.GetObj(H)->BrushColor = clWhite;
  M.GetObj(H)->BlendOperation = pxboDifference;
  for (bool Antialias : {false, true}) {
    SCOPED_TRACE(Antialias);
    TPxBitmap B(16, 16, px24RGB);
    B.Fill(0xFFFFFF);
    R.DrawObjectsToBitmap(B, Antialias, kNoObject);
    EXPECT_EQ(B.GetPixelAsRGB(6, 6), (TRGB{0, 0, 0}));  // white less white
    EXPECT_EQ(B.GetPixelAsRGB(13, 13), (TRGB{255, 255, 255}));
  }
}

TEST_F(TAliased, BurnInKeepsOtherFormatsAndTheirAlpha) {
  for (TPxPixelFormat F : {px8g, pxRGB48}) {
    SCOPED_TRACE(static_cast<int>(F));
    TPxVectModel Local;
    TPxVectRenderer Burn(Local);
    Burn.SmoothDrawing = false;
    const int H = AddObj(Local, ievkBOX, 2, 2, 10, 10);
    Local.GetObj(H)->BrushStyle = bsSolid;
    Local.GetObj(H)->BrushColor = clBlack;
    TPxBitmap B(16, 16, F);
    for (int Y = 0; Y < 16; ++Y)
      for (int X = 0; X < 16; ++X)
        if (F == px8g)
          B.SetByte(X, Y, 255);
        else
          B.SetRGB48(X, Y, TRGB48{65535, 65535, 65535});
    B.GetAlphaChannel()->Fill(77);
    Burn.DrawObjectsToBitmap(B, false, kNoObject);
    EXPECT_EQ(B.PixelFormat(), F);
    EXPECT_EQ(B.GetPixelAsRGB(5, 5), (TRGB{0, 0, 0}));
    EXPECT_EQ(B.GetPixelAsRGB(13, 13), (TRGB{255, 255, 255}));
    ASSERT_TRUE(B.HasAlphaChannel());
    EXPECT_EQ(B.GetAlphaChannel()->GetByte(5, 5), 77);
    EXPECT_EQ(B.GetAlphaChannel()->GetByte(15, 0), 77);
  }
}

TEST_F(TAliased, SupersampledMergeRectangleIsTwoPixelsInside) {
  AddObj(M, ievkBOX, 10, 10, 20, 20);
  TPxBitmap B(40, 40, px24RGB);
  B.Fill(0xFFFFFF);
  R.DrawObjectsToBitmap(B, true, kNoObject);
  // Drawn at twice the size: extent 20..40 widened by the pen (2) and shrunk by 2.
  EXPECT_EQ(R.LastMergeRect(), (TRect{20, 20, 21, 21}));
  EXPECT_LT(B.GetPixelAsRGB(10, 15).r, 200);  // the edge is there, reduced
  EXPECT_EQ(B.GetPixelAsRGB(15, 15), (TRGB{255, 255, 255}));
  EXPECT_FALSE(R.SupersampledDrawing);  // restored after the burn-in
}

TEST(VectMeasure, AnglesAndRulerTexts) {
  TPxVectModel M;
  TPxVectRenderer R(M);
  struct {
    std::array<TPoint, 3> P;
    bool Smaller;
    const char* Text;
  } Cases[] = {
      {{TPoint{0, 0}, {5, 0}, {10, 0}}, false, "180,00\xb0"},  // collinear, vertex between
      // The arms' order decides the side: turning from the first arm to the second.
      {{TPoint{0, 10}, {0, 0}, {10, 0}}, false, "90,00\xb0"},
      {{TPoint{10, 0}, {0, 0}, {0, 10}}, false, "270,00\xb0"},
      {{TPoint{10, 0}, {0, 0}, {0, 10}}, true, "90,00\xb0"},
      {{TPoint{0, 10}, {0, 0}, {10, 0}}, true, "90,00\xb0"},
  };
  for (const auto& C : Cases) {
    R.AngleShowSmaller = C.Smaller;
    EXPECT_EQ(R.AngleText(C.P), C.Text);
  }
  EXPECT_TRUE(std::isnan(R.AngleDegrees({TPoint{0, 0}, {5, 5}, {kUnplaced, 0}})));
  EXPECT_EQ(R.RulerText(12.5, ieuCENTIMETERS), "12,50 cm");
  std::string Shown;
  R.OnPresentMeasure = [&](std::string& Text, double, TPxVValType) { Shown = Text, Text = "anders"; };
  const int H = AddObj(M, ievkRULER, 0, 10, 100, 10);
  M.GetObj(H)->RulerKind = 2;
  QImage I = White(120, 40);
  R.DrawObjects(I, nullptr, kNoObject, false);
  EXPECT_EQ(Shown, "100,00 pixels");
}

TEST(VectMeasure, NanometreRulerDrawsAtOnce) {
  TPxVectModel M;
  M.SetDpi(300, 300);
  TPxVectRenderer R(M);
  const int H = AddObj(M, ievkRULER, 0, 20, 2000, 20);
  M.GetObj(H)->RulerKind = 0;
  M.GetObj(H)->RulerUnit = ieuNANOMETERS;
  QImage I = White(2100, 60);
  R.DrawObjects(I, nullptr, kNoObject, false);
  EXPECT_LT(qGray(I.pixel(1000, 20)), 100);  // the line itself
  // A pixel ruler reaching far beyond the surface walks only the ticks on it.
  M.SetObjRect(H, -2000000000, 20, 2000000000, 20);
  M.GetObj(H)->RulerUnit = ieuPIXELS;
  R.DrawObjects(I, nullptr, kNoObject, false);
  EXPECT_LT(qGray(I.pixel(1000, 20 + 5)), 128);  // a tenth tick
  // A pixel ruler keeps its ten ticks per pixel.
  M.GetObj(H)->RulerUnit = ieuPIXELS;
  M.SetObjRect(H, 0, 20, 30, 20);
  QImage P = White(40, 60);
  R.DrawObjects(P, nullptr, kNoObject, false);
  EXPECT_LT(qGray(P.pixel(10, 20 + 5)), 128);  // the tenth tick at pixel 1 reaches 12 down
}

TEST(VectMeasure, MeasuresKeepTheirSignificantDigits) {
  TPxVectModel M;
  struct {
    int Precision, Digits;
    double Value;
    const char* Text;
  } Cases[] = {
      {15, 2, 12.5, "12,50"},     {15, 2, 0.1 + 0.2, "0,30"},   {15, 0, 2.5, "3"},  // halves round up
      {15, 2, 0.125, "0,13"},     {15, 2, 2.675, "2,67"},                           // just below the half in binary
      {3, 2, 12.3456, "12,30"},  // three significant digits, padded to two decimals
      {3, 2, 0.0012345, "0,00"},  {3, 5, 0.0012345, "0,00123"}, {4, 1, 999.96, "1000,0"},
      {3, 2, 123456.0, "1,23E5"},  // more integer digits than the precision
      {15, 2, -0.001, "0,00"},    {15, 3, -7.25, "-7,250"},
  };
  for (const auto& C : Cases) {
    M.SetFloatPrecision(C.Precision);
    M.SetFloatDigits(C.Digits);
    EXPECT_EQ(M.FormatMeasure(C.Value), C.Text) << C.Value;
  }
}

TEST(VectMeasure, LineEndsRulersAndAngleGeometry) {
  TPxVectModel M;
  TPxVectRenderer R(M);
  // Coinciding ends: the arrow points as if the other end lay straight above.
  struct {
    int Shape;
    TRect Extent;
    bool NearTheTip;  // wide a little below the top (an arrow head) or narrow (a base at the end)
  } Ends[] = {{1, {15, 10, 25, 30}, false}, {2, {15, 10, 25, 30}, true}};
  for (const auto& E : Ends) {
    QImage I = White(40, 40);
    TRect Extent = kEmptyExtent;
    {
      TPxCanvas C(I);
      C.Pen.Color = clBlack;
      C.Brush.Color = clBlack;
      C.Brush.Style = bsSolid;
      R.DrawLineEnd(C, {20, 30}, {20, 30}, E.Shape, 10, 20, Extent);
    }
    EXPECT_EQ(Extent, E.Extent) << E.Shape;
    EXPECT_TRUE(Black(I, 20, 20)) << E.Shape;
    EXPECT_EQ(Black(I, 17, 12), E.NearTheTip) << E.Shape;
    EXPECT_FALSE(Black(I, 20, 35)) << E.Shape;
  }
  TRect Extent = kEmptyExtent;
  QImage None = White(40, 40);
  {
    TPxCanvas C(None);
    R.DrawLineEnd(C, {20, 30}, {0, 0}, 3, 10, 20, Extent);  // no such shape
    R.DrawRuler(C, {10, 10}, {10, 10}, -1, 2, ieuPIXELS, clBlack, 1, 1, 1, TLogFontA{}, Extent);
  }
  EXPECT_EQ(Extent, kEmptyExtent);
  EXPECT_EQ(None, White(40, 40));

  // A horizontal tick ruler from right to left: ticks every 10 pixels (1 mm of a centimetre ruler
  // at 254 dpi: a tick every tenth of a unit) from its start leftwards, the
  // start's reaching 12 up and down.
  M.SetDpi(254, 254);
  QImage I = White(110, 40);
  {
    TPxCanvas C(I);
    R.DrawRuler(C, {95, 20}, {0, 20}, -1, 0, ieuCENTIMETERS, clBlack, 1, 1, 1, TLogFontA{}, Extent);
  }
  for (int X : {95, 85, 45, 5}) EXPECT_TRUE(Black(I, X, 26) && Black(I, X, 14)) << X;
  for (int X : {0, 10, 90}) EXPECT_FALSE(Black(I, X, 26)) << X;
  EXPECT_TRUE(Black(I, 95, 31));   // the tenth (first) tick is 12 long
  EXPECT_FALSE(Black(I, 85, 31));  // the others 6

  // An angle with two points draws its arm alone: no value and no arc.
  Extent = kEmptyExtent;
  QImage A = White(80, 80);
  {
    TPxCanvas C(A);
    R.DrawAngle(C, {TPoint{10, 10}, {50, 10}, {kUnplaced, 0}}, 1, 1, 1, TLogFontA{}, 1, clBlack, Extent);
  }
  EXPECT_EQ(Extent, (TRect{10, 10, 50, 10}));
  Extent = kEmptyExtent;
  {
    TPxCanvas C(A);
    R.DrawAngle(C, {TPoint{10, 10}, {50, 10}, {50, 70}}, 1, 1, 1, TLogFontA{}, 1, clBlack, Extent);
  }
  EXPECT_GT(Extent.Right, 50);  // the value beside the vertex
  EXPECT_EQ(Extent.Bottom, 70);

  // Length labels take the face of the object's font, not its weight.
  TRect Plain = kEmptyExtent, Bold = kEmptyExtent;
  TLogFontA Face;
  SetFaceName(Face, "Arial");
  Face.lfHeight = 20;
  TLogFontA Heavy = Face;
  Heavy.lfWeight = 900, Heavy.lfItalic = 1;
  QImage L = White(300, 100);
  {
    TPxCanvas C(L);
    R.DrawRuler(C, {10, 50}, {290, 50}, 123456789012.345, 3, ieuPIXELS, clBlack, 1, 1, 1, Face, Plain);
    R.DrawRuler(C, {10, 50}, {290, 50}, 123456789012.345, 3, ieuPIXELS, clBlack, 1, 1, 1, Heavy, Bold);
  }
  EXPECT_EQ(Plain, Bold);  // the label is wider than the line: its width decides the left edge
}

TEST(VectModel, FontStylesComeFromTheLogFont) {
  TPxVectModel M;
  const int H = M.AddNewObject();
  EXPECT_EQ(M.ObjFontStyles(H), 0);
  TLogFontA F;
  F.lfWeight = 700, F.lfItalic = 1, F.lfStrikeOut = 1;
  M.SetObjFont(H, F, clRed);
  EXPECT_EQ(M.ObjFontStyles(H), fsBold | fsItalic | fsStrikeOut);
  EXPECT_EQ(M.GetObj(H)->PenColor, clRed);
  F.lfWeight = 600, F.lfItalic = 0, F.lfUnderline = 1, F.lfStrikeOut = 0;
  M.SetObjFont(H, F, clRed);
  EXPECT_EQ(M.ObjFontStyles(H), fsUnderline);
  M.GetObj(H)->Font.reset();
  EXPECT_EQ(M.ObjFontStyles(H), 0);
  EXPECT_EQ(M.ObjFontStyles(4711), 0);
}

TEST(VectModel, AnObjectGivesBackItsPictureWhateverItsKindBecame) {
  TPxVectModel M;
  TPxBitmap Pic(3, 3, px24RGB);
  Pic.Fill(0x00FF00);
  for (TPxVKind Later : {ievkBITMAP, ievkBOX, ievkTEXT, ievkMEMO}) {
    const int H = M.AddNewObject();
    M.SetObjKind(H, ievkBITMAP);
    M.SetObjBitmap(H, &Pic);
    const int Slot = M.GetObj(H)->BitmapIndex;
    ASSERT_NE(M.GetSharedBitmap(Slot), nullptr);
    M.SetObjKind(H, Later);
    M.RemoveObject(H);
    EXPECT_EQ(M.GetSharedBitmap(Slot), nullptr) << int(Later);
  }
}

namespace {

// Fixed metrics: every character 10 wide, fonts 20 high with leading 2 and descent 4.
class TFixedDevice : public TPxTextDevice {
 public:
  struct TDrawn {
    int X, Baseline;
    unsigned char C;
  };
  std::vector<TDrawn> Drawn;
  void SetFont(const std::string&, int, uint8_t, int) override {}
  int CharWidth(unsigned char) override { return 10; }
  void Metrics(int& H, int& L, int& D) override { H = 20, L = 2, D = 4; }
  int CanvasFontHeight() override { return 17; }
  void DrawChar(int X, int Baseline, unsigned char C, TColor, TColor, bool, const TRect&) override {
    Drawn.push_back({X, Baseline, C});
  }
  void DrawBox(int, int, int, int, TColor, int, TColor, int) override {}
};

}  // namespace

TEST(MemoLayout, WrapsJustifiesAndPlacesTheCaret) {
  std::string Text = "aaa bbb ccc";
  std::vector<TPxVCharFormat> Formats;
  std::vector<int32_t> Index;
  TPxTextControl T;
  T.Text = &Text, T.Formats = &Formats, T.FormatIndex = &Index;
  TFixedDevice D;
  T.Layout(D, 0, 0, 100, 100);
  // Inner width 98: "aaa bbb " fits, "ccc" wraps at the blank, which stays on line one.
  EXPECT_EQ(T.CharX[8], T.OffsetX);
  EXPECT_EQ(T.CharY[8], T.OffsetY + 20);
  EXPECT_EQ(T.CharY[7], T.OffsetY);

  T.Alignment = 3;
  T.Invalidate();
  T.Layout(D, 0, 0, 100, 100);
  // Stretched by 98 / (61 + 10 + 1); the last line stays left.
  EXPECT_EQ(T.CharX[6], T.OffsetX + static_cast<int>(60 * 98.0 / 72));
  EXPECT_EQ(T.CharX[9], T.OffsetX + 10);

  T.Alignment = 0;
  T.Margins = {10, 0, 10, 0};
  T.Layout(D, 0, 0, 200, 100);
  EXPECT_EQ(T.InnerWidth, 158);
  EXPECT_EQ(T.OffsetX, 21);

  T.Margins = {};
  T.FixedHeight = 30;
  T.Invalidate();
  D.Drawn.clear();
  T.Layout(D, 0, 0, 100, 100);
  EXPECT_EQ(T.CharY[8], T.OffsetY + 30);
  ASSERT_FALSE(D.Drawn.empty());
  EXPECT_EQ(D.Drawn.back().Baseline, T.OffsetY + 30 + 30);  // the line's top plus the fixed height

  std::string Empty;
  T.Text = &Empty;
  T.Layout(D, 0, 0, 100, 100);
  EXPECT_EQ(T.CaretX, T.OffsetX);
  EXPECT_EQ(T.CaretY, T.OffsetY);
  EXPECT_EQ(T.CaretHeight, 17);
}

TEST(MemoLayout, ZoomedCharactersAreJoinedByBlanks) {
  std::string Text = "ab\ncd";
  std::vector<TPxVCharFormat> Formats;
  std::vector<int32_t> Index;
  TPxTextControl T;
  T.Text = &Text, T.Formats = &Formats, T.FormatIndex = &Index;
  T.Zoom = 2.0;
  TFixedDevice D;
  T.Layout(D, 0, 0, 100, 100);
  // "a" and "b" lie 20 apart after scaling: two blanks 10 wide close the gap;
  // "b" ends its line, so none follow it; "c" and "d" likewise.
  std::vector<int> Blanks;
  for (const auto& C : D.Drawn)
    if (C.C == ' ') Blanks.push_back(C.X - D.Drawn.front().X);
  EXPECT_EQ(Blanks, (std::vector<int>{0, 10, 0, 10}));
}

namespace {

// Metrics that follow the font: characters 10 wide, the cell as high as the
// LOGFONT height, leading 2, descent 4; every font set is remembered.
class TSizedDevice : public TFixedDevice {
 public:
  int FontHeight = 20;
  std::vector<uint8_t> Styles;
  void SetFont(const std::string&, int Height, uint8_t Style, int) override {
    FontHeight = std::abs(Height);
    Styles.push_back(Style);
  }
  void Metrics(int& H, int& L, int& D) override { H = FontHeight, L = 2, D = 4; }
};

TPxVCharFormat Format(int Height) {
  TPxVCharFormat F;
  F.SetFontName("Arial");
  F.SetHeight(-Height);
  return F;
}

}  // namespace

TEST(MemoLayout, LinesCarryTheLastMetricsAndCaretsSitAtLineFeeds) {
  // A large line feed: the next line starts with its height.
  std::string Text = "ab\ncd";
  std::vector<TPxVCharFormat> Formats{Format(20), Format(40)};
  std::vector<int32_t> Index{0, 0, 1, 0, 0};
  TPxTextControl T;
  T.Text = &Text, T.Formats = &Formats, T.FormatIndex = &Index;
  T.SingleFont = false;
  TSizedDevice D;
  T.Layout(D, 0, 0, 200, 200);
  EXPECT_EQ(T.CharY[3], T.OffsetY + 40);
  ASSERT_EQ(D.Drawn.size(), 4u);
  EXPECT_EQ(D.Drawn[0].Baseline, T.OffsetY + 40 - 2);
  EXPECT_EQ(D.Drawn[2].Baseline, T.OffsetY + 40 + 40 - 2);

  // The caret in front of a line feed that opens the text.
  struct {
    const char* Text;
    int Caret, X, Y;
  } Carets[] = {
      {"\nab", 0, 0, 0},     // the first line, before its line feed
      {"\nab", 1, 0, 20},    // the second line's start
      {"ab\n", 3, 0, 20},    // after a closing line feed
      {"ab\ncd", 2, 20, 0},  // behind the first line's last character
  };
  for (const auto& C : Carets) {
    std::string S = C.Text;
    std::vector<TPxVCharFormat> NoFormats;
    std::vector<int32_t> NoIndex;
    TPxTextControl U;
    U.Text = &S, U.Formats = &NoFormats, U.FormatIndex = &NoIndex;
    U.CaretIndex = C.Caret;
    TFixedDevice F;
    U.Layout(F, 0, 0, 100, 100);
    EXPECT_EQ(U.CaretX, U.OffsetX + C.X) << C.Text << C.Caret;
    EXPECT_EQ(U.CaretY, U.OffsetY + C.Y) << C.Text << C.Caret;
    EXPECT_EQ(U.CaretHeight, 20) << C.Text << C.Caret;
  }
}

TEST(MemoLayout, ZoomedCharactersKeepTheFontStyles) {
  std::string Text = "ab";
  std::vector<TPxVCharFormat> Formats;
  std::vector<int32_t> Index;
  TPxTextControl T;
  T.Text = &Text, T.Formats = &Formats, T.FormatIndex = &Index;
  T.Font.lfItalic = 1, T.Font.lfUnderline = 1, T.Font.lfWeight = 700;
  T.Zoom = 3.0;
  TSizedDevice D;
  T.Layout(D, 0, 0, 100, 100);
  ASSERT_FALSE(D.Styles.empty());
  EXPECT_EQ(D.Styles.back(), fsBold | fsItalic | fsUnderline);
}

TEST_F(TAliased, PicturesFillTheirBoxAndFramesTakeThePen) {
  TPxBitmap Pic(2, 2, px24RGB);
  Pic.Fill(0xFF0000);  // blue
  const int H = AddObj(M, ievkBITMAP, 2, 2, 5, 5);
  M.SetObjBitmap(H, &Pic);
  const int F = AddObj(M, ievkBITMAP, 8, 2, 13, 7);
  M.SetObjBitmap(F, &Pic);
  M.GetObj(F)->BitmapFlag = 1;
  M.GetObj(F)->PenColor = clRed;
  QImage I = White(16, 10);
  R.DrawObjects(I, nullptr, kNoObject, true);
  EXPECT_EQ(I.pixel(2, 2) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(I.pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(I.pixel(6, 6) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(I.pixel(8, 2) & 0xFFFFFF, 0xFF0000u);   // the frame in the pen colour
  EXPECT_EQ(I.pixel(10, 4) & 0xFFFFFF, 0x0000FFu);  // the picture inside it
}
