// The bump map, lens and wave effects at the values where they must do
// nothing or something exactly known.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "imaging/processing/PxDistortions.h"
#include "imaging/processing/PxFlip.h"

using namespace vindral;

namespace {

void Noise(TPxBitmap& Image, int W, int H) {
  Image.Allocate(W, H, px24RGB);
  uint32_t N = 99;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      N = N * 1103515245u + 12345u;
      Image.SetRGB(X, Y,
                   TRGB{static_cast<uint8_t>(N >> 24), static_cast<uint8_t>(N >> 16), static_cast<uint8_t>(N >> 8)});
    }
}

}  // namespace

TEST(Distortions, SettingsThatLeaveTheImageAlone) {
  TProgressRec None;
  struct Case {
    const char* Name;
    std::function<void(TPxBitmap&)> Effect;
  } Cases[] = {
      {"bump at 100 %",
       [&](TPxBitmap& B) {
         BumpMap(B, 20, 10, 30, 20, 100, TRGB{255, 255, 255}, 0, 0, 41, 27, None);
       }},
      {"bump without light",
       [&](TPxBitmap& B) {
         BumpMap(B, 20, 10, 0, 20, 0, TRGB{255, 255, 255}, 0, 0, 41, 27, None);
       }},
      {"lens 0.5", [&](TPxBitmap& B) { LensEffect(B, 20, 13, 30, 20, 0.5, None); }},
      {"lens -0.5", [&](TPxBitmap& B) { LensEffect(B, 20, 13, 30, 20, -0.5, None); }},
      {"wave amplitude 0", [&](TPxBitmap& B) { WaveEffect(B, 0, 10, 30, false, None); }},
      {"wave length 0", [&](TPxBitmap& B) { WaveEffect(B, 5, 0, 30, true, None); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPxBitmap Image, Before;
    Noise(Image, 41, 27);
    Before.Assign(Image);
    C.Effect(Image);
    EXPECT_TRUE(PxBitmapsEqual(Image, Before));
  }
  // Other pixel formats are left alone.
  TPxBitmap Gray(20, 20, px8g), Before;
  Gray.Fill(77);
  Before.Assign(Gray);
  WaveEffect(Gray, 5, 10, 0, false, None);
  LensEffect(Gray, 10, 10, 10, 10, 2, None);
  BumpMap(Gray, 10, 10, 10, 10, 0, TRGB{}, 0, 0, 20, 20, None);
  EXPECT_TRUE(PxBitmapsEqual(Gray, Before));
}

TEST(Distortions, BumpMapOfAFlatImageIsTheLightDisc) {
  TPxBitmap Image(101, 81, px24RGB);
  Image.Fill(0x808080);
  TProgressRec Progress;
  int Last = -1;
  bool Rising = true;
  Progress.Callback = [&](TObject*, int P) {
    Rising = Rising && P >= Last;
    Last = P;
  };
  BumpMap(Image, 50, 40, 20, 10, 0, TRGB{0, 0, 255}, 0, 0, 101, 81, Progress);
  EXPECT_TRUE(Rising);
  EXPECT_EQ(Last, 100);
  struct Case {
    int X, Y, Red;
  } Cases[] = {
      // The middle is the mean of two diagonal neighbours, 253.
      {50, 40, 253},
      // Trunc(1 / 20 * 128) = 6: 256 * (1 - 6 / 128) = 244.
      {51, 40, 244},
      // Trunc(19 / 20 * 128) = 121: 256 * (1 - 121 / 128) = 14.
      {69, 40, 14},
      // Beyond the light's width and height the table index is held to 0
      // (black) on one side and 255 (1 / 128 from the rim: 2) on the other.
      {71, 40, 0},
      {50, 51, 0},
      {29, 40, 2},
      {50, 29, 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.X) + "," + std::to_string(C.Y));
    EXPECT_EQ(Image.GetRGB(C.X, C.Y), (TRGB{0, 0, static_cast<uint8_t>(C.Red)}));
  }
}

TEST(Distortions, LensChangesOnlyInsideItsEllipse) {
  TPxBitmap Image, Before;
  Noise(Image, 60, 40);
  Before.Assign(Image);
  TProgressRec None;
  LensEffect(Image, 30, 20, 40, 30, 1.8, None);
  // Lens rectangle: columns 10..49, rows 5..34.
  int Changed = 0;
  for (int Y = 0; Y < 40; ++Y)
    for (int X = 0; X < 60; ++X) {
      const double DX = X - 10 - 20 + 0.5, DY = 15 - (Y - 5) - 0.5;
      const bool InEllipse = X >= 10 && X < 50 && Y >= 5 && Y < 35 && 225 - 225 * DX * DX / 400 > DY * DY;
      if (!InEllipse) {
        EXPECT_EQ(Image.GetRGB(X, Y), Before.GetRGB(X, Y)) << X << "," << Y;
      } else {
        Changed += !(Image.GetRGB(X, Y) == Before.GetRGB(X, Y));
      }
    }
  EXPECT_GT(Changed, 300);
}

TEST(Distortions, ReflectiveWaveWithoutDisplacementSamplesTheCentre) {
  // Odd sides put the centre on a pixel; a block of one colour around it.
  TPxBitmap Image;
  Noise(Image, 41, 41);
  for (int Y = 18; Y <= 22; ++Y)
    for (int X = 18; X <= 22; ++X) Image.SetRGB(X, Y, TRGB{200, 100, 50});
  TProgressRec None;
  const int Amplitude = 3, WaveLength = 4, Phase = 0;
  WaveEffect(Image, Amplitude, WaveLength, Phase, true, None);
  int Checked = 0;
  for (int Y = 0; Y < 41; ++Y)
    for (int X = 0; X < 41; ++X) {
      const double DX = X - 20, DY = (40 - Y) - 20;
      const double A = std::sin(std::sqrt(DX * DX + DY * DY) / 8 * 2 * M_PI) * Amplitude;
      if (std::fabs(A) * 40 > 1e-9) continue;
      ++Checked;
      const TRGB C = Image.GetRGB(X, Y);
      // The mix of four equal samples may come out one below by rounding.
      EXPECT_TRUE(C.b >= 199 && C.g >= 99 && C.r >= 49) << X << "," << Y;
    }
  // The centre and the points at distances 4, 8, 12, ... along the axes.
  EXPECT_GE(Checked, 9);
}
