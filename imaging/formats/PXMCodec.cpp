#include "imaging/formats/PXMCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/CodePages.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/io/ColorConvertRow.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

// A token as a number; Default when it is none.
int64_t TokenValue(const std::string& Token, int64_t Default) {
  if (Token.empty() || Token.size() > 18) return Default;
  int64_t v = 0;
  for (char c : Token) {
    if (c < '0' || c > '9') return Default;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Scales a sample of 0..Max to 0..Top, truncating; values above Max count as Max.
inline uint32_t Scale(int64_t Value, int64_t Max, uint32_t Top) {
  if (Value >= Max) return Top;
  if (Value <= 0) return 0;
  return static_cast<uint32_t>(Value * Top / Max);
}

}  // namespace

void ReadPXMStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   const TProgressRec& Progress) {
  TPxBufferedReadStream in(Stream, 65536, false);
  Params.PXM_Comments.clear();
  std::string magic;
  int64_t width = -1, height = -1, maxValue = -1;
  int step = 0;  // header tokens read after the magic
  bool complete = false;
  while (!complete && in.Position() < in.Size()) {
    const std::string token = PNMReadToken(in);
    if (token.empty()) break;
    if (token[0] == '#') {
      Params.PXM_Comments.push_back(Windows1252ToUtf8(token.substr(1)));
      continue;
    }
    if (magic.empty()) {
      magic = token;
      if (magic == "P1" || magic == "P4") maxValue = 1;
      continue;
    }
    const int64_t v = TokenValue(token, -1);
    if (step == 0) {
      width = v;
    } else if (step == 1) {
      height = v;
      complete = magic == "P1" || magic == "P4";
    } else {
      maxValue = v;
      complete = true;
    }
    ++step;
  }
  auto fail = [&] {
    Progress.SetAborting();
    Stream.SetPosition(in.Position());
  };
  if (!complete || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return fail();
  Params.FreeColorMap();
  Params.Width = Params.OriginalWidth = static_cast<int>(width);
  Params.Height = Params.OriginalHeight = static_cast<int>(height);
  Params.SetDpiX(DefaultDPIX);
  Params.SetDpiY(DefaultDPIY);
  const double percentPerRow = 100.0 / height;

  const bool native = Params.IsNativePixelFormat;
  const bool wide = maxValue > 255;
  TPxPixelFormat format;
  int bits, samples;
  if (magic == "P1" || magic == "P4") {
    format = px1g, bits = 1, samples = 1;
  } else if (magic == "P2") {
    format = px24RGB, bits = 8, samples = 1;
  } else if (magic == "P3") {
    format = px24RGB, bits = 8, samples = 3;
  } else if (magic == "P5") {
    format = wide && native ? px16g : px24RGB, bits = wide ? 16 : 8, samples = 1;
  } else if (magic == "P6") {
    format = wide && native ? pxRGB48 : px24RGB, bits = wide ? 16 : 8, samples = 3;
  } else {
    return fail();
  }
  // A maximum value of 0 has no samples to scale.
  if (maxValue < 1 || maxValue > 65535) return fail();
  Params.BitsPerSample = bits;
  Params.SamplesPerPixel = samples;
  if (ParamsOnly) {
    Stream.SetPosition(in.Position());
    return;
  }
  const bool text = magic == "P1" || magic == "P2" || magic == "P3";
  if (!PixelMemoryFitsData(width, height, PixelFormatBits[format], BytesLeft(in), text ? 4 : 3) ||
      !Bitmap.Allocate(static_cast<int>(width), static_cast<int>(height), format))
    return fail();

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const int sampleBytes = wide ? 2 : 1;
  std::vector<uint8_t> row(static_cast<size_t>(w) * samples * sampleBytes + 8, 0);
  for (int y = 0; y < h && !Progress.Aborting(); ++y) {
    uint8_t* line = Bitmap.Scanline(y);
    if (magic == "P1") {
      int x = 0;
      while (x < w) {
        const int c = in.ReadByte();
        if (c < 0) break;
        // "0" is white, "1" black; everything else is passed over.
        if (c == '0' || c == '1') SetBit(line, x++, c == '0');
      }
    } else if (magic == "P4") {
      const int64_t n = (w + 7) / 8;
      in.Read(line, n);
      for (int64_t i = 0; i < n; ++i) line[i] = static_cast<uint8_t>(~line[i]);
    } else if (text) {
      auto* out = reinterpret_cast<TRGB*>(line);
      for (int x = 0; x < w; ++x) {
        uint8_t rgb[3];
        for (int s = 0; s < samples; ++s)
          rgb[s] = static_cast<uint8_t>(Scale(TokenValue(PNMReadToken(in), 0), maxValue, 255));
        out[x] = samples == 1 ? TRGB{rgb[0], rgb[0], rgb[0]} : TRGB{rgb[2], rgb[1], rgb[0]};
      }
    } else {
      const int64_t bytes = static_cast<int64_t>(w) * samples * sampleBytes;
      const int64_t got = std::max<int64_t>(in.Read(row.data(), bytes), 0);
      if (got < bytes) std::fill(row.begin() + got, row.end(), 0);
      auto sample = [&](int64_t i) -> int64_t { return wide ? (row[2 * i] << 8 | row[2 * i + 1]) : row[i]; };
      if (format == px16g) {
        auto* out = reinterpret_cast<uint16_t*>(line);
        for (int x = 0; x < w; ++x) out[x] = static_cast<uint16_t>(Scale(sample(x), maxValue, 65535));
      } else if (format == pxRGB48) {
        auto* out = reinterpret_cast<TRGB48*>(line);
        for (int x = 0; x < w; ++x)
          out[x] = TRGB48{static_cast<uint16_t>(Scale(sample(3 * x), maxValue, 65535)),
                          static_cast<uint16_t>(Scale(sample(3 * x + 1), maxValue, 65535)),
                          static_cast<uint16_t>(Scale(sample(3 * x + 2), maxValue, 65535))};
      } else if (samples == 1) {
        auto* out = reinterpret_cast<TRGB*>(line);
        for (int x = 0; x < w; ++x) {
          const auto v = static_cast<uint8_t>(Scale(sample(x), maxValue, 255));
          out[x] = TRGB{v, v, v};
        }
      } else if (maxValue == 255) {
        for (int x = 0; x < w; ++x) {
          line[3 * x] = row[3 * x + 2];
          line[3 * x + 1] = row[3 * x + 1];
          line[3 * x + 2] = row[3 * x];
        }
      } else {
        auto* out = reinterpret_cast<TRGB*>(line);
        for (int x = 0; x < w; ++x)
          out[x] = TRGB{static_cast<uint8_t>(Scale(sample(3 * x + 2), maxValue, 255)),
                        static_cast<uint8_t>(Scale(sample(3 * x + 1), maxValue, 255)),
                        static_cast<uint8_t>(Scale(sample(3 * x), maxValue, 255))};
      }
    }
    ReportPercent(Progress, static_cast<int>((y + 1) * percentPerRow));
    if (in.Remaining() <= 0 && y + 1 < h) break;
  }
  Stream.SetPosition(in.Position());
}

void WritePXMStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  const int w = Bitmap.Width(), h = Bitmap.Height();
  std::string comments;
  for (const std::string& line : Params.PXM_Comments) comments += "\n# " + Utf8ToWindows1252(line) + "\n";
  const TPxPixelFormat format = Bitmap.PixelFormat();
  std::unique_ptr<TPxBitmap> temp;
  TPxBitmap* source = &Bitmap;
  auto convertedTo = [&](TPxPixelFormat F) {
    if (source->PixelFormat() == F) return;
    temp = std::make_unique<TPxBitmap>();
    temp->Assign(Bitmap);
    temp->SetPixelFormat(F);
    source = temp.get();
  };
  enum { kBilevel, kGray8, kGray16, kWords, kWords48, kBytes } kind;
  if ((Params.BitsPerSample == 1 && Params.SamplesPerPixel == 1) || format == px1g) {
    kind = kBilevel;
    convertedTo(px1g);
  } else if (Params.BitsPerSample == 8 && Params.SamplesPerPixel == 1) {
    kind = kGray8;
    convertedTo(px24RGB);
  } else if (Params.BitsPerSample == 16 && Params.SamplesPerPixel == 3 && format == px24RGB) {
    kind = kWords;
  } else if (format == pxRGB48) {
    kind = kWords48;
  } else if (format == px16g) {
    kind = kGray16;
  } else {
    kind = kBytes;
    convertedTo(px24RGB);
  }
  const char* magic = kind == kBilevel ? "P4 " : kind == kGray8 || kind == kGray16 ? "P5 " : "P6 ";
  const char* maxPart = kind == kBilevel ? "" : kind == kGray8 || kind == kBytes ? " 255" : " 65535";
  const std::string header = magic + comments + std::to_string(w) + " " + std::to_string(h) + maxPart + "\n";
  TPxBufferedWriteStream out(Stream, 65536);
  CodecWrite(out, Progress, header.data(), static_cast<int64_t>(header.size()));
  const double percentPerRow = h > 0 ? 100.0 / h : 0;
  std::vector<uint8_t> row(static_cast<size_t>(w) * 6 + 8);
  for (int y = 0; y < h && !Progress.Aborting(); ++y) {
    const uint8_t* line = source->Scanline(y);
    int64_t n = 0;
    switch (kind) {
      case kBilevel:
        n = (w + 7) / 8;
        for (int64_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(~line[i]);
        // Bits past the width stay 0.
        if (w & 7) row[n - 1] &= static_cast<uint8_t>(0xFF00 >> (w & 7));
        break;
      case kGray8:
        // Through the image's colour profiles when colour management is on.
        ColorConvertProc(const_cast<uint8_t*>(line), 1, row.data(), &Params, w, 5);
        n = w;
        break;
      case kGray16:
        for (int x = 0; x < w; ++x) {
          const uint16_t v = reinterpret_cast<const uint16_t*>(line)[x];
          row[2 * x] = static_cast<uint8_t>(v >> 8);
          row[2 * x + 1] = static_cast<uint8_t>(v);
        }
        n = 2 * static_cast<int64_t>(w);
        break;
      case kWords:
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            const uint8_t v = line[3 * x + 2 - c];
            row[6 * x + 2 * c] = row[6 * x + 2 * c + 1] = v;  // v * 257
          }
        n = 6 * static_cast<int64_t>(w);
        break;
      case kWords48:
        for (int x = 0; x < w; ++x) {
          const TRGB48 c = reinterpret_cast<const TRGB48*>(line)[x];
          const uint16_t v[3] = {c.r, c.g, c.b};
          for (int k = 0; k < 3; ++k) {
            row[6 * x + 2 * k] = static_cast<uint8_t>(v[k] >> 8);
            row[6 * x + 2 * k + 1] = static_cast<uint8_t>(v[k]);
          }
        }
        n = 6 * static_cast<int64_t>(w);
        break;
      case kBytes:
        for (int x = 0; x < w; ++x) {
          row[3 * x] = line[3 * x + 2];
          row[3 * x + 1] = line[3 * x + 1];
          row[3 * x + 2] = line[3 * x];
        }
        n = 3 * static_cast<int64_t>(w);
        break;
    }
    CodecWrite(out, Progress, row.data(), n);
    ReportPercent(Progress, static_cast<int>((y + 1) * percentPerRow));
  }
  if (!out.Flush()) Progress.SetAborting();
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

class TPXMCodec : public TPxImageCodec {
 public:
  TPXMCodec() : TPxImageCodec(ioPXM) {}
  bool CanWrite() const override { return true; }
  // Files keep 48-bit colour; streams get 24 bits.
  bool TakesPixelFormat(TPxPixelFormat Format, bool ToFile) const override {
    return Format == px24RGB || Format == px1g || (Format == pxRGB48 && ToFile);
  }
  void Read(TPxReadJob& Job) override {
    ReadPXMStream(Job.Stream, *Job.Bitmap, Job.Params, Job.ParamsOnly, Job.Progress);
  }
  void Write(TPxWriteJob& Job) override { WritePXMStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress); }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewPXMCodec() {
  return std::make_unique<TPXMCodec>();
}

}  // namespace vindral
