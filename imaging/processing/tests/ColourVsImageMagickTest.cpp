// Colour and filter operations against ImageMagick on the smooth,
// photo-like fixture (data/smooth.ppm).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "PnmFiles.h"
#include "imaging/processing/RasterProc.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// Each operation runs once through ImageMagick and once through TRasterProc on the same fixture,
// and the two results are compared byte by byte. One table drives both sides: the option strings
// join into a single convert command that leaves one reference file per row, and the lambdas then
// change freshly read bitmaps. The reference files must exist before the comparing loop starts. A
// row is judged by its largest channel difference or, for the blurs, by PSNR.
struct Operation {
  const char* Name;
  std::string ImageMagick;
  std::function<void(TRasterProc&)> Ours;
  int MaxDifference;  // per channel; -1: PSNR instead
  double MinPsnr;
};

// Weights fill the matrix row by row: the fifth one, I = 4, lands in Values[1][1]. The callers
// pass the sum of the weights as Divisor, so flat areas keep their level.
TPxFilterKernel Kernel(std::initializer_list<int32_t> Weights, int32_t Divisor) {
  TPxFilterKernel K;
  int I = 0;
  for (int32_t W : Weights) K.Values[I / 3][I++ % 3] = W;
  K.Divisor = Divisor;
  return K;
}

}  // namespace

TEST(ColourVsImageMagick, AgreesOnAPhotoLikePicture) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  // ImageMagick takes the intensity offsets as percentages of full range: 20 / 255 is 7.8431373%,
  // 30 / 255 is 11.7647059%.
  const Operation Operations[] = {
      {"lowpass2", "-morphology Convolve 3x3:0.0625,0.125,0.0625,0.125,0.25,0.125,0.0625,0.125,0.0625",
       [](TRasterProc& P) {
         // Divided by 16, the weights 1, 2 and 4 are ImageMagick's 0.0625, 0.125 and 0.25.
         P.ApplyFilter(Kernel({1, 2, 1, 2, 4, 2, 1, 2, 1}, 16));
       },
       1, 0},
      {"mean",
       "-morphology Convolve 3x3:0.11111111111,0.11111111111,0.11111111111,0.11111111111,0.11111111111,"
       "0.11111111111,0.11111111111,0.11111111111,0.11111111111",
       [](TRasterProc& P) {
         P.ApplyFilter(Kernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, 9));
       },
       1, 0},
      {"blur2", "-blur 0x2", [](TRasterProc& P) { P.Blur(2); }, -1, 40},
      {"blur5", "-blur 0x5", [](TRasterProc& P) { P.Blur(5); }, -1, 40},
      {"gamma", "-gamma 1.8", [](TRasterProc& P) { P.GammaCorrect(1.8, 7); }, 1, 0},
      {"gamma-low", "-gamma 0.6", [](TRasterProc& P) { P.GammaCorrect(0.6, 7); }, 1, 0},
      // -modulate turns the hue by (value - 100) * 1.8 degrees.
      {"hue60", "-modulate 100,100,133.3333333", [](TRasterProc& P) { P.HSLvar(60, 0, 0); }, 1, 0},
      {"hue-150", "-modulate 100,100,16.6666667", [](TRasterProc& P) { P.HSLvar(-150, 0, 0); }, 1, 0},
      {"gray", "-color-matrix 0.21,0.71,0.08,0.21,0.71,0.08,0.21,0.71,0.08", [](TRasterProc& P) { P.ConvertToGray(); },
       1, 0},
      {"intensity",
       "-channel R -evaluate add 7.8431373% -channel G -evaluate subtract 11.7647059% -channel B -evaluate add "
       "1.9607843% "
       "+channel",
       [](TRasterProc& P) { P.IntensityRGBall(20, -30, 5); }, 1, 0},
  };
  const std::string Out = ScratchFolder();
  const std::string Fixture = FixturePath("smooth.ppm");
  // The fixture is read once. Each parenthesis clones it, writes the changed clone and deletes it,
  // so the next +clone starts from the untouched picture again.
  std::string Command = "convert " + Fixture;
  for (const Operation& Op : Operations)
    Command +=
        std::string(" \\( +clone ") + Op.ImageMagick + " -write " + Out + "/theirs-" + Op.Name + ".ppm +delete \\)";
  int Status = -1;
  const std::string Made = RunCommand(Command + " null:", &Status);
  ASSERT_EQ(Status, 0) << Made;
  for (const Operation& Op : Operations) {
    SCOPED_TRACE(Op.Name);
    TPxBitmap Ours, Theirs;
    // Read anew for each row, because the previous operation changed its bitmap's pixels.
    ASSERT_TRUE(ReadPnm(Fixture, Ours));
    ASSERT_TRUE(ReadPnm(Out + "/theirs-" + Op.Name + ".ppm", Theirs));
    auto Proc = TRasterProc::CreateFromBitmap(&Ours);
    Op.Ours(*Proc);
    ASSERT_EQ(Ours.Width(), Theirs.Width());
    int Worst = 0;
    double Squares = 0;
    for (int Y = 0; Y < Ours.Height(); ++Y)
      for (int X = 0; X < 3 * Ours.Width(); ++X) {
        const int D = Ours.GetScanline(Y)[X] - Theirs.GetScanline(Y)[X];
        Worst = std::max(Worst, std::abs(D));
        Squares += D * D;
      }
    const double Mse = Squares / (3.0 * Ours.Width() * Ours.Height());
    // Identical pictures would divide by zero, so they count as 99 dB. The limit of 40 dB allows a
    // mean square error of about 6.5: 65025 / 6.5 is roughly 10^4.
    const double Psnr = Mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / Mse);
    std::printf("%s: largest difference %d, PSNR %.1f dB\n", Op.Name, Worst, Psnr);
    if (Op.MaxDifference >= 0)
      EXPECT_LE(Worst, Op.MaxDifference);
    else
      EXPECT_GE(Psnr, Op.MinPsnr);
  }
}
