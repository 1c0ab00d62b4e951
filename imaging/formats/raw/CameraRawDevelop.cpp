/*
 * Develops decoded sensor values into RGB: white balance, interpolation of missing colours, colour
 * conversion, then the numbers for the output curve. The routines change C.Image in place and
 * share Maximum, PreMul, Coeff and UseCoeff, so order matters. The matrix is chosen before
 * ApplyWhiteBalance, which reads UseCoeff, and InterpolateBayer fills the channels that
 * ConvertToOutputRGB mixes. That last step leaves a luminance in channel 3 and a histogram, from
 * which RawWhitePoint finds the white level for RawOutputCurve. foveon_interpolate serves images
 * whose pixels already hold three colours, and RotateFujiImage turns a finished bitmap.
 */
#include "imaging/formats/raw/CameraRawDevelop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vindral {

namespace {

// A right shift of a signed value that rounds toward zero, as the Foveon
// pipeline's arithmetic expects.
inline int64_t Shr(int64_t Value, int Bits) {
  // Division gives -1 for -3 shifted by 1, where >> would give -2, so positive and negative
  // corrections of one size stay equal.
  return Value / (int64_t{1} << Bits);
}

// Lo is tested first and Lo must not exceed Hi; callers with a computed upper bound pass
// max(Maximum, 0) for that reason.
template <typename T>
T Limit(T Value, T Lo, T Hi) {
  return Value < Lo ? Lo : (Value > Hi ? Hi : Value);
}

}  // namespace

// Fills Coeff with a fixed matrix, rows being output colours and columns sensor channels. The rows
// of the tables add up to about 1, so equal channels stay neutral.
void SetCameraMatrix(TRawDecoderContext& C, TCameraMatrix Matrix) {
  static const float kE950[3][4] = {{-1.93628f, 1.800443f, -1.448486f, 2.584324f},
                                    {1.405365f, -0.524955f, -0.28909f, 0.40868f},
                                    {-1.204965f, 1.082304f, 2.941367f, -1.818705f}};
  static const float kF828[3][4] = {{1.321918f, 0, 0.149829f, -0.471747f},
                                    {-0.288764f, 1.129213f, -0.486517f, 0.646067f},
                                    {0.061336f, -0.199343f, 1.138007f, 0}};
  static const float kSigma[3][3] = {{2.0343955f, -0.727533f, -0.3067457f},
                                     {-0.2287194f, 1.231793f, -0.0028293f},
                                     {-0.0086152f, -0.153336f, 1.1617814f}};
  static const float kA[3][4] = {
      {2.25f, 0.75f, -1.75f, -0.25f}, {-0.25f, 0.75f, 0.75f, -0.25f}, {-0.25f, -1.75f, 0.75f, 2.25f}};
  static const float kB[3][4] = {{1, 0, 0, 0}, {0, 0.5f, 0.5f, 0}, {0, 0, 0, 1}};
  // Cleared first because None writes nothing and Sigma leaves the fourth column untouched.
  std::memset(C.Coeff, 0, sizeof C.Coeff);
  for (int AR = 0; AR < 3; ++AR)
    for (int AC = 0; AC < 4; ++AC) {
      switch (Matrix) {
        case TCameraMatrix::None:
          break;
        case TCameraMatrix::E950:
          C.Coeff[AR][AC] = kE950[AR][AC];
          break;
        case TCameraMatrix::F828:
          C.Coeff[AR][AC] = kF828[AR][AC];
          break;
        case TCameraMatrix::Sigma:
          // The multipliers are folded in as they stand at this moment; a later change of PreMul
          // does not reach the matrix.
          if (AC < 3) C.Coeff[AR][AC] = C.PreMul[AR] * kSigma[AR][AC];
          break;
        case TCameraMatrix::DC20:
          // An even blend of the two tables: the first row becomes 1.625, 0.375, -0.875, -0.125,
          // which still adds up to 1.
          C.Coeff[AR][AC] = 0.5f * kA[AR][AC] + 0.5f * kB[AR][AC];
          break;
      }
    }
  C.UseCoeff = Matrix != TCameraMatrix::None;
}

