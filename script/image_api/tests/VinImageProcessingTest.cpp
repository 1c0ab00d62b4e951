// Every processing wrapper of TVinImage run from a script gives the same
// pixels as the processing component called directly, and where ImageMagick
// has the operation, the same pixels as ImageMagick.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "VinScriptHarness.h"
#include "imaging/processing/PxColorFilters.h"
#include "imaging/processing/RasterProc.h"
#include "platform/testing/TestSupport.h"
#include "script/image_api/VinImage.h"

using namespace vindral;
using namespace vindral::testing;
namespace fs = std::filesystem;

namespace {

// A 48 × 32 picture of many colours, written as PNG.
fs::path Fixture() {
  // The formulas differ per channel and direction, so mirrored, turned or channel-swapped results
  // do not match by chance: pixel (1, 1) is (48, 34, 4). PNG is lossless, so loading gives back
  // exactly these values.
  const fs::path P = TestFolder() / "fixture.png";
  TVinImage V;
  V.SetWidth(48);
  V.SetHeight(32);
  for (int Y = 0; Y < 32; ++Y)
    for (int X = 0; X < 48; ++X)
      V.SetPixelRGB(X, Y, (X * 37 + Y * 11) % 256, (X * 5 + Y * 29) % 256, (X * X + Y * 3) % 256);
  EXPECT_TRUE(V.SaveToFile(P.string()));
  return P;
}

// Pixels that differ by more than Fuzz in a channel (ImageMagick's AE with
// a fuzz), or -1 when the sizes differ.
int AbsoluteError(TVinImage& A, TVinImage& B, int Fuzz = 0) {
  // The sizes must be compared first because GetPixelRGB wraps its coordinates and would read on
  // without complaint. Callers expect 0, so -1 fails them too.
  if (A.Width() != B.Width() || A.Height() != B.Height()) return -1;
  int N = 0;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X) {
      int32_t Ra, Ga, Ba, Rb, Gb, Bb;
      A.GetPixelRGB(X, Y, Ra, Ga, Ba);
      B.GetPixelRGB(X, Y, Rb, Gb, Bb);
      // A pixel counts once, however many of its channels differ.
      if (std::abs(Ra - Rb) > Fuzz || std::abs(Ga - Gb) > Fuzz || std::abs(Ba - Bb) > Fuzz) ++N;
    }
  return N;
}

// Runs Call on the fixture in a script and loads what the script saved.
bool RunOnFixture(const fs::path& In, const std::string& Call, TVinImage& Out) {
  // Every call writes to this same name. If a save failed, the file of an earlier case could still
  // be there and load, which is why the printed 'ok' is checked as well.
  const fs::path Saved = TestFolder() / "script-out.png";
  TVinScript S;
  const std::string Text =
      S.Run("var Img: TVinImage;\nImg := TVinImage.Create;\nImg.LoadFromFile('" + In.string() + "');\n" + Call +
            ";\nif Img.SaveToFile('" + Saved.string() + "') then PrintLn('ok');\nImg.Free;\n");
  EXPECT_EQ(Text, "ok\n");
  return Out.LoadFromFile(Saved.string());
}

// One operation written twice: Call as script text, which may hold several statements and goes
// without its last semicolon, and Native as the same work on the processing component.
struct TCase {
  const char* Call;
  std::function<void(TRasterProc&)> Native;
};

}  // namespace

