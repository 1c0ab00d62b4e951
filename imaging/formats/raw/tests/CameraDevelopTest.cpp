// Development of decoded sensor values: interpolation against flat mosaics
// and a numpy version (tests/tools/bilinear.py), the GMCY matrix against
// numpy (tests/tools/gmcy.py), the white balance's corner cases, the whole
// read of a synthetic file, and the Fuji turn-back's geometry.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "imaging/formats/raw/CameraRawCodec.h"
#include "imaging/formats/raw/CameraRawDevelop.h"
#include "imaging/formats/raw/CameraRawIdentify.h"
#include "imaging/formats/raw/tests/RawFixtures.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsVals.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::rawtest;

namespace {

struct TMosaic {
  Bytes Empty{0};
  std::unique_ptr<TPxMemStream> Stream = std::make_unique<TPxMemStream>(Empty.data(), 0);
  std::unique_ptr<TPxBufferedReadStream> In = std::make_unique<TPxBufferedReadStream>(*Stream, 64, false);
  std::unique_ptr<TRawDecoderContext> C = std::make_unique<TRawDecoderContext>(*In);

  TMosaic(uint32_t Filters, int Colors, int Height, int Width) {
    C->Filters = Filters;
    C->Colors = Colors;
    C->Height = C->IHeight = Height;
    C->Width = C->IWidth = Width;
    C->Image.assign(static_cast<size_t>(Height) * Width, {});
  }
};

int PatternColours(uint32_t Filters) {
  int AMax = 0;
  for (int AS = 0; AS < 32; AS += 2) AMax = std::max(AMax, static_cast<int>(Filters >> AS & 3));
  return AMax + 1;
}

}  // namespace

TEST(CameraDevelop, FlatMosaicsOfEveryPatternInterpolateToTheirColour) {
  std::set<uint32_t> APatterns = {0x94949494, 0x61616161};
  for (auto ATable : {CameraTable(), KodakModelTable(), KodakDCTable()})
    for (const TCameraRow& ARow : ATable)
      if (ARow.Filters > 0) APatterns.insert(static_cast<uint32_t>(ARow.Filters));
  const unsigned kLevel[4] = {1000, 2200, 3400, 4600};
  for (uint32_t AFilters : APatterns) {
    SCOPED_TRACE(std::to_string(AFilters));
    const int AColours = PatternColours(AFilters);
    TMosaic AM(AFilters, AColours, 20, 12);
    TRawDecoderContext& C = *AM.C;
    for (int AR = 0; AR < 20; ++AR)
      for (int AC = 0; AC < 12; ++AC) (*C.Pixel(AR, AC))[C.FC(AR, AC)] = static_cast<uint16_t>(kLevel[C.FC(AR, AC)]);
    InterpolateBayer(C);
    for (int AR = 1; AR < 19; ++AR)
      for (int AC = 1; AC < 11; ++AC)
        for (int AK = 0; AK < AColours; ++AK) {
          // A colour that no neighbour has keeps nothing to average.
          bool ANear = AK == C.FC(AR, AC);
          for (int AY = -1; AY <= 1; ++AY)
            for (int AX = -1; AX <= 1; ++AX) ANear = ANear || C.FC(AR + AY, AC + AX) == AK;
          if (ANear) {
            ASSERT_EQ((*C.Pixel(AR, AC))[AK], kLevel[AK]) << AR << "," << AC << " colour " << AK;
          }
        }
  }
}

TEST(CameraDevelop, BilinearInterpolationEqualsNumpy) {
  VINDRAL_REQUIRE_TOOL("/usr/bin/python3");
  const std::string AScript = std::string(VINDRAL_TEST_SOURCE_DIR) + "/tools/bilinear.py";
  struct {
    uint32_t Filters;
    int Colors;
  } const kCases[] = {{0x94949494, 3}, {0x16161616, 3}, {0x1E4E1E4E, 4}, {0xE1E4E1E4, 4}};
  for (const auto& AK : kCases) {
    SCOPED_TRACE(AK.Filters);
    char AHex[16];
    std::snprintf(AHex, sizeof AHex, "%08X", AK.Filters);
    const auto AResult =
        vindral::testing::RunProcess({"/usr/bin/python3", AScript, AHex, std::to_string(AK.Colors), "18", "13"});
    ASSERT_EQ(AResult.ExitCode, 0) << AResult.Errors;
    TMosaic AM(AK.Filters, AK.Colors, 18, 13);
    TRawDecoderContext& C = *AM.C;
    for (int AR = 0; AR < 18; ++AR)
      for (int AC = 0; AC < 13; ++AC)
        (*C.Pixel(AR, AC))[C.FC(AR, AC)] = static_cast<uint16_t>((AR * 7919 + AC * 104729 + AR * AC * 31) % 16384);
    InterpolateBayer(C);
    std::istringstream AIn(AResult.Output);
    for (int AR = 0; AR < 18; ++AR)
      for (int AC = 0; AC < 13; ++AC)
        for (int AS = 0; AS < 4; ++AS) {
          int AV = -1;
          AIn >> AV;
          ASSERT_EQ((*C.Pixel(AR, AC))[AS], AV) << AR << "," << AC << " sample " << AS;
        }
  }
}

