/*
 * Checks reading, writing, composing and deleting GIF images against programs that handle the
 * format on their own: ImageMagick, Pillow and giflib. Input comes from those tools, from small
 * Python scripts or from byte edits of our own output. It goes through ReadGIFStream for a frame
 * as stored, or LoadComposedGIF for a frame drawn on the logical screen. Both sides become an
 * RGBAImage, and CompareRGBA yields an empty string when they agree, so a mismatch prints its own
 * description. Files pass to the tools by name, and loops reuse those names, so a file has to be
 * written before it is read.
 */
#include <gtest/gtest.h>

#include <memory>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/GIFCodec.h"
#include "imaging/formats/GIFLZW.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

using testing::RGBAImage;

// The result of one decode, kept together so that bitmap, mask and parameters outlive the stream
// they came from. Mask stays null when the reader finds no transparent pixel; Rgba() passes that
// null on, and the comparison then sees a picture without a mask. Use a fresh object per decode,
// or Params from an earlier frame would be carried into the next one.
struct Decoded {
  std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
  std::unique_ptr<TPxMask> Mask;
  TIOParamsVals Params;
  int Count = 0;
  bool Aborted = false;
  RGBAImage Rgba() { return testing::FromBitmap(*Bitmap, Mask.get()); }
};

// The frame to read and the wish for the file's own pixel format travel inside Params, so both are
// set before the stream is read. An abort comes back as a flag, not as an exception, which lets
// the damaged-file test expect it and the other tests assert against it.
void ReadGIFBytes(const std::string& Bytes, Decoded& Out, int Index = 0, bool Native = false, bool ParamsOnly = false) {
  TBytesStream AIn(Bytes);
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  Out.Params.IsNativePixelFormat = Native;
  Out.Params.SetImageIndex(Index);
  ReadGIFStream(AIn, *Out.Bitmap, Out.Count, Out.Params, AProgress, ParamsOnly, Out.Mask, false);
  // AProgress points at the local flag, which ends with this function, so its value is copied out
  // here. Nothing may keep AProgress beyond the call.
  Out.Aborted = AAbort;
}

// An abort while writing is recorded as a test failure but does not stop the test; the bytes
// written so far are still returned. Bits per sample, interlacing and comments come from Params,
// so the caller sets them first.
std::string WriteGIFBytes(TPxBitmap& Bitmap, TIOParamsVals& Params) {
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  WriteGIFStream(AOut, Bitmap, Params, AProgress);
  EXPECT_FALSE(AAbort);
  return AOut.Bytes();
}

std::filesystem::path Make(const std::string& Name) {
  return testing::TestFolder() / Name;
}

// With no file argument gifbuild reads its text description from standard input and writes the
// finished GIF to standard output, so no temporary file is needed.
std::string GifBuild(const std::string& Script) {
  return testing::RunTool({"gifbuild"}, Script).Output;
}

// A 4 x 3 picture with a colour table given as gifbuild lines.
std::string SmallSpec(const std::string& Map, const std::string& Extra = "", const std::string& ImageLines = "") {
  // Map has to define the characters a and b, because the three pixel rows are spelled with them.
  // Extra sits between the screen map and the image: a graphics control placed there applies to
  // the image that follows, as the format demands.
  return "screen width 4\nscreen height 3\nscreen map\n" + Map + "end\n" + Extra + "image\n" + ImageLines +
         "image bits 4 by 3\nabab\nbaba\naabb\n";
}

