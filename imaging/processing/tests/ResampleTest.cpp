// The resampler: weights, paths, formats and the threaded horizontal pass.
#include <gtest/gtest.h>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer run time's own count (gcc installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxResample.h"
#include "imaging/processing/tests/ResampleReference.h"

using namespace vindral;

namespace {

void Noise(TPxBitmap& B, uint32_t State) {
  for (int Y = 0; Y < B.Height(); ++Y) {
    uint8_t* Row = B.GetScanline(Y);
    for (int I = 0; I < B.RowLen(); ++I) {
      State = State * 1664525u + 1013904223u;
      Row[I] = static_cast<uint8_t>(State >> 24);
    }
  }
}

std::string Bytes(TPxBitmap& B) {
  std::string S;
  for (int Y = 0; Y < B.Height(); ++Y)
    S.append(reinterpret_cast<char*>(B.GetScanline(Y)), static_cast<size_t>(B.RowLen()));
  return S;
}

// N workers for every job, however small, so that the small pictures of
// these tests really are split.
struct Workers {
  explicit Workers(int N) : FSaved(ResampleWorkPerThread) {
    ResampleWorkerCount = N;
    ResampleWorkPerThread = 0;
  }
  ~Workers() {
    ResampleWorkerCount = 0;
    ResampleWorkPerThread = FSaved;
  }
  double FSaved;
};

}  // namespace

TEST(Resample, CornersLineUpAndTheMiddleIsTheMean) {
  TPxBitmap Source(2, 2, px24RGB), Dest(3, 3, px24RGB);
  Source.SetRGB(0, 0, TRGB{0, 0, 0});
  Source.SetRGB(1, 0, TRGB{100, 100, 100});
  Source.SetRGB(0, 1, TRGB{200, 200, 200});
  Source.SetRGB(1, 1, TRGB{60, 60, 60});
  ResampleImage(Source, Dest, rfTriangle, nullptr, nullptr);
  EXPECT_EQ(Dest.GetRGB(0, 0).r, 0);
  EXPECT_EQ(Dest.GetRGB(2, 0).r, 100);
  EXPECT_EQ(Dest.GetRGB(0, 2).r, 200);
  EXPECT_EQ(Dest.GetRGB(2, 2).r, 60);
  EXPECT_EQ(Dest.GetRGB(1, 1).r, 90);  // (50 + 130) / 2, each pass truncating
}

TEST(Resample, ResultsDoNotDependOnTheNumberOfWorkers) {
  TPxBitmap Source(97, 61, px24RGB);
  Noise(Source, 7);
  for (TResampleFilter Filter : {rfTriangle, rfLanczos3, rfMitchell}) {
    std::string Reference;
    for (int AWorkers = 1; AWorkers <= 8; ++AWorkers) {
      Workers W(AWorkers);
      TPxBitmap Dest(41, 150, px24RGB);
      int Last = -1;
      ResampleImage(Source, Dest, Filter, nullptr, [&](TObject*, int Percent) {
        EXPECT_GT(Percent, Last);
        Last = Percent;
      });
      EXPECT_EQ(Last, static_cast<int>((61 + 150) * 100 / (61 + 150 + 0.5)));
      if (AWorkers == 1)
        Reference = Bytes(Dest);
      else
        ASSERT_EQ(Bytes(Dest), Reference) << "filter " << Filter << ", " << AWorkers << " workers";
    }
  }
  // Fewer rows than workers, and a band split with a longer last band.
  for (int Rows : {3, 10}) {
    TPxBitmap Flat(30, Rows, px24RGB);
    Noise(Flat, 11);
    std::string Reference;
    for (int AWorkers = 1; AWorkers <= 8; ++AWorkers) {
      Workers W(AWorkers);
      TPxBitmap Dest(50, Rows + 2, px24RGB);
      ResampleImage(Flat, Dest, rfBell, nullptr, nullptr);
      if (AWorkers == 1)
        Reference = Bytes(Dest);
      else
        ASSERT_EQ(Bytes(Dest), Reference) << Rows << " rows, " << AWorkers << " workers";
    }
  }
}

TEST(Resample, FileBackedSourcesGiveTheSameResult) {
  TPxBitmap Memory(80, 50, px24RGB), File;
  Noise(Memory, 3);
  File.SetMemoryThreshold(0);
  File.Assign(Memory);
  ASSERT_EQ(File.Location(), pxFile);
  TPxBitmap A(33, 70, px24RGB), B(33, 70, px24RGB);
  ResampleImage(Memory, A, rfBSpline, nullptr, nullptr);
  ResampleImage(File, B, rfBSpline, nullptr, nullptr);
  EXPECT_EQ(Bytes(A), Bytes(B));
}

