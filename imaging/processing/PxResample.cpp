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

namespace vindral {

int ResampleWorkerCount = 0;

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

long double Sinc(long double x) {
  if (x == 0) return 1;
  x *= kPi;
  return std::sin(x) / x;
}

long double Kernel(TResampleFilter filter, long double x) {
  long double a = std::fabs(x);
  switch (filter) {
    case rfTriangle: return a < 1 ? 1 - a : 0;
    case rfHermite: return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
    case rfBell:
      if (a < 0.5L) return 0.75L - a * a;
      if (a < 1.5L) return 0.5L * (a - 1.5L) * (a - 1.5L);
      return 0;
    case rfBSpline:
      if (a < 1) return 0.5L * a * a * a - a * a + 2.0L / 3;
      if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
      return 0;
    case rfLanczos3: return a < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case rfMitchell:
      if (a < 1) return (7 * a * a * a - 12 * a * a + 16.0L / 3) / 6;
      if (a < 2) return (-7.0L / 3 * a * a * a + 12 * a * a - 20 * a + 32.0L / 3) / 6;
      return 0;
    case rfNearest: return x > -0.5L && x <= 0.5L ? 1 : 0;
    case rfLinear:
      if (x >= -1 && x < 0) return x + 1;
      if (x >= 0 && x < 1) return 1 - x;
      return 0;
    default: return 0;
  }
}

long double Support(TResampleFilter filter) {
  switch (filter) {
    case rfBell: return 1.5L;
    case rfBSpline:
    case rfMitchell: return 2;
    case rfLanczos3: return 3;
    default: return 1;
  }
}

bool IsTableFilter(TResampleFilter f) { return f >= rfTriangle && f <= rfLinear; }

// The weights of one axis: for destination index i the entries
// Items[Start[i] .. Start[i + 1]) (source pixel and weight).
struct Axis {
  std::vector<int> Start;
  std::vector<int> Pixel;
  std::vector<int32_t> Weight;
  int64_t Unit = 256;
};

Axis BuildAxis(int S, int D, TResampleFilter filter) {
  Axis axis;
  double k = (S == 1 || D == 1) ? static_cast<double>(D) / S : static_cast<double>(D - 1) / (S - 1);
  long double R = Support(filter);
  // Weights in 1/256; a reduction strong enough to round every weight to 0
  // gets finer units (the sums are divided by the total weight anyway).
  double unit = 256;
  if (k < 1 && 256 * k < 16) unit = 16 / k;
  axis.Unit = static_cast<int64_t>(std::nearbyint(unit));
  axis.Start.reserve(static_cast<size_t>(D) + 1);
  for (int i = 0; i < D; ++i) {
    axis.Start.push_back(static_cast<int>(axis.Pixel.size()));
    long double c = i / static_cast<long double>(k);
    long double w = k >= 1 ? R : R / k;
    int64_t lo = static_cast<int64_t>(std::floor(c - w)), hi = static_cast<int64_t>(std::ceil(c + w));
    for (int64_t j = lo; j <= hi; ++j) {
      long double v = k >= 1 ? Kernel(filter, c - j) * unit : Kernel(filter, (c - j) * k) * unit * k;
      long double rounded = std::nearbyint(v);
      if (rounded == 0) continue;
      int64_t p = j;
      if (p < 0) p = -p;
      if (p >= S) p = 2 * static_cast<int64_t>(S) - 1 - p;
      p = std::clamp<int64_t>(p, 0, S - 1);
      axis.Pixel.push_back(static_cast<int>(p));
      axis.Weight.push_back(static_cast<int32_t>(rounded));
    }
  }
  axis.Start.push_back(static_cast<int>(axis.Pixel.size()));
  return axis;
}

inline uint8_t Hold(int64_t sum, int64_t total, int64_t unit) {
  if (total == 0) total = unit;
  int64_t v = sum / total;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Source value of a bilevel pixel for the weighted passes.
enum class Fetch { Bytes, Bits };

// The horizontal pass over rows [First, First + Rows): source rows (raw
// pointers, so workers touch no shared object) into work rows.
void HorizontalPass(const std::vector<const uint8_t*>& src, const std::vector<uint8_t*>& work, const Axis& axis,
                    int channels, Fetch fetch, int first, int rows, const std::function<void(int)>& rowDone) {
  const int dw = static_cast<int>(axis.Start.size()) - 1;
  for (int r = 0; r < rows; ++r) {
    int y = first + r;
    const uint8_t* s = src[static_cast<size_t>(y)];
    uint8_t* d = work[static_cast<size_t>(y)];
    if (s && d) {
      for (int i = 0; i < dw; ++i) {
        int64_t sum0 = 0, sum1 = 0, sum2 = 0, total = 0;
        for (int e = axis.Start[static_cast<size_t>(i)]; e < axis.Start[static_cast<size_t>(i) + 1]; ++e) {
          int64_t w = axis.Weight[static_cast<size_t>(e)];
          int p = axis.Pixel[static_cast<size_t>(e)];
          total += w;
          if (fetch == Fetch::Bits) {
            sum0 += w * ((s[p >> 3] & (0x80 >> (p & 7))) ? 255 : 0);
          } else if (channels == 3) {
            const uint8_t* px = s + 3 * static_cast<ptrdiff_t>(p);
            sum0 += w * px[0];
            sum1 += w * px[1];
            sum2 += w * px[2];
          } else {
            sum0 += w * s[p];
          }
        }
        if (channels == 3) {
          d[3 * i] = Hold(sum0, total, axis.Unit);
          d[3 * i + 1] = Hold(sum1, total, axis.Unit);
          d[3 * i + 2] = Hold(sum2, total, axis.Unit);
        } else {
          d[i] = Hold(sum0, total, axis.Unit);
        }
      }
    }
    if (rowDone) rowDone(r);
  }
}

enum class Output { Three, One, GrayTriple };

// What the horizontal workers share, read-only: the band split, the
// contribution lists, the source and work rows (plain pointers taken on the
// calling thread, so no worker touches a bitmap object) and the progress.
struct ResampleHorizParams {
  int ThreadCount = 1;
  int DestWidth = 0;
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
      : Params_(Params), FirstRow_(FirstRow), RowCount_(RowCount), Index_(Index) {}
  std::string ClassName() const override { return "TResampleHorizThread"; }

 protected:
  void Execute() override {
    std::function<void(int)> rowDone;
    if (Index_ == 0 && Params_.OnProgress) {
      rowDone = [this](int r) {
        Params_.OnProgress(static_cast<int>((static_cast<int64_t>(r) * Params_.ThreadCount + 1) * Params_.ProgressScale));
      };
    }
    HorizontalPass(*Params_.SourceRows, *Params_.WorkRows, *Params_.Contributions, 3, Fetch::Bytes, FirstRow_, RowCount_,
                   rowDone);
  }

 private:
  ResampleHorizParams Params_;
  int FirstRow_, RowCount_, Index_;
};

std::vector<const uint8_t*> RowsOf(TPxBitmap& b) {
  std::vector<const uint8_t*> rows(static_cast<size_t>(b.Height()));
  for (int y = 0; y < b.Height(); ++y) rows[static_cast<size_t>(y)] = b.GetScanline(y);
  return rows;
}

// The two-pass weighted filter. Workers > 1 only for 24-bit sources in memory.
void TwoPass(TPxBitmap& source, TPxBitmap& dest, TResampleFilter filter, Fetch fetch, int channels, Output output,
             int workers, TObject* sender, const TPxProgressEvent& onProgress) {
  const int sw = source.Width(), sh = source.Height(), dw = dest.Width(), dh = dest.Height();
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
  TPxWorkBitmap work(dw, sh, channels * 8);
  std::vector<uint8_t*> workRows(static_cast<size_t>(sh));
  for (int y = 0; y < sh; ++y) workRows[static_cast<size_t>(y)] = work.GetScanline(y);
  const double scale = 100.0 / (sh + dh + 0.5);
  {
    Axis horizontal = BuildAxis(sw, dw, filter);
    // Rows of a file-backed source are mapped one at a time: read them on
    // the calling thread, one worker.
    bool fileBacked = source.Location() == pxFile;
    std::vector<const uint8_t*> srcRows;
    if (fileBacked) {
      workers = 1;
      srcRows.resize(static_cast<size_t>(sh));
    } else {
      srcRows = RowsOf(source);
    }
    if (fileBacked) {
      // A row at a time through the calling thread.
      std::vector<uint8_t> row(static_cast<size_t>(source.RowLen()));
      TPxAccess saved = source.Access();
      source.SetAccess(pxaRead);
      int last = -1;
      std::vector<const uint8_t*> one(static_cast<size_t>(sh), nullptr);
      for (int y = 0; y < sh; ++y) {
        const uint8_t* s = source.GetScanline(y);
        if (s) std::memcpy(row.data(), s, row.size());
        one[static_cast<size_t>(y)] = row.data();
        HorizontalPass(one, workRows, horizontal, channels, fetch, y, 1, nullptr);
        one[static_cast<size_t>(y)] = nullptr;
        int percent = static_cast<int>((y + 1) * scale);
        if (onProgress && percent != last) onProgress(sender, last = percent);
      }
      source.SetAccess(saved);
    } else if (workers <= 1) {
      int last = -1;
      HorizontalPass(srcRows, workRows, horizontal, channels, fetch, 0, sh, [&](int r) {
        int percent = static_cast<int>((r + 1) * scale);
        if (onProgress && percent != last) onProgress(sender, last = percent);
      });
    } else {
      // One band per worker, the last taking the rest. Worker 0's progress
      // reaches OnProgress on the calling thread, which reports it while it
      // waits: the handlers of this system update windows.
      std::mutex lock;
      std::condition_variable changed;
      int pending = -1;
      bool finished = false;
      ResampleHorizParams params;
      params.ThreadCount = workers;
      params.DestWidth = dw;
      params.Contributions = &horizontal;
      params.SourceRows = &srcRows;
      params.WorkRows = &workRows;
      params.ProgressScale = scale;
      params.Sender = sender;
      if (onProgress) {
        params.OnProgress = [&](int percent) {
          std::lock_guard<std::mutex> guard(lock);
          pending = percent;
          changed.notify_one();
        };
      }
      const int band = sh / workers;
      TPxThreadPool pool;
      for (int t = 0; t < workers; ++t) {
        int first = t * band, rows = t == workers - 1 ? sh - first : band;
        pool.Add(std::make_unique<TResampleHorizThread>(params, first, rows, t));
      }
      if (onProgress) {
        // A helper waits for the pool in creation order and wakes the
        // calling thread, which passes on every changed percent meanwhile.
        std::thread waiter([&] {
          pool.WaitAll();
          std::lock_guard<std::mutex> guard(lock);
          finished = true;
          changed.notify_one();
        });
        int last = -1;
        std::exception_ptr failure;  // a handler's exception waits for the workers
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
          changed.wait(guard, [&] { return finished || (pending >= 0 && pending != last); });
          if (pending >= 0 && pending != last) {
            int percent = last = pending;
            guard.unlock();
            if (!failure) {
              try {
                onProgress(sender, percent);
              } catch (...) {
                failure = std::current_exception();
              }
            }
            guard.lock();
            continue;
          }
          if (finished) break;
        }
        guard.unlock();
        waiter.join();
        if (failure) std::rethrow_exception(failure);
      } else {
        pool.WaitAll();
      }
    }
  }
  Axis vertical = BuildAxis(sh, dh, filter);
  // Dest's access mode comes back also when a progress handler throws.
  struct RestoreAccess {
    TPxBitmap& Bitmap;
    TPxAccess Saved;
    ~RestoreAccess() { Bitmap.SetAccess(Saved); }
  } restore{dest, dest.Access()};
  dest.SetAccess(pxaWrite);
  int last = -1;
  const int samples = dw * channels;
  std::vector<int64_t> sums(static_cast<size_t>(samples), 0);
  for (int i = 0; i < dh; ++i) {
    uint8_t* d = dest.GetScanline(i);
    if (d) {
      int from = vertical.Start[static_cast<size_t>(i)], to = vertical.Start[static_cast<size_t>(i) + 1];
      int64_t total = 0;
      for (int e = from; e < to; ++e) total += vertical.Weight[static_cast<size_t>(e)];
      std::fill(sums.begin(), sums.end(), 0);
      for (int e = from; e < to; ++e) {
        int64_t w = vertical.Weight[static_cast<size_t>(e)];
        const uint8_t* row = workRows[static_cast<size_t>(vertical.Pixel[static_cast<size_t>(e)])];
        for (int x = 0; x < samples; ++x) sums[static_cast<size_t>(x)] += w * row[x];
      }
      for (int x = 0; x < samples; ++x) {
        uint8_t v = Hold(sums[static_cast<size_t>(x)], total, vertical.Unit);
        if (output == Output::GrayTriple) {
          d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = v;
        } else {
          d[x] = v;
        }
      }
    }
    int percent = static_cast<int>((sh + i + 1) * scale);
    if (onProgress && percent != last) onProgress(sender, last = percent);
  }
}

// ResampleFastLinear24 and ResampleFastLinear8: 17-bit fractions when
// enlarging, box means when reducing.
void FastLinear(TPxBitmap& source, TPxBitmap& dest, int channels, TObject* sender, const TPxProgressEvent& onProgress,
                bool linearOnly = false, Fetch fetch = Fetch::Bytes, Output output = Output::Three) {
  const int sw = source.Width(), sh = source.Height(), dw = dest.Width(), dh = dest.Height();
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
  const double xs = static_cast<double>(dw) / sw, ys = static_cast<double>(dh) / sh;
  if (xs == 1 && ys == 1) {
    dest.Assign(source);
    return;
  }
  std::vector<int> q(static_cast<size_t>(dw)), frac(static_cast<size_t>(dw)), last(static_cast<size_t>(dw));
  for (int i = 0; i < dw; ++i) {
    q[static_cast<size_t>(i)] = std::min(static_cast<int>(i / xs), sw - 1);
    frac[static_cast<size_t>(i)] = static_cast<int>((i / xs - static_cast<int>(i / xs)) * 131072);
    last[static_cast<size_t>(i)] = std::clamp(static_cast<int>(std::min(i + 1, dw - 1) / xs + 1e-10), q[static_cast<size_t>(i)], sw - 1);
  }
  const double p = 100.0 / (sh + dh + 0.5);
  TPxWorkBitmap work(dw, sh, channels * 8);
  // u + Floor((w - u) x f / 131072): an arithmetic shift floors negative differences too.
  auto blend = [](int u, int w, int f) { return u + static_cast<int>((static_cast<int64_t>(w - u) * f) >> 17); };
  for (int y = 0; y < sh; ++y) {
    const uint8_t* s = source.GetScanline(y);
    uint8_t* d = work.GetScanline(y);
    if (s && d) {
      auto value = [&](int x, int c) -> int {
        if (fetch == Fetch::Bits) return s[x >> 3] & (0x80 >> (x & 7)) ? 255 : 0;
        return s[channels * x + c];
      };
      for (int i = 0; i < dw; ++i) {
        int qi = q[static_cast<size_t>(i)];
        for (int c = 0; c < channels; ++c) {
          int v;
          if (xs > 1 || linearOnly) {
            v = blend(value(qi, c), value(std::min(qi + 1, sw - 1), c), frac[static_cast<size_t>(i)]);
          } else {
            int sum = 0, n = 0;
            for (int x = qi; x <= last[static_cast<size_t>(i)]; ++x, ++n) sum += value(x, c);
            v = n ? sum / n : 0;
          }
          d[channels * i + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
      }
    }
    if (onProgress) onProgress(sender, static_cast<int>(y * p));
  }
  TPxAccess saved = dest.Access();
  dest.SetAccess(pxaWrite);
  std::vector<int> sums(static_cast<size_t>(dw) * channels);
  for (int j = 0; j < dh; ++j) {
    uint8_t* d = dest.GetScanline(j);
    if (d) {
      const bool interpolate = ys > 1 || linearOnly;
      const int r = std::min(static_cast<int>(j / ys), sh - 1);
      const int f = static_cast<int>((j / ys - static_cast<int>(j / ys)) * 131072);
      const uint8_t* upper = work.GetScanline(r);
      const uint8_t* lower = work.GetScanline(r + 1 < sh ? r + 1 : r);
      const int r1 = interpolate ? r : std::clamp(static_cast<int>(std::min(j + 1, dh - 1) / ys), r, sh - 1);
      if (!interpolate) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = r; k <= r1; ++k) {
          const uint8_t* row = work.GetScanline(k);
          for (int x = 0; x < dw * channels; ++x) sums[static_cast<size_t>(x)] += row[x];
        }
      }
      for (int x = 0; x < dw * channels; ++x) {
        int v = interpolate ? blend(upper[x], lower[x], f) : sums[static_cast<size_t>(x)] / (r1 - r + 1);
        uint8_t b = static_cast<uint8_t>(std::clamp(v, 0, 255));
        if (output == Output::GrayTriple)
          d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = b;
        else
          d[x] = b;
      }
    }
    if (onProgress) onProgress(sender, static_cast<int>((sh + j) * p));
  }
  dest.SetAccess(saved);
}

// Segments of one axis for the area path: source pixel, destination pixel,
// length and the sample position inside the source pixel.
struct Segment {
  int Source, Dest;
  double Length, F;
};

std::vector<Segment> Segments(int sourceLength, int destLength) {
  std::vector<Segment> out;
  const double g = static_cast<double>(sourceLength) / destLength;
  double pos = 0;
  int s = 0, j = 0;
  while (j < destLength && s < sourceLength) {
    double nextSource = s + 1, nextDest = (j + 1) * g;
    bool destFirst = !(nextSource < nextDest - 1e-4);
    double next = destFirst ? nextDest : nextSource;
    if (j == destLength - 1 && destFirst) next = sourceLength;
    double e = next;
    double f = e - s;
    out.push_back(Segment{s, j, next - pos, std::clamp(f, 0.0, 1.0)});
    pos = next;
    if (destFirst) {
      ++j;
      if (nextSource <= next + 1e-4) ++s;
    } else {
      ++s;
    }
  }
  return out;
}

void Area(TPxBitmap& source, TPxBitmap& dest, bool bicubic, TObject* sender, const TPxProgressEvent& onProgress) {
  TPxPixelFormat format = source.PixelFormat();
  bool wide = format == px16g || format == pxRGB48;
  int channels = format == px24RGB || format == pxRGB48 ? 3 : 1;
  const int sw = source.Width(), sh = source.Height(), dw = dest.Width(), dh = dest.Height();
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
  const double gx = static_cast<double>(sw) / dw, gy = static_cast<double>(sh) / dh;
  const bool alongX = gx < 1, alongY = gy < 1;
  const double maxValue = wide ? 65535 : 255;
  std::vector<Segment> xs = Segments(sw, dw), ys = Segments(sh, dh);
  auto sample = [&](const uint8_t* row, int x, int c) -> double {
    if (wide) {
      uint16_t v;
      std::memcpy(&v, row + 2 * (channels * x + c), 2);
      return v;
    }
    return row[channels * x + c];
  };
  // Four source rows s - 1 .. s + 2 (edge rows repeated), copied so that
  // file-backed sources work too.
  std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(static_cast<size_t>(source.RowLen())));
  int loaded = -100;
  auto load = [&](int s) {
    if (s == loaded) return;
    for (int k = 0; k < 4; ++k) {
      int y = std::clamp(s - 1 + k, 0, sh - 1);
      const uint8_t* r = source.GetScanline(y);
      if (r) std::memcpy(rows[static_cast<size_t>(k)].data(), r, rows[static_cast<size_t>(k)].size());
    }
    loaded = s;
  };
  // The x sampling of every segment, computed once: up to four source
  // columns (edges repeated) and their weights.
  struct Taps {
    int N;
    int Column[4];
    double Weight[4];
  };
  auto cubic = [](double d) {
    d = std::fabs(d);
    if (d < 1) return d * d * d - 2 * d * d + 1;
    if (d < 2) return -d * d * d + 5 * d * d - 8 * d + 4;
    return 0.0;
  };
  std::vector<Taps> taps(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) {
    const Segment& sx = xs[i];
    Taps& t = taps[i];
    auto col = [&](int x) { return std::clamp(x, 0, sw - 1); };
    if (!alongX) {
      t = Taps{1, {col(sx.Source)}, {1}};
    } else if (bicubic) {
      t = Taps{4, {col(sx.Source - 1), col(sx.Source), col(sx.Source + 1), col(sx.Source + 2)},
               {cubic(sx.F + 1), cubic(sx.F), cubic(sx.F - 1), cubic(sx.F - 2)}};
    } else {
      t = Taps{2, {col(sx.Source), col(sx.Source + 1)}, {1 - sx.F, sx.F}};
    }
  }
  // The value of a row at an x segment.
  auto alongRow = [&](const uint8_t* row, size_t segment, int c) -> double {
    const Taps& t = taps[segment];
    double v = 0;
    for (int k = 0; k < t.N; ++k) v += t.Weight[k] * sample(row, t.Column[k], c);
    return alongX && bicubic ? std::clamp(v, 0.0, maxValue) : v;
  };
  std::vector<double> acc(static_cast<size_t>(dw) * channels, 0);
  const double norm = 1 / (gx * gy);
  TPxAccess saved = dest.Access();
  dest.SetAccess(pxaWrite);
  auto flush = [&](int j) {
    uint8_t* d = dest.GetScanline(j);
    if (d) {
      for (size_t k = 0; k < acc.size(); ++k) {
        double v = std::clamp(std::nearbyint(acc[k] * norm), 0.0, maxValue);
        if (wide) {
          uint16_t w = static_cast<uint16_t>(v);
          std::memcpy(d + 2 * k, &w, 2);
        } else {
          d[k] = static_cast<uint8_t>(v);
        }
      }
    }
    std::fill(acc.begin(), acc.end(), 0.0);
    if (onProgress) onProgress(sender, static_cast<int>((j + 1) * 100.0 / dh));
  };
  // Each source row sampled at every x segment, once per source row: the y
  // segments of one source row all read the same four sampled rows.
  const size_t samples = xs.size() * static_cast<size_t>(channels);
  std::vector<std::vector<double>> sampled(4, std::vector<double>(samples));
  const int firstNeeded = alongY && bicubic ? 0 : 1, lastNeeded = !alongY ? 1 : bicubic ? 3 : 2;
  const bool roundSampled = alongY && bicubic && alongX;
  int sampledRow = -100;
  auto sampleRows = [&](int s) {
    if (s == sampledRow) return;
    load(s);
    for (int k = firstNeeded; k <= lastNeeded; ++k) {
      const uint8_t* row = rows[static_cast<size_t>(k)].data();
      double* out = sampled[static_cast<size_t>(k)].data();
      for (size_t i = 0; i < xs.size(); ++i)
        for (int c = 0; c < channels; ++c) {
          double v = alongRow(row, i, c);
          out[i * channels + c] = roundSampled ? std::nearbyint(v) : v;
        }
    }
    sampledRow = s;
  };
  int currentRow = 0;
  for (const Segment& sy : ys) {
    if (sy.Dest != currentRow) {
      flush(currentRow);
      currentRow = sy.Dest;
    }
    sampleRows(sy.Source);
    const double* v0 = sampled[0].data();
    const double* v1 = sampled[1].data();
    const double* v2 = sampled[2].data();
    const double* v3 = sampled[3].data();
    for (size_t i = 0; i < xs.size(); ++i) {
      const Segment& sx = xs[i];
      double area = sx.Length * sy.Length;
      for (int c = 0; c < channels; ++c) {
        const size_t k = i * channels + c;
        double v;
        if (!alongY) {
          v = v1[k];
        } else if (bicubic) {
          v = CubicConvolution(v0[k], v1[k], v2[k], v3[k], sy.F, 0, maxValue);
        } else {
          v = (1 - sy.F) * v1[k] + sy.F * v2[k];
        }
        acc[static_cast<size_t>(sx.Dest) * channels + c] += area * v;
      }
    }
  }
  flush(currentRow);
  dest.SetAccess(saved);
}