TEST(CameraDevelop, GMCYMatrixEqualsNumpy) {
  // /usr/bin/python3 tests/tools/gmcy.py
  const double kNumpy[3][4] = {{-1.174441924, 1.731558146, -1.230701497, 1.673585275},
                               {1.176756227, -0.501621966, 0.202533501, 0.122332238},
                               {-1.014666650, 1.464289404, 1.523338485, -0.972961239}};
  TMosaic AM(0, 4, 1, 1);
  ComputeGMCYMatrix(*AM.C);
  EXPECT_TRUE(AM.C->UseCoeff);
  for (int AR = 0; AR < 3; ++AR)
    for (int AG = 0; AG < 4; ++AG) EXPECT_NEAR(AM.C->Coeff[AR][AG], kNumpy[AR][AG], 1e-5) << AR << "," << AG;
}

TEST(CameraDevelop, WhiteBalanceCornerCases) {
  // Automatic balance with a colour that has no usable sample: multiplier 1.
  {
    TMosaic AM(0x94949494, 3, 4, 4);
    TRawDecoderContext& C = *AM.C;
    C.UseAutoWB = true;
    for (auto& AP : C.Image) {
      AP[0] = 1000;
      AP[1] = 2000;
    }
    ApplyWhiteBalance(C);
    EXPECT_FLOAT_EQ(C.PreMul[0], 2.0f);
    EXPECT_FLOAT_EQ(C.PreMul[1], 1.0f);
    EXPECT_FLOAT_EQ(C.PreMul[2], 1.0f);
  }
  // Camera balance with all white samples zero: the camera's red and blue.
  {
    TMosaic AM(0x94949494, 3, 2, 2);
    TRawDecoderContext& C = *AM.C;
    C.UseCameraWB = true;
    C.CamRed = 2.0f;
    C.CamBlue = 1.5f;
    ApplyWhiteBalance(C);
    EXPECT_FLOAT_EQ(C.PreMul[0], 2.0f);
    EXPECT_FLOAT_EQ(C.PreMul[1], 1.0f);
    EXPECT_FLOAT_EQ(C.PreMul[2], 1.5f);
    EXPECT_FLOAT_EQ(C.PreMul[3], 1.0f);
  }
  // One colour: grey; CMY: red = c0 + c1 - c2 clipped at 0.
  {
    TMosaic AM(0, 1, 3, 3);
    TRawDecoderContext& C = *AM.C;
    (*C.Pixel(1, 1))[0] = 700;
    ConvertToOutputRGB(C);
    EXPECT_EQ((*C.Pixel(1, 1))[0], 700);
    EXPECT_EQ((*C.Pixel(1, 1))[1], 700);
    EXPECT_EQ((*C.Pixel(1, 1))[2], 700);
    TMosaic ACmy(0, 3, 1, 1);
    ACmy.C->UseCMY = true;
    *ACmy.C->Pixel(0, 0) = {100, 200, 400, 0};
    ConvertToOutputRGB(*ACmy.C);
    EXPECT_EQ((*ACmy.C->Pixel(0, 0))[0], 0);
    EXPECT_EQ((*ACmy.C->Pixel(0, 0))[1], 500);
    EXPECT_EQ((*ACmy.C->Pixel(0, 0))[2], 300);
  }
}