TEST(Resample, StrongReductionsKeepTheAverage) {
  TPxBitmap Source(1024, 4, px24RGB), Dest(2, 1, px24RGB);
  Source.Fill(0x808080);
  ResampleImage(Source, Dest, rfTriangle, nullptr, nullptr);
  EXPECT_NEAR(Dest.GetRGB(0, 0).g, 128, 1);
  TPxBitmap Wide(600, 1, px24RGB), One(1, 1, px24RGB);
  Wide.Fill(0x404040);
  ResampleImage(Wide, One, rfLanczos3, nullptr, nullptr);
  EXPECT_NEAR(One.GetRGB(0, 0).g, 64, 1);
  TPxBitmap Gray(70000, 1, px8g), G1(1, 1, px8g);
  Gray.Fill(200);
  ResampleGray8(Gray, G1, rfMitchell);
  EXPECT_NEAR(G1.GetByte(0, 0), 200, 1);
}

TEST(Resample, NegativeLobesAndReflectedEdges) {
  TPxBitmap Step(8, 1, px24RGB), Up(32, 1, px24RGB);
  for (int X = 0; X < 8; ++X) Step.SetRGB(X, 0, X < 4 ? TRGB{40, 40, 40} : TRGB{220, 220, 220});
  ResampleImage(Step, Up, rfLanczos3, nullptr, nullptr);
  int Low = 255, High = 0;
  for (int X = 0; X < 32; ++X)
    Low = std::min<int>(Low, Up.GetRGB(X, 0).g), High = std::max<int>(High, Up.GetRGB(X, 0).g);
  EXPECT_LT(Low, 40);  // ringing below the dark side
  EXPECT_GT(High, 220);
  EXPECT_NEAR(ResampleFilterValue(rfLanczos3, 0), 1, 1e-12);
  EXPECT_EQ(ResampleFilterValue(rfNearest, 0.5), 1);
  EXPECT_EQ(ResampleFilterValue(rfNearest, -0.5), 0);
  EXPECT_EQ(ResampleFilterSupport(rfBell), 1.5);
}

TEST(Resample, TinySourcesLeaveTheDestinationAlone) {
  TPxBitmap One(1, 1, px24RGB), Dest(4, 4, px24RGB);
  One.Fill(0xFFFFFF);
  Dest.Fill(0x000011);
  for (TResampleFilter F : {rfTriangle, rfFastLinear, rfBilinear, rfProjectBW}) {
    ResampleImage(One, Dest, F, nullptr, nullptr);
    EXPECT_EQ(Dest.GetRGB(3, 3), (TRGB{0, 0, 0x11})) << F;
  }
}

TEST(Resample, FormatsComeOutAsTheirPathGives) {
  struct Case {
    TPxPixelFormat Source;
    TResampleFilter Filter;
    TPxPixelFormat Result;
  };
  const Case Cases[] = {
      {px8p, rfHermite, px24RGB},    {pxCMYK, rfHermite, px24RGB},     {px8p, rfBilinear, px24RGB},
      {px16g, rfBilinear, px16g},    {px16g, rfBicubic, px16g},        {px16g, rfTriangle, px24RGB},
      {pxRGB48, rfBicubic, pxRGB48}, {px8g, rfProjectBW, px8g},        {px24RGB, rfProjectBW, px1g},
      {px8g, rfLanczos3, px8g},      {px24RGB, rfFastLinear, px24RGB}, {pxCIELab, rfProjectWB, px1g},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(PixelFormatName(C.Source)) + " filter " + std::to_string(C.Filter));
    TPxBitmap Source(12, 9, C.Source), Dest(5, 5, C.Source);
    Source.Fill(0x808080);
    ResampleImage(Source, Dest, C.Filter, nullptr, nullptr);
    EXPECT_EQ(Dest.PixelFormat(), C.Result);
    EXPECT_EQ(Dest.Width(), 5);
  }
}

