// The resampler as it stood before its kernels were vectorised and threaded
// throughout, kept unchanged as the reference the new kernels are held to.
#include "imaging/processing/tests/ResampleReference.h"
#include "imaging/processing/PxResample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxDibbitmap.h"
#include "imaging/model/PxThreadPool.h"

namespace vindral::reference {

// Declared ahead because InterpolateBilevelTo24 and ResampleImage call these two before their
// definitions. The calls are written with reference:: in front, which switches off
// argument-dependent lookup, so a function of the same name in the namespace of TPxBitmap cannot
// be picked or make the call ambiguous.
void ShrinkBilevelToGray24(TPxBitmap& Source, int X1, int Y1, int X2, int Y2, TPxBitmap& Dest);
void ResampleNearest(TPxBitmap& Source, TPxBitmap& Dest, TObject* Sender, const TPxProgressEvent& OnProgress);

// Worker count for the horizontal pass of ResampleImage. Zero or less means one worker per
// processor core; either way the number is held to the height of the image.
int ResampleWorkerCount = 0;

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// sin(pi x) / (pi x), with the limit value 1 at zero, where the quotient would be 0 / 0.
long double Sinc(long double X) {
  if (X == 0) return 1;
  X *= kPi;
  return std::sin(X) / X;
}

// Weight of a source pixel at signed distance X from the sample point, in source pixels when
// enlarging and in destination pixels when reducing. The symmetric filters use the magnitude A;
// rfNearest and rfLinear look at the sign. An unlisted filter weighs 0 everywhere.
long double Kernel(TResampleFilter Filter, long double X) {
  long double A = std::fabs(X);
  switch (Filter) {
    case rfTriangle:
      return A < 1 ? 1 - A : 0;
    case rfHermite:
      return A < 1 ? (2 * A - 3) * A * A + 1 : 0;
    case rfBell:
      // The two pieces meet at A = 0.5, where both give 0.5: 0.75 - 0.25 and 0.5 x 1 x 1.
      if (A < 0.5L) return 0.75L - A * A;
      if (A < 1.5L) return 0.5L * (A - 1.5L) * (A - 1.5L);
      return 0;
    case rfBSpline:
      // On a pixel centre this gives 2/3, with 1/6 for each direct neighbour. The three sum to 1,
      // yet the filter softens the image even when the size does not change.
      if (A < 1) return 0.5L * A * A * A - A * A + 2.0L / 3;
      if (A < 2) return (2 - A) * (2 - A) * (2 - A) / 6;
      return 0;
    case rfLanczos3:
      // Turns negative for A between 1 and 2, so weighted sums can leave 0..255; Hold clamps them.
      return A < 3 ? Sinc(X) * Sinc(X / 3) : 0;
    case rfMitchell:
      // Gives 8/9 at the centre and 1/18 at distance 1, where the second piece takes over with the
      // same 1/18. 8/9 + 2 x 1/18 = 1.
      if (A < 1) return (7 * A * A * A - 12 * A * A + 16.0L / 3) / 6;
      if (A < 2) return (-7.0L / 3 * A * A * A + 12 * A * A - 20 * A + 32.0L / 3) / 6;
      return 0;
    case rfNearest:
      // Half open, so a tie goes to one pixel. For a sample at 2.5, pixel 2 has X = 0.5 and
      // counts, while pixel 3 has X = -0.5 and does not.
      return X > -0.5L && X <= 0.5L ? 1 : 0;
    case rfLinear:
      if (X >= -1 && X < 0) return X + 1;
      if (X >= 0 && X < 1) return 1 - X;
      return 0;
    default:
      return 0;
  }
}

// Distance from which Kernel is 0 for the filter. BuildAxis looks no further than this, so a value
// smaller than the kernel's real reach would cut off its tails.
long double Support(TResampleFilter Filter) {
  switch (Filter) {
    case rfBell:
      return 1.5L;
    case rfBSpline:
    case rfMitchell:
      return 2;
    case rfLanczos3:
      return 3;
    default:
      return 1;
  }
}

// Rests on the order of the enumerators: the filters that Kernel can weigh must lie between these
// two. Callers send everything else to another algorithm.
bool IsTableFilter(TResampleFilter F) {
  return F >= rfTriangle && F <= rfLinear;
}

// The weights of one axis: for destination index i the entries
// Items[Start[i] .. Start[i + 1]) (source pixel and weight).
struct Axis {
  // Holds one more entry than there are destination pixels; the extra one closes the last range,
  // so Start[i + 1] can be read for the last i.
  std::vector<int> Start;
  // Runs in step with Weight: entry e of both describes one contribution. Pixels are already
  // folded into the source, so the passes need no bounds check.
  std::vector<int> Pixel;
  std::vector<int32_t> Weight;
  // What the weights of one destination pixel add up to before rounding, roughly. Hold divides by
  // it when the real total is 0.
  int64_t Unit = 256;
};

Axis BuildAxis(int S, int D, TResampleFilter Filter) {
  Axis AAxis;
  // Aligns the centres of the first and last pixels of both sides: from 4 to 7 pixels K = 6 / 3 =
  // 2, and destination 3 samples at 1.5. With one pixel on either side that formula would divide
  // by zero or give a scale of 0, hence the plain ratio.
  double K = (S == 1 || D == 1) ? static_cast<double>(D) / S : static_cast<double>(D - 1) / (S - 1);
  long double R = Support(Filter);
  // Weights in 1/256; a reduction strong enough to round every weight to 0
  // gets finer units (the sums are divided by the total weight anyway).
  double Unit = 256;
  // For K = 0.05 a peak weight of 1 would be 256 x 0.05 = 12.8 units. The unit becomes 16 / 0.05 =
  // 320, which brings that peak back to 16.
  if (K < 1 && 256 * K < 16) Unit = 16 / K;
  AAxis.Unit = static_cast<int64_t>(std::nearbyint(Unit));
  AAxis.Start.reserve(static_cast<size_t>(D) + 1);
  for (int I = 0; I < D; ++I) {
    AAxis.Start.push_back(static_cast<int>(AAxis.Pixel.size()));
    long double C = I / static_cast<long double>(K);
    // When reducing, the kernel is stretched by 1 / K so that source pixels between two sample
    // points still count. At K = 0.5 a radius of 1 becomes 2 source pixels.
    long double W = K >= 1 ? R : R / K;
    int64_t Lo = static_cast<int64_t>(std::floor(C - W)), Hi = static_cast<int64_t>(std::ceil(C + W));
    for (int64_t J = Lo; J <= Hi; ++J) {
      // The extra factor K when reducing balances the larger number of pixels under the stretched
      // kernel, so the weights still add up to about Unit.
      long double V = K >= 1 ? Kernel(Filter, C - J) * Unit : Kernel(Filter, (C - J) * K) * Unit * K;
      long double Rounded = std::nearbyint(V);
      if (Rounded == 0) continue;
      int64_t P = J;
      // Pixels outside the source are folded back in. On the left the mirror is pixel 0 itself, so
      // -1 becomes 1; on the right the last pixel is repeated first, so with S = 10 pixel 10
      // becomes 9 and 11 becomes 8.
      if (P < 0) P = -P;
      if (P >= S) P = 2 * static_cast<int64_t>(S) - 1 - P;
      // One fold may not be enough when the source is narrower than the kernel: with S = 2, J = 5
      // folds to -2 and ends at 0.
      P = std::clamp<int64_t>(P, 0, S - 1);
      AAxis.Pixel.push_back(static_cast<int>(P));
      AAxis.Weight.push_back(static_cast<int32_t>(Rounded));
    }
  }
  AAxis.Start.push_back(static_cast<int>(AAxis.Pixel.size()));
  return AAxis;
}

// Divides by the weights really used, so rounding them to integers does not change the brightness
// of a flat area. The division drops the fraction: 51328 / 256 = 200.5 gives 200. Sums below 0 or
// above 255 come from negative kernel lobes.
inline uint8_t Hold(int64_t Sum, int64_t Total, int64_t Unit) {
  // The rounded weights can cancel out or be missing altogether; Unit then stands in to avoid a
  // division by zero.
  if (Total == 0) Total = Unit;
  int64_t V = Sum / Total;
  return static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
}

// Source value of a bilevel pixel for the weighted passes.
enum class Fetch { Bytes, Bits };

// The horizontal pass over rows [First, First + Rows): source rows (raw
// pointers, so workers touch no shared object) into work rows.
void HorizontalPass(const std::vector<const uint8_t*>& Src, const std::vector<uint8_t*>& Work, const Axis& AAxis,
                    int Channels, Fetch AFetch, int First, int Rows, const std::function<void(int)>& RowDone) {
  const int Dw = static_cast<int>(AAxis.Start.size()) - 1;
  for (int R = 0; R < Rows; ++R) {
    // Y counts rows of the whole image and indexes Src and Work, while R counts within this band
    // and is what RowDone receives.
    int Y = First + R;
    const uint8_t* S = Src[static_cast<size_t>(Y)];
    uint8_t* D = Work[static_cast<size_t>(Y)];
    // A row without memory on either side is skipped, but RowDone still runs for it so that
    // progress moves on.
    if (S && D) {
      for (int I = 0; I < Dw; ++I) {
        int64_t Sum0 = 0, Sum1 = 0, Sum2 = 0, Total = 0;
        for (int E = AAxis.Start[static_cast<size_t>(I)]; E < AAxis.Start[static_cast<size_t>(I) + 1]; ++E) {
          int64_t W = AAxis.Weight[static_cast<size_t>(E)];
          int P = AAxis.Pixel[static_cast<size_t>(E)];
          Total += W;
          if (AFetch == Fetch::Bits) {
            // The leftmost pixel is the highest bit: P = 10 reads byte 1 with mask 0x80 >> 2 =
            // 0x20. A set bit weighs in as 255.
            Sum0 += W * ((S[P >> 3] & (0x80 >> (P & 7))) ? 255 : 0);
          } else if (Channels == 3) {
            const uint8_t* Px = S + 3 * static_cast<ptrdiff_t>(P);
            Sum0 += W * Px[0];
            Sum1 += W * Px[1];
            Sum2 += W * Px[2];
          } else {
            Sum0 += W * S[P];
          }
        }
        if (Channels == 3) {
          D[3 * I] = Hold(Sum0, Total, AAxis.Unit);
          D[3 * I + 1] = Hold(Sum1, Total, AAxis.Unit);
          D[3 * I + 2] = Hold(Sum2, Total, AAxis.Unit);
        } else {
          D[I] = Hold(Sum0, Total, AAxis.Unit);
        }
      }
    }
    if (RowDone) RowDone(R);
  }
}

// Layout of the destination samples. GrayTriple writes one computed channel into three bytes and
// is the only value the code tests for; the other two store one byte per computed sample.
enum class Output { Three, One, GrayTriple };

// What the horizontal workers share, read-only: the band split, the
// contribution lists, the source and work rows (plain pointers taken on the
// calling thread, so no worker touches a bitmap object) and the progress.
struct ResampleHorizParams {
  // Also serves to scale progress: worker 0 takes its own row count times this number as the count
  // for the whole pass.
  int ThreadCount = 1;
  int DestWidth = 0;
  // These three pointers are borrowed from locals of TwoPass. Copying the struct into a thread
  // does not extend their life, so TwoPass must wait for the pool before it leaves the block that
  // holds them.
  const Axis* Contributions = nullptr;
  const std::vector<const uint8_t*>* SourceRows = nullptr;
  const std::vector<uint8_t*>* WorkRows = nullptr;
  double ProgressScale = 0;
  // Worker 0 hands each of its percent values to the calling thread.
  std::function<void(int)> OnProgress;
  TObject* Sender = nullptr;
};

// One band of source rows of the horizontal pass.
class TResampleHorizThread : public TThread {
 public:
  TResampleHorizThread(const ResampleHorizParams& Params, int FirstRow, int RowCount, int Index)
      : FParams(Params), FIrstRow(FirstRow), FRowCount(RowCount), FIndex(Index) {}
  std::string ClassName() const override { return "TResampleHorizThread"; }

