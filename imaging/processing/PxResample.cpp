#include "imaging/processing/PxResample.h"

#include <immintrin.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxDibbitmap.h"
#include "imaging/model/PxThreadPool.h"
#include "imaging/processing/PxWorkerPool.h"

// The vector types below live only inside always-inlined helpers and clones.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vindral {

int ResampleWorkerCount = 0;
double ResampleWorkPerThread = 3e6;

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

long double Sinc(long double X) {
  if (X == 0) return 1;
  X *= kPi;
  return std::sin(X) / X;
}

long double Kernel(TResampleFilter Filter, long double X) {
  long double A = std::fabs(X);
  switch (Filter) {
    case rfTriangle:
      return A < 1 ? 1 - A : 0;
    case rfHermite:
      return A < 1 ? (2 * A - 3) * A * A + 1 : 0;
    case rfBell:
      if (A < 0.5L) return 0.75L - A * A;
      if (A < 1.5L) return 0.5L * (A - 1.5L) * (A - 1.5L);
      return 0;
    case rfBSpline:
      if (A < 1) return 0.5L * A * A * A - A * A + 2.0L / 3;
      if (A < 2) return (2 - A) * (2 - A) * (2 - A) / 6;
      return 0;
    case rfLanczos3:
      return A < 3 ? Sinc(X) * Sinc(X / 3) : 0;
    case rfMitchell:
      if (A < 1) return (7 * A * A * A - 12 * A * A + 16.0L / 3) / 6;
      if (A < 2) return (-7.0L / 3 * A * A * A + 12 * A * A - 20 * A + 32.0L / 3) / 6;
      return 0;
    case rfNearest:
      return X > -0.5L && X <= 0.5L ? 1 : 0;
    case rfLinear:
      if (X >= -1 && X < 0) return X + 1;
      if (X >= 0 && X < 1) return 1 - X;
      return 0;
    default:
      return 0;
  }
}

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

// The kernels in double precision, for the fast first look at a weight.
double KernelDouble(TResampleFilter Filter, double X) {
  const double A = std::fabs(X);
  auto Sinc = [](double V) {
    if (V == 0) return 1.0;
    V *= 3.14159265358979323846;
    return std::sin(V) / V;
  };
  switch (Filter) {
    case rfTriangle:
      return A < 1 ? 1 - A : 0;
    case rfHermite:
      return A < 1 ? (2 * A - 3) * A * A + 1 : 0;
    case rfBell:
      if (A < 0.5) return 0.75 - A * A;
      if (A < 1.5) return 0.5 * (A - 1.5) * (A - 1.5);
      return 0;
    case rfBSpline:
      if (A < 1) return 0.5 * A * A * A - A * A + 2.0 / 3;
      if (A < 2) return (2 - A) * (2 - A) * (2 - A) / 6;
      return 0;
    case rfLanczos3:
      return A < 3 ? Sinc(X) * Sinc(X / 3) : 0;
    case rfMitchell:
      if (A < 1) return (7 * A * A * A - 12 * A * A + 16.0 / 3) / 6;
      if (A < 2) return (-7.0 / 3 * A * A * A + 12 * A * A - 20 * A + 32.0 / 3) / 6;
      return 0;
    case rfLinear:
      if (X >= -1 && X < 0) return X + 1;
      if (X >= 0 && X < 1) return 1 - X;
      return 0;
    default:
      return 0;
  }
}

// A weight: the kernel in extended precision, rounded. The double value
// decides whenever it lies clearly away from a rounding boundary (its error
// is many orders below the margin); the kernels are continuous, so a slightly
// different argument cannot jump. The box of rfNearest jumps and is cheap:
// it always takes the extended path.
// First: the weight in double precision (the kernel times the unit), as
// DoubleWeight gives it; unused for rfNearest.
long double RoundedWeight(TResampleFilter Filter, long double C, int64_t J, double K, double Unit, double First) {
  if (Filter != rfNearest) {
    const double Fraction = First - std::floor(First);
    if (std::fabs(Fraction - 0.5) > 1e-6) return std::nearbyint(First);
  }
  const long double V = K >= 1 ? Kernel(Filter, C - J) * Unit : Kernel(Filter, (C - J) * K) * Unit * K;
  return std::nearbyint(V);
}

double DoubleWeight(TResampleFilter Filter, long double C, int64_t J, double K, double Unit) {
  const double X = static_cast<double>(C) - static_cast<double>(J);
  return K >= 1 ? KernelDouble(Filter, X) * Unit : KernelDouble(Filter, X * K) * Unit * K;
}

// The double weights of taps Lo, Lo + 1, ... of a Lanczos axis. The sines
// of consecutive taps differ by a fixed angle, so each comes from the one
// before by a rotation (its error stays far below what RoundedWeight's first
// look tolerates) instead of two sines per tap.
void LanczosDoubleWeights(long double C, int64_t Lo, int Count, double K, double Unit, double* Out) {
  constexpr double kPiD = 3.14159265358979323846;
  const double Step = K >= 1 ? 1 : K;  // how far the kernel's argument moves per tap
  const double X0 = static_cast<double>(C) - static_cast<double>(Lo);
  const double A0 = K >= 1 ? X0 : X0 * K;
  double S1 = std::sin(A0 * kPiD), C1 = std::cos(A0 * kPiD);
  double S3 = std::sin(A0 / 3 * kPiD), C3 = std::cos(A0 / 3 * kPiD);
  const double R1s = std::sin(Step * kPiD), R1c = std::cos(Step * kPiD);
  const double R3s = std::sin(Step / 3 * kPiD), R3c = std::cos(Step / 3 * kPiD);
  for (int T = 0; T < Count; ++T) {
    const double X = static_cast<double>(C) - static_cast<double>(Lo + T);
    const double A = K >= 1 ? X : X * K;
    double Value = 0;
    if (std::fabs(A) < 3) {
      const double V1 = A * kPiD, V3 = A / 3 * kPiD;
      // Near the centre both sine and argument vanish: the rotated sine's
      // tiny absolute error would be a large one of the quotient.
      const bool Centre = std::fabs(A) < 0.01;
      Value =
          (A == 0 ? 1.0 : (Centre ? std::sin(V1) : S1) / V1) * (A / 3 == 0 ? 1.0 : (Centre ? std::sin(V3) : S3) / V3);
    }
    Out[T] = K >= 1 ? Value * Unit : Value * Unit * K;
    // The argument falls by Step: sin(u - a) and cos(u - a).
    const double N1 = S1 * R1c - C1 * R1s, M1 = C1 * R1c + S1 * R1s;
    const double N3 = S3 * R3c - C3 * R3s, M3 = C3 * R3c + S3 * R3s;
    S1 = N1, C1 = M1, S3 = N3, C3 = M3;
  }
}

bool IsTableFilter(TResampleFilter F) {
  return F >= rfTriangle && F <= rfLinear;
}

// The weights of one axis: for destination index i the entries
// [Start[i], Start[i + 1]) of Pixel and Weight. The truncating division by
// the total weight becomes a multiply: the quotient of an integer sum lies a
// multiple of 1/|total| away from the next integer, so half of that added to
// the product in double precision truncates to exactly the same value.
struct Axis {
  std::vector<int> Start;
  std::vector<int> Pixel;
  std::vector<int32_t> Weight;
  std::vector<float> FloatWeight;
  std::vector<double> Inverse, Bias;
  // The same in single precision, for axes where that truncates to the same
  // quotients: the error of a float product and sum, (|q| + bias) x 2^-23 at
  // most, stays below the bias 1/(2 |total|) while |q| x |total|, which is at
  // most 255 x the sum of the weights' magnitudes, stays below 2^20.
  std::vector<float> FloatInverse, FloatBias;
  bool FloatQuotient = true;
  int64_t Unit = 256;
  int SourceLength = 0;
  // Every partial sum of weights times 0..255 is an integer a float holds
  // exactly; only reductions by thousands miss it and take the integer loops.
  bool FloatExact = true;
  // Runs of destination indices [Strips[K], Strips[K + 1]) whose source
  // pixels lie in [StripLo[K], StripHi[K]], a few hundred of them: the
  // horizontal pass fills and reads its tile a strip at a time, so the tile
  // stays in the core's cache instead of spanning the whole row.
  std::vector<int> Strips, StripLo, StripHi;
  // Destination indices I and I + 1 summed together over every pixel either
  // of them takes, PairFirst[I] .. PairFirst[I] + PairCount[I] - 1, with both
  // weights of each pixel side by side from PairOffset[I] (0 where a pixel is
  // no tap of one; taps of the same pixel, at a mirrored edge, added up): one
  // load of the tile then serves two sums. The sums stay the same whole
  // numbers. PairOffset[I] < 0: I goes alone (its pair would sum too many
  // pixels that only one of the two takes). Empty: the axis has no pairs.
  std::vector<int> PairFirst, PairCount, PairOffset;
  std::vector<float> PairWeight;
};

void BuildStrips(Axis& AAxis) {
  constexpr int kStripPixels = 512;
  const int D = static_cast<int>(AAxis.Start.size()) - 1;
  int I = 0;
  while (I < D) {
    int Lo = INT32_MAX, Hi = -1;
    const int First = I;
    for (; I < D; ++I) {
      int L = Lo, H = Hi;
      for (int E = AAxis.Start[static_cast<size_t>(I)]; E < AAxis.Start[static_cast<size_t>(I) + 1]; ++E) {
        L = std::min(L, AAxis.Pixel[static_cast<size_t>(E)]);
        H = std::max(H, AAxis.Pixel[static_cast<size_t>(E)]);
      }
      if (I > First && H >= L && H - L + 1 > kStripPixels) break;
      Lo = L;
      Hi = H;
    }
    AAxis.Strips.push_back(First);
    AAxis.StripLo.push_back(Hi >= Lo ? Lo : 0);
    AAxis.StripHi.push_back(Hi >= Lo ? Hi : -1);
  }
  AAxis.Strips.push_back(D);
}

// The pairs of a float-exact axis (see Axis); the horizontal passes over
// bytes use them.
void BuildPairs(Axis& AAxis) {
  if (!AAxis.FloatExact) return;
  const int D = static_cast<int>(AAxis.Start.size()) - 1;
  AAxis.PairFirst.assign(static_cast<size_t>(std::max(D, 0)), 0);
  AAxis.PairCount.assign(static_cast<size_t>(std::max(D, 0)), 0);
  AAxis.PairOffset.assign(static_cast<size_t>(std::max(D, 0)), -1);
  for (int I = 0; I + 1 < D; ++I) {
    const int From = AAxis.Start[static_cast<size_t>(I)], To = AAxis.Start[static_cast<size_t>(I) + 2];
    if (To == From) continue;
    int Lo = INT32_MAX, Hi = -1;
    for (int E = From; E < To; ++E) {
      Lo = std::min(Lo, AAxis.Pixel[static_cast<size_t>(E)]);
      Hi = std::max(Hi, AAxis.Pixel[static_cast<size_t>(E)]);
    }
    const int Count = Hi - Lo + 1;
    if (Count * 4 > (To - From) * 3) continue;
    const size_t Offset = AAxis.PairWeight.size();
    AAxis.PairWeight.resize(Offset + 2 * static_cast<size_t>(Count), 0.0f);
    for (int Side = 0; Side < 2; ++Side)
      for (int E = AAxis.Start[static_cast<size_t>(I + Side)]; E < AAxis.Start[static_cast<size_t>(I + Side) + 1]; ++E)
        AAxis.PairWeight[Offset + 2 * static_cast<size_t>(AAxis.Pixel[static_cast<size_t>(E)] - Lo) +
                         static_cast<size_t>(Side)] += AAxis.FloatWeight[static_cast<size_t>(E)];
    AAxis.PairFirst[static_cast<size_t>(I)] = Lo;
    AAxis.PairCount[static_cast<size_t>(I)] = Count;
    AAxis.PairOffset[static_cast<size_t>(I)] = static_cast<int>(Offset);
  }
}

// The entries of destination indices [From, To) appended to AAxis, whose
// Unit is set; Start counts from the entries AAxis holds already.
void AppendAxisEntries(Axis& AAxis, int S, TResampleFilter Filter, double K, double Unit, int From, int To) {
  const long double R = Support(Filter);
  std::vector<double> Firsts;
  for (int I = From; I < To; ++I) {
    AAxis.Start.push_back(static_cast<int>(AAxis.Pixel.size()));
    long double C = I / static_cast<long double>(K);
    long double W = K >= 1 ? R : R / K;
    int64_t Lo = static_cast<int64_t>(std::floor(C - W)), Hi = static_cast<int64_t>(std::ceil(C + W));
    int64_t Total = 0, Magnitude = 0;
    if (Filter == rfLanczos3) {
      Firsts.resize(static_cast<size_t>(Hi - Lo + 1));
      LanczosDoubleWeights(C, Lo, static_cast<int>(Hi - Lo + 1), K, Unit, Firsts.data());
    }
    for (int64_t J = Lo; J <= Hi; ++J) {
      const double First = Filter == rfLanczos3  ? Firsts[static_cast<size_t>(J - Lo)]
                           : Filter != rfNearest ? DoubleWeight(Filter, C, J, K, Unit)
                                                 : 0;
      const long double Rounded = RoundedWeight(Filter, C, J, K, Unit, First);
      if (Rounded == 0) continue;
      int64_t P = J;
      if (P < 0) P = -P;
      if (P >= S) P = 2 * static_cast<int64_t>(S) - 1 - P;
      P = std::clamp<int64_t>(P, 0, S - 1);
      AAxis.Pixel.push_back(static_cast<int>(P));
      AAxis.Weight.push_back(static_cast<int32_t>(Rounded));
      AAxis.FloatWeight.push_back(static_cast<float>(Rounded));
      Total += static_cast<int64_t>(Rounded);
      Magnitude += std::abs(static_cast<int64_t>(Rounded));
    }
    if (Total == 0) Total = AAxis.Unit;
    AAxis.Inverse.push_back(1.0 / static_cast<double>(Total));
    AAxis.Bias.push_back(0.5 / static_cast<double>(std::abs(Total)));
    AAxis.FloatInverse.push_back(static_cast<float>(1.0 / static_cast<double>(Total)));
    AAxis.FloatBias.push_back(static_cast<float>(0.5 / static_cast<double>(std::abs(Total))));
    if (Magnitude * 255 >= (int64_t{1} << 24)) AAxis.FloatExact = false;
    if (Magnitude * 255 >= (int64_t{1} << 20)) AAxis.FloatQuotient = false;
  }
}

// Weights of the taps one worker computes at a time (a few hundred
// microseconds of work): a large picture's axes took milliseconds on the
// calling thread while the workers waited.
constexpr double kAxisTapsPerWorker = 4000;

