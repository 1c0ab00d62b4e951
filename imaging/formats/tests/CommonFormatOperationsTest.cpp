#include <gtest/gtest.h>

#include <memory>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/FormatDetection.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

using testing::RGBAImage;

std::filesystem::path Make(const std::string& Name) {
  return testing::TestFolder() / Name;
}

// Counts the end-of-work events of a component.
struct TCountedIO {
  TRasterIO IO;
  int Finished = 0;
  TCountedIO() {
    IO.OnFinishWork = [this](TObject*) { ++Finished; };
  }
};

TEST(CommonFormatOperations, LoadAndSaveEveryFormatByExtension) {
  struct Case {
    const char* Name;
    int FileType;
  };
  const Case cases[] = {{"a.bmp", ioBMP}, {"a.png", ioPNG},   {"a.gif", ioGIF}, {"a.ico", ioICO},
                        {"a.ppm", ioPXM}, {"a.wbmp", ioWBMP}, {"a.dib", ioBMP}, {"a.pbm", ioPXM}};
  TPxBitmap picture(40, 30, px24RGB);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) picture.SetRGB(x, y, (x / 10 + y / 10) % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCountedIO save;
    save.IO.WorkingBitmap()->Assign(picture);
    save.IO.SaveToFile(Make(c.Name).string());
    EXPECT_FALSE(save.IO.Aborting());
    EXPECT_EQ(save.Finished, 1);
    EXPECT_EQ(save.IO.Params().FileType, c.FileType);
    TCountedIO load;
    load.IO.LoadFromFile(Make(c.Name).string());
    EXPECT_FALSE(load.IO.Aborting());
    EXPECT_EQ(load.Finished, 1);
    EXPECT_EQ(load.IO.Params().FileType, c.FileType);
    EXPECT_EQ(load.IO.Params().FileName, Make(c.Name).string());
    // Icons are written at their sizes (64 x 64 by default).
    if (c.FileType == ioICO) {
      EXPECT_EQ(load.IO.WorkingBitmap()->Width(), 64);
      continue;
    }
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*load.IO.WorkingBitmap()), testing::FromBitmap(picture)), "");
    // Content detection finds the format in a stream (WBMP has no signature).
    if (c.FileType == ioWBMP) continue;
    TBytesStream stream(testing::ReadFileBytes(Make(c.Name)));
    TCountedIO detected;
    detected.IO.LoadFromStream(stream);
    EXPECT_FALSE(detected.IO.Aborting());
    EXPECT_EQ(detected.IO.Params().FileType, c.FileType);
  }
}

TEST(CommonFormatOperations, BMPTransparencyFollowsItsParameter) {
  TPxBitmap picture(8, 4, px24RGB);
  for (int x = 0; x < 8; ++x) picture.SetAlpha(x, 0, static_cast<uint8_t>(x * 30));
  for (bool handle : {false, true}) {
    SCOPED_TRACE(handle);
    TCountedIO save;
    save.IO.WorkingBitmap()->Assign(picture);
    save.IO.Params().BMP_HandleTransparency = handle;
    save.IO.SaveToFileBMP(Make("alpha.bmp").string());
    TCountedIO load;
    load.IO.Params().BMP_HandleTransparency = handle;
    load.IO.LoadFromFileBMP(Make("alpha.bmp").string());
    ASSERT_FALSE(load.IO.Aborting());
    EXPECT_EQ(load.IO.WorkingBitmap()->HasAlphaChannel(), handle);
    if (handle) {
      EXPECT_EQ(load.IO.WorkingBitmap()->GetAlphaChannel()->GetByte(3, 0), 90);
    }
  }
}

TEST(CommonFormatOperations, PNGCarriesAlphaAndTheBackgroundColour) {
  TPxBitmap picture(6, 3, px24RGB);
  picture.SetAlpha(1, 1, 77);
  TCountedIO save;
  save.IO.WorkingBitmap()->Assign(picture);
  save.IO.Params().PNG_Background = TRGB{30, 20, 10};
  save.IO.SaveToFilePNG(Make("a.png").string());
  ASSERT_FALSE(save.IO.Aborting());
  TCountedIO load;
  load.IO.SetBackground(clBlue);
  load.IO.LoadFromFilePNG(Make("a.png").string());
  ASSERT_FALSE(load.IO.Aborting());
  EXPECT_EQ(load.IO.WorkingBitmap()->GetAlphaChannel()->GetByte(1, 1), 77);
  EXPECT_EQ(load.IO.Background(), static_cast<TColor>(0x1E140A)) << "the file's background chunk";
  // Without a background chunk the file load keeps the component's colour.
  testing::RunPython("import sys\nfrom PIL import Image\nImage.new('RGB', (2, 2)).save(sys.argv[1])\n",
                     {Make("plain.png").string()});
  TCountedIO plain;
  plain.IO.SetBackground(0x00336699);
  plain.IO.LoadFromFilePNG(Make("plain.png").string());
  EXPECT_EQ(plain.IO.Background(), static_cast<TColor>(0x00336699));
}

