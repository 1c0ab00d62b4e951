// The TIFF directory editor: multi-page files of ImageMagick and exiftool
// read and written back unchanged for libtiff, one page on its own, old-style
// JPEG pages, edits read by exiftool, and files whose links form cycles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/PxTIFFHandler.h"
#include "platform/rtl/Streams.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
namespace fs = std::filesystem;

namespace {

std::string Tool(const std::vector<std::string>& Argv) {
  std::vector<std::string> argv = Argv;
  argv[0] = vindral::testing::ToolPath(argv[0]);
  auto r = vindral::testing::RunProcess(argv);
  EXPECT_EQ(r.ExitCode, 0) << Argv[0] << ": " << r.Errors;
  return r.Output;
}

fs::path File(const std::string& Name) {
  return vindral::testing::TestFolder() / Name;
}

fs::path ThreePages() {
  fs::path out = File("three.tif");
  Tool({"convert", "-size", "40x30", "gradient:red-blue", "-size", "33x21", "plasma:fractal", "-size", "17x9",
        "xc:green", "-compress", "lzw", out.string()});
  Tool({"exiftool", "-q", "-overwrite_original", "-Artist=Tester", "-ExposureTime=1/125", "-GPSLatitude=48.25",
        "-GPSLatitudeRef=N", out.string()});
  return out;
}

TEST(PxTIFFHandler, RewritesEveryPageUnchangedForLibtiff) {
  VINDRAL_REQUIRE_TOOL("tiffcmp");
  VINDRAL_REQUIRE_TOOL("exiftool");
  fs::path source = ThreePages();
  TPxTIFFHandler handler = TPxTIFFHandler::CreateFromFile(source.string());
  ASSERT_EQ(handler.PageCount(), 3);
  EXPECT_FALSE(handler.BigEndian());
  EXPECT_GE(handler.FindTag(0, 34665), 0);
  fs::path copy = File("copy.tif");
  handler.WriteFile(copy.string(), -1);
  // tiffcmp compares the tags that matter and every pixel of every page.
  auto r = vindral::testing::RunProcess({vindral::testing::ToolPath("tiffcmp"), source.string(), copy.string()});
  EXPECT_EQ(r.ExitCode, 0) << r.Output << r.Errors;
  std::string before =
      Tool({"exiftool", "-a", "-G1", "-s", "-Artist", "-ExposureTime", "-GPSLatitude", source.string()});
  std::string after = Tool({"exiftool", "-a", "-G1", "-s", "-Artist", "-ExposureTime", "-GPSLatitude", copy.string()});
  EXPECT_EQ(before, after);
  EXPECT_NE(after.find("Tester"), std::string::npos);

  // Page 1 alone is the second page of the source.
  fs::path single = File("single.tif");
  handler.WriteFile(single.string(), 1);
  EXPECT_EQ(TPxTIFFHandler::CreateFromFile(single.string()).PageCount(), 1);
  fs::path second = File("second.tif");
  Tool({"tiffcp", source.string() + ",1", second.string()});
  r = vindral::testing::RunProcess({vindral::testing::ToolPath("tiffcmp"), second.string(), single.string()});
  EXPECT_EQ(r.ExitCode, 0) << r.Output << r.Errors;
}

TEST(PxTIFFHandler, EditsAreReadByExiftool) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  fs::path source = ThreePages();
  TPxTIFFHandler handler = TPxTIFFHandler::CreateFromFile(source.string());
  handler.SetTag(handler.Page(0), 305, std::string("Vindral Test"), 2);  // Software
  handler.SetTag(handler.Page(0), 282, 72.5, 5);                         // XResolution
  handler.SetTag(handler.Page(0), 274, 6, 3);                            // Orientation
  int artist = handler.FindTag(0, 315);
  ASSERT_GE(artist, 0);
  handler.DeleteTag(0, artist);
  EXPECT_EQ(handler.GetInteger(handler.Page(0), 274, 0), 6);
  EXPECT_EQ(handler.GetInteger(handler.Page(0), 282, 0), 72);
  fs::path out = File("edited.tif");
  handler.WriteFile(out.string(), -1);
  std::string tags = Tool({"exiftool", "-a", "-G1", "-s", "-n", "-IFD0:all", out.string()});
  EXPECT_NE(tags.find("Software                        : Vindral Test"), std::string::npos) << tags;
  EXPECT_NE(tags.find("XResolution                     : 72.5"), std::string::npos) << tags;
  EXPECT_NE(tags.find("Orientation                     : 6"), std::string::npos) << tags;
  EXPECT_EQ(tags.find("Artist"), std::string::npos) << tags;
}

