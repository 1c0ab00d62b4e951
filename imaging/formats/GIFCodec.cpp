#include "imaging/formats/GIFCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/CodePages.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/GIFLZW.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxQuantizer.h"
#include "imaging/model/PxStreams.h"
#include "imaging/processing/PxBlackWhite.h"

namespace vindral {

namespace {

// LZW gives at most 4096 pixels for a 12-bit code: pixels per data byte.
constexpr int64_t kLZWExpansion = 4096;

// Skips data sub-blocks up to the terminator or the end of the stream.
void SkipSubBlocks(TPxBufferedReadStream& In) {
  for (;;) {
    const int length = In.ReadByte();
    if (length <= 0) return;
    In.Seek(length, soCurrent);
    if (In.Position() >= In.Size()) return;
  }
}

// Reads Count RGB triples (file order) into blue, green, red entries.
std::vector<TRGB> ReadColorTable(TPxBufferedReadStream& In, int Count) {
  std::vector<uint8_t> raw(static_cast<size_t>(Count) * 3, 0);
  In.Read(raw.data(), static_cast<int64_t>(raw.size()));
  std::vector<TRGB> table(static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) table[i] = TRGB{raw[3 * i + 2], raw[3 * i + 1], raw[3 * i]};
  return table;
}

struct GIFFrameState {
  uint8_t Packed = 0;
  int Delay = 0;
  int TransparentIndex = 0;
};

void FillBitmap(TPxBitmap& Bitmap, const std::vector<uint8_t>& Indexes, int Width, int Height,
                const std::vector<TRGB>& Table, int Bits, bool Native, TIOParamsVals& Params,
                std::unique_ptr<TPxMask>& AlphaMask, bool NoMask, int TransparentIndex, const TProgressRec& Progress) {
  const bool bilevel = Bits == 1 && Table.size() >= 2 && Table[0] == TRGB{0, 0, 0} && Table[1] == TRGB{255, 255, 255};
  const TPxPixelFormat format = bilevel ? px1g : Native ? px8p : px24RGB;
  if (!Bitmap.Allocate(Width, Height, format)) {
    Progress.SetAborting();
    return;
  }
  if (format == px8p) {
    for (size_t i = 0; i < Table.size() && i < 256; ++i) Bitmap.SetPaletteEntry(static_cast<int>(i), Table[i]);
    Bitmap.SetPaletteUsed(1 << std::min(Params.BitsPerSample, 8));
  }
  TPxMask* mask = nullptr;
  if (Params.GIF_Transparent && !NoMask) {
    if (!AlphaMask) AlphaMask = std::make_unique<TPxMask>();
    mask = AlphaMask.get();
    mask->AllocateBits(Width, Height, 8);
    mask->Fill(255);
  }
  TRGB lookup[256];
  for (int i = 0; i < 256; ++i) lookup[i] = i < static_cast<int>(Table.size()) ? Table[i] : TRGB{};
  bool anyTransparent = false;
  for (int y = 0; y < Height; ++y) {
    const uint8_t* src = Indexes.data() + static_cast<size_t>(y) * Width;
    uint8_t* line = Bitmap.Scanline(y);
    if (format == px8p) {
      std::memcpy(line, src, static_cast<size_t>(Width));
    } else if (format == px24RGB) {
      auto* out = reinterpret_cast<TRGB*>(line);
      for (int x = 0; x < Width; ++x) out[x] = lookup[src[x]];
    } else {
      std::memset(line, 0, static_cast<size_t>(Bitmap.RowLen()));
      for (int x = 0; x < Width; ++x)
        if (src[x] == 1) line[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    if (mask) {
      uint8_t* m = mask->GetScanline(y);
      for (int x = 0; x < Width; ++x)
        if (src[x] == TransparentIndex) {
          m[x] = 0;
          anyTransparent = true;
        }
    }
  }
  if (mask && !anyTransparent)
    AlphaMask.reset();
  else if (mask)
    mask->SetFull(false);
}

void ReadBlocks(TPxBufferedReadStream& In, TPxBitmap& Bitmap, int& Counter, TIOParamsVals& Params,
                const TProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TPxMask>& AlphaMask, bool NoMask) {
  uint8_t header[13];
  if (!ReadExact(In, header, 13) || std::memcmp(header, "GIF", 3) != 0) {
    Progress.SetAborting();
    return;
  }
  Params.GIF_Version = Windows1252ToUtf8(std::string(reinterpret_cast<char*>(header), 6));
  Params.GIF_WinWidth = GetLE16(header + 6);
  Params.GIF_WinHeight = GetLE16(header + 8);
  Params.GIF_Ratio = header[12];
  Params.SetDpiX(DefaultDPIX);
  Params.SetDpiY(DefaultDPIY);
  Params.SamplesPerPixel = 1;
  std::vector<TRGB> global;
  int globalBits = 0;
  if (header[10] & 0x80) {
    globalBits = (header[10] & 7) + 1;
    global = ReadColorTable(In, 1 << globalBits);
    if (header[11] < global.size()) Params.GIF_Background = global[header[11]];
  }
  if (In.Position() >= In.Size()) {
    Progress.SetAborting();
    return;
  }
  GIFFrameState kept;
  for (;;) {
    if (Progress.Aborting()) return;
    const int block = In.ReadByte();
    if (block < 0 || block == 0x3B) return;
    if (block == 0x21) {
      const int label = In.ReadByte();
      if (label < 0) return;
      if (label == 0xF9 && Counter == Params.GIF_ImageIndex) {
        uint8_t data[256];
        const int length = In.ReadByte();
        if (length > 0) {
          const int64_t got = In.Read(data, length);
          if (got >= 4) {
            kept.Packed = data[0];
            kept.Delay = GetLE16(data + 1);
            kept.TransparentIndex = data[3];
          }
          SkipSubBlocks(In);
        }
      } else if (label == 0xFE) {
        char data[256];
        for (;;) {
          const int length = In.ReadByte();
          if (length <= 0) break;
          const int64_t got = In.Read(data, length);
          const std::string text(data, strnlen(data, static_cast<size_t>(std::max<int64_t>(got, 0))));
          if (!text.empty()) Params.GIF_Comments.push_back(Windows1252ToUtf8(text));
          if (got < length) break;
        }
      } else {
        SkipSubBlocks(In);
      }
      continue;
    }
    if (block != 0x2C) continue;

    uint8_t descriptor[9];
    if (!ReadExact(In, descriptor, 9)) return;
    std::vector<TRGB> local;
    int localBits = 0;
    if (descriptor[8] & 0x80) {
      localBits = (descriptor[8] & 7) + 1;
      local = ReadColorTable(In, 1 << localBits);
    }
    if (Counter != Params.GIF_ImageIndex) {
      In.ReadByte();  // the minimum code size
      SkipSubBlocks(In);
      ++Counter;
      continue;
    }
    ++Counter;
    ReportPercent(Progress, 30);
    if (Progress.Aborting()) return;
    const std::vector<TRGB>* table = !local.empty() ? &local : !global.empty() ? &global : nullptr;
    std::vector<TRGB> ramp;
    int bits = !local.empty() ? localBits : globalBits;
    if (!table) {
      // No colour table at all: a gray ramp stands in.
      bits = (descriptor[8] & 7) + 1;
      for (int i = 0, n = 1 << bits; i < n; ++i) {
        const auto v = static_cast<uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
        ramp.push_back(TRGB{v, v, v});
      }
      table = &ramp;
    }
    const int width = GetLE16(descriptor + 4), height = GetLE16(descriptor + 6);
    if (kept.TransparentIndex < static_cast<int>(table->size()))
      Params.GIF_TranspColor = (*table)[kept.TransparentIndex];
    Params.GIF_XPos = GetLE16(descriptor);
    Params.GIF_YPos = GetLE16(descriptor + 2);
    Params.Width = Params.OriginalWidth = width;
    Params.Height = Params.OriginalHeight = height;
    Params.GIF_DelayTime = kept.Delay;
    Params.GIF_Transparent = kept.Packed & 1;
    Params.GIF_Action = (kept.Packed >> 2) & 7;
    Params.GIF_Interlaced = descriptor[8] & 0x40;
    std::vector<uint8_t> indexes;
    if (ParamsOnly) {
      In.ReadByte();
      SkipSubBlocks(In);
    } else {
      // The bitmap takes up to three bytes a pixel.
      if (!PixelMemoryFitsData(width, height, 24, BytesLeft(In), 3 * kLZWExpansion)) {
        Progress.SetAborting();
        return;
      }
      indexes.assign(static_cast<size_t>(width) * height, 0);
      TGIFLZWDecoder decoder = Params.GIF_LZWDecoder ? Params.GIF_LZWDecoder : DefaultGIFLZWDecoder;
      const int64_t before = In.Position();
      if (decoder) decoder(In, height, width, indexes.data(), Params.GIF_Interlaced);
      if (!decoder || In.Position() == before) {
        Progress.SetAborting();
        return;
      }
      ReportPercent(Progress, 70);
    }
    Params.ColorMap = *table;
    Params.BitsPerSample = bits;
    if (!ParamsOnly) {
      if ((width > 65000 || height > 65000) && BytesLeft(In) < 2000) {
        Progress.SetAborting();
        return;
      }
      FillBitmap(Bitmap, indexes, width, height, *table, bits, Params.IsNativePixelFormat, Params, AlphaMask, NoMask,
                 kept.TransparentIndex, Progress);
    }
  }
}

// A stream that passes writes on and remembers whether one came up short,
// for the LZW hook that cannot report it.
class TCheckedWriteStream : public TStream {
 public:
  explicit TCheckedWriteStream(TStream& Dest) : FDest(Dest) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t n = FDest.Write(Buffer, Count);
    if (n < Count) FShort = true;
    return n;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return FDest.Seek(Offset, Origin); }
  int64_t GetSize() override { return FDest.Size(); }
  bool Short() const { return FShort; }

 private:
  TStream& FDest;
  bool FShort = false;
};

}  // namespace

void ReadGIFStream(TStream& Stream, TPxBitmap& Bitmap, int& ImageCount, TIOParamsVals& Params,
                   const TProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TPxMask>& AlphaMask, bool NoMask) {
  int counter = 0;
  ImageCount = 0;
  ReportPercent(Progress, 0);
  if (Progress.Aborting()) return;
  TPxBufferedReadStream in(Stream, 65536, false);
  try {
    ReadBlocks(in, Bitmap, counter, Params, Progress, ParamsOnly, AlphaMask, NoMask);
  } catch (...) {
    Progress.SetAborting();
  }
  Stream.SetPosition(in.Position());
  ImageCount = counter;
  if (!Progress.Aborting()) {
    Params.ImageCount = Params.GIF_ImageCount = counter;
    ReportPercent(Progress, 100);
  }
}

void WriteGIFStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  ReportPercent(Progress, 0);
  if (Progress.Aborting()) return;
  const int width = Bitmap.Width(), height = Bitmap.Height();
  if (width > 65535 || height > 65535) {
    // The screen descriptor has no room for such a size.
    Progress.SetAborting();
    return;
  }
  TCheckedWriteStream out(Stream);
  const bool hasAlpha = Bitmap.HasAlphaChannel();
  TPxBitmap* alpha = hasAlpha ? Bitmap.GetAlphaChannel() : nullptr;
  std::unique_ptr<TPxBitmap> temp;
  TPxBitmap* image = &Bitmap;
  int bits = std::clamp(Params.BitsPerSample, 1, 8);
  std::vector<TRGB> palette;
  bool bilevel = false;
  if (bits == 1) {
    bilevel = true;
    palette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    if (Bitmap.PixelFormat() != px1g) {
      TRGB c0, c1;
      temp = MakeBilevelFromTwoColors(Bitmap, c0, c1);
      if (temp) {
        // A two-colour picture keeps its colours.
        palette = {c0, c1};
      } else {
        temp = std::make_unique<TPxBitmap>();
        temp->Assign(Bitmap);
        temp->SetPixelFormat(px1g);
      }
      image = temp.get();
    }
    // One bit leaves no index for transparency.
    if (hasAlpha) bits = 2;
  } else if (Bitmap.PixelFormat() != px24RGB && Bitmap.PixelFormat() != px8p) {
    temp = std::make_unique<TPxBitmap>();
    temp->Assign(Bitmap);
    temp->SetPixelFormat(px24RGB);
    image = temp.get();
  }
  int colours = 1 << bits;
  int transparentIndex = -1;
  if (hasAlpha) {
    --colours;
    transparentIndex = colours;
    Params.GIF_Transparent = true;
  }
  palette.resize(static_cast<size_t>(1) << bits);
  std::vector<uint8_t> indexes(static_cast<size_t>(width) * height);
  std::unique_ptr<TPxQuantizer> quantizer;
  if (!bilevel) quantizer = std::make_unique<TPxQuantizer>(*image, palette.data(), colours);
  const bool paletteSource = image->PixelFormat() == px8p;
  for (int y = 0; y < height; ++y) {
    const uint8_t* line = image->Scanline(y);
    uint8_t* dst = indexes.data() + static_cast<size_t>(y) * width;
    if (bilevel) {
      for (int x = 0; x < width; ++x) dst[x] = (line[x >> 3] >> (7 - (x & 7))) & 1;
    } else if (paletteSource) {
      for (int x = 0; x < width; ++x)
        dst[x] =
            line[x] < colours ? line[x] : static_cast<uint8_t>(quantizer->RGBIndex(image->GetPaletteEntry(line[x])));
    } else {
      const TRGB* px = reinterpret_cast<const TRGB*>(line);
      for (int x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>(quantizer->RGBIndex(px[x]));
    }
    if (alpha) {
      const uint8_t* a = alpha->Scanline(y);
      for (int x = 0; x < width; ++x)
        if (a[x] != 255) dst[x] = static_cast<uint8_t>(transparentIndex);
    }
  }
  ReportPercent(Progress, 30);
  if (Progress.Aborting()) return;

  auto indexOf = [&](TRGB Color) {
    if (quantizer && image->PixelFormat() == px24RGB) return quantizer->RGBIndex(Color);
    return NearestPaletteIndex(palette.data(), colours, Color);
  };
  std::vector<uint8_t> head;
  std::string version = Utf8ToWindows1252(Params.GIF_Version);
  if (version.size() != 6 || version.compare(0, 3, "GIF") != 0) version = "GIF89a";
  head.insert(head.end(), version.begin(), version.end());
  uint8_t screen[7];
  PutLE16(screen, static_cast<uint32_t>(width));
  PutLE16(screen + 2, static_cast<uint32_t>(height));
  screen[4] = static_cast<uint8_t>(0x80 | (bits - 1) << 4 | (bits - 1));
  screen[5] = static_cast<uint8_t>(indexOf(Params.GIF_Background));
  screen[6] = 0;
  head.insert(head.end(), screen, screen + 7);
  for (const TRGB& c : palette) {
    head.push_back(c.r);
    head.push_back(c.g);
    head.push_back(c.b);
  }
  const int transparent = hasAlpha ? transparentIndex : indexOf(Params.GIF_TranspColor);
  const uint8_t control[8] = {0x21,
                              0xF9,
                              0x04,
                              static_cast<uint8_t>((Params.GIF_Action & 7) << 2 | (Params.GIF_Transparent ? 1 : 0)),
                              static_cast<uint8_t>(Params.GIF_DelayTime),
                              static_cast<uint8_t>(Params.GIF_DelayTime >> 8),
                              static_cast<uint8_t>(transparent),
                              0};
  head.insert(head.end(), control, control + 8);
  uint8_t descriptor[10] = {0x2C};
  PutLE16(descriptor + 1, static_cast<uint32_t>(Params.GIF_XPos));
  PutLE16(descriptor + 3, static_cast<uint32_t>(Params.GIF_YPos));
  PutLE16(descriptor + 5, static_cast<uint32_t>(width));
  PutLE16(descriptor + 7, static_cast<uint32_t>(height));
  descriptor[9] = Params.GIF_Interlaced ? 0x40 : 0;
  head.insert(head.end(), descriptor, descriptor + 10);
  CodecWrite(out, Progress, head.data(), static_cast<int64_t>(head.size()));

  ReportPercent(Progress, 70);
  if (Progress.Aborting()) return;
  TGIFLZWEncoder encoder = Params.GIF_LZWEncoder ? Params.GIF_LZWEncoder : DefaultGIFLZWEncoder;
  if (!encoder) {
    Progress.SetAborting();
    return;
  }
  encoder(out, height, width, bits, indexes.data(), Params.GIF_Interlaced);

  std::vector<uint8_t> tail = {0x21, 0xFE};
  for (const std::string& line : Params.GIF_Comments) {
    // A sub-block holds up to 255 bytes and an empty one would end the
    // extension: long lines go in pieces, empty ones are left out.
    const std::string text = Utf8ToWindows1252(line);
    for (size_t i = 0; i < text.size(); i += 255) {
      const size_t n = std::min<size_t>(255, text.size() - i);
      tail.push_back(static_cast<uint8_t>(n));
      tail.insert(tail.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
                  text.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
  }
  tail.push_back(0);
  tail.push_back(0x3B);
  CodecWrite(out, Progress, tail.data(), static_cast<int64_t>(tail.size()));
  if (out.Short()) Progress.SetAborting();
  ReportPercent(Progress, 100);
}

int DeleteGIFImage(const std::string& FileName, int Index, bool Save) {
  try {
    std::unique_ptr<TPxWideFileStream> file =
        std::make_unique<TPxWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    TPxBufferedReadStream in(*file, 65536, false);
    TMemoryStream copy;
    uint8_t header[13];
    if (!ReadExact(in, header, 13) || std::memcmp(header, "GIF", 3) != 0) return 0;
    std::memcpy(header + 3, "89a", 3);
    copy.WriteBuffer(header, 13);
    if (header[10] & 0x80) {
      std::vector<uint8_t> table(static_cast<size_t>(3) << ((header[10] & 7) + 1));
      const int64_t got = std::max<int64_t>(in.Read(table.data(), static_cast<int64_t>(table.size())), 0);
      copy.WriteBuffer(table.data(), got);
    }
    int counter = 0, kept = 0;
    bool complete = true;
    // Copies sub-blocks to the terminator; False when one runs past the end
    // of the file (what is there is copied).
    auto copyBlocks = [&](bool Keep) {
      uint8_t data[256];
      for (;;) {
        const int length = in.ReadByte();
        if (length < 0) return false;
        const int64_t got = length > 0 ? std::max<int64_t>(in.Read(data, length), 0) : 0;
        if (Keep) {
          const uint8_t b = static_cast<uint8_t>(length);
          copy.WriteBuffer(&b, 1);
          copy.WriteBuffer(data, got);
        }
        if (length == 0) return true;
        if (got < length) return false;
      }
    };
    for (;;) {
      const int block = in.ReadByte();
      if (block < 0 || block == 0x3B) break;
      if (block == 0x21) {
        const int label = in.ReadByte();
        if (label < 0) break;
        const bool keep = !(label == 0xF9 && counter == Index);
        if (keep) {
          const uint8_t intro[2] = {0x21, static_cast<uint8_t>(label)};
          copy.WriteBuffer(intro, 2);
        }
        if (!copyBlocks(keep)) break;
        continue;
      }
      if (block != 0x2C) continue;
      uint8_t descriptor[9];
      const bool whole = ReadExact(in, descriptor, 9);
      const bool keep = counter != Index;
      ++counter;
      if (!whole) {
        complete = false;
        break;
      }
      std::vector<uint8_t> local;
      if (descriptor[8] & 0x80) {
        local.resize(static_cast<size_t>(3) << ((descriptor[8] & 7) + 1));
        if (!ReadExact(in, local.data(), static_cast<int64_t>(local.size()))) {
          complete = false;
          break;
        }
      }
      const int codeSize = in.ReadByte();
      if (keep) {
        copy.WriteBuffer("\x2C", 1);
        copy.WriteBuffer(descriptor, 9);
        if (!local.empty()) copy.WriteBuffer(local.data(), static_cast<int64_t>(local.size()));
        if (codeSize >= 0) {
          const uint8_t b = static_cast<uint8_t>(codeSize);
          copy.WriteBuffer(&b, 1);
        }
      }
      if (codeSize < 0 || !copyBlocks(keep)) {
        // An image cut short ends the walk; the copy keeps what came before.
        if (keep) ++kept;
        complete = false;
        break;
      }
      if (keep) ++kept;
    }
    if (complete) copy.WriteBuffer("\x3B", 1);
    if (Save) {
      file.reset();
      TPxWideFileStream out(FileName, fmCreate);
      copy.SaveToStream(out);
    }
    return kept;
  } catch (...) {
    return 0;
  }
}

namespace {

struct TRect4 {
  int X = 0, Y = 0, W = 0, H = 0;
};

// Draws Frame onto Composite at (X, Y): where the frame is opaque its pixel
// replaces the composite's; the composite's alpha becomes the larger one.
void DrawFrame(TPxBitmap& Composite, TPxBitmap& Frame, int X, int Y) {
  TPxBitmap* calpha = Composite.GetAlphaChannel();
  TPxBitmap* falpha = Frame.HasAlphaChannel() ? Frame.GetAlphaChannel() : nullptr;
  const int cw = Composite.Width(), ch = Composite.Height();
  for (int y = 0; y < Frame.Height(); ++y) {
    const int cy = Y + y;
    if (cy < 0 || cy >= ch) continue;
    for (int x = 0; x < Frame.Width(); ++x) {
      const int cx = X + x;
      if (cx < 0 || cx >= cw) continue;
      const int a = falpha ? falpha->GetByte(x, y) : 255;
      const TRGB f = Frame.GetPixelAsRGB(x, y);
      if (a == 255) {
        Composite.SetRGB(cx, cy, f);
      } else if (a > 0) {
        const TRGB c = Composite.GetRGB(cx, cy);
        Composite.SetRGB(cx, cy,
                         TRGB{static_cast<uint8_t>((f.b * a + c.b * (255 - a)) / 255),
                              static_cast<uint8_t>((f.g * a + c.g * (255 - a)) / 255),
                              static_cast<uint8_t>((f.r * a + c.r * (255 - a)) / 255)});
      }
      calpha->SetByte(cx, cy, static_cast<uint8_t>(std::max<int>(calpha->GetByte(cx, cy), a)));
    }
  }
  calpha->SetFull(false);
}

}  // namespace

int LoadComposedGIF(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  const int64_t start = Stream.Position();
  const int target = Params.GIF_ImageIndex;
  TProgressRec silent;
  silent.AbortFlag = Progress.AbortFlag;
  const TProgressRec& frameProgress = target > 0 ? silent : Progress;
  std::unique_ptr<TPxBitmap> composite;
  int previousAction = 0;
  TRect4 previous;
  // The area a frame with disposal 3 covered, to be restored after it.
  std::unique_ptr<TPxBitmap> saved;
  int count = 0;
  // The composite goes to Bitmap (in the pixel format of the frame drawn
  // last) once, when the loop ends, not after every frame.
  TPxPixelFormat compositeFormat = px24RGB;
  bool compositePending = false;
  auto deliverComposite = [&] {
    if (!compositePending) return;
    Bitmap.Assign(*composite);
    if (Bitmap.PixelFormat() != compositeFormat) Bitmap.SetPixelFormat(compositeFormat);
    compositePending = false;
  };
  for (int i = 0;; ++i) {
    Stream.SetPosition(start);
    Params.SetImageIndex(i);
    auto frame = std::make_unique<TPxBitmap>();
    std::unique_ptr<TPxMask> mask;
    // Every read walks the whole file and collects all its comments.
    Params.GIF_Comments.clear();
    ReadGIFStream(Stream, *frame, count, Params, frameProgress, false, mask, false);
    if (Progress.Aborting()) {
      deliverComposite();
      break;
    }
    const TPxPixelFormat frameFormat = frame->PixelFormat();
    if (Params.DpiX < 2) Params.SetDpiX(DefaultDPIX);
    if (Params.DpiY < 2) Params.SetDpiY(DefaultDPIY);
    const int canvasW = std::max(Params.GIF_WinWidth, frame->Width());
    const int canvasH = std::max(Params.GIF_WinHeight, frame->Height());
    if (mask) frame->GetAlphaChannel()->CopyFromTPxMask(mask.get());
    if (count > 1) {
      // A damaged screen or frame size must not make the canvas, created or
      // enlarged, larger than the data can paint.
      if (!PixelMemoryFitsData(std::max(canvasW, composite ? composite->Width() : 0),
                               std::max(canvasH, composite ? composite->Height() : 0), 32,
                               std::max<int64_t>(Stream.Size(), 1), 4 * kLZWExpansion)) {
        Progress.SetAborting();
        deliverComposite();
        break;
      }
      if (!composite) {
        composite = std::make_unique<TPxBitmap>();
        if (!composite->Allocate(canvasW, canvasH, px24RGB)) {
          Progress.SetAborting();
          break;
        }
        composite->FillRect(0, 0, canvasW - 1, canvasH - 1, TRGBToColor(Params.GIF_Background));
        composite->GetAlphaChannel()->Fill(0);
      } else {
        if (previousAction == 2) {
          composite->FillRect(previous.X, previous.Y, previous.X + previous.W - 1, previous.Y + previous.H - 1,
                              TRGBToColor(Params.GIF_Background));
          composite->GetAlphaChannel()->FillRect(previous.X, previous.Y, previous.X + previous.W - 1,
                                                 previous.Y + previous.H - 1, 0);
        } else if (previousAction == 3 && saved) {
          saved->CopyRectTo(*composite, 0, 0, previous.X, previous.Y, previous.W, previous.H);
          saved->GetAlphaChannel()->CopyRectTo(*composite->GetAlphaChannel(), 0, 0, previous.X, previous.Y, previous.W,
                                               previous.H);
        }
        if (composite->PixelFormat() != px24RGB) composite->SetPixelFormat(px24RGB);
        if (composite->Width() < canvasW || composite->Height() < canvasH)
          composite->Resize(std::max(canvasW, composite->Width()), std::max(canvasH, composite->Height()),
                            TRGBToColor(Params.GIF_Background), 255, ihaLeft, ivaTop);
      }
      const TRect4 rect{Params.GIF_XPos, Params.GIF_YPos, frame->Width(), frame->Height()};
      saved.reset();
      if (Params.GIF_Action == 3) {
        saved = std::make_unique<TPxBitmap>(rect.W, rect.H, px24RGB);
        composite->CopyRectTo(*saved, rect.X, rect.Y, 0, 0, rect.W, rect.H);
        saved->GetAlphaChannel();
        composite->GetAlphaChannel()->CopyRectTo(*saved->GetAlphaChannel(), rect.X, rect.Y, 0, 0, rect.W, rect.H);
      }
      DrawFrame(*composite, *frame, rect.X, rect.Y);
      previous = rect;
      previousAction = Params.GIF_Action;
      Params.GIF_Action = 2;
      Params.GIF_XPos = Params.GIF_YPos = 0;
    }
    if (count > 1) {
      compositePending = true;
      compositeFormat = frameFormat;
    } else if (count > 0) {
      Bitmap.Assign(*frame);
      if (Bitmap.PixelFormat() != frameFormat) Bitmap.SetPixelFormat(frameFormat);
    }
    if (Progress.Callback && count > 0) ReportPercent(Progress, i * 100 / count);
    if (Progress.Aborting() || i + 1 >= count || i >= target) {
      deliverComposite();
      break;
    }
  }
  Params.SetImageIndex(target);
  return count;
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

// Loads compose the frames of an animation up to GIF_ImageIndex; the
// component's background becomes the transparent or the screen colour.
class TGIFCodec : public TPxImageCodec {
 public:
  TGIFCodec() : TPxImageCodec(ioGIF) {}
  bool CanRead() const override { return DefaultGIFLZWDecoder != nullptr; }
  bool CanWrite() const override { return DefaultGIFLZWEncoder != nullptr; }
  bool TakesPixelFormat(TPxPixelFormat, bool) const override { return true; }
  void Read(TPxReadJob& Job) override {
    if (Job.ParamsOnly) {
      std::unique_ptr<TPxMask> mask;
      ReadGIFStream(Job.Stream, *Job.Bitmap, Job.ImageCount, Job.Params, Job.Progress, true, mask, true);
      return;
    }
    Job.ImageCount = LoadComposedGIF(Job.Stream, *Job.Bitmap, Job.Params, Job.Progress);
    Job.Background = TRGBToColor(Job.Params.GIF_Transparent ? Job.Params.GIF_TranspColor : Job.Params.GIF_Background);
    Job.BackgroundRead = true;
  }
  void Write(TPxWriteJob& Job) override { WriteGIFStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress); }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewGIFCodec() {
  return std::make_unique<TGIFCodec>();
}

}  // namespace vindral
