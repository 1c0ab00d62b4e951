#include <gtest/gtest.h>

#include <memory>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/GIFCodec.h"
#include "imaging/formats/GIFLZW.h"
#include "imaging/formats/tests/FormatTestSupport.h"

namespace vindral {
namespace {

using testing::RGBAImage;

struct Decoded {
  std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
  std::unique_ptr<TPxMask> Mask;
  TIOParamsVals Params;
  int Count = 0;
  bool Aborted = false;
  RGBAImage Rgba() { return testing::FromBitmap(*Bitmap, Mask.get()); }
};

void ReadGIFBytes(const std::string& Bytes, Decoded& Out, int Index = 0, bool Native = false, bool ParamsOnly = false) {
  TBytesStream in(Bytes);
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  Out.Params.IsNativePixelFormat = Native;
  Out.Params.SetImageIndex(Index);
  ReadGIFStream(in, *Out.Bitmap, Out.Count, Out.Params, progress, ParamsOnly, Out.Mask, false);
  Out.Aborted = abort;
}

std::string WriteGIFBytes(TPxBitmap& Bitmap, TIOParamsVals& Params) {
  TBytesStream out;
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  WriteGIFStream(out, Bitmap, Params, progress);
  EXPECT_FALSE(abort);
  return out.Bytes();
}

std::filesystem::path Make(const std::string& Name) {
  return testing::TestFolder() / Name;
}

std::string GifBuild(const std::string& Script) {
  return testing::RunTool({"gifbuild"}, Script).Output;
}

// A 4 x 3 picture with a colour table given as gifbuild lines.
std::string SmallSpec(const std::string& Map, const std::string& Extra = "", const std::string& ImageLines = "") {
  return "screen width 4\nscreen height 3\nscreen map\n" + Map + "end\n" + Extra + "image\n" + ImageLines +
         "image bits 4 by 3\nabab\nbaba\naabb\n";
}

TEST(GIF, ToolFilesDecodeLikeTheTools) {
  VINDRAL_REQUIRE_TOOL("convert");
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
  };
  const Case cases[] = {
      {"plain.gif", {"-seed", "2", "-size", "41x27", "plasma:fractal", "GIF:"}},
      {"interlaced.gif", {"-seed", "2", "-size", "41x27", "plasma:fractal", "-interlace", "GIF", "GIF:"}},
      {"few.gif", {"-size", "41x27", "gradient:red-blue", "-colors", "5", "GIF:"}},
      {"gray.gif", {"-size", "41x27", "gradient:", "-colors", "64", "GIF:"}},
      {"bilevel.gif", {"-size", "41x27", "gradient:", "-monochrome", "GIF:"}},
      {"transparent.gif",
       {"-size", "41x27", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0)", "-channel", "A", "-threshold", "50%", "GIF:"}},
      {"large.gif", {"-seed", "7", "-size", "300x200", "plasma:fractal", "GIF:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end() - 1);
    argv.push_back(c.Args.back() + Make(c.Name).string());
    testing::RunTool(argv);
    const std::string bytes = testing::ReadFileBytes(Make(c.Name));
    RGBAImage theirs = testing::DecodeWithImageMagick(Make(c.Name));
    RGBAImage pillow = testing::DecodeWithPillow(Make(c.Name));
    for (bool native : {false, true}) {
      Decoded ours;
      ReadGIFBytes(bytes, ours, 0, native);
      ASSERT_FALSE(ours.Aborted);
      EXPECT_EQ(ours.Count, 1);
      EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), theirs), "") << "native " << native;
      EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), pillow), "") << "native " << native;
    }
  }
}

