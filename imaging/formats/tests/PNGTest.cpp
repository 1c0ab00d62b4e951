#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <memory>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/PNGCodec.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/FormatProbes.h"

namespace vindral {
namespace {

using testing::RGBAImage;

struct Decoded {
  std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
  TIOParamsVals Params;
  bool Aborted = false;
  RGBAImage Rgba() { return testing::FromBitmap(*Bitmap); }
};

void ReadPNGBytes(const std::string& Bytes, Decoded& Out, bool Native = false, bool ParamsOnly = false) {
  TBytesStream in(Bytes);
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  Out.Params.IsNativePixelFormat = Native;
  ReadPNGStream(in, *Out.Bitmap, Out.Params, ParamsOnly, progress);
  Out.Aborted = abort;
}

std::string WritePNGBytes(TPxBitmap& Bitmap, TIOParamsVals& Params, TPxMask* Mask = nullptr) {
  TBytesStream out;
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  WritePNGStream(out, Bitmap, Params, Mask, progress);
  EXPECT_FALSE(abort);
  return out.Bytes();
}

struct Chunk {
  std::string Type, Data;
};
std::vector<Chunk> Chunks(const std::string& Png) {
  std::vector<Chunk> chunks;
  size_t pos = 8;
  while (pos + 12 <= Png.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(Png.data() + pos);
    const uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    chunks.push_back({Png.substr(pos + 4, 4), Png.substr(pos + 8, length)});
    pos += 12 + length;
  }
  return chunks;
}
const Chunk* Find(const std::vector<Chunk>& Chunks, const std::string& Type) {
  for (const Chunk& c : Chunks)
    if (c.Type == Type) return &c;
  return nullptr;
}
uint32_t BE32(const std::string& S, size_t Pos) {
  const auto* p = reinterpret_cast<const uint8_t*>(S.data() + Pos);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::filesystem::path Make(const std::string& Name) {
  return testing::TestFolder() / Name;
}

// Files of every colour type and depth: written by Pillow, and the same
// samples written interlaced by a small Adam7 encoder (Pillow writes no
// interlaced files, but reads them). 16-bit samples are 8-bit values times
// 257, so that every decoder agrees on their 8-bit form.
const char* kMakeVariants = R"PY(
import sys, zlib, struct, numpy as np
from PIL import Image
folder = sys.argv[1]
w, h = 23, 17
y, x = np.mgrid[0:h, 0:w]
r = (x * 11) % 256; g = (y * 15) % 256; b = (x * y * 3) % 256; a = ((x + y) * 7) % 256
rgb = np.dstack([r, g, b]).astype(np.uint8)
def save(name, im, **kw): im.save(folder + '/' + name, **kw)
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
def adam7(name, samples, depth, ctype, plte=None, trns=None):
    hh, ww = samples.shape[:2]
    samples = samples.reshape(hh, ww, -1)
    raw = b''
    for x0, y0, dx, dy in [(0,0,8,8),(4,0,8,8),(0,4,4,8),(2,0,4,4),(0,2,2,4),(1,0,2,2),(0,1,1,2)]:
        sub = samples[y0::dy, x0::dx]
        if sub.shape[0] == 0 or sub.shape[1] == 0: continue
        for row in sub:
            vals = [int(v) for v in row.ravel()]
            if depth == 16: line = b''.join(struct.pack('>H', v) for v in vals)
            elif depth == 8: line = bytes(vals)
            else:
                bits = ''.join(format(v, '0%db' % depth) for v in vals)
                bits += '0' * (-len(bits) % 8)
                line = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
            raw += b'\0' + line
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', ww, hh, depth, ctype, 0, 0, 1))
    if plte is not None: png += chunk(b'PLTE', bytes(plte))
    if trns is not None: png += chunk(b'tRNS', trns)
    png += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
    open(folder + '/' + name, 'wb').write(png)
def both(name, im, **kw):
    save(name + '.png', im, **kw)
    pal = im.getpalette()
    arr = np.array(im)
    if im.mode == 'P':
        depth = kw.get('bits', 8)
        adam7(name + '-i.png', arr, depth, 3, pal[:3 * (1 << depth)])
    elif im.mode == '1': adam7(name + '-i.png', arr.astype(np.uint8), 1, 0)
    elif im.mode == 'L': adam7(name + '-i.png', arr, 8, 0)
    elif im.mode == 'LA': adam7(name + '-i.png', arr, 8, 4)
    elif im.mode == 'RGB': adam7(name + '-i.png', arr, 8, 2)
    elif im.mode == 'RGBA': adam7(name + '-i.png', arr, 8, 6)
    elif im.mode == 'I;16': adam7(name + '-i.png', arr, 16, 0)
both('rgb8', Image.fromarray(rgb))
both('rgba8', Image.fromarray(np.dstack([rgb, a.astype(np.uint8)])))
both('gray8', Image.fromarray(g.astype(np.uint8)))
both('la8', Image.fromarray(np.dstack([g, a]).astype(np.uint8), 'LA'))
both('pal8', Image.fromarray(rgb).quantize(200))
both('pal4', Image.fromarray(rgb).quantize(16), bits=4)
both('pal2', Image.fromarray(rgb).quantize(4), bits=2)
both('pal1', Image.fromarray(rgb).quantize(2), bits=1)
both('mono', Image.fromarray(((x + y) % 3 == 0)))
both('gray16', Image.fromarray((g * 257).astype(np.uint16)))
adam7('rgb16-i.png', (rgb.astype(np.uint32) * 257), 16, 2)
adam7('gray4-i.png', (g // 16).astype(np.uint8), 4, 0)
adam7('gray2-i.png', (g // 64).astype(np.uint8), 2, 0)
pt = Image.fromarray(rgb).quantize(30)
save('pal-trns.png', pt, transparency=bytes([(i * 37) % 256 for i in range(30)]))
save('gray-trns.png', Image.fromarray(g.astype(np.uint8)), transparency=30)
p1 = Image.fromarray(rgb).quantize(2)
save('pal1-trns.png', p1, bits=1, transparency=bytes([0, 128]))
adam7('pal1-trns-i.png', np.array(p1), 1, 3, p1.getpalette()[:6], bytes([90]))
adam7('mono-trns-i.png', ((x + y) % 3 == 0).astype(np.uint8), 1, 0, trns=struct.pack('>H', 1))
)PY";

// The depth, colour type and interlace byte of a PNG file.
std::string Header(const std::string& Png) {
  if (Png.size() < 29) return "?";
  return std::to_string(static_cast<uint8_t>(Png[24])) + "/" + std::to_string(static_cast<uint8_t>(Png[25])) + "/" +
         std::to_string(static_cast<uint8_t>(Png[28]));
}

TEST(PNG, PillowFilesDecodeLikePillowInEveryVariant) {
  testing::RunPython(kMakeVariants, {testing::TestFolder().string()});
  const char* bases[] = {"rgb8", "rgba8", "gray8", "la8", "pal8", "pal4", "pal2", "pal1", "mono", "gray16"};
  for (std::string base : bases) {
    const std::string plainBytes = testing::ReadFileBytes(Make(base + ".png"));
    const std::string interlacedBytes = testing::ReadFileBytes(Make(base + "-i.png"));
    EXPECT_EQ(Header(plainBytes).substr(0, Header(plainBytes).size() - 1) + "1", Header(interlacedBytes)) << base;
    for (std::string suffix : {"", "-i"}) {
      const std::string name = base + suffix + ".png";
      // Pillow turns 16-bit gray into RGBA by clipping; ImageMagick scales.
      RGBAImage theirs =
          base == "gray16" ? testing::DecodeWithImageMagick(Make(name)) : testing::DecodeWithPillow(Make(name));
      for (bool native : {false, true}) {
        SCOPED_TRACE(name + (native ? " native" : ""));
        Decoded ours;
        ReadPNGBytes(testing::ReadFileBytes(Make(name)), ours, native);
        ASSERT_FALSE(ours.Aborted);
        EXPECT_EQ(ours.Params.PNG_Interlaced, suffix == "-i");
        EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), theirs), "");
      }
    }
  }
  for (const char* name : {"rgb16-i.png", "gray4-i.png", "gray2-i.png"}) {
    SCOPED_TRACE(name);
    Decoded ours;
    ReadPNGBytes(testing::ReadFileBytes(Make(name)), ours);
    ASSERT_FALSE(ours.Aborted);
    EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), testing::DecodeWithImageMagick(Make(name))), "");
  }
  for (const char* name : {"pal-trns.png", "gray-trns.png"}) {
    SCOPED_TRACE(name);
    Decoded ours;
    ReadPNGBytes(testing::ReadFileBytes(Make(name)), ours);
    EXPECT_EQ(ours.Bitmap->PixelFormat(), px24RGB);
    EXPECT_TRUE(ours.Bitmap->HasAlphaChannel());
    EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), testing::DecodeWithPillow(Make(name))), "");
  }
  // 1-bit files take the alpha of their two values from tRNS too.
  for (const char* name : {"pal1-trns.png", "pal1-trns-i.png", "mono-trns-i.png"}) {
    SCOPED_TRACE(name);
    Decoded ours;
    ReadPNGBytes(testing::ReadFileBytes(Make(name)), ours);
    EXPECT_TRUE(ours.Bitmap->HasAlphaChannel());
    EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), testing::DecodeWithImageMagick(Make(name))), "");
  }
}

