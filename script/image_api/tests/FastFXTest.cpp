// Bitmap rotation and inversion: quarter turns equal ImageMagick's -rotate
// pixel for pixel at every depth, other angles its bilinear distortion
// within the fixed-point error, and the rotated size follows the angle.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "TestSupport.h"
#include "script/image_api/FastFX.h"

using namespace vindral;
namespace vt = vindral::testing;

namespace {

// Every pixel different from its neighbours, so that a shift shows.
QImage Pattern(int Width, int Height, QImage::Format Format) {
  QImage A(Width, Height, QImage::Format_ARGB32);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      A.setPixel(X, Y,
                 qRgba((X * 37 + Y * 11) & 255, (X * 5 + Y * 71) & 255, (X * 113 + Y * 29 + 7) & 255,
                       (X * 17 + Y * 3 + 128) & 255));
  if (Format == QImage::Format_Grayscale8 || Format == QImage::Format_RGB16 || Format == QImage::Format_RGB555 ||
      Format == QImage::Format_BGR888)
    return A.convertToFormat(QImage::Format_RGB32).convertToFormat(Format);
  if (Format == QImage::Format_Indexed8)
    return A.convertToFormat(QImage::Format_RGB32).convertToFormat(Format, Qt::ThresholdDither | Qt::AvoidDither);
  return A.convertToFormat(Format);
}

// ImageMagick's answer for a picture and arguments, in the given format.
QImage Magick(const QImage& Source, const std::vector<std::string>& Args, QImage::Format Format) {
  const std::filesystem::path AIn = vt::TestFolder() / "in.png", AOut = vt::TestFolder() / "out.png";
  const QImage ASave = Source.format() == QImage::Format_ARGB32 ? Source : Source.convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(ASave.save(QString::fromStdString(AIn.string())));
  std::vector<std::string> AArgv = {vt::ToolPath("convert"), AIn.string()};
  AArgv.insert(AArgv.end(), Args.begin(), Args.end());
  // Without the gamma chunk ImageMagick adds, which Qt's reader would apply.
  AArgv.push_back("-strip");
  AArgv.push_back("PNG32:" + AOut.string());
  const vt::ProcessResult R = vt::RunProcess(AArgv);
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  QImage A(QString::fromStdString(AOut.string()));
  // Palette pictures compare by their colours.
  if (Format == QImage::Format_Indexed8) return A.convertToFormat(QImage::Format_RGB32);
  if (Format == QImage::Format_Grayscale8 || Format == QImage::Format_RGB16 || Format == QImage::Format_RGB555 ||
      Format == QImage::Format_BGR888)
    return A.convertToFormat(QImage::Format_RGB32).convertToFormat(Format);
  return A.convertToFormat(Format);
}

int MaxChannelDifference(const QImage& A, const QImage& B, int X, int Y, bool WithAlpha) {
  const QRgb P = A.pixel(X, Y), Q = B.pixel(X, Y);
  int D = std::max({std::abs(qRed(P) - qRed(Q)), std::abs(qGreen(P) - qGreen(Q)), std::abs(qBlue(P) - qBlue(Q))});
  if (WithAlpha) D = std::max(D, std::abs(qAlpha(P) - qAlpha(Q)));
  return D;
}

const char* FormatName(QImage::Format F) {
  switch (F) {
    case QImage::Format_Grayscale8:
      return "8 bits grey";
    case QImage::Format_Indexed8:
      return "8 bits palette";
    case QImage::Format_RGB16:
      return "16 bits 5-6-5";
    case QImage::Format_RGB555:
      return "16 bits 5-5-5";
    case QImage::Format_BGR888:
      return "24 bits";
    default:
      return "32 bits";
  }
}

const QImage::Format kFormats[] = {QImage::Format_Indexed8, QImage::Format_Grayscale8, QImage::Format_RGB16,
                                   QImage::Format_RGB555,   QImage::Format_BGR888,     QImage::Format_RGB888,
                                   QImage::Format_ARGB32};

}  // namespace

TEST(FastFX, RotatedSizeFollowsTheAngle) {
  struct Case {
    int W, H;
    double Angle;
    int Width, Height;
  } const kCases[] = {
      {100, 20, 0, 100, 20},   {100, 20, 90, 20, 100},   {100, 20, -90, 20, 100}, {100, 20, 180, 100, 20},
      {100, 20, 270, 20, 100}, {100, 20, 45, 85, 85},    {100, 20, -45, 85, 85},  {7, 3, 90, 3, 7},
      {1, 1, 30, 2, 2},        {200, 100, 30, 224, 187}, {0, 0, 45, 0, 0},
  };
  for (const Case& C : kCases) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H) + " at " + std::to_string(C.Angle));
    QImage ASource(C.W, C.H, QImage::Format_BGR888), ADest;
    RotateSize(ASource, ADest, C.Angle);
    EXPECT_EQ(ADest.width(), C.Width);
    EXPECT_EQ(ADest.height(), C.Height);
    if (C.W > 0) {
      EXPECT_EQ(ADest.format(), QImage::Format_BGR888);
      EXPECT_EQ(ADest.pixel(0, 0) & 0xFFFFFF, 0u);
    }
  }
}

