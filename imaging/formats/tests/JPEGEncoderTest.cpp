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
  for (int AY = 0; AY < P.Height; ++AY) {
    // A px24RGB pixel is stored as blue, green, red while the picture has red first. The index 2 -
    // AC turns them round: red, channel 0, goes to byte 2.
    uint8_t* ARow = B.GetScanline(AY);
    for (int AX = 0; AX < P.Width; ++AX)
      for (int AC = 0; AC < 3; ++AC)
        ARow[AX * 3 + 2 - AC] = P.Pixels[(static_cast<size_t>(AY) * P.Width + AX) * 3 + AC];
  }
}

// Returns the encoded bytes. The abort flag is handed back only if the caller passes Aborted, so a
// caller that leaves it out has to notice a failure from the bytes.
std::string Encode(TPxBitmap& B, const TPxJPEGEncodeRequest& Request, bool* Aborted = nullptr) {
  TBytesStream AOut;
  bool AAborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborted;
  JPEGEncodeStream(AOut, B, Request, AProgress);
  if (Aborted) *Aborted = AAborted;
  return AOut.Bytes();
}

// Components of the frame header: (id, h, v) each.
std::vector<std::array<int, 3>> FrameComponents(const std::string& JPEG, uint8_t* SofCode = nullptr) {
  std::vector<std::array<int, 3>> AOut;
  for (const auto& AS : SegmentsOf(JPEG)) {
    // 0xC0 to 0xC2 are the baseline, extended and progressive frame headers. Other segments are
    // passed over.
    if (AS.Code < 0xC0 || AS.Code > 0xC2) continue;
    if (SofCode) *SofCode = AS.Code;
    // Data begins after the length field: one byte of precision, two of height, two of width, then
    // the component count at index 5. Three bytes for each component follow from index 6.
    int AN = static_cast<uint8_t>(AS.Data[5]);
    for (int AI = 0; AI < AN; ++AI) {
      // Both sampling factors share a byte, horizontal in the high half: 0x21 means h = 2 and v =
      // 1.
      int Hv = static_cast<uint8_t>(AS.Data[6 + AI * 3 + 1]);
      AOut.push_back({static_cast<uint8_t>(AS.Data[6 + AI * 3]), Hv >> 4, Hv & 15});
    }
  }
  return AOut;
}

TEST(JPEGEncoder, ColourSpacesAndSamplingAsAsked) {
  VINDRAL_REQUIRE_TOOL("djpeg");
  TPnm Picture = TestPicture(61, 37);
  TPxBitmap ABitmap;
  FillBitmap(ABitmap, Picture);
  struct {
    int ColorSpace, Subsampling;
    int Components, H0, V0;
    bool Adobe, JFIF;
  } Cases[] = {
      {2, 0, 3, 2, 1, false, true}, {2, 1, 3, 2, 2, false, true}, {2, 2, 3, 1, 1, false, true},
      {0, 1, 3, 1, 1, true, false}, {1, 1, 1, 1, 1, false, true}, {3, 1, 4, 1, 1, true, true},
      {4, 1, 4, 2, 2, true, false},
  };
  for (const auto& AC : Cases) {
    SCOPED_TRACE("colour space " + std::to_string(AC.ColorSpace) + " sampling " + std::to_string(AC.Subsampling));
    TPxJPEGEncodeRequest ARequest;
    ARequest.ColorSpace = AC.ColorSpace;
    ARequest.CromaSubsampling = AC.Subsampling;
    ARequest.Quality = 95;
    std::string Jpeg = Encode(ABitmap, ARequest);
    auto AComponents = FrameComponents(Jpeg);
    ASSERT_EQ(static_cast<int>(AComponents.size()), AC.Components);
    // Only the first component is checked, as it carries the sampling choice. In colour space 2,
    // settings 0, 1 and 2 give 2x1, 2x2 and 1x1.
    EXPECT_EQ(AComponents[0][1], AC.H0);
    EXPECT_EQ(AComponents[0][2], AC.V0);
    // 0xEE is the Adobe segment and 0xE0 the JFIF one. Counting them also catches a segment that
    // is written twice.
    EXPECT_EQ(CountSegments(Jpeg, 0xEE), AC.Adobe ? 1 : 0);
    EXPECT_EQ(CountSegments(Jpeg, 0xE0), AC.JFIF ? 1 : 0);
    fs::path AFile = WriteFile("cs.jpg", Jpeg);
    TPnm ABack = Djpeg(AFile);
    ASSERT_EQ(ABack.Width, 61);
    if (AC.ColorSpace == 1) {
      // Gray: the library's weights of the colour rows.
      Bytes AGray;
      // The weights are 0.299, 0.587 and 0.114 times 65536 and add up to exactly 65536, so white
      // stays 255. Adding 32768 before the shift rounds to nearest.
      for (size_t AI = 0; AI < Picture.Pixels.size(); AI += 3)
        AGray.push_back(static_cast<uint8_t>(
            (Picture.Pixels[AI] * 19595 + Picture.Pixels[AI + 1] * 38470 + Picture.Pixels[AI + 2] * 7471 + 32768) >>
            16));
      EXPECT_LE(MeanDifference(ABack.Pixels, AGray), 4.0);
    } else if (AC.ColorSpace <= 2) {
      // Four-component files get no pixel comparison, just the width check above.
      EXPECT_LE(MeanDifference(ABack.Pixels, Picture.Pixels),
                AC.Subsampling == 2 ? 4.0 : 20.0);  // the noise does not survive subsampling
    }
  }
}

