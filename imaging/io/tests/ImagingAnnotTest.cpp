#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxImagingAnnot.h"

namespace vindral {
namespace {

uint32_t U32(const std::vector<uint8_t>& B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}

// Builds annotation blocks by hand, in either header form.
struct TBlock {
  std::vector<uint8_t> B;
  bool LongNames = false;

  explicit TBlock(uint32_t Flag) : LongNames(Flag == 0) {
    U(0);
    U(Flag);
  }
  void U(uint32_t V) {
    for (int i = 0; i < 4; ++i) B.push_back(static_cast<uint8_t>(V >> (8 * i)));
  }
  void Named(uint32_t Type, const char* Name, const std::vector<uint8_t>& Data) {
    U(Type);
    U(12);
    char name[8] = {};
    std::memcpy(name, Name, std::min<size_t>(8, std::strlen(Name)));
    B.insert(B.end(), name, name + 8);
    U(static_cast<uint32_t>(Data.size()));
    if (LongNames) U(0);
    B.insert(B.end(), Data.begin(), Data.end());
  }
  void Mark(uint32_t Type, int32_t FontHeight = 0) {
    U(5);
    U(164);
    std::vector<uint8_t> a(164, 0);
    for (int i = 0; i < 4; ++i) a[i] = static_cast<uint8_t>(Type >> (8 * i));
    for (int i = 0; i < 4; ++i) a[48 + i] = static_cast<uint8_t>(static_cast<uint32_t>(FontHeight) >> (8 * i));
    a[100] = 0xAB;  // a byte kept as it is
    B.insert(B.end(), a.begin(), a.end());
  }
};

std::vector<uint8_t> TextData(uint32_t Scale, const std::string& Text) {
  TBlock t(1);
  t.B.clear();
  t.U(0);
  t.U(1000);
  t.U(Scale);
  t.U(static_cast<uint32_t>(Text.size()));
  t.B.insert(t.B.end(), Text.begin(), Text.end());
  t.B.push_back(0);
  return t.B;
}

TEST(ImagingAnnot, WritesAStraightLineInTheFormatsLayout) {
  TPxImagingAnnot annot;
  EXPECT_TRUE(annot.SaveToBuffer().empty());
  auto line = std::make_unique<TPxImagingObject>();
  line->SetMarkType(3);
  line->Attributes[100] = 0x5A;
  line->Points = {{10, 20}, {300, 400}};
  annot.Objects().push_back(std::move(line));
  const std::vector<uint8_t> b = annot.SaveToBuffer();
  // Header 8, two default blocks of 22, attributes 8 + 164, points 20 + 24,
  // group and index of the mark 22 each.
  ASSERT_EQ(b.size(), 8u + 44 + 172 + 44 + 44);
  EXPECT_EQ(U32(b, 4), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[16])), "OiGroup");
  EXPECT_EQ(U32(b, 52), 5u);  // the attribute record
  EXPECT_EQ(U32(b, 56), 164u);
  EXPECT_EQ(U32(b, 224), 6u);  // the mark's point block
  EXPECT_EQ(U32(b, 228), 12u);
  EXPECT_EQ(U32(b, 240), 24u);  // its data length
  EXPECT_EQ(U32(b, 244), 2u);   // maximum and real point count
  EXPECT_EQ(U32(b, 248), 2u);
  EXPECT_EQ(U32(b, 260), 300u);

  TPxImagingAnnot back;
  back.SetUserChanged(true);
  back.LoadFromBuffer(b.data(), static_cast<int64_t>(b.size()));
  EXPECT_FALSE(back.UserChanged());
  ASSERT_EQ(back.Objects().size(), 1u);
  const TPxImagingObject& o = *back.Objects()[0];
  EXPECT_EQ(o.MarkType(), 3u);
  EXPECT_EQ(o.Attributes[100], 0x5A);
  ASSERT_EQ(o.PointCount(), 2);
  EXPECT_EQ(o.Points[1], (TPoint{300, 400}));
}