// Derives a 3x4 matrix from four filter responses to three colours. Four equations for three
// unknowns have no single inverse, so each filter is left out in turn, the other three are
// inverted, and the four results are added.
void ComputeGMCYMatrix(TRawDecoderContext& C) {
  static const double kResponse[4][3] = {
      {0.11, 0.86, 0.08}, {0.50, 0.29, 0.51}, {0.11, 0.92, 0.75}, {0.81, 0.98, 0.08}};
  double ACoeff[3][4] = {};
  for (int AIgnore = 0; AIgnore < 4; ++AIgnore) {
    double AInv[3][6];
    for (int AJ = 0; AJ < 3; ++AJ) {
      // Steps over the ignored filter: with AIgnore 1, rows 0, 1, 2 stand for filters 0, 2, 3.
      const int AG = AJ < AIgnore ? AJ : AJ + 1;
      for (int AR = 0; AR < 3; ++AR) {
        AInv[AJ][AR] = kResponse[AG][AR];
        // The right half starts as the identity and becomes the inverse once the left half is
        // reduced to the identity.
        AInv[AJ][AR + 3] = AR == AJ ? 1 : 0;
      }
    }
    for (int AJ = 0; AJ < 3; ++AJ) {
      // Copied before the row is scaled, since the loop below overwrites the pivot itself. There
      // is no row exchange, so a changed response table must still give non-zero pivots.
      const double ADiv = AInv[AJ][AJ];
      for (double& AX : AInv[AJ]) AX /= ADiv;
      for (int AR = 0; AR < 3; ++AR) {
        if (AR == AJ) continue;
        const double AF = AInv[AR][AJ];
        for (int AI = 0; AI < 6; ++AI) AInv[AR][AI] -= AInv[AJ][AI] * AF;
      }
    }
    for (int AJ = 0; AJ < 3; ++AJ) {
      const int AG = AJ < AIgnore ? AJ : AJ + 1;
      for (int AR = 0; AR < 3; ++AR) ACoeff[AR][AG] += AInv[AR][AJ + 3];
    }
  }
  for (int AR = 0; AR < 3; ++AR) {
    double ASum = 0;
    for (double AX : ACoeff[AR]) ASum += AX;
    // Dividing by the row sum makes equal channels come out neutral, and also removes the scale
    // left by adding four inverses.
    for (int AG = 0; AG < 4; ++AG) C.Coeff[AR][AG] = static_cast<float>(ACoeff[AR][AG] / ASum);
  }
  C.UseCoeff = true;
}

// Sets the channel multipliers, then subtracts black and scales the image. Maximum is lowered by
// Black here and stays so for later steps, so a second call would subtract black twice.
void ApplyWhiteBalance(TRawDecoderContext& C) {
  C.Maximum -= C.Black;
  const size_t APixels = C.Image.size();
  // A CamRed of -1 means there is no camera balance to use, so the image averages take over.
  if (C.UseAutoWB || (C.UseCameraWB && C.CamRed == -1)) {
    double ASum[4] = {};
    int64_t ACount[4] = {};
    for (size_t AP = 0; AP < APixels; ++AP)
      for (int AC = 0; AC < C.Colors; ++AC) {
        int AV = C.Image[AP][AC];
        // Zero marks a channel with no sample at this pixel; counting it would pull the average
        // down.
        if (!AV) continue;
        AV -= C.Black;
        // Samples near saturation are left out because a clipped channel no longer shows the true
        // colour ratio. With Maximum 4095 and Black 95, values above 3900 after black are skipped.
        if (AV > C.Maximum - 100) continue;
        if (AV < 0) AV = 0;
        ASum[AC] += AV;
        ++ACount[AC];
      }
    double AAvg[4] = {}, AMax = 0;
    for (int AC = 0; AC < C.Colors; ++AC) {
      // The strongest channel gets multiplier 1 and the others are raised to it: averages 500,
      // 1000, 800 give 2, 1 and 1.25.
      AAvg[AC] = ACount[AC] ? ASum[AC] / static_cast<double>(ACount[AC]) : 0;
      AMax = std::max(AMax, AAvg[AC]);
    }
    // A colour without a usable sample keeps its level (multiplier 1).
    for (int AC = 0; AC < C.Colors; ++AC) C.PreMul[AC] = AAvg[AC] > 0 ? static_cast<float>(AMax / AAvg[AC]) : 1.0f;
  }
  // Runs after the automatic balance and so overrides it when both are requested. If neither
  // branch below applies, PreMul keeps its earlier values.
  if (C.UseCameraWB && C.CamRed != -1) {
    double ASum[4] = {};
    int ACount[4] = {};
    for (int AR = 0; AR < 8; ++AR)
      for (int ACol = 0; ACol < 8; ++ACol) {
        const int AC = C.FC(AR, ACol);
        const int AV = C.WhiteSamples[AR][ACol] - C.Black;
        if (AV > 0) ASum[AC] += AV;
        // Counted even at or below black, where the sample contributes 0 to the average.
        ++ACount[AC];
      }
    double AAvg[4] = {}, AMin = 0, AMax = 0;
    for (int AC = 0; AC < C.Colors; ++AC) {
      AAvg[AC] = ACount[AC] ? ASum[AC] / ACount[AC] : 0;
      if (AC == 0 || AAvg[AC] < AMin) AMin = AAvg[AC];
      AMax = std::max(AMax, AAvg[AC]);
    }
    // A positive minimum proves that each channel average can be divided by; otherwise the
    // camera's red and blue factors are used, with green at 1.
    if (AMin > 0) {
      for (int AC = 0; AC < C.Colors; ++AC) C.PreMul[AC] = static_cast<float>(AMax / AAvg[AC]);
    } else if (C.CamRed != 0 && C.CamBlue != 0) {
      C.PreMul[0] = C.CamRed;
      C.PreMul[1] = 1.0f;
      C.PreMul[2] = C.CamBlue;
      C.PreMul[3] = 1.0f;
    }
  }
  // The red and blue scales apply only without a matrix, which is why UseCoeff has to be settled
  // before this call.
  if (!C.UseCoeff) {
    C.PreMul[0] *= C.RedScale;
    C.PreMul[2] *= C.BlueScale;
  }
  for (size_t AP = 0; AP < APixels; ++AP)
    for (int AC = 0; AC < C.Colors; ++AC) {
      const int AV = C.Image[AP][AC];
      if (!AV) continue;
      // A sample below black would turn negative and is held at 0, and amplified highlights are
      // cut at the reduced Maximum.
      const long AScaled = std::lround((AV - C.Black) * static_cast<double>(C.PreMul[AC]));
      C.Image[AP][AC] = static_cast<uint16_t>(Limit<long>(AScaled, 0, std::max(C.Maximum, 0)));
    }
}

