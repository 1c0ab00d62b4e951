// Whole-image copies, masks in and out, rectangles and canvas resizes.
#include <gtest/gtest.h>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxDibbitmap.h"
#include "imaging/model/PxMask.h"

using namespace vindral;

namespace {
// Fills small bitmaps with bytes that tell their own position, row * 16 + column, so that after a
// copy, move or resize a pixel's value shows where it came from. The tests carry such images, and
// others with a few marked pixels, between bitmaps, masks, TBitmap and bottom-up DIBs, and check
// which properties travel along: palette, alpha channel, format and storage location. The last
// tests cover the work bitmap's block reuse and the abort flag for short stream writes.
void Number(TPxBitmap& B) {
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) B.SetByte(X, Y, static_cast<uint8_t>(Y * 16 + X));
}
}  // namespace

TEST(Copies, AssignCopiesEverythingAndFollowsTheAlphaChannel) {
  for (TPxLocation Location : {pxMemory, pxFile, pxTBitmap}) {
    SCOPED_TRACE(static_cast<int>(Location));
    TPxBitmap Source(5, 4, px8p), Dest;
    Source.SetPaletteEntry(9, TRGB{1, 2, 3});
    Source.SetPaletteUsed(17);
    Source.SetBWMethod(0);
    Number(Source);
    Source.SetAlpha(4, 3, 12);
    // A threshold of 0 sends pixels to a file, while the largest one keeps size from forcing them
    // there.
    Dest.SetMemoryThreshold(Location == pxFile ? 0 : INT64_MAX);
    Dest.SetLocation(Location);
    Dest.Assign(Source);
    EXPECT_EQ(Dest.Location(), Location);
    EXPECT_EQ(Dest.Width(), 5);
    EXPECT_EQ(Dest.PixelFormat(), px8p);
    // Row 3, column 4: 3 * 16 + 4 = 52.
    EXPECT_EQ(Dest.GetByte(4, 3), 52);
    EXPECT_EQ(Dest.GetPaletteEntry(9), (TRGB{1, 2, 3}));
    EXPECT_EQ(Dest.PaletteUsed(), 17);
    EXPECT_EQ(Dest.BWMethod(), 0);
    EXPECT_EQ(Dest.GetAlpha(4, 3), 12);
    TPxBitmap Plain(5, 4, px8p);
    // The source has no alpha channel, so Dest must lose the one it got from the first Assign.
    Dest.Assign(Plain);
    EXPECT_FALSE(Dest.HasAlphaChannel());
  }
}

TEST(Copies, FileToFileAssignCopiesTheFile) {
  TPxBitmap Source, Dest;
  Source.SetMemoryThreshold(0);
  Dest.SetMemoryThreshold(0);
  ASSERT_TRUE(Source.Allocate(300, 200, px24RGB));
  ASSERT_EQ(Source.Location(), pxFile);
  // The last and the first pixel are marked, so a copy that stops early or starts late is noticed.
  Source.SetRGB(299, 199, TRGB{9, 8, 7});
  Source.SetRGB(0, 0, TRGB{1, 2, 3});
  Dest.Assign(Source);
  EXPECT_EQ(Dest.Location(), pxFile);
  EXPECT_EQ(Dest.GetRGB(299, 199), (TRGB{9, 8, 7}));
  EXPECT_EQ(Dest.GetRGB(0, 0), (TRGB{1, 2, 3}));
}

TEST(Copies, AssignImageKeepsTheOwnAlphaChannel) {
  TPxBitmap Source(3, 3, px24RGB), Dest(3, 3, px8g);
  Dest.SetAlpha(1, 1, 44);
  Source.SetRGB(2, 2, TRGB{5, 5, 5});
  // Format and pixels come from the source while Dest's alpha values stay, unlike with Assign.
  Dest.AssignImage(Source);
  EXPECT_EQ(Dest.PixelFormat(), px24RGB);
  EXPECT_EQ(Dest.GetRGB(2, 2), (TRGB{5, 5, 5}));
  EXPECT_EQ(Dest.GetAlpha(1, 1), 44);
  TPxBitmap Empty;
  // An empty source changes nothing, so the width is still 3.
  Dest.AssignImage(Empty);
  EXPECT_EQ(Dest.Width(), 3);
}

