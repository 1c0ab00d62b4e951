// CMYK and CIELab kernels, and ICC transforms checked against Little CMS's
// own transicc.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <sstream>
#include <thread>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxColorSpaces.h"
#include "imaging/model/PxICC.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::RunProcess;
using vindral::testing::ToolPath;

namespace {

// Checks colour conversion at three levels: single pixels, rows, and whole bitmaps through TPxICC.
// The plain CMYK and Lab formulas are held against fixed values and round trips, while profile
// conversions are compared with the numbers transicc prints for the same carried profile, give or
// take one level. UseCMYKProfiles is shared state that chooses between plain formulas and
// profiles, so a test sets it before converting and turns it off when it finishes.
struct PlainFormulas {
  PlainFormulas() { UseCMYKProfiles = false; }
  ~PlainFormulas() { UseCMYKProfiles = false; }
};

// Pipes the input lines through transicc and returns one vector per output line that starts with a
// number. Reading a line stops at the first thing that is not a number, and lines that yield
// nothing are dropped, so callers check the row count before indexing.
std::vector<std::vector<double>> TransIcc(const std::vector<std::string>& Args, const std::string& Input) {
  std::vector<std::string> Argv = {ToolPath("transicc"), "-n", "-t0", "-c2"};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  auto Result = RunProcess(Argv, Input);
  std::vector<std::vector<double>> Rows;
  std::istringstream Lines(Result.Output);
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::istringstream Numbers(Line);
    std::vector<double> Row;
    double V;
    while (Numbers >> V) Row.push_back(V);
    if (!Row.empty()) Rows.push_back(Row);
  }
  return Rows;
}

std::string WriteCarriedProfile() {
  auto Path = (vindral::testing::TestFolder() / "cmyk.icc").string();
  vindral::testing::WriteFileBytes(Path, CarriedCMYKProfileBytes());
  return Path;
}

const TRGB kColours[] = {{0, 0, 255}, {255, 128, 0}, {128, 128, 128}, {40, 200, 90}, {255, 255, 255}, {0, 0, 0}};

}  // namespace

TEST(ColorSpaces, PlainCMYKFormulas) {
  PlainFormulas Plain;
  // Black comes out with K at 1, not 0.
  EXPECT_EQ(RGBToCMYK(TRGB{0, 0, 0}), (TCMYK{0, 0, 0, 1}));
  // Stored inks are inverted, 255 meaning no ink: red has cyan and black at 255, and magenta and
  // yellow at 0, which is full ink.
  EXPECT_EQ(RGBToCMYK(TRGB{0, 0, 255}), (TCMYK{255, 0, 0, 255}));
  EXPECT_EQ(CMYKToRGB(TCMYK{255, 255, 255, 255}), (TRGB{255, 255, 255}));
  // K at 0 is full black, so the other three inks make no difference.
  EXPECT_EQ(CMYKToRGB(TCMYK{12, 200, 99, 0}), (TRGB{0, 0, 0}));
  TRGB Row[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  TCMYK Cmyk[3];
  RGBToCMYKRow(Row, Cmyk, 3);
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Cmyk[I], RGBToCMYK(Row[I]));
}

TEST(ColorSpaces, LabKeepsWhiteAndBlack) {
  TCIELab White = RGBToCIELab(TRGB{255, 255, 255});
  EXPECT_EQ(White.l, 255);
  EXPECT_EQ(White.a, 0);
  EXPECT_EQ(White.b, 0);
  EXPECT_EQ(CIELabToRGB(White), (TRGB{255, 255, 255}));
  EXPECT_EQ(CIELabToRGB(TCIELab{255, 0, 0}), (TRGB{255, 255, 255}));
  EXPECT_EQ(CIELabToRGB(RGBToCIELab(TRGB{0, 0, 0})), (TRGB{0, 0, 0}));
}

