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

// Compresses the test picture with the given cjpeg options and returns the bytes. The default 67
// by 45 is no multiple of 8 in either direction, so the picture ends in partial blocks.
std::string SmallJPEG(const std::string& Name, int Width = 67, int Height = 45, std::vector<std::string> Options = {}) {
  fs::path APpm = WriteFile(Name + ".ppm", PnmBytes(TestPicture(Width, Height)));
  fs::path AOut = TestFile(Name + ".jpg");
  std::vector<std::string> AArgv = {"cjpeg"};
  AArgv.insert(AArgv.end(), Options.begin(), Options.end());
  AArgv.insert(AArgv.end(), {"-outfile", AOut.string(), APpm.string()});
  RunTool(AArgv);
  return vindral::testing::ReadFileBytes(AOut);
}

TEST(JPEGStreamScan, StartIsFoundWithinTheFirst150Bytes) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string Jpeg = SmallJPEG("start");
  struct {
    int Prefix;
    bool Search;
    int64_t Expected;
  } Cases[] = {{0, false, 0}, {0, true, 10}, {149, true, 159}, {150, true, -1}, {5, false, -1}};
  // The ten "x" lie before the starting position, yet a search counts them: 149 zero bytes give 10
  // + 149 = 159. With 150 the start is just out of reach and the answer is -1. Without a search
  // the answer is 0 or -1.
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Prefix);
    TBytesStream AS(std::string(10, 'x') + std::string(AC.Prefix, '\0') + Jpeg);
    AS.SetPosition(10);
    EXPECT_EQ(FindJPEGStart(AS, AC.Search), AC.Expected);
    // The position is restored whether or not a start was found, so the caller can go on to read
    // from there.
    EXPECT_EQ(AS.Position(), 10);
  }
}

TEST(ContentDetection, JPEGStartIsFoundWithinItsSearchRange) {
  TBytesStream AS(std::string(10, 'x') + "\xFF\xD8\xFF\xE1");
  // At position 0 there is an "x", so the plain check fails while the search finds the marker at
  // 10. From position 10 the plain check answers 0, meaning here, and the search still answers
  // with the absolute position 10.
  EXPECT_EQ(FindJPEGStart(AS, false), -1);
  EXPECT_EQ(FindJPEGStart(AS, true), 10);
  AS.SetPosition(10);
  EXPECT_EQ(FindJPEGStart(AS, false), 0);
  EXPECT_EQ(FindJPEGStart(AS, true), 10);
  EXPECT_EQ(AS.Position(), 10);
}

TEST(JPEGStreamScan, DataLengthEndsAfterTheEndOfImageMarker) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // Several scans and many restart markers: none of them may be taken for the end of the image.
  std::string AProgressive = SmallJPEG("len", 67, 45, {"-progressive", "-restart", "1"});
  std::string Baseline = SmallJPEG("len2");
  for (const std::string& Jpeg : {AProgressive, Baseline}) {
    // The length counts from the current position 2, not from the start of the stream, and stops
    // at the first end-of-image marker. The second one behind it must not be included.
    TBytesStream AS("ab" + Jpeg + std::string("\xFF\xD9 trailing", 10));
    AS.SetPosition(2);
    EXPECT_EQ(JPEGDataLength(AS), static_cast<int64_t>(Jpeg.size()));
    EXPECT_EQ(AS.Position(), 2);
  }
  // No end-of-image marker: up to the end of the stream.
  TBytesStream ACut(Baseline.substr(0, 300));
  EXPECT_EQ(JPEGDataLength(ACut), 300);
}

// Builds one APP2 segment: marker, length, the 12-byte signature, sequence number, chunk count and
// data. The big-endian length counts its own two bytes, so the data "ok" gives 2 + 12 + 2 + 2 =
// 18. Numbers are not checked, which lets the tests build invalid chunks.
std::string IccSegment(int Sequence, int Count, const std::string& Data) {
  std::string ABody = std::string("ICC_PROFILE\0", 12) + static_cast<char>(Sequence) + static_cast<char>(Count) + Data;
  size_t ALength = ABody.size() + 2;
  return std::string("\xFF\xE2", 2) + static_cast<char>(ALength >> 8) + static_cast<char>(ALength & 0xFF) + ABody;
}