// Runs one picture kind per case: many colours, few colours, grey, two levels, transparency,
// interlacing and a larger picture with more codes. The fixed seeds make the plasma pictures the
// same on each run. With two readers as reference, a mistake that we happen to share with one of
// them still shows against the other.
TEST(GIF, ToolFilesDecodeLikeTheTools) {
  VINDRAL_REQUIRE_TOOL("convert");
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
  };
  // The last argument of each case is the output prefix "GIF:", which has to stay last because the
  // loop joins the file path to it.
  const Case Cases[] = {
      {"plain.gif", {"-seed", "2", "-size", "41x27", "plasma:fractal", "GIF:"}},
      {"interlaced.gif", {"-seed", "2", "-size", "41x27", "plasma:fractal", "-interlace", "GIF", "GIF:"}},
      {"few.gif", {"-size", "41x27", "gradient:red-blue", "-colors", "5", "GIF:"}},
      {"gray.gif", {"-size", "41x27", "gradient:", "-colors", "64", "GIF:"}},
      {"bilevel.gif", {"-size", "41x27", "gradient:", "-monochrome", "GIF:"}},
      {"transparent.gif",
       {"-size", "41x27", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0)", "-channel", "A", "-threshold", "50%", "GIF:"}},
      {"large.gif", {"-seed", "7", "-size", "300x200", "plasma:fractal", "GIF:"}},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    std::vector<std::string> AArgv = {"convert"};
    // Copies the arguments but for the last one, which is then joined to the path: "GIF:" and
    // plain.gif in the test folder become a single argument. The prefix fixes the output format
    // independently of the file name.
    AArgv.insert(AArgv.end(), AC.Args.begin(), AC.Args.end() - 1);
    AArgv.push_back(AC.Args.back() + Make(AC.Name).string());
    testing::RunTool(AArgv);
    const std::string ABytes = testing::ReadFileBytes(Make(AC.Name));
    RGBAImage ATheirs = testing::DecodeWithImageMagick(Make(AC.Name));
    RGBAImage APillow = testing::DecodeWithPillow(Make(AC.Name));
    // The native format changes how the pixels are stored, not what they show, so both settings
    // must match the same two references.
    for (bool ANative : {false, true}) {
      Decoded AOurs;
      ReadGIFBytes(ABytes, AOurs, 0, ANative);
      ASSERT_FALSE(AOurs.Aborted);
      EXPECT_EQ(AOurs.Count, 1);
      EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), ATheirs), "") << "native " << ANative;
      EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), APillow), "") << "native " << ANative;
    }
  }
}

// Reads the stored frames of an animation one at a time and checks count, delay, disposal and
// mask. The pixel index is (x / 10 + y / 5 + i) % 4, and x / 10 + y / 5 runs from 0 to 5, so the
// transparent index 3 occurs in all three frames and a mask is due for each.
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
  const std::string ABytes = testing::ReadFileBytes(Make("anim.gif"));
  for (int AIndex : {0, 1, 2}) {
    SCOPED_TRACE(AIndex);
    Decoded AFrame;
    ReadGIFBytes(ABytes, AFrame, AIndex);
    ASSERT_FALSE(AFrame.Aborted);
    EXPECT_EQ(AFrame.Count, 3);
    EXPECT_EQ(AFrame.Params.GIF_ImageCount, 3);
    // Pillow takes milliseconds, while the file stores hundredths of a second: 100, 200 and 300 ms
    // come back as 10, 20 and 30.
    EXPECT_EQ(AFrame.Params.GIF_DelayTime, 10 * (AIndex + 1));
    // Follows the list disposal=[1, 2, 1] in the script, where the middle frame alone has 2.
    EXPECT_EQ(AFrame.Params.GIF_Action, AIndex == 1 ? 2 : 1);
    EXPECT_TRUE(AFrame.Params.GIF_Transparent);
    ASSERT_TRUE(AFrame.Mask);
    EXPECT_EQ(testing::CompareRGBA(AFrame.Rgba(), testing::DecodeWithImageMagick(Make("anim.gif"), AIndex)), "");
  }
}

// Disposal "restore to previous" on the very first frame has no earlier picture to go back to. The
// expected second frame, confirmed by ImageMagick and by Pillow, still shows the first one around
// the small new rectangle.
TEST(GIF, RestorePreviousAfterTheFirstFrameKeepsIt) {
  // The -dispose setting holds for the images read after it: the 20 x 12 red one gets Previous,
  // the 6 x 4 lime one None.
  testing::RunTool({"convert", "-dispose", "Previous", "-size", "20x12", "xc:red", "-dispose", "None", "-size", "6x4",
                    "xc:lime", Make("restore.gif").string()});
  // Coalescing draws each frame onto the full screen, and %d numbers the results from 0, so
  // restore-1.pam is what a viewer shows at the second frame.
  testing::RunTool({"convert", Make("restore.gif").string(), "-coalesce", Make("restore-%d.pam").string()});
  TBytesStream AIn(testing::ReadFileBytes(Make("restore.gif")));
  TPxBitmap ABitmap;
  TIOParamsVals AParams;
  AParams.SetImageIndex(1);
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  // The return value is the number of images in the file, not the index that was asked for: index
  // 1 gives 2 here.
  EXPECT_EQ(LoadComposedGIF(AIn, ABitmap, AParams, AProgress), 2);
  ASSERT_FALSE(AAbort);
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(ABitmap),
                                 testing::DecodePNM(testing::ReadFileBytes(Make("restore-1.pam")))),
            "");
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(ABitmap), testing::DecodeWithPillow(Make("restore.gif"), 1)), "");
}

