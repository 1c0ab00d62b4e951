// The procedural decompressor calls, used as a reader with its own input
// (a fill handler that hands the data over in small pieces) would use them.
#include <gtest/gtest.h>

#include <string>

#include "imaging/formats/jpeg/JPEGDecompressAPI.h"
#include "imaging/formats/tests/JPEGTestSupport.h"

using namespace vindral;
using namespace vindral::jpegtest;

namespace {

// Drives the decompressor through its procedural calls, with FillInPieces as the source of data.
// gData holds the whole file and gOffset the next byte to hand over; both are shared by the tests
// that use the handler and must be set before the header is read. The calls follow libjpeg's
// order: create, set the source, read the header, start, read rows, finish, destroy. The last test
// goes through JPEGDecodeStream instead and checks progress reports and cancelling.
std::string gData;
size_t gOffset = 0;
// Has static lifetime because the library reads these bytes after the fill handler has returned.
const JOCTET kEnd[2] = {0xFF, JPEG_EOI};

// Hands over 100 bytes per call, then an end-of-image marker.
boolean FillInPieces(j_decompress_ptr Info) {
  // Past the end, each further call supplies an end-of-image marker, so the library can finish
  // instead of asking for data without end.
  if (gOffset >= gData.size()) {
    JpegSetSourceBuffer(Info, kEnd, 2);
    return TRUE;
  }
  // The last piece may be shorter: 250 bytes arrive as 100, 100 and 50.
  size_t AN = std::min<size_t>(100, gData.size() - gOffset);
  JpegSetSourceBuffer(Info, reinterpret_cast<const JOCTET*>(gData.data() + gOffset), AN);
  gOffset += AN;
  // TRUE means that new data is ready. FALSE would make libjpeg suspend and return early to its
  // caller.
  return TRUE;
}

TEST(JPEGDecompressAPI, ReaderWithItsOwnInputDecodesLikeDjpeg) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path APpm = WriteFile("d.ppm", PnmBytes(TestPicture(37, 23)));
  fs::path AFile = TestFile("d.jpg");
  RunTool({"cjpeg", "-progressive", "-outfile", AFile.string(), APpm.string()});
  TPnm AExpected = Djpeg(AFile);
  gData = vindral::testing::ReadFileBytes(AFile);
  gOffset = 0;

  j_decompress_ptr AInfo = JpegAllocDecompress();
  // The error manager comes before JpegCreateDecompress because creating the object can already
  // report an error.
  TPxJPEGErrorMgr* AErr = JpegNewErrorManager(AInfo);
  JpegCreateDecompress(AInfo);
  // There is no stream behind this source; the handler installed by the next call provides the
  // bytes.
  JpegStreamSource(AInfo, nullptr);
  JpegSetFillInputBuffer(AInfo, FillInPieces);
  EXPECT_EQ(JpegReadHeader(AInfo, true), JPEG_HEADER_OK);
  JpegStartDecompress(AInfo);
  ASSERT_EQ(JpegOutputWidth(AInfo), 37);
  ASSERT_EQ(JpegOutputHeight(AInfo), 23);
  ASSERT_EQ(JpegOutputComponents(AInfo), 3);
  // One row of 37 x 3 = 111 samples from the image pool, which the library releases at
  // JpegFinishDecompress, so it needs no free of its own.
  JSAMPARRAY ARows = JpegAllocSampleArray(AInfo, JPOOL_IMAGE, 37 * 3, 1);
  Bytes APixels;
  while (JpegOutputScanline(AInfo) < JpegOutputHeight(AInfo)) {
    ASSERT_EQ(JpegReadScanlines(AInfo, ARows, 1), 1);
    // The same row buffer is filled again by the next read, so its samples are copied out first.
    APixels.insert(APixels.end(), ARows[0], ARows[0] + 37 * 3);
  }
  // libjpeg accepts this call only after all rows have been read; the loop above makes sure of
  // that.
  JpegFinishDecompress(AInfo);
  JpegDestroyDecompress(AInfo);
  JpegFreeDecompress(AInfo);
  JpegFreeErrorManager(AErr);
  EXPECT_EQ(APixels, AExpected.Pixels);
}

TEST(JPEGDecompressAPI, LibraryErrorsRaise) {
  gData = "not a jpeg at all";
  gOffset = 0;
  j_decompress_ptr AInfo = JpegAllocDecompress();
  TPxJPEGErrorMgr* AErr = JpegNewErrorManager(AInfo);
  JpegCreateDecompress(AInfo);
  JpegStreamSource(AInfo, nullptr);
  JpegSetFillInputBuffer(AInfo, FillInPieces);
  try {
    JpegReadHeader(AInfo, true);
    ADD_FAILURE() << "no exception";
  } catch (const EPxJpegException& AE) {
    // The library's text with its parameters shown as "?".
    EXPECT_EQ(std::string(AE.what()), "Not a JPEG file: starts with 0x? 0x?");
  }
  // Stands after the catch block so that it is reached whether or not the header call raised.
  JpegDestroyDecompress(AInfo);
  JpegFreeDecompress(AInfo);
  JpegFreeErrorManager(AErr);
}

TEST(JPEGDecoderProgress, EachWholePercentIsReportedOnce) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path APpm = WriteFile("p.ppm", PnmBytes(TestPicture(16, 300)));
  fs::path AFile = TestFile("p.jpg");
  RunTool({"cjpeg", "-outfile", AFile.string(), APpm.string()});
  TFileStream AIn(AFile.string(), fmOpenRead);
  TPxBitmap ABitmap;
  TPxJPEGDecodeResult AResult;
  bool AAborted = false;
  std::vector<int> Reports;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborted;
  AProgress.Callback = [&](TObject*, int Percent) { Reports.push_back(Percent); };
  JPEGDecodeStream(AIn, &ABitmap, TPxJPEGDecodeRequest(), AResult, AProgress);
  // With 300 rows a percent is three rows, so no value from 1 to 100 is skipped. With fewer than
  // 100 rows some would be.
  ASSERT_EQ(Reports.size(), 100u);
  for (size_t AI = 0; AI < Reports.size(); ++AI) EXPECT_EQ(Reports[AI], static_cast<int>(AI) + 1);
  // A cancel from the callback stops the decoding after the current rows.
  AAborted = false;
  AProgress.Callback = [&](TObject*, int Percent) {
    if (Percent >= 10) AAborted = true;
  };
  // The first decode has moved the stream on, so it is rewound before the second.
  AIn.SetPosition(0);
  int ARows = JPEGDecodeStream(AIn, &ABitmap, TPxJPEGDecodeRequest(), AResult, AProgress);
  EXPECT_TRUE(AAborted);
  // Ten percent is 30 rows. The limit of 60 leaves room for rows decoded before the flag is
  // noticed.
  EXPECT_LT(ARows, 60);
}

}  // namespace