TEST(Copies, AssignTBitmapImportsEachPixelFormat) {
  TBitmap Words;
  Words.SetPixelFormat(pf16bit);
  Words.SetSize(2, 1);
  // Both bytes at 0xFF set all 16 bits of the first pixel. Five bits shifted up by three give 31 *
  // 8 = 248 and six bits shifted by two give 63 * 4 = 252; the low bits stay zero.
  Words.ScanLine(0)[0] = 0xFF;
  Words.ScanLine(0)[1] = 0xFF;
  TPxBitmap B;
  B.SetLocation(pxMemory);
  B.Assign(static_cast<TObject*>(&Words));
  EXPECT_EQ(B.PixelFormat(), px24RGB);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{248, 252, 248}));
  TBitmap Indexed;
  Indexed.SetPixelFormat(pf8bit);
  Indexed.SetSize(2, 1);
  QList<QRgb> Table(256, qRgb(0, 0, 0));
  Table[3] = qRgb(10, 20, 30);
  Indexed.SetColorTable(Table);
  Indexed.ScanLine(0)[1] = 3;
  B.AssignTBitmap(Indexed);
  EXPECT_EQ(B.PixelFormat(), px8p);
  EXPECT_EQ(B.GetPixelAsRGB(1, 0), (TRGB{30, 20, 10}));
  TBitmap ColourBits;
  ColourBits.SetPixelFormat(pf1bit);
  ColourBits.SetSize(8, 1);
  // Two colours that are not black and white need a palette, so this one-bit image is imported as
  // px8p. The byte 0x80 gives the leftmost pixel index 1, blue, and the next one index 0, red.
  ColourBits.SetColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
  ColourBits.ScanLine(0)[0] = 0x80;
  B.AssignTBitmap(ColourBits);
  EXPECT_EQ(B.PixelFormat(), px8p);
  EXPECT_EQ(B.GetPixelAsRGB(0, 0), (TRGB{255, 0, 0}));
  EXPECT_EQ(B.GetPixelAsRGB(1, 0), (TRGB{0, 0, 255}));
}