TEST(GIF, PillowAnimationsGiveEachFrameWithItsControlBlock) {
  testing::RunPython(
      "import sys\nfrom PIL import Image\n"
      "frames = []\n"
      "for i in range(3):\n"
      "    im = Image.new('P', (30, 20), 0)\n"
      "    im.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255] + [9] * 756)\n"
      "    for x in range(30):\n"
      "        for y in range(20): im.putpixel((x, y), (x // 10 + y // 5 + i) % 4)\n"
      "    frames.append(im)\n"
      "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[100, 200, 300],\n"
      "               disposal=[1, 2, 1], transparency=3, optimize=False)\n",
      {Make("anim.gif").string()});
  const std::string bytes = testing::ReadFileBytes(Make("anim.gif"));
  for (int index : {0, 1, 2}) {
    SCOPED_TRACE(index);
    Decoded frame;
    ReadGIFBytes(bytes, frame, index);
    ASSERT_FALSE(frame.Aborted);
    EXPECT_EQ(frame.Count, 3);
    EXPECT_EQ(frame.Params.GIF_ImageCount, 3);
    EXPECT_EQ(frame.Params.GIF_DelayTime, 10 * (index + 1));
    EXPECT_EQ(frame.Params.GIF_Action, index == 1 ? 2 : 1);
    EXPECT_TRUE(frame.Params.GIF_Transparent);
    ASSERT_TRUE(frame.Mask);
    EXPECT_EQ(testing::CompareRGBA(frame.Rgba(), testing::DecodeWithImageMagick(Make("anim.gif"), index)), "");
  }
}

TEST(GIF, ComposesAnimationFramesOnTheLogicalScreen) {
  // Frames smaller than the screen, at offsets, with disposal 1, 2 and 3.
  testing::RunPython(
      "import sys\nfrom PIL import Image\n"
      "pal = [0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 250] + [0] * 753\n"
      "def frame(c, w, h):\n"
      "    im = Image.new('P', (w, h), c); im.putpalette(pal); return im\n"
      "base = Image.new('P', (40, 30), 4); base.putpalette(pal)\n"
      "base.save(sys.argv[1], save_all=True, append_images=[frame(1, 10, 8), frame(2, 15, 6), frame(3, 8, 8)],\n"
      "          disposal=[1, 2, 3, 1], duration=50, optimize=False)\n",
      {Make("offsets.gif").string()});
  // Move frames 1 to 3 to their places (Pillow writes them at 0, 0).
  testing::RunPython(
      "import sys\nb = bytearray(open(sys.argv[1], 'rb').read())\n"
      "pos = [(0, 0), (5, 4), (20, 10), (2, 3)]\n"
      "i = 13 + 3 * (2 << (b[10] & 7)) if b[10] & 0x80 else 13\n"
      "n = 0\n"
      "while i < len(b) and b[i] != 0x3B:\n"
      "    if b[i] == 0x21:\n"
      "        i += 2\n"
      "        while b[i]: i += b[i] + 1\n"
      "        i += 1\n"
      "    elif b[i] == 0x2C:\n"
      "        b[i + 1:i + 5] = bytes([pos[n][0], 0, pos[n][1], 0]); n += 1\n"
      "        f = b[i + 9]; i += 10\n"
      "        if f & 0x80: i += 3 * (2 << (f & 7))\n"
      "        i += 1\n"
      "        while b[i]: i += b[i] + 1\n"
      "        i += 1\n"
      "    else: i += 1\n"
      "open(sys.argv[1], 'wb').write(b)\n",
      {Make("offsets.gif").string()});
  const std::string bytes = testing::ReadFileBytes(Make("offsets.gif"));
  testing::RunTool({"convert", Make("offsets.gif").string(), "-coalesce", Make("coalesced-%d.pam").string()});
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    TBytesStream in(bytes);
    TPxBitmap bitmap;
    TIOParamsVals params;
    params.SetImageIndex(index);
    bool abort = false;
    TProgressRec progress;
    progress.AbortFlag = &abort;
    EXPECT_EQ(LoadComposedGIF(in, bitmap, params, progress), 4);
    ASSERT_FALSE(abort);
    EXPECT_EQ(params.GIF_ImageIndex, index);
    EXPECT_EQ(bitmap.Width(), 40);
    EXPECT_EQ(bitmap.Height(), 30);
    RGBAImage theirs = testing::DecodePNM(testing::ReadFileBytes(Make("coalesced-" + std::to_string(index) + ".pam")));
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(bitmap), theirs), "");
  }
  // A single image is not composed: its own size and position stay.
  testing::RunTool({"convert", "-size", "7x5", "xc:red", "-page", "20x20+3+4", "GIF:" + Make("single.gif").string()});
  TBytesStream single(testing::ReadFileBytes(Make("single.gif")));
  TPxBitmap bitmap;
  TIOParamsVals params;
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  EXPECT_EQ(LoadComposedGIF(single, bitmap, params, progress), 1);
  EXPECT_EQ(bitmap.Width(), 7);
  EXPECT_EQ(params.GIF_XPos, 3);
  EXPECT_EQ(params.GIF_YPos, 4);
}

