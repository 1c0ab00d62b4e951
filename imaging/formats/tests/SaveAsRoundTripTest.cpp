// Open, then save as: files made by ImageMagick and Pillow, loaded by the
// I/O component and saved under another extension, keep their colours and
// alpha wherever the target format can hold them (ImageMagick decodes both).

#include <gtest/gtest.h>

#include <string>

#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

struct TSource {
  const char* Name;
  const char* Script;  // Pillow script writing sys.argv[1]; empty: ImageMagick arguments in Convert
  std::vector<std::string> Convert;
};

const TSource kSources[] = {
    {"palette8.bmp", nullptr, {"-size", "24x10", "gradient:red-blue", "-colors", "40", "-type", "Palette", "BMP3:"}},
    {"palette.gif", nullptr, {"-size", "24x10", "gradient:yellow-green", "-colors", "30", "GIF:"}},
    {"twocolour.png",
     "import sys\nfrom PIL import Image\nim = Image.new('P', (17, 9), 0)\n"
     "im.putpalette([200, 30, 40, 10, 150, 60] + [0] * 762)\n"
     "for x in range(17):\n    for y in range(9):\n        im.putpixel((x, y), (x + y) % 2)\n"
     "im.save(sys.argv[1], bits=1)\n",
     {}},
    {"twocolour.bmp",
     nullptr,
     {"-size", "17x9", "pattern:checkerboard", "+level-colors", "navy,orange", "-type", "Palette", "-colors", "2",
      "BMP3:"}},
    {"trns.png",
     "import sys\nfrom PIL import Image\nim = Image.new('P', (16, 8), 0)\n"
     "im.putpalette([200, 30, 40, 10, 150, 60, 20, 40, 220, 240, 200, 10] + [0] * 756)\n"
     "for x in range(16):\n    for y in range(8):\n        im.putpixel((x, y), (x // 4) % 4)\n"
     "im.save(sys.argv[1], transparency=bytes([255, 128, 0, 40]))\n",
     {}},
    {"gray11.bmp",
     nullptr,
     {"-size", "11x4", "gradient:", "-colors", "11", "-type", "Grayscale", "-depth", "4", "BMP3:"}},
    {"gray3.png",
     "import sys\nfrom PIL import Image\nim = Image.new('L', (9, 4))\n"
     "for x in range(9):\n    im.putpixel((x, 0), [0, 85, 255][x % 3]); im.putpixel((x, 1), 85)\n"
     "im.save(sys.argv[1], bits=2)\n",
     {}},
    {"colours13.ico",
     "import sys\nfrom PIL import Image\nim = Image.new('RGBA', (16, 16), (0, 0, 0, 255))\n"
     "for x in range(16):\n    for y in range(16):\n        im.putpixel((x, y), ((x % 13) * 19, 200 - (x % 13) * 9, "
     "40, 255))\n"
     "im.save(sys.argv[1], sizes=[(16, 16)])\n",
     {}},
    {"alpha.ico",
     "import sys\nfrom PIL import Image\nim = Image.new('RGBA', (16, 16))\n"
     "for x in range(16):\n    for y in range(16):\n        im.putpixel((x, y), (x * 16, y * 16, 99, (x * 17) % 256))\n"
     "im.save(sys.argv[1], sizes=[(16, 16)])\n",
     {}},
};

const char* const kTargets[] = {".ppm", ".png", ".tif", ".bmp", ".gif"};

TEST(SaveAsRoundTrip, KeepsColoursAndAlphaTheTargetCanHold) {
  VINDRAL_REQUIRE_TOOL("convert");
  for (const TSource& AS : kSources) {
    SCOPED_TRACE(AS.Name);
    const auto ASource = testing::TestFolder() / AS.Name;
    if (AS.Script) {
      testing::RunPython(AS.Script, {ASource.string()});
    } else {
      std::vector<std::string> AArgs = {"convert"};
      AArgs.insert(AArgs.end(), AS.Convert.begin(), AS.Convert.end() - 1);
      AArgs.push_back(AS.Convert.back() + ASource.string());
      testing::RunTool(AArgs);
    }
    const testing::RGBAImage AExpected = testing::DecodeWithImageMagick(ASource);
    ASSERT_TRUE(AExpected.Valid());
    for (const char* ATarget : kTargets) {
      SCOPED_TRACE(ATarget);
      TRasterIO AIO;
      AIO.LoadFromFile(ASource.string());
      ASSERT_FALSE(AIO.Aborting());
      const auto AOut = testing::TestFolder() / (std::string("out-") + AS.Name + ATarget);
      AIO.SaveToFile(AOut.string());
      ASSERT_FALSE(AIO.Aborting());
      // PPM and BMP hold no alpha, GIF only full or none; GIF holds at most
      // 256 colours.
      const std::string AT = ATarget;
      const bool APartial = std::string(AS.Name) == "trns.png" || std::string(AS.Name) == "alpha.ico";
      // Partial alpha has no place in GIF, and a 32-bit BMP with alpha is
      // another reader's guess.
      if (APartial && (AT == ".gif" || AT == ".bmp")) continue;
      const bool AIgnoreAlpha = AT == ".ppm" || AT == ".bmp";
      EXPECT_EQ(testing::CompareWithImageMagick(AOut, AExpected, AIgnoreAlpha), 0);
    }
  }
}

TEST(SaveAsRoundTrip, AlphaWrittenThroughTheChannelRowsReachesThePNG) {
  TRasterIO AIO;
  TPxBitmap& ABitmap = *AIO.WorkingBitmap();
  ABitmap.Allocate(8, 4, px24RGB);
  ABitmap.Fill(0x204080);
  // The channel is made opaque, then its rows are written directly: its
  // full flag is not told.
  TPxBitmap* AAlpha = ABitmap.GetAlphaChannel();
  for (int AY = 0; AY < 4; ++AY) AAlpha->GetScanline(AY)[AY] = static_cast<uint8_t>(60 * AY);
  const auto AOut = testing::TestFolder() / "rows.png";
  AIO.SaveToFile(AOut.string());
  ASSERT_FALSE(AIO.Aborting());
  const testing::RGBAImage ATheirs = testing::DecodeWithImageMagick(AOut);
  ASSERT_TRUE(ATheirs.Valid());
  for (int AY = 0; AY < 4; ++AY) {
    EXPECT_EQ(ATheirs.At(AY, AY)[3], 60 * AY);
    EXPECT_EQ(ATheirs.At(7, AY)[3], 255);
  }
}

}  // namespace
}  // namespace vindral