TEST(FastFX, QuarterTurnsEqualImageMagickAtEveryDepth) {
  VINDRAL_REQUIRE_TOOL("convert");
  struct Size {
    int W, H;
  } const kSizes[] = {{7, 5}, {8, 6}, {9, 4}, {5, 5}};
  for (QImage::Format AFormat : kFormats)
    for (const Size& Z : kSizes)
      for (int AAngle : {90, 180, 270, -90})
        for (bool ASmooth : {false, true}) {
          SCOPED_TRACE(std::string(FormatName(AFormat)) + " " + std::to_string(Z.W) + "x" + std::to_string(Z.H) +
                       " at " + std::to_string(AAngle) + (ASmooth ? " smooth" : ""));
          const QImage ASource = Pattern(Z.W, Z.H, AFormat);
          QImage ADest;
          RotateSize(ASource, ADest, AAngle);
          Rotate(ASource, ADest, ASmooth, AAngle);
          const QImage AWant = Magick(ASource, {"-rotate", std::to_string(AAngle)}, AFormat);
          ASSERT_EQ(ADest.size(), AWant.size());
          int AWrong = 0;
          for (int Y = 0; Y < ADest.height(); ++Y)
            for (int X = 0; X < ADest.width(); ++X)
              AWrong += MaxChannelDifference(ADest, AWant, X, Y, AFormat == QImage::Format_ARGB32 && !ASmooth) != 0;
          EXPECT_EQ(AWrong, 0);
        }
}

