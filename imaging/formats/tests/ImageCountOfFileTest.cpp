// The image count of a file by its extension: each multi-image format
// counts with its own codec, every other format is one image, a file that
// is not what its extension says is none. The files come from ImageMagick.
#include <gtest/gtest.h>

#include <string>

#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

TEST(ImageCountOfFile, MultiImageFormatsCountWhatImageMagickWrote) {
  VINDRAL_REQUIRE_TOOL("convert");
  const auto AFolder = testing::TestFolder();
  const auto P = [&](const char* AName) { return (AFolder / AName).string(); };
  testing::RunTool({"convert", "-size", "8x8", "xc:red", "xc:green", "xc:blue", P("three.gif")});
  testing::RunTool({"convert", "-size", "8x8", "xc:red", "xc:blue", P("two.tif")});
  testing::RunTool({"convert", "-size", "8x8", "xc:red", "xc:blue", "xc:white", "xc:black", P("four.dcx")});
  testing::RunTool(
      {"convert", "-size", "32x32", "xc:red", "-size", "16x16", "xc:green", "-size", "8x8", "xc:blue", P("three.ico")});
  testing::RunTool({"convert", "-size", "8x8", "xc:red", P("one.png")});
  testing::WriteFileBytes(AFolder / "noise.gif", std::string(300, 'x'));
  testing::WriteFileBytes(AFolder / "noise.ico", std::string(300, 'x'));
  testing::WriteFileBytes(AFolder / "noise.tif", std::string(300, 'x'));
  const struct {
    const char* Name;
    int Count;
  } Cases[] = {
      {"three.gif", 3}, {"two.tif", 2},   {"four.dcx", 4},    {"three.ico", 3},   {"one.png", 1},     {"noise.gif", 0},
      {"noise.ico", 0}, {"noise.tif", 0}, {"missing.gif", 0}, {"missing.ico", 0}, {"missing.dcx", 0},
  };
  TRasterIO AIO;
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    EXPECT_EQ(AIO.GetImageCountOfFile(P(AC.Name)), AC.Count);
  }
}

}  // namespace
}  // namespace vindral