// Workers: threads that may share the work (each entry is computed alone, so
// the axis is the same for any number).
Axis BuildAxis(int S, int D, TResampleFilter Filter, int Workers = 1) {
  Axis AAxis;
  AAxis.SourceLength = S;
  double K = (S == 1 || D == 1) ? static_cast<double>(D) / S : static_cast<double>(D - 1) / (S - 1);
  // Weights in 1/256; a reduction strong enough to round every weight to 0
  // gets finer units (the sums are divided by the total weight anyway).
  double Unit = 256;
  if (K < 1 && 256 * K < 16) Unit = 16 / K;
  AAxis.Unit = static_cast<int64_t>(std::nearbyint(Unit));
  AAxis.Start.reserve(static_cast<size_t>(D) + 1);
  AAxis.Inverse.reserve(static_cast<size_t>(D));
  AAxis.Bias.reserve(static_cast<size_t>(D));
  AAxis.FloatInverse.reserve(static_cast<size_t>(D));
  AAxis.FloatBias.reserve(static_cast<size_t>(D));
  const double Taps = static_cast<double>(D) * (2 * static_cast<double>(Support(Filter)) / std::min(K, 1.0) + 1);
  const int Pieces =
      static_cast<int>(std::clamp(Taps / kAxisTapsPerWorker, 1.0, static_cast<double>(std::max(1, Workers))));
  if (Pieces <= 1) {
    AppendAxisEntries(AAxis, S, Filter, K, Unit, 0, D);
  } else {
    std::vector<Axis> Parts(static_cast<size_t>(Pieces));
    RunOnWorkers(Pieces, [&](int P) {
      Axis& Part = Parts[static_cast<size_t>(P)];
      Part.Unit = AAxis.Unit;
      AppendAxisEntries(Part, S, Filter, K, Unit, static_cast<int>(static_cast<int64_t>(D) * P / Pieces),
                        static_cast<int>(static_cast<int64_t>(D) * (P + 1) / Pieces));
    });
    for (const Axis& Part : Parts) {
      const int Offset = static_cast<int>(AAxis.Pixel.size());
      for (int First : Part.Start) AAxis.Start.push_back(First + Offset);
      AAxis.Pixel.insert(AAxis.Pixel.end(), Part.Pixel.begin(), Part.Pixel.end());
      AAxis.Weight.insert(AAxis.Weight.end(), Part.Weight.begin(), Part.Weight.end());
      AAxis.FloatWeight.insert(AAxis.FloatWeight.end(), Part.FloatWeight.begin(), Part.FloatWeight.end());
      AAxis.Inverse.insert(AAxis.Inverse.end(), Part.Inverse.begin(), Part.Inverse.end());
      AAxis.Bias.insert(AAxis.Bias.end(), Part.Bias.begin(), Part.Bias.end());
      AAxis.FloatInverse.insert(AAxis.FloatInverse.end(), Part.FloatInverse.begin(), Part.FloatInverse.end());
      AAxis.FloatBias.insert(AAxis.FloatBias.end(), Part.FloatBias.begin(), Part.FloatBias.end());
      AAxis.FloatExact = AAxis.FloatExact && Part.FloatExact;
      AAxis.FloatQuotient = AAxis.FloatQuotient && Part.FloatQuotient;
    }
  }
  AAxis.Start.push_back(static_cast<int>(AAxis.Pixel.size()));
  BuildStrips(AAxis);
  return AAxis;
}

// The axes of recent calls, by source and destination length, filter and
// pairs. A viewer scales many pictures of one size (thumbnails, a slide
// show, each zoom step of one photo), and their weights took longer than the
// filtering of a one-megapixel picture. Large axes are not kept: theirs is a
// small part of their pictures' time.
class TAxisCache {
 public:
  std::shared_ptr<const Axis> Get(int S, int D, TResampleFilter Filter, bool Pairs, int Workers) {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      for (auto It = FEntries.begin(); It != FEntries.end(); ++It)
        if (It->S == S && It->D == D && It->Filter == Filter && It->Pairs == Pairs) {
          TEntry Found = *It;
          FEntries.erase(It);
          FEntries.insert(FEntries.begin(), Found);
          return Found.AAxis;
        }
    }
    // Built outside the lock: the workers may build the entries.
    auto Made = std::make_shared<Axis>(BuildAxis(S, D, Filter, Workers));
    if (Pairs) BuildPairs(*Made);
    if (Made->Pixel.size() > kMostTapsOfOne) return Made;
    std::lock_guard<std::mutex> Guard(FLock);
    FEntries.insert(FEntries.begin(), TEntry{S, D, Filter, Pairs, Made});
    FTaps += Made->Pixel.size();
    while (FEntries.size() > kEntries || FTaps > kMostTaps) {
      FTaps -= FEntries.back().AAxis->Pixel.size();
      FEntries.pop_back();
    }
    return Made;
  }

 private:
  // An entry takes about 20 bytes a tap (pixel, weights, pairs): a few
  // megabytes in all.
  static constexpr size_t kEntries = 16;
  static constexpr size_t kMostTaps = size_t{1} << 18;
  static constexpr size_t kMostTapsOfOne = size_t{1} << 16;
  struct TEntry {
    int S, D;
    TResampleFilter Filter;
    bool Pairs;
    std::shared_ptr<const Axis> AAxis;
  };
  std::mutex FLock;
  std::vector<TEntry> FEntries;  // the most recently used first
  size_t FTaps = 0;
};

std::shared_ptr<const Axis> CachedAxis(int S, int D, TResampleFilter Filter, bool Pairs, int Workers) {
  // Never destroyed, like the worker pool: a kernel may run from a static
  // destructor.
  static TAxisCache* Cache = new TAxisCache;
  return Cache->Get(S, D, Filter, Pairs, Workers);
}

inline uint8_t Hold(int64_t Sum, int64_t Total, int64_t Unit) {
  if (Total == 0) Total = Unit;
  int64_t V = Sum / Total;
  return static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
}

// Sum / total truncated and held to 0..255, without the division (see Axis).
[[gnu::always_inline]] inline uint8_t Quotient(float Sum, double Inverse, double Bias) {
  const double V = std::min(std::max(static_cast<double>(Sum) * Inverse + Bias, 0.0), 255.0);
  return static_cast<uint8_t>(static_cast<int>(V));
}

// The kernels are written with the compiler's generic vectors: eight floats
// are one AVX register or two SSE2 registers, whichever the clone targets.
// Conversions between bytes and wider lanes are spelled as interleaving
// with zeros, which the compiler turns into unpack or zero-extend
// instructions.
typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef double D4 __attribute__((vector_size(32)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef int16_t S8 __attribute__((vector_size(16)));
typedef uint8_t B16 __attribute__((vector_size(16)));

// The helpers that take or give a whole vector are macros: a call across
// functions with vector arguments would need the wide registers in the
// default clone too, which one compiler refuses outright.
#define LoadF8(P)                             \
  ({                                          \
    F8 LoadV_;                                \
    std::memcpy(&LoadV_, (P), sizeof LoadV_); \
    LoadV_;                                   \
  })
#define LoadI8(P)                             \
  ({                                          \
    I8 LoadV_;                                \
    std::memcpy(&LoadV_, (P), sizeof LoadV_); \
    LoadV_;                                   \
  })
#define StoreF8(P, V)                           \
  do {                                          \
    const F8 StoreV_ = (V);                     \
    std::memcpy((P), &StoreV_, sizeof StoreV_); \
  } while (0)

// Eight bytes as eight floats.
#define LoadB8(P)                                                                                                      \
  ({                                                                                                                   \
    B16 V_ = {};                                                                                                       \
    std::memcpy(&V_, (P), 8);                                                                                          \
    const B16 ZeroBytes_ = {};                                                                                         \
    const S8 Words_ =                                                                                                  \
        (S8)__builtin_shufflevector(V_, ZeroBytes_, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);           \
    const S8 ZeroWords_ = {};                                                                                          \
    const I4 Lo_ = (I4)__builtin_shufflevector(Words_, ZeroWords_, 0, 8, 1, 9, 2, 10, 3, 11);                          \
    const I4 Hi_ = (I4)__builtin_shufflevector(Words_, ZeroWords_, 4, 12, 5, 13, 6, 14, 7, 15);                        \
    (F8) __builtin_shufflevector(__builtin_convertvector(Lo_, F4), __builtin_convertvector(Hi_, F4), 0, 1, 2, 3, 4, 5, \
                                 6, 7);                                                                                \
  })

// Eight 32-bit lanes holding 0..255 as eight bytes.
#define StoreB8(P, V)                                                                                            \
  do {                                                                                                           \
    const I8 W_ = (V);                                                                                           \
    const I4 A_ = __builtin_shufflevector(W_, W_, 0, 1, 2, 3), B_ = __builtin_shufflevector(W_, W_, 4, 5, 6, 7); \
    const S8 Words_ = __builtin_shufflevector((S8)A_, (S8)B_, 0, 2, 4, 6, 8, 10, 12, 14);                        \
    const B16 Bytes_ =                                                                                           \
        __builtin_shufflevector((B16)Words_, (B16)Words_, 0, 2, 4, 6, 8, 10, 12, 14, 0, 2, 4, 6, 8, 10, 12, 14); \
    std::memcpy((P), &Bytes_, 8);                                                                                \
  } while (0)

// Eight vectors of eight lanes transposed: lane L of vector K becomes lane K
// of vector L.
[[gnu::always_inline]] inline void Transpose8(F8 (&R)[8]) {
  const F8 T0 = __builtin_shufflevector(R[0], R[1], 0, 8, 1, 9, 4, 12, 5, 13);
  const F8 T1 = __builtin_shufflevector(R[0], R[1], 2, 10, 3, 11, 6, 14, 7, 15);
  const F8 T2 = __builtin_shufflevector(R[2], R[3], 0, 8, 1, 9, 4, 12, 5, 13);
  const F8 T3 = __builtin_shufflevector(R[2], R[3], 2, 10, 3, 11, 6, 14, 7, 15);
  const F8 T4 = __builtin_shufflevector(R[4], R[5], 0, 8, 1, 9, 4, 12, 5, 13);
  const F8 T5 = __builtin_shufflevector(R[4], R[5], 2, 10, 3, 11, 6, 14, 7, 15);
  const F8 T6 = __builtin_shufflevector(R[6], R[7], 0, 8, 1, 9, 4, 12, 5, 13);
  const F8 T7 = __builtin_shufflevector(R[6], R[7], 2, 10, 3, 11, 6, 14, 7, 15);
  const F8 U0 = __builtin_shufflevector(T0, T2, 0, 1, 8, 9, 4, 5, 12, 13);
  const F8 U1 = __builtin_shufflevector(T0, T2, 2, 3, 10, 11, 6, 7, 14, 15);
  const F8 U2 = __builtin_shufflevector(T1, T3, 0, 1, 8, 9, 4, 5, 12, 13);
  const F8 U3 = __builtin_shufflevector(T1, T3, 2, 3, 10, 11, 6, 7, 14, 15);
  const F8 U4 = __builtin_shufflevector(T4, T6, 0, 1, 8, 9, 4, 5, 12, 13);
  const F8 U5 = __builtin_shufflevector(T4, T6, 2, 3, 10, 11, 6, 7, 14, 15);
  const F8 U6 = __builtin_shufflevector(T5, T7, 0, 1, 8, 9, 4, 5, 12, 13);
  const F8 U7 = __builtin_shufflevector(T5, T7, 2, 3, 10, 11, 6, 7, 14, 15);
  R[0] = __builtin_shufflevector(U0, U4, 0, 1, 2, 3, 8, 9, 10, 11);
  R[1] = __builtin_shufflevector(U1, U5, 0, 1, 2, 3, 8, 9, 10, 11);
  R[2] = __builtin_shufflevector(U2, U6, 0, 1, 2, 3, 8, 9, 10, 11);
  R[3] = __builtin_shufflevector(U3, U7, 0, 1, 2, 3, 8, 9, 10, 11);
  R[4] = __builtin_shufflevector(U0, U4, 4, 5, 6, 7, 12, 13, 14, 15);
  R[5] = __builtin_shufflevector(U1, U5, 4, 5, 6, 7, 12, 13, 14, 15);
  R[6] = __builtin_shufflevector(U2, U6, 4, 5, 6, 7, 12, 13, 14, 15);
  R[7] = __builtin_shufflevector(U3, U7, 4, 5, 6, 7, 12, 13, 14, 15);
}

// Eight quotients at once (see Quotient), as 32-bit lanes.
#define Quotient8(Sum, Inverse, Bias)                                                                 \
  ({                                                                                                  \
    const F8 S_ = (Sum);                                                                              \
    const double Inv_ = (Inverse), Bias_ = (Bias);                                                    \
    const D4 Zero_ = {0, 0, 0, 0}, Top_ = {255, 255, 255, 255};                                       \
    D4 Lo_ = __builtin_convertvector(__builtin_shufflevector(S_, S_, 0, 1, 2, 3), D4) * Inv_ + Bias_; \
    D4 Hi_ = __builtin_convertvector(__builtin_shufflevector(S_, S_, 4, 5, 6, 7), D4) * Inv_ + Bias_; \
    Lo_ = Lo_ < Zero_ ? Zero_ : Lo_;                                                                  \
    Hi_ = Hi_ < Zero_ ? Zero_ : Hi_;                                                                  \
    Lo_ = Lo_ > Top_ ? Top_ : Lo_;                                                                    \
    Hi_ = Hi_ > Top_ ? Top_ : Hi_;                                                                    \
    const I4 QA_ = __builtin_convertvector(Lo_, I4), QB_ = __builtin_convertvector(Hi_, I4);          \
    (I8) __builtin_shufflevector(QA_, QB_, 0, 1, 2, 3, 4, 5, 6, 7);                                   \
  })

// Source value of a bilevel pixel for the weighted passes.
enum class Fetch { Bytes, Bits };

enum class Output { Three, One, GrayTriple };

// The horizontal pass works on eight rows at once: the tile holds, for each
// source sample, the eight rows' values side by side, so one weight meets
// eight values in one vector operation whatever the number of taps.
constexpr int kLanes = 8;

// Destination indices [From, To) of a tile that starts at source pixel Base.
template <int Channels>
[[gnu::always_inline]] inline void HorizontalTile(const float* Tile, const Axis& A, int From, int To, int Base,
                                                  int32_t* Out) {
  const int* Start = A.Start.data();
  const int* Pixel = A.Pixel.data();
  const float* W = A.FloatWeight.data();
  for (int I = From; I < To; ++I) {
    F8 A0 = {}, A1 = {}, A2 = {};
    for (int E = Start[I]; E < Start[I + 1]; ++E) {
      const float Wt = W[E];
      const float* T = Tile + static_cast<ptrdiff_t>(Pixel[E] - Base) * (Channels * kLanes);
      A0 += Wt * LoadF8(T);
      if constexpr (Channels == 3) {
        A1 += Wt * LoadF8(T + kLanes);
        A2 += Wt * LoadF8(T + 2 * kLanes);
      }
    }
    const double Inv = A.Inverse[static_cast<size_t>(I)], Bias = A.Bias[static_cast<size_t>(I)];
    int32_t* O = Out + static_cast<ptrdiff_t>(I) * (Channels * kLanes);
    const I8 Q0 = Quotient8(A0, Inv, Bias);
    std::memcpy(O, &Q0, sizeof Q0);
    if constexpr (Channels == 3) {
      const I8 Q1 = Quotient8(A1, Inv, Bias), Q2 = Quotient8(A2, Inv, Bias);
      std::memcpy(O + kLanes, &Q1, sizeof Q1);
      std::memcpy(O + 2 * kLanes, &Q2, sizeof Q2);
    }
  }
}

[[gnu::target_clones("avx2", "default")]] void HorizontalTile3(const float* Tile, const Axis& A, int From, int To,
                                                               int Base, int32_t* Out) {
  HorizontalTile<3>(Tile, A, From, To, Base, Out);
}
[[gnu::target_clones("avx2", "default")]] void HorizontalTile1(const float* Tile, const Axis& A, int From, int To,
                                                               int Base, int32_t* Out) {
  HorizontalTile<1>(Tile, A, From, To, Base, Out);
}

// Eight quotients of destination index I of A, as Quotient8 gives them: in
// single precision where the axis allows it (see Axis), which takes a third
// of the instructions.
#define QuotientOf8(Sum, A, I)                                                                                       \
  ({                                                                                                                 \
    const __m256 QS_ = (Sum);                                                                                        \
    const size_t QI_ = static_cast<size_t>(I);                                                                       \
    I8 QR_;                                                                                                          \
    if ((A).FloatQuotient) {                                                                                         \
      const __m256 QV_ =                                                                                             \
          _mm256_fmadd_ps(QS_, _mm256_set1_ps((A).FloatInverse[QI_]), _mm256_set1_ps((A).FloatBias[QI_]));           \
      QR_ = (I8)_mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(QV_, _mm256_setzero_ps()), _mm256_set1_ps(255.0f))); \
    } else {                                                                                                         \
      QR_ = Quotient8((F8)QS_, (A).Inverse[QI_], (A).Bias[QI_]);                                                     \
    }                                                                                                                \
    QR_;                                                                                                             \
  })

