// The libjpeg side of the JPEG writer: colour spaces, sampling, progressive
// scans, resolution, the segments written after the library's headers, and
// the failure paths. Every file is read back by djpeg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/formats/jpeg/JPEGEncoder.h"
#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/formats/tests/JPEGTestSupport.h"
#include "platform/rtl/Streams.h"

using namespace vindral;
using namespace vindral::jpegtest;

namespace {

// A px24RGB bitmap of the test picture.
void FillBitmap(TPxBitmap& B, const TPnm& P) {
  B.Allocate(P.Width, P.Height, px24RGB);
  for (int y = 0; y < P.Height; ++y) {
    uint8_t* row = B.GetScanline(y);
    for (int x = 0; x < P.Width; ++x)
      for (int c = 0; c < 3; ++c) row[x * 3 + 2 - c] = P.Pixels[(static_cast<size_t>(y) * P.Width + x) * 3 + c];
  }
}

std::string Encode(TPxBitmap& B, const TPxJPEGEncodeRequest& Request, bool* Aborted = nullptr) {
  TBytesStream out;
  bool aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  JPEGEncodeStream(out, B, Request, progress);
  if (Aborted) *Aborted = aborted;
  return out.Bytes();
}

// Components of the frame header: (id, h, v) each.
std::vector<std::array<int, 3>> FrameComponents(const std::string& JPEG, uint8_t* SofCode = nullptr) {
  std::vector<std::array<int, 3>> out;
  for (const auto& s : SegmentsOf(JPEG)) {
    if (s.Code < 0xC0 || s.Code > 0xC2) continue;
    if (SofCode) *SofCode = s.Code;
    int n = static_cast<uint8_t>(s.Data[5]);
    for (int i = 0; i < n; ++i) {
      int hv = static_cast<uint8_t>(s.Data[6 + i * 3 + 1]);
      out.push_back({static_cast<uint8_t>(s.Data[6 + i * 3]), hv >> 4, hv & 15});
    }
  }
  return out;
}

TEST(JPEGEncoder, ColourSpacesAndSamplingAsAsked) {
  VINDRAL_REQUIRE_TOOL("djpeg");
  TPnm picture = TestPicture(61, 37);
  TPxBitmap bitmap;
  FillBitmap(bitmap, picture);
  struct {
    int ColorSpace, Subsampling;
    int Components, H0, V0;
    bool Adobe, JFIF;
  } cases[] = {
      {2, 0, 3, 2, 1, false, true}, {2, 1, 3, 2, 2, false, true}, {2, 2, 3, 1, 1, false, true},
      {0, 1, 3, 1, 1, true, false}, {1, 1, 1, 1, 1, false, true}, {3, 1, 4, 1, 1, true, true},
      {4, 1, 4, 2, 2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("colour space " + std::to_string(c.ColorSpace) + " sampling " + std::to_string(c.Subsampling));
    TPxJPEGEncodeRequest request;
    request.ColorSpace = c.ColorSpace;
    request.CromaSubsampling = c.Subsampling;
    request.Quality = 95;
    std::string jpeg = Encode(bitmap, request);
    auto components = FrameComponents(jpeg);
    ASSERT_EQ(static_cast<int>(components.size()), c.Components);
    EXPECT_EQ(components[0][1], c.H0);
    EXPECT_EQ(components[0][2], c.V0);
    EXPECT_EQ(CountSegments(jpeg, 0xEE), c.Adobe ? 1 : 0);
    EXPECT_EQ(CountSegments(jpeg, 0xE0), c.JFIF ? 1 : 0);
    fs::path file = WriteFile("cs.jpg", jpeg);
    TPnm back = Djpeg(file);
    ASSERT_EQ(back.Width, 61);
    if (c.ColorSpace == 1) {
      // Gray: the library's weights of the colour rows.
      Bytes gray;
      for (size_t i = 0; i < picture.Pixels.size(); i += 3)
        gray.push_back(static_cast<uint8_t>(
            (picture.Pixels[i] * 19595 + picture.Pixels[i + 1] * 38470 + picture.Pixels[i + 2] * 7471 + 32768) >> 16));
      EXPECT_LE(MeanDifference(back.Pixels, gray), 4.0);
    } else if (c.ColorSpace <= 2) {
      EXPECT_LE(MeanDifference(back.Pixels, picture.Pixels),
                c.Subsampling == 2 ? 4.0 : 20.0);  // the noise does not survive subsampling
    }
  }
}

TEST(JPEGEncoder, RgbFileHoldsRedGreenBlue) {
  // A pure colour per third of the picture, stored as RGB.
  TPxBitmap bitmap;
  bitmap.Allocate(48, 16, px24RGB);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x)
      bitmap.SetRGB(x, y, x < 16 ? TRGB{0, 0, 255} : (x < 32 ? TRGB{0, 255, 0} : TRGB{255, 0, 0}));
  TPxJPEGEncodeRequest request;
  request.ColorSpace = 0;
  request.Quality = 100;
  TPnm back = Djpeg(WriteFile("rgb.jpg", Encode(bitmap, request)));
  auto at = [&](int x) {
    return std::array<int, 3>{back.Pixels[x * 3], back.Pixels[x * 3 + 1], back.Pixels[x * 3 + 2]};
  };
  EXPECT_GT(at(4)[0], 250);
  EXPECT_GT(at(20)[1], 250);
  EXPECT_GT(at(40)[2], 250);
  EXPECT_LT(at(4)[2], 5);
}

TEST(JPEGEncoder, ProgressiveResolutionAndSegments) {
  TPxBitmap bitmap;
  FillBitmap(bitmap, TestPicture(40, 30));
  TPxJPEGEncodeRequest request;
  request.Progressive = true;
  request.DpiX = 72;
  request.DpiY = 150;
  request.Markers = {{0xE1, {'E', 'x', 'i', 'f', 0, 0, 'x'}},
                     {0xE2, {'I', 'C', 'C'}},
                     {0xEE, {'A', 'd', 'o', 'b', 'e'}},
                     {0xFE, {'h', 'i'}}};
  std::string jpeg = Encode(bitmap, request);
  uint8_t sof = 0;
  FrameComponents(jpeg, &sof);
  EXPECT_EQ(sof, 0xC2);
  auto segments = SegmentsOf(jpeg);
  ASSERT_GE(segments.size(), 5u);
  EXPECT_EQ(segments[0].Code, 0xE0);
  EXPECT_EQ(segments[0].Data[7], 1);  // dots per inch
  EXPECT_EQ((static_cast<uint8_t>(segments[0].Data[8]) << 8) | static_cast<uint8_t>(segments[0].Data[9]), 72);
  EXPECT_EQ((static_cast<uint8_t>(segments[0].Data[10]) << 8) | static_cast<uint8_t>(segments[0].Data[11]), 150);
  // Our segments follow the JFIF header in the order given, APP14 left out.
  EXPECT_EQ(segments[1].Code, 0xE1);
  EXPECT_EQ(segments[2].Code, 0xE2);
  EXPECT_EQ(segments[3].Code, 0xFE);
  EXPECT_EQ(CountSegments(jpeg, 0xEE), 0);
  TPnm back = Djpeg(WriteFile("prog.jpg", jpeg));
  EXPECT_EQ(back.Height, 30);
}

TEST(JPEGEncoder, EmptyBitmapAborts) {
  TPxBitmap bitmap;
  bool aborted = false;
  EXPECT_TRUE(Encode(bitmap, TPxJPEGEncodeRequest(), &aborted).empty());
  EXPECT_TRUE(aborted);
}

// Takes only the first Limit bytes.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int64_t Limit) : FLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    int64_t n = std::min(Count, FLimit - Size());
    return n > 0 ? TMemoryStream::Write(Buffer, n) : 0;
  }

 private:
  int64_t FLimit;
};

