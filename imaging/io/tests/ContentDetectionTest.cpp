#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FakeCodecs.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/FormatDetection.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/ImageCodec.h"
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
  TBytesStream s(Bytes);
  return DetectStreamFormat(s);
}

// A file made by an independent tool and the format id its content must give.
struct TSample {
  std::string Name;
  std::vector<std::string> Command;  // "{src}" the source PNG, "{out}" the file made
  bool ToStdout;                     // the tool writes the image to its output
  int FileType;
};

std::string U32(uint32_t V) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(V >> (8 * i));
  return s;
}
const std::string kII("II*\0", 4);

std::string U16(uint16_t V) {
  return std::string{static_cast<char>(V & 0xFF), static_cast<char>(V >> 8)};
}

// A little-endian directory of the given tags (SHORT values) behind an
// 8-byte header with the given magic.
std::string TiffLike(const std::string& Magic, const std::vector<uint16_t>& Tags) {
  std::string s = Magic + U32(8) + U16(static_cast<uint16_t>(Tags.size()));
  for (uint16_t tag : Tags) s += U16(tag) + U16(3) + U32(1) + U32(16);
  return s + U32(0);
}

TEST(ContentDetection, FilesOfIndependentToolsAreRecognisedByContent) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path dir = TestFolder() / "samples";
  fs::create_directories(dir);
  const std::string convert = ToolPath("convert");
  const std::string src = (dir / "source.png").string();
  ASSERT_EQ(RunProcess({convert, "-size", "16x12", "gradient:red-blue", "-depth", "8", src}).ExitCode, 0);
  const std::string ppm = (dir / "source.ppm").string();
  ASSERT_EQ(RunProcess({convert, src, ppm}).ExitCode, 0);

  std::vector<TSample> samples = {
      {"im.bmp", {convert, "{src}", "BMP3:{out}"}, false, ioBMP},
      {"im-v5.bmp", {convert, "{src}", "BMP:{out}"}, false, ioBMP},
      {"im-os2.bmp", {convert, "{src}", "BMP2:{out}"}, false, ioBMP},
      {"im.gif", {convert, "{src}", "{out}"}, false, ioGIF},
      {"im.jpg", {convert, "{src}", "{out}"}, false, ioJPEG},
      {"im.pcx", {convert, "{src}", "{out}"}, false, ioPCX},
      {"im.dcx", {convert, "{src}", "{src}", "{out}"}, false, ioDCX},
      {"im.tga", {convert, "{src}", "{out}"}, false, ioTGA},
      {"im.tif", {convert, "{src}", "-compress", "none", "{out}"}, false, ioTIFF},
      {"im-lzw.tif", {convert, "{src}", "-compress", "lzw", "{out}"}, false, ioTIFF},
      {"im-mm.tif", {convert, "{src}", "-define", "tiff:endian=msb", "{out}"}, false, ioTIFF},
      {"im.png", {convert, "{src}", "{out}"}, false, ioPNG},
      {"im.pbm", {convert, "{src}", "{out}"}, false, ioPXM},
      {"im.pgm", {convert, "{src}", "{out}"}, false, ioPXM},
      {"im.ppm", {convert, "{src}", "{out}"}, false, ioPXM},
      {"im-plain.pbm", {convert, "{src}", "-compress", "none", "{out}"}, false, ioPXM},
      {"im-plain.pgm", {convert, "{src}", "-compress", "none", "{out}"}, false, ioPXM},
      {"im-plain.ppm", {convert, "{src}", "-compress", "none", "{out}"}, false, ioPXM},
      {"im.jp2", {convert, "{src}", "{out}"}, false, ioJP2},
      {"im.j2k", {convert, "{src}", "{out}"}, false, ioJ2K},
      {"im.ico", {convert, "{src}", "{out}"}, false, ioICO},
      {"im.psd", {convert, "{src}", "{out}"}, false, ioPSD},
      {"im.wbmp", {convert, "{src}", "-monochrome", "{out}"}, false, ioUnknown},  // no content test for WBMP
      {"im.sgi", {convert, "{src}", "{out}"}, false, ioUnknown},                  // not one of ours
      {"netpbm.bmp", {"ppmtobmp", ppm}, true, ioBMP},
      {"netpbm.pcx", {"ppmtopcx", ppm}, true, ioPCX},
      {"netpbm.tga", {"ppmtotga", ppm}, true, ioTGA},
      {"netpbm.tif", {"pnmtotiff", ppm}, true, ioTIFF},
      {"netpbm.jpg", {"pnmtojpeg", ppm}, true, ioJPEG},
      {"netpbm.png", {"pnmtopng", ppm}, true, ioPNG},
      {"netpbm.gif", {"pamtogif", ppm}, true, ioGIF},
      {"netpbm.ico", {"pamtowinicon", ppm}, true, ioICO},
      {"netpbm.j2k", {"pamtojpeg2k", ppm}, true, ioJ2K},
      {"icotool.ico", {"icotool", "-c", "-o", "{out}", "{src}"}, false, ioICO},
      {"icotool.cur",
       {"icotool", "-c", "--cursor", "--hotspot-x=1", "--hotspot-y=2", "-o", "{out}", "{src}"},
       false,
       ioCUR},
  };
  if (!ToolPath("img2dcm").empty()) {
    const std::string jpg = (dir / "for-dicom.jpg").string();
    ASSERT_EQ(RunProcess({convert, src, jpg}).ExitCode, 0);
    samples.push_back({"dcmtk.dcm", {"img2dcm", jpg, "{out}"}, false, ioDICOM});
  }
  if (!ToolPath("ffmpeg").empty())
    samples.push_back(
        {"ffmpeg.avi",
         {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1", "-y", "{out}"},
         false,
         ioAVI});
  if (!ToolPath("tiffset").empty()) {
    // Raw files in TIFF form: a DNG version tag, or a colour-filter-array image.
    const std::string tif = (dir / "im.tif").string();
    samples.push_back({"dng.dng", {"cp", tif, "{out}"}, false, ioRAW});
    samples.push_back({"cfa.nef", {"cp", tif, "{out}"}, false, ioRAW});
  }

  int checked = 0;
  for (const TSample& sample : samples) {
    SCOPED_TRACE(sample.Name);
    if (ToolPath(sample.Command[0]).empty()) continue;
    const std::string out = (dir / sample.Name).string();
    std::vector<std::string> argv;
    for (std::string arg : sample.Command) {
      for (auto [token, value] : {std::pair<std::string, std::string>{"{src}", src}, {"{out}", out}}) {
        size_t at = arg.find(token);
        if (at != std::string::npos) arg.replace(at, token.size(), value);
      }
      argv.push_back(arg);
    }
    testing::ProcessResult made = RunProcess(argv);
    ASSERT_EQ(made.ExitCode, 0) << made.Errors;
    if (sample.ToStdout) WriteFileBytes(out, made.Output);
    if (sample.Name == "dng.dng") {
      ASSERT_EQ(RunProcess({"tiffset", "-s", "50706", "4", "1", "4", "0", "0", out}).ExitCode, 0);
    } else if (sample.Name == "cfa.nef") {
      ASSERT_EQ(RunProcess({"tiffset", "-s", "262", "32803", out}).ExitCode, 0);
    }

    const std::string bytes = ReadFileBytes(out);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(Detect(bytes), sample.FileType);
    EXPECT_EQ(FindFileFormat(out, false), sample.FileType);
    // The same data further into a stream: found there, position kept.
    TBytesStream embedded(std::string(100, '\0') + bytes);
    embedded.SetPosition(100);
    EXPECT_EQ(DetectStreamFormat(embedded), sample.FileType);
    EXPECT_EQ(embedded.Position(), 100);
    ++checked;
  }
  EXPECT_GE(checked, 25);
}

