// Skew measurement on pages of text-like bars that ImageMagick drew and
// turned, in colour and bilevel, scaled and unscaled; the parameter limits;
// and that measuring leaves the image alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "PnmFiles.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/processing/PxFlip.h"
#include "imaging/processing/PxSkewDetect.h"
#include "imaging/processing/RasterProc.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

constexpr int kPageWidth = 800, kPageHeight = 1000;
// Lines about as thick as text lines at the working width: the vote along a
// line within a bar is flat over atan(thickness / length) either side.
constexpr int kBarHeight = 3;

// Lines of "words": black bars of varying length on white.
std::string PageDrawing() {
  std::string Draw;
  uint32_t N = 7;
  for (int Y = 120; Y < 880; Y += 36) {
    int X = 100;
    while (X < 680) {
      N = N * 1103515245u + 12345u;
      const int Word = 20 + static_cast<int>((N >> 16) % 70);
      const int End = std::min(X + Word, 700);
      Draw += " rectangle " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(End) + "," +
              std::to_string(Y + kBarHeight - 1);
      X = End + 12;
    }
  }
  return Draw;
}

// The page turned by Degrees clockwise (ImageMagick's sense), as PPM or PBM.
std::string MakePage(double Degrees, bool Bilevel) {
  const std::string Name =
      (vindral::testing::TestFolder() / "page").string() + std::to_string(Degrees) + (Bilevel ? ".pbm" : ".ppm");
  if (std::filesystem::exists(Name)) return Name;
  std::string Command = "convert -size " + std::to_string(kPageWidth) + "x" + std::to_string(kPageHeight) +
                        " xc:white -fill black -draw '" + PageDrawing() + "' -background white -rotate " +
                        std::to_string(Degrees) +
                        (Bilevel ? " -threshold 50% -type bilevel " : " -type truecolor -depth 8 ") + Name;
  int Status = -1;
  const std::string Out = vindral::testing::RunCommand(Command, &Status);
  EXPECT_EQ(Status, 0) << Out;
  return Name;
}

double Measure(TPxBitmap& Image, int ResampleWidth, bool EdgeDetect, double Precision = 0.1, int AngleRange = 30) {
  auto Proc = TRasterProc::CreateFromBitmap(&Image);
  return Proc->DetectSkewAngle(ResampleWidth, AngleRange, Precision, EdgeDetect);
}

}  // namespace

TEST(SkewDetect, TurnedPagesMeasureTheirTurnAndTurningBackLevelsThem) {
  if (!vindral::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  struct Case {
    bool Bilevel;
    int ResampleWidth;  // -1: the page's own width
    bool EdgeDetect;
  } Cases[] = {
      {false, 500, false}, {false, -1, false}, {true, 500, false}, {true, 0, false}, {true, 500, true},
  };
  for (double Degrees : {2.0, -2.0}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::to_string(Degrees) + (C.Bilevel ? " bilevel" : " colour") + " width " +
                   std::to_string(C.ResampleWidth) + (C.EdgeDetect ? " edges" : ""));
      TPxBitmap Page;
      ASSERT_TRUE(vindral::testing::ReadPnm(MakePage(Degrees, C.Bilevel), Page));
      ASSERT_EQ(Page.PixelFormat(), C.Bilevel ? px1g : px24RGB);
      const int Width = C.ResampleWidth < 0 ? Page.Width() : C.ResampleWidth;
      // Clockwise by ImageMagick makes lines fall to the right: a positive
      // (counter-clockwise) turn levels them.
      const double Angle = Measure(Page, Width, C.EdgeDetect);
      EXPECT_NEAR(Angle, Degrees, 0.2);
      auto Proc = TRasterProc::CreateFromBitmap(&Page);
      Proc->Rotate(Angle, true, 1, 0xFFFFFF);
      const double Level = Measure(Page, Page.Width() > 500 ? 500 : 0, C.EdgeDetect);
      EXPECT_NEAR(Level, 0, 0.2);
      std::printf("turned %+.1f, %s, width %d%s: measures %+.2f, turned back %+.2f\n", Degrees,
                  C.Bilevel ? "bilevel" : "colour", Width, C.EdgeDetect ? ", edges" : "", Angle, Level);
    }
  }
}