TEST(GIF, BilevelTablesAndTransparencyFollowTheFile) {
  VINDRAL_REQUIRE_TOOL("gifbuild");
  struct Case {
    const char* Name;
    std::string Map;
    TPxPixelFormat Format, NativeFormat;
  };
  const Case cases[] = {
      {"black, white", "rgb 0 0 0 is a\nrgb 255 255 255 is b\n", px1g, px1g},
      {"white, black", "rgb 255 255 255 is a\nrgb 0 0 0 is b\n", px24RGB, px8p},
      {"colours", "rgb 255 0 0 is a\nrgb 0 0 255 is b\n", px24RGB, px8p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string gif = GifBuild(SmallSpec(c.Map));
    testing::WriteFileBytes(Make("b.gif"), gif);
    for (bool native : {false, true}) {
      Decoded d;
      ReadGIFBytes(gif, d, 0, native);
      EXPECT_EQ(d.Bitmap->PixelFormat(), native ? c.NativeFormat : c.Format);
      EXPECT_EQ(d.Params.BitsPerSample, 1);
      EXPECT_EQ(testing::CompareRGBA(d.Rgba(), testing::DecodeWithImageMagick(Make("b.gif"))), "");
    }
  }
  // A transparent index no pixel uses gives no mask; one that is used does.
  const std::string map = "rgb 0 0 0 is a\nrgb 255 255 255 is b\nrgb 9 9 9 is c\nrgb 7 7 7 is d\n";
  for (int index : {1, 3}) {
    SCOPED_TRACE(index);
    std::string control =
        "graphics control\n\tdisposal mode 2\n\tdelay 7\n\ttransparent index " + std::to_string(index) + "\nend\n";
    Decoded d;
    ReadGIFBytes(GifBuild(SmallSpec(map, control)), d);
    EXPECT_TRUE(d.Params.GIF_Transparent);
    EXPECT_EQ(d.Params.GIF_DelayTime, 7);
    EXPECT_EQ(d.Params.GIF_Action, 2);
    EXPECT_EQ(d.Mask != nullptr, index == 1);
    if (d.Mask) {
      EXPECT_EQ(d.Mask->GetPixel(1, 0), 0);
    }
  }
}

TEST(GIF, ReadsCommentsAsLines) {
  // Two non-empty sub-blocks in one comment extension, then a second one.
  const std::string gif = GifBuild(SmallSpec("rgb 0 0 0 is a\nrgb 255 255 255 is b\n") +
                                   "comment\nerste Zeile\nzweite Zeile\nend\ncomment\ndritte\nend\n");
  Decoded d;
  ReadGIFBytes(gif, d, 0, false, true);
  EXPECT_EQ(d.Params.GIF_Comments, (std::vector<std::string>{"erste Zeile", "zweite Zeile", "dritte"}));
  EXPECT_TRUE(d.Bitmap->IsEmpty()) << "parameters only";
  EXPECT_EQ(d.Params.Width, 4);
  EXPECT_EQ(d.Params.ColorMapCount(), 2);
}

TEST(GIF, DecodesCodingThatGoesOnAfterTheTableIsFull) {
  // An encoder that never sends a clear code once its table is full, as
  // some do; other readers accept such files.
  testing::RunPython(
      "import sys, random\n"
      "random.seed(5)\nw, h = 120, 100\n"
      "px = [random.randrange(16) for _ in range(w * h)]\n"
      "clear, end = 256, 257\nd = {(i,): i for i in range(256)}\nnxt, size = 258, 9\n"
      "bits = []\n"
      "def put(c):\n    bits.extend((c >> i) & 1 for i in range(size))\n"
      "put(clear)\nw_ = (px[0],)\n"
      "for c in px[1:]:\n"
      "    wc = w_ + (c,)\n"
      "    if wc in d: w_ = wc; continue\n"
      "    put(d[w_])\n"
      "    if nxt < 4096:\n"
      "        d[wc] = nxt; nxt += 1\n"
      "        if nxt > (1 << size) and size < 12: size += 1\n"
      "    w_ = (c,)\n"
      "put(d[w_]); put(end)\n"
      "bits += [0] * (-len(bits) % 8)\n"
      "data = bytes(sum(bits[i + j] << j for j in range(8)) for i in range(0, len(bits), 8))\n"
      "assert nxt == 4096\n"
      "out = b'GIF89a' + bytes([w, 0, h, 0, 0xF7, 0, 0]) + bytes(sum(([i * 16 % 256, 255 - i * 16 % 256, i] for i in "
      "range(256)), []))\n"
      "out += bytes([0x2C, 0, 0, 0, 0, w, 0, h, 0, 0, 8])\n"
      "for i in range(0, len(data), 255): out += bytes([len(data[i:i + 255])]) + data[i:i + 255]\n"
      "out += b'\\x00\\x3B'\n"
      "open(sys.argv[1], 'wb').write(out)\n",
      {Make("deferred.gif").string()});
  Decoded d;
  ReadGIFBytes(testing::ReadFileBytes(Make("deferred.gif")), d);
  ASSERT_FALSE(d.Aborted);
  EXPECT_EQ(testing::CompareRGBA(d.Rgba(), testing::DecodeWithPillow(Make("deferred.gif"))), "");
  EXPECT_EQ(testing::CompareRGBA(d.Rgba(), testing::DecodeWithImageMagick(Make("deferred.gif"))), "");
}

TEST(GIF, WrittenFilesOpenInTheToolsWithTheSamePixels) {
  VINDRAL_REQUIRE_TOOL("giftext");
  TPxBitmap picture;
  testing::MakeTestPicture(picture, 45, 33);
  TPxBitmap few(45, 33, px24RGB);
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 45; ++x)
      few.SetRGB(x, y, TRGB{static_cast<uint8_t>(x / 9 * 50), 20, static_cast<uint8_t>(y / 11 * 90)});
  TPxBitmap two(45, 33, px24RGB);
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 45; ++x) two.SetRGB(x, y, (x + 2 * y) % 3 ? TRGB{250, 250, 0} : TRGB{90, 0, 0});
  TPxBitmap withAlpha;
  testing::MakeTestPicture(withAlpha, 45, 33);
  withAlpha.SetPixelFormat(px24RGB);
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 45; ++x) withAlpha.SetAlpha(x, y, x < 10 ? 0 : 255);
  struct Case {
    const char* Name;
    TPxBitmap* Source;
    int Bits;
    bool Interlaced;
    bool Exact;
  };
  const Case cases[] = {
      {"8 bits", &picture, 8, false, false},         {"8 bits interlaced", &picture, 8, true, false},
      {"few colours, 4 bits", &few, 4, false, true}, {"two colours, 1 bit", &two, 1, true, true},
      {"transparency", &withAlpha, 8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TIOParamsVals params;
    params.BitsPerSample = c.Bits;
    params.GIF_Interlaced = c.Interlaced;
    params.GIF_Comments = {"Hallo", "Größe"};
    const std::string gif = WriteGIFBytes(*c.Source, params);
    testing::WriteFileBytes(Make("out.gif"), gif);
    const std::string text = testing::RunTool({"giftext", Make("out.gif").string()}).Output;
    EXPECT_NE(text.find("GIF89 graphics control"), std::string::npos);
    EXPECT_NE(text.find("GIF89 comment"), std::string::npos);
    EXPECT_NE(text.find("terminated normally"), std::string::npos);
    Decoded back;
    ReadGIFBytes(gif, back);
    ASSERT_FALSE(back.Aborted);
    EXPECT_EQ(back.Params.GIF_Comments, (std::vector<std::string>{"Hallo", "Größe"}));
    EXPECT_EQ(back.Params.GIF_Interlaced, c.Interlaced);
    EXPECT_EQ(testing::CompareRGBA(back.Rgba(), testing::DecodeWithImageMagick(Make("out.gif"))), "");
    EXPECT_EQ(testing::CompareRGBA(back.Rgba(), testing::DecodeWithPillow(Make("out.gif"))), "");
    if (c.Exact) {
      EXPECT_EQ(testing::CompareRGBA(back.Rgba(), testing::FromBitmap(*c.Source)), "");
      EXPECT_EQ(testing::CompareWithImageMagick(Make("out.gif"), testing::FromBitmap(*c.Source)), 0);
    }
  }
  // With an alpha channel at 8 bits: 255 colours and the transparent index 255.
  TIOParamsVals params;
  const std::string gif = WriteGIFBytes(withAlpha, params);
  EXPECT_EQ(static_cast<uint8_t>(gif[10]), 0xF7) << "a 256-entry table";
  const size_t control = 13 + 768;
  EXPECT_EQ(static_cast<uint8_t>(gif[control + 3]) & 1, 1);
  EXPECT_EQ(static_cast<uint8_t>(gif[control + 6]), 255);
  Decoded back;
  ReadGIFBytes(gif, back);
  ASSERT_TRUE(back.Mask);
  EXPECT_EQ(back.Mask->GetPixel(3, 3), 0);
  EXPECT_EQ(back.Mask->GetPixel(30, 3), 255);
}

