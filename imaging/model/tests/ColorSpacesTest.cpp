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

struct PlainFormulas {
  PlainFormulas() { UseCMYKProfiles = false; }
  ~PlainFormulas() { UseCMYKProfiles = false; }
};

std::vector<std::vector<double>> TransIcc(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {ToolPath("transicc"), "-n", "-t0", "-c2"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = RunProcess(argv, input);
  std::vector<std::vector<double>> rows;
  std::istringstream lines(result.Output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream numbers(line);
    std::vector<double> row;
    double v;
    while (numbers >> v) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

std::string WriteCarriedProfile() {
  auto path = (vindral::testing::TestFolder() / "cmyk.icc").string();
  vindral::testing::WriteFileBytes(path, CarriedCMYKProfileBytes());
  return path;
}

const TRGB kColours[] = {{0, 0, 255}, {255, 128, 0}, {128, 128, 128}, {40, 200, 90}, {255, 255, 255}, {0, 0, 0}};

}  // namespace

TEST(ColorSpaces, PlainCMYKFormulas) {
  PlainFormulas plain;
  EXPECT_EQ(RGBToCMYK(TRGB{0, 0, 0}), (TCMYK{0, 0, 0, 1}));
  EXPECT_EQ(RGBToCMYK(TRGB{0, 0, 255}), (TCMYK{255, 0, 0, 255}));
  EXPECT_EQ(CMYKToRGB(TCMYK{255, 255, 255, 255}), (TRGB{255, 255, 255}));
  EXPECT_EQ(CMYKToRGB(TCMYK{12, 200, 99, 0}), (TRGB{0, 0, 0}));
  TRGB row[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  TCMYK cmyk[3];
  RGBToCMYKRow(row, cmyk, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cmyk[i], RGBToCMYK(row[i]));
}

TEST(ColorSpaces, LabKeepsWhiteAndBlack) {
  TCIELab white = RGBToCIELab(TRGB{255, 255, 255});
  EXPECT_EQ(white.l, 255);
  EXPECT_EQ(white.a, 0);
  EXPECT_EQ(white.b, 0);
  EXPECT_EQ(CIELabToRGB(white), (TRGB{255, 255, 255}));
  EXPECT_EQ(CIELabToRGB(TCIELab{255, 0, 0}), (TRGB{255, 255, 255}));
  EXPECT_EQ(CIELabToRGB(RGBToCIELab(TRGB{0, 0, 0})), (TRGB{0, 0, 0}));
}

TEST(ColorSpaces, LabRoundTripStaysClose) {
  long total = 0, count = 0;
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) {
        TRGB c{uint8_t(b), uint8_t(g), uint8_t(r)};
        TRGB back = CIELabToRGB(RGBToCIELab(c));
        int error = std::abs(back.r - c.r) + std::abs(back.g - c.g) + std::abs(back.b - c.b);
        // Whole units of a* and b* move a channel near 0 by up to ~20 levels.
        ASSERT_LE(error, 24) << r << "," << g << "," << b;
        total += error;
        ++count;
      }
  EXPECT_LT(static_cast<double>(total) / count, 2.0);
}

TEST(ColorSpaces, CarriedProfileIsAValidCMYKPrinterProfile) {
  std::string bytes = CarriedCMYKProfileBytes();
  ASSERT_EQ(bytes.size(), 187484u);
  EXPECT_EQ(bytes.substr(12, 12), std::string("prtrCMYKLab "));
  TPxICC icc;
  icc.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(icc.IsValid());
  EXPECT_EQ(icc.Description(), "Artifex CMYK SWOP Profile");
  EXPECT_EQ(icc.Notice(), "Copyright Artifex Software 2011");
}

TEST(ColorSpaces, ProfileCMYKAgreesWithTransicc) {
  VINDRAL_REQUIRE_TOOL("transicc");
  std::string profile = WriteCarriedProfile();
  UseCMYKProfiles = true;
  ASSERT_TRUE(LoadCMYKProfiles());
  std::string input;
  for (const TRGB& c : kColours) input += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
  auto expected = TransIcc({"-o" + profile}, input);
  ASSERT_EQ(expected.size(), std::size(kColours));
  for (size_t i = 0; i < expected.size(); ++i) {
    TCMYK got = RGBToCMYK(kColours[i]);
    const uint8_t inverted[4] = {got.c, got.m, got.y, got.k};
    for (int ch = 0; ch < 4; ++ch) {
      int ink = static_cast<int>(expected[i][static_cast<size_t>(ch)] / 100 * 65535) >> 8;
      EXPECT_NEAR(255 - inverted[ch], ink, 1) << "colour " << i << " channel " << ch;
    }
  }
  // And back: ink percentages of the stored bytes into sRGB.
  const TCMYK inks[] = {{255, 255, 255, 255}, {0, 255, 255, 255}, {128, 64, 200, 30}, {255, 0, 128, 255}};
  std::string lines;
  for (const TCMYK& k : inks) {
    for (int v : {k.c, k.m, k.y, k.k}) lines += std::to_string((255 - v) / 255.0 * 100) + " ";
    lines += "\n";
  }
  // Bounded: out-of-gamut inks clip to 0..255 as our bytes do.
  auto rgb = TransIcc({"-s", "-i" + profile}, lines);
  ASSERT_EQ(rgb.size(), std::size(inks));
  for (size_t i = 0; i < rgb.size(); ++i) {
    TRGB got = CMYKToRGB(inks[i]);
    EXPECT_NEAR(got.r, static_cast<int>(rgb[i][0] * 257) >> 8, 1) << i;
    EXPECT_NEAR(got.g, static_cast<int>(rgb[i][1] * 257) >> 8, 1) << i;
    EXPECT_NEAR(got.b, static_cast<int>(rgb[i][2] * 257) >> 8, 1) << i;
  }
  UseCMYKProfiles = false;
}

TEST(ColorSpaces, ProfilesLoadOnceFromManyThreads) {
  UseCMYKProfiles = true;
  std::vector<std::thread> threads;
  std::vector<TRGB> results(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&results, i] {
      TCMYK cyan{0, 255, 255, 255};
      TRGB row[64];
      TCMYK inks[64];
      for (auto& k : inks) k = cyan;
      CMYKToRGBRow(inks, row, 64);
      results[static_cast<size_t>(i)] = row[63];
    });
  for (auto& t : threads) t.join();
  for (const TRGB& c : results) EXPECT_EQ(c, results[0]);
  EXPECT_NE(CMYKProfile(), nullptr);
  EXPECT_LT(results[0].r, 100);  // cyan ink: little red
  UseCMYKProfiles = false;
}

TEST(ICCProfile, TransformsRowsAndIsReusedForTheSameFormats) {
  VINDRAL_REQUIRE_TOOL("transicc");
  std::string bytes = CarriedCMYKProfileBytes();
  TPxICC cmyk, srgb;
  cmyk.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  srgb.LoadSystemSRGB();
  ASSERT_TRUE(srgb.IsValid());
  const uint8_t rgbRow[6] = {255, 0, 0, 10, 20, 30};  // R, G, B bytes (code 0)
  uint8_t out[8];
  ASSERT_TRUE(srgb.Transform(cmyk, 0, 2, out, rgbRow, 0, 0, 3));
  EXPECT_TRUE(srgb.HasTransform());
  auto expected = TransIcc({"-o" + WriteCarriedProfile()}, "255 0 0\n10 20 30\n");
  ASSERT_EQ(expected.size(), 2u);
  for (int i = 0; i < 2; ++i)
    for (int ch = 0; ch < 4; ++ch)
      EXPECT_NEAR(out[4 * i + ch], static_cast<int>(expected[static_cast<size_t>(i)][static_cast<size_t>(ch)] / 100 * 65535) >> 8, 1);
  // A profile that does not fit the format makes no transform.
  EXPECT_FALSE(srgb.Transform(cmyk, 5, 1, out, rgbRow, 0, 0, 3));
  EXPECT_FALSE(srgb.HasTransform());
  srgb.FreeTransform();
  EXPECT_FALSE(srgb.Applied());
}

TEST(ICCProfile, LabRowsUseTheImageModelsLabPixels) {
  // A Lab profile made by Little CMS stands in for the Lab colour space.
  cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(labProfile, nullptr, &size);
  std::string labBytes(size, '\0');
  cmsSaveProfileToMem(labProfile, labBytes.data(), &size);
  cmsCloseProfile(labProfile);
  TPxICC srgb, lab;
  srgb.LoadSystemSRGB();
  lab.LoadFromBuffer(labBytes.data(), size);
  ASSERT_TRUE(lab.IsValid());
  TPxBitmap b(2, 1, px24RGB);
  b.SetRGB(0, 0, TRGB{50, 100, 200});
  b.SetRGB(1, 0, TRGB{255, 255, 255});
  ASSERT_TRUE(srgb.ConvertBitmap(b, pxCIELab, lab));
  EXPECT_EQ(b.PixelFormat(), pxCIELab);
  EXPECT_TRUE(srgb.Applied());
  TCIELab white;
  std::memcpy(&white, b.GetScanline(0) + 3, 3);
  EXPECT_GE(white.l, 254);
  EXPECT_LE(std::abs(white.a), 1);
  TPxICC target;
  target.LoadSystemSRGB();
  ASSERT_TRUE(lab.ConvertBitmap(b, px24RGB, target));
  TRGB back = b.GetRGB(0, 0);
  EXPECT_NEAR(back.r, 200, 2);
  EXPECT_NEAR(back.g, 100, 2);
  EXPECT_NEAR(back.b, 50, 2);
}

TEST(ICCProfile, ConvertBitmapRefusesOtherFormats) {
  TPxICC srgb;
  srgb.LoadSystemSRGB();
  TPxBitmap bw(4, 4, px1g);
  bw.Fill(1);
  EXPECT_FALSE(srgb.ConvertBitmap(bw, px24RGB, srgb));
  EXPECT_EQ(bw.PixelFormat(), px1g);
  EXPECT_FALSE(srgb.Applied());
}

TEST(ICCProfile, CMYKImageConvertsToBlueGreenRedRows) {
  std::string bytes = CarriedCMYKProfileBytes();
  TPxICC cmyk, srgb;
  cmyk.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  srgb.LoadSystemSRGB();
  TPxBitmap b(1, 1, pxCMYK);
  TCMYK magenta{255, 0, 255, 255};
  std::memcpy(b.GetScanline(0), &magenta, 4);
  ASSERT_TRUE(cmyk.ConvertBitmap(b, px24RGB, srgb));
  TRGB c = b.GetRGB(0, 0);
  EXPECT_GT(c.r, 180);
  EXPECT_LT(c.g, 60);
  EXPECT_TRUE(cmyk.Applied());
  EXPECT_FALSE(cmyk.HasTransform());
}

TEST(ICCProfile, ShortOrBrokenProfilesGiveNoTexts) {
  std::string bytes = CarriedCMYKProfileBytes();
  TPxICC small;
  small.LoadFromBuffer(bytes.data(), 128);
  EXPECT_EQ(small.Description(), "");
  std::string broken = bytes;
  broken[132 + 4] = '\x7F';  // the first tag's offset far outside
  TPxICC b;
  b.LoadFromBuffer(broken.data(), static_cast<int64_t>(broken.size()));
  EXPECT_EQ(b.Description(), "");
  TBytesStream out;
  b.SaveToStream(out, false);
  EXPECT_EQ(out.Size(), static_cast<int64_t>(broken.size()) + 4);
}