void Project(TPxBitmap& source, TPxBitmap& dest, bool whiteWins, bool bilevelSource, TObject* sender = nullptr,
             const TPxProgressEvent& onProgress = nullptr) {
  const int sw = source.Width(), sh = source.Height();
  if (sw < 1 || sh < 1 || dest.IsEmpty()) return;
  if (dest.PixelFormat() != px1g) dest.Allocate(dest.Width(), dest.Height(), px1g);
  const int dw = dest.Width(), dh = dest.Height();
  TPxAccess sourceAccess = source.Access(), destAccess = dest.Access();
  source.SetAccess(pxaRead);
  dest.SetAccess(pxaWrite);
  std::vector<int> p(static_cast<size_t>(dw));
  for (int i = 0; i < dw; ++i) p[static_cast<size_t>(i)] = std::min(static_cast<int>(static_cast<double>(sw) / dw * i), sw - 1);
  const double l = static_cast<double>(sh) / dh;
  // 1 where a pixel is the winning kind.
  std::vector<uint8_t> hits(static_cast<size_t>(dw));
  for (int j = 0; j < dh; ++j) {
    int r0 = j == 0 ? 0 : std::min(static_cast<int>(l * (j - 1)), sh - 1), r1 = j == 0 ? 0 : std::min(static_cast<int>(l * j), sh - 1);
    std::fill(hits.begin(), hits.end(), 0);
    for (int y = r0; y <= r1; ++y) {
      const uint8_t* s = source.LockScanline(y);
      if (s) {
        for (int i = 0; i < dw; ++i) {
          int c0 = i == 0 ? 0 : p[static_cast<size_t>(i) - 1], c1 = i == 0 ? 0 : p[static_cast<size_t>(i)];
          if (hits[static_cast<size_t>(i)]) continue;
          for (int x = c0; x <= c1; ++x) {
            bool hit;
            if (bilevelSource) {
              bool white = s[x >> 3] & (0x80 >> (x & 7));
              hit = whiteWins ? white : !white;
            } else {
              const uint8_t* px = s + 3 * x;
              hit = whiteWins ? (px[0] > 128 && px[1] > 128 && px[2] > 128) : (px[0] < 128 && px[1] < 128 && px[2] < 128);
            }
            if (hit) {
              hits[static_cast<size_t>(i)] = 1;
              break;
            }
          }
        }
      }
      source.UnlockScanline(y);
    }
    uint8_t* d = dest.GetScanline(j);
    if (d) {
      std::memset(d, 0, static_cast<size_t>(dest.RowLen()));
      for (int i = 0; i < dw; ++i) {
        // BW: white unless a black pixel was found; WB: black unless white.
        bool white = whiteWins ? hits[static_cast<size_t>(i)] != 0 : hits[static_cast<size_t>(i)] == 0;
        if (white) d[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
      }
    }
    if (onProgress) onProgress(sender, static_cast<int>(j * 100 / (dh + 0.5)));
  }
  source.SetAccess(sourceAccess);
  dest.SetAccess(destAccess);
}

}  // namespace