TEST(Resample, ProjectionKeepsThinLines) {
  TPxBitmap Page(100, 100, px24RGB), Small(10, 10, px24RGB);
  Page.Fill(0xFFFFFF);
  for (int X = 0; X < 100; ++X) Page.SetRGB(X, 47, TRGB{0, 0, 0});
  Page.SetRGB(3, 3, TRGB{200, 200, 128});  // neither black nor white
  int LastPercent = -1;
  ResampleImage(Page, Small, rfProjectBW, nullptr, [&](TObject*, int Percent) { LastPercent = Percent; });
  ASSERT_EQ(Small.PixelFormat(), px1g);
  EXPECT_EQ(LastPercent, 85);  // after row 9 of 10: Trunc(9 x 100 / 10.5)
  int BlackRows = 0;
  for (int Y = 0; Y < 10; ++Y) BlackRows += Small.GetPixelAsRGB(5, Y).r == 0;
  EXPECT_EQ(BlackRows, 1);
  EXPECT_EQ(Small.GetPixelAsRGB(0, 0).r, 255);
  TPxBitmap Night(64, 64, px1g), Out(8, 8, px1g);
  Night.GetScanline(30)[4] = 0x10;  // one white pixel
  ResampleBilevel(Night, Out, rfProjectWB);
  int White = 0;
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) White += Out.GetPixelAsRGB(X, Y).r == 255;
  EXPECT_EQ(White, 1);
}

TEST(Resample, FastLinearAveragesAndInterpolates) {
  TPxBitmap Row(4, 2, px24RGB), Taller(4, 4, px24RGB);
  for (int X = 0; X < 4; ++X)
    for (int Y = 0; Y < 2; ++Y) Row.SetRGB(X, Y, X % 2 ? TRGB{100, 100, 100} : TRGB{0, 0, 0});
  ResampleImage(Row, Taller, rfFastLinear, nullptr, nullptr);
  EXPECT_EQ(Taller.GetRGB(0, 0).g, 50);   // unchanged width: mean with the right neighbour
  EXPECT_EQ(Taller.GetRGB(3, 3).g, 100);  // the last pixel has no right neighbour
  TPxBitmap Same(4, 2, px24RGB);
  ResampleImage(Row, Same, rfFastLinear, nullptr, nullptr);
  EXPECT_EQ(Bytes(Same), Bytes(Row));
}

TEST(Resample, AreaFiltersAverageBlocksAndInterpolate) {
  TPxBitmap Source(4, 4, px8g), Half(2, 2, px8g);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) Source.SetByte(X, Y, static_cast<uint8_t>(X < 2 ? 10 : 250));
  ResampleImage(Source, Half, rfBilinear, nullptr, nullptr);
  EXPECT_EQ(Half.GetByte(0, 0), 10);
  EXPECT_EQ(Half.GetByte(1, 1), 250);
  TPxBitmap Words(2, 1, px16g), Wide(8, 1, px16g);
  Words.SetWord(0, 0, 0);
  Words.SetWord(1, 0, 60000);
  ResampleImage(Words, Wide, rfBicubic, nullptr, nullptr);
  // Each sample is taken at the end of its segment: a quarter of the way.
  EXPECT_NEAR(Wide.GetWord(0, 0), 15000, 2000);
  EXPECT_LT(Wide.GetWord(0, 0), Wide.GetWord(1, 0));
  EXPECT_LT(Wide.GetWord(1, 0), Wide.GetWord(2, 0));
  EXPECT_LE(Wide.GetWord(7, 0), 60000);
  EXPECT_EQ(CubicConvolution(0, 10, 20, 30, 0, 0, 255), 10);
  EXPECT_EQ(CubicConvolution(0, 10, 20, 30, 1, 0, 255), 20);
}

TEST(Resample, BilevelSourcesBecomeGray) {
  TPxBitmap Bits(16, 16, px1g), Gray(4, 4, px24RGB);
  for (int Y = 0; Y < 16; ++Y) Bits.GetScanline(Y)[0] = 0xF0;  // left quarter white
  ResampleBilevel(Bits, Gray, rfTriangle);
  EXPECT_GT(Gray.GetRGB(0, 2).g, 200);
  EXPECT_LT(Gray.GetRGB(3, 2).g, 30);
  TPxBitmap Shrunk(8, 8, px24RGB);
  ShrinkBilevelToGray24(Bits, 0, 0, 15, 15, Shrunk);
  EXPECT_EQ(Shrunk.GetRGB(1, 4).g, 255);
  EXPECT_LT(Shrunk.GetRGB(7, 4).g, 10);
  // 7 rows into 2: sy = 3.5, so row 1's block runs to Trunc(3.5 + 3 / 2) = 5.
  TPxBitmap Column(1, 7, px1g), Two(1, 2, px24RGB);
  Column.GetScanline(5)[0] = 0x80;
  ShrinkBilevelToGray24(Column, 0, 0, 0, 6, Two);
  EXPECT_EQ(Two.GetRGB(0, 1).g, 51);  // one set bit among rows 1 .. 5
  EXPECT_EQ(Two.GetRGB(0, 0).g, 0);
  TPxBitmap Mixed(32, 8, px24RGB);  // wider, lower: linear on both axes
  ResampleBilevel(Bits, Mixed, rfFastLinear);
  EXPECT_EQ(Mixed.GetRGB(0, 4).g, 255);
}

