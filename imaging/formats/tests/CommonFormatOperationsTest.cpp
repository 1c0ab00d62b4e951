/*
 * Round-trip tests for TRasterIO's loading and saving of pictures in files and streams. A typical
 * test fills one component's working bitmap, sets its parameters and saves into the test folder,
 * then loads with a fresh component, so that nothing left over from the save can make the load
 * look right. Components are wrapped in a counter of end-of-work events, and failure is read from
 * Aborting(). Parameters have to be set before the load or save they steer. ImageMagick, Pillow
 * and icotool supply inputs or a second opinion.
 */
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
    // The handler captures this, so a TCountedIO has to stay where it was built; a copy would go
    // on counting into the original object.
    IO.OnFinishWork = [this](TObject*) { ++Finished; };
  }
};

TEST(CommonFormatOperations, LoadAndSaveEveryFormatByExtension) {
  struct Case {
    const char* Name;
    int FileType;
  };
  const Case Cases[] = {{"a.bmp", ioBMP}, {"a.png", ioPNG},   {"a.gif", ioGIF}, {"a.ico", ioICO},
                        {"a.ppm", ioPXM}, {"a.wbmp", ioWBMP}, {"a.dib", ioBMP}, {"a.pbm", ioPXM}};
  // Pure black and white in 10-pixel checks lets even the one-bit formats return identical pixels.
  // Pixel (0, 0) gives 0 + 0 and is black, (10, 0) gives 1 and is white, (10, 10) gives 2 and is
  // black again.
  TPxBitmap Picture(40, 30, px24RGB);
  for (int AY = 0; AY < 30; ++AY)
    for (int AX = 0; AX < 40; ++AX)
      Picture.SetRGB(AX, AY, (AX / 10 + AY / 10) % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TCountedIO ASave;
    ASave.IO.WorkingBitmap()->Assign(Picture);
    ASave.IO.SaveToFile(Make(AC.Name).string());
    EXPECT_FALSE(ASave.IO.Aborting());
    EXPECT_EQ(ASave.Finished, 1);
    // The save has to derive the type from the extension alone, with .dib sharing ioBMP and .pbm
    // sharing ioPXM.
    EXPECT_EQ(ASave.IO.Params().FileType, AC.FileType);
    TCountedIO ALoad;
    ALoad.IO.LoadFromFile(Make(AC.Name).string());
    EXPECT_FALSE(ALoad.IO.Aborting());
    EXPECT_EQ(ALoad.Finished, 1);
    EXPECT_EQ(ALoad.IO.Params().FileType, AC.FileType);
    EXPECT_EQ(ALoad.IO.Params().FileName, Make(AC.Name).string());
    // Icons are written at their sizes (64 x 64 by default).
    if (AC.FileType == ioICO) {
      // The 40 x 30 picture was resized on the way out, so comparing pixels with it could not
      // succeed and the rest of the pass is skipped.
      EXPECT_EQ(ALoad.IO.WorkingBitmap()->Width(), 64);
      continue;
    }
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*ALoad.IO.WorkingBitmap()), testing::FromBitmap(Picture)), "");
    // Content detection finds the format in a stream (WBMP has no signature).
    if (AC.FileType == ioWBMP) continue;
    // A stream has no name, so the type can come only from the bytes.
    TBytesStream AStream(testing::ReadFileBytes(Make(AC.Name)));
    TCountedIO Detected;
    Detected.IO.LoadFromStream(AStream);
    EXPECT_FALSE(Detected.IO.Aborting());
    EXPECT_EQ(Detected.IO.Params().FileType, AC.FileType);
  }
}

TEST(CommonFormatOperations, BMPTransparencyFollowsItsParameter) {
  TPxBitmap Picture(8, 4, px24RGB);
  // Row 0 gets alpha 0, 30, 60 and so on up to 7 * 30 = 210, which still fits a byte. Pixel 3
  // therefore holds the 90 expected below.
  for (int AX = 0; AX < 8; ++AX) Picture.SetAlpha(AX, 0, static_cast<uint8_t>(AX * 30));
  for (bool AHandle : {false, true}) {
    SCOPED_TRACE(AHandle);
    TCountedIO ASave;
    ASave.IO.WorkingBitmap()->Assign(Picture);
    ASave.IO.Params().BMP_HandleTransparency = AHandle;
    ASave.IO.SaveToFileBMP(Make("alpha.bmp").string());
    TCountedIO ALoad;
    ALoad.IO.Params().BMP_HandleTransparency = AHandle;
    ALoad.IO.LoadFromFileBMP(Make("alpha.bmp").string());
    ASSERT_FALSE(ALoad.IO.Aborting());
    // With the parameter off on both sides, the alpha set in the picture must not come back as a
    // channel.
    EXPECT_EQ(ALoad.IO.WorkingBitmap()->HasAlphaChannel(), AHandle);
    if (AHandle) {
      EXPECT_EQ(ALoad.IO.WorkingBitmap()->GetAlphaChannel()->GetByte(3, 0), 90);
    }
  }
}

