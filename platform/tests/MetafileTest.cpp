/*
 * Checks how metafiles load and draw, with sample files that a separate program writes into the
 * test's folder. Sizes and known pixels are compared with fixed values, and the WMF drawing with
 * the picture wmf2gd makes of the same file. The last test feeds noise, altered bytes and
 * shortened files through loading and drawing, where EInvalidGraphic is the one exception
 * accepted.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "platform/graphics/Metafile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

// The metafiles libuemf's record builders write (tests/tools/MakeMetafiles.c).
std::filesystem::path MakeMetafiles() {
  // Each test makes its own set, since the test folder is fresh each time. A failing tool is
  // recorded here with its error output, but the test goes on.
  const auto AFolder = testing::TestFolder();
  const auto AResult = testing::RunProcess({std::string(VINDRAL_BINARY_DIR) + "/bin/make_metafiles", AFolder.string()});
  EXPECT_EQ(AResult.ExitCode, 0) << AResult.Errors;
  return AFolder;
}

QImage Render(const TMetafile& Metafile, int Width, int Height) {
  QImage AImage(Width, Height, QImage::Format_ARGB32);
  // Starting from transparent lets a test tell pixels that were never drawn, alpha 0, from pixels
  // drawn in any opaque colour.
  AImage.fill(Qt::transparent);
  QPainter APainter(&AImage);
  Metafile.Play(APainter, QRect(0, 0, Width, Height));
  return AImage;
}

TEST(Metafile, ReadsTheSizesOfWMFAndEMF) {
  const auto AFolder = MakeMetafiles();
  struct Case {
    const char* Name;
    bool Enhanced;
    int Width, Height;
  } const kCases[] = {{"shapes.wmf", false, 100, 50}, {"shapes.emf", true, 100, 50}, {"huge.emf", true, 20000, 10000}};
  for (const Case& AC : kCases) {
    SCOPED_TRACE(AC.Name);
    TMetafile AMeta;
    AMeta.LoadFromFile((AFolder / AC.Name).string());
    EXPECT_EQ(AMeta.Enhanced(), AC.Enhanced);
    EXPECT_EQ(AMeta.Width(), AC.Width);
    EXPECT_EQ(AMeta.Height(), AC.Height);
  }
}

TEST(Metafile, WMFRendersLikeLibwmf) {
  VINDRAL_REQUIRE_TOOL("wmf2gd");
  const auto AFolder = MakeMetafiles();
  const auto ATheirs = AFolder / "theirs.png";
  // wmf2gd draws at 72 dpi: 75 x 37 for the 100 x 50 picture.
  testing::RunProcess({"wmf2gd", "-o", ATheirs.string(), (AFolder / "shapes.wmf").string()});
  QImage AImage(QString::fromStdString(ATheirs.string()));
  // The exit code of wmf2gd is not looked at; a missing or unreadable picture stops the test here.
  ASSERT_FALSE(AImage.isNull());
  AImage = AImage.convertToFormat(QImage::Format_RGB32);
  TMetafile AMeta;
  AMeta.LoadFromFile((AFolder / "shapes.wmf").string());
  // Our picture takes the size of theirs, so both can be compared pixel by pixel without scaling
  // either.
  QImage AOurs(AImage.size(), QImage::Format_RGB32);
  AOurs.fill(Qt::white);
  {
    QPainter APainter(&AOurs);
    AMeta.Play(APainter, AOurs.rect());
  }
  // Edges may fall a pixel apart (the two round coordinates differently):
  // a pixel agrees when the other picture has its colour within one pixel.
  auto AClose = [](const QColor& A, const QColor& B) {
    // Allows a total difference of 48 over the three channels: (220, 30, 30) and (200, 40, 40)
    // differ by 20 + 10 + 10 = 40 and agree, while red against white is far beyond it.
    return std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) + std::abs(A.blue() - B.blue()) <= 48;
  };
  // Counts the pixels of A for which no pixel of B in the surrounding 3 x 3 block has a close
  // colour. Neighbours beyond the border are left out.
  auto AMisses = [&](const QImage& A, const QImage& B) {
    int AN = 0;
    for (int AY = 0; AY < A.height(); ++AY)
      for (int AX = 0; AX < A.width(); ++AX) {
        bool AFound = false;
        for (int ADY = -1; ADY <= 1 && !AFound; ++ADY)
          for (int ADX = -1; ADX <= 1 && !AFound; ++ADX)
            if (B.rect().contains(AX + ADX, AY + ADY))
              AFound = AClose(A.pixelColor(AX, AY), B.pixelColor(AX + ADX, AY + ADY));
        if (!AFound) ++AN;
      }
    return AN;
  };
  // For 75 x 37 this is 2775 pixels, and 3 percent in whole numbers is 83, so at most 82 may miss.
  const int AAll = AImage.width() * AImage.height();
  EXPECT_LT(AMisses(AOurs, AImage), AAll * 3 / 100) << "of " << AAll << " pixels";
  // Both directions are needed. A thin line that we failed to draw leaves white in our picture,
  // which finds white beside the line in theirs; only their line pixels, looked up in ours, show
  // the loss.
  EXPECT_LT(AMisses(AImage, AOurs), AAll * 3 / 100) << "of " << AAll << " pixels";
}

TEST(Metafile, EMFShapesLandWhereTheyAre) {
  const auto AFolder = MakeMetafiles();
  TMetafile AMeta;
  AMeta.LoadFromFile((AFolder / "shapes.emf").string());
  // Twice the picture's own size of 100 x 50, so the point (50, 30) here is (25, 15) in the
  // picture.
  const QImage AImage = Render(AMeta, 200, 100);
  // Red rectangle, blue ellipse, green triangle, nothing drawn elsewhere.
  EXPECT_EQ(AImage.pixelColor(50, 30), QColor(220, 30, 30));
  EXPECT_EQ(AImage.pixelColor(146, 50), QColor(20, 40, 200));
  EXPECT_EQ(AImage.pixelColor(60, 85), QColor(10, 180, 60));
  EXPECT_EQ(AImage.pixelColor(195, 95).alpha(), 0);
  // The rectangle's frame, one pixel wide at the picture's own size.
  EXPECT_EQ(Render(AMeta, 100, 50).pixelColor(5, 15), QColor(0, 0, 0));
}

TEST(Metafile, RejectsWhatIsNoMetafileAndSurvivesBrokenRecords) {
  TMetafile AMeta;
  const std::string ANoise(300, '\x07');
  // A refused load must leave the object empty, not partly filled.
  EXPECT_THROW(AMeta.LoadFromBytes(reinterpret_cast<const uint8_t*>(ANoise.data()), ANoise.size()), EInvalidGraphic);
  EXPECT_TRUE(AMeta.Empty());
  const auto AFolder = MakeMetafiles();
  for (const char* AName : {"shapes.wmf", "shapes.emf"}) {
    std::string ABytes = testing::ReadFileBytes(AFolder / AName);
    // Every record length and count set to huge values in turn, and every cut.
    for (size_t AAt = 0; AAt + 4 <= ABytes.size(); AAt += 2) {
      std::string ABroken = ABytes;
      // The two bytes read as 0x7FFF, or 32767, in a little-endian 16-bit field. In the upper half
      // of a 32-bit field they make a value just below 2^31.
      ABroken[AAt] = '\xFF';
      ABroken[AAt + 1] = '\x7F';
      try {
        AMeta.LoadFromBytes(reinterpret_cast<const uint8_t*>(ABroken.data()), ABroken.size());
        Render(AMeta, 64, 32);
      } catch (const EInvalidGraphic&) {
      }
    }
    for (size_t ACut = 1; ACut < ABytes.size(); ACut += 7) {
      try {
        // Cuts of 1, 8, 15 and so on bytes end the data inside the header as well as inside
        // records.
        AMeta.LoadFromBytes(reinterpret_cast<const uint8_t*>(ABytes.data()), ACut);
        Render(AMeta, 64, 32);
      } catch (const EInvalidGraphic&) {
      }
    }
  }
}

}  // namespace
}  // namespace vindral
