#include "imaging/formats/PNGCodec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CodePages.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/io/ImageCodec.h"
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
};

// libpng allocates the length a chunk claims before it reads the chunk (and
// only warns when that is more than the chunk limit), so a damaged length
// asks for up to 2 GB. No block libpng needs is larger than the file plus
// room for unpacked texts and its row buffers: larger requests fail, which
// libpng takes as a chunk to skip or an error.
png_voidp LimitedMalloc(png_structp Png, png_alloc_size_t Size) {
  const auto* ctx = static_cast<const PngReadContext*>(png_get_mem_ptr(Png));
  if (ctx && Size > ctx->AllocationLimit) return nullptr;
  return std::malloc(Size);
}
void LimitedFree(png_structp, png_voidp Block) {
  std::free(Block);
}

void ReadData(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* ctx = static_cast<PngReadContext*>(png_get_io_ptr(Png));
  bool ok = false;
  try {
    ok = ReadExact(*ctx->Stream, Data, static_cast<int64_t>(Length));
  } catch (...) {
    ok = false;
  }
  if (!ok) png_error(Png, "short read");
}

void ReadError(png_structp Png, png_const_charp) {
  png_longjmp(Png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

std::string TextToUtf8(const png_text& Text, const char* Value, size_t Length) {
  std::string s(Value ? Value : "", Value ? Length : 0);
  // tEXt and zTXt hold Latin-1, iTXt UTF-8.
  if (Text.compression == PNG_ITXT_COMPRESSION_NONE || Text.compression == PNG_ITXT_COMPRESSION_zTXt) return s;
  return Windows1252ToUtf8(s);
}

uint8_t ScaleTo8(unsigned Value, int Depth) {
  if (Depth >= 16) return static_cast<uint8_t>(Value >> 8);
  if (Depth == 8) return static_cast<uint8_t>(Value);
  const unsigned max = (1u << Depth) - 1;
  return static_cast<uint8_t>(std::min(Value, max) * 255 / max);
}

// The text chunks libpng has met so far, in file order.
void CollectTexts(PngReadContext& ctx) {
  TIOParamsVals& params = *ctx.Params;
  params.PNG_TextKeys.clear();
  params.PNG_TextValues.clear();
  png_textp texts = nullptr;
  int textCount = 0;
  png_get_text(ctx.Png, ctx.Info, &texts, &textCount);
  for (int i = 0; i < textCount; ++i) {
    params.PNG_TextKeys.push_back(Windows1252ToUtf8(texts[i].key ? texts[i].key : ""));
    const size_t length =
        texts[i].compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length : texts[i].text_length;
    params.PNG_TextValues.push_back(TextToUtf8(texts[i], texts[i].text, length));
  }
}

// False when libpng gave up or the data ran out (the abort flag is set by
// the caller).
bool ReadInner(PngReadContext& ctx) {
  if (setjmp(png_jmpbuf(ctx.Png))) return false;
  TIOParamsVals& params = *ctx.Params;
  const TProgressRec& progress = *ctx.Progress;
  png_set_read_fn(ctx.Png, &ctx, ReadData);
  png_set_chunk_malloc_max(ctx.Png, ctx.AllocationLimit);
  png_read_info(ctx.Png, ctx.Info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(ctx.Png, ctx.Info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);

  CollectTexts(ctx);

  png_colorp palette = nullptr;
  int paletteCount = 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(ctx.Png, ctx.Info, &palette, &paletteCount);
  png_color_16p background = nullptr;
  if (png_get_bKGD(ctx.Png, ctx.Info, &background) && background) {
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
      if (background->index < paletteCount) {
        const png_color& c = palette[background->index];
        params.PNG_Background = TRGB{c.blue, c.green, c.red};
      }
    } else if (colorType & PNG_COLOR_MASK_COLOR) {
      params.PNG_Background =
          TRGB{ScaleTo8(background->blue, depth), ScaleTo8(background->green, depth), ScaleTo8(background->red, depth)};
    } else {
      const uint8_t g = ScaleTo8(background->gray, depth);
      params.PNG_Background = TRGB{g, g, g};
    }
  }

  const bool gray = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
  const bool native = params.IsNativePixelFormat && (depth == 8 || depth == 16) &&
                      (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_PALETTE);
  if (native) {
    if (depth == 16) png_set_swap(ctx.Png);
  } else {
    if ((colorType == PNG_COLOR_TYPE_PALETTE && depth >= 2) ||
        (colorType == PNG_COLOR_TYPE_GRAY && depth >= 2 && depth < 8))
      png_set_expand(ctx.Png);
    if (depth == 16) png_set_strip_16(ctx.Png);
    if (depth >= 2 && depth < 8) png_set_packing(ctx.Png);
    if (gray && depth > 1) png_set_gray_to_rgb(ctx.Png);
    if (depth > 1) {
      png_set_bgr(ctx.Png);
      if (png_get_valid(ctx.Png, ctx.Info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(ctx.Png);
    }
  }
  const int passes = png_set_interlace_handling(ctx.Png);
  png_read_update_info(ctx.Png, ctx.Info);
  ctx.Channels = png_get_channels(ctx.Png, ctx.Info);

  params.ImageCount = 1;
  params.Width = params.OriginalWidth = static_cast<int>(width);
  params.Height = params.OriginalHeight = static_cast<int>(height);
  params.BitsPerSample = depth;
  switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
      params.SamplesPerPixel = 3;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      params.SamplesPerPixel = 2;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      params.SamplesPerPixel = 4;
      break;
    default:
      params.SamplesPerPixel = 1;
      break;
  }
  // Only a resolution in pixels per metre is one; the unit-less pHYs is an
  // aspect ratio.
  int dpiX = PixelsPerMetreToDpi(png_get_x_pixels_per_meter(ctx.Png, ctx.Info));
  int dpiY = PixelsPerMetreToDpi(png_get_y_pixels_per_meter(ctx.Png, ctx.Info));
  params.SetDpiX(dpiX == 0 ? DefaultDPIX : dpiX);
  params.SetDpiY(dpiY == 0 ? DefaultDPIY : dpiY);
  params.FreeColorMap();
  if (colorType == PNG_COLOR_TYPE_PALETTE && paletteCount > 0) {
    TRGB* map = NewColorMap(params, paletteCount);
    for (int i = 0; i < paletteCount; ++i) map[i] = TRGB{palette[i].blue, palette[i].green, palette[i].red};
  }
  params.PNG_Interlaced = interlace != PNG_INTERLACE_NONE;
  if (ctx.ParamsOnly) return true;

  TPxPixelFormat format = px24RGB;
  if (depth == 1 && colorType != PNG_COLOR_TYPE_PALETTE)
    format = px1g;
  else if (native && colorType == PNG_COLOR_TYPE_PALETTE)
    format = px8p;
  else if (native)
    format = depth == 16 ? px16g : px8g;
  const int64_t rowBytes = static_cast<int64_t>(png_get_rowbytes(ctx.Png, ctx.Info));
  // Deflate packs at most about 1032 bytes into one.
  if (!PixelMemoryFitsData(width, height, std::max<int>(PixelFormatBits[format], ctx.Channels * 8),
                           BytesLeft(*ctx.Stream), 1100) ||
      !ctx.Bitmap->Allocate(static_cast<int>(width), static_cast<int>(height), format))
    return false;
  TPxBitmap& bitmap = *ctx.Bitmap;
  if (format == px8p) {
    const int entries = 1 << std::min(depth, 8);
    for (int i = 0; i < entries && i < params.ColorMapCount(); ++i) bitmap.SetPaletteEntry(i, params.ColorMap[i]);
    bitmap.SetPaletteUsed(entries);
  }
  TPxBitmap* alpha = nullptr;
  if (ctx.Channels == 4) {
    alpha = bitmap.GetAlphaChannel();
    alpha->SetFull(false);
  }
  // libpng expands no transparency of 1-bit files: the two values take
  // their alpha from the tRNS chunk here.
  uint8_t bitAlpha[2] = {255, 255};
  if (depth == 1 && png_get_valid(ctx.Png, ctx.Info, PNG_INFO_tRNS)) {
    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColor = nullptr;
    png_get_tRNS(ctx.Png, ctx.Info, &transAlpha, &transCount, &transColor);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
      for (int i = 0; i < 2 && i < transCount && transAlpha; ++i) bitAlpha[i] = transAlpha[i];
    } else if (transColor && transColor->gray <= 1) {
      bitAlpha[transColor->gray] = 0;
    }
    if (bitAlpha[0] != 255 || bitAlpha[1] != 255) {
      alpha = bitmap.GetAlphaChannel();
      alpha->SetFull(false);
    }
  }
  ctx.PaletteBits = depth == 1 && colorType == PNG_COLOR_TYPE_PALETTE;
  const bool buffered = ctx.Channels == 4 || ctx.PaletteBits;
  const bool interlaced = passes > 1;
  if (buffered) {
    // Passes of an interlaced file build on the rows of the earlier passes,
    // so those rows need the whole image.
    const int64_t rowsHeld = interlaced ? height : 1;
    ctx.Buffer.assign(static_cast<size_t>(rowBytes * rowsHeld + 1), 0);
  }
  TRGB colors[2] = {params.ColorMapCount() > 0 ? params.ColorMap[0] : TRGB{},
                    params.ColorMapCount() > 1 ? params.ColorMap[1] : TRGB{}};

  const double percentPerRow = 100.0 / (static_cast<double>(height) * passes);
  TPercentReporter reporter(progress);
  int64_t done = 0;
  for (int pass = 0; pass < passes && !progress.Aborting(); ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      if (progress.Aborting()) break;
      uint8_t* line = bitmap.Scanline(static_cast<int>(y));
      if (!buffered) {
        png_read_row(ctx.Png, line, nullptr);
        if (alpha) {
          uint8_t* a = alpha->Scanline(static_cast<int>(y));
          for (png_uint_32 x = 0; x < width; ++x) a[x] = bitAlpha[(line[x >> 3] >> (7 - (x & 7))) & 1];
        }
      } else {
        uint8_t* row = ctx.Buffer.data() + (interlaced ? rowBytes * y : 0);
        png_read_row(ctx.Png, row, nullptr);
        if (ctx.Channels == 4) {
          uint8_t* a = alpha->Scanline(static_cast<int>(y));
          line = bitmap.Scanline(static_cast<int>(y));
          for (png_uint_32 x = 0; x < width; ++x, row += 4, line += 3) {
            line[0] = row[0];
            line[1] = row[1];
            line[2] = row[2];
            a[x] = row[3];
          }
        } else {
          auto* out = reinterpret_cast<TRGB*>(line);
          uint8_t* a = alpha ? alpha->Scanline(static_cast<int>(y)) : nullptr;
          for (png_uint_32 x = 0; x < width; ++x) {
            const int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            out[x] = colors[bit];
            if (a) a[x] = bitAlpha[bit];
          }
        }
      }
      ++done;
      reporter.Report(static_cast<int>(done * percentPerRow));
    }
  }
  if (!progress.Aborting()) {
    // Text chunks may follow the image data too.
    png_read_end(ctx.Png, ctx.Info);
    CollectTexts(ctx);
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
  auto* ctx = static_cast<PngWriteContext*>(png_get_io_ptr(Png));
  if (ctx->Progress->Aborting()) return;
  int64_t written = 0;
  try {
    written = ctx->Stream->Write(Data, static_cast<int64_t>(Length));
  } catch (...) {
    written = 0;
  }
  if (written < static_cast<int64_t>(Length)) ctx->Progress->SetAborting();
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
  TPxBitmap& src = *Plan.Source;
  const int width = src.Width();
  const uint8_t* line = src.Scanline(Y);
  uint8_t* out = Plan.Row.data();
  switch (Plan.Kind) {
    case RowKind::RGB:
    case RowKind::Gray1:
      return line;
    case RowKind::RGBA: {
      const uint8_t* a = Plan.Mask->GetScanline(Y);
      for (int x = 0; x < width; ++x, line += 3, out += 4) {
        out[0] = line[0];
        out[1] = line[1];
        out[2] = line[2];
        out[3] = a ? a[x] : 255;
      }
      return Plan.Row.data();
    }
    case RowKind::Gray16: {
      auto* words = reinterpret_cast<uint16_t*>(out);
      if (src.PixelFormat() == px16g) {
        std::memcpy(words, line, static_cast<size_t>(width) * 2);
      } else {
        // 8-bit levels become full-range 16-bit samples (255 is 65535). The
        // image is gray, so any channel is its level; a palette index is not.
        for (int x = 0; x < width; ++x) words[x] = static_cast<uint16_t>(src.GetPixelAsRGB(x, Y).r * 257);
      }
      return out;
    }
    case RowKind::Gray8:
      if (src.PixelFormat() == px8g) return line;
      for (int x = 0; x < width; ++x) out[x] = src.GetPixelAsRGB(x, Y).r;
      return out;
    case RowKind::Palette:
      if (src.PixelFormat() == px8p && Plan.Kind == RowKind::Palette) return line;
      if (src.PixelFormat() == px24RGB) {
        const TRGB* px = reinterpret_cast<const TRGB*>(line);
        for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(Plan.Quantizer->RGBIndex(px[x]));
      } else {
        for (int x = 0; x < width; ++x)
          out[x] = static_cast<uint8_t>(Plan.Quantizer->RGBIndex(src.GetPixelAsRGB(x, Y)));
      }
      return out;
    case RowKind::MaskedPalette: {
      const uint8_t* a = Plan.Mask->GetScanline(Y);
      for (int x = 0; x < width; ++x)
        out[x] = a && a[x] == 255 ? static_cast<uint8_t>(Plan.Quantizer->RGBIndex(src.GetPixelAsRGB(x, Y)) + 1) : 0;
      return out;
    }
  }
  return line;
}

// The file layout for the bitmap and the parameters.
void PlanWrite(TPxBitmap& Bitmap, TIOParamsVals& Params, TPxMask* Mask, WritePlan& Plan) {
  int bits = Params.BitsPerSample;
  const bool onePerPixel = Params.SamplesPerPixel == 1;
  if (onePerPixel && bits != 1 && bits != 8 && bits != 16) bits = 8;
  const TPxPixelFormat format = Bitmap.PixelFormat();
  Plan.Source = &Bitmap;
  auto copyAs = [&](TPxPixelFormat F) {
    Plan.Temp = std::make_unique<TPxBitmap>();
    Plan.Temp->Assign(Bitmap);
    Plan.Temp->SetPixelFormat(F);
    Plan.Source = Plan.Temp.get();
  };
  if (bits == 1 && onePerPixel) {
    if (format != px1g) {
      TRGB c0, c1;
      Plan.Temp = MakeBilevelFromTwoColors(Bitmap, c0, c1);
      if (Plan.Temp)
        Plan.Source = Plan.Temp.get();
      else
        copyAs(px1g);
    }
  } else if (format == px1g || (!onePerPixel && format != px24RGB) ||
             (format != px8p && format != px8g && format != px16g && format != px24RGB)) {
    // Colour rows are written from px24RGB.
    copyAs(px24RGB);
  }
  TPxBitmap& src = *Plan.Source;
  const int width = src.Width();
  const bool masked = Mask && !Mask->Full() && Mask->Width() == width && Mask->Height() == src.Height();
  Plan.Mask = masked ? Mask : nullptr;

  if (!onePerPixel) {
    Plan.Depth = 8;
    Plan.ColorType = masked ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    Plan.Kind = masked ? RowKind::RGBA : RowKind::RGB;
    const TRGB bg = Params.PNG_Background;
    Plan.Background.red = bg.r;
    Plan.Background.green = bg.g;
    Plan.Background.blue = bg.b;
    Plan.HasBackground = true;
  } else if (src.PixelFormat() == px1g) {
    Plan.Depth = 1;
    Plan.ColorType = PNG_COLOR_TYPE_GRAY;
    Plan.Kind = RowKind::Gray1;
    Plan.HasBackground = true;
  } else if (masked) {
    Plan.Depth = 8;
    Plan.ColorType = PNG_COLOR_TYPE_PALETTE;
    Plan.Kind = RowKind::MaskedPalette;
    const int colours = std::min(1 << std::min(bits, 8), 255);
    std::vector<TRGB> table(static_cast<size_t>(colours));
    Plan.Quantizer = std::make_unique<TPxQuantizer>(src, table.data(), colours);
    const int entries = std::min((1 << std::min(bits, 8)) + 1, 256);
    const TRGB bg = Params.PNG_Background;
    Plan.Palette.push_back(png_color{bg.r, bg.g, bg.b});
    for (int i = 0; i + 1 < entries && i < colours; ++i)
      Plan.Palette.push_back(png_color{table[i].r, table[i].g, table[i].b});
    Plan.Transparent0 = true;
    Plan.Background.index = 0;
    Plan.HasBackground = true;
  } else {
    std::vector<TRGB> table(256);
    Plan.Quantizer = std::make_unique<TPxQuantizer>(src, table.data(), 256);
    Plan.Depth = bits;
    if (Plan.Quantizer->IsGray()) {
      Plan.ColorType = PNG_COLOR_TYPE_GRAY;
      Plan.Kind = bits == 16 ? RowKind::Gray16 : RowKind::Gray8;
      Plan.HasBackground = true;
    } else {
      Plan.ColorType = PNG_COLOR_TYPE_PALETTE;
      Plan.Kind = RowKind::Palette;
      for (const TRGB& c : table) Plan.Palette.push_back(png_color{c.r, c.g, c.b});
      Plan.Background.index = static_cast<png_byte>(Plan.Quantizer->RGBIndex(Params.PNG_Background));
      Plan.HasBackground = true;
    }
  }
  const size_t rowBytes = static_cast<size_t>(width) * 4 + 16;
  Plan.Row.assign(rowBytes, 0);

  const size_t count = std::min(Params.PNG_TextKeys.size(), Params.PNG_TextValues.size());
  for (size_t i = 0; i < count; ++i) {
    std::string key = Utf8ToWindows1252(Params.PNG_TextKeys[i]);
    // libpng refuses keywords outside 1 to 79 characters.
    if (key.empty() || key.size() > 79) continue;
    Plan.Keys.push_back(key);
    // tEXt holds Latin-1; a text with other characters (the euro sign, say)
    // goes into an iTXt chunk as UTF-8 so that other programs read it too.
    const std::string& value = Params.PNG_TextValues[i];
    std::string latin1 = Utf8ToWindows1252(value);
    const bool fits = Windows1252ToUtf8(latin1) == value && std::none_of(latin1.begin(), latin1.end(), [](char c) {
                        return static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) <= 0x9F;
                      });
    Plan.Values.push_back(fits ? latin1 : value);
    Plan.Unicode.push_back(!fits);
  }
  for (size_t i = 0; i < Plan.Keys.size(); ++i) {
    png_text t{};
    t.compression = Plan.Unicode[i] ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
    t.key = Plan.Keys[i].data();
    t.text = Plan.Values[i].data();
    t.text_length = Plan.Values[i].size();
    if (Plan.Unicode[i]) t.itxt_length = Plan.Values[i].size();
    Plan.Texts.push_back(t);
  }
}

bool WriteInner(PngWriteContext& ctx, WritePlan& Plan, TIOParamsVals& Params) {
  if (setjmp(png_jmpbuf(ctx.Png))) return false;
  const TProgressRec& progress = *ctx.Progress;
  png_set_write_fn(ctx.Png, &ctx, WriteData, FlushData);
  TPxBitmap& src = *Plan.Source;
  const png_uint_32 width = static_cast<png_uint_32>(src.Width());
  const png_uint_32 height = static_cast<png_uint_32>(src.Height());
  png_set_IHDR(ctx.Png, ctx.Info, width, height, Plan.Depth, Plan.ColorType,
               Params.PNG_Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(ctx.Png, ctx.Info, static_cast<png_uint_32>(std::max(DpiToPixelsPerMetre(Params.DpiX), 0)),
               static_cast<png_uint_32>(std::max(DpiToPixelsPerMetre(Params.DpiY), 0)), PNG_RESOLUTION_METER);
  png_set_filter(ctx.Png, PNG_FILTER_TYPE_BASE,
                 Params.PNG_Filter == ioPNG_FILTER_SUB     ? PNG_FILTER_SUB
                 : Params.PNG_Filter == ioPNG_FILTER_PAETH ? PNG_FILTER_PAETH
                                                           : PNG_FILTER_NONE);
  if (!Plan.Palette.empty())
    png_set_PLTE(ctx.Png, ctx.Info, Plan.Palette.data(), static_cast<int>(Plan.Palette.size()));
  if (Plan.Transparent0) {
    png_byte alpha0 = 0;
    png_set_tRNS(ctx.Png, ctx.Info, &alpha0, 1, nullptr);
  }
  if (Plan.HasBackground) png_set_bKGD(ctx.Png, ctx.Info, &Plan.Background);
  png_set_compression_level(ctx.Png, std::clamp(Params.PNG_Compression, 0, 9));
  if (!Plan.Texts.empty()) png_set_text(ctx.Png, ctx.Info, Plan.Texts.data(), static_cast<int>(Plan.Texts.size()));
  png_write_info(ctx.Png, ctx.Info);
  if (Plan.ColorType & PNG_COLOR_MASK_COLOR) png_set_bgr(ctx.Png);
  if (Plan.Depth == 16) png_set_swap(ctx.Png);
  const int passes = png_set_interlace_handling(ctx.Png);
  const double percentPerRow = height > 0 ? 100.0 / (static_cast<double>(height) * passes) : 0;
  int64_t done = 0;
  for (int pass = 0; pass < passes && !progress.Aborting(); ++pass)
    for (png_uint_32 y = 0; y < height && !progress.Aborting(); ++y) {
      png_write_row(ctx.Png, MakeRow(Plan, static_cast<int>(y)));
      ++done;
      ReportPercent(progress, static_cast<int>(done * percentPerRow));
    }
  if (!progress.Aborting()) png_write_end(ctx.Png, ctx.Info);
  return true;
}

}  // namespace

void ReadPNGStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   const TProgressRec& Progress) {
  PngReadContext ctx;
  ctx.Stream = &Stream;
  ctx.Bitmap = &Bitmap;
  ctx.Params = &Params;
  ctx.Progress = &Progress;
  ctx.ParamsOnly = ParamsOnly;
  ctx.AllocationLimit = static_cast<png_alloc_size_t>(
      std::min<int64_t>(2 * std::max<int64_t>(Stream.Size(), 0) + (32 << 20), PNG_UINT_31_MAX));
  ctx.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ReadError, IgnoreWarning, &ctx, LimitedMalloc,
                                     LimitedFree);
  if (ctx.Png) ctx.Info = png_create_info_struct(ctx.Png);
  if (!ctx.Png || !ctx.Info) {
    png_destroy_read_struct(ctx.Png ? &ctx.Png : nullptr, nullptr, nullptr);
    Progress.SetAborting();
    return;
  }
  bool ok = false;
  try {
    ok = ReadInner(ctx);
  } catch (...) {
    ok = false;
  }
  png_destroy_read_struct(&ctx.Png, &ctx.Info, nullptr);
  if (!ok) Progress.SetAborting();
}

void WritePNGStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TPxMask* Mask,
                    const TProgressRec& Progress) {
  PngWriteContext ctx;
  ctx.Stream = &Stream;
  ctx.Progress = &Progress;
  ctx.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteError, IgnoreWarning);
  if (ctx.Png) ctx.Info = png_create_info_struct(ctx.Png);
  if (!ctx.Png || !ctx.Info) {
    png_destroy_write_struct(ctx.Png ? &ctx.Png : nullptr, nullptr);
    throw EInvalidGraphic("Error on creating PNG");
  }
  bool ok = false;
  try {
    WritePlan plan;
    PlanWrite(Bitmap, Params, Mask, plan);
    ok = WriteInner(ctx, plan, Params);
  } catch (...) {
    png_destroy_write_struct(&ctx.Png, &ctx.Info);
    throw;
  }
  png_destroy_write_struct(&ctx.Png, &ctx.Info);
  if (!ok) throw EInvalidGraphic("Error on creating PNG");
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