void ResampleFastLinear24(TPxBitmap& Source, TPxBitmap& Dest, TObject* Sender, const TPxProgressEvent& OnProgress) {
  FastLinear(Source, Dest, 3, Sender, OnProgress);
}

void ResampleFastLinear8(TPxBitmap& Source, TPxBitmap& Dest) { FastLinear(Source, Dest, 1, nullptr, nullptr); }

void ResampleArea8(TPxBitmap& Source, TPxBitmap& Dest, bool Bicubic, TObject* Sender, const TPxProgressEvent& OnProgress) {
  if (Source.PixelFormat() != px8g && Source.PixelFormat() != px24RGB) return;
  if (Dest.PixelFormat() != Source.PixelFormat()) Dest.Allocate(Dest.Width(), Dest.Height(), Source.PixelFormat());
  Area(Source, Dest, Bicubic, Sender, OnProgress);
}

void ResampleArea16(TPxBitmap& Source, TPxBitmap& Dest, bool Bicubic, TObject* Sender, const TPxProgressEvent& OnProgress) {
  if (Source.PixelFormat() != px16g && Source.PixelFormat() != pxRGB48) return;
  if (Dest.PixelFormat() != Source.PixelFormat()) Dest.Allocate(Dest.Width(), Dest.Height(), Source.PixelFormat());
  Area(Source, Dest, Bicubic, Sender, OnProgress);
}

