#pragma once
// The imaging library's enumeration types that scripts see through the class
// bridge: their value names become Integer constants of "ClassWrapper" with
// their ordinals (rfLanczos3 = 5, pf24bit = 6, ioTGA = 11, jtRotate90 = 6).
// The program registers them once at start-up, before its main window.

#include <QObject>
#include <string>
#include <vector>

namespace vindral::imagingenums {
Q_NAMESPACE

enum TFlipDir { fdHorizontal, fdVertical };
Q_ENUM_NS(TFlipDir)
enum TResampleFilter {
  rfNone,
  rfTriangle,
  rfHermite,
  rfBell,
  rfBSpline,
  rfLanczos3,
  rfMitchell,
  rfNearest,
  rfLinear,
  rfFastLinear,
  rfBilinear,
  rfBicubic,
  rfProjectBW,
  rfProjectWB
};
Q_ENUM_NS(TResampleFilter)
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
Q_ENUM_NS(TPixelFormat)
enum TIOFileType { ioUnknown, ioTIFF, ioGIF, ioJPEG, ioPCX, ioBMP, ioICO, ioCUR, ioPNG, ioWMF, ioEMF, ioTGA };
Q_ENUM_NS(TIOFileType)
enum TIOBMPCompression { ioBMP_UNCOMPRESSED, ioBMP_RLE };
Q_ENUM_NS(TIOBMPCompression)
enum TIOBMPVersion { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2 };
Q_ENUM_NS(TIOBMPVersion)
enum TIOJPEGColorspace { ioJPEG_RGB, ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_CMYK, ioJPEG_YCbCrK };
Q_ENUM_NS(TIOJPEGColorspace)
enum TIOJPEGDctMethod { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
Q_ENUM_NS(TIOJPEGDctMethod)
enum TIOJPEGScale { ioJPEG_AUTOCALC, ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };
Q_ENUM_NS(TIOJPEGScale)
enum TIOPCXCompression { ioPCX_UNCOMPRESSED, ioPCX_RLE };
Q_ENUM_NS(TIOPCXCompression)
enum TIOPNGFilter { ioPNG_FILTER_NONE, ioPNG_FILTER_SUB, ioPNG_FILTER_PAETH };
Q_ENUM_NS(TIOPNGFilter)
enum TIOTIFFCompression {
  ioTIFF_UNCOMPRESSED,
  ioTIFF_CCITT1D,
  ioTIFF_G3FAX1D,
  ioTIFF_G3FAX2D,
  ioTIFF_G4FAX,
  ioTIFF_LZW,
  ioTIFF_OLDJPEG,
  ioTIFF_JPEG,
  ioTIFF_PACKBITS,
  ioTIFF_ZIP,
  ioTIFF_DEFLATE,
  ioTIFF_UNKNOWN
};
Q_ENUM_NS(TIOTIFFCompression)
enum TIOTIFFPhotometInterpret {
  ioTIFF_WHITEISZERO,
  ioTIFF_BLACKISZERO,
  ioTIFF_RGB,
  ioTIFF_RGBPALETTE,
  ioTIFF_TRANSPMASK,
  ioTIFF_CMYK,
  ioTIFF_YCBCR,
  ioTIFF_CIELAB
};
Q_ENUM_NS(TIOTIFFPhotometInterpret)
enum TPxJpegTransform {
  jtNone,
  jtCut,
  jtHorizFlip,
  jtVertFlip,
  jtTranspose,
  jtTransverse,
  jtRotate90,
  jtRotate180,
  jtRotate270
};
Q_ENUM_NS(TPxJpegTransform)

}  // namespace vindral::imagingenums

namespace vindral {

// The names of the fourteen types in the order the program registers them.
const std::vector<std::string>& ImagingEnumTypeNames();
// Registers the type of that name with the class bridge; False for a name
// that is none of the fourteen.
bool RegisterImagingEnumType(const std::string& TypeName);
// Registers all fourteen.
void RegisterImagingEnumTypes();

}  // namespace vindral