TEST(ImagingAnnot, TextNotesScaleTheirFontHeight) {
  struct TCase {
    uint32_t Scale;
    int32_t Height;
    int32_t Expected;
  };
  const TCase cases[] = {{1000, 4, 30}, {1000, -4, -30}, {0, 10, 7}, {7500, 10, 7}, {7500, 15, 15}, {7500, 150, 150}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Height);
    TBlock block(1);
    block.Mark(7, c.Height);
    block.Named(6, "OiAnText", TextData(c.Scale, "Notiz"));
    TPxImagingAnnot annot;
    annot.LoadFromBuffer(block.B.data(), static_cast<int64_t>(block.B.size()));
    ASSERT_EQ(annot.Objects().size(), 1u);
    EXPECT_EQ(annot.Objects()[0]->Text, "Notiz");
    EXPECT_EQ(annot.Objects()[0]->FontHeight(), c.Expected);
  }
}

TEST(ImagingAnnot, ReadsLongNameHeadersAndSkipsOtherBlocks) {
  TBlock block(0);
  block.Named(2, "OiGroup", {'0', 0});
  block.Mark(4);
  block.Named(6, "OiFilNam", {'a', '.', 't', 'i', 'f', 0});
  std::vector<uint8_t> points = {9, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
  block.Named(6, "OiAnoDat", points);
  block.Mark(0);  // no mark type: no object
  block.Mark(12);
  TPxImagingAnnot annot;
  annot.LoadFromBuffer(block.B.data(), static_cast<int64_t>(block.B.size()));
  ASSERT_EQ(annot.Objects().size(), 2u);
  ASSERT_EQ(annot.Objects()[0]->PointCount(), 1);
  EXPECT_EQ(annot.Objects()[0]->Points[0], (TPoint{7, 8}));
  EXPECT_EQ(annot.Objects()[1]->MarkType(), 12u);
}

TEST(ImagingAnnot, ImageMarksCarryTheirImage) {
  TPxImagingAnnot annot;
  auto mark = std::make_unique<TPxImagingObject>();
  mark->SetMarkType(1);
  mark->Image = std::make_unique<TPxBitmap>(5, 3, px24RGB);
  mark->Image->SetRGB(4, 2, TRGB{1, 2, 3});
  annot.Objects().push_back(std::move(mark));
  const std::vector<uint8_t> b = annot.SaveToBuffer();
  TPxImagingAnnot back;
  back.LoadFromBuffer(b.data(), static_cast<int64_t>(b.size()));
  ASSERT_EQ(back.Objects().size(), 1u);
  ASSERT_NE(back.Objects()[0]->Image, nullptr);
  EXPECT_EQ(back.Objects()[0]->Image->Width(), 5);
  EXPECT_EQ(back.Objects()[0]->Image->GetRGB(4, 2), (TRGB{1, 2, 3}));

  TPxImagingAnnot copy;
  copy.Assign(&back);
  ASSERT_NE(copy.Objects()[0]->Image, nullptr);
  EXPECT_NE(copy.Objects()[0]->Image.get(), back.Objects()[0]->Image.get());
}

TEST(ImagingAnnot, DamagedBlocksKeepWhatWasRead) {
  TBlock block(1);
  block.Mark(3);
  block.Named(6, "OiAnoDat", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});  // a huge count, no points
  block.Mark(7);
  std::vector<uint8_t> b = block.B;
  b.resize(b.size() - 100);  // the second attribute record is cut
  TPxImagingAnnot annot;
  annot.LoadFromBuffer(b.data(), static_cast<int64_t>(b.size()));
  ASSERT_EQ(annot.Objects().size(), 1u);
  EXPECT_EQ(annot.Objects()[0]->PointCount(), 0);
  for (size_t cut = 0; cut < block.B.size(); cut += 7) {
    TPxImagingAnnot partial;
    partial.LoadFromBuffer(block.B.data(), static_cast<int64_t>(cut));
  }
  annot.LoadFromBuffer(b.data(), 0);
  EXPECT_EQ(annot.Objects().size(), 1u);
}

TEST(ImagingAnnot, ParametersMakeTheirAnnotationsOnFirstUse) {
  TIOParamsVals p;
  EXPECT_EQ(p.ImagingAnnot(), nullptr);
  TPxImagingAnnot& a = p.GetImagingAnnot();
  EXPECT_EQ(a.Parent(), &p);
  EXPECT_EQ(&p.GetImagingAnnot(), &a);
}

}  // namespace
}  // namespace vindral
