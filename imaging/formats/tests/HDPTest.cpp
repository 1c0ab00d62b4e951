#include <gtest/gtest.h>

#include <string>

#include "imaging/formats/HDPCodec.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

TEST(HDPhoto, ReadsJxrEncAppFilesAsJxrDecAppDoes) {
  VINDRAL_REQUIRE_TOOL("JxrEncApp");
  const auto AFolder = testing::TestFolder();
  const auto ABmp = AFolder / "src.bmp", AJxr = AFolder / "enc.wdp", ADec = AFolder / "dec.bmp";
  testing::RunTool({"convert",   "-size",    "61x37",    "xc:",       "-channel",
                    "R",         "-fx",      "i/w",      "-channel",  "G",
                    "-fx",       "j/h",      "-channel", "B",         "-fx",
                    "(i*j%7)/6", "+channel", "-type",    "TrueColor", "BMP3:" + ABmp.string()});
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

// Files on which the library asserts or reads out of bounds: they fail to
// load, and the program goes on.
TEST(HDPhoto, DamagedFilesThatUpsetTheLibraryOnlyFailToLoad) {
  const char* Cases[] = {
      // An orientation the container parser asserts on.
      "4949bc012000000024c3dd6f034efe4bb1853d7776010061300000805c000000080001bc0100100000000800000002bc"
      "040001000000000001034e608f4400610010446314430c51042cc20310410785bfe4c38ea63fc6105d98e0818c206306"
      "44951a4688e45dfe0801bff18b2e51eff29b8f024d50484f544f0011450801bff18b2e51eff29b8f02b160",
      // A code stream its entropy decoder runs out of bounds on.
      "4949bc012000000024c3dd6f034efe4bb1853d77768dc90c0000000000000000080001bc0100100000000800000002bc"
      "0400010000000000000080bc0400010000001800000081bc0400010000001000000082bc0b00010000000000c04283bc"
      "0b00010000000000c042c0bc04000100000086000000c1bc0400010000005c01000000000000574d50484f544f001145"
      "c0710017000f7000c50707cc50707cc547684000010000000b0046ffff000001018e60703c887a2800000102223031ce"
      "c120b4216401ba8260494730c107490804191654892559041e5c486aeba8e1d148c018a84a1a2a1a040805316f0b8a86"
      "c6408000000103a7227bfaff997f44ea33ece2191a365ed91d5b913b66b99adb34ff34be5d4bdfb79c9d1b9db87d3f22"
      "51bb30388cc7cb51b8a13ae3998319de3b09bd9c059cf701b989416ec56fb51b8ae5a614d2671936a482f7c6302794c5"
      "f959bace73709b73e60acb541b7977ae1ce2c0bce39f66a72a8e22784cbcd9cbad6dde551f27f0afb5c72a37363437fe"
      "880b784da1d51afde8913667f9e898354f0b5c7c436d92652eeb5ea1d20d5137db2ff119b66fb9cacc4c563675c32e0b"
      "63f70576543c83210a24783b5ce5c714bb84219c15d3d0c576859ff7038a7fbadcc95545292c488221bfca7932a8850b"
      "9d40",
  };
  for (const char* AHex : Cases) {
    std::string ABytes;
    for (size_t I = 0; AHex[I] && AHex[I + 1]; I += 2)
      ABytes += static_cast<char>(std::stoi(std::string(AHex + I, 2), nullptr, 16));
    for (bool AParamsOnly : {true, false}) {
      SCOPED_TRACE(AParamsOnly);
      TBytesStream AIn(ABytes);
      TPxBitmap ABitmap;
      TIOParamsVals AParams;
      bool AAbort = false;
      TProgressRec AProgress;
      AProgress.AbortFlag = &AAbort;
      ReadHDPStream(AIn, AParamsOnly ? nullptr : &ABitmap, AParams, AProgress);
      if (!AParamsOnly) EXPECT_TRUE(AAbort);
    }
  }
}

// A 301-byte file that declares a picture of some 470 million pixels: it is
// refused from its header, as cut short, before the decoder allocates the
// gigabytes (it once took 1.4 GB twice and a minute).
TEST(HDPhoto, SizeTheDataCannotFillIsRefusedFromTheHeader) {
  const char* AHex =
      "4949bc012000000024c3dd6f034efe4bb1853d77768dc90c0000000000000000080001bc0100100000000800000002bc"
      "0400010000000000000080bc0400010000001800000081bc0400010000001000000082bc0b00010000000000c04283bc"
      "0b00010000000000c042c0bc04000100000086000000c1bc0400010000005c01000000000000574d50484f544f001145"
      "c07136a482f7c6302794c5f959bace73709b73e60acb541b7977ae1ce2c0bce39f66a72a8e22784cbcd9cbad6dde551f"
      "27f0afb5c72a37363437fe880b784da1d51afde8913667f9e898354f0b5c7c436d92652eeb5ea1d20d5137db2ff119b6"
      "6fb9cacc4c5636753dd1f49c08fa89b03c83210a24783b5ce5c714bb84219c15d3d0c576859ff7038a7fbadcc9554529"
      "2c488221bfca7932a8850b9d40";
  std::string ABytes;
  for (size_t I = 0; AHex[I] && AHex[I + 1]; I += 2)
    ABytes += static_cast<char>(std::stoi(std::string(AHex + I, 2), nullptr, 16));
  TBytesStream AIn(ABytes);
  TPxBitmap ABitmap;
  TIOParamsVals AParams;
  bool AAbort = false;
  std::string AError;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  AProgress.Message = &AError;
  ReadHDPStream(AIn, &ABitmap, AParams, AProgress);
  EXPECT_TRUE(AAbort);
  EXPECT_EQ(AError, kMsgTruncatedFile);
  EXPECT_EQ(ABitmap.Width(), 0);
}

}  // namespace
}  // namespace vindral
