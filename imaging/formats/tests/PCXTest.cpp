/*
 * Checks the reading and writing of PCX pictures and of DCX files, which hold several PCX images
 * behind a table of offsets. Small helpers run the codecs on byte strings in memory and report
 * failure through the abort flag of the progress record. Results are compared with ImageMagick,
 * netpbm and Pillow where those tools support the layout, and with hand-made bytes where the exact
 * coding matters. Other tests feed damaged files, cancel a save halfway and use the tagged stream
 * headers of TRasterIO. Colours written as TRGB list blue first, then green and red.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/DCXCodec.h"
#include "imaging/formats/PCXCodec.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

using testing::RGBAImage;

// Aborted has to start as false: the codecs report failure by setting it, and the tests read it as
// the result of the call.
struct Decoded {
  TPxBitmap Bitmap;
  TIOParamsVals Params;
  bool Aborted = false;
};

// The progress record points at Out.Aborted, so a refused file shows up there and not as a return
// value. The whole stream counts as image data. With ParamsOnly the parameters are filled and the
// bitmap stays as it was.
void ReadPCX(const std::string& Bytes, Decoded& Out, bool ParamsOnly = false) {
  TBytesStream AIn(Bytes);
  TProgressRec AProgress;
  AProgress.AbortFlag = &Out.Aborted;
  ReadPCXStream(AIn, Out.Bitmap, Out.Params, ParamsOnly, AProgress, AIn.Size());
}

// Params chooses the layout of the file by BitsPerSample, SamplesPerPixel and PCX_Compression. An
// aborted write fails the test, but the bytes written so far are still returned.
std::string WritePCX(TPxBitmap& Bitmap, TIOParamsVals& Params) {
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  WritePCXStream(AOut, Bitmap, Params, AProgress);
  EXPECT_FALSE(AAbort);
  return AOut.Bytes();
}

// A 128-byte header of the given layout.
std::string PCXHeader(int Bits, int Planes, int Width, int Height, int LineBytes, int Encoding = 1) {
  std::string AH(128, '\0');
  auto AP = reinterpret_cast<uint8_t*>(AH.data());
  AP[0] = 10;
  AP[1] = 5;
  AP[2] = uint8_t(Encoding);
  AP[3] = uint8_t(Bits);
  // The header stores the last column and row, not the size, so 4 pixels are written as 3. The
  // first column and row at offsets 4 and 6 stay 0.
  PutLE16(AP + 8, uint32_t(Width - 1));
  PutLE16(AP + 10, uint32_t(Height - 1));
  AP[65] = uint8_t(Planes);
  // This is the length of a line of one plane, so a row takes LineBytes * Planes bytes once
  // decoded.
  PutLE16(AP + 66, uint32_t(LineBytes));
  return AH;
}

// ImageMagick shows the set bits of 1-bit files black whatever their
// palette says, netpbm and we take the palette: those files are compared
// with netpbm only.
TEST(PCX, ToolFilesDecodeLikeImageMagickAndNetpbm) {
  VINDRAL_REQUIRE_TOOL("ppmtopcx");
  const auto AFolder = testing::TestFolder();
  // A width of 37 is no multiple of 8 or 4, so lines of few bits end in a partly used byte: at 1
  // bit a pixel, 4 full bytes and 5 bits. The fixed seed keeps the picture the same on every run.
  const std::string APpm =
      testing::RunTool({"convert", "-seed", "5", "-size", "37x19", "plasma:fractal", "-depth", "8", "ppm:-"}).Output;
  const std::string AFew = testing::RunTool({"convert", "-seed", "5", "-size", "37x19", "plasma:fractal", "+dither",
                                             "-colors", "12", "-depth", "8", "ppm:-"})
                               .Output;
  // The same picture with fewer colours, for the layouts of few bits.
  auto AColours = [&APpm](const char* ACount) {
    return testing::RunTool({"convert", "ppm:-", "+dither", "-colors", ACount, "-depth", "8", "ppm:-"}, APpm).Output;
  };
  const std::string AFour = AColours("4"), AEight = AColours("8");
  const std::string ATwo =
      testing::RunTool({"convert", "-size", "37x19", "pattern:checkerboard", "-monochrome", "-depth", "8", "ppm:-"})
          .Output;
  struct Case {
    const char* Name;
    std::string Bytes;
    int Bits, Planes;
  };
  // The two numbers are what the reader should report, which is not always how the file stores it:
  // four planes of 1 bit are reported as one sample of 4 bits, while two or three planes are
  // reported as they are.
  const Case Cases[] = {
      {"1 bit", testing::RunTool({"ppmtopcx"}, ATwo).Output, 1, 1},
      {"1 bit x 4 planes", testing::RunTool({"ppmtopcx"}, AFew).Output, 4, 1},
      {"4 bits packed", testing::RunTool({"ppmtopcx", "-packed"}, AFew).Output, 4, 1},
      {"8 bits", testing::RunTool({"ppmtopcx", "-8bit"}, AFew).Output, 8, 1},
      {"2 bits packed", testing::RunTool({"ppmtopcx", "-packed"}, AFour).Output, 2, 1},
      {"1 bit x 2 planes", testing::RunTool({"ppmtopcx", "-planes", "2"}, AFour).Output, 1, 2},
      {"1 bit x 3 planes", testing::RunTool({"ppmtopcx", "-planes", "3"}, AEight).Output, 1, 3},
      {"24 bits", testing::RunTool({"ppmtopcx", "-24bit"}, APpm).Output, 8, 3},
      {"ImageMagick 24 bits", testing::RunTool({"convert", "ppm:-", "pcx:-"}, APpm).Output, 8, 3},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    Decoded AD;
    ReadPCX(AC.Bytes, AD);
    ASSERT_FALSE(AD.Aborted);
    EXPECT_EQ(AD.Params.BitsPerSample, AC.Bits);
    EXPECT_EQ(AD.Params.SamplesPerPixel, AC.Planes);
    const auto AFile = AFolder / "in.pcx";
    testing::WriteFileBytes(AFile, AC.Bytes);
    const RGBAImage AOurs = testing::FromBitmap(AD.Bitmap);
    if (AC.Bits != 1) {
      EXPECT_EQ(testing::CompareWithImageMagick(AFile, AOurs), 0);
    }
    const RGBAImage ANetpbm = testing::DecodePNM(testing::RunTool({"pcxtoppm", AFile.string()}).Output);
    EXPECT_EQ(testing::CompareRGBA(AOurs, ANetpbm), "");
  }
}

TEST(PCX, EveryWriterModeOpensInNetpbmAndImageMagick) {
  VINDRAL_REQUIRE_TOOL("pcxtoppm");
  const auto AFolder = testing::TestFolder();
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 23, 11);
  TPxBitmap ATwo(23, 11, px24RGB);
  // The picture has exactly two colours, neither of them black or white, so it fits a 1-bit file
  // only if the palette is written and read back.
  for (int AY = 0; AY < 11; ++AY)
    for (int AX = 0; AX < 23; ++AX) ATwo.SetRGB(AX, AY, (AX + AY) % 3 ? TRGB{200, 180, 20} : TRGB{10, 0, 40});
  struct Case {
    const char* Name;
    TPxBitmap* Source;
    int Bits, Samples;
    bool Exact;  // the file holds the source's colours unchanged
  };
  const Case Cases[] = {
      {"1 bit of two colours", &ATwo, 1, 1, true}, {"1 bit converted", &APicture, 1, 1, false},
      {"4 bits", &APicture, 4, 1, false},          {"8 bits", &APicture, 8, 1, false},
      {"24 bits", &APicture, 8, 3, true},
  };
  for (const Case& AC : Cases) {
    for (TIOPCXCompression ACompression : {ioPCX_RLE, ioPCX_UNCOMPRESSED}) {
      SCOPED_TRACE(std::string(AC.Name) + (ACompression == ioPCX_RLE ? " RLE" : " raw"));
      // Fresh parameters for each pass keep the settings of one layout from leaking into the next.
      TIOParamsVals AParams;
      AParams.BitsPerSample = AC.Bits;
      AParams.SamplesPerPixel = AC.Samples;
      AParams.PCX_Compression = ACompression;
      const std::string AFileBytes = WritePCX(*AC.Source, AParams);
      Decoded AD;
      ReadPCX(AFileBytes, AD);
      ASSERT_FALSE(AD.Aborted);
      const RGBAImage AOurs = testing::FromBitmap(AD.Bitmap);
      // The other layouts reduce the colours of the source, so for them only the agreement with
      // the other programs can be checked.
      if (AC.Exact) {
        EXPECT_EQ(testing::CompareRGBA(AOurs, testing::FromBitmap(*AC.Source)), "");
      }
      const auto AFile = AFolder / "out.pcx";
      testing::WriteFileBytes(AFile, AFileBytes);
      if (AC.Bits != 1) {
        EXPECT_EQ(testing::CompareWithImageMagick(AFile, AOurs), 0);
      }
      // pcxtoppm and Pillow read run-length coded files only; Pillow shows
      // 1-bit files black and white whatever their palette, and knows no
      // 4 bits in one plane.
      if (ACompression == ioPCX_RLE) {
        const RGBAImage ANetpbm = testing::DecodePNM(testing::RunTool({"pcxtoppm", AFile.string()}).Output);
        EXPECT_EQ(testing::CompareRGBA(AOurs, ANetpbm), "");
        // The two-colour 1-bit file is left out because of its coloured palette, and the 4-bit one
        // because Pillow cannot read it. The converted 1-bit file stays in, as it is expected to
        // be plain black and white.
        if ((AC.Bits != 1 || !AC.Exact) && AC.Bits != 4) {
          EXPECT_EQ(testing::CompareRGBA(AOurs, testing::DecodeWithPillow(AFile)), "");
        }
      }
    }
  }
}

TEST(PCX, PillowFilesDecodeLikePillow) {
  VINDRAL_REQUIRE_TOOL("convert");
  const auto AFolder = testing::TestFolder();
  // Red grows from left to right and green from top to bottom, while blue jumps with i * j modulo
  // 7, so swapped planes or shifted lines change the picture.
  testing::RunTool({"convert", "-size", "21x9", "xc:", "-channel", "R", "-fx", "i/w", "-channel", "G", "-fx", "j/h",
                    "-channel", "B", "-fx", "(i*j%7)/6", "+channel", (AFolder / "src.png").string()});
  // These are Pillow's modes for two-level, gray, palette and true colour pictures, and each makes
  // Pillow write another PCX layout.
  for (const char* AMode : {"1", "L", "P", "RGB"}) {
    SCOPED_TRACE(AMode);
    const auto AFile = AFolder / (std::string(AMode) + ".pcx");
    testing::RunPython(
        "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).convert(sys.argv[2]).save(sys.argv[3])\n",
        {(AFolder / "src.png").string(), AMode, AFile.string()});
    Decoded AD;
    ReadPCX(testing::ReadFileBytes(AFile), AD);
    ASSERT_FALSE(AD.Aborted);
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(AD.Bitmap), testing::DecodeWithPillow(AFile)), "");
  }
}

TEST(PCX, RunsCarryIntoTheNextPlaneLine) {
  // 4 x 1 pixels in three planes of 4 bytes: one run of 6 covers red and half
  // of green.
  std::string AFile = PCXHeader(8, 3, 4, 1, 4);
  // C6 is a run of 6, from the low six bits, and 22 and 33 stand for themselves. The planes decode
  // to red 11 11 11 11, green 11 11 22 33 and blue 44 44 44 44. A reader that ended runs at each
  // plane line would lose the two green bytes.
  AFile += "\xC6\x11\x22\x33\xC4\x44";
  Decoded AD;
  ReadPCX(AFile, AD);
  ASSERT_FALSE(AD.Aborted);
  EXPECT_EQ(AD.Bitmap.PixelFormat(), px24RGB);
  // Blue comes first in TRGB, so pixel 0 is blue 44, green 11, red 11, and pixel 3 has green 33.
  EXPECT_EQ(AD.Bitmap.GetRGB(0, 0), (TRGB{0x44, 0x11, 0x11}));
  EXPECT_EQ(AD.Bitmap.GetRGB(3, 0), (TRGB{0x44, 0x33, 0x11}));
  EXPECT_EQ(AD.Params.ColorMapCount(), 0);
}

TEST(PCX, WriterCodesRunsAndPadsLines) {
  TPxBitmap ABitmap(3, 1, px24RGB);
  // C5 is chosen because a byte from C0 upwards looks like a run count, so it can be written only
  // as the value of a run.
  ABitmap.SetRGB(0, 0, TRGB{7, 7, 0xC5});
  ABitmap.SetRGB(1, 0, TRGB{7, 9, 0xC5});
  ABitmap.SetRGB(2, 0, TRGB{7, 9, 1});
  TIOParamsVals AParams;
  AParams.BitsPerSample = 8;
  AParams.SamplesPerPixel = 3;
  const std::string AFile = WritePCX(ABitmap, AParams);
  // Three pixels take 3 bytes a plane, padded to the even length 4. The padding is coded like
  // data: red becomes C2 C5, 01, 00, a run of two and two single bytes.
  EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(AFile.data()) + 66), 4);
  // Red C5 C5 01 0, green 07 09 09 0, blue 07 07 07 0.
  EXPECT_EQ(AFile.substr(128), std::string("\xC2\xC5\x01\x00\x07\xC2\x09\x00\xC3\x07\x00", 11));
}

TEST(PCX, BadOrShortFilesAbort) {
  // ParamsChanged separates two kinds of failure: a header that is refused leaves the caller's
  // parameters alone, while a fault found after the header was accepted leaves the new values in
  // them.
  struct Case {
    const char* Name;
    std::string Bytes;
    bool ParamsChanged;
  };
  std::string AManufacturer = PCXHeader(8, 3, 4, 1, 4);
  AManufacturer[0] = 9;
  std::string ADepth = PCXHeader(8, 3, 4, 1, 4);
  ADepth[3] = 16;
  // Only 0 for raw and 1 for run-length coded data are valid here, so 2 has to be refused.
  std::string AEncoding = PCXHeader(8, 3, 4, 1, 4, 2);
  // No bits a pixel and empty lines: once took 2.5 GB for 132 bytes.
  std::string ANoDepth = PCXHeader(8, 1, 1037, 52993, 0);
  ANoDepth[3] = 0;
  // In the early end, 4 x 2 pixels in three planes need 24 bytes, but the data gives 6 + 1 = 7. In
  // the last case the 4200 bytes do cover 514 rows of 4 * 2 bytes, which is 4112, so the data is
  // long enough; the fault is that 65293 pixels of 1 bit need 8162 bytes a line and not 2.
  const Case Cases[] = {
      {"manufacturer", AManufacturer, false},
      {"depth", ADepth, false},
      {"encoding", AEncoding, false},
      {"no depth", ANoDepth + std::string(64, '\xE6'), false},
      {"short header", PCXHeader(8, 3, 4, 1, 4).substr(0, 100), false},
      {"data ends early", PCXHeader(8, 3, 4, 2, 4) + "\xC6\x11\x22", true},
      // 65535 x 65535 pixels claimed by a few bytes: refused before anything is allocated.
      {"size beyond the data", PCXHeader(8, 3, 65535, 65535, 65535) + std::string(64, '\xFF'), true},
      // 2-byte plane lines for 65293 pixels: a small file claiming 100 MB.
      {"lines shorter than the width", PCXHeader(1, 4, 65293, 514, 2) + std::string(4200, '\0'), true},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    Decoded AD;
    // No case has a width of 77, so any other value afterwards shows that the header reached the
    // parameters.
    AD.Params.Width = 77;
    ReadPCX(AC.Bytes, AD);
    EXPECT_TRUE(AD.Aborted);
    EXPECT_EQ(AD.Params.Width != 77, AC.ParamsChanged);
  }
}

TEST(PCX, FileCutShortKeepsItsRows) {
  // 2 x 4 pixels, raw, three planes of 2 bytes: the data ends after row 1.
  std::string AFile = PCXHeader(8, 3, 2, 4, 2, 0);
  // A row takes 3 * 2 = 6 bytes, so two rows are complete and the third has a single byte. The
  // rows already read stay in the bitmap although the read counts as aborted.
  AFile += std::string("\x10\x11\x20\x21\x30\x31", 6) + std::string("\x40\x41\x50\x51\x60\x61", 6) + "\x70";
  Decoded AD;
  ReadPCX(AFile, AD);
  EXPECT_TRUE(AD.Aborted);
  // The pixel checks below need a bitmap of this size, so the test stops when there is none.
  ASSERT_EQ(AD.Bitmap.Width(), 2);
  EXPECT_EQ(AD.Bitmap.GetRGB(1, 0), (TRGB{0x31, 0x21, 0x11}));
  EXPECT_EQ(AD.Bitmap.GetRGB(0, 1), (TRGB{0x60, 0x50, 0x40}));
}

TEST(PCX, SixteenColourFilesReportFourBitsAndTheirColourMap) {
  VINDRAL_REQUIRE_TOOL("ppmtopcx");
  const std::string AFew = testing::RunTool({"convert", "-size", "16x4", "gradient:red-blue", "+dither", "-colors", "9",
                                             "-depth", "8", "ppm:-"})
                               .Output;
  Decoded AD;
  // Only the parameters are read. The four planes of 1 bit come back as 4 bits in one sample, with
  // all 16 palette entries although the picture uses at most 9 colours, and the bitmap stays
  // empty.
  ReadPCX(testing::RunTool({"ppmtopcx", "-planes", "4"}, AFew).Output, AD, true);
  EXPECT_FALSE(AD.Aborted);
  EXPECT_EQ(AD.Params.BitsPerSample, 4);
  EXPECT_EQ(AD.Params.SamplesPerPixel, 1);
  EXPECT_EQ(AD.Params.ColorMapCount(), 16);
  EXPECT_EQ(AD.Bitmap.Width(), 0);
}

TEST(PCX, StreamHeadersCarryTheLength) {
  TPxBitmap ABitmap;
  testing::MakeTestPicture(ABitmap, 9, 5);
  auto AIo = TRasterIO::CreateFromBitmap(&ABitmap);
  AIo->SetStreamHeaders(true);
  TBytesStream AS;
  AIo->SaveToStreamPCX(AS);
  ASSERT_FALSE(AIo->Aborting());
  // These bytes follow the image directly. They are found again after the load only if the reader
  // stops at the length given in the header and not at the end of the stream.
  AS.WriteBuffer("tail", 4);
  EXPECT_EQ(AS.Bytes().substr(0, 4), "PCX2");

  TPxBitmap ABack;
  auto AReader = TRasterIO::CreateFromBitmap(&ABack);
  AReader->SetStreamHeaders(true);
  AS.SetPosition(0);
  AReader->LoadFromStreamPCX(AS);
  EXPECT_FALSE(AReader->Aborting());
  char ATail[4];
  AS.ReadBuffer(ATail, 4);
  EXPECT_EQ(std::string(ATail, 4), "tail");
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(ABack), testing::FromBitmap(ABitmap)), "");

  // The older 4-byte tag: the image follows it.
  TBytesStream AOld(std::string("PCX", 4) + AS.Bytes().substr(12));
  // The length 4 in the string constructor takes in the terminating zero, so the old tag is P, C,
  // X, 0. Cutting 12 bytes removes the whole newer header, tag and length.
  AReader->LoadFromStreamPCX(AOld);
  EXPECT_FALSE(AReader->Aborting());
  EXPECT_EQ(ABack.Width(), 9);
}

TEST(PCX, StreamHeaderWithAnotherTagAborts) {
  TPxBitmap ABitmap;
  testing::MakeTestPicture(ABitmap, 9, 5);
  auto AIo = TRasterIO::CreateFromBitmap(&ABitmap);
  AIo->SetStreamHeaders(true);
  TBytesStream AGood;
  AIo->SaveToStreamPCX(AGood);
  ASSERT_FALSE(AIo->Aborting());
  const std::string AImage = AGood.Bytes().substr(12);
  // The first two cases change only the tag and keep the length and the image valid, so the tag
  // alone has to cause the refusal. The last one is shorter than a tag.
  const std::pair<const char*, std::string> Cases[] = {
      {"JFIF header", "JFIF" + AGood.Bytes().substr(4)},
      {"PCY2 header", "PCY2" + AGood.Bytes().substr(4)},
      {"no header at all", AImage},
      {"three bytes", "PCX"},
  };
  for (const auto& [AName, ABytes] : Cases) {
    SCOPED_TRACE(AName);
    // The target starts at 2 x 2, so a width of 9 could come only from the picture that should
    // have been refused.
    TPxBitmap ABack(2, 2, px24RGB);
    auto AReader = TRasterIO::CreateFromBitmap(&ABack);
    AReader->SetStreamHeaders(true);
    TBytesStream AIn(ABytes);
    AReader->LoadFromStreamPCX(AIn);
    EXPECT_TRUE(AReader->Aborting());
    EXPECT_NE(ABack.Width(), 9);
  }
}

TEST(PCX, DepthsPCXDoesNotHoldTakeTheNearest) {
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 6, 3);
  struct Case {
    int Bits, Samples, FileBits, FilePlanes;
  };
  // Each case gives the requested bits and samples, then what the file holds. 16 bits become
  // 24-bit colour even with one sample, 2 bits go up to 8 bits with a palette, and an unset depth
  // of 0 gives 24 bits.
  const Case Cases[] = {{16, 1, 8, 3}, {16, 3, 8, 3}, {2, 1, 8, 1}, {0, 1, 8, 3}};
  for (const Case& AC : Cases) {
    SCOPED_TRACE(::testing::Message() << AC.Bits << " x " << AC.Samples);
    TIOParamsVals AParams;
    AParams.BitsPerSample = AC.Bits;
    AParams.SamplesPerPixel = AC.Samples;
    const std::string AFile = WritePCX(APicture, AParams);
    // Offset 3 of the header holds the bits and offset 65 the planes.
    EXPECT_EQ(AFile[3], AC.FileBits);
    EXPECT_EQ(AFile[65], AC.FilePlanes);
    Decoded AD;
    ReadPCX(AFile, AD);
    EXPECT_FALSE(AD.Aborted);
    EXPECT_EQ(AD.Bitmap.Width(), 6);
  }
}

// ---- DCX -----------------------------------------------------------------------

std::string OnePixelPage(TRGB Color) {
  // 24 bits keep the colour exactly, so the one pixel tells which page was read.
  TPxBitmap ABitmap(1, 1, px24RGB);
  ABitmap.SetRGB(0, 0, Color);
  TIOParamsVals AParams;
  AParams.BitsPerSample = 8;
  AParams.SamplesPerPixel = 3;
  return WritePCX(ABitmap, AParams);
}

// Pages of one pixel each, coloured by Colors; Order gives the file order.
std::string DCXFile(const std::vector<TRGB>& Colors, const std::vector<int>& Order) {
  // The file starts with a 4-byte id and one 4-byte offset for each page, closed by a zero entry.
  // Three pages need 4 + 4 * 4 = 20 bytes, so the first page stored begins at offset 20.
  std::string AFile(4 + 4 * (Colors.size() + 1), '\0');
  PutLE32(reinterpret_cast<uint8_t*>(AFile.data()), 0x3ADE68B1);
  std::vector<uint32_t> AOffsets(Colors.size());
  // Pages are stored in the sequence of Order, but their offsets are kept by page number. With {2,
  // 0, 1} page 2 lies first in the file and is still the third entry of the table.
  for (int AI : Order) {
    AOffsets[size_t(AI)] = uint32_t(AFile.size());
    AFile += OnePixelPage(Colors[size_t(AI)]);
  }
  // The table is filled in last, when all offsets are known. The entry after the last page keeps
  // its zero and ends the table.
  for (size_t AI = 0; AI < AOffsets.size(); ++AI)
    PutLE32(reinterpret_cast<uint8_t*>(AFile.data()) + 4 + 4 * AI, AOffsets[AI]);
  return AFile;
}

// The index goes in through the parameters, and IndexRead receives the page actually read, which
// differs when Index lies past the last page. An empty bitmap gives a default colour, so a failed
// read does not touch pixels that are not there.
TRGB ReadDCXPage(const std::string& Bytes, int Index, int* IndexRead = nullptr) {
  TBytesStream AIn(Bytes);
  Decoded AD;
  AD.Params.SetImageIndex(Index);
  TProgressRec AProgress;
  AProgress.AbortFlag = &AD.Aborted;
  ReadDCXStream(AIn, AD.Bitmap, AD.Params, false, AProgress);
  EXPECT_FALSE(AD.Aborted);
  if (IndexRead) *IndexRead = AD.Params.DCX_ImageIndex;
  return AD.Bitmap.IsEmpty() ? TRGB{} : AD.Bitmap.GetRGB(0, 0);
}

const TRGB kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255};

TEST(DCX, ReadsPagesByIndexInAnyFileOrder) {
  const std::string AFile = DCXFile({kRed, kGreen, kBlue}, {2, 0, 1});
  int AIndex = -1;
  EXPECT_EQ(ReadDCXPage(AFile, 0), kRed);
  EXPECT_EQ(ReadDCXPage(AFile, 1), kGreen);
  // Index 7 is past the end of three pages, so the last page, 2, is read and reported.
  EXPECT_EQ(ReadDCXPage(AFile, 7, &AIndex), kBlue);
  EXPECT_EQ(AIndex, 2);
  TBytesStream AS(AFile);
  EXPECT_EQ(CountDCXPages(AS), 3);
}

TEST(DCX, FullTableCountsAllPages) {
  std::vector<TRGB> AColors(1024, kGreen);
  // Only the last page is blue, so reading blue at index 1023 proves that the last entry of the
  // table is used.
  AColors.back() = kBlue;
  std::vector<int> AOrder(1024);
  for (int AI = 0; AI < 1024; ++AI) AOrder[size_t(AI)] = AI;
  std::string AFile = DCXFile(AColors, AOrder);
  // No terminating zero: the first page's bytes follow the 1024th entry.
  AFile.erase(4 + 4 * 1024, 4);
  // Taking out the zero entry moves the pages 4 bytes forward, so each offset has to drop by 4:
  // the first page moves from 4104 to 4100, right behind the 1024 entries.
  for (int AI = 0; AI < 1024; ++AI) {
    auto AP = reinterpret_cast<uint8_t*>(AFile.data()) + 4 + 4 * AI;
    PutLE32(AP, GetLE32(AP) - 4);
  }
  TBytesStream AS(AFile);
  EXPECT_EQ(CountDCXPages(AS), 1024);
  EXPECT_EQ(ReadDCXPage(AFile, 1023), kBlue);
}

TEST(DCX, InsertingPlacesThePageByIndex) {
  struct Case {
    const char* Name;
    int Pages, Index;
    std::vector<TRGB> Expected;
  };
  const Case Cases[] = {
      {"first of two", 2, 0, {kWhite, kRed, kGreen}},
      {"between", 2, 1, {kRed, kWhite, kGreen}},
      {"append", 2, 2, {kRed, kGreen, kWhite}},
      {"beyond the pages appends", 2, 9, {kRed, kGreen, kWhite}},
      {"empty stream", 0, 0, {kWhite}},
      {"empty stream, page 3 viewed", 0, 3, {kWhite}},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    // Without pages the stream is empty and the insert has to create the file; otherwise it starts
    // with a red and a green page.
    TBytesStream AS(AC.Pages ? DCXFile({kRed, kGreen}, {0, 1}) : std::string());
    TPxBitmap ABitmap(1, 1, px24RGB);
    ABitmap.SetRGB(0, 0, kWhite);
    TIOParamsVals AParams;
    AParams.SetImageIndex(AC.Index);
    AParams.SamplesPerPixel = 3;
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    InsertDCXPage(AS, ABitmap, AParams, AProgress);
    ASSERT_FALSE(AAbort);
    const std::string AFile = AS.Bytes();
    const auto AP = reinterpret_cast<const uint8_t*>(AFile.data());
    // The table has room for one page more than it holds, ending in 0.
    EXPECT_EQ(GetLE32(AP + 4 + 4 * AC.Expected.size()), 0u);
    if (AC.Pages == 0) {
      // In a new file the page follows the id, one entry and the closing zero, which makes 4 + 4 +
      // 4 = 12 bytes.
      EXPECT_EQ(GetLE32(AP + 4), 12u);
    }
    TBytesStream ACount(AFile);
    ASSERT_EQ(CountDCXPages(ACount), int(AC.Expected.size()));
    // All pages are read back, not just the new one, because a longer table moves the old pages
    // and their offsets have to follow.
    for (size_t AI = 0; AI < AC.Expected.size(); ++AI) EXPECT_EQ(ReadDCXPage(AFile, int(AI)), AC.Expected[AI]);
  }
}

TEST(DCX, NotADCXIsLeftAlone) {
  TBytesStream AS(std::string("not a dcx file at all"));
  TPxBitmap ABitmap(1, 1, px24RGB);
  TIOParamsVals AParams;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  InsertDCXPage(AS, ABitmap, AParams, AProgress);
  EXPECT_TRUE(AAbort);
  EXPECT_EQ(AS.Bytes(), "not a dcx file at all");
  // The flag still holds the failure of the insert and the position may have moved, so both are
  // reset before the same bytes go to the reader.
  AAbort = false;
  AS.SetPosition(0);
  ReadDCXStream(AS, ABitmap, AParams, false, AProgress);
  EXPECT_TRUE(AAbort);
}

// A page write cancelled from the progress callback is a failed save: the
// stream keeps what it held and the request reports the abort.
TEST(DCX, CancelledPageLeavesTheTargetAndReportsFailure) {
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 8, 40);
  const std::string AOld = DCXFile({kRed, kGreen}, {0, 1});
  {
    TBytesStream AS(AOld);
    TIOParamsVals AParams;
    AParams.SetImageIndex(1);
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    int AReports = 0;
    AProgress.Callback = [&](TObject*, int) {
      // The fifth report sets the flag the writer watches, so the cancel arrives while the page is
      // being written. The check of AReports below makes sure the abort came from here and not
      // from an earlier refusal.
      if (++AReports == 5) AAbort = true;
    };
    InsertDCXPage(AS, APicture, AParams, AProgress);
    EXPECT_TRUE(AAbort);
    EXPECT_GE(AReports, 5);
    EXPECT_EQ(AS.Bytes(), AOld);
  }
  // The two targets differ after a cancelled save: a file keeps its old bytes, while a stream has
  // already been emptied and holds no page.
  for (bool AToFile : {false, true}) {
    SCOPED_TRACE(AToFile ? "file" : "stream");
    auto AIo = TRasterIO::CreateFromBitmap(&APicture);
    int AReports = 0;
    AIo->OnProgress = [&](TObject*, int) {
      if (++AReports == 5) AIo->SetAborting(true);
    };
    if (AToFile) {
      const auto AFile = testing::TestFolder() / "old.dcx";
      testing::WriteFileBytes(AFile, AOld);
      AIo->SaveToFileDCX(AFile.string());
      EXPECT_TRUE(AIo->Aborting());
      EXPECT_EQ(testing::ReadFileBytes(AFile), AOld);
    } else {
      TBytesStream AS(AOld);
      AIo->SaveToStreamDCX(AS);
      EXPECT_TRUE(AIo->Aborting());
      // The saver emptied the stream for its new file; no page came.
      TBytesStream ACheck(AS.Bytes());
      EXPECT_EQ(CountDCXPages(ACheck), 0);
    }
  }
}

TEST(DCX, ImageMagickReadsOurFilesAndWeReadItsFiles) {
  const auto AFolder = testing::TestFolder();
  TPxBitmap APicture;
  testing::MakeTestPicture(APicture, 17, 9);
  auto AIo = TRasterIO::CreateFromBitmap(&APicture);
  AIo->Params().SetImageIndex(3);  // the page being viewed; the file still gets it
  AIo->SaveToFileDCX((AFolder / "ours.dcx").string());
  ASSERT_FALSE(AIo->Aborting());
  EXPECT_EQ(testing::CompareWithImageMagick(AFolder / "ours.dcx", testing::FromBitmap(APicture)), 0);

  // The two pages differ in size, so a width of 7 already shows that index 1 was read and not the
  // first page.
  testing::RunTool(
      {"convert", "-size", "5x3", "xc:red", "-size", "7x4", "gradient:blue-yellow", (AFolder / "theirs.dcx").string()});
  TPxBitmap ABack;
  auto AReader = TRasterIO::CreateFromBitmap(&ABack);
  AReader->Params().SetImageIndex(1);
  AReader->LoadFromFileDCX((AFolder / "theirs.dcx").string());
  ASSERT_FALSE(AReader->Aborting());
  EXPECT_EQ(ABack.Width(), 7);
  // ImageMagick counts the images of a file from 0 as well, so [1] names the same page as the
  // image index above.
  testing::RunTool({"convert", (AFolder / "theirs.dcx").string() + "[1]", (AFolder / "page1.png").string()});
  EXPECT_EQ(testing::CompareWithImageMagick(AFolder / "page1.png", testing::FromBitmap(ABack)), 0);
}

}  // namespace
}  // namespace vindral