// Steps of 15 give 18 levels per channel, 0 to 255 inclusive, so 5832 colours make the trip. The
// error is the sum over three channels: a single colour may be off by 24, but the mean must stay
// below 2.
TEST(ColorSpaces, LabRoundTripStaysClose) {
  long Total = 0, Count = 0;
  for (int R = 0; R < 256; R += 15)
    for (int G = 0; G < 256; G += 15)
      for (int B = 0; B < 256; B += 15) {
        TRGB C{uint8_t(B), uint8_t(G), uint8_t(R)};
        TRGB Back = CIELabToRGB(RGBToCIELab(C));
        int Error = std::abs(Back.r - C.r) + std::abs(Back.g - C.g) + std::abs(Back.b - C.b);
        // Whole units of a* and b* move a channel near 0 by up to ~20 levels.
        ASSERT_LE(Error, 24) << R << "," << G << "," << B;
        Total += Error;
        ++Count;
      }
  EXPECT_LT(static_cast<double>(Total) / Count, 2.0);
}

TEST(ColorSpaces, CarriedProfileIsAValidCMYKPrinterProfile) {
  std::string Bytes = CarriedCMYKProfileBytes();
  ASSERT_EQ(Bytes.size(), 187484u);
  // Bytes 12 to 23 of an ICC header hold the device class, the colour space and the connection
  // space, four characters each; hence the blank after Lab.
  EXPECT_EQ(Bytes.substr(12, 12), std::string("prtrCMYKLab "));
  TPxICC Icc;
  Icc.LoadFromBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  EXPECT_TRUE(Icc.IsValid());
  EXPECT_EQ(Icc.Description(), "Artifex CMYK SWOP Profile");
  EXPECT_EQ(Icc.Notice(), "Copyright Artifex Software 2011");
}

TEST(ColorSpaces, ProfileCMYKAgreesWithTransicc) {
  VINDRAL_REQUIRE_TOOL("transicc");
  std::string Profile = WriteCarriedProfile();
  UseCMYKProfiles = true;
  ASSERT_TRUE(LoadCMYKProfiles());
  std::string Input;
  for (const TRGB& C : kColours)
    Input += std::to_string(C.r) + " " + std::to_string(C.g) + " " + std::to_string(C.b) + "\n";
  auto Expected = TransIcc({"-o" + Profile}, Input);
  ASSERT_EQ(Expected.size(), std::size(kColours));
  for (size_t I = 0; I < Expected.size(); ++I) {
    TCMYK Got = RGBToCMYK(kColours[I]);
    const uint8_t Inverted[4] = {Got.c, Got.m, Got.y, Got.k};
    for (int Ch = 0; Ch < 4; ++Ch) {
      // Turns a percentage into 16 bits and keeps the high byte: 50 % gives 32767, then 127. The
      // stored byte is inverted, so it is subtracted from 255 before the comparison.
      int Ink = static_cast<int>(Expected[I][static_cast<size_t>(Ch)] / 100 * 65535) >> 8;
      EXPECT_NEAR(255 - Inverted[Ch], Ink, 1) << "colour " << I << " channel " << Ch;
    }
  }
  // And back: ink percentages of the stored bytes into sRGB.
  const TCMYK Inks[] = {{255, 255, 255, 255}, {0, 255, 255, 255}, {128, 64, 200, 30}, {255, 0, 128, 255}};
  std::string Lines;
  for (const TCMYK& K : Inks) {
    // The inverse of the stored form: a byte of 128 is (255 - 128) / 255 = 49.8 % ink.
    for (int V : {K.c, K.m, K.y, K.k}) Lines += std::to_string((255 - V) / 255.0 * 100) + " ";
    Lines += "\n";
  }
  // Bounded: out-of-gamut inks clip to 0..255 as our bytes do.
  auto Rgb = TransIcc({"-s", "-i" + Profile}, Lines);
  ASSERT_EQ(Rgb.size(), std::size(Inks));
  for (size_t I = 0; I < Rgb.size(); ++I) {
    TRGB Got = CMYKToRGB(Inks[I]);
    // Multiplying by 257 spreads 0..255 over 0..65535, and the shift takes the high byte: 255
    // becomes 65535 and then 255 again.
    EXPECT_NEAR(Got.r, static_cast<int>(Rgb[I][0] * 257) >> 8, 1) << I;
    EXPECT_NEAR(Got.g, static_cast<int>(Rgb[I][1] * 257) >> 8, 1) << I;
    EXPECT_NEAR(Got.b, static_cast<int>(Rgb[I][2] * 257) >> 8, 1) << I;
  }
  UseCMYKProfiles = false;
}

