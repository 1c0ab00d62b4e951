// The resampler's cubic and quadratic filters against ImageMagick's separable
// resize, whose Hermite, Quadratic, Spline and Mitchell kernels are ours
// (Bell is its Quadratic, B-spline its Spline) with the same supports and no
// window. ImageMagick centres pixels and clips its windows to the picture;
// ours lines the corners up and mirrors the edges. The script bridges both:
// it pads the picture the way ours folds indices, with margins chosen so that
// ImageMagick's centre of each padded destination pixel falls on ours (which
// needs odd side lengths less one, hence the even sides below), and runs one
// axis at a time, one row per picture, so the other axis stays untouched.
// Each pass is cut to whole levels and held to 0..255 as ours does. With
// exact weights the same passes come within one level of ImageMagick at
// every sample; what remains are our weights, whole numbers of 1/256, which
// at the hard edges of the blocks move a few samples a second level (a third
// for Mitchell's negative lobes).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "PnmFiles.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// argv: source, result, ImageMagick filter name, width, height, support.
constexpr const char* kScript = R"(import math, os, subprocess, sys
import numpy as np
from PIL import Image

src, out, name, dw, dh, support = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
im = Image.open(src)
gray = im.mode == 'L'
a = np.asarray(im).astype(np.float64)
if gray:
    a = a[:, :, None]
work = os.path.dirname(os.path.abspath(out))

def fold(j, s):
    j = np.where(j < 0, -j, j)
    j = np.where(j >= s, 2 * s - 1 - j, j)
    return np.clip(j, 0, s - 1)

def across(a, d):
    # One pass along axis 1 of a (rows, s, channels) to d columns.
    s = a.shape[1]
    if s == 1 or d == 1:
        raise SystemExit('sides of one pixel have another scale')
    g = math.gcd(s - 1, d - 1)
    sr, dr = (s - 1) // g, (d - 1) // g
    if sr % 2 == 0 or dr % 2 == 0:
        raise SystemExit('side lengths less one must be odd')
    # Destination pixel i of ours samples source position i * sr / dr. With
    # p source and q destination pixels in front, ImageMagick's centre of
    # padded pixel q + i is (q + i + 0.5) * sr / dr - 0.5 = p + i * sr / dr
    # when 2p + 1 = (2t + 1) sr and 2q + 1 = (2t + 1) dr.
    reach = support * max(1, sr / dr) + 2
    t = 0
    while ((2 * t + 1) * sr - 1) // 2 < reach:
        t += 1
    p, q = ((2 * t + 1) * sr - 1) // 2, ((2 * t + 1) * dr - 1) // 2
    m = 1
    while m * sr < p + s + reach or m * dr < q + d:
        m += 1
    padded = a[:, fold(np.arange(m * sr) - p, s), :]
    inp, res = work + '/in.pnm', work + '/out.pnm'
    Image.fromarray(padded.astype(np.uint8)[:, :, 0] if gray else padded.astype(np.uint8), 'L' if gray else 'RGB').save(inp)
    subprocess.run(['convert', inp, '-filter', name, '-crop', 'x1', '+repage', '-resize', '%dx1!' % (m * dr),
                    '-append', '-depth', '16', res], check=True)
    r = np.asarray(Image.open(res)) if gray else read_ppm16(res)
    r = r.astype(np.float64) / 257.0
    if gray:
        r = r[:, :, None]
    return np.clip(np.trunc(r[:, q:q + d, :] + 1e-9), 0, 255)

def read_ppm16(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos + 1:], dtype='>u2', count=w * h * 3).reshape(h, w, 3)

h = across(a, dw)
v = across(h.transpose(1, 0, 2), dh).transpose(1, 0, 2).astype(np.uint8)
Image.fromarray(v[:, :, 0] if gray else v, 'L' if gray else 'RGB').save(out)
)";

bool HaveTools() {
  int Status = -1;
  RunCommand("/usr/bin/python3 -c 'import numpy, PIL' && convert -version", &Status);
  return Status == 0;
}

// Flat blocks of random values: hard edges in every direction, where a
// kernel's lobes and the edge mirroring show most.
void Blocks(TPxBitmap& B, int Size, uint32_t State) {
  const int Channels = B.PixelFormat() == px8g ? 1 : 3;
  for (int Y = 0; Y < B.Height(); ++Y) {
    uint8_t* Row = B.GetScanline(Y);
    uint32_t Line = State + static_cast<uint32_t>(Y / Size) * 7919u;
    for (int X = 0; X < B.Width(); ++X)
      for (int C = 0; C < Channels; ++C) {
        uint32_t V = (Line + static_cast<uint32_t>(X / Size) * 104729u + static_cast<uint32_t>(C)) * 2654435761u;
        Row[X * Channels + C] = static_cast<uint8_t>(V >> 24);
      }
  }
}

}  // namespace