TEST(VinImageProcessing, EveryWrapperEqualsTheProcessingComponent) {
  const fs::path In = Fixture();
  // Wrapper arguments are spelled out in the component's terms. The three switches of GammaCorrect
  // become one bit per channel, so True, False, True is 1 | 4, and 62.5 percent of 48 × 32 is 30 ×
  // 20.
  const TCase kCases[] = {
      {"Img.ApplyFilter3(0, -1, 0, -1, 5, -1, 0, -1, 0, 1)",
       [](TRasterProc& P) {
         TPxFilterKernel K;
         // The nine script arguments fill the kernel row by row: index 5 goes to Values[1][2].
         const int32_t V[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
         for (int I = 0; I < 9; ++I) K.Values[I / 3][I % 3] = V[I];
         K.Divisor = 1;
         P.ApplyFilter(K);
       }},
      {"Img.ApplyFilter3(1, 2, 3, 4, 5, 6, 7, 8, 9, 45)",
       [](TRasterProc& P) {
         TPxFilterKernel K;
         // The sharpening kernel above is symmetric and would hide swapped rows and columns; the
         // values 1 to 9 do not. They add up to 45, so this divisor keeps the overall brightness.
         for (int I = 0; I < 9; ++I) K.Values[I / 3][I % 3] = I + 1;
         K.Divisor = 45;
         P.ApplyFilter(K);
       }},
      {"Img.Blur(2.5)", [](TRasterProc& P) { P.Blur(2.5); }},
      {"Img.Contrast(30)", [](TRasterProc& P) { P.Contrast(30.0); }},
      {"Img.ConvertToGray", [](TRasterProc& P) { P.ConvertToGray(); }},
      {"Img.Flip(0)", [](TRasterProc& P) { P.Flip(fdHorizontal); }},
      {"Img.Flip(1)", [](TRasterProc& P) { P.Flip(fdVertical); }},
      {"Img.MirrorH", [](TRasterProc& P) { P.Flip(fdHorizontal); }},
      {"Img.MirrorV", [](TRasterProc& P) { P.Flip(fdVertical); }},
      {"Img.Negative", [](TRasterProc& P) { P.Negative(); }},
      {"Img.HSL(30, -20, 10)", [](TRasterProc& P) { P.HSLvar(30, -20, 10); }},
      {"Img.HSV(-40, 25, -15)", [](TRasterProc& P) { P.HSVvar(-40, 25, -15); }},
      {"Img.RGB(40, -30, 200)", [](TRasterProc& P) { P.IntensityRGBall(40, -30, 200); }},
      {"Img.GammaCorrect(1.8, True, False, True)", [](TRasterProc& P) { P.GammaCorrect(1.8, 1 | 4); }},
      {"Img.Resample(20, -1, rfLanczos3)", [](TRasterProc& P) { P.Resample(20, -1, rfLanczos3); }},
      {"Img.Resample(0, 50, rfBilinear)", [](TRasterProc& P) { P.Resample(0, 50, rfBilinear); }},
      {"Img.ResamplePercent(62.5, rfBicubic)", [](TRasterProc& P) { P.Resample(30, 20, rfBicubic); }},
      {"Img.Resize(60, 40, $00FF00)",
       [](TRasterProc& P) {
         // ImageResize takes no colour, so the background has to be set before it. Left and top
         // alignment keeps the old picture at the origin and adds the new area to the right and
         // below.
         P.SetBackground(0x00FF00);
         P.ImageResize(60, 40, ihaLeft, ivaTop, 255);
       }},
      {"Img.Rotate(33, $FF0000, True)", [](TRasterProc& P) { P.Rotate(33, true, 0, 0xFF0000); }},
      {"Img.Rotate(-90, $FF0000, False)", [](TRasterProc& P) { P.Rotate(-90, false, 0, 0xFF0000); }},
      {"Img.Select(5, 5, 30, 20, False); Img.Negative",
       [](TRasterProc& P) {
         TPxBitmap& B = *P.IEBitmap();
         // Both corners of the selection belong to it: rows 5 to 20 and columns 5 to 30, which are
         // bytes 15 to 92 of a row at three bytes per pixel. Everything outside must stay as
         // loaded.
         for (int Y = 5; Y <= 20; ++Y) {
           uint8_t* Row = B.GetScanline(Y);
           for (int X = 3 * 5; X < 3 * 31; ++X) Row[X] = uint8_t(255 - Row[X]);
         }
       }},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Call);
    TVinImage FromScript;
    ASSERT_TRUE(RunOnFixture(In, C.Call, FromScript));
    TVinImage Direct;
    // Both sides start from the same saved file, so a difference can only come from the operation
    // or from saving the script's result.
    ASSERT_TRUE(Direct.LoadFromFile(In.string()));
    auto P = TRasterProc::CreateFromBitmap(&Direct.Bitmap());
    C.Native(*P);
    // The component worked on the bitmap without going through Direct, and resizing or rotating
    // can move the rows, so the table is rebuilt before any pixel is read.
    Direct.RebuildRows();
    EXPECT_EQ(AbsoluteError(FromScript, Direct), 0);
  }
  TVinScript S;
  TVinImage Direct;
  ASSERT_TRUE(Direct.LoadFromFile(In.string()));
  // Counting colours yields a number and no picture, so it cannot go through the table above and
  // is compared as printed text.
  const int Colors = TRasterProc::CreateFromBitmap(&Direct.Bitmap())->CountImageColors();
  EXPECT_EQ(S.Run("var Img: TVinImage;\nImg := TVinImage.Create;\nImg.LoadFromFile('" + In.string() +
                  "');\nPrintLn(IntToStr(Img.CalcNumColors));\nImg.Free;\n"),
            std::to_string(Colors) + "\n");
}