 protected:
  void Execute() override {
    std::function<void(int)> RowDone;
    // Just the first band reports, which keeps the percent values rising from a single source.
    if (FIndex == 0 && FParams.OnProgress) {
      RowDone = [this](int R) {
        // With 4 workers, 100 source and 100 destination rows the scale is 100 / 200.5. Row 24 of
        // the first band then reports (24 x 4 + 1) x 0.49875 = 48 percent.
        FParams.OnProgress(
            static_cast<int>((static_cast<int64_t>(R) * FParams.ThreadCount + 1) * FParams.ProgressScale));
      };
    }
    // Three byte channels are fixed here, so more than one worker may be asked for only with
    // 24-bit rows. The gray and bilevel callers pass a worker count of 1.
    HorizontalPass(*FParams.SourceRows, *FParams.WorkRows, *FParams.Contributions, 3, Fetch::Bytes, FIrstRow, FRowCount,
                   RowDone);
  }

 private:
  ResampleHorizParams FParams;
  int FIrstRow, FRowCount, FIndex;
};

// Takes a pointer to each row at once, which needs a bitmap whose rows all stay in memory
// together. TwoPass does not call it for a file-backed source.
std::vector<const uint8_t*> RowsOf(TPxBitmap& B) {
  std::vector<const uint8_t*> Rows(static_cast<size_t>(B.Height()));
  for (int Y = 0; Y < B.Height(); ++Y) Rows[static_cast<size_t>(Y)] = B.GetScanline(Y);
  return Rows;
}

// The two-pass weighted filter. Workers > 1 only for 24-bit sources in memory.
void TwoPass(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, Fetch AFetch, int Channels, Output AOutput,
             int Workers, TObject* Sender, const TPxProgressEvent& OnProgress) {
  const int Sw = Source.Width(), Sh = Source.Height(), Dw = Dest.Width(), Dh = Dest.Height();
  if (Sw < 1 || Sh < 1 || Dw < 1 || Dh < 1) return;
  // The intermediate image has the destination's width and the source's height: rows are resized
  // first, then columns.
  TPxWorkBitmap Work(Dw, Sh, Channels * 8);
  std::vector<uint8_t*> WorkRows(static_cast<size_t>(Sh));
  for (int Y = 0; Y < Sh; ++Y) WorkRows[static_cast<size_t>(Y)] = Work.GetScanline(Y);
  // Both passes share one scale of Sh + Dh steps. The extra 0.5 keeps the last step below 100:
  // with 100 rows on each side it gives 99.75, reported as 99.
  const double Scale = 100.0 / (Sh + Dh + 0.5);
  {
    Axis Horizontal = BuildAxis(Sw, Dw, Filter);
    // Rows of a file-backed source are mapped one at a time: read them on
    // the calling thread, one worker.
    bool FileBacked = Source.Location() == pxFile;
    std::vector<const uint8_t*> SrcRows;
    if (FileBacked) {
      Workers = 1;
      SrcRows.resize(static_cast<size_t>(Sh));
    } else {
      SrcRows = RowsOf(Source);
    }
    if (FileBacked) {
      // A row at a time through the calling thread.
      std::vector<uint8_t> Row(static_cast<size_t>(Source.RowLen()));
      TPxAccess Saved = Source.Access();
      Source.SetAccess(pxaRead);
      int Last = -1;
      // HorizontalPass indexes rows by their place in the whole image, so this table has full
      // height although one entry at a time is set.
      std::vector<const uint8_t*> One(static_cast<size_t>(Sh), nullptr);
      for (int Y = 0; Y < Sh; ++Y) {
        const uint8_t* S = Source.GetScanline(Y);
        if (S) std::memcpy(Row.data(), S, Row.size());
        One[static_cast<size_t>(Y)] = Row.data();
        HorizontalPass(One, WorkRows, Horizontal, Channels, AFetch, Y, 1, nullptr);
        One[static_cast<size_t>(Y)] = nullptr;
        int Percent = static_cast<int>((Y + 1) * Scale);
        if (OnProgress && Percent != Last) OnProgress(Sender, Last = Percent);
      }
      Source.SetAccess(Saved);
    } else if (Workers <= 1) {
      int Last = -1;
      // With one worker the pass runs on the calling thread, so the handler can be called straight
      // from it. A percent that has not changed is not repeated.
      HorizontalPass(SrcRows, WorkRows, Horizontal, Channels, AFetch, 0, Sh, [&](int R) {
        int Percent = static_cast<int>((R + 1) * Scale);
        if (OnProgress && Percent != Last) OnProgress(Sender, Last = Percent);
      });
    } else {
      // One band per worker, the last taking the rest. Worker 0's progress
      // reaches OnProgress on the calling thread, which reports it while it
      // waits: the handlers of this system update windows.
      std::mutex Lock;
      std::condition_variable Changed;
      // Latest percent from worker 0, or -1 before the first. Pending and Finished are guarded by
      // Lock. A new value overwrites an unread one, so a slow handler skips steps and does not
      // hold up a queue.
      int Pending = -1;
      bool Finished = false;
      ResampleHorizParams Params;
      Params.ThreadCount = Workers;
      Params.DestWidth = Dw;
      Params.Contributions = &Horizontal;
      Params.SourceRows = &SrcRows;
      Params.WorkRows = &WorkRows;
      Params.ProgressScale = Scale;
      Params.Sender = Sender;
      if (OnProgress) {
        Params.OnProgress = [&](int Percent) {
          std::lock_guard<std::mutex> Guard(Lock);
          Pending = Percent;
          Changed.notify_one();
        };
      }
      // Ten rows over four workers give a band of 2: rows 0-1, 2-3, 4-5, and 6-9 for the last.
      // ResampleImage holds the number of workers to the number of rows, so a band has at least
      // one row.
      const int Band = Sh / Workers;
      // Declared after the state its threads use, so it is destroyed before that state.
      TPxThreadPool Pool;
      for (int T = 0; T < Workers; ++T) {
        int First = T * Band, Rows = T == Workers - 1 ? Sh - First : Band;
        Pool.Add(std::make_unique<TResampleHorizThread>(Params, First, Rows, T));
      }
      if (OnProgress) {
        // A helper waits for the pool in creation order and wakes the
        // calling thread, which passes on every changed percent meanwhile.
        std::thread Waiter([&] {
          Pool.WaitAll();
          std::lock_guard<std::mutex> Guard(Lock);
          // Set under the lock, so the change cannot slip in between the calling thread's test of
          // the condition and its sleep.
          Finished = true;
          Changed.notify_one();
        });
        int Last = -1;
        std::exception_ptr Failure;  // a handler's exception waits for the workers
        std::unique_lock<std::mutex> Guard(Lock);
        for (;;) {
          Changed.wait(Guard, [&] { return Finished || (Pending >= 0 && Pending != Last); });
          // Looked at before Finished, so a last percent posted just before the end is still
          // passed on.
          if (Pending >= 0 && Pending != Last) {
            int Percent = Last = Pending;
            // The handler runs without the lock; otherwise worker 0 would block on its next
            // percent for as long as the handler takes.
            Guard.unlock();
            // After a handler has thrown, later values are taken and dropped. The loop must still
            // run until the workers are done, as they use locals of this function.
            if (!Failure) {
              try {
                OnProgress(Sender, Percent);
              } catch (...) {
                Failure = std::current_exception();
              }
            }
            Guard.lock();
            continue;
          }
          if (Finished) break;
        }
        Guard.unlock();
        // Must come before the rethrow: destroying a std::thread that has not been joined ends the
        // program.
        Waiter.join();
        if (Failure) std::rethrow_exception(Failure);
      } else {
        Pool.WaitAll();
      }
    }
  }
  Axis Vertical = BuildAxis(Sh, Dh, Filter);
  // Dest's access mode comes back also when a progress handler throws.
  struct RestoreAccess {
    TPxBitmap& Bitmap;
    TPxAccess Saved;
    ~RestoreAccess() { Bitmap.SetAccess(Saved); }
  } Restore{Dest, Dest.Access()};
  Dest.SetAccess(pxaWrite);
  int Last = -1;
  const int Samples = Dw * Channels;
  // One running total per sample of a destination row. The rows are added one after another, so
  // memory is read along rows and not down columns.
  std::vector<int64_t> Sums(static_cast<size_t>(Samples), 0);
  for (int I = 0; I < Dh; ++I) {
    uint8_t* D = Dest.GetScanline(I);
    if (D) {
      int From = Vertical.Start[static_cast<size_t>(I)], To = Vertical.Start[static_cast<size_t>(I) + 1];
      int64_t Total = 0;
      // The total weight depends on the row alone, so it is summed once and shared by the samples
      // of that row.
      for (int E = From; E < To; ++E) Total += Vertical.Weight[static_cast<size_t>(E)];
      std::fill(Sums.begin(), Sums.end(), 0);
      for (int E = From; E < To; ++E) {
        int64_t W = Vertical.Weight[static_cast<size_t>(E)];
        const uint8_t* Row = WorkRows[static_cast<size_t>(Vertical.Pixel[static_cast<size_t>(E)])];
        for (int X = 0; X < Samples; ++X) Sums[static_cast<size_t>(X)] += W * Row[X];
      }
      for (int X = 0; X < Samples; ++X) {
        uint8_t V = Hold(Sums[static_cast<size_t>(X)], Total, Vertical.Unit);
        if (AOutput == Output::GrayTriple) {
          // Channels is 1 in this layout, so X runs over pixels and the row needs three bytes for
          // each.
          D[3 * X] = D[3 * X + 1] = D[3 * X + 2] = V;
        } else {
          D[X] = V;
        }
      }
    }
    // Continues from the Sh steps of the first pass, so the percentage does not start again at 0.
    int Percent = static_cast<int>((Sh + I + 1) * Scale);
    if (OnProgress && Percent != Last) OnProgress(Sender, Last = Percent);
  }
}

// ResampleFastLinear24 and ResampleFastLinear8: 17-bit fractions when
// enlarging, box means when reducing.
void FastLinear(TPxBitmap& Source, TPxBitmap& Dest, int Channels, TObject* Sender, const TPxProgressEvent& OnProgress,
                bool LinearOnly = false, Fetch AFetch = Fetch::Bytes, Output AOutput = Output::Three) {
  const int Sw = Source.Width(), Sh = Source.Height(), Dw = Dest.Width(), Dh = Dest.Height();
  if (Sw < 1 || Sh < 1 || Dw < 1 || Dh < 1) return;
  const double Xs = static_cast<double>(Dw) / Sw, Ys = static_cast<double>(Dh) / Sh;
  // Equal sizes skip the passes and copy the source.
  if (Xs == 1 && Ys == 1) {
    Dest.Assign(Source);
    return;
  }
  std::vector<int> Q(static_cast<size_t>(Dw)), Frac(static_cast<size_t>(Dw)), Last(static_cast<size_t>(Dw));
  for (int I = 0; I < Dw; ++I) {
    // Left neighbour and fraction in 1/131072. From 4 to 8 pixels, destination 3 samples at 3 / 2
    // = 1.5, giving pixel 1 and fraction 65536.
    Q[static_cast<size_t>(I)] = std::min(static_cast<int>(I / Xs), Sw - 1);
    Frac[static_cast<size_t>(I)] = static_cast<int>((I / Xs - static_cast<int>(I / Xs)) * 131072);
    // Last source pixel of a box when reducing: the one where the next box starts. From 8 to 4
    // pixels, destination 1 averages pixels 2 to 4 and destination 2 averages 4 to 6. The 1e-10
    // lifts a quotient that rounding left just under a whole number.
    Last[static_cast<size_t>(I)] =
        std::clamp(static_cast<int>(std::min(I + 1, Dw - 1) / Xs + 1e-10), Q[static_cast<size_t>(I)], Sw - 1);
  }
  const double P = 100.0 / (Sh + Dh + 0.5);
  TPxWorkBitmap Work(Dw, Sh, Channels * 8);
  // u + Floor((w - u) x f / 131072): an arithmetic shift floors negative differences too.
  auto Blend = [](int U, int W, int F) { return U + static_cast<int>((static_cast<int64_t>(W - U) * F) >> 17); };
  for (int Y = 0; Y < Sh; ++Y) {
    const uint8_t* S = Source.GetScanline(Y);
    uint8_t* D = Work.GetScanline(Y);
    if (S && D) {
      auto Value = [&](int X, int C) -> int {
        // A bilevel source yields 0 or 255 and has one channel, so C plays no part.
        if (AFetch == Fetch::Bits) return S[X >> 3] & (0x80 >> (X & 7)) ? 255 : 0;
        return S[Channels * X + C];
      };
      for (int I = 0; I < Dw; ++I) {
        int Qi = Q[static_cast<size_t>(I)];
        for (int C = 0; C < Channels; ++C) {
          int V;
          // Each axis chooses for itself, so an image can be interpolated across and averaged
          // down. A ratio of exactly 1 takes the averaging branch unless LinearOnly is set.
          if (Xs > 1 || LinearOnly) {
            // The last source column serves as its own right neighbour.
            V = Blend(Value(Qi, C), Value(std::min(Qi + 1, Sw - 1), C), Frac[static_cast<size_t>(I)]);
          } else {
            int Sum = 0, N = 0;
            for (int X = Qi; X <= Last[static_cast<size_t>(I)]; ++X, ++N) Sum += Value(X, C);
            V = N ? Sum / N : 0;
          }
          D[Channels * I + C] = static_cast<uint8_t>(std::clamp(V, 0, 255));
        }
      }
    }
    if (OnProgress) OnProgress(Sender, static_cast<int>(Y * P));
  }
  TPxAccess Saved = Dest.Access();
  Dest.SetAccess(pxaWrite);
  // int is wide enough: 255 times the number of rows in a box would need more than 8 million rows
  // to overflow.
  std::vector<int> Sums(static_cast<size_t>(Dw) * Channels);
  for (int J = 0; J < Dh; ++J) {
    uint8_t* D = Dest.GetScanline(J);
    if (D) {
      const bool Interpolate = Ys > 1 || LinearOnly;
      const int R = std::min(static_cast<int>(J / Ys), Sh - 1);
      const int F = static_cast<int>((J / Ys - static_cast<int>(J / Ys)) * 131072);
      const uint8_t* Upper = Work.GetScanline(R);
      // Below the last row there is nothing to blend with, so that row is used twice.
      const uint8_t* Lower = Work.GetScanline(R + 1 < Sh ? R + 1 : R);
      // Last work row of the box, found as for the columns but without the small 1e-10; adding it
      // here could change the output rows. When interpolating, R1 is not used for summing.
      const int R1 = Interpolate ? R : std::clamp(static_cast<int>(std::min(J + 1, Dh - 1) / Ys), R, Sh - 1);
      if (!Interpolate) {
        std::fill(Sums.begin(), Sums.end(), 0);
        // The row sums are built once for the whole width and divided by the number of rows when
        // stored.
        for (int K = R; K <= R1; ++K) {
          const uint8_t* Row = Work.GetScanline(K);
          for (int X = 0; X < Dw * Channels; ++X) Sums[static_cast<size_t>(X)] += Row[X];
        }
      }
      for (int X = 0; X < Dw * Channels; ++X) {
        int V = Interpolate ? Blend(Upper[X], Lower[X], F) : Sums[static_cast<size_t>(X)] / (R1 - R + 1);
        uint8_t B = static_cast<uint8_t>(std::clamp(V, 0, 255));
        if (AOutput == Output::GrayTriple)
          D[3 * X] = D[3 * X + 1] = D[3 * X + 2] = B;
        else
          D[X] = B;
      }
    }
    if (OnProgress) OnProgress(Sender, static_cast<int>((Sh + J) * P));
  }
  Dest.SetAccess(Saved);
}

// Segments of one axis for the area path: source pixel, destination pixel,
// length and the sample position inside the source pixel.
struct Segment {
  // A stretch of the axis that lies within one source pixel and one destination pixel at the same
  // time.
  int Source, Dest;
  // Length is in source pixels. F is where the stretch ends inside its source pixel, from 0 to 1,
  // and is the position used for interpolation.
  double Length, F;
};

std::vector<Segment> Segments(int SourceLength, int DestLength) {
  std::vector<Segment> Out;
  const double G = static_cast<double>(SourceLength) / DestLength;
  double Pos = 0;
  int S = 0, J = 0;
  while (J < DestLength && S < SourceLength) {
    double NextSource = S + 1, NextDest = (J + 1) * G;
    // Borders closer than 1e-4 count as one, so rounding does not produce a sliver between them.
    bool DestFirst = !(NextSource < NextDest - 1e-4);
    double Next = DestFirst ? NextDest : NextSource;
    // The last piece ends exactly at the source's end, so the lengths add up to the full source
    // length whatever rounding did before.
    if (J == DestLength - 1 && DestFirst) Next = SourceLength;
    double E = Next;
    double F = E - S;
    Out.push_back(Segment{S, J, Next - Pos, std::clamp(F, 0.0, 1.0)});
    Pos = Next;
    if (DestFirst) {
      ++J;
      // The two borders coincide, so the source pixel is used up together with the destination
      // pixel.
      if (NextSource <= Next + 1e-4) ++S;
    } else {
      ++S;
    }
  }
  return Out;
}

void Area(TPxBitmap& Source, TPxBitmap& Dest, bool Bicubic, TObject* Sender, const TPxProgressEvent& OnProgress) {
  TPxPixelFormat Format = Source.PixelFormat();
  bool Wide = Format == px16g || Format == pxRGB48;
  int Channels = Format == px24RGB || Format == pxRGB48 ? 3 : 1;
  const int Sw = Source.Width(), Sh = Source.Height(), Dw = Dest.Width(), Dh = Dest.Height();
  if (Sw < 1 || Sh < 1 || Dw < 1 || Dh < 1) return;
  const double Gx = static_cast<double>(Sw) / Dw, Gy = static_cast<double>(Sh) / Dh;
  // Set for an axis that is enlarged. There the source is interpolated; an axis that keeps its
  // size or shrinks uses plain pixel values weighted by the covered length.
  const bool AlongX = Gx < 1, AlongY = Gy < 1;
  const double MaxValue = Wide ? 65535 : 255;
  std::vector<Segment> Xs = Segments(Sw, Dw), Ys = Segments(Sh, Dh);
  auto Sample = [&](const uint8_t* Row, int X, int C) -> double {
    if (Wide) {
      uint16_t V;
      // Copied bytewise, so the 16-bit value may sit at an unaligned address.
      std::memcpy(&V, Row + 2 * (Channels * X + C), 2);
      return V;
    }
    return Row[Channels * X + C];
  };
  // Four source rows s - 1 .. s + 2 (edge rows repeated), copied so that
  // file-backed sources work too.
  std::vector<std::vector<uint8_t>> Rows(4, std::vector<uint8_t>(static_cast<size_t>(Source.RowLen())));
  // No row has this number, so the first call of Load copies.
  int Loaded = -100;
  auto Load = [&](int S) {
    // Segments of the same source row follow one another, so the four copied rows are often still
    // the right ones.
    if (S == Loaded) return;
    for (int K = 0; K < 4; ++K) {
      int Y = std::clamp(S - 1 + K, 0, Sh - 1);
      const uint8_t* R = Source.GetScanline(Y);
      if (R) std::memcpy(Rows[static_cast<size_t>(K)].data(), R, Rows[static_cast<size_t>(K)].size());
    }
    Loaded = S;
  };
  // The x sampling of every segment, computed once: up to four source
  // columns (edges repeated) and their weights.
  struct Taps {
    int N;
    int Column[4];
    double Weight[4];
  };
  // 1 at distance 0 and 0 at 1 and 2, so a sample that falls on a pixel returns that pixel.
  auto Cubic = [](double D) {
    D = std::fabs(D);
    if (D < 1) return D * D * D - 2 * D * D + 1;
    if (D < 2) return -D * D * D + 5 * D * D - 8 * D + 4;
    return 0.0;
  };
  std::vector<Taps> ATaps(Xs.size());
  for (size_t I = 0; I < Xs.size(); ++I) {
    const Segment& Sx = Xs[I];
    Taps& T = ATaps[I];
    auto Col = [&](int X) { return std::clamp(X, 0, Sw - 1); };
    if (!AlongX) {
      T = Taps{1, {Col(Sx.Source)}, {1}};
    } else if (Bicubic) {
      // At F = 0.5 the weights are -0.125, 0.625, 0.625 and -0.125, which sum to 1.
      T = Taps{4,
               {Col(Sx.Source - 1), Col(Sx.Source), Col(Sx.Source + 1), Col(Sx.Source + 2)},
               {Cubic(Sx.F + 1), Cubic(Sx.F), Cubic(Sx.F - 1), Cubic(Sx.F - 2)}};
    } else {
      T = Taps{2, {Col(Sx.Source), Col(Sx.Source + 1)}, {1 - Sx.F, Sx.F}};
    }
  }
  // The value of a row at an x segment.
  auto AlongRow = [&](const uint8_t* Row, size_t Segment, int C) -> double {
    const Taps& T = ATaps[Segment];
    double V = 0;
    for (int K = 0; K < T.N; ++K) V += T.Weight[K] * Sample(Row, T.Column[K], C);
    // The negative outer weights can push a cubic value past the range of a sample; linear and
    // single taps cannot.
    return AlongX && Bicubic ? std::clamp(V, 0.0, MaxValue) : V;
  };
  // Sums value times covered area for one destination row. Flush turns it into pixels.
  std::vector<double> Acc(static_cast<size_t>(Dw) * Channels, 0);
  // One over the area of a destination pixel in source pixels: with steps of 1.5 both ways that
  // area is 2.25, and the sum is multiplied by 0.444.
  const double Norm = 1 / (Gx * Gy);
  TPxAccess Saved = Dest.Access();
  Dest.SetAccess(pxaWrite);
  auto Flush = [&](int J) {
    uint8_t* D = Dest.GetScanline(J);
    if (D) {
      for (size_t K = 0; K < Acc.size(); ++K) {
        double V = std::clamp(std::nearbyint(Acc[K] * Norm), 0.0, MaxValue);
        if (Wide) {
          uint16_t W = static_cast<uint16_t>(V);
          std::memcpy(D + 2 * K, &W, 2);
        } else {
          D[K] = static_cast<uint8_t>(V);
        }
      }
    }
    // Cleared even if the row had no memory, so its sums do not leak into the next one.
    std::fill(Acc.begin(), Acc.end(), 0.0);
    if (OnProgress) OnProgress(Sender, static_cast<int>((J + 1) * 100.0 / Dh));
  };
  // Each source row sampled at every x segment, once per source row: the y
  // segments of one source row all read the same four sampled rows.
  const size_t Samples = Xs.size() * static_cast<size_t>(Channels);
  std::vector<std::vector<double>> Sampled(4, std::vector<double>(Samples));
  // Slots 0 to 3 stand for source rows s - 1 to s + 2. Without vertical enlarging slot 1 is
  // enough, linear needs 1 and 2, cubic needs the four. SampleRows leaves the others untouched, so
  // they must not be read.
  const int FirstNeeded = AlongY && Bicubic ? 0 : 1, LastNeeded = !AlongY ? 1 : Bicubic ? 3 : 2;
  // When both axes are cubic, the results along x are rounded to whole values before the vertical
  // step. Dropping this would change the output.
  const bool RoundSampled = AlongY && Bicubic && AlongX;
  int SampledRow = -100;
  auto SampleRows = [&](int S) {
    if (S == SampledRow) return;
    Load(S);
    for (int K = FirstNeeded; K <= LastNeeded; ++K) {
      const uint8_t* Row = Rows[static_cast<size_t>(K)].data();
      double* Out = Sampled[static_cast<size_t>(K)].data();
      for (size_t I = 0; I < Xs.size(); ++I)
        for (int C = 0; C < Channels; ++C) {
          double V = AlongRow(Row, I, C);
          Out[I * Channels + C] = RoundSampled ? std::nearbyint(V) : V;
        }
    }
    SampledRow = S;
  };
  int CurrentRow = 0;
  for (const Segment& Sy : Ys) {
    // A new destination number means the previous row has received its last segment and can be
    // written. The final row has no successor, so it is flushed after the loop.
    if (Sy.Dest != CurrentRow) {
      Flush(CurrentRow);
      CurrentRow = Sy.Dest;
    }
    SampleRows(Sy.Source);
    const double* V0 = Sampled[0].data();
    const double* V1 = Sampled[1].data();
    const double* V2 = Sampled[2].data();
    const double* V3 = Sampled[3].data();
    for (size_t I = 0; I < Xs.size(); ++I) {
      const Segment& Sx = Xs[I];
      // Share of the source covered by this pair of segments; it weighs the sample in the
      // destination pixel's mean.
      double Area = Sx.Length * Sy.Length;
      for (int C = 0; C < Channels; ++C) {
        const size_t K = I * Channels + C;
        double V;
        if (!AlongY) {
          V = V1[K];
        } else if (Bicubic) {
          V = CubicConvolution(V0[K], V1[K], V2[K], V3[K], Sy.F, 0, MaxValue);
        } else {
          V = (1 - Sy.F) * V1[K] + Sy.F * V2[K];
        }
        Acc[static_cast<size_t>(Sx.Dest) * Channels + C] += Area * V;
      }
    }
  }
  Flush(CurrentRow);
  Dest.SetAccess(Saved);
}

// Shrinks to one bit by asking whether a block holds a pixel of the winning kind, so thin lines of
// that kind survive. BilevelSource tells whether rows are read as bits or as three bytes per
// pixel; the two wrappers check that the format matches.
void Project(TPxBitmap& Source, TPxBitmap& Dest, bool WhiteWins, bool BilevelSource, TObject* Sender = nullptr,
             const TPxProgressEvent& OnProgress = nullptr) {
  const int Sw = Source.Width(), Sh = Source.Height();
  if (Sw < 1 || Sh < 1 || Dest.IsEmpty()) return;
  // Reallocating keeps the size and drops the old pixels.
  if (Dest.PixelFormat() != px1g) Dest.Allocate(Dest.Width(), Dest.Height(), px1g);
  const int Dw = Dest.Width(), Dh = Dest.Height();
  TPxAccess SourceAccess = Source.Access(), DestAccess = Dest.Access();
  Source.SetAccess(pxaRead);
  Dest.SetAccess(pxaWrite);
  // Start column of each destination pixel. Its block runs from the previous start to its own,
  // both included: from 8 to 4 pixels the starts are 0, 2, 4 and 6, and destination 1 tests
  // columns 0 to 2. Destination 0 tests just column 0.
  std::vector<int> P(static_cast<size_t>(Dw));
  for (int I = 0; I < Dw; ++I)
    P[static_cast<size_t>(I)] = std::min(static_cast<int>(static_cast<double>(Sw) / Dw * I), Sw - 1);
  const double L = static_cast<double>(Sh) / Dh;
  // 1 where a pixel is the winning kind.
  std::vector<uint8_t> Hits(static_cast<size_t>(Dw));
  for (int J = 0; J < Dh; ++J) {
    // The rows follow the same rule as the columns: from the previous start to this one, and row 0
    // alone for J = 0.
    int R0 = J == 0 ? 0 : std::min(static_cast<int>(L * (J - 1)), Sh - 1),
        R1 = J == 0 ? 0 : std::min(static_cast<int>(L * J), Sh - 1);
    std::fill(Hits.begin(), Hits.end(), 0);
    for (int Y = R0; Y <= R1; ++Y) {
      const uint8_t* S = Source.LockScanline(Y);
      if (S) {
        for (int I = 0; I < Dw; ++I) {
          int C0 = I == 0 ? 0 : P[static_cast<size_t>(I) - 1], C1 = I == 0 ? 0 : P[static_cast<size_t>(I)];
          // One hit decides a destination pixel, so later rows of the block need not look at it
          // again.
          if (Hits[static_cast<size_t>(I)]) continue;
          for (int X = C0; X <= C1; ++X) {
            bool Hit;
            if (BilevelSource) {
              bool White = S[X >> 3] & (0x80 >> (X & 7));
              Hit = WhiteWins ? White : !White;
            } else {
              const uint8_t* Px = S + 3 * X;
              // The three channels must agree, and both tests are strict: a channel of exactly 128
              // counts as neither white nor black.
              Hit =
                  WhiteWins ? (Px[0] > 128 && Px[1] > 128 && Px[2] > 128) : (Px[0] < 128 && Px[1] < 128 && Px[2] < 128);
            }
            if (Hit) {
              Hits[static_cast<size_t>(I)] = 1;
              break;
            }
          }
        }
      }
      Source.UnlockScanline(Y);
    }
    uint8_t* D = Dest.GetScanline(J);
    if (D) {
      // Bits are only set below, so the row must start out black.
      std::memset(D, 0, static_cast<size_t>(Dest.RowLen()));
      for (int I = 0; I < Dw; ++I) {
        // BW: white unless a black pixel was found; WB: black unless white.
        bool White = WhiteWins ? Hits[static_cast<size_t>(I)] != 0 : Hits[static_cast<size_t>(I)] == 0;
        if (White) D[I >> 3] |= static_cast<uint8_t>(0x80 >> (I & 7));
      }
    }
    if (OnProgress) OnProgress(Sender, static_cast<int>(J * 100 / (Dh + 0.5)));
  }
  Source.SetAccess(SourceAccess);
  Dest.SetAccess(DestAccess);
}

}  // namespace