void ProjectToBilevel(TPxBitmap& Source, TPxBitmap& Dest, bool WhiteWins, TObject* Sender, const TPxProgressEvent& OnProgress) {
  if (Source.PixelFormat() != px24RGB) return;
  Project(Source, Dest, WhiteWins, false, Sender, OnProgress);
}

void ProjectBilevel(TPxBitmap& Source, TPxBitmap& Dest, bool WhiteWins) {
  if (Source.PixelFormat() != px1g) return;
  Project(Source, Dest, WhiteWins, true);
}

void InterpolateBilevelTo24(TPxBitmap& Source, TPxBitmap& Dest) {
  if (Source.PixelFormat() != px1g || Source.IsEmpty() || Dest.IsEmpty()) return;
  const double xs = static_cast<double>(Dest.Width()) / Source.Width(), ys = static_cast<double>(Dest.Height()) / Source.Height();
  if (xs == 1 && ys == 1) {
    Dest.Assign(Source);
    return;
  }
  if (Dest.PixelFormat() != px24RGB) Dest.Allocate(Dest.Width(), Dest.Height(), px24RGB);
  if (xs < 1 && ys < 1)
    ShrinkBilevelToGray24(Source, 0, 0, Source.Width() - 1, Source.Height() - 1, Dest);
  else
    FastLinear(Source, Dest, 1, nullptr, nullptr, true, Fetch::Bits, Output::GrayTriple);
}