// Fills the missing colours of each pixel with a weighted mean of its eight neighbours. Offsets
// and weights are worked out once for a filter pattern repeating every 8 rows and 2 columns. The
// outermost pixels are not filled, as they lack a full ring of neighbours.
void InterpolateBayer(TRawDecoderContext& C) {
  struct TNeighbour {
    int Offset, Shift, Color;
  };
  struct TCode {
    TNeighbour N[8];
    int Weight[4];
  };
  TCode ACodes[8][2];
  const int AW = C.Width;
  for (int AR = 0; AR < 8; ++AR)
    for (int ACol = 0; ACol < 2; ++ACol) {
      TCode& ACode = ACodes[AR][ACol];
      std::fill(std::begin(ACode.Weight), std::end(ACode.Weight), 0);
      int AN = 0;
      for (int AY = -1; AY <= 1; ++AY)
        for (int AX = -1; AX <= 1; ++AX) {
          // Gives 0 for a diagonal neighbour, 1 for one sharing a side and 2 for the centre, which
          // is skipped. Side neighbours therefore count double: two of them weigh 4, as do four
          // diagonals.
          const int AShift = (AY == 0) + (AX == 0);
          if (AShift == 2) continue;
          const int AColor = C.FC(AR + AY, ACol + AX);
          ACode.N[AN++] = {AW * AY + AX, AShift, AColor};
          ACode.Weight[AColor] += 1 << AShift;
        }
    }
  for (int ARow = 1; ARow < C.Height - 1; ++ARow)
    for (int ACol = 1; ACol < AW - 1; ++ACol) {
      auto* APix = C.Pixel(ARow, ACol);
      const TCode& ACode = ACodes[ARow & 7][ACol & 1];
      int ASum[4] = {};
      // Reads only the colour each neighbour measured itself. The write below never touches a
      // pixel's own colour, so working in place does not feed interpolated values back in.
      for (const TNeighbour& AN : ACode.N) ASum[AN.Color] += APix[AN.Offset][AN.Color] << AN.Shift;
      const int AOwn = C.FC(ARow, ACol);
      for (int AC = 0; AC < C.Colors; ++AC)
        if (AC != AOwn && ACode.Weight[AC]) (*APix)[AC] = static_cast<uint16_t>(ASum[AC] / ACode.Weight[AC]);
    }
}

// Converts the pixels inside the trim to RGB, and stores a luminance in channel 3 while counting
// it in the histogram. The fourth sensor channel is lost, so the conversion cannot be repeated on
// the same image.
void ConvertToOutputRGB(TRawDecoderContext& C) {
  C.Histogram.fill(0);
  for (int ARow = C.Trim; ARow < C.Height - C.Trim; ++ARow)
    for (int ACol = C.Trim; ACol < C.Width - C.Trim; ++ACol) {
      auto& AImg = *C.Pixel(ARow, ACol);
      // Without a matrix the second green has no place of its own, so it is averaged into channel
      // 1 before channel 3 is overwritten.
      if (C.Colors == 4 && !C.UseCoeff) AImg[1] = static_cast<uint16_t>((AImg[1] + AImg[3]) >> 1);
      double ARgb[3];
      bool AStore = true;
      if (C.Colors == 1) {
        ARgb[0] = ARgb[1] = ARgb[2] = AImg[0];
      } else if (C.UseCoeff) {
        for (int AR = 0; AR < 3; ++AR) {
          ARgb[AR] = 0;
          for (int AG = 0; AG < C.Colors; ++AG) ARgb[AR] += AImg[AG] * static_cast<double>(C.Coeff[AR][AG]);
        }
      } else if (C.UseCMY) {
        // Each output is the sum of two channels less the third: 300, 500, 400 become 400, 600,
        // 200. Negative results are clamped below.
        ARgb[0] = AImg[0] + AImg[1] - AImg[2];
        ARgb[1] = AImg[1] + AImg[2] - AImg[0];
        ARgb[2] = AImg[2] + AImg[0] - AImg[1];
      } else {
        for (int AR = 0; AR < 3; ++AR) ARgb[AR] = AImg[AR];
        AStore = false;
      }
      if (AStore)
        for (int AR = 0; AR < 3; ++AR) {
          ARgb[AR] = Limit<double>(ARgb[AR], 0, std::max(C.Maximum, 0));
          AImg[AR] = static_cast<uint16_t>(std::lround(ARgb[AR]));
          // Read back after rounding so that the luminance matches the stored pixel.
          ARgb[AR] = AImg[AR];
        }
      // Half the length of the RGB vector; even three channels of 65535 give about 56756, which
      // fits 16 bits. RawWhitePoint and RawOutputCurve allow for this halving with their factor of
      // 2.
      const double ALum = std::sqrt(ARgb[0] * ARgb[0] + ARgb[1] * ARgb[1] + ARgb[2] * ARgb[2]) / 2;
      const int AL = static_cast<int>(std::lround(std::min(ALum, 65535.0)));
      AImg[3] = static_cast<uint16_t>(AL);
      // Bins are 8 levels wide, so a 16-bit luminance falls within the 8,192 entries.
      ++C.Histogram[static_cast<size_t>(AL >> 3)];
    }
}

