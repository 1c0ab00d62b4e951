#include "imaging/formats/tiff/TIFFFormat.h"

#include <cmath>

#include "imaging/formats/tiff/TIFFEXIF.h"
#include "imaging/io/ColorConvertRow.h"
#include "imaging/io/IOParamsVals.h"

namespace vindral {

namespace {

TIOTIFFCompression CompressionOf(int Code, int T4Options) {
  switch (Code) {
    case 1:
      return ioTIFF_UNCOMPRESSED;
    case 2:
      return ioTIFF_CCITT1D;
    case 3:
      return (T4Options & 1) ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case 4:
      return ioTIFF_G4FAX;
    case 5:
      return ioTIFF_LZW;
    case 6:
      return ioTIFF_OLDJPEG;
    case 7:
      return ioTIFF_JPEG;
    case 8:
      return ioTIFF_DEFLATE;
    case 32773:
      return ioTIFF_PACKBITS;
    case 32946:
      return ioTIFF_ZIP;
    default:
      return ioTIFF_UNKNOWN;
  }
}

// The page's tags into the parameter record, before any pixel is decoded
// (the colour conversion of the rows uses the profile stored here).
void StoreParams(const TTIFFPage& Page, int PageCount, TIOParamsVals& P) {
  const TTIFFVars& V = Page.Vars;
  const TIFFDirectory& D = Page.Main;
  P.BitsPerSample = V.BitsPerSample;
  P.SamplesPerPixel = V.SamplesPerPixel;
  P.Width = static_cast<int32_t>(Page.Width);
  P.Height = static_cast<int32_t>(Page.Height);
  P.OriginalWidth = P.Width;
  P.OriginalHeight = P.Height;
  P.TIFF_ByteOrder = V.LittleEndian ? 1 : 0;
  P.SetImageCount(PageCount);
  P.SetTIFF_Orientation(V.Orientation);
  P.TIFF_Compression = CompressionOf(V.Compression, V.T4Options);
  if (V.PhotometricInterpretation >= 0 && V.PhotometricInterpretation <= 6)
    P.TIFF_PhotometInterpret = static_cast<TIOTIFFPhotometInterpret>(V.PhotometricInterpretation);
  else if (V.PhotometricInterpretation == 8)
    P.TIFF_PhotometInterpret = ioTIFF_CIELAB;
  P.TIFF_PlanarConf = V.PlanarConfiguration;
  P.TIFF_DocumentName = V.DocumentName;
  P.TIFF_ImageDescription = V.ImageDescription;
  P.TIFF_PageName = V.PageName;
  P.TIFF_PageNumber = V.PageNumber[0];
  P.TIFF_PageCount = V.PageNumber[1];
  P.TIFF_FillOrder = V.FillOrder;

  const double Factor = V.ResolutionUnit == 3 ? 2.54 : 1.0;
  P.SetDpiX(Page.DpiX);
  P.SetDpiY(Page.DpiY);
  P.EXIF_XResolution = V.XResolution * Factor;
  P.EXIF_YResolution = V.YResolution * Factor;
  P.EXIF_ResolutionUnit = V.ResolutionUnit;
  P.TIFF_XPos = static_cast<int32_t>(std::trunc(std::clamp(V.XPosition * Factor, -2e9, 2e9)));
  P.TIFF_YPos = static_cast<int32_t>(std::trunc(std::clamp(V.YPosition * Factor, -2e9, 2e9)));
  if (!V.ColorMap.empty()) P.ColorMap = V.ColorMap;

  // Metadata blocks.
  P.IPTC_Info.Clear();
  if (D.HasTag(33723)) {
    std::string AIptc = D.ReadRaw(33723);
    if (!AIptc.empty()) P.IPTC_Info.LoadFromBuffer(AIptc.data(), static_cast<int>(AIptc.size()));
  }
  P.XMP_Info.clear();
  if (const TIFFEntry* Xmp = D.Entry(700); Xmp && (Xmp->Type == ttBYTE || Xmp->Type == ttUNDEFINED))
    P.XMP_Info = D.ReadRaw(700);
  if (D.HasTag(32932)) {
    std::string Annot = D.ReadRaw(32932);
    if (!Annot.empty()) P.GetImagingAnnot().LoadFromBuffer(Annot.data(), static_cast<int64_t>(Annot.size()));
  }
  if (D.HasTag(34675)) {
    std::string Icc = D.ReadRaw(34675);
    if (!Icc.empty()) P.GetInputICCProfile().LoadFromBuffer(Icc.data(), static_cast<int64_t>(Icc.size()));
  }
  ReadEXIFFromTIFFPage(Page, P);
  P.EXIF_ImageDescription = V.ImageDescription;
}

}  // namespace

void ReadTIFFStream(TPxBitmap* Bitmap, TStream& Stream, int& PageCount, TIOParamsVals* Params,
                    const TProgressRec& Progress, std::unique_ptr<TPxMask>& AlphaMask, const TTIFFReadMode& Mode) {
  TTIFFReadOptions AOptions;
  AOptions.Mode = Mode;
  AOptions.ImageIndex = Params ? Params->TIFF_ImageIndex : -1;
  AOptions.DefaultDpiX = DefaultDPIX;
  AOptions.DefaultDpiY = DefaultDPIY;
  if (Params) {
    AOptions.SubIndex = Params->TIFF_SubIndex;
    AOptions.GetTile = Params->TIFF_GetTile;
    AOptions.NativePixelFormat = Params->IsNativePixelFormat;
    AOptions.AdjustOrientation = Params->TIFF_EnableAdjustOrientation;
    AOptions.LZWDecoder = Params->TIFF_LZWDecoder ? Params->TIFF_LZWDecoder : DefaultTIFFLZWDecoder;
    AOptions.ColorConvert = [Params](const void* Source, int SourceFormat, void* Dest, int Count, int DestFormat) {
      TColorConvertProc AConvert = ColorConvertProc ? ColorConvertProc : &ConvertColorRow;
      AConvert(const_cast<void*>(Source), SourceFormat, Dest, Params, Count, DestFormat);
    };
  } else {
    AOptions.LZWDecoder = DefaultTIFFLZWDecoder ? DefaultTIFFLZWDecoder : &TIFFLZWDecompress;
  }
  TTIFFPage APage;
  int APages = 0;
  // The page count is known before the tags are handed over.
  TIFFReadPage(Bitmap, Stream, APages, AOptions, APage, Progress, AlphaMask, [&](TTIFFPage& Page) {
    if (Params) StoreParams(Page, APages, *Params);
  });
  PageCount = APages;
  if (Params && Params->InputICCProfile() && Params->InputICCProfile()->HasTransform())
    Params->InputICCProfile()->FreeTransform();
}

int WriteTIFFStream(TStream& Stream, bool Insert, TPxBitmap* Bitmap, TIOParamsVals& Params,
                    const TProgressRec& Progress) {
  TTIFFWriteRequest AR;
  AR.Compression = Params.TIFF_Compression;
  AR.Photometric = Params.TIFF_PhotometInterpret;
  AR.BitsPerSample = Params.BitsPerSample;
  AR.SamplesPerPixel = Params.SamplesPerPixel;
  AR.FillOrder = Params.TIFF_FillOrder;
  AR.ZIPCompression = Params.TIFF_ZIPCompression;
  AR.JPEGQuality = Params.TIFF_JPEGQuality;
  AR.JPEGColorSpace = Params.TIFF_JPEGColorSpace;
  AR.LZWCompressor = Params.TIFF_LZWEncoder ? Params.TIFF_LZWEncoder : DefaultTIFFLZWEncoder;
  AR.ImageIndex = Params.TIFF_ImageIndex;
  AR.DocumentName = Params.TIFF_DocumentName;
  AR.ImageDescription = Params.TIFF_ImageDescription;
  AR.PageName = Params.TIFF_PageName;
  // A resolution of 0 (never set) is written as the default one.
  AR.DpiX = Params.DpiX > 0 ? Params.DpiX : DefaultDPIX;
  AR.DpiY = Params.DpiY > 0 ? Params.DpiY : DefaultDPIY;
  AR.XPos = Params.TIFF_XPos;
  AR.YPos = Params.TIFF_YPos;
  AR.PageNumber = Params.TIFF_PageNumber;
  AR.PageCount = Params.TIFF_PageCount;
  if (Params.IPTC_Info.Count() > 0) {
    std::vector<uint8_t> AIptc = Params.IPTC_Info.SaveToBuffer(false);
    AR.IPTC.assign(AIptc.begin(), AIptc.end());
  }
  AR.XMP = Params.XMP_Info;
  if (Params.ImagingAnnot()) {
    std::vector<uint8_t> Annot = Params.ImagingAnnot()->SaveToBuffer();
    AR.Annotations.assign(Annot.begin(), Annot.end());
  }
  if (TPxICC* Icc = Params.InputICCProfile(); Icc && Icc->IsValid() && !Icc->Applied())
    AR.ICC.assign(Icc->Raw().begin(), Icc->Raw().end());
  if (Params.EXIF_HasEXIF) AR.WriteMetadata = [&Params](TTIFFTagList& Tags) { WriteEXIFDirectory(Tags, Params); };
  int APages = TIFFWritePage(Stream, Insert, Bitmap, AR, Progress);
  if (Bitmap) {
    Params.TIFF_Compression = static_cast<TIOTIFFCompression>(AR.Compression);
    Params.TIFF_PhotometInterpret = static_cast<TIOTIFFPhotometInterpret>(AR.Photometric);
    Params.BitsPerSample = AR.BitsPerSample;
    Params.SamplesPerPixel = AR.SamplesPerPixel;
  }
  return APages;
}

}  // namespace vindral