// The second script patches positions into the image descriptors, walking the blocks so that equal
// bytes in tables or pixel data stay untouched. It starts behind the 13-byte header and the global
// table: a size field of 7 gives 3 * (2 << 7) = 768 bytes, so the first block is at 781.
// Sub-blocks are skipped by their length byte until a zero length. The high byte of each position
// is written as 0, so positions have to stay below 256.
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
  const std::string ABytes = testing::ReadFileBytes(Make("offsets.gif"));
  testing::RunTool({"convert", Make("offsets.gif").string(), "-coalesce", Make("coalesced-%d.pam").string()});
  // Each index is composed from a new stream and an empty bitmap, so the result cannot lean on the
  // frame composed in the turn before. Index 3 therefore depends on replaying the disposals 1, 2
  // and 3 of the frames before it.
  for (int AIndex = 0; AIndex < 4; ++AIndex) {
    SCOPED_TRACE(AIndex);
    TBytesStream AIn(ABytes);
    TPxBitmap ABitmap;
    TIOParamsVals AParams;
    AParams.SetImageIndex(AIndex);
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    EXPECT_EQ(LoadComposedGIF(AIn, ABitmap, AParams, AProgress), 4);
    ASSERT_FALSE(AAbort);
    EXPECT_EQ(AParams.GIF_ImageIndex, AIndex);
    // Frame 1 is stored as 10 x 8 pixels, yet the composed picture has the size of the logical
    // screen for each index.
    EXPECT_EQ(ABitmap.Width(), 40);
    EXPECT_EQ(ABitmap.Height(), 30);
    RGBAImage ATheirs =
        testing::DecodePNM(testing::ReadFileBytes(Make("coalesced-" + std::to_string(AIndex) + ".pam")));
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(ABitmap), ATheirs), "");
  }
  // A single image is not composed: its own size and position stay.
  testing::RunTool({"convert", "-size", "7x5", "xc:red", "-page", "20x20+3+4", "GIF:" + Make("single.gif").string()});
  // The 7 x 5 picture sits at 3, 4 on a 20 x 20 page. Composing would give a width of 20; the
  // expected width is 7, with the position reported in the parameters instead.
  TBytesStream Single(testing::ReadFileBytes(Make("single.gif")));
  TPxBitmap ABitmap;
  TIOParamsVals AParams;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  EXPECT_EQ(LoadComposedGIF(Single, ABitmap, AParams, AProgress), 1);
  EXPECT_EQ(ABitmap.Width(), 7);
  EXPECT_EQ(AParams.GIF_XPos, 3);
  EXPECT_EQ(AParams.GIF_YPos, 4);
}

// The first frame paints x 4 to 11 and y 2 to 7, the second x 10 to 15 and y 6 to 9. Pixel (5, 3)
// is opaque at index 0 and transparent at index 1, although the background index names an opaque
// palette entry. Pixel (10, 6) lies in both rectangles and shows the second frame's colour at
// index 1.
TEST(GIF, DisposalToTheBackgroundLeavesTransparentWhereThePictureIs) {
  VINDRAL_REQUIRE_TOOL("convert");
  // A transparent frame over the whole screen, cleared to the background,
  // then a small opaque frame: the cleared area is transparent, as
  // ImageMagick's coalesce and every browser show it.
  testing::RunPython(
      "import sys\nfrom PIL import Image\n"
      "pal = [0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255] + [0] * 756\n"
      "a = Image.new('P', (20, 12), 3); a.putpalette(pal)\n"
      "for x in range(4, 12):\n"
      "    for y in range(2, 8): a.putpixel((x, y), 1)\n"
      "b = Image.new('P', (20, 12), 3); b.putpalette(pal)\n"
      "for x in range(10, 16):\n"
      "    for y in range(6, 10): b.putpixel((x, y), 2)\n"
      "a.save(sys.argv[1], save_all=True, append_images=[b], disposal=[2, 1], transparency=3,\n"
      "       duration=50, optimize=False, background=0)\n",
      {Make("cleared.gif").string()});
  testing::RunTool({"convert", Make("cleared.gif").string(), "-coalesce", Make("cleared-%d.pam").string()});
  const std::string ABytes = testing::ReadFileBytes(Make("cleared.gif"));
  for (int AIndex : {0, 1}) {
    SCOPED_TRACE(AIndex);
    TBytesStream AIn(ABytes);
    TPxBitmap ABitmap;
    TIOParamsVals AParams;
    AParams.SetImageIndex(AIndex);
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    EXPECT_EQ(LoadComposedGIF(AIn, ABitmap, AParams, AProgress), 2);
    ASSERT_FALSE(AAbort);
    RGBAImage ATheirs = testing::DecodePNM(testing::ReadFileBytes(Make("cleared-" + std::to_string(AIndex) + ".pam")));
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(ABitmap), ATheirs), "");
    // The same through the component, as the program loads it.
    TRasterIO AIO;
    // The index is set before loading because the load reads it to choose the frame. The result
    // must equal the composed picture from above, so the component and the direct call cannot
    // drift apart.
    AIO.Params().GIF_ImageIndex = AIndex;
    AIO.LoadFromFile(Make("cleared.gif").string());
    ASSERT_FALSE(AIO.Aborting());
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*AIO.WorkingBitmap()), ATheirs), "");
  }
}