// The same with fused multiply-adds and the taps dealt out to independent
// sums in turn: each tap's sum had to wait for the one before it, so the
// adders stood idle most of the time. The sums of a float-exact axis are
// whole numbers a float holds, so neither the fusing nor the order of the
// additions changes a bit of the result.
[[gnu::target("avx2,fma")]] void HorizontalTile3FMA(const float* Tile, const Axis& A, int From, int To, int Base,
                                                    int32_t* Out) {
  const int* Start = A.Start.data();
  const int* Pixel = A.Pixel.data();
  const float* W = A.FloatWeight.data();
  const bool Pairs = !A.PairOffset.empty();
  for (int I = From; I < To;) {
    int32_t* O = Out + static_cast<ptrdiff_t>(I) * (3 * kLanes);
    if (Pairs && I + 1 < To && A.PairOffset[static_cast<size_t>(I)] >= 0) {
      // Two sums per pixel; even and odd pixels into sums of their own (A, B
      // and C, D), so that each sum waits for its last multiply-add only
      // every other pixel. Named, not an array: the compiler keeps an array
      // of sums on the stack.
      const __m256 Z = _mm256_setzero_ps();
      __m256 A0 = Z, A1 = Z, A2 = Z, B0 = Z, B1 = Z, B2 = Z, C0 = Z, C1 = Z, C2 = Z, D0 = Z, D1 = Z, D2 = Z;
      const float* T = Tile + static_cast<ptrdiff_t>(A.PairFirst[static_cast<size_t>(I)] - Base) * (3 * kLanes);
      const float* PW = A.PairWeight.data() + A.PairOffset[static_cast<size_t>(I)];
      const int Count = A.PairCount[static_cast<size_t>(I)];
      int P = 0;
      for (; P + 2 <= Count; P += 2, T += 6 * kLanes, PW += 4) {
        __m256 Wa = _mm256_broadcast_ss(PW), Wb = _mm256_broadcast_ss(PW + 1);
        __m256 V = _mm256_loadu_ps(T);
        A0 = _mm256_fmadd_ps(Wa, V, A0);
        B0 = _mm256_fmadd_ps(Wb, V, B0);
        V = _mm256_loadu_ps(T + kLanes);
        A1 = _mm256_fmadd_ps(Wa, V, A1);
        B1 = _mm256_fmadd_ps(Wb, V, B1);
        V = _mm256_loadu_ps(T + 2 * kLanes);
        A2 = _mm256_fmadd_ps(Wa, V, A2);
        B2 = _mm256_fmadd_ps(Wb, V, B2);
        Wa = _mm256_broadcast_ss(PW + 2);
        Wb = _mm256_broadcast_ss(PW + 3);
        V = _mm256_loadu_ps(T + 3 * kLanes);
        C0 = _mm256_fmadd_ps(Wa, V, C0);
        D0 = _mm256_fmadd_ps(Wb, V, D0);
        V = _mm256_loadu_ps(T + 4 * kLanes);
        C1 = _mm256_fmadd_ps(Wa, V, C1);
        D1 = _mm256_fmadd_ps(Wb, V, D1);
        V = _mm256_loadu_ps(T + 5 * kLanes);
        C2 = _mm256_fmadd_ps(Wa, V, C2);
        D2 = _mm256_fmadd_ps(Wb, V, D2);
      }
      if (P < Count) {
        const __m256 Wa = _mm256_broadcast_ss(PW), Wb = _mm256_broadcast_ss(PW + 1);
        __m256 V = _mm256_loadu_ps(T);
        A0 = _mm256_fmadd_ps(Wa, V, A0);
        B0 = _mm256_fmadd_ps(Wb, V, B0);
        V = _mm256_loadu_ps(T + kLanes);
        A1 = _mm256_fmadd_ps(Wa, V, A1);
        B1 = _mm256_fmadd_ps(Wb, V, B1);
        V = _mm256_loadu_ps(T + 2 * kLanes);
        A2 = _mm256_fmadd_ps(Wa, V, A2);
        B2 = _mm256_fmadd_ps(Wb, V, B2);
      }
      const __m256 Sums[6] = {_mm256_add_ps(A0, C0), _mm256_add_ps(A1, C1), _mm256_add_ps(A2, C2),
                              _mm256_add_ps(B0, D0), _mm256_add_ps(B1, D1), _mm256_add_ps(B2, D2)};
      for (int Side = 0; Side < 2; ++Side)
        for (int C = 0; C < 3; ++C) {
          const I8 Q = QuotientOf8(Sums[3 * Side + C], A, I + Side);
          std::memcpy(O + (3 * Side + C) * kLanes, &Q, sizeof Q);
        }
      I += 2;
      continue;
    }
    __m256 A0 = _mm256_setzero_ps(), A1 = A0, A2 = A0, B0 = A0, B1 = A0, B2 = A0;
    int E = Start[I];
    const int End = Start[I + 1];
    for (; E + 2 <= End; E += 2) {
      const float* T = Tile + static_cast<ptrdiff_t>(Pixel[E] - Base) * (3 * kLanes);
      const float* U = Tile + static_cast<ptrdiff_t>(Pixel[E + 1] - Base) * (3 * kLanes);
      const __m256 Wt = _mm256_broadcast_ss(W + E), Vt = _mm256_broadcast_ss(W + E + 1);
      A0 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(T), A0);
      A1 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(T + kLanes), A1);
      A2 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(T + 2 * kLanes), A2);
      B0 = _mm256_fmadd_ps(Vt, _mm256_loadu_ps(U), B0);
      B1 = _mm256_fmadd_ps(Vt, _mm256_loadu_ps(U + kLanes), B1);
      B2 = _mm256_fmadd_ps(Vt, _mm256_loadu_ps(U + 2 * kLanes), B2);
    }
    if (E < End) {
      const float* T = Tile + static_cast<ptrdiff_t>(Pixel[E] - Base) * (3 * kLanes);
      const __m256 Wt = _mm256_broadcast_ss(W + E);
      A0 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(T), A0);
      A1 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(T + kLanes), A1);
      A2 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(T + 2 * kLanes), A2);
    }
    const I8 Q0 = QuotientOf8(_mm256_add_ps(A0, B0), A, I);
    const I8 Q1 = QuotientOf8(_mm256_add_ps(A1, B1), A, I);
    const I8 Q2 = QuotientOf8(_mm256_add_ps(A2, B2), A, I);
    std::memcpy(O, &Q0, sizeof Q0);
    std::memcpy(O + kLanes, &Q1, sizeof Q1);
    std::memcpy(O + 2 * kLanes, &Q2, sizeof Q2);
    ++I;
  }
}

[[gnu::target("avx2,fma")]] void HorizontalTile1FMA(const float* Tile, const Axis& A, int From, int To, int Base,
                                                    int32_t* Out) {
  const int* Start = A.Start.data();
  const int* Pixel = A.Pixel.data();
  const float* W = A.FloatWeight.data();
  const bool Pairs = !A.PairOffset.empty();
  for (int I = From; I < To;) {
    if (Pairs && I + 1 < To && A.PairOffset[static_cast<size_t>(I)] >= 0) {
      // Both columns over their pixels, four pixels in turn into sums of
      // their own (see HorizontalTile3FMA).
      const __m256 Z = _mm256_setzero_ps();
      __m256 A0 = Z, A1 = Z, A2 = Z, A3 = Z, B0 = Z, B1 = Z, B2 = Z, B3 = Z;
      const float* T = Tile + static_cast<ptrdiff_t>(A.PairFirst[static_cast<size_t>(I)] - Base) * kLanes;
      const float* PW = A.PairWeight.data() + A.PairOffset[static_cast<size_t>(I)];
      const int Count = A.PairCount[static_cast<size_t>(I)];
      int P = 0;
      for (; P + 4 <= Count; P += 4, T += 4 * kLanes, PW += 8) {
        __m256 V = _mm256_loadu_ps(T);
        A0 = _mm256_fmadd_ps(_mm256_broadcast_ss(PW), V, A0);
        B0 = _mm256_fmadd_ps(_mm256_broadcast_ss(PW + 1), V, B0);
        V = _mm256_loadu_ps(T + kLanes);
        A1 = _mm256_fmadd_ps(_mm256_broadcast_ss(PW + 2), V, A1);
        B1 = _mm256_fmadd_ps(_mm256_broadcast_ss(PW + 3), V, B1);
        V = _mm256_loadu_ps(T + 2 * kLanes);
        A2 = _mm256_fmadd_ps(_mm256_broadcast_ss(PW + 4), V, A2);
        B2 = _mm256_fmadd_ps(_mm256_broadcast_ss(PW + 5), V, B2);
        V = _mm256_loadu_ps(T + 3 * kLanes);
        A3 = _mm256_fmadd_ps(_mm256_broadcast_ss(PW + 6), V, A3);
        B3 = _mm256_fmadd_ps(_mm256_broadcast_ss(PW + 7), V, B3);
      }
      for (; P < Count; ++P, T += kLanes, PW += 2) {
        const __m256 V = _mm256_loadu_ps(T);
        A0 = _mm256_fmadd_ps(_mm256_broadcast_ss(PW), V, A0);
        B0 = _mm256_fmadd_ps(_mm256_broadcast_ss(PW + 1), V, B0);
      }
      const I8 Qa = QuotientOf8(_mm256_add_ps(_mm256_add_ps(A0, A1), _mm256_add_ps(A2, A3)), A, I);
      const I8 Qb = QuotientOf8(_mm256_add_ps(_mm256_add_ps(B0, B1), _mm256_add_ps(B2, B3)), A, I + 1);
      std::memcpy(Out + static_cast<ptrdiff_t>(I) * kLanes, &Qa, sizeof Qa);
      std::memcpy(Out + static_cast<ptrdiff_t>(I + 1) * kLanes, &Qb, sizeof Qb);
      I += 2;
      continue;
    }
    __m256 Sum[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    int E = Start[I];
    const int End = Start[I + 1];
    for (; E + 4 <= End; E += 4)
      for (int K = 0; K < 4; ++K)
        Sum[K] = _mm256_fmadd_ps(_mm256_broadcast_ss(W + E + K),
                                 _mm256_loadu_ps(Tile + static_cast<ptrdiff_t>(Pixel[E + K] - Base) * kLanes), Sum[K]);
    for (int K = 0; E < End; ++E, ++K)
      Sum[K] = _mm256_fmadd_ps(_mm256_broadcast_ss(W + E),
                               _mm256_loadu_ps(Tile + static_cast<ptrdiff_t>(Pixel[E] - Base) * kLanes), Sum[K]);
    const __m256 Total = _mm256_add_ps(_mm256_add_ps(Sum[0], Sum[1]), _mm256_add_ps(Sum[2], Sum[3]));
    const I8 Q = QuotientOf8(Total, A, I);
    std::memcpy(Out + static_cast<ptrdiff_t>(I) * kLanes, &Q, sizeof Q);
    ++I;
  }
}

bool HaveFMA() {
  static const bool Have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return Have;
}

void HorizontalTileOf(int Channels, const float* Tile, const Axis& A, int From, int To, int Base, int32_t* Out) {
  if (Channels == 3)
    (HaveFMA() ? HorizontalTile3FMA : HorizontalTile3)(Tile, A, From, To, Base, Out);
  else
    (HaveFMA() ? HorizontalTile1FMA : HorizontalTile1)(Tile, A, From, To, Base, Out);
}

// Eight rows of Count samples into the tile (lane L = row L), eight samples
// of each row at a time turned into floats and transposed.
[[gnu::target_clones("avx2", "default")]] void FillTileGeneric(const uint8_t* const* Rows, int Count, float* Tile) {
  int X0 = 0;
  for (; X0 + 8 <= Count; X0 += 8) {
    F8 R[8];
    for (int L = 0; L < kLanes; ++L) R[L] = LoadB8(Rows[L] + X0);
    Transpose8(R);
    for (int K = 0; K < 8; ++K) StoreF8(Tile + static_cast<ptrdiff_t>(X0 + K) * kLanes, R[K]);
  }
  for (; X0 < Count; ++X0)
    for (int L = 0; L < kLanes; ++L) Tile[static_cast<ptrdiff_t>(X0) * kLanes + L] = Rows[L][X0];
}

// The same with the processor's widening loads and in-register transpose:
// the generic vectors above leave the compiler spilling the eight rows to
// the stack, which made this the costliest step of the horizontal pass.
// Two samples' eight rows of bytes (the low and the high half of C) as
// floats into the tile.
[[gnu::target("avx2"), gnu::always_inline]] inline void PutTwoSamples(float* O, __m128i C) {
  _mm256_storeu_ps(O, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(C)));
  _mm256_storeu_ps(O + 8, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(C, C))));
}

