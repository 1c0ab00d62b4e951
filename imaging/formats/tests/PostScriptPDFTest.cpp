#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "imaging/formats/PDFCodec.h"
#include "imaging/formats/PDFObjects.h"
#include "imaging/formats/PostScriptCodec.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

using testing::RGBAImage;

// A bilevel picture with runs of every length, and a colour one.
void MakePicture(TPxBitmap& Bitmap, int Width, int Height, bool Bilevel) {
  testing::MakeTestPicture(Bitmap, Width, Height);
  if (!Bilevel) return;
  Bitmap.Allocate(Width, Height, px1g);
  for (int AY = 0; AY < Height; ++AY)
    for (int AX = 0; AX < Width; ++AX)
      if (((AX * AX + AY * 3) / 7 + AY / 5) % 3 != 0) Bitmap.Scanline(AY)[AX / 8] |= uint8_t(0x80 >> (AX % 8));
}

// A stream that takes only its first Limit bytes.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int64_t Limit) : FLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t ARoom = std::max<int64_t>(0, FLimit - Position());
    return TMemoryStream::Write(Buffer, std::min(Count, ARoom));
  }

 private:
  int64_t FLimit;
};

std::string Line(const std::string& Text, const std::string& Start) {
  const size_t AP = Text.find("\n" + Start);
  if (AP == std::string::npos) return {};
  const size_t AE = Text.find_first_of("\r\n", AP + 1);
  return Text.substr(AP + 1, AE - AP - 1);
}

TEST(PostScript, GhostscriptRendersEveryCompressionAsTheSource) {
  VINDRAL_REQUIRE_TOOL("gs");
  struct Case {
    bool Bilevel;
    int Compression, Width, Height;
  } const kCases[] = {{true, 0, 37, 23},  {true, 1, 37, 23},   {true, 2, 37, 23},  {true, 3, 37, 23},
                      {false, 0, 37, 23}, {false, 1, 700, 31}, {false, 3, 40, 24}, {true, 1, 1203, 9}};
  const auto AFolder = testing::TestFolder();
  for (const Case& AC : kCases) {
    SCOPED_TRACE(std::to_string(AC.Compression) + (AC.Bilevel ? " bilevel " : " colour ") + std::to_string(AC.Width));
    TRasterIO AIO;
    MakePicture(*AIO.WorkingBitmap(), AC.Width, AC.Height, AC.Bilevel);
    AIO.Params().PS_Compression = static_cast<uint8_t>(AC.Compression);
    AIO.Params().PS_PaperWidth = AC.Width;
    AIO.Params().PS_PaperHeight = AC.Height;
    AIO.Params().JPEG_Quality = 90;
    const auto APs = AFolder / "page.ps", APng = AFolder / "page.png";
    AIO.SaveToFilePS(APs.string());
    ASSERT_FALSE(AIO.Aborting());
    testing::RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72", "-dFIXEDMEDIA",
                      "-dDEVICEWIDTHPOINTS=" + std::to_string(AC.Width),
                      "-dDEVICEHEIGHTPOINTS=" + std::to_string(AC.Height), "-sOutputFile=" + APng.string(),
                      APs.string()});
    RGBAImage AExpected = testing::FromBitmap(*AIO.WorkingBitmap());
    if (!AC.Bilevel && AC.Compression == 3) {
      // JPEG pages equal the JPEG's own decode.
      TRasterIO AJpeg;
      AJpeg.WorkingBitmap()->Assign(*AIO.WorkingBitmap());
      AJpeg.Params().JPEG_Quality = 90;
      const auto AJpg = AFolder / "page.jpg";
      AJpeg.SaveToFileJPEG(AJpg.string());
      AExpected = testing::DecodeWithPillow(AJpg);
    }
    EXPECT_EQ(testing::CompareRGBA(AExpected, testing::DecodeWithPillow(APng), true), "");
  }
}

TEST(PostScript, WritesTheHeaderPageAndPlacementLines) {
  TPxBitmap ABitmap;
  MakePicture(ABitmap, 100, 50, false);
  TIOParamsVals AParams;
  AParams.PS_Title = "Größe im März";
  TBytesStream AOut;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  std::unique_ptr<TPSDocContext> AContext = PSBeginDocument(AOut, AParams);
  EXPECT_NE(AOut.Bytes().find("%%Pages: 0     \r\n"), std::string::npos);
  PSAddPage(*AContext, AOut, ABitmap, AProgress, AParams);
  EXPECT_TRUE(PSEndDocument(std::move(AContext), AOut));
  const std::string AText = AOut.Bytes();
  EXPECT_NE(AText.find("%%Pages: 1     \r\n"), std::string::npos);
  EXPECT_NE(AText.find("\r\n0 842 translate\r\n595 -297 scale\r\n100 50 8\r\n[ 100 0 0 50 0 0 ]\r\n"),
            std::string::npos);
  EXPECT_EQ(Line(AText, "%%Title:"), "%%Title: (Gr\\366\\337e im M\\344rz)");
  // Clean7Bit: nothing outside printable ASCII but the line ends.
  for (unsigned char AC : AText) EXPECT_TRUE(AC == '\r' || AC == '\n' || (AC >= 32 && AC < 127)) << int(AC);
  EXPECT_TRUE(AText.ends_with("%%Trailer\r\n%%EOF\r\n"));
  EXPECT_EQ(PSDateText(0).size(), std::string("Thu Jan 01 00:00:00 1970").size());
}