TEST(PNG, ImageMagickFilesDecodeLikeImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
  };
  const Case cases[] = {
      {"rgb16.png", {"-seed", "4", "-size", "31x20", "plasma:fractal", "-depth", "16", "PNG48:"}},
      {"rgba16.png", {"-size", "31x20", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.1)", "-depth", "16", "PNG64:"}},
      {"gray4.png", {"-size", "31x20", "gradient:", "-depth", "4", "-type", "grayscale", "PNG:"}},
      {"gray2.png", {"-size", "31x20", "gradient:", "-depth", "2", "-type", "grayscale", "PNG:"}},
      {"pal8.png", {"-seed", "4", "-size", "31x20", "plasma:fractal", "-colors", "60", "PNG8:"}},
      {"interlaced.png", {"-seed", "4", "-size", "31x20", "plasma:fractal", "-interlace", "PNG", "PNG24:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end() - 1);
    argv.push_back(c.Args.back() + Make(c.Name).string());
    testing::RunTool(argv);
    Decoded ours;
    ReadPNGBytes(testing::ReadFileBytes(Make(c.Name)), ours);
    ASSERT_FALSE(ours.Aborted);
    // ImageMagick rounds 16-bit samples to 8 bits where libpng keeps the high byte.
    EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), testing::DecodeWithImageMagick(Make(c.Name)), false, 0xFF, 1), "");
  }
}

