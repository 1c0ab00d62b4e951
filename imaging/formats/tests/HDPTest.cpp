#include <gtest/gtest.h>

#include <string>

#include "imaging/formats/HDPCodec.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

TEST(HDPhoto, ReadsJxrEncAppFilesAsJxrDecAppDoes) {
  VINDRAL_REQUIRE_TOOL("JxrEncApp");
  const auto AFolder = testing::TestFolder();
  const auto ABmp = AFolder / "src.bmp", AJxr = AFolder / "enc.wdp", ADec = AFolder / "dec.bmp";
  testing::RunTool(
      {"convert", "-seed", "7", "-size", "61x37", "plasma:fractal", "-type", "TrueColor", "BMP3:" + ABmp.string()});
  for (const char* AQuality : {"1", "0.6"}) {
    SCOPED_TRACE(AQuality);
    testing::RunTool({"JxrEncApp", "-i", ABmp.string(), "-o", AJxr.string(), "-q", AQuality});
    testing::RunTool({"JxrDecApp", "-i", AJxr.string(), "-o", ADec.string()});
    TRasterIO AIO;
    AIO.LoadFromFile(AJxr.string());
    ASSERT_FALSE(AIO.Aborting());
    EXPECT_EQ(AIO.Params().FileType, ioHDP);
    EXPECT_EQ(
        testing::CompareRGBA(testing::DecodeWithImageMagick(ADec), testing::FromBitmap(*AIO.WorkingBitmap()), true),
        "");
    EXPECT_EQ(AIO.GetImageCountOfFile(AJxr.string()), 1);
  }
}

TEST(HDPhoto, JxrDecAppReadsWhatWeWrite) {
  VINDRAL_REQUIRE_TOOL("JxrDecApp");
  const auto AFolder = testing::TestFolder();
  const auto AWdp = AFolder / "ours.wdp", ADec = AFolder / "ours.bmp";
  TRasterIO AIO;
  testing::MakeTestPicture(*AIO.WorkingBitmap(), 53, 29);
  AIO.Params().HDP_Lossless = true;
  AIO.SaveToFile(AWdp.string());
  ASSERT_FALSE(AIO.Aborting());
  testing::RunTool({"JxrDecApp", "-i", AWdp.string(), "-o", ADec.string()});
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*AIO.WorkingBitmap()), testing::DecodeWithImageMagick(ADec), true),
            "");
  // Lossy: smaller and near.
  AIO.Params().HDP_Lossless = false;
  AIO.Params().HDP_ImageQuality = 0.8;
  const auto ALossy = AFolder / "lossy.wdp";
  AIO.SaveToFile(ALossy.string());
  testing::RunTool({"JxrDecApp", "-i", ALossy.string(), "-o", ADec.string()});
  EXPECT_LT(testing::ReadFileBytes(ALossy).size(), testing::ReadFileBytes(AWdp).size());
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*AIO.WorkingBitmap()), testing::DecodeWithImageMagick(ADec), true,
                                 0xFF, 48),
            "");
}

TEST(HDPhoto, RefusesDamagedData) {
  for (const std::string& ABytes : {std::string("II\xBC\x01") + std::string(40, '\0'), std::string(3, 'x')}) {
    TBytesStream AIn(ABytes);
    TPxBitmap ABitmap;
    TIOParamsVals AParams;
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    ReadHDPStream(AIn, &ABitmap, AParams, AProgress);
    EXPECT_TRUE(AAbort);
  }
}

}  // namespace
}  // namespace vindral
