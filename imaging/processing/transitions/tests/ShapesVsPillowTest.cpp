// Each shape drawn through its clip matches Pillow's polygon, ellipse and
// rectangle of the same points, except along the outline, where the two scan
// converters may decide a pixel differently.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/processing/transitions/PxTransitionBlit.h"
#include "imaging/processing/transitions/pxXCanvasUtils.h"

namespace vindral {
namespace {

// Runs the Pillow script; false (and the test skips) without Pillow.
bool PillowMasks(const std::string& Dir, int FW, int FH, const TRect& Box) {
  const std::string Command = std::string("/usr/bin/python3 ") + VINDRAL_TEST_SOURCE_DIR + "/tools/pillow_shapes.py " +
                              Dir + " " + std::to_string(FW) + " " + std::to_string(FH) + " " +
                              std::to_string(Box.Left) + " " + std::to_string(Box.Top) + " " +
                              std::to_string(Box.Width()) + " " + std::to_string(Box.Height());
  const int Status = std::system(Command.c_str());
  return Status != -1 && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// True when a pixel of the other value lies within two pixels in Pillow's
// mask: Pillow fills the outline itself, which widens thin diagonal spikes by
// a pixel on each side.
bool OnOutline(const QImage& Mask, int X, int Y) {
  const int Value = qGray(Mask.pixel(X, Y)) > 127;
  for (int Dy = -2; Dy <= 2; ++Dy)
    for (int Dx = -2; Dx <= 2; ++Dx) {
      const int Nx = X + Dx, Ny = Y + Dy;
      if (Nx < 0 || Ny < 0 || Nx >= Mask.width() || Ny >= Mask.height()) continue;
      if ((qGray(Mask.pixel(Nx, Ny)) > 127) != Value) return true;
    }
  return false;
}

TEST(ShapesVsPillow, EveryShapeMatchesPillowInsideItsOutline) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  const int FW = 200, FH = 170;
  const TRect Boxes[] = {{7, 5, 180, 160}, {20, 3, 110, 165}, {2, 40, 198, 120}};
  for (const TRect& Box : Boxes) {
    SCOPED_TRACE(testing::Message() << "box " << Box.Left << "," << Box.Top << " " << Box.Width() << "x"
                                    << Box.Height());
    const std::string Dir = std::filesystem::temp_directory_path().string() + "/shapes_" + std::to_string(Box.Left) +
                            "_" + std::to_string(Box.Top);
    if (!PillowMasks(Dir, FW, FH, Box)) GTEST_SKIP() << "Pillow is not installed";
    QImage White(FW, FH, QImage::Format_BGR888);
    White.fill(Qt::white);
    for (int Shape = 0; Shape < 16; ++Shape) {
      SCOPED_TRACE(Shape);
      const QImage Theirs(QString::fromStdString(Dir + "/shape_" + std::to_string(Shape) + ".pgm"));
      ASSERT_FALSE(Theirs.isNull());
      QImage Ours(FW, FH, QImage::Format_BGR888);
      Ours.fill(Qt::black);
      const HRGN Region = ShapeRegionInRect(uint8_t(Shape), Box);
      ASSERT_TRUE(Region);
      BlitThroughRegion(Ours, White, *Region);
      int Inside = 0, Wrong = 0, Differ = 0;
      for (int Y = 0; Y < FH; ++Y)
        for (int X = 0; X < FW; ++X) {
          const bool Mine = qGray(Ours.pixel(X, Y)) > 127, Pillow = qGray(Theirs.pixel(X, Y)) > 127;
          Inside += Pillow;
          Differ += Mine != Pillow;
          if (Mine != Pillow && !OnOutline(Theirs, X, Y)) ++Wrong;
        }
      EXPECT_GT(Inside, 100);
      EXPECT_EQ(Wrong, 0);
      // The outlines themselves agree mostly too.
      EXPECT_LT(Differ, Inside / 4);
    }
  }
}

}  // namespace
}  // namespace vindral