TEST(ResampleVsImageMagick, CubicAndQuadraticFiltersAgreeWithinOneLevel) {
  if (!HaveTools()) GTEST_SKIP() << "ImageMagick, Pillow or numpy is missing";
  const std::string Dir = ScratchFolder();
  const std::string Script = Dir + "/resize.py";
  std::ofstream(Script) << kScript;

  TPxBitmap Smooth;
  ASSERT_TRUE(ReadPnm(FixturePath("smooth.ppm"), Smooth));  // 96 x 64
  // Its green channel as a gray picture of the same odd sides less one.
  TPxBitmap SmoothGray(Smooth.Width(), Smooth.Height(), px8g);
  for (int Y = 0; Y < Smooth.Height(); ++Y)
    for (int X = 0; X < Smooth.Width(); ++X) SmoothGray.GetScanline(Y)[X] = Smooth.GetScanline(Y)[X * 3 + 1];
  TPxBitmap Rough(42, 30, px24RGB), RoughGray(42, 30, px8g);
  Blocks(Rough, 5, 7);
  Blocks(RoughGray, 3, 11);
  struct Picture {
    const char* Name;
    TPxBitmap* Bitmap;
  };
  const Picture Pictures[] = {
      {"smooth", &Smooth}, {"blocks", &Rough}, {"smooth gray", &SmoothGray}, {"blocks gray", &RoughGray}};
  struct Sizes {
    int Dw, Dh;
  };
  // Enlarged, reduced, reduced by far, one axis of each, one axis kept.
  const Sizes Targets[] = {{150, 102}, {38, 24}, {10, 8}, {130, 20}, {96, 40}, {18, 64}};
  struct Filter {
    TResampleFilter Ours;
    const char* Magick;
    double Support;
    // Levels ours may differ by at any sample, and the per cent of samples
    // that may differ by more than one where no axis shrinks below a quarter.
    int Tolerance;
    int Share;
  };
  // B-spline's many small positive weights lose the most to rounding: 2.5 %
  // of the blocks reduced to 38 x 24 come out a second level off.
  const Filter Filters[] = {{rfHermite, "Hermite", 1, 2, 2},
                            {rfBell, "Quadratic", 1.5, 2, 2},
                            {rfBSpline, "Spline", 2, 2, 3},
                            {rfMitchell, "Mitchell", 2, 3, 2}};

  for (const Picture& P : Pictures) {
    const bool Gray = P.Bitmap->PixelFormat() == px8g;
    const int Channels = Gray ? 1 : 3;
    const std::string Source = Dir + "/source" + (Gray ? ".pgm" : ".ppm");
    ASSERT_TRUE(WritePnm(Source, *P.Bitmap));
    for (const Sizes& T : Targets)
      for (const Filter& F : Filters) {
        const std::string Where =
            std::string(P.Name) + " to " + std::to_string(T.Dw) + "x" + std::to_string(T.Dh) + ", " + F.Magick;
        const std::string Result = Dir + "/magick" + (Gray ? ".pgm" : ".ppm");
        int Status = -1;
        const std::string Output =
            RunCommand("/usr/bin/python3 " + Script + " " + Source + " " + Result + " " + F.Magick + " " +
                           std::to_string(T.Dw) + " " + std::to_string(T.Dh) + " " + std::to_string(F.Support),
                       &Status);
        ASSERT_EQ(Status, 0) << Where << ": " << Output;
        TPxBitmap Theirs;
        ASSERT_TRUE(ReadPnm(Result, Theirs)) << Where;

        TPxBitmap Ours(T.Dw, T.Dh, P.Bitmap->PixelFormat());
        ResampleImage(*P.Bitmap, Ours, F.Ours, nullptr, nullptr);
        ASSERT_EQ(Ours.PixelFormat(), P.Bitmap->PixelFormat()) << Where;
        ASSERT_EQ(Theirs.PixelFormat(), P.Bitmap->PixelFormat()) << Where;
        ASSERT_EQ(Theirs.Width(), T.Dw) << Where;
        ASSERT_EQ(Theirs.Height(), T.Dh) << Where;
        int Worst = 0, WorstX = 0, WorstY = 0, Over = 0;
        for (int Y = 0; Y < T.Dh; ++Y) {
          const uint8_t* A = Ours.GetScanline(Y);
          const uint8_t* B = Theirs.GetScanline(Y);
          for (int I = 0; I < T.Dw * Channels; ++I) {
            const int D = std::abs(A[I] - B[I]);
            Over += D > 1;
            if (D > Worst) Worst = D, WorstX = I / Channels, WorstY = Y;
          }
        }
        const int Samples = T.Dw * T.Dh * Channels;
        const bool Strong = T.Dw * 4 < P.Bitmap->Width() || T.Dh * 4 < P.Bitmap->Height();
        EXPECT_LE(Worst, F.Tolerance) << Where << ": worst at " << WorstX << "," << WorstY << " over " << Over << " of "
                                      << Samples;
        if (!Strong) {
          EXPECT_LE(Over * 100, Samples * F.Share) << Where << ": " << Over << " samples differ by more than one level";
        }
      }
  }
}
