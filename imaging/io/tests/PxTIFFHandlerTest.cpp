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

// Runs a tool and returns what it printed. The first argument is a bare name that is replaced by
// its path. A failing exit code marks the test as failed but does not stop it, so callers still
// get the output, which may be empty.
std::string Tool(const std::vector<std::string>& Argv) {
  std::vector<std::string> AArgv = Argv;
  AArgv[0] = vindral::testing::ToolPath(AArgv[0]);
  auto AR = vindral::testing::RunProcess(AArgv);
  EXPECT_EQ(AR.ExitCode, 0) << Argv[0] << ": " << AR.Errors;
  return AR.Output;
}

fs::path File(const std::string& Name) {
  return vindral::testing::TestFolder() / Name;
}

// Builds three pages of different sizes, so a mix-up of pages cannot go unnoticed. exiftool then
// adds an artist, an exposure time and a GPS position, which gives the file EXIF and GPS
// directories below a page.
fs::path ThreePages() {
  fs::path AOut = File("three.tif");
  Tool({"convert", "-size", "40x30", "gradient:red-blue", "-size", "33x21", "plasma:fractal", "-size", "17x9",
        "xc:green", "-compress", "lzw", AOut.string()});
  Tool({"exiftool", "-q", "-overwrite_original", "-Artist=Tester", "-ExposureTime=1/125", "-GPSLatitude=48.25",
        "-GPSLatitudeRef=N", AOut.string()});
  return AOut;
}

TEST(PxTIFFHandler, RewritesEveryPageUnchangedForLibtiff) {
  VINDRAL_REQUIRE_TOOL("tiffcmp");
  VINDRAL_REQUIRE_TOOL("exiftool");
  fs::path ASource = ThreePages();
  TPxTIFFHandler Handler = TPxTIFFHandler::CreateFromFile(ASource.string());
  ASSERT_EQ(Handler.PageCount(), 3);
  EXPECT_FALSE(Handler.BigEndian());
  // 34665 is the tag that points to the EXIF directory. FindTag returns an index into the page, or
  // -1 when the tag is absent.
  EXPECT_GE(Handler.FindTag(0, 34665), 0);
  fs::path ACopy = File("copy.tif");
  // A page number of -1 writes all pages; a number from 0 upwards writes that page alone.
  Handler.WriteFile(ACopy.string(), -1);
  // tiffcmp compares the tags that matter and every pixel of every page.
  auto AR = vindral::testing::RunProcess({vindral::testing::ToolPath("tiffcmp"), ASource.string(), ACopy.string()});
  EXPECT_EQ(AR.ExitCode, 0) << AR.Output << AR.Errors;
  std::string Before =
      Tool({"exiftool", "-a", "-G1", "-s", "-Artist", "-ExposureTime", "-GPSLatitude", ASource.string()});
  std::string After = Tool({"exiftool", "-a", "-G1", "-s", "-Artist", "-ExposureTime", "-GPSLatitude", ACopy.string()});
  EXPECT_EQ(Before, After);
  // Two empty outputs would also compare equal, so one known value is looked for.
  EXPECT_NE(After.find("Tester"), std::string::npos);

  // Page 1 alone is the second page of the source.
  fs::path Single = File("single.tif");
  Handler.WriteFile(Single.string(), 1);
  EXPECT_EQ(TPxTIFFHandler::CreateFromFile(Single.string()).PageCount(), 1);
  fs::path ASecond = File("second.tif");
  // The suffix ,1 makes tiffcp take the directory with index 1, counted from 0 just as WriteFile
  // counts its pages.
  Tool({"tiffcp", ASource.string() + ",1", ASecond.string()});
  AR = vindral::testing::RunProcess({vindral::testing::ToolPath("tiffcmp"), ASecond.string(), Single.string()});
  EXPECT_EQ(AR.ExitCode, 0) << AR.Output << AR.Errors;
}