// ---- Foveon -------------------------------------------------------------------

namespace {

// An odd-symmetric lookup table: f(-X) is -f(X), and beyond the end the result stays one step
// above the last entry. CurveB has 20 entries ending in 7, so 4 gives 3, -4 gives -3, and 20 or
// more gives 8. V must not be empty.
struct TFoveonCurve {
  std::vector<int> V;
  int operator()(int64_t X) const {
    const int64_t AN = static_cast<int64_t>(V.size());
    if (X >= 0 && X < AN) return V[static_cast<size_t>(X)];
    if (X < 0 && X > -AN) return -V[static_cast<size_t>(-X)];
    if (X >= AN) return V.back() + 1;
    return -V.back() - 1;
  }
};

// Values with their repeat counts.
TFoveonCurve MakeCurve(std::initializer_list<std::pair<int, int>> Runs) {
  TFoveonCurve ACurve;
  for (auto [AValue, ACount] : Runs)
    for (int AI = 0; AI < ACount; ++AI) ACurve.V.push_back(AValue);
  return ACurve;
}

// Limits the pull toward the local average in step 4; its 72 entries end in 26, so no correction
// exceeds 27.
const TFoveonCurve& CurveA() {
  static const TFoveonCurve A =
      MakeCurve({{0, 1},  {1, 1},  {2, 2},  {3, 1},  {4, 1},  {5, 1},  {6, 2},  {7, 1},  {8, 1},
                 {9, 2},  {10, 1}, {11, 2}, {12, 1}, {13, 2}, {14, 2}, {15, 1}, {16, 2}, {17, 2},
                 {18, 3}, {19, 2}, {20, 3}, {21, 3}, {22, 3}, {23, 5}, {24, 5}, {25, 8}, {26, 14}});
  return A;
}
const TFoveonCurve& CurveB() {
  static const TFoveonCurve B = MakeCurve({{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 7}});
  return B;
}
// One curve per channel for the large-scale smoothing, limiting the corrections to 15, 13 and 27
// for channels 0, 1 and 2.
const TFoveonCurve& CurveC(int Channel) {
  static const TFoveonCurve C0 = MakeCurve({{0, 1},
                                            {1, 2},
                                            {2, 2},
                                            {3, 1},
                                            {4, 2},
                                            {5, 2},
                                            {6, 2},
                                            {7, 2},
                                            {8, 3},
                                            {9, 2},
                                            {10, 4},
                                            {11, 3},
                                            {12, 6},
                                            {13, 8},
                                            {14, 32}});
  static const TFoveonCurve C1 = MakeCurve(
      {{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, 2}, {7, 3}, {8, 2}, {9, 3}, {10, 3}, {11, 5}, {12, 9}});
  static const TFoveonCurve C2 =
      MakeCurve({{0, 1},  {1, 2},  {2, 1},  {3, 2},  {4, 1},  {5, 1},  {6, 2},  {7, 2},   {8, 1},
                 {9, 2},  {10, 1}, {11, 2}, {12, 2}, {13, 2}, {14, 2}, {15, 2}, {16, 2},  {17, 2},
                 {18, 3}, {19, 3}, {20, 3}, {21, 4}, {22, 5}, {23, 5}, {24, 8}, {25, 12}, {26, 37}});
  return Channel == 0 ? C0 : (Channel == 1 ? C1 : C2);
}

}  // namespace