// The files of tests/data/detect, made by independent tools
// (make-samples.sh there), are named "<format id>-<tool and kind>.<ext>".
TEST(ContentDetection, TheSampleFolderIsRecognisedByContent) {
  const fs::path dir = fs::path(VINDRAL_TEST_SOURCE_DIR) / "data" / "detect";
  std::set<int> ids;
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name[2] != '-' || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    SCOPED_TRACE(name);
    const int expected = std::stoi(name.substr(0, 2));
    const std::string bytes = ReadFileBytes(entry.path());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(Detect(bytes), expected);
    EXPECT_EQ(FindFileFormat(entry.path().string(), false), expected);
    // Where the extension names a registered format, the content agrees with it.
    const TPxFileFormatInfo* info = GetFileFormatInfoByExt(entry.path().extension().string());
    if (info && info->BuiltIn && expected != ioUnknown) {
      EXPECT_EQ(FindFileFormat(entry.path().string(), true), expected);
    }
    // The same data further into a stream: found there, position kept.
    TBytesStream embedded(std::string(100, '\x01') + bytes);
    embedded.SetPosition(100);
    EXPECT_EQ(DetectStreamFormat(embedded), expected);
    EXPECT_EQ(embedded.Position(), 100);
    ids.insert(expected);
    ++checked;
  }
  EXPECT_GE(checked, 90);
  // Every id the tools here can make, whether its codec exists yet or not.
  for (int id : std::initializer_list<int>{ioTIFF, ioGIF, ioJPEG, ioPCX, ioBMP, ioICO, ioCUR, ioPNG, ioTGA, ioPXM,
                                           ioJP2, ioJ2K, ioAVI, ioDCX, ioRAW, ioPSD, ioDICOM, ioUnknown})
    EXPECT_TRUE(ids.count(id)) << id;
}

