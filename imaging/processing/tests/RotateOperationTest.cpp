// TRasterProc::Rotate: method choice, sizes, alpha, and turns by 30 degrees
// against ImageMagick's rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "PnmFiles.h"
#include "imaging/processing/RasterProc.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// PSNR of the central third (each side) of two colour images, aligned at
// their centres: the part that lies inside the turned picture, away from
// the backgrounds, which differ. The canvases of different rotations place
// the picture up to a pixel or two apart, so the best of the shifts within
// 2 pixels counts.
double CentralPSNR(TPxBitmap& A, TPxBitmap& B) {
  const int W = std::min(A.Width(), B.Width()) / 3, H = std::min(A.Height(), B.Height()) / 3;
  const int Ax = (A.Width() - W) / 2, Ay = (A.Height() - H) / 2, Bx = (B.Width() - W) / 2, By = (B.Height() - H) / 2;
  double Best = 0;
  for (int Dy = -2; Dy <= 2; ++Dy)
    for (int Dx = -2; Dx <= 2; ++Dx) {
      double Sum = 0;
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
          TRGB P = A.GetRGB(Ax + X, Ay + Y), Q = B.GetRGB(Bx + Dx + X, By + Dy + Y);
          Sum += (P.r - Q.r) * (P.r - Q.r) + (P.g - Q.g) * (P.g - Q.g) + (P.b - Q.b) * (P.b - Q.b);
        }
      const double Mse = Sum / (3.0 * W * H);
      Best = std::max(Best, Mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / Mse));
    }
  return Best;
}

}  // namespace

TEST(RotateOperation, ThirtyDegreesAgreesWithImageMagick) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  struct Case {
    const char* Name;
    uint8_t Mode;
    const char* ImageMagick;
  };
  const Case Cases[] = {
      {"shear", 0, "-rotate -30"},
      {"shear-vs-bilinear", 0, "-filter Point -interpolate Bilinear +distort SRT -30"},
      {"bilinear", 1, "-filter Point -interpolate Bilinear +distort SRT -30"},
      {"bicubic", 2, "-filter Point -interpolate Catrom +distort SRT -30"},
      {"bicubic-vs-rotate", 2, "-rotate -30"},
  };
  const std::string Out = ScratchFolder();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPxBitmap Ours;
    ASSERT_TRUE(ReadPnm(FixturePath("smooth.ppm"), Ours));
    auto Proc = TRasterProc::CreateFromBitmap(&Ours);
    Proc->Rotate(30, true, C.Mode);
    const std::string Theirs = Out + "/theirs-" + C.Name + ".ppm";
    int Status = -1;
    const std::string Made =
        RunCommand("convert " + FixturePath("smooth.ppm") + " " + C.ImageMagick + " " + Theirs, &Status);
    ASSERT_EQ(Status, 0) << Made;
    TPxBitmap Reference;
    ASSERT_TRUE(ReadPnm(Theirs, Reference));
    EXPECT_NEAR(Ours.Width(), Reference.Width(), 3);
    EXPECT_NEAR(Ours.Height(), Reference.Height(), 3);
    const double Psnr = CentralPSNR(Ours, Reference);
    std::printf("%s: %.1f dB\n", C.Name, Psnr);
    EXPECT_GE(Psnr, 30.0);
  }
}

TEST(RotateOperation, SizesFollowTheShearFormulas) {
  struct Case {
    int W, H;
    double Angle;
    int ExpectW, ExpectH;
  };
  // W1 = Round(H t + W + 1), Hu = Round(W1 s + H + 1), H2 = Hu - 2 m1, ...
  const Case Cases[] = {{1, 1, 30, 2, 3}, {96, 64, 30, 117, 104}, {96, 64, 330, 117, 104}, {96, 64, 90, 64, 96}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H) + " by " + std::to_string(C.Angle));
    TPxBitmap Image(C.W, C.H, px24RGB);
    auto Proc = TRasterProc::CreateFromBitmap(&Image);
    Proc->Rotate(C.Angle, true, 0);
    EXPECT_EQ(Image.Width(), C.ExpectW);
    EXPECT_EQ(Image.Height(), C.ExpectH);
  }
}

TEST(RotateOperation, ChoosesTheMethodAndTurnsTheAlpha) {
  // 330 by shears is -30 by shears.
  TPxBitmap A, B;
  ASSERT_TRUE(ReadPnm(FixturePath("smooth.ppm"), A));
  ASSERT_TRUE(ReadPnm(FixturePath("smooth.ppm"), B));
  TRasterProc::CreateFromBitmap(&A)->Rotate(330, true, 0);
  TRasterProc::CreateFromBitmap(&B)->Rotate(-30, true, 0);
  ASSERT_EQ(A.Width(), B.Width());
  EXPECT_EQ(CentralPSNR(A, B), 99);

  // Mode 3 samples as mode 2 instead of leaving the image unwritten.
  TPxBitmap M2, M3;
  ASSERT_TRUE(ReadPnm(FixturePath("smooth.ppm"), M2));
  ASSERT_TRUE(ReadPnm(FixturePath("smooth.ppm"), M3));
  TRasterProc::CreateFromBitmap(&M2)->Rotate(30, true, 2);
  TRasterProc::CreateFromBitmap(&M3)->Rotate(30, true, 3);
  EXPECT_EQ(CentralPSNR(M2, M3), 99);

  // The alpha turns with the image and is 0 where background was filled in.
  for (uint8_t Mode : {0, 1}) {
    SCOPED_TRACE(int(Mode));
    TPxBitmap Image(20, 10, px24RGB);
    Image.Fill(0x808080);
    Image.GetAlphaChannel()->Fill(255);
    auto Proc = TRasterProc::CreateFromBitmap(&Image);
    Proc->SetBackground(0x0000FF);
    Proc->Rotate(30, true, Mode);
    ASSERT_TRUE(Image.HasAlphaChannel());
    EXPECT_EQ(Image.GetAlphaChannel()->Width(), Image.Width());
    EXPECT_EQ(Image.GetAlpha(0, 0), 0);
    EXPECT_EQ(Image.GetRGB(0, 0), (TRGB{0, 0, 255}));
    EXPECT_EQ(Image.GetAlpha(Image.Width() / 2, Image.Height() / 2), 255);
  }

  // Other formats turn by the nearest pixel; a 1-bit image gets black there.
  TPxBitmap Gray(10, 10, px8g), Bits(10, 10, px1g);
  Gray.Fill(200);
  Bits.Fill(1);
  auto G = TRasterProc::CreateFromBitmap(&Gray);
  G->SetBackground(0x404040);
  G->Rotate(45, true, 2);
  EXPECT_EQ(Gray.Width(), 14);
  EXPECT_EQ(Gray.GetByte(0, 0), 0x40);
  auto Bl = TRasterProc::CreateFromBitmap(&Bits);
  Bl->SetBackground(0xFFFFFF);
  Bl->Rotate(45, false);
  EXPECT_EQ(Bits.GetPixelAsRGB(0, 0).r, 0);

  // Angle 0: nothing, no undo, no events.
  TPxBitmap Still(4, 4, px24RGB);
  TObject Owner;
  TRasterProc P(&Owner);
  P.SetAttachedBitmap(&Still);
  bool Fired = false;
  P.OnFinishWork = [&](TObject*) { Fired = true; };
  P.Rotate(0);
  EXPECT_FALSE(Fired);
  EXPECT_FALSE(P.CanUndo());
  P.Rotate(12.5);
  std::string Caption;
  P.GetUndoCaption(0, Caption);
  EXPECT_EQ(Caption, "Rotate 12.50");
}
