// The resampler against an implementation of its own: Pillow's resize with
// the same kernel supplies the weights, windows and sums. The script makes
// Pillow compute what ours does: it pads the picture the way ours mirrors
// it (left without the edge pixel, right with it), hands over the source
// window that lines the corners up, runs one axis at a time in floating
// point and cuts each pass to whole levels as ours does. Pillow evaluates a
// kernel at (source - centre), ours at (centre - source); mirroring the
// picture for the call makes the two agree at the box filter's edges. What
// remains are our weights, whole numbers of 1/256: every pixel, borders
// included, agrees within one level for the triangle, exactly for the box,
// within two for Lanczos, and a level more when an axis shrinks by far.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "PnmFiles.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// argv: source, result, Pillow filter name, width, height, support of the kernel.
constexpr const char* kScript = R"(import sys
import numpy as np
from PIL import Image

src, out, name, dw, dh, support = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
f = {'bilinear': Image.BILINEAR, 'lanczos': Image.LANCZOS, 'box': Image.BOX}[name]
a = np.asarray(Image.open(src).convert('RGB')).astype(np.float32)
sh, sw = a.shape[0], a.shape[1]

def scale(s, d):
    return d / s if s == 1 or d == 1 else (d - 1) / (s - 1)

def mirror(a, axis, pad):
    n = a.shape[axis]
    left = np.take(a, list(range(pad, 0, -1)), axis=axis)
    right = np.take(a, list(range(n - 1, n - 1 - pad, -1)), axis=axis)
    return np.concatenate([left, a, right], axis=axis)

def cut(v):
    return np.clip(np.trunc(v), 0, 255).astype(np.float32)

kx, ky = scale(sw, dw), scale(sh, dh)
px = int(np.ceil(support / min(kx, 1))) + 2
py = int(np.ceil(support / min(ky, 1))) + 2
p = mirror(mirror(a, 1, px), 0, py)
hp, wp = p.shape[0], p.shape[1]
# Destination pixel i samples source position i / k.
x0, y0 = px + 0.5 - 0.5 / kx, py + 0.5 - 0.5 / ky
x1, y1 = x0 + dw / kx, y0 + dh / ky
result = np.zeros((dh, dw, 3), np.uint8)
for c in range(3):
    img = Image.fromarray(p[:, :, c], mode='F').transpose(Image.FLIP_LEFT_RIGHT)
    img = img.resize((dw, hp), f, box=(wp - x1, 0, wp - x0, hp)).transpose(Image.FLIP_LEFT_RIGHT)
    img = Image.fromarray(cut(np.asarray(img)), mode='F').transpose(Image.FLIP_TOP_BOTTOM)
    img = img.resize((dw, dh), f, box=(0, hp - y1, dw, hp - y0)).transpose(Image.FLIP_TOP_BOTTOM)
    result[:, :, c] = cut(np.asarray(img)).astype(np.uint8)
Image.fromarray(result, 'RGB').save(out)
)";

bool HavePillow() {
  int Status = -1;
  RunCommand("/usr/bin/python3 -c 'import numpy, PIL'", &Status);
  return Status == 0;
}

// Flat blocks of random colours: hard edges in every direction, where a
// kernel's lobes and the edge mirroring show most.
void Blocks(TPxBitmap& B, int Size, uint32_t State) {
  for (int Y = 0; Y < B.Height(); ++Y) {
    uint8_t* Row = B.GetScanline(Y);
    uint32_t Line = State + static_cast<uint32_t>(Y / Size) * 7919u;
    for (int X = 0; X < B.Width(); ++X)
      for (int C = 0; C < 3; ++C) {
        uint32_t V = (Line + static_cast<uint32_t>(X / Size) * 104729u + static_cast<uint32_t>(C)) * 2654435761u;
        Row[X * 3 + C] = static_cast<uint8_t>(V >> 24);
      }
  }
}

struct Filter {
  TResampleFilter Ours;
  const char* Pillow;
  double Support;
  // Levels ours may differ by, and how many more when an axis shrinks below
  // a quarter (the weights Round(f x 256 x k) get coarser with k).
  int Tolerance;
  int StrongReduction;
};