TEST(PNG, NativeFormatsKeepTheFileSamples) {
  testing::RunPython(
      "import sys, numpy as np\nfrom PIL import Image\n"
      "v = np.array([[0, 1, 256, 65535], [300, 4096, 65534, 12345]], dtype=np.uint16)\n"
      "Image.fromarray(v).save(sys.argv[1] + '/g16.png')\n"
      "Image.fromarray(np.array([[0, 7, 200]], dtype=np.uint8)).save(sys.argv[1] + '/g8.png')\n",
      {testing::TestFolder().string()});
  Decoded g16;
  ReadPNGBytes(testing::ReadFileBytes(Make("g16.png")), g16, true);
  ASSERT_EQ(g16.Bitmap->PixelFormat(), px16g);
  const uint16_t expected[2][4] = {{0, 1, 256, 65535}, {300, 4096, 65534, 12345}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(g16.Bitmap->GetWord(x, y), expected[y][x]) << x << "," << y;
  EXPECT_EQ(g16.Params.BitsPerSample, 16);
  Decoded rgb16;
  ReadPNGBytes(testing::ReadFileBytes(Make("g16.png")), rgb16, false);
  ASSERT_EQ(rgb16.Bitmap->PixelFormat(), px24RGB);
  EXPECT_EQ(rgb16.Bitmap->GetRGB(3, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(rgb16.Bitmap->GetRGB(2, 0), (TRGB{1, 1, 1})) << "the high byte";
  Decoded g8;
  ReadPNGBytes(testing::ReadFileBytes(Make("g8.png")), g8, true);
  ASSERT_EQ(g8.Bitmap->PixelFormat(), px8g);
  EXPECT_EQ(g8.Bitmap->GetByte(1, 0), 7);
  testing::RunPython(kMakeVariants, {testing::TestFolder().string()});
  Decoded pal;
  ReadPNGBytes(testing::ReadFileBytes(Make("pal8.png")), pal, true);
  ASSERT_EQ(pal.Bitmap->PixelFormat(), px8p);
  EXPECT_EQ(pal.Params.ColorMapCount(), 200);
  EXPECT_EQ(pal.Bitmap->GetPaletteEntry(5), pal.Params.ColorMap[5]);
}

TEST(PNG, ReadsResolutionTextAndBackground) {
  testing::RunPython(
      "import sys\nfrom PIL import Image, PngImagePlugin\n"
      "info = PngImagePlugin.PngInfo()\n"
      "info.add_text('Title', 'Gr\\u00f6\\u00dfe'); info.add_text('Author', 'A. N. Other', zip=True)\n"
      "info.add_itxt('Comment', 'Zeichen \\u20ac', 'de', '')\n"
      "Image.new('RGB', (3, 2)).save(sys.argv[1] + '/text.png', pnginfo=info, dpi=(72, 150))\n"
      "Image.new('RGB', (3, 2)).save(sys.argv[1] + '/plain.png')\n",
      {testing::TestFolder().string()});
  Decoded text;
  ReadPNGBytes(testing::ReadFileBytes(Make("text.png")), text, false, true);
  EXPECT_TRUE(text.Bitmap->IsEmpty()) << "parameters only";
  EXPECT_EQ(text.Params.DpiX, 72);
  EXPECT_EQ(text.Params.DpiY, 150);
  EXPECT_EQ(text.Params.PNG_TextKeys, (std::vector<std::string>{"Title", "Author", "Comment"}));
  EXPECT_EQ(text.Params.PNG_TextValues, (std::vector<std::string>{"Größe", "A. N. Other", "Zeichen €"}));
  // A text chunk behind the image data (before IEND) is read with the pixels.
  std::string late = testing::ReadFileBytes(Make("text.png"));
  const std::string body = std::string("tEXt") + "Source" + '\0' + "hinten";
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
  std::string chunk(4, '\0');
  chunk[3] = static_cast<char>(body.size() - 4);
  chunk += body;
  for (int i = 3; i >= 0; --i) chunk += static_cast<char>(crc >> (8 * i));
  late.insert(late.size() - 12, chunk);
  Decoded full;
  ReadPNGBytes(late, full);
  ASSERT_FALSE(full.Aborted);
  EXPECT_EQ(full.Params.PNG_TextKeys, (std::vector<std::string>{"Title", "Author", "Comment", "Source"}));
  EXPECT_EQ(full.Params.PNG_TextValues.back(), "hinten");
  Decoded plain;
  ReadPNGBytes(testing::ReadFileBytes(Make("plain.png")), plain);
  EXPECT_EQ(plain.Params.DpiX, 300);
  EXPECT_EQ(plain.Params.DpiY, 300);

  VINDRAL_REQUIRE_TOOL("convert");
  testing::RunTool({"convert", "-size", "4x4", "xc:gray", "-background", "rgb(10,200,30)", "-depth", "16",
                    "PNG48:" + Make("bkgd.png").string()});
  Decoded bkgd;
  ReadPNGBytes(testing::ReadFileBytes(Make("bkgd.png")), bkgd);
  EXPECT_EQ(bkgd.Params.PNG_Background, (TRGB{30, 200, 10}));
}

TEST(PNG, InterlacedAndPlainTwinsDecodeAlike) {
  testing::RunPython(kMakeVariants, {testing::TestFolder().string()});
  for (const char* base : {"rgba8", "pal1", "la8", "mono"}) {
    SCOPED_TRACE(base);
    Decoded plain, interlaced;
    ReadPNGBytes(testing::ReadFileBytes(Make(std::string(base) + ".png")), plain);
    ReadPNGBytes(testing::ReadFileBytes(Make(std::string(base) + "-i.png")), interlaced);
    EXPECT_EQ(testing::CompareRGBA(interlaced.Rgba(), plain.Rgba()), "");
  }
}

TEST(PNG, WritesTheChosenColourTypeAndDepth) {
  TPxBitmap picture;
  testing::MakeTestPicture(picture, 40, 30);
  TPxBitmap two(40, 30, px24RGB);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) two.SetRGB(x, y, (x * y) % 5 ? TRGB{240, 240, 20} : TRGB{10, 60, 10});
  TPxBitmap gray(40, 30, px24RGB);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      uint8_t v = static_cast<uint8_t>(x * 6 + y);
      gray.SetRGB(x, y, TRGB{v, v, v});
    }
  // Gray levels behind a palette in another order than the levels.
  TPxBitmap grayPalette(40, 30, px8p);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(255 - i);
    grayPalette.SetPaletteEntry(i, TRGB{v, v, v});
  }
  grayPalette.SetPaletteUsed(256);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) grayPalette.Scanline(y)[x] = static_cast<uint8_t>(x * 6 + y);
  // Two colours written with one bit: the darker one black, the other white.
  TPxBitmap bilevel(40, 30, px1g);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) SetBit(bilevel.Scanline(y), x, (x * y) % 5 != 0);
  struct Case {
    const char* Name;
    TPxBitmap* Source;
    int Bits, Samples;
    int Depth, ColorType;
    bool Exact;
  };
  const Case cases[] = {
      {"rgb", &picture, 8, 3, 8, 2, true},
      {"two colours, 1 bit", &two, 1, 1, 1, 0, true},
      {"palette 8", &picture, 8, 1, 8, 3, false},
      {"palette of few colours", &two, 8, 1, 8, 3, true},
      {"4 bits become 8", &two, 4, 1, 8, 3, true},
      {"2 bits become 8", &two, 2, 1, 8, 3, true},
      {"gray 8", &gray, 8, 1, 8, 0, true},
      {"gray 16", &gray, 16, 1, 16, 0, true},
      {"gray 8 from a palette", &grayPalette, 8, 1, 8, 0, true},
      {"gray 16 from a palette", &grayPalette, 16, 1, 16, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TIOParamsVals params;
    params.BitsPerSample = c.Bits;
    params.SamplesPerPixel = c.Samples;
    const std::string png = WritePNGBytes(*c.Source, params);
    auto chunks = Chunks(png);
    ASSERT_FALSE(chunks.empty());
    ASSERT_EQ(chunks[0].Type, "IHDR");
    EXPECT_EQ(static_cast<uint8_t>(chunks[0].Data[8]), c.Depth);
    EXPECT_EQ(static_cast<uint8_t>(chunks[0].Data[9]), c.ColorType);
    testing::WriteFileBytes(Make("out.png"), png);
    if (!testing::ToolPath("pngcheck").empty()) testing::RunTool({"pngcheck", Make("out.png").string()});
    RGBAImage expected = testing::FromBitmap(c.Depth == 1 ? bilevel : *c.Source);
    if (c.Exact) {
      EXPECT_EQ(testing::CompareRGBA(testing::DecodeWithImageMagick(Make("out.png")), expected), "");
      EXPECT_EQ(testing::CompareWithImageMagick(Make("out.png"), expected), 0);
    }
    Decoded back;
    ReadPNGBytes(png, back);
    EXPECT_FALSE(back.Aborted);
    if (c.Exact) {
      EXPECT_EQ(testing::CompareRGBA(back.Rgba(), expected), "");
    }
  }
}

