// The resampler: weights, paths, formats and the threaded horizontal pass.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxResample.h"

using namespace vindral;

namespace {

void Noise(TPxBitmap& b, uint32_t seed) {
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* row = b.GetScanline(y);
    for (int i = 0; i < b.RowLen(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      row[i] = static_cast<uint8_t>(seed >> 24);
    }
  }
}

std::string Bytes(TPxBitmap& b) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) s.append(reinterpret_cast<char*>(b.GetScanline(y)), static_cast<size_t>(b.RowLen()));
  return s;
}

struct Workers {
  explicit Workers(int n) { ResampleWorkerCount = n; }
  ~Workers() { ResampleWorkerCount = 0; }
};

}  // namespace

TEST(Resample, CornersLineUpAndTheMiddleIsTheMean) {
  TPxBitmap source(2, 2, px24RGB), dest(3, 3, px24RGB);
  source.SetRGB(0, 0, TRGB{0, 0, 0});
  source.SetRGB(1, 0, TRGB{100, 100, 100});
  source.SetRGB(0, 1, TRGB{200, 200, 200});
  source.SetRGB(1, 1, TRGB{60, 60, 60});
  ResampleImage(source, dest, rfTriangle, nullptr, nullptr);
  EXPECT_EQ(dest.GetRGB(0, 0).r, 0);
  EXPECT_EQ(dest.GetRGB(2, 0).r, 100);
  EXPECT_EQ(dest.GetRGB(0, 2).r, 200);
  EXPECT_EQ(dest.GetRGB(2, 2).r, 60);
  EXPECT_EQ(dest.GetRGB(1, 1).r, 90);  // (50 + 130) / 2, each pass truncating
}

TEST(Resample, ResultsDoNotDependOnTheNumberOfWorkers) {
  TPxBitmap source(97, 61, px24RGB);
  Noise(source, 7);
  for (TResampleFilter filter : {rfTriangle, rfLanczos3, rfMitchell}) {
    std::string reference;
    for (int workers = 1; workers <= 8; ++workers) {
      Workers w(workers);
      TPxBitmap dest(41, 150, px24RGB);
      int last = -1;
      ResampleImage(source, dest, filter, nullptr, [&](TObject*, int percent) {
        EXPECT_GT(percent, last);
        last = percent;
      });
      EXPECT_EQ(last, static_cast<int>((61 + 150) * 100 / (61 + 150 + 0.5)));
      if (workers == 1)
        reference = Bytes(dest);
      else
        ASSERT_EQ(Bytes(dest), reference) << "filter " << filter << ", " << workers << " workers";
    }
  }
  // Fewer rows than workers, and a band split with a longer last band.
  for (int rows : {3, 10}) {
    TPxBitmap flat(30, rows, px24RGB);
    Noise(flat, 11);
    std::string reference;
    for (int workers = 1; workers <= 8; ++workers) {
      Workers w(workers);
      TPxBitmap dest(50, rows + 2, px24RGB);
      ResampleImage(flat, dest, rfBell, nullptr, nullptr);
      if (workers == 1)
        reference = Bytes(dest);
      else
        ASSERT_EQ(Bytes(dest), reference) << rows << " rows, " << workers << " workers";
    }
  }
}