// Checks no format: the rows of both bitmaps are taken as three bytes per pixel.
void ResampleFastLinear24(TPxBitmap& Source, TPxBitmap& Dest, TObject* Sender, const TPxProgressEvent& OnProgress) {
  FastLinear(Source, Dest, 3, Sender, OnProgress);
}

void ResampleFastLinear8(TPxBitmap& Source, TPxBitmap& Dest) {
  FastLinear(Source, Dest, 1, nullptr, nullptr);
}

void ResampleArea8(TPxBitmap& Source, TPxBitmap& Dest, bool Bicubic, TObject* Sender,
                   const TPxProgressEvent& OnProgress) {
  // For other formats Dest is left as it was.
  if (Source.PixelFormat() != px8g && Source.PixelFormat() != px24RGB) return;
  if (Dest.PixelFormat() != Source.PixelFormat()) Dest.Allocate(Dest.Width(), Dest.Height(), Source.PixelFormat());
  Area(Source, Dest, Bicubic, Sender, OnProgress);
}

void ResampleArea16(TPxBitmap& Source, TPxBitmap& Dest, bool Bicubic, TObject* Sender,
                    const TPxProgressEvent& OnProgress) {
  // The 16-bit counterpart keeps the same rule: a format it cannot read leaves Dest alone.
  if (Source.PixelFormat() != px16g && Source.PixelFormat() != pxRGB48) return;
  if (Dest.PixelFormat() != Source.PixelFormat()) Dest.Allocate(Dest.Width(), Dest.Height(), Source.PixelFormat());
  Area(Source, Dest, Bicubic, Sender, OnProgress);
}