TEST(JPEGEncoder, RgbFileHoldsRedGreenBlue) {
  // A pure colour per third of the picture, stored as RGB.
  TPxBitmap ABitmap;
  ABitmap.Allocate(48, 16, px24RGB);
  // TRGB lists blue first, so {0, 0, 255} is red. The thirds from left to right are red, green and
  // blue.
  for (int AY = 0; AY < 16; ++AY)
    for (int AX = 0; AX < 48; ++AX)
      ABitmap.SetRGB(AX, AY, AX < 16 ? TRGB{0, 0, 255} : (AX < 32 ? TRGB{0, 255, 0} : TRGB{255, 0, 0}));
  TPxJPEGEncodeRequest ARequest;
  ARequest.ColorSpace = 0;
  ARequest.Quality = 100;
  TPnm ABack = Djpeg(WriteFile("rgb.jpg", Encode(ABitmap, ARequest)));
  // Reads from the top row. Columns 4, 20 and 40 lie inside the three thirds, away from the colour
  // borders.
  auto AAt = [&](int AX) {
    return std::array<int, 3>{ABack.Pixels[AX * 3], ABack.Pixels[AX * 3 + 1], ABack.Pixels[AX * 3 + 2]};
  };
  EXPECT_GT(AAt(4)[0], 250);
  EXPECT_GT(AAt(20)[1], 250);
  EXPECT_GT(AAt(40)[2], 250);
  EXPECT_LT(AAt(4)[2], 5);
}

TEST(JPEGEncoder, ProgressiveResolutionAndSegments) {
  TPxBitmap ABitmap;
  FillBitmap(ABitmap, TestPicture(40, 30));
  TPxJPEGEncodeRequest ARequest;
  ARequest.Progressive = true;
  ARequest.DpiX = 72;
  ARequest.DpiY = 150;
  // Each entry is a marker code and its payload; the writer adds the length. The Adobe entry is
  // there to show that it is dropped.
  ARequest.Markers = {{0xE1, {'E', 'x', 'i', 'f', 0, 0, 'x'}},
                      {0xE2, {'I', 'C', 'C'}},
                      {0xEE, {'A', 'd', 'o', 'b', 'e'}},
                      {0xFE, {'h', 'i'}}};
  std::string Jpeg = Encode(ABitmap, ARequest);
  uint8_t Sof = 0;
  FrameComponents(Jpeg, &Sof);
  // 0xC2 is the progressive frame header.
  EXPECT_EQ(Sof, 0xC2);
  auto Segments = SegmentsOf(Jpeg);
  ASSERT_GE(Segments.size(), 5u);
  EXPECT_EQ(Segments[0].Code, 0xE0);
  EXPECT_EQ(Segments[0].Data[7], 1);  // dots per inch
  // Densities are big-endian 16-bit values: 72 is stored as 0x00 0x48.
  EXPECT_EQ((static_cast<uint8_t>(Segments[0].Data[8]) << 8) | static_cast<uint8_t>(Segments[0].Data[9]), 72);
  EXPECT_EQ((static_cast<uint8_t>(Segments[0].Data[10]) << 8) | static_cast<uint8_t>(Segments[0].Data[11]), 150);
  // Our segments follow the JFIF header in the order given, APP14 left out.
  EXPECT_EQ(Segments[1].Code, 0xE1);
  EXPECT_EQ(Segments[2].Code, 0xE2);
  EXPECT_EQ(Segments[3].Code, 0xFE);
  EXPECT_EQ(CountSegments(Jpeg, 0xEE), 0);
  TPnm ABack = Djpeg(WriteFile("prog.jpg", Jpeg));
  EXPECT_EQ(ABack.Height, 30);
}