TEST(Resample, FileBackedSourcesGiveTheSameResult) {
  TPxBitmap memory(80, 50, px24RGB), file;
  Noise(memory, 3);
  file.SetMemoryThreshold(0);
  file.Assign(memory);
  ASSERT_EQ(file.Location(), pxFile);
  TPxBitmap a(33, 70, px24RGB), b(33, 70, px24RGB);
  ResampleImage(memory, a, rfBSpline, nullptr, nullptr);
  ResampleImage(file, b, rfBSpline, nullptr, nullptr);
  EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST(Resample, StrongReductionsKeepTheAverage) {
  TPxBitmap source(1024, 4, px24RGB), dest(2, 1, px24RGB);
  source.Fill(0x808080);
  ResampleImage(source, dest, rfTriangle, nullptr, nullptr);
  EXPECT_NEAR(dest.GetRGB(0, 0).g, 128, 1);
  TPxBitmap wide(600, 1, px24RGB), one(1, 1, px24RGB);
  wide.Fill(0x404040);
  ResampleImage(wide, one, rfLanczos3, nullptr, nullptr);
  EXPECT_NEAR(one.GetRGB(0, 0).g, 64, 1);
  TPxBitmap gray(70000, 1, px8g), g1(1, 1, px8g);
  gray.Fill(200);
  ResampleGray8(gray, g1, rfMitchell);
  EXPECT_NEAR(g1.GetByte(0, 0), 200, 1);
}

TEST(Resample, NegativeLobesAndReflectedEdges) {
  TPxBitmap step(8, 1, px24RGB), up(32, 1, px24RGB);
  for (int x = 0; x < 8; ++x) step.SetRGB(x, 0, x < 4 ? TRGB{40, 40, 40} : TRGB{220, 220, 220});
  ResampleImage(step, up, rfLanczos3, nullptr, nullptr);
  int low = 255, high = 0;
  for (int x = 0; x < 32; ++x) low = std::min<int>(low, up.GetRGB(x, 0).g), high = std::max<int>(high, up.GetRGB(x, 0).g);
  EXPECT_LT(low, 40);  // ringing below the dark side
  EXPECT_GT(high, 220);
  EXPECT_NEAR(ResampleFilterValue(rfLanczos3, 0), 1, 1e-12);
  EXPECT_EQ(ResampleFilterValue(rfNearest, 0.5), 1);
  EXPECT_EQ(ResampleFilterValue(rfNearest, -0.5), 0);
  EXPECT_EQ(ResampleFilterSupport(rfBell), 1.5);
}

TEST(Resample, TinySourcesLeaveTheDestinationAlone) {
  TPxBitmap one(1, 1, px24RGB), dest(4, 4, px24RGB);
  one.Fill(0xFFFFFF);
  dest.Fill(0x000011);
  for (TResampleFilter f : {rfTriangle, rfFastLinear, rfBilinear, rfProjectBW}) {
    ResampleImage(one, dest, f, nullptr, nullptr);
    EXPECT_EQ(dest.GetRGB(3, 3), (TRGB{0, 0, 0x11})) << f;
  }
}

TEST(Resample, FormatsComeOutAsTheirPathGives) {
  struct Case {
    TPxPixelFormat Source;
    TResampleFilter Filter;
    TPxPixelFormat Result;
  };
  const Case cases[] = {
      {px8p, rfHermite, px24RGB},   {pxCMYK, rfHermite, px24RGB},  {px8p, rfBilinear, px24RGB},
      {px16g, rfBilinear, px16g},   {px16g, rfBicubic, px16g},     {px16g, rfTriangle, px24RGB},
      {pxRGB48, rfBicubic, pxRGB48}, {px8g, rfProjectBW, px8g},    {px24RGB, rfProjectBW, px1g},
      {px8g, rfLanczos3, px8g},     {px24RGB, rfFastLinear, px24RGB}, {pxCIELab, rfProjectWB, px1g},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(PixelFormatName(c.Source)) + " filter " + std::to_string(c.Filter));
    TPxBitmap source(12, 9, c.Source), dest(5, 5, c.Source);
    source.Fill(0x808080);
    ResampleImage(source, dest, c.Filter, nullptr, nullptr);
    EXPECT_EQ(dest.PixelFormat(), c.Result);
    EXPECT_EQ(dest.Width(), 5);
  }
}

TEST(Resample, ProjectionKeepsThinLines) {
  TPxBitmap page(100, 100, px24RGB), small(10, 10, px24RGB);
  page.Fill(0xFFFFFF);
  for (int x = 0; x < 100; ++x) page.SetRGB(x, 47, TRGB{0, 0, 0});
  page.SetRGB(3, 3, TRGB{200, 200, 128});  // neither black nor white
  int lastPercent = -1;
  ResampleImage(page, small, rfProjectBW, nullptr, [&](TObject*, int percent) { lastPercent = percent; });
  ASSERT_EQ(small.PixelFormat(), px1g);
  EXPECT_EQ(lastPercent, 85);  // after row 9 of 10: Trunc(9 x 100 / 10.5)
  int blackRows = 0;
  for (int y = 0; y < 10; ++y) blackRows += small.GetPixelAsRGB(5, y).r == 0;
  EXPECT_EQ(blackRows, 1);
  EXPECT_EQ(small.GetPixelAsRGB(0, 0).r, 255);
  TPxBitmap night(64, 64, px1g), out(8, 8, px1g);
  night.GetScanline(30)[4] = 0x10;  // one white pixel
  ResampleBilevel(night, out, rfProjectWB);
  int white = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) white += out.GetPixelAsRGB(x, y).r == 255;
  EXPECT_EQ(white, 1);
}

TEST(Resample, FastLinearAveragesAndInterpolates) {
  TPxBitmap row(4, 2, px24RGB), taller(4, 4, px24RGB);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) row.SetRGB(x, y, x % 2 ? TRGB{100, 100, 100} : TRGB{0, 0, 0});
  ResampleImage(row, taller, rfFastLinear, nullptr, nullptr);
  EXPECT_EQ(taller.GetRGB(0, 0).g, 50);  // unchanged width: mean with the right neighbour
  EXPECT_EQ(taller.GetRGB(3, 3).g, 100);  // the last pixel has no right neighbour
  TPxBitmap same(4, 2, px24RGB);
  ResampleImage(row, same, rfFastLinear, nullptr, nullptr);
  EXPECT_EQ(Bytes(same), Bytes(row));
}

