/*
 * Checks the codecs for PXM, WBMP and raw bitmap data. The PXM and WBMP tests send bytes through
 * ReadBytes and WriteBytes, which hide the two codecs' separate entry points behind one enum, and
 * take netpbm's tools as the reference beside small files written by hand. Raw data describes
 * neither its size nor its layout, so that test calls its reader directly with a bitmap allocated
 * beforehand and the layout set in the parameters. Damaged PXM and WBMP input is expected to set
 * the abort flag, whereas an impossible raw layout throws.
 */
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

// Raw bitmaps are left out because their reader has no ParamsOnly argument and needs a bitmap that
// already has its size and format.
enum class Format { PXM, WBMP };

// ParamsOnly stops after the header: Out.Params is filled and the bitmap stays empty. The flag is
// local and copied at the end, so Out.Aborted tells about the latest read alone.
void ReadBytes(Format F, const std::string& Bytes, Decoded& Out, bool Native = false, bool ParamsOnly = false) {
  TBytesStream AIn(Bytes);
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  Out.Params.IsNativePixelFormat = Native;
  if (F == Format::PXM)
    ReadPXMStream(AIn, *Out.Bitmap, Out.Params, ParamsOnly, AProgress);
  else
    ReadWBMPStream(AIn, *Out.Bitmap, Out.Params, ParamsOnly, AProgress);
  Out.Aborted = AAbort;
}

// Params steers the save: for PXM it carries the bits and samples per pixel and the comment lines,
// so one bitmap can be written in several variants.
std::string WriteBytes(Format F, TPxBitmap& Bitmap, TIOParamsVals& Params) {
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  if (F == Format::PXM)
    WritePXMStream(AOut, Bitmap, Params, AProgress);
  else
    WriteWBMPStream(AOut, Bitmap, Params, AProgress);
  EXPECT_FALSE(AAbort);
  return AOut.Bytes();
}

TEST(PXM, NetpbmFilesDecodeLikeNetpbm) {
  VINDRAL_REQUIRE_TOOL("pamdepth");
  // One picture is the source of the whole table. It is reduced step by step from colour to grey
  // to bilevel, and the plain and rescaled variants are made from those three.
  const std::string APpm =
      testing::RunTool({"convert", "-seed", "3", "-size", "37x21", "plasma:fractal", "-depth", "8", "ppm:-"}).Output;
  const std::string APgm = testing::RunTool({"ppmtopgm"}, APpm).Output;
  const std::string Pbm = testing::RunTool({"pgmtopbm"}, APgm).Output;
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  // clang-format off
  const Case Cases[] = {
      {"P6 255", APpm},
      {"P5 255", APgm},
      {"P4", Pbm},
      {"P3", testing::RunTool({"pnmtopnm", "-plain"}, APpm).Output},
      {"P2", testing::RunTool({"pnmtopnm", "-plain"}, APgm).Output},
      {"P1", testing::RunTool({"pnmtopnm", "-plain"}, Pbm).Output},
      {"P6 100", testing::RunTool({"pamdepth", "100"}, APpm).Output},
      {"P5 15", testing::RunTool({"pamdepth", "15"}, APgm).Output},
      {"P6 65535", testing::RunTool({"pamdepth", "65535"}, APpm).Output},
      {"P5 1000", testing::RunTool({"pamdepth", "1000"}, APgm).Output},
      {"P3 1000", testing::RunTool({"pnmtopnm", "-plain"}, testing::RunTool({"pamdepth", "1000"}, APpm).Output).Output},
  };
  // clang-format on
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    // netpbm's own decode, scaled to 8 bits by truncation as ours is.
    const std::string AReference = testing::RunTool({"pamdepth", "255"}, AC.Bytes).Output;
    // The reference is made once per case, at 8 bits. Native and converted reads are both held
    // against it, because Rgba brings either bitmap to the same form.
    RGBAImage ATheirs = testing::DecodePNM(AReference);
    for (bool ANative : {false, true}) {
      Decoded AOurs;
      ReadBytes(Format::PXM, AC.Bytes, AOurs, ANative);
      ASSERT_FALSE(AOurs.Aborted);
      // pamdepth rounds where the reader truncates.
      EXPECT_EQ(testing::CompareRGBA(AOurs.Rgba(), ATheirs, false, 0xFF, 1), "") << "native " << ANative;
    }
  }
}