TEST(JPEGStreamScan, IccChunksJoinInSequenceOrderLikeDjpeg) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  // A profile-sized block of bytes needing three chunks.
  std::string Profile(150000, '\0');
  // The bytes vary with their position, so chunks joined in the wrong order or with a gap would
  // not compare equal. One segment holds at most 65519 bytes of profile, and 150000 therefore need
  // three.
  for (size_t AI = 0; AI < Profile.size(); ++AI) Profile[AI] = static_cast<char>((AI * 7919) >> 5);
  fs::path IccFile = WriteFile("p.icc", Profile);
  std::string Jpeg = SmallJPEG("icc", 67, 45, {"-icc", IccFile.string()});
  TBytesStream AS(Jpeg);
  std::vector<uint8_t> AFound = ReadJPEGICCBytes(AS);
  EXPECT_EQ(std::string(AFound.begin(), AFound.end()), Profile);
  EXPECT_EQ(AS.Position(), 0);
  // djpeg extracts the same bytes.
  fs::path Extracted = TestFile("out.icc");
  RunTool(
      {"djpeg", "-icc", Extracted.string(), "-outfile", TestFile("x.ppm").string(), WriteFile("i.jpg", Jpeg).string()});
  EXPECT_EQ(vindral::testing::ReadFileBytes(Extracted), Profile);
}

TEST(JPEGStreamScan, IccChunksOutOfOrderOrWithBadNumbers) {
  // The frame header is a bare marker with an empty body. That is enough, since it only has to end
  // the search for chunks.
  const std::string Soi("\xFF\xD8", 2), Sof("\xFF\xC0\x00\x02", 4);
  struct {
    const char* Name;
    std::string Data;
    std::string Expected;
  } Cases[] = {
      {"reversed", Soi + IccSegment(2, 2, "world") + IccSegment(1, 2, "hello ") + Sof, "hello world"},
      {"sequence zero", Soi + IccSegment(0, 2, "bad") + IccSegment(1, 2, "ok") + Sof, "ok"},
      {"sequence past count", Soi + IccSegment(1, 1, "one") + IccSegment(9, 1, "nine") + Sof, "one"},
      {"count zero", Soi + IccSegment(1, 0, "zero") + Sof, ""},
      {"sequence 255 of 2", Soi + IccSegment(255, 2, "x") + IccSegment(2, 2, "B") + IccSegment(1, 2, "A") + Sof, "AB"},
      {"too short", Soi + std::string("\xFF\xE2\x00\x08ICC_P", 9) + Sof, ""},
      {"after the frame header", Soi + Sof + IccSegment(1, 1, "late"), ""},
      {"other APP2", Soi + std::string("\xFF\xE2\x00\x06MPF\0", 8) + IccSegment(1, 1, "p") + Sof, "p"},
  };
  // The cases fix the rules: sequence numbers run from 1 to the count, chunks outside that range
  // are skipped without spoiling the others, order in the file does not matter, and nothing behind
  // the frame header counts. An APP2 segment with another signature or one too short for it is
  // passed over.
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TBytesStream AS(AC.Data);
    std::vector<uint8_t> AFound = ReadJPEGICCBytes(AS);
    EXPECT_EQ(std::string(AFound.begin(), AFound.end()), AC.Expected);
  }
}

// Pairs a transformation with the jpegtran options that ask for the same.
struct TTransformCase {
  TPxJpegTransform Transform;
  std::vector<std::string> JpegtranOptions;
};

// Runs one transformation in memory and returns the resulting bytes. An abort is reported as a
// failure of the calling test.
std::string Transformed(const std::string& JPEG, TPxJpegTransform Transform, bool Gray, int CopyMarkers,
                        TPxJPEGCutRect Cut = {}) {
  TBytesStream AIn(JPEG), AOut;
  bool AAborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborted;
  TransformJPEGStream(AIn, AOut, AProgress, Transform, Gray, CopyMarkers, Cut);
  EXPECT_FALSE(AAborted);
  return AOut.Bytes();
}

