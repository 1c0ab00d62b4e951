/*
 * Checks the TGA reader and writer on in-memory streams, with files made by command-line tools, by
 * hand and by the writer itself. WriteTGA returns the bytes of a file and ReadTGA fills a fresh
 * Decoded, whose pixels are compared with those of Netpbm, ImageMagick or Pillow, or with values
 * worked out by hand. Handmade files start as 18 zero bytes: byte 1 is the map type, 2 the picture
 * type, 3 to 7 describe the map, 12 to 15 hold width and height, 16 the depth, and bit 0x20 of
 * byte 17 puts the top row first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/text/DateTime.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/TGACodec.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/FormatProbes.h"

namespace vindral {
namespace {

using testing::RGBAImage;

// Owns what one read produces. Mask stays null when the file gives no usable alpha, and the tests
// rely on that difference.
struct Decoded {
  TPxBitmap Bitmap;
  TIOParamsVals Params;
  std::unique_ptr<TPxMask> Mask;
  bool Aborted = false;
  RGBAImage Rgba() { return testing::FromBitmap(Bitmap, Mask.get()); }
};

void ReadTGA(const std::string& Bytes, Decoded& Out, bool ParamsOnly = false) {
  TBytesStream AIn(Bytes);
  TProgressRec AProgress;
  // The flag lives in Out, so the caller can still see an abort after the progress record is gone.
  AProgress.AbortFlag = &Out.Aborted;
  ReadTGAStream(AIn, Out.Bitmap, Out.Params, AProgress, ParamsOnly, Out.Mask, false);
}

// A failed write is reported here, but the bytes are returned all the same, so the caller's own
// checks still run on them.
std::string WriteTGA(TPxBitmap& Bitmap, TIOParamsVals& Params, TPxMask* Mask = nullptr) {
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  WriteTGAStream(AOut, Bitmap, Params, AProgress, Mask);
  EXPECT_FALSE(AAbort);
  return AOut.Bytes();
}

// A colour-mapped file whose 32-bit map entries carry alpha, by hand.
std::string MappedAlphaFile(bool Compressed) {
  std::string AF(18, '\0');
  auto AH = reinterpret_cast<uint8_t*>(AF.data());
  AH[1] = 1;
  // Type 1 holds plain indices and 9 the same indices run-length coded; both variants must decode
  // to one picture of 5 x 3.
  AH[2] = Compressed ? 9 : 1;
  PutLE16(AH + 5, 4);
  AH[7] = 32;
  PutLE16(AH + 12, 5);
  PutLE16(AH + 14, 3);
  AH[16] = 8;
  // 0x20 puts the top row first, and the low four bits announce 8 bits of alpha.
  AH[17] = 0x28;
  // Entries are stored blue, green, red, alpha: opaque red, green at 0x80, blue at 0x10 and a
  // fully transparent grey. The length is given because the text contains zero bytes.
  AF += std::string("\x00\x00\xFF\xFF\x00\xFF\x00\x80\xFF\x00\x00\x10\x40\x40\x40\x00", 16);
  const std::string APixels("\x00\x01\x02\x03\x00\x01\x01\x01\x02\x02\x03\x03\x03\x03\x00", 15);
  if (!Compressed) return AF + APixels;
  // A packet byte below 0x80 announces that many plus one plain pixels, one from 0x80 up a
  // repeated pixel. So 04 brings five, 82 three, 81 two, 83 four and 00 one: the 15 indices of
  // APixels, and no packet crosses a row of five.
  return AF + std::string("\x04\x00\x01\x02\x03\x00\x82\x01\x81\x02\x83\x03\x00\x00", 14);
}

// ImageMagick keeps the rows of a bottom-up file as stored and notes the
// orientation; its decode is compared once turned upright.
std::filesystem::path UprightCopy(const std::filesystem::path& File) {
  const auto APng = File.parent_path() / (File.filename().string() + ".png");
  testing::RunTool({"convert", File.string(), "-auto-orient", APng.string()});
  return APng;
}

TEST(TGA, ToolFilesDecodeLikeImageMagickAndNetpbm) {
  VINDRAL_REQUIRE_TOOL("ppmtotga");
  const auto AFolder = testing::TestFolder();
  // The fixed seed gives the same picture on each run.
  const std::string APpm =
      testing::RunTool({"convert", "-seed", "7", "-size", "41x23", "plasma:fractal", "-depth", "8", "ppm:-"}).Output;
  // Few enough colours for a map, which holds at most 256; the true-colour and grey cases use the
  // picture before this reduction.
  const std::string AFew = testing::RunTool({"convert", "ppm:-", "+dither", "-colors", "40", "ppm:-"}, APpm).Output;
  const std::vector<std::string> AAlpha = {"convert", "-size", "41x23", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.2)",
                                           "-depth",  "8"};
  // Appends the options and then the output name, so that the file comes back as the tool's
  // output.
  auto AMagick = [&](const std::vector<std::string>& Options) {
    std::vector<std::string> AArgv = AAlpha;
    AArgv.insert(AArgv.end(), Options.begin(), Options.end());
    AArgv.push_back("tga:-");
    return testing::RunTool(AArgv).Output;
  };
  struct Case {
    const char* Name;
    std::string Bytes;
    int Type;
    bool Alpha;
    int Tolerance = 0;  // ImageMagick keeps 5-bit values unrounded
  };
  const Case Cases[] = {
      {"1 mapped", testing::RunTool({"ppmtotga", "-cmap", "-norle"}, AFew).Output, 1, false},
      {"9 mapped", testing::RunTool({"ppmtotga", "-cmap"}, AFew).Output, 9, false},
      {"1 mapped, 15-bit map", testing::RunTool({"ppmtotga", "-cmap16", "-norle"}, AFew).Output, 1, false, 1},
      {"2 true colour", testing::RunTool({"ppmtotga", "-rgb", "-norle"}, APpm).Output, 2, false},
      {"10 true colour", testing::RunTool({"ppmtotga", "-rgb"}, APpm).Output, 10, false},
      {"3 grey", testing::RunTool({"ppmtotga", "-mono", "-norle"}, APpm).Output, 3, false},
      {"11 grey", testing::RunTool({"ppmtotga", "-mono"}, APpm).Output, 11, false},
      {"2 with alpha", AMagick({"-compress", "None"}), 2, true},
      {"10 with alpha", AMagick({"-compress", "RLE"}), 10, true},
      {"1 with alpha", MappedAlphaFile(false), 1, true},
      {"9 with alpha", MappedAlphaFile(true), 9, true},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    // Makes sure the tool wrote the type this case is named after; otherwise the test could pass
    // without touching that branch of the reader.
    ASSERT_EQ(AC.Bytes[2], AC.Type);
    Decoded AD;
    ReadTGA(AC.Bytes, AD);
    ASSERT_FALSE(AD.Aborted);
    EXPECT_EQ(AD.Mask != nullptr, AC.Alpha);
    const auto AFile = AFolder / "in.tga";
    testing::WriteFileBytes(AFile, AC.Bytes);
    const RGBAImage AOurs = AD.Rgba();
    // Only the 15-bit map needs this way, where a channel may differ by one from ImageMagick.
    // Netpbm must still agree exactly below.
    if (AC.Tolerance) {
      const RGBAImage AUpright = testing::DecodeWithImageMagick(UprightCopy(AFile));
      EXPECT_EQ(testing::CompareRGBA(AOurs, AUpright, false, 0xFF, AC.Tolerance), "");
    } else {
      EXPECT_EQ(testing::CompareWithImageMagick(UprightCopy(AFile), AOurs), 0);
    }
    // tgatoppm delivers a PPM, which has no alpha, so only the opaque files are compared with it.
    if (!AC.Alpha) {
      const RGBAImage ANetpbm = testing::DecodePNM(testing::RunTool({"tgatoppm", AFile.string()}).Output);
      EXPECT_EQ(testing::CompareRGBA(AOurs, ANetpbm), "");
    }
  }
}

TEST(TGA, EveryWriterModeOpensInNetpbmAndImageMagick) {
  VINDRAL_REQUIRE_TOOL("tgatoppm");
  const auto AFolder = testing::TestFolder();
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 29, 13);
  TPxMask AMask;
  // The alpha rises by 9 per column and ends at 28 * 9 = 252, so it fits a byte and differs in
  // each column.
  AMask.AllocateBits(29, 13, 8);
  for (int AY = 0; AY < 13; ++AY)
    for (int AX = 0; AX < 29; ++AX) AMask.GetScanline(AY)[AX] = uint8_t(AX * 9);
  TPxBitmap ABilevel(29, 13, px1g);
  // Bars three pixels wide that change places in each row, highest bit first. Column 10 of row 0
  // is set, as 10 / 3 = 3 is odd: byte 1, mask 0x20.
  for (int AY = 0; AY < 13; ++AY)
    for (int AX = 0; AX < 29; ++AX)
      if ((AX / 3 + AY) % 2) ABilevel.Scanline(AY)[AX >> 3] |= uint8_t(0x80 >> (AX & 7));
  struct Case {
    const char* Name;
    TPxBitmap* Source;
    int Bits, Samples;
    // Exact marks the modes that lose nothing: a bilevel source at 1 bit, and 24 or 32 bits. The
    // others reduce colours, so there only the agreement of the decoders is checked, not the
    // source.
    bool Gray, Compressed, Alpha, Exact;
  };
  const Case Cases[] = {
      {"1 bit", &ABilevel, 1, 1, false, true, false, true},
      {"1 bit from colour", &APicture, 1, 1, false, true, false, false},
      {"4 bits", &APicture, 4, 1, false, true, false, false},
      {"8 bits mapped", &APicture, 8, 1, false, false, false, false},
      {"8 bits mapped, RLE", &APicture, 8, 1, false, true, false, false},
      {"8 bits grey, RLE", &APicture, 8, 1, true, true, false, false},
      {"24 bits", &APicture, 8, 3, false, false, false, true},
      {"24 bits, RLE", &APicture, 8, 3, false, true, false, true},
      {"32 bits", &APicture, 8, 3, false, true, true, true},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TIOParamsVals AParams;
    AParams.BitsPerSample = AC.Bits;
    AParams.SamplesPerPixel = AC.Samples;
    AParams.TGA_GrayLevel = AC.Gray;
    AParams.TGA_Compressed = AC.Compressed;
    const std::string AFileBytes = WriteTGA(*AC.Source, AParams, AC.Alpha ? &AMask : nullptr);
    // Pictures of 1 and 4 bits are stored with a full byte per pixel, so their depth is 8 as well.
    EXPECT_EQ(AFileBytes[16], AC.Alpha ? 32 : AC.Samples == 3 ? 24 : 8);
    // The writer puts the top row first, which is why ImageMagick gets the file below without an
    // upright copy.
    EXPECT_EQ(AFileBytes[17] & 0x20, 0x20);
    Decoded AD;
    ReadTGA(AFileBytes, AD);
    ASSERT_FALSE(AD.Aborted);
    const RGBAImage AOurs = AD.Rgba();
    if (AC.Exact) {
      EXPECT_EQ(testing::CompareRGBA(AOurs, testing::FromBitmap(*AC.Source, AC.Alpha ? &AMask : nullptr)), "");
    }
    const auto AFile = AFolder / "out.tga";
    testing::WriteFileBytes(AFile, AFileBytes);
    EXPECT_EQ(testing::CompareWithImageMagick(AFile, AOurs), 0);
    EXPECT_EQ(testing::CompareRGBA(AOurs, testing::DecodeWithPillow(AFile)), "");
    if (!AC.Alpha) {
      const RGBAImage ANetpbm = testing::DecodePNM(testing::RunTool({"tgatoppm", AFile.string()}).Output);
      EXPECT_EQ(testing::CompareRGBA(AOurs, ANetpbm), "");
    }
  }
}

// Pillow writes both origins (bottom-left by default, top-left on request),
// raw and run-length coded, grey, mapped, true colour and with alpha.
TEST(TGA, PillowFilesDecodeLikePillow) {
  VINDRAL_REQUIRE_TOOL("convert");
  const auto AFolder = testing::TestFolder();
  // Red and alpha follow the column, green the row, and blue a pattern of both, so a flipped
  // picture or swapped channels cannot go unnoticed.
  testing::RunTool({"convert",  "-size",    "23x11",    "xc:",       "-channel", "R",
                    "-fx",      "i/w",      "-channel", "G",         "-fx",      "j/h",
                    "-channel", "B",        "-fx",      "(i*j%7)/6", "+channel", "-alpha",
                    "set",      "-channel", "A",        "-fx",       "i/w",      (AFolder / "src.png").string()});
  // Sixteen files: four modes, raw or run-length coded, in both orientations.
  for (const char* AMode : {"L", "P", "RGB", "RGBA"})
    for (const char* ACompression : {"", "tga_rle"})
      for (int AOrientation : {-1, 1}) {
        SCOPED_TRACE(std::string(AMode) + " " + ACompression + " " + std::to_string(AOrientation));
        const auto AFile = AFolder / "pillow.tga";
        // An empty compression argument turns into None, which makes Pillow write raw pixels.
        testing::RunPython(
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert(sys.argv[2])\n"
            "im.save(sys.argv[3], compression=sys.argv[4] or None, orientation=int(sys.argv[5]))\n",
            {(AFolder / "src.png").string(), AMode, AFile.string(), ACompression, std::to_string(AOrientation)});
        Decoded AD;
        ReadTGA(testing::ReadFileBytes(AFile), AD);
        ASSERT_FALSE(AD.Aborted);
        EXPECT_EQ(AD.Mask != nullptr, std::string(AMode) == "RGBA");
        EXPECT_EQ(testing::CompareRGBA(AD.Rgba(), testing::DecodeWithPillow(AFile)), "");
      }
}

TEST(TGA, ExtensionAreaSurvivesWritingAndReading) {
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 4, 3);
  TIOParamsVals AParams;
  AParams.TGA_Author = "Ada";
  AParams.TGA_ImageName = "Job";
  AParams.TGA_Descriptor = "Beschreibung";
  AParams.TGA_Gamma = 2.2;
  AParams.TGA_AspectRatio = 1.5;
  AParams.TGA_Background = TRGB{1, 2, 3};
  AParams.TGA_Date = EncodeDateTime({.Year = 2021, .Month = 2, .Day = 3, .Hour = 4, .Minute = 5, .Second = 6});
  AParams.TGA_XPos = 12;
  std::string AFile = WriteTGA(APicture, AParams);
  // Saving twice must not grow the text by a zero byte each time.
  for (int ARound = 0; ARound < 2; ++ARound) {
    Decoded AD;
    // Parameters only: the texts and numbers must arrive even though no pixels are asked for.
    ReadTGA(AFile, AD, true);
    EXPECT_EQ(AD.Params.TGA_Descriptor, "Beschreibung");
    EXPECT_EQ(AD.Params.TGA_Author, "Ada");
    EXPECT_EQ(AD.Params.TGA_ImageName, "Job");
    EXPECT_DOUBLE_EQ(AD.Params.TGA_Gamma, 2.2);
    EXPECT_DOUBLE_EQ(AD.Params.TGA_AspectRatio, 1.5);
    EXPECT_EQ(AD.Params.TGA_Background, (TRGB{1, 2, 3}));
    EXPECT_NEAR(AD.Params.TGA_Date, AParams.TGA_Date, 1e-6);
    EXPECT_EQ(AD.Params.TGA_XPos, 12);
    // The next round starts from what was just read, so anything the reader adds to a text would
    // show up in the second comparison.
    AFile = WriteTGA(APicture, AD.Params);
  }
  // A text longer than the ID-length byte holds is cut.
  AParams.TGA_Descriptor = std::string(300, 'x');
  AFile = WriteTGA(APicture, AParams);
  // Of the 300 characters, 255 bytes go into the file and 254 come back as text: the last byte is
  // not part of it.
  EXPECT_EQ(uint8_t(AFile[0]), 255);
  Decoded AD;
  ReadTGA(AFile, AD);
  EXPECT_FALSE(AD.Aborted);
  EXPECT_EQ(AD.Params.TGA_Descriptor, std::string(254, 'x'));
}

TEST(TGA, FilesWithoutFooterGetDefaults) {
  std::string AFile(18, '\0');
  AFile[2] = 2;
  AFile[12] = 1;
  AFile[14] = 1;
  AFile[16] = 16;
  // Low byte first this is 0x7C1F: bits 10 to 14 are red, 5 to 9 green and 0 to 4 blue. The reader
  // must widen 31 to 255, not shift it to 248.
  AFile += "\x1F\x7C";  // 5-5-5: red 31, blue 31
  Decoded AD;
  // A value other than the default, so that the 2.2 below can only come from the reader.
  AD.Params.TGA_Gamma = 1;
  ReadTGA(AFile, AD);
  ASSERT_FALSE(AD.Aborted);
  EXPECT_DOUBLE_EQ(AD.Params.TGA_Gamma, 2.2);
  EXPECT_DOUBLE_EQ(AD.Params.TGA_AspectRatio, 1.0);
  // The default date has no fraction, that is, no time of day.
  EXPECT_NEAR(AD.Params.TGA_Date, std::floor(AD.Params.TGA_Date), 1e-9);
  EXPECT_EQ(AD.Params.BitsPerSample, 5);
  EXPECT_EQ(AD.Params.SamplesPerPixel, 3);
  EXPECT_EQ(AD.Bitmap.GetRGB(0, 0), (TRGB{255, 0, 255}));
}

TEST(TGA, MapEntriesBeyondTheIndexRangeAreSkipped) {
  // A map of 300 entries starting at index 10: the entries past 255 are read
  // over, not stored.
  std::string AFile(18, '\0');
  auto AH = reinterpret_cast<uint8_t*>(AFile.data());
  AH[1] = 1;
  AH[2] = 1;
  // Entry N of the map belongs to index 10 + N. Entries 0 to 245 fill the indices 10 to 255, and
  // the remaining 54 have no index a byte could name.
  PutLE16(AH + 3, 10);
  PutLE16(AH + 5, 300);
  AH[7] = 24;
  AH[12] = 2;
  AH[14] = 1;
  AH[16] = 8;
  AH[17] = 0x20;
  // Each entry carries its own number in blue and green and 7 in red, so a pixel tells which entry
  // it was given.
  for (int AI = 0; AI < 300; ++AI) AFile += std::string{char(AI), char(AI >> 8), 7};
  // The first and the last index the map can fill. Had the 162 bytes of surplus entries not been
  // read over, the pixels would be taken from the middle of the map.
  AFile += "\x0A\xFF";
  Decoded AD;
  ReadTGA(AFile, AD);
  ASSERT_FALSE(AD.Aborted);
  // TRGB lists blue first, then green and red: index 10 shows entry 0, and index 255 shows entry
  // 245.
  EXPECT_EQ(AD.Bitmap.GetRGB(0, 0), (TRGB{0, 0, 7}));
  EXPECT_EQ(AD.Bitmap.GetRGB(1, 0), (TRGB{245, 0, 7}));
}

// A header of 18 bytes, a map of MapLength entries of MapBits and Width x 1
// pixels of zeros behind it.
std::string TGAHeader(int MapType, int Type, int Depth, int Width, int MapLength = 0, int MapBits = 0) {
  std::string AF(18, '\0');
  auto AH = reinterpret_cast<uint8_t*>(AF.data());
  AH[1] = uint8_t(MapType);
  AH[2] = uint8_t(Type);
  PutLE16(AH + 5, uint32_t(MapLength));
  AH[7] = uint8_t(MapBits);
  PutLE16(AH + 12, uint32_t(Width));
  PutLE16(AH + 14, 1);
  AH[16] = uint8_t(Depth);
  AH[17] = 0x20;
  // Entries and pixels are rounded up to whole bytes: depth 15 takes two, depth 4 takes one. The
  // map is filled with 0x11 and the pixels with 0, so a map byte mistaken for a pixel gives
  // another colour.
  return AF + std::string(size_t(MapLength) * size_t((MapBits + 7) / 8), '\x11') +
         std::string(size_t(Width) * size_t((Depth + 7) / 8), '\0');
}

TEST(TGA, DetectionTakesTypeDepthAndMapType) {
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Expected;
  };
  // Odd combinations still count as TGA, such as a mapped type without a map. A depth, type or map
  // type outside the known values, or a width of 0, is enough to refuse.
  const Case Cases[] = {
      {"true colour", TGAHeader(0, 2, 24, 3), true},      {"mapped without a map", TGAHeader(0, 1, 8, 3), true},
      {"grey at 32 bits", TGAHeader(0, 11, 32, 3), true}, {"depth 4", TGAHeader(0, 3, 4, 3), true},
      {"depth 15", TGAHeader(0, 2, 15, 3), true},         {"map of 8-bit entries", TGAHeader(1, 1, 8, 3, 4, 8), true},
      {"depth 12", TGAHeader(0, 2, 12, 3), false},        {"type 4", TGAHeader(0, 4, 8, 3), false},
      {"type 0", TGAHeader(0, 0, 8, 3), false},           {"map type 2", TGAHeader(2, 2, 24, 3), false},
      {"no width", TGAHeader(0, 2, 24, 0), false},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TBytesStream AS(AC.Bytes);
    EXPECT_EQ(DetectTGA(AS), AC.Expected);
    // Detection must put the stream back, so that whatever reads it next starts at the header.
    EXPECT_EQ(AS.Position(), 0);
  }
}

TEST(TGA, MapsOfOtherEntrySizesAreSteppedOver) {
  // 8-bit and 64-bit entries: the map is not read, the default palette
  // (index 0 is red 28, green 28, blue 60) shows the pixels.
  for (int ABits : {8, 64}) {
    SCOPED_TRACE(ABits);
    Decoded AD;
    // Five entries take 5 bytes at 8 bits and 40 bytes at 64, and the reader has to step over
    // exactly that many to reach the pixels.
    ReadTGA(TGAHeader(1, 1, 8, 3, 5, ABits), AD);
    ASSERT_FALSE(AD.Aborted);
    EXPECT_EQ(AD.Bitmap.GetRGB(2, 0), (TRGB{60, 28, 28}));
  }
  Decoded AD;
  ReadTGA(TGAHeader(0, 3, 4, 3), AD, true);
  EXPECT_FALSE(AD.Aborted);
  EXPECT_EQ(AD.Params.BitsPerSample, 4);
  EXPECT_EQ(AD.Params.SamplesPerPixel, 1);
}

TEST(TGA, SixteenColoursAreMappedEvenWhenGrey) {
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 9, 4);
  TIOParamsVals AParams;
  AParams.BitsPerSample = 4;
  AParams.SamplesPerPixel = 1;
  AParams.TGA_GrayLevel = true;
  const std::string AFile = WriteTGA(APicture, AParams);
  // The map wins over the grey setting: a map is present, the type is 1 and not 3, and the map has
  // the full 16 entries.
  EXPECT_EQ(AFile[1], 1);
  EXPECT_EQ(AFile[2], 1);
  EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(AFile.data()) + 5), 16);
  Decoded AD;
  ReadTGA(AFile, AD);
  EXPECT_FALSE(AD.Aborted);
  EXPECT_EQ(AD.Params.ColorMapCount(), 16);
}

TEST(TGA, LargeGammaAndAspectRatioKeepTheirValue) {
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 2, 2);
  TIOParamsVals AParams;
  // The file keeps both numbers as a fraction of two 16-bit integers. A fixed denominator of 10000
  // would need 72500 for 7.25, which is more than 65535, so the denominator has to suit the value.
  AParams.TGA_Gamma = 7.25;
  AParams.TGA_AspectRatio = 100;
  Decoded AD;
  ReadTGA(WriteTGA(APicture, AParams), AD, true);
  EXPECT_DOUBLE_EQ(AD.Params.TGA_Gamma, 7.25);
  EXPECT_DOUBLE_EQ(AD.Params.TGA_AspectRatio, 100);
}

TEST(TGA, BadOrShortFilesAbort) {
  // A picture of 2 x 2 at 24 bits, which needs 12 bytes of pixels.
  std::string AGood(18, '\0');
  AGood[2] = 2;
  AGood[12] = 2;
  AGood[14] = 2;
  AGood[16] = 24;
  std::string ABadType = AGood;
  ABadType[2] = 5;
  std::string AHuge = AGood;
  // Both bytes of width and height: 65535 x 65535 pixels, almost 13 GB at three bytes each.
  AHuge[12] = AHuge[13] = AHuge[14] = AHuge[15] = '\xFF';
  std::string AHugeRle = AHuge;
  AHugeRle[2] = 10;
  // The bad type comes with its full 12 bytes, so only the type can cause the abort, and the short
  // file lacks a single byte. In the last case 100 bytes of FF form 25 packets of 128 pixels, 3200
  // in all, not even one row.
  const std::pair<const char*, std::string> Cases[] = {
      {"type", ABadType + std::string(12, '\0')},
      {"pixels end early", AGood + std::string(11, '\0')},
      {"size beyond the data", AHuge + std::string(100, '\0')},
      {"run-length size beyond the data", AHugeRle + std::string(100, '\xFF')},
  };
  for (const auto& [AName, ABytes] : Cases) {
    SCOPED_TRACE(AName);
    Decoded AD;
    ReadTGA(ABytes, AD);
    EXPECT_TRUE(AD.Aborted);
  }
}

TEST(TGA, TransparentAlphaGivesNoMask) {
  std::string AFile(18, '\0');
  AFile[2] = 2;
  AFile[12] = 2;
  AFile[14] = 1;
  AFile[16] = 32;
  // Two pixels in the order blue, green, red, alpha, both with alpha 0. Taken as a mask they would
  // hide the whole picture, so the reader must drop the alpha and keep the colours.
  AFile += std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8);
  Decoded AD;
  ReadTGA(AFile, AD);
  ASSERT_FALSE(AD.Aborted);
  EXPECT_EQ(AD.Mask, nullptr);
  EXPECT_EQ(AD.Bitmap.GetRGB(1, 0), (TRGB{4, 5, 6}));
}

}  // namespace
}  // namespace vindral