TEST(PNG, GraySixteenHoldsTheRealSamples) {
  TPxBitmap words(3, 1, px16g);
  words.SetWord(0, 0, 0);
  words.SetWord(1, 0, 0x1234);
  words.SetWord(2, 0, 0xFFFF);
  TIOParamsVals params;
  params.BitsPerSample = 16;
  params.SamplesPerPixel = 1;
  testing::WriteFileBytes(Make("g16.png"), WritePNGBytes(words, params));
  auto r = testing::RunPython(
      "import sys, numpy as np\nfrom PIL import Image\n"
      "print(' '.join(str(int(v)) for v in np.array(Image.open(sys.argv[1])).ravel()))\n",
      {Make("g16.png").string()});
  EXPECT_EQ(r.Output, "0 4660 65535\n");
  // 8-bit levels are spread over the whole 16-bit range.
  TPxBitmap levels(2, 1, px24RGB);
  levels.SetRGB(0, 0, TRGB{255, 255, 255});
  levels.SetRGB(1, 0, TRGB{1, 1, 1});
  testing::WriteFileBytes(Make("l16.png"), WritePNGBytes(levels, params));
  r = testing::RunPython(
      "import sys, numpy as np\nfrom PIL import Image\n"
      "print(' '.join(str(int(v)) for v in np.array(Image.open(sys.argv[1])).ravel()))\n",
      {Make("l16.png").string()});
  EXPECT_EQ(r.Output, "65535 257\n");
}

