// The layers file through the image I/O.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/view/LayersCodec.h"
#include "app/view/PxViewModel.h"
#include "imaging/io/FormatDetection.h"
#include "imaging/io/RasterIO.h"

using namespace vindral;

namespace {
std::string TempFile(const char* Name) {
  return (std::filesystem::temp_directory_path() / Name).string();
}
}  // namespace

TEST(LayersFile, RoundTripsThroughTheIOAndIsRecognised) {
  RegisterViewCodecs();
  TPxBitmap Image;
  Image.Allocate(7, 5, px24RGB);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) Image.SetRGB(x, y, TRGB{uint8_t(x * 30), uint8_t(y * 40), 99});
  Image.SetAlpha(2, 3, 17);
  const std::string File = TempFile("round.lyr");
  auto IO = TRasterIO::CreateFromBitmap(&Image);
  IO->SaveToFile(File);
  ASSERT_FALSE(IO->Aborting());
  EXPECT_EQ(FindFileFormat(File, true), kLayersFileType);

  TPxBitmap Back;
  auto In = TRasterIO::CreateFromBitmap(&Back);
  In->LoadFromFile(File);
  ASSERT_FALSE(In->Aborting());
  ASSERT_EQ(Back.Width(), 7);
  ASSERT_EQ(Back.Height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Back.GetRGB(x, y), Image.GetRGB(x, y));
  ASSERT_TRUE(Back.HasAlphaChannel());
  EXPECT_EQ(Back.GetAlpha(2, 3), 17);
  EXPECT_EQ(Back.GetAlpha(0, 0), 255);
}

TEST(LayersFile, ReadingMergesTheLayers) {
  RegisterViewCodecs();
  TPxViewModel M;
  M.Bitmap()->Allocate(2, 2, px24RGB);
  M.Bitmap()->Fill(0x000000);
  M.AddLayer();
  M.Bitmap()->Fill(0xFFFFFF);
  M.CurrentLayer()->SetTransparency(51);  // a fifth: (255 x 51 + 127) div 255 = 51
  const std::string File = TempFile("two.lyr");
  {
    TFileStream S(File, fmCreate);
    M.SaveLayersToStream(S, kAllLayersWithPixels);
  }
  EXPECT_EQ(FindFileFormat(File, true), kLayersFileType);
  TPxBitmap Back;
  auto In = TRasterIO::CreateFromBitmap(&Back);
  In->LoadFromFile(File);
  ASSERT_FALSE(In->Aborting());
  EXPECT_EQ(Back.GetRGB(1, 1), (TRGB{51, 51, 51}));
}

TEST(LayersFile, ADamagedFileAbortsTheRead) {
  RegisterViewCodecs();
  const std::string File = TempFile("bad.lyr");
  {
    TFileStream S(File, fmCreate);
    const char Head[25] = "RASTERLAYERS\x01\xff\xff\xff\x7f";
    S.Write(Head, 25);
  }
  TPxBitmap Back;
  auto In = TRasterIO::CreateFromBitmap(&Back);
  In->LoadFromFile(File);
  EXPECT_TRUE(In->Aborting());
}