TEST(CommonFormatOperations, PNGCarriesAlphaAndTheBackgroundColour) {
  TPxBitmap Picture(6, 3, px24RGB);
  Picture.SetAlpha(1, 1, 77);
  TCountedIO ASave;
  ASave.IO.WorkingBitmap()->Assign(Picture);
  // TRGB lists blue first, while TColor keeps blue in its highest colour byte. Blue 30, green 20
  // and red 10 thus become 0x1E, 0x14 and 0x0A, the 0x1E140A expected after loading.
  ASave.IO.Params().PNG_Background = TRGB{30, 20, 10};
  ASave.IO.SaveToFilePNG(Make("a.png").string());
  ASSERT_FALSE(ASave.IO.Aborting());
  TCountedIO ALoad;
  // A different colour is set first, so the check below passes only if the load really replaces
  // it.
  ALoad.IO.SetBackground(clBlue);
  ALoad.IO.LoadFromFilePNG(Make("a.png").string());
  ASSERT_FALSE(ALoad.IO.Aborting());
  EXPECT_EQ(ALoad.IO.WorkingBitmap()->GetAlphaChannel()->GetByte(1, 1), 77);
  EXPECT_EQ(ALoad.IO.Background(), static_cast<TColor>(0x1E140A)) << "the file's background chunk";
  // Without a background chunk the file load keeps the component's colour.
  testing::RunPython("import sys\nfrom PIL import Image\nImage.new('RGB', (2, 2)).save(sys.argv[1])\n",
                     {Make("plain.png").string()});
  TCountedIO Plain;
  Plain.IO.SetBackground(0x00336699);
  Plain.IO.LoadFromFilePNG(Make("plain.png").string());
  EXPECT_EQ(Plain.IO.Background(), static_cast<TColor>(0x00336699));
}

TEST(CommonFormatOperations, GIFLoadsComposeAnimationsAndCountImages) {
  // ImageMagick writes the comment once for each frame.
  testing::RunTool({"convert", "-size", "12x9", "xc:red", "-page", "12x9+2+3", "-size", "4x3", "xc:lime", "-size",
                    "5x2", "xc:blue", "-set", "comment", "Hallo", "GIF:" + Make("anim.gif").string()});
  TCountedIO AFirst;
  EXPECT_EQ(AFirst.IO.LoadFromFileGIF(Make("anim.gif").string()), 3);
  EXPECT_EQ(AFirst.Finished, 1);
  EXPECT_EQ(AFirst.IO.WorkingBitmap()->Width(), 12);
  TCountedIO ALast;
  // The index counts from 0, so 2 asks for the third frame; the return value is still the number
  // of images in the file.
  ALast.IO.Params().SetImageIndex(2);
  EXPECT_EQ(ALast.IO.LoadFromFileGIF(Make("anim.gif").string()), 3);
  EXPECT_EQ(ALast.IO.Params().GIF_ImageIndex, 2);
  EXPECT_EQ(ALast.IO.Params().GIF_Comments, std::vector<std::string>(3, "Hallo")) << "not once per frame read";
  EXPECT_EQ(ALast.IO.WorkingBitmap()->Width(), 12);
  // The later frames start at (2, 3), so (1, 0) still shows the first one. The 5 x 2 blue frame
  // covers x 2 to 6 and y 3 to 4, which includes (3, 4).
  EXPECT_EQ(ALast.IO.WorkingBitmap()->GetPixelAsRGB(1, 0), (TRGB{0, 0, 255})) << "red from frame 0";
  EXPECT_EQ(ALast.IO.WorkingBitmap()->GetPixelAsRGB(3, 4), (TRGB{255, 0, 0})) << "blue from frame 2";
  // Coalescing turns each frame into the full composed picture, and deleting 0 to 1 leaves the
  // third for comparison.
  RGBAImage ATheirs = testing::DecodePNM(
      testing::RunTool({"convert", Make("anim.gif").string(), "-coalesce", "-delete", "0-1", "pam:-"}).Output);
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*ALast.IO.WorkingBitmap()), ATheirs), "");
  // A parameter read counts the images without touching the working bitmap.
  TCountedIO AParams;
  AParams.IO.ParamsFromFile(Make("anim.gif").string());
  EXPECT_EQ(AParams.IO.Params().FileType, ioGIF);
  EXPECT_EQ(AParams.IO.Params().GIF_ImageCount, 3);
  EXPECT_TRUE(AParams.IO.WorkingBitmap()->IsEmpty());
}