// Sixteen samples of the eight rows are first transposed as bytes, in
// three rounds of interleaving that each take half the instructions of a
// round over floats; each sample's eight bytes are widened only then.
[[gnu::target("avx2")]] void FillTileAVX2(const uint8_t* const* Rows, int Count, float* Tile) {
  int X0 = 0;
  for (; X0 + 16 <= Count; X0 += 16) {
    __m128i R[8];
    for (int L = 0; L < kLanes; ++L) R[L] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[L] + X0));
    // Rows 2k and 2k + 1 byte by byte: samples 0..7, then 8..15.
    const __m128i A0 = _mm_unpacklo_epi8(R[0], R[1]), A1 = _mm_unpackhi_epi8(R[0], R[1]);
    const __m128i A2 = _mm_unpacklo_epi8(R[2], R[3]), A3 = _mm_unpackhi_epi8(R[2], R[3]);
    const __m128i A4 = _mm_unpacklo_epi8(R[4], R[5]), A5 = _mm_unpackhi_epi8(R[4], R[5]);
    const __m128i A6 = _mm_unpacklo_epi8(R[6], R[7]), A7 = _mm_unpackhi_epi8(R[6], R[7]);
    // Rows 0..3 and 4..7 of four samples each.
    const __m128i B0 = _mm_unpacklo_epi16(A0, A2), B1 = _mm_unpackhi_epi16(A0, A2);
    const __m128i B2 = _mm_unpacklo_epi16(A1, A3), B3 = _mm_unpackhi_epi16(A1, A3);
    const __m128i B4 = _mm_unpacklo_epi16(A4, A6), B5 = _mm_unpackhi_epi16(A4, A6);
    const __m128i B6 = _mm_unpacklo_epi16(A5, A7), B7 = _mm_unpackhi_epi16(A5, A7);
    // All eight rows of two samples each, widened and stored at once (an
    // array of all eight went through the stack).
    float* O = Tile + static_cast<ptrdiff_t>(X0) * kLanes;
    PutTwoSamples(O + 0, _mm_unpacklo_epi32(B0, B4));
    PutTwoSamples(O + 16, _mm_unpackhi_epi32(B0, B4));
    PutTwoSamples(O + 32, _mm_unpacklo_epi32(B1, B5));
    PutTwoSamples(O + 48, _mm_unpackhi_epi32(B1, B5));
    PutTwoSamples(O + 64, _mm_unpacklo_epi32(B2, B6));
    PutTwoSamples(O + 80, _mm_unpackhi_epi32(B2, B6));
    PutTwoSamples(O + 96, _mm_unpacklo_epi32(B3, B7));
    PutTwoSamples(O + 112, _mm_unpackhi_epi32(B3, B7));
  }
  for (; X0 + 8 <= Count; X0 += 8) {
    __m256 R[8];
    for (int L = 0; L < kLanes; ++L)
      R[L] = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Rows[L] + X0))));
    const __m256 T0 = _mm256_unpacklo_ps(R[0], R[1]), T1 = _mm256_unpackhi_ps(R[0], R[1]);
    const __m256 T2 = _mm256_unpacklo_ps(R[2], R[3]), T3 = _mm256_unpackhi_ps(R[2], R[3]);
    const __m256 T4 = _mm256_unpacklo_ps(R[4], R[5]), T5 = _mm256_unpackhi_ps(R[4], R[5]);
    const __m256 T6 = _mm256_unpacklo_ps(R[6], R[7]), T7 = _mm256_unpackhi_ps(R[6], R[7]);
    const __m256 U0 = _mm256_shuffle_ps(T0, T2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 U1 = _mm256_shuffle_ps(T0, T2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 U2 = _mm256_shuffle_ps(T1, T3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 U3 = _mm256_shuffle_ps(T1, T3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 U4 = _mm256_shuffle_ps(T4, T6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 U5 = _mm256_shuffle_ps(T4, T6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 U6 = _mm256_shuffle_ps(T5, T7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 U7 = _mm256_shuffle_ps(T5, T7, _MM_SHUFFLE(3, 2, 3, 2));
    float* O = Tile + static_cast<ptrdiff_t>(X0) * kLanes;
    _mm256_storeu_ps(O, _mm256_permute2f128_ps(U0, U4, 0x20));
    _mm256_storeu_ps(O + 8, _mm256_permute2f128_ps(U1, U5, 0x20));
    _mm256_storeu_ps(O + 16, _mm256_permute2f128_ps(U2, U6, 0x20));
    _mm256_storeu_ps(O + 24, _mm256_permute2f128_ps(U3, U7, 0x20));
    _mm256_storeu_ps(O + 32, _mm256_permute2f128_ps(U0, U4, 0x31));
    _mm256_storeu_ps(O + 40, _mm256_permute2f128_ps(U1, U5, 0x31));
    _mm256_storeu_ps(O + 48, _mm256_permute2f128_ps(U2, U6, 0x31));
    _mm256_storeu_ps(O + 56, _mm256_permute2f128_ps(U3, U7, 0x31));
  }
  for (; X0 < Count; ++X0)
    for (int L = 0; L < kLanes; ++L) Tile[static_cast<ptrdiff_t>(X0) * kLanes + L] = Rows[L][X0];
}

void FillTile(const uint8_t* const* Rows, int Count, float* Tile) {
  static const bool Avx2 = __builtin_cpu_supports("avx2");
  if (Avx2)
    FillTileAVX2(Rows, Count, Tile);
  else
    FillTileGeneric(Rows, Count, Tile);
}

// The results of a tile (sample X of lane L at Out[X * 8 + L]) into the
// eight rows, eight samples at a time transposed back: narrowed to bytes, or
// for the fused passes held as floats (the narrowed values exactly), so the
// vertical sums read them without converting each one again for every tap.
template <typename T>
[[gnu::always_inline]] inline void EmptyTileOf(const int32_t* Out, int Count, T* const* Rows) {
  int X0 = 0;
  for (; X0 + 8 <= Count; X0 += 8) {
    F8 R[8];
    for (int K = 0; K < 8; ++K) R[K] = (F8)LoadI8(Out + static_cast<ptrdiff_t>(X0 + K) * kLanes);
    Transpose8(R);
    for (int L = 0; L < kLanes; ++L) {
      if constexpr (std::is_same_v<T, float>)
        StoreF8(Rows[L] + X0, __builtin_convertvector((I8)R[L], F8));
      else
        StoreB8(Rows[L] + X0, (I8)R[L]);
    }
  }
  for (; X0 < Count; ++X0)
    for (int L = 0; L < kLanes; ++L) Rows[L][X0] = static_cast<T>(Out[static_cast<ptrdiff_t>(X0) * kLanes + L]);
}

[[gnu::target_clones("avx2", "default")]] void EmptyTile(const int32_t* Out, int Count, uint8_t* const* Rows) {
  EmptyTileOf<uint8_t>(Out, Count, Rows);
}
[[gnu::target_clones("avx2", "default")]] void EmptyTileFloat(const int32_t* Out, int Count, float* const* Rows) {
  EmptyTileOf<float>(Out, Count, Rows);
}

void FillTileBits(const uint8_t* const* Rows, int Count, float* Tile) {
  for (int L = 0; L < kLanes; ++L)
    for (int X = 0; X < Count; ++X)
      Tile[static_cast<ptrdiff_t>(X) * kLanes + L] = (Rows[L][X >> 3] & (0x80 >> (X & 7))) ? 255.0f : 0.0f;
}

// The horizontal pass in integers, for axes whose sums floats cannot hold.
void HorizontalPassWide(const std::vector<const uint8_t*>& Src, const std::vector<uint8_t*>& Work, const Axis& AAxis,
                        int Channels, Fetch AFetch, int Y) {
  const int Dw = static_cast<int>(AAxis.Start.size()) - 1;
  const uint8_t* S = Src[static_cast<size_t>(Y)];
  uint8_t* D = Work[static_cast<size_t>(Y)];
  if (!S || !D) return;
  for (int I = 0; I < Dw; ++I) {
    int64_t Sum0 = 0, Sum1 = 0, Sum2 = 0, Total = 0;
    for (int E = AAxis.Start[static_cast<size_t>(I)]; E < AAxis.Start[static_cast<size_t>(I) + 1]; ++E) {
      int64_t W = AAxis.Weight[static_cast<size_t>(E)];
      int P = AAxis.Pixel[static_cast<size_t>(E)];
      Total += W;
      if (AFetch == Fetch::Bits) {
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

// What the horizontal pass needs besides its rows: kept by each worker, so
// passes over a few rows at a time allocate nothing.
struct THorizontalBuffers {
  std::vector<float> Tile;
  std::vector<int32_t> Out;
  std::vector<uint8_t> Scratch, Blank;
  std::vector<float> FloatScratch;
  void Prepare(const Axis& AAxis, int Channels, Fetch AFetch) {
    const int Dw = static_cast<int>(AAxis.Start.size()) - 1;
    const int Samples = AAxis.SourceLength * Channels;
    // Bytes fill the tile a strip at a time; bits fill it a whole row at once.
    int TileSamples = Samples;
    if (AFetch == Fetch::Bytes) {
      TileSamples = 0;
      for (size_t K = 0; K + 1 < AAxis.Strips.size(); ++K)
        TileSamples = std::max(TileSamples, (AAxis.StripHi[K] - AAxis.StripLo[K] + 1) * Channels);
    }
    Tile.resize(static_cast<size_t>(TileSamples) * kLanes);
    Out.resize(static_cast<size_t>(Dw) * Channels * kLanes);
    Scratch.resize(static_cast<size_t>(Dw) * Channels);
    FloatScratch.resize(static_cast<size_t>(Dw) * Channels);
    Blank.assign(static_cast<size_t>(AFetch == Fetch::Bits ? (AAxis.SourceLength + 7) / 8 : Samples), 0);
  }
};

// The horizontal pass over rows [First, First + Rows): source rows (raw
// pointers, so workers touch no shared object) into work rows. RowDone
// follows every row, in order.
// Work rows of floats (the fused passes) take the narrowed values as floats;
// those take axes whose sums floats hold only.
template <typename T>
void HorizontalPass(const std::vector<const uint8_t*>& Src, const std::vector<T*>& Work, const Axis& AAxis,
                    int Channels, Fetch AFetch, int First, int Rows, const std::function<void(int)>& RowDone,
                    THorizontalBuffers& B) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (!AAxis.FloatExact) {
      for (int R = 0; R < Rows; ++R) {
        HorizontalPassWide(Src, Work, AAxis, Channels, AFetch, First + R);
        if (RowDone) RowDone(R);
      }
      return;
    }
  }
  const int Dw = static_cast<int>(AAxis.Start.size()) - 1;
  for (int R0 = 0; R0 < Rows; R0 += kLanes) {
    const int N = std::min(kLanes, Rows - R0);
    const uint8_t* Lane[kLanes];
    for (int L = 0; L < kLanes; ++L) {
      const uint8_t* S = Src[static_cast<size_t>(First + R0 + std::min(L, N - 1))];
      Lane[L] = S ? S : B.Blank.data();
    }
    if (AFetch == Fetch::Bits) {
      FillTileBits(Lane, AAxis.SourceLength, B.Tile.data());
      HorizontalTileOf(Channels, B.Tile.data(), AAxis, 0, Dw, 0, B.Out.data());
    } else {
      for (size_t K = 0; K + 1 < AAxis.Strips.size(); ++K) {
        const int Lo = AAxis.StripLo[K], Hi = AAxis.StripHi[K];
        const uint8_t* Part[kLanes];
        for (int L = 0; L < kLanes; ++L) Part[L] = Lane[L] + static_cast<ptrdiff_t>(Lo) * Channels;
        FillTile(Part, (Hi - Lo + 1) * Channels, B.Tile.data());
        HorizontalTileOf(Channels, B.Tile.data(), AAxis, AAxis.Strips[K], AAxis.Strips[K + 1], Lo, B.Out.data());
      }
    }
    // Lanes without a row of their own (the last block, rows that cannot be
    // had) write into scratch.
    T* Target[kLanes];
    for (int L = 0; L < kLanes; ++L) {
      const int Y = First + R0 + L;
      T* D = L < N && Src[static_cast<size_t>(Y)] ? Work[static_cast<size_t>(Y)] : nullptr;
      if constexpr (std::is_same_v<T, float>)
        Target[L] = D ? D : B.FloatScratch.data();
      else
        Target[L] = D ? D : B.Scratch.data();
    }
    if constexpr (std::is_same_v<T, float>)
      EmptyTileFloat(B.Out.data(), Dw * Channels, Target);
    else
      EmptyTile(B.Out.data(), Dw * Channels, Target);
    if (RowDone)
      for (int L = 0; L < N; ++L) RowDone(R0 + L);
  }
}

void HorizontalPass(const std::vector<const uint8_t*>& Src, const std::vector<uint8_t*>& Work, const Axis& AAxis,
                    int Channels, Fetch AFetch, int First, int Rows, const std::function<void(int)>& RowDone) {
  THorizontalBuffers B;
  if (AAxis.FloatExact) B.Prepare(AAxis, Channels, AFetch);
  HorizontalPass<uint8_t>(Src, Work, AAxis, Channels, AFetch, First, Rows, RowDone, B);
}

// Rows [First, First + Rows) of strip K of a float-exact axis from source
// bytes into the float work rows of the fused passes, as HorizontalPass
// fills them: the fused passes filter and sum one strip of their rows after
// the other, so that the rows of a strip stay in the core's cache between
// the two.
void HorizontalStrip(const std::vector<const uint8_t*>& Src, const std::vector<float*>& Work, const Axis& AAxis,
                     int Channels, int First, int Rows, size_t K, THorizontalBuffers& B) {
  const int Lo = AAxis.StripLo[K], Hi = AAxis.StripHi[K];
  const int I0 = AAxis.Strips[K], I1 = AAxis.Strips[K + 1];
  for (int R0 = 0; R0 < Rows; R0 += kLanes) {
    const int N = std::min(kLanes, Rows - R0);
    const uint8_t* Part[kLanes];
    for (int L = 0; L < kLanes; ++L) {
      const uint8_t* S = Src[static_cast<size_t>(First + R0 + std::min(L, N - 1))];
      Part[L] = (S ? S : B.Blank.data()) + static_cast<ptrdiff_t>(Lo) * Channels;
    }
    FillTile(Part, (Hi - Lo + 1) * Channels, B.Tile.data());
    HorizontalTileOf(Channels, B.Tile.data(), AAxis, I0, I1, Lo, B.Out.data());
    float* Target[kLanes];
    for (int L = 0; L < kLanes; ++L) {
      const int Y = First + R0 + L;
      float* D = L < N && Src[static_cast<size_t>(Y)] ? Work[static_cast<size_t>(Y)] : nullptr;
      Target[L] = (D ? D : B.FloatScratch.data()) + static_cast<ptrdiff_t>(I0) * Channels;
    }
    EmptyTileFloat(B.Out.data() + static_cast<ptrdiff_t>(I0) * Channels * kLanes, (I1 - I0) * Channels, Target);
  }
}

// One destination row of the vertical pass: the weighted sum of work rows
// (bytes, or the floats of the fused passes), 32 samples at a time held in
// registers over all taps.
template <typename T>
[[gnu::always_inline]] inline void VerticalRowOf(const T* const* WorkRows, const int* Pixel, const float* W, int N,
                                                 double Inverse, double Bias, int Samples, bool GrayTriple,
                                                 uint8_t* D) {
  constexpr int kBlock = 32;
  uint8_t Tail[kBlock];
  for (int X0 = 0; X0 < Samples; X0 += kBlock) {
    const int Count = std::min(kBlock, Samples - X0);
    F8 A0 = {}, A1 = {}, A2 = {}, A3 = {};
    for (int E = 0; E < N; ++E) {
      const T* Row = WorkRows[Pixel[E]] + X0;
      T Part[kBlock];
      if (Count < kBlock) {
        std::memset(Part, 0, sizeof Part);
        std::memcpy(Part, Row, static_cast<size_t>(Count) * sizeof(T));
        Row = Part;
      }
      const float Wt = W[E];
      if constexpr (std::is_same_v<T, float>) {
        A0 += Wt * LoadF8(Row);
        A1 += Wt * LoadF8(Row + 8);
        A2 += Wt * LoadF8(Row + 16);
        A3 += Wt * LoadF8(Row + 24);
      } else {
        A0 += Wt * LoadB8(Row);
        A1 += Wt * LoadB8(Row + 8);
        A2 += Wt * LoadB8(Row + 16);
        A3 += Wt * LoadB8(Row + 24);
      }
    }
    const I8 Q[4] = {Quotient8(A0, Inverse, Bias), Quotient8(A1, Inverse, Bias), Quotient8(A2, Inverse, Bias),
                     Quotient8(A3, Inverse, Bias)};
    for (int K = 0; K < 4; ++K) StoreB8(Tail + 8 * K, Q[K]);
    if (GrayTriple) {
      uint8_t* O = D + 3 * static_cast<ptrdiff_t>(X0);
      for (int X = 0; X < Count; ++X) O[3 * X] = O[3 * X + 1] = O[3 * X + 2] = Tail[X];
    } else {
      std::memcpy(D + X0, Tail, static_cast<size_t>(Count));
    }
  }
}

[[gnu::target_clones("avx2", "default")]] void VerticalRow(const uint8_t* const* WorkRows, const int* Pixel,
                                                           const float* W, int N, double Inverse, double Bias,
                                                           int Samples, bool GrayTriple, uint8_t* D) {
  VerticalRowOf<uint8_t>(WorkRows, Pixel, W, N, Inverse, Bias, Samples, GrayTriple, D);
}
[[gnu::target_clones("avx2", "default")]] void VerticalRowFloat(const float* const* WorkRows, const int* Pixel,
                                                                const float* W, int N, double Inverse, double Bias,
                                                                int Samples, bool GrayTriple, uint8_t* D) {
  VerticalRowOf<float>(WorkRows, Pixel, W, N, Inverse, Bias, Samples, GrayTriple, D);
}

// Samples [XFrom, XTo) of destination row I of the fused passes' float rows
// with fused multiply-adds and, where the axis allows it, single-precision
// quotients (see HorizontalTile3FMA and QuotientOf8): the same values.
[[gnu::target("avx2,fma")]] void VerticalSpanFloatFMA(const float* const* WorkRows, const Axis& V, int I, int XFrom,
                                                      int XTo, uint8_t* D) {
  const int From = V.Start[static_cast<size_t>(I)], N = V.Start[static_cast<size_t>(I) + 1] - From;
  const int* Pixel = V.Pixel.data() + From;
  const float* W = V.FloatWeight.data() + From;
  const int Samples = XTo;
  int X0 = XFrom;
  // Eight sums side by side: each multiply-add waits for the one before it
  // on its sum, and four sums left the two units idle most of the time.
  for (; X0 + 64 <= Samples; X0 += 64) {
    const __m256 Z = _mm256_setzero_ps();
    __m256 S0 = Z, S1 = Z, S2 = Z, S3 = Z, S4 = Z, S5 = Z, S6 = Z, S7 = Z;
    for (int E = 0; E < N; ++E) {
      const float* Row = WorkRows[Pixel[E]] + X0;
      const __m256 Wt = _mm256_broadcast_ss(W + E);
      S0 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row), S0);
      S1 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 8), S1);
      S2 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 16), S2);
      S3 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 24), S3);
      S4 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 32), S4);
      S5 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 40), S5);
      S6 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 48), S6);
      S7 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 56), S7);
    }
    StoreB8(D + X0, QuotientOf8(S0, V, I));
    StoreB8(D + X0 + 8, QuotientOf8(S1, V, I));
    StoreB8(D + X0 + 16, QuotientOf8(S2, V, I));
    StoreB8(D + X0 + 24, QuotientOf8(S3, V, I));
    StoreB8(D + X0 + 32, QuotientOf8(S4, V, I));
    StoreB8(D + X0 + 40, QuotientOf8(S5, V, I));
    StoreB8(D + X0 + 48, QuotientOf8(S6, V, I));
    StoreB8(D + X0 + 56, QuotientOf8(S7, V, I));
  }
  // The rest: even and odd taps into sums of their own (the sums are whole
  // numbers a float holds, so any order gives the same).
  for (; X0 + 32 <= Samples; X0 += 32) {
    const __m256 Z = _mm256_setzero_ps();
    __m256 S0 = Z, S1 = Z, S2 = Z, S3 = Z, T0 = Z, T1 = Z, T2 = Z, T3 = Z;
    int E = 0;
    for (; E + 2 <= N; E += 2) {
      const float* Row = WorkRows[Pixel[E]] + X0;
      const float* Next = WorkRows[Pixel[E + 1]] + X0;
      const __m256 Wt = _mm256_broadcast_ss(W + E), Wu = _mm256_broadcast_ss(W + E + 1);
      S0 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row), S0);
      S1 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 8), S1);
      S2 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 16), S2);
      S3 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 24), S3);
      T0 = _mm256_fmadd_ps(Wu, _mm256_loadu_ps(Next), T0);
      T1 = _mm256_fmadd_ps(Wu, _mm256_loadu_ps(Next + 8), T1);
      T2 = _mm256_fmadd_ps(Wu, _mm256_loadu_ps(Next + 16), T2);
      T3 = _mm256_fmadd_ps(Wu, _mm256_loadu_ps(Next + 24), T3);
    }
    if (E < N) {
      const float* Row = WorkRows[Pixel[E]] + X0;
      const __m256 Wt = _mm256_broadcast_ss(W + E);
      S0 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row), S0);
      S1 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 8), S1);
      S2 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 16), S2);
      S3 = _mm256_fmadd_ps(Wt, _mm256_loadu_ps(Row + 24), S3);
    }
    StoreB8(D + X0, QuotientOf8(_mm256_add_ps(S0, T0), V, I));
    StoreB8(D + X0 + 8, QuotientOf8(_mm256_add_ps(S1, T1), V, I));
    StoreB8(D + X0 + 16, QuotientOf8(_mm256_add_ps(S2, T2), V, I));
    StoreB8(D + X0 + 24, QuotientOf8(_mm256_add_ps(S3, T3), V, I));
  }
  for (; X0 + 8 <= Samples; X0 += 8) {
    __m256 Sum = _mm256_setzero_ps(), Odd = Sum;
    int E = 0;
    for (; E + 2 <= N; E += 2) {
      Sum = _mm256_fmadd_ps(_mm256_broadcast_ss(W + E), _mm256_loadu_ps(WorkRows[Pixel[E]] + X0), Sum);
      Odd = _mm256_fmadd_ps(_mm256_broadcast_ss(W + E + 1), _mm256_loadu_ps(WorkRows[Pixel[E + 1]] + X0), Odd);
    }
    if (E < N) Sum = _mm256_fmadd_ps(_mm256_broadcast_ss(W + E), _mm256_loadu_ps(WorkRows[Pixel[E]] + X0), Sum);
    StoreB8(D + X0, QuotientOf8(_mm256_add_ps(Sum, Odd), V, I));
  }
  for (; X0 < Samples; ++X0) {
    float Sum = 0;
    for (int E = 0; E < N; ++E) Sum += W[E] * WorkRows[Pixel[E]][X0];
    D[X0] = Quotient(Sum, V.Inverse[static_cast<size_t>(I)], V.Bias[static_cast<size_t>(I)]);
  }
}