TEST(FastFX, PositiveAnglesTurnClockwiseAsSeen) {
  QImage ASource(4, 2, QImage::Format_BGR888);
  ASource.fill(Qt::black);
  ASource.setPixel(0, 0, qRgb(255, 0, 0));  // top left
  QImage ADest;
  RotateSize(ASource, ADest, 90);
  Rotate(ASource, ADest, false, 90);
  // A quarter turn clockwise takes the top left corner to the top right.
  EXPECT_EQ(ADest.pixel(1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(ADest.pixel(0, 0), qRgb(0, 0, 0));
}

// Small angles against ImageMagick's bilinear distortion about the centre,
// on the pixels whose source position lies well inside the source: at the
// edges the two differ by design (ImageMagick blends with its virtual
// pixels, the rotation with what the destination held). Each blend step
// truncates once (three steps) and the 16.16 sine and cosine move a source
// position by at most a few thousandths of a pixel on a smooth fixture, so
// 3 units per channel bound the difference (2 is what it comes to).
TEST(FastFX, SmallAnglesMatchBilinearDistortionWithinTruncation) {
  VINDRAL_REQUIRE_TOOL("convert");
  const int W = 61, H = 41;
  QImage ABase(W, H, QImage::Format_ARGB32);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) ABase.setPixel(X, Y, qRgba(X * 4, Y * 6, (X + Y) * 2, 255));
  for (QImage::Format AFormat :
       {QImage::Format_Grayscale8, QImage::Format_RGB16, QImage::Format_BGR888, QImage::Format_ARGB32})
    for (double AAngle : {3.0, 10.0, -17.5, 33.0}) {
      SCOPED_TRACE(std::string(FormatName(AFormat)) + " at " + std::to_string(AAngle));
      const QImage ASource = ABase.convertToFormat(QImage::Format_RGB32).convertToFormat(AFormat);
      QImage ADest;
      RotateSize(ASource, ADest, AAngle);
      Rotate(ASource, ADest, true, AAngle);
      // The source's centre turned onto the destination's, in ImageMagick's
      // coordinates where pixel centres lie at +0.5.
      const int Dw = ADest.width(), Dh = ADest.height();
      auto Half = [](int N) { return std::to_string(N / 2) + (N % 2 ? ".5" : ""); };
      const QImage AWant = Magick(
          ASource,
          {"-virtual-pixel", "black", "-interpolate", "bilinear", "-filter", "point", "-define",
           "distort:viewport=" + std::to_string(Dw) + "x" + std::to_string(Dh) + "+0+0", "+distort", "SRT",
           Half(W) + "," + Half(H) + " 1 " + std::to_string(AAngle) + " " + Half(Dw) + "," + Half(Dh), "+repage"},
          AFormat);
      ASSERT_EQ(AWant.size(), ADest.size());
      const double A = AAngle * std::numbers::pi / 180, Xc = (Dw - 1) / 2.0, Yc = (Dh - 1) / 2.0;
      int ACompared = 0, AWorst = 0;
      for (int Y = 0; Y < Dh; ++Y)
        for (int X = 0; X < Dw; ++X) {
          // Where this pixel comes from in the source, turned back.
          const double Sx = (W - 1) / 2.0 + std::cos(A) * (X - Xc) + std::sin(A) * (Y - Yc);
          const double Sy = (H - 1) / 2.0 - std::sin(A) * (X - Xc) + std::cos(A) * (Y - Yc);
          if (Sx < 1.5 || Sy < 1.5 || Sx > W - 2.5 || Sy > H - 2.5) continue;
          ++ACompared;
          AWorst = std::max(AWorst, MaxChannelDifference(ADest, AWant, X, Y, false));
        }
      EXPECT_GT(ACompared, W * H / 2);
      // At 16 bits both results are quantised to 5 or 6 bits on their own
      // (ImageMagick's by Qt's rounding conversion, ours by truncation),
      // which may part them by one 5-bit step: 8 or 9 units once expanded.
      EXPECT_LE(AWorst, AFormat == QImage::Format_RGB16 ? 9 : 3);
    }
}

TEST(FastFX, InvertTurnsEveryByte) {
  QImage A(3, 2, QImage::Format_ARGB32);
  A.fill(qRgba(10, 20, 30, 40));
  Invert(A);
  EXPECT_EQ(A.pixel(2, 1), qRgba(245, 235, 225, 215));
  QImage B(3, 1, QImage::Format_BGR888);
  B.fill(QColor(0, 128, 255));
  Invert(B);
  EXPECT_EQ(B.pixel(0, 0), qRgb(255, 127, 0));
}

TEST(FastFX, SmoothEdgesBlendIntoTheDestination) {
  // A white square turned onto grey: the outer ring of the result mixes
  // white and grey, the pixels beyond it keep the grey.
  QImage ASource(9, 9, QImage::Format_BGR888);
  ASource.fill(Qt::white);
  QImage ADest(15, 15, QImage::Format_BGR888);
  ADest.fill(qRgb(100, 100, 100));
  Rotate(ASource, ADest, true, 45);
  EXPECT_EQ(ADest.pixel(0, 0), qRgb(100, 100, 100));
  EXPECT_EQ(ADest.pixel(7, 7), qRgb(255, 255, 255));
  int AMixed = 0;
  for (int X = 0; X < 15; ++X) {
    const int G = qGreen(ADest.pixel(X, 7));
    AMixed += G > 100 && G < 255;
  }
  EXPECT_GE(AMixed, 2);
}

// Where the destination has odd sides its centre is a pixel, and the turn is
// the plain formula about it: destination pixel (x, storage row r) reads the
// source at (cx - cx C + S (cy - r) + (sw - dw) / 2 + x C,
// cy - cx S + (sh - dh) / 2 - C (cy - r) + x S) in 16.16.
TEST(FastFX, OddSidesTurnAboutTheCentrePixel) {
  const QImage ASource = Pattern(21, 13, QImage::Format_BGR888);
  for (double AAngle : {0.0, 7.0, 30.0, 90.0, 135.0, -60.0, 200.0}) {
    SCOPED_TRACE(AAngle);
    const int Dw = 31, Dh = 27, Sw = 21, Sh = 13;
    QImage ADest(Dw, Dh, QImage::Format_BGR888);
    ADest.fill(Qt::black);
    Rotate(ASource, ADest, false, AAngle);
    const double ARad = AAngle * std::numbers::pi / 180;
    const int64_t C = std::lround(std::cos(ARad) * 65536), S = std::lround(std::sin(ARad) * 65536);
    const int64_t Cx = Dw >> 1, Cy = Dh >> 1;
    int AWrong = 0;
    for (int64_t R = 0; R < Dh; ++R)
      for (int64_t X = 0; X < Dw; ++X) {
        const int64_t X16 = (Cx * 65536 - Cx * C) + S * (Cy - R) + ((Sw - Dw) * 65536) / 2 + X * C;
        const int64_t Y16 = (Cy * 65536 - Cx * S) + ((Sh - Dh) * 65536) / 2 - C * (Cy - R) + X * S;
        QRgb AWant = qRgb(0, 0, 0);
        if (X16 >= 0 && Y16 >= 0 && (X16 >> 16) < Sw && (Y16 >> 16) < Sh)
          AWant = ASource.pixel(static_cast<int>(X16 >> 16), Sh - 1 - static_cast<int>(Y16 >> 16));
        AWrong += ADest.pixel(static_cast<int>(X), Dh - 1 - static_cast<int>(R)) != AWant;
      }
    EXPECT_EQ(AWrong, 0);
  }
}