TEST(Resample, AreaFiltersAverageBlocksAndInterpolate) {
  TPxBitmap source(4, 4, px8g), half(2, 2, px8g);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) source.SetByte(x, y, static_cast<uint8_t>(x < 2 ? 10 : 250));
  ResampleImage(source, half, rfBilinear, nullptr, nullptr);
  EXPECT_EQ(half.GetByte(0, 0), 10);
  EXPECT_EQ(half.GetByte(1, 1), 250);
  TPxBitmap words(2, 1, px16g), wide(8, 1, px16g);
  words.SetWord(0, 0, 0);
  words.SetWord(1, 0, 60000);
  ResampleImage(words, wide, rfBicubic, nullptr, nullptr);
  // Each sample is taken at the end of its segment: a quarter of the way.
  EXPECT_NEAR(wide.GetWord(0, 0), 15000, 2000);
  EXPECT_LT(wide.GetWord(0, 0), wide.GetWord(1, 0));
  EXPECT_LT(wide.GetWord(1, 0), wide.GetWord(2, 0));
  EXPECT_LE(wide.GetWord(7, 0), 60000);
  EXPECT_EQ(CubicConvolution(0, 10, 20, 30, 0, 0, 255), 10);
  EXPECT_EQ(CubicConvolution(0, 10, 20, 30, 1, 0, 255), 20);
}

TEST(Resample, BilevelSourcesBecomeGray) {
  TPxBitmap bits(16, 16, px1g), gray(4, 4, px24RGB);
  for (int y = 0; y < 16; ++y) bits.GetScanline(y)[0] = 0xF0;  // left quarter white
  ResampleBilevel(bits, gray, rfTriangle);
  EXPECT_GT(gray.GetRGB(0, 2).g, 200);
  EXPECT_LT(gray.GetRGB(3, 2).g, 30);
  TPxBitmap shrunk(8, 8, px24RGB);
  ShrinkBilevelToGray24(bits, 0, 0, 15, 15, shrunk);
  EXPECT_EQ(shrunk.GetRGB(1, 4).g, 255);
  EXPECT_LT(shrunk.GetRGB(7, 4).g, 10);
  // 7 rows into 2: sy = 3.5, so row 1's block runs to Trunc(3.5 + 3 / 2) = 5.
  TPxBitmap column(1, 7, px1g), two(1, 2, px24RGB);
  column.GetScanline(5)[0] = 0x80;
  ShrinkBilevelToGray24(column, 0, 0, 0, 6, two);
  EXPECT_EQ(two.GetRGB(0, 1).g, 51);  // one set bit among rows 1 .. 5
  EXPECT_EQ(two.GetRGB(0, 0).g, 0);
  TPxBitmap mixed(32, 8, px24RGB);  // wider, lower: linear on both axes
  ResampleBilevel(bits, mixed, rfFastLinear);
  EXPECT_EQ(mixed.GetRGB(0, 4).g, 255);
}

TEST(Resample, NearestKeepsTheFormatAndFillsAnEmptyDestination) {
  TPxBitmap source(4, 4, px8p), dest;
  source.SetPaletteEntry(2, TRGB{5, 6, 7});
  source.SetByte(3, 3, 2);
  ResampleNearest(source, dest, nullptr, nullptr);
  EXPECT_EQ(dest.Width(), 4);
  EXPECT_EQ(dest.GetByte(3, 3), 2);
  TPxBitmap big(8, 8, px8p);
  ResampleNearest(source, big, nullptr, nullptr);
  EXPECT_EQ(big.GetByte(7, 7), 2);
  EXPECT_EQ(big.GetPaletteEntry(2), (TRGB{5, 6, 7}));
  TPxBitmap bits(9, 1, px1g), twice(18, 1, px1g);
  bits.GetScanline(0)[1] = 0x80;
  ResampleNearest(bits, twice, nullptr, nullptr);
  EXPECT_EQ(twice.GetPixelAsRGB(16, 0).r, 255);
  EXPECT_EQ(twice.GetPixelAsRGB(15, 0).r, 0);
}

TEST(Resample, AnExceptionOfTheProgressHandlerWaitsForTheWorkers) {
  Workers w(4);
  TPxBitmap source(64, 200, px24RGB), dest(32, 100, px24RGB);
  Noise(source, 9);
  EXPECT_THROW(ResampleImage(source, dest, rfMitchell, nullptr, [](TObject*, int) { throw std::runtime_error("stop"); }),
               std::runtime_error);
}