[[gnu::target("avx2,fma")]] void VerticalRowFloatFMA(const float* const* WorkRows, const Axis& V, int I, int Samples,
                                                     uint8_t* D) {
  VerticalSpanFloatFMA(WorkRows, V, I, 0, Samples, D);
}

// Samples [XFrom, XTo) of destination rows [From, To) of the fused passes,
// each summed as VerticalRowFloatFMA sums it.
[[gnu::target("avx2,fma")]] void VerticalRowsFloatFMA(const float* const* WorkRows, const Axis& V, int From, int To,
                                                      int XFrom, int XTo, uint8_t* const* DestRows) {
  for (int I = From; I < To; ++I)
    if (uint8_t* D = DestRows[static_cast<size_t>(I)]) VerticalSpanFloatFMA(WorkRows, V, I, XFrom, XTo, D);
}

// The same in integers, for axes whose sums floats cannot hold.
void VerticalRowWide(const std::vector<uint8_t*>& WorkRows, const Axis& Vertical, int I, int Samples, Output AOutput,
                     uint8_t* D) {
  int From = Vertical.Start[static_cast<size_t>(I)], To = Vertical.Start[static_cast<size_t>(I) + 1];
  int64_t Total = 0;
  for (int E = From; E < To; ++E) Total += Vertical.Weight[static_cast<size_t>(E)];
  std::vector<int64_t> Sums(static_cast<size_t>(Samples), 0);
  for (int E = From; E < To; ++E) {
    int64_t W = Vertical.Weight[static_cast<size_t>(E)];
    const uint8_t* Row = WorkRows[static_cast<size_t>(Vertical.Pixel[static_cast<size_t>(E)])];
    for (int X = 0; X < Samples; ++X) Sums[static_cast<size_t>(X)] += W * Row[X];
  }
  for (int X = 0; X < Samples; ++X) {
    uint8_t V = Hold(Sums[static_cast<size_t>(X)], Total, Vertical.Unit);
    if (AOutput == Output::GrayTriple)
      D[3 * X] = D[3 * X + 1] = D[3 * X + 2] = V;
    else
      D[X] = V;
  }
}

void VerticalPassRow(const std::vector<uint8_t*>& WorkRows, const Axis& Vertical, int I, int Samples, Output AOutput,
                     uint8_t* D) {
  if (!D) return;
  if (!Vertical.FloatExact) {
    VerticalRowWide(WorkRows, Vertical, I, Samples, AOutput, D);
    return;
  }
  const int From = Vertical.Start[static_cast<size_t>(I)], To = Vertical.Start[static_cast<size_t>(I) + 1];
  VerticalRow(WorkRows.data(), Vertical.Pixel.data() + From, Vertical.FloatWeight.data() + From, To - From,
              Vertical.Inverse[static_cast<size_t>(I)], Vertical.Bias[static_cast<size_t>(I)], Samples,
              AOutput == Output::GrayTriple, D);
}

// The work of RunRows: rows [From, To) on worker Worker (0 .. Workers - 1,
// so that each worker can keep its buffers), calling Finished after each row.
using TRowWork = std::function<void(int Worker, int From, int To, const std::function<void(int)>& Finished)>;

// Rows [0, Count) computed by Workers threads in small chunks, each row
// exactly as one thread would compute it. The calling thread passes RowDone
// for every row in order as soon as that row is finished (the progress
// handlers of this system update windows, so they run here); without
// RowDone it takes chunks itself. An exception of RowDone stops the reports
// and the work, waits for the workers and is passed on.
// Claim hands worker Worker its next rows [From, To), false when none are
// left; without one, the workers take small chunks in turn.
using TRowClaim = std::function<bool(int Worker, int& From, int& To)>;

void RunRows(int Workers, int Count, const TRowWork& Work, const std::function<void(int)>& RowDone,
             const TRowClaim& Claim = nullptr) {
  if (Count <= 0) return;
  Workers = std::clamp(Workers, 1, Count);
  if (Workers == 1) {
    Work(0, 0, Count, RowDone ? RowDone : std::function<void(int)>([](int) {}));
    return;
  }
  const int Chunk = std::clamp(Count / (Workers * 8), 1, 16);
  std::atomic<int> Next{0};
  const TRowClaim Take = Claim ? Claim : TRowClaim([&](int, int& From, int& To) {
    From = Next.fetch_add(Chunk);
    To = std::min(From + Chunk, Count);
    return From < Count;
  });
  std::atomic<bool> Stop{false};
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<uint8_t> Done(static_cast<size_t>(Count), 0);
  std::exception_ptr Failure;
  const std::function<void(int)> Finished = [&](int Row) {
    if (!RowDone) return;
    std::lock_guard<std::mutex> Guard(Lock);
    Done[static_cast<size_t>(Row)] = 1;
    Changed.notify_one();
  };
  const std::function<void(int)> Loop = [&](int Worker) {
    try {
      int From, To;
      while (!Stop.load(std::memory_order_relaxed) && Take(Worker, From, To)) Work(Worker, From, To, Finished);
    } catch (...) {
      std::lock_guard<std::mutex> Guard(Lock);
      if (!Failure) Failure = std::current_exception();
      Stop = true;
      Changed.notify_one();
    }
  };
  if (!RowDone) {
    RunOnWorkers(Workers, Loop);
  } else {
    // The calling thread only reports, row after row as they are done.
    std::exception_ptr Reported;
    RunOnWorkers(Workers, Loop, [&] {
      for (int I = 0; I < Count; ++I) {
        {
          std::unique_lock<std::mutex> Guard(Lock);
          Changed.wait(Guard, [&] { return Done[static_cast<size_t>(I)] != 0 || Failure; });
          if (Failure) break;
        }
        try {
          RowDone(I);
        } catch (...) {
          Reported = std::current_exception();
          Stop = true;
          break;
        }
      }
    });
    if (Failure) std::rethrow_exception(Failure);
    if (Reported) std::rethrow_exception(Reported);
  }
  if (Failure) std::rethrow_exception(Failure);
}

}  // namespace

// Each worker must get enough multiply-adds that its wake-up and the rows it
// filters twice at the edges of its band stay small beside its share (about
// half a millisecond of one core's work), so a small picture never gets
// slower with more threads.
int ResampleThreadsThatPay(int Workers, double MultiplyAdds) {
  Workers = std::max(1, Workers);
  if (ResampleWorkPerThread <= 0) return Workers;
  return static_cast<int>(std::clamp(MultiplyAdds / ResampleWorkPerThread, 1.0, static_cast<double>(Workers)));
}

namespace {

int ThreadsThatPay(int Workers, double MultiplyAdds) {
  return ResampleThreadsThatPay(Workers, MultiplyAdds);
}

// Rows [0, Count) as one band per worker, taken a few rows at a time from
// its start, so that each worker walks down its rows; a worker whose band is
// done takes the upper half of the largest band left, so one that the system
// holds up delays nobody for long. A band shorter than MinSteal rows is left
// to its worker: where a new start of a band costs rows of its own (the
// windows of the fused passes fill anew), stealing small rests on a busy
// machine, where workers wait for a processor all the time, cost more than
// it saved.
class TBandQueue {
 public:
  TBandQueue(int Workers, int Count, int Step, int MinSteal = 2)
      : FStep(std::max(1, Step)), FMinSteal(std::max(2, MinSteal)) {
    for (int W = 0; W < Workers; ++W) {
      FNext.push_back(static_cast<int>(static_cast<int64_t>(Count) * W / Workers));
      FEnd.push_back(static_cast<int>(static_cast<int64_t>(Count) * (W + 1) / Workers));
    }
  }
  bool Claim(int Worker, int& From, int& To) {
    std::lock_guard<std::mutex> Guard(FLock);
    const size_t W = static_cast<size_t>(Worker);
    if (FNext[W] >= FEnd[W]) {
      size_t Victim = W;
      int Most = 0;
      for (size_t V = 0; V < FNext.size(); ++V)
        if (FEnd[V] - FNext[V] > Most) Most = FEnd[V] - FNext[V], Victim = V;
      if (Most < FMinSteal) return false;
      const int Middle = FNext[Victim] + Most / 2;
      FNext[W] = Middle;
      FEnd[W] = FEnd[Victim];
      FEnd[Victim] = Middle;
    }
    From = FNext[W];
    To = std::min(From + FStep, FEnd[W]);
    FNext[W] = To;
    return true;
  }