TEST(PxTIFFHandler, CopiesTheExifDirectoryBetweenFilesOfOneByteOrder) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  fs::path source = ThreePages();
  fs::path target = File("target.tif");
  Tool({"convert", "-size", "20x20", "xc:white", "-compress", "none", target.string()});
  TPxTIFFHandler from = TPxTIFFHandler::CreateFromFile(source.string());
  TPxTIFFHandler to = TPxTIFFHandler::CreateFromFile(target.string());
  to.CopyTag(0, from.FindTag(0, 34665), from, 0);
  to.CopyTag(0, from.FindTag(0, 34853), from, 0);
  to.WriteFile(target.string(), -1);
  std::string tags =
      Tool({"exiftool", "-a", "-G1", "-s", "-ExposureTime", "-GPSLatitude", "-ImageWidth", target.string()});
  EXPECT_NE(tags.find("1/125"), std::string::npos) << tags;
  EXPECT_NE(tags.find("48 deg 15"), std::string::npos) << tags;
  EXPECT_NE(tags.find(": 20"), std::string::npos) << tags;

  // A big-endian file takes nothing from a little-endian one.
  fs::path big = File("big.tif");
  Tool({"convert", "-size", "8x8", "xc:black", "-define", "tiff:endian=msb", big.string()});
  TPxTIFFHandler bigHandler = TPxTIFFHandler::CreateFromFile(big.string());
  ASSERT_TRUE(bigHandler.BigEndian());
  size_t tagsBefore = bigHandler.Page(0).size();
  bigHandler.CopyTag(0, from.FindTag(0, 34665), from, 0);
  EXPECT_EQ(bigHandler.Page(0).size(), tagsBefore);
  EXPECT_EQ(bigHandler.FindTag(0, 34665), -1);
}

// A little TIFF built by hand: entries of (tag, type, count, value).
struct TEntry {
  uint16_t Tag, Type;
  uint32_t Count, Value;
};
void Put16(std::string& S, size_t At, uint16_t V) {
  S[At] = static_cast<char>(V);
  S[At + 1] = static_cast<char>(V >> 8);
}
void Put32(std::string& S, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) S[At + i] = static_cast<char>(V >> (8 * i));
}
void PutIFD(std::string& S, size_t At, const std::vector<TEntry>& Entries, uint32_t Next) {
  if (S.size() < At + 6 + Entries.size() * 12) S.resize(At + 6 + Entries.size() * 12, '\0');
  Put16(S, At, static_cast<uint16_t>(Entries.size()));
  for (size_t i = 0; i < Entries.size(); ++i) {
    size_t e = At + 2 + i * 12;
    Put16(S, e, Entries[i].Tag);
    Put16(S, e + 2, Entries[i].Type);
    Put32(S, e + 4, Entries[i].Count);
    Put32(S, e + 8, Entries[i].Value);
  }
  Put32(S, At + 2 + Entries.size() * 12, Next);
}
std::string Header(uint32_t First) {
  std::string s("II*\0\0\0\0\0", 8);
  Put32(s, 4, First);
  return s;
}

TEST(PxTIFFHandler, CyclesInLinksAreReadOnce) {
  // Page at 8 links to itself; its EXIF directory at 100 links back to page 8
  // through its own EXIF tag and has a GPS tag pointing at itself.
  std::string s = Header(8);
  PutIFD(s, 8, {{256, 3, 1, 5}, {34665, 4, 1, 100}}, 8);
  PutIFD(s, 100, {{33434, 4, 1, 7}, {34665, 4, 1, 8}, {34853, 4, 1, 100}}, 0);
  TBytesStream in(s);
  TPxTIFFHandler handler = TPxTIFFHandler::CreateFromStream(in);
  ASSERT_EQ(handler.PageCount(), 1);
  int exif = handler.FindTag(0, 34665);
  ASSERT_GE(exif, 0);
  const TPxTIFFTag& dir = handler.Page(0)[static_cast<size_t>(exif)];
  EXPECT_TRUE(dir.IsSubIFD);
  ASSERT_EQ(dir.SubIFD.size(), 1u);  // the links back are dropped
  EXPECT_EQ(dir.SubIFD[0].Tag, 33434);

  // Two pages that link to each other: two pages.
  std::string two = Header(8);
  PutIFD(two, 8, {{256, 3, 1, 5}}, 40);
  PutIFD(two, 40, {{256, 3, 1, 6}}, 8);
  TBytesStream in2(two);
  EXPECT_EQ(TPxTIFFHandler::CreateFromStream(in2).PageCount(), 2);
}

TEST(PxTIFFHandler, ValuesOutsideTheFileEndTheDirectory) {
  std::string s = Header(8);
  // The second entry claims 4 GB of data; the third is never reached.
  PutIFD(s, 8, {{256, 3, 1, 5}, {270, 2, 0xFFFFFFF0u, 60}, {305, 2, 3, 0x414141}}, 0);
  TBytesStream in(s);
  TPxTIFFHandler handler = TPxTIFFHandler::CreateFromStream(in);
  ASSERT_EQ(handler.PageCount(), 1);
  EXPECT_EQ(handler.Page(0).size(), 1u);
  // Not TIFF at all.
  TBytesStream other(std::string("GIF89a......"));
  TPxTIFFHandler none;
  EXPECT_FALSE(none.ReadStream(other));
  EXPECT_EQ(TPxTIFFHandler::CreateFromFile((vindral::testing::TestFolder() / "missing.tif").string()).PageCount(), 0);
}

