#pragma once
// Per-pixel conversions between TRGB and the two other colour spaces pixel
// formats hold: CMYK (plain formulas, or by default from the I/O start-up on
// through the CMYK printer profile the program carries) and CIELab (D65, sRGB
// primaries, L* stored as L* x 255 / 100 both ways, so white stays white).

#include "imaging/model/PxTypes.h"

namespace vindral {

class TPxICC;

// True from the image I/O start-up on; False: plain CMYK formulas.
extern bool UseCMYKProfiles;

TRGB CMYKToRGB(TCMYK Value);
TCMYK RGBToCMYK(TRGB Value);
// Whole rows at once: the same results as the per-pixel calls, faster.
void CMYKToRGBRow(const TCMYK* Source, TRGB* Dest, int Count);
void RGBToCMYKRow(const TRGB* Source, TCMYK* Dest, int Count);

TCIELab RGBToCIELab(TRGB Value);
TRGB CIELabToRGB(TCIELab Value);

// Loads the carried CMYK profile and the sRGB profile once per process (safe
// from several threads) and creates both transforms; False when the profile
// is not valid, then and on every later call.
bool LoadCMYKProfiles();
// The loaded profiles (nullptr before a successful load).
TPxICC* CMYKProfile();
TPxICC* SRGBProfile();
// Frees both profiles (the image I/O shut-down); a later conversion loads
// them again. No conversion may run meanwhile.
void FreeCMYKProfiles();
// The carried CMYK printer profile, unpacked.
std::string CarriedCMYKProfileBytes();

}  // namespace vindral