double ResampleFilterValue(TResampleFilter Filter, double X) { return static_cast<double>(Kernel(Filter, X)); }
double ResampleFilterSupport(TResampleFilter Filter) { return static_cast<double>(Support(Filter)); }

double CubicConvolution(double Pm1, double P0, double P1, double P2, double F, double Min, double Max) {
  auto k = [](double d) {
    d = std::fabs(d);
    if (d < 1) return d * d * d - 2 * d * d + 1;
    if (d < 2) return -d * d * d + 5 * d * d - 8 * d + 4;
    return 0.0;
  };
  double v = Pm1 * k(F + 1) + P0 * k(F) + P1 * k(F - 1) + P2 * k(F - 2);
  return std::clamp(v, Min, Max);
}

void ShrinkBilevelToGray24(TPxBitmap& Source, int X1, int Y1, int X2, int Y2, TPxBitmap& Dest) {
  if (Source.IsEmpty() || Dest.IsEmpty() || Source.PixelFormat() != px1g) return;
  const int sw = Source.Width(), sh = Source.Height(), dw = Dest.Width(), dh = Dest.Height();
  const double sx = static_cast<double>(X2 - X1 + 1) / dw, sy = static_cast<double>(Y2 - Y1 + 1) / dh;
  std::vector<int> c0(static_cast<size_t>(dw)), c1(static_cast<size_t>(dw));
  for (int j = 0; j < dw; ++j) {
    c0[static_cast<size_t>(j)] = std::clamp(X1 + static_cast<int>(sx * j - sx / 2), 0, sw - 1);
    c1[static_cast<size_t>(j)] = std::clamp(X1 + static_cast<int>(sx * j + sx / 2), 0, sw - 1);
  }
  for (int i = 0; i < dh; ++i) {
    int r0 = std::clamp(Y1 + static_cast<int>(sy * i - sy / 2), 0, sh - 1);
    // The block's last row comes from the whole part of sy, halved as a real.
    int r1 = std::clamp(Y1 + static_cast<int>(sy * i + static_cast<int>(sy) / 2.0), 0, sh - 1);
    std::vector<int64_t> counts(static_cast<size_t>(dw), 0);
    for (int y = r0; y <= r1; ++y) {
      const uint8_t* s = Source.LockScanline(y);
      if (s)
        for (int j = 0; j < dw; ++j)
          for (int x = c0[static_cast<size_t>(j)]; x <= c1[static_cast<size_t>(j)]; ++x)
            counts[static_cast<size_t>(j)] += (s[x >> 3] >> (7 - (x & 7))) & 1;
      Source.UnlockScanline(y);
    }
    uint8_t* d = Dest.GetScanline(i);
    if (!d) continue;
    for (int j = 0; j < dw; ++j) {
      int64_t bits = static_cast<int64_t>(r1 - r0 + 1) * (c1[static_cast<size_t>(j)] - c0[static_cast<size_t>(j)] + 1);
      uint8_t v = static_cast<uint8_t>(255 * counts[static_cast<size_t>(j)] / bits);
      d[3 * j] = d[3 * j + 1] = d[3 * j + 2] = v;
    }
  }
}

