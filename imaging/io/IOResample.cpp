/*
 * Resizes bitmaps by working out, per axis, which source pixels each destination pixel draws on,
 * then walking the destination rows. The nearest scaler copies whole pixels through a column
 * table. The smooth one scales rows horizontally into cached doubles and then blends those rows
 * vertically. Dest is allocated before any source row is read, so Source and Dest must be
 * different bitmaps. Neither function returns a status; a size below 1 leaves Dest untouched.
 */
#include "imaging/io/IOResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vindral {

void ScaleNearest(TPxBitmap& Source, TPxBitmap& Dest, int Width, int Height) {
  const int sw = Source.Width(), sh = Source.Height();
  if (Width < 1 || Height < 1 || sw < 1 || sh < 1) return;
  const TPxPixelFormat format = Source.PixelFormat();
  if (!Dest.Allocate(Width, Height, format)) return;
  Source.CopyPaletteTo(&Dest);
  const int bits = Source.BitCount();
  std::vector<int> column(static_cast<size_t>(Width));
  // Rounds x * sw / Width down, in 64 bits so the product cannot overflow. With sw 10 and Width 4
  // the columns are 0, 2, 5 and 7; the last index always stays below sw.
  for (int x = 0; x < Width; ++x) column[x] = static_cast<int>(static_cast<int64_t>(x) * sw / Width);
  std::vector<uint8_t> row(static_cast<size_t>(Source.RowLen()));
  for (int y = 0; y < Height; ++y) {
    const uint8_t* s = Source.GetScanline(static_cast<int>(static_cast<int64_t>(y) * sh / Height));
    if (!s) continue;
    std::memcpy(row.data(), s, row.size());  // a file-backed source row is only valid until the next call
    uint8_t* d = Dest.GetScanline(y);
    if (!d) continue;
    if (bits == 1) {
      for (int x = 0; x < Width; ++x) {
        const int sx = column[x];
        // The leftmost pixel is the highest bit of its byte: sx 10 is byte 1, mask 0x20. Both
        // outcomes are written below, so the result doesn't depend on what the destination row
        // held before.
        const bool set = row[sx >> 3] & (0x80 >> (sx & 7));
        if (set)
          d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        else
          d[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
      }
    } else {
      const int bytes = bits / 8;
      for (int x = 0; x < Width; ++x) std::memcpy(d + x * bytes, row.data() + column[x] * bytes, bytes);
    }
  }
}

void ScaleSmooth24(TPxBitmap& Source, TPxBitmap& Dest, int Width, int Height) {
  const int sw = Source.Width(), sh = Source.Height();
  if (Width < 1 || Height < 1 || sw < 1 || sh < 1 || Source.PixelFormat() != px24RGB) return;
  if (!Dest.Allocate(Width, Height, px24RGB)) return;
  // Per axis: for each destination index the source indexes and weights it
  // takes, so both directions of scaling share one loop.
  struct TTap {
    int Index;
    double Weight;
  };
  auto taps = [](int From, int To) {
    std::vector<std::vector<TTap>> out(static_cast<size_t>(To));
    const double scale = static_cast<double>(From) / To;
    for (int i = 0; i < To; ++i) {
      // Shrinking: pixel i covers the source span from a to b, and each source pixel weighs its
      // overlap with that span divided by scale. Going from 5 to 2 (scale 2.5), pixel 0 takes
      // sources 0 and 1 at 0.4 each and source 2 at 0.2.
      if (scale > 1.0) {
        const double a = i * scale, b = a + scale;
        for (int s = static_cast<int>(a); s < From && s < b; ++s) {
          const double w = std::min<double>(s + 1, b) - std::max<double>(s, a);
          if (w > 0) out[i].push_back({s, w / scale});
        }
      } else {
        // Growing: pixel centres are matched, hence the two halves. Going from 2 to 4, pixel 1
        // lands at 0.25 and takes source 0 at 0.75 and source 1 at 0.25; pixel 0 would land at
        // -0.25 and is moved to 0.
        double c = (i + 0.5) * scale - 0.5;
        if (c < 0) c = 0;
        const int s0 = std::min(static_cast<int>(c), From - 1);
        const int s1 = std::min(s0 + 1, From - 1);
        const double f = c - s0;
        out[i].push_back({s0, 1.0 - f});
        if (f > 0 && s1 != s0) out[i].push_back({s1, f});
      }
    }
    return out;
  };
  const auto xs = taps(sw, Width), ys = taps(sh, Height);
  // Rows of the source scaled horizontally, computed once each.
  std::vector<std::vector<double>> horizontal(static_cast<size_t>(sh));
  // An empty vector marks a row not yet computed, which works because Width is at least 1 and a
  // computed row is never empty. A source row that can't be read stays all zeros and adds nothing
  // to the blend.
  auto scaledRow = [&](int Y) -> const std::vector<double>& {
    std::vector<double>& r = horizontal[Y];
    if (!r.empty()) return r;
    r.assign(static_cast<size_t>(Width) * 3, 0.0);
    const uint8_t* s = Source.GetScanline(Y);
    if (!s) return r;
    for (int x = 0; x < Width; ++x)
      for (const TTap& t : xs[x])
        for (int c = 0; c < 3; ++c) r[x * 3 + c] += s[t.Index * 3 + c] * t.Weight;
    return r;
  };
  std::vector<double> acc(static_cast<size_t>(Width) * 3);
  for (int y = 0; y < Height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0);
    for (const TTap& t : ys[y]) {
      const std::vector<double>& r = scaledRow(t.Index);
      for (size_t k = 0; k < acc.size(); ++k) acc[k] += r[k] * t.Weight;
    }
    // Rows no later destination row takes are dropped, so only a band of
    // the source is held at a time.
    const int keepFrom = y + 1 < Height ? ys[y + 1].front().Index : sh;
    // Tap indexes never move backwards from one destination row to the next, so rows below the
    // next row's first tap are finished. Swapping with an empty vector gives the memory back,
    // which clear() need not do.
    for (const TTap& t : ys[y])
      if (t.Index < keepFrom) std::vector<double>().swap(horizontal[t.Index]);
    uint8_t* d = Dest.GetScanline(y);
    if (!d) continue;
    for (size_t k = 0; k < acc.size(); ++k) d[k] = static_cast<uint8_t>(std::clamp(std::lround(acc[k]), 0L, 255L));
  }
}

}  // namespace vindral