TEST(CameraDevelop, RotateFujiImageTurnsTheDiamondUpright) {
  for (TPxPixelFormat AFormat : {px24RGB, pxRGB48}) {
    const int AW = 20, AH = 16, AL = 3, AR = 15;
    TPxBitmap ABitmap;
    ASSERT_TRUE(ABitmap.Allocate(AW, AH, AFormat));
    const int ABpp = AFormat == px24RGB ? 3 : 6;
    for (int AY = 0; AY < AH; ++AY) {
      std::memset(ABitmap.Scanline(AY), 0x40, static_cast<size_t>(AW) * ABpp);
      if (AY == 0) {
        std::memset(ABitmap.Scanline(0), 0, static_cast<size_t>(AL) * ABpp);
        std::memset(ABitmap.Scanline(0) + (AR + 1) * ABpp, 0, static_cast<size_t>(AW - AR - 1) * ABpp);
      }
    }
    RotateFujiImage(ABitmap);
    EXPECT_EQ(ABitmap.Width(), 2 * AR);
    EXPECT_EQ(ABitmap.Height(), 2 * (AW - AL) - 4);
    EXPECT_EQ(ABitmap.PixelFormat(), AFormat);
    for (int AY = 0; AY < ABitmap.Height(); ++AY)
      for (int AB = 0; AB < ABpp; ++AB) ASSERT_EQ(ABitmap.Scanline(AY)[AB], 0) << "first column, row " << AY;
    // The last row is black.
    for (int AX = 0; AX < ABitmap.Width() * ABpp; ++AX) ASSERT_EQ(ABitmap.Scanline(ABitmap.Height() - 1)[AX], 0);
  }
  // An all-black first row leaves nothing to turn: the image stays.
  TPxBitmap ABlack;
  ASSERT_TRUE(ABlack.Allocate(6, 4, px24RGB));
  for (int AY = 0; AY < 4; ++AY) std::memset(ABlack.Scanline(AY), AY ? 9 : 0, 18);
  RotateFujiImage(ABlack);
  EXPECT_EQ(ABlack.Width(), 6);
  EXPECT_EQ(ABlack.Height(), 4);
}

namespace {

// An Olympus E-1 file: unpacked little-endian words, pattern 0x61616161.
Bytes OlympusE1(int Width, int Height, unsigned Level, int Rows = -1) {
  TWriter ASensor;
  for (int AR = 0; AR < (Rows < 0 ? Height : Rows); ++AR)
    for (int AC = 0; AC < Width; ++AC) ASensor.U16(Level);
  TTiffLayout ALayout;
  TTiffEntry AStrip{273, 4, 2, 0, Bytes(8, 0xFF)};
  ALayout.Main = {Ascii(271, "OLYMPUS OPTICAL CO.,LTD"), Ascii(272, "E-1"), Long(256, static_cast<uint32_t>(Width)),
                  Long(257, static_cast<uint32_t>(Height)), AStrip};
  ALayout.SensorData = ASensor.B;
  TWriter AOut;
  WriteTiff(AOut, ALayout);
  return AOut.B;
}

struct TRead {
  TPxBitmap Bitmap;
  TIOParamsVals Params;
  bool Abort = false;
  std::string Error;
  std::string Message;  // what the user reads
  void Run(const Bytes& File, bool ParamsOnly = false) {
    TPxMemStream AStream(File.data(), static_cast<int64_t>(File.size()));
    TProgressRec AProgress;
    AProgress.AbortFlag = &Abort;
    AProgress.Message = &Message;
    ReadCameraRawStream(AStream, Bitmap, Params, ParamsOnly, AProgress, &Error);
  }
};

}  // namespace

TEST(CameraRawReader, ReadsADevelopedBitmapOfTheVisibleSizeLessTheBorder) {
  TRead AR;
  AR.Run(OlympusE1(40, 20, 4000));
  ASSERT_FALSE(AR.Abort) << AR.Error;
  EXPECT_EQ(AR.Bitmap.Width(), 38);
  EXPECT_EQ(AR.Bitmap.Height(), 18);
  EXPECT_EQ(AR.Bitmap.PixelFormat(), px24RGB);
  EXPECT_EQ(AR.Params.RAW_Camera, "OLYMPUS E-1 ");
  EXPECT_EQ(AR.Params.BitsPerSample, 8);
  // A flat grey sensor develops to one colour everywhere.
  const uint8_t* AFirst = AR.Bitmap.Scanline(0);
  for (int AY = 0; AY < 18; ++AY)
    for (int AX = 0; AX < 38 * 3; ++AX) ASSERT_EQ(AR.Bitmap.Scanline(AY)[AX], AFirst[AX % 3]);

  TRead ANative;
  ANative.Params.IsNativePixelFormat = true;
  ANative.Run(OlympusE1(40, 20, 4000));
  EXPECT_EQ(ANative.Bitmap.PixelFormat(), pxRGB48);
  EXPECT_EQ(ANative.Params.BitsPerSample, 16);

  TRead AHalf;
  AHalf.Params.RAW_HalfSize = true;
  AHalf.Run(OlympusE1(40, 20, 4000));
  EXPECT_EQ(AHalf.Bitmap.Width(), 20);
  EXPECT_EQ(AHalf.Bitmap.Height(), 10);

  // Parameters only: the size a full read gives, the bitmap untouched.
  for (bool AHalfSize : {false, true}) {
    TRead AParams;
    AParams.Params.RAW_HalfSize = AHalfSize;
    AParams.Run(OlympusE1(40, 20, 4000), true);
    EXPECT_TRUE(AParams.Bitmap.IsEmpty());
    EXPECT_EQ(AParams.Params.Width, AHalfSize ? 20 : 38);
    EXPECT_EQ(AParams.Params.Height, AHalfSize ? 10 : 18);
  }
  // An empty histogram above bin 0: white 1, the picture black.
  TRead ABlack;
  ABlack.Run(OlympusE1(40, 20, 0));
  ASSERT_FALSE(ABlack.Abort);
  for (int AY = 0; AY < 18; ++AY)
    for (int AX = 0; AX < 38 * 3; ++AX) ASSERT_EQ(ABlack.Bitmap.Scanline(AY)[AX], 0);
}

