#pragma once
// The format ids and the enumerations of the image parameters, the LZW hook
// types of the GIF and TIFF codecs, the lossless JPEG operations, and the
// process-wide values the parameters read (default resolution, default LZW
// coders).

#include <cstdint>

#include "platform/rtl/Streams.h"

namespace vindral {

// Format ids (the value of TIOParamsVals::FileType). 0..11 are the values of
// the TIOFileType enumeration scripts see.
enum TIOFileType : int {
  ioUnknown = 0,
  ioTIFF = 1,
  ioGIF = 2,
  ioJPEG = 3,
  ioPCX = 4,
  ioBMP = 5,
  ioICO = 6,
  ioCUR = 7,
  ioPNG = 8,
  ioWMF = 9,
  ioEMF = 10,
  ioTGA = 11,
};
constexpr int ioPXM = 12;
constexpr int ioJP2 = 13;
constexpr int ioJ2K = 14;
constexpr int ioAVI = 15;  // AVI frames; no registry entry
constexpr int ioWBMP = 16;
constexpr int ioPS = 17;
constexpr int ioPDF = 18;
constexpr int ioDCX = 19;
constexpr int ioRAW = 20;     // camera RAW
constexpr int ioBMPRAW = 21;  // raw pixels
constexpr int ioPSD = 24;
constexpr int ioIEV = 25;  // vector objects
constexpr int ioLYR = 26;  // layers
constexpr int ioALL = 27;  // layers and objects
constexpr int ioDICOM = 28;
constexpr int ioHDP = 29;  // HD Photo
constexpr int ioPlugInFirst = 4096;

enum TIOTIFFCompression : uint8_t {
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
  ioTIFF_UNKNOWN,
};
enum TIOTIFFPhotometInterpret : uint8_t {
  ioTIFF_WHITEISZERO,
  ioTIFF_BLACKISZERO,
  ioTIFF_RGB,
  ioTIFF_RGBPALETTE,
  ioTIFF_TRANSPMASK,
  ioTIFF_CMYK,
  ioTIFF_YCBCR,
  ioTIFF_CIELAB,
};
enum TIOJPEGColorspace : uint8_t { ioJPEG_RGB, ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_CMYK, ioJPEG_YCbCrK };
enum TIOJPEGDctMethod : uint8_t { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
enum TIOJPEGScale : uint8_t { ioJPEG_AUTOCALC, ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };
enum TIOPCXCompression : uint8_t { ioPCX_UNCOMPRESSED, ioPCX_RLE };
enum TIOBMPVersion : uint8_t { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2 };
enum TIOBMPCompression : uint8_t { ioBMP_UNCOMPRESSED, ioBMP_RLE };
// ioPNG_FILTER_ADAPTIVE: each row with the filter that suits it best (the
// smaller files that other programs write by default, at some speed).
enum TIOPNGFilter : uint8_t { ioPNG_FILTER_NONE, ioPNG_FILTER_SUB, ioPNG_FILTER_PAETH, ioPNG_FILTER_ADAPTIVE };

// The GIF LZW hooks. The decoder gets the stream on the minimum-code-size
// byte and a buffer of Width x Height palette indexes, rows from the top; on
// success the stream is left behind the image data's block terminator, on
// failure where it was. The encoder writes the minimum-code-size byte, the
// data sub-blocks and the terminator.
using TGIFLZWDecoder = void (*)(TStream& Stream, int Height, int Width, uint8_t* Buffer, bool Interlaced);
using TGIFLZWEncoder = void (*)(TStream& Stream, int Height, int Width, int Bits, const uint8_t* Buffer,
                                bool Interlaced);
// The TIFF LZW hooks, row by row: the decoder state is created on a block's
// first row and the encoder's on its first call (TIFFLZW.h tells the rest).
struct TTIFFLZWDecoder;
struct TTIFFLZWEncoder;
using TTIFFLZWDecompressProc = const uint8_t* (*)(const uint8_t* Data, int64_t DataSize, int RowBytes,
                                                  TTIFFLZWDecoder*& State, int FillOrder);
using TTIFFLZWCompressProc = void (*)(const uint8_t* Data, int Count, TStream& Stream, TTIFFLZWEncoder*& State,
                                      bool* Failed);

// The lossless JPEG operations on the DCT coefficients.
enum TPxJpegTransform : uint8_t {
  jtNone,
  jtCut,
  jtHorizFlip,
  jtVertFlip,
  jtTranspose,
  jtTransverse,
  jtRotate90,
  jtRotate180,
  jtRotate270,
};
// Marker copy options of the lossless operations.
constexpr int jcmNone = 0;
constexpr int jcmComments = 1;
constexpr int jcmAll = 2;
// Crop rectangle, right and bottom inclusive.
struct TPxJPEGCutRect {
  int Left = 0, Top = 0, Right = -1, Bottom = -1;
};
struct TPxJPEGTransformOptions {
  TPxJpegTransform Transform = jtNone;
  bool GrayScale = false;
  int CopyMarkers = jcmNone;
  TPxJPEGCutRect CutRect;  // jtCut only
  // The result carries the source's EXIF, upright, with a new thumbnail.
  bool UpdateEXIF = false;
};

// Process-wide values, set by the image I/O start-up and read by every
// parameter record's SetDefaultParams and by the readers. The LZW defaults
// are the GIF and TIFF codecs' own coders, defined beside them.
extern int DefaultDPIX;  // 300
extern int DefaultDPIY;  // 300
// The most pixels (width x height) a reader allocates for one image; larger
// images are refused with kMsgTooManyPixels. Scans of a gigapixel are met.
extern int64_t MaxImagePixels;  // 1,000,000,000
// Sets MaxImagePixels from the user's setting "MaxImagePixels" under
// HKEY_CURRENT_USER "Software\Tarnwick\Vindral\Main"; a missing or
// non-positive value restores the default.
void ReadMaxImagePixelsSetting();
extern TGIFLZWDecoder DefaultGIFLZWDecoder;
extern TGIFLZWEncoder DefaultGIFLZWEncoder;
extern TTIFFLZWDecompressProc DefaultTIFFLZWDecoder;
extern TTIFFLZWCompressProc DefaultTIFFLZWEncoder;
// The start-relative option of the buffered readers the dispatcher creates.
extern bool BufferedReadsRelative;

}  // namespace vindral