// The counterpart to the single-image case above, through TRasterIO: a 10 x 20 picture at 3, 4 on
// a 30 x 30 page must load as ImageMagick decodes the file.
TEST(GIF, SingleFrameAtAnOffsetDecodesLikeImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  const std::string AFile = Make("offset-single.gif").string();
  testing::RunTool({"convert", "-size", "10x20", "xc:red", "-page", "30x30+3+4", "GIF:" + AFile});
  TRasterIO AIO;
  AIO.LoadFromFile(AFile);
  ASSERT_FALSE(AIO.Aborting());
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(*AIO.WorkingBitmap()), testing::DecodeWithImageMagick(AFile)), "");
}

// Checks which pixel format a two-entry table leads to, then when a transparent index leads to a
// mask. The pixels must be right in either format, so the format and the picture are checked
// separately.
TEST(GIF, BilevelTablesAndTransparencyFollowTheFile) {
  VINDRAL_REQUIRE_TOOL("gifbuild");
  struct Case {
    const char* Name;
    std::string Map;
    TPxPixelFormat Format, NativeFormat;
  };
  // The order of the table matters: px1g is expected when entry 0 is black and entry 1 white. The
  // same two colours the other way round count as a general palette, giving px24RGB, or px8p when
  // the native format is asked for.
  const Case Cases[] = {
      {"black, white", "rgb 0 0 0 is a\nrgb 255 255 255 is b\n", px1g, px1g},
      {"white, black", "rgb 255 255 255 is a\nrgb 0 0 0 is b\n", px24RGB, px8p},
      {"colours", "rgb 255 0 0 is a\nrgb 0 0 255 is b\n", px24RGB, px8p},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    const std::string Gif = GifBuild(SmallSpec(AC.Map));
    testing::WriteFileBytes(Make("b.gif"), Gif);
    for (bool ANative : {false, true}) {
      Decoded AD;
      ReadGIFBytes(Gif, AD, 0, ANative);
      EXPECT_EQ(AD.Bitmap->PixelFormat(), ANative ? AC.NativeFormat : AC.Format);
      // Two table entries need one bit, so the parameter stays 1 even where the bitmap itself is
      // px24RGB or px8p.
      EXPECT_EQ(AD.Params.BitsPerSample, 1);
      EXPECT_EQ(testing::CompareRGBA(AD.Rgba(), testing::DecodeWithImageMagick(Make("b.gif"))), "");
    }
  }
  // A transparent index no pixel uses gives no mask; one that is used does.
  const std::string AMap = "rgb 0 0 0 is a\nrgb 255 255 255 is b\nrgb 9 9 9 is c\nrgb 7 7 7 is d\n";
  // The characters a to d stand for table entries 0 to 3, and the picture uses a and b. Index 1
  // therefore occurs among the pixels, while index 3 does not.
  for (int AIndex : {1, 3}) {
    SCOPED_TRACE(AIndex);
    std::string Control =
        "graphics control\n\tdisposal mode 2\n\tdelay 7\n\ttransparent index " + std::to_string(AIndex) + "\nend\n";
    Decoded AD;
    ReadGIFBytes(GifBuild(SmallSpec(AMap, Control)), AD);
    // The flag reports what the control block says, so it is set for both indexes; whether a mask
    // exists depends on the pixels. Code that needs to know if anything is transparent has to look
    // at the mask.
    EXPECT_TRUE(AD.Params.GIF_Transparent);
    EXPECT_EQ(AD.Params.GIF_DelayTime, 7);
    EXPECT_EQ(AD.Params.GIF_Action, 2);
    EXPECT_EQ(AD.Mask != nullptr, AIndex == 1);
    if (AD.Mask) {
      // The first row is "abab", so the pixel at x = 1 is b, the transparent entry, and a mask
      // value of 0 means transparent.
      EXPECT_EQ(AD.Mask->GetPixel(1, 0), 0);
    }
  }
}