// Corrects a three-colour image in place through numbered steps, each working on the result of the
// one before. Images of four or fewer rows or columns skip steps 2 and 4, and those under four in
// either direction end after the colour matrix.
void foveon_interpolate(TRawDecoderContext& C) {
  const int AH = C.Height, AW = C.Width;
  if (AH <= 0 || AW <= 0) return;
  auto APix = [&](int Row, int Col) -> std::array<uint16_t, 4>& { return *C.Pixel(Row, Col); };
  // Columns follow AWv: three squares, the products of channels 0·1, 0·2 and 1·2, then three
  // cubes. The weights are in units of 1/16384.
  static const int kP[3][9] = {{4141, 37726, 11265, -30437, 16066, -41102, 326, -413, 362},
                               {1770, -1316, 3480, -2139, 213, -4998, -2381, 3496, -2008},
                               {-3838, -24025, -12968, 20144, -12195, 30272, -631, -2025, 822}};
  static const double kU[3] = {1.0321, 1.0, 1.1124};

  // 1. Linearisation.
  for (int ARow = 0; ARow < AH; ++ARow) {
    int APrev[3];
    for (int AC = 0; AC < 3; ++AC) APrev[AC] = APix(ARow, 0)[AC];
    for (int ACol = 0; ACol < AW; ++ACol) {
      auto& AP = APix(ARow, ACol);
      int64_t AI[3];
      for (int AC = 0; AC < 3; ++AC) {
        const int64_t AD = AP[AC] - APrev[AC];
        // Saved before the pixel is overwritten, so differences are taken between original values.
        APrev[AC] = AP[AC];
        // Adds about 0.8 of the step from the left pixel, plus a small square term. Going from
        // 1000 to 1200 gives (200 + 2) * 13107 / 16384 = 161, hence 1361.
        AI[AC] = AP[AC] + Shr((AD + static_cast<int64_t>(static_cast<uint64_t>(AD * AD) / 16384)) * 13107, 14);
      }
      int64_t AWv[9];
      for (int AC = 0; AC < 3; ++AC) {
        // The product is cut to its low 32 bits before the shift, here and in the two lines below;
        // a wider type would change results for products outside that range.
        const uint32_t AW0 = static_cast<uint32_t>(AI[AC] * AI[AC]) >> 14;
        AWv[AC] = AW0;
        AWv[6 + AC] = static_cast<uint32_t>(AI[AC] * static_cast<int64_t>(AW0)) >> 14;
        AWv[3 + 2 - AC] = static_cast<uint32_t>(AI[(AC + 1) % 3] * AI[(AC + 2) % 3]) >> 14;
      }
      for (int AC = 0; AC < 3; ++AC) {
        int64_t ASum = 0;
        for (int AK = 0; AK < 9; ++AK) ASum += kP[AC][AK] * AWv[AK];
        const double AV = static_cast<double>(AI[AC] + Shr(ASum, 14)) * kU[AC];
        AP[AC] = static_cast<uint16_t>(Limit<long>(std::lround(AV), 0, 32000));
      }
    }
  }

  // 2. Red sharpening over horizontal averages of the unsharpened rows.
  if (AH > 4 && AW > 4) {
    // Five rows of averages, stored by row number modulo 5. Row ARow + 2 is averaged before its
    // own sharpening and replaces row ARow - 3, which is no longer needed.
    std::vector<std::vector<int>> ARing(5, std::vector<int>(static_cast<size_t>(AW)));
    auto AHorizontal = [&](int Row) {
      auto& AOut = ARing[static_cast<size_t>(Row % 5)];
      for (int ACol = 2; ACol < AW - 2; ++ACol)
        AOut[static_cast<size_t>(ACol)] =
            (6 * APix(Row, ACol)[0] + 4 * (APix(Row, ACol - 1)[0] + APix(Row, ACol + 1)[0]) + APix(Row, ACol - 2)[0] +
             APix(Row, ACol + 2)[0] + 8) >>
            4;
    };
    for (int AR = 0; AR < 4; ++AR) AHorizontal(AR);
    for (int ARow = 2; ARow < AH - 2; ++ARow) {
      AHorizontal(ARow + 2);
      auto AHv = [&](int Row, int Col) { return ARing[static_cast<size_t>(Row % 5)][static_cast<size_t>(Col)]; };
      int APrevSmooth = 0;
      for (int ACol = 2; ACol < AW - 2; ++ACol) {
        const int ASmooth = (6 * AHv(ARow, ACol) + 4 * (AHv(ARow - 1, ACol) + AHv(ARow + 1, ACol)) +
                             AHv(ARow - 2, ACol) + AHv(ARow + 2, ACol) + 8) >>
                            4;
        const int AP = ACol == 2 ? ASmooth : APrevSmooth;
        APrevSmooth = ASmooth;
        auto& APx = APix(ARow, ACol);
        const int64_t ARed = APx[0];
        // Adds a quarter of the difference from the blurred value: red 1200 over a blur of 1000
        // becomes 1250.
        APx[0] = static_cast<uint16_t>(Limit<int64_t>(ARed + Shr(ARed - ((7 * ASmooth + AP) >> 3), 2), 0, 10000));
      }
    }
  }

  // 3. Each channel within the range of its neighbours.
  for (int ARow = 1; ARow < AH - 1; ++ARow) {
    // Keeps the left neighbour as it was before limiting. The row above has already been limited,
    // while the right and lower neighbours have not.
    std::array<uint16_t, 4> ALeftBefore = APix(ARow, 0);
    for (int ACol = 1; ACol < AW - 1; ++ACol) {
      auto& AP = APix(ARow, ACol);
      const std::array<uint16_t, 4> ABefore = AP;
      for (int AC = 0; AC < 3; ++AC) {
        int ALo = 65535, AHi = 0;
        for (int AY = -1; AY <= 1; ++AY)
          for (int AX = -1; AX <= 1; ++AX) {
            if (!AY && !AX) continue;
            const int AV = (AY == 0 && AX == -1) ? ALeftBefore[AC] : APix(ARow + AY, ACol + AX)[AC];
            ALo = std::min(ALo, AV);
            AHi = std::max(AHi, AV);
          }
        // An isolated peak of 900 among neighbours of 200 to 300 drops to 300.
        AP[AC] = static_cast<uint16_t>(Limit<int>(AP[AC], ALo, AHi));
      }
      ALeftBefore = ABefore;
    }
  }

  // 4. Luminance-driven correction.
  if (AH > 4 && AW > 4) {
    std::vector<std::vector<std::array<int64_t, 3>>> ARing(
        5, std::vector<std::array<int64_t, 3>>(static_cast<size_t>(AW)));
    auto ASums = [&](int Row) {
      auto& AOut = ARing[static_cast<size_t>(Row % 5)];
      for (int ACol = 2; ACol < AW - 2; ++ACol)
        for (int AC = 0; AC < 3; ++AC) {
          int64_t AS = 0;
          for (int AX = -2; AX <= 2; ++AX) AS += APix(Row, ACol + AX)[AC];
          AOut[static_cast<size_t>(ACol)][AC] = AS;
        }
    };
    for (int AR = 0; AR < 4; ++AR) ASums(AR);
    for (int ARow = 2; ARow < AH - 2; ++ARow) {
      ASums(ARow + 2);
      for (int ACol = 2; ACol < AW - 2; ++ACol) {
        auto& AP = APix(ARow, ACol);
        int64_t AT[3] = {};
        for (int AY = -2; AY <= 2; ++AY)
          for (int AC = 0; AC < 3; ++AC)
            AT[AC] += ARing[static_cast<size_t>((ARow + AY) % 5)][static_cast<size_t>(ACol)][AC];
        // The pixel's brightness relative to its 5x5 window. The 1500 is 25 times the 60 above, so
        // a flat area gives 1/25 in 16-bit fixed point, and the divisor cannot reach zero.
        const int64_t AJ = ((60 + static_cast<int64_t>(AP[0]) + AP[1] + AP[2]) << 16) / (1500 + AT[0] + AT[1] + AT[2]);
        int64_t AA[3];
        for (int AC = 0; AC < 3; ++AC) {
          // Moves the channel a limited way toward the window's colour at the pixel's own
          // brightness, then subtracts a fixed offset. On a flat 1000, channels 0 and 2 become 986
          // and channel 1 becomes 985; CurveB then makes them 978 and 977.
          const int64_t AV = CurveA()(Shr(AJ * AT[AC], 16) - AP[AC]) + AP[AC] - 13 - (AC == 1 ? 1 : 0);
          AA[AC] = AV - CurveB()(AV);
        }
        const int64_t AS = Shr(AA[0] + 2 * AA[1] + AA[2], 2);
        for (int AC = 0; AC < 3; ++AC)
          AP[AC] = static_cast<uint16_t>(Limit<int64_t>(AA[AC] - CurveB()(AA[AC] - AS), 0, 65535));
      }
    }
  }

  // 5. Colour matrix.
  static const int kM[3][3] = {{7576, -2933, 1279}, {-11594, 29911, -12394}, {4000, -18850, 20772}};
  for (auto& AP : C.Image) {
    int64_t AOut[3];
    for (int AR = 0; AR < 3; ++AR) {
      // Half of 8192, for rounding in the shift by 13. The row sums are nearly equal, so grey
      // stays grey at about 0.72 of its level: 977 becomes 706.
      int64_t AS = 4096;
      for (int AC = 0; AC < 3; ++AC) AS += kM[AR][AC] * static_cast<int64_t>(AP[AC]);
      AOut[AR] = Limit<int64_t>(Shr(AS, 13), 0, 24000);
    }
    // Written only after the three outputs are known, since each needs the original channels.
    for (int AR = 0; AR < 3; ++AR) AP[AR] = static_cast<uint16_t>(AOut[AR]);
  }

  // 6. and 7. Large-scale smoothing from a quarter-size image.
  const int ASw = AW / 4, ASh = AH / 4;
  if (ASw <= 0 || ASh <= 0) return;
  std::vector<std::array<int64_t, 3>> ASmall(static_cast<size_t>(ASw) * ASh);
  auto ASmallAt = [&](int Row, int Col) -> std::array<int64_t, 3>& {
    return ASmall[static_cast<size_t>(Row) * ASw + Col];
  };
  // Runs from the bottom up because each row blends in the smoothed row beneath it. AS adds 16
  // pixels, and 16 * 141 + 1840 is 4096, so a flat area keeps its level.
  for (int ARow = ASh - 1; ARow >= 0; --ARow)
    for (int ACol = 0; ACol < ASw; ++ACol)
      for (int AC = 0; AC < 3; ++AC) {
        int64_t AS = 0;
        for (int AY = 0; AY < 4; ++AY)
          for (int AX = 0; AX < 4; ++AX) AS += APix(ARow * 4 + AY, ACol * 4 + AX)[AC];
        ASmallAt(ARow, ACol)[AC] = ARow == ASh - 1 ? AS >> 4 : (ASmallAt(ARow + 1, ACol)[AC] * 1840 + AS * 141) >> 12;
      }
  std::vector<std::array<int64_t, 3>> ALr(static_cast<size_t>(ASw)), AV(static_cast<size_t>(ASw));
  for (int ARow = 0; ARow < (AH & ~3); ++ARow) {
    // The right-to-left pass overwrites the small row, so it must run once per four image rows;
    // repeating it would smooth the row again.
    if ((ARow & 3) == 0) {
      int64_t AAcc[3] = {};
      for (int ACol = ASw - 1; ACol >= 0; --ACol)
        for (int AC = 0; AC < 3; ++AC) {
          AAcc[AC] = (ASmallAt(ARow / 4, ACol)[AC] * 1485 + AAcc[AC] * 6707) >> 13;
          ASmallAt(ARow / 4, ACol)[AC] = AAcc[AC];
        }
    }
    int64_t AAcc[3] = {};
    for (int ACol = 0; ACol < ASw; ++ACol)
      for (int AC = 0; AC < 3; ++AC) {
        // The weights add up to 8192, a running average; this left-to-right pass leaves the small
        // image unchanged and gives the same result for four image rows.
        AAcc[AC] = (ASmallAt(ARow / 4, ACol)[AC] * 1485 + AAcc[AC] * 6707) >> 13;
        ALr[static_cast<size_t>(ACol)][AC] = AAcc[AC];
      }
    for (int ACol = 0; ACol < ASw; ++ACol)
      for (int AC = 0; AC < 3; ++AC)
        AV[static_cast<size_t>(ACol)][AC] =
            ARow == 0 ? ALr[static_cast<size_t>(ACol)][AC]
                      : (AV[static_cast<size_t>(ACol)][AC] * 6707 + ALr[static_cast<size_t>(ACol)][AC] * 1485) >> 13;
    // Leftover columns and rows beyond a multiple of four have no cell in the small image and keep
    // the result of step 5.
    for (int ACol = 0; ACol < (AW & ~3); ++ACol) {
      auto& AP = APix(ARow, ACol);
      const auto& ASm = AV[static_cast<size_t>(ACol / 4)];
      const int64_t AJ = ((60 + static_cast<int64_t>(AP[0]) + AP[1] + AP[2]) << 16) / (60 + ASm[0] + ASm[1] + ASm[2]);
      int64_t AQ[3];
      for (int AC = 0; AC < 3; ++AC) AQ[AC] = CurveC(AC)(Shr(ASm[AC] * AJ, 16) - AP[AC]);
      const int64_t AS = Shr(AQ[0] + AQ[1] + AQ[2], 3);
      // Adds the channel's limited correction less an eighth of the three corrections' sum, which
      // tempers the change in brightness.
      for (int AC = 0; AC < 3; ++AC) AP[AC] = static_cast<uint16_t>(Limit<int64_t>(AP[AC] + AQ[AC] - AS, 0, 65535));
    }
  }
}

