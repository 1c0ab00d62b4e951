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
  bool Little;
  std::string Out;
  void U16(uint16_t V) {
    if (Little)
      Out += {char(V), char(V >> 8)};
    else
      Out += {char(V >> 8), char(V)};
  }
  void U32(uint32_t V) {
    for (int i = 0; i < 4; ++i) Out += char(V >> (8 * (Little ? i : 3 - i)));
  }
  void Entry(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
    U16(Tag), U16(Type), U32(Count), U32(Value);
  }
  void Entry(uint16_t Tag, uint16_t Type, uint32_t Count, const char (&Inline)[5]) {
    U16(Tag), U16(Type), U32(Count);
    Out.append(Inline, 4);
  }
};

// A Nikon note of the third form: signature, big-endian TIFF header, three
// entries: a version inline, two ISO words inline, and a quality text stored
// after the directory (its offset counted from the note's header).
std::string NikonNote() {
  TNoteBuilder b{false, std::string("Nikon\0\x02\x10\0\0MM\0\x2A\0\0\0\x08", 18)};
  b.U16(3);
  b.Entry(0x0001, 7, 4, "0210");
  b.Entry(0x0002, 3, 2, 200);  // the words 0 and 200
  b.Entry(0x0004, 2, 7, 8 + 2 + 3 * 12 + 4);
  b.U32(0);
  b.Out += std::string("FINE  \0", 7);
  return b.Out;
}

TEST(PxTagsHandler, NikonNoteKeepsItsLayoutAndHeaderOffsets) {
  std::string note = NikonNote();
  TBytesStream in(std::string(40, 'x') + note);
  in.SetPosition(40);
  TPxTagsHandler handler;
  handler.ReadFromStream(in, static_cast<int64_t>(note.size()), false);
  ASSERT_EQ(handler.EntryCount(), 3);
  EXPECT_EQ(handler.DeviceInfo().HeaderKind, 1);
  EXPECT_EQ(handler.GetString(0x0004), "FINE  ");
  EXPECT_EQ(handler.GetInteger(0x0002, 1), 200);
  EXPECT_EQ(handler.GetString(0x0001), "0210");

  // Written anywhere, the note is the same bytes: its offsets count from its own header.
  TBytesStream out(std::string(7, 'y'));
  out.SetPosition(7);
  EXPECT_EQ(handler.WriteToStream(out), static_cast<int>(note.size()));
  EXPECT_EQ(out.Bytes().substr(7), note);
}