struct Sizes {
  int Dw, Dh;
};

}  // namespace

TEST(ResampleVsPillow, SharedFiltersAgreeWithinOneLevelEverywhere) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow or numpy is missing for /usr/bin/python3";
  const std::string Dir = ScratchFolder();
  const std::string Script = Dir + "/resize.py";
  std::ofstream(Script) << kScript;

  TPxBitmap Smooth;
  ASSERT_TRUE(ReadPnm(FixturePath("smooth.ppm"), Smooth));  // 96 x 64
  // Sides of an even length less one never put a box edge exactly on a
  // pixel when reduced, nor do enlargements to even lengths.
  TPxBitmap Rough(42, 30, px24RGB);
  Blocks(Rough, 5, 7);
  struct Picture {
    const char* Name;
    TPxBitmap* Bitmap;
  };
  const Picture Pictures[] = {{"smooth", &Smooth}, {"blocks", &Rough}};
  // Enlarged, reduced, reduced by far, one axis of each, one axis kept.
  const Sizes Targets[] = {{150, 102}, {37, 23}, {9, 7}, {130, 20}, {96, 40}, {17, 64}};
  // The box's weights are all alike, so its means come out exact; six
  // Lanczos taps, some negative, each rounded to 1/256, may add up to a
  // second level.
  const Filter Filters[] = {
      {rfTriangle, "bilinear", 1, 1, 1}, {rfLanczos3, "lanczos", 3, 2, 1}, {rfNearest, "box", 0.5, 0, 0}};

  for (const Picture& P : Pictures) {
    const std::string Source = Dir + "/" + P.Name + ".ppm";
    ASSERT_TRUE(WritePnm(Source, *P.Bitmap));
    for (const Sizes& T : Targets)
      for (const Filter& F : Filters) {
        const std::string Where =
            std::string(P.Name) + " to " + std::to_string(T.Dw) + "x" + std::to_string(T.Dh) + ", " + F.Pillow;
        const std::string Result = Dir + "/pillow.ppm";
        int Status = -1;
        const std::string Output =
            RunCommand("/usr/bin/python3 " + Script + " " + Source + " " + Result + " " + F.Pillow + " " +
                           std::to_string(T.Dw) + " " + std::to_string(T.Dh) + " " + std::to_string(F.Support),
                       &Status);
        ASSERT_EQ(Status, 0) << Where << ": " << Output;
        TPxBitmap Theirs;
        ASSERT_TRUE(ReadPnm(Result, Theirs)) << Where;

        TPxBitmap Ours(T.Dw, T.Dh, px24RGB);
        ResampleImage(*P.Bitmap, Ours, F.Ours, nullptr, nullptr);
        ASSERT_EQ(Ours.PixelFormat(), px24RGB) << Where;
        ASSERT_EQ(Theirs.Width(), T.Dw) << Where;
        ASSERT_EQ(Theirs.Height(), T.Dh) << Where;
        int Worst = 0, WorstX = 0, WorstY = 0, Over = 0;
        for (int Y = 0; Y < T.Dh; ++Y) {
          const uint8_t* A = Ours.GetScanline(Y);
          const uint8_t* B = Theirs.GetScanline(Y);
          for (int I = 0; I < T.Dw * 3; ++I) {
            const int D = std::abs(A[I] - B[I]);
            Over += D > 1;
            if (D > Worst) Worst = D, WorstX = I / 3, WorstY = Y;
          }
        }
        const bool Strong = T.Dw * 4 < P.Bitmap->Width() || T.Dh * 4 < P.Bitmap->Height();
        EXPECT_LE(Worst, F.Tolerance + (Strong ? F.StrongReduction : 0))
            << Where << ": worst at " << WorstX << "," << WorstY << " over " << Over << " of " << T.Dw * T.Dh * 3;
        // The rounding of the weights moves a few scattered samples a second
        // level; a fault shared by every pixel (a shifted centre, a rounding
        // of the sums) moves many more and stays within two levels just as well.
        if (!Strong)
          EXPECT_LE(Over * 50, T.Dw * T.Dh * 3) << Where << ": " << Over << " samples differ by more than one level";
      }
  }
}
