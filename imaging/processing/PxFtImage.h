#pragma once
// TPxFtImage: the two-dimensional discrete Fourier transform of an image, one
// complex plane per colour channel (or one of the gray level), for the
// frequency filter of the previews dialog: build the spectrum of an image,
// clear zones of it, show it, and turn it back into an image.
//
// The transform is unitary (1/sqrt(N) per axis), in single precision, over
// an N x N square (N a power of two) that holds the image in its middle on a
// black border. Before the forward transform every coefficient at (row i,
// column j) with i + j odd is negated, so the zero frequency lies in the
// middle of the spectrum. The sine and bit-reversal tables stay while N does.

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"

namespace vindral {

enum TFtImageKind : uint8_t { ftkNone = 0, ftkRGB = 1, ftkGray = 2 };

// The planes of TPxFtImage::Plane.
enum TFtPlane : uint8_t { ftpRed = 0, ftpGreen = 1, ftpBlue = 2, ftpGray = 3 };

class TPxFtImage : public TObject {
 public:
  TPxFtImage() = default;
  ~TPxFtImage() override;
  TPxFtImage(const TPxFtImage&) = delete;
  TPxFtImage& operator=(const TPxFtImage&) = delete;
  std::string ClassName() const override { return "TPxFtImage"; }

  void ClearPlanes();
  void Assign(const TPxFtImage& Source);

  // The forward transform of Bitmap. Any pixel format: other formats than
  // px24RGB are read through a px24RGB copy.
  void BuildSpectrum(TPxBitmap& Bitmap, TFtImageKind Kind);
  // Bitmap becomes an N x N px24RGB image of the log magnitudes.
  void RenderSpectrum(TPxBitmap& Bitmap);
  // Bitmap becomes a px24RGB image of the source size: the inverse
  // transform, stretched over the whole square to 0..255.
  void RenderInverse(TPxBitmap& Bitmap);
  // Every coefficient under a mask value above 0 becomes Re + i Im in every
  // plane; the part of the mask outside the square is ignored.
  void ClearZone(TPxMask& Mask, float Re, float Im);

  int N() const { return FN; }
  int Log2N() const { return FLog2N; }
  int XOffset() const { return FXOffset; }
  int YOffset() const { return FYOffset; }
  int SourceWidth() const { return FSourceWidth; }
  int SourceHeight() const { return FSourceHeight; }
  TFtImageKind Kind() const { return FKind; }
  bool NormaliseInput() const { return FNormaliseInput; }
  // Row R of a plane is 2N floats: the N real parts, then the N imaginary
  // parts. nullptr for a plane the transform does not have.
  float* Plane(TFtPlane Which) const { return FPlanes[Which].get(); }

  TPxProgressEvent OnProgress;

 private:
  struct TPlaneFree {
    void operator()(float* P) const;
  };
  using TPlane = std::unique_ptr<float[], TPlaneFree>;
  // Builds the tables when N changes.
  void InitTables(int AN);
  TPlane NewPlane() const;
  // Steps 3 to 5 of BuildSpectrum on the px24RGB Source.
  void BuildPlanes(TPxBitmap& ASource, TFtImageKind Kind);
  int PlaneCount() const;
  // The two-dimensional transform of a plane in place; PlanesDone counts the
  // planes of this call already transformed (for the progress values).
  void Transform2D(float* Plane, float Direction, int PlanesDone, int Planes);
  // Count complex values of Lanes floats each: element k is Re[k * Lanes ..]
  // and Im[k * Lanes ..].
  void Transform1D(float* Re, float* Im, int Lanes, float Direction);

  std::vector<double> FSine;
  std::vector<int> FBitReversal;
  std::vector<int> FPowers;
  // cos and sin of 2 pi b / N for the block twiddles, b = bit-reversal[2m].
  std::vector<float> FTwiddleRe, FTwiddleIm;
  int FN = 0;
  int FLog2N = 0;
  float FDirection = -1;
  double FScale = 0;
  int FSize = 0;
  bool FNormaliseInput = false;
  TPlane FPlanes[4];
  int FXOffset = 0, FYOffset = 0;
  int FSourceWidth = 0, FSourceHeight = 0;
  TFtImageKind FKind = ftkNone;
};

// N: the smallest power of two not below the larger side.
void CalcFFTSize(int Width, int Height, int& N);
// The size the previews dialog reduces its source to before the transform.
void CalcSpectrumPreviewSize(int Width, int Height, int& PreviewWidth, int& PreviewHeight);

}  // namespace vindral
