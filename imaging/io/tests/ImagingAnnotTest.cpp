/*
 * Checks the annotation container from both sides: blocks built byte by byte are loaded and the
 * resulting marks inspected, and marks built in memory are saved and loaded again. One test also
 * reads the saved bytes at fixed offsets, so a change of layout shows even when saving and loading
 * still agree with each other. The hand-built buffers start with an eight-byte header. Records
 * follow, where an attribute record opens a mark and the type 6 blocks behind it add to that mark.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxImagingAnnot.h"

namespace vindral {
namespace {

// Reads four bytes, lowest first: 2C 01 00 00 gives 300. There is no range check, so the buffer's
// size has to be asserted before this is used.
uint32_t U32(const std::vector<uint8_t>& B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}

// Builds annotation blocks by hand, in either header form.
struct TBlock {
  std::vector<uint8_t> B;
  bool LongNames = false;

  // The header is a zero word and the flag. A flag of 0 selects the long form, in which Named adds
  // one more word before the data.
  explicit TBlock(uint32_t Flag) : LongNames(Flag == 0) {
    U(0);
    U(Flag);
  }
  void U(uint32_t V) {
    for (int AI = 0; AI < 4; ++AI) B.push_back(static_cast<uint8_t>(V >> (8 * AI)));
  }
  // A short block header takes 20 bytes: type, the constant 12, eight name bytes and the data
  // length. The long one takes 24. Names are zero-filled to eight bytes, so OiGroup gets one zero
  // while OiAnoDat fills the field and has no terminator.
  void Named(uint32_t Type, const char* Name, const std::vector<uint8_t>& Data) {
    U(Type);
    U(12);
    char AName[8] = {};
    std::memcpy(AName, Name, std::min<size_t>(8, std::strlen(Name)));
    B.insert(B.end(), AName, AName + 8);
    U(static_cast<uint32_t>(Data.size()));
    if (LongNames) U(0);
    B.insert(B.end(), Data.begin(), Data.end());
  }
  // Writes 8 + 164 bytes, with the mark type at offset 0 of the attributes and the font height at
  // offset 48, both lowest byte first.
  void Mark(uint32_t Type, int32_t FontHeight = 0) {
    U(5);
    U(164);
    std::vector<uint8_t> AA(164, 0);
    for (int AI = 0; AI < 4; ++AI) AA[AI] = static_cast<uint8_t>(Type >> (8 * AI));
    for (int AI = 0; AI < 4; ++AI) AA[48 + AI] = static_cast<uint8_t>(static_cast<uint32_t>(FontHeight) >> (8 * AI));
    AA[100] = 0xAB;  // a byte kept as it is
    B.insert(B.end(), AA.begin(), AA.end());
  }
};

// TBlock serves just as a byte writer here, so its header is cleared first. The length word leaves
// out the closing zero: Notiz gives 16 + 5 + 1 = 22 bytes with a length of 5.
std::vector<uint8_t> TextData(uint32_t Scale, const std::string& Text) {
  TBlock AT(1);
  AT.B.clear();
  AT.U(0);
  AT.U(1000);
  AT.U(Scale);
  AT.U(static_cast<uint32_t>(Text.size()));
  AT.B.insert(AT.B.end(), Text.begin(), Text.end());
  AT.B.push_back(0);
  return AT.B;
}

TEST(ImagingAnnot, WritesAStraightLineInTheFormatsLayout) {
  TPxImagingAnnot Annot;
  // Without marks there is no header either: the result is empty, not eight bytes long.
  EXPECT_TRUE(Annot.SaveToBuffer().empty());
  auto ALine = std::make_unique<TPxImagingObject>();
  ALine->SetMarkType(3);
  ALine->Attributes[100] = 0x5A;
  ALine->Points = {{10, 20}, {300, 400}};
  Annot.Objects().push_back(std::move(ALine));
  const std::vector<uint8_t> AB = Annot.SaveToBuffer();
  // Header 8, two default blocks of 22, attributes 8 + 164, points 20 + 24,
  // group and index of the mark 22 each.
  ASSERT_EQ(AB.size(), 8u + 44 + 172 + 44 + 44);
  EXPECT_EQ(U32(AB, 4), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&AB[16])), "OiGroup");
  EXPECT_EQ(U32(AB, 52), 5u);  // the attribute record
  EXPECT_EQ(U32(AB, 56), 164u);
  EXPECT_EQ(U32(AB, 224), 6u);  // the mark's point block
  EXPECT_EQ(U32(AB, 228), 12u);
  EXPECT_EQ(U32(AB, 240), 24u);  // its data length
  EXPECT_EQ(U32(AB, 244), 2u);   // maximum and real point count
  EXPECT_EQ(U32(AB, 248), 2u);
  EXPECT_EQ(U32(AB, 260), 300u);

  TPxImagingAnnot ABack;
  // Set beforehand so that the false below must come from the load and not from the initial state.
  ABack.SetUserChanged(true);
  ABack.LoadFromBuffer(AB.data(), static_cast<int64_t>(AB.size()));
  EXPECT_FALSE(ABack.UserChanged());
  ASSERT_EQ(ABack.Objects().size(), 1u);
  const TPxImagingObject& AO = *ABack.Objects()[0];
  EXPECT_EQ(AO.MarkType(), 3u);
  EXPECT_EQ(AO.Attributes[100], 0x5A);
  ASSERT_EQ(AO.PointCount(), 2);
  EXPECT_EQ(AO.Points[1], (TPoint{300, 400}));
}

TEST(ImagingAnnot, TextNotesScaleTheirFontHeight) {
  struct TCase {
    uint32_t Scale;
    int32_t Height;
    int32_t Expected;
  };
  // With scale 1000 the height is multiplied by 7.5, so 4 becomes 30, and the sign is kept. A
  // scale of 0 has a defined result too, the same 7 that scale 7500 gives for a height of 10.
  const TCase Cases[] = {{1000, 4, 30},
                         {1000, -4, -30},
                         {0, 10, 7},
                         {7500, 10, 7},
                         {7500, 15, 15},
                         {7500, 150, 150},
                         // Heights beyond what the field holds stay at its ends.
                         {1, 2000000000, 2147483647},
                         {1, -2000000000, -2147483647 - 1}};
  for (const TCase& AC : Cases) {
    SCOPED_TRACE(AC.Height);
    TBlock ABlock(1);
    ABlock.Mark(7, AC.Height);
    // The mark carries the raw height and the scale arrives in the text block behind it, so the
    // final height is known once that block has been read.
    ABlock.Named(6, "OiAnText", TextData(AC.Scale, "Notiz"));
    TPxImagingAnnot Annot;
    Annot.LoadFromBuffer(ABlock.B.data(), static_cast<int64_t>(ABlock.B.size()));
    ASSERT_EQ(Annot.Objects().size(), 1u);
    EXPECT_EQ(Annot.Objects()[0]->Text, "Notiz");
    EXPECT_EQ(Annot.Objects()[0]->FontHeight(), AC.Expected);
  }
}

TEST(ImagingAnnot, ReadsLongNameHeadersAndSkipsOtherBlocks) {
  TBlock ABlock(0);
  ABlock.Named(2, "OiGroup", {'0', 0});
  ABlock.Mark(4);
  ABlock.Named(6, "OiFilNam", {'a', '.', 't', 'i', 'f', 0});
  // The first word says 9, the second says 1, and there is data for one point. The loader has to
  // go by the second count.
  std::vector<uint8_t> APoints = {9, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
  ABlock.Named(6, "OiAnoDat", APoints);
  ABlock.Mark(0);  // no mark type: no object
  ABlock.Mark(12);
  TPxImagingAnnot Annot;
  Annot.LoadFromBuffer(ABlock.B.data(), static_cast<int64_t>(ABlock.B.size()));
  ASSERT_EQ(Annot.Objects().size(), 2u);
  ASSERT_EQ(Annot.Objects()[0]->PointCount(), 1);
  EXPECT_EQ(Annot.Objects()[0]->Points[0], (TPoint{7, 8}));
  EXPECT_EQ(Annot.Objects()[1]->MarkType(), 12u);
}

// The name, group and index blocks are strings read to their own end; an
// empty block (no data at all) is an empty string and the mark goes on.
TEST(ImagingAnnot, StringBlocksOfAnyLengthKeepTheMarkGoing) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
  };
  // One OiGroup row has a byte behind its terminator, and one OiIndex row has no terminator at
  // all. A loader that moved on by the string's end instead of the block's length would start the
  // next block at the wrong place and lose the point.
  const TCase Cases[] = {
      {"OiFilNam", {}},           {"OiGroup", {}},    {"OiIndex", {}}, {"OiFilNam", {'a', '.', 't', 'i', 'f', 0}},
      {"OiGroup", {'0', 0, 'x'}}, {"OiIndex", {'1'}},
  };
  for (const TCase& AC : Cases) {
    SCOPED_TRACE(std::string(AC.Name) + " of " + std::to_string(AC.Data.size()) + " bytes");
    TBlock ABlock(1);
    ABlock.Named(2, AC.Name, AC.Data);
    ABlock.Mark(3);
    ABlock.Named(6, AC.Name, AC.Data);
    ABlock.Named(6, "OiAnoDat", {1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0});
    TPxImagingAnnot Annot;
    Annot.LoadFromBuffer(ABlock.B.data(), static_cast<int64_t>(ABlock.B.size()));
    ASSERT_EQ(Annot.Objects().size(), 1u);
    ASSERT_EQ(Annot.Objects()[0]->PointCount(), 1);
    EXPECT_EQ(Annot.Objects()[0]->Points[0], (TPoint{7, 8}));
  }
}

TEST(ImagingAnnot, ImageMarksCarryTheirImage) {
  TPxImagingAnnot Annot;
  auto AMark = std::make_unique<TPxImagingObject>();
  AMark->SetMarkType(1);
  AMark->Image = std::make_unique<TPxBitmap>(5, 3, px24RGB);
  // This is the last pixel of the 5 x 3 image, so a swapped row order or a copy that stops early
  // changes it.
  AMark->Image->SetRGB(4, 2, TRGB{1, 2, 3});
  Annot.Objects().push_back(std::move(AMark));
  const std::vector<uint8_t> AB = Annot.SaveToBuffer();
  TPxImagingAnnot ABack;
  ABack.LoadFromBuffer(AB.data(), static_cast<int64_t>(AB.size()));
  ASSERT_EQ(ABack.Objects().size(), 1u);
  ASSERT_NE(ABack.Objects()[0]->Image, nullptr);
  EXPECT_EQ(ABack.Objects()[0]->Image->Width(), 5);
  EXPECT_EQ(ABack.Objects()[0]->Image->GetRGB(4, 2), (TRGB{1, 2, 3}));

  TPxImagingAnnot ACopy;
  ACopy.Assign(&ABack);
  ASSERT_NE(ACopy.Objects()[0]->Image, nullptr);
  // The copy must own a separate bitmap: both marks hold theirs in a unique pointer, and a shared
  // one would be freed twice.
  EXPECT_NE(ACopy.Objects()[0]->Image.get(), ABack.Objects()[0]->Image.get());
}

TEST(ImagingAnnot, DamagedBlocksKeepWhatWasRead) {
  TBlock ABlock(1);
  ABlock.Mark(3);
  ABlock.Named(6, "OiAnoDat", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});  // a huge count, no points
  ABlock.Mark(7);
  std::vector<uint8_t> AB = ABlock.B;
  // Leaves 72 of the record's 172 bytes, so the first mark is kept and the second dropped.
  AB.resize(AB.size() - 100);  // the second attribute record is cut
  TPxImagingAnnot Annot;
  Annot.LoadFromBuffer(AB.data(), static_cast<int64_t>(AB.size()));
  ASSERT_EQ(Annot.Objects().size(), 1u);
  EXPECT_EQ(Annot.Objects()[0]->PointCount(), 0);
  // Loads the first 0, 7, 14 and so on up to 378 of the 380 bytes, which cuts inside headers,
  // names and data. Nothing is asserted; the loads just have to return.
  for (size_t ACut = 0; ACut < ABlock.B.size(); ACut += 7) {
    TPxImagingAnnot Partial;
    Partial.LoadFromBuffer(ABlock.B.data(), static_cast<int64_t>(ACut));
  }
  // A load of zero bytes leaves in place what the earlier load had read.
  Annot.LoadFromBuffer(AB.data(), 0);
  EXPECT_EQ(Annot.Objects().size(), 1u);
}

TEST(ImagingAnnot, ParametersMakeTheirAnnotationsOnFirstUse) {
  TIOParamsVals AP;
  // The plain accessor reports null and creates nothing, so callers can ask whether annotations
  // exist without making them.
  EXPECT_EQ(AP.ImagingAnnot(), nullptr);
  TPxImagingAnnot& AA = AP.GetImagingAnnot();
  EXPECT_EQ(AA.Parent(), &AP);
  EXPECT_EQ(&AP.GetImagingAnnot(), &AA);
}

}  // namespace
}  // namespace vindral