TEST(PostScript, AGrayImageMarkedEightBitsIsABilevelPage) {
  TPxBitmap ABitmap;
  MakePicture(ABitmap, 10, 10, true);
  TIOParamsVals AParams;
  AParams.BitsPerSample = 8;
  TBytesStream AOut;
  TProgressRec AProgress;
  WritePostScriptStream(AOut, ABitmap, AParams, AProgress);
  EXPECT_NE(AOut.Bytes().find("\r\n10 10 1\r\n"), std::string::npos);
}

// Poppler smooths images drawn at less than four times their size, so the
// pages are four times the image's size and every fourth pixel is taken.
constexpr int kPageScale = 4;

RGBAImage RenderPDF(const std::filesystem::path& Pdf) {
  testing::RunTool({"pdftoppm", "-r", "72", "-png", "-singlefile", Pdf.string(), (Pdf.parent_path() / "r").string()});
  const RGBAImage APage = testing::DecodeWithPillow(Pdf.parent_path() / "r.png");
  RGBAImage AImage;
  AImage.Width = APage.Width / kPageScale;
  AImage.Height = APage.Height / kPageScale;
  for (int AY = 0; AY < AImage.Height; ++AY)
    for (int AX = 0; AX < AImage.Width; ++AX) {
      const uint8_t* AP = APage.At(AX * kPageScale + 1, AY * kPageScale + 1);
      AImage.Pixels.insert(AImage.Pixels.end(), AP, AP + 4);
    }
  return AImage;
}

TEST(PDF, PopplerAndQpdfReadEveryCompression) {
  VINDRAL_REQUIRE_TOOL("qpdf");
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  struct Case {
    bool Bilevel;
    int Compression;
    const char* Filter;  // the filter pdfimages names
  } const kCases[] = {{true, 0, "image"}, {true, 1, "image"}, {true, 2, "ccitt"},  {true, 3, "ccitt"},
                      {true, 4, "ccitt"}, {true, 5, "image"}, {false, 0, "image"}, {false, 1, "image"},
                      {false, 4, "jpeg"}, {false, 5, "image"}};
  const auto AFolder = testing::TestFolder();
  for (const Case& AC : kCases) {
    SCOPED_TRACE(std::to_string(AC.Compression) + (AC.Bilevel ? " bilevel" : " colour"));
    TRasterIO AIO;
    MakePicture(*AIO.WorkingBitmap(), 45, 29, AC.Bilevel);
    AIO.Params().PDF_Compression = static_cast<uint8_t>(AC.Compression);
    AIO.Params().PDF_PaperWidth = 45 * kPageScale;
    AIO.Params().PDF_PaperHeight = 29 * kPageScale;
    AIO.Params().JPEG_Quality = 90;
    const auto APdf = AFolder / "page.pdf";
    AIO.SaveToFilePDF(APdf.string());
    ASSERT_FALSE(AIO.Aborting());
    EXPECT_EQ(testing::RunTool({"qpdf", "--check", APdf.string()}).ExitCode, 0);
    const std::string AList = testing::RunTool({"pdfimages", "-list", APdf.string()}).Output;
    EXPECT_NE(AList.find(std::string(" ") + AC.Filter + " "), std::string::npos) << AList;
    RGBAImage AExpected = testing::FromBitmap(*AIO.WorkingBitmap());
    if (AC.Compression == 4 && !AC.Bilevel) {
      TRasterIO AJpeg;
      AJpeg.WorkingBitmap()->Assign(*AIO.WorkingBitmap());
      AJpeg.Params().JPEG_Quality = 90;
      AJpeg.SaveToFileJPEG((AFolder / "page.jpg").string());
      AExpected = testing::DecodeWithPillow(AFolder / "page.jpg");
    }
    EXPECT_EQ(testing::CompareRGBA(AExpected, RenderPDF(APdf), true), "");
  }
}

