// The procedural decompressor calls, used as a reader with its own input
// (a fill handler that hands the data over in small pieces) would use them.
#include <gtest/gtest.h>

#include <string>

#include "imaging/formats/jpeg/JPEGDecompressAPI.h"
#include "imaging/formats/tests/JPEGTestSupport.h"

using namespace vindral;
using namespace vindral::jpegtest;

namespace {

std::string gData;
size_t gOffset = 0;
const JOCTET kEnd[2] = {0xFF, JPEG_EOI};

// Hands over 100 bytes per call, then an end-of-image marker.
boolean FillInPieces(j_decompress_ptr Info) {
  if (gOffset >= gData.size()) {
    JpegSetSourceBuffer(Info, kEnd, 2);
    return TRUE;
  }
  size_t n = std::min<size_t>(100, gData.size() - gOffset);
  JpegSetSourceBuffer(Info, reinterpret_cast<const JOCTET*>(gData.data() + gOffset), n);
  gOffset += n;
  return TRUE;
}

TEST(JPEGDecompressAPI, ReaderWithItsOwnInputDecodesLikeDjpeg) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path ppm = WriteFile("d.ppm", PnmBytes(TestPicture(37, 23)));
  fs::path file = TestFile("d.jpg");
  RunTool({"cjpeg", "-progressive", "-outfile", file.string(), ppm.string()});
  TPnm expected = Djpeg(file);
  gData = vindral::testing::ReadFileBytes(file);
  gOffset = 0;

  j_decompress_ptr info = JpegAllocDecompress();
  TPxJPEGErrorMgr* err = JpegNewErrorManager(info);
  JpegCreateDecompress(info);
  JpegStreamSource(info, nullptr);
  JpegSetFillInputBuffer(info, FillInPieces);
  EXPECT_EQ(JpegReadHeader(info, true), JPEG_HEADER_OK);
  JpegStartDecompress(info);
  ASSERT_EQ(JpegOutputWidth(info), 37);
  ASSERT_EQ(JpegOutputHeight(info), 23);
  ASSERT_EQ(JpegOutputComponents(info), 3);
  JSAMPARRAY rows = JpegAllocSampleArray(info, JPOOL_IMAGE, 37 * 3, 1);
  Bytes pixels;
  while (JpegOutputScanline(info) < JpegOutputHeight(info)) {
    ASSERT_EQ(JpegReadScanlines(info, rows, 1), 1);
    pixels.insert(pixels.end(), rows[0], rows[0] + 37 * 3);
  }
  JpegFinishDecompress(info);
  JpegDestroyDecompress(info);
  JpegFreeDecompress(info);
  JpegFreeErrorManager(err);
  EXPECT_EQ(pixels, expected.Pixels);
}

TEST(JPEGDecompressAPI, LibraryErrorsRaise) {
  gData = "not a jpeg at all";
  gOffset = 0;
  j_decompress_ptr info = JpegAllocDecompress();
  TPxJPEGErrorMgr* err = JpegNewErrorManager(info);
  JpegCreateDecompress(info);
  JpegStreamSource(info, nullptr);
  JpegSetFillInputBuffer(info, FillInPieces);
  try {
    JpegReadHeader(info, true);
    ADD_FAILURE() << "no exception";
  } catch (const EPxJpegException& e) {
    // The library's text with its parameters shown as "?".
    EXPECT_EQ(std::string(e.what()), "Not a JPEG file: starts with 0x? 0x?");
  }
  JpegDestroyDecompress(info);
  JpegFreeDecompress(info);
  JpegFreeErrorManager(err);
}

TEST(JPEGDecoderProgress, EachWholePercentIsReportedOnce) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path ppm = WriteFile("p.ppm", PnmBytes(TestPicture(16, 300)));
  fs::path file = TestFile("p.jpg");
  RunTool({"cjpeg", "-outfile", file.string(), ppm.string()});
  TFileStream in(file.string(), fmOpenRead);
  TPxBitmap bitmap;
  TPxJPEGDecodeResult result;
  bool aborted = false;
  std::vector<int> reports;
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  progress.Callback = [&](TObject*, int Percent) { reports.push_back(Percent); };
  JPEGDecodeStream(in, &bitmap, TPxJPEGDecodeRequest(), result, progress);
  ASSERT_EQ(reports.size(), 100u);
  for (size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i], static_cast<int>(i) + 1);
  // A cancel from the callback stops the decoding after the current rows.
  aborted = false;
  progress.Callback = [&](TObject*, int Percent) {
    if (Percent >= 10) aborted = true;
  };
  in.SetPosition(0);
  int rows = JPEGDecodeStream(in, &bitmap, TPxJPEGDecodeRequest(), result, progress);
  EXPECT_TRUE(aborted);
  EXPECT_LT(rows, 60);
}

}  // namespace