 private:
  std::mutex FLock;
  std::vector<int> FNext, FEnd;
  int FStep, FMinSteal;
};

// The horizontal results a worker holds for its destination rows: the
// source rows [Lo, Hi] in a ring, found through Rows by source row. Walking
// down a band, each source row is filtered once.
struct TRowWindow {
  std::vector<uint8_t> Ring;
  std::vector<float> FloatRing;
  std::vector<uint8_t*> Rows;
  std::vector<float*> FloatRows;
  int Capacity = 0;  // 0 until the worker's first rows
  int Lo = 0, Hi = -1;
  THorizontalBuffers Buffers;
};

// Windows kept between calls, so that a call allocates and faults in no
// rings of the sizes it had before; beyond kKeptBytes of rings they are
// freed.
class TWindowStore {
 public:
  std::unique_ptr<TRowWindow> Take() {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FKept.empty()) return std::make_unique<TRowWindow>();
    std::unique_ptr<TRowWindow> W = std::move(FKept.back());
    FKept.pop_back();
    FBytes -= BytesOf(*W);
    return W;
  }
  void Give(std::unique_ptr<TRowWindow> W) {
    W->Capacity = 0;
    const size_t Bytes = BytesOf(*W);
    std::lock_guard<std::mutex> Guard(FLock);
    if (FBytes + Bytes > kKeptBytes) return;
    FBytes += Bytes;
    FKept.push_back(std::move(W));
  }

 private:
  static constexpr size_t kKeptBytes = size_t{32} << 20;
  static size_t BytesOf(const TRowWindow& W) {
    return W.Ring.capacity() + W.FloatRing.capacity() * sizeof(float) +
           (W.Rows.capacity() + W.FloatRows.capacity()) * sizeof(void*) + W.Buffers.Tile.capacity() * sizeof(float) +
           W.Buffers.Out.capacity() * sizeof(int32_t) + W.Buffers.FloatScratch.capacity() * sizeof(float) +
           W.Buffers.Scratch.capacity() + W.Buffers.Blank.capacity();
  }
  std::mutex FLock;
  std::vector<std::unique_ptr<TRowWindow>> FKept;
  size_t FBytes = 0;
};

TWindowStore& WindowStore() {
  static TWindowStore* Store = new TWindowStore;
  return *Store;
}

// One window per worker for the length of a call, back to the store also
// when a handler throws.
class TWindowLease {
 public:
  explicit TWindowLease(int Count) {
    for (int K = 0; K < Count; ++K) FWindows.push_back(WindowStore().Take());
  }
  ~TWindowLease() {
    for (auto& W : FWindows) WindowStore().Give(std::move(W));
  }
  TWindowLease(const TWindowLease&) = delete;
  TWindowLease& operator=(const TWindowLease&) = delete;
  TRowWindow& operator[](int K) { return *FWindows[static_cast<size_t>(K)]; }

 private:
  std::vector<std::unique_ptr<TRowWindow>> FWindows;
};

// A destination open for writing; its access mode comes back also when a
// progress handler throws.
class TWriteAccess {
 public:
  explicit TWriteAccess(TPxBitmap& Bitmap) : FBitmap(Bitmap), FSaved(Bitmap.Access()) { Bitmap.SetAccess(pxaWrite); }
  ~TWriteAccess() { FBitmap.SetAccess(FSaved); }
  TWriteAccess(const TWriteAccess&) = delete;
  TWriteAccess& operator=(const TWriteAccess&) = delete;

 private:
  TPxBitmap& FBitmap;
  TPxAccess FSaved;
};

std::vector<const uint8_t*> RowsOf(TPxBitmap& B) {
  std::vector<const uint8_t*> Rows(static_cast<size_t>(B.Height()));
  for (int Y = 0; Y < B.Height(); ++Y) Rows[static_cast<size_t>(Y)] = B.GetScanline(Y);
  return Rows;
}

// Both passes at once, for a source and a destination in memory: each worker
// filters the source rows its destination rows need into a small window and
// sums them from there, so no picture-sized intermediate is written, faulted
// in and read back. The results and progress values are those of one pass
// after the other, the first on Workers bands. False, with nothing done,
// when the windows would take more memory than that intermediate: strong
// reductions of the height sum so many rows per destination row that each
// worker's window nears the whole picture.
bool FusedTwoPass(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, Fetch AFetch, int Channels,
                  Output AOutput, int Workers, TObject* Sender, const TPxProgressEvent& OnProgress) {
  const int Sh = Source.Height(), Dw = Dest.Width(), Dh = Dest.Height();
  const std::shared_ptr<const Axis> VerticalAxis = CachedAxis(Sh, Dh, Filter, false, Workers);
  const Axis& Vertical = *VerticalAxis;
  // The source rows each destination row sums, and the widest such window.
  std::vector<int> WindowLo(static_cast<size_t>(Dh)), WindowHi(static_cast<size_t>(Dh));
  int Widest = 1;
  for (int I = 0; I < Dh; ++I) {
    int Lo = Sh, Hi = -1;
    for (int E = Vertical.Start[static_cast<size_t>(I)]; E < Vertical.Start[static_cast<size_t>(I) + 1]; ++E) {
      Lo = std::min(Lo, Vertical.Pixel[static_cast<size_t>(E)]);
      Hi = std::max(Hi, Vertical.Pixel[static_cast<size_t>(E)]);
    }
    WindowLo[static_cast<size_t>(I)] = Lo;
    WindowHi[static_cast<size_t>(I)] = Hi;
    if (Hi >= Lo) Widest = std::max(Widest, Hi - Lo + 1);
  }
  const std::shared_ptr<const Axis> HorizontalAxis =
      CachedAxis(Source.Width(), Dw, Filter, AFetch == Fetch::Bytes, Workers);
  const Axis& Horizontal = *HorizontalAxis;
  const int Samples = Dw * Channels;
  const int RowLen = (Samples + 31) & ~31;
  // Both axes in floats: the window holds floats; else the bytes the
  // integer loops read and write.
  const bool InFloats = Horizontal.FloatExact && Vertical.FloatExact;
  // Worker 0's band of the first pass gives its progress values.
  const int Reporters = std::max(1, Workers);
  const int64_t ReporterRows = Reporters > 1 ? Sh / Reporters : Sh;
  Workers = ThreadsThatPay(
      std::min(Workers, Dh),
      (static_cast<double>(Horizontal.Pixel.size()) * Sh + static_cast<double>(Vertical.Pixel.size()) * Dw) * Channels);
  // Claims of Step rows, summed a block of columns at a time for all of them
  // (VerticalRowsFloatFMA): the window holds every source row of the claim.
  // Where that makes the windows too large, or the rows are summed by
  // another kernel, a row at a time.
  const bool Together = InFloats && AFetch == Fetch::Bytes && AOutput != Output::GrayTriple && HaveFMA();
  const uint64_t IntermediateBytes = static_cast<uint64_t>(Sh) * static_cast<uint64_t>(Samples);
  constexpr uint64_t kSmallWindows = uint64_t{16} << 20;
  auto WindowBytesOf = [&](int Capacity) {
    return static_cast<uint64_t>(Workers) * static_cast<uint64_t>(Capacity) * static_cast<uint64_t>(RowLen) *
           (InFloats ? sizeof(float) : 1);
  };
  auto Fits = [&](int Capacity) {
    const uint64_t Bytes = WindowBytesOf(Capacity);
    return Bytes <= kSmallWindows || Bytes <= IntermediateBytes;
  };
  constexpr int kClaimRows = 16;
  int Step = 1;
  int Capacity = std::min(Sh, Widest + kLanes);
  if (Together) {
    // The widest union of the windows of kClaimRows rows in a row: no claim
    // of the band queue spans more.
    int ClaimWidest = 1;
    for (int I = 0; I < Dh; ++I) {
      int Lo = Sh, Hi = -1;
      for (int J = I; J < std::min(Dh, I + kClaimRows); ++J)
        if (WindowHi[static_cast<size_t>(J)] >= WindowLo[static_cast<size_t>(J)]) {
          Lo = std::min(Lo, WindowLo[static_cast<size_t>(J)]);
          Hi = std::max(Hi, WindowHi[static_cast<size_t>(J)]);
        }
      if (Hi >= Lo) ClaimWidest = std::max(ClaimWidest, Hi - Lo + 1);
    }
    const int ClaimCapacity = std::min(Sh, ClaimWidest + kLanes);
    if (Fits(ClaimCapacity)) {
      Step = kClaimRows;
      Capacity = ClaimCapacity;
    }
  }
  if (!Fits(Capacity)) return false;
  const std::vector<const uint8_t*> SrcRows = RowsOf(Source);
  TWriteAccess Restore(Dest);
  std::vector<uint8_t*> DestRows(static_cast<size_t>(Dh));
  for (int I = 0; I < Dh; ++I) DestRows[static_cast<size_t>(I)] = Dest.GetScanline(I);
  TWindowLease Windows(Workers);
  auto Rows = [&](int Worker, int From, int To, const std::function<void(int)>& Finished) {
    TRowWindow& W = Windows[Worker];
    if (W.Capacity == 0) {
      // The widest window and one block of rows beyond it, so rows are
      // filtered a block at a time.
      W.Capacity = Capacity;
      W.Lo = 0;
      W.Hi = -1;
      if (InFloats) {
        W.FloatRing.resize(static_cast<size_t>(W.Capacity) * static_cast<size_t>(RowLen));
        W.FloatRows.assign(static_cast<size_t>(Sh), nullptr);
      } else {
        W.Ring.resize(static_cast<size_t>(W.Capacity) * static_cast<size_t>(RowLen));
        W.Rows.assign(static_cast<size_t>(Sh), nullptr);
      }
      if (Horizontal.FloatExact) W.Buffers.Prepare(Horizontal, Channels, AFetch);
    }
    // Makes room for source rows [Lo, Hi] in the window, those it holds
    // already kept; the rows [First, Last] that must be filtered into it.
    auto Extend = [&](int Lo, int Hi, int& First, int& Last) {
      First = 0;
      Last = -1;
      if (Hi < Lo) return;
      if (Lo < W.Lo || Lo > W.Hi + 1) W.Hi = Lo - 1;  // nothing of the window is of use
      W.Lo = Lo;
      if (Hi <= W.Hi) return;
      First = W.Hi + 1;
      Last = std::min({Sh - 1, std::max(Hi, W.Hi + kLanes), W.Lo + W.Capacity - 1});
      for (int Y = First; Y <= Last; ++Y) {
        const size_t Offset = static_cast<size_t>(Y % W.Capacity) * static_cast<size_t>(RowLen);
        if (InFloats)
          W.FloatRows[static_cast<size_t>(Y)] = W.FloatRing.data() + Offset;
        else
          W.Rows[static_cast<size_t>(Y)] = W.Ring.data() + Offset;
      }
      W.Hi = Last;
    };
    auto Cover = [&](int Lo, int Hi) {
      int First, Last;
      Extend(Lo, Hi, First, Last);
      if (Last < First) return;
      if (InFloats)
        HorizontalPass<float>(SrcRows, W.FloatRows, Horizontal, Channels, AFetch, First, Last - First + 1, nullptr,
                              W.Buffers);
      else
        HorizontalPass<uint8_t>(SrcRows, W.Rows, Horizontal, Channels, AFetch, First, Last - First + 1, nullptr,
                                W.Buffers);
    };
    if (Together) {
      // A single worker is handed all rows at once.
      for (int Claim = From; Claim < To; Claim += Step) {
        const int End = std::min(To, Claim + Step);
        int Lo = Sh, Hi = -1;
        for (int I = Claim; I < End; ++I)
          if (WindowHi[static_cast<size_t>(I)] >= WindowLo[static_cast<size_t>(I)]) {
            Lo = std::min(Lo, WindowLo[static_cast<size_t>(I)]);
            Hi = std::max(Hi, WindowHi[static_cast<size_t>(I)]);
          }
        int First, Last;
        Extend(Lo, Hi, First, Last);
        // Each strip's new rows, then the columns whose sums they complete
        // (up to a multiple of 32 before the next strip's, so the sums take
        // the kernels they take in a whole row).
        const size_t StripCount = Horizontal.Strips.size() - 1;
        int Summed = 0;
        for (size_t K = 0; K < StripCount; ++K) {
          if (Last >= First)
            HorizontalStrip(SrcRows, W.FloatRows, Horizontal, Channels, First, Last - First + 1, K, W.Buffers);
          const int Ready = K + 1 < StripCount ? (Horizontal.Strips[K + 1] * Channels) & ~31 : Samples;
          if (Ready > Summed) {
            VerticalRowsFloatFMA(W.FloatRows.data(), Vertical, Claim, End, Summed, Ready, DestRows.data());
            Summed = Ready;
          }
        }
        for (int I = Claim; I < End; ++I) Finished(I);
      }
      return;
    }
    for (int I = From; I < To; ++I) {
      Cover(WindowLo[static_cast<size_t>(I)], WindowHi[static_cast<size_t>(I)]);
      uint8_t* const D = DestRows[static_cast<size_t>(I)];
      if (InFloats && D) {
        const int Begin = Vertical.Start[static_cast<size_t>(I)], End = Vertical.Start[static_cast<size_t>(I) + 1];
        if (AOutput != Output::GrayTriple && HaveFMA())
          VerticalRowFloatFMA(W.FloatRows.data(), Vertical, I, Samples, D);
        else
          VerticalRowFloat(W.FloatRows.data(), Vertical.Pixel.data() + Begin, Vertical.FloatWeight.data() + Begin,
                           End - Begin, Vertical.Inverse[static_cast<size_t>(I)], Vertical.Bias[static_cast<size_t>(I)],
                           Samples, AOutput == Output::GrayTriple, D);
      } else {
        VerticalPassRow(W.Rows, Vertical, I, Samples, AOutput, D);
      }
      Finished(I);
    }
  };
  // The percent values of one pass after the other (each pass reports its
  // first value), passed on as the destination rows finish. Of the first
  // pass's rows only worker 0's report: row R of its band is the
  // R * Reporters + 1st row done.
  const double Scale = 100.0 / (Sh + Dh + 0.5);
  int Last = -1;
  int64_t Units = 0;
  auto Report = [&](int I) {
    const int64_t Target = static_cast<int64_t>(I + 1) * (Sh + Dh) / Dh;
    while (Units < Target) {
      if (Units == Sh) Last = -1;
      const int64_t Unit = ++Units;
      if (Unit <= Sh && ((Unit - 1) % Reporters != 0 || (Unit - 1) / Reporters >= ReporterRows)) continue;
      const int Percent = static_cast<int>(static_cast<double>(Unit) * Scale);
      if (Percent != Last) OnProgress(Sender, Last = Percent);
    }
  };
  // A stolen band refills its window: Widest source rows, which stand for
  // F = Widest x Dh / Sh destination rows. A thief that takes half of a rest
  // of R rows is done after R / 2 + F, which beats the owner's R from R = 2F
  // on; rests of 4F and more are taken. (At 8F the rests that could not be
  // stolen held the last workers a time slice on a busy machine while the
  // others stood idle, and on a small picture nothing was stolen from a
  // worker that started late.)
  TBandQueue Bands(Workers, Dh, std::max(Step, 4), static_cast<int>(4 * static_cast<int64_t>(Widest) * Dh / Sh));
  RunRows(Workers, Dh, Rows, OnProgress ? std::function<void(int)>(Report) : std::function<void(int)>(),
          [&Bands](int Worker, int& From, int& To) { return Bands.Claim(Worker, From, To); });
  return true;
}

