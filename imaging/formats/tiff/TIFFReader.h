#pragma once
// The TIFF reader's page layer: the file header, the directory chain, the
// page's parameters from its tags, the bitmap's pixel format, and the strip,
// tile and plane drivers that hand blocks to the pixel layer (TIFFPixels).
// It works on its own option and result records; ReadTIFFStream (TIFFFormat)
// ties it to the parameter record of the image I/O.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/tiff/TIFFDirectory.h"
#include "imaging/formats/tiff/TIFFLZW.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// Row colour conversion: Count pixels from Source (layout SourceFormat) into
// Dest (DestFormat). Layout codes: 0 R,G,B bytes; 1 B,G,R (TRGB); 2 CMYK
// stored inverted; 3 plain CMYK; 4 CIELab; 5 gray byte; 6 R,G,B words
// low byte first; 7 the same high byte first; 8 Y,Cb,Cr bytes.
using TTIFFColorConvert =
    std::function<void(const void* Source, int SourceFormat, void* Dest, int Count, int DestFormat)>;
// The plain conversions of those layouts into TRGB (destination 1).
void TIFFPlainColorConvert(const void* Source, int SourceFormat, void* Dest, int Count, int DestFormat);

// How a page is read.
struct TTIFFReadMode {
  bool ParamsOnly = false;       // the tags, no pixels
  bool RelativeOffsets = false;  // offsets count from the header's own position, else from the stream's start
  bool NoAlpha = false;          // no alpha mask comes back
  bool ThumbnailMode = false;    // a small picture: pages without a size are read, large ones sampled down
};

struct TTIFFReadOptions {
  TTIFFReadMode Mode;
  int ImageIndex = 0;  // page of the main chain; -1 reads none
  int SubIndex = -1;   // SubIFDs entry to read instead of the page, -1 none
  int GetTile = -1;    // -1: the whole image; else only that tile, as the image
  bool NativePixelFormat = false;
  bool AdjustOrientation = false;
  double DefaultDpiX = 300, DefaultDpiY = 300;
  TTIFFLZWDecompressProc LZWDecoder = &TIFFLZWDecompress;  // nullptr: LZW pages are refused
  TTIFFColorConvert ColorConvert;                          // empty: TIFFPlainColorConvert
};

// The image parameters of the page being read.
struct TTIFFVars {
  bool LittleEndian = true;
  int64_t ImageWidth = 0, ImageLength = 0;
  int SamplesPerPixel = 1, BitsPerSample = 1;
  int64_t RowsPerStrip = 0;
  int64_t TileWidth = -1, TileLength = -1;
  int PhotometricInterpretation = 2;
  int PlanarConfiguration = 1;
  int Orientation = 1;
  int Compression = 1;
  std::vector<uint32_t> StripOffsets, StripByteCounts, TileOffsets, TileByteCounts;
  std::vector<TRGB> ColorMap;
  int ResolutionUnit = 2;
  double XResolution = 0, YResolution = 0;
  int Predictor = 1;
  std::string JPEGTables;
  int T4Options = 0;
  int FillOrder = 1;
  double XPosition = 0, YPosition = 0;
  std::string DocumentName, ImageDescription, PageName, Software, Artist;
  int PageNumber[2] = {0, 0};
  int JPEGProc = 0;
  int64_t JPEGInterchangeFormat = 0, JPEGInterchangeFormatLength = 0;
  int YCbCrSubSampling[2] = {2, 2};
  // 529 and 532 as a YCbCr page reads them; the defaults are JPEG's.
  double YCbCrCoefficients[3] = {0.299, 0.587, 0.114};
  double ReferenceBlackWhite[6] = {0, 255, 128, 255, 128, 255};
  float WhitePoint[2] = {-1, -1};  // 318, chromaticities x and y; -1 when the page has none
  int SampleFormat = 1;            // 339: 1 unsigned integers, 2 signed, 3 IEEE floating point
  int ExtraSample = 0;             // the first ExtraSamples value
  int ExtraSamplesCount = 0;       // at most 10
  int ExtraSamples[10] = {};
  bool NoAlpha = false;
  TPxMask* Alpha = nullptr;  // the page's alpha mask while decoding
  TTIFFLZWDecompressProc LZWDecoder = nullptr;
  TTIFFColorConvert ColorConvert;
  int64_t StreamBase = 0;  // Base of the page's offsets
};

// What a read found: the page's parameters and its directories.
struct TTIFFPage {
  TTIFFVars Vars;
  TIFFDirectory Main;       // the page's own directory (or the SubIFD read)
  TIFFDirectory EXIF, GPS;  // empty when the page has none
  bool HasEXIF = false, HasGPS = false;
  int64_t Width = 0, Height = 0;  // the image as read (one tile with GetTile)
  int DpiX = 0, DpiY = 0;
  bool Loaded = false;  // the wanted page was found and its tags read
};

// Reads page Options.ImageIndex of the TIFF structure at Stream's position.
// PageCount receives the length of the main chain. Failures set the abort
// flag of Progress and return; the bitmap keeps what was decoded. OnTags,
// when set, is called after the tags are read and before any pixel is
// decoded (the parameter record is filled there, its ICC profile included).
void TIFFReadPage(TPxBitmap* Bitmap, TStream& Stream, int& PageCount, const TTIFFReadOptions& Options, TTIFFPage& Page,
                  const TProgressRec& Progress, std::unique_ptr<TPxMask>& AlphaMask,
                  const std::function<void(TTIFFPage&)>& OnTags = {});

// The header at Base: byte order and first directory offset; false for a
// mark that is neither "II" nor "MM" or a stream shorter than 8 bytes.
bool TIFFReadHeader(TStream& Stream, int64_t Base, bool& LittleEndian, uint32_t& FirstOffset);

// The content probes; each restores the stream position.
bool DetectTIFF(TStream& Stream);
bool DetectTIFFCameraRaw(TStream& Stream);
bool DetectHDPhoto(TStream& Stream);
// The number of directories in the main chain of the TIFF at Stream's
// position (offsets relative to it).
int CountTIFFPages(TStream& Stream);

}  // namespace vindral