// ---- Fuji ---------------------------------------------------------------------

void RotateFujiImage(TPxBitmap& Bitmap) {
  const TPxPixelFormat AFormat = Bitmap.PixelFormat();
  if (AFormat != px24RGB && AFormat != pxRGB48) return;
  const int ABpp = AFormat == px24RGB ? 3 : 6;
  const int AW = Bitmap.Width(), AHs = Bitmap.Height();
  if (AW <= 0 || AHs <= 0) return;
  auto AGet = [&](const uint8_t* Row, int X, int Ch) {
    return ABpp == 3 ? static_cast<int>(Row[X * 3 + Ch])
                     : static_cast<int>(reinterpret_cast<const uint16_t*>(Row)[X * 3 + Ch]);
  };
  auto ABlack = [&](const uint8_t* Row, int X) { return !AGet(Row, X, 0) && !AGet(Row, X, 1) && !AGet(Row, X, 2); };
  const uint8_t* AFirst = Bitmap.Scanline(0);
  int AL = 0;
  while (AL < AW && ABlack(AFirst, AL)) ++AL;
  int AR = 0;
  for (int AX = AW - 1; AX >= 1; --AX)
    if (!ABlack(AFirst, AX)) {
      AR = AX;
      break;
    }
  const int AH = 2 * (AW - AL) - 4;
  // A first row with too little image leaves nothing to turn.
  if (AH <= 1 || AR <= 0) return;
  std::vector<int> AGrid(static_cast<size_t>(AH) * AR * 3, 0);
  auto ACell = [&](int G, int O) { return &AGrid[(static_cast<size_t>(G) * AR + O) * 3]; };
  for (int AY = 0; AY < AHs; ++AY) {
    const uint8_t* ARow = Bitmap.Scanline(AY);
    for (int AX = 0; AX < AW; ++AX) {
      // Pixels along one rising diagonal share a grid row. With AR 100, the pixel at X 100, Y 10
      // goes to row 15, cell 94.
      const int AG = AY + AX - AR + 5;
      const int AO = (AX + AR - AY - 1) / 2;
      if (AG >= 0 && AG < AH && AO >= 0 && AO < AR)
        for (int ACh = 0; ACh < 3; ++ACh) ACell(AG, AO)[ACh] = AGet(ARow, AX, ACh);
    }
  }
  TPxBitmap AResult;
  if (!AResult.Allocate(2 * AR, AH, AFormat)) return;
  const int ARw = 2 * AR;
  // Kept from line to line: a spot without four neighbours, as at the right edge, repeats the
  // value of the line above.
  std::vector<int> ABuf(static_cast<size_t>(ARw) * 3, 0);
  for (int ALine = 0; ALine <= AH - 2; ++ALine) {
    const int AJ = ALine + 1;
    for (int AM = 1; AM < ARw; ++AM) {
      int* AOut = &ABuf[static_cast<size_t>(AM) * 3];
      // Measured pixels lie in a checkerboard, where row and column are both even or both odd; the
      // other spots take the mean of four neighbours.
      if (((AJ + AM) & 1) == 0) {
        if (AJ < AH)
          for (int ACh = 0; ACh < 3; ++ACh) AOut[ACh] = ACell(AJ, AM / 2)[ACh];
      } else if (AJ < AH - 1 && AM < ARw - 1) {
        // Odd rows sit half a cell further right, so the side neighbours depend on parity: row 3,
        // column 6 uses cells 2 and 3.
        const int AA = (AJ & 1) ? AM / 2 - 1 : AM / 2;
        const int AB = (AJ & 1) ? AM / 2 : AM / 2 + 1;
        if (AA >= 0 && AB < AR)
          for (int ACh = 0; ACh < 3; ++ACh)
            AOut[ACh] =
                (ACell(AJ - 1, AM / 2)[ACh] + ACell(AJ + 1, AM / 2)[ACh] + ACell(AJ, AA)[ACh] + ACell(AJ, AB)[ACh]) >>
                2;
      }
    }
    uint8_t* ADest = AResult.Scanline(ALine);
    for (int AX = 0; AX < ARw; ++AX)
      for (int ACh = 0; ACh < 3; ++ACh) {
        const int AV = AX == 0 ? 0 : ABuf[static_cast<size_t>(AX) * 3 + ACh];
        if (ABpp == 3)
          ADest[AX * 3 + ACh] = static_cast<uint8_t>(AV);
        else
          reinterpret_cast<uint16_t*>(ADest)[AX * 3 + ACh] = static_cast<uint16_t>(AV);
      }
  }
  // The last row is never written by the turn: it is black.
  std::memset(AResult.Scanline(AH - 1), 0, static_cast<size_t>(ARw) * ABpp);
  Bitmap.Assign(&AResult);
}