TEST(PxTIFFHandler, EditsAreReadByExiftool) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  fs::path ASource = ThreePages();
  TPxTIFFHandler Handler = TPxTIFFHandler::CreateFromFile(ASource.string());
  // The last argument is the TIFF field type: 2 is text, 5 a rational and 3 a 16-bit integer.
  Handler.SetTag(Handler.Page(0), 305, std::string("Vindral Test"), 2);  // Software
  Handler.SetTag(Handler.Page(0), 282, 72.5, 5);                         // XResolution
  Handler.SetTag(Handler.Page(0), 274, 6, 3);                            // Orientation
  // The index is looked up after the SetTag calls, because adding a tag can shift the ones behind
  // it.
  int AArtist = Handler.FindTag(0, 315);
  ASSERT_GE(AArtist, 0);
  Handler.DeleteTag(0, AArtist);
  EXPECT_EQ(Handler.GetInteger(Handler.Page(0), 274, 0), 6);
  // Reading a rational as an integer drops the fraction, 72.5 to 72. The tag itself still holds
  // 72.5, as the written file shows below.
  EXPECT_EQ(Handler.GetInteger(Handler.Page(0), 282, 0), 72);
  fs::path AOut = File("edited.tif");
  Handler.WriteFile(AOut.string(), -1);
  // With -n exiftool prints plain numbers, so the orientation appears as 6 and not as a phrase.
  std::string ATags = Tool({"exiftool", "-a", "-G1", "-s", "-n", "-IFD0:all", AOut.string()});
  EXPECT_NE(ATags.find("Software                        : Vindral Test"), std::string::npos) << ATags;
  EXPECT_NE(ATags.find("XResolution                     : 72.5"), std::string::npos) << ATags;
  EXPECT_NE(ATags.find("Orientation                     : 6"), std::string::npos) << ATags;
  EXPECT_EQ(ATags.find("Artist"), std::string::npos) << ATags;
}

TEST(PxTIFFHandler, CopiesTheExifDirectoryBetweenFilesOfOneByteOrder) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  fs::path ASource = ThreePages();
  fs::path ATarget = File("target.tif");
  Tool({"convert", "-size", "20x20", "xc:white", "-compress", "none", ATarget.string()});
  TPxTIFFHandler AFrom = TPxTIFFHandler::CreateFromFile(ASource.string());
  TPxTIFFHandler ATo = TPxTIFFHandler::CreateFromFile(ATarget.string());
  // Copies the pointer tag together with the directory below it; 34853 is the GPS one. The tag is
  // named by its index in the source page, so it is looked up in AFrom and not in ATo.
  ATo.CopyTag(0, AFrom.FindTag(0, 34665), AFrom, 0);
  ATo.CopyTag(0, AFrom.FindTag(0, 34853), AFrom, 0);
  // Goes back onto the file ATo was read from. The width of 20 in the output shows that the
  // target's own tags survived.
  ATo.WriteFile(ATarget.string(), -1);
  std::string ATags =
      Tool({"exiftool", "-a", "-G1", "-s", "-ExposureTime", "-GPSLatitude", "-ImageWidth", ATarget.string()});
  EXPECT_NE(ATags.find("1/125"), std::string::npos) << ATags;
  EXPECT_NE(ATags.find("48 deg 15"), std::string::npos) << ATags;
  EXPECT_NE(ATags.find(": 20"), std::string::npos) << ATags;

  // A big-endian file takes nothing from a little-endian one.
  fs::path ABig = File("big.tif");
  Tool({"convert", "-size", "8x8", "xc:black", "-define", "tiff:endian=msb", ABig.string()});
  TPxTIFFHandler BigHandler = TPxTIFFHandler::CreateFromFile(ABig.string());
  ASSERT_TRUE(BigHandler.BigEndian());
  size_t TagsBefore = BigHandler.Page(0).size();
  // The refusal is silent, so the test compares the number of tags and looks for the pointer.
  BigHandler.CopyTag(0, AFrom.FindTag(0, 34665), AFrom, 0);
  EXPECT_EQ(BigHandler.Page(0).size(), TagsBefore);
  EXPECT_EQ(BigHandler.FindTag(0, 34665), -1);
}