void ProjectToBilevel(TPxBitmap& Source, TPxBitmap& Dest, bool WhiteWins, TObject* Sender,
                      const TPxProgressEvent& OnProgress) {
  if (Source.PixelFormat() != px24RGB) return;
  Project(Source, Dest, WhiteWins, false, Sender, OnProgress);
}

void ProjectBilevel(TPxBitmap& Source, TPxBitmap& Dest, bool WhiteWins) {
  if (Source.PixelFormat() != px1g) return;
  Project(Source, Dest, WhiteWins, true);
}

void InterpolateBilevelTo24(TPxBitmap& Source, TPxBitmap& Dest) {
  if (Source.PixelFormat() != px1g || Source.IsEmpty() || Dest.IsEmpty()) return;
  const double Xs = static_cast<double>(Dest.Width()) / Source.Width(),
               Ys = static_cast<double>(Dest.Height()) / Source.Height();
  if (Xs == 1 && Ys == 1) {
    Dest.Assign(Source);
    return;
  }
  if (Dest.PixelFormat() != px24RGB) Dest.Allocate(Dest.Width(), Dest.Height(), px24RGB);
  // Averaging is used when both axes shrink. If one grows or keeps its size, both are
  // interpolated, which the LinearOnly argument forces on a shrinking axis too.
  if (Xs < 1 && Ys < 1)
    reference::ShrinkBilevelToGray24(Source, 0, 0, Source.Width() - 1, Source.Height() - 1, Dest);
  else
    FastLinear(Source, Dest, 1, nullptr, nullptr, true, Fetch::Bits, Output::GrayTriple);
}