TEST(SkewDetect, PrecisionAndAngleRangeLimits) {
  if (!vindral::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TPxBitmap Page;
  ASSERT_TRUE(vindral::testing::ReadPnm(MakePage(2.0, true), Page));
  struct Case {
    double Precision;
    int AngleRange;
    int StepsPerDegree;  // 0: the result is 0
  } Cases[] = {
      {0.05, 30, 0}, {0.19, 30, 10}, {0.3, 30, 3}, {1.0, 30, 1}, {1.01, 30, 1},
      {1.1, 30, 0},  {0.1, 181, 0},  {0.1, -1, 0}, {0.1, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE("precision " + std::to_string(C.Precision) + " range " + std::to_string(C.AngleRange));
    const double Angle = Measure(Page, 0, false, C.Precision, C.AngleRange);
    if (C.StepsPerDegree == 0) {
      EXPECT_EQ(Angle, 0);
    } else {
      EXPECT_NEAR(Angle * C.StepsPerDegree, std::round(Angle * C.StepsPerDegree), 1e-9);
      EXPECT_NEAR(Angle, 2.0, 1.0 / C.StepsPerDegree);
    }
  }
  // Lines tilted by 20 degrees lie outside a 30-degree band.
  TPxBitmap Steep;
  ASSERT_TRUE(vindral::testing::ReadPnm(MakePage(20.0, true), Steep));
  const double Angle = Measure(Steep, 0, false);
  EXPECT_LE(std::fabs(Angle), 15);
  EXPECT_GT(std::fabs(Angle - 20), 1);
}

TEST(SkewDetect, BlankPagesMeasureZero) {
  TPxBitmap White1(300, 200, px1g), White24(300, 200, px24RGB);
  White1.Fill(1);
  White24.Fill(0xFFFFFF);
  TProgressRec None;
  EXPECT_EQ(HoughSkewAngle(White1, nullptr, nullptr, 30, 0.1), 0);
  EXPECT_EQ(Measure(White1, 0, false), 0);
  EXPECT_EQ(Measure(White1, 100, true), 0);
  EXPECT_EQ(Measure(White24, 0, false), 0);
  EXPECT_EQ(Measure(White24, 500, false), 0);
  // Other formats reach the vote as 0.
  EXPECT_EQ(HoughSkewAngle(White24, nullptr, nullptr, 30, 0.1), 0);
  TPxBitmap Empty;
  EXPECT_EQ(Measure(Empty, 0, false), 0);
}

TEST(SkewDetect, LinesFarFromTheMiddleOfATallPageVoteWhereTheyLie) {
  // A bar rising to the right by 10 degrees some 16600 rows above the middle
  // crosses the row where sine x distance in 17-bit fixed point leaves 32
  // bits, and a shorter level bar lies in the middle. Whole products keep
  // the long bar's votes in one cell, so it wins.
  TPxBitmap Page(600, 34000, px1g);
  Page.Fill(1);
  auto Bar = [&](int Left, int Right, int Top, double Degrees) {
    for (int X = Left; X < Right; ++X) {
      const int Y0 = Top - static_cast<int>(std::lround(X * std::tan(Degrees * M_PI / 180)));
      for (int Y = Y0; Y < Y0 + 3; ++Y) WriteBitMSB(Page.GetScanline(Y), X, false);
    }
  };
  Bar(0, 600, 416, 10);
  Bar(90, 510, 17000, 0);
  EXPECT_NEAR(Measure(Page, 0, false, 1.0), -10, 1e-9);
}

TEST(SkewDetect, MeasuringLeavesTheImageAndFiresTheFinish) {
  // A gray image of level lines is measured through a converted copy.
  TPxBitmap Gray(600, 90, px8g), Before;
  for (int Y = 0; Y < 90; ++Y)
    for (int X = 0; X < 600; ++X) Gray.SetByte(X, Y, Y % 10 == 5 ? 30 : 220);
  Before.Assign(Gray);
  auto Proc = TRasterProc::CreateFromBitmap(&Gray);
  int Finished = 0, Last = -1;
  Proc->OnFinishWork = [&](TObject*) { ++Finished; };
  Proc->OnProgress = [&](TObject*, int P) { Last = P; };
  const double Angle = Proc->DetectSkewAngle(0, 30, 0.1, false);
  EXPECT_NEAR(Angle, 0, 0.2);
  EXPECT_EQ(Gray.PixelFormat(), px8g);
  EXPECT_TRUE(PxBitmapsEqual(Gray, Before));
  EXPECT_EQ(Finished, 1);
  EXPECT_EQ(Last, 100);
  // Without automatic conversion nothing is measured and nothing fires.
  Proc->SetAutoConvertFormat(false);
  EXPECT_EQ(Proc->DetectSkewAngle(0, 30, 0.1, false), 0);
  EXPECT_EQ(Finished, 1);
}

TEST(SkewDetect, EdgesOfABarAreItsOutline) {
  // A black bar on white: the edge detector marks pixels along its outline
  // and nothing far from it.
  TPxBitmap Image(80, 60, px24RGB);
  Image.Fill(0xFFFFFF);
  for (int Y = 25; Y < 35; ++Y)
    for (int X = 20; X < 60; ++X) Image.SetRGB(X, Y, TRGB{});
  TPxBitmap Edges;
  TProgressRec Progress;
  int Steps = 0;
  Progress.Callback = [&](TObject*, int) { ++Steps; };
  ShenCastanEdges(Image, Edges, 7, 0.99, 0.9, 0, true, Progress);
  EXPECT_EQ(Steps, 6);
  ASSERT_EQ(Edges.PixelFormat(), px1g);
  int Near = 0, Far = 0;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 80; ++X) {
      if (TestBitMSB(Edges.GetScanline(Y), X)) continue;
      const bool Close = X >= 17 && X < 63 && Y >= 22 && Y < 38 && !(X >= 23 && X < 57 && Y >= 28 && Y < 32);
      (Close ? Near : Far) += 1;
    }
  EXPECT_GT(Near, 60);
  EXPECT_EQ(Far, 0);
}