TEST(PNG, MaskedPaletteImagesMakeEntryZeroTransparent) {
  TPxBitmap picture;
  testing::MakeTestPicture(picture, 30, 20);
  TPxMask mask;
  mask.AllocateBits(30, 20, 8);
  mask.Fill(255);
  for (int x = 0; x < 30; ++x) {
    mask.SetPixel(x, 0, 0);
    mask.SetPixel(x, 1, 100);  // partly transparent becomes transparent
  }
  mask.SetFull(false);
  TIOParamsVals params;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 1;
  params.PNG_Background = TRGB{1, 2, 3};
  const std::string png = WritePNGBytes(picture, params, &mask);
  auto chunks = Chunks(png);
  const Chunk* plte = Find(chunks, "PLTE");
  const Chunk* trns = Find(chunks, "tRNS");
  ASSERT_TRUE(plte && trns);
  EXPECT_LE(plte->Data.size(), 256u * 3);
  EXPECT_EQ(plte->Data.substr(0, 3), std::string("\3\2\1"));
  EXPECT_EQ(trns->Data, std::string(1, '\0'));
  Decoded back;
  ReadPNGBytes(png, back);
  TPxBitmap* alpha = back.Bitmap->GetAlphaChannel();
  EXPECT_EQ(alpha->GetByte(5, 0), 0);
  EXPECT_EQ(alpha->GetByte(5, 1), 0);
  EXPECT_EQ(alpha->GetByte(5, 2), 255);
  // The same mask with three samples per pixel gives RGBA with the mask's values.
  params.SamplesPerPixel = 3;
  const std::string rgba = WritePNGBytes(picture, params, &mask);
  EXPECT_EQ(static_cast<uint8_t>(Chunks(rgba)[0].Data[9]), 6);
  Decoded rgbaBack;
  ReadPNGBytes(rgba, rgbaBack);
  EXPECT_EQ(rgbaBack.Bitmap->GetAlphaChannel()->GetByte(5, 1), 100);
}

