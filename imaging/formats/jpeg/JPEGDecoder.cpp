#include "imaging/formats/jpeg/JPEGDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/formats/jpeg/JPEGStreamManagers.h"
#include "imaging/model/PxColorSpaces.h"

namespace vindral {
namespace {

// How the library delivers the rows.
enum class TOutput : uint8_t { Gray, BGR, YCbCr, CMYK, AsStored };

TPxJPEGFileSpace FileSpaceOf(J_COLOR_SPACE Space) {
  switch (Space) {
    case JCS_GRAYSCALE:
      return TPxJPEGFileSpace::Gray;
    case JCS_RGB:
      return TPxJPEGFileSpace::RGB;
    case JCS_YCbCr:
      return TPxJPEGFileSpace::YCbCr;
    case JCS_CMYK:
      return TPxJPEGFileSpace::CMYK;
    case JCS_YCCK:
      return TPxJPEGFileSpace::YCCK;
    default:
      return TPxJPEGFileSpace::Unknown;
  }
}

// Rows handed to the library in one call where they go straight into a
// bitmap held in memory.
constexpr int kRowsPerCall = 16;

void ReportRows(const TProgressRec& Progress, int Done, int& LastPercent) {
  if (!Progress.Callback) return;
  int APercent = static_cast<int>(Done * Progress.PercentPerRow);
  if (APercent != LastPercent) {
    LastPercent = APercent;
    Progress.Callback(Progress.Sender, APercent);
  }
}

void CollectMarkers(j_decompress_ptr Info, std::vector<TPxJPEGMarker>& Out) {
  Out.clear();
  bool FirstApp0 = true;
  for (jpeg_saved_marker_ptr AM = Info->marker_list; AM; AM = AM->next) {
    // The first APP0 is the JFIF header the writer makes anew; later ones are kept.
    if (AM->marker == JPEG_APP0 && FirstApp0) {
      FirstApp0 = false;
      continue;
    }
    TPxJPEGMarker Marker;
    Marker.Code = static_cast<uint8_t>(AM->marker);
    Marker.Data.assign(AM->data, AM->data + AM->data_length);
    Out.push_back(std::move(Marker));
  }
}

// Whether the data can hold a picture of the size the header declares. Every
// 8 x 8 block of the first component costs at least one bit of Huffman code
// (its DC difference), a 1/16 of that under arithmetic coding; a file cut in
// half still shows its first half. Small pictures always pass.
bool JPEGDataCanHold(const jpeg_decompress_struct& Info, int64_t DataBytes) {
  const double ABlocks = std::ceil(Info.image_width / 8.0) * std::ceil(Info.image_height / 8.0);
  const double ABits = Info.arith_code ? ABlocks / 16.0 : ABlocks;
  return double(Info.image_width) * double(Info.image_height) <= 4.0 * 1024 * 1024 ||
         ABits <= 2.0 * 8.0 * static_cast<double>(DataBytes);
}

}  // namespace

int JPEGScaleDenominator(int Scale, int StoredWidth, int StoredHeight, int WantedWidth, int WantedHeight) {
  switch (Scale) {
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 8;
    case 0:
      if (WantedWidth > 0 && WantedHeight > 0)
        for (int AN = 3; AN >= 0; --AN)
          if ((StoredWidth >> AN) >= WantedWidth && (StoredHeight >> AN) >= WantedHeight) return 1 << AN;
      return 1;
    default:
      return 1;
  }
}

int JPEGDecodeStream(TStream& Stream, TPxBitmap* Bitmap, const TPxJPEGDecodeRequest& Request,
                     TPxJPEGDecodeResult& Result, TProgressRec& Progress) {
  Result = TPxJPEGDecodeResult();
  bool OwnAbort = false;
  bool* AAbort = Progress.AbortFlag ? Progress.AbortFlag : &OwnAbort;

  TPxJPEGErrorMgr AErr;
  jpeg_decompress_struct AInfo;
  std::memset(&AInfo, 0, sizeof AInfo);
  AInfo.err = JPEGInitErrorManager(AErr, AAbort);
  if (!JPEGGuard(AErr, [&] { jpeg_create_decompress(&AInfo); })) return 0;

  std::unique_ptr<uint8_t[]> RowBuffer;
  TOutput AOutput = TOutput::AsStored;
  int ARows = 0;
  const int64_t ADataBytes = BytesLeft(Stream);

  if (!*AAbort && Request.Tables && Request.Tables != &Stream) {
    JpegSetStreamSource(&AInfo, Request.Tables, AAbort);
    JPEGGuard(AErr, [&] { jpeg_read_header(&AInfo, FALSE); });
  }
  if (!*AAbort) {
    JpegSetStreamSource(&AInfo, &Stream, AAbort);
    bool Ok = JPEGGuard(AErr, [&] {
      for (int AM = 0; AM < 16; ++AM) jpeg_save_markers(&AInfo, JPEG_APP0 + AM, 0xFFFF);
      jpeg_save_markers(&AInfo, JPEG_COM, 0xFFFF);
      jpeg_read_header(&AInfo, TRUE);
    });
    if (!Ok) *AAbort = true;
  }

  if (!*AAbort) {
    Result.HeaderRead = true;
    Result.FileSpace = FileSpaceOf(AInfo.jpeg_color_space);
    Result.Components = AInfo.num_components;
    Result.StoredWidth = static_cast<int>(AInfo.image_width);
    Result.StoredHeight = static_cast<int>(AInfo.image_height);
    Result.Progressive = AInfo.progressive_mode != 0;
    Result.SawJFIF = AInfo.saw_JFIF_marker != 0;
    Result.DensityUnit = AInfo.density_unit;
    Result.XDensity = AInfo.X_density;
    Result.YDensity = AInfo.Y_density;

    switch (Result.FileSpace) {
      case TPxJPEGFileSpace::Gray:
        // Gray into a colour bitmap: the library copies each value to all
        // three bytes itself.
        AOutput = Request.NativePixelFormat ? TOutput::Gray : TOutput::BGR;
        AInfo.out_color_space = Request.NativePixelFormat ? JCS_GRAYSCALE : JCS_EXT_BGR;
        break;
      case TPxJPEGFileSpace::RGB:
      case TPxJPEGFileSpace::YCbCr:
        // The library delivers blue, green, red, the order of a TRGB row.
        AOutput = TOutput::BGR;
        AInfo.out_color_space = JCS_EXT_BGR;
        break;
      case TPxJPEGFileSpace::CMYK:
      case TPxJPEGFileSpace::YCCK:
        AOutput = TOutput::CMYK;
        AInfo.out_color_space = JCS_CMYK;
        break;
      default:
        AOutput = TOutput::AsStored;
        break;
    }
    if (Request.KeepYCbCr) {
      AOutput = TOutput::YCbCr;
      AInfo.out_color_space = JCS_YCbCr;
    }
    switch (Request.DCTMethod) {
      case 1:
        AInfo.dct_method = JDCT_IFAST;
        break;
      case 2:
        AInfo.dct_method = JDCT_FLOAT;
        break;
      default:
        AInfo.dct_method = JDCT_ISLOW;
        break;
    }
    Result.ScaleDenom = JPEGScaleDenominator(Request.Scale, Result.StoredWidth, Result.StoredHeight,
                                             Request.WantedWidth, Request.WantedHeight);
    AInfo.scale_num = 1;
    AInfo.scale_denom = static_cast<unsigned>(Result.ScaleDenom);
  }

  bool Started = false;
  // A header that declares more than the pixel limit or than the data can
  // hold is refused before the library allocates its buffers.
  if (!*AAbort && !Request.ParamsOnly) {
    if (!PixelCountAllowed(Progress, AInfo.image_width, AInfo.image_height))
      *AAbort = true;
    else if (!JPEGDataCanHold(AInfo, ADataBytes)) {
      Progress.Refuse(kMsgTruncatedFile);
      *AAbort = true;
    }
  }
  if (!*AAbort && !Request.ParamsOnly) {
    Started = JPEGGuard(AErr, [&] { jpeg_start_decompress(&AInfo); });
    if (!Started) *AAbort = true;
  }

  if (Started && !*AAbort) {
    const int AWidth = static_cast<int>(AInfo.output_width);
    const int AHeight = static_cast<int>(AInfo.output_height);
    const int AComponents = AInfo.output_components;
    Result.OutputWidth = AWidth;
    Result.OutputHeight = AHeight;
    RowBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(AWidth) * std::max(4, AComponents) + 16);

    TPxPixelFormat AFormat = px24RGB;
    if (Request.NativePixelFormat) {
      if (AOutput == TOutput::Gray) AFormat = px8g;
      if (AOutput == TOutput::CMYK) AFormat = pxCMYK;
    }
    if (!Bitmap || !Bitmap->Allocate(AWidth, AHeight, AFormat)) *AAbort = true;

    int AMaxRows = Request.MaxRows < 0 ? AHeight : Request.MaxRows;
    Progress.PercentPerRow = AHeight > 0 ? 100.0 / AHeight : 0;
    int ALastPercent = 0;

    // Rows the library can write into the bitmap as they are.
    const bool ADirect = (AOutput == TOutput::Gray && AFormat == px8g) ||
                         (AOutput == TOutput::BGR && !Request.ColorManaged) || AOutput == TOutput::YCbCr ||
                         (AOutput == TOutput::CMYK && AFormat == pxCMYK);
    const bool Batch = ADirect && Bitmap && Bitmap->Location() == pxMemory;

    while (!*AAbort && ARows < AHeight && ARows < AMaxRows) {
      JSAMPROW Targets[kRowsPerCall];
      int Want = 1;
      if (ADirect) {
        Want = Batch ? std::min({kRowsPerCall, AHeight - ARows, AMaxRows - ARows}) : 1;
        for (int AI = 0; AI < Want; ++AI) Targets[AI] = Bitmap->GetScanline(ARows + AI);
      } else {
        Targets[0] = RowBuffer.get();
      }
      JDIMENSION Got = 0;
      if (!JPEGGuard(AErr, [&] { Got = jpeg_read_scanlines(&AInfo, Targets, static_cast<JDIMENSION>(Want)); })) {
        *AAbort = true;
        break;
      }
      if (Got == 0) break;
      if (!ADirect) {
        uint8_t* ADest = Bitmap->GetScanline(ARows);
        uint8_t* ASrc = RowBuffer.get();
        if (AOutput == TOutput::CMYK) {
          if (Request.InvertCMYK)
            for (int AI = 0; AI < AWidth * 4; ++AI) ASrc[AI] = static_cast<uint8_t>(255 - ASrc[AI]);
          if (Request.RowConvert)
            Request.RowConvert(ASrc, 2, ADest, AWidth);
          else
            CMYKToRGBRow(reinterpret_cast<const TCMYK*>(ASrc), reinterpret_cast<TRGB*>(ADest), AWidth);
        } else if (AOutput == TOutput::BGR) {
          if (Request.RowConvert)
            Request.RowConvert(ASrc, 1, ADest, AWidth);
          else
            std::memcpy(ADest, ASrc, static_cast<size_t>(AWidth) * 3);
        } else {
          // A colour space we do not convert: its first channels as they are.
          for (int AX = 0; AX < AWidth; ++AX)
            for (int AC = 0; AC < 3; ++AC) ADest[AX * 3 + AC] = ASrc[AX * AComponents + std::min(AC, AComponents - 1)];
        }
      }
      for (JDIMENSION AI = 0; AI < Got; ++AI) ReportRows(Progress, ++ARows, ALastPercent);
    }
    if (Bitmap && Bitmap->StorageFailed()) *AAbort = true;
    if (ARows < AMaxRows) *AAbort = true;
  }

  // Clean-up: the saved segments live in the library's image pool, so they
  // are collected before the decompressor finishes.
  if (Result.HeaderRead || AInfo.marker_list) CollectMarkers(&AInfo, Result.Markers);
  if (Started && !*AAbort) {
    AErr.AbortFlag = nullptr;
    if (AInfo.output_scanline < AInfo.output_height)
      jpeg_abort_decompress(&AInfo);  // fewer rows were asked for: no "too few scanlines"
    else
      JPEGGuard(AErr, [&] { jpeg_finish_decompress(&AInfo); });
  }
  Result.Warnings = AErr.Pub.num_warnings;
  Result.LastMessageCode = AErr.Pub.msg_code;
  Result.Truncated = Started && JpegSourceEndedEarly(&AInfo);
  jpeg_destroy_decompress(&AInfo);
  JpegFreeStreamSource(&AInfo);
  Result.Rows = ARows;
  return ARows;
}

}  // namespace vindral