TEST(JPEGTransform, EveryTransformDecodesLikeJpegtran) {
  VINDRAL_REQUIRE_TOOL("jpegtran");
  // Odd sizes leave partial edge blocks, which both trim.
  std::string ASources[] = {SmallJPEG("t420", 67, 45), SmallJPEG("t444", 53, 37, {"-sample", "1x1", "-progressive"}),
                            SmallJPEG("tgray", 50, 41, {"-grayscale"})};
  const TTransformCase Cases[] = {
      {jtNone, {}},
      {jtHorizFlip, {"-flip", "horizontal"}},
      {jtVertFlip, {"-flip", "vertical"}},
      {jtTranspose, {"-transpose"}},
      {jtTransverse, {"-transverse"}},
      {jtRotate90, {"-rotate", "90"}},
      {jtRotate180, {"-rotate", "180"}},
      {jtRotate270, {"-rotate", "270"}},
  };
  for (const std::string& ASource : ASources) {
    fs::path SourceFile = WriteFile("source.jpg", ASource);
    for (const auto& AC : Cases) {
      for (bool AGray : {false, true}) {
        SCOPED_TRACE(std::to_string(AC.Transform) + (AGray ? " gray" : ""));
        // Blocks cut off at the edge cannot be moved to the other side, and -trim drops them. A 67
        // pixel wide image with 16 pixel units becomes 64 wide when flipped horizontally.
        std::vector<std::string> AArgv = {"jpegtran", "-trim", "-copy", "none"};
        if (AGray) AArgv.push_back("-grayscale");
        AArgv.insert(AArgv.end(), AC.JpegtranOptions.begin(), AC.JpegtranOptions.end());
        fs::path ExpectedFile = TestFile("expected.jpg");
        AArgv.insert(AArgv.end(), {"-outfile", ExpectedFile.string(), SourceFile.string()});
        RunTool(AArgv);
        fs::path OursFile = WriteFile("ours.jpg", Transformed(ASource, AC.Transform, AGray, jcmNone));
        TPnm AExpected = Djpeg(ExpectedFile), AOurs = Djpeg(OursFile);
        EXPECT_EQ(AOurs.Width, AExpected.Width);
        EXPECT_EQ(AOurs.Height, AExpected.Height);
        // Decoded pixels are compared rather than files, so a different but equivalent coding of
        // the same coefficients passes.
        EXPECT_EQ(AOurs.Pixels, AExpected.Pixels);
      }
    }
  }
}

TEST(JPEGTransform, CropMatchesJpegtranOnTheBlockGrid) {
  VINDRAL_REQUIRE_TOOL("jpegtran");
  std::string ASource = SmallJPEG("crop", 97, 75);
  fs::path SourceFile = WriteFile("source.jpg", ASource);
  struct {
    TPxJPEGCutRect Rect;
    const char* Jpegtran;
  } Cases[] = {
      {{16, 16, 47, 31}, "32x16+16+16"},
      {{10, 5, 60, 40}, "51x36+10+5"},  // moved to the grid by jpegtran and by us
      {{0, 0, 96, 74}, "97x75+0+0"},
      {{33, 17, 33, 17}, "1x1+33+17"},
  };
  // Our rectangles include their last column and row, while jpegtran takes width, height and
  // offset: 10 to 60 is 60 - 10 + 1 = 51 wide, and 5 to 40 is 36 high.
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Jpegtran);
    fs::path ExpectedFile = TestFile("expected.jpg");
    RunTool({"jpegtran", "-trim", "-copy", "none", "-crop", AC.Jpegtran, "-outfile", ExpectedFile.string(),
             SourceFile.string()});
    fs::path OursFile = WriteFile("ours.jpg", Transformed(ASource, jtCut, false, jcmNone, AC.Rect));
    TPnm AExpected = Djpeg(ExpectedFile), AOurs = Djpeg(OursFile);
    EXPECT_EQ(AOurs.Width, AExpected.Width);
    EXPECT_EQ(AOurs.Height, AExpected.Height);
    EXPECT_EQ(AOurs.Pixels, AExpected.Pixels);
  }
  // A rectangle reaching past the image is cut to it.
  TPnm Whole = Djpeg(WriteFile("big.jpg", Transformed(ASource, jtCut, false, jcmNone, {32, 16, 500, 500})));
  EXPECT_EQ(Whole.Width, 97 - 32);
  EXPECT_EQ(Whole.Height, 75 - 16);
}