TEST(PxTagsHandler, EveryKnownFormReadsBackWhatItWrote) {
  // A directory of two entries in each maker's form, with a long value.
  struct TCase {
    const char* Name;
    std::string Signature;
    bool Little;
    int HeaderKind;
    bool OffsetsFromNote;
  } cases[] = {
      {"Canon (no signature)", "", true, 0, false},
      {"Sony", std::string("SONY DSC \0\0\0", 12), true, 0, false},
      {"Panasonic", std::string("Panasonic\0\0\0", 12), true, 0, false},
      {"Epson", std::string("EPSON\0\x01\0", 8), true, 0, false},
      {"old Nikon", std::string("Nikon\0\x01\0", 8), true, 0, false},
      {"Casio QVC", std::string("QVC\0\0\0", 6), false, 0, false},
      {"Fujifilm", "FUJIFILM", true, 2, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int64_t notePos = 100;
    TNoteBuilder b{c.Little, c.Signature};
    if (c.HeaderKind == 2) b.U32(static_cast<uint32_t>(c.Signature.size() + 4));
    size_t dirAt = b.Out.size();
    uint32_t valueAt = static_cast<uint32_t>(dirAt + 2 + 2 * 12 + 4);
    b.U16(2);
    b.Entry(0x0010, 3, 1, c.Little ? 7u : 7u << 16);
    b.Entry(0x0020, 4, 3, c.OffsetsFromNote ? valueAt : static_cast<uint32_t>(notePos + valueAt));
    b.U32(0);
    b.U32(11), b.U32(22), b.U32(33);
    std::string note = b.Out;
    TBytesStream in(std::string(notePos, '\0') + note);
    in.SetPosition(notePos);
    TPxTagsHandler handler;
    handler.ReadFromStream(in, static_cast<int64_t>(note.size()), true);
    ASSERT_EQ(handler.EntryCount(), 2);
    EXPECT_EQ(handler.GetInteger(0x0010), 7);
    EXPECT_EQ(handler.GetInteger(0x0020, 2), 33);

    // Written at another place and read there again: the same fields.
    TBytesStream out(std::string(333, '\0'));
    out.SetPosition(333);
    int written = handler.WriteToStream(out);
    ASSERT_GT(written, 0);
    TBytesStream again(out.Bytes());
    again.SetPosition(333);
    TPxTagsHandler back;
    back.ReadFromStream(again, written, true);
    ASSERT_EQ(back.EntryCount(), 2);
    EXPECT_EQ(back.DeviceInfo().Signature, c.Signature);
    EXPECT_EQ(back.GetInteger(0x0010), 7);
    EXPECT_EQ(back.GetInteger(0x0020, 0), 11);
    EXPECT_EQ(back.GetInteger(0x0020, 2), 33);
  }
}

TEST(PxTagsHandler, NotesThatDoNotFitAreRefused) {
  struct {
    const char* Name;
    std::string Note;
    int64_t Size;
  } cases[] = {
      {"300 entries", std::string("\x2C\x01", 2) + std::string(300 * 12 + 4, '\0'), 0},
      {"entries past the end", std::string("\x05\x00", 2) + std::string(20, '\0'), 0},
      {"one byte", std::string("\x01", 1), 0},
      {"size past the stream", std::string("\x01\x00", 2) + std::string(16, '\0'), 100000},
      {"Nikon without its header", std::string("Nikon\0\x02\x10\0\0MM", 12), 0},
      {"Fujifilm offset outside", std::string("FUJIFILM\xFF\xFF\0\0", 12), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytesStream in(c.Note);
    TPxTagsHandler handler;
    handler.ReadFromStream(in, c.Size ? c.Size : static_cast<int64_t>(c.Note.size()), true);
    EXPECT_TRUE(handler.IsEmpty());
    EXPECT_EQ(handler.EntryCount(), 0);
  }
  // A value outside the note cannot travel with it: count 0.
  TNoteBuilder b{true, ""};
  b.U16(1);
  b.Entry(0x0030, 2, 100, 5000);
  b.U32(0);
  TBytesStream in(b.Out);
  TPxTagsHandler handler;
  handler.ReadFromStream(in, static_cast<int64_t>(b.Out.size()), true);
  ASSERT_EQ(handler.EntryCount(), 1);
  EXPECT_EQ(handler.Entry(0).Count, 0u);
}

// The maker note of the JPEG's EXIF block: its TIFF structure, the note's
// offset in it and its size.
bool FindMakerNote(const std::string& JPEG, std::string& Tiff, uint32_t& At, uint32_t& Size, bool& Little) {
  size_t app1 = JPEG.find(std::string("Exif\0\0", 6));
  if (app1 == std::string::npos) return false;
  Tiff = JPEG.substr(app1 + 6);
  Little = Tiff[0] == 'I';
  auto u16 = [&](size_t P) -> uint32_t {
    uint8_t a = static_cast<uint8_t>(Tiff[P]), b = static_cast<uint8_t>(Tiff[P + 1]);
    return Little ? (a | b << 8) : (a << 8 | b);
  };
  auto u32 = [&](size_t P) -> uint32_t { return Little ? (u16(P) | u16(P + 2) << 16) : (u16(P) << 16 | u16(P + 2)); };
  auto find = [&](uint32_t Dir, uint16_t Tag, uint32_t& Count, uint32_t& Value) {
    for (uint32_t i = 0; i < u16(Dir); ++i) {
      size_t e = Dir + 2 + i * 12;
      if (u16(e) == Tag) {
        Count = u32(e + 4);
        Value = u32(e + 8);
        return true;
      }
    }
    return false;
  };
  uint32_t count = 0, exif = 0;
  if (!find(u32(4), 34665, count, exif)) return false;
  return find(exif, 37500, Size, At);
}

TEST(PxTagsHandler, NotesWrittenHereAndChangedByExiftoolReadBothWays) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path folder = vindral::testing::TestFolder();
  std::string note = NikonNote();
  TBytesStream in(note);
  TPxTagsHandler handler;
  handler.ReadFromStream(in, static_cast<int64_t>(note.size()), true);
  TBytesStream written;
  ASSERT_GT(handler.WriteToStream(written), 0);
  vindral::testing::WriteFileBytes(folder / "note.bin", written.Bytes());
  vindral::testing::WriteFileBytes(folder / "in.pgm", std::string("P5\n8 8\n255\n") + std::string(64, '\x80'));
  fs::path jpeg = folder / "camera.jpg";
  auto run = [](std::vector<std::string> Argv) {
    Argv[0] = vindral::testing::ToolPath(Argv[0]);
    auto r = vindral::testing::RunProcess(Argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    return r.Output;
  };
  run({"cjpeg", "-outfile", jpeg.string(), (folder / "in.pgm").string()});
  run({"exiftool", "-q", "-overwrite_original", "-Make=NIKON", "-Model=D70",
       "-MakerNoteNikon<=" + (folder / "note.bin").string(), jpeg.string()});
  std::string fields = run({"exiftool", "-a", "-G1", "-s", "-Nikon:all", jpeg.string()});
  EXPECT_NE(fields.find("ISO                             : 200"), std::string::npos) << fields;
  EXPECT_NE(fields.find("Quality                         : Fine"), std::string::npos) << fields;

  // exiftool changes a field; our reader loads the note from the file.
  run({"exiftool", "-q", "-overwrite_original", "-Nikon:Quality=NORMAL", "-Nikon:ISO=400", jpeg.string()});
  std::string tiff;
  uint32_t at = 0, size = 0;
  bool little = true;
  ASSERT_TRUE(FindMakerNote(vindral::testing::ReadFileBytes(jpeg), tiff, at, size, little));
  TBytesStream block(tiff);
  block.SetPosition(at);
  TPxTagsHandler fromFile;
  fromFile.ReadFromStream(block, size, little);
  EXPECT_EQ(fromFile.GetString(0x0004).substr(0, 6), "NORMAL");
  EXPECT_EQ(fromFile.GetInteger(0x0002, 1), 400);
}

TEST(PxTagsHandler, AssignAndClear) {
  std::string note = NikonNote();
  TBytesStream in(note);
  TPxTagsHandler a, b;
  a.ReadFromStream(in, static_cast<int64_t>(note.size()), true);
  b.Assign(&a);
  EXPECT_EQ(b.EntryCount(), 3);
  EXPECT_EQ(b.Directory(), a.Directory());
  b.Assign(nullptr);
  EXPECT_EQ(b.EntryCount(), 3);
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(b.GetString(0x0004), "FINE  ");
}

}  // namespace