TEST(ColorSpaces, ProfilesLoadOnceFromManyThreads) {
  UseCMYKProfiles = true;
  std::vector<std::thread> Threads;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<TRGB> Results(8);
  for (int I = 0; I < 8; ++I)
    Threads.emplace_back([&Results, I] {
      TCMYK Cyan{0, 255, 255, 255};
      TRGB Row[64];
      TCMYK Inks[64];
      for (auto& K : Inks) K = Cyan;
      CMYKToRGBRow(Inks, Row, 64);
      Results[static_cast<size_t>(I)] = Row[63];
    });
  // All threads must be joined before Results is read.
  for (auto& T : Threads) T.join();
  for (const TRGB& C : Results) EXPECT_EQ(C, Results[0]);
  EXPECT_NE(CMYKProfile(), nullptr);
  EXPECT_LT(Results[0].r, 100);  // cyan ink: little red
  UseCMYKProfiles = false;
}

TEST(ICCProfile, TransformsRowsAndIsReusedForTheSameFormats) {
  VINDRAL_REQUIRE_TOOL("transicc");
  std::string Bytes = CarriedCMYKProfileBytes();
  TPxICC Cmyk, Srgb;
  Cmyk.LoadFromBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Srgb.LoadSystemSRGB();
  ASSERT_TRUE(Srgb.IsValid());
  const uint8_t RgbRow[6] = {255, 0, 0, 10, 20, 30};  // R, G, B bytes (code 0)
  uint8_t Out[8];
  // Output code 2 gives four bytes a pixel holding the ink itself, 255 for full. They are
  // therefore compared directly with transicc's percentages, without the inversion that TCMYK
  // pixels need.
  ASSERT_TRUE(Srgb.Transform(Cmyk, 0, 2, Out, RgbRow, 0, 0, 3));
  EXPECT_TRUE(Srgb.HasTransform());
  auto Expected = TransIcc({"-o" + WriteCarriedProfile()}, "255 0 0\n10 20 30\n");
  ASSERT_EQ(Expected.size(), 2u);
  for (int I = 0; I < 2; ++I)
    for (int Ch = 0; Ch < 4; ++Ch)
      EXPECT_NEAR(Out[4 * I + Ch],
                  static_cast<int>(Expected[static_cast<size_t>(I)][static_cast<size_t>(Ch)] / 100 * 65535) >> 8, 1);
  // A profile that does not fit the format makes no transform.
  EXPECT_FALSE(Srgb.Transform(Cmyk, 5, 1, Out, RgbRow, 0, 0, 3));
  // The refused request also drops the transform that the first call had made.
  EXPECT_FALSE(Srgb.HasTransform());
  Srgb.FreeTransform();
  // Row transforms leave Applied false; a successful ConvertBitmap sets it.
  EXPECT_FALSE(Srgb.Applied());
}

