/*
 * Checks how an image format is found from content, from a file extension and from both together.
 * The input comes from external command-line tools, from a folder of sample files and from headers
 * assembled byte by byte with U16, U32 and TiffLike. Detect runs the stream detection on a byte
 * string, while FindFileFormat takes a path and a flag that makes the extension count. Later tests
 * add plug-in entries to the shared format table and remove them before they end. The rest cover
 * single probes, image counts and the PNM tokeniser.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FakeCodecs.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/FormatDetection.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/model/PxStreams.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TestFolder;
using testing::ToolPath;
using testing::WriteFileBytes;

int Detect(const std::string& Bytes) {
  TBytesStream AS(Bytes);
  return DetectStreamFormat(AS);
}

// A file made by an independent tool and the format id its content must give.
struct TSample {
  std::string Name;
  // The first element is also the program looked up before the run; a sample whose program is not
  // installed is skipped.
  std::vector<std::string> Command;  // "{src}" the source PNG, "{out}" the file made
  bool ToStdout;                     // the tool writes the image to its output
  // ioUnknown is a valid expectation: the file must then be claimed by no test.
  int FileType;
};

// Writes the least significant byte first, whatever the byte order of the machine: 26 gives 1A 00
// 00 00.
std::string U32(uint32_t V) {
  std::string AS(4, '\0');
  for (int AI = 0; AI < 4; ++AI) AS[AI] = static_cast<char>(V >> (8 * AI));
  return AS;
}
// The explicit length keeps the closing zero byte. Built from the bare literal, the string would
// stop at that zero and every offset behind it would shift by one.
const std::string kII("II*\0", 4);

std::string U16(uint16_t V) {
  return std::string{static_cast<char>(V & 0xFF), static_cast<char>(V >> 8)};
}

// A little-endian directory of the given tags (SHORT values) behind an
// 8-byte header with the given magic.
std::string TiffLike(const std::string& Magic, const std::vector<uint16_t>& Tags) {
  // The directory follows the header directly, hence the offset 8. With n tags the result is 8 + 2
  // + 12n + 4 bytes long, so two tags give 38; tests that patch or cut the string rely on this
  // layout.
  std::string AS = Magic + U32(8) + U16(static_cast<uint16_t>(Tags.size()));
  // Each entry takes 12 bytes: tag, type 3 (SHORT), count 1 and the value 16. The tags are written
  // in the order given, so callers list them in ascending order as TIFF requires.
  for (uint16_t ATag : Tags) AS += U16(ATag) + U16(3) + U32(1) + U32(16);
  // A next-directory offset of zero ends the chain.
  return AS + U32(0);
}

// Camera raw is a camera the raw reader knows: make and model of one.
void SetCamera(const std::string& File) {
  // A failed assertion leaves only this helper. The test is marked as failed, but the caller
  // carries on with its detection checks.
  ASSERT_EQ(RunProcess({"tiffset", "-s", "271", "OLYMPUS OPTICAL CO.,LTD", File}).ExitCode, 0);
  ASSERT_EQ(RunProcess({"tiffset", "-s", "272", "E-10", File}).ExitCode, 0);
}

// A Canon CRW heap naming its camera and sensor size.
std::string CanonCrw() {
  // The length 25 takes in the literal's own terminating zero, and one more zero makes the block
  // 26 bytes long. The 6 bytes of ASize therefore start at heap offset 26.
  const std::string AName = std::string("Canon\0Canon PowerShot G2", 25) + std::string(1, '\0');
  const std::string ASize = U16(0) + U16(2376) + U16(1728);
  std::string AHeap = AName + ASize;
  // The directory stands behind the data: a count of 2, then ten bytes per entry for tag, size and
  // offset. The first entry describes the 26 name bytes at offset 0, the second the 6 size bytes
  // at offset 26.
  AHeap += U16(2) + U16(0x080A) + U32(static_cast<uint32_t>(AName.size())) + U32(0) + U16(0x1031) + U32(6) +
           U32(static_cast<uint32_t>(AName.size()));
  // The last four bytes of the heap give the directory's offset within it, 26 + 6 = 32. A change
  // to the name or the size block moves it along.
  AHeap += U32(static_cast<uint32_t>(AName.size() + ASize.size()));
  // The file header is 2 + 4 + 8 + 12 = 26 bytes long, and the 26 stored in it tells where the
  // heap begins.
  return "II" + U32(26) + "HEAPCCDR" + std::string(12, '\0') + AHeap;
}

TEST(ContentDetection, FilesOfIndependentToolsAreRecognisedByContent) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path ADir = TestFolder() / "samples";
  fs::create_directories(ADir);
  const std::string AConvert = ToolPath("convert");
  const std::string ASrc = (ADir / "source.png").string();
  ASSERT_EQ(RunProcess({AConvert, "-size", "16x12", "gradient:red-blue", "-depth", "8", ASrc}).ExitCode, 0);
  // The netpbm tools in the table read PPM and not PNG, so the source picture is kept in both
  // forms.
  const std::string APpm = (ADir / "source.ppm").string();
  ASSERT_EQ(RunProcess({AConvert, ASrc, APpm}).ExitCode, 0);

  // ImageMagick picks the format from the output extension unless a prefix such as BMP3: forces a
  // variant. That is how three different BMP flavours can share one extension.
  std::vector<TSample> ASamples = {
      {"im.bmp", {AConvert, "{src}", "BMP3:{out}"}, false, ioBMP},
      {"im-v5.bmp", {AConvert, "{src}", "BMP:{out}"}, false, ioBMP},
      {"im-os2.bmp", {AConvert, "{src}", "BMP2:{out}"}, false, ioBMP},
      {"im.gif", {AConvert, "{src}", "{out}"}, false, ioGIF},
      {"im.jpg", {AConvert, "{src}", "{out}"}, false, ioJPEG},
      {"im.pcx", {AConvert, "{src}", "{out}"}, false, ioPCX},
      {"im.dcx", {AConvert, "{src}", "{src}", "{out}"}, false, ioDCX},
      {"im.tga", {AConvert, "{src}", "{out}"}, false, ioTGA},
      {"im.tif", {AConvert, "{src}", "-compress", "none", "{out}"}, false, ioTIFF},
      {"im-lzw.tif", {AConvert, "{src}", "-compress", "lzw", "{out}"}, false, ioTIFF},
      {"im-mm.tif", {AConvert, "{src}", "-define", "tiff:endian=msb", "{out}"}, false, ioTIFF},
      {"im.png", {AConvert, "{src}", "{out}"}, false, ioPNG},
      {"im.pbm", {AConvert, "{src}", "{out}"}, false, ioPXM},
      {"im.pgm", {AConvert, "{src}", "{out}"}, false, ioPXM},
      {"im.ppm", {AConvert, "{src}", "{out}"}, false, ioPXM},
      {"im-plain.pbm", {AConvert, "{src}", "-compress", "none", "{out}"}, false, ioPXM},
      {"im-plain.pgm", {AConvert, "{src}", "-compress", "none", "{out}"}, false, ioPXM},
      {"im-plain.ppm", {AConvert, "{src}", "-compress", "none", "{out}"}, false, ioPXM},
      {"im.jp2", {AConvert, "{src}", "{out}"}, false, ioJP2},
      {"im.j2k", {AConvert, "{src}", "{out}"}, false, ioJ2K},
      {"im.ico", {AConvert, "{src}", "{out}"}, false, ioICO},
      {"im.psd", {AConvert, "{src}", "{out}"}, false, ioPSD},
      {"im.wbmp", {AConvert, "{src}", "-monochrome", "{out}"}, false, ioUnknown},  // no content test for WBMP
      {"im.sgi", {AConvert, "{src}", "{out}"}, false, ioUnknown},                  // not one of ours
      {"netpbm.bmp", {"ppmtobmp", APpm}, true, ioBMP},
      {"netpbm.pcx", {"ppmtopcx", APpm}, true, ioPCX},
      {"netpbm.tga", {"ppmtotga", APpm}, true, ioTGA},
      {"netpbm.tif", {"pnmtotiff", APpm}, true, ioTIFF},
      {"netpbm.jpg", {"pnmtojpeg", APpm}, true, ioJPEG},
      {"netpbm.png", {"pnmtopng", APpm}, true, ioPNG},
      {"netpbm.gif", {"pamtogif", APpm}, true, ioGIF},
      {"netpbm.ico", {"pamtowinicon", APpm}, true, ioICO},
      {"netpbm.j2k", {"pamtojpeg2k", APpm}, true, ioJ2K},
      {"icotool.ico", {"icotool", "-c", "-o", "{out}", "{src}"}, false, ioICO},
      {"icotool.cur",
       {"icotool", "-c", "--cursor", "--hotspot-x=1", "--hotspot-y=2", "-o", "{out}", "{src}"},
       false,
       ioCUR},
  };
  // This tool needs a JPEG as input, which has to exist before the loop runs. The sample is
  // therefore added only when the tool is present, with the path written straight into its
  // command.
  if (!ToolPath("img2dcm").empty()) {
    const std::string Jpg = (ADir / "for-dicom.jpg").string();
    ASSERT_EQ(RunProcess({AConvert, ASrc, Jpg}).ExitCode, 0);
    ASamples.push_back({"dcmtk.dcm", {"img2dcm", Jpg, "{out}"}, false, ioDICOM});
  }
  if (!ToolPath("JxrEncApp").empty()) {
    // HD Photo is TIFF-structured: only its own codec's test tells it from TIFF.
    const std::string Bmp = (ADir / "for-jxr.bmp").string();
    ASSERT_EQ(RunProcess({AConvert, ASrc, "-type", "TrueColor", "BMP3:" + Bmp}).ExitCode, 0);
    ASamples.push_back({"jxrencapp.wdp", {"JxrEncApp", "-i", Bmp, "-o", "{out}"}, false, ioHDP});
  }
  if (!ToolPath("ffmpeg").empty())
    ASamples.push_back(
        {"ffmpeg.avi",
         {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1", "-y", "{out}"},
         false,
         ioAVI});
  if (!ToolPath("tiffset").empty()) {
    // Raw files in TIFF form: a DNG version tag, or a colour-filter-array image.
    const std::string Tif = (ADir / "im.tif").string();
    // Both raw samples begin as copies of im.tif, which the loop itself produces. They must stay
    // behind that sample in the list, or cp finds no file to copy.
    ASamples.push_back({"dng.dng", {"cp", Tif, "{out}"}, false, ioRAW});
    ASamples.push_back({"cfa.nef", {"cp", Tif, "{out}"}, false, ioRAW});
  }

  int AChecked = 0;
  for (const TSample& Sample : ASamples) {
    SCOPED_TRACE(Sample.Name);
    // Skipped samples do not raise AChecked, so the minimum at the end notices when too many tools
    // are absent.
    if (ToolPath(Sample.Command[0]).empty()) continue;
    const std::string AOut = (ADir / Sample.Name).string();
    std::vector<std::string> AArgv;
    for (std::string Arg : Sample.Command) {
      for (auto [token, value] : {std::pair<std::string, std::string>{"{src}", ASrc}, {"{out}", AOut}}) {
        // Searches within the argument instead of comparing it whole, because a token may follow a
        // prefix: "BMP3:{out}" must become "BMP3:" and the path. Only the first occurrence is
        // replaced, which is enough as no argument repeats a token.
        size_t AAt = Arg.find(token);
        if (AAt != std::string::npos) Arg.replace(AAt, token.size(), value);
      }
      AArgv.push_back(Arg);
    }
    testing::ProcessResult Made = RunProcess(AArgv);
    ASSERT_EQ(Made.ExitCode, 0) << Made.Errors;
    // Captured output goes to a file too, so that the checks by stream and by path below work on
    // the same bytes for every sample.
    if (Sample.ToStdout) WriteFileBytes(AOut, Made.Output);
    if (Sample.Name == "dng.dng") {
      // The tag takes an array, so tiffset expects the number of values, 4, before the values
      // themselves. The edit has to come after the copy and before the bytes are read for
      // detection.
      ASSERT_EQ(RunProcess({"tiffset", "-s", "50706", "4", "1", "4", "0", "0", AOut}).ExitCode, 0);
      SetCamera(AOut);
    } else if (Sample.Name == "cfa.nef") {
      ASSERT_EQ(RunProcess({"tiffset", "-s", "262", "32803", AOut}).ExitCode, 0);
      SetCamera(AOut);
    }

    const std::string ABytes = ReadFileBytes(AOut);
    ASSERT_FALSE(ABytes.empty());
    EXPECT_EQ(Detect(ABytes), Sample.FileType);
    EXPECT_EQ(FindFileFormat(AOut, false), Sample.FileType);
    // The same data further into a stream: found there, position kept.
    TBytesStream Embedded(std::string(100, '\0') + ABytes);
    // Offsets stored in the image count from its first byte. A test that seeks from the start of
    // the stream instead of its entry position would read the wrong bytes here.
    Embedded.SetPosition(100);
    EXPECT_EQ(DetectStreamFormat(Embedded), Sample.FileType);
    EXPECT_EQ(Embedded.Position(), 100);
    ++AChecked;
  }
  // The convert command accounts for 24 samples, so this also demands at least one made by another
  // program.
  EXPECT_GE(AChecked, 25);
}

// The files of tests/data/detect, made by independent tools
// (make-samples.sh there), are named "<format id>-<tool and kind>.<ext>".
TEST(ContentDetection, TheSampleFolderIsRecognisedByContent) {
  const fs::path ADir = fs::path(VINDRAL_TEST_SOURCE_DIR) / "data" / "detect";
  std::set<int> Ids;
  int AChecked = 0;
  for (const auto& AEntry : fs::directory_iterator(ADir)) {
    const std::string AName = AEntry.path().filename().string();
    // Takes only names with a digit first and a dash in third place, which passes over scripts and
    // notes in the folder. The id is two characters wide, so a single-digit format needs a leading
    // zero: "07-" is read as 7.
    if (AName.size() < 4 || AName[2] != '-' || !std::isdigit(static_cast<unsigned char>(AName[0]))) continue;
    SCOPED_TRACE(AName);
    const int AExpected = std::stoi(AName.substr(0, 2));
    const std::string ABytes = ReadFileBytes(AEntry.path());
    ASSERT_FALSE(ABytes.empty());
    EXPECT_EQ(Detect(ABytes), AExpected);
    EXPECT_EQ(FindFileFormat(AEntry.path().string(), false), AExpected);
    // Where the extension names a registered format, the content agrees with it.
    const TPxFileFormatInfo* AInfo = GetFileFormatInfoByExt(AEntry.path().extension().string());
    // Samples expected to be unknown are left out, since their extension may well name a built-in
    // format although their content has no test.
    if (AInfo && AInfo->BuiltIn && AExpected != ioUnknown) {
      EXPECT_EQ(FindFileFormat(AEntry.path().string(), true), AExpected);
    }
    // The same data further into a stream: found there, position kept.
    TBytesStream Embedded(std::string(100, '\x01') + ABytes);
    Embedded.SetPosition(100);
    EXPECT_EQ(DetectStreamFormat(Embedded), AExpected);
    EXPECT_EQ(Embedded.Position(), 100);
    // Collected so that the loop at the end can prove that each listed format had at least one
    // sample, which the plain count cannot show.
    Ids.insert(AExpected);
    ++AChecked;
  }
  EXPECT_GE(AChecked, 90);
  // Every id the tools here can make, whether its codec exists yet or not.
  for (int AId : std::initializer_list<int>{ioTIFF, ioGIF, ioJPEG, ioPCX, ioBMP, ioICO, ioCUR, ioPNG, ioTGA, ioPXM,
                                            ioJP2, ioJ2K, ioAVI, ioDCX, ioRAW, ioPSD, ioDICOM, ioUnknown})
    EXPECT_TRUE(Ids.count(AId)) << AId;
}

TEST(ContentDetection, HandMadeHeadersOfFormatsNoToolHereWrites) {
  const std::string Iev = "IEV5" + std::string(40, '\0');
  // This block is 12 + 1 + 4 + 8 = 25 bytes long. In the combined case a four-byte number precedes
  // it, so that number is 4 + 25 = 29, the position where the vector objects begin.
  const std::string Layers = "RASTERLAYERS" + std::string(1, '\1') + U32(2) + std::string(8, '\0');
  // Several rows are near misses of an accepted one: HD Photo loses its last tag, and a JPEG start
  // moves from 140 to 150 bytes of garbage. The CR2 row puts 16 bytes in front of the directory
  // and drops TiffLike's own 8-byte header, so its directory offset is 16.
  struct TCase {
    const char* Name;
    std::string Bytes;
    int FileType;
  };
  // clang-format off
  const TCase Cases[] = {
      {"HD Photo", TiffLike("II\xBC\x01", {0xBC01, 0xBC80, 0xBC81, 0xBCC0, 0xBCC1}), ioHDP},
      {"HD Photo without byte count", TiffLike("II\xBC\x01", {0xBC01, 0xBC80, 0xBC81, 0xBCC0}), ioUnknown},
      {"placeable WMF", U32(0x9AC6CDD7) + std::string(18, '\0') + U16(1) + U16(9) + U16(0x300) +
                            std::string(10, '\1') + U16(0) + std::string(20, '\0'),
       ioWMF},
      {"plain WMF", U16(1) + U16(9) + U16(0x300) + std::string(10, '\1') + U16(0) + std::string(20, '\0'), ioWMF},
      {"EMF", U32(1) + std::string(36, '\0') + U32(0x464D4520) + std::string(60, '\0'), ioEMF},
      {"vector objects", Iev, ioIEV},
      {"vector objects of an unknown version", "IEVS" + std::string(40, '\0'), ioUnknown},
      {"layers", Layers + std::string(20, '\0'), ioLYR},
      {"layers and objects", U32(4 + static_cast<uint32_t>(Layers.size())) + Layers + Iev, ioALL},
      {"Canon CRW", CanonCrw(), ioRAW},
      // Raw signatures alone name no camera the raw reader knows.
      {"CRW heap without a camera", "II" + U32(26) + "HEAPCCDR" + std::string(40, '\0'), ioUnknown},
      {"Fuji RAF without a camera", "FUJIFILMCCD-RAW 0201" + std::string(40, '\0'), ioUnknown},
      {"Olympus ORF without a camera", "IIRO" + U32(8) + std::string(40, '\0'), ioUnknown},
      // A CR2 shows nothing of a raw file in its first directory: TIFF by
      // content, camera RAW by its extension.
      {"Canon CR2", kII + U32(16) + std::string("CR\x02\0", 4) + U32(0) + TiffLike(kII, {256, 257}).substr(8),
       ioTIFF},
      {"JPEG behind a stream header", "JFIF" + U32(0) + U32(4) + "\xFF\xD8\xFF\xE0", ioJPEG},
      {"TIFF behind a stream header", "TIFF" + U32(0) + U32(1) + "x", ioTIFF},
      {"PCX behind a stream header", "PCX2" + U32(0) + U32(1) + "x", ioPCX},
      {"PCX behind the old tag", std::string("PCX\0", 4) + "x", ioPCX},
      {"JPEG after some garbage", std::string(140, 'q') + "\xFF\xD8\xFF\xE0", ioJPEG},
      {"JPEG too far behind garbage", std::string(150, 'q') + "\xFF\xD8\xFF\xE0", ioUnknown},
      {"random bytes", std::string("\x13\x37\x42\x99\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 15), ioUnknown},
      {"empty", "", ioUnknown},
  };
  // clang-format on
  for (const TCase& AC : Cases) EXPECT_EQ(Detect(AC.Bytes), AC.FileType) << AC.Name;
}

// Each pair differs by one byte of length on either side of a limit: GIF needs 14 bytes and BMP
// 15. Changing how much a test reads before it decides moves these limits.
TEST(ContentDetection, HeaderChecksNeedTheirLength) {
  EXPECT_EQ(Detect("GIF89a" + std::string(7, '\0')), ioUnknown);  // 13 bytes: not yet
  EXPECT_EQ(Detect("GIF89a" + std::string(8, '\0')), ioGIF);
  EXPECT_EQ(Detect("BM" + std::string(12, '\0')), ioUnknown);  // 14 bytes
  EXPECT_EQ(Detect("BM" + std::string(13, '\0')), ioBMP);
  EXPECT_EQ(Detect("JFIF" + std::string(8, '\0')), ioUnknown);  // 12 bytes skip the stream headers
  EXPECT_EQ(Detect("JFIF" + std::string(9, '\0')), ioJPEG);
  std::string Pcx(129, '\0');
  Pcx[0] = 10;
  Pcx[1] = 5;
  EXPECT_EQ(Detect(Pcx), ioPCX);
  Pcx[1] = 6;
  EXPECT_EQ(Detect(Pcx), ioUnknown);
  // Puts the accepted value 5 back at index 1, so the missing 129th byte is the only difference
  // from the header recognised above.
  EXPECT_EQ(Detect(Pcx.substr(0, 128).replace(1, 1, 1, '\x05')), ioUnknown);  // 128 bytes only
}

TEST(ContentDetection, TIFFStructuredRawFilesAreRawNotTIFF) {
  std::string Dng = TiffLike(kII, {256, 257, 50706});
  // The third entry starts at 8 + 2 + 2 x 12 = 34. Skipping its two tag bytes, the ten replaced
  // bytes are type, count and value, so the length of the file stays the same.
  Dng.replace(34 + 2, 10, U16(1) + U32(4) + std::string("\x01\x04\0\0", 4));  // DNGVersion, BYTE[4]
  // Not TIFF, and not camera raw either while it names no camera the raw reader knows.
  EXPECT_EQ(Detect(Dng), ioUnknown);
  const std::string AMake = std::string("OLYMPUS OPTICAL CO.,LTD") + '\0', AModel = std::string("E-10") + '\0';
  // Five entries end at 8 + 2 + 5 x 12 + 4 = 74, where the make begins. It is 24 bytes long with
  // its zero, which puts the model at 98. Adding an entry or altering a text means recomputing
  // both offsets.
  const std::string ACamera = kII + U32(8) + U16(5) + U16(256) + U16(3) + U32(1) + U32(16) + U16(257) + U16(3) +
                              U32(1) + U32(12) + U16(271) + U16(2) + U32(24) + U32(74) + U16(272) + U16(2) + U32(5) +
                              U32(98) + U16(50706) + U16(1) + U32(4) + std::string("\x01\x04\0\0", 4) + U32(0) + AMake +
                              AModel + std::string(400, '\0');
  EXPECT_EQ(Detect(ACamera), ioRAW);
  EXPECT_EQ(Detect(TiffLike(kII, {256, 257})), ioTIFF);
  EXPECT_EQ(Detect(TiffLike(kII, {256})), ioUnknown);  // no image length
  // Directory offsets that point outside the stream.
  std::string Broken = TiffLike(kII, {256, 257});
  // Bytes 4 to 7 hold the directory offset; the new one lies far beyond the 38 bytes present.
  Broken.replace(4, 4, U32(0x7FFFFFF0));
  EXPECT_EQ(Detect(Broken), ioUnknown);
}

TEST(ContentDetection, ExtensionsDecideWithVerification) {
  testing::TCodecRegistration Jpeg(std::make_shared<testing::TFakeCodec>(ioJPEG));
  testing::TCodecRegistration APng(std::make_shared<testing::TFakeCodec>(ioPNG));
  testing::TCodecRegistration Ico(std::make_shared<testing::TFakeCodec>(ioICO));
  testing::TCodecRegistration Cur(std::make_shared<testing::TFakeCodec>(ioCUR, false));
  testing::TCodecRegistration Bmp(std::make_shared<testing::TFakeCodec>(ioBMP));
  testing::TCodecRegistration ARaw(std::make_shared<testing::TFakeCodec>(ioRAW, false));
  const fs::path ADir = TestFolder();
  const std::string JpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(40, '\0');
  // The 6-byte header and one 16-byte entry make 22 bytes, which is the image offset stored in the
  // entry; the 100 bytes announced there follow.
  const std::string AIcon = U16(0) + U16(1) + U16(1) + std::string("\x10\x10\0\0", 4) + U16(1) + U16(32) + U32(100) +
                            U32(22) + std::string(100, '\0');
  WriteFileBytes(ADir / "photo.png", JpegBytes);
  WriteFileBytes(ADir / "icon.cur", AIcon);
  WriteFileBytes(ADir / "icon.bmp", AIcon);
  WriteFileBytes(ADir / "scan.nef", TiffLike(kII, {256, 257}));
  WriteFileBytes(ADir / "noext", JpegBytes);
  struct TCase {
    const char* Name;
    bool Verify;
    int FileType;
  };
  // Without verification the content decides: photo.png holding JPEG data gives ioJPEG. With it,
  // content that contradicts the extension gives ioUnknown, as does a missing extension. Two
  // extensions overrule what the content shows: an icon named .cur passes verification as a
  // cursor, and a plain TIFF named .nef is raw either way.
  const TCase Cases[] = {{"photo.png", true, ioUnknown},    {"photo.png", false, ioJPEG},  {"icon.cur", true, ioCUR},
                         {"icon.cur", false, ioICO},        {"icon.bmp", true, ioUnknown}, {"scan.nef", true, ioRAW},
                         {"scan.nef", false, ioRAW},        {"noext", true, ioUnknown},    {"noext", false, ioJPEG},
                         {"missing.jpg", false, ioUnknown}, {"", false, ioUnknown}};
  for (const TCase& AC : Cases)
    EXPECT_EQ(FindFileFormat(AC.Name[0] ? (ADir / AC.Name).string() : std::string(), AC.Verify), AC.FileType)
        << AC.Name << " " << AC.Verify;
  EXPECT_EQ(FindFileFormat(ADir.string(), false), ioUnknown);  // a folder

  // A plug-in's extension wins whatever the content.
  auto Plugin = std::make_unique<TPxFileFormatInfo>();
  Plugin->FileType = ioPlugInFirst + 3;
  Plugin->Extensions = "PLG";
  AddFileFormat(std::move(Plugin));
  // These 62 bytes would count as BMP by content, so the result proves that the extension was
  // asked first.
  WriteFileBytes(ADir / "bitmap.plg", "BM" + std::string(60, '\0'));
  EXPECT_EQ(FindFileFormat((ADir / "bitmap.plg").string(), true), ioPlugInFirst + 3);
  RemoveFileFormat(ioPlugInFirst + 3);
}

TEST(ContentDetection, RegisteredRecognisersComeAfterTheBuiltInTests) {
  int Asked = 0;
  auto Plugin = std::make_unique<TPxFileFormatInfo>();
  Plugin->FileType = ioPlugInFirst + 7;
  // The callback holds a reference to the local Asked. The entry has to be removed before the test
  // returns, or a later detection would write to a variable that no longer exists.
  Plugin->TryProc = [&Asked](TStream& Stream, int FileType) {
    ++Asked;
    EXPECT_EQ(FileType, ioPlugInFirst + 7);
    char AC = 0;
    Stream.Read(&AC, 1);
    if (AC == '!') throw EReadError("kaputt");  // a failing recogniser changes nothing
    return AC == 'Z';
  };
  AddFileFormat(std::move(Plugin));
  EXPECT_EQ(Detect("Zebra stripes"), ioPlugInFirst + 7);
  EXPECT_EQ(Detect("BM" + std::string(20, 'Z')), ioBMP);  // the built-in test decides first
  const int Before = Asked;
  TBytesStream AS(std::string(100, 'x') + "!boom" + std::string(20, '\0'));
  AS.SetPosition(100);
  // The recogniser reads the '!' at position 100 and throws. Detection must swallow the exception,
  // report ioUnknown and still undo the one-byte read.
  EXPECT_EQ(DetectStreamFormat(AS), ioUnknown);
  EXPECT_EQ(AS.Position(), 100);
  EXPECT_EQ(Asked, Before + 1);
  RemoveFileFormat(ioPlugInFirst + 7);
}

TEST(ContentDetection, ProbesRestoreThePositionAndStopAtDamage) {
  // The TIFF family's tests are the TIFF codec's and the HD Photo codec's,
  // the PNG test the PNG codec's, reached through the codec table.
  auto ATiff = [](TStream& S) { return BuiltInCodecDetects(ioTIFF, ioTIFF, S); };
  auto TiffRaw = [](TStream& S) { return BuiltInCodecDetects(ioTIFF, ioRAW, S); };
  auto HdPhoto = [](TStream& S) { return BuiltInCodecDetects(ioHDP, ioHDP, S); };
  auto APng = [](TStream& S) { return BuiltInCodecDetects(ioPNG, ioPNG, S); };
  // Lambdas without captures convert to plain function pointers, which lets them share one array
  // with the free functions. A capture added to one of them would no longer compile.
  bool (*const Probes[])(TStream&) = {ATiff,
                                      TiffRaw,
                                      HdPhoto,
                                      APng,
                                      DetectCameraRaw,
                                      IsPNGStream,
                                      DetectDICOM,
                                      TryICO,
                                      TryCUR,
                                      DetectTGA,
                                      TryPXM,
                                      DetectJP2,
                                      DetectJ2K,
                                      IsAVIStream,
                                      DetectDCX,
                                      TryWMF,
                                      TryEMF,
                                      DetectPSD,
                                      IsVectorObjectsStream,
                                      IsLayersStream,
                                      IsLayersAndObjectsStream};
  // Inputs that end too early or make no sense: the TIFF is cut to 20 of 38 bytes, inside its
  // first entry, and the last one announces 40000 images with no entries behind it.
  const std::string Inputs[] = {"",
                                "I",
                                "II*\0",
                                TiffLike(kII, {256, 257}).substr(0, 20),
                                std::string(3, '\xFF'),
                                "P6 12",
                                "P6 #comment\n 3 0",
                                U16(0) + U16(1) + U16(40000)};
  for (const std::string& AInput : Inputs)
    for (auto Probe : Probes) {
      // Starting at 2 tells a probe that restores its entry position from one that merely rewinds
      // to 0.
      TBytesStream AS("ab" + AInput);
      AS.SetPosition(2);
      EXPECT_FALSE(Probe(AS));
      EXPECT_EQ(AS.Position(), 2);
    }
}

TEST(ContentDetection, ImageCountsOfMultiImageFiles) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path ADir = TestFolder();
  const std::string AConvert = ToolPath("convert");
  const std::string AA = (ADir / "a.png").string(), AB = (ADir / "b.png").string();
  ASSERT_EQ(RunProcess({AConvert, "-size", "8x8", "xc:red", AA}).ExitCode, 0);
  ASSERT_EQ(RunProcess({AConvert, "-size", "8x8", "xc:blue", AB}).ExitCode, 0);
  for (const char* AName : {"anim.gif", "pages.tif", "pages.dcx"})
    ASSERT_EQ(RunProcess({AConvert, AA, AB, AA, (ADir / AName).string()}).ExitCode, 0);
  EXPECT_EQ(CountGIFFileImages((ADir / "anim.gif").string()), 3);
  EXPECT_EQ(CountTIFFFilePages((ADir / "pages.tif").string()), 3);
  EXPECT_EQ(CountDCXFilePages((ADir / "pages.dcx").string()), 3);
  // The counters differ on a missing file: the GIF one returns 0, while the TIFF one throws
  // EFOpenError.
  EXPECT_EQ(CountGIFFileImages((ADir / "missing.gif").string()), 0);
  EXPECT_THROW(CountTIFFFilePages((ADir / "missing.tif").string()), EFOpenError);
  if (!ToolPath("icotool").empty()) {
    const std::string AC = (ADir / "c.png").string();
    ASSERT_EQ(RunProcess({AConvert, "-size", "16x16", "xc:green", AC}).ExitCode, 0);
    ASSERT_EQ(RunProcess({"icotool", "-c", "-o", (ADir / "two.ico").string(), AA, AC}).ExitCode, 0);
    EXPECT_EQ(CountICOFileImages((ADir / "two.ico").string()), 2);
  }
  // A truncated animation counts the complete images.
  std::string Gif = ReadFileBytes(ADir / "anim.gif");
  // Dropping the last 30 bytes damages the third image, which then must not be counted.
  TBytesStream ACut(Gif.substr(0, Gif.size() - 30));
  EXPECT_EQ(CountGIFImages(ACut), 2);
}

TEST(ContentDetection, PNMTokensAndComments) {
  TBytesStream AS("P5\n# made by hand  \n2 1\r15\n\x00\x0F");
  EXPECT_EQ(PNMReadToken(AS), "P5");
  // A comment comes back as a token of its own: the '#' stays, and the blanks after it and at the
  // end of its line are dropped.
  EXPECT_EQ(PNMReadToken(AS), "#made by hand");
  EXPECT_EQ(PNMReadToken(AS), "2");
  EXPECT_EQ(PNMReadToken(AS), "1");
  EXPECT_EQ(PNMReadToken(AS), "15");
  // The lines take 3 + 17 + 4 + 3 = 27 bytes, with the carriage return after the 1 ending a token
  // like any other white space.
  EXPECT_EQ(AS.Position(), 27);  // the pixel data follows the character that ended the last token
}

}  // namespace
}  // namespace vindral