// giflib's own decode of the first image (gif2rgb: red, green, blue bytes
// of the logical screen).
RGBAImage DecodeWithGiflib(const std::filesystem::path& File, int Width, int Height) {
  const std::string rgb = testing::RunTool({"gif2rgb", "-1", File.string()}).Output;
  RGBAImage image;
  if (rgb.size() != size_t(Width) * Height * 3) {
    ADD_FAILURE() << "gif2rgb gave " << rgb.size() << " bytes";
    return image;
  }
  image.Width = Width;
  image.Height = Height;
  image.Pixels.resize(size_t(Width) * Height * 4);
  for (size_t i = 0; i < size_t(Width) * Height; ++i) {
    for (int c = 0; c < 3; ++c) image.Pixels[4 * i + c] = static_cast<uint8_t>(rgb[3 * i + c]);
    image.Pixels[4 * i + 3] = 255;
  }
  return image;
}

TEST(GIF, GiflibFilesDecodeLikeGiflibInEveryVariant) {
  VINDRAL_REQUIRE_TOOL("gifbuild");
  VINDRAL_REQUIRE_TOOL("gif2rgb");
  // Pillow makes the variants in one run; giflib takes each apart into its
  // text form and encodes it again with its own coder (gifbuild -d |
  // gifbuild). ImageMagick's own files are read in ToolFilesDecodeLikeTheTools.
  testing::RunPython(
      "import sys\nfrom PIL import Image\nfolder = sys.argv[1]\n"
      "im = Image.new('RGB', (43, 29))\n"
      "im.putdata([((x * 6) % 256, (y * 9) % 256, (x * y * 3) % 256) for y in range(29) for x in range(43)])\n"
      "im.quantize(200).save(folder + '/plain.gif', interlace=False)\n"
      "im.quantize(60).save(folder + '/interlaced.gif', interlace=True)\n"
      "im.convert('1').save(folder + '/bilevel.gif', interlace=False)\n"
      "p = im.quantize(16)\n"
      "p.save(folder + '/transparent.gif', transparency=3, interlace=False)\n"
      "pal = [0, 0, 128, 255, 255, 0, 0, 255, 0] + [0] * 759\n"
      "def frame(c, w, h):\n"
      "    f = Image.new('P', (w, h), c); f.putpalette(pal); return f\n"
      "base = frame(0, 43, 29)\n"
      "base.save(folder + '/frames.gif', save_all=True, append_images=[frame(1, 9, 7), frame(2, 13, 5)],\n"
      "          duration=250, disposal=2, optimize=False)\n",
      {testing::TestFolder().string()});
  struct Case {
    const char* Name;
    int Frames;
  };
  const Case cases[] = {{"plain", 1}, {"interlaced", 1}, {"bilevel", 1}, {"transparent", 1}, {"frames", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto original = Make(std::string(c.Name) + ".gif");
    const auto giflib = Make(std::string(c.Name) + "-giflib.gif");
    const std::string text = testing::RunTool({"gifbuild", "-d", original.string()}).Output;
    testing::WriteFileBytes(giflib, testing::RunTool({"gifbuild"}, text).Output);
    for (const auto& file : {original, giflib}) {
      SCOPED_TRACE(file.filename().string());
      const std::string bytes = testing::ReadFileBytes(file);
      for (int frame = 0; frame < c.Frames; ++frame) {
        SCOPED_TRACE(frame);
        Decoded ours;
        ReadGIFBytes(bytes, ours, frame);
        ASSERT_FALSE(ours.Aborted);
        EXPECT_EQ(ours.Count, c.Frames);
        EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), testing::DecodeWithImageMagick(file, frame)), "");
        // gif2rgb draws every image of the file onto one screen.
        if (c.Frames == 1) {
          EXPECT_EQ(testing::CompareRGBA(ours.Rgba(),
                                         DecodeWithGiflib(file, ours.Bitmap->Width(), ours.Bitmap->Height()), true),
                    "");
        }
        const std::string name = c.Name;
        if (name == "interlaced") {
          EXPECT_TRUE(ours.Params.GIF_Interlaced);
        } else if (name == "transparent") {
          EXPECT_TRUE(ours.Mask);
        } else if (name == "frames") {
          EXPECT_EQ(ours.Params.GIF_DelayTime, 25);
          EXPECT_EQ(ours.Params.GIF_Action, 2);
        }
      }
    }
  }
  // And giflib reads what we write, interlaced or not, to the same pixels.
  TPxBitmap picture;
  testing::MakeTestPicture(picture, 45, 33);
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    TIOParamsVals params;
    params.BitsPerSample = 8;
    params.GIF_Interlaced = interlaced;
    const std::string gif = WriteGIFBytes(picture, params);
    testing::WriteFileBytes(Make("ours.gif"), gif);
    Decoded back;
    ReadGIFBytes(gif, back);
    ASSERT_FALSE(back.Aborted);
    EXPECT_EQ(testing::CompareRGBA(back.Rgba(), DecodeWithGiflib(Make("ours.gif"), 45, 33)), "");
  }
}