TEST(ICCProfile, LabRowsUseTheImageModelsLabPixels) {
  // A Lab profile made by Little CMS stands in for the Lab colour space.
  cmsHPROFILE LabProfile = cmsCreateLab4Profile(nullptr);
  cmsUInt32Number Size = 0;
  // With no buffer, this call only reports the size needed; the second call fills the string
  // allocated from it.
  cmsSaveProfileToMem(LabProfile, nullptr, &Size);
  std::string LabBytes(Size, '\0');
  cmsSaveProfileToMem(LabProfile, LabBytes.data(), &Size);
  cmsCloseProfile(LabProfile);
  TPxICC Srgb, Lab;
  Srgb.LoadSystemSRGB();
  Lab.LoadFromBuffer(LabBytes.data(), Size);
  ASSERT_TRUE(Lab.IsValid());
  TPxBitmap B(2, 1, px24RGB);
  B.SetRGB(0, 0, TRGB{50, 100, 200});
  B.SetRGB(1, 0, TRGB{255, 255, 255});
  ASSERT_TRUE(Srgb.ConvertBitmap(B, pxCIELab, Lab));
  EXPECT_EQ(B.PixelFormat(), pxCIELab);
  EXPECT_TRUE(Srgb.Applied());
  TCIELab White;
  // A Lab pixel takes three bytes, so offset 3 is the second pixel, the white one.
  std::memcpy(&White, B.GetScanline(0) + 3, 3);
  EXPECT_GE(White.l, 254);
  EXPECT_LE(std::abs(White.a), 1);
  TPxICC Target;
  Target.LoadSystemSRGB();
  // Now the Lab profile is the source, which closes the round trip: the first pixel must return to
  // red 200, green 100, blue 50 within two levels.
  ASSERT_TRUE(Lab.ConvertBitmap(B, px24RGB, Target));
  TRGB Back = B.GetRGB(0, 0);
  EXPECT_NEAR(Back.r, 200, 2);
  EXPECT_NEAR(Back.g, 100, 2);
  EXPECT_NEAR(Back.b, 50, 2);
}

TEST(ICCProfile, ConvertBitmapRefusesOtherFormats) {
  TPxICC Srgb;
  Srgb.LoadSystemSRGB();
  TPxBitmap Bw(4, 4, px1g);
  Bw.Fill(1);
  // A refused conversion must leave the bitmap in its old format and Applied unset.
  EXPECT_FALSE(Srgb.ConvertBitmap(Bw, px24RGB, Srgb));
  EXPECT_EQ(Bw.PixelFormat(), px1g);
  EXPECT_FALSE(Srgb.Applied());
}

TEST(ICCProfile, CMYKImageConvertsToBlueGreenRedRows) {
  std::string Bytes = CarriedCMYKProfileBytes();
  TPxICC Cmyk, Srgb;
  Cmyk.LoadFromBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Srgb.LoadSystemSRGB();
  TPxBitmap B(1, 1, pxCMYK);
  // Inverted bytes again: only magenta is at full ink.
  TCMYK Magenta{255, 0, 255, 255};
  std::memcpy(B.GetScanline(0), &Magenta, 4);
  ASSERT_TRUE(Cmyk.ConvertBitmap(B, px24RGB, Srgb));
  TRGB C = B.GetRGB(0, 0);
  EXPECT_GT(C.r, 180);
  EXPECT_LT(C.g, 60);
  EXPECT_TRUE(Cmyk.Applied());
  // ConvertBitmap does not keep its transform afterwards, yet Applied stays set.
  EXPECT_FALSE(Cmyk.HasTransform());
}

TEST(ICCProfile, ShortOrBrokenProfilesGiveNoTexts) {
  std::string Bytes = CarriedCMYKProfileBytes();
  TPxICC Small;
  // 128 bytes is the ICC header alone, with no tag table to find a text in.
  Small.LoadFromBuffer(Bytes.data(), 128);
  EXPECT_EQ(Small.Description(), "");
  std::string Broken = Bytes;
  // After the 128-byte header come a four-byte tag count and the tag entries, each starting with a
  // four-byte signature. Byte 136 is therefore the top byte of the first entry's big-endian
  // offset, and 0x7F puts it near 2 GB.
  Broken[132 + 4] = '\x7F';  // the first tag's offset far outside
  TPxICC B;
  B.LoadFromBuffer(Broken.data(), static_cast<int64_t>(Broken.size()));
  EXPECT_EQ(B.Description(), "");
  TBytesStream Out;
  B.SaveToStream(Out, false);
  // The stream is four bytes longer than the profile, even for one whose tags cannot be read.
  EXPECT_EQ(Out.Size(), static_cast<int64_t>(Broken.size()) + 4);
}
