// TVinImage's pixel access as scripts use it: wrap-around coordinates, the
// colour integers, the rounding of MultiplyPixel and the colour layouts of
// Fill, Resize and Rotate.

#include <gtest/gtest.h>

#include <string>

#include "VinScriptHarness.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// A 4 × 3 image whose pixel (X, Y) holds the colour integer $010000 × (X + 1) + Y.
const char* kGrid =
    "var Img: TVinImage;\n"
    "var X, Y, R, G, B: Integer;\n"
    "var H, S, L: Float;\n"
    "Img := TVinImage.Create;\n"
    "Img.Width := 4; Img.Height := 3;\n"
    "for Y := 0 to 2 do for X := 0 to 3 do Img.SetPixel(X, Y, $010000 * (X + 1) + Y);\n";

// Each call has a script and a grid of its own, so changes never carry over between cases. Body
// may use the variables declared in kGrid and must end its last statement with a semicolon.
std::string RunOnGrid(const std::string& Body) {
  TVinScript S;
  return S.Run(std::string(kGrid) + Body + "\nImg.Free;\n");
}

}  // namespace

TEST(VinImagePixels, CoordinatesWrapAroundTheImage) {
  struct TCase {
    const char* Call;
    const char* Want;
  } kCases[] = {
      {"Img.GetPixel(-1, -1)", "262146"},  // bottom-right: $040002
      {"Img.GetPixel(4, 0)", "65536"},     // (width, 0) is (0, 0)
      {"Img.GetPixel(-5, 3)", "262144"},   // (-5, 3) is (3, 0)
      {"Img.GetPixel(9, -4)", "131074"},   // (1, 2)
      {"Img.GetPixel(-4001, 3002)", "262146"},
  };
  // The last case lies many widths away, so adding or subtracting the size once is not enough:
  // -4001 modulo 4 is 3 and 3002 modulo 3 is 2, which is the bottom-right pixel again.
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Call);
    EXPECT_EQ(RunOnGrid(std::string("PrintLn(IntToStr(") + C.Call + "));"), std::string(C.Want) + "\n");
  }
}

TEST(VinImagePixels, ColourIntegersKeepTheirLowThreeBytes) {
  // $12345678 loses its top byte and reads back as $345678 = 3430008; -1 becomes $FFFFFF =
  // 16777215. Separate channels are cut to a byte and not limited: 300 gives 300 - 256 = 44, and
  // -1 gives 255.
  EXPECT_EQ(RunOnGrid("Img.SetPixel(0, 0, $12345678); PrintLn(IntToStr(Img.GetPixel(0, 0)));\n"
                      "Img.SetPixel(1, 1, -1); PrintLn(IntToStr(Img.GetPixel(1, 1)));\n"
                      "Img.SetPixelRGB(2, 2, 300, -1, 7); Img.GetPixelRGB(2, 2, R, G, B);\n"
                      "PrintLn(IntToStr(R) + ' ' + IntToStr(G) + ' ' + IntToStr(B));"),
            "3430008\n16777215\n44 255 7\n");
}

TEST(VinImagePixels, MultiplyPixelRoundsHalvesToEvenAndWrapsNegativeProducts) {
  // Products that are too large stop at 255, while negative ones wrap: -100 becomes 156, and -2.5
  // rounds to -2 and becomes 254. The factor 25.6 tells the two apart, as 30 × 25.6 = 768 would
  // wrap to 0.
  struct TCase {
    const char* Pixel;    // R, G, B
    const char* Factors;  // Rmul, Gmul, Bmul
    const char* Want;
  } kCases[] = {
      {"200, 100, 50", "2, 2, 2", "255 200 100"},
      {"5, 7, 9", "0.5, 0.5, 0.5", "2 4 4"},  // 2.5 -> 2, 3.5 -> 4, 4.5 -> 4
      {"100, 1, 0", "-1, -2.5, -1", "156 254 0"},
      {"10, 20, 30", "1, 0, 25.6", "10 0 255"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Factors);
    EXPECT_EQ(RunOnGrid(std::string("Img.SetPixelRGB(0, 0, ") + C.Pixel + "); Img.MultiplyPixel(0, 0, " + C.Factors +
                        "); Img.GetPixelRGB(0, 0, R, G, B);\n"
                        "PrintLn(IntToStr(R) + ' ' + IntToStr(G) + ' ' + IntToStr(B));"),
              std::string(C.Want) + "\n");
  }
}

