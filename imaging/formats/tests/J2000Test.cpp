/*
 * Checks the JPEG 2000 reader and writer against OpenJPEG's command-line tools and against each
 * other. Pictures made by tools or in memory go through a stream of bytes to the codec, and the
 * decoded bitmap is compared pixel by pixel with a reference. Failure is reported through the
 * abort flag of the progress record, so tests look at that flag before they use a picture. Damaged
 * headers, cut data and a target that fills up must set it. The last test takes the same codec
 * through files and the I/O component.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "imaging/formats/J2000Codec.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

using testing::RGBAImage;

// What one read yields. Aborted is the target of the reader's AbortFlag, so the record has to
// outlive the call.
struct Decoded {
  TPxBitmap Bitmap;
  TIOParamsVals Params;
  bool Aborted = false;
};

// Returns nothing: a failed read shows as Out.Aborted, which the caller has to test before it
// trusts Bitmap or Params.
void ReadJ2000(const std::string& Bytes, Decoded& Out) {
  TBytesStream AIn(Bytes);
  TProgressRec AProgress;
  AProgress.AbortFlag = &Out.Aborted;
  ReadJ2000Stream(AIn, Out.Bitmap, Out.Params, false, AProgress);
}

// Format 0 writes a JP2 file, 1 the bare code stream. The abort check does not end the test, so
// after a failure the bytes written so far are still returned.
std::string WriteJ2000(TPxBitmap& Bitmap, TIOParamsVals& Params, int Format) {
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  WriteJ2000Stream(AOut, Bitmap, Params, AProgress, Format);
  EXPECT_FALSE(AAbort);
  return AOut.Bytes();
}

// opj_decompress's own decode, brought to 8 bits by ImageMagick.
RGBAImage DecodeWithOpenJPEG(const std::filesystem::path& File) {
  // The whole file name is kept in front of .png, so rgb.jp2 and rgb.j2k become rgb.jp2.png and
  // rgb.j2k.png and do not overwrite each other.
  const auto APng = File.parent_path() / (File.filename().string() + ".png");
  testing::RunTool({"opj_decompress", "-i", File.string(), "-o", APng.string()});
  return testing::DecodeWithImageMagick(APng);
}

TEST(J2000, OpenJPEGFilesDecodeLikeOpenJPEG) {
  VINDRAL_REQUIRE_TOOL("opj_compress");
  const auto AFolder = testing::TestFolder();
  const auto APpm = AFolder / "src.ppm", APgm = AFolder / "src.pgm", APgm12 = AFolder / "src12.pgm",
             APng = AFolder / "src.png", ARaw = AFolder / "sub.raw";
  testing::RunTool({"convert", "-seed", "4", "-size", "64x40", "plasma:fractal", "-depth", "8", APpm.string()});
  testing::RunTool({"convert", APpm.string(), "-colorspace", "gray", APgm.string()});
  // pamdepth writes its picture to standard output; the captured output is the 12-bit file.
  testing::WriteFileBytes(APgm12, testing::RunTool({"pamdepth", "4095", APgm.string()}).Output);
  testing::RunTool(
      {"convert", "-size", "64x40", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.2)", "-depth", "8", APng.string()});
  // Three planes one after the other, the last two at half size both ways: 64 x 40 = 2560 bytes of
  // Y, then 32 x 20 = 640 each of Cb and Cr, 3840 in all. The sub-sampled case describes this same
  // layout to opj_compress, so sizes here and there must change together.
  testing::RunPython(
      "import sys\n"
      "w, h = 64, 40\n"
      "y = bytes((r * 7 + c * 3) % 256 for r in range(h) for c in range(w))\n"
      "cb = bytes((r * 20 + 100) % 256 for r in range(h // 2) for c in range(w // 2))\n"
      "cr = bytes((c * 15 + 60) % 256 for r in range(h // 2) for c in range(w // 2))\n"
      "open(sys.argv[1], 'wb').write(y + cb + cr)\n",
      {ARaw.string()});
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::string Out;
    // Samples leaves the alpha channel out: the RGBA case expects 3 samples and Alpha set.
    // Tolerance is handed to the comparison; the sub-sampled case has the widest, 2.
    int Bits, Samples, Tolerance;
    bool Alpha = false;
  };
  const Case Cases[] = {
      {"8-bit grey", {"-i", APgm.string()}, "g.j2k", 8, 1, 0},
      {"12-bit grey", {"-i", APgm12.string()}, "g12.j2k", 12, 1, 1},
      {"RGB", {"-i", APpm.string()}, "rgb.jp2", 8, 3, 0},
      {"RGB code stream", {"-i", APpm.string()}, "rgb.j2k", 8, 3, 0},
      {"RGBA", {"-i", APng.string()}, "rgba.jp2", 8, 3, 0, true},
      {"irreversible", {"-i", APpm.string(), "-I", "-r", "8"}, "irr.jp2", 8, 3, 0},
      {"sub-sampled", {"-i", ARaw.string(), "-F", "64,40,3,8,u@1x1:2x2:2x2"}, "sub.jp2", 8, 3, 2},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    const auto AFile = AFolder / AC.Out;
    std::vector<std::string> AArgv = {"opj_compress", "-n", "3"};
    AArgv.insert(AArgv.end(), AC.Args.begin(), AC.Args.end());
    // opj_compress picks the container by the extension of this name, .jp2 or .j2k, which is how
    // the two RGB cases differ.
    AArgv.insert(AArgv.end(), {"-o", AFile.string()});
    testing::RunTool(AArgv);
    Decoded AD;
    ReadJ2000(testing::ReadFileBytes(AFile), AD);
    ASSERT_FALSE(AD.Aborted);
    EXPECT_EQ(AD.Params.BitsPerSample, AC.Bits);
    EXPECT_EQ(AD.Params.SamplesPerPixel, AC.Samples);
    EXPECT_EQ(AD.Bitmap.HasAlphaChannel(), AC.Alpha);
    // The reference is OpenJPEG's decode of the same file, not the source picture. That is why
    // even the irreversible case, which loses detail at compression, can ask for a tolerance of 0.
    EXPECT_EQ(
        testing::CompareRGBA(testing::FromBitmap(AD.Bitmap), DecodeWithOpenJPEG(AFile), false, 0xFF, AC.Tolerance), "");
  }
}

TEST(J2000, OurFilesOpenInOpenJPEGEqualToTheSource) {
  VINDRAL_REQUIRE_TOOL("opj_decompress");
  const auto AFolder = testing::TestFolder();
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 37, 23);
  TPxBitmap AWithAlpha;
  AWithAlpha.Assign(APicture);
  // The last column gets 36 * 7 = 252, so alpha climbs across the row without wrapping.
  for (int AY = 0; AY < 23; ++AY)
    for (int AX = 0; AX < 37; ++AX) AWithAlpha.SetAlpha(AX, AY, uint8_t(AX * 7));
  TPxBitmap AGrey;
  AGrey.Assign(APicture);
  // Going to 8-bit grey and back leaves a 24-bit bitmap whose three channels are equal, the source
  // for the case with colour space 0.
  AGrey.SetPixelFormat(px8g);
  AGrey.SetPixelFormat(px24RGB);
  TPxBitmap ABilevel(37, 23, px1g);
  // A row of 37 pixels takes 5 bytes. Only bytes 0 to 3 are marked, so the pattern never touches
  // the unused bits of the last byte.
  for (int AY = 0; AY < 23; ++AY) ABilevel.Scanline(AY)[AY % 4] = 0xA5;
  struct Case {
    const char* Name;
    TPxBitmap* Source;
    int ColorSpace, Format;
  };
  const Case Cases[] = {
      {"RGB JP2", &APicture, 1, 0}, {"RGB J2K", &APicture, 1, 1},   {"RGBA JP2", &AWithAlpha, 1, 0},
      {"grey J2K", &AGrey, 0, 1},   {"1 bit JP2", &ABilevel, 1, 0},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TIOParamsVals AParams;
    AParams.J2000_ColorSpace = uint8_t(AC.ColorSpace);
    const std::string ABytes = WriteJ2000(*AC.Source, AParams, AC.Format);
    // Cases of the same format share one file name. Each must be written and decoded before the
    // next case overwrites it.
    const auto AFile = AFolder / (AC.Format == 0 ? "out.jp2" : "out.j2k");
    testing::WriteFileBytes(AFile, ABytes);
    const RGBAImage ASource = testing::FromBitmap(*AC.Source);
    EXPECT_EQ(testing::CompareRGBA(DecodeWithOpenJPEG(AFile), ASource), "");
    Decoded AD;
    ReadJ2000(ABytes, AD);
    ASSERT_FALSE(AD.Aborted);
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(AD.Bitmap), ASource), "");
  }
}

TEST(J2000, RateAndProgressionReachTheCodeStream) {
  VINDRAL_REQUIRE_TOOL("opj_dump");
  const auto AFolder = testing::TestFolder();
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 64, 48);
  TIOParamsVals AParams;
  // The samples take 64 * 48 * 3 = 9216 bytes; a quarter is 2304, and with 200 for headers the
  // file must stay below 2504.
  AParams.J2000_Rate = 0.25;
  AParams.J2000_ScalableBy = 1;
  const std::string ABytes = WriteJ2000(APicture, AParams, 1);
  testing::WriteFileBytes(AFolder / "rate.j2k", ABytes);
  const std::string ADump = testing::RunTool({"opj_dump", "-i", (AFolder / "rate.j2k").string()}).Output;
  EXPECT_NE(ADump.find("prg=0x1"), std::string::npos) << ADump;  // RLCP
  EXPECT_NE(ADump.find("numlayers=1"), std::string::npos);
  EXPECT_NE(ADump.find("qmfbid=1"), std::string::npos);  // the reversible 5/3 wavelet
  // A quarter of the samples' size, give or take the headers.
  EXPECT_LT(ABytes.size(), size_t(64 * 48 * 3 / 4 + 200));
}

TEST(J2000, SignedComponentsAreOffset) {
  VINDRAL_REQUIRE_TOOL("opj_compress");
  const auto AFolder = testing::TestFolder();
  const auto ARaw = AFolder / "signed.raw";
  // -128 .. 127 along the row.
  std::string ABytes;
  for (int AY = 0; AY < 8; ++AY)
    for (int AX = 0; AX < 32; ++AX) ABytes += char(AX * 8 - 128);
  testing::WriteFileBytes(ARaw, ABytes);
  // The raw format reads as 32 wide, 8 high, 1 component, 8 bits, signed, which matches the 256
  // bytes written above.
  testing::RunTool(
      {"opj_compress", "-n", "2", "-i", ARaw.string(), "-F", "32,8,1,8,s", "-o", (AFolder / "signed.j2k").string()});
  Decoded AD;
  ReadJ2000(testing::ReadFileBytes(AFolder / "signed.j2k"), AD);
  ASSERT_FALSE(AD.Aborted);
  // Signed 8-bit samples are raised by 128 to fit the bitmap: -128 in column 0 becomes 0, and 31 *
  // 8 - 128 = 120 in the last column becomes 248.
  EXPECT_EQ(AD.Bitmap.GetRGB(0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(AD.Bitmap.GetRGB(31, 7), (TRGB{248, 248, 248}));
}

TEST(J2000, DamagedStreamsAbort) {
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 40, 30);
  TIOParamsVals AParams;
  const std::string AGood = WriteJ2000(APicture, AParams, 1);
  std::string AHuge = AGood;
  // SIZ: Xsiz and Ysiz of 60000 x 60000 for a stream of a few kilobytes.
  const size_t ASiz = AHuge.find("\xFF\x51");
  ASSERT_NE(ASiz, std::string::npos);
  // Behind the marker come two bytes of length and two of capabilities, so Xsiz starts at offset 6
  // and Ysiz at 10. 0xEA60 is 60000. The explicit length 8 is needed because the literal holds
  // zero bytes.
  AHuge.replace(ASiz + 6, 8, std::string("\x00\x00\xEA\x60\x00\x00\xEA\x60", 8));
  const std::pair<const char*, std::string> Cases[] = {
      {"no signature", "xx" + AGood},
      {"cut short", AGood.substr(0, AGood.size() / 3)},
      {"size beyond the data", AHuge},
  };
  for (const auto& [AName, ABytes] : Cases) {
    SCOPED_TRACE(AName);
    Decoded AD;
    ReadJ2000(ABytes, AD);
    EXPECT_TRUE(AD.Aborted);
  }
}

// Sizes and tile counts the data cannot fill are refused from the size
// marker, before OpenJPEG builds the coding state of every tile (21,182 tiles
// of a 2 KB file once took 246 MB and seconds), with the message of the kind.
TEST(J2000, DeclaredSizesBeyondTheDataAreRefusedFromTheHeader) {
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 40, 30);
  TIOParamsVals AParams;
  struct TCase {
    const char* Name;
    int Format;             // 0 JP2, 1 bare code stream
    uint32_t Xsiz, Ysiz;    // 0: as written
    uint32_t XTsiz, YTsiz;  // 0: as written
    const char* Message;
  } ACases[] = {
      {"8000 x 8000 in 67 x 45 tiles", 1, 8000, 8000, 67, 45, kMsgTruncatedFile},
      {"the same in a JP2 box", 0, 8000, 8000, 67, 45, kMsgTruncatedFile},
      {"one bit flipped in Xsiz", 0, 40 | 0x8000, 0, 0, 0, kMsgTruncatedFile},
      {"wider than any code stream", 1, 0x00800028, 0, 0, 0, kMsgTooManyPixels},
  };
  for (const TCase& AC : ACases) {
    SCOPED_TRACE(AC.Name);
    // Each case patches a freshly written file, so no change carries over to the next one.
    std::string ABytes = WriteJ2000(APicture, AParams, AC.Format);
    // The marker is searched for because a JP2 file has boxes ahead of its code stream, which
    // moves the offset.
    const size_t ASiz = ABytes.find("\xFF\x51");
    ASSERT_NE(ASiz, std::string::npos);
    // Writes V with its high byte first, as the code stream stores numbers: 8000 = 0x1F40 becomes
    // 00 00 1F 40. At counts from the marker itself.
    auto APut = [&](size_t At, uint32_t V) {
      for (int AI = 0; AI < 4; ++AI) ABytes[ASiz + At + AI] = static_cast<char>(V >> (24 - 8 * AI));
    };
    // Offsets 14 to 21 hold the image origin and stay as written. With 67 x 45 tiles from origin
    // 0, 8000 x 8000 needs 120 x 178 = 21,360 tiles.
    if (AC.Xsiz) APut(6, AC.Xsiz);
    if (AC.Ysiz) APut(10, AC.Ysiz);
    if (AC.XTsiz) APut(22, AC.XTsiz);
    if (AC.YTsiz) APut(26, AC.YTsiz);
    TBytesStream AIn(ABytes);
    Decoded AD;
    std::string AError;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AD.Aborted;
    AProgress.Message = &AError;
    ReadJ2000Stream(AIn, AD.Bitmap, AD.Params, false, AProgress);
    EXPECT_TRUE(AD.Aborted);
    EXPECT_EQ(AError, AC.Message);
  }
}

// A target that takes its first bytes and then no more, as a full disk does.
class TFullStream : public TBytesStream {
 public:
  // With 60 bytes stored, a write of 70 takes 40 and returns 40; from 100 on it returns 0. The
  // inner max keeps the upper bound from going negative, which std::clamp does not allow.
  int64_t Write(const void* Buffer, int64_t Count) override {
    return TBytesStream::Write(Buffer, std::clamp<int64_t>(Count, 0, std::max<int64_t>(0, 100 - Size())));
  }
};

TEST(J2000, WritesThatStopAbort) {
  TPxBitmap APicture;
  // Large enough that both formats need far more than the 100 bytes the stream accepts.
  testing::MakeTestPicture(APicture, 300, 200);
  for (int AFormat : {0, 1}) {
    SCOPED_TRACE(AFormat);
    TFullStream AOut;
    TIOParamsVals AParams;
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    WriteJ2000Stream(AOut, APicture, AParams, AProgress, AFormat);
    EXPECT_TRUE(AAbort);
  }
}

TEST(J2000, LoadsAndSavesThroughTheIOComponent) {
  const auto AFolder = testing::TestFolder();
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 20, 10);
  auto AIo = TRasterIO::CreateFromBitmap(&APicture);
  AIo->SaveToFile((AFolder / "a.jp2").string());
  ASSERT_FALSE(AIo->Aborting());
  AIo->SaveToFile((AFolder / "a.j2k").string());
  TPxBitmap ABack;
  auto AReader = TRasterIO::CreateFromBitmap(&ABack);
  for (const char* AName : {"a.jp2", "a.j2k"}) {
    SCOPED_TRACE(AName);
    AReader->LoadFromFile((AFolder / AName).string());
    ASSERT_FALSE(AReader->Aborting());
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(ABack), testing::FromBitmap(APicture)), "");
  }
  // A bare code stream starts with its FF 4F marker, while a JP2 file starts with a box, so this
  // shows that the extension chose the format.
  EXPECT_EQ(testing::ReadFileBytes(AFolder / "a.j2k").substr(0, 2), "\xFF\x4F");
}

}  // namespace
}  // namespace vindral