double ResampleFilterValue(TResampleFilter Filter, double X) {
  return static_cast<double>(Kernel(Filter, X));
}
double ResampleFilterSupport(TResampleFilter Filter) {
  return static_cast<double>(Support(Filter));
}

// Value between P0 and P1 at fraction F, with Pm1 and P2 as outer neighbours. F = 0 returns P0.
// For 0, 255, 255, 0 at F = 0.5 the sum is 255 x 1.25 = 318.75, which Max cuts to 255.
double CubicConvolution(double Pm1, double P0, double P1, double P2, double F, double Min, double Max) {
  auto K = [](double D) {
    D = std::fabs(D);
    if (D < 1) return D * D * D - 2 * D * D + 1;
    if (D < 2) return -D * D * D + 5 * D * D - 8 * D + 4;
    return 0.0;
  };
  double V = Pm1 * K(F + 1) + P0 * K(F) + P1 * K(F - 1) + P2 * K(F - 2);
  return std::clamp(V, Min, Max);
}

// X2 and Y2 belong to the source region. Each destination pixel becomes the share of white bits in
// its block, scaled to 0..255.
void ShrinkBilevelToGray24(TPxBitmap& Source, int X1, int Y1, int X2, int Y2, TPxBitmap& Dest) {
  if (Source.IsEmpty() || Dest.IsEmpty() || Source.PixelFormat() != px1g) return;
  const int Sw = Source.Width(), Sh = Source.Height(), Dw = Dest.Width(), Dh = Dest.Height();
  const double Sx = static_cast<double>(X2 - X1 + 1) / Dw, Sy = static_cast<double>(Y2 - Y1 + 1) / Dh;
  std::vector<int> C0(static_cast<size_t>(Dw)), C1(static_cast<size_t>(Dw));
  for (int J = 0; J < Dw; ++J) {
    // The block is centred on Sx x J. At a scale of 4, destination 1 covers columns 2 to 6, so
    // neighbouring blocks share their border column. Clamping shortens the blocks at the edges.
    C0[static_cast<size_t>(J)] = std::clamp(X1 + static_cast<int>(Sx * J - Sx / 2), 0, Sw - 1);
    C1[static_cast<size_t>(J)] = std::clamp(X1 + static_cast<int>(Sx * J + Sx / 2), 0, Sw - 1);
  }
  for (int I = 0; I < Dh; ++I) {
    int R0 = std::clamp(Y1 + static_cast<int>(Sy * I - Sy / 2), 0, Sh - 1);
    // The block's last row comes from the whole part of sy, halved as a real.
    int R1 = std::clamp(Y1 + static_cast<int>(Sy * I + static_cast<int>(Sy) / 2.0), 0, Sh - 1);
    std::vector<int64_t> Counts(static_cast<size_t>(Dw), 0);
    for (int Y = R0; Y <= R1; ++Y) {
      const uint8_t* S = Source.LockScanline(Y);
      if (S)
        for (int J = 0; J < Dw; ++J)
          for (int X = C0[static_cast<size_t>(J)]; X <= C1[static_cast<size_t>(J)]; ++X)
            Counts[static_cast<size_t>(J)] += (S[X >> 3] >> (7 - (X & 7))) & 1;
      Source.UnlockScanline(Y);
    }
    uint8_t* D = Dest.GetScanline(I);
    if (!D) continue;
    for (int J = 0; J < Dw; ++J) {
      // Both differences are at least 0, so the divisor is at least 1. A block of 5 x 5 with 10
      // white pixels gives 255 x 10 / 25 = 102.
      int64_t Bits = static_cast<int64_t>(R1 - R0 + 1) * (C1[static_cast<size_t>(J)] - C0[static_cast<size_t>(J)] + 1);
      uint8_t V = static_cast<uint8_t>(255 * Counts[static_cast<size_t>(J)] / Bits);
      D[3 * J] = D[3 * J + 1] = D[3 * J + 2] = V;
    }
  }
}