// A little TIFF built by hand: entries of (tag, type, count, value).
struct TEntry {
  uint16_t Tag, Type;
  uint32_t Count, Value;
};
// Writes lowest byte first, to match the II header below. The position must already lie inside the
// string.
void Put16(std::string& S, size_t At, uint16_t V) {
  S[At] = static_cast<char>(V);
  S[At + 1] = static_cast<char>(V >> 8);
}
void Put32(std::string& S, size_t At, uint32_t V) {
  for (int AI = 0; AI < 4; ++AI) S[At + AI] = static_cast<char>(V >> (8 * AI));
}
// A directory is a 2-byte count, 12 bytes per entry and a 4-byte link, so two entries at 8 end at
// 38. The string grows when it is too short but is not cut, so directories can be placed in any
// order as long as they do not overlap. Entries are written as given and must be passed in
// ascending tag order.
void PutIFD(std::string& S, size_t At, const std::vector<TEntry>& Entries, uint32_t Next) {
  if (S.size() < At + 6 + Entries.size() * 12) S.resize(At + 6 + Entries.size() * 12, '\0');
  Put16(S, At, static_cast<uint16_t>(Entries.size()));
  for (size_t AI = 0; AI < Entries.size(); ++AI) {
    size_t AE = At + 2 + AI * 12;
    Put16(S, AE, Entries[AI].Tag);
    Put16(S, AE + 2, Entries[AI].Type);
    Put32(S, AE + 4, Entries[AI].Count);
    // Writing a 16-bit value as 32 bits is right in this byte order, as the low half fills the
    // first two bytes of the field.
    Put32(S, AE + 8, Entries[AI].Value);
  }
  Put32(S, At + 2 + Entries.size() * 12, Next);
}
// The link at offset 4 gives the position of the first directory. The literal needs its length of
// 8 because of the zero bytes.
std::string Header(uint32_t First) {
  std::string AS("II*\0\0\0\0\0", 8);
  Put32(AS, 4, First);
  return AS;
}

TEST(PxTIFFHandler, CyclesInLinksAreReadOnce) {
  // Page at 8 links to itself; its EXIF directory at 100 links back to page 8
  // through its own EXIF tag and has a GPS tag pointing at itself.
  std::string AS = Header(8);
  // Without a record of the directories already visited, each of these links would send the reader
  // round for ever.
  PutIFD(AS, 8, {{256, 3, 1, 5}, {34665, 4, 1, 100}}, 8);
  PutIFD(AS, 100, {{33434, 4, 1, 7}, {34665, 4, 1, 8}, {34853, 4, 1, 100}}, 0);
  TBytesStream AIn(AS);
  TPxTIFFHandler Handler = TPxTIFFHandler::CreateFromStream(AIn);
  ASSERT_EQ(Handler.PageCount(), 1);
  int AExif = Handler.FindTag(0, 34665);
  ASSERT_GE(AExif, 0);
  const TPxTIFFTag& ADir = Handler.Page(0)[static_cast<size_t>(AExif)];
  EXPECT_TRUE(ADir.IsSubIFD);
  ASSERT_EQ(ADir.SubIFD.size(), 1u);  // the links back are dropped
  EXPECT_EQ(ADir.SubIFD[0].Tag, 33434);

  // Two pages that link to each other: two pages.
  std::string Two = Header(8);
  PutIFD(Two, 8, {{256, 3, 1, 5}}, 40);
  // Page 40 links back to 8, so a check against the current page alone would not end this chain.
  PutIFD(Two, 40, {{256, 3, 1, 6}}, 8);
  TBytesStream In2(Two);
  EXPECT_EQ(TPxTIFFHandler::CreateFromStream(In2).PageCount(), 2);
}

TEST(PxTIFFHandler, ValuesOutsideTheFileEndTheDirectory) {
  std::string AS = Header(8);
  // The second entry claims 4 GB of data; the third is never reached.
  PutIFD(AS, 8, {{256, 3, 1, 5}, {270, 2, 0xFFFFFFF0u, 60}, {305, 2, 3, 0x414141}}, 0);
  TBytesStream AIn(AS);
  TPxTIFFHandler Handler = TPxTIFFHandler::CreateFromStream(AIn);
  ASSERT_EQ(Handler.PageCount(), 1);
  // The directory ends at the faulty entry but keeps what came before it. The entry's size has to
  // be checked before memory is taken for it.
  EXPECT_EQ(Handler.Page(0).size(), 1u);
  // Not TIFF at all.
  TBytesStream AOther(std::string("GIF89a......"));
  TPxTIFFHandler None;
  EXPECT_FALSE(None.ReadStream(AOther));
  // A missing file gives a handler without pages, so callers check PageCount.
  EXPECT_EQ(TPxTIFFHandler::CreateFromFile((vindral::testing::TestFolder() / "missing.tif").string()).PageCount(), 0);
}

