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

  const double factor = V.ResolutionUnit == 3 ? 2.54 : 1.0;
  P.SetDpiX(Page.DpiX);
  P.SetDpiY(Page.DpiY);
  P.EXIF_XResolution = V.XResolution * factor;
  P.EXIF_YResolution = V.YResolution * factor;
  P.EXIF_ResolutionUnit = V.ResolutionUnit;
  P.TIFF_XPos = static_cast<int32_t>(std::trunc(std::clamp(V.XPosition * factor, -2e9, 2e9)));
  P.TIFF_YPos = static_cast<int32_t>(std::trunc(std::clamp(V.YPosition * factor, -2e9, 2e9)));
  if (!V.ColorMap.empty()) P.ColorMap = V.ColorMap;

  // Metadata blocks.
  P.IPTC_Info.Clear();
  if (D.HasTag(33723)) {
    std::string iptc = D.ReadRaw(33723);
    if (!iptc.empty()) P.IPTC_Info.LoadFromBuffer(iptc.data(), static_cast<int>(iptc.size()));
  }
  P.XMP_Info.clear();
  if (const TIFFEntry* xmp = D.Entry(700); xmp && (xmp->Type == ttBYTE || xmp->Type == ttUNDEFINED))
    P.XMP_Info = D.ReadRaw(700);
  if (D.HasTag(32932)) {
    std::string annot = D.ReadRaw(32932);
    if (!annot.empty()) P.GetImagingAnnot().LoadFromBuffer(annot.data(), static_cast<int64_t>(annot.size()));
  }
  if (D.HasTag(34675)) {
    std::string icc = D.ReadRaw(34675);
    if (!icc.empty()) P.GetInputICCProfile().LoadFromBuffer(icc.data(), static_cast<int64_t>(icc.size()));
  }
  ReadEXIFFromTIFFPage(Page, P);
  P.EXIF_ImageDescription = V.ImageDescription;
}

}  // namespace

void ReadTIFFStream(TPxBitmap* Bitmap, TStream& Stream, int& PageCount, TIOParamsVals* Params,
                    const TProgressRec& Progress, std::unique_ptr<TPxMask>& AlphaMask, const TTIFFReadMode& Mode) {
  TTIFFReadOptions options;
  options.Mode = Mode;
  options.ImageIndex = Params ? Params->TIFF_ImageIndex : -1;
  options.DefaultDpiX = DefaultDPIX;
  options.DefaultDpiY = DefaultDPIY;
  if (Params) {
    options.SubIndex = Params->TIFF_SubIndex;
    options.GetTile = Params->TIFF_GetTile;
    options.NativePixelFormat = Params->IsNativePixelFormat;
    options.AdjustOrientation = Params->TIFF_EnableAdjustOrientation;
    options.LZWDecoder = Params->TIFF_LZWDecoder ? Params->TIFF_LZWDecoder : DefaultTIFFLZWDecoder;
    options.ColorConvert = [Params](const void* Source, int SourceFormat, void* Dest, int Count, int DestFormat) {
      TColorConvertProc convert = ColorConvertProc ? ColorConvertProc : &ConvertColorRow;
      convert(const_cast<void*>(Source), SourceFormat, Dest, Params, Count, DestFormat);
    };
  } else {
    options.LZWDecoder = DefaultTIFFLZWDecoder ? DefaultTIFFLZWDecoder : &TIFFLZWDecompress;
  }
  TTIFFPage page;
  int pages = 0;
  // The page count is known before the tags are handed over.
  TIFFReadPage(Bitmap, Stream, pages, options, page, Progress, AlphaMask, [&](TTIFFPage& Page) {
    if (Params) StoreParams(Page, pages, *Params);
  });
  PageCount = pages;
  if (Params && Params->InputICCProfile() && Params->InputICCProfile()->HasTransform())
    Params->InputICCProfile()->FreeTransform();
}

int WriteTIFFStream(TStream& Stream, bool Insert, TPxBitmap* Bitmap, TIOParamsVals& Params,
                    const TProgressRec& Progress) {
  TTIFFWriteRequest r;
  r.Compression = Params.TIFF_Compression;
  r.Photometric = Params.TIFF_PhotometInterpret;
  r.BitsPerSample = Params.BitsPerSample;
  r.SamplesPerPixel = Params.SamplesPerPixel;
  r.FillOrder = Params.TIFF_FillOrder;
  r.ZIPCompression = Params.TIFF_ZIPCompression;
  r.JPEGQuality = Params.TIFF_JPEGQuality;
  r.JPEGColorSpace = Params.TIFF_JPEGColorSpace;
  r.LZWCompressor = Params.TIFF_LZWEncoder ? Params.TIFF_LZWEncoder : DefaultTIFFLZWEncoder;
  r.ImageIndex = Params.TIFF_ImageIndex;
  r.DocumentName = Params.TIFF_DocumentName;
  r.ImageDescription = Params.TIFF_ImageDescription;
  r.PageName = Params.TIFF_PageName;
  // A resolution of 0 (never set) is written as the default one.
  r.DpiX = Params.DpiX > 0 ? Params.DpiX : DefaultDPIX;
  r.DpiY = Params.DpiY > 0 ? Params.DpiY : DefaultDPIY;
  r.XPos = Params.TIFF_XPos;
  r.YPos = Params.TIFF_YPos;
  r.PageNumber = Params.TIFF_PageNumber;
  r.PageCount = Params.TIFF_PageCount;
  if (Params.IPTC_Info.Count() > 0) {
    std::vector<uint8_t> iptc = Params.IPTC_Info.SaveToBuffer(false);
    r.IPTC.assign(iptc.begin(), iptc.end());
  }
  r.XMP = Params.XMP_Info;
  if (Params.ImagingAnnot()) {
    std::vector<uint8_t> annot = Params.ImagingAnnot()->SaveToBuffer();
    r.Annotations.assign(annot.begin(), annot.end());
  }
  if (TPxICC* icc = Params.InputICCProfile(); icc && icc->IsValid() && !icc->Applied())
    r.ICC.assign(icc->Raw().begin(), icc->Raw().end());
  if (Params.EXIF_HasEXIF) r.WriteMetadata = [&Params](TTIFFTagList& Tags) { WriteEXIFDirectory(Tags, Params); };
  int pages = TIFFWritePage(Stream, Insert, Bitmap, r, Progress);
  if (Bitmap) {
    Params.TIFF_Compression = static_cast<TIOTIFFCompression>(r.Compression);
    Params.TIFF_PhotometInterpret = static_cast<TIOTIFFPhotometInterpret>(r.Photometric);
    Params.BitsPerSample = r.BitsPerSample;
    Params.SamplesPerPixel = r.SamplesPerPixel;
  }
  return pages;
}

}  // namespace vindral
