/*
 * Checks that WMF and EMF pictures are rendered to bitmaps with the right size, transparency and
 * parameters. The tests first run make_metafiles to write sample pictures to the test folder, then
 * import them through TRasterIO from a file or a stream. The samples have known sizes and shapes,
 * so the expected sizes and single pixels are written out as numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"
#include "platform/graphics/Metafile.h"

namespace vindral {
namespace {

// A failed run of the tool is reported but does not stop the test, so errors about absent files
// may follow it.
std::filesystem::path MakeMetafiles() {
  const auto AFolder = testing::TestFolder();
  const auto AResult = testing::RunProcess({std::string(VINDRAL_BINARY_DIR) + "/bin/make_metafiles", AFolder.string()});
  EXPECT_EQ(AResult.ExitCode, 0) << AResult.Errors;
  return AFolder;
}

TEST(MetafileImport, RendersAtTheRequestedSizes) {
  const auto AFolder = MakeMetafiles();
  // A size of -1 is worked out from the picture. The shapes are 100 x 50, so a height of 200 gives
  // a width of 400, while 64 x 64 is taken as asked and the proportions are lost. The width is
  // limited to 8000 and the height shrinks with it: 9000 x 100 becomes 8000 x 88, from 100 * 8000
  // / 9000 = 88.9 cut to a whole number.
  struct Case {
    const char* Name;
    int Width, Height, OutWidth, OutHeight;
  } const kCases[] = {{"shapes.wmf", -1, 200, 400, 200}, {"shapes.wmf", 300, -1, 300, 150},
                      {"shapes.emf", -1, -1, 100, 50},   {"shapes.emf", 64, 64, 64, 64},
                      {"huge.emf", -1, -1, 8000, 4000},  {"huge.emf", 9000, 100, 8000, 88}};
  for (const Case& AC : kCases) {
    SCOPED_TRACE(std::string(AC.Name) + " " + std::to_string(AC.Width) + "x" + std::to_string(AC.Height));
    TRasterIO AIO;
    AIO.ImportMetafile((AFolder / AC.Name).string(), AC.Width, AC.Height, false);
    EXPECT_FALSE(AIO.Aborting());
    EXPECT_EQ(AIO.WorkingBitmap()->Width(), AC.OutWidth);
    EXPECT_EQ(AIO.WorkingBitmap()->Height(), AC.OutHeight);
    EXPECT_EQ(AIO.WorkingBitmap()->PixelFormat(), px24RGB);
    EXPECT_FALSE(AIO.WorkingBitmap()->HasAlphaChannel());
    EXPECT_EQ(AIO.Params().Width, AC.OutWidth);
    EXPECT_EQ(AIO.Params().FileName, (AFolder / AC.Name).string());
  }
}

TEST(MetafileImport, WhatIsNotDrawnIsTransparentWhateverItsColour) {
  const auto AFolder = MakeMetafiles();
  TRasterIO AIO;
  AIO.SetBackground(0x00FF00);  // green behind the picture
  AIO.ImportMetafile((AFolder / "colour321.wmf").string(), -1, -1, true);
  ASSERT_FALSE(AIO.Aborting());
  TPxBitmap& ABitmap = *AIO.WorkingBitmap();
  ASSERT_TRUE(ABitmap.HasAlphaChannel());
  EXPECT_EQ(ABitmap.GetAlpha(99, 25), 0);  // not drawn: transparent, the background's colour
  EXPECT_EQ(ABitmap.GetPixelAsRGB(99, 25), (TRGB{0, 255, 0}));
  EXPECT_EQ(ABitmap.GetAlpha(20, 15), 255);  // the red rectangle
  // A shape painted in RGB(3, 2, 1) stays a shape.
  EXPECT_EQ(ABitmap.GetAlpha(70, 25), 255);
  // TRGB lists blue first, so RGB(3, 2, 1) reads {1, 2, 3}. If undrawn pixels were recognised by a
  // key colour, a shape painted in that colour would vanish.
  EXPECT_EQ(ABitmap.GetPixelAsRGB(70, 25), (TRGB{1, 2, 3}));
  EXPECT_FALSE(ABitmap.GetAlphaChannel()->Full());
}

TEST(MetafileImport, LoadFromFileAndParameterReads) {
  const auto AFolder = MakeMetafiles();
  TRasterIO AIO;
  int AFinished = 0;
  AIO.OnFinishWork = [&](TObject*) { ++AFinished; };
  AIO.LoadFromFile((AFolder / "shapes.emf").string());
  EXPECT_FALSE(AIO.Aborting());
  EXPECT_EQ(AFinished, 1);
  EXPECT_EQ(AIO.Params().FileType, ioEMF);
  EXPECT_EQ(AIO.WorkingBitmap()->Width(), 100);
  // The bottom right corner of the 100 x 50 picture is not drawn, so a plain load gives an alpha
  // channel too.
  EXPECT_EQ(AIO.WorkingBitmap()->GetAlpha(99, 49), 0);
  AIO.LoadFromFile((AFolder / "shapes.wmf").string());
  EXPECT_EQ(AIO.Params().FileType, ioWMF);

  TBytesStream AStream(testing::ReadFileBytes(AFolder / "shapes.emf"));
  AIO.ReadMetafileParams(AStream);
  // The load before this one left ioWMF, so ioEMF shows that the parameters were read anew.
  EXPECT_EQ(AIO.Params().FileType, ioEMF);
  EXPECT_EQ(AIO.Params().Height, 50);
  TBytesStream AAgain(testing::ReadFileBytes(AFolder / "shapes.wmf"));
  // A stream has no file name, so the type has to come from the data.
  AIO.LoadFromStream(AAgain);
  EXPECT_FALSE(AIO.Aborting());
  EXPECT_EQ(AIO.Params().FileType, ioWMF);

  TBytesStream ANoise(std::string(100, 'x'));
  // The counter restarts so that it covers the failed import alone: that import throws, sets
  // Aborting and still reports the end of the work once.
  AFinished = 0;
  EXPECT_ANY_THROW(AIO.ImportMetafile(ANoise, -1, -1, false));
  EXPECT_TRUE(AIO.Aborting());
  EXPECT_EQ(AFinished, 1);
}

}  // namespace
}  // namespace vindral