TEST(PNG, WritesResolutionTextsBackgroundAndOptions) {
  TPxBitmap picture;
  testing::MakeTestPicture(picture, 20, 10);
  TIOParamsVals params;
  params.SetDpiX(72);
  params.SetDpiY(72);
  params.PNG_TextKeys = {"Title", "Software"};
  params.PNG_TextValues = {"Größe"};
  params.PNG_Background = TRGB{30, 20, 10};
  params.PNG_Interlaced = true;
  params.PNG_Filter = ioPNG_FILTER_PAETH;
  params.PNG_Compression = 9;
  const std::string png = WritePNGBytes(picture, params);
  auto chunks = Chunks(png);
  const Chunk* phys = Find(chunks, "pHYs");
  ASSERT_TRUE(phys);
  EXPECT_EQ(BE32(phys->Data, 0), 2835u);
  EXPECT_EQ(phys->Data[8], 1);
  TIOParamsVals fresh;
  EXPECT_EQ(BE32(Find(Chunks(WritePNGBytes(picture, fresh)), "pHYs")->Data, 4), 11811u) << "0 DPI is written as 300";
  int texts = 0;
  for (const Chunk& c : chunks) texts += c.Type == "tEXt";
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(Find(chunks, "tEXt")->Data, std::string("Title\0Gr\xF6\xDF"
                                                    "e",
                                                    11));
  const Chunk* bkgd = Find(chunks, "bKGD");
  ASSERT_TRUE(bkgd);
  EXPECT_EQ(bkgd->Data, std::string("\0\x0A\0\x14\0\x1E", 6));
  EXPECT_EQ(chunks[0].Data[12], 1) << "interlaced";
  testing::WriteFileBytes(Make("opts.png"), png);
  if (!testing::ToolPath("pngcheck").empty()) testing::RunTool({"pngcheck", Make("opts.png").string()});
  EXPECT_EQ(testing::CompareRGBA(testing::DecodeWithPillow(Make("opts.png")), testing::FromBitmap(picture)), "");

  // Texts outside Latin-1 travel as UTF-8 in iTXt chunks; the others stay tEXt.
  params.PNG_TextKeys = {"Title", "Preis", "Gruß"};
  params.PNG_TextValues = {"Größe", "5 €", "Привет"};
  const std::string unicode = WritePNGBytes(picture, params);
  std::string types;
  for (const Chunk& c : Chunks(unicode))
    if (c.Type == "tEXt" || c.Type == "iTXt") types += c.Type + " ";
  EXPECT_EQ(types, "tEXt iTXt iTXt ");
  Decoded back;
  ReadPNGBytes(unicode, back);
  EXPECT_EQ(back.Params.PNG_TextKeys, params.PNG_TextKeys);
  EXPECT_EQ(back.Params.PNG_TextValues, params.PNG_TextValues);
  testing::WriteFileBytes(Make("unicode.png"), unicode);
  if (!testing::ToolPath("pngcheck").empty()) testing::RunTool({"pngcheck", Make("unicode.png").string()});
  const std::string pillow =
      testing::RunPython(
          "import sys\nfrom PIL import Image\nt = Image.open(sys.argv[1]).text\n"
          "sys.stdout.buffer.write('|'.join(t[k] for k in ('Title', 'Preis', 'Gruß')).encode())\n",
          {Make("unicode.png").string()})
          .Output;
  EXPECT_EQ(pillow, "Größe|5 €|Привет");
}