TEST(GIF, ReadsCommentsAsLines) {
  // Two non-empty sub-blocks in one comment extension, then a second one.
  const std::string Gif = GifBuild(SmallSpec("rgb 0 0 0 is a\nrgb 255 255 255 is b\n") +
                                   "comment\nerste Zeile\nzweite Zeile\nend\ncomment\ndritte\nend\n");
  Decoded AD;
  // Asks for the parameters alone. The comments follow the image in this file, so the reader has
  // to pass over the pixel data to find them even though it decodes none.
  ReadGIFBytes(Gif, AD, 0, false, true);
  EXPECT_EQ(AD.Params.GIF_Comments, (std::vector<std::string>{"erste Zeile", "zweite Zeile", "dritte"}));
  EXPECT_TRUE(AD.Bitmap->IsEmpty()) << "parameters only";
  EXPECT_EQ(AD.Params.Width, 4);
  EXPECT_EQ(AD.Params.ColorMapCount(), 2);
}

// The script's encoder sends one clear code at the start and adds entries until 4096 exist, which
// its assert confirms. From then on it keeps writing 12-bit codes from the frozen table. A decoder
// must go on using the table without adding to it; one that added a further entry, widened the
// code or stopped there would lose the rest of the picture.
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
  Decoded AD;
  ReadGIFBytes(testing::ReadFileBytes(Make("deferred.gif")), AD);
  ASSERT_FALSE(AD.Aborted);
  EXPECT_EQ(testing::CompareRGBA(AD.Rgba(), testing::DecodeWithPillow(Make("deferred.gif"))), "");
  EXPECT_EQ(testing::CompareRGBA(AD.Rgba(), testing::DecodeWithImageMagick(Make("deferred.gif"))), "");
}

