// The JPEG stream tools: finding the start and the end of a datastream, the
// ICC profile in APP2 chunks, lossless transformations against jpegtran, and
// the byte-for-byte copy with a new EXIF segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/formats/jpeg/JPEGExifReplace.h"
#include "imaging/formats/jpeg/JPEGStreamScan.h"
#include "imaging/formats/jpeg/JPEGTransform.h"
#include "imaging/formats/tests/JPEGTestSupport.h"
#include "platform/rtl/Streams.h"

using namespace vindral;
using namespace vindral::jpegtest;

namespace {

std::string SmallJPEG(const std::string& Name, int Width = 67, int Height = 45, std::vector<std::string> Options = {}) {
  fs::path ppm = WriteFile(Name + ".ppm", PnmBytes(TestPicture(Width, Height)));
  fs::path out = TestFile(Name + ".jpg");
  std::vector<std::string> argv = {"cjpeg"};
  argv.insert(argv.end(), Options.begin(), Options.end());
  argv.insert(argv.end(), {"-outfile", out.string(), ppm.string()});
  RunTool(argv);
  return vindral::testing::ReadFileBytes(out);
}

TEST(JPEGStreamScan, StartIsFoundWithinTheFirst150Bytes) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string jpeg = SmallJPEG("start");
  struct {
    int Prefix;
    bool Search;
    int64_t Expected;
  } cases[] = {{0, false, 0}, {0, true, 10}, {149, true, 159}, {150, true, -1}, {5, false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Prefix);
    TBytesStream s(std::string(10, 'x') + std::string(c.Prefix, '\0') + jpeg);
    s.SetPosition(10);
    EXPECT_EQ(FindJPEGStart(s, c.Search), c.Expected);
    EXPECT_EQ(s.Position(), 10);
  }
}

TEST(ContentDetection, JPEGStartIsFoundWithinItsSearchRange) {
  TBytesStream s(std::string(10, 'x') + "\xFF\xD8\xFF\xE1");
  EXPECT_EQ(FindJPEGStart(s, false), -1);
  EXPECT_EQ(FindJPEGStart(s, true), 10);
  s.SetPosition(10);
  EXPECT_EQ(FindJPEGStart(s, false), 0);
  EXPECT_EQ(FindJPEGStart(s, true), 10);
  EXPECT_EQ(s.Position(), 10);
}

TEST(JPEGStreamScan, DataLengthEndsAfterTheEndOfImageMarker) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string progressive = SmallJPEG("len", 67, 45, {"-progressive", "-restart", "1"});
  std::string baseline = SmallJPEG("len2");
  for (const std::string& jpeg : {progressive, baseline}) {
    TBytesStream s("ab" + jpeg + std::string("\xFF\xD9 trailing", 10));
    s.SetPosition(2);
    EXPECT_EQ(JPEGDataLength(s), static_cast<int64_t>(jpeg.size()));
    EXPECT_EQ(s.Position(), 2);
  }
  // No end-of-image marker: up to the end of the stream.
  TBytesStream cut(baseline.substr(0, 300));
  EXPECT_EQ(JPEGDataLength(cut), 300);
}

std::string IccSegment(int Sequence, int Count, const std::string& Data) {
  std::string body = std::string("ICC_PROFILE\0", 12) + static_cast<char>(Sequence) + static_cast<char>(Count) + Data;
  size_t length = body.size() + 2;
  return std::string("\xFF\xE2", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + body;
}

TEST(JPEGStreamScan, IccChunksJoinInSequenceOrderLikeDjpeg) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // A profile-sized block of bytes needing three chunks.
  std::string profile(150000, '\0');
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<char>((i * 7919) >> 5);
  fs::path iccFile = WriteFile("p.icc", profile);
  std::string jpeg = SmallJPEG("icc", 67, 45, {"-icc", iccFile.string()});
  TBytesStream s(jpeg);
  std::vector<uint8_t> found = ReadJPEGICCBytes(s);
  EXPECT_EQ(std::string(found.begin(), found.end()), profile);
  EXPECT_EQ(s.Position(), 0);
  // djpeg extracts the same bytes.
  fs::path extracted = TestFile("out.icc");
  RunTool(
      {"djpeg", "-icc", extracted.string(), "-outfile", TestFile("x.ppm").string(), WriteFile("i.jpg", jpeg).string()});
  EXPECT_EQ(vindral::testing::ReadFileBytes(extracted), profile);
}

