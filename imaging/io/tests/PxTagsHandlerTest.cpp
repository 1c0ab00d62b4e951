// Maker notes: the known makers' layouts read, rebuilt and written back so
// that our own reader and exiftool read the same fields; notes that do not
// fit their layout are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/PxTagsHandler.h"
#include "platform/rtl/Streams.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
namespace fs = std::filesystem;

namespace {

// Builds directory bytes in one byte order.
struct TNoteBuilder {
  // Set once per note, it orders the bytes of each number appended; text given to the inline form
  // of Entry is copied the same way in both orders.
  bool Little;
  std::string Out;
  // The value 0x002A comes out as 2A 00 in little-endian order and as 00 2A in big-endian order.
  void U16(uint16_t V) {
    if (Little)
      Out += {char(V), char(V >> 8)};
    else
      Out += {char(V >> 8), char(V)};
  }
  // In big-endian order the shift starts at 24 and falls to 0, so the most significant byte goes
  // out first: 200 becomes 00 00 00 C8.
  void U32(uint32_t V) {
    for (int AI = 0; AI < 4; ++AI) Out += char(V >> (8 * (Little ? AI : 3 - AI)));
  }
  // Appends 2 + 2 + 4 + 4 = 12 bytes, the entry size that the offset sums below count on. Value is
  // always written as one four-byte number, so a caller with a shorter inline value has to place
  // it within those bytes itself.
  void Entry(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
    U16(Tag), U16(Type), U32(Count), U32(Value);
  }
  // The array bound of 5 admits a literal of exactly four characters with its closing zero; the
  // zero is not appended, so the field stays four bytes wide.
  void Entry(uint16_t Tag, uint16_t Type, uint32_t Count, const char (&Inline)[5]) {
    U16(Tag), U16(Type), U32(Count);
    Out.append(Inline, 4);
  }
};

// A Nikon note of the third form: signature, big-endian TIFF header, three
// entries: a version inline, two ISO words inline, and a quality text stored
// after the directory (its offset counted from the note's header).
std::string NikonNote() {
  // The explicit length keeps the embedded zeros. The signature takes 10 bytes and the TIFF header
  // 8, and the header's offset 8 leads to the directory right behind it, at byte 18 of the note.
  TNoteBuilder AB{false, std::string("Nikon\0\x02\x10\0\0MM\0\x2A\0\0\0\x08", 18)};
  AB.U16(3);
  AB.Entry(0x0001, 7, 4, "0210");
  AB.Entry(0x0002, 3, 2, 200);  // the words 0 and 200
  // Header 8, entry count 2, entries 36 and next-directory link 4 make 50. Counted from the header
  // at byte 10, that is byte 60, where the text is appended.
  AB.Entry(0x0004, 2, 7, 8 + 2 + 3 * 12 + 4);
  AB.U32(0);
  AB.Out += std::string("FINE  \0", 7);
  return AB.Out;
}

TEST(PxTagsHandler, NikonNoteKeepsItsLayoutAndHeaderOffsets) {
  std::string ANote = NikonNote();
  // The 40 leading bytes move the note away from the start of the stream, so a reader that counted
  // offsets from there would miss the quality text.
  TBytesStream AIn(std::string(40, 'x') + ANote);
  AIn.SetPosition(40);
  TPxTagsHandler Handler;
  Handler.ReadFromStream(AIn, static_cast<int64_t>(ANote.size()), false);
  ASSERT_EQ(Handler.EntryCount(), 3);
  EXPECT_EQ(Handler.DeviceInfo().HeaderKind, 1);
  // The count of 7 includes the closing zero, which is dropped, while the two trailing spaces
  // belong to the value and stay.
  EXPECT_EQ(Handler.GetString(0x0004), "FINE  ");
  EXPECT_EQ(Handler.GetInteger(0x0002, 1), 200);
  EXPECT_EQ(Handler.GetString(0x0001), "0210");

  // Written anywhere, the note is the same bytes: its offsets count from its own header.
  TBytesStream AOut(std::string(7, 'y'));
  AOut.SetPosition(7);
  EXPECT_EQ(Handler.WriteToStream(AOut), static_cast<int>(ANote.size()));
  EXPECT_EQ(AOut.Bytes().substr(7), ANote);
}

// Each note is built by hand at position 100, read, written at position 333 and read again.
// Offsets that count from the stream's start are stale after the move unless the writer recomputes
// them, so the second read checks that as well as the layout.
TEST(PxTagsHandler, EveryKnownFormReadsBackWhatItWrote) {
  // A directory of two entries in each maker's form, with a long value.
  struct TCase {
    const char* Name;
    std::string Signature;
    bool Little;
    // The value 2 makes the builder put a four-byte directory offset behind the signature; with 0
    // the directory follows the signature directly.
    int HeaderKind;
    // True when offsets to long values count from the note's first byte, false when they count
    // from the start of the stream.
    bool OffsetsFromNote;
  } Cases[] = {
      {"Canon (no signature)", "", true, 0, false},
      {"Sony", std::string("SONY DSC \0\0\0", 12), true, 0, false},
      {"Panasonic", std::string("Panasonic\0\0\0", 12), true, 0, false},
      {"Epson", std::string("EPSON\0\x01\0", 8), true, 0, false},
      {"old Nikon", std::string("Nikon\0\x01\0", 8), true, 0, false},
      {"Casio QVC", std::string("QVC\0\0\0", 6), false, 0, false},
      {"Fujifilm", "FUJIFILM", true, 2, true},
  };
  for (const TCase& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    const int64_t NotePos = 100;
    TNoteBuilder AB{AC.Little, AC.Signature};
    // For Fujifilm this is 8 + 4 = 12, the place just after the offset field itself.
    if (AC.HeaderKind == 2) AB.U32(static_cast<uint32_t>(AC.Signature.size() + 4));
    size_t ADirAt = AB.Out.size();
    // The long value lies behind the count, two entries and the link: with no signature 0 + 2 + 24
    // + 4 = 30, stored as 130 when offsets count from the stream's start.
    uint32_t ValueAt = static_cast<uint32_t>(ADirAt + 2 + 2 * 12 + 4);
    AB.U16(2);
    // A single word sits in the first two bytes of the four-byte field. In big-endian order 7 <<
    // 16 gives 00 07 00 00, whereas a plain 7 would put the word in the unused half.
    AB.Entry(0x0010, 3, 1, AC.Little ? 7u : 7u << 16);
    AB.Entry(0x0020, 4, 3, AC.OffsetsFromNote ? ValueAt : static_cast<uint32_t>(NotePos + ValueAt));
    AB.U32(0);
    AB.U32(11), AB.U32(22), AB.U32(33);
    std::string ANote = AB.Out;
    TBytesStream AIn(std::string(NotePos, '\0') + ANote);
    AIn.SetPosition(NotePos);
    TPxTagsHandler Handler;
    // True is passed for the big-endian QVC note too, so the reader has to take the byte order
    // from the note's form there and not from this argument.
    Handler.ReadFromStream(AIn, static_cast<int64_t>(ANote.size()), true);
    ASSERT_EQ(Handler.EntryCount(), 2);
    EXPECT_EQ(Handler.GetInteger(0x0010), 7);
    EXPECT_EQ(Handler.GetInteger(0x0020, 2), 33);

    // Written at another place and read there again: the same fields.
    TBytesStream AOut(std::string(333, '\0'));
    AOut.SetPosition(333);
    int AWritten = Handler.WriteToStream(AOut);
    ASSERT_GT(AWritten, 0);
    TBytesStream Again(AOut.Bytes());
    Again.SetPosition(333);
    TPxTagsHandler ABack;
    ABack.ReadFromStream(Again, AWritten, true);
    ASSERT_EQ(ABack.EntryCount(), 2);
    EXPECT_EQ(ABack.DeviceInfo().Signature, AC.Signature);
    EXPECT_EQ(ABack.GetInteger(0x0010), 7);
    EXPECT_EQ(ABack.GetInteger(0x0020, 0), 11);
    EXPECT_EQ(ABack.GetInteger(0x0020, 2), 33);
  }
}

TEST(PxTagsHandler, NotesThatDoNotFitAreRefused) {
  // The 300 entries all lie within the data, so it is not lack of room that refuses them; 5
  // entries would need 60 bytes where only 20 follow. A Size of 0 stands for the note's full
  // length, and 100000 claims more than the stream holds.
  struct {
    const char* Name;
    std::string Note;
    int64_t Size;
  } Cases[] = {
      {"300 entries", std::string("\x2C\x01", 2) + std::string(300 * 12 + 4, '\0'), 0},
      {"entries past the end", std::string("\x05\x00", 2) + std::string(20, '\0'), 0},
      {"one byte", std::string("\x01", 1), 0},
      {"size past the stream", std::string("\x01\x00", 2) + std::string(16, '\0'), 100000},
      {"Nikon without its header", std::string("Nikon\0\x02\x10\0\0MM", 12), 0},
      {"Fujifilm offset outside", std::string("FUJIFILM\xFF\xFF\0\0", 12), 0},
  };
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TBytesStream AIn(AC.Note);
    TPxTagsHandler Handler;
    Handler.ReadFromStream(AIn, AC.Size ? AC.Size : static_cast<int64_t>(AC.Note.size()), true);
    EXPECT_TRUE(Handler.IsEmpty());
    EXPECT_EQ(Handler.EntryCount(), 0);
  }
  // A value outside the note cannot travel with it: count 0.
  TNoteBuilder AB{true, ""};
  AB.U16(1);
  // The note is only 2 + 12 + 4 = 18 bytes long, so offset 5000 lies far outside it. The directory
  // itself fits, so the entry survives and only its value is dropped.
  AB.Entry(0x0030, 2, 100, 5000);
  AB.U32(0);
  TBytesStream AIn(AB.Out);
  TPxTagsHandler Handler;
  Handler.ReadFromStream(AIn, static_cast<int64_t>(AB.Out.size()), true);
  ASSERT_EQ(Handler.EntryCount(), 1);
  EXPECT_EQ(Handler.Entry(0).Count, 0u);
}

