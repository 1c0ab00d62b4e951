/*
 * Checks the gradient panel at three depths: the colour ramp from MakeRamp, the image
 * RenderGradPan paints from a TGradPanLook, and the TGradPan widget with its setters. Most tests
 * take a bevel-free look from Plain, change a field or two, render it and read single pixels
 * through At. One test writes a picture of each background to disk and leaves the comparison to a
 * Python script. Colours go in as TColor, with red in the lowest byte, but pixels come back as
 * QRgb, with red in the highest.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <array>

#include "puzzler/Gradpan.h"

namespace vindral::puzzler {
namespace {

// Without an outer bevel the background reaches the edge pixels, so tests may read row 0 and row
// 99 directly.
TGradPanLook Plain(TDirection Effect, TColor Start, TColor End) {
  TGradPanLook Look;
  Look.BackGroundEffect = Effect;
  Look.ColorStart = Start;
  Look.ColorEnd = End;
  // The numpy comparison writes this same value into colours.txt, so the two must change together.
  Look.Color = 0x405060;
  Look.BevelOuter = bvNone;
  Look.Bitmap = DefaultGradPanBitmap();
  return Look;
}

// Drops the alpha byte, so the result compares with plain 0xRRGGBB numbers. A TColor of 0x0000FF
// therefore shows up here as 0xFF0000.
QRgb At(const QImage& Image, int X, int Y) {
  return Image.pixel(X, Y) & 0xFFFFFF;
}

TEST(GradPanRamp, RunsFromTheFirstColourAndTruncates) {
  const TColorRamp Ramp = MakeRamp(clBlack, clWhite);
  EXPECT_EQ(Ramp[0], 0x000000);
  EXPECT_EQ(Ramp[1], 0x020202);   // 2.55 truncated
  // The step is a hundredth of the span, so the last entry stops one step short of the end colour:
  // 99 * 2.55 = 252.45, never 255.
  EXPECT_EQ(Ramp[99], 0xFCFCFC);  // 252.45 truncated
  // Falling channels truncate the whole value, not the step.
  const TColorRamp Down = MakeRamp(clWhite, clBlack);
  EXPECT_EQ(Down[1], 0xFCFCFC);  // 255 - 2.55 = 252.45
  // Red falls from 255 to 127.5 while blue rises from 0 to 127.5; both truncate to 127, which is
  // 0x7F.
  EXPECT_EQ(MakeRamp(0x0000FF, 0xFF0000)[50], 0x7F007F);
}

TEST(GradPanRamp, UpFromBlackToWhiteEndsAt252InTheBottomBand) {
  // With a height of 100 each row takes one ramp entry, so row 0 shows entry 0 and row 99 shows
  // entry 99.
  const QImage Image = RenderGradPan(Plain(bdUp, clBlack, clWhite), QSize(200, 100));
  EXPECT_EQ(At(Image, 100, 0), 0x000000u);
  EXPECT_EQ(At(Image, 100, 99), qRgb(252, 252, 252) & 0xFFFFFF);
}

TEST(GradPanRamp, MirroredBandsMeetInTheMiddle) {
  // The upper half climbs through the odd entries and the lower half descends through the even
  // ones: row 0 has entry 1, row 49 entry 99, row 50 entry 98 (249.9, cut to 249) and row 99 entry
  // 0.
  const QImage Image = RenderGradPan(Plain(bdHorzIn, clBlack, clWhite), QSize(10, 100));
  EXPECT_EQ(qRed(At(Image, 5, 0)), 2);     // entry 1
  EXPECT_EQ(qRed(At(Image, 5, 49)), 252);  // entry 99
  EXPECT_EQ(qRed(At(Image, 5, 50)), 249);  // entry 98
  EXPECT_EQ(qRed(At(Image, 5, 99)), 0);    // entry 0
}

TEST(GradPanRamp, SystemColoursAreResolvedFirst) {
  // Equal ends make the step zero, so the whole ramp must equal the resolved system colour.
  const TColorRamp Ramp = MakeRamp(clBtnFace, clBtnFace);
  EXPECT_EQ(Ramp[0], ColorToRGB(clBtnFace));
  EXPECT_EQ(Ramp[99], ColorToRGB(clBtnFace));
}

// Writes a binary PPM: a short text header, then red, green and blue bytes row by row from the
// top, without padding. The file closes when the function returns.
void WritePpm(const QImage& Image, const QString& Path) {
  QFile File(Path);
  // ASSERT leaves just this helper, so a failed open does not stop the calling test.
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(QStringLiteral("P6\n%1 %2\n255\n").arg(Image.width()).arg(Image.height()).toLatin1());
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X) {
      const QRgb P = Image.pixel(X, Y);
      const char Rgb[3] = {static_cast<char>(qRed(P)), static_cast<char>(qGreen(P)), static_cast<char>(qBlue(P))};
      File.write(Rgb, 3);
    }
}

// The panel's eleven backgrounds against a numpy model written from the
// description of the ramp and the bands alone.
TEST(GradPanRamp, AllElevenBackgroundsMatchTheNumpyModel) {
  if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // The position is the TDirection value that the loop below casts from, so the order must follow
  // the enumeration.
  const std::array<const char*, 11> Names = {"bdFlat",    "bdStretchImage", "bdTileImage", "bdUp",
                                             "bdDown",    "bdLeft",         "bdRight",     "bdHorzIn",
                                             "bdHorzOut", "bdVertIn",       "bdVertOut"};
  // Unequal channels moving both ways, so a swapped ramp or channel shows.
  const TColor Start = 0x10C030;
  const TColor End = 0xF02090;
  for (int I = 0; I < 11; ++I)
    WritePpm(RenderGradPan(Plain(static_cast<TDirection>(I), Start, End), QSize(200, 100)),
             Dir.filePath(QString::fromLatin1(Names[I]) + ".ppm"));
  QFile Colours(Dir.filePath("colours.txt"));
  ASSERT_TRUE(Colours.open(QIODevice::WriteOnly));
  Colours.write(QStringLiteral("%1 %2 %3").arg(Start, 0, 16).arg(End, 0, 16).arg(0x405060, 0, 16).toLatin1());
  // Closing flushes the three hex numbers to disk before Python starts reading.
  Colours.close();

  QProcess Python;
  Python.start("/usr/bin/python3", {QStringLiteral(VINDRAL_TEST_SOURCE_DIR) + "/tools/gradient_model.py", Dir.path()});
  ASSERT_TRUE(Python.waitForFinished(60000));
  const QString Output = QString::fromUtf8(Python.readAllStandardOutput() + Python.readAllStandardError());
  EXPECT_EQ(Python.exitCode(), 0) << Output.toStdString();
  // The script is expected to print one line per background; an extra line, even on stderr, breaks
  // the count.
  EXPECT_EQ(Output.count('\n'), 11) << Output.toStdString();
  RecordProperty("LargestDifferences", Output.simplified().toStdString());
}

TEST(GradPan, EmptyCaptionPaintsOnlyBackgroundAndBevels) {
  TGradPanLook Look = Plain(bdFlat, 0x336699, clWhite);
  Look.BevelOuter = bvRaised;
  const QImage Image = RenderGradPan(Look, QSize(60, 30));
  EXPECT_EQ(At(Image, 0, 0), 0xFFFFFFu);    // raised: white top left
  EXPECT_EQ(At(Image, 59, 29), 0x808080u);  // grey bottom right
  // The loop leaves out a one-pixel frame, which is the bevel's width; inside it the fill must be
  // untouched.
  for (int Y = 1; Y < 29; ++Y)
    for (int X = 1; X < 59; ++X) ASSERT_EQ(At(Image, X, Y), ToQColor(0x336699).rgb() & 0xFFFFFF) << X << "," << Y;
}

TEST(GradPan, CaptionWithShadowDrawsBothColours) {
  TGradPanLook Look = Plain(bdFlat, clWhite, clWhite);
  Look.Caption = "WWWW";
  Look.FontColor = clRed;
  Look.ColorShadow = clBlue;
  QFont Font;
  Font.setPixelSize(20);
  Look.Font = Font;
  const QImage Image = RenderGradPan(Look, QSize(120, 40));
  bool SawRed = false, SawBlue = false;
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 120; ++X) {
      const QRgb P = Image.pixel(X, Y);
      // Glyph edges may blend with the white ground, so one nearly pure pixel of each colour is
      // enough.
      SawRed |= qRed(P) > 200 && qGreen(P) < 60 && qBlue(P) < 60;
      SawBlue |= qBlue(P) > 200 && qRed(P) < 60 && qGreen(P) < 60;
    }
  EXPECT_TRUE(SawRed);
  EXPECT_TRUE(SawBlue);
}

TEST(GradPan, TurnedCaptionIsTallerThanWide) {
  TGradPanLook Look = Plain(bdFlat, clWhite, clWhite);
  Look.Caption = "Puzzle Puzzle";
  Look.TextEffect = tenone;
  QFont Font;
  Font.setPixelSize(14);
  Look.Font = Font;
  for (TTextRotation Rotation : {TrUp, TrDown}) {
    SCOPED_TRACE(Rotation);
    Look.TextRotation = Rotation;
    const QImage Image = RenderGradPan(Look, QSize(120, 120));
    // The box starts inside out. If no dark pixel is found, Right stays at -1 and the check below
    // stops the test before an empty box is compared.
    int Left = 120, Right = -1, Top = 120, Bottom = -1;
    for (int Y = 0; Y < 120; ++Y)
      for (int X = 0; X < 120; ++X)
        if (qRed(Image.pixel(X, Y)) < 128) {
          Left = std::min(Left, X), Right = std::max(Right, X);
          Top = std::min(Top, Y), Bottom = std::max(Bottom, Y);
        }
    ASSERT_GE(Right, 0);
    EXPECT_GT(Bottom - Top, 2 * (Right - Left));
  }
}

TEST(GradPan, SettersRepaintAndCopyThePicture) {
  TGradPan Panel;
  EXPECT_EQ(Panel.BackGroundEffect(), bdVertIn);
  EXPECT_EQ(Panel.ColorStart(), 0x808000);
  EXPECT_EQ(Panel.ColorEnd(), 0xFFFFFF);
  EXPECT_EQ(Panel.ColorShadow(), 0x808080);
  EXPECT_EQ(Panel.Bitmap().size(), QSize(50, 50));
  EXPECT_EQ(Panel.Marge(), 6);
  QImage Picture(4, 4, QImage::Format_RGB32);
  Picture.fill(Qt::red);
  Panel.SetBitmap(Picture);
  // Repainting the caller's image must not reach the panel, which still has to show red.
  Picture.fill(Qt::green);
  EXPECT_EQ(Panel.Bitmap().pixel(0, 0), QColor(Qt::red).rgb());
  Panel.SetBackGroundEffect(bdFlat);
  Panel.SetColorStart(0x00FF00);
  Panel.SetBevelOuter(bvNone);
  Panel.resize(30, 20);
  const QImage Shown = Panel.grab().toImage();
  EXPECT_EQ(Shown.pixel(15, 10) & 0xFFFFFF, 0x00FF00u);
}

TEST(GradPan, EmptyPictureFillsWithTheStartColour) {
  TGradPanLook Look = Plain(bdTileImage, 0x0000FF, clWhite);
  // With a null image there is nothing to tile, so the fill falls back to ColorStart, here red.
  Look.Bitmap = QImage();
  EXPECT_EQ(At(RenderGradPan(Look, QSize(20, 20)), 10, 10), 0xFF0000u);
}

}  // namespace
}  // namespace vindral::puzzler
