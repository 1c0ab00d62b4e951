// Whole-image copies, masks in and out, rectangles and canvas resizes.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxDibbitmap.h"
#include "imaging/model/PxMask.h"

using namespace vindral;

namespace {
void Number(TPxBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetByte(x, y, static_cast<uint8_t>(y * 16 + x));
}
}  // namespace

TEST(Copies, AssignCopiesEverythingAndFollowsTheAlphaChannel) {
  for (TPxLocation location : {pxMemory, pxFile, pxTBitmap}) {
    SCOPED_TRACE(static_cast<int>(location));
    TPxBitmap source(5, 4, px8p), dest;
    source.SetPaletteEntry(9, TRGB{1, 2, 3});
    source.SetPaletteUsed(17);
    source.SetBWMethod(0);
    Number(source);
    source.SetAlpha(4, 3, 12);
    dest.SetMemoryThreshold(location == pxFile ? 0 : INT64_MAX);
    dest.SetLocation(location);
    dest.Assign(source);
    EXPECT_EQ(dest.Location(), location);
    EXPECT_EQ(dest.Width(), 5);
    EXPECT_EQ(dest.PixelFormat(), px8p);
    EXPECT_EQ(dest.GetByte(4, 3), 52);
    EXPECT_EQ(dest.GetPaletteEntry(9), (TRGB{1, 2, 3}));
    EXPECT_EQ(dest.PaletteUsed(), 17);
    EXPECT_EQ(dest.BWMethod(), 0);
    EXPECT_EQ(dest.GetAlpha(4, 3), 12);
    TPxBitmap plain(5, 4, px8p);
    dest.Assign(plain);
    EXPECT_FALSE(dest.HasAlphaChannel());
  }
}

TEST(Copies, FileToFileAssignCopiesTheFile) {
  TPxBitmap source, dest;
  source.SetMemoryThreshold(0);
  dest.SetMemoryThreshold(0);
  ASSERT_TRUE(source.Allocate(300, 200, px24RGB));
  ASSERT_EQ(source.Location(), pxFile);
  source.SetRGB(299, 199, TRGB{9, 8, 7});
  source.SetRGB(0, 0, TRGB{1, 2, 3});
  dest.Assign(source);
  EXPECT_EQ(dest.Location(), pxFile);
  EXPECT_EQ(dest.GetRGB(299, 199), (TRGB{9, 8, 7}));
  EXPECT_EQ(dest.GetRGB(0, 0), (TRGB{1, 2, 3}));
}

TEST(Copies, AssignImageKeepsTheOwnAlphaChannel) {
  TPxBitmap source(3, 3, px24RGB), dest(3, 3, px8g);
  dest.SetAlpha(1, 1, 44);
  source.SetRGB(2, 2, TRGB{5, 5, 5});
  dest.AssignImage(source);
  EXPECT_EQ(dest.PixelFormat(), px24RGB);
  EXPECT_EQ(dest.GetRGB(2, 2), (TRGB{5, 5, 5}));
  EXPECT_EQ(dest.GetAlpha(1, 1), 44);
  TPxBitmap empty;
  dest.AssignImage(empty);
  EXPECT_EQ(dest.Width(), 3);
}

TEST(Copies, AssignTBitmapImportsEachPixelFormat) {
  TBitmap words;
  words.SetPixelFormat(pf16bit);
  words.SetSize(2, 1);
  words.ScanLine(0)[0] = 0xFF;
  words.ScanLine(0)[1] = 0xFF;
  TPxBitmap b;
  b.SetLocation(pxMemory);
  b.Assign(static_cast<TObject*>(&words));
  EXPECT_EQ(b.PixelFormat(), px24RGB);
  EXPECT_EQ(b.GetRGB(0, 0), (TRGB{248, 252, 248}));
  TBitmap indexed;
  indexed.SetPixelFormat(pf8bit);
  indexed.SetSize(2, 1);
  QList<QRgb> table(256, qRgb(0, 0, 0));
  table[3] = qRgb(10, 20, 30);
  indexed.SetColorTable(table);
  indexed.ScanLine(0)[1] = 3;
  b.AssignTBitmap(indexed);
  EXPECT_EQ(b.PixelFormat(), px8p);
  EXPECT_EQ(b.GetPixelAsRGB(1, 0), (TRGB{30, 20, 10}));
  TBitmap colourBits;
  colourBits.SetPixelFormat(pf1bit);
  colourBits.SetSize(8, 1);
  colourBits.SetColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
  colourBits.ScanLine(0)[0] = 0x80;
  b.AssignTBitmap(colourBits);
  EXPECT_EQ(b.PixelFormat(), px8p);
  EXPECT_EQ(b.GetPixelAsRGB(0, 0), (TRGB{255, 0, 0}));
  EXPECT_EQ(b.GetPixelAsRGB(1, 0), (TRGB{0, 0, 255}));
}

