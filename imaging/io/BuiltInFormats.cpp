#include "imaging/io/BuiltInFormats.h"

#include <algorithm>
#include <vector>

#include "imaging/io/CodecTable.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsTypes.h"

namespace vindral {

// Defined in each codec's own file under imaging/formats/.
std::unique_ptr<TPxImageCodec> NewTIFFCodec();
std::unique_ptr<TPxImageCodec> NewGIFCodec();
std::unique_ptr<TPxImageCodec> NewJPEGCodec();
std::unique_ptr<TPxImageCodec> NewPCXCodec();
std::unique_ptr<TPxImageCodec> NewBMPCodec();
std::unique_ptr<TPxImageCodec> NewRawBitmapCodec();
std::unique_ptr<TPxImageCodec> NewICOCodec();
std::unique_ptr<TPxImageCodec> NewCURCodec();
std::unique_ptr<TPxImageCodec> NewPNGCodec();
std::unique_ptr<TPxImageCodec> NewDICOMCodec();
std::unique_ptr<TPxImageCodec> NewWMFCodec();
std::unique_ptr<TPxImageCodec> NewEMFCodec();
std::unique_ptr<TPxImageCodec> NewTGACodec();
std::unique_ptr<TPxImageCodec> NewPXMCodec();
std::unique_ptr<TPxImageCodec> NewWBMPCodec();
std::unique_ptr<TPxImageCodec> NewJP2Codec();
std::unique_ptr<TPxImageCodec> NewJ2KCodec();
std::unique_ptr<TPxImageCodec> NewPostScriptCodec();
std::unique_ptr<TPxImageCodec> NewPDFCodec();
std::unique_ptr<TPxImageCodec> NewDCXCodec();
std::unique_ptr<TPxImageCodec> NewCameraRawCodec();
std::unique_ptr<TPxImageCodec> NewPSDCodec();
std::unique_ptr<TPxImageCodec> NewHDPCodec();
std::unique_ptr<TPxImageCodec> NewAVIFrameCodec();

namespace {

// The tests that belong to a codec: what a stream holds does not change
// with the reader installed, so they ask the built-in one.
bool IsHDPContent(TStream& Stream) {
  return BuiltInCodecDetects(ioTIFF, ioHDP, Stream);
}
bool IsTIFFContent(TStream& Stream) {
  return BuiltInCodecDetects(ioTIFF, ioTIFF, Stream);
}
bool IsJPEGContent(TStream& Stream) {
  return BuiltInCodecDetects(ioJPEG, ioJPEG, Stream);
}
// Eight bytes alone are no PNG.
bool IsPNGContent(TStream& Stream) {
  return Stream.Size() > 8 && IsPNGStream(Stream);
}

constexpr uint16_t kNoPages = 0;
constexpr bool kRead = true, kNoRead = false, kWrite = true, kNoWrite = false;
constexpr bool kStreamSaver = true, kNoStreamSaver = false;

// clang-format off
constexpr TPxBuiltInFormat kFormats[] = {
  // id        codec               name                                 extensions                                            save by extension                   pages     read     write     stream save     probe                     detect
  {ioTIFF,   NewTIFFCodec,       "TIFF Bitmap",                        "TIF;TIFF;FAX;G3N;G3F;XIF",                           "TIF;TIFF;FAX;G3F;G3N",            ppTIFF,   kRead,   kWrite,   kStreamSaver,   IsTIFFContent,            2},
  {ioGIF,    NewGIFCodec,        "CompuServe Bitmap",                  "GIF",                                                "GIF",                             ppGIF,    kRead,   kWrite,   kStreamSaver,   nullptr,                  0},
  {ioJPEG,   NewJPEGCodec,       "JPEG Bitmap",                        "JPG;JPEG;JPE;JIF",                                   "JPG;JPEG;JPE;JIF",                ppJPEG,   kRead,   kWrite,   kStreamSaver,   IsJPEGContent,            19},
  {ioPCX,    NewPCXCodec,        "PaintBrush",                         "PCX",                                                "PCX",                             ppPCX,    kRead,   kWrite,   kStreamSaver,   nullptr,                  0},
  {ioBMP,    NewBMPCodec,        "Windows Bitmap",                     "BMP;DIB;RLE",                                        "BMP;DIB;RLE",                     ppBMP,    kRead,   kWrite,   kStreamSaver,   nullptr,                  0},
  {ioBMPRAW, NewRawBitmapCodec,  "Raw Bitmap",                         "",                                                   "",                                kNoPages, kRead,   kWrite,   kNoStreamSaver, nullptr,                  0},
  {ioICO,    NewICOCodec,        "Windows Icon",                       "ICO",                                                "ICO",                             kNoPages, kRead,   kWrite,   kStreamSaver,   TryICO,                   5},
  {ioCUR,    NewCURCodec,        "Windows Cursor",                     "CUR",                                                "",                                kNoPages, kRead,   kNoWrite, kNoStreamSaver, TryCUR,                   6},
  {ioPNG,    NewPNGCodec,        "Portable Network Graphics",          "PNG",                                                "PNG",                             ppPNG,    kRead,   kWrite,   kStreamSaver,   IsPNGContent,             3},
  {ioDICOM,  NewDICOMCodec,      "DICOM Bitmap",                       "DCM;DIC;DICOM;V2",                                   "",                                kNoPages, kRead,   kNoWrite, kNoStreamSaver, DetectDICOM,              4},
  {ioWMF,    NewWMFCodec,        "Windows Metafile",                   "WMF",                                                "",                                kNoPages, kRead,   kNoWrite, kNoStreamSaver, TryWMF,                   13},
  {ioEMF,    NewEMFCodec,        "Enhanced Windows Metafile",          "EMF",                                                "",                                kNoPages, kRead,   kNoWrite, kNoStreamSaver, TryEMF,                   14},
  {ioTGA,    NewTGACodec,        "Targa Bitmap",                       "TGA;TARGA;VDA;ICB;VST;PIX",                          "TGA;TARGA;VDA;ICB;VST;WIN",       ppTGA,    kRead,   kWrite,   kStreamSaver,   DetectTGA,                7},
  {ioPXM,    NewPXMCodec,        "Portable Pixmap, GrayMap, BitMap",   "PXM;PPM;PGM;PBM",                                    "PXM;PBM;PGM;PPM",                 kNoPages, kRead,   kWrite,   kStreamSaver,   TryPXM,                   8},
  {ioWBMP,   NewWBMPCodec,       "Wireless Bitmap",                    "WBMP",                                               "WBMP",                            kNoPages, kRead,   kWrite,   kStreamSaver,   nullptr,                  0},
  {ioJP2,    NewJP2Codec,        "JPEG2000",                           "JP2",                                                "JP2",                             ppJ2000,  kRead,   kWrite,   kStreamSaver,   DetectJP2,                9},
  {ioJ2K,    NewJ2KCodec,        "JPEG2000 Code Stream",               "J2K;JPC;J2C",                                        "J2K;JPC;J2C",                     ppJ2000,  kRead,   kWrite,   kStreamSaver,   DetectJ2K,                10},
  {ioPS,     NewPostScriptCodec, "PostScript Level 2",                 "PS;EPS",                                             "PS;EPS",                          kNoPages, kNoRead, kWrite,   kStreamSaver,   nullptr,                  0},
  {ioPDF,    NewPDFCodec,        "Adobe PDF",                          "PDF",                                                "PDF",                             kNoPages, kNoRead, kWrite,   kStreamSaver,   nullptr,                  0},
  {ioDCX,    NewDCXCodec,        "Multipage PCX",                      "DCX",                                                "DCX",                             kNoPages, kRead,   kWrite,   kStreamSaver,   DetectDCX,                12},
  {ioRAW,    NewCameraRawCodec,  "Camera RAW",                         "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", "",                                kNoPages, kRead,   kNoWrite, kNoStreamSaver, DetectCameraRaw,          kDetectAfterRecognisers},
  {ioPSD,    NewPSDCodec,        "Photoshop PSD",                      "PSD",                                                "PSD",                             kNoPages, kRead,   kWrite,   kStreamSaver,   DetectPSD,                15},
  {ioIEV,    nullptr,            "Vectorial objects",                  "IEV",                                                "",                                kNoPages, kRead,   kWrite,   kNoStreamSaver, IsVectorObjectsStream,    16},
  {ioLYR,    nullptr,            "Layers",                             "LYR",                                                "",                                kNoPages, kRead,   kWrite,   kNoStreamSaver, IsLayersStream,           17},
  {ioALL,    nullptr,            "Layers and objects",                 "ALL",                                                "",                                kNoPages, kRead,   kWrite,   kNoStreamSaver, IsLayersAndObjectsStream, 18},
  {ioHDP,    NewHDPCodec,        "Microsoft HD Photo",                 "WDP;HDP",                                            "HDP;WDP",                         kNoPages, kRead,   kWrite,   kStreamSaver,   IsHDPContent,             1},
  {ioAVI,    NewAVIFrameCodec,   nullptr,                              "",                                                   "",                                kNoPages, kRead,   kNoWrite, kNoStreamSaver, IsAVIStream,              11},
};
// clang-format on

}  // namespace

std::span<const TPxBuiltInFormat> BuiltInFormatTable() {
  return kFormats;
}

const TPxBuiltInFormat* BuiltInFormatRow(int FileType) {
  for (const TPxBuiltInFormat& ARow : kFormats)
    if (ARow.FileType == FileType) return &ARow;
  return nullptr;
}

const TPxBuiltInFormat* FindBuiltInFormat(int FileType) {
  const TPxBuiltInFormat* ARow = BuiltInFormatRow(FileType);
  return ARow && ARow->Description ? ARow : nullptr;
}

std::span<const TPxBuiltInFormat* const> DetectionChain() {
  static const std::vector<const TPxBuiltInFormat*> AChain = [] {
    std::vector<const TPxBuiltInFormat*> AOut;
    for (const TPxBuiltInFormat& ARow : kFormats)
      if (ARow.Probe && ARow.DetectOrder > 0) AOut.push_back(&ARow);
    std::stable_sort(AOut.begin(), AOut.end(), [](const TPxBuiltInFormat* A, const TPxBuiltInFormat* B) {
      return A->DetectOrder < B->DetectOrder;
    });
    return AOut;
  }();
  return AChain;
}

}  // namespace vindral
