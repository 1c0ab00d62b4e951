// TVinImage.TextOut from scripts: where the text box lands for each
// alignment, the colours taken in the unit's layout, the overall alpha and
// the shadow that is drawn even when the text itself is fully transparent.

#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "VinScriptHarness.h"
#include "script/image_api/RenderText.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// A 100 × 60 picture of one colour (black unless said) with one TextOut
// call; prints what the probes ask.
std::string TextOut(const std::string& Args, const std::string& Probes, const std::string& Ground = "0") {
  TVinScript S;
  return S.Run(
      "var Img: TVinImage; var X, Y, N: Integer;\n"
      "Img := TVinImage.Create; Img.Width := 100; Img.Height := 60; Img.Fill(" +
      Ground +
      ");\n"
      "Img.TextOut(" +
      Args + ");\n" + Probes + "\nImg.Free;\n");
}

const char* kCountInk =
    "N := 0; for Y := 0 to 59 do for X := 0 to 99 do if Img.GetPixel(X, Y) <> $808080 then N := N + 1;\n"
    "if N > 0 then PrintLn('ink') else PrintLn('none');";

}  // namespace

TEST(VinImageText, AlignmentPutsTheBoxCornerOnThePoint) {
  struct TCase {
    int HAlign, VAlign;
    const char* Inside;   // pixels of the box
    const char* Outside;  // pixels just beyond it
  } kCases[] = {
      {0, 0, "(50, 30)", "(49, 30) (50, 29)"},
      {2, 2, "(50, 30)", "(51, 30) (50, 31)"},
      {2, 0, "(50, 30)", "(51, 30) (50, 29)"},
      {0, 2, "(50, 30)", "(49, 30) (50, 31)"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(std::to_string(C.HAlign) + "/" + std::to_string(C.VAlign));
    const std::string Args =
        "50, 30, 'Hg', 'DejaVu Sans', 12, $FFFFFF, $0000FF, Vin_Opaque, False, False, False, "
        "False, " +
        std::to_string(C.HAlign) + ", " + std::to_string(C.VAlign) + ", 0, 0, 0, 255, 128";
    std::string Probes;
    for (const std::string& P : {std::string(C.Inside), std::string(C.Outside)})
      for (size_t At = 0; (At = P.find('(', At)) != std::string::npos; ++At)
        Probes += "N := Img.GetPixel" + P.substr(At, P.find(')', At) - At + 1) +
                  "; if ((N and $FFFF00) = 0) and ((N and 255) > 200) then PrintLn('box') else PrintLn(IntToStr(N));\n";
    // The box is blue in the unit's layout; beyond it the picture stays black.
    const std::string Out = TextOut(Args, Probes);
    EXPECT_EQ(Out, "box\n0\n0\n");
  }
}

TEST(VinImageText, VerticalCentreUsesTheHorizontalCentreConstant) {
  const std::string Out = TextOut(
      "50, 30, 'Hg', 'DejaVu Sans', 12, $FFFFFF, $0000FF, Vin_Opaque, False, False, False, False, Vin_AlignCenter, "
      "Vin_AlignCenter, 0, 0, 0, 255, 128",
      "X := 50; while (X > 0) and (Img.GetPixel(X - 1, 30) <> 0) do X := X - 1;\n"
      "Y := 30; while (Y > 0) and (Img.GetPixel(50, Y - 1) <> 0) do Y := Y - 1;\n"
      "N := 50; while (N < 99) and (Img.GetPixel(N + 1, 30) <> 0) do N := N + 1;\n"
      "if Abs((50 - X) - (N - 50)) <= 1 then PrintLn('h');\n"
      "N := 30; while (N < 59) and (Img.GetPixel(50, N + 1) <> 0) do N := N + 1;\n"
      "if Abs((30 - Y) - (N - 30)) <= 1 then PrintLn('v');");
  EXPECT_EQ(Out, "h\nv\n");
}

TEST(VinImageText, OverallAlphaWeighsTheBoxAsDrawAlphaDoes) {
  // White over black at 254 through the renderer's own blend (the work
  // bitmap's pixels are opaque, so it weighs them per pixel).
  QImage White(1, 1, QImage::Format_ARGB32), Black(1, 1, QImage::Format_BGR888);
  White.fill(Qt::white);
  Black.fill(Qt::black);
  DrawAlpha(White, Black, 0, 0, 0, 0, 1, 1, 2, true, 254);
  const int Want = qRed(Black.pixel(0, 0));
  const std::string Out = TextOut(
      "10, 10, 'Hg', 'DejaVu Sans', 12, $FFFFFF, $FFFFFF, Vin_Opaque, False, False, False, False, 0, 0, 0, 0, "
      "0, 254, 128",
      "PrintLn(IntToStr(Img.GetPixel(10, 10)));");
  EXPECT_EQ(Out, std::to_string(Want * 0x010101) + "\n");
}

TEST(VinImageText, AFullyTransparentTextStillCastsItsShadow) {
  const char* kArgs =
      "20, 10, 'Schatten', 'DejaVu Sans', 24, $FFFFFF, 0, Vin_Transparent, True, False, False, False, 0, 0, 0, 0, "
      "%d, %d, 255";
  char Buf[256];
  // The shadow is black: the picture is grey.
  std::snprintf(Buf, sizeof Buf, kArgs, 3, 0);
  EXPECT_EQ(TextOut(Buf, kCountInk, "$808080"), "ink\n");
  std::snprintf(Buf, sizeof Buf, kArgs, 0, 0);
  EXPECT_EQ(TextOut(Buf, kCountInk, "$808080"), "none\n");
  std::snprintf(Buf, sizeof Buf, kArgs, 0, 255);
  EXPECT_EQ(TextOut(Buf, kCountInk, "$808080"), "ink\n");
}

TEST(VinImageText, ATurnedTextTurnsItsBox) {
  // The extent of the opaque box: a quarter turn swaps its sides.
  const char* kExtent =
      "var L, T, R, B: Integer; L := 999; T := 999; R := -1; B := -1;\n"
      "for Y := 0 to 59 do for X := 0 to 99 do if Img.GetPixel(X, Y) <> 0 then begin\n"
      "  if X < L then L := X; if X > R then R := X; if Y < T then T := Y; if Y > B then B := Y; end;\n"
      "PrintLn(IntToStr(R - L + 1) + ' ' + IntToStr(B - T + 1));";
  const std::string Flat = TextOut(
      "50, 30, 'Hallo', 'DejaVu Sans', 12, $FFFFFF, $0000FF, Vin_Opaque, False, False, False, False, 1, 1, 0, "
      "0, 0, 255, 128",
      kExtent);
  const std::string Turned = TextOut(
      "50, 30, 'Hallo', 'DejaVu Sans', 12, $FFFFFF, $0000FF, Vin_Opaque, False, False, False, False, 1, 1, 90, "
      "0, 0, 255, 128",
      kExtent);
  int W0 = 0, H0 = 0, W1 = 0, H1 = 0;
  ASSERT_EQ(std::sscanf(Flat.c_str(), "%d %d", &W0, &H0), 2) << Flat;
  ASSERT_EQ(std::sscanf(Turned.c_str(), "%d %d", &W1, &H1), 2) << Turned;
  EXPECT_GT(W0, H0);
  EXPECT_NEAR(W1, H0, 1);
  EXPECT_NEAR(H1, W0, 1);
}

// Text goes into 24- and 32-bit images as they are; other depths keep their
// pixels and their format.
TEST(VinImageText, TheImageKeepsItsPixelFormat) {
  const std::string Args =
      "5, 5, 'Hg', 'DejaVu Sans', 20, $FFFFFF, 0, Vin_Transparent, False, False, False, False, 0, 0, 0, 0, 0, 255, 0";
  const char* kAnyInk =
      "N := 0; for Y := 0 to 59 do for X := 0 to 99 do if Img.GetPixel(X, Y) <> 0 then N := N + 1;\n"
      "if N > 0 then PrintLn('ink') else PrintLn('none');";
  struct TCase {
    const char* Format;
    const char* Expected;
  } kCases[] = {{"pf24bit", "6\nink\n"}, {"pf32bit", "7\nink\n"}, {"pf8bit", "3\nnone\n"}};
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Format);
    const std::string Probes =
        std::string("PrintLn(IntToStr(Img.PixelFormat)); Img.PixelFormat := pf24bit;\n") + kAnyInk;
    TVinScript S;
    EXPECT_EQ(S.Run("var Img: TVinImage; var X, Y, N: Integer;\n"
                    "Img := TVinImage.Create; Img.Width := 100; Img.Height := 60; Img.Fill(0);\n"
                    "Img.PixelFormat := " +
                    std::string(C.Format) + ";\nImg.TextOut(" + Args + ");\n" + Probes + "\nImg.Free;\n"),
              C.Expected);
  }
}