TEST(Resample, NearestKeepsTheFormatAndFillsAnEmptyDestination) {
  TPxBitmap Source(4, 4, px8p), Dest;
  Source.SetPaletteEntry(2, TRGB{5, 6, 7});
  Source.SetByte(3, 3, 2);
  ResampleNearest(Source, Dest, nullptr, nullptr);
  EXPECT_EQ(Dest.Width(), 4);
  EXPECT_EQ(Dest.GetByte(3, 3), 2);
  TPxBitmap Big(8, 8, px8p);
  ResampleNearest(Source, Big, nullptr, nullptr);
  EXPECT_EQ(Big.GetByte(7, 7), 2);
  EXPECT_EQ(Big.GetPaletteEntry(2), (TRGB{5, 6, 7}));
  TPxBitmap Bits(9, 1, px1g), Twice(18, 1, px1g);
  Bits.GetScanline(0)[1] = 0x80;
  ResampleNearest(Bits, Twice, nullptr, nullptr);
  EXPECT_EQ(Twice.GetPixelAsRGB(16, 0).r, 255);
  EXPECT_EQ(Twice.GetPixelAsRGB(15, 0).r, 0);
}

TEST(Resample, AnExceptionOfTheProgressHandlerWaitsForTheWorkers) {
  Workers W(4);
  TPxBitmap Source(64, 200, px24RGB), Dest(32, 100, px24RGB);
  Noise(Source, 9);
  EXPECT_THROW(
      ResampleImage(Source, Dest, rfMitchell, nullptr, [](TObject*, int) { throw std::runtime_error("stop"); }),
      std::runtime_error);
}

// The vectorised, threaded kernels against the earlier scalar ones: every
// filter, every path's formats, reductions, enlargements, mixed axes and
// reductions strong enough for the finer weight units and the integer loops;
// the weighted filters identical to the earlier result, the others within 1,
// identical for 1 to 8 workers, and the same progress values on one worker.
TEST(Resample, KernelsMatchTheEarlierOnesOnEveryFilter) {
  struct Size {
    int Sw, Sh, Dw, Dh;
  };
  // 2001 to 9 takes weights in 1/4000, whose quotients are the largest the
  // single-precision division is trusted with.
  const Size Sizes[] = {{61, 47, 17, 13}, {23, 19, 50, 41}, {40, 30, 90, 11}, {37, 5, 37, 12}, {1500, 3, 2, 3},
                        {7000, 3, 1, 3},  {9, 700, 4, 1},   {2, 2, 3, 3},     {2001, 3, 9, 3}};
  const TPxPixelFormat Formats[] = {px24RGB, px8g, px1g, px16g, pxRGB48};
  uint32_t Pattern = 1;
  for (const Size& Z : Sizes)
    for (TPxPixelFormat Format : Formats)
      for (int F = rfTriangle; F <= rfProjectWB; ++F) {
        const TResampleFilter Filter = static_cast<TResampleFilter>(F);
        TPxBitmap Source(Z.Sw, Z.Sh, Format);
        Noise(Source, ++Pattern);
        auto Run = [&](bool Earlier, int AWorkers, std::vector<int>* Progress) {
          TPxBitmap Dest(Z.Dw, Z.Dh, Format == px1g ? px24RGB : Format);
          Dest.SetLocation(pxMemory);
          TPxProgressEvent OnProgress = nullptr;
          if (Progress) OnProgress = [Progress](TObject*, int Percent) { Progress->push_back(Percent); };
          if (Earlier) {
            reference::ResampleWorkerCount = 1;
            if (Format == px1g)
              reference::ResampleBilevel(Source, Dest, Filter);
            else
              reference::ResampleImage(Source, Dest, Filter, nullptr, OnProgress);
          } else {
            Workers W(AWorkers);
            if (Format == px1g)
              ResampleBilevel(Source, Dest, Filter);
            else
              ResampleImage(Source, Dest, Filter, nullptr, OnProgress);
          }
          return std::make_pair(Bytes(Dest), Dest.PixelFormat());
        };
        std::vector<int> EarlierProgress, Progress;
        const auto Earlier = Run(true, 1, &EarlierProgress);
        const auto One = Run(false, 1, &Progress);
        const std::string Where = std::to_string(Z.Sw) + "x" + std::to_string(Z.Sh) + " to " + std::to_string(Z.Dw) +
                                  "x" + std::to_string(Z.Dh) + ", format " + std::to_string(Format) + ", filter " +
                                  std::to_string(F);
        ASSERT_EQ(One.second, Earlier.second) << Where;
        ASSERT_EQ(One.first.size(), Earlier.first.size()) << Where;
        int Worst = 0;
        for (size_t I = 0; I < One.first.size(); ++I)
          Worst =
              std::max(Worst, std::abs(static_cast<uint8_t>(One.first[I]) - static_cast<uint8_t>(Earlier.first[I])));
        EXPECT_LE(Worst, 1) << Where;
        if (F <= rfLinear) EXPECT_EQ(Worst, 0) << Where;
        EXPECT_EQ(Progress, EarlierProgress) << Where;
        for (int AWorkers = 2; AWorkers <= 8; AWorkers += 3) ASSERT_EQ(Run(false, AWorkers, nullptr), One) << Where;
      }
}

