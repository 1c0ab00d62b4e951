#include <gtest/gtest.h>

#include <memory>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/PXMCodec.h"
#include "imaging/formats/RawBitmapCodec.h"
#include "imaging/formats/WBMPCodec.h"
#include "imaging/formats/tests/FormatTestSupport.h"

namespace vindral {
namespace {

using testing::RGBAImage;

struct Decoded {
  std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
  TIOParamsVals Params;
  bool Aborted = false;
  RGBAImage Rgba() { return testing::FromBitmap(*Bitmap); }
};

enum class Format { PXM, WBMP };

void ReadBytes(Format F, const std::string& Bytes, Decoded& Out, bool Native = false, bool ParamsOnly = false) {
  TBytesStream in(Bytes);
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  Out.Params.IsNativePixelFormat = Native;
  if (F == Format::PXM)
    ReadPXMStream(in, *Out.Bitmap, Out.Params, ParamsOnly, progress);
  else
    ReadWBMPStream(in, *Out.Bitmap, Out.Params, ParamsOnly, progress);
  Out.Aborted = abort;
}

std::string WriteBytes(Format F, TPxBitmap& Bitmap, TIOParamsVals& Params) {
  TBytesStream out;
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  if (F == Format::PXM)
    WritePXMStream(out, Bitmap, Params, progress);
  else
    WriteWBMPStream(out, Bitmap, Params, progress);
  EXPECT_FALSE(abort);
  return out.Bytes();
}

TEST(PXM, NetpbmFilesDecodeLikeNetpbm) {
  VINDRAL_REQUIRE_TOOL("pamdepth");
  const std::string ppm =
      testing::RunTool({"convert", "-seed", "3", "-size", "37x21", "plasma:fractal", "-depth", "8", "ppm:-"}).Output;
  const std::string pgm = testing::RunTool({"ppmtopgm"}, ppm).Output;
  const std::string pbm = testing::RunTool({"pgmtopbm"}, pgm).Output;
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  // clang-format off
  const Case cases[] = {
      {"P6 255", ppm},
      {"P5 255", pgm},
      {"P4", pbm},
      {"P3", testing::RunTool({"pnmtopnm", "-plain"}, ppm).Output},
      {"P2", testing::RunTool({"pnmtopnm", "-plain"}, pgm).Output},
      {"P1", testing::RunTool({"pnmtopnm", "-plain"}, pbm).Output},
      {"P6 100", testing::RunTool({"pamdepth", "100"}, ppm).Output},
      {"P5 15", testing::RunTool({"pamdepth", "15"}, pgm).Output},
      {"P6 65535", testing::RunTool({"pamdepth", "65535"}, ppm).Output},
      {"P5 1000", testing::RunTool({"pamdepth", "1000"}, pgm).Output},
      {"P3 1000", testing::RunTool({"pnmtopnm", "-plain"}, testing::RunTool({"pamdepth", "1000"}, ppm).Output).Output},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // netpbm's own decode, scaled to 8 bits by truncation as ours is.
    const std::string reference = testing::RunTool({"pamdepth", "255"}, c.Bytes).Output;
    RGBAImage theirs = testing::DecodePNM(reference);
    for (bool native : {false, true}) {
      Decoded ours;
      ReadBytes(Format::PXM, c.Bytes, ours, native);
      ASSERT_FALSE(ours.Aborted);
      // pamdepth rounds where the reader truncates.
      EXPECT_EQ(testing::CompareRGBA(ours.Rgba(), theirs, false, 0xFF, 1), "") << "native " << native;
    }
  }
}

TEST(PXM, HonoursTheMaximumValueAndKeepsSixteenBits) {
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Native;
    TPxPixelFormat Format;
    int Bits;
  };
  // clang-format off
  const Case cases[] = {
      {"P5 16-bit native", std::string("P5 2 1 1000\n\x03\xE8\x01\xF4", 16), true, px16g, 16},
      {"P6 16-bit native", std::string("P6 1 1 1000\n\x03\xE8\x01\xF4\0\0", 18), true, pxRGB48, 16},
      {"P6 max 100", std::string("P6 1 1 100\n\x64\x32\x00", 14), false, px24RGB, 8},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Decoded d;
    ReadBytes(Format::PXM, c.Bytes, d, c.Native);
    ASSERT_FALSE(d.Aborted);
    EXPECT_EQ(d.Bitmap->PixelFormat(), c.Format);
    EXPECT_EQ(d.Params.BitsPerSample, c.Bits);
  }
  Decoded gray;
  ReadBytes(Format::PXM, std::string("P5 2 1 1000\n\x03\xE8\x01\xF4", 16), gray, true);
  EXPECT_EQ(gray.Bitmap->GetWord(0, 0), 65535);
  EXPECT_EQ(gray.Bitmap->GetWord(1, 0), 32767) << "500 of 1000";
  Decoded colour;
  ReadBytes(Format::PXM, std::string("P6 1 1 1000\n\x03\xE8\x01\xF4\0\0", 18), colour, true);
  EXPECT_EQ(colour.Bitmap->GetRGB48(0, 0), (TRGB48{65535, 32767, 0}));
  Decoded hundred;
  ReadBytes(Format::PXM, std::string("P6 1 1 100\n\x64\x32\x00", 14), hundred);
  EXPECT_EQ(hundred.Bitmap->GetRGB(0, 0), (TRGB{0, 127, 255}));
  // A maximum value of 0, or above 65535, has no meaning.
  for (const char* header : {"P5 1 1 0\n\x01", "P6 1 1 70000\n\x01\x01\x01\x01\x01\x01", "P7 1 1 255\n\x01"}) {
    Decoded bad;
    ReadBytes(Format::PXM, header, bad);
    EXPECT_TRUE(bad.Aborted) << header;
  }
}

TEST(PXM, ReadsHeadersWithCommentsAndPlainData) {
  Decoded p1;
  ReadBytes(Format::PXM, "P1\n2 1\n0 1\n", p1);
  EXPECT_EQ(p1.Bitmap->GetPixelAsRGB(0, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(p1.Bitmap->GetPixelAsRGB(1, 0), (TRGB{0, 0, 0}));
  Decoded p5;
  ReadBytes(Format::PXM, std::string("P5\n#  made by hand  \n2 1 15\n\x00\x0F", 30), p5);
  ASSERT_FALSE(p5.Aborted);
  EXPECT_EQ(p5.Params.PXM_Comments, (std::vector<std::string>{"made by hand"}));
  EXPECT_EQ(p5.Bitmap->GetRGB(0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(p5.Bitmap->GetRGB(1, 0), (TRGB{255, 255, 255}));
  Decoded params;
  ReadBytes(Format::PXM, "P3 4 5 255\n", params, false, true);
  EXPECT_EQ(params.Params.Width, 4);
  EXPECT_EQ(params.Params.SamplesPerPixel, 3);
  EXPECT_TRUE(params.Bitmap->IsEmpty());
  for (const char* bad : {"P6 0 5 255\n", "P6 3 0 255\n", "P6 2", "", "P4 99999999 99999999\n\xFF"}) {
    Decoded d;
    ReadBytes(Format::PXM, bad, d);
    EXPECT_TRUE(d.Aborted) << bad;
  }
}

TEST(PXM, WritesEveryCaseThatNetpbmReads) {
  VINDRAL_REQUIRE_TOOL("pamfile");
  TPxBitmap picture;
  testing::MakeTestPicture(picture, 23, 17);
  TPxBitmap bilevel(2, 1, px1g);
  SetBit(bilevel.Scanline(0), 0, true);
  TPxBitmap words(3, 2, pxRGB48);
  words.SetRGB48(0, 0, TRGB48{1, 2, 65535});
  TIOParamsVals plain;
  const std::string p4 = WriteBytes(Format::PXM, bilevel, plain);
  EXPECT_EQ(p4, std::string("P4 2 1\n\x40", 8));
  struct Case {
    const char* Name;
    TPxBitmap* Source;
    int Bits, Samples;
    const char* Magic;
  };
  // clang-format off
  const Case cases[] = {
      {"P6 bytes", &picture, 8, 3, "P6"},
      {"P6 words", &picture, 16, 3, "P6"},
      {"P5 gray", &picture, 8, 1, "P5"},
      {"P6 from RGB48", &words, 8, 3, "P6"},
      {"P4", &bilevel, 1, 1, "P4"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TIOParamsVals params;
    params.BitsPerSample = c.Bits;
    params.SamplesPerPixel = c.Samples;
    params.PXM_Comments = {"eins", "zwei"};
    const std::string bytes = WriteBytes(Format::PXM, *c.Source, params);
    EXPECT_EQ(bytes.substr(0, 2), c.Magic);
    EXPECT_NE(bytes.find("\n# eins\n"), std::string::npos);
    testing::RunTool({"pamfile"}, bytes);
    Decoded back;
    ReadBytes(Format::PXM, bytes, back, true);
    ASSERT_FALSE(back.Aborted);
    EXPECT_EQ(back.Params.PXM_Comments, (std::vector<std::string>{"eins", "zwei"}));
    RGBAImage theirs = testing::DecodePNM(testing::RunTool({"pamdepth", "255"}, bytes).Output);
    EXPECT_EQ(testing::CompareRGBA(back.Rgba(), theirs, false, 0xFF, 1), "");
    if (std::string(c.Name) != "P5 gray") {
      EXPECT_EQ(testing::CompareRGBA(back.Rgba(), testing::FromBitmap(*c.Source)), "");
    }
  }
  // 8-bit samples written as words become v * 257.
  TPxBitmap white(1, 1, px24RGB);
  white.SetRGB(0, 0, TRGB{255, 255, 255});
  TIOParamsVals params;
  params.BitsPerSample = 16;
  params.SamplesPerPixel = 3;
  const std::string bytes = WriteBytes(Format::PXM, white, params);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string(6, '\xFF'));
}

TEST(WBMP, ReadsAndWritesAnySizeLikeNetpbm) {
  VINDRAL_REQUIRE_TOOL("pbmtowbmp");
  for (auto [w, h] : {std::pair{200, 3}, std::pair{600, 300}, std::pair{1, 1}, std::pair{17, 40}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    const std::string pbm = testing::RunTool({"convert", "-size", std::to_string(w) + "x" + std::to_string(h),
                                              "pattern:checkerboard", "-monochrome", "pbm:-"})
                                .Output;
    const std::string wbmp = testing::RunTool({"pbmtowbmp"}, pbm).Output;
    Decoded d;
    ReadBytes(Format::WBMP, wbmp, d);
    ASSERT_FALSE(d.Aborted);
    EXPECT_EQ(d.Bitmap->Width(), w);
    EXPECT_EQ(d.Bitmap->Height(), h);
    EXPECT_EQ(testing::CompareRGBA(d.Rgba(), testing::DecodePNM(pbm)), "");
    TIOParamsVals params;
    const std::string ours = WriteBytes(Format::WBMP, *d.Bitmap, params);
    EXPECT_EQ(ours, wbmp);
    EXPECT_EQ(testing::CompareRGBA(testing::DecodePNM(testing::RunTool({"wbmptopbm"}, ours).Output), d.Rgba()), "");
  }
  // A width of 200 is the two bytes 0x81 0x48.
  TPxBitmap b(200, 1, px1g);
  TIOParamsVals params;
  EXPECT_EQ(WriteBytes(Format::WBMP, b, params).substr(0, 4), std::string("\0\0\x81\x48", 4));
  for (const std::string& bad : {std::string("\1\0\2\2\0\0", 6), std::string("\0\0\0\2\0", 5),
                                 std::string("\0\0\xFF\xFF\xFF\x7F\x10", 7), std::string()}) {
    Decoded d;
    ReadBytes(Format::WBMP, bad, d);
    EXPECT_TRUE(d.Aborted);
  }
}

TEST(RawBitmap, ReadsInterleavedPlanarAndTextData) {
  struct Case {
    const char* Name;
    TPxPixelFormat Format;
    int Width, Height;
    uint8_t Planes, ChannelOrder, DataFormat;
    int RowAlign, HeaderSize;
    std::string Data;
    std::vector<TRGB> Expected;  // first pixels as colours
  };
  // clang-format off
  const Case cases[] = {
      {"rgb, red first", px24RGB, 2, 1, 0, 0, 0, 8, 0, std::string("\x0A\x14\x1E\x28\x32\x3C", 6), {{30, 20, 10}, {60, 50, 40}}},
      {"rgb, blue first", px24RGB, 2, 1, 0, 1, 0, 8, 0, std::string("\x0A\x14\x1E\x28\x32\x3C", 6), {{10, 20, 30}, {40, 50, 60}}},
      {"planes, red first", px24RGB, 2, 1, 1, 0, 0, 8, 0, std::string("\x0A\x28\x14\x32\x1E\x3C", 6), {{30, 20, 10}, {60, 50, 40}}},
      {"header and aligned rows", px8g, 1, 2, 0, 0, 0, 32, 3, std::string("xyz\x05\0\0\0\x07\0\0\0", 11), {{5, 5, 5}, {7, 7, 7}}},
      {"decimal text", px24RGB, 1, 1, 0, 0, 1, 8, 0, "1, 2, 3", {{3, 2, 1}}},
      {"hexadecimal text", px8g, 2, 1, 0, 0, 2, 8, 0, "FF 1A", {{255, 255, 255}, {26, 26, 26}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPxBitmap bitmap(c.Width, c.Height, c.Format);
    TIOParamsVals params;
    params.BMPRAW_Planes = c.Planes;
    params.BMPRAW_ChannelOrder = c.ChannelOrder;
    params.BMPRAW_DataFormat = c.DataFormat;
    params.BMPRAW_RowAlign = c.RowAlign;
    params.BMPRAW_HeaderSize = c.HeaderSize;
    TBytesStream in(c.Data);
    TProgressRec progress;
    ReadRawBitmapStream(in, bitmap, params, progress);
    for (size_t i = 0; i < c.Expected.size(); ++i) {
      const int x = static_cast<int>(i) % c.Width, y = static_cast<int>(i) / c.Width;
      EXPECT_EQ(bitmap.GetPixelAsRGB(x, y), c.Expected[i]) << i;
    }
  }
  // RGB48 data, red first as the format itself.
  TPxBitmap words(1, 1, pxRGB48);
  TIOParamsVals params;
  TBytesStream in(std::string("\x01\0\x02\0\x03\0", 6));
  TProgressRec progress;
  ReadRawBitmapStream(in, words, params, progress);
  EXPECT_EQ(words.GetRGB48(0, 0), (TRGB48{1, 2, 3}));
  TPxBitmap floats(1, 1, px32f);
  params.BMPRAW_DataFormat = 2;
  TBytesStream hex("1F");
  EXPECT_THROW(ReadRawBitmapStream(hex, floats, params, progress), Exception);
}

}  // namespace
}  // namespace vindral