// ---- output curve ------------------------------------------------------------

double RoundHalfEven(double Value) {
  // The default rounding mode of the floating-point unit is to nearest, ties to even.
  return std::nearbyint(Value);
}

// Walks down from the brightest bin until more than 1 percent of Pixels, or 0.5 percent for Fuji,
// has been passed. Bin 500 yields 8000: 8 levels per bin, doubled because the stored luminance is
// halved. Bin 0 is not examined, and the fallback of 1 keeps White usable as a divisor.
int RawWhitePoint(const std::array<uint32_t, 8192>& Histogram, int64_t Pixels, bool Fuji) {
  const double ALimit = RoundHalfEven(static_cast<double>(Pixels) * (Fuji ? 0.005 : 0.01));
  int64_t ASum = 0;
  for (int AI = 8191; AI >= 1; --AI) {
    ASum += Histogram[static_cast<size_t>(AI)];
    if (static_cast<double>(ASum) > ALimit) return AI * 16;
  }
  return 1;
}

// Builds a table of factors indexed by the stored luminance; White must be positive. With White
// 4420, Bright 1 and narrow output, entry 2210 is 0.1, so a grey of 2552 per channel, whose
// luminance is 2210, comes to about 255.
void RawOutputCurve(std::vector<double>& Curve, int White, double Bright, double Gamma, bool Wide) {
  Curve.assign(65536, 0.0);
  const double AScale = Bright * 442.0 / White * (Wide ? 65535.0 / 255.0 : 1.0);
  // Starts at 1 because a Gamma below 1 would raise zero to a negative power; entry 0 stays 0.
  for (int AI = 1; AI < 65536; ++AI) Curve[static_cast<size_t>(AI)] = std::pow(2.0 * AI / White, Gamma - 1.0) * AScale;
}

}  // namespace vindral