void ResampleGray8(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter) {
  if (Source.IsEmpty() || Dest.IsEmpty() || Source.BitCount() != 8 || Dest.BitCount() != 8) return;
  if (!IsTableFilter(Filter)) {
    ResampleFastLinear8(Source, Dest);
    return;
  }
  if (Source.Width() == 1 && Source.Height() == 1) return;
  TwoPass(Source, Dest, Filter, Fetch::Bytes, 1, Output::One, 1, nullptr, nullptr);
}

void ResampleBilevel(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter) {
  if (Source.PixelFormat() != px1g || Source.IsEmpty() || Dest.IsEmpty()) return;
  if (Filter == rfProjectBW || Filter == rfProjectWB) {
    ProjectBilevel(Source, Dest, Filter == rfProjectWB);
    return;
  }
  if (Filter == rfFastLinear || Filter == rfBilinear || Filter == rfBicubic || !IsTableFilter(Filter)) {
    InterpolateBilevelTo24(Source, Dest);
    return;
  }
  if (Dest.PixelFormat() != px24RGB) Dest.Allocate(Dest.Width(), Dest.Height(), px24RGB);
  if (Source.Width() == 1 && Source.Height() == 1) return;
  TwoPass(Source, Dest, Filter, Fetch::Bits, 1, Output::GrayTriple, 1, nullptr, nullptr);
}