// Bitmaps in memory take the fused passes, a file-backed source the two
// separate ones: byte for byte the same at the edges of the window logic
// (one row or column on either side, heights enlarged or reduced by far,
// the integer loops), for every entry point and worker count.
TEST(Resample, FusedPassesEqualTheSeparateOnesAtTheEdges) {
  struct Case {
    int Sw, Sh, Dw, Dh;
    TPxPixelFormat Format;
    TResampleFilter Filter;
  };
  const Case Cases[] = {
      {50, 1, 70, 9, px24RGB, rfLanczos3},   {1, 40, 5, 90, px24RGB, rfMitchell},  {30, 200, 30, 1, px24RGB, rfBell},
      {60, 20, 1, 20, px24RGB, rfHermite},   {20, 3, 20, 500, px24RGB, rfBSpline}, {9, 3000, 9, 1, px24RGB, rfLanczos3},
      {9, 9000, 4, 2, px24RGB, rfTriangle},  {7000, 3, 1, 3, px8g, rfMitchell},    {40, 900, 40, 7, px8g, rfLanczos3},
      {33, 47, 65, 95, px1g, rfBell},        {70, 5, 3, 400, px1g, rfLinear},      {41, 29, 17, 80, px16g, rfNearest},
      {25, 31, 50, 12, pxRGB48, rfTriangle}, {2, 2, 3, 3, px24RGB, rfTriangle},
  };
  uint32_t Pattern = 40;
  for (const Case& C : Cases) {
    TPxBitmap Memory(C.Sw, C.Sh, C.Format), File;
    Noise(Memory, ++Pattern);
    File.SetMemoryThreshold(0);
    File.Assign(Memory);
    ASSERT_EQ(File.Location(), pxFile);
    auto Run = [&](TPxBitmap& Source, int AWorkers) {
      Workers W(AWorkers);
      TPxBitmap Dest(C.Dw, C.Dh, C.Format == px1g ? px24RGB : C.Format);
      Dest.SetLocation(pxMemory);
      if (C.Format == px1g)
        ResampleBilevel(Source, Dest, C.Filter);
      else if (C.Format == px8g)
        ResampleGray8(Source, Dest, C.Filter);
      else
        ResampleImage(Source, Dest, C.Filter, nullptr, nullptr);
      return Bytes(Dest);
    };
    const std::string Separate = Run(File, 1);
    const std::string Where = std::to_string(C.Sw) + "x" + std::to_string(C.Sh) + " to " + std::to_string(C.Dw) + "x" +
                              std::to_string(C.Dh) + ", format " + std::to_string(C.Format);
    for (int AWorkers : {1, 2, 3, 8}) EXPECT_EQ(Run(Memory, AWorkers), Separate) << Where << ", " << AWorkers;
  }
}

