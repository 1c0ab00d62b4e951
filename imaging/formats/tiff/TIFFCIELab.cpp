#include "imaging/formats/tiff/TIFFCIELab.h"

#include <tiffio.h>

namespace vindral {

namespace {

// libtiff's default display: sRGB primaries (XYZ to linear RGB), 100 cd/m²
// white on every gun, no black light, gamma 2.4.
constexpr TIFFDisplay kSRGBDisplay = {
    {{3.2410F, -1.5374F, -0.4986F}, {-0.9692F, 1.8760F, 0.0416F}, {0.0556F, -0.2040F, 1.0570F}},
    100.0F,
    100.0F,
    100.0F,
    255,
    255,
    255,
    1.0F,
    1.0F,
    1.0F,
    2.4F,
    2.4F,
    2.4F};

// The tables of one white point, taken through its chromaticities as
// libtiff does, so that the figures match to the last bit.
struct TLabTables {
  float White[2] = {-1, -1};
  TIFFCIELabToRGB Tables{};
  void Build(const float WhitePoint[2]) {
    White[0] = WhitePoint[0], White[1] = WhitePoint[1];
    float ARef[3];
    ARef[1] = 100.0F;
    ARef[0] = White[0] / White[1] * ARef[1];
    ARef[2] = (1.0F - White[0] - White[1]) / White[1] * ARef[1];
    TIFFDisplay ADisplay = kSRGBDisplay;
    TIFFCIELabToRGBInit(&Tables, &ADisplay, ARef);
  }
};

}  // namespace

const float kTIFFDefaultWhitePoint[2] = {D50_X0 / (D50_X0 + D50_Y0 + D50_Z0), D50_Y0 / (D50_X0 + D50_Y0 + D50_Z0)};

void TIFFCIELabToRGBRow(const uint8_t* Lab, TRGB* Out, int Count, const float WhitePoint[2]) {
  // A page keeps one white point: its tables are built for its first row.
  thread_local TLabTables ATables;
  // A white point with no luminance (or none that makes sense) is D50's.
  const bool AUsable = WhitePoint[1] > 0 && WhitePoint[0] >= 0 && WhitePoint[0] + WhitePoint[1] <= 1;
  const float* AWhite = AUsable ? WhitePoint : kTIFFDefaultWhitePoint;
  if (ATables.White[0] != AWhite[0] || ATables.White[1] != AWhite[1]) ATables.Build(AWhite);
  for (int AI = 0; AI < Count; ++AI, Lab += 3) {
    float AX, AY, AZ;
    TIFFCIELabToXYZ(&ATables.Tables, Lab[0], static_cast<int8_t>(Lab[1]), static_cast<int8_t>(Lab[2]), &AX, &AY, &AZ);
    uint32_t AR, AG, AB;
    TIFFXYZToRGB(&ATables.Tables, AX, AY, AZ, &AR, &AG, &AB);
    Out[AI] = TRGB{static_cast<uint8_t>(AB), static_cast<uint8_t>(AG), static_cast<uint8_t>(AR)};
  }
}

}  // namespace vindral