// Each file we write is read by giftext for its structure and by ImageMagick and Pillow for its
// pixels. Our own reader is compared with those two as well, so an error made alike in writer and
// reader does not pass.
TEST(GIF, WrittenFilesOpenInTheToolsWithTheSamePixels) {
  VINDRAL_REQUIRE_TOOL("giftext");
  TPxBitmap Picture;
  testing::MakeTestPicture(Picture, 45, 33);
  // Five column bands (AX / 9 is 0 to 4) by three row bands (AY / 11 is 0 to 2) give 15 colours.
  // They fit a 4-bit table of 16 entries, so nothing needs to be approximated.
  TPxBitmap Few(45, 33, px24RGB);
  for (int AY = 0; AY < 33; ++AY)
    for (int AX = 0; AX < 45; ++AX)
      Few.SetRGB(AX, AY, TRGB{static_cast<uint8_t>(AX / 9 * 50), 20, static_cast<uint8_t>(AY / 11 * 90)});
  TPxBitmap Two(45, 33, px24RGB);
  for (int AY = 0; AY < 33; ++AY)
    for (int AX = 0; AX < 45; ++AX) Two.SetRGB(AX, AY, (AX + 2 * AY) % 3 ? TRGB{250, 250, 0} : TRGB{90, 0, 0});
  // The leftmost ten columns are fully transparent and the rest opaque, with no values between,
  // since a GIF pixel is either one or the other.
  TPxBitmap WithAlpha;
  testing::MakeTestPicture(WithAlpha, 45, 33);
  WithAlpha.SetPixelFormat(px24RGB);
  for (int AY = 0; AY < 33; ++AY)
    for (int AX = 0; AX < 45; ++AX) WithAlpha.SetAlpha(AX, AY, AX < 10 ? 0 : 255);
  struct Case {
    const char* Name;
    TPxBitmap* Source;
    int Bits;
    bool Interlaced;
    // Set where the source has no more colours than the table can hold, so the file must reproduce
    // it exactly. The other cases reduce colours, and there the readers have to agree with one
    // another but not with the source.
    bool Exact;
  };
  const Case Cases[] = {
      {"8 bits", &Picture, 8, false, false},         {"8 bits interlaced", &Picture, 8, true, false},
      {"few colours, 4 bits", &Few, 4, false, true}, {"two colours, 1 bit", &Two, 1, true, true},
      {"transparency", &WithAlpha, 8, false, false},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TIOParamsVals AParams;
    AParams.BitsPerSample = AC.Bits;
    AParams.GIF_Interlaced = AC.Interlaced;
    // The second comment has letters outside ASCII, so the later check of the comments also proves
    // that such text survives writing and reading.
    AParams.GIF_Comments = {"Hallo", "Größe"};
    const std::string Gif = WriteGIFBytes(*AC.Source, AParams);
    testing::WriteFileBytes(Make("out.gif"), Gif);
    const std::string AText = testing::RunTool({"giftext", Make("out.gif").string()}).Output;
    EXPECT_NE(AText.find("GIF89 graphics control"), std::string::npos);
    EXPECT_NE(AText.find("GIF89 comment"), std::string::npos);
    // giftext prints this once it has reached the trailer, so the block structure holds to the end
    // of the file.
    EXPECT_NE(AText.find("terminated normally"), std::string::npos);
    Decoded ABack;
    ReadGIFBytes(Gif, ABack);
    ASSERT_FALSE(ABack.Aborted);
    EXPECT_EQ(ABack.Params.GIF_Comments, (std::vector<std::string>{"Hallo", "Größe"}));
    EXPECT_EQ(ABack.Params.GIF_Interlaced, AC.Interlaced);
    EXPECT_EQ(testing::CompareRGBA(ABack.Rgba(), testing::DecodeWithImageMagick(Make("out.gif"))), "");
    EXPECT_EQ(testing::CompareRGBA(ABack.Rgba(), testing::DecodeWithPillow(Make("out.gif"))), "");
    if (AC.Exact) {
      EXPECT_EQ(testing::CompareRGBA(ABack.Rgba(), testing::FromBitmap(*AC.Source)), "");
      EXPECT_EQ(testing::CompareWithImageMagick(Make("out.gif"), testing::FromBitmap(*AC.Source)), 0);
    }
    // Without comments there is no comment extension: an empty one is no
    // GIF89a, and giftext stops at it.
    AParams.GIF_Comments.clear();
    const std::string Plain = WriteGIFBytes(*AC.Source, AParams);
    EXPECT_EQ(Plain.find("\x21\xFE"), std::string::npos);
    testing::WriteFileBytes(Make("plain.gif"), Plain);
    EXPECT_NE(testing::RunTool({"giftext", Make("plain.gif").string()}).Output.find("terminated normally"),
              std::string::npos);
  }
  // With an alpha channel at 8 bits: 255 colours and the transparent index 255.
  TIOParamsVals AParams;
  const std::string Gif = WriteGIFBytes(WithAlpha, AParams);
  // In the flags byte 0x80 announces a global colour table and the low three bits give its size: 2
  // << 7 = 256 entries.
  EXPECT_EQ(static_cast<uint8_t>(Gif[10]), 0xF7) << "a 256-entry table";
  // The graphics control starts right behind the 13 header bytes and the 256 * 3 table bytes, at
  // 781. Its flags are at +3, with bit 0 for transparency, and the transparent index is at +6. An
  // extension written ahead of it would shift these offsets.
  const size_t Control = 13 + 768;
  EXPECT_EQ(static_cast<uint8_t>(Gif[Control + 3]) & 1, 1);
  EXPECT_EQ(static_cast<uint8_t>(Gif[Control + 6]), 255);
  Decoded ABack;
  ReadGIFBytes(Gif, ABack);
  ASSERT_TRUE(ABack.Mask);
  // Column 3 lies in the transparent strip of ten columns, column 30 in the opaque part.
  EXPECT_EQ(ABack.Mask->GetPixel(3, 3), 0);
  EXPECT_EQ(ABack.Mask->GetPixel(30, 3), 255);
}