TEST(CameraRawReader, RefusesUnknownCamerasAndStopsOnShortData) {
  TRead AUnknown;
  Bytes AFile = OlympusE1(40, 20, 4000);
  AUnknown.Run(Bytes(AFile.begin(), AFile.begin() + 6));
  EXPECT_TRUE(AUnknown.Abort);
  EXPECT_EQ(AUnknown.Message, kMsgUnsupportedPicture);
  EXPECT_TRUE(AUnknown.Bitmap.IsEmpty());

  TRead AShort;
  AShort.Run(OlympusE1(40, 20, 4000, 10));
  EXPECT_TRUE(AShort.Abort);
  EXPECT_EQ(AShort.Message, kMsgTruncatedFile);
  EXPECT_EQ(AShort.Bitmap.Width(), 38);  // the rows decoded so far are developed

  // A header that asks for far more than its file holds is refused before allocating.
  TTiffLayout ALayout;
  TTiffEntry AStrip{273, 4, 2, 0, Bytes(8, 0xFF)};
  ALayout.Main = {Ascii(271, "OLYMPUS OPTICAL CO.,LTD"), Ascii(272, "E-1"), Long(256, 60000), Long(257, 60000), AStrip};
  TWriter AOut;
  WriteTiff(AOut, ALayout);
  TRead AHuge;
  AHuge.Run(AOut.B);
  EXPECT_TRUE(AHuge.Abort);
  EXPECT_EQ(AHuge.Message, kMsgTruncatedFile);
  EXPECT_TRUE(AHuge.Bitmap.IsEmpty());
}

// The content test says no to every file of the other formats' fuzz corpora,
// with the position unchanged.
TEST(CameraRawReader, ContentTestRefusesTheOtherFormatsCorpora) {
  const std::filesystem::path AImaging =
      std::filesystem::canonical(std::filesystem::path(VINDRAL_TEST_SOURCE_DIR) / ".." / ".." / "..");
  int AFiles = 0;
  for (const auto& AEntry : std::filesystem::recursive_directory_iterator(AImaging)) {
    if (!AEntry.is_regular_file()) continue;
    const std::string APath = "/" + std::filesystem::relative(AEntry.path(), AImaging).generic_string();
    if (APath.find("/fuzz/corpus/") == std::string::npos || APath.rfind("/formats/raw/", 0) == 0) continue;
    const std::string ABytes = vindral::testing::ReadFileBytes(AEntry.path());
    const std::string AData = std::string(7, '\0') + ABytes;
    TPxMemStream AStream(AData.data(), static_cast<int64_t>(AData.size()));
    AStream.SetPosition(7);
    EXPECT_FALSE(IdentifiesCameraRaw(AStream)) << APath;
    EXPECT_EQ(AStream.Position(), 7);
    ++AFiles;
  }
  EXPECT_GT(AFiles, 50);
}

