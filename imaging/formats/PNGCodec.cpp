#include "imaging/formats/PNGCodec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text/CodePages.h"
#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/BitmapContent.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxQuantizer.h"
#include "imaging/processing/PxBlackWhite.h"

namespace vindral {

namespace {

// ---- reading -----------------------------------------------------------------

// Everything the read keeps, outside the frame that calls setjmp, so that a
// longjmp out of libpng skips no destructor.
struct PngReadContext {
  TStream* Stream = nullptr;
  TPxBitmap* Bitmap = nullptr;
  TIOParamsVals* Params = nullptr;
  const TProgressRec* Progress = nullptr;
  bool ParamsOnly = false;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  std::vector<uint8_t> Buffer;  // rows that do not go straight into the bitmap
  std::vector<png_bytep> Rows;  // row pointers into Buffer for interlaced files
  int Channels = 0;
  bool PaletteBits = false;  // 1-bit palette rows mapped through the colour map
  png_alloc_size_t AllocationLimit = 0;
  bool ShortRead = false;    // the stream ended before libpng had what it asked for
  bool RowsStarted = false;  // the bitmap is allocated and its rows are being read
  bool RowsDone = false;     // every row of every pass is in the bitmap
};

// libpng allocates the length a chunk claims before it reads the chunk (and
// only warns when that is more than the chunk limit), so a damaged length
// asks for up to 2 GB. No block libpng needs is larger than the file plus
// room for unpacked texts and its row buffers: larger requests fail, which
// libpng takes as a chunk to skip or an error.
png_voidp LimitedMalloc(png_structp Png, png_alloc_size_t Size) {
  const auto* Ctx = static_cast<const PngReadContext*>(png_get_mem_ptr(Png));
  if (Ctx && Size > Ctx->AllocationLimit) return nullptr;
  return std::malloc(Size);
}
void LimitedFree(png_structp, png_voidp Block) {
  std::free(Block);
}

void ReadData(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Ctx = static_cast<PngReadContext*>(png_get_io_ptr(Png));
  int64_t Got = 0;
  try {
    while (Got < static_cast<int64_t>(Length)) {
      const int64_t N = Ctx->Stream->Read(Data + Got, static_cast<int64_t>(Length) - Got);
      if (N <= 0) break;
      Got += N;
    }
  } catch (...) {
  }
  if (Got < static_cast<int64_t>(Length)) {
    // The bytes before the end still reach the decoder (libpng asks for a
    // whole block of image data at once); the zeros after them end the
    // compressed data with an error, so the rows the file holds are kept.
    std::memset(Data + Got, 0, static_cast<size_t>(static_cast<int64_t>(Length) - Got));
    const bool Again = Ctx->ShortRead;
    Ctx->ShortRead = true;
    if (Again || Got == 0) png_error(Png, "short read");
  }
}

void ReadError(png_structp Png, png_const_charp) {
  png_longjmp(Png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

std::string TextToUtf8(const png_text& Text, const char* Value, size_t Length) {
  std::string AS(Value ? Value : "", Value ? Length : 0);
  // tEXt and zTXt hold Latin-1, iTXt UTF-8.
  if (Text.compression == PNG_ITXT_COMPRESSION_NONE || Text.compression == PNG_ITXT_COMPRESSION_zTXt) return AS;
  return Windows1252ToUtf8(AS);
}

uint8_t ScaleTo8(unsigned Value, int Depth) {
  if (Depth >= 16) return static_cast<uint8_t>(Value >> 8);
  if (Depth == 8) return static_cast<uint8_t>(Value);
  const unsigned AMax = (1u << Depth) - 1;
  return static_cast<uint8_t>(std::min(Value, AMax) * 255 / AMax);
}

// The text chunks libpng has met so far, in file order.
void CollectTexts(PngReadContext& Ctx) {
  TIOParamsVals& AParams = *Ctx.Params;
  AParams.PNG_TextKeys.clear();
  AParams.PNG_TextValues.clear();
  png_textp ATexts = nullptr;
  int TextCount = 0;
  png_get_text(Ctx.Png, Ctx.Info, &ATexts, &TextCount);
  for (int AI = 0; AI < TextCount; ++AI) {
    AParams.PNG_TextKeys.push_back(Windows1252ToUtf8(ATexts[AI].key ? ATexts[AI].key : ""));
    const size_t ALength =
        ATexts[AI].compression >= PNG_ITXT_COMPRESSION_NONE ? ATexts[AI].itxt_length : ATexts[AI].text_length;
    AParams.PNG_TextValues.push_back(TextToUtf8(ATexts[AI], ATexts[AI].text, ALength));
  }
}

// False when libpng gave up or the data ran out (the abort flag is set by
// the caller).
bool ReadInner(PngReadContext& Ctx) {
  if (setjmp(png_jmpbuf(Ctx.Png))) return false;
  TIOParamsVals& AParams = *Ctx.Params;
  const TProgressRec& AProgress = *Ctx.Progress;
  png_set_read_fn(Ctx.Png, &Ctx, ReadData);
  png_set_chunk_malloc_max(Ctx.Png, Ctx.AllocationLimit);
  png_read_info(Ctx.Png, Ctx.Info);

  png_uint_32 AWidth = 0, AHeight = 0;
  int ADepth = 0, AColorType = 0, Interlace = 0;
  png_get_IHDR(Ctx.Png, Ctx.Info, &AWidth, &AHeight, &ADepth, &AColorType, &Interlace, nullptr, nullptr);

  CollectTexts(Ctx);

  png_colorp APalette = nullptr;
  int PaletteCount = 0;
  if (AColorType == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(Ctx.Png, Ctx.Info, &APalette, &PaletteCount);
  png_color_16p ABackground = nullptr;
  if (png_get_bKGD(Ctx.Png, Ctx.Info, &ABackground) && ABackground) {
    if (AColorType == PNG_COLOR_TYPE_PALETTE) {
      if (ABackground->index < PaletteCount) {
        const png_color& AC = APalette[ABackground->index];
        AParams.PNG_Background = TRGB{AC.blue, AC.green, AC.red};
      }
    } else if (AColorType & PNG_COLOR_MASK_COLOR) {
      AParams.PNG_Background = TRGB{ScaleTo8(ABackground->blue, ADepth), ScaleTo8(ABackground->green, ADepth),
                                    ScaleTo8(ABackground->red, ADepth)};
    } else {
      const uint8_t AG = ScaleTo8(ABackground->gray, ADepth);
      AParams.PNG_Background = TRGB{AG, AG, AG};
    }
  }

  const bool AGray = AColorType == PNG_COLOR_TYPE_GRAY || AColorType == PNG_COLOR_TYPE_GRAY_ALPHA;
  const bool ANative = AParams.IsNativePixelFormat && (ADepth == 8 || ADepth == 16) &&
                       (AColorType == PNG_COLOR_TYPE_GRAY || AColorType == PNG_COLOR_TYPE_PALETTE);
  if (ANative) {
    if (ADepth == 16) png_set_swap(Ctx.Png);
  } else {
    if ((AColorType == PNG_COLOR_TYPE_PALETTE && ADepth >= 2) ||
        (AColorType == PNG_COLOR_TYPE_GRAY && ADepth >= 2 && ADepth < 8))
      png_set_expand(Ctx.Png);
    if (ADepth == 16) png_set_strip_16(Ctx.Png);
    if (ADepth >= 2 && ADepth < 8) png_set_packing(Ctx.Png);
    if (AGray && ADepth > 1) png_set_gray_to_rgb(Ctx.Png);
    if (ADepth > 1) {
      png_set_bgr(Ctx.Png);
      if (png_get_valid(Ctx.Png, Ctx.Info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(Ctx.Png);
    }
  }
  const int Passes = png_set_interlace_handling(Ctx.Png);
  png_read_update_info(Ctx.Png, Ctx.Info);
  Ctx.Channels = png_get_channels(Ctx.Png, Ctx.Info);

  AParams.ImageCount = 1;
  AParams.Width = AParams.OriginalWidth = static_cast<int>(AWidth);
  AParams.Height = AParams.OriginalHeight = static_cast<int>(AHeight);
  AParams.BitsPerSample = ADepth;
  switch (AColorType) {
    case PNG_COLOR_TYPE_RGB:
      AParams.SamplesPerPixel = 3;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      AParams.SamplesPerPixel = 2;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      AParams.SamplesPerPixel = 4;
      break;
    default:
      AParams.SamplesPerPixel = 1;
      break;
  }
  // Only a resolution in pixels per metre is one; the unit-less pHYs is an
  // aspect ratio.
  int ADpiX = PixelsPerMetreToDpi(png_get_x_pixels_per_meter(Ctx.Png, Ctx.Info));
  int ADpiY = PixelsPerMetreToDpi(png_get_y_pixels_per_meter(Ctx.Png, Ctx.Info));
  AParams.SetDpiX(ADpiX == 0 ? DefaultDPIX : ADpiX);
  AParams.SetDpiY(ADpiY == 0 ? DefaultDPIY : ADpiY);
  AParams.FreeColorMap();
  if (AColorType == PNG_COLOR_TYPE_PALETTE && PaletteCount > 0) {
    TRGB* AMap = NewColorMap(AParams, PaletteCount);
    for (int AI = 0; AI < PaletteCount; ++AI) AMap[AI] = TRGB{APalette[AI].blue, APalette[AI].green, APalette[AI].red};
  }
  AParams.PNG_Interlaced = Interlace != PNG_INTERLACE_NONE;
  if (Ctx.ParamsOnly) return true;

  TPxPixelFormat AFormat = px24RGB;
  if (ADepth == 1 && AColorType != PNG_COLOR_TYPE_PALETTE)
    AFormat = px1g;
  else if (ANative && AColorType == PNG_COLOR_TYPE_PALETTE)
    AFormat = px8p;
  else if (ANative)
    AFormat = ADepth == 16 ? px16g : px8g;
  const int64_t ARowBytes = static_cast<int64_t>(png_get_rowbytes(Ctx.Png, Ctx.Info));
  // Deflate packs at most about 1032 bytes into one.
  if (!PixelCountAllowed(*Ctx.Progress, AWidth, AHeight) ||
      !PixelMemoryFitsData(AWidth, AHeight, std::max<int>(PixelFormatBits[AFormat], Ctx.Channels * 8),
                           BytesLeft(*Ctx.Stream), 1100) ||
      !Ctx.Bitmap->Allocate(static_cast<int>(AWidth), static_cast<int>(AHeight), AFormat))
    return false;
  TPxBitmap& ABitmap = *Ctx.Bitmap;
  if (AFormat == px8p) {
    const int AEntries = 1 << std::min(ADepth, 8);
    for (int AI = 0; AI < AEntries && AI < AParams.ColorMapCount(); ++AI)
      ABitmap.SetPaletteEntry(AI, AParams.ColorMap[AI]);
    ABitmap.SetPaletteUsed(AEntries);
  }
  TPxBitmap* AAlpha = nullptr;
  if (Ctx.Channels == 4) {
    AAlpha = ABitmap.GetAlphaChannel();
    AAlpha->SetFull(false);
  }
  // libpng expands no transparency of 1-bit files: the two values take
  // their alpha from the tRNS chunk here.
  uint8_t BitAlpha[2] = {255, 255};
  if (ADepth == 1 && png_get_valid(Ctx.Png, Ctx.Info, PNG_INFO_tRNS)) {
    png_bytep TransAlpha = nullptr;
    int TransCount = 0;
    png_color_16p TransColor = nullptr;
    png_get_tRNS(Ctx.Png, Ctx.Info, &TransAlpha, &TransCount, &TransColor);
    if (AColorType == PNG_COLOR_TYPE_PALETTE) {
      for (int AI = 0; AI < 2 && AI < TransCount && TransAlpha; ++AI) BitAlpha[AI] = TransAlpha[AI];
    } else if (TransColor && TransColor->gray <= 1) {
      BitAlpha[TransColor->gray] = 0;
    }
    if (BitAlpha[0] != 255 || BitAlpha[1] != 255) {
      AAlpha = ABitmap.GetAlphaChannel();
      AAlpha->SetFull(false);
    }
  }
  // Indices read as they stand keep the opacity of their palette entries
  // (tRNS) as the alpha channel, as the expanded read does.
  uint8_t IndexAlpha[256];
  std::memset(IndexAlpha, 255, sizeof IndexAlpha);
  bool AIndexAlpha = false;
  if (AFormat == px8p && png_get_valid(Ctx.Png, Ctx.Info, PNG_INFO_tRNS)) {
    png_bytep TransAlpha = nullptr;
    int TransCount = 0;
    png_color_16p TransColor = nullptr;
    png_get_tRNS(Ctx.Png, Ctx.Info, &TransAlpha, &TransCount, &TransColor);
    for (int AI = 0; AI < TransCount && AI < 256 && TransAlpha; ++AI) {
      IndexAlpha[AI] = TransAlpha[AI];
      AIndexAlpha = AIndexAlpha || TransAlpha[AI] != 255;
    }
    if (AIndexAlpha) {
      AAlpha = ABitmap.GetAlphaChannel();
      AAlpha->SetFull(false);
    }
  }
  Ctx.PaletteBits = ADepth == 1 && AColorType == PNG_COLOR_TYPE_PALETTE;
  const bool Buffered = Ctx.Channels == 4 || Ctx.PaletteBits;
  const bool AInterlaced = Passes > 1;
  if (Buffered) {
    // Passes of an interlaced file build on the rows of the earlier passes,
    // so those rows need the whole image.
    const int64_t RowsHeld = AInterlaced ? AHeight : 1;
    Ctx.Buffer.assign(static_cast<size_t>(ARowBytes * RowsHeld + 1), 0);
  }
  TRGB AColors[2] = {AParams.ColorMapCount() > 0 ? AParams.ColorMap[0] : TRGB{},
                     AParams.ColorMapCount() > 1 ? AParams.ColorMap[1] : TRGB{}};

  const double APercentPerRow = 100.0 / (static_cast<double>(AHeight) * Passes);
  TPercentReporter Reporter(AProgress);
  int64_t ADone = 0;
  Ctx.RowsStarted = true;
  for (int APass = 0; APass < Passes && !AProgress.Aborting(); ++APass) {
    for (png_uint_32 AY = 0; AY < AHeight; ++AY) {
      if (AProgress.Aborting()) break;
      uint8_t* ALine = ABitmap.Scanline(static_cast<int>(AY));
      if (!Buffered) {
        png_read_row(Ctx.Png, ALine, nullptr);
        if (AIndexAlpha) {
          uint8_t* AA = AAlpha->Scanline(static_cast<int>(AY));
          for (png_uint_32 AX = 0; AX < AWidth; ++AX) AA[AX] = IndexAlpha[ALine[AX]];
        } else if (AAlpha) {
          uint8_t* AA = AAlpha->Scanline(static_cast<int>(AY));
          for (png_uint_32 AX = 0; AX < AWidth; ++AX) AA[AX] = BitAlpha[(ALine[AX >> 3] >> (7 - (AX & 7))) & 1];
        }
      } else {
        uint8_t* ARow = Ctx.Buffer.data() + (AInterlaced ? ARowBytes * AY : 0);
        png_read_row(Ctx.Png, ARow, nullptr);
        if (Ctx.Channels == 4) {
          uint8_t* AA = AAlpha->Scanline(static_cast<int>(AY));
          ALine = ABitmap.Scanline(static_cast<int>(AY));
          for (png_uint_32 AX = 0; AX < AWidth; ++AX, ARow += 4, ALine += 3) {
            ALine[0] = ARow[0];
            ALine[1] = ARow[1];
            ALine[2] = ARow[2];
            AA[AX] = ARow[3];
          }
        } else {
          auto* AOut = reinterpret_cast<TRGB*>(ALine);
          uint8_t* AA = AAlpha ? AAlpha->Scanline(static_cast<int>(AY)) : nullptr;
          for (png_uint_32 AX = 0; AX < AWidth; ++AX) {
            const int ABit = (ARow[AX >> 3] >> (7 - (AX & 7))) & 1;
            AOut[AX] = AColors[ABit];
            if (AA) AA[AX] = BitAlpha[ABit];
          }
        }
      }
      ++ADone;
      Reporter.Report(static_cast<int>(ADone * APercentPerRow));
    }
  }
  if (!AProgress.Aborting()) {
    Ctx.RowsDone = true;
    // Text chunks may follow the image data too.
    png_read_end(Ctx.Png, Ctx.Info);
    CollectTexts(Ctx);
  }
  return true;
}

// ---- writing -----------------------------------------------------------------

struct PngWriteContext {
  TStream* Stream = nullptr;
  const TProgressRec* Progress = nullptr;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
};

void WriteData(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Ctx = static_cast<PngWriteContext*>(png_get_io_ptr(Png));
  if (Ctx->Progress->Aborting()) return;
  int64_t AWritten = 0;
  try {
    AWritten = Ctx->Stream->Write(Data, static_cast<int64_t>(Length));
  } catch (...) {
    AWritten = 0;
  }
  if (AWritten < static_cast<int64_t>(Length)) Ctx->Progress->SetAborting();
}

void FlushData(png_structp) {}
void WriteError(png_structp Png, png_const_charp) {
  png_longjmp(Png, 1);
}

enum class RowKind { Palette, MaskedPalette, RGBA, RGB, Gray16, Gray8, Gray1 };

// What the rows of the file are made from; prepared before libpng runs.
struct WritePlan {
  TPxBitmap* Source = nullptr;
  TPxMask* Mask = nullptr;
  std::unique_ptr<TPxBitmap> Temp;
  std::unique_ptr<TPxQuantizer> Quantizer;
  RowKind Kind = RowKind::RGB;
  int ColorType = PNG_COLOR_TYPE_RGB;
  int Depth = 8;
  std::vector<png_color> Palette;
  bool Transparent0 = false;
  png_color_16 Background{};
  bool HasBackground = false;
  std::vector<std::string> Keys, Values;  // Latin-1, or UTF-8 where Unicode
  std::vector<bool> Unicode;
  std::vector<png_text> Texts;
  std::vector<uint8_t> Row;
};

// Fills the file row of image row Y.
const uint8_t* MakeRow(WritePlan& Plan, int Y) {
  TPxBitmap& ASrc = *Plan.Source;
  const int AWidth = ASrc.Width();
  const uint8_t* ALine = ASrc.Scanline(Y);
  uint8_t* AOut = Plan.Row.data();
  switch (Plan.Kind) {
    case RowKind::RGB:
    case RowKind::Gray1:
      return ALine;
    case RowKind::RGBA: {
      const uint8_t* AA = Plan.Mask->GetScanline(Y);
      for (int AX = 0; AX < AWidth; ++AX, ALine += 3, AOut += 4) {
        AOut[0] = ALine[0];
        AOut[1] = ALine[1];
        AOut[2] = ALine[2];
        AOut[3] = AA ? AA[AX] : 255;
      }
      return Plan.Row.data();
    }
    case RowKind::Gray16: {
      auto* Words = reinterpret_cast<uint16_t*>(AOut);
      if (ASrc.PixelFormat() == px16g) {
        std::memcpy(Words, ALine, static_cast<size_t>(AWidth) * 2);
      } else {
        // 8-bit levels become full-range 16-bit samples (255 is 65535). The
        // image is gray, so any channel is its level; a palette index is not.
        for (int AX = 0; AX < AWidth; ++AX) Words[AX] = static_cast<uint16_t>(ASrc.GetPixelAsRGB(AX, Y).r * 257);
      }
      return AOut;
    }
    case RowKind::Gray8:
      if (ASrc.PixelFormat() == px8g) return ALine;
      for (int AX = 0; AX < AWidth; ++AX) AOut[AX] = ASrc.GetPixelAsRGB(AX, Y).r;
      return AOut;
    case RowKind::Palette:
      if (ASrc.PixelFormat() == px8p && Plan.Kind == RowKind::Palette) return ALine;
      if (ASrc.PixelFormat() == px24RGB) {
        const TRGB* Px = reinterpret_cast<const TRGB*>(ALine);
        for (int AX = 0; AX < AWidth; ++AX) AOut[AX] = static_cast<uint8_t>(Plan.Quantizer->RGBIndex(Px[AX]));
      } else {
        for (int AX = 0; AX < AWidth; ++AX)
          AOut[AX] = static_cast<uint8_t>(Plan.Quantizer->RGBIndex(ASrc.GetPixelAsRGB(AX, Y)));
      }
      return AOut;
    case RowKind::MaskedPalette: {
      const uint8_t* AA = Plan.Mask->GetScanline(Y);
      for (int AX = 0; AX < AWidth; ++AX)
        AOut[AX] =
            AA && AA[AX] == 255 ? static_cast<uint8_t>(Plan.Quantizer->RGBIndex(ASrc.GetPixelAsRGB(AX, Y)) + 1) : 0;
      return AOut;
    }
  }
  return ALine;
}

bool MaskIsOpaque(const TPxMask& Mask) {
  if (Mask.BitsPerPixel() != 8) return Mask.Full();
  for (int AY = 0; AY < Mask.Height(); ++AY) {
    const uint8_t* ARow = Mask.GetScanline(AY);
    if (!ARow) continue;
    for (int AX = 0; AX < Mask.Width(); ++AX)
      if (ARow[AX] != 255) return false;
  }
  return true;
}

// The file layout for the bitmap and the parameters.
void PlanWrite(TPxBitmap& Bitmap, TIOParamsVals& Params, TPxMask* Mask, WritePlan& Plan) {
  int ABits = Params.BitsPerSample;
  const bool OnePerPixel = Params.SamplesPerPixel == 1;
  if (OnePerPixel && ABits != 1 && ABits != 8 && ABits != 16) ABits = 8;
  const TPxPixelFormat AFormat = Bitmap.PixelFormat();
  Plan.Source = &Bitmap;
  auto CopyAs = [&](TPxPixelFormat F) {
    Plan.Temp = std::make_unique<TPxBitmap>();
    Plan.Temp->Assign(Bitmap);
    Plan.Temp->SetPixelFormat(F);
    Plan.Source = Plan.Temp.get();
  };
  if (ABits == 1 && OnePerPixel) {
    if (AFormat != px1g) {
      TRGB C0, C1;
      Plan.Temp = MakeBilevelFromTwoColors(Bitmap, C0, C1);
      if (Plan.Temp)
        Plan.Source = Plan.Temp.get();
      else
        CopyAs(px1g);
    }
  } else if (AFormat == px1g || (!OnePerPixel && AFormat != px24RGB) ||
             (AFormat != px8p && AFormat != px8g && AFormat != px16g && AFormat != px24RGB)) {
    // Colour rows are written from px24RGB.
    CopyAs(px24RGB);
  }
  TPxBitmap& ASrc = *Plan.Source;
  const int AWidth = ASrc.Width();
  // The alpha as it is: rows written straight into the channel leave its
  // full flag as it was.
  const bool Masked = Mask && Mask->Width() == AWidth && Mask->Height() == ASrc.Height() && !MaskIsOpaque(*Mask);
  Plan.Mask = Masked ? Mask : nullptr;

  if (!OnePerPixel) {
    Plan.Depth = 8;
    Plan.ColorType = Masked ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    Plan.Kind = Masked ? RowKind::RGBA : RowKind::RGB;
    const TRGB Bg = Params.PNG_Background;
    Plan.Background.red = Bg.r;
    Plan.Background.green = Bg.g;
    Plan.Background.blue = Bg.b;
    Plan.HasBackground = true;
  } else if (ASrc.PixelFormat() == px1g) {
    Plan.Depth = 1;
    Plan.ColorType = PNG_COLOR_TYPE_GRAY;
    Plan.Kind = RowKind::Gray1;
    Plan.HasBackground = true;
  } else if (Masked) {
    Plan.Depth = 8;
    Plan.ColorType = PNG_COLOR_TYPE_PALETTE;
    Plan.Kind = RowKind::MaskedPalette;
    const int Colours = std::min(1 << std::min(ABits, 8), 255);
    std::vector<TRGB> ATable(static_cast<size_t>(Colours));
    Plan.Quantizer = std::make_unique<TPxQuantizer>(ASrc, ATable.data(), Colours, true);
    const int AEntries = std::min((1 << std::min(ABits, 8)) + 1, 256);
    const TRGB Bg = Params.PNG_Background;
    Plan.Palette.push_back(png_color{Bg.r, Bg.g, Bg.b});
    for (int AI = 0; AI + 1 < AEntries && AI < Colours; ++AI)
      Plan.Palette.push_back(png_color{ATable[AI].r, ATable[AI].g, ATable[AI].b});
    Plan.Transparent0 = true;
    Plan.Background.index = 0;
    Plan.HasBackground = true;
  } else {
    std::vector<TRGB> ATable(256);
    Plan.Quantizer = std::make_unique<TPxQuantizer>(ASrc, ATable.data(), 256);
    Plan.Depth = ABits;
    if (Plan.Quantizer->IsGray()) {
      Plan.ColorType = PNG_COLOR_TYPE_GRAY;
      Plan.Kind = ABits == 16 ? RowKind::Gray16 : RowKind::Gray8;
      Plan.HasBackground = true;
    } else {
      Plan.ColorType = PNG_COLOR_TYPE_PALETTE;
      Plan.Kind = RowKind::Palette;
      for (const TRGB& AC : ATable) Plan.Palette.push_back(png_color{AC.r, AC.g, AC.b});
      Plan.Background.index = static_cast<png_byte>(Plan.Quantizer->RGBIndex(Params.PNG_Background));
      Plan.HasBackground = true;
    }
  }
  const size_t ARowBytes = static_cast<size_t>(AWidth) * 4 + 16;
  Plan.Row.assign(ARowBytes, 0);

  const size_t ACount = std::min(Params.PNG_TextKeys.size(), Params.PNG_TextValues.size());
  for (size_t AI = 0; AI < ACount; ++AI) {
    std::string AKey = Utf8ToWindows1252(Params.PNG_TextKeys[AI]);
    // libpng refuses keywords outside 1 to 79 characters.
    if (AKey.empty() || AKey.size() > 79) continue;
    Plan.Keys.push_back(AKey);
    // tEXt holds Latin-1; a text with other characters (the euro sign, say)
    // goes into an iTXt chunk as UTF-8 so that other programs read it too.
    const std::string& AValue = Params.PNG_TextValues[AI];
    std::string Latin1 = Utf8ToWindows1252(AValue);
    const bool AFits = Windows1252ToUtf8(Latin1) == AValue && std::none_of(Latin1.begin(), Latin1.end(), [](char AC) {
                         return static_cast<uint8_t>(AC) >= 0x80 && static_cast<uint8_t>(AC) <= 0x9F;
                       });
    Plan.Values.push_back(AFits ? Latin1 : AValue);
    Plan.Unicode.push_back(!AFits);
  }
  for (size_t AI = 0; AI < Plan.Keys.size(); ++AI) {
    png_text AT{};
    AT.compression = Plan.Unicode[AI] ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
    AT.key = Plan.Keys[AI].data();
    AT.text = Plan.Values[AI].data();
    AT.text_length = Plan.Values[AI].size();
    if (Plan.Unicode[AI]) AT.itxt_length = Plan.Values[AI].size();
    Plan.Texts.push_back(AT);
  }
}

bool WriteInner(PngWriteContext& Ctx, WritePlan& Plan, TIOParamsVals& Params) {
  if (setjmp(png_jmpbuf(Ctx.Png))) return false;
  const TProgressRec& AProgress = *Ctx.Progress;
  png_set_write_fn(Ctx.Png, &Ctx, WriteData, FlushData);
  TPxBitmap& ASrc = *Plan.Source;
  const png_uint_32 AWidth = static_cast<png_uint_32>(ASrc.Width());
  const png_uint_32 AHeight = static_cast<png_uint_32>(ASrc.Height());
  png_set_IHDR(Ctx.Png, Ctx.Info, AWidth, AHeight, Plan.Depth, Plan.ColorType,
               Params.PNG_Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(Ctx.Png, Ctx.Info, static_cast<png_uint_32>(std::max(DpiToPixelsPerMetre(Params.DpiX), 0)),
               static_cast<png_uint_32>(std::max(DpiToPixelsPerMetre(Params.DpiY), 0)), PNG_RESOLUTION_METER);
  // Adaptive filtering only pays on samples of a byte and more: indexes of
  // a palette and packed pixels compress best unfiltered.
  const bool Adaptive =
      Params.PNG_Filter == ioPNG_FILTER_ADAPTIVE && Plan.ColorType != PNG_COLOR_TYPE_PALETTE && Plan.Depth >= 8;
  png_set_filter(Ctx.Png, PNG_FILTER_TYPE_BASE,
                 Adaptive                                  ? PNG_ALL_FILTERS
                 : Params.PNG_Filter == ioPNG_FILTER_SUB   ? PNG_FILTER_SUB
                 : Params.PNG_Filter == ioPNG_FILTER_PAETH ? PNG_FILTER_PAETH
                                                           : PNG_FILTER_NONE);
  if (!Plan.Palette.empty())
    png_set_PLTE(Ctx.Png, Ctx.Info, Plan.Palette.data(), static_cast<int>(Plan.Palette.size()));
  if (Plan.Transparent0) {
    png_byte Alpha0 = 0;
    png_set_tRNS(Ctx.Png, Ctx.Info, &Alpha0, 1, nullptr);
  }
  if (Plan.HasBackground) png_set_bKGD(Ctx.Png, Ctx.Info, &Plan.Background);
  png_set_compression_level(Ctx.Png, std::clamp(Params.PNG_Compression, 0, 9));
  if (!Plan.Texts.empty()) png_set_text(Ctx.Png, Ctx.Info, Plan.Texts.data(), static_cast<int>(Plan.Texts.size()));
  png_write_info(Ctx.Png, Ctx.Info);
  if (Plan.ColorType & PNG_COLOR_MASK_COLOR) png_set_bgr(Ctx.Png);
  if (Plan.Depth == 16) png_set_swap(Ctx.Png);
  const int Passes = png_set_interlace_handling(Ctx.Png);
  const double APercentPerRow = AHeight > 0 ? 100.0 / (static_cast<double>(AHeight) * Passes) : 0;
  int64_t ADone = 0;
  for (int APass = 0; APass < Passes && !AProgress.Aborting(); ++APass)
    for (png_uint_32 AY = 0; AY < AHeight && !AProgress.Aborting(); ++AY) {
      png_write_row(Ctx.Png, MakeRow(Plan, static_cast<int>(AY)));
      ++ADone;
      ReportPercent(AProgress, static_cast<int>(ADone * APercentPerRow));
    }
  if (!AProgress.Aborting()) png_write_end(Ctx.Png, Ctx.Info);
  return true;
}

}  // namespace

void ReadPNGStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   const TProgressRec& Progress) {
  PngReadContext Ctx;
  Ctx.Stream = &Stream;
  Ctx.Bitmap = &Bitmap;
  Ctx.Params = &Params;
  Ctx.Progress = &Progress;
  Ctx.ParamsOnly = ParamsOnly;
  Ctx.AllocationLimit = static_cast<png_alloc_size_t>(
      std::min<int64_t>(2 * std::max<int64_t>(Stream.Size(), 0) + (32 << 20), PNG_UINT_31_MAX));
  Ctx.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ReadError, IgnoreWarning, &Ctx, LimitedMalloc,
                                     LimitedFree);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Mutated chunks keep their old checksums; fuzzing is about what lies behind them.
  if (Ctx.Png) {
    png_set_crc_action(Ctx.Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(Ctx.Png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  }
#endif
  if (Ctx.Png) Ctx.Info = png_create_info_struct(Ctx.Png);
  if (!Ctx.Png || !Ctx.Info) {
    png_destroy_read_struct(Ctx.Png ? &Ctx.Png : nullptr, nullptr, nullptr);
    Progress.SetAborting();
    return;
  }
  bool Ok = false;
  try {
    Ok = ReadInner(Ctx);
  } catch (...) {
    Ok = false;
  }
  png_destroy_read_struct(&Ctx.Png, &Ctx.Info, nullptr);
  // A file that ends inside its picture keeps the rows it holds (the rest
  // stays blank) and says it is cut short, as every reader does; one that
  // ends after the last row has lost nothing but its end chunk.
  if (!Ok && Ctx.ShortRead && Ctx.RowsStarted && !ParamsOnly && !Progress.Aborting()) {
    Ok = true;
    if (!Ctx.RowsDone) Progress.Warn(kMsgTruncatedFile);
  }
  if (!Ok) Progress.SetAborting();
}

void WritePNGStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TPxMask* Mask,
                    const TProgressRec& Progress) {
  PngWriteContext Ctx;
  Ctx.Stream = &Stream;
  Ctx.Progress = &Progress;
  Ctx.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteError, IgnoreWarning);
  if (Ctx.Png) Ctx.Info = png_create_info_struct(Ctx.Png);
  if (!Ctx.Png || !Ctx.Info) {
    png_destroy_write_struct(Ctx.Png ? &Ctx.Png : nullptr, nullptr);
    throw EInvalidGraphic("Error on creating PNG");
  }
  bool Ok = false;
  try {
    WritePlan APlan;
    PlanWrite(Bitmap, Params, Mask, APlan);
    Ok = WriteInner(Ctx, APlan, Params);
  } catch (...) {
    png_destroy_write_struct(&Ctx.Png, &Ctx.Info);
    throw;
  }
  png_destroy_write_struct(&Ctx.Png, &Ctx.Info);
  if (!Ok) throw EInvalidGraphic("Error on creating PNG");
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

// Every pixel format goes to the writer as it is, with the alpha channel as
// a mask. The background colour travels between the file and the component.
class TPNGCodec : public TPxImageCodec {
 public:
  TPNGCodec() : TPxImageCodec(ioPNG) {}
  bool CanWrite() const override { return true; }
  bool TakesPixelFormat(TPxPixelFormat, bool) const override { return true; }
  bool WantsAlphaMask() const override { return true; }
  // Eight bytes alone are no PNG.
  bool DetectContent(int ContentType, TStream& Stream) override {
    return ContentType == ioPNG && Stream.Size() > 8 && IsPNGStream(Stream);
  }
  std::string DescriptionSuffix(const TIOParamsVals& Params) const override {
    return Params.PNG_Interlaced ? " Interlaced" : "";
  }
  // A palette keeps only full and no transparency.
  void KeepBitmapContent(TPxBitmap& Bitmap, TIOParamsVals& Params) const override {
    if (Params.SamplesPerPixel != 1) return;
    if (KeepColoursOfOneBit(Bitmap, Params).PartialAlpha) Params.SamplesPerPixel = 3, Params.BitsPerSample = 8;
  }
  void BeforeRead(TPxReadJob& Job) override {
    // A file without a background chunk keeps the component's colour.
    if (Job.FromFile) Job.Params.PNG_Background = PxColorToTRGB(Job.Background);
  }
  void Read(TPxReadJob& Job) override {
    ReadPNGStream(Job.Stream, *Job.Bitmap, Job.Params, Job.ParamsOnly, Job.Progress);
  }
  void AfterRead(TPxReadJob& Job) override {
    if (!Job.ParamsOnly) {
      Job.Background = TRGBToColor(Job.Params.PNG_Background);
      Job.BackgroundRead = true;
    }
  }
  void Write(TPxWriteJob& Job) override {
    WritePNGStream(Job.Stream, Job.Bitmap, Job.Params, Job.AlphaMask, Job.Progress);
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewPNGCodec() {
  return std::make_unique<TPNGCodec>();
}

}  // namespace vindral