TEST(GIF, RemovesAndCountsImages) {
  testing::RunTool({"convert", "-size", "12x9", "xc:red", "xc:lime", "xc:blue", "GIF:" + Make("three.gif").string()});
  EXPECT_EQ(DeleteGIFImage(Make("three.gif").string(), -1, false), 3);
  EXPECT_EQ(DeleteGIFImage(Make("three.gif").string(), 1, true), 2);
  const std::string text = testing::RunTool({"giftext", Make("three.gif").string()}).Output;
  EXPECT_NE(text.find("terminated normally"), std::string::npos);
  for (int index : {0, 1}) {
    Decoded d;
    ReadGIFBytes(testing::ReadFileBytes(Make("three.gif")), d, index);
    EXPECT_EQ(d.Count, 2);
    EXPECT_EQ(d.Bitmap->GetPixelAsRGB(0, 0), index == 0 ? (TRGB{0, 0, 255}) : (TRGB{255, 0, 0}));
  }
  // Without its trailer a file counts the images up to its end; a cut
  // image still counts.
  std::string bytes = testing::ReadFileBytes(Make("three.gif"));
  testing::WriteFileBytes(Make("cut.gif"), bytes.substr(0, bytes.size() - 1));
  EXPECT_EQ(DeleteGIFImage(Make("cut.gif").string(), -1, false), 2);
  testing::WriteFileBytes(Make("cut.gif"), bytes.substr(0, bytes.size() - 6));
  EXPECT_EQ(DeleteGIFImage(Make("cut.gif").string(), -1, false), 2);
  testing::WriteFileBytes(Make("nogif.gif"), "hello world, not a GIF");
  EXPECT_EQ(DeleteGIFImage(Make("nogif.gif").string(), -1, false), 0);
  EXPECT_EQ(DeleteGIFImage(Make("missing.gif").string(), -1, false), 0);
}

