#include "imaging/formats/ICOCodec.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/BMPCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/PNGCodec.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxQuantizer.h"
#include "imaging/model/PxStreams.h"
#include "imaging/processing/PxResample.h"

namespace vindral {

namespace {

struct DirEntry {
  int Width = 0, Height = 0, ColorCount = 0;
  int Planes = 0, BitCount = 0;  // hot spot x and y of a cursor
  uint32_t Size = 0, Offset = 0;
};

DirEntry ParseEntry(const uint8_t* E) {
  DirEntry e;
  e.Width = E[0];
  e.Height = E[1];
  e.ColorCount = E[2];
  e.Planes = GetLE16(E + 4);
  e.BitCount = GetLE16(E + 6);
  e.Size = GetLE32(E + 8);
  e.Offset = GetLE32(E + 12);
  return e;
}

bool IsBlack(TRGB C) {
  return C.r == 0 && C.g == 0 && C.b == 0;
}
bool IsWhite(TRGB C) {
  return C.r == 255 && C.g == 255 && C.b == 255;
}

// What differs between icons and cursors when the DIB of an image is read.
struct ImageRules {
  bool Cursor = false;
  TRGB Background;
};

// Reads the DIB of one icon or cursor image at the stream's position.
// Width and Height come from the directory entry (0: from the header).
void ReadIconDIB(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, bool IgnoreMask,
                 std::unique_ptr<TPxMask>& AlphaMask, const TProgressRec& Progress, bool ParamsOnly,
                 const DirEntry& Entry, const ImageRules& Rules) {
  uint8_t header[40];
  if (!ReadExact(Stream, header, 40)) {
    Progress.SetAborting();
    return;
  }
  if (!Rules.Cursor && header[0] == 0x89 && header[1] == 'P' && header[2] == 'N' && header[3] == 'G') {
    Stream.Seek(-40, soCurrent);
    // A PNG image is decoded in full, also when only the parameters are asked.
    std::unique_ptr<TPxBitmap> scratch;
    if (!Bitmap) scratch = std::make_unique<TPxBitmap>();
    ReadPNGStream(Stream, Bitmap ? *Bitmap : *scratch, Params, false, Progress);
    return;
  }
  const uint32_t headerSize = GetLE32(header);
  const int32_t headerWidth = GetLE32s(header + 4);
  const int32_t headerHeight = GetLE32s(header + 8) / 2;
  if (headerSize < 40 || headerWidth < 0 || headerHeight < 0 || headerSize > BytesLeft(Stream) + 40) {
    Progress.SetAborting();
    return;
  }
  Stream.Seek(headerSize - 40, soCurrent);
  int dpiX = PixelsPerMetreToDpi(GetLE32s(header + 24));
  int dpiY = PixelsPerMetreToDpi(GetLE32s(header + 28));
  Params.SetDpiX(dpiX < 1 ? DefaultDPIX : dpiX);
  Params.SetDpiY(dpiY < 1 ? DefaultDPIY : dpiY);

  int bits = GetLE16(header + 14);
  if (bits == 0 && !Rules.Cursor) bits = Entry.BitCount;
  if (bits == 0) bits = Entry.ColorCount ? CeilLog2(Entry.ColorCount) : 0;
  if (bits <= 0) {
    Progress.SetAborting();
    return;
  }
  if (Rules.Cursor) {
    Params.SamplesPerPixel = 1;
    Params.BitsPerSample = bits;
  } else if (bits == 32) {
    Params.BitsPerSample = 8, Params.SamplesPerPixel = 4;
  } else if (bits > 8) {
    Params.BitsPerSample = 8, Params.SamplesPerPixel = 3;
  } else {
    Params.BitsPerSample = bits, Params.SamplesPerPixel = 1;
  }

  int width = Entry.Width ? Entry.Width : headerWidth;
  int height = Entry.Height ? Entry.Height : headerHeight;
  // Entries of 256 pixels store 0 or a cut byte: the header wins.
  if (Entry.Width != 0 && Entry.Width != headerWidth && headerWidth < 2048 && headerHeight < 2048) {
    width = headerWidth;
    height = headerHeight;
  }

  Params.FreeColorMap();
  int tableSize = 0;
  if (Rules.Cursor) {
    tableSize = Entry.ColorCount ? (Entry.ColorCount == 255 ? 256 : Entry.ColorCount) : bits <= 8 ? 1 << bits : 0;
    if (tableSize > 256) tableSize = 0;
  } else if (bits <= 8) {
    tableSize = 1 << bits;
    // A header that names fewer colours stores only those.
    const uint32_t used = GetLE32(header + 32);
    if (used > 0 && used < static_cast<uint32_t>(tableSize)) tableSize = static_cast<int>(used);
  }
  if (tableSize > 0) {
    std::vector<uint8_t> table(static_cast<size_t>(tableSize) * 4, 0);
    Stream.Read(table.data(), static_cast<int64_t>(table.size()));
    TRGB* map = NewColorMap(Params, tableSize);
    for (int i = 0; i < tableSize; ++i) map[i] = TRGB{table[4 * i], table[4 * i + 1], table[4 * i + 2]};
  }
  Params.Width = Params.OriginalWidth = width;
  Params.Height = Params.OriginalHeight = height;
  if (ParamsOnly || !Bitmap) return;
  if (width <= 0 || height <= 0) {
    Progress.SetAborting();
    return;
  }

  const std::vector<TRGB>& map = Params.ColorMap;
  const int colours = Params.ColorMapCount();
  const bool blackWhite = colours == 2 && IsBlack(map[0]) && IsWhite(map[1]);
  const bool whiteBlack = colours == 2 && IsWhite(map[0]) && IsBlack(map[1]);
  // Two-colour images other than black and white keep their colours.
  const bool bilevel = bits == 1 && (blackWhite || whiteBlack || colours < 2);
  const bool paletted = (bits <= 8 && !bilevel);
  TPxPixelFormat format = px24RGB;
  if (bilevel) {
    format = px1g;
  } else if (!Rules.Cursor && Params.IsNativePixelFormat) {
    if (paletted)
      format = px8p;
    else if (bits != 24 && bits != 32)
      throw Exception("Unsupported pixel format");
  }
  const int64_t xorRow = AlignedRowLength64(width, bits, 32);
  const int64_t andRow = AlignedRowLength64(width, 1, 32);
  if (!PixelMemoryFitsData(width, height, std::max(PixelFormatBits[format], 8), BytesLeft(Stream),
                           std::max<int64_t>(1, 32 / bits)) ||
      !Bitmap->Allocate(width, height, format)) {
    Progress.SetAborting();
    return;
  }
  if (format == px8p) {
    for (int i = 0; i < colours; ++i) Bitmap->SetPaletteEntry(i, map[i]);
    Bitmap->SetPaletteUsed(1 << bits);
  }
  TPxMask* mask = nullptr;
  if (!IgnoreMask) {
    if (!AlphaMask) AlphaMask = std::make_unique<TPxMask>();
    mask = AlphaMask.get();
    mask->AllocateBits(width, height, 8);
    mask->Fill(255);
    mask->SetFull(false);
  }

  // Other depths leave the image as allocated: their rows are not read, so
  // a damaged header cannot make them large.
  const bool decodable = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
  if (!decodable) {
    if (mask && !Rules.Cursor) AlphaMask.reset();
    return;
  }
  TPxBufferedReadStream in(Stream, 65536, false);
  std::vector<uint8_t> xorData(static_cast<size_t>(xorRow * height), 0);
  in.Read(xorData.data(), static_cast<int64_t>(xorData.size()));
  const bool andPresent = in.Remaining() >= andRow * height;
  std::vector<uint8_t> andData(static_cast<size_t>(andRow * height), 0);
  in.Read(andData.data(), static_cast<int64_t>(andData.size()));
  Stream.SetPosition(in.Position());
  auto stored = [&](int Y, const std::vector<uint8_t>& Data, int64_t RowLength) {
    return Data.data() + static_cast<size_t>((height - 1 - Y) * RowLength);
  };
  const bool whiteBackground = IsWhite(Rules.Background);

  for (int y = 0; y < height; ++y) {
    const uint8_t* x8 = stored(y, xorData, xorRow);
    const uint8_t* a1 = stored(y, andData, andRow);
    uint8_t* line = Bitmap->Scanline(y);
    uint8_t* m = mask ? mask->GetScanline(y) : nullptr;
    auto transparent = [&](int X) { return (a1[X >> 3] >> (7 - (X & 7))) & 1; };
    if (bilevel) {
      std::memcpy(line, x8, static_cast<size_t>(std::min<int64_t>(xorRow, Bitmap->RowLen())));
      if (whiteBlack)
        for (int i = 0; i < Bitmap->RowLen(); ++i) line[i] = static_cast<uint8_t>(~line[i]);
      for (int x = 0; x < width; ++x)
        if (transparent(x)) {
          if (m) m[x] = 0;
          // Transparent pixels show the background: white turns their bit.
          if (whiteBackground) line[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    } else if (paletted) {
      for (int x = 0; x < width; ++x) {
        const unsigned index = bits == 8   ? x8[x]
                               : bits == 4 ? ((x & 1) ? x8[x >> 1] & 0x0F : x8[x >> 1] >> 4)
                               : bits == 2 ? (x8[x >> 2] >> (6 - 2 * (x & 3))) & 3
                                           : (x8[x >> 3] >> (7 - (x & 7))) & 1;
        const bool clear = transparent(x);
        if (clear && m) m[x] = 0;
        if (format == px8p)
          line[x] = static_cast<uint8_t>(index);
        else
          reinterpret_cast<TRGB*>(line)[x] = clear                                    ? Rules.Background
                                             : index < static_cast<unsigned>(colours) ? map[index]
                                                                                      : TRGB{};
      }
    } else if (bits == 24) {
      std::memcpy(line, x8, static_cast<size_t>(width) * 3);
      if (m && andPresent)
        for (int x = 0; x < width; ++x) m[x] = transparent(x) ? 0 : 255;
    } else if (bits == 32) {
      for (int x = 0; x < width; ++x) {
        line[3 * x] = x8[4 * x];
        line[3 * x + 1] = x8[4 * x + 1];
        line[3 * x + 2] = x8[4 * x + 2];
        if (m) m[x] = x8[4 * x + 3];
      }
    }
  }
  if (mask && bits == 32) {
    bool allZero = true;
    for (int y = 0; y < height && allZero; ++y) {
      const uint8_t* x8 = stored(y, xorData, xorRow);
      for (int x = 0; x < width && allZero; ++x) allZero = x8[4 * x + 3] == 0;
    }
    // Icons of older systems leave the fourth bytes 0 and keep their
    // transparency in the AND mask.
    if (allZero && andPresent)
      for (int y = 0; y < height; ++y) {
        const uint8_t* a1 = stored(y, andData, andRow);
        uint8_t* m = mask->GetScanline(y);
        for (int x = 0; x < width; ++x) m[x] = (a1[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
      }
  }
  if (mask && !Rules.Cursor) {
    mask->SyncFull();
    bool full = true;
    for (int y = 0; y < height && full; ++y) {
      const uint8_t* m = mask->GetScanline(y);
      for (int x = 0; x < width && full; ++x) full = m[x] == 255;
    }
    if (full) AlphaMask.reset();
  }
}

// A nearest-pixel copy of Source at Width x Height, in Source's format.
std::unique_ptr<TPxBitmap> ScaledCopy(TPxBitmap& Source, int Width, int Height) {
  auto dest = std::make_unique<TPxBitmap>();
  const TPxPixelFormat format = Source.PixelFormat();
  if (!dest->Allocate(Width, Height, format)) return dest;
  if (format == px8p) dest->SetPalette(Source.GetPalette(), Source.GetPaletteLength());
  const int sw = Source.Width(), sh = Source.Height();
  TPxBitmap* alpha = Source.HasAlphaChannel() ? Source.GetAlphaChannel() : nullptr;
  for (int y = 0; y < Height; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * sh / Height);
    for (int x = 0; x < Width; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * sw / Width);
      switch (format) {
        case px1g:
          SetBit(dest->Scanline(y), x, GetBit(Source.Scanline(sy), sx));
          break;
        case px8p:
          dest->Scanline(y)[x] = Source.Scanline(sy)[sx];
          break;
        default:
          dest->SetRGB(x, y, Source.GetPixelAsRGB(sx, sy));
          break;
      }
      if (alpha) dest->SetAlpha(x, y, alpha->GetByte(sx, sy));
    }
  }
  return dest;
}

// The work image of one icon entry: px1g pictures by nearest pixel, all
// others filtered (fast linear) into px24RGB, their alpha channel alike.
std::unique_ptr<TPxBitmap> ResampledCopy(TPxBitmap& Source, int Width, int Height) {
  const bool same = Source.Width() == Width && Source.Height() == Height;
  if (Source.PixelFormat() == px1g || same || Source.Width() * Source.Height() <= 1)
    return ScaledCopy(Source, Width, Height);
  TPxBitmap colour;
  TPxBitmap* source = &Source;
  if (Source.PixelFormat() != px24RGB) {
    colour.Assign(Source);
    colour.SetPixelFormat(px24RGB);
    source = &colour;
  }
  auto dest = std::make_unique<TPxBitmap>();
  if (!dest->Allocate(Width, Height, px24RGB)) return dest;
  ResampleImage(*source, *dest, rfFastLinear, nullptr, {});
  if (Source.HasAlphaChannel()) ResampleGray8(*Source.GetAlphaChannel(), *dest->GetAlphaChannel(), rfFastLinear);
  return dest;
}

}  // namespace

void ReadICOStream(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, bool IgnoreMask,
                   std::unique_ptr<TPxMask>& AlphaMask, const TProgressRec& Progress, bool ParamsOnly) {
  const int64_t start = Stream.Position();
  DirEntry entry;
  if (!Params.IsResource) {
    uint8_t header[6];
    if (!ReadExact(Stream, header, 6)) {
      Progress.SetAborting();
      return;
    }
    if (header[0] == 'B' && header[1] == 'M') {
      Stream.SetPosition(start);
      TPxBitmap scratch;
      ReadBMPStream(Stream, Bitmap ? *Bitmap : scratch, Stream.Size(), IgnoreMask, AlphaMask, false, ParamsOnly,
                    Progress, Params);
      return;
    }
    const int count = GetLE16(header + 4);
    if (Params.ICO_ImageIndex < 0 || Params.ICO_ImageIndex >= count) return;
    for (auto& size : Params.ICO_Sizes) size = TSize{};
    std::vector<DirEntry> entries;
    for (int i = 0; i < count; ++i) {
      uint8_t e[16];
      if (!ReadExact(Stream, e, 16)) break;
      entries.push_back(ParseEntry(e));
    }
    for (int i = 0; i < static_cast<int>(entries.size()) && i < 16; ++i) {
      const DirEntry& e = entries[i];
      if (e.Width == 0 || e.Height == 0) continue;
      Params.ICO_Sizes[i] = TSize{e.Width, e.Height};
      Params.ICO_BitCount[i] = e.BitCount ? e.BitCount : e.ColorCount ? CeilLog2(e.ColorCount) : 24;
    }
    if (Params.ICO_ImageIndex >= static_cast<int>(entries.size())) {
      Progress.SetAborting();
      return;
    }
    entry = entries[Params.ICO_ImageIndex];
    if (entry.Offset >= Stream.Size() - start) {
      Progress.SetAborting();
      return;
    }
    Stream.SetPosition(start + entry.Offset);
  } else {
    Params.SetImageIndex(0);
  }
  const int64_t imageStart = Stream.Position();
  if (Params.IsResource) {
    uint8_t header[16];
    if (!ReadExact(Stream, header, 16)) {
      Progress.SetAborting();
      return;
    }
    Stream.SetPosition(imageStart);
    entry.Width = std::clamp(GetLE32s(header + 4), 0, 65535);
    entry.Height = std::clamp(GetLE32s(header + 8) / 2, 0, 65535);
    Params.ICO_Sizes[0] = TSize{entry.Width, entry.Height};
  }
  ReadIconDIB(Stream, Bitmap, Params, IgnoreMask, AlphaMask, Progress, ParamsOnly, entry,
              ImageRules{false, Params.ICO_Background});
}

void ReadCURStream(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, bool IgnoreMask,
                   std::unique_ptr<TPxMask>& AlphaMask, const TProgressRec& Progress, bool ParamsOnly) {
  const int64_t start = Stream.Position();
  DirEntry entry;
  if (Params.IsResource) {
    uint8_t hot[4];
    if (!ReadExact(Stream, hot, 4)) {
      Progress.SetAborting();
      return;
    }
    Params.CUR_XHotSpot = GetLE16(hot);
    Params.CUR_YHotSpot = GetLE16(hot + 2);
    uint8_t header[16];
    const int64_t at = Stream.Position();
    if (!ReadExact(Stream, header, 16)) {
      Progress.SetAborting();
      return;
    }
    Stream.SetPosition(at);
    entry.Width = std::clamp(GetLE32s(header + 4), 0, 65535);
    entry.Height = std::clamp(GetLE32s(header + 8) / 2, 0, 65535);
  } else {
    uint8_t header[6];
    if (!ReadExact(Stream, header, 6)) {
      Progress.SetAborting();
      return;
    }
    const int count = GetLE16(header + 4);
    if (Params.CUR_ImageIndex < 0 || Params.CUR_ImageIndex >= count) return;
    uint8_t e[16];
    for (int i = 0; i <= Params.CUR_ImageIndex; ++i)
      if (!ReadExact(Stream, e, 16)) {
        Progress.SetAborting();
        return;
      }
    entry = ParseEntry(e);
    if (entry.Width == 0) entry.Width = 256;
    if (entry.Height == 0) entry.Height = 256;
    Params.CUR_XHotSpot = entry.Planes;
    Params.CUR_YHotSpot = entry.BitCount;
    entry.BitCount = 0;
    if (entry.Offset >= Stream.Size() - start) {
      Progress.SetAborting();
      return;
    }
    Stream.SetPosition(start + entry.Offset);
  }
  ReadIconDIB(Stream, Bitmap, Params, IgnoreMask, AlphaMask, Progress, ParamsOnly, entry,
              ImageRules{true, Params.CUR_Background});
}

void WriteICOStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const std::vector<int>& BitCount,
                    const std::vector<TSize>& Sizes, const TProgressRec& Progress) {
  const int n = static_cast<int>(Sizes.size());
  const int64_t fileStart = Stream.Position();
  uint8_t header[6] = {0, 0, 1, 0, 0, 0};
  PutLE16(header + 4, static_cast<uint32_t>(n));
  CodecWrite(Stream, Progress, header, 6);
  const int64_t directory = Stream.Position();
  std::vector<uint8_t> entries(static_cast<size_t>(n) * 16, 0);
  CodecWrite(Stream, Progress, entries.data(), static_cast<int64_t>(entries.size()));
  Params.FreeColorMap();
  if (Bitmap.PixelFormat() != px24RGB) {
    Params.BitsPerSample = 1;
    Params.SamplesPerPixel = 1;
  }
  for (int i = 0; i < n; ++i) {
    ReportPercent(Progress, static_cast<int>(i * (100.0 / n)));
    if (Progress.Aborting()) break;
    // Icon images are 1 to 256 pixels each way.
    const int w = std::clamp(Sizes[i].cx, 1, 256), h = std::clamp(Sizes[i].cy, 1, 256);
    std::unique_ptr<TPxBitmap> work = ResampledCopy(Bitmap, w, h);
    const int64_t imageStart = Stream.Position();

    int kind = i < static_cast<int>(BitCount.size()) ? BitCount[i] : 0;
    if (kind == 8 || kind == 32 || kind == 4 || kind == 1) {
    } else if (kind >= 5 || kind == 2 || kind == 3) {
      kind = 24;
    } else {
      const int spp = Params.SamplesPerPixel, bps = Params.BitsPerSample;
      kind = spp == 3 && bps == 8   ? 24
             : spp == 4 && bps == 8 ? 32
             : spp == 1 && bps == 1 ? 1
             : spp == 1 && bps == 4 ? 4
                                    : 8;
    }
    // The depths take their rows from px1g (1 bit), px8p or px24RGB (4 and 8
    // bits) and px24RGB (24 and 32 bits) images.
    const TPxPixelFormat format = work->PixelFormat();
    if (kind == 1 && format != px1g) work->SetPixelFormat(px1g);
    if ((kind == 4 || kind == 8) && format != px8p && format != px24RGB) work->SetPixelFormat(px24RGB);
    if ((kind == 24 || kind == 32) && format != px24RGB) work->SetPixelFormat(px24RGB);
    TPxBitmap* alpha = work->HasAlphaChannel() ? work->GetAlphaChannel() : nullptr;

    const int64_t xorRow = AlignedRowLength64(w, kind, 32);
    const int64_t andRow = AlignedRowLength64(w, 1, 32);
    uint8_t info[40] = {};
    PutLE32(info, 40);
    PutLE32(info + 4, static_cast<uint32_t>(w));
    PutLE32(info + 8, static_cast<uint32_t>(2 * h));
    PutLE16(info + 12, 1);
    PutLE16(info + 14, static_cast<uint32_t>(kind));
    if (kind <= 8) PutLE32(info + 20, static_cast<uint32_t>(w * h / 8 + h * xorRow));
    PutLE32(info + 24, static_cast<uint32_t>(DpiToPixelsPerMetre(Params.DpiX)));
    PutLE32(info + 28, static_cast<uint32_t>(DpiToPixelsPerMetre(Params.DpiY)));
    CodecWrite(Stream, Progress, info, 40);

    std::vector<uint8_t> table;
    auto addColour = [&](TRGB C) {
      table.push_back(C.b);
      table.push_back(C.g);
      table.push_back(C.r);
      table.push_back(0);
    };
    std::vector<uint8_t> xorData(static_cast<size_t>(xorRow * h), 0);
    auto row = [&](int Y) { return xorData.data() + static_cast<size_t>((h - 1 - Y) * xorRow); };
    if (kind == 24 || kind == 32) {
      for (int y = 0; y < h; ++y) {
        const uint8_t* px = work->Scanline(y);
        uint8_t* out = row(y);
        const uint8_t* a = alpha ? alpha->Scanline(y) : nullptr;
        for (int x = 0; x < w; ++x) {
          if (kind == 24) {
            std::memcpy(out + 3 * x, px + 3 * x, 3);
          } else {
            std::memcpy(out + 4 * x, px + 3 * x, 3);
            out[4 * x + 3] = a ? a[x] : 255;
          }
        }
      }
    } else if (kind == 1) {
      addColour(TRGB{0, 0, 0});
      addColour(TRGB{255, 255, 255});
      for (int y = 0; y < h; ++y)
        std::memcpy(row(y), work->Scanline(y), static_cast<size_t>(std::min<int64_t>(xorRow, work->RowLen())));
    } else {
      const int colours = 1 << kind;
      std::vector<uint8_t> indexes(static_cast<size_t>(w));
      std::unique_ptr<TPxQuantizer> quantizer;
      const bool paletteSource = work->PixelFormat() == px8p;
      if (paletteSource) {
        for (int c = 0; c < colours; ++c) addColour(work->GetPaletteEntry(c));
        quantizer = std::make_unique<TPxQuantizer>(*work, nullptr, colours);
      } else {
        // Entry 0 is black and marks the transparent pixels.
        TRGB* map = NewColorMap(Params, colours);
        quantizer = std::make_unique<TPxQuantizer>(*work, map, colours - 1);
        addColour(TRGB{0, 0, 0});
        for (int c = 0; c < colours - 1; ++c) addColour(map[c]);
      }
      for (int y = 0; y < h; ++y) {
        const uint8_t* px = work->Scanline(y);
        const uint8_t* a = alpha ? alpha->Scanline(y) : nullptr;
        for (int x = 0; x < w; ++x) {
          if (paletteSource)
            indexes[x] =
                px[x] < colours ? px[x] : static_cast<uint8_t>(quantizer->RGBIndex(work->GetPaletteEntry(px[x])));
          else
            indexes[x] = a && a[x] != 255
                             ? 0
                             : static_cast<uint8_t>(quantizer->RGBIndex(reinterpret_cast<const TRGB*>(px)[x]) + 1);
        }
        uint8_t* out = row(y);
        if (kind == 8)
          std::memcpy(out, indexes.data(), static_cast<size_t>(w));
        else
          for (int x = 0; x < w; ++x)
            out[x >> 1] |= static_cast<uint8_t>((x & 1) ? indexes[x] & 0x0F : indexes[x] << 4);
      }
    }
    CodecWrite(Stream, Progress, table.data(), static_cast<int64_t>(table.size()));
    CodecWrite(Stream, Progress, xorData.data(), static_cast<int64_t>(xorData.size()));
    std::vector<uint8_t> andData(static_cast<size_t>(andRow * h), 0);
    if (alpha)
      for (int y = 0; y < h; ++y) {
        const uint8_t* a = alpha->Scanline(y);
        uint8_t* out = andData.data() + static_cast<size_t>((h - 1 - y) * andRow);
        for (int x = 0; x < w; ++x)
          if (a[x] != 255) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    CodecWrite(Stream, Progress, andData.data(), static_cast<int64_t>(andData.size()));

    uint8_t* e = entries.data() + 16 * i;
    e[0] = static_cast<uint8_t>(w & 255);
    e[1] = static_cast<uint8_t>(h & 255);
    if (kind <= 8) {
      e[2] = static_cast<uint8_t>(std::min(1 << kind, 255));
    } else {
      PutLE16(e + 4, 1);
      PutLE16(e + 6, static_cast<uint32_t>(kind));
    }
    PutLE32(e + 8, static_cast<uint32_t>(Stream.Position() - imageStart));
    PutLE32(e + 12, static_cast<uint32_t>(imageStart - fileStart));
  }
  const int64_t end = Stream.Position();
  Stream.SetPosition(directory);
  CodecWrite(Stream, Progress, entries.data(), static_cast<int64_t>(entries.size()));
  Stream.SetPosition(end);
}

// ---- the codecs of the I/O component ----------------------------------------------

namespace {

// Parameter reads leave the mask out.
class TICOCodec : public TPxImageCodec {
 public:
  TICOCodec() : TPxImageCodec(ioICO) {}
  bool CanWrite() const override { return true; }
  void Read(TPxReadJob& Job) override {
    ReadICOStream(Job.Stream, Job.Bitmap, Job.Params, Job.ParamsOnly, Job.AlphaMask, Job.Progress, Job.ParamsOnly);
  }
  // One image for each leading entry of ICO_Sizes with a width, at most 16.
  void Write(TPxWriteJob& Job) override {
    std::vector<TSize> sizes;
    std::vector<int> bits;
    for (int i = 0; i < 16 && Job.Params.ICO_Sizes[i].cx > 0; ++i) {
      sizes.push_back(Job.Params.ICO_Sizes[i]);
      bits.push_back(Job.Params.ICO_BitCount[i]);
    }
    WriteICOStream(Job.Stream, Job.Bitmap, Job.Params, bits, sizes, Job.Progress);
  }
};

class TCURCodec : public TPxImageCodec {
 public:
  TCURCodec() : TPxImageCodec(ioCUR) {}
  void Read(TPxReadJob& Job) override {
    ReadCURStream(Job.Stream, Job.Bitmap, Job.Params, Job.ParamsOnly, Job.AlphaMask, Job.Progress, Job.ParamsOnly);
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewICOCodec() {
  return std::make_unique<TICOCodec>();
}
std::unique_ptr<TPxImageCodec> NewCURCodec() {
  return std::make_unique<TCURCodec>();
}

}  // namespace vindral