// giflib's own decode of the first image (gif2rgb: red, green, blue bytes
// of the logical screen).
RGBAImage DecodeWithGiflib(const std::filesystem::path& File, int Width, int Height) {
  const std::string Rgb = testing::RunTool({"gif2rgb", "-1", File.string()}).Output;
  RGBAImage AImage;
  // Output of the wrong length means the tool failed or the size passed in does not fit. The check
  // keeps the loop below inside the string; the empty image returned then fails the caller's
  // comparison too.
  if (Rgb.size() != size_t(Width) * Height * 3) {
    ADD_FAILURE() << "gif2rgb gave " << Rgb.size() << " bytes";
    return AImage;
  }
  AImage.Width = Width;
  AImage.Height = Height;
  AImage.Pixels.resize(size_t(Width) * Height * 4);
  // Widens three bytes per pixel to four: pixel 1 takes bytes 3 to 5 into 4 to 6, and byte 7
  // becomes 255. gif2rgb delivers no transparency, so the whole image is opaque.
  for (size_t AI = 0; AI < size_t(Width) * Height; ++AI) {
    for (int AC = 0; AC < 3; ++AC) AImage.Pixels[4 * AI + AC] = static_cast<uint8_t>(Rgb[3 * AI + AC]);
    AImage.Pixels[4 * AI + 3] = 255;
  }
  return AImage;
}

// Reads each variant twice, as Pillow wrote it and as giflib encoded it anew, so the decoder meets
// two different LZW encoders for the same picture. The last part turns the direction round and
// lets giflib read our files.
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
  const Case Cases[] = {{"plain", 1}, {"interlaced", 1}, {"bilevel", 1}, {"transparent", 1}, {"frames", 3}};
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    const auto Original = Make(std::string(AC.Name) + ".gif");
    const auto Giflib = Make(std::string(AC.Name) + "-giflib.gif");
    // The text form goes through memory from one gifbuild run to the next, and the new file gets
    // its own name so that both versions can be read below.
    const std::string AText = testing::RunTool({"gifbuild", "-d", Original.string()}).Output;
    testing::WriteFileBytes(Giflib, testing::RunTool({"gifbuild"}, AText).Output);
    for (const auto& AFile : {Original, Giflib}) {
      SCOPED_TRACE(AFile.filename().string());
      const std::string ABytes = testing::ReadFileBytes(AFile);
      for (int AFrame = 0; AFrame < AC.Frames; ++AFrame) {
        SCOPED_TRACE(AFrame);
        Decoded AOurs;
        ReadGIFBytes(ABytes, AOurs, AFrame);
        ASSERT_FALSE(AOurs.Aborted);
        EXPECT_EQ(AOurs.Count, AC.Frames);
        EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), testing::DecodeWithImageMagick(AFile, AFrame)), "");
        // gif2rgb draws every image of the file onto one screen.
        if (AC.Frames == 1) {
          // giflib's image is opaque throughout, while ours has a mask for the transparent
          // variant. The comparison therefore passes true here, unlike the one with ImageMagick
          // above, which includes transparency.
          EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(),
                                         DecodeWithGiflib(AFile, AOurs.Bitmap->Width(), AOurs.Bitmap->Height()), true),
                    "");
        }
        const std::string AName = AC.Name;
        if (AName == "interlaced") {
          EXPECT_TRUE(AOurs.Params.GIF_Interlaced);
        } else if (AName == "transparent") {
          EXPECT_TRUE(AOurs.Mask);
        } else if (AName == "frames") {
          // Pillow was given 250 ms, which the file stores as 25 hundredths.
          EXPECT_EQ(AOurs.Params.GIF_DelayTime, 25);
          EXPECT_EQ(AOurs.Params.GIF_Action, 2);
        }
      }
    }
  }
  // And giflib reads what we write, interlaced or not, to the same pixels.
  TPxBitmap Picture;
  testing::MakeTestPicture(Picture, 45, 33);
  for (bool AInterlaced : {false, true}) {
    SCOPED_TRACE(AInterlaced);
    TIOParamsVals AParams;
    AParams.BitsPerSample = 8;
    AParams.GIF_Interlaced = AInterlaced;
    const std::string Gif = WriteGIFBytes(Picture, AParams);
    testing::WriteFileBytes(Make("ours.gif"), Gif);
    Decoded ABack;
    ReadGIFBytes(Gif, ABack);
    ASSERT_FALSE(ABack.Aborted);
    EXPECT_EQ(testing::CompareRGBA(ABack.Rgba(), DecodeWithGiflib(Make("ours.gif"), 45, 33)), "");
  }
}

