/*
 * Checks reading and writing of HD Photo (JPEG XR) files against JxrEncApp and JxrDecApp, the
 * command-line programs of the reference library. Files come from JxrEncApp, from our own writer
 * or from hex text in the tests. They are loaded through TRasterIO, or through ReadHDPStream where
 * the abort flag and the message matter. JxrDecApp's output, read by ImageMagick, is the
 * reference: 8-bit pictures are compared as RGBAImage, while the pixel format test uses 16-bit
 * words so that deep samples are not rounded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/formats/HDPCodec.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxColorSpaces.h"

namespace vindral {
namespace {

// Our decode is compared with JxrDecApp's and not with the source picture, so equality is exact
// even at quality 0.6, where the file itself has lost detail.
TEST(HDPhoto, ReadsJxrEncAppFilesAsJxrDecAppDoes) {
  VINDRAL_REQUIRE_TOOL("JxrEncApp");
  const auto AFolder = testing::TestFolder();
  const auto ABmp = AFolder / "src.bmp", AJxr = AFolder / "enc.wdp", ADec = AFolder / "dec.bmp";
  // Red and green are ramps across and down, while blue jumps between seven levels, which gives
  // the coder both smooth areas and hard edges. The size 61 x 37 is no multiple of the 16-pixel
  // macroblock, so the right and bottom blocks are partly filled: 61 = 3 * 16 + 13 and 37 = 2 * 16
  // + 5.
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

// A decode as 16-bit red, green, blue and alpha words per pixel, rows from
// the top: ImageMagick's of a file (8-bit samples come as V * 257), or ours.
struct TWords {
  int Width = 0, Height = 0;
  // Four words per pixel with no padding between rows, so pixel (x, y) starts at 4 * (y * Width +
  // x).
  std::vector<uint16_t> RGBA;
};

// Runs the tool twice, for the size and for the samples. "[0]" picks the first image of the file,
// and "-alpha on" makes the output four samples wide even for pictures without alpha. The samples
// are asked for low byte first, which suits the plain memory copy on a little-endian machine.
TWords ToolWords(const std::filesystem::path& File) {
  TWords AW;
  const auto ASize = testing::RunTool({"identify", "-format", "%w %h", File.string() + "[0]"}).Output;
  std::sscanf(ASize.c_str(), "%d %d", &AW.Width, &AW.Height);
  const std::string ARaw =
      testing::RunTool({"convert", File.string() + "[0]", "-alpha", "on", "-endian", "LSB", "-depth", "16", "RGBA:-"})
          .Output;
  // The length comes from the bytes received and not from Width * Height, so short output from the
  // tool shows up as a size mismatch in CompareWords.
  AW.RGBA.resize(ARaw.size() / 2);
  std::memcpy(AW.RGBA.data(), ARaw.data(), AW.RGBA.size() * 2);
  return AW;
}

// Brings three kinds of bitmap to one form. pxRGB48 and px16g are copied from the scanline at full
// depth, because reading them through GetPixelAsRGB would cut them to 8 bits; the remaining
// formats take that way.
TWords OurWords(TPxBitmap& Bitmap) {
  TWords AW{Bitmap.Width(), Bitmap.Height(), {}};
  // A bitmap without an alpha channel leaves this null, and its pixels then get 255 * 257 = 65535,
  // fully opaque, as the tool gives for such files.
  TPxBitmap* AAlpha = Bitmap.HasAlphaChannel() ? Bitmap.GetAlphaChannel() : nullptr;
  for (int AY = 0; AY < AW.Height; ++AY)
    for (int AX = 0; AX < AW.Width; ++AX) {
      uint16_t AC[3];
      if (Bitmap.PixelFormat() == pxRGB48) {
        std::memcpy(AC, Bitmap.Scanline(AY) + AX * 6, 6);
      } else if (Bitmap.PixelFormat() == px16g) {
        std::memcpy(AC, Bitmap.Scanline(AY) + AX * 2, 2);
        AC[1] = AC[2] = AC[0];
      } else {
        const TRGB ARGB = Bitmap.GetPixelAsRGB(AX, AY);
        // Multiplying by 257 repeats the byte in both halves: 128 becomes 0x8080 and 255 becomes
        // 65535, so black and white land on the ends of the range.
        AC[0] = ARGB.r * 257, AC[1] = ARGB.g * 257, AC[2] = ARGB.b * 257;
      }
      AW.RGBA.insert(AW.RGBA.end(), {AC[0], AC[1], AC[2], uint16_t((AAlpha ? AAlpha->Scanline(AY)[AX] : 255) * 257)});
    }
  return AW;
}

// Empty when equal within Tolerance (in 16-bit steps); the alpha channel
// holds 8 bits, so theirs is compared by its high byte.
std::string CompareWords(const TWords& Ours, const TWords& Theirs, int Tolerance) {
  // The word counts are compared as well as the sizes, since the loop below uses one index for
  // both vectors.
  if (Ours.Width != Theirs.Width || Ours.Height != Theirs.Height || Ours.RGBA.size() != Theirs.RGBA.size())
    return "size " + std::to_string(Ours.Width) + "x" + std::to_string(Ours.Height) + " against " +
           std::to_string(Theirs.Width) + "x" + std::to_string(Theirs.Height);
  std::string AFirst;
  int ADiffering = 0;
  for (size_t AI = 0; AI < Ours.RGBA.size(); AI += 4) {
    const uint16_t* AO = &Ours.RGBA[AI];
    const uint16_t* AT = &Theirs.RGBA[AI];
    // Our word is a byte times 257, so the division gives back that byte; theirs may hold finer
    // values, and its high byte is taken: 0x80FF counts as 0x80.
    bool ASame = AO[3] / 257 == AT[3] >> 8;
    // Fully transparent pixels may carry any colour.
    for (int AK = 0; AK < 3 && AT[3] >> 8; ++AK) ASame &= std::abs(AO[AK] - AT[AK]) <= Tolerance;
    if (ASame) continue;
    // Describes the first differing pixel and merely counts the others, which keeps the failure
    // text short for a picture that is wrong throughout.
    if (!ADiffering++)
      AFirst = "first difference at pixel " + std::to_string(AI / 4) + ": ours " + std::to_string(AO[0]) + "," +
               std::to_string(AO[1]) + "," + std::to_string(AO[2]) + "," + std::to_string(AO[3]) + " theirs " +
               std::to_string(AT[0]) + "," + std::to_string(AT[1]) + "," + std::to_string(AT[2]) + "," +
               std::to_string(AT[3]);
  }
  return ADiffering ? AFirst + "; " + std::to_string(ADiffering) + " pixels differ" : "";
}

// The pixel formats other programs write, each made by the format's
// reference encoder (formats it cannot make from a file by a changed format
// tag, the code stream being the same), decoded by ours and by JxrDecApp.
TEST(HDPhoto, ReadsThePixelFormatsOtherProgramsWrite) {
  VINDRAL_REQUIRE_TOOL("JxrEncApp");
  const auto AFolder = testing::TestFolder();
  const std::string ARGBA8 = (AFolder / "rgba8.tif").string(), APremultiplied = (AFolder / "pm8.tif").string();
  // Colour and alpha ramps with a few hard edges.
  testing::RunTool({"convert", "-size",     "37x23",    "xc:", "-channel", "R",         "-fx",
                    "i/w",     "-channel",  "G",        "-fx", "j/h",      "-channel",  "B",
                    "-fx",     "(i*j%7)/6", "-channel", "A",   "-fx",      "(i+j)%5/4", "+channel",
                    "-alpha",  "on",        "-depth",   "8",   ARGBA8});
  // Flattening a copy over black multiplies colour by alpha: 200 at alpha 0.25 becomes 50. The
  // flattened copy then gets the original alpha back through CopyOpacity; the swap is needed so
  // that the copy is the image that receives it.
  testing::RunTool({"convert", ARGBA8, "(", "+clone", "-background", "black", "-alpha", "remove", ")", "+swap",
                    "-compose", "CopyOpacity", "-composite", "-depth", "8", APremultiplied});
  struct TCase {
    const char* Name;
    std::vector<std::string> Source;   // ImageMagick's options after the picture
    std::vector<std::string> Encoder;  // JxrEncApp's options: pixel format, quality, alpha
    const char* Tag;                   // the pixel format written over 32bppBGRA's, as hex
    TPxPixelFormat Ours;
    bool Alpha;
    // The first two are the parameters expected after loading, and the last is the allowed
    // difference per colour in 16-bit steps. One step of an 8-bit sample is 257 there, so 2 * 257
    // allows two such steps.
    int BitsPerSample, SamplesPerPixel, Tolerance;
  };
  // Each is 32 hex digits for the 16 bytes of a pixel format tag, in the order in which they stand
  // in the file.
  const char* kRGBA = "2dadc7f58d6add43a7a8a29935261ae9";
  const char* kPBGRA = "24c3dd6f034efe4bb1853d77768dc910";
  const TCase Cases[] = {
      {"32bppBGRA", {}, {"-c", "22", "-q", "1"}, nullptr, px24RGB, true, 8, 4, 0},
      {"32bppBGRA lossy", {}, {"-c", "22", "-q", "0.7"}, nullptr, px24RGB, true, 8, 4, 0},
      {"32bppBGRA, alpha interleaved", {}, {"-c", "22", "-q", "1", "-a", "3"}, nullptr, px24RGB, true, 8, 4, 0},
      {"32bppRGBA", {}, {"-c", "22", "-q", "1"}, kRGBA, px24RGB, true, 8, 4, 0},
      // Colours come back from premultiplied 8-bit samples: a step of up
      // to 255 / alpha.
      {"32bppPBGRA", {"premultiplied"}, {"-c", "22", "-q", "1"}, kPBGRA, px24RGB, true, 8, 4, 2 * 257},
      {"48bppRGB", {"-alpha", "off", "-depth", "16"}, {"-c", "10", "-q", "1"}, nullptr, pxRGB48, false, 16, 3, 0},
      {"48bppRGB lossy",
       {"-alpha", "off", "-depth", "16"},
       {"-c", "10", "-q", "0.8"},
       nullptr,
       pxRGB48,
       false,
       16,
       3,
       0},
      {"64bppRGBA", {"-depth", "16"}, {"-c", "23", "-q", "1"}, nullptr, pxRGB48, true, 16, 4, 0},
      {"16bppGray",
       {"-alpha", "off", "-colorspace", "Gray", "-depth", "16"},
       {"-c", "3", "-q", "1"},
       nullptr,
       px16g,
       false,
       16,
       1,
       0},
      {"8bppGray",
       {"-alpha", "off", "-colorspace", "Gray", "-depth", "8"},
       {"-c", "2", "-q", "1"},
       nullptr,
       px8g,
       false,
       8,
       1,
       0},
      {"24bppRGB", {"-alpha", "off", "-depth", "8"}, {"-c", "9", "-q", "1"}, nullptr, px24RGB, false, 8, 3, 0},
      {"24bppBGR", {"-alpha", "off", "-depth", "8"}, {"-c", "0", "-q", "1"}, nullptr, px24RGB, false, 8, 3, 0},
  };
  for (const TCase& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    const auto ASource = AFolder / "src.tif", AFile = AFolder / "enc.wdp", ARef = AFolder / "ref.tif";
    // "premultiplied" is a marker for this test and no ImageMagick option, so it must not reach
    // the command line. Such a case copies the prepared file; the overwrite option is needed
    // because src.tif is left over from the case before.
    if (!AC.Source.empty() && AC.Source[0] == "premultiplied") {
      std::filesystem::copy_file(APremultiplied, ASource, std::filesystem::copy_options::overwrite_existing);
    } else {
      std::vector<std::string> AArgs = {"convert", ARGBA8};
      AArgs.insert(AArgs.end(), AC.Source.begin(), AC.Source.end());
      AArgs.push_back(ASource.string());
      testing::RunTool(AArgs);
    }
    std::vector<std::string> AEncode = {"JxrEncApp", "-i", ASource.string(), "-o", AFile.string()};
    AEncode.insert(AEncode.end(), AC.Encoder.begin(), AC.Encoder.end());
    testing::RunTool(AEncode);
    // Swaps the 16-byte tag in the finished file and leaves the code stream alone. Old and new tag
    // have the same length, so the offsets stored in the container stay valid. The cases with a
    // tag have to be encoded as 32bppBGRA, or the search finds nothing and the test stops.
    if (AC.Tag) {
      std::string ABytes = testing::ReadFileBytes(AFile), ATag;
      // Takes two hex digits at a time: "2d" becomes the byte 0x2D, and 32 digits give 16 bytes.
      for (int AI = 0; AI < 32; AI += 2) ATag += static_cast<char>(std::stoi(std::string(AC.Tag + AI, 2), nullptr, 16));
      const std::string ABGRA("\x24\xc3\xdd\x6f\x03\x4e\xfe\x4b\xb1\x85\x3d\x77\x76\x8d\xc9\x0f", 16);
      const size_t AAt = ABytes.find(ABGRA);
      ASSERT_NE(AAt, std::string::npos);
      ABytes.replace(AAt, 16, ATag);
      testing::WriteFileBytes(AFile, ABytes);
    }
    // Runs after the tag has been changed, so the reference decoder interprets the samples by the
    // same tag as we do.
    testing::RunTool({"JxrDecApp", "-i", AFile.string(), "-o", ARef.string()});
    TRasterIO AIO;
    AIO.LoadFromFile(AFile.string());
    ASSERT_FALSE(AIO.Aborting());
    TPxBitmap& ABitmap = *AIO.WorkingBitmap();
    // The format, alpha and sample counts are checked besides the pixels, because a 16-bit file
    // loaded at 8 bits could otherwise hide behind a tolerance.
    EXPECT_EQ(ABitmap.PixelFormat(), AC.Ours);
    EXPECT_EQ(ABitmap.HasAlphaChannel(), AC.Alpha);
    EXPECT_EQ(AIO.Params().BitsPerSample, AC.BitsPerSample);
    EXPECT_EQ(AIO.Params().SamplesPerPixel, AC.SamplesPerPixel);
    EXPECT_EQ(CompareWords(OurWords(ABitmap), ToolWords(ARef), AC.Tolerance), "");
  }
}

TEST(HDPhoto, JxrDecAppReadsWhatWeWrite) {
  VINDRAL_REQUIRE_TOOL("JxrDecApp");
  const auto AFolder = testing::TestFolder();
  const auto AWdp = AFolder / "ours.wdp", ADec = AFolder / "ours.bmp";
  TRasterIO AIO;
  testing::MakeTestPicture(*AIO.WorkingBitmap(), 53, 29);
  // Without loss the reference decoder has to return the picture unchanged, which allows an exact
  // comparison.
  AIO.Params().HDP_Lossless = true;
  AIO.SaveToFile(AWdp.string());
  ASSERT_FALSE(AIO.Aborting());
  testing::RunTool({"JxrDecApp", "-i", AWdp.string(), "-o", ADec.string()});
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*AIO.WorkingBitmap()), testing::DecodeWithImageMagick(ADec), true),
            "");
  // Lossy: smaller and near.
  AIO.Params().HDP_Lossless = false;
  AIO.Params().HDP_ImageQuality = 0.8;
  // The lossy file gets its own name because the lossless one is still needed for the comparison
  // of sizes.
  const auto ALossy = AFolder / "lossy.wdp";
  AIO.SaveToFile(ALossy.string());
  testing::RunTool({"JxrDecApp", "-i", ALossy.string(), "-o", ADec.string()});
  EXPECT_LT(testing::ReadFileBytes(ALossy).size(), testing::ReadFileBytes(AWdp).size());
  // Compares with the picture that was saved, not with another decode, so this call passes extra
  // arguments and does not demand equality as the lossless one does.
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*AIO.WorkingBitmap()), testing::DecodeWithImageMagick(ADec), true,
                                 0xFF, 48),
            "");
}

// Pixel formats neither we nor the library's converter take to 24 bits
// (JxrDecApp cannot either) are refused as an unknown format, not as cut.
TEST(HDPhoto, RefusesPixelFormatsItCannotShowAsUnknown) {
  VINDRAL_REQUIRE_TOOL("JxrEncApp");
  const auto AFolder = testing::TestFolder();
  const auto ASource = AFolder / "src.tif", AFile = AFolder / "odd.wdp";
  testing::RunTool(
      {"convert", "-size", "19x11", "gradient:red-blue", "-depth", "8", "-type", "TrueColor", ASource.string()});
  for (const char* AFormat : {"29", "30"}) {  // 16bppBGR555, 16bppBGR565
    SCOPED_TRACE(AFormat);
    testing::RunTool({"JxrEncApp", "-i", ASource.string(), "-o", AFile.string(), "-c", AFormat});
    TBytesStream AIn(testing::ReadFileBytes(AFile));
    TPxBitmap ABitmap;
    TIOParamsVals AParams;
    bool AAbort = false;
    std::string AError;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    // The message is collected because the abort flag alone cannot tell the two kinds of refusal
    // apart: a file cut short is reported with kMsgTruncatedFile, which would mislead the user
    // here.
    AProgress.Message = &AError;
    ReadHDPStream(AIn, &ABitmap, AParams, AProgress);
    EXPECT_TRUE(AAbort);
    EXPECT_EQ(AError, InvalidImageMessage("HD Photo"));
  }
}

// With an alpha channel the file holds an alpha plane: lossless, JxrDecApp
// gives colour and alpha back unchanged, and so do we.
TEST(HDPhoto, WritesTheAlphaChannel) {
  VINDRAL_REQUIRE_TOOL("JxrDecApp");
  const auto AFolder = testing::TestFolder();
  const auto AWdp = AFolder / "alpha.wdp", ADec = AFolder / "alpha.tif";
  TRasterIO AIO;
  TPxBitmap& ABitmap = *AIO.WorkingBitmap();
  testing::MakeTestPicture(ABitmap, 45, 31);
  TPxBitmap* AAlpha = ABitmap.GetAlphaChannel();
  for (int AY = 0; AY < ABitmap.Height(); ++AY)
    for (int AX = 0; AX < ABitmap.Width(); ++AX)
      AAlpha->Scanline(AY)[AX] = static_cast<uint8_t>((AX * 37 + AY * 11) % 256);
  AIO.Params().HDP_Lossless = true;
  AIO.SaveToFile(AWdp.string());
  ASSERT_FALSE(AIO.Aborting());
  testing::RunTool({"JxrDecApp", "-i", AWdp.string(), "-o", ADec.string()});
  const testing::RGBAImage AWritten = testing::FromBitmap(ABitmap);
  EXPECT_EQ(testing::CompareRGBA(AWritten, testing::DecodeWithImageMagick(ADec)), "");
  // A second component is used, so the alpha channel found after loading must come from the file
  // and not from the bitmap that was saved.
  TRasterIO ABack;
  ABack.LoadFromFile(AWdp.string());
  ASSERT_FALSE(ABack.Aborting());
  EXPECT_TRUE(ABack.WorkingBitmap()->HasAlphaChannel());
  EXPECT_EQ(testing::CompareRGBA(AWritten, testing::FromBitmap(*ABack.WorkingBitmap())), "");
  // The alpha plane comes last: a file cut there is cut.
  const std::string ABytes = testing::ReadFileBytes(AWdp);
  // Forty bytes off the end leave the colour data whole and cut the alpha plane. The reader has to
  // report this instead of returning the picture with incomplete alpha.
  TBytesStream AIn(ABytes.substr(0, ABytes.size() - 40));
  TPxBitmap ACut;
  TIOParamsVals AParams;
  bool AAbort = false;
  std::string AError;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  AProgress.Message = &AError;
  ReadHDPStream(AIn, &ACut, AParams, AProgress);
  EXPECT_EQ(AError, kMsgTruncatedFile);
}

TEST(HDPhoto, RefusesDamagedData) {
  // The first input has a valid start followed by 40 zero bytes, so it fails behind the signature;
  // the second, three bytes long, is shorter than the signature itself.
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
  // The bytes are kept as hex text in the source, so the test needs no files beside it. Each entry
  // is a complete input and has to stay exactly as it is, since a changed byte may lead the
  // library down another path.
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
      // A code stream whose header leaves its bit reader mid-byte: the library
      // asserts while it sets up the decoder.
      "4949bc012000000024c3dd6f034efe4bb1853d77768dc90f0000000000000000080001bc0100100000000800000002bc"
      "0400010000000000000080bc0400010000000c00000081bc0400010000000800000082bc0b00010000000000c04283bc"
      "0b00010000000000c042c0bc04000100000086000000c1bc0400010000000204000000000000574d50484f544f001145"
      "c171000b00277000c284854cf18b2e51eff29b8f024d50484f544f0011450801bff1842e51eff29b8f02b16014430c83"
      "08a06130e23082400c249882391847820858c23b1848be08960907f1513ee84636f1600000010377ff70217020e0",
  };
  for (const char* AHex : Cases) {
    std::string ABytes;
    // Stops at the end of the text or before a single digit left over. The first condition has to
    // come first: it keeps the second from reading past the terminating zero.
    for (size_t I = 0; AHex[I] && AHex[I + 1]; I += 2)
      ABytes += static_cast<char>(std::stoi(std::string(AHex + I, 2), nullptr, 16));
    // A null bitmap asks for the parameters alone. Both ways are tried because they take different
    // routes through the library, and a fault in either would end the whole test program.
    for (bool AParamsOnly : {true, false}) {
      SCOPED_TRACE(AParamsOnly);
      TBytesStream AIn(ABytes);
      TPxBitmap ABitmap;
      TIOParamsVals AParams;
      bool AAbort = false;
      TProgressRec AProgress;
      AProgress.AbortFlag = &AAbort;
      ReadHDPStream(AIn, AParamsOnly ? nullptr : &ABitmap, AParams, AProgress);
      // The damage may lie in the pixel data, where reading the parameters does not reach, so that
      // way has to return but need not abort. A full decode must abort.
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
  // The header itself is readable, and what is missing is the data for the declared size. The
  // message therefore speaks of a cut file and not of an unknown format.
  EXPECT_EQ(AError, kMsgTruncatedFile);
  // The bitmap is still empty, which shows that the refusal came before it was given the declared
  // size.
  EXPECT_EQ(ABitmap.Width(), 0);
}

}  // namespace
}  // namespace vindral