void ResampleImage(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, TObject* Sender,
                   const TPxProgressEvent& OnProgress) {
  if (Source.Width() == 0 || Source.Height() == 0 || (Source.Width() == 1 && Source.Height() == 1)) return;
  if (Dest.IsEmpty()) return;
  TPxPixelFormat format = Source.PixelFormat();
  if (Filter == rfBilinear || Filter == rfBicubic) {
    if (format == px24RGB || format == px8g) {
      ResampleArea8(Source, Dest, Filter == rfBicubic, Sender, OnProgress);
      return;
    }
    if (format == px16g || format == pxRGB48) {
      ResampleArea16(Source, Dest, Filter == rfBicubic, Sender, OnProgress);
      return;
    }
    Filter = rfTriangle;
  }
  if (Filter == rfNone) {
    ResampleNearest(Source, Dest, Sender, OnProgress);
    return;
  }
  if (format == px8g) {
    if (Dest.PixelFormat() != px8g) Dest.Allocate(Dest.Width(), Dest.Height(), px8g);
    ResampleGray8(Source, Dest, Filter);
    return;
  }
  TPxBitmap copy;
  TPxBitmap* work = &Source;
  if (format != px24RGB) {
    copy.SetLocation(Source.Location() == pxTBitmap ? pxMemory : Source.Location());
    if (!copy.Allocate(Source.Width(), Source.Height(), px24RGB)) return;
    copy.CopyAndConvertFormat(Source);
    work = &copy;
  }
  if (Filter == rfProjectBW || Filter == rfProjectWB) {
    ProjectToBilevel(*work, Dest, Filter == rfProjectWB, Sender, OnProgress);
    return;
  }
  if (Dest.PixelFormat() != px24RGB) Dest.SetPixelFormat(px24RGB);
  if (Dest.PixelFormat() != px24RGB) Dest.Allocate(Dest.Width(), Dest.Height(), px24RGB);
  if (Filter == rfFastLinear) {
    ResampleFastLinear24(*work, Dest, Sender, OnProgress);
    return;
  }
  int workers = ResampleWorkerCount > 0 ? ResampleWorkerCount : GetProcessorCoreCount();
  workers = std::clamp(workers, 1, std::max(1, work->Height()));
  TwoPass(*work, Dest, Filter, Fetch::Bytes, 3, Output::Three, workers, Sender, OnProgress);
}