TEST(JPEGTransform, MarkerCopyOptions) {
  VINDRAL_REQUIRE_TOOL("jpegtran");
  std::string ASource = SmallJPEG("markers");
  // An EXIF-like APP1, an APP13 and two comments after the JFIF header.
  std::string AExtra = std::string(
                           "\xFF\xE1\x00\x08"
                           "Exif\0\0",
                           10) +
                       std::string(
                           "\xFF\xED\x00\x05"
                           "PS3",
                           7) +
                       std::string("\xFF\xFE\x00\x05one", 7) + std::string("\xFF\xFE\x00\x05two", 7);
  // The start-of-image marker takes 2 bytes and cjpeg's JFIF segment 18, so byte 20 is the first
  // place behind the header.
  ASource.insert(20, AExtra);
  fs::path SourceFile = WriteFile("source.jpg", ASource);
  const std::pair<int, const char*> AOptions[] = {{jcmNone, "none"}, {jcmComments, "comments"}, {jcmAll, "all"}};
  for (const auto& [option, name] : AOptions) {
    SCOPED_TRACE(name);
    fs::path ExpectedFile = TestFile("expected.jpg");
    RunTool(
        {"jpegtran", "-trim", "-rotate", "90", "-copy", name, "-outfile", ExpectedFile.string(), SourceFile.string()});
    std::string AExpected = vindral::testing::ReadFileBytes(ExpectedFile);
    std::string AOurs = Transformed(ASource, jtRotate90, false, option);
    // Codes from 0xE0 up are the application segments and comments, the ones the copy option is
    // about. Tables, frame and scan headers have lower codes and are left to the pixel comparison.
    auto Segments = [](const std::string& J) {
      std::vector<std::pair<int, std::string>> AOut;
      for (const auto& AS : SegmentsOf(J))
        if (AS.Code >= 0xE0) AOut.emplace_back(AS.Code, AS.Data);
      return AOut;
    };
    EXPECT_EQ(Segments(AOurs), Segments(AExpected));
    EXPECT_EQ(Djpeg(WriteFile("o.jpg", AOurs)).Pixels, Djpeg(ExpectedFile).Pixels);
  }
}

TEST(JPEGTransform, NoImageAbortsAndLibraryErrorsRaise) {
  TBytesStream None(std::string(400, 'x')), AOut;
  bool AAborted = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAborted;
  // Finding no image is no exception: the abort flag is set and nothing is written.
  TransformJPEGStream(None, AOut, AProgress, jtRotate90, false, jcmNone, {});
  EXPECT_TRUE(AAborted);
  EXPECT_EQ(AOut.Size(), 0);
  // A start marker and a baseline frame header with a nonsense body, so the start is found and the
  // error comes up while the library reads the header.
  TBytesStream Broken(std::string("\xFF\xD8\xFF\xC0\x00\x11\x08", 7) + std::string(50, '\x01')), Out2;
  // The first call set the flag, which would make the last check pass on its own.
  AAborted = false;
  EXPECT_THROW(TransformJPEGStream(Broken, Out2, AProgress, jtRotate90, false, jcmNone, {}), EPxJpegException);
  EXPECT_TRUE(AAborted);
}