// The maker note of the JPEG's EXIF block: its TIFF structure, the note's
// offset in it and its size.
bool FindMakerNote(const std::string& JPEG, std::string& Tiff, uint32_t& At, uint32_t& Size, bool& Little) {
  size_t App1 = JPEG.find(std::string("Exif\0\0", 6));
  if (App1 == std::string::npos) return false;
  Tiff = JPEG.substr(App1 + 6);
  Little = Tiff[0] == 'I';
  auto AU16 = [&](size_t P) -> uint32_t {
    // The casts keep bytes from 0x80 upwards from being sign-extended where char is signed, which
    // would spoil the combined number.
    uint8_t AA = static_cast<uint8_t>(Tiff[P]), AB = static_cast<uint8_t>(Tiff[P + 1]);
    return Little ? (AA | AB << 8) : (AA << 8 | AB);
  };
  auto AU32 = [&](size_t P) -> uint32_t {
    return Little ? (AU16(P) | AU16(P + 2) << 16) : (AU16(P) << 16 | AU16(P + 2));
  };
  // Entries start 2 bytes into the directory, behind the count, and are 12 bytes apart; the count
  // field is at 4 and the value or offset at 8 within each. The first match wins.
  auto AFind = [&](uint32_t Dir, uint16_t Tag, uint32_t& Count, uint32_t& Value) {
    for (uint32_t AI = 0; AI < AU16(Dir); ++AI) {
      size_t AE = Dir + 2 + AI * 12;
      if (AU16(AE) == Tag) {
        Count = AU32(AE + 4);
        Value = AU32(AE + 8);
        return true;
      }
    }
    return false;
  };
  uint32_t ACount = 0, AExif = 0;
  // Bytes 4 to 7 of the TIFF header hold the offset of the first directory. Its tag 34665 leads to
  // the EXIF directory, whose tag 37500 is the maker note; that entry's count is the note's size
  // in bytes.
  if (!AFind(AU32(4), 34665, ACount, AExif)) return false;
  return AFind(AExif, 37500, Size, At);
}