TEST(JPEGEncoder, ShortWriteAbortsWithoutRaising) {
  TPxBitmap bitmap;
  FillBitmap(bitmap, TestPicture(600, 400));
  TShortStream out(1000);
  bool aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  EXPECT_NO_THROW(JPEGEncodeStream(out, bitmap, TPxJPEGEncodeRequest(), progress));
  EXPECT_TRUE(aborted);
}

TEST(JPEGEncoder, LibraryFailureRaises) {
  TPxBitmap bitmap;
  FillBitmap(bitmap, TestPicture(16, 16));
  TPxJPEGEncodeRequest request;
  request.Markers = {{0xE1, std::vector<uint8_t>(70000, 1)}};  // longer than a segment can be
  TBytesStream out;
  bool aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  EXPECT_THROW(JPEGEncodeStream(out, bitmap, request, progress), EPxJpegException);
  EXPECT_TRUE(aborted);
}

TEST(JPEGEncoder, ProgressReportsEachWholePercentOnce) {
  TPxBitmap bitmap;
  FillBitmap(bitmap, TestPicture(20, 300));
  std::vector<int> reports;
  TBytesStream out;
  bool aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  progress.Callback = [&](TObject*, int Percent) { reports.push_back(Percent); };
  JPEGEncodeStream(out, bitmap, TPxJPEGEncodeRequest(), progress);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), 100);
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]);
}

}  // namespace