TEST(VinImageProcessing, WrappersEqualImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path In = Fixture();
  // Fuzz is 0 wherever both sides can agree exactly: doubling with the nearest filter, for
  // instance, turns each pixel into a 2 × 2 block. In the -fx formula the added 0.0001 keeps floor
  // from dropping a step when a whole result comes out slightly too small, as it may for white,
  // where the weights add up to 1.
  struct TMagickCase {
    const char* Call;
    std::vector<std::string> Args;
    int Fuzz;  // largest channel difference allowed
  } kCases[] = {
      {"Img.MirrorV", {"-flip"}, 0},
      {"Img.Flip(1)", {"-flip"}, 0},
      {"Img.MirrorH", {"-flop"}, 0},
      {"Img.Flip(0)", {"-flop"}, 0},
      {"Img.Negative", {"-negate"}, 0},
      // A positive angle turns counter-clockwise as seen.
      {"Img.Rotate(90, 0, False)", {"-rotate", "-90"}, 0},
      {"Img.Rotate(-90, 0, True)", {"-rotate", "90"}, 0},
      {"Img.Rotate(180, 0, False)", {"-rotate", "180"}, 0},
      {"Img.Resample(96, 64, rfNearest)", {"-filter", "point", "-resize", "96x64!"}, 0},
      {"Img.ResamplePercent(200, rfNearest)", {"-filter", "point", "-resize", "200%"}, 0},
      // The gray takes the integer weights 21, 71 and 8 percent (truncated),
      // Rec. 709 luma 21.26, 71.52 and 7.22: up to two steps apart.
      {"Img.ConvertToGray", {"-grayscale", "Rec709Luma"}, 2},
      {"Img.ConvertToGray", {"-fx", "floor(255*(0.21*r+0.71*g+0.08*b)+0.0001)/255"}, 0},
  };
  for (const TMagickCase& C : kCases) {
    SCOPED_TRACE(C.Call);
    TVinImage FromScript;
    ASSERT_TRUE(RunOnFixture(In, C.Call, FromScript));
    const fs::path Out = TestFolder() / "magick.png";
    std::vector<std::string> Argv = {ToolPath("convert"), In.string()};
    Argv.insert(Argv.end(), C.Args.begin(), C.Args.end());
    // These settings follow the operation and apply to the file written, so gray results are
    // stored as 8-bit RGB like the others.
    for (const char* A : {"-depth", "8", "-type", "TrueColor"}) Argv.emplace_back(A);
    Argv.push_back(Out.string());
    const ProcessResult R = RunProcess(Argv);
    ASSERT_EQ(R.ExitCode, 0) << R.Errors;
    TVinImage Magick;
    ASSERT_TRUE(Magick.LoadFromFile(Out.string()));
    // The sizes are checked here as well: the quarter turns must give 32 × 48 on both sides, or
    // the result is -1.
    EXPECT_EQ(AbsoluteError(FromScript, Magick, C.Fuzz), 0);
  }
}