TEST(PxTIFFHandler, NumbersBeyondTheIntegersAreHeldAtTheirBounds) {
  // A float of 1e30, a double of -1e300 and of NaN, and INT_MIN / -1 as a
  // signed rational: each read as an integer.
  std::string AS = Header(8);
  // Type 11 is a float and fits in the entry itself. Types 12 and 10, a double and a signed
  // rational, take eight bytes, so their entries hold the positions 100, 108 and 116.
  PutIFD(AS, 8, {{700, 11, 1, 0x7149F2CAu}, {701, 12, 1, 100}, {702, 12, 1, 108}, {703, 10, 1, 116}}, 0);
  AS.resize(124, '\0');
  const uint64_t ANegative = 0xFE37E43C8800759Cull, ANaN = 0x7FF8000000000000ull;  // -1e300, NaN
  for (int AI = 0; AI < 8; ++AI) AS[size_t(100 + AI)] = char(ANegative >> (8 * AI) & 0xFF);
  for (int AI = 0; AI < 8; ++AI) AS[size_t(108 + AI)] = char(ANaN >> (8 * AI) & 0xFF);
  Put32(AS, 116, 0x80000000u);
  Put32(AS, 120, 0xFFFFFFFFu);
  TBytesStream AIn(AS);
  TPxTIFFHandler Handler = TPxTIFFHandler::CreateFromStream(AIn);
  ASSERT_EQ(Handler.PageCount(), 1);
  const TPxTIFFTagList& APage = Handler.Page(0);
  EXPECT_EQ(Handler.GetInteger(APage, 700, 0), INT64_MAX);
  EXPECT_EQ(Handler.GetInteger(APage, 701, 0), INT64_MIN);
  EXPECT_EQ(Handler.GetInteger(APage, 702, 0), 0);
  // The quotient is one more than a 32-bit integer can hold, so the division has to be done in a
  // wider type. The first two values stop at the 64-bit limits, and NaN becomes 0.
  EXPECT_EQ(Handler.GetInteger(APage, 703, 0), 2147483648ll);
}

TEST(PxTIFFHandler, OldJPEGPagesGetTheirStripAtTheStartOfScan) {
  // Interchange data of 20 bytes at 200 with a start of scan at offset 12.
  std::string Jpeg("\xFF\xD8\xFF\xDB\x00\x04\x01\x02\xFF\xC4\x00\x02\xFF\xDA\x00\x02\x11\x22\xFF\xD9", 20);
  std::string AS = Header(8);
  // The strip begins at 200 + 12 = 212 and takes the remaining 8 bytes. 513 and 514 give the
  // position and length of the whole JPEG stream, and 519 to 521 point to tables inside it.
  PutIFD(AS, 8,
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
  AS.resize(200, '\0');
  AS += Jpeg;
  TBytesStream AIn(AS);
  TPxTIFFHandler Handler = TPxTIFFHandler::CreateFromStream(AIn);
  ASSERT_EQ(Handler.PageCount(), 1);
  // After reading, the strip position and the table pointers are gone from the page. All of them
  // are absolute positions that would be wrong once the stream is written somewhere else.
  for (uint16_t Gone : {273, 519, 520, 521}) EXPECT_EQ(Handler.FindTag(0, Gone), -1) << Gone;
  ASSERT_GE(Handler.FindTag(0, 513), 0);
  TBytesStream AOut;
  Handler.WriteStream(AOut, -1);
  std::string AWritten = AOut.Bytes();
  auto AU16 = [&](size_t At) {
    return static_cast<uint8_t>(AWritten[At]) | static_cast<uint8_t>(AWritten[At + 1]) << 8;
  };
  auto AU32 = [&](size_t At) { return static_cast<uint32_t>(AU16(At) | AU16(At + 2) << 16); };
  // The written file is read by hand from here, so the result does not rest on the handler's own
  // reader. Offset 4 holds the position of the first directory.
  size_t ADir = AU32(4);
  uint32_t AStrip = 0, JpegAt = 0, PreviousTag = 0;
  for (int AI = 0; AI < AU16(ADir); ++AI) {
    size_t AE = ADir + 2 + AI * 12;
    // The strip tag is put back while writing, and TIFF wants the entries sorted, so it has to
    // land between its neighbours and not at the end.
    EXPECT_GT(AU16(AE), PreviousTag);  // still in ascending order
    PreviousTag = AU16(AE);
    if (AU16(AE) == 273) AStrip = AU32(AE + 8);
    if (AU16(AE) == 513) JpegAt = AU32(AE + 8);
  }
  ASSERT_GT(JpegAt, 0u);
  EXPECT_EQ(AWritten.substr(JpegAt, 20), Jpeg);
  // The strip is placed from the stream's new position plus the 12 bytes in front of the start of
  // scan.
  EXPECT_EQ(AStrip, JpegAt + 12);
}

}  // namespace