void ResampleGray8(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter) {
  if (Source.IsEmpty() || Dest.IsEmpty() || Source.BitCount() != 8 || Dest.BitCount() != 8) return;
  // Filters without a kernel fall back to the fast linear method.
  if (!IsTableFilter(Filter)) {
    reference::ResampleFastLinear8(Source, Dest);
    return;
  }
  // A single source pixel leaves Dest's pixels unchanged for the kernel filters.
  if (Source.Width() == 1 && Source.Height() == 1) return;
  TwoPass(Source, Dest, Filter, Fetch::Bytes, 1, Output::One, 1, nullptr, nullptr);
}

void ResampleBilevel(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter) {
  if (Source.PixelFormat() != px1g || Source.IsEmpty() || Dest.IsEmpty()) return;
  // Projection is settled first because its result is bilevel; the other paths make 24-bit gray.
  if (Filter == rfProjectBW || Filter == rfProjectWB) {
    reference::ProjectBilevel(Source, Dest, Filter == rfProjectWB);
    return;
  }
  if (Filter == rfFastLinear || Filter == rfBilinear || Filter == rfBicubic || !IsTableFilter(Filter)) {
    reference::InterpolateBilevelTo24(Source, Dest);
    return;
  }
  if (Dest.PixelFormat() != px24RGB) Dest.Allocate(Dest.Width(), Dest.Height(), px24RGB);
  if (Source.Width() == 1 && Source.Height() == 1) return;
  TwoPass(Source, Dest, Filter, Fetch::Bits, 1, Output::GrayTriple, 1, nullptr, nullptr);
}