// The two-pass weighted filter. Bitmaps in memory take the fused passes
// where their windows stay small; with a file-backed bitmap, which maps its
// rows one at a time, its pass runs on the calling thread and the other on
// Workers threads.
void TwoPass(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, Fetch AFetch, int Channels, Output AOutput,
             int Workers, TObject* Sender, const TPxProgressEvent& OnProgress) {
  const int Sw = Source.Width(), Sh = Source.Height(), Dw = Dest.Width(), Dh = Dest.Height();
  if (Sw < 1 || Sh < 1 || Dw < 1 || Dh < 1) return;
  if (Source.Location() != pxFile && Dest.Location() != pxFile &&
      FusedTwoPass(Source, Dest, Filter, AFetch, Channels, AOutput, Workers, Sender, OnProgress))
    return;
  TPxWorkBitmap Work(Dw, Sh, Channels * 8);
  std::vector<uint8_t*> WorkRows(static_cast<size_t>(Sh));
  for (int Y = 0; Y < Sh; ++Y) WorkRows[static_cast<size_t>(Y)] = Work.GetScanline(Y);
  const double Scale = 100.0 / (Sh + Dh + 0.5);
  {
    const std::shared_ptr<const Axis> HorizontalAxis = CachedAxis(Sw, Dw, Filter, AFetch == Fetch::Bytes, Workers);
    const Axis& Horizontal = *HorizontalAxis;
    const bool FileBacked = Source.Location() == pxFile;
    if (FileBacked) {
      // Rows of a file-backed source are mapped one at a time: a block of
      // copies at a time through the calling thread.
      std::vector<uint8_t> Copies(static_cast<size_t>(Source.RowLen()) * kLanes);
      THorizontalBuffers Buffers;
      if (Horizontal.FloatExact) Buffers.Prepare(Horizontal, Channels, AFetch);
      std::vector<const uint8_t*> Block(static_cast<size_t>(Sh), nullptr);
      TPxAccess Saved = Source.Access();
      Source.SetAccess(pxaRead);
      int Last = -1;
      for (int Y0 = 0; Y0 < Sh; Y0 += kLanes) {
        const int N = std::min(kLanes, Sh - Y0);
        for (int L = 0; L < N; ++L) {
          const uint8_t* S = Source.GetScanline(Y0 + L);
          uint8_t* C = Copies.data() + static_cast<ptrdiff_t>(L) * Source.RowLen();
          if (S) std::memcpy(C, S, static_cast<size_t>(Source.RowLen()));
          Block[static_cast<size_t>(Y0 + L)] = S ? C : nullptr;
        }
        HorizontalPass<uint8_t>(
            Block, WorkRows, Horizontal, Channels, AFetch, Y0, N,
            [&](int R) {
              int Percent = static_cast<int>((Y0 + R + 1) * Scale);
              if (OnProgress && Percent != Last) OnProgress(Sender, Last = Percent);
            },
            Buffers);
        for (int L = 0; L < N; ++L) Block[static_cast<size_t>(Y0 + L)] = nullptr;
      }
      Source.SetAccess(Saved);
    } else if (Workers <= 1) {
      const std::vector<const uint8_t*> SrcRows = RowsOf(Source);
      int Last = -1;
      HorizontalPass(SrcRows, WorkRows, Horizontal, Channels, AFetch, 0, Sh, [&](int R) {
        int Percent = static_cast<int>((R + 1) * Scale);
        if (OnProgress && Percent != Last) OnProgress(Sender, Last = Percent);
      });
    } else {
      // Blocks of rows as the tiles take them, stolen between bands. The
      // progress values are those of worker 0 of Workers equal bands: row r
      // of its band as the r x Workers + 1st row done.
      const std::vector<const uint8_t*> SrcRows = RowsOf(Source);
      const int Blocks = (Sh + kLanes - 1) / kLanes;
      const int Threads =
          ThreadsThatPay(std::min(Workers, Blocks), static_cast<double>(Horizontal.Pixel.size()) * Sh * Channels);
      std::vector<THorizontalBuffers> Buffers(static_cast<size_t>(Threads));
      const int ReporterRows = Sh / Workers;
      int Last = -1;
      auto Report = [&](int Block) {
        for (int Y = Block * kLanes; Y < std::min(Sh, (Block + 1) * kLanes); ++Y) {
          if (Y % Workers != 0 || Y / Workers >= ReporterRows) continue;
          const int Percent = static_cast<int>((Y + 1) * Scale);
          if (Percent != Last) OnProgress(Sender, Last = Percent);
        }
      };
      TBandQueue Bands(Threads, Blocks, 2);
      RunRows(
          Threads, Blocks,
          [&](int Worker, int From, int To, const std::function<void(int)>& Finished) {
            THorizontalBuffers& B = Buffers[static_cast<size_t>(Worker)];
            if (Horizontal.FloatExact && B.Tile.empty()) B.Prepare(Horizontal, Channels, AFetch);
            for (int Block = From; Block < To; ++Block) {
              const int First = Block * kLanes;
              HorizontalPass<uint8_t>(SrcRows, WorkRows, Horizontal, Channels, AFetch, First,
                                      std::min(kLanes, Sh - First), nullptr, B);
              Finished(Block);
            }
          },
          OnProgress ? std::function<void(int)>(Report) : std::function<void(int)>(),
          [&Bands](int Worker, int& From, int& To) { return Bands.Claim(Worker, From, To); });
    }
  }
  const std::shared_ptr<const Axis> VerticalAxis = CachedAxis(Sh, Dh, Filter, false, Workers);
  const Axis& Vertical = *VerticalAxis;
  TWriteAccess Restore(Dest);
  int Last = -1;
  const int Samples = Dw * Channels;
  auto Report = [&](int I) {
    int Percent = static_cast<int>((Sh + I + 1) * Scale);
    if (OnProgress && Percent != Last) OnProgress(Sender, Last = Percent);
  };
  if (Dest.Location() == pxFile) {
    for (int I = 0; I < Dh; ++I) {
      VerticalPassRow(WorkRows, Vertical, I, Samples, AOutput, Dest.GetScanline(I));
      Report(I);
    }
    return;
  }
  std::vector<uint8_t*> DestRows(static_cast<size_t>(Dh));
  for (int I = 0; I < Dh; ++I) DestRows[static_cast<size_t>(I)] = Dest.GetScanline(I);
  RunRows(
      ThreadsThatPay(Workers, static_cast<double>(Vertical.Pixel.size()) * Dw * Channels), Dh,
      [&](int, int From, int To, const std::function<void(int)>& Finished) {
        for (int I = From; I < To; ++I) {
          VerticalPassRow(WorkRows, Vertical, I, Samples, AOutput, DestRows[static_cast<size_t>(I)]);
          Finished(I);
        }
      },
      OnProgress ? std::function<void(int)>(Report) : std::function<void(int)>());
}