TEST(PNG, SixteenBitPaletteRequestRaises) {
  TPxBitmap picture;
  testing::MakeTestPicture(picture, 8, 8);
  TIOParamsVals params;
  params.BitsPerSample = 16;
  params.SamplesPerPixel = 1;
  TBytesStream out;
  TProgressRec progress;
  EXPECT_THROW(WritePNGStream(out, picture, params, nullptr, progress), EInvalidGraphic);
}

TEST(PNG, ProbeAndBadFiles) {
  TBytesStream probe(std::string("\x89PNGxxxx", 8));
  EXPECT_TRUE(IsPNGStream(probe));
  EXPECT_EQ(probe.Position(), 0);
  TBytesStream shortProbe(std::string("\x89PN", 3));
  EXPECT_FALSE(IsPNGStream(shortProbe));
  EXPECT_EQ(shortProbe.Position(), 0);

  TPxBitmap picture;
  testing::MakeTestPicture(picture, 50, 40);
  TIOParamsVals params;
  const std::string good = WritePNGBytes(picture, params);
  std::string badCrc = good;
  badCrc[good.size() / 2] ^= 0x55;
  // A header claiming 60000 x 60000 pixels over a few bytes of data.
  std::string huge = good;
  huge[16] = 0, huge[17] = 0, huge[18] = static_cast<char>(0xEA), huge[19] = 0x60;
  huge[20] = 0, huge[21] = 0, huge[22] = static_cast<char>(0xEA), huge[23] = 0x60;
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const Case cases[] = {
      {"not a PNG", "GIF89a" + std::string(40, '\0')},
      {"truncated", good.substr(0, good.size() / 2)},
      {"damaged data", badCrc},
      {"huge header", huge},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Decoded d;
    ReadPNGBytes(c.Bytes, d);
    EXPECT_TRUE(d.Aborted);
  }
}

}  // namespace
}  // namespace vindral