// Chooses the algorithm by filter and format. The order of the tests matters: the area and nearest
// paths work on the source as it is, and what gets past them and the gray path is converted to 24
// bits.
void ResampleImage(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, TObject* Sender,
                   const TPxProgressEvent& OnProgress) {
  if (Source.Width() == 0 || Source.Height() == 0 || (Source.Width() == 1 && Source.Height() == 1)) return;
  if (Dest.IsEmpty()) return;
  TPxPixelFormat Format = Source.PixelFormat();
  if (Filter == rfBilinear || Filter == rfBicubic) {
    if (Format == px24RGB || Format == px8g) {
      reference::ResampleArea8(Source, Dest, Filter == rfBicubic, Sender, OnProgress);
      return;
    }
    if (Format == px16g || Format == pxRGB48) {
      reference::ResampleArea16(Source, Dest, Filter == rfBicubic, Sender, OnProgress);
      return;
    }
    // Formats the area path cannot read go on as a triangle filter, after conversion below.
    Filter = rfTriangle;
  }
  // Nearest copies whole pixels, so it comes before the conversion and keeps the source's format.
  if (Filter == rfNone) {
    reference::ResampleNearest(Source, Dest, Sender, OnProgress);
    return;
  }
  if (Format == px8g) {
    if (Dest.PixelFormat() != px8g) Dest.Allocate(Dest.Width(), Dest.Height(), px8g);
    // This path takes no handler, so 8-bit gray reports no progress here.
    reference::ResampleGray8(Source, Dest, Filter);
    return;
  }
  // Declared at function level because Work may point to it until the return.
  TPxBitmap Copy;
  TPxBitmap* Work = &Source;
  if (Format != px24RGB) {
    // The copy stays where the source is, so a file-backed image is not pulled into memory;
    // pxTBitmap is the exception and becomes pxMemory.
    Copy.SetLocation(Source.Location() == pxTBitmap ? pxMemory : Source.Location());
    if (!Copy.Allocate(Source.Width(), Source.Height(), px24RGB)) return;
    Copy.CopyAndConvertFormat(Source);
    Work = &Copy;
  }
  if (Filter == rfProjectBW || Filter == rfProjectWB) {
    reference::ProjectToBilevel(*Work, Dest, Filter == rfProjectWB, Sender, OnProgress);
    return;
  }
  if (Dest.PixelFormat() != px24RGB) Dest.SetPixelFormat(px24RGB);
  // Allocates when the change of format above did not take effect; the code below writes three
  // bytes per pixel.
  if (Dest.PixelFormat() != px24RGB) Dest.Allocate(Dest.Width(), Dest.Height(), px24RGB);
  if (Filter == rfFastLinear) {
    reference::ResampleFastLinear24(*Work, Dest, Sender, OnProgress);
    return;
  }
  int Workers = ResampleWorkerCount > 0 ? ResampleWorkerCount : GetProcessorCoreCount();
  // The inner maximum keeps the upper bound from falling below 1, since std::clamp is undefined
  // when its bounds are reversed.
  Workers = std::clamp(Workers, 1, std::max(1, Work->Height()));
  TwoPass(*Work, Dest, Filter, Fetch::Bytes, 3, Output::Three, Workers, Sender, OnProgress);
}

