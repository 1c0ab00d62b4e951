/*
 * Checks two things: that a player executable and a show's data file are joined byte for byte into
 * one self-running program, and that button set files load block by block, with damaged blocks
 * skipped. The joining tests put a player and a data file into the test folder, call the build and
 * compare the result, or look for leftovers after a failure. The button tests cut, damage or forge
 * the bytes of a complete set and check which buttons still load, and that reading goes on at the
 * next block after a refused one.
 */
#include "player/designer/SelfRunning.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>

#include "imaging/model/PxBitmap.h"
#include "platform/testing/TestSupport.h"
#include "player/designer/SlideProject.h"
#include "player/designer/tests/DesignerTestSupport.h"

namespace vindral {
namespace {

using designer_testing::MakeButtonSetBytes;
using designer_testing::PngBytes;
using designer_testing::RunTool;
using designer_testing::SetBlock;
using testing::ReadFileBytes;
using testing::TestFolder;
using testing::WriteFileBytes;

// The project file itself is not written here; its path serves to derive the .vpf and .exe names
// beside it.
struct TExe {
  std::string Project = (TestFolder() / "show.vss").string();
  std::string Program = (TestFolder() / "program").string();
  TExe() { std::filesystem::create_directories(Program); }
};

TEST(SelfRunning, IsThePlayerFollowedByTheShowData) {
  TExe E;
  // The literal is split after \x7F because a hex escape takes in all hex digits that follow, so
  // the E of ELF would become part of it.
  std::string Player =
      "\x7F"
      "ELF stand-in player";
  Player += std::string(70000, '\x01');  // more than one copy buffer
  WriteFileBytes(E.Program + "/Player.bin", Player);
  WriteFileBytes(ChangeFileExt(E.Project, ".vpf"), std::string(5000, 'v') + "Ende");
  std::string Error;
  ASSERT_TRUE(BuildSelfRunning(E.Project, E.Program, &Error)) << Error;
  const std::string Exe = ChangeFileExt(E.Project, ".exe");
  EXPECT_EQ(ReadFileBytes(Exe), Player + std::string(5000, 'v') + "Ende");
  // The same with the independent tools: the head is the player, the tail the data.
  RunTool({"/usr/bin/cmp", "-n", std::to_string(Player.size()), Exe, E.Program + "/Player.bin"});
  // 5004 bytes are the 5000 v's plus the four letters of "Ende".
  const std::string Tail = RunTool({"/usr/bin/tail", "-c", "5004", Exe});
  EXPECT_EQ(Tail, ReadFileBytes(ChangeFileExt(E.Project, ".vpf")));
  EXPECT_TRUE((std::filesystem::status(Exe).permissions() & std::filesystem::perms::owner_exec) !=
              std::filesystem::perms::none);
}

TEST(SelfRunning, FailuresLeaveNoProgram) {
  struct Case {
    const char* Name;
    bool Player, Data;
    const char* Error;
  } Cases[] = {
      {"no player", false, true, "Playerdatei ist nicht vorhanden!"},
      {"no show data", true, false, "Kann Diashow nicht erstellen!"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TExe E;
    // The rows share one test folder, so the data file written for the first row has to go before
    // the second row, which must find none.
    std::filesystem::remove(E.Program + "/Player.bin");
    std::filesystem::remove(ChangeFileExt(E.Project, ".vpf"));
    if (C.Player) WriteFileBytes(E.Program + "/Player.bin", "p");
    if (C.Data) WriteFileBytes(ChangeFileExt(E.Project, ".vpf"), "d");
    std::string Error;
    EXPECT_FALSE(BuildSelfRunning(E.Project, E.Program, &Error));
    EXPECT_EQ(Error, C.Error);
    for (const auto& F : std::filesystem::directory_iterator(TestFolder()))
      EXPECT_EQ(F.path().string().find(".exe"), std::string::npos) << F.path();
  }
}

// The cast to unsigned comes before the shifts, so a negative length gives its two's complement
// bytes: -5 becomes FB FF FF FF.
std::string Le32(int32_t V) {
  std::string B(4, '\0');
  for (int I = 0; I < 4; ++I) B[I] = static_cast<char>((static_cast<uint32_t>(V) >> (8 * I)) & 0xFF);
  return B;
}

TEST(ButtonSets, LoadWhatIsThereAndSkipDamagedBlocks) {
  const std::string Full = MakeButtonSetBytes();
  // Where the first ten blocks end.
  std::size_t TenBlocks = 0;
  // Walks the chain of blocks, each a four-byte little-endian length followed by that many bytes.
  for (int I = 0; I < 10; ++I) {
    uint32_t N = 0;
    // Without the cast to unsigned char, a byte above 0x7F could be sign-extended and set all the
    // higher bits of N.
    for (int K = 0; K < 4; ++K) N |= static_cast<uint32_t>(static_cast<unsigned char>(Full[TenBlocks + K])) << (8 * K);
    TenBlocks += 4 + N;
  }
  // The first button's block replaced by one that inflates to no picture.
  uint32_t FirstSize = 0;
  for (int K = 0; K < 4; ++K) FirstSize |= static_cast<uint32_t>(static_cast<unsigned char>(Full[K])) << (8 * K);
  // 4 + FirstSize skips the old length field and its data, so the other blocks stay aligned and
  // just one of the nine buttons is lost.
  const std::string Damaged = SetBlock("kein Bild") + Full.substr(4 + FirstSize);
  struct Case {
    const char* Name;
    std::string Bytes;
    int Loaded;      // buttons loaded
    bool FirstKept;  // the first button keeps the picture it had
  } Cases[] = {
      {"empty", "", 0, true},
      {"full", Full, 9, false},
      {"ten blocks", Full.substr(0, TenBlocks), 5, false},
      {"ten blocks and a torn one", Full.substr(0, TenBlocks + 7), 5, false},
      {"damaged first block", Damaged, 8, true},
      {"length beyond the file", Le32(0x7FFFFFFF) + std::string(196, 'x'), 0, true},
      {"negative length", Le32(-5) + std::string(196, 'x'), 0, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPxBitmap Buttons[9], Masks[9];
    Buttons[0].Allocate(3, 3, px24RGB);
    const TButtonSetImages R = LoadButtonSet(C.Bytes, Buttons, Masks);
    int Loaded = 0;
    for (int I = 0; I < 9; ++I) Loaded += R.Loaded[I];
    EXPECT_EQ(Loaded, C.Loaded);
    if (C.FirstKept) {
      EXPECT_FALSE(R.Loaded[0]);
      EXPECT_EQ(Buttons[0].Width(), 3);  // kept its picture
    }
    for (int I = 0; I < 9; ++I) {
      if (!R.Loaded[I]) continue;
      EXPECT_EQ(Buttons[I].Width(), 10 + I);
      EXPECT_EQ(Buttons[I].Height(), 8);
      EXPECT_TRUE(R.MaskLoaded[I]);
    }
  }
}

TEST(ButtonSets, ABlockThatInflatesBeyondTheLimitIsRefusedFast) {
  // A deflate stream of zeros: about 1000:1, so 80 MiB pack into some 80 KB.
  const std::string Zeros(80u << 20, '\0');
  const std::string Block = SetBlock(Zeros);
  // Makes sure the packed block is small, so that the refusal below comes from its inflated size.
  ASSERT_LT(Block.size(), 200000u);
  const std::string Set = Block + SetBlock(PngBytes(12, 8, 0xFF0000));
  TPxBitmap Image, Next;
  TSetStream S{Set};
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_FALSE(LoadSetImage(S, Image));
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
  EXPECT_EQ(S.Position, Block.size());  // the next block is still found
  EXPECT_TRUE(LoadSetImage(S, Next));
  EXPECT_EQ(Next.Width(), 12);
}

}  // namespace
}  // namespace vindral