TEST(VinImagePixels, HslAccessConvertsAndMultiplyHslGreysOut) {
  // Hue, saturation and lightness run from 0 to 1. Without saturation only lightness is left, the
  // mean of the largest and smallest channel: (200 + 50) / 2 = 125. In the last write hue 1.5 goes
  // round to 0.5, which is cyan, and saturation 2 counts as 1.
  EXPECT_EQ(RunOnGrid("Img.SetPixelRGB(0, 0, 255, 0, 0); Img.GetPixelHSL(0, 0, H, S, L);\n"
                      "PrintLn(FloatToStr(H) + ' ' + FloatToStr(S) + ' ' + FloatToStr(L));\n"
                      "Img.SetPixelRGB(0, 0, 200, 100, 50); Img.GetPixelHSL(0, 0, H, S, L);\n"
                      "Img.MultiplyPixelHSL(0, 0, 1, 0, 1); Img.GetPixelRGB(0, 0, R, G, B);\n"
                      "PrintLn(IntToStr(R) + ' ' + IntToStr(G) + ' ' + IntToStr(B));\n"
                      "Img.SetPixelHSL(1, 0, 1.5, 2, 0.5); Img.GetPixelRGB(1, 0, R, G, B);\n"
                      "PrintLn(IntToStr(R) + ' ' + IntToStr(G) + ' ' + IntToStr(B));"),
            "0 1 0.5\n125 125 125\n0 255 255\n");
}

TEST(VinImagePixels, FillTakesTheUnitsLayoutResizeAndRotateTheWindowsLayout) {
  // $0000FF is blue as a colour integer and red as a Windows colour value.
  EXPECT_EQ(RunOnGrid("Img.Fill($0000FF); PrintLn(IntToStr(Img.GetPixel(1, 1)));\n"
                      "Img.Resize(6, 5, $0000FF);\n"
                      "PrintLn(IntToStr(Img.Width) + 'x' + IntToStr(Img.Height));\n"
                      "PrintLn(IntToStr(Img.GetPixel(3, 2)) + ' ' + IntToStr(Img.GetPixel(5, 4)));\n"
                      "Img.Width := 20; Img.Height := 20; Img.Fill(0);\n"
                      "Img.Rotate(45, $0000FF, False);\n"
                      "PrintLn(IntToStr(Img.GetPixel(0, 0)));"),
            "255\n6x5\n255 16711680\n16711680\n");
}

TEST(VinImagePixels, EmptyImagesAndOtherFormatsRaiseScriptErrors) {
  TVinScript S;
  // Each except branch prints a marker, so a call that fails to raise leaves a line out of the
  // output. A width of 0 has no pixel to wrap to, SetPixel refuses 8-bit pixels, and a call on the
  // freed object must end in a script error. The 3 is the ordinal of pf8bit.
  const std::string Out = S.Run(
      "var Img: TVinImage;\nImg := TVinImage.Create; Img.Width := 0;\n"
      "try Img.GetPixel(0, 0); except PrintLn('leer'); end;\n"
      "Img.Width := 2; Img.Height := 2; Img.PixelFormat := pf8bit; PrintLn(IntToStr(Img.PixelFormat));\n"
      "try Img.SetPixel(0, 0, 1); except PrintLn('8 Bit'); end;\n"
      "Img.Free;\n"
      "try Img.GetPixel(0, 0); except PrintLn('frei'); end;\n");
  EXPECT_EQ(Out, "leer\n3\n8 Bit\nfrei\n");
}