TEST(Copies, CopyRectToClipsBothImages) {
  TPxBitmap Source(10, 10, px8g), Dest(4, 4, px8g);
  Number(Source);
  // Destination column -3 cuts three columns off the left, so reading starts at source column 5,
  // and the 10 by 10 size is cut to Dest's 4 by 4.
  Source.CopyRectTo(Dest, 2, 2, -3, 0, 10, 10);
  EXPECT_EQ(Dest.GetByte(0, 0), 2 * 16 + 5);  // columns from SrcX + 3
  EXPECT_EQ(Dest.GetByte(3, 3), 5 * 16 + 8);
  TPxBitmap Quads(2, 2, px32RGB), Other(2, 2, px32RGB);
  Quads.Fill(0xFFFFFF);
  Quads.CopyRectTo(Other, 0, 0, 0, 0, 2, 2);
  EXPECT_EQ(Other.GetScanline(0)[0], 0);  // px32RGB copies nothing
  TPxBitmap BitsA(16, 1, px1g), BitsB(16, 1, px1g);
  BitsA.GetScanline(0)[0] = 0b00010110;
  // Source pixels 3 to 7 are 1, 0, 1, 1, 0 and land on pixels 5 to 9, so the run crosses a byte
  // border with a different bit shift on each side.
  BitsA.CopyRectTo(BitsB, 3, 0, 5, 0, 5, 1);
  EXPECT_EQ(BitsB.GetScanline(0)[0], 0b00000101);
  EXPECT_EQ(BitsB.GetScanline(0)[1], 0b10000000);
  TPxBitmap Rgb(16, 1, px24RGB);
  BitsA.CopyRectTo(Rgb, 0, 0, 0, 0, 8, 1);
  EXPECT_EQ(Rgb.GetRGB(3, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(Rgb.GetRGB(2, 0), (TRGB{0, 0, 0}));
}

TEST(Copies, ResizeAlignsTheOldContent) {
  TPxBitmap B(10, 10, px8g);
  Number(B);
  B.SetAlpha(0, 0, 1);
  // Ten extra columns are split evenly: old column 0 moves to 5 and old column 9 to 14. Columns 0
  // to 4 and 15 to 19 get the fill value 255, and the alpha channel moves with the pixels, its new
  // area set to 0.
  B.Resize(20, 10, 255, 0, ihaCenter, ivaTop);
  EXPECT_EQ(B.Width(), 20);
  EXPECT_EQ(B.GetByte(5, 0), 0);
  EXPECT_EQ(B.GetByte(14, 9), 9 * 16 + 9);
  EXPECT_EQ(B.GetByte(4, 3), 255);
  EXPECT_EQ(B.GetByte(15, 3), 255);
  EXPECT_EQ(B.GetAlpha(5, 0), 1);
  EXPECT_EQ(B.GetAlpha(0, 0), 0);

  TPxBitmap R(10, 10, px8g);
  Number(R);
  // Right alignment drops columns on the left: 10 - 4 = 6 becomes the new column 0.
  R.Resize(4, 10, 0, 255, ihaRight, ivaTop);
  EXPECT_EQ(R.Width(), 4);
  EXPECT_EQ(R.GetByte(0, 0), 6);
  EXPECT_EQ(R.GetByte(3, 9), 9 * 16 + 9);

  TPxBitmap Down(4, 4, px8g);
  Number(Down);
  // Bottom alignment puts the four new rows on top, filled with 7, and the old rows on 4 to 7.
  Down.Resize(4, 8, 7, 255, ihaLeft, ivaBottom);
  EXPECT_EQ(Down.GetByte(0, 3), 7);
  EXPECT_EQ(Down.GetByte(0, 4), 0);
  EXPECT_EQ(Down.GetByte(3, 7), 3 * 16 + 3);
}

TEST(Copies, MasksGoInAndOut) {
  TPxMask M;
  M.AllocateBits(9, 3, 1);
  M.SetPixel(8, 2, 1);
  M.SetFull(false);
  TPxBitmap B;
  B.CopyFromTPxMask(&M);
  EXPECT_EQ(B.PixelFormat(), px1g);
  EXPECT_EQ(B.GetPixelAsRGB(8, 2).r, 255);
  TPxBitmap Gray(2, 1, px24RGB);
  Gray.SetRGB(0, 0, TRGB{100, 100, 100});
  TPxMask Out;
  Gray.CopyToTPxMask(Out);
  EXPECT_EQ(Out.BitsPerPixel(), 8);
  EXPECT_EQ(Out.GetPixel(0, 0), 100);
  EXPECT_TRUE(Out.IsEmpty());  // callers sync the box
  TPxBitmap Filled(2, 2, px8g);
  // Without a mask the bitmap is filled with 255.
  Filled.CopyFromTPxMask(nullptr);
  EXPECT_EQ(Filled.GetByte(1, 1), 255);
}

TEST(Copies, SelectionCopyAndPasteGoThroughTheMask) {
  TPxBitmap Image(6, 6, px24RGB);
  Image.Fill(0x0000FF);
  TPxMask M;
  M.AllocateBits(6, 6, 1);
  M.SetPixel(2, 2, 1);
  M.SetPixel(3, 3, 1);
  TPxBitmap Piece;
  TPxMask Empty;
  Empty.AllocateBits(6, 6, 1);
  Image.CopySelection(Piece, Empty);
  EXPECT_TRUE(Piece.IsEmpty());
  // The piece is cut to the box around the selected pixels, (2,2) to (3,3). Its alpha marks which
  // pixels of the box were selected: (0,0) was, (1,0) was not.
  Image.CopySelection(Piece, M);
  EXPECT_EQ(Piece.Width(), 2);
  EXPECT_EQ(Piece.GetAlpha(0, 0), 255);
  EXPECT_EQ(Piece.GetAlpha(1, 0), 0);
  TPxBitmap Target(6, 6, px24RGB);
  // Only masked pixels are written: (3,3) turns red while (2,3), inside the box but not selected,
  // keeps its 0.
  Piece.PasteSelection(Target, M);
  EXPECT_EQ(Target.GetRGB(3, 3).r, 255);
  EXPECT_EQ(Target.GetRGB(2, 3).r, 0);
  EXPECT_EQ(Target.GetAlpha(3, 3), 255);
}

TEST(Copies, MoveRectFillsTheOldPlace) {
  TPxBitmap B(5, 5, px8g);
  Number(B);
  // The first four numbers are corners, the second one included, so a 2 by 2 block moves. Old
  // (1,1), value 17, arrives at (4,4), and the place it left is filled with 99.
  B.MoveRect(0, 0, 1, 1, 3, 3, 99, true);
  EXPECT_EQ(B.GetByte(0, 0), 99);
  EXPECT_EQ(B.GetByte(3, 3), 0);
  EXPECT_EQ(B.GetByte(4, 4), 17);
  TPxBitmap Merged(2, 2, px8g), Src(2, 2, px8g);
  Merged.SetAlpha(0, 0, 10);
  Src.SetAlpha(0, 0, 20);
  Src.SetAlpha(1, 1, 5);
  Merged.SetAlpha(1, 1, 50);
  // The larger alpha wins at each pixel: 20 over 10, and 50 over 5.
  Src.MergeAlphaRectTo(Merged, 0, 0, 0, 0, 2, 2);
  EXPECT_EQ(Merged.GetAlpha(0, 0), 20);
  EXPECT_EQ(Merged.GetAlpha(1, 1), 50);
}

TEST(DibBitmap, RowsAreBottomUpAndOnlyTwoDepthsExist) {
  TPxDibbitmap Dib;
  EXPECT_FALSE(Dib.Allocate(10, 10, px8g));
  EXPECT_EQ(Dib.GetWidth(), 0);
  ASSERT_TRUE(Dib.Allocate(5, 3, px24RGB));
  // Five pixels of three bytes take 15 bytes, padded to a multiple of four. Row 0 is the top row
  // but lies last in memory, two row lengths in.
  EXPECT_EQ(Dib.GetRowLen(), 16);
  EXPECT_EQ(Dib.GetScanline(0), Dib.Bits() + 16 * 2);
  EXPECT_EQ(Dib.GetPixelFormat(), px24RGB);
  {
    auto Painter = Dib.Dib().BeginPaint();
    Painter->fillRect(0, 0, 1, 1, QColor(10, 20, 30));  // the top-left pixel
  }
  EXPECT_EQ(Dib.GetScanline(0)[0], 30);
  EXPECT_EQ(Dib.GetScanline(0)[2], 10);
  TPxDibbitmap Copy;
  Copy.Assign(&Dib);
  EXPECT_EQ(Copy.GetScanline(0)[2], 10);
  TPxBitmap B;
  B.CopyFromTPxDibbitmap(&Copy);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{30, 20, 10}));
}