void ResampleNearest(TPxBitmap& Source, TPxBitmap& Dest, TObject* Sender, const TPxProgressEvent& OnProgress) {
  if (Dest.Width() < 1 || Dest.Height() < 1) {
    Dest.Assign(Source);
    if (Dest.IsEmpty()) return;
  }
  if (Source.IsEmpty()) return;
  TPxPixelFormat format = Source.PixelFormat();
  if (format == pxNull) return;
  if (Dest.PixelFormat() != format) Dest.Allocate(Dest.Width(), Dest.Height(), format);
  const int sw = Source.Width(), sh = Source.Height(), dw = Dest.Width(), dh = Dest.Height();
  TPxAccess sourceAccess = Source.Access(), destAccess = Dest.Access();
  Source.SetAccess(pxaRead);
  Dest.SetAccess(pxaWrite);
  std::vector<int> col(static_cast<size_t>(dw));
  for (int i = 0; i < dw; ++i) col[static_cast<size_t>(i)] = std::min(static_cast<int>(static_cast<double>(sw) / dw * i), sw - 1);
  const int size = format == px1g ? 0 : PixelFormatBits[format] / 8;
  std::vector<uint8_t> row(static_cast<size_t>(Source.RowLen()));
  int last = -1, loaded = -1;
  for (int j = 0; j < dh; ++j) {
    int sy = std::min(static_cast<int>(static_cast<double>(sh) / dh * j), sh - 1);
    if (sy != loaded) {
      const uint8_t* s = Source.GetScanline(sy);
      if (s) std::memcpy(row.data(), s, row.size());
      loaded = sy;
    }
    uint8_t* d = Dest.GetScanline(j);
    if (d) {
      if (size == 0) {
        std::memset(d, 0, static_cast<size_t>(Dest.RowLen()));
        for (int i = 0; i < dw; ++i)
          if (GetBit(row.data(), col[static_cast<size_t>(i)])) d[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
      } else {
        for (int i = 0; i < dw; ++i)
          std::memcpy(d + static_cast<ptrdiff_t>(i) * size, row.data() + static_cast<ptrdiff_t>(col[static_cast<size_t>(i)]) * size,
                      static_cast<size_t>(size));
      }
    }
    int percent = static_cast<int>(j * 100 / (dh + 0.5));
    if (OnProgress && percent != last) OnProgress(Sender, last = percent);
  }
  if (format == px8p) Source.CopyPaletteTo(&Dest);
  Source.SetAccess(sourceAccess);
  Dest.SetAccess(destAccess);
}

}  // namespace vindral