TEST(PxTagsHandler, NotesWrittenHereAndChangedByExiftoolReadBothWays) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path Folder = vindral::testing::TestFolder();
  std::string ANote = NikonNote();
  TBytesStream AIn(ANote);
  TPxTagsHandler Handler;
  Handler.ReadFromStream(AIn, static_cast<int64_t>(ANote.size()), true);
  TBytesStream AWritten;
  ASSERT_GT(Handler.WriteToStream(AWritten), 0);
  vindral::testing::WriteFileBytes(Folder / "note.bin", AWritten.Bytes());
  vindral::testing::WriteFileBytes(Folder / "in.pgm", std::string("P5\n8 8\n255\n") + std::string(64, '\x80'));
  fs::path Jpeg = Folder / "camera.jpg";
  // The lambda returns a value, so it can use EXPECT but not ASSERT: a failing tool is reported
  // with its error text and the test goes on.
  auto ARun = [](std::vector<std::string> Argv) {
    Argv[0] = vindral::testing::ToolPath(Argv[0]);
    auto AR = vindral::testing::RunProcess(Argv);
    EXPECT_EQ(AR.ExitCode, 0) << AR.Errors;
    return AR.Output;
  };
  ARun({"cjpeg", "-outfile", Jpeg.string(), (Folder / "in.pgm").string()});
  // The "<=" form makes exiftool take the tag's value from the file, so the note enters the JPEG
  // as the bytes our writer produced.
  ARun({"exiftool", "-q", "-overwrite_original", "-Make=NIKON", "-Model=D70",
        "-MakerNoteNikon<=" + (Folder / "note.bin").string(), Jpeg.string()});
  std::string AFields = ARun({"exiftool", "-a", "-G1", "-s", "-Nikon:all", Jpeg.string()});
  EXPECT_NE(AFields.find("ISO                             : 200"), std::string::npos) << AFields;
  EXPECT_NE(AFields.find("Quality                         : Fine"), std::string::npos) << AFields;

  // exiftool changes a field; our reader loads the note from the file.
  ARun({"exiftool", "-q", "-overwrite_original", "-Nikon:Quality=NORMAL", "-Nikon:ISO=400", Jpeg.string()});
  std::string ATiff;
  uint32_t AAt = 0, ASize = 0;
  bool ALittle = true;
  ASSERT_TRUE(FindMakerNote(vindral::testing::ReadFileBytes(Jpeg), ATiff, AAt, ASize, ALittle));
  TBytesStream ABlock(ATiff);
  ABlock.SetPosition(AAt);
  TPxTagsHandler AFromFile;
  AFromFile.ReadFromStream(ABlock, ASize, ALittle);
  // Only the first six characters are compared, so padding after the word does not matter.
  EXPECT_EQ(AFromFile.GetString(0x0004).substr(0, 6), "NORMAL");
  EXPECT_EQ(AFromFile.GetInteger(0x0002, 1), 400);
}

TEST(PxTagsHandler, AssignAndClear) {
  std::string ANote = NikonNote();
  TBytesStream AIn(ANote);
  TPxTagsHandler AA, AB;
  AA.ReadFromStream(AIn, static_cast<int64_t>(ANote.size()), true);
  AB.Assign(&AA);
  EXPECT_EQ(AB.EntryCount(), 3);
  EXPECT_EQ(AB.Directory(), AA.Directory());
  // Assigning null leaves the target as it was; it does not clear it.
  AB.Assign(nullptr);
  EXPECT_EQ(AB.EntryCount(), 3);
  // Clearing the source must not reach the assigned handler, which keeps its own entries and text.
  AA.Clear();
  EXPECT_TRUE(AA.IsEmpty());
  EXPECT_EQ(AB.GetString(0x0004), "FINE  ");
}

}  // namespace