TEST(WorkBitmap, KeepsItsBlockForUnchangedSizes) {
  TPxWorkBitmap None(0, 10, 32);
  EXPECT_EQ(None.GetScanline(0), nullptr);
  TPxWorkBitmap W(3, 2, 32);
  *W.GetSinglePtr(1, 2) = 1.5f;
  uint8_t* Row = W.GetScanline(1);
  // Asking for the same size again must keep both the block and its contents; Row would dangle
  // otherwise.
  EXPECT_TRUE(W.Allocate(3, 2, 32));
  EXPECT_EQ(W.GetScanline(1), Row);
  EXPECT_EQ(*W.GetSinglePtr(1, 2), 1.5f);
  EXPECT_EQ(W.GetScanline(0), Row + W.RowLen());  // bottom-up
}

TEST(SafeStreamWrite, ShortWritesSetTheAbortFlagForGood) {
  char Block[4] = {};
  struct Partial : TStream {
    int64_t Read(void*, int64_t) override { return 0; }
    // Takes at most two bytes per call, so a four-byte write comes up short.
    int64_t Write(const void*, int64_t Count) override { return Count > 2 ? 2 : Count; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
  } Partial;
  bool Aborting = false;
  SafeStreamWrite(Partial, Aborting, Block, 4);
  EXPECT_TRUE(Aborting);
  // This write fits, but a success must not clear a flag that is already set.
  SafeStreamWrite(Partial, Aborting, Block, 1);
  EXPECT_TRUE(Aborting);
  bool Fine = false;
  SafeStreamWrite(Partial, Fine, Block, 2);
  EXPECT_FALSE(Fine);
}