TEST(PDF, WritesTheObjectsOfOnePage) {
  TPxBitmap ABitmap;
  MakePicture(ABitmap, 100, 50, false);
  TIOParamsVals AParams;
  AParams.PDF_Compression = 0;
  AParams.PDF_Title = "a(b\n";
  TBytesStream AOut;
  TProgressRec AProgress;
  WritePDFStream(AOut, ABitmap, AParams, AProgress);
  const std::string AText = AOut.Bytes();
  EXPECT_TRUE(AText.starts_with("%PDF-1.4\n%\xC8\xD2\xF0\xFE\n"));
  EXPECT_NE(AText.find("/MediaBox [0 0 595 842 ]"), std::string::npos);
  EXPECT_NE(AText.find("q\n595 0 0 297 0 545 cm\n/lm1 Do\nQ"), std::string::npos);
  EXPECT_NE(AText.find("/Length 15000\n"), std::string::npos);
  EXPECT_NE(AText.find("/ProcSet [/PDF /ImageB ]"), std::string::npos);
  EXPECT_NE(AText.find("/Title (a\\(b\\n)"), std::string::npos);
  EXPECT_EQ(AText.find("/Author"), std::string::npos);
  EXPECT_NE(AText.find("xref\n0 8\n0000000000 65535 f \n"), std::string::npos);
  EXPECT_NE(AText.find("/Info 7 0 R"), std::string::npos);
  for (int AN = 1; AN <= 7; ++AN) EXPECT_NE(AText.find("\n" + std::to_string(AN) + " 0 obj\n"), std::string::npos);

  TBytesStream AName;
  TPxPDFNameObject("a b").Write(AName);
  EXPECT_EQ(AName.Bytes(), "/a#20b");
  TBytesStream ANum;
  TPxPDFNumericObject(0.5).Write(ANum);
  EXPECT_EQ(ANum.Bytes(), "0.5");
}

TEST(PDF, NonAsciiInformationIsUtf16) {
  VINDRAL_REQUIRE_TOOL("pdfinfo");
  TRasterIO AIO;
  MakePicture(*AIO.WorkingBitmap(), 8, 8, false);
  AIO.Params().PDF_Title = "Größe";
  AIO.Params().PDF_Author = "Jörg";
  const auto APdf = testing::TestFolder() / "info.pdf";
  AIO.SaveToFilePDF(APdf.string());
  const std::string AInfo = testing::RunTool({"pdfinfo", "-enc", "UTF-8", APdf.string()}).Output;
  EXPECT_EQ(Line("\n" + AInfo, "Title:").ends_with(" Größe"), true) << AInfo;
  EXPECT_EQ(Line("\n" + AInfo, "Author:").ends_with(" Jörg"), true) << AInfo;
}

TEST(PDF, CMYKJpegPagesRenderAsTheirColours) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  TRasterIO AIO;
  // Flat white, black, red and yellow, which every CMYK model renders alike.
  TPxBitmap& ABitmap = *AIO.WorkingBitmap();
  ABitmap.Allocate(32, 16, px24RGB);
  const TRGB kBlocks[4] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 255}, {0, 255, 255}};
  for (int AY = 0; AY < 16; ++AY)
    for (int AX = 0; AX < 32; ++AX) reinterpret_cast<TRGB*>(ABitmap.Scanline(AY))[AX] = kBlocks[AX / 8];
  AIO.Params().PDF_Compression = 4;
  AIO.Params().JPEG_ColorSpace = ioJPEG_CMYK;
  AIO.Params().JPEG_Quality = 100;
  AIO.Params().PDF_PaperWidth = 32 * kPageScale;
  AIO.Params().PDF_PaperHeight = 16 * kPageScale;
  const auto APdf = testing::TestFolder() / "cmyk.pdf";
  AIO.SaveToFilePDF(APdf.string());
  EXPECT_NE(testing::ReadFileBytes(APdf).find("/ColorSpace /DeviceCMYK"), std::string::npos);
  // Inverted or read as RGB, these would come back as other colours.
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(ABitmap), RenderPDF(APdf), true, 0xFF, 64), "");
}

TEST(PostScriptAndPDF, AsynchronousFileSavesWriteFromTheBackground) {
  const auto AFolder = testing::TestFolder();
  // Requests hand over to a thread only for an image the component does not own.
  TPxBitmap APicture;
  MakePicture(APicture, 12, 8, false);
  auto AOwner = TRasterIO::CreateFromBitmap(&APicture);
  TRasterIO& AIO = *AOwner;
  AIO.SetAsynchronous(true);
  std::thread::id AOn;
  AIO.OnFinishWork = [&](TObject*) { AOn = std::this_thread::get_id(); };
  for (const char* AName : {"async.ps", "async.pdf"}) {
    SCOPED_TRACE(AName);
    const std::string AFile = (AFolder / AName).string();
    AOn = std::this_thread::get_id();
    if (AFile.ends_with(".ps"))
      AIO.SaveToFilePS(AFile);
    else
      AIO.SaveToFilePDF(AFile);
    AIO.WaitForIOThreads(false);
    ASSERT_FALSE(AIO.Aborting());
    EXPECT_NE(AOn, std::this_thread::get_id());
    EXPECT_EQ(testing::ReadFileBytes(AFile).substr(0, 4), AFile.ends_with(".ps") ? "%!PS" : "%PDF");
  }
}

TEST(PostScriptAndPDF, AShortWriteAborts) {
  for (int AFormat : {ioPS, ioPDF}) {
    SCOPED_TRACE(AFormat);
    TRasterIO AIO;
    MakePicture(*AIO.WorkingBitmap(), 30, 30, false);
    TShortStream AOut(200);
    AIO.SaveToStream(AOut, AFormat);
    EXPECT_TRUE(AIO.Aborting());
  }
}

}  // namespace
}  // namespace vindral