TEST(PxTIFFHandler, OldJPEGPagesGetTheirStripAtTheStartOfScan) {
  // Interchange data of 20 bytes at 200 with a start of scan at offset 12.
  std::string jpeg("\xFF\xD8\xFF\xDB\x00\x04\x01\x02\xFF\xC4\x00\x02\xFF\xDA\x00\x02\x11\x22\xFF\xD9", 20);
  std::string s = Header(8);
  PutIFD(s, 8,
         {{256, 3, 1, 4},
          {257, 3, 1, 4},
          {259, 3, 1, 6},
          {273, 4, 1, 212},
          {279, 4, 1, 8},
          {513, 4, 1, 200},
          {514, 4, 1, 20},
          {519, 4, 1, 204},
          {520, 4, 1, 208},
          {521, 4, 1, 210}},
         0);
  s.resize(200, '\0');
  s += jpeg;
  TBytesStream in(s);
  TPxTIFFHandler handler = TPxTIFFHandler::CreateFromStream(in);
  ASSERT_EQ(handler.PageCount(), 1);
  for (uint16_t gone : {273, 519, 520, 521}) EXPECT_EQ(handler.FindTag(0, gone), -1) << gone;
  ASSERT_GE(handler.FindTag(0, 513), 0);
  TBytesStream out;
  handler.WriteStream(out, -1);
  std::string written = out.Bytes();
  auto u16 = [&](size_t At) { return static_cast<uint8_t>(written[At]) | static_cast<uint8_t>(written[At + 1]) << 8; };
  auto u32 = [&](size_t At) { return static_cast<uint32_t>(u16(At) | u16(At + 2) << 16); };
  size_t dir = u32(4);
  uint32_t strip = 0, jpegAt = 0, previousTag = 0;
  for (int i = 0; i < u16(dir); ++i) {
    size_t e = dir + 2 + i * 12;
    EXPECT_GT(u16(e), previousTag);  // still in ascending order
    previousTag = u16(e);
    if (u16(e) == 273) strip = u32(e + 8);
    if (u16(e) == 513) jpegAt = u32(e + 8);
  }
  ASSERT_GT(jpegAt, 0u);
  EXPECT_EQ(written.substr(jpegAt, 20), jpeg);
  EXPECT_EQ(strip, jpegAt + 12);
}

}  // namespace

TEST(PxTIFFHandler, MakerNotesWhoseOffsetsCountFromTheHeaderMoveWithTheirValues) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  // A Panasonic note at 300 whose text value (at 330) is addressed from the
  // TIFF header, inside the EXIF directory at 100.
  std::string s = Header(8);
  PutIFD(s, 8, {{256, 3, 1, 1}, {257, 3, 1, 1}, {271, 2, 10, 60}, {34665, 4, 1, 100}}, 0);
  s.resize(60, '\0');
  s += std::string("Panasonic\0", 10);
  PutIFD(s, 100, {{37500, 7, 40, 300}}, 0);
  s.resize(300, '\0');
  s += std::string("Panasonic\0\0\0", 12);
  PutIFD(s, 312, {{0x0051, 2, 10, 330}}, 0);
  s.resize(330, '\0');
  s += std::string("LUMIXLENS\0", 10);
  fs::path source = File("note.tif");
  vindral::testing::WriteFileBytes(source, s);
  ASSERT_EQ(Tool({"exiftool", "-s3", "-Panasonic:LensType", source.string()}), "LUMIXLENS\n");

  TPxTIFFHandler handler = TPxTIFFHandler::CreateFromFile(source.string());
  handler.SetTag(handler.Page(0), 305, std::string("Vindral"), 2);
  fs::path edited = File("note-edited.tif");
  handler.WriteFile(edited.string(), -1);
  EXPECT_EQ(Tool({"exiftool", "-s3", "-Panasonic:LensType", "-Software", edited.string()}), "LUMIXLENS\nVindral\n");
  // Moved once more by a copy into another file.
  TPxTIFFHandler target = TPxTIFFHandler::CreateFromFile(edited.string());
  target.DeleteTag(0, target.FindTag(0, 34665));
  target.CopyTag(0, handler.FindTag(0, 34665), handler, 0);
  fs::path copied = File("note-copied.tif");
  target.WriteFile(copied.string(), -1);
  EXPECT_EQ(Tool({"exiftool", "-s3", "-Panasonic:LensType", copied.string()}), "LUMIXLENS\n");
}