TEST(ContentDetection, HandMadeHeadersOfFormatsNoToolHereWrites) {
  const std::string iev = "IEV5" + std::string(40, '\0');
  const std::string layers = "RASTERLAYERS" + std::string(1, '\1') + U32(2) + std::string(8, '\0');
  struct TCase {
    const char* Name;
    std::string Bytes;
    int FileType;
  };
  // clang-format off
  const TCase cases[] = {
      {"HD Photo", TiffLike("II\xBC\x01", {0xBC01, 0xBC80, 0xBC81, 0xBCC0, 0xBCC1}), ioHDP},
      {"HD Photo without byte count", TiffLike("II\xBC\x01", {0xBC01, 0xBC80, 0xBC81, 0xBCC0}), ioUnknown},
      {"placeable WMF", U32(0x9AC6CDD7) + std::string(18, '\0') + U16(1) + U16(9) + U16(0x300) +
                            std::string(10, '\1') + U16(0) + std::string(20, '\0'),
       ioWMF},
      {"plain WMF", U16(1) + U16(9) + U16(0x300) + std::string(10, '\1') + U16(0) + std::string(20, '\0'), ioWMF},
      {"EMF", U32(1) + std::string(36, '\0') + U32(0x464D4520) + std::string(60, '\0'), ioEMF},
      {"vector objects", iev, ioIEV},
      {"vector objects of an unknown version", "IEVS" + std::string(40, '\0'), ioUnknown},
      {"layers", layers + std::string(20, '\0'), ioLYR},
      {"layers and objects", U32(4 + static_cast<uint32_t>(layers.size())) + layers + iev, ioALL},
      {"Canon CRW", "II" + U32(26) + "HEAPCCDR" + std::string(40, '\0'), ioRAW},
      {"Fuji RAF", "FUJIFILMCCD-RAW 0201" + std::string(40, '\0'), ioRAW},
      {"Olympus ORF", "IIRO" + U32(8) + std::string(40, '\0'), ioRAW},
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
  for (const TCase& c : cases) EXPECT_EQ(Detect(c.Bytes), c.FileType) << c.Name;
}

TEST(ContentDetection, HeaderChecksNeedTheirLength) {
  EXPECT_EQ(Detect("GIF89a" + std::string(7, '\0')), ioUnknown);  // 13 bytes: not yet
  EXPECT_EQ(Detect("GIF89a" + std::string(8, '\0')), ioGIF);
  EXPECT_EQ(Detect("BM" + std::string(12, '\0')), ioUnknown);  // 14 bytes
  EXPECT_EQ(Detect("BM" + std::string(13, '\0')), ioBMP);
  EXPECT_EQ(Detect("JFIF" + std::string(8, '\0')), ioUnknown);  // 12 bytes skip the stream headers
  EXPECT_EQ(Detect("JFIF" + std::string(9, '\0')), ioJPEG);
  std::string pcx(129, '\0');
  pcx[0] = 10;
  pcx[1] = 5;
  EXPECT_EQ(Detect(pcx), ioPCX);
  pcx[1] = 6;
  EXPECT_EQ(Detect(pcx), ioUnknown);
  EXPECT_EQ(Detect(pcx.substr(0, 128).replace(1, 1, 1, '\x05')), ioUnknown);  // 128 bytes only
}

TEST(ContentDetection, TIFFStructuredRawFilesAreRawNotTIFF) {
  std::string dng = TiffLike(kII, {256, 257, 50706});
  dng.replace(34 + 2, 10, U16(1) + U32(4) + std::string("\x01\x04\0\0", 4));  // DNGVersion, BYTE[4]
  EXPECT_EQ(Detect(dng), ioRAW);
  EXPECT_EQ(Detect(TiffLike(kII, {256, 257})), ioTIFF);
  EXPECT_EQ(Detect(TiffLike(kII, {256})), ioUnknown);  // no image length
  // Directory offsets that point outside the stream.
  std::string broken = TiffLike(kII, {256, 257});
  broken.replace(4, 4, U32(0x7FFFFFF0));
  EXPECT_EQ(Detect(broken), ioUnknown);
}

TEST(ContentDetection, ExtensionsDecideWithVerification) {
  testing::TCodecRegistration jpeg(std::make_shared<testing::TFakeCodec>(ioJPEG));
  testing::TCodecRegistration png(std::make_shared<testing::TFakeCodec>(ioPNG));
  testing::TCodecRegistration ico(std::make_shared<testing::TFakeCodec>(ioICO));
  testing::TCodecRegistration cur(std::make_shared<testing::TFakeCodec>(ioCUR, false));
  testing::TCodecRegistration bmp(std::make_shared<testing::TFakeCodec>(ioBMP));
  testing::TCodecRegistration raw(std::make_shared<testing::TFakeCodec>(ioRAW, false));
  const fs::path dir = TestFolder();
  const std::string jpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(40, '\0');
  const std::string icon = U16(0) + U16(1) + U16(1) + std::string("\x10\x10\0\0", 4) + U16(1) + U16(32) + U32(100) +
                           U32(22) + std::string(100, '\0');
  WriteFileBytes(dir / "photo.png", jpegBytes);
  WriteFileBytes(dir / "icon.cur", icon);
  WriteFileBytes(dir / "icon.bmp", icon);
  WriteFileBytes(dir / "scan.nef", TiffLike(kII, {256, 257}));
  WriteFileBytes(dir / "noext", jpegBytes);
  struct TCase {
    const char* Name;
    bool Verify;
    int FileType;
  };
  const TCase cases[] = {{"photo.png", true, ioUnknown},    {"photo.png", false, ioJPEG},  {"icon.cur", true, ioCUR},
                         {"icon.cur", false, ioICO},        {"icon.bmp", true, ioUnknown}, {"scan.nef", true, ioRAW},
                         {"scan.nef", false, ioRAW},        {"noext", true, ioUnknown},    {"noext", false, ioJPEG},
                         {"missing.jpg", false, ioUnknown}, {"", false, ioUnknown}};
  for (const TCase& c : cases)
    EXPECT_EQ(FindFileFormat(c.Name[0] ? (dir / c.Name).string() : std::string(), c.Verify), c.FileType)
        << c.Name << " " << c.Verify;
  EXPECT_EQ(FindFileFormat(dir.string(), false), ioUnknown);  // a folder

  // A plug-in's extension wins whatever the content.
  auto plugin = std::make_unique<TPxFileFormatInfo>();
  plugin->FileType = ioPlugInFirst + 3;
  plugin->Extensions = "PLG";
  AddFileFormat(std::move(plugin));
  WriteFileBytes(dir / "bitmap.plg", "BM" + std::string(60, '\0'));
  EXPECT_EQ(FindFileFormat((dir / "bitmap.plg").string(), true), ioPlugInFirst + 3);
  RemoveFileFormat(ioPlugInFirst + 3);
}

TEST(ContentDetection, RegisteredRecognisersComeAfterTheBuiltInTests) {
  int asked = 0;
  auto plugin = std::make_unique<TPxFileFormatInfo>();
  plugin->FileType = ioPlugInFirst + 7;
  plugin->TryProc = [&asked](TStream& Stream, int FileType) {
    ++asked;
    EXPECT_EQ(FileType, ioPlugInFirst + 7);
    char c = 0;
    Stream.Read(&c, 1);
    if (c == '!') throw EReadError("kaputt");  // a failing recogniser changes nothing
    return c == 'Z';
  };
  AddFileFormat(std::move(plugin));
  EXPECT_EQ(Detect("Zebra stripes"), ioPlugInFirst + 7);
  EXPECT_EQ(Detect("BM" + std::string(20, 'Z')), ioBMP);  // the built-in test decides first
  const int before = asked;
  TBytesStream s(std::string(100, 'x') + "!boom" + std::string(20, '\0'));
  s.SetPosition(100);
  EXPECT_EQ(DetectStreamFormat(s), ioUnknown);
  EXPECT_EQ(s.Position(), 100);
  EXPECT_EQ(asked, before + 1);
  RemoveFileFormat(ioPlugInFirst + 7);
}

TEST(ContentDetection, ProbesRestoreThePositionAndStopAtDamage) {
  // The TIFF family's tests are the TIFF codec's, reached through the codec table.
  auto tiff = [](TStream& S) { return BuiltInCodecDetects(ioTIFF, ioTIFF, S); };
  auto tiffRaw = [](TStream& S) { return BuiltInCodecDetects(ioTIFF, ioRAW, S); };
  auto hdPhoto = [](TStream& S) { return BuiltInCodecDetects(ioTIFF, ioHDP, S); };
  bool (*const probes[])(TStream&) = {tiff,           tiffRaw,
                                      hdPhoto,        DetectCameraRaw,
                                      IsPNGStream,    DetectDICOM,
                                      TryICO,         TryCUR,
                                      DetectTGA,      TryPXM,
                                      DetectJP2,      DetectJ2K,
                                      IsAVIStream,    DetectDCX,
                                      TryWMF,         TryEMF,
                                      DetectPSD,      IsVectorObjectsStream,
                                      IsLayersStream, IsLayersAndObjectsStream};
  const std::string inputs[] = {"",
                                "I",
                                "II*\0",
                                TiffLike(kII, {256, 257}).substr(0, 20),
                                std::string(3, '\xFF'),
                                "P6 12",
                                "P6 #comment\n 3 0",
                                U16(0) + U16(1) + U16(40000)};
  for (const std::string& input : inputs)
    for (auto probe : probes) {
      TBytesStream s("ab" + input);
      s.SetPosition(2);
      EXPECT_FALSE(probe(s));
      EXPECT_EQ(s.Position(), 2);
    }
}

TEST(ContentDetection, ImageCountsOfMultiImageFiles) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path dir = TestFolder();
  const std::string convert = ToolPath("convert");
  const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
  ASSERT_EQ(RunProcess({convert, "-size", "8x8", "xc:red", a}).ExitCode, 0);
  ASSERT_EQ(RunProcess({convert, "-size", "8x8", "xc:blue", b}).ExitCode, 0);
  for (const char* name : {"anim.gif", "pages.tif", "pages.dcx"})
    ASSERT_EQ(RunProcess({convert, a, b, a, (dir / name).string()}).ExitCode, 0);
  EXPECT_EQ(CountGIFFileImages((dir / "anim.gif").string()), 3);
  EXPECT_EQ(CountTIFFFilePages((dir / "pages.tif").string()), 3);
  EXPECT_EQ(CountDCXFilePages((dir / "pages.dcx").string()), 3);
  EXPECT_EQ(CountGIFFileImages((dir / "missing.gif").string()), 0);
  EXPECT_THROW(CountTIFFFilePages((dir / "missing.tif").string()), EFOpenError);
  if (!ToolPath("icotool").empty()) {
    const std::string c = (dir / "c.png").string();
    ASSERT_EQ(RunProcess({convert, "-size", "16x16", "xc:green", c}).ExitCode, 0);
    ASSERT_EQ(RunProcess({"icotool", "-c", "-o", (dir / "two.ico").string(), a, c}).ExitCode, 0);
    EXPECT_EQ(CountICOFileImages((dir / "two.ico").string()), 2);
  }
  // A truncated animation counts the complete images.
  std::string gif = ReadFileBytes(dir / "anim.gif");
  TBytesStream cut(gif.substr(0, gif.size() - 30));
  EXPECT_EQ(CountGIFImages(cut), 2);
}

TEST(ContentDetection, PNMTokensAndComments) {
  TBytesStream s("P5\n# made by hand  \n2 1\r15\n\x00\x0F");
  EXPECT_EQ(PNMReadToken(s), "P5");
  EXPECT_EQ(PNMReadToken(s), "#made by hand");
  EXPECT_EQ(PNMReadToken(s), "2");
  EXPECT_EQ(PNMReadToken(s), "1");
  EXPECT_EQ(PNMReadToken(s), "15");
  EXPECT_EQ(s.Position(), 27);  // the pixel data follows the character that ended the last token
}

}  // namespace
}  // namespace vindral
