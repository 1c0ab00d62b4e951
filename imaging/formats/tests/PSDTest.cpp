/*
 * Checks the PSD reader, writer and probe against ImageMagick, Pillow and exiftool as well as
 * against each other. Pictures come from an outside tool, a small script or the writer itself,
 * pass through ReadPSD into a Decoded, and are then compared as RGBA images or sample by sample.
 * The codec reports failure through the abort flag of the progress record, which is why Aborted is
 * asserted before pixels are looked at in many places. The tests about the alpha of one-layer
 * files load through TRasterIO instead, since they are about the image the component ends up with.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "imaging/formats/PSDCodec.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

using testing::RGBAImage;

// Result of one read. ReadPSD points the abort flag at Aborted and does not clear it first, so a
// Decoded used for a second read would still carry the failure of the first; the tests take a
// fresh one per read.
struct Decoded {
  TPxBitmap Bitmap;
  TIOParamsVals Params;
  TPxLayerList Layers;
  bool Aborted = false;
};

// Native asks for the file's own pixel format; without it the CMYK and Lab tests could not look at
// stored samples. The layer list is passed in either case and LoadLayers decides: for a file of
// several layers it fills Out.Layers and leaves Out.Bitmap empty, otherwise Out.Bitmap gets the
// merged image and Out.Layers stays empty.
void ReadPSD(const std::string& Bytes, Decoded& Out, bool Native = false, bool LoadLayers = false) {
  TBytesStream AIn(Bytes);
  TProgressRec AProgress;
  AProgress.AbortFlag = &Out.Aborted;
  Out.Params.IsNativePixelFormat = Native;
  ReadPSDStream(AIn, &Out.Bitmap, Out.Params, AProgress, LoadLayers, &Out.Layers);
}

// Bitmap becomes the merged image and Layers, when given, the layers stored beside it. The file
// comes back as a string because the same bytes go straight to our reader and, through
// WriteFileBytes, to the outside tools.
std::string WritePSD(TPxBitmap& Bitmap, const TPxLayerList* Layers = nullptr) {
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  TIOParamsVals AParams;
  AParams.DpiX = AParams.DpiY = 150;
  WritePSDStream(AOut, AParams, AProgress, Layers, &Bitmap);
  // EXPECT and not ASSERT: a GoogleTest ASSERT returns without a value, which does not compile in
  // a function that returns a string.
  EXPECT_FALSE(AAbort);
  return AOut.Bytes();
}

// ImageMagick's decode with the stored colours of a flat image with alpha
// (it otherwise takes them as matted on white); with Indexed Pillow's, which
// reads the indexed files this ImageMagick does not (and flat files only
// without a seek to a frame).
RGBAImage TheirDecode(const std::filesystem::path& File, int Frame, bool Indexed) {
  if (Indexed) {
    // The script prints a PAM image with four 8-bit channels, so DecodePNM can read this branch
    // just like the ImageMagick one. Frame plays no part here; Pillow shows the image it opens the
    // file with.
    const std::string AOut = testing::RunPython(
                                 "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
                                 "sys.stdout.buffer.write(b'P7\\nWIDTH %d\\nHEIGHT %d\\nDEPTH 4\\nMAXVAL 255\\n"
                                 "TUPLTYPE RGB_ALPHA\\nENDHDR\\n' % im.size + im.tobytes())\n",
                                 {File.string()})
                                 .Output;
    return testing::DecodePNM(AOut);
  }
  // The index in brackets picks one image of the file: 0 is the merged image and the layers follow
  // from 1.
  return testing::DecodePNM(
      testing::RunTool({"convert", "-define", "psd:alpha-unblend=off",
                        File.string() + "[" + std::to_string(Frame) + "]", "-depth", "8", "pam:-"})
          .Output);
}

// ImageMagick's CMYK samples (0 = no ink) of a file, one byte each.
std::string MagickCMYK(const std::filesystem::path& File) {
  return testing::RunTool({"convert", File.string() + "[0]", "-depth", "8", "cmyk:-"}).Output;
}
// The bitmap holds 255 for no ink, the reverse of MagickCMYK, so each sample is inverted: 255
// becomes 0 and 55 becomes 200. Width * 4 bytes are taken per row, leaving out any padding of the
// scanline, which gives Width * Height * 4 bytes to set beside the tool's output.
std::string OursCMYK(TPxBitmap& Bitmap) {
  std::string AS;
  for (int AY = 0; AY < Bitmap.Height(); ++AY)
    for (int AX = 0; AX < Bitmap.Width() * 4; ++AX) AS += char(255 - Bitmap.Scanline(AY)[AX]);
  return AS;
}

TEST(PSD, ImageMagickFilesDecodeLikeImageMagick) {
  const auto AFolder = testing::TestFolder();
  // The fixed seed makes the random plasma the same picture on each run, so a failure can be
  // repeated.
  const std::vector<std::string> APlasma = {"-seed", "9", "-size", "31x17", "plasma:fractal", "-depth", "8"};
  const std::vector<std::string> AAlpha = {"-size", "31x17", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.3)", "-depth",
                                           "8"};
  // Mode and Depth are the values expected in the file's header, not settings for the reader.
  // Tolerance is the difference allowed per 8-bit sample; the 16-bit cases get 1 because both
  // sides reduce their samples to a byte and may round differently.
  struct Case {
    const char* Name;
    std::vector<std::string> Source, Options;
    int Mode, Depth;
    int Tolerance = 0;
  };
  const Case Cases[] = {
      {"grey", APlasma, {"-colorspace", "gray"}, 1, 8},
      {"indexed", APlasma, {"+dither", "-colors", "50", "-type", "palette"}, 2, 8},
      {"RGB", APlasma, {}, 3, 8},
      {"RGB with alpha", AAlpha, {}, 3, 8},
      {"grey 16-bit", APlasma, {"-colorspace", "gray", "-depth", "16"}, 1, 16, 1},
      {"RGB 16-bit", APlasma, {"-depth", "16"}, 3, 16, 1},
      {"RGB 16-bit with alpha", AAlpha, {"-depth", "16"}, 3, 16, 1},
      {"uncompressed", APlasma, {"-compress", "None"}, 3, 8},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    std::vector<std::string> AArgv = {"convert"};
    // Source goes before Options because convert works through its arguments in order: the picture
    // must exist before it can be turned grey or reduced to a palette.
    AArgv.insert(AArgv.end(), AC.Source.begin(), AC.Source.end());
    AArgv.insert(AArgv.end(), AC.Options.begin(), AC.Options.end());
    const auto AFile = AFolder / "in.psd";
    AArgv.push_back(AFile.string());
    testing::RunTool(AArgv);
    const std::string ABytes = testing::ReadFileBytes(AFile);
    // Offsets 25 and 23 are the low bytes of the big-endian mode and depth. ImageMagick chooses
    // the mode itself, so without these two checks a picture stored as RGB could pass for the
    // indexed case and leave the palette path untested.
    ASSERT_EQ(ABytes[25], AC.Mode);
    ASSERT_EQ(ABytes[23], AC.Depth);
    Decoded AD;
    ReadPSD(ABytes, AD);
    ASSERT_FALSE(AD.Aborted);
    const RGBAImage AOurs = testing::FromBitmap(AD.Bitmap);
    // Mode 2 is the indexed one, which goes to Pillow for the reference.
    EXPECT_EQ(testing::CompareRGBA(AOurs, TheirDecode(AFile, 0, AC.Mode == 2), false, 0xFF, AC.Tolerance), "");
  }
}

TEST(PSD, CMYKAndLabKeepTheirSamples) {
  const auto AFolder = testing::TestFolder();
  for (const char* ADepth : {"8", "16"}) {
    SCOPED_TRACE(ADepth);
    const auto AFile = AFolder / "cmyk.psd";
    testing::RunTool({"convert", "-seed", "9", "-size", "31x17", "plasma:fractal", "-colorspace", "cmyk", "-depth",
                      ADepth, AFile.string()});
    Decoded AD;
    // A native read keeps the four ink channels; a conversion to RGB would leave nothing to
    // compare with the cmyk output.
    ReadPSD(testing::ReadFileBytes(AFile), AD, true);
    ASSERT_FALSE(AD.Aborted);
    ASSERT_EQ(AD.Bitmap.PixelFormat(), pxCMYK);
    const std::string ATheirs = MagickCMYK(AFile), AOurs = OursCMYK(AD.Bitmap);
    // The loop below indexes both strings with one counter, so equal sizes are a precondition. For
    // 31x17 that is 2108 bytes.
    ASSERT_EQ(ATheirs.size(), AOurs.size());
    int ADiffer = 0;
    // Counts the samples that are off by more than 1. The casts to uint8_t matter because char may
    // be signed: 127 and 128 would otherwise lie 255 apart instead of 1.
    for (size_t AI = 0; AI < AOurs.size(); ++AI) ADiffer += std::abs(uint8_t(AOurs[AI]) - uint8_t(ATheirs[AI])) > 1;
    EXPECT_EQ(ADiffer, 0);
  }
  // Lab (this ImageMagick writes none): raw planes of L, a + 128, b + 128.
  const auto ALab = AFolder / "lab.psd";
  // The header is version 1, 3 channels, height before width, depth 8 and mode 9, followed by
  // three empty sections and compression 0 for raw data. L and a change with x, b changes with y,
  // so a mix-up of planes or of rows and columns shows in the values checked below.
  testing::RunPython(
      "import struct, sys\n"
      "w, h = 16, 4\n"
      "L = bytes((x * 16) % 256 for y in range(h) for x in range(w))\n"
      "a = bytes(128 + (x - 8) * 6 for y in range(h) for x in range(w))\n"
      "b = bytes(128 + (y - 2) * 20 for y in range(h) for x in range(w))\n"
      "head = b'8BPS' + struct.pack('>H6xHIIHH', 1, 3, h, w, 8, 9) + struct.pack('>III', 0, 0, 0)\n"
      "open(sys.argv[1], 'wb').write(head + struct.pack('>H', 0) + L + a + b)\n",
      {ALab.string()});
  Decoded AD;
  ReadPSD(testing::ReadFileBytes(ALab), AD, true);
  ASSERT_FALSE(AD.Aborted);
  ASSERT_EQ(AD.Bitmap.PixelFormat(), pxCIELab);
  // Three bytes per pixel, so 3 * 3 is the start of pixel 3. Its L is 3 * 16 = 48. Its a is stored
  // as 128 - 30 = 98 and comes back as the signed value -30; b in row 3 is stored as 148 and comes
  // back as 20.
  EXPECT_EQ(AD.Bitmap.Scanline(1)[3 * 3], 48);                       // L
  EXPECT_EQ(int8_t(AD.Bitmap.Scanline(1)[3 * 3 + 1]), (3 - 8) * 6);  // a
  EXPECT_EQ(int8_t(AD.Bitmap.Scanline(3)[3 * 3 + 2]), 20);           // b
}

TEST(PSD, EveryWriterModeOpensInImageMagick) {
  const auto AFolder = testing::TestFolder();
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 27, 14);
  struct Case {
    const char* Name;
    TPxPixelFormat Format;
    int Tolerance;
  };
  // Tolerance does two jobs: it is the allowance against ImageMagick, and 0 also admits the case
  // to the extra comparison with Pillow. The -1 of CMYK is never used as an allowance, because
  // that case leaves the loop before the RGBA comparisons.
  const Case Cases[] = {
      {"1 bit", px1g, 0},  {"indexed", px8p, 0},   {"grey", px8g, 0},    {"grey 16", px16g, 1},
      {"RGB", px24RGB, 0}, {"RGB 48", pxRGB48, 1}, {"CMYK", pxCMYK, -1},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TPxBitmap ASource;
    ASource.Assign(APicture);
    // The conversion is done before the save, and ASource rather than APicture is the reference
    // later. What is lost in going to 1 bit or to a palette therefore does not count against the
    // codec.
    ASource.SetPixelFormat(AC.Format);
    const std::string ABytes = WritePSD(ASource);
    const auto AFile = AFolder / "out.psd";
    testing::WriteFileBytes(AFile, ABytes);
    Decoded AD;
    ReadPSD(ABytes, AD, true);
    ASSERT_FALSE(AD.Aborted);
    // The native read must return the very format that was written; the pixel comparisons alone
    // would not notice a grey image that came back as RGB.
    EXPECT_EQ(AD.Bitmap.PixelFormat(), AC.Format);
    if (AC.Format == pxCMYK) {
      // Compared exactly, as raw ink values; going through RGBA would bring in each side's own
      // colour conversion.
      EXPECT_EQ(MagickCMYK(AFile), OursCMYK(AD.Bitmap));
      continue;
    }
    // Our own round trip has to be exact even for 16-bit formats; the allowance applies to the
    // outside decoder.
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(AD.Bitmap), testing::FromBitmap(ASource)), "");
    const RGBAImage AOurs = testing::FromBitmap(AD.Bitmap);
    EXPECT_EQ(testing::CompareRGBA(AOurs, TheirDecode(AFile, 0, AC.Format == px8p), false, 0xFF, AC.Tolerance), "");
    // Pillow reads the 8-bit modes (and took the indexed file above); it
    // shows bitmap-mode files inverted where ImageMagick agrees with us.
    if (AC.Tolerance == 0 && AC.Format != px8p && AC.Format != px1g) {
      EXPECT_EQ(testing::CompareRGBA(AOurs, TheirDecode(AFile, 0, true)), "");
    }
  }
}

TEST(PSD, FlatAlphaAndPaletteTransparencyRoundTrip) {
  const auto AFolder = testing::TestFolder();
  TPxBitmap ARgba;
  testing::MakeTestPicture(ARgba, 12, 7);
  // Alpha climbs from 0 in column 0 to 220 in column 11, so fully transparent and partly
  // transparent pixels are both covered.
  for (int AY = 0; AY < 7; ++AY)
    for (int AX = 0; AX < 12; ++AX) ARgba.SetAlpha(AX, AY, uint8_t(AX * 20));
  const std::string ABytes = WritePSD(ARgba);
  Decoded AD;
  ReadPSD(ABytes, AD);
  ASSERT_FALSE(AD.Aborted);
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(AD.Bitmap), testing::FromBitmap(ARgba)), "");
  testing::WriteFileBytes(AFolder / "alpha.psd", ABytes);
  EXPECT_EQ(testing::CompareWithImageMagick(AFolder / "alpha.psd", testing::FromBitmap(ARgba)), 0);

  // A palette image without transparency carries no transparent index:
  // entry 255 stays opaque.
  TPxBitmap APal(4, 1, px8p);
  // Each entry has a different colour, so no two indexes can be merged or swapped without changing
  // the picture. The four pixels use indexes 252 to 255, the end of the palette.
  for (int AI = 0; AI < 256; ++AI) APal.SetPaletteEntry(AI, TRGB{uint8_t(AI), 0, 0});
  for (int AX = 0; AX < 4; ++AX) APal.Scanline(0)[AX] = uint8_t(252 + AX);
  Decoded AOpaque;
  ReadPSD(WritePSD(APal), AOpaque, true);
  ASSERT_FALSE(AOpaque.Aborted);
  // Pixel 3 uses index 255. A bitmap without an alpha channel is just as good a result here, so it
  // counts as 255.
  EXPECT_EQ(AOpaque.Bitmap.HasAlphaChannel() ? AOpaque.Bitmap.GetAlpha(3, 0) : 255, 255);
  // With index 253 transparent everywhere it stands, that index comes back.
  APal.SetAlpha(1, 0, 0);
  Decoded ATransparent;
  ReadPSD(WritePSD(APal), ATransparent, true);
  // Pixel 1 is the one with index 253. Pixel 3 is checked too, to show that the transparency
  // stayed with that index and did not move to the last entry.
  EXPECT_EQ(ATransparent.Bitmap.GetAlpha(1, 0), 0);
  EXPECT_EQ(ATransparent.Bitmap.GetAlpha(3, 0), 255);
}

TEST(PSD, LayersWithAUserMaskRoundTripAndListInImageMagick) {
  const auto AFolder = testing::TestFolder();
  TPxBitmap AMerged;
  testing::MakeTestPicture(AMerged, 20, 12);
  TPxLayerList ALayers(3);
  ALayers[0].Bitmap->Assign(AMerged);
  ALayers[0].Name = "Hintergrund";
  testing::MakeTestPicture(*ALayers[1].Bitmap, 6, 5);
  // One pixel with its own alpha, beside a layer opacity of 200, shows that the two are stored
  // apart: 77 must come back as 77 and not scaled by the opacity.
  ALayers[1].Bitmap->SetAlpha(2, 2, 77);
  ALayers[1].PosX = 3;
  ALayers[1].PosY = 4;
  ALayers[1].Transparency = 200;
  ALayers[1].Visible = false;
  ALayers[1].Name = "Ebene 1";
  // The mask is an entry of its own in our list and follows the layer it belongs to. Its 3x2
  // pixels at (4,5) lie inside that layer, which covers columns 3 to 8 and rows 4 to 8.
  ALayers[2].IsMask = true;
  ALayers[2].Visible = false;
  ALayers[2].PosX = 4;
  ALayers[2].PosY = 5;
  ALayers[2].Bitmap->Allocate(3, 2, px8g);
  ALayers[2].Bitmap->Fill(128);
  const std::string ABytes = WritePSD(AMerged, &ALayers);
  // The caller's layers are not changed by the conversions of the save.
  EXPECT_FALSE(ALayers[0].Bitmap->HasAlphaChannel());

  const auto AFile = AFolder / "layers.psd";
  testing::WriteFileBytes(AFile, ABytes);
  // The first line is the merged image, which has no label. Just two layers follow although the
  // list had three entries, since the mask is stored with Ebene 1 and not as a layer.
  EXPECT_EQ(testing::RunTool({"identify", "-format", "%l %X %Y\n", AFile.string()}).Output,
            " +0 +0\nHintergrund +0 +0\nEbene 1 +3 +4\n");

  Decoded AD;
  ReadPSD(ABytes, AD, false, true);
  ASSERT_FALSE(AD.Aborted);
  EXPECT_TRUE(AD.Bitmap.IsEmpty());  // the layers came back instead of the merged image
  // An ASSERT, because the lines below index the list up to entry 2.
  ASSERT_EQ(AD.Layers.size(), 3u);
  EXPECT_EQ(AD.Layers[1].Name, "Ebene 1");
  EXPECT_EQ(AD.Layers[1].PosX, 3);
  EXPECT_EQ(AD.Layers[1].Transparency, 200);
  EXPECT_FALSE(AD.Layers[1].Visible);
  EXPECT_EQ(AD.Layers[1].Bitmap->GetAlpha(2, 2), 77);
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*AD.Layers[1].Bitmap), testing::FromBitmap(*ALayers[1].Bitmap)),
            "");
  EXPECT_TRUE(AD.Layers[2].IsMask);
  EXPECT_FALSE(AD.Layers[2].Visible);
  EXPECT_EQ(AD.Layers[2].PosX, 4);
  EXPECT_EQ(AD.Layers[2].Bitmap->Width(), 3);
  EXPECT_EQ(AD.Layers[2].Bitmap->GetByte(1, 1), 128);
  // The layers ImageMagick reads are ours.
  EXPECT_EQ(
      testing::CompareRGBA(testing::DecodeWithImageMagick(AFile, 2), testing::FromBitmap(*AD.Layers[1].Bitmap), true),
      "");

  // Without LoadLayers a file of several layers gives the merged image only.
  Decoded AFlat;
  ReadPSD(ABytes, AFlat);
  EXPECT_TRUE(AFlat.Layers.empty());
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(AFlat.Bitmap), testing::FromBitmap(AMerged)), "");
}

TEST(PSD, ThumbnailResourceRoundTripsAndOpensInExiftool) {
  const auto AFolder = testing::TestFolder();
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 40, 30);
  TIOParamsVals AParams;
  // The thumbnail has a different size from the picture, 16x12 against 40x30, so the two cannot be
  // confused in the checks below.
  testing::MakeTestPicture(AParams.GetEXIF_Thumbnail(), 16, 12);
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  WritePSDStream(AOut, AParams, AProgress, nullptr, &APicture);
  ASSERT_FALSE(AAbort);

  Decoded AD;
  ReadPSD(AOut.Bytes(), AD);
  ASSERT_FALSE(AD.Aborted);
  // EXIF_Thumbnail gives a pointer, so it is tested before it is used; a failed EXPECT would run
  // on into a null dereference.
  ASSERT_NE(AD.Params.EXIF_Thumbnail(), nullptr);
  EXPECT_EQ(AD.Params.EXIF_Thumbnail()->Width(), 16);
  EXPECT_EQ(AD.Params.EXIF_Thumbnail()->Height(), 12);
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(AD.Bitmap), testing::FromBitmap(APicture)), "");
  // A thumbnail-only read gives the thumbnail as the image.
  Decoded AThumb;
  // Has to be set before the read, as the reader takes it from Params.
  AThumb.Params.SetGetThumbnail(true);
  ReadPSD(AOut.Bytes(), AThumb);
  ASSERT_FALSE(AThumb.Aborted);
  EXPECT_EQ(AThumb.Bitmap.Width(), 16);
  EXPECT_EQ(AThumb.Bitmap.Height(), 12);

  // The checks above use our own codec alone, so the need for exiftool is stated here and not at
  // the top of the test.
  VINDRAL_REQUIRE_TOOL("exiftool");
  const auto AFile = AFolder / "thumb.psd";
  testing::WriteFileBytes(AFile, AOut.Bytes());
  const std::string AJpeg = testing::RunTool({"exiftool", "-b", "-PhotoshopThumbnail", AFile.string()}).Output;
  // FF D8 is the marker that starts a JPEG file, so the resource holds a real JPEG that another
  // program can find.
  EXPECT_EQ(AJpeg.substr(0, 2), "\xFF\xD8");
}

// The probe looks at signature, version, channels, depth and mode only; the
// reserved bytes and the size are the reader's business.
TEST(PSD, DetectionTakesChannelsDepthAndModeInRange) {
  struct Case {
    const char* Name;
    int Version, Channels, Depth, Mode;
    bool Reserved, Expected;
  };
  // The cases sit on both sides of the limits: 1 and 24 channels pass while 0 and 25 fail, depth 1
  // and 16 pass while 0 and 32 fail, mode 9 passes while 10 fails.
  const Case Cases[] = {
      {"RGB", 1, 3, 8, 3, false, true},
      {"one channel, 1 bit", 1, 1, 1, 0, false, true},
      {"24 channels", 1, 24, 8, 7, false, true},
      {"25 channels", 1, 25, 8, 7, false, false},
      {"no channels", 1, 0, 8, 1, false, false},
      {"depth 2", 1, 1, 2, 1, false, true},
      {"depth 16", 1, 3, 16, 3, false, true},
      {"depth 32", 1, 3, 32, 3, false, false},
      {"depth 0", 1, 3, 0, 3, false, false},
      {"mode 5", 1, 1, 8, 5, false, true},
      {"mode 9", 1, 3, 8, 9, false, true},
      {"mode 10", 1, 3, 8, 10, false, false},
      {"reserved bytes set", 1, 3, 8, 3, true, true},
      {"version 2", 2, 3, 8, 3, false, false},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    // Builds the 26-byte header field by field, with the high byte first in each number. The
    // strings that contain zero bytes are given a length, since a plain literal would end at the
    // first zero.
    std::string AH = std::string("8BPS") + char(0) + char(AC.Version) + std::string(6, AC.Reserved ? 'x' : '\0');
    AH += char(AC.Channels >> 8);
    AH += char(AC.Channels);
    AH += std::string("\0\0\0\x10\0\0\0\x10", 8);
    AH += char(0);
    AH += char(AC.Depth);
    AH += char(0);
    AH += char(AC.Mode);
    TBytesStream AS(AH + std::string(20, '\0'));
    AS.SetPosition(0);
    EXPECT_EQ(DetectPSD(AS), AC.Expected);
    // The probe must put the stream back where it was, whether it accepts the data or not, so that
    // whoever reads next starts at the signature.
    EXPECT_EQ(AS.Position(), 0);
  }
}

// A file of one layer: the component's image takes that layer's alpha at
// the layer's place, transparent around it; a thumbnail read does not.
TEST(PSD, ASingleLayerGivesTheImageItsAlphaAtTheLayersPlace) {
  TPxBitmap AMerged;
  testing::MakeTestPicture(AMerged, 40, 30);
  struct TCase {
    int X, Y, W, H;
  };
  // A layer inside the picture, one that starts 3 columns left of it, and one that covers it. With
  // X = -3 and W = 8 only columns 0 to 4 of the image are covered.
  for (const TCase& C : {TCase{10, 20, 12, 6}, TCase{-3, 4, 8, 8}, TCase{0, 0, 40, 30}}) {
    SCOPED_TRACE(std::to_string(C.X) + "," + std::to_string(C.Y));
    TPxLayerList ALayers(1);
    testing::MakeTestPicture(*ALayers[0].Bitmap, C.W, C.H);
    ALayers[0].Bitmap->SetAlpha(1, 1, 90);
    ALayers[0].PosX = C.X;
    ALayers[0].PosY = C.Y;
    const std::string ABytes = WritePSD(AMerged, &ALayers);
    TPxBitmap ABack;
    auto AIO = TRasterIO::CreateFromBitmap(&ABack);
    TBytesStream AIn(ABytes);
    AIO->LoadFromStreamPSD(AIn);
    ASSERT_FALSE(AIO->Aborting());
    ASSERT_EQ(ABack.Width(), 40);
    ASSERT_TRUE(ABack.HasAlphaChannel());
    for (int AY = 0; AY < 30; ++AY)
      for (int AX = 0; AX < 40; ++AX) {
        const bool AInside = AX >= C.X && AX < C.X + C.W && AY >= C.Y && AY < C.Y + C.H;
        // For the layer at (10,20) the pixel with alpha 90 lands at (11,21). For the one at (-3,4)
        // it would fall in column -2, outside the image, so each covered pixel there is expected
        // to be 255.
        const int AWant = !AInside ? 0 : (AX - C.X == 1 && AY - C.Y == 1) ? 90 : 255;
        ASSERT_EQ(ABack.GetAlpha(AX, AY), AWant) << AX << "," << AY;
      }
  }
}

// What other programs write for any RGBA picture: one layer and the merged
// image with its alpha as channel 3. Loaded through the component, the
// transparency is ImageMagick's.
TEST(PSD, AnRGBAPictureWithOneLayerKeepsItsTransparency) {
  const auto AFile = testing::TestFolder() / "rgba.psd";
  testing::RunTool(
      {"convert", "-size", "31x17", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.3)", "-depth", "8", AFile.string()});
  // The transparency has to be the same whether or not layers are asked for.
  for (const bool ALayers : {false, true}) {
    SCOPED_TRACE(ALayers);
    TPxBitmap ABack;
    auto AIO = TRasterIO::CreateFromBitmap(&ABack);
    // Set before the load, which reads it.
    AIO->Params().PSD_LoadLayers = ALayers;
    AIO->LoadFromFile(AFile.string());
    ASSERT_FALSE(AIO->Aborting());
    ASSERT_TRUE(ABack.HasAlphaChannel());
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(ABack), TheirDecode(AFile, 0, false)), "");
  }
}

TEST(PSD, DamagedFilesAbort) {
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 30, 20);
  const std::string AGood = WritePSD(APicture);
  std::string AHuge = AGood;
  // Height starts at byte 14 and width at byte 18, both four bytes long with the high byte first.
  // The data behind the header stays that of a 30x20 picture.
  AHuge[14] = AHuge[18] = 0;
  AHuge[15] = AHuge[19] = 0x75;  // 29952 x 29952 pixels claimed
  // The merged image is the last part of a PSD file, so dropping 40 bytes cuts into it, while
  // keeping just 40 ends soon after the 26-byte header. The last case claims 2147483647 rows, the
  // largest signed 32-bit number.
  const std::pair<const char*, std::string> Cases[] = {
      {"signature", "8BPX" + AGood.substr(4)},
      {"cut in the merged image", AGood.substr(0, AGood.size() - 40)},
      {"cut in the resources", AGood.substr(0, 40)},
      {"size beyond the data", AHuge},
      {"no width", AGood.substr(0, 18) + std::string(4, '\0') + AGood.substr(22)},
      {"height beyond any document", AGood.substr(0, 14) + std::string("\x7F\xFF\xFF\xFF", 4) + AGood.substr(18)},
  };
  for (const auto& [AName, ABytes] : Cases) {
    SCOPED_TRACE(AName);
    Decoded AD;
    ReadPSD(ABytes, AD);
    // Damage must show in the flag. An exception that left ReadPSD would fail the test as well.
    EXPECT_TRUE(AD.Aborted);
  }
}

}  // namespace
}  // namespace vindral