TEST(PXM, HonoursTheMaximumValueAndKeepsSixteenBits) {
  // Bits is the sample size expected in Params after the read. It follows the bitmap delivered: a
  // maximum of 1000 read natively gives 16, a maximum of 100 gives 8.
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Native;
    TPxPixelFormat Format;
    int Bits;
  };
  // clang-format off
  const Case Cases[] = {
      {"P5 16-bit native", std::string("P5 2 1 1000\n\x03\xE8\x01\xF4", 16), true, px16g, 16},
      {"P6 16-bit native", std::string("P6 1 1 1000\n\x03\xE8\x01\xF4\0\0", 18), true, pxRGB48, 16},
      {"P6 max 100", std::string("P6 1 1 100\n\x64\x32\x00", 14), false, px24RGB, 8},
  };
  // clang-format on
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    Decoded AD;
    ReadBytes(Format::PXM, AC.Bytes, AD, AC.Native);
    ASSERT_FALSE(AD.Aborted);
    EXPECT_EQ(AD.Bitmap->PixelFormat(), AC.Format);
    EXPECT_EQ(AD.Params.BitsPerSample, AC.Bits);
  }
  Decoded AGray;
  ReadBytes(Format::PXM, std::string("P5 2 1 1000\n\x03\xE8\x01\xF4", 16), AGray, true);
  // Samples are two bytes, high byte first: 03 E8 is 1000, the maximum, and becomes 65535. 01 F4
  // is 500, and 500 * 65535 / 1000 = 32767.5 is cut to 32767.
  EXPECT_EQ(AGray.Bitmap->GetWord(0, 0), 65535);
  EXPECT_EQ(AGray.Bitmap->GetWord(1, 0), 32767) << "500 of 1000";
  Decoded Colour;
  ReadBytes(Format::PXM, std::string("P6 1 1 1000\n\x03\xE8\x01\xF4\0\0", 18), Colour, true);
  // TRGB48 lists red first, in the order of the file, while TRGB lists blue first. That is why the
  // expected values stand the other way round in the 8-bit check below.
  EXPECT_EQ(Colour.Bitmap->GetRGB48(0, 0), (TRGB48{65535, 32767, 0}));
  Decoded Hundred;
  ReadBytes(Format::PXM, std::string("P6 1 1 100\n\x64\x32\x00", 14), Hundred);
  // 0x64 is 100, the maximum, so red is 255; 0x32 is 50, and 50 * 255 / 100 = 127.5 is cut to 127.
  EXPECT_EQ(Hundred.Bitmap->GetRGB(0, 0), (TRGB{0, 127, 255}));
  // A maximum value of 0, or above 65535, has no meaning.
  for (const char* AHeader : {"P5 1 1 0\n\x01", "P6 1 1 70000\n\x01\x01\x01\x01\x01\x01", "P7 1 1 255\n\x01"}) {
    // The file with maximum 70000 has two bytes for each of its three samples, so missing data is
    // not what makes it fail. The last header has a usable maximum but the magic P7, which this
    // reader refuses.
    Decoded Bad;
    ReadBytes(Format::PXM, AHeader, Bad);
    EXPECT_TRUE(Bad.Aborted) << AHeader;
  }
}