TEST(PxTIFFHandler, MakerNotesWhoseOffsetsCountFromTheHeaderMoveWithTheirValues) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  // A Panasonic note at 300 whose text value (at 330) is addressed from the
  // TIFF header, inside the EXIF directory at 100.
  std::string AS = Header(8);
  PutIFD(AS, 8, {{256, 3, 1, 1}, {257, 3, 1, 1}, {271, 2, 10, 60}, {34665, 4, 1, 100}}, 0);
  AS.resize(60, '\0');
  AS += std::string("Panasonic\0", 10);
  // The note is one block of 40 bytes at 300: 12 of header, 18 of directory and 10 of text.
  PutIFD(AS, 100, {{37500, 7, 40, 300}}, 0);
  AS.resize(300, '\0');
  AS += std::string("Panasonic\0\0\0", 12);
  // 330 counts from the start of the file, while counting from the note would give 30. If the note
  // moves and this number stays, the lens name is read from the wrong place.
  PutIFD(AS, 312, {{0x0051, 2, 10, 330}}, 0);
  AS.resize(330, '\0');
  AS += std::string("LUMIXLENS\0", 10);
  fs::path ASource = File("note.tif");
  vindral::testing::WriteFileBytes(ASource, AS);
  // Shows first that exiftool accepts the handmade file, so a later failure points to the handler.
  ASSERT_EQ(Tool({"exiftool", "-s3", "-Panasonic:LensType", ASource.string()}), "LUMIXLENS\n");

  TPxTIFFHandler Handler = TPxTIFFHandler::CreateFromFile(ASource.string());
  // A further tag makes the directory longer, so the data behind it cannot simply stay where it
  // was.
  Handler.SetTag(Handler.Page(0), 305, std::string("Vindral"), 2);
  fs::path Edited = File("note-edited.tif");
  Handler.WriteFile(Edited.string(), -1);
  EXPECT_EQ(Tool({"exiftool", "-s3", "-Panasonic:LensType", "-Software", Edited.string()}), "LUMIXLENS\nVindral\n");
  // Moved once more by a copy into another file.
  TPxTIFFHandler ATarget = TPxTIFFHandler::CreateFromFile(Edited.string());
  // The old EXIF directory goes first, so the lens name read at the end can come from nothing but
  // the copy.
  ATarget.DeleteTag(0, ATarget.FindTag(0, 34665));
  // Handler has already written a file by now; writing must leave its own note usable for another
  // copy.
  ATarget.CopyTag(0, Handler.FindTag(0, 34665), Handler, 0);
  fs::path Copied = File("note-copied.tif");
  ATarget.WriteFile(Copied.string(), -1);
  EXPECT_EQ(Tool({"exiftool", "-s3", "-Panasonic:LensType", Copied.string()}), "LUMIXLENS\n");
}