void ResampleNearest(TPxBitmap& Source, TPxBitmap& Dest, TObject* Sender, const TPxProgressEvent& OnProgress) {
  // An empty destination takes over the source, including its size.
  if (Dest.Width() < 1 || Dest.Height() < 1) {
    Dest.Assign(Source);
    if (Dest.IsEmpty()) return;
  }
  if (Source.IsEmpty()) return;
  TPxPixelFormat Format = Source.PixelFormat();
  if (Format == pxNull) return;
  if (Dest.PixelFormat() != Format) Dest.Allocate(Dest.Width(), Dest.Height(), Format);
  const int Sw = Source.Width(), Sh = Source.Height(), Dw = Dest.Width(), Dh = Dest.Height();
  TPxAccess SourceAccess = Source.Access(), DestAccess = Dest.Access();
  Source.SetAccess(pxaRead);
  Dest.SetAccess(pxaWrite);
  // Source column for each destination column: from 4 to 8 pixels this is 0, 0, 1, 1, 2, 2, 3, 3.
  std::vector<int> Col(static_cast<size_t>(Dw));
  for (int I = 0; I < Dw; ++I)
    Col[static_cast<size_t>(I)] = std::min(static_cast<int>(static_cast<double>(Sw) / Dw * I), Sw - 1);
  // Bytes per pixel, with 0 marking the bilevel format, whose pixels must be moved bit by bit.
  const int Size = Format == px1g ? 0 : PixelFormatBits[Format] / 8;
  std::vector<uint8_t> Row(static_cast<size_t>(Source.RowLen()));
  int Last = -1, Loaded = -1;
  for (int J = 0; J < Dh; ++J) {
    int Sy = std::min(static_cast<int>(static_cast<double>(Sh) / Dh * J), Sh - 1);
    // When enlarging, several destination rows come from one source row, which is then fetched
    // once.
    if (Sy != Loaded) {
      const uint8_t* S = Source.GetScanline(Sy);
      if (S) std::memcpy(Row.data(), S, Row.size());
      Loaded = Sy;
    }
    uint8_t* D = Dest.GetScanline(J);
    if (D) {
      if (Size == 0) {
        std::memset(D, 0, static_cast<size_t>(Dest.RowLen()));
        for (int I = 0; I < Dw; ++I)
          if (GetBit(Row.data(), Col[static_cast<size_t>(I)])) D[I >> 3] |= static_cast<uint8_t>(0x80 >> (I & 7));
      } else {
        for (int I = 0; I < Dw; ++I)
          std::memcpy(D + static_cast<ptrdiff_t>(I) * Size,
                      Row.data() + static_cast<ptrdiff_t>(Col[static_cast<size_t>(I)]) * Size,
                      static_cast<size_t>(Size));
      }
    }
    int Percent = static_cast<int>(J * 100 / (Dh + 0.5));
    if (OnProgress && Percent != Last) OnProgress(Sender, Last = Percent);
  }
  // Palette pixels were copied as indexes, which mean nothing without the source's palette.
  if (Format == px8p) Source.CopyPaletteTo(&Dest);
  Source.SetAccess(SourceAccess);
  Dest.SetAccess(DestAccess);
}

}  // namespace vindral::reference