// The white point counts the histogram down from the top until more than
// 1 % (Fuji 0.5 %) of the pixels lie above; the curve is checked at values
// worked out by hand for gamma 0.6.
TEST(CameraDevelop, WhitePointAndOutputCurveFormulas) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, uint32_t>> Bins;
    int64_t Pixels;
    bool Fuji;
    int White;
  } const kCases[] = {
      {"limit 10 of 1,000, passed at bin 100", {{8191, 4}, {500, 6}, {100, 1}, {50, 100}}, 1000, false, 1600},
      {"exactly at the limit is not past it", {{300, 10}, {200, 1}}, 1000, false, 3200},
      {"Fuji takes half as many", {{300, 6}, {200, 10}}, 1000, true, 4800},
      {"limit 0.5 rounds to 0: the first pixel passes", {{700, 1}}, 50, false, 11200},
      {"limit 2.5 rounds to 2", {{700, 2}, {600, 1}}, 250, false, 9600},
      {"bin 0 does not count: white 1", {{0, 1000}}, 1000, false, 1},
  };
  for (const TCase& ACase : kCases) {
    SCOPED_TRACE(ACase.Name);
    std::array<uint32_t, 8192> AHist = {};
    for (const auto& [ABin, ACount] : ACase.Bins) AHist[static_cast<size_t>(ABin)] = ACount;
    EXPECT_EQ(RawWhitePoint(AHist, ACase.Pixels, ACase.Fuji), ACase.White);
  }

  std::vector<double> ACurve;
  RawOutputCurve(ACurve, 1600, 1.0, 0.6, false);
  ASSERT_EQ(ACurve.size(), 65536u);
  EXPECT_EQ(ACurve[0], 0.0);
  // i = 800: (2 x 800 / 1600)^-0.4 = 1, so 442 / 1600.
  EXPECT_NEAR(ACurve[800], 0.27625, 1e-12);
  // i = 25: 32^0.4 = 4 (2^5 to the 0.4th = 2^2).
  EXPECT_NEAR(ACurve[25], 4 * 0.27625, 1e-12);
  // A sample of 1600 at luminance 800 comes out at 442, clipped to 255.
  EXPECT_NEAR(ACurve[800] * 1600, 442.0, 1e-9);
  std::vector<double> AWide;
  RawOutputCurve(AWide, 1600, 0.5, 0.6, true);
  EXPECT_NEAR(AWide[800], 0.5 * 0.27625 * 65535.0 / 255.0, 1e-12);
  EXPECT_EQ(RoundHalfEven(2.5), 2.0);
  EXPECT_EQ(RoundHalfEven(3.5), 4.0);
}

// Failures inside a decoder end the file with the abort flag and their
// message, and do not reach the caller: a Foveon code table that no code of
// the tree matches grows the tree past its pool; a Kodak DC120 JPEG of
// another size than half the sensor.
TEST(CameraRawReader, DecoderFailuresEndTheFileWithTheirMessage) {
  Bytes AFoveon = FoveonCamera("SD9", 16, 8);
  for (size_t AI = 260 + 2048; AI < 260 + 6144; ++AI) AFoveon[AI] = 0xFF;
  TTiffLayout ALayout;
  ALayout.Main = {Ascii(271, "Eastman Kodak Company"), Ascii(272, "DC120")};
  TTiffEntry ASub = Long(330, 0);
  ASub.SubIfd = true;
  ALayout.Main.push_back(ASub);
  ALayout.Sub = {Long(256, 848), Long(257, 976), Short(259, 7), Long(273, 0xFFFFFFFF)};
  ALayout.SensorData = Dc120Jpeg();
  TWriter ADc120;
  WriteTiff(ADc120, ALayout);
  auto AId = Identify(ADc120.B);
  ASSERT_TRUE(AId->Known);
  ASSERT_EQ(AId->C->Decoder, TRawDecoder::KodakDC120JPEG);
  const std::pair<Bytes, const char*> kCases[] = {{AFoveon, ": decoder table overflow"},
                                                  {ADc120.B, ": incorrect JPEG dimensions"}};
  for (const auto& [AFile, AMessage] : kCases) {
    SCOPED_TRACE(AMessage);
    TRead AR;
    EXPECT_NO_THROW(AR.Run(AFile));
    EXPECT_TRUE(AR.Abort);
    EXPECT_EQ(AR.Error, AMessage);
  }
}

// A directory whose next-directory link points back at itself: the walk
// ends, and the camera is still found.
TEST(CameraRawReader, DirectoryChainThatLoopsEnds) {
  Bytes AFile = OlympusE1(40, 20, 4000);
  const size_t AEntries = AFile[8] | AFile[9] << 8;
  const size_t ANext = 8 + 2 + AEntries * 12;
  for (int AB = 0; AB < 4; ++AB) AFile[ANext + static_cast<size_t>(AB)] = AB == 0 ? 8 : 0;
  auto AId = Identify(AFile);
  EXPECT_TRUE(AId->Known);
  EXPECT_EQ(AId->C->Model, "E-1");
}