TEST(JPEGEncoder, EmptyBitmapAborts) {
  TPxBitmap ABitmap;
  bool AAborted = false;
  // Nothing may reach the stream, and the failure shows in the flag, not as an exception.
  EXPECT_TRUE(Encode(ABitmap, TPxJPEGEncodeRequest(), &AAborted).empty());
  EXPECT_TRUE(AAborted);
}

// Takes only the first Limit bytes.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int64_t Limit) : FLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    // The room left is the limit less what is already stored. With a limit of 1000 and 900 bytes
    // held, a write of 300 takes 100 and returns 100; the next one returns 0.
    int64_t AN = std::min(Count, FLimit - Size());
    return AN > 0 ? TMemoryStream::Write(Buffer, AN) : 0;
  }

 private:
  int64_t FLimit;
};

TEST(JPEGEncoder, ShortWriteAbortsWithoutRaising) {
  TPxBitmap ABitmap;
  FillBitmap(ABitmap, TestPicture(600, 400));
  TShortStream AOut(1000);
  bool AAborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborted;
  // A stream that takes too little ends the encoding through the abort flag alone, unlike an error
  // inside the library, which raises as the next test shows.
  EXPECT_NO_THROW(JPEGEncodeStream(AOut, ABitmap, TPxJPEGEncodeRequest(), AProgress));
  EXPECT_TRUE(AAborted);
}

TEST(JPEGEncoder, LibraryFailureRaises) {
  TPxBitmap ABitmap;
  FillBitmap(ABitmap, TestPicture(16, 16));
  TPxJPEGEncodeRequest ARequest;
  // The 16-bit segment length includes its own two bytes, so a payload can have at most 65533.
  ARequest.Markers = {{0xE1, std::vector<uint8_t>(70000, 1)}};  // longer than a segment can be
  TBytesStream AOut;
  bool AAborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborted;
  // The exception leaves JPEGEncodeStream, and the flag must be set by then as well, so a caller
  // that looks only at the flag sees the failure too.
  EXPECT_THROW(JPEGEncodeStream(AOut, ABitmap, ARequest, AProgress), EPxJpegException);
  EXPECT_TRUE(AAborted);
}

TEST(JPEGEncoder, ProgressReportsEachWholePercentOnce) {
  TPxBitmap ABitmap;
  FillBitmap(ABitmap, TestPicture(20, 300));
  std::vector<int> Reports;
  TBytesStream AOut;
  bool AAborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborted;
  AProgress.Callback = [&](TObject*, int Percent) { Reports.push_back(Percent); };
  JPEGEncodeStream(AOut, ABitmap, TPxJPEGEncodeRequest(), AProgress);
  ASSERT_FALSE(Reports.empty());
  EXPECT_EQ(Reports.back(), 100);
  // Requires strictly rising values, so no percent comes twice. Gaps are allowed here; only the
  // final 100 is fixed.
  for (size_t AI = 1; AI < Reports.size(); ++AI) EXPECT_GT(Reports[AI], Reports[AI - 1]);
}

}  // namespace