// With several workers the first pass reports worker 0's rows of its band:
// row r of the band as Trunc((r x N + 1) x p); the second pass every row.
TEST(Resample, ProgressValuesAreThoseOfWorkerZeroThenOfEveryRow) {
  struct Case {
    int Sw, Sh, Dw, Dh;
  };
  for (const Case& C : {Case{97, 61, 41, 150}, Case{30, 400, 20, 9}, Case{20, 7, 90, 300}, Case{50, 3, 20, 2}})
    for (int AWorkers : {1, 2, 4, 7}) {
      Workers W(AWorkers);
      TPxBitmap Source(C.Sw, C.Sh, px24RGB), Dest(C.Dw, C.Dh, px24RGB);
      Noise(Source, 5);
      std::vector<int> Got;
      ResampleImage(Source, Dest, rfMitchell, nullptr, [&](TObject*, int Percent) { Got.push_back(Percent); });
      const int N = std::min(AWorkers, C.Sh);
      const int Band = N > 1 ? C.Sh / N : C.Sh;
      const double P = 100.0 / (C.Sh + C.Dh + 0.5);
      std::vector<int> Expected;
      int Last = -1;
      for (int R = 0; R < Band; ++R)
        if (const int V = static_cast<int>((R * N + 1) * P); V != Last) Expected.push_back(Last = V);
      Last = -1;
      for (int I = 0; I < C.Dh; ++I)
        if (const int V = static_cast<int>((C.Sh + I + 1) * P); V != Last) Expected.push_back(Last = V);
      EXPECT_EQ(Got, Expected) << C.Sw << "x" << C.Sh << " to " << C.Dw << "x" << C.Dh << ", " << AWorkers
                               << " workers";
    }
}

// A strong reduction of the height sums nearly every source row into each
// destination row: the workers' windows must not each grow towards the
// whole picture (in floats) where one intermediate of bytes does the job.
TEST(Resample, StrongHeightReductionsNeedNoMoreMemoryThanTheIntermediate) {
  Workers W(2);
  TPxBitmap Source(3000, 2000, px24RGB), Dest(3000, 2, px24RGB);
  Source.Fill(0x306090);
  // AddressSanitizer has an allocator of its own, which glibc's counters
  // never see; it keeps the same count itself.
  auto InUse = [] {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 M = mallinfo2();
    return static_cast<int64_t>(M.uordblks + M.hblkhd);
#endif
  };
  const int64_t Before = InUse();
  int64_t Most = 0;
  ResampleImage(Source, Dest, rfTriangle, nullptr, [&](TObject*, int) { Most = std::max(Most, InUse() - Before); });
  const int64_t Intermediate = int64_t{3000} * 3 * 2000;
  EXPECT_LT(Most, 2 * Intermediate);
  EXPECT_EQ(Dest.GetRGB(1500, 1), Source.GetRGB(0, 0));
}

// Rows wider than one strip of the horizontal pass are filtered and summed a
// strip at a time over claims of several rows: byte for byte the earlier
// kernels' result, for every worker count, with the weights and windows of
// one call kept for the next (the same sizes again after others).
TEST(Resample, WideRowsInStripsAndClaimsEqualTheEarlierKernels) {
  struct Case {
    int Sw, Sh, Dw, Dh;
    TPxPixelFormat Format;
    TResampleFilter Filter;
  };
  const Case Cases[] = {
      {1500, 97, 377, 31, px24RGB, rfLanczos3}, {1300, 60, 2100, 150, px24RGB, rfMitchell},
      {2000, 333, 1000, 41, px24RGB, rfBell},   {1700, 90, 425, 23, px8g, rfBSpline},
      {1100, 35, 1100, 35, px24RGB, rfHermite}, {1500, 97, 377, 31, px24RGB, rfLanczos3},
  };
  uint32_t Pattern = 90;
  for (const Case& C : Cases) {
    TPxBitmap Source(C.Sw, C.Sh, C.Format);
    Noise(Source, ++Pattern);
    auto Run = [&](bool Earlier, int AWorkers) {
      TPxBitmap Dest(C.Dw, C.Dh, C.Format);
      Dest.SetLocation(pxMemory);
      if (Earlier) {
        reference::ResampleWorkerCount = 1;
        reference::ResampleImage(Source, Dest, C.Filter, nullptr, nullptr);
      } else {
        Workers W(AWorkers);
        ResampleImage(Source, Dest, C.Filter, nullptr, nullptr);
      }
      return Bytes(Dest);
    };
    const std::string Expected = Run(true, 1);
    for (int AWorkers : {1, 3, 8})
      EXPECT_EQ(Run(false, AWorkers), Expected)
          << C.Sw << "x" << C.Sh << " to " << C.Dw << "x" << C.Dh << ", " << AWorkers << " workers";
  }
}
