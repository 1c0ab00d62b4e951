// Photo-CD files from ImageMagick, through TPicture and through TRasterIO.

#include <gtest/gtest.h>

#include "SecondaryTestSupport.h"
#include "imaging/io/RasterIO.h"
#include "imaging/secondary/PCDGraphic.h"
#include "imaging/secondary/WrapperRaster.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Each -channel confines the -fx after it to one plane. Red rises along the row, so column 384 of
// 768 gets 0.5, green rises down the picture, and blue repeats seven levels from 0 to 1. +channel
// lifts the restriction before the type is set.
fs::path MakePCD(const std::string& Name, int W, int H) {
  const fs::path AOut = TestFolder() / Name;
  // A smooth picture with detail in every channel, the same on every run.
  RunTool({"convert",   "-size",      std::to_string(W) + "x" + std::to_string(H),
           "xc:",       "-channel",   "R",
           "-fx",       "i/w",        "-channel",
           "G",         "-fx",        "j/h",
           "-channel",  "B",          "-fx",
           "(i*j%7)/6", "+channel",   "-type",
           "TrueColor", AOut.string()});
  return AOut;
}

TEST(PhotoCD, LandscapeAndPortraitMatchImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  // Declared ahead of the pictures because locals are destroyed in reverse order: each TPicture is
  // gone before the kit is finalized.
  TKitScope AKit;
  struct {
    const char* Name;
    int W, H;
  } ACases[] = {{"land.pcd", 768, 512}, {"portrait.pcd", 512, 768}};
  for (const auto& AC : ACases) {
    SCOPED_TRACE(AC.Name);
    const fs::path AFile = MakePCD(AC.Name, AC.W, AC.H);
    TPicture APicture;
    int AStages = 0;
    APicture.OnProgress = [&](TObject*, TProgressStage S, uint8_t, bool, const TRect&, const std::string&) {
      // The comparison adds 1 for a starting event and 0 for the rest, so steps reported within a
      // stage leave the count alone.
      AStages += S == TProgressStage::psStarting;
    };
    APicture.LoadFromFile(AFile.string());
    TBitmap* AB = APicture.Graphic()->AsBitmap();
    // ASSERT leaves the test at this point, because the lines below dereference the bitmap.
    ASSERT_NE(AB, nullptr);
    EXPECT_EQ(AB->Width(), AC.W);
    EXPECT_EQ(AB->Height(), AC.H);
    EXPECT_EQ(AB->PixelFormat(), pf24bit);
    EXPECT_EQ(AStages, 4) << "preparing, loading, upsampling, transfer";
    // ImageMagick's scene 3 is the base image; through PNG so that its YCC
    // samples are turned into RGB.
    const fs::path APng = AFile.string() + ".png";
    RunTool({"convert", AFile.string() + "[3]", APng.string()});
    const RGBAImage ATheirs = DecodeWithImageMagick(APng);
    const int APeak = PeakDifference(ToRGBA(*AB), ATheirs);
    // PeakDifference gives -1 for unequal sizes, which the upper bound alone would let pass.
    EXPECT_GE(APeak, 0);
    EXPECT_LE(APeak, 12) << "ImageMagick maps Photo YCC through a tone curve; we convert linearly";
  }
}

TEST(PhotoCD, NotPhotoCDIsRefused) {
  TPCDGraphic AG;
  TBytesStream AStream(std::string(300000, '\0'));
  EXPECT_THROW(AG.LoadFromStream(AStream), EInvalidGraphic);
  EXPECT_TRUE(AG.Empty());
  EXPECT_FALSE(TPCDGraphic::IsFormatStream(AStream));
}

TEST(PhotoCD, ShortFileRaisesAStreamError) {
  std::string AData(8000, '\0');
  // Overwriting three bytes keeps the length at 8000. The mark at 2048 satisfies the probe, so the
  // load fails on missing data, with EReadError rather than EInvalidGraphic.
  AData.replace(2048, 3, "PCD");
  TPCDGraphic AG;
  TBytesStream AStream(AData);
  EXPECT_TRUE(TPCDGraphic::IsFormatStream(AStream));
  EXPECT_THROW(AG.LoadFromStream(AStream), EReadError);
}

TEST(PhotoCD, UpsamplingRepeatsTheEdges) {
  // 2 × 2 into 4 × 4 at stride 4.
  uint8_t APlane[16] = {10, 20, 0, 0, 30, 40};
  Upsample2x(2, 2, 4, APlane);
  // Row 0 holds 10 and 20: the gap between them becomes 15 and the last column repeats 20. Row 1
  // is the mean of its neighbours, (10 + 30) / 2 = 20 at the left, and row 3 repeats row 2 because
  // no source row follows.
  const uint8_t AExpected[16] = {10, 15, 20, 20, 20, 25, 30, 30, 30, 35, 40, 40, 30, 35, 40, 40};
  EXPECT_EQ(std::vector<uint8_t>(APlane, APlane + 16), std::vector<uint8_t>(AExpected, AExpected + 16));
}

TEST(Adapter, PhotoCDThroughTheRasterIO) {
  VINDRAL_REQUIRE_TOOL("convert");
  RegisterAdapterFormats();
  const fs::path AFile = MakePCD("turned.pcd", 512, 768);
  TRasterIO AIO;
  AIO.LoadFromFile(AFile.string());
  ASSERT_FALSE(AIO.Aborting());
  EXPECT_EQ(AIO.WorkingBitmap()->Width(), 512);
  EXPECT_EQ(AIO.WorkingBitmap()->Height(), 768);
  EXPECT_EQ(AIO.Params().Width, 512);
  EXPECT_EQ(AIO.Params().Height, 768);
  EXPECT_EQ(AIO.Params().BitsPerSample, 8);
  EXPECT_EQ(AIO.Params().SamplesPerPixel, 3);

  // Asking for the parameters only reads the header, not the picture.
  TRasterIO AParamsOnly;
  AParamsOnly.ParamsFromFile(AFile.string());
  EXPECT_FALSE(AParamsOnly.Aborting());
  EXPECT_EQ(AParamsOnly.Params().Width, 512);
  EXPECT_EQ(AParamsOnly.Params().Height, 768);
  EXPECT_EQ(AParamsOnly.Params().BitsPerSample, 8);
  EXPECT_EQ(AParamsOnly.Params().SamplesPerPixel, 3);
  // A missing bitmap and one of width zero both count as no picture read.
  EXPECT_EQ(AParamsOnly.WorkingBitmap() ? AParamsOnly.WorkingBitmap()->Width() : 0, 0);

  // Saving as Photo-CD is refused and writes nothing.
  const fs::path AOut = TestFolder() / "out.pcd";
  AIO.SaveToFile(AOut.string());
  // AIO still comes from a successful load, so the refusal is not due to a failed read before it.
  EXPECT_TRUE(AIO.Aborting());
  EXPECT_TRUE(!fs::exists(AOut) || fs::file_size(AOut) == 0);

  // A bad file sets the abort flag instead of raising.
  const fs::path ABad = TestFolder() / "bad.pcd";
  WriteFileBytes(ABad, std::string(9000, 'x'));
  EXPECT_NO_THROW(AIO.LoadFromFile(ABad.string()));
  EXPECT_TRUE(AIO.Aborting());
}

}  // namespace
}  // namespace vindral