// ResampleFastLinear24 and ResampleFastLinear8: 17-bit fractions when
// enlarging, box means when reducing.
void FastLinear(TPxBitmap& Source, TPxBitmap& Dest, int Channels, TObject* Sender, const TPxProgressEvent& OnProgress,
                bool LinearOnly = false, Fetch AFetch = Fetch::Bytes, Output AOutput = Output::Three) {
  const int Sw = Source.Width(), Sh = Source.Height(), Dw = Dest.Width(), Dh = Dest.Height();
  if (Sw < 1 || Sh < 1 || Dw < 1 || Dh < 1) return;
  const double Xs = static_cast<double>(Dw) / Sw, Ys = static_cast<double>(Dh) / Sh;
  if (Xs == 1 && Ys == 1) {
    Dest.Assign(Source);
    return;
  }
  std::vector<int> Q(static_cast<size_t>(Dw)), Frac(static_cast<size_t>(Dw)), Last(static_cast<size_t>(Dw));
  for (int I = 0; I < Dw; ++I) {
    Q[static_cast<size_t>(I)] = std::min(static_cast<int>(I / Xs), Sw - 1);
    Frac[static_cast<size_t>(I)] = static_cast<int>((I / Xs - static_cast<int>(I / Xs)) * 131072);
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
        if (AFetch == Fetch::Bits) return S[X >> 3] & (0x80 >> (X & 7)) ? 255 : 0;
        return S[Channels * X + C];
      };
      for (int I = 0; I < Dw; ++I) {
        int Qi = Q[static_cast<size_t>(I)];
        for (int C = 0; C < Channels; ++C) {
          int V;
          if (Xs > 1 || LinearOnly) {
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
  std::vector<int> Sums(static_cast<size_t>(Dw) * Channels);
  for (int J = 0; J < Dh; ++J) {
    uint8_t* D = Dest.GetScanline(J);
    if (D) {
      const bool Interpolate = Ys > 1 || LinearOnly;
      const int R = std::min(static_cast<int>(J / Ys), Sh - 1);
      const int F = static_cast<int>((J / Ys - static_cast<int>(J / Ys)) * 131072);
      const uint8_t* Upper = Work.GetScanline(R);
      const uint8_t* Lower = Work.GetScanline(R + 1 < Sh ? R + 1 : R);
      const int R1 = Interpolate ? R : std::clamp(static_cast<int>(std::min(J + 1, Dh - 1) / Ys), R, Sh - 1);
      if (!Interpolate) {
        std::fill(Sums.begin(), Sums.end(), 0);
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
  int Source, Dest;
  double Length, F;
};

std::vector<Segment> Segments(int SourceLength, int DestLength) {
  std::vector<Segment> Out;
  const double G = static_cast<double>(SourceLength) / DestLength;
  double Pos = 0;
  int S = 0, J = 0;
  while (J < DestLength && S < SourceLength) {
    double NextSource = S + 1, NextDest = (J + 1) * G;
    bool DestFirst = !(NextSource < NextDest - 1e-4);
    double Next = DestFirst ? NextDest : NextSource;
    if (J == DestLength - 1 && DestFirst) Next = SourceLength;
    double E = Next;
    double F = E - S;
    Out.push_back(Segment{S, J, Next - Pos, std::clamp(F, 0.0, 1.0)});
    Pos = Next;
    if (DestFirst) {
      ++J;
      if (NextSource <= Next + 1e-4) ++S;
    } else {
      ++S;
    }
  }
  return Out;
}

// Round to nearest, halves to even, as nearbyint does in the default
// rounding mode, without the library call: adding and taking away 1.5 * 2^52
// leaves no fraction bits for any |V| below 2^51.
[[gnu::always_inline]] inline double RoundHalfEven(double V) {
  constexpr double Magic = 6755399441055744.0;
  if (!(std::fabs(V) < 2251799813685248.0)) return std::nearbyint(V);
  const double Shifted = V + Magic;
  return Shifted - Magic;
}

int WorkerCount(int Rows) {
  int Workers = ResampleWorkerCount > 0 ? ResampleWorkerCount : GetProcessorCoreCount();
  return std::clamp(Workers, 1, std::max(1, Rows));
}

double CubicWeight(double D) {
  D = std::fabs(D);
  if (D < 1) return D * D * D - 2 * D * D + 1;
  if (D < 2) return -D * D * D + 5 * D * D - 8 * D + 4;
  return 0.0;
}

// One y segment applied to the sampled rows: the value at each x segment,
// along y as the mode asks (the same operations, in the same order, as
// CubicConvolution and the linear step).
[[gnu::target_clones("avx2", "default")]] void AlongColumn(const double* V0, const double* V1, const double* V2,
                                                           const double* V3, const double* K, int Mode, double MaxValue,
                                                           size_t Count, double* Out) {
  if (Mode == 0) {
    for (size_t I = 0; I < Count; ++I) Out[I] = V1[I];
  } else if (Mode == 2) {
    const double K0 = K[0], K1 = K[1], K2 = K[2], K3 = K[3];
    for (size_t I = 0; I < Count; ++I) {
      double V = V0[I] * K0 + V1[I] * K1 + V2[I] * K2 + V3[I] * K3;
      V = V < 0 ? 0 : V;
      Out[I] = MaxValue < V ? MaxValue : V;
    }
  } else {
    const double A = 1 - K[0], B = K[0];
    for (size_t I = 0; I < Count; ++I) Out[I] = A * V1[I] + B * V2[I];
  }
}

void Area(TPxBitmap& Source, TPxBitmap& Dest, bool Bicubic, TObject* Sender, const TPxProgressEvent& OnProgress) {
  TPxPixelFormat Format = Source.PixelFormat();
  const bool Wide = Format == px16g || Format == pxRGB48;
  const int Channels = Format == px24RGB || Format == pxRGB48 ? 3 : 1;
  const int Sw = Source.Width(), Sh = Source.Height(), Dw = Dest.Width(), Dh = Dest.Height();
  if (Sw < 1 || Sh < 1 || Dw < 1 || Dh < 1) return;
  const double Gx = static_cast<double>(Sw) / Dw, Gy = static_cast<double>(Sh) / Dh;
  const bool AlongX = Gx < 1, AlongY = Gy < 1;
  const double MaxValue = Wide ? 65535 : 255;
  const std::vector<Segment> Xs = Segments(Sw, Dw), Ys = Segments(Sh, Dh);
  // The x sampling of every segment, computed once: up to four source
  // columns (edges repeated) and their weights.
  struct Taps {
    int N;
    int Column[4];
    double Weight[4];
  };
  std::vector<Taps> ATaps(Xs.size());
  for (size_t I = 0; I < Xs.size(); ++I) {
    const Segment& Sx = Xs[I];
    Taps& T = ATaps[I];
    auto Col = [&](int X) { return std::clamp(X, 0, Sw - 1) * Channels; };
    if (!AlongX) {
      T = Taps{1, {Col(Sx.Source)}, {1}};
    } else if (Bicubic) {
      T = Taps{4,
               {Col(Sx.Source - 1), Col(Sx.Source), Col(Sx.Source + 1), Col(Sx.Source + 2)},
               {CubicWeight(Sx.F + 1), CubicWeight(Sx.F), CubicWeight(Sx.F - 1), CubicWeight(Sx.F - 2)}};
    } else {
      T = Taps{2, {Col(Sx.Source), Col(Sx.Source + 1)}, {1 - Sx.F, Sx.F}};
    }
  }
  // The y weights of every segment: the cubic kernel's four, or the
  // linear fraction.
  std::vector<std::array<double, 4>> YWeights(Ys.size());
  for (size_t I = 0; I < Ys.size(); ++I) {
    const double F = Ys[I].F;
    YWeights[I] =
        Bicubic ? std::array<double, 4>{CubicWeight(F + 1), CubicWeight(F), CubicWeight(F - 1), CubicWeight(F - 2)}
                : std::array<double, 4>{F, 0, 0, 0};
  }
  const int Mode = !AlongY ? 0 : Bicubic ? 2 : 1;
  // The segments of each destination row; a row without segments (and
  // other than the first) is left as it is.
  std::vector<size_t> RowStart(static_cast<size_t>(Dh) + 1, Ys.size());
  for (size_t I = Ys.size(); I-- > 0;) RowStart[static_cast<size_t>(Ys[I].Dest)] = I;
  for (int J = Dh; J-- > 0;)
    if (RowStart[static_cast<size_t>(J)] > RowStart[static_cast<size_t>(J) + 1])
      RowStart[static_cast<size_t>(J)] = RowStart[static_cast<size_t>(J) + 1];
  auto Written = [&](int J) {
    return J == 0 || RowStart[static_cast<size_t>(J)] < RowStart[static_cast<size_t>(J) + 1];
  };
  // Rows in memory are read and written through pointers taken here, so the
  // workers touch no bitmap; file-backed bitmaps map a row at a time and
  // stay on the calling thread.
  const bool InMemory = Source.Location() != pxFile && Dest.Location() != pxFile;
  std::vector<const uint8_t*> SourceRows;
  std::vector<uint8_t*> DestRows;
  if (InMemory) {
    SourceRows = RowsOf(Source);
    DestRows.resize(static_cast<size_t>(Dh));
    for (int J = 0; J < Dh; ++J) DestRows[static_cast<size_t>(J)] = Dest.GetScanline(J);
  }
  const size_t Samples = Xs.size() * static_cast<size_t>(Channels);
  const int FirstNeeded = AlongY && Bicubic ? 0 : 1, LastNeeded = !AlongY ? 1 : Bicubic ? 3 : 2;
  const bool RoundSampled = AlongY && Bicubic && AlongX;
  const bool ClampSampled = AlongX && Bicubic;
  const double Norm = 1 / (Gx * Gy);
  TPxAccess Saved = Dest.Access();
  Dest.SetAccess(pxaWrite);
  // Each worker's buffers: a copy of a file-backed row, four sampled source
  // rows kept by row number, the accumulators and one applied y segment.
  struct WorkerState {
    std::vector<uint8_t> Copy;
    std::vector<std::vector<double>> Sampled;
    int SampledRow[4] = {-1, -1, -1, -1};
    std::vector<double> Acc, Column;
  };
  // About four multiply-adds of doubles per source and destination sample.
  const int Workers = InMemory
                          ? ThreadsThatPay(WorkerCount(Dh),
                                           (static_cast<double>(Sw) * Sh + static_cast<double>(Dw) * Dh) * Channels * 4)
                          : 1;
  std::vector<WorkerState> States(static_cast<size_t>(std::clamp(Workers, 1, Dh)));
  // Destination rows [From, To): each computed exactly as a single pass over
  // all rows would compute it.
  auto Rows = [&](int Worker, int From, int To, const std::function<void(int)>& Finished) {
    WorkerState& St = States[static_cast<size_t>(Worker)];
    if (St.Acc.empty()) {
      St.Copy.resize(InMemory ? 0 : static_cast<size_t>(Source.RowLen()));
      St.Sampled.assign(4, std::vector<double>(Samples));
      St.Acc.resize(static_cast<size_t>(Dw) * Channels);
      St.Column.resize(Samples);
    }
    std::vector<uint8_t>& Copy = St.Copy;
    std::vector<std::vector<double>>& Sampled = St.Sampled;
    int* SampledRow = St.SampledRow;
    auto SampledOf = [&](int Y) -> const double* {
      const int Slot = Y & 3;
      double* Out = Sampled[static_cast<size_t>(Slot)].data();
      if (SampledRow[Slot] == Y) return Out;
      const uint8_t* Row = nullptr;
      if (InMemory) {
        Row = SourceRows[static_cast<size_t>(Y)];
      } else if (const uint8_t* R = Source.GetScanline(Y)) {
        std::memcpy(Copy.data(), R, Copy.size());
        Row = Copy.data();
      }
      for (size_t I = 0; I < Xs.size(); ++I) {
        const Taps& T = ATaps[I];
        for (int C = 0; C < Channels; ++C) {
          double V = 0;
          if (Row) {
            for (int K = 0; K < T.N; ++K) {
              const int At = T.Column[K] + C;
              double P;
              if (Wide) {
                uint16_t W;
                std::memcpy(&W, Row + 2 * At, 2);
                P = W;
              } else {
                P = Row[At];
              }
              V += T.Weight[K] * P;
            }
          }
          if (ClampSampled) V = std::clamp(V, 0.0, MaxValue);
          Out[I * Channels + C] = RoundSampled ? RoundHalfEven(V) : V;
        }
      }
      SampledRow[Slot] = Y;
      return Out;
    };
    std::vector<double>& Acc = St.Acc;
    std::vector<double>& Column = St.Column;
    for (int J = From; J < To; ++J) {
      if (!Written(J)) {
        Finished(J);
        continue;
      }
      std::fill(Acc.begin(), Acc.end(), 0.0);
      for (size_t Seg = RowStart[static_cast<size_t>(J)]; Seg < RowStart[static_cast<size_t>(J) + 1]; ++Seg) {
        const Segment& Sy = Ys[Seg];
        const double* V[4] = {};
        for (int K = FirstNeeded; K <= LastNeeded; ++K) V[K] = SampledOf(std::clamp(Sy.Source - 1 + K, 0, Sh - 1));
        // Without interpolation along y the sampled row is the value itself.
        const double* Values = V[1];
        if (Mode != 0) {
          AlongColumn(V[0], V[1], V[2], V[3], YWeights[Seg].data(), Mode, MaxValue, Samples, Column.data());
          Values = Column.data();
        }
        if (Channels == 3) {
          for (size_t I = 0; I < Xs.size(); ++I) {
            const double A = Xs[I].Length * Sy.Length;
            double* Target = Acc.data() + static_cast<size_t>(Xs[I].Dest) * 3;
            const double* From3 = Values + I * 3;
            Target[0] += A * From3[0];
            Target[1] += A * From3[1];
            Target[2] += A * From3[2];
          }
        } else {
          for (size_t I = 0; I < Xs.size(); ++I)
            Acc[static_cast<size_t>(Xs[I].Dest)] += Xs[I].Length * Sy.Length * Values[I];
        }
      }
      if (uint8_t* D = InMemory ? DestRows[static_cast<size_t>(J)] : Dest.GetScanline(J)) {
        for (size_t K = 0; K < Acc.size(); ++K) {
          double Value = std::clamp(RoundHalfEven(Acc[K] * Norm), 0.0, MaxValue);
          if (Wide) {
            uint16_t W = static_cast<uint16_t>(Value);
            std::memcpy(D + 2 * K, &W, 2);
          } else {
            D[K] = static_cast<uint8_t>(Value);
          }
        }
      }
      Finished(J);
    }
  };
  RunRows(Workers, Dh, Rows,
          OnProgress ? std::function<void(int)>([&](int J) {
            if (Written(J)) OnProgress(Sender, static_cast<int>((J + 1) * 100.0 / Dh));
          })
                     : std::function<void(int)>());
  Dest.SetAccess(Saved);
}

void Project(TPxBitmap& Source, TPxBitmap& Dest, bool WhiteWins, bool BilevelSource, TObject* Sender = nullptr,
             const TPxProgressEvent& OnProgress = nullptr) {
  const int Sw = Source.Width(), Sh = Source.Height();
  if (Sw < 1 || Sh < 1 || Dest.IsEmpty()) return;
  if (Dest.PixelFormat() != px1g) Dest.Allocate(Dest.Width(), Dest.Height(), px1g);
  const int Dw = Dest.Width(), Dh = Dest.Height();
  TPxAccess SourceAccess = Source.Access(), DestAccess = Dest.Access();
  Source.SetAccess(pxaRead);
  Dest.SetAccess(pxaWrite);
  std::vector<int> P(static_cast<size_t>(Dw));
  for (int I = 0; I < Dw; ++I)
    P[static_cast<size_t>(I)] = std::min(static_cast<int>(static_cast<double>(Sw) / Dw * I), Sw - 1);
  const double L = static_cast<double>(Sh) / Dh;
  // 1 where a pixel is the winning kind.
  std::vector<uint8_t> Hits(static_cast<size_t>(Dw));
  for (int J = 0; J < Dh; ++J) {
    int R0 = J == 0 ? 0 : std::min(static_cast<int>(L * (J - 1)), Sh - 1),
        R1 = J == 0 ? 0 : std::min(static_cast<int>(L * J), Sh - 1);
    std::fill(Hits.begin(), Hits.end(), 0);
    for (int Y = R0; Y <= R1; ++Y) {
      const uint8_t* S = Source.LockScanline(Y);
      if (S) {
        for (int I = 0; I < Dw; ++I) {
          int C0 = I == 0 ? 0 : P[static_cast<size_t>(I) - 1], C1 = I == 0 ? 0 : P[static_cast<size_t>(I)];
          if (Hits[static_cast<size_t>(I)]) continue;
          for (int X = C0; X <= C1; ++X) {
            bool Hit;
            if (BilevelSource) {
              bool White = S[X >> 3] & (0x80 >> (X & 7));
              Hit = WhiteWins ? White : !White;
            } else {
              const uint8_t* Px = S + 3 * X;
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

void ResampleFastLinear24(TPxBitmap& Source, TPxBitmap& Dest, TObject* Sender, const TPxProgressEvent& OnProgress) {
  FastLinear(Source, Dest, 3, Sender, OnProgress);
}

void ResampleFastLinear8(TPxBitmap& Source, TPxBitmap& Dest) {
  FastLinear(Source, Dest, 1, nullptr, nullptr);
}

void ResampleArea8(TPxBitmap& Source, TPxBitmap& Dest, bool Bicubic, TObject* Sender,
                   const TPxProgressEvent& OnProgress) {
  if (Source.PixelFormat() != px8g && Source.PixelFormat() != px24RGB) return;
  if (Dest.PixelFormat() != Source.PixelFormat()) Dest.Allocate(Dest.Width(), Dest.Height(), Source.PixelFormat());
  Area(Source, Dest, Bicubic, Sender, OnProgress);
}

void ResampleArea16(TPxBitmap& Source, TPxBitmap& Dest, bool Bicubic, TObject* Sender,
                    const TPxProgressEvent& OnProgress) {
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
  if (Xs < 1 && Ys < 1)
    ShrinkBilevelToGray24(Source, 0, 0, Source.Width() - 1, Source.Height() - 1, Dest);
  else
    FastLinear(Source, Dest, 1, nullptr, nullptr, true, Fetch::Bits, Output::GrayTriple);
}

double ResampleFilterValue(TResampleFilter Filter, double X) {
  return static_cast<double>(Kernel(Filter, X));
}
double ResampleFilterSupport(TResampleFilter Filter) {
  return static_cast<double>(Support(Filter));
}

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

void ShrinkBilevelToGray24(TPxBitmap& Source, int X1, int Y1, int X2, int Y2, TPxBitmap& Dest) {
  if (Source.IsEmpty() || Dest.IsEmpty() || Source.PixelFormat() != px1g) return;
  const int Sw = Source.Width(), Sh = Source.Height(), Dw = Dest.Width(), Dh = Dest.Height();
  const double Sx = static_cast<double>(X2 - X1 + 1) / Dw, Sy = static_cast<double>(Y2 - Y1 + 1) / Dh;
  std::vector<int> C0(static_cast<size_t>(Dw)), C1(static_cast<size_t>(Dw));
  for (int J = 0; J < Dw; ++J) {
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
      int64_t Bits = static_cast<int64_t>(R1 - R0 + 1) * (C1[static_cast<size_t>(J)] - C0[static_cast<size_t>(J)] + 1);
      uint8_t V = static_cast<uint8_t>(255 * Counts[static_cast<size_t>(J)] / Bits);
      D[3 * J] = D[3 * J + 1] = D[3 * J + 2] = V;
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
  TwoPass(Source, Dest, Filter, Fetch::Bytes, 1, Output::One, WorkerCount(Source.Height()), nullptr, nullptr);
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
  TwoPass(Source, Dest, Filter, Fetch::Bits, 1, Output::GrayTriple, WorkerCount(Source.Height()), nullptr, nullptr);
}

void ResampleImage(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, TObject* Sender,
                   const TPxProgressEvent& OnProgress) {
  if (Source.Width() == 0 || Source.Height() == 0 || (Source.Width() == 1 && Source.Height() == 1)) return;
  if (Dest.IsEmpty()) return;
  TPxPixelFormat Format = Source.PixelFormat();
  if (Filter == rfBilinear || Filter == rfBicubic) {
    if (Format == px24RGB || Format == px8g) {
      ResampleArea8(Source, Dest, Filter == rfBicubic, Sender, OnProgress);
      return;
    }
    if (Format == px16g || Format == pxRGB48) {
      ResampleArea16(Source, Dest, Filter == rfBicubic, Sender, OnProgress);
      return;
    }
    Filter = rfTriangle;
  }
  if (Filter == rfNone) {
    ResampleNearest(Source, Dest, Sender, OnProgress);
    return;
  }
  if (Format == px8g) {
    if (Dest.PixelFormat() != px8g) Dest.Allocate(Dest.Width(), Dest.Height(), px8g);
    ResampleGray8(Source, Dest, Filter);
    return;
  }
  TPxBitmap Copy;
  TPxBitmap* Work = &Source;
  if (Format != px24RGB) {
    Copy.SetLocation(Source.Location() == pxTBitmap ? pxMemory : Source.Location());
    if (!Copy.Allocate(Source.Width(), Source.Height(), px24RGB)) return;
    Copy.CopyAndConvertFormat(Source);
    Work = &Copy;
  }
  if (Filter == rfProjectBW || Filter == rfProjectWB) {
    ProjectToBilevel(*Work, Dest, Filter == rfProjectWB, Sender, OnProgress);
    return;
  }
  if (Dest.PixelFormat() != px24RGB) Dest.SetPixelFormat(px24RGB);
  if (Dest.PixelFormat() != px24RGB) Dest.Allocate(Dest.Width(), Dest.Height(), px24RGB);
  if (Filter == rfFastLinear) {
    ResampleFastLinear24(*Work, Dest, Sender, OnProgress);
    return;
  }
  TwoPass(*Work, Dest, Filter, Fetch::Bytes, 3, Output::Three, WorkerCount(Work->Height()), Sender, OnProgress);
}

void ResampleNearest(TPxBitmap& Source, TPxBitmap& Dest, TObject* Sender, const TPxProgressEvent& OnProgress) {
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
  std::vector<int> Col(static_cast<size_t>(Dw));
  for (int I = 0; I < Dw; ++I)
    Col[static_cast<size_t>(I)] = std::min(static_cast<int>(static_cast<double>(Sw) / Dw * I), Sw - 1);
  const int Size = Format == px1g ? 0 : PixelFormatBits[Format] / 8;
  std::vector<uint8_t> Row(static_cast<size_t>(Source.RowLen()));
  int Last = -1, Loaded = -1;
  for (int J = 0; J < Dh; ++J) {
    int Sy = std::min(static_cast<int>(static_cast<double>(Sh) / Dh * J), Sh - 1);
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
  if (Format == px8p) Source.CopyPaletteTo(&Dest);
  Source.SetAccess(SourceAccess);
  Dest.SetAccess(DestAccess);
}

}  // namespace vindral