TEST(GIF, BadFilesAbortWithoutHarm) {
  TPxBitmap picture;
  testing::MakeTestPicture(picture, 40, 30);
  TIOParamsVals params;
  const std::string good = WriteGIFBytes(picture, params);
  std::string huge = good;
  // The image descriptor: 60000 x 60000 pixels over a few bytes of data.
  const size_t descriptor = good.find('\x2C', 13 + 768 + 8);
  ASSERT_NE(descriptor, std::string::npos);
  huge[descriptor + 5] = '\x60', huge[descriptor + 6] = '\xEA', huge[descriptor + 7] = '\x60',
                    huge[descriptor + 8] = '\xEA';
  std::string badCode = good;
  badCode[descriptor + 10] = 11;  // minimum code size 11
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const Case cases[] = {
      {"not a GIF", "BM" + good.substr(2)},
      {"screen only", good.substr(0, 13)},
      {"huge image", huge},
      {"bad code size", badCode},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Decoded d;
    ReadGIFBytes(c.Bytes, d);
    EXPECT_TRUE(d.Aborted);
  }
  // Truncated image data is decoded as far as it goes.
  Decoded cut;
  ReadGIFBytes(good.substr(0, good.size() / 2), cut);
  EXPECT_FALSE(cut.Aborted);
  EXPECT_EQ(cut.Bitmap->Width(), 40);
}

}  // namespace
}  // namespace vindral