TEST(CommonFormatOperations, IconsAreSavedAtTheirSizes) {
  TPxBitmap Picture(40, 40, px24RGB);
  for (int AY = 0; AY < 40; ++AY)
    for (int AX = 0; AX < 40; ++AX) Picture.SetRGB(AX, AY, TRGB{static_cast<uint8_t>(AX * 6), 0, 0});
  TCountedIO ASave;
  ASave.IO.WorkingBitmap()->Assign(Picture);
  TIOParamsVals& AP = ASave.IO.Params();
  // One 40 x 40 source has to be shrunk for two of the sizes and enlarged for the third.
  AP.ICO_Sizes[0] = {16, 16};
  AP.ICO_Sizes[1] = {32, 32};
  AP.ICO_Sizes[2] = {48, 48};
  AP.ICO_BitCount[0] = AP.ICO_BitCount[1] = AP.ICO_BitCount[2] = 24;
  ASave.IO.SaveToFileICO(Make("three.ico").string());
  ASSERT_FALSE(ASave.IO.Aborting());
  EXPECT_EQ(CountICOFileImages(Make("three.ico").string()), 3);
  // icotool is optional: without it this cross-check is left out and the rest of the test still
  // runs.
  if (!testing::ToolPath("icotool").empty()) {
    const std::string AList = testing::RunTool({"icotool", "-l", Make("three.ico").string()}).Output;
    EXPECT_NE(AList.find("--width=48 --height=48 --bit-depth=24"), std::string::npos) << AList;
  }
  TCountedIO ALoad;
  ALoad.IO.Params().SetImageIndex(1);
  ALoad.IO.LoadFromFileICO(Make("three.ico").string());
  EXPECT_EQ(ALoad.IO.WorkingBitmap()->Width(), 32);
}

TEST(CommonFormatOperations, PXMFilesKeepFortyEightBitColour) {
  TPxBitmap Words(3, 1, pxRGB48);
  // 1000 and 2000 are not multiples of 257, so a detour through 8-bit samples could not restore
  // them.
  Words.SetRGB48(0, 0, TRGB48{1000, 2000, 65535});
  TCountedIO ASave;
  ASave.IO.WorkingBitmap()->Assign(Words);
  ASave.IO.SaveToFilePXM(Make("w.ppm").string());
  TCountedIO ALoad;
  // This must precede the load, since the test expects the bitmap to arrive as pxRGB48.
  ALoad.IO.SetNativePixelFormat(true);
  ALoad.IO.LoadFromFilePXM(Make("w.ppm").string());
  ASSERT_EQ(ALoad.IO.WorkingBitmap()->PixelFormat(), pxRGB48);
  EXPECT_EQ(ALoad.IO.WorkingBitmap()->GetRGB48(0, 0), (TRGB48{1000, 2000, 65535}));
  // To a stream the image goes as 24-bit colour.
  TCountedIO AStream;
  AStream.IO.WorkingBitmap()->Assign(Words);
  TBytesStream AOut;
  AStream.IO.SaveToStreamPXM(AOut);
  // The PNM header ends with the largest sample value; 255 means one byte per sample, where 48-bit
  // data would need 65535.
  EXPECT_NE(AOut.Bytes().find(" 255\n"), std::string::npos);
}

TEST(CommonFormatOperations, BadFilesEndWithAbortingAndOneEvent) {
  for (const char* AName : {"bad.bmp", "bad.png", "bad.gif", "bad.ico", "bad.ppm", "bad.wbmp"}) {
    SCOPED_TRACE(AName);
    testing::WriteFileBytes(Make(AName), "this is not an image at all");
    TCountedIO ALoad;
    ALoad.IO.LoadFromFile(Make(AName).string());
    EXPECT_TRUE(ALoad.IO.Aborting());
    // The event has to fire after a failure too, and just once, or code that waits for the end of
    // work would hang or run twice.
    EXPECT_EQ(ALoad.Finished, 1);
  }
}

}  // namespace
}  // namespace vindral