TEST(CommonFormatOperations, GIFLoadsComposeAnimationsAndCountImages) {
  // ImageMagick writes the comment once for each frame.
  testing::RunTool({"convert", "-size", "12x9", "xc:red", "-page", "12x9+2+3", "-size", "4x3", "xc:lime", "-size",
                    "5x2", "xc:blue", "-set", "comment", "Hallo", "GIF:" + Make("anim.gif").string()});
  TCountedIO first;
  EXPECT_EQ(first.IO.LoadFromFileGIF(Make("anim.gif").string()), 3);
  EXPECT_EQ(first.Finished, 1);
  EXPECT_EQ(first.IO.WorkingBitmap()->Width(), 12);
  TCountedIO last;
  last.IO.Params().SetImageIndex(2);
  EXPECT_EQ(last.IO.LoadFromFileGIF(Make("anim.gif").string()), 3);
  EXPECT_EQ(last.IO.Params().GIF_ImageIndex, 2);
  EXPECT_EQ(last.IO.Params().GIF_Comments, std::vector<std::string>(3, "Hallo")) << "not once per frame read";
  EXPECT_EQ(last.IO.WorkingBitmap()->Width(), 12);
  EXPECT_EQ(last.IO.WorkingBitmap()->GetPixelAsRGB(1, 0), (TRGB{0, 0, 255})) << "red from frame 0";
  EXPECT_EQ(last.IO.WorkingBitmap()->GetPixelAsRGB(3, 4), (TRGB{255, 0, 0})) << "blue from frame 2";
  RGBAImage theirs = testing::DecodePNM(
      testing::RunTool({"convert", Make("anim.gif").string(), "-coalesce", "-delete", "0-1", "pam:-"}).Output);
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*last.IO.WorkingBitmap()), theirs), "");
  // A parameter read counts the images without touching the working bitmap.
  TCountedIO params;
  params.IO.ParamsFromFile(Make("anim.gif").string());
  EXPECT_EQ(params.IO.Params().FileType, ioGIF);
  EXPECT_EQ(params.IO.Params().GIF_ImageCount, 3);
  EXPECT_TRUE(params.IO.WorkingBitmap()->IsEmpty());
}

TEST(CommonFormatOperations, IconsAreSavedAtTheirSizes) {
  TPxBitmap picture(40, 40, px24RGB);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) picture.SetRGB(x, y, TRGB{static_cast<uint8_t>(x * 6), 0, 0});
  TCountedIO save;
  save.IO.WorkingBitmap()->Assign(picture);
  TIOParamsVals& p = save.IO.Params();
  p.ICO_Sizes[0] = {16, 16};
  p.ICO_Sizes[1] = {32, 32};
  p.ICO_Sizes[2] = {48, 48};
  p.ICO_BitCount[0] = p.ICO_BitCount[1] = p.ICO_BitCount[2] = 24;
  save.IO.SaveToFileICO(Make("three.ico").string());
  ASSERT_FALSE(save.IO.Aborting());
  EXPECT_EQ(CountICOFileImages(Make("three.ico").string()), 3);
  if (!testing::ToolPath("icotool").empty()) {
    const std::string list = testing::RunTool({"icotool", "-l", Make("three.ico").string()}).Output;
    EXPECT_NE(list.find("--width=48 --height=48 --bit-depth=24"), std::string::npos) << list;
  }
  TCountedIO load;
  load.IO.Params().SetImageIndex(1);
  load.IO.LoadFromFileICO(Make("three.ico").string());
  EXPECT_EQ(load.IO.WorkingBitmap()->Width(), 32);
}

TEST(CommonFormatOperations, PXMFilesKeepFortyEightBitColour) {
  TPxBitmap words(3, 1, pxRGB48);
  words.SetRGB48(0, 0, TRGB48{1000, 2000, 65535});
  TCountedIO save;
  save.IO.WorkingBitmap()->Assign(words);
  save.IO.SaveToFilePXM(Make("w.ppm").string());
  TCountedIO load;
  load.IO.SetNativePixelFormat(true);
  load.IO.LoadFromFilePXM(Make("w.ppm").string());
  ASSERT_EQ(load.IO.WorkingBitmap()->PixelFormat(), pxRGB48);
  EXPECT_EQ(load.IO.WorkingBitmap()->GetRGB48(0, 0), (TRGB48{1000, 2000, 65535}));
  // To a stream the image goes as 24-bit colour.
  TCountedIO stream;
  stream.IO.WorkingBitmap()->Assign(words);
  TBytesStream out;
  stream.IO.SaveToStreamPXM(out);
  EXPECT_NE(out.Bytes().find(" 255\n"), std::string::npos);
}

TEST(CommonFormatOperations, BadFilesEndWithAbortingAndOneEvent) {
  for (const char* name : {"bad.bmp", "bad.png", "bad.gif", "bad.ico", "bad.ppm", "bad.wbmp"}) {
    SCOPED_TRACE(name);
    testing::WriteFileBytes(Make(name), "this is not an image at all");
    TCountedIO load;
    load.IO.LoadFromFile(Make(name).string());
    EXPECT_TRUE(load.IO.Aborting());
    EXPECT_EQ(load.Finished, 1);
  }
}

}  // namespace
}  // namespace vindral