TEST(JPEGStreamScan, IccChunksOutOfOrderOrWithBadNumbers) {
  const std::string soi("\xFF\xD8", 2), sof("\xFF\xC0\x00\x02", 4);
  struct {
    const char* Name;
    std::string Data;
    std::string Expected;
  } cases[] = {
      {"reversed", soi + IccSegment(2, 2, "world") + IccSegment(1, 2, "hello ") + sof, "hello world"},
      {"sequence zero", soi + IccSegment(0, 2, "bad") + IccSegment(1, 2, "ok") + sof, "ok"},
      {"sequence past count", soi + IccSegment(1, 1, "one") + IccSegment(9, 1, "nine") + sof, "one"},
      {"count zero", soi + IccSegment(1, 0, "zero") + sof, ""},
      {"sequence 255 of 2", soi + IccSegment(255, 2, "x") + IccSegment(2, 2, "B") + IccSegment(1, 2, "A") + sof, "AB"},
      {"too short", soi + std::string("\xFF\xE2\x00\x08ICC_P", 9) + sof, ""},
      {"after the frame header", soi + sof + IccSegment(1, 1, "late"), ""},
      {"other APP2", soi + std::string("\xFF\xE2\x00\x06MPF\0", 8) + IccSegment(1, 1, "p") + sof, "p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytesStream s(c.Data);
    std::vector<uint8_t> found = ReadJPEGICCBytes(s);
    EXPECT_EQ(std::string(found.begin(), found.end()), c.Expected);
  }
}

struct TTransformCase {
  TPxJpegTransform Transform;
  std::vector<std::string> JpegtranOptions;
};

std::string Transformed(const std::string& JPEG, TPxJpegTransform Transform, bool Gray, int CopyMarkers,
                        TPxJPEGCutRect Cut = {}) {
  TBytesStream in(JPEG), out;
  bool aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  TransformJPEGStream(in, out, progress, Transform, Gray, CopyMarkers, Cut);
  EXPECT_FALSE(aborted);
  return out.Bytes();
}

TEST(JPEGTransform, EveryTransformDecodesLikeJpegtran) {
  VINDRAL_REQUIRE_TOOL("jpegtran");
  // Odd sizes leave partial edge blocks, which both trim.
  std::string sources[] = {SmallJPEG("t420", 67, 45), SmallJPEG("t444", 53, 37, {"-sample", "1x1", "-progressive"}),
                           SmallJPEG("tgray", 50, 41, {"-grayscale"})};
  const TTransformCase cases[] = {
      {jtNone, {}},
      {jtHorizFlip, {"-flip", "horizontal"}},
      {jtVertFlip, {"-flip", "vertical"}},
      {jtTranspose, {"-transpose"}},
      {jtTransverse, {"-transverse"}},
      {jtRotate90, {"-rotate", "90"}},
      {jtRotate180, {"-rotate", "180"}},
      {jtRotate270, {"-rotate", "270"}},
  };
  for (const std::string& source : sources) {
    fs::path sourceFile = WriteFile("source.jpg", source);
    for (const auto& c : cases) {
      for (bool gray : {false, true}) {
        SCOPED_TRACE(std::to_string(c.Transform) + (gray ? " gray" : ""));
        std::vector<std::string> argv = {"jpegtran", "-trim", "-copy", "none"};
        if (gray) argv.push_back("-grayscale");
        argv.insert(argv.end(), c.JpegtranOptions.begin(), c.JpegtranOptions.end());
        fs::path expectedFile = TestFile("expected.jpg");
        argv.insert(argv.end(), {"-outfile", expectedFile.string(), sourceFile.string()});
        RunTool(argv);
        fs::path oursFile = WriteFile("ours.jpg", Transformed(source, c.Transform, gray, jcmNone));
        TPnm expected = Djpeg(expectedFile), ours = Djpeg(oursFile);
        EXPECT_EQ(ours.Width, expected.Width);
        EXPECT_EQ(ours.Height, expected.Height);
        EXPECT_EQ(ours.Pixels, expected.Pixels);
      }
    }
  }
}

TEST(JPEGTransform, CropMatchesJpegtranOnTheBlockGrid) {
  VINDRAL_REQUIRE_TOOL("jpegtran");
  std::string source = SmallJPEG("crop", 97, 75);
  fs::path sourceFile = WriteFile("source.jpg", source);
  struct {
    TPxJPEGCutRect Rect;
    const char* Jpegtran;
  } cases[] = {
      {{16, 16, 47, 31}, "32x16+16+16"},
      {{10, 5, 60, 40}, "51x36+10+5"},  // moved to the grid by jpegtran and by us
      {{0, 0, 96, 74}, "97x75+0+0"},
      {{33, 17, 33, 17}, "1x1+33+17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Jpegtran);
    fs::path expectedFile = TestFile("expected.jpg");
    RunTool({"jpegtran", "-trim", "-copy", "none", "-crop", c.Jpegtran, "-outfile", expectedFile.string(),
             sourceFile.string()});
    fs::path oursFile = WriteFile("ours.jpg", Transformed(source, jtCut, false, jcmNone, c.Rect));
    TPnm expected = Djpeg(expectedFile), ours = Djpeg(oursFile);
    EXPECT_EQ(ours.Width, expected.Width);
    EXPECT_EQ(ours.Height, expected.Height);
    EXPECT_EQ(ours.Pixels, expected.Pixels);
  }
  // A rectangle reaching past the image is cut to it.
  TPnm whole = Djpeg(WriteFile("big.jpg", Transformed(source, jtCut, false, jcmNone, {32, 16, 500, 500})));
  EXPECT_EQ(whole.Width, 97 - 32);
  EXPECT_EQ(whole.Height, 75 - 16);
}

TEST(JPEGTransform, MarkerCopyOptions) {
  VINDRAL_REQUIRE_TOOL("jpegtran");
  std::string source = SmallJPEG("markers");
  // An EXIF-like APP1, an APP13 and two comments after the JFIF header.
  std::string extra = std::string(
                          "\xFF\xE1\x00\x08"
                          "Exif\0\0",
                          10) +
                      std::string(
                          "\xFF\xED\x00\x05"
                          "PS3",
                          7) +
                      std::string("\xFF\xFE\x00\x05one", 7) + std::string("\xFF\xFE\x00\x05two", 7);
  source.insert(20, extra);
  fs::path sourceFile = WriteFile("source.jpg", source);
  const std::pair<int, const char*> options[] = {{jcmNone, "none"}, {jcmComments, "comments"}, {jcmAll, "all"}};
  for (const auto& [option, name] : options) {
    SCOPED_TRACE(name);
    fs::path expectedFile = TestFile("expected.jpg");
    RunTool(
        {"jpegtran", "-trim", "-rotate", "90", "-copy", name, "-outfile", expectedFile.string(), sourceFile.string()});
    std::string expected = vindral::testing::ReadFileBytes(expectedFile);
    std::string ours = Transformed(source, jtRotate90, false, option);
    auto segments = [](const std::string& J) {
      std::vector<std::pair<int, std::string>> out;
      for (const auto& s : SegmentsOf(J))
        if (s.Code >= 0xE0) out.emplace_back(s.Code, s.Data);
      return out;
    };
    EXPECT_EQ(segments(ours), segments(expected));
    EXPECT_EQ(Djpeg(WriteFile("o.jpg", ours)).Pixels, Djpeg(expectedFile).Pixels);
  }
}

TEST(JPEGTransform, NoImageAbortsAndLibraryErrorsRaise) {
  TBytesStream none(std::string(400, 'x')), out;
  bool aborted = false;
  TProgressRec progress;
  progress.AbortFlag = &aborted;
  TransformJPEGStream(none, out, progress, jtRotate90, false, jcmNone, {});
  EXPECT_TRUE(aborted);
  EXPECT_EQ(out.Size(), 0);
  TBytesStream broken(std::string("\xFF\xD8\xFF\xC0\x00\x11\x08", 7) + std::string(50, '\x01')), out2;
  aborted = false;
  EXPECT_THROW(TransformJPEGStream(broken, out2, progress, jtRotate90, false, jcmNone, {}), EPxJpegException);
  EXPECT_TRUE(aborted);
}

std::vector<uint8_t> ExifBlock(const std::string& Payload) {
  std::string s = std::string("Exif\0\0", 6) + Payload;
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool Replace(const std::string& In, const std::vector<uint8_t>& Exif, std::string& Out) {
  TBytesStream input(In), output;
  TProgressRec progress;
  bool result = ReplaceJPEGEXIFBlock(input, output, Exif, progress);
  Out = output.Bytes();
  return result;
}

TEST(JPEGExifReplace, NewExifFollowsTheJfifHeaderAndEverythingElseStays) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string jpeg = SmallJPEG("exif");
  const std::string oldExif = std::string(
      "\xFF\xE1\x00\x0C"
      "Exif\0\0OLD!",
      14);
  const std::string xmp = std::string("\xFF\xE1\x00\x0Ahttp://x", 12);
  std::string head = jpeg.substr(0, 20), tail = jpeg.substr(20) + "trailing data\xFF\x00";
  std::string source = head + oldExif + xmp + tail;
  std::string out;
  EXPECT_TRUE(Replace(source, ExifBlock("NEW"), out));
  const std::string newExif = std::string(
      "\xFF\xE1\x00\x0B"
      "Exif\0\0NEW",
      13);
  EXPECT_EQ(out, head + newExif + xmp + tail);

  // An image without EXIF data keeps the file's EXIF.
  EXPECT_TRUE(Replace(source, {}, out));
  EXPECT_EQ(out, source);

  // A file with only an EXIF APP1 (no JFIF) gets the new one in its place.
  std::string exifOnly = std::string("\xFF\xD8", 2) + oldExif + jpeg.substr(20);
  EXPECT_TRUE(Replace(exifOnly, ExifBlock("NEW"), out));
  EXPECT_EQ(out, std::string("\xFF\xD8", 2) + newExif + jpeg.substr(20));
}

TEST(JPEGExifReplace, FilesWithoutPlaceOrWithBadMarkers) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string jpeg = SmallJPEG("noplace");
  std::string noApp = std::string("\xFF\xD8", 2) + jpeg.substr(20);
  std::string out;
  EXPECT_FALSE(Replace(noApp, ExifBlock("NEW"), out));
  EXPECT_EQ(out, noApp);
  // 0xFF 0xFF ends the copy.
  std::string bad = jpeg.substr(0, 20) + std::string("\xFF\xFF", 2) + jpeg.substr(20);
  EXPECT_FALSE(Replace(bad, ExifBlock("NEW"), out));
  EXPECT_LT(out.size(), bad.size());
  // A segment longer than the data: what is there is copied.
  std::string cut = jpeg.substr(0, 20) + std::string("\xFF\xFE\x40\x00short", 9);
  Replace(cut, ExifBlock("NEW"), out);
  EXPECT_EQ(out.substr(out.size() - 9), std::string("\xFF\xFE\x40\x00short", 9));
}

}  // namespace