// The index -1 with false counts the images and leaves the file alone. An index with true removes
// that image from the file on disk and returns how many remain, so the order of the two calls
// matters.
TEST(GIF, RemovesAndCountsImages) {
  testing::RunTool({"convert", "-size", "12x9", "xc:red", "xc:lime", "xc:blue", "GIF:" + Make("three.gif").string()});
  EXPECT_EQ(DeleteGIFImage(Make("three.gif").string(), -1, false), 3);
  EXPECT_EQ(DeleteGIFImage(Make("three.gif").string(), 1, true), 2);
  const std::string AText = testing::RunTool({"giftext", Make("three.gif").string()}).Output;
  EXPECT_NE(AText.find("terminated normally"), std::string::npos);
  for (int AIndex : {0, 1}) {
    Decoded AD;
    ReadGIFBytes(testing::ReadFileBytes(Make("three.gif")), AD, AIndex);
    EXPECT_EQ(AD.Count, 2);
    // With the middle image gone, red and blue remain. TRGB is filled with blue first, so {0, 0,
    // 255} is the red image at index 0.
    EXPECT_EQ(AD.Bitmap->GetPixelAsRGB(0, 0), AIndex == 0 ? (TRGB{0, 0, 255}) : (TRGB{255, 0, 0}));
  }
  // Without its trailer a file counts the images up to its end; a cut
  // image still counts.
  std::string ABytes = testing::ReadFileBytes(Make("three.gif"));
  // The last byte is the trailer, so this file ends exactly behind its last image. Dropping six
  // bytes further down cuts into that image, and the count must still be 2.
  testing::WriteFileBytes(Make("cut.gif"), ABytes.substr(0, ABytes.size() - 1));
  EXPECT_EQ(DeleteGIFImage(Make("cut.gif").string(), -1, false), 2);
  testing::WriteFileBytes(Make("cut.gif"), ABytes.substr(0, ABytes.size() - 6));
  EXPECT_EQ(DeleteGIFImage(Make("cut.gif").string(), -1, false), 2);
  // A file with a foreign signature and a file that does not exist both give 0; neither is
  // reported by an exception.
  testing::WriteFileBytes(Make("nogif.gif"), "hello world, not a GIF");
  EXPECT_EQ(DeleteGIFImage(Make("nogif.gif").string(), -1, false), 0);
  EXPECT_EQ(DeleteGIFImage(Make("missing.gif").string(), -1, false), 0);
}

// Damages a file of our own in one place per case, so that the abort can be traced to that place,
// and checks that a file cut in the middle is still accepted.
TEST(GIF, BadFilesAbortWithoutHarm) {
  TPxBitmap Picture;
  testing::MakeTestPicture(Picture, 40, 30);
  TIOParamsVals AParams;
  const std::string Good = WriteGIFBytes(Picture, AParams);
  std::string Huge = Good;
  // The image descriptor: 60000 x 60000 pixels over a few bytes of data.
  const size_t Descriptor = Good.find('\x2C', 13 + 768 + 8);
  ASSERT_NE(Descriptor, std::string::npos);
  // Width and height are stored low byte first at +5 and +7: 0x60, 0xEA reads as 0xEA60 = 60000.
  Huge[Descriptor + 5] = '\x60', Huge[Descriptor + 6] = '\xEA', Huge[Descriptor + 7] = '\x60',
                    Huge[Descriptor + 8] = '\xEA';
  std::string BadCode = Good;
  // The descriptor is ten bytes long and no local colour table follows it, so the code size comes
  // directly at +10. The format allows at most 8 there.
  BadCode[Descriptor + 10] = 11;  // minimum code size 11
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const Case Cases[] = {
      {"not a GIF", "BM" + Good.substr(2)},
      {"screen only", Good.substr(0, 13)},
      {"huge image", Huge},
      {"bad code size", BadCode},
      {"empty", ""},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    Decoded AD;
    ReadGIFBytes(AC.Bytes, AD);
    EXPECT_TRUE(AD.Aborted);
  }
  // Truncated image data is decoded as far as it goes.
  Decoded ACut;
  ReadGIFBytes(Good.substr(0, Good.size() / 2), ACut);
  // A cut file is not an error: the bitmap keeps its full declared width, and the pixels that
  // could be decoded remain usable.
  EXPECT_FALSE(ACut.Aborted);
  EXPECT_EQ(ACut.Bitmap->Width(), 40);
}

}  // namespace
}  // namespace vindral