TEST(PXM, ReadsHeadersWithCommentsAndPlainData) {
  Decoded P1;
  ReadBytes(Format::PXM, "P1\n2 1\n0 1\n", P1);
  // In the bilevel formats 0 is white and 1 is black, the reverse of the grey ones.
  EXPECT_EQ(P1.Bitmap->GetPixelAsRGB(0, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(P1.Bitmap->GetPixelAsRGB(1, 0), (TRGB{0, 0, 0}));
  Decoded P5;
  ReadBytes(Format::PXM, std::string("P5\n#  made by hand  \n2 1 15\n\x00\x0F", 30), P5);
  ASSERT_FALSE(P5.Aborted);
  // The spaces around the comment text are removed, and the comment may stand between the magic
  // and the size.
  EXPECT_EQ(P5.Params.PXM_Comments, (std::vector<std::string>{"made by hand"}));
  EXPECT_EQ(P5.Bitmap->GetRGB(0, 0), (TRGB{0, 0, 0}));
  // 0x0F is 15, the maximum of this file, so it becomes full white.
  EXPECT_EQ(P5.Bitmap->GetRGB(1, 0), (TRGB{255, 255, 255}));
  Decoded AParams;
  // There is no pixel data after this header, so the values below can come from nothing but the
  // header.
  ReadBytes(Format::PXM, "P3 4 5 255\n", AParams, false, true);
  EXPECT_EQ(AParams.Params.Width, 4);
  EXPECT_EQ(AParams.Params.SamplesPerPixel, 3);
  EXPECT_TRUE(AParams.Bitmap->IsEmpty());
  // No width, no height, a header that breaks off, an empty file, and a size of about 10^16 pixels
  // with a single byte behind it.
  for (const char* Bad : {"P6 0 5 255\n", "P6 3 0 255\n", "P6 2", "", "P4 99999999 99999999\n\xFF"}) {
    Decoded AD;
    ReadBytes(Format::PXM, Bad, AD);
    EXPECT_TRUE(AD.Aborted) << Bad;
  }
}

TEST(PXM, WritesEveryCaseThatNetpbmReads) {
  VINDRAL_REQUIRE_TOOL("pamfile");
  TPxBitmap Picture;
  testing::MakeTestPicture(Picture, 23, 17);
  TPxBitmap ABilevel(2, 1, px1g);
  // A set bit is white in px1g but black in a P4 file, so the writer inverts. Pixel 0 is white and
  // pixel 1 black, which gives the bits 01 and, filled up with zeros, the byte 0x40.
  SetBit(ABilevel.Scanline(0), 0, true);
  TPxBitmap Words(3, 2, pxRGB48);
  Words.SetRGB48(0, 0, TRGB48{1, 2, 65535});
  TIOParamsVals Plain;
  const std::string P4 = WriteBytes(Format::PXM, ABilevel, Plain);
  EXPECT_EQ(P4, std::string("P4 2 1\n\x40", 8));
  // Bits and Samples are requests to the writer and need not match the source: the same picture is
  // saved as bytes, words and grey. Magic is what they should lead to.
  struct Case {
    const char* Name;
    TPxBitmap* Source;
    int Bits, Samples;
    const char* Magic;
  };
  // clang-format off
  const Case Cases[] = {
      {"P6 bytes", &Picture, 8, 3, "P6"},
      {"P6 words", &Picture, 16, 3, "P6"},
      {"P5 gray", &Picture, 8, 1, "P5"},
      {"P6 from RGB48", &Words, 8, 3, "P6"},
      {"P4", &ABilevel, 1, 1, "P4"},
  };
  // clang-format on
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TIOParamsVals AParams;
    AParams.BitsPerSample = AC.Bits;
    AParams.SamplesPerPixel = AC.Samples;
    AParams.PXM_Comments = {"eins", "zwei"};
    const std::string ABytes = WriteBytes(Format::PXM, *AC.Source, AParams);
    EXPECT_EQ(ABytes.substr(0, 2), AC.Magic);
    EXPECT_NE(ABytes.find("\n# eins\n"), std::string::npos);
    // pamfile parses the header, so the comment lines must not stop netpbm from reading the file.
    testing::RunTool({"pamfile"}, ABytes);
    Decoded ABack;
    ReadBytes(Format::PXM, ABytes, ABack, true);
    ASSERT_FALSE(ABack.Aborted);
    EXPECT_EQ(ABack.Params.PXM_Comments, (std::vector<std::string>{"eins", "zwei"}));
    RGBAImage ATheirs = testing::DecodePNM(testing::RunTool({"pamdepth", "255"}, ABytes).Output);
    EXPECT_EQ(testing::CompareRGBA(ABack.Rgba(), ATheirs, false, 0xFF, 1), "");
    // Grey output has lost the colours of its source, so this case is compared with netpbm's
    // decode alone.
    if (std::string(AC.Name) != "P5 gray") {
      EXPECT_EQ(testing::CompareRGBA(ABack.Rgba(), testing::FromBitmap(*AC.Source)), "");
    }
  }
  // 8-bit samples written as words become v * 257.
  TPxBitmap White(1, 1, px24RGB);
  White.SetRGB(0, 0, TRGB{255, 255, 255});
  TIOParamsVals AParams;
  AParams.BitsPerSample = 16;
  AParams.SamplesPerPixel = 3;
  const std::string ABytes = WriteBytes(Format::PXM, White, AParams);
  // 255 * 257 = 65535, so the three samples of the one pixel are six bytes of FF at the end of the
  // file. A shift by 8 bits would give FF 00 instead.
  EXPECT_EQ(ABytes.substr(ABytes.size() - 6), std::string(6, '\xFF'));
}

TEST(WBMP, ReadsAndWritesAnySizeLikeNetpbm) {
  VINDRAL_REQUIRE_TOOL("pbmtowbmp");
  // WBMP stores sizes in groups of 7 bits, so numbers above 127 need a second byte: one side for
  // 200x3, both for 600x300. A width of 17 leaves 7 unused bits in the third byte of a row.
  for (auto [w, h] : {std::pair{200, 3}, std::pair{600, 300}, std::pair{1, 1}, std::pair{17, 40}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    const std::string Pbm = testing::RunTool({"convert", "-size", std::to_string(w) + "x" + std::to_string(h),
                                              "pattern:checkerboard", "-monochrome", "pbm:-"})
                                .Output;
    const std::string Wbmp = testing::RunTool({"pbmtowbmp"}, Pbm).Output;
    Decoded AD;
    ReadBytes(Format::WBMP, Wbmp, AD);
    ASSERT_FALSE(AD.Aborted);
    EXPECT_EQ(AD.Bitmap->Width(), w);
    EXPECT_EQ(AD.Bitmap->Height(), h);
    EXPECT_EQ(testing::CompareRGBA(AD.Rgba(), testing::DecodePNM(Pbm)), "");
    TIOParamsVals AParams;
    const std::string AOurs = WriteBytes(Format::WBMP, *AD.Bitmap, AParams);
    // Byte for byte the same as netpbm's file, so the size fields and the unused bits at the end
    // of a row must agree as well.
    EXPECT_EQ(AOurs, Wbmp);
    EXPECT_EQ(testing::CompareRGBA(testing::DecodePNM(testing::RunTool({"wbmptopbm"}, AOurs).Output), AD.Rgba()), "");
  }
  // A width of 200 is the two bytes 0x81 0x48.
  TPxBitmap AB(200, 1, px1g);
  TIOParamsVals AParams;
  // The leading two zeros are the type and the fixed header. 200 = 1 * 128 + 72, so the first byte
  // is 1 with the continuation bit set, 0x81, and the second is 72, 0x48.
  EXPECT_EQ(WriteBytes(Format::WBMP, AB, AParams).substr(0, 4), std::string("\0\0\x81\x48", 4));
  for (const std::string& Bad : {std::string("\1\0\2\2\0\0", 6), std::string("\0\0\0\2\0", 5),
                                 std::string("\0\0\xFF\xFF\xFF\x7F\x10", 7), std::string()}) {
    // The inputs are an unknown type 1, a width of 0, a width of 268435455 with no pixel data
    // behind it, and an empty file.
    Decoded AD;
    ReadBytes(Format::WBMP, Bad, AD);
    EXPECT_TRUE(AD.Aborted);
  }
}

TEST(RawBitmap, ReadsInterleavedPlanarAndTextData) {
  // Planes 1 means one channel after the other instead of pixel by pixel. DataFormat 0 is binary,
  // 1 decimal text and 2 hexadecimal text. RowAlign counts bits: with 32, a row of one grey byte
  // takes four bytes, which is why the fourth case has three zeros after each value.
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
  const Case Cases[] = {
      {"rgb, red first", px24RGB, 2, 1, 0, 0, 0, 8, 0, std::string("\x0A\x14\x1E\x28\x32\x3C", 6), {{30, 20, 10}, {60, 50, 40}}},
      {"rgb, blue first", px24RGB, 2, 1, 0, 1, 0, 8, 0, std::string("\x0A\x14\x1E\x28\x32\x3C", 6), {{10, 20, 30}, {40, 50, 60}}},
      {"planes, red first", px24RGB, 2, 1, 1, 0, 0, 8, 0, std::string("\x0A\x28\x14\x32\x1E\x3C", 6), {{30, 20, 10}, {60, 50, 40}}},
      {"header and aligned rows", px8g, 1, 2, 0, 0, 0, 32, 3, std::string("xyz\x05\0\0\0\x07\0\0\0", 11), {{5, 5, 5}, {7, 7, 7}}},
      {"decimal text", px24RGB, 1, 1, 0, 0, 1, 8, 0, "1, 2, 3", {{3, 2, 1}}},
      {"hexadecimal text", px8g, 2, 1, 0, 0, 2, 8, 0, "FF 1A", {{255, 255, 255}, {26, 26, 26}}},
  };
  // clang-format on
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    // Size and format have to be set up before the read, as the data says nothing about them.
    TPxBitmap ABitmap(AC.Width, AC.Height, AC.Format);
    TIOParamsVals AParams;
    AParams.BMPRAW_Planes = AC.Planes;
    AParams.BMPRAW_ChannelOrder = AC.ChannelOrder;
    AParams.BMPRAW_DataFormat = AC.DataFormat;
    AParams.BMPRAW_RowAlign = AC.RowAlign;
    AParams.BMPRAW_HeaderSize = AC.HeaderSize;
    TBytesStream AIn(AC.Data);
    TProgressRec AProgress;
    ReadRawBitmapStream(AIn, ABitmap, AParams, AProgress);
    for (size_t AI = 0; AI < AC.Expected.size(); ++AI) {
      // Expected runs row by row, so entry 1 of a bitmap one pixel wide is the pixel at (0,1).
      const int AX = static_cast<int>(AI) % AC.Width, AY = static_cast<int>(AI) / AC.Width;
      EXPECT_EQ(ABitmap.GetPixelAsRGB(AX, AY), AC.Expected[AI]) << AI;
    }
  }
  // RGB48 data, red first as the format itself.
  TPxBitmap Words(1, 1, pxRGB48);
  TIOParamsVals AParams;
  // Raw words have the low byte first, unlike PXM: 01 00 is 1.
  TBytesStream AIn(std::string("\x01\0\x02\0\x03\0", 6));
  TProgressRec AProgress;
  ReadRawBitmapStream(AIn, Words, AParams, AProgress);
  EXPECT_EQ(Words.GetRGB48(0, 0), (TRGB48{1, 2, 3}));
  TPxBitmap Floats(1, 1, px32f);
  // The other settings are still the defaults, so text data for a float bitmap is what the
  // exception is about.
  AParams.BMPRAW_DataFormat = 2;
  TBytesStream AHex("1F");
  EXPECT_THROW(ReadRawBitmapStream(AHex, Floats, AParams, AProgress), Exception);
}

}  // namespace
}  // namespace vindral