TEST(Copies, CopyRectToClipsBothImages) {
  TPxBitmap source(10, 10, px8g), dest(4, 4, px8g);
  Number(source);
  source.CopyRectTo(dest, 2, 2, -3, 0, 10, 10);
  EXPECT_EQ(dest.GetByte(0, 0), 2 * 16 + 5);  // columns from SrcX + 3
  EXPECT_EQ(dest.GetByte(3, 3), 5 * 16 + 8);
  TPxBitmap quads(2, 2, px32RGB), other(2, 2, px32RGB);
  quads.Fill(0xFFFFFF);
  quads.CopyRectTo(other, 0, 0, 0, 0, 2, 2);
  EXPECT_EQ(other.GetScanline(0)[0], 0);  // px32RGB copies nothing
  TPxBitmap bitsA(16, 1, px1g), bitsB(16, 1, px1g);
  bitsA.GetScanline(0)[0] = 0b00010110;
  bitsA.CopyRectTo(bitsB, 3, 0, 5, 0, 5, 1);
  EXPECT_EQ(bitsB.GetScanline(0)[0], 0b00000101);
  EXPECT_EQ(bitsB.GetScanline(0)[1], 0b10000000);
  TPxBitmap rgb(16, 1, px24RGB);
  bitsA.CopyRectTo(rgb, 0, 0, 0, 0, 8, 1);
  EXPECT_EQ(rgb.GetRGB(3, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(rgb.GetRGB(2, 0), (TRGB{0, 0, 0}));
}

TEST(Copies, ResizeAlignsTheOldContent) {
  TPxBitmap b(10, 10, px8g);
  Number(b);
  b.SetAlpha(0, 0, 1);
  b.Resize(20, 10, 255, 0, ihaCenter, ivaTop);
  EXPECT_EQ(b.Width(), 20);
  EXPECT_EQ(b.GetByte(5, 0), 0);
  EXPECT_EQ(b.GetByte(14, 9), 9 * 16 + 9);
  EXPECT_EQ(b.GetByte(4, 3), 255);
  EXPECT_EQ(b.GetByte(15, 3), 255);
  EXPECT_EQ(b.GetAlpha(5, 0), 1);
  EXPECT_EQ(b.GetAlpha(0, 0), 0);

  TPxBitmap r(10, 10, px8g);
  Number(r);
  r.Resize(4, 10, 0, 255, ihaRight, ivaTop);
  EXPECT_EQ(r.Width(), 4);
  EXPECT_EQ(r.GetByte(0, 0), 6);
  EXPECT_EQ(r.GetByte(3, 9), 9 * 16 + 9);

  TPxBitmap down(4, 4, px8g);
  Number(down);
  down.Resize(4, 8, 7, 255, ihaLeft, ivaBottom);
  EXPECT_EQ(down.GetByte(0, 3), 7);
  EXPECT_EQ(down.GetByte(0, 4), 0);
  EXPECT_EQ(down.GetByte(3, 7), 3 * 16 + 3);
}

TEST(Copies, MasksGoInAndOut) {
  TPxMask m;
  m.AllocateBits(9, 3, 1);
  m.SetPixel(8, 2, 1);
  m.SetFull(false);
  TPxBitmap b;
  b.CopyFromTPxMask(&m);
  EXPECT_EQ(b.PixelFormat(), px1g);
  EXPECT_EQ(b.GetPixelAsRGB(8, 2).r, 255);
  TPxBitmap gray(2, 1, px24RGB);
  gray.SetRGB(0, 0, TRGB{100, 100, 100});
  TPxMask out;
  gray.CopyToTPxMask(out);
  EXPECT_EQ(out.BitsPerPixel(), 8);
  EXPECT_EQ(out.GetPixel(0, 0), 100);
  EXPECT_TRUE(out.IsEmpty());  // callers sync the box
  TPxBitmap filled(2, 2, px8g);
  filled.CopyFromTPxMask(nullptr);
  EXPECT_EQ(filled.GetByte(1, 1), 255);
}

TEST(Copies, SelectionCopyAndPasteGoThroughTheMask) {
  TPxBitmap image(6, 6, px24RGB);
  image.Fill(0x0000FF);
  TPxMask m;
  m.AllocateBits(6, 6, 1);
  m.SetPixel(2, 2, 1);
  m.SetPixel(3, 3, 1);
  TPxBitmap piece;
  TPxMask empty;
  empty.AllocateBits(6, 6, 1);
  image.CopySelection(piece, empty);
  EXPECT_TRUE(piece.IsEmpty());
  image.CopySelection(piece, m);
  EXPECT_EQ(piece.Width(), 2);
  EXPECT_EQ(piece.GetAlpha(0, 0), 255);
  EXPECT_EQ(piece.GetAlpha(1, 0), 0);
  TPxBitmap target(6, 6, px24RGB);
  piece.PasteSelection(target, m);
  EXPECT_EQ(target.GetRGB(3, 3).r, 255);
  EXPECT_EQ(target.GetRGB(2, 3).r, 0);
  EXPECT_EQ(target.GetAlpha(3, 3), 255);
}

TEST(Copies, MoveRectFillsTheOldPlace) {
  TPxBitmap b(5, 5, px8g);
  Number(b);
  b.MoveRect(0, 0, 1, 1, 3, 3, 99, true);
  EXPECT_EQ(b.GetByte(0, 0), 99);
  EXPECT_EQ(b.GetByte(3, 3), 0);
  EXPECT_EQ(b.GetByte(4, 4), 17);
  TPxBitmap merged(2, 2, px8g), src(2, 2, px8g);
  merged.SetAlpha(0, 0, 10);
  src.SetAlpha(0, 0, 20);
  src.SetAlpha(1, 1, 5);
  merged.SetAlpha(1, 1, 50);
  src.MergeAlphaRectTo(merged, 0, 0, 0, 0, 2, 2);
  EXPECT_EQ(merged.GetAlpha(0, 0), 20);
  EXPECT_EQ(merged.GetAlpha(1, 1), 50);
}

TEST(DibBitmap, RowsAreBottomUpAndOnlyTwoDepthsExist) {
  TPxDibbitmap dib;
  EXPECT_FALSE(dib.Allocate(10, 10, px8g));
  EXPECT_EQ(dib.GetWidth(), 0);
  ASSERT_TRUE(dib.Allocate(5, 3, px24RGB));
  EXPECT_EQ(dib.GetRowLen(), 16);
  EXPECT_EQ(dib.GetScanline(0), dib.Bits() + 16 * 2);
  EXPECT_EQ(dib.GetPixelFormat(), px24RGB);
  {
    auto painter = dib.Dib().BeginPaint();
    painter->fillRect(0, 0, 1, 1, QColor(10, 20, 30));  // the top-left pixel
  }
  EXPECT_EQ(dib.GetScanline(0)[0], 30);
  EXPECT_EQ(dib.GetScanline(0)[2], 10);
  TPxDibbitmap copy;
  copy.Assign(&dib);
  EXPECT_EQ(copy.GetScanline(0)[2], 10);
  TPxBitmap b;
  b.CopyFromTPxDibbitmap(&copy);
  EXPECT_EQ(b.GetRGB(0, 0), (TRGB{30, 20, 10}));
}

TEST(WorkBitmap, KeepsItsBlockForUnchangedSizes) {
  TPxWorkBitmap none(0, 10, 32);
  EXPECT_EQ(none.GetScanline(0), nullptr);
  TPxWorkBitmap w(3, 2, 32);
  *w.GetSinglePtr(1, 2) = 1.5f;
  uint8_t* row = w.GetScanline(1);
  EXPECT_TRUE(w.Allocate(3, 2, 32));
  EXPECT_EQ(w.GetScanline(1), row);
  EXPECT_EQ(*w.GetSinglePtr(1, 2), 1.5f);
  EXPECT_EQ(w.GetScanline(0), row + w.RowLen());  // bottom-up
}

TEST(SafeStreamWrite, ShortWritesSetTheAbortFlagForGood) {
  char block[4] = {};
  struct Partial : TStream {
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t Count) override { return Count > 2 ? 2 : Count; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
  } partial;
  bool aborting = false;
  SafeStreamWrite(partial, aborting, block, 4);
  EXPECT_TRUE(aborting);
  SafeStreamWrite(partial, aborting, block, 1);
  EXPECT_TRUE(aborting);
  bool fine = false;
  SafeStreamWrite(partial, fine, block, 2);
  EXPECT_FALSE(fine);
}
