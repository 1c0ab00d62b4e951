/*
 * Exercises the PNG reader and writer from both sides. Pictures made by Pillow, ImageMagick or a
 * small Python encoder are decoded here and compared with another decoder's pixels, and files
 * written here are opened at chunk level, read back, and in many tests decoded by those tools as
 * well. Bytes travel in memory through two helpers, which turn the progress record's abort flag
 * into a result the tests can check. A chunk splitter gives access to header fields, palettes and
 * texts. Files on disk serve to exchange data with the external programs, so a test must generate
 * its inputs before it reads them.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <memory>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/PNGCodec.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

using testing::RGBAImage;

// Result of one read. Params works in both directions: the native format switch is set in it
// before decoding, and the reader leaves resolution, texts, colour map and the like there. Use a
// new object for each file so that values of an earlier one cannot satisfy a check.
struct Decoded {
  std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
  TIOParamsVals Params;
  bool Aborted = false;
  RGBAImage Rgba() { return testing::FromBitmap(*Bitmap); }
};

// Decodes from memory. A damaged file shows itself through the abort flag rather than a return
// value, so callers have to look at Out.Aborted. With ParamsOnly the bitmap is expected to stay
// empty and only Out.Params is of interest.
void ReadPNGBytes(const std::string& Bytes, Decoded& Out, bool Native = false, bool ParamsOnly = false) {
  TBytesStream AIn(Bytes);
  bool AAbort = false;
  TProgressRec AProgress;
  // The record holds only a pointer to the flag, so the flag has to outlive the read call; its
  // final value is copied to Out afterwards.
  AProgress.AbortFlag = &AAbort;
  Out.Params.IsNativePixelFormat = Native;
  ReadPNGStream(AIn, *Out.Bitmap, Out.Params, ParamsOnly, AProgress);
  Out.Aborted = AAbort;
}

// Encodes into memory and returns the finished file. An abort is recorded as a non-fatal failure,
// so the test goes on with whatever bytes were produced. Params is handed to the writer by
// non-const reference, which matters to tests that use one object for several writes.
std::string WritePNGBytes(TPxBitmap& Bitmap, TIOParamsVals& Params, TPxMask* Mask = nullptr) {
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  WritePNGStream(AOut, Bitmap, Params, Mask, AProgress);
  EXPECT_FALSE(AAbort);
  return AOut.Bytes();
}

// One PNG chunk without its length and checksum: Type is the four-letter name, Data the payload
// alone. Offsets into Data therefore count from the first payload byte.
struct Chunk {
  std::string Type, Data;
};
// Splits a file into its chunks in file order. Neither the signature nor the checksums are
// verified, so this is meant for files whose structure is already known to be sound.
std::vector<Chunk> Chunks(const std::string& Png) {
  std::vector<Chunk> AChunks;
  // The first chunk follows the 8-byte signature.
  size_t APos = 8;
  // A chunk takes at least 12 bytes: 4 for the length, 4 for the type and 4 for the checksum. With
  // that many left, both substr calls start inside the string; a length that reaches past the end
  // merely gives a shorter Data and ends the loop.
  while (APos + 12 <= Png.size()) {
    const auto* AP = reinterpret_cast<const uint8_t*>(Png.data() + APos);
    // Lengths are stored high byte first. The casts come before the shifts so that a high byte of
    // 128 or more is not shifted into the sign of an int.
    const uint32_t ALength = uint32_t(AP[0]) << 24 | uint32_t(AP[1]) << 16 | uint32_t(AP[2]) << 8 | AP[3];
    AChunks.push_back({Png.substr(APos + 4, 4), Png.substr(APos + 8, ALength)});
    APos += 12 + ALength;
  }
  return AChunks;
}
// Returns the first chunk of that type, or null when there is none. The pointer refers into the
// vector passed in, so the vector has to stay alive while it is used; a temporary one lasts only
// to the end of the full expression.
const Chunk* Find(const std::vector<Chunk>& Chunks, const std::string& Type) {
  for (const Chunk& AC : Chunks)
    if (AC.Type == Type) return &AC;
  return nullptr;
}
// Reads a big-endian 32-bit number. There is no bounds check: Pos + 4 must not exceed the length
// of S.
uint32_t BE32(const std::string& S, size_t Pos) {
  const auto* AP = reinterpret_cast<const uint8_t*>(S.data() + Pos);
  return uint32_t(AP[0]) << 24 | uint32_t(AP[1]) << 16 | uint32_t(AP[2]) << 8 | AP[3];
}

// Only builds the path in the test folder; creating the file is left to the caller or an external
// tool.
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
  // 29 bytes are the signature (8), the length and type of IHDR (8) and its 13 data bytes. Depth,
  // colour type and interlace sit at data offsets 8, 9 and 12, which makes 24, 25 and 28 in the
  // file. An 8-bit RGB file without interlacing gives "8/2/0".
  if (Png.size() < 29) return "?";
  return std::to_string(static_cast<uint8_t>(Png[24])) + "/" + std::to_string(static_cast<uint8_t>(Png[25])) + "/" +
         std::to_string(static_cast<uint8_t>(Png[28]));
}

// Takes every base picture through four reads, plain and interlaced, each with and without the
// native pixel format. All four must give the pixels of the other decoder, because the comparison
// is made after expansion to RGBA.
TEST(PNG, PillowFilesDecodeLikePillowInEveryVariant) {
  testing::RunPython(kMakeVariants, {testing::TestFolder().string()});
  const char* Bases[] = {"rgb8", "rgba8", "gray8", "la8", "pal8", "pal4", "pal2", "pal1", "mono", "gray16"};
  for (std::string ABase : Bases) {
    const std::string PlainBytes = testing::ReadFileBytes(Make(ABase + ".png"));
    const std::string InterlacedBytes = testing::ReadFileBytes(Make(ABase + "-i.png"));
    // Replaces the last digit of the plain header by 1, for example "8/2/0" becomes "8/2/1", and
    // expects exactly that from the twin. This proves that both files share depth and colour type
    // and that the second one really is interlaced, so the loop below covers what it claims to.
    EXPECT_EQ(Header(PlainBytes).substr(0, Header(PlainBytes).size() - 1) + "1", Header(InterlacedBytes)) << ABase;
    for (std::string Suffix : {"", "-i"}) {
      const std::string AName = ABase + Suffix + ".png";
      // Pillow turns 16-bit gray into RGBA by clipping; ImageMagick scales.
      RGBAImage ATheirs =
          ABase == "gray16" ? testing::DecodeWithImageMagick(Make(AName)) : testing::DecodeWithPillow(Make(AName));
      // The native switch may change the bitmap's pixel format but not the picture it shows.
      for (bool ANative : {false, true}) {
        SCOPED_TRACE(AName + (ANative ? " native" : ""));
        Decoded AOurs;
        ReadPNGBytes(testing::ReadFileBytes(Make(AName)), AOurs, ANative);
        ASSERT_FALSE(AOurs.Aborted);
        EXPECT_EQ(AOurs.Params.PNG_Interlaced, Suffix == "-i");
        EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), ATheirs), "");
      }
    }
  }
  // These exist only in interlaced form. The 16-bit samples are multiples of 257, such as 0x2C2C
  // for 0x2C, so keeping the high byte and scaling to 8 bits give the same value.
  for (const char* AName : {"rgb16-i.png", "gray4-i.png", "gray2-i.png"}) {
    SCOPED_TRACE(AName);
    Decoded AOurs;
    ReadPNGBytes(testing::ReadFileBytes(Make(AName)), AOurs);
    ASSERT_FALSE(AOurs.Aborted);
    EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), testing::DecodeWithImageMagick(Make(AName))), "");
  }
  // Outside native mode a palette or gray file with tRNS becomes 24-bit RGB with a separate alpha
  // channel. The palette file has a different alpha for each of its entries, the gray one a single
  // transparent level, 30.
  for (const char* AName : {"pal-trns.png", "gray-trns.png"}) {
    SCOPED_TRACE(AName);
    Decoded AOurs;
    ReadPNGBytes(testing::ReadFileBytes(Make(AName)), AOurs);
    EXPECT_EQ(AOurs.Bitmap->PixelFormat(), px24RGB);
    EXPECT_TRUE(AOurs.Bitmap->HasAlphaChannel());
    EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), testing::DecodeWithPillow(Make(AName))), "");
  }
  // 1-bit files take the alpha of their two values from tRNS too.
  for (const char* AName : {"pal1-trns.png", "pal1-trns-i.png", "mono-trns-i.png"}) {
    // The interlaced palette file has two colours but only one tRNS byte, 90. By the PNG standard
    // entries without a byte are opaque, so index 0 gets alpha 90 and index 1 gets 255. In the
    // mono file gray level 1 is the transparent one.
    SCOPED_TRACE(AName);
    Decoded AOurs;
    ReadPNGBytes(testing::ReadFileBytes(Make(AName)), AOurs);
    EXPECT_TRUE(AOurs.Bitmap->HasAlphaChannel());
    EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), testing::DecodeWithImageMagick(Make(AName))), "");
  }
}

// Covers variants written by ImageMagick, among them 16-bit RGB and RGBA whose samples are not
// multiples of 257. Such a sample can differ by one between the decoders: 0x12FF has the high byte
// 18, but 4863 / 257 rounds to 19.
TEST(PNG, ImageMagickFilesDecodeLikeImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  // The last argument is a format prefix such as "PNG48:", which tells convert which kind of PNG
  // to write; the file path is glued to it below. Args must therefore not be empty.
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
  };
  const Case Cases[] = {
      {"rgb16.png", {"-seed", "4", "-size", "31x20", "plasma:fractal", "-depth", "16", "PNG48:"}},
      {"rgba16.png", {"-size", "31x20", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.1)", "-depth", "16", "PNG64:"}},
      {"gray4.png", {"-size", "31x20", "gradient:", "-depth", "4", "-type", "grayscale", "PNG:"}},
      {"gray2.png", {"-size", "31x20", "gradient:", "-depth", "2", "-type", "grayscale", "PNG:"}},
      {"pal8.png", {"-seed", "4", "-size", "31x20", "plasma:fractal", "-colors", "60", "PNG8:"}},
      {"interlaced.png", {"-seed", "4", "-size", "31x20", "plasma:fractal", "-interlace", "PNG", "PNG24:"}},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    std::vector<std::string> AArgv = {"convert"};
    // Everything but the prefix is copied unchanged, then the prefix and path follow as one
    // argument.
    AArgv.insert(AArgv.end(), AC.Args.begin(), AC.Args.end() - 1);
    AArgv.push_back(AC.Args.back() + Make(AC.Name).string());
    testing::RunTool(AArgv);
    Decoded AOurs;
    ReadPNGBytes(testing::ReadFileBytes(Make(AC.Name)), AOurs);
    ASSERT_FALSE(AOurs.Aborted);
    // ImageMagick rounds 16-bit samples to 8 bits where libpng keeps the high byte.
    EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), testing::DecodeWithImageMagick(Make(AC.Name)), false, 0xFF, 1), "");
  }
}

// In native mode the bitmap holds the samples or indices of the file itself, so they are checked
// directly instead of through RGBA, where 16-bit differences would be lost.
TEST(PNG, NativeFormatsKeepTheFileSamples) {
  testing::RunPython(
      "import sys, numpy as np\nfrom PIL import Image\n"
      "v = np.array([[0, 1, 256, 65535], [300, 4096, 65534, 12345]], dtype=np.uint16)\n"
      "Image.fromarray(v).save(sys.argv[1] + '/g16.png')\n"
      "Image.fromarray(np.array([[0, 7, 200]], dtype=np.uint8)).save(sys.argv[1] + '/g8.png')\n",
      {testing::TestFolder().string()});
  Decoded G16;
  ReadPNGBytes(testing::ReadFileBytes(Make("g16.png")), G16, true);
  ASSERT_EQ(G16.Bitmap->PixelFormat(), px16g);
  // The values reveal swapped bytes: 1 would turn into 256 and 256 into 1, while 0 and 65535 alone
  // would look the same either way.
  const uint16_t AExpected[2][4] = {{0, 1, 256, 65535}, {300, 4096, 65534, 12345}};
  for (int AY = 0; AY < 2; ++AY)
    for (int AX = 0; AX < 4; ++AX) EXPECT_EQ(G16.Bitmap->GetWord(AX, AY), AExpected[AY][AX]) << AX << "," << AY;
  EXPECT_EQ(G16.Params.BitsPerSample, 16);
  // The same file read without the native switch is reduced to 8 bits a sample. 65535 gives 255,
  // and 256, which is 0x0100, gives 1.
  Decoded Rgb16;
  ReadPNGBytes(testing::ReadFileBytes(Make("g16.png")), Rgb16, false);
  ASSERT_EQ(Rgb16.Bitmap->PixelFormat(), px24RGB);
  EXPECT_EQ(Rgb16.Bitmap->GetRGB(3, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(Rgb16.Bitmap->GetRGB(2, 0), (TRGB{1, 1, 1})) << "the high byte";
  Decoded G8;
  ReadPNGBytes(testing::ReadFileBytes(Make("g8.png")), G8, true);
  ASSERT_EQ(G8.Bitmap->PixelFormat(), px8g);
  EXPECT_EQ(G8.Bitmap->GetByte(1, 0), 7);
  // The variants are generated again here so that this test does not depend on another one having
  // run before it.
  testing::RunPython(kMakeVariants, {testing::TestFolder().string()});
  Decoded Pal;
  ReadPNGBytes(testing::ReadFileBytes(Make("pal8.png")), Pal, true);
  ASSERT_EQ(Pal.Bitmap->PixelFormat(), px8p);
  // The picture was quantized to 200 colours, and that count has to be reported rather than the
  // 256 an 8-bit index could address. The bitmap's palette and the colour map in the parameters
  // must agree as well.
  EXPECT_EQ(Pal.Params.ColorMapCount(), 200);
  EXPECT_EQ(Pal.Bitmap->GetPaletteEntry(5), Pal.Params.ColorMap[5]);
}

// Covers the metadata: resolution, the three kinds of text chunk, defaults when nothing is stored,
// and the background colour.
TEST(PNG, ReadsResolutionTextAndBackground) {
  testing::RunPython(
      "import sys\nfrom PIL import Image, PngImagePlugin\n"
      "info = PngImagePlugin.PngInfo()\n"
      "info.add_text('Title', 'Gr\\u00f6\\u00dfe'); info.add_text('Author', 'A. N. Other', zip=True)\n"
      "info.add_itxt('Comment', 'Zeichen \\u20ac', 'de', '')\n"
      "Image.new('RGB', (3, 2)).save(sys.argv[1] + '/text.png', pnginfo=info, dpi=(72, 150))\n"
      "Image.new('RGB', (3, 2)).save(sys.argv[1] + '/plain.png')\n",
      {testing::TestFolder().string()});
  Decoded AText;
  ReadPNGBytes(testing::ReadFileBytes(Make("text.png")), AText, false, true);
  EXPECT_TRUE(AText.Bitmap->IsEmpty()) << "parameters only";
  // PNG stores whole pixels per metre, so 72 DPI is kept as 2835, which is 72.009 DPI on the way
  // back. The exact comparison holds only because the reader rounds.
  EXPECT_EQ(AText.Params.DpiX, 72);
  EXPECT_EQ(AText.Params.DpiY, 150);
  // The script stores the three texts as plain, compressed and international chunks. They must
  // come back in one list in file order, all as UTF-8, although the first one is Latin-1 in the
  // file.
  EXPECT_EQ(AText.Params.PNG_TextKeys, (std::vector<std::string>{"Title", "Author", "Comment"}));
  EXPECT_EQ(AText.Params.PNG_TextValues, (std::vector<std::string>{"Größe", "A. N. Other", "Zeichen €"}));
  // A text chunk behind the image data (before IEND) is read with the pixels.
  std::string Late = testing::ReadFileBytes(Make("text.png"));
  // Type, keyword, a zero byte and the text. The zero is added as a single character because a
  // string literal would end there.
  const std::string ABody = std::string("tEXt") + "Source" + '\0' + "hinten";
  // The checksum of a chunk covers its type and data but not its length, so it is computed over
  // the body before the length is put in front.
  const uint32_t Crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(ABody.data()), ABody.size()));
  std::string AChunk(4, '\0');
  // The length counts the data without the 4 type bytes: 17 - 4 = 13. Setting only the lowest of
  // the four length bytes is enough while the data stays below 256 bytes.
  AChunk[3] = static_cast<char>(ABody.size() - 4);
  AChunk += ABody;
  for (int AI = 3; AI >= 0; --AI) AChunk += static_cast<char>(Crc >> (8 * AI));
  // IEND has no data and takes exactly 12 bytes, so this position lies directly before it.
  Late.insert(Late.size() - 12, AChunk);
  Decoded AFull;
  ReadPNGBytes(Late, AFull);
  ASSERT_FALSE(AFull.Aborted);
  EXPECT_EQ(AFull.Params.PNG_TextKeys, (std::vector<std::string>{"Title", "Author", "Comment", "Source"}));
  EXPECT_EQ(AFull.Params.PNG_TextValues.back(), "hinten");
  Decoded Plain;
  ReadPNGBytes(testing::ReadFileBytes(Make("plain.png")), Plain);
  // A file without a stored resolution is reported as 300 DPI.
  EXPECT_EQ(Plain.Params.DpiX, 300);
  EXPECT_EQ(Plain.Params.DpiY, 300);

  VINDRAL_REQUIRE_TOOL("convert");
  testing::RunTool({"convert", "-size", "4x4", "xc:gray", "-background", "rgb(10,200,30)", "-depth", "16",
                    "PNG48:" + Make("bkgd.png").string()});
  Decoded Bkgd;
  ReadPNGBytes(testing::ReadFileBytes(Make("bkgd.png")), Bkgd);
  // TRGB lists blue first, so this is red 10, green 200, blue 30, as given to convert. The file
  // stores the background with 16 bits a sample, and the reader has to bring it down to 8.
  EXPECT_EQ(Bkgd.Params.PNG_Background, (TRGB{30, 200, 10}));
}

// Compares the two forms of a picture with each other and needs no outside decoder. The samples
// include 1-bit ones, where the pixels of an interlace pass have to be unpacked from shared bytes.
TEST(PNG, InterlacedAndPlainTwinsDecodeAlike) {
  testing::RunPython(kMakeVariants, {testing::TestFolder().string()});
  for (const char* ABase : {"rgba8", "pal1", "la8", "mono"}) {
    SCOPED_TRACE(ABase);
    Decoded Plain, AInterlaced;
    ReadPNGBytes(testing::ReadFileBytes(Make(std::string(ABase) + ".png")), Plain);
    ReadPNGBytes(testing::ReadFileBytes(Make(std::string(ABase) + "-i.png")), AInterlaced);
    EXPECT_EQ(testing::CompareRGBA(AInterlaced.Rgba(), Plain.Rgba()), "");
  }
}

// Asks for different combinations of bits and samples, then checks the header that results, the
// pixels another decoder sees and the pixels read back.
TEST(PNG, WritesTheChosenColourTypeAndDepth) {
  TPxBitmap Picture;
  testing::MakeTestPicture(Picture, 40, 30);
  TPxBitmap Two(40, 30, px24RGB);
  for (int AY = 0; AY < 30; ++AY)
    for (int AX = 0; AX < 40; ++AX) Two.SetRGB(AX, AY, (AX * AY) % 5 ? TRGB{240, 240, 20} : TRGB{10, 60, 10});
  TPxBitmap AGray(40, 30, px24RGB);
  for (int AY = 0; AY < 30; ++AY)
    for (int AX = 0; AX < 40; ++AX) {
      // The sum reaches 39 * 6 + 29 = 263, and the cast wraps it to 7. The picture thus runs
      // through the gray levels and starts again.
      uint8_t AV = static_cast<uint8_t>(AX * 6 + AY);
      AGray.SetRGB(AX, AY, TRGB{AV, AV, AV});
    }
  // Gray levels behind a palette in another order than the levels.
  TPxBitmap GrayPalette(40, 30, px8p);
  for (int AI = 0; AI < 256; ++AI) {
    // Index 0 is white and index 255 black. A writer that stored the indices as gray levels would
    // produce a negative: the pixel at (1, 0) has index 6 and must come out as 249.
    const auto AV = static_cast<uint8_t>(255 - AI);
    GrayPalette.SetPaletteEntry(AI, TRGB{AV, AV, AV});
  }
  GrayPalette.SetPaletteUsed(256);
  for (int AY = 0; AY < 30; ++AY)
    for (int AX = 0; AX < 40; ++AX) GrayPalette.Scanline(AY)[AX] = static_cast<uint8_t>(AX * 6 + AY);
  // Two colours written with one bit: the darker one black, the other white.
  TPxBitmap ABilevel(40, 30, px1g);
  // The bit is set exactly where the two-colour picture has its lighter colour, which makes this
  // the expected result of the 1-bit case.
  for (int AY = 0; AY < 30; ++AY)
    for (int AX = 0; AX < 40; ++AX) SetBit(ABilevel.Scanline(AY), AX, (AX * AY) % 5 != 0);
  // Bits and Samples are the request, Depth and ColorType what the header must say: 0 is gray, 2
  // RGB and 3 palette. Exact is false where the picture has to be reduced to a palette and its
  // pixels may change; then only the header and a read without abort are checked.
  struct Case {
    const char* Name;
    TPxBitmap* Source;
    int Bits, Samples;
    int Depth, ColorType;
    bool Exact;
  };
  const Case Cases[] = {
      {"rgb", &Picture, 8, 3, 8, 2, true},
      {"two colours, 1 bit", &Two, 1, 1, 1, 0, true},
      {"palette 8", &Picture, 8, 1, 8, 3, false},
      {"palette of few colours", &Two, 8, 1, 8, 3, true},
      {"4 bits become 8", &Two, 4, 1, 8, 3, true},
      {"2 bits become 8", &Two, 2, 1, 8, 3, true},
      {"gray 8", &AGray, 8, 1, 8, 0, true},
      {"gray 16", &AGray, 16, 1, 16, 0, true},
      {"gray 8 from a palette", &GrayPalette, 8, 1, 8, 0, true},
      {"gray 16 from a palette", &GrayPalette, 16, 1, 16, 0, true},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TIOParamsVals AParams;
    AParams.BitsPerSample = AC.Bits;
    AParams.SamplesPerPixel = AC.Samples;
    const std::string APng = WritePNGBytes(*AC.Source, AParams);
    auto AChunks = Chunks(APng);
    ASSERT_FALSE(AChunks.empty());
    ASSERT_EQ(AChunks[0].Type, "IHDR");
    // Width and height take the first 8 bytes of the IHDR data, so depth is at 8 and colour type
    // at 9.
    EXPECT_EQ(static_cast<uint8_t>(AChunks[0].Data[8]), AC.Depth);
    EXPECT_EQ(static_cast<uint8_t>(AChunks[0].Data[9]), AC.ColorType);
    testing::WriteFileBytes(Make("out.png"), APng);
    if (!testing::ToolPath("pngcheck").empty()) testing::RunTool({"pngcheck", Make("out.png").string()});
    // Writing one bit a pixel replaces the two colours by black and white, so the source itself
    // cannot serve as the reference there.
    RGBAImage AExpected = testing::FromBitmap(AC.Depth == 1 ? ABilevel : *AC.Source);
    if (AC.Exact) {
      EXPECT_EQ(testing::CompareRGBA(testing::DecodeWithImageMagick(Make("out.png")), AExpected), "");
      EXPECT_EQ(testing::CompareWithImageMagick(Make("out.png"), AExpected), 0);
    }
    Decoded ABack;
    ReadPNGBytes(APng, ABack);
    EXPECT_FALSE(ABack.Aborted);
    if (AC.Exact) {
      EXPECT_EQ(testing::CompareRGBA(ABack.Rgba(), AExpected), "");
    }
  }
}

// Lets Pillow print the stored 16-bit numbers, since a comparison in 8-bit RGBA would not notice a
// wrong low byte.
TEST(PNG, GraySixteenHoldsTheRealSamples) {
  TPxBitmap Words(3, 1, px16g);
  Words.SetWord(0, 0, 0);
  Words.SetWord(1, 0, 0x1234);
  Words.SetWord(2, 0, 0xFFFF);
  TIOParamsVals AParams;
  AParams.BitsPerSample = 16;
  AParams.SamplesPerPixel = 1;
  testing::WriteFileBytes(Make("g16.png"), WritePNGBytes(Words, AParams));
  auto AR = testing::RunPython(
      "import sys, numpy as np\nfrom PIL import Image\n"
      "print(' '.join(str(int(v)) for v in np.array(Image.open(sys.argv[1])).ravel()))\n",
      {Make("g16.png").string()});
  // 4660 is 0x1234 in decimal, so word samples go into the file unchanged and in the right byte
  // order.
  EXPECT_EQ(AR.Output, "0 4660 65535\n");
  // 8-bit levels are spread over the whole 16-bit range.
  TPxBitmap Levels(2, 1, px24RGB);
  Levels.SetRGB(0, 0, TRGB{255, 255, 255});
  Levels.SetRGB(1, 0, TRGB{1, 1, 1});
  testing::WriteFileBytes(Make("l16.png"), WritePNGBytes(Levels, AParams));
  AR = testing::RunPython(
      "import sys, numpy as np\nfrom PIL import Image\n"
      "print(' '.join(str(int(v)) for v in np.array(Image.open(sys.argv[1])).ravel()))\n",
      {Make("l16.png").string()});
  // Each level is multiplied by 257: 255 becomes 65535 and 1 becomes 257. A plain shift by 8 bits
  // would give 65280 and 256.
  EXPECT_EQ(AR.Output, "65535 257\n");
}

// Writes one mask in two ways. With a palette, entry 0 is reserved for transparent pixels and a
// pixel is either fully transparent or opaque; with RGBA the mask values are kept.
TEST(PNG, MaskedPaletteImagesMakeEntryZeroTransparent) {
  TPxBitmap Picture;
  testing::MakeTestPicture(Picture, 30, 20);
  TPxMask AMask;
  AMask.AllocateBits(30, 20, 8);
  AMask.Fill(255);
  for (int AX = 0; AX < 30; ++AX) {
    AMask.SetPixel(AX, 0, 0);
    AMask.SetPixel(AX, 1, 100);  // partly transparent becomes transparent
  }
  // Rows 0 and 1 now hold values below 255, so the mask is marked as not full before it goes to
  // the writer.
  AMask.SetFull(false);
  TIOParamsVals AParams;
  AParams.BitsPerSample = 8;
  AParams.SamplesPerPixel = 1;
  AParams.PNG_Background = TRGB{1, 2, 3};
  const std::string APng = WritePNGBytes(Picture, AParams, &AMask);
  auto AChunks = Chunks(APng);
  const Chunk* Plte = Find(AChunks, "PLTE");
  const Chunk* Trns = Find(AChunks, "tRNS");
  // Both pointers are dereferenced below, so a missing chunk has to end the test here.
  ASSERT_TRUE(Plte && Trns);
  // The reserved entry counts towards the limit of 256 colours with three bytes each.
  EXPECT_LE(Plte->Data.size(), 256u * 3);
  // Entry 0 carries the background colour. TRGB{1, 2, 3} is blue 1, green 2, red 3, and the
  // palette stores red first.
  EXPECT_EQ(Plte->Data.substr(0, 3), std::string("\3\2\1"));
  // One byte is enough because entries beyond the end of tRNS are opaque.
  EXPECT_EQ(Trns->Data, std::string(1, '\0'));
  Decoded ABack;
  ReadPNGBytes(APng, ABack);
  TPxBitmap* AAlpha = ABack.Bitmap->GetAlphaChannel();
  // Row 0 had mask value 0 and row 1 had 100; both come back as 0. Row 2 was left at 255 and stays
  // opaque.
  EXPECT_EQ(AAlpha->GetByte(5, 0), 0);
  EXPECT_EQ(AAlpha->GetByte(5, 1), 0);
  EXPECT_EQ(AAlpha->GetByte(5, 2), 255);
  // The same mask with three samples per pixel gives RGBA with the mask's values.
  AParams.SamplesPerPixel = 3;
  const std::string ARgba = WritePNGBytes(Picture, AParams, &AMask);
  // Colour type 6 is RGB with alpha, where each pixel has its own alpha sample and 100 survives
  // the way through the file.
  EXPECT_EQ(static_cast<uint8_t>(Chunks(ARgba)[0].Data[9]), 6);
  Decoded RgbaBack;
  ReadPNGBytes(ARgba, RgbaBack);
  EXPECT_EQ(RgbaBack.Bitmap->GetAlphaChannel()->GetByte(5, 1), 100);
}

// Sets the optional writer parameters together and looks for each in the chunks, then repeats the
// write with texts that do not fit Latin-1.
TEST(PNG, WritesResolutionTextsBackgroundAndOptions) {
  TPxBitmap Picture;
  testing::MakeTestPicture(Picture, 20, 10);
  TIOParamsVals AParams;
  AParams.SetDpiX(72);
  AParams.SetDpiY(72);
  AParams.PNG_TextKeys = {"Title", "Software"};
  // There are two keys but one value. The key without a value is left out, so a single text chunk
  // is expected below.
  AParams.PNG_TextValues = {"Größe"};
  AParams.PNG_Background = TRGB{30, 20, 10};
  AParams.PNG_Interlaced = true;
  AParams.PNG_Filter = ioPNG_FILTER_PAETH;
  AParams.PNG_Compression = 9;
  const std::string APng = WritePNGBytes(Picture, AParams);
  auto AChunks = Chunks(APng);
  const Chunk* Phys = Find(AChunks, "pHYs");
  ASSERT_TRUE(Phys);
  // 72 DPI / 0.0254 = 2834.6 pixels per metre, rounded to 2835. The byte at offset 8 is the unit,
  // where 1 means metres.
  EXPECT_EQ(BE32(Phys->Data, 0), 2835u);
  EXPECT_EQ(Phys->Data[8], 1);
  TIOParamsVals Fresh;
  // Offset 4 is the vertical resolution; 300 / 0.0254 rounds to 11811. The temporary chunk list
  // lives until BE32 has returned its number.
  EXPECT_EQ(BE32(Find(Chunks(WritePNGBytes(Picture, Fresh)), "pHYs")->Data, 4), 11811u) << "0 DPI is written as 300";
  int ATexts = 0;
  for (const Chunk& AC : AChunks) ATexts += AC.Type == "tEXt";
  EXPECT_EQ(ATexts, 1);
  // The length 11 is given because the string contains a zero byte: 5 for the keyword, 1 for the
  // zero, 5 for the Latin-1 text. The literal is split since the final e would otherwise be read
  // as another hex digit of the escape before it.
  EXPECT_EQ(Find(AChunks, "tEXt")->Data, std::string("Title\0Gr\xF6\xDF"
                                                     "e",
                                                     11));
  const Chunk* Bkgd = Find(AChunks, "bKGD");
  ASSERT_TRUE(Bkgd);
  // An RGB file stores the background as three 16-bit samples, high byte first: red 10, green 20,
  // blue 30.
  EXPECT_EQ(Bkgd->Data, std::string("\0\x0A\0\x14\0\x1E", 6));
  EXPECT_EQ(AChunks[0].Data[12], 1) << "interlaced";
  testing::WriteFileBytes(Make("opts.png"), APng);
  if (!testing::ToolPath("pngcheck").empty()) testing::RunTool({"pngcheck", Make("opts.png").string()});
  EXPECT_EQ(testing::CompareRGBA(testing::DecodeWithPillow(Make("opts.png")), testing::FromBitmap(Picture)), "");

  // Texts outside Latin-1 travel as UTF-8 in iTXt chunks; the others stay tEXt.
  AParams.PNG_TextKeys = {"Title", "Preis", "Gruß"};
  // The first value fits Latin-1, the euro sign and the Cyrillic word do not. The choice is made
  // for each text separately, and the order of the pairs is kept, as the chunk types below show.
  AParams.PNG_TextValues = {"Größe", "5 €", "Привет"};
  const std::string AUnicode = WritePNGBytes(Picture, AParams);
  std::string Types;
  for (const Chunk& AC : Chunks(AUnicode))
    if (AC.Type == "tEXt" || AC.Type == "iTXt") Types += AC.Type + " ";
  EXPECT_EQ(Types, "tEXt iTXt iTXt ");
  Decoded ABack;
  ReadPNGBytes(AUnicode, ABack);
  EXPECT_EQ(ABack.Params.PNG_TextKeys, AParams.PNG_TextKeys);
  EXPECT_EQ(ABack.Params.PNG_TextValues, AParams.PNG_TextValues);
  testing::WriteFileBytes(Make("unicode.png"), AUnicode);
  if (!testing::ToolPath("pngcheck").empty()) testing::RunTool({"pngcheck", Make("unicode.png").string()});
  // The script writes encoded bytes to the raw output so that the result does not depend on the
  // console encoding Python would choose.
  const std::string APillow =
      testing::RunPython(
          "import sys\nfrom PIL import Image\nt = Image.open(sys.argv[1]).text\n"
          "sys.stdout.buffer.write('|'.join(t[k] for k in ('Title', 'Preis', 'Gruß')).encode())\n",
          {Make("unicode.png").string()})
          .Output;
  EXPECT_EQ(APillow, "Größe|5 €|Привет");
}

// One sample a pixel for a coloured picture means a palette, and PNG palettes have at most 8 bits.
// The same request is valid for gray pictures. The writer is called directly because the refusal
// is an exception, not an abort.
TEST(PNG, SixteenBitPaletteRequestRaises) {
  TPxBitmap Picture;
  testing::MakeTestPicture(Picture, 8, 8);
  TIOParamsVals AParams;
  AParams.BitsPerSample = 16;
  AParams.SamplesPerPixel = 1;
  TBytesStream AOut;
  TProgressRec AProgress;
  EXPECT_THROW(WritePNGStream(AOut, Picture, AParams, nullptr, AProgress), EInvalidGraphic);
}

// Checks the signature probe first, then that unreadable input ends in an abort instead of an
// exception reaching the caller.
TEST(PNG, ProbeAndBadFiles) {
  // Only the first four signature bytes are genuine, so the probe decides by those. It must put
  // the stream back to its start, also when there are too few bytes, because the next reader
  // begins there.
  TBytesStream Probe(std::string("\x89PNGxxxx", 8));
  EXPECT_TRUE(IsPNGStream(Probe));
  EXPECT_EQ(Probe.Position(), 0);
  TBytesStream ShortProbe(std::string("\x89PN", 3));
  EXPECT_FALSE(IsPNGStream(ShortProbe));
  EXPECT_EQ(ShortProbe.Position(), 0);

  TPxBitmap Picture;
  testing::MakeTestPicture(Picture, 50, 40);
  TIOParamsVals AParams;
  const std::string Good = WritePNGBytes(Picture, AParams);
  std::string BadCrc = Good;
  // XOR with a non-zero value changes the byte whatever it held before.
  BadCrc[Good.size() / 2] ^= 0x55;
  // A header claiming 60000 x 60000 pixels over a few bytes of data.
  std::string Huge = Good;
  // Width and height are big-endian at file offsets 16 and 20, and 60000 is 0xEA60, so the upper
  // two bytes of each are zero.
  Huge[16] = 0, Huge[17] = 0, Huge[18] = static_cast<char>(0xEA), Huge[19] = 0x60;
  Huge[20] = 0, Huge[21] = 0, Huge[22] = static_cast<char>(0xEA), Huge[23] = 0x60;
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  // The 40 bytes of the truncated case hold the signature (8), the complete header chunk (25) and
  // the first 7 bytes of the chunk after it.
  const Case Cases[] = {
      {"not a PNG", "GIF89a" + std::string(40, '\0')},
      // Cut before its picture begins (one cut inside the picture keeps its
      // rows: TruncatedFiles).
      {"truncated before the image data", Good.substr(0, 40)},
      {"damaged data", BadCrc},
      {"huge header", Huge},
      {"empty", ""},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    Decoded AD;
    ReadPNGBytes(AC.Bytes, AD);
    EXPECT_TRUE(AD.Aborted);
  }
}

// The filter bytes that start the rows of a non-interlaced file.
std::vector<int> RowFilters(const std::string& Png, size_t RowBytes, int Rows) {
  // The compressed data may be spread over several IDAT chunks that form one zlib stream, so they
  // are joined before unpacking.
  std::string AData;
  for (const Chunk& AC : Chunks(Png))
    if (AC.Type == "IDAT") AData += AC.Data;
  // Each row is stored as one filter byte followed by RowBytes of samples. For 256 RGB pixels and
  // 64 rows that is 769 * 64 = 49216 bytes; a RowBytes that is too small makes uncompress fail for
  // lack of room.
  std::vector<unsigned char> ARaw((RowBytes + 1) * static_cast<size_t>(Rows));
  uLongf ALength = static_cast<uLongf>(ARaw.size());
  EXPECT_EQ(uncompress(ARaw.data(), &ALength, reinterpret_cast<const Bytef*>(AData.data()), AData.size()), Z_OK);
  std::vector<int> AFilters;
  for (int Y = 0; Y < Rows; ++Y) AFilters.push_back(ARaw[static_cast<size_t>(Y) * (RowBytes + 1)]);
  return AFilters;
}

// The adaptive filter is one setting away ("PNG_FILTER" 3 by name): it
// picks a filter per row, makes a smooth picture smaller than the default
// and leaves palettes and bilevel pictures unfiltered; Pillow reads the file
// as we wrote it.
TEST(PNG, TheAdaptiveFilterChoosesPerRowAndStaysReadable) {
  // The size keeps each colour value below in 8 bits, with at most 63 * 4 = 252 and 255 * 63 / 64
  // = 251, so the ramps have no jumps. The width is also a multiple of 8, which the 1-bit part
  // needs.
  constexpr int W = 256, H = 64;
  TPxBitmap Smooth(W, H, px24RGB);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      Smooth.SetRGB(X, Y,
                    TRGB{static_cast<uint8_t>(X), static_cast<uint8_t>(Y * 4), static_cast<uint8_t>((X * Y) / 64)});
  TIOParamsVals Default, Adaptive;
  Adaptive.SetProperty("PNG_FILTER", "3");
  Adaptive.SetProperty("PNG_COMPRESSION", "6");
  ASSERT_EQ(Adaptive.PNG_Filter, ioPNG_FILTER_ADAPTIVE);
  const std::string APlain = WritePNGBytes(Smooth, Default), AAdaptive = WritePNGBytes(Smooth, Adaptive);
  // Filter type 0 stands for no filter, which is what the default settings are expected to use for
  // every row.
  for (int F : RowFilters(APlain, W * 3, H)) EXPECT_EQ(F, 0);
  const std::vector<int> AFilters = RowFilters(AAdaptive, W * 3, H);
  // One row with another filter is enough, since the choice depends on the content of each row.
  EXPECT_TRUE(std::any_of(AFilters.begin(), AFilters.end(), [](int F) { return F != 0; }));
  EXPECT_LT(AAdaptive.size(), APlain.size());
  // The stream below is a temporary, so it is flushed and closed at the end of its statement,
  // before Pillow opens the file.
  const auto AFile = Make("adaptive.png");
  { std::ofstream(AFile, std::ios::binary).write(AAdaptive.data(), static_cast<std::streamsize>(AAdaptive.size())); }
  const testing::RGBAImage APillow = testing::DecodeWithPillow(AFile);
  ASSERT_TRUE(APillow.Valid());
  // Checks a grid of samples instead of every pixel. The channels are compared by name, so the
  // blue-first layout of TRGB plays no part, and as int, so a failure prints numbers instead of
  // characters.
  for (int Y = 0; Y < H; Y += 7)
    for (int X = 0; X < W; X += 13) {
      const TRGB C = Smooth.GetRGB(X, Y);
      const uint8_t* P = APillow.At(X, Y);
      ASSERT_EQ((std::array<int, 3>{P[0], P[1], P[2]}), (std::array<int, 3>{C.r, C.g, C.b})) << X << "," << Y;
    }
  TPxBitmap Bilevel(W, H, px1g);
  Bilevel.Fill(1);
  // The adaptive filter setting stays in place; only the pixel layout changes. A row is then 256 /
  // 8 = 32 bytes long.
  Adaptive.BitsPerSample = 1;
  Adaptive.SamplesPerPixel = 1;
  const std::string ABilevel = WritePNGBytes(Bilevel, Adaptive);
  ASSERT_EQ(Find(Chunks(ABilevel), "IHDR")->Data[8], 1) << "one bit a pixel";
  for (int F : RowFilters(ABilevel, W / 8, H)) EXPECT_EQ(F, 0);
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

// Follows palette transparency through a complete load and save by file name. The native load
// keeps the indices, so the alpha of each entry has to be carried along until a writer needs it.
TEST(PNG, PaletteTransparencyReadNativelySurvivesTheWayToOtherFormats) {
  VINDRAL_REQUIRE_TOOL("convert");
  const auto AFolder = testing::TestFolder();
  const std::string ASource = (AFolder / "indexed-trns.png").string();
  // Index 0 fully transparent, index 2 half, the rest opaque.
  testing::RunPython(
      "import sys\nfrom PIL import Image\n"
      "im = Image.new('P', (16, 8), 1)\n"
      "im.putpalette([10, 20, 30, 200, 40, 40, 40, 200, 40, 40, 40, 200] + [0] * 756)\n"
      "for x in range(16):\n"
      "    for y in range(8): im.putpixel((x, y), (x // 4 + y) % 4)\n"
      "im.save(sys.argv[1], transparency=bytes([0, 255, 128, 255]))\n",
      {ASource});
  // The source is decoded once by ImageMagick and serves as reference for both the loaded bitmap
  // and each saved file.
  const RGBAImage ATheirs = testing::DecodeWithImageMagick(ASource);
  struct TTarget {
    const char* Name;
    int FileType;
  };
  for (const TTarget& AT : {TTarget{"out.png", ioPNG}, TTarget{"out.tif", ioTIFF}, TTarget{"out.jp2", ioJP2}}) {
    SCOPED_TRACE(AT.Name);
    // A new object for each target keeps the state of one save out of the next. The native switch
    // has to be set before loading, as it decides the format of the bitmap.
    TRasterIO AIO;
    AIO.Params().IsNativePixelFormat = true;
    AIO.LoadFromFile(ASource);
    ASSERT_FALSE(AIO.Aborting());
    EXPECT_EQ(AIO.WorkingBitmap()->PixelFormat(), px8p);
    // Checked before saving, so that a loss of alpha on loading can be told apart from one on
    // writing.
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*AIO.WorkingBitmap()), ATheirs), "");
    const std::string AOut = (AFolder / AT.Name).string();
    AIO.SaveToFile(AOut);
    ASSERT_FALSE(AIO.Aborting());
    // The comparison allows no tolerance, so each target must keep colours and the alpha values 0,
    // 128 and 255 exactly.
    EXPECT_EQ(testing::CompareRGBA(testing::DecodeWithImageMagick(AOut), ATheirs), "");
  }
}

}  // namespace
}  // namespace vindral