// The block as the replacement expects it: signature and payload without marker and length, which
// the replacement adds.
std::vector<uint8_t> ExifBlock(const std::string& Payload) {
  std::string AS = std::string("Exif\0\0", 6) + Payload;
  return std::vector<uint8_t>(AS.begin(), AS.end());
}

// Out is filled on failure as well, because the tests also look at what was copied when no place
// for the EXIF was found.
bool Replace(const std::string& In, const std::vector<uint8_t>& Exif, std::string& Out) {
  TBytesStream AInput(In), AOutput;
  TProgressRec AProgress;
  bool AResult = ReplaceJPEGEXIFBlock(AInput, AOutput, Exif, AProgress);
  Out = AOutput.Bytes();
  return AResult;
}

TEST(JPEGExifReplace, NewExifFollowsTheJfifHeaderAndEverythingElseStays) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string Jpeg = SmallJPEG("exif");
  const std::string OldExif = std::string(
      "\xFF\xE1\x00\x0C"
      "Exif\0\0OLD!",
      14);
  const std::string Xmp = std::string("\xFF\xE1\x00\x0Ahttp://x", 12);
  // The first 20 bytes are the start marker and the JFIF header. The zero and FF bytes after the
  // image look like a marker but have to be copied as they are.
  std::string Head = Jpeg.substr(0, 20), Tail = Jpeg.substr(20) + "trailing data\xFF\x00";
  std::string ASource = Head + OldExif + Xmp + Tail;
  std::string AOut;
  EXPECT_TRUE(Replace(ASource, ExifBlock("NEW"), AOut));
  const std::string NewExif = std::string(
      "\xFF\xE1\x00\x0B"
      "Exif\0\0NEW",
      13);
  // The old block is gone, the new one stands behind the JFIF header, and the XMP segment survives
  // although it is an APP1 too. The new length is 2 + 6 + 3 = 11, or 0x0B.
  EXPECT_EQ(AOut, Head + NewExif + Xmp + Tail);

  // An image without EXIF data keeps the file's EXIF.
  EXPECT_TRUE(Replace(ASource, {}, AOut));
  EXPECT_EQ(AOut, ASource);

  // A file with only an EXIF APP1 (no JFIF) gets the new one in its place.
  std::string ExifOnly = std::string("\xFF\xD8", 2) + OldExif + Jpeg.substr(20);
  EXPECT_TRUE(Replace(ExifOnly, ExifBlock("NEW"), AOut));
  EXPECT_EQ(AOut, std::string("\xFF\xD8", 2) + NewExif + Jpeg.substr(20));
}

TEST(JPEGExifReplace, FilesWithoutPlaceOrWithBadMarkers) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  std::string Jpeg = SmallJPEG("noplace");
  std::string NoApp = std::string("\xFF\xD8", 2) + Jpeg.substr(20);
  std::string AOut;
  // With neither a JFIF nor an EXIF segment there is no place for the new block. The result is
  // false, but the output is still a complete copy.
  EXPECT_FALSE(Replace(NoApp, ExifBlock("NEW"), AOut));
  EXPECT_EQ(AOut, NoApp);
  // 0xFF 0xFF ends the copy.
  std::string Bad = Jpeg.substr(0, 20) + std::string("\xFF\xFF", 2) + Jpeg.substr(20);
  EXPECT_FALSE(Replace(Bad, ExifBlock("NEW"), AOut));
  // The copy stops at the bad marker, so on false the output can be shorter than the input and
  // must not replace the source unchecked.
  EXPECT_LT(AOut.size(), Bad.size());
  // A segment longer than the data: what is there is copied.
  std::string ACut = Jpeg.substr(0, 20) + std::string("\xFF\xFE\x40\x00short", 9);
  Replace(ACut, ExifBlock("NEW"), AOut);
  // The segment claims 0x4000 = 16384 bytes but has 5 behind its length. Marker, length and those
  // 5 bytes are the 9 expected at the end.
  EXPECT_EQ(AOut.substr(AOut.size() - 9), std::string("\xFF\xFE\x40\x00short", 9));
}

}  // namespace
