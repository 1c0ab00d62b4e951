#pragma once
// The row colour converter of the codecs that decode in another colour space
// than the bitmap's (JPEG, TIFF). With colour management on and a usable
// profile in the image's parameters the row goes through the ICC transform,
// otherwise through the plain per-pixel kernels.
//
// Row format codes (those of TPxICC::Transform): 0 R,G,B bytes; 1 B,G,R bytes
// (TRGB); 2 inverted CMYK (TCMYK); 3 plain CMYK (255 full ink); 4 CIELab
// bytes; 5 gray byte; 6 R,G,B words low byte first; 7 the same, high byte
// first; 8 Y,Cb,Cr bytes.

namespace vindral {

class TIOParamsVals;

// Converts Count pixels of one row. A pair of formats the converter does not
// know leaves Dest unchanged. From format 3 the source row is left inverted.
void ConvertColorRow(void* Source, int SourceFormat, void* Dest, TIOParamsVals* Params, int Count, int DestFormat);

using TColorConvertProc = void (*)(void* Source, int SourceFormat, void* Dest, TIOParamsVals* Params, int Count,
                                   int DestFormat);
// The converter the codecs call; ConvertColorRow unless replaced.
extern TColorConvertProc ColorConvertProc;
// Colour management switch; off unless the application turns it on.
extern bool EnableCMS;

}  // namespace vindral
