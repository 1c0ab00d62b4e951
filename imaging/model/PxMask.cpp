/*
 * Holds a selection as a 1-bit or 8-bit mask with an inclusive bounding box (X1, Y1) to (X2, Y2)
 * and a flag for a completely selected mask, and edits, copies and draws through it. Rows lie
 * bottom-up in FBits, so row access goes through GetScanline. Some edits only widen the box;
 * SyncRect and SyncFull rebuild box and flag from the pixels. CopyBitmap, CopyAlphaThroughMask and
 * Translate work from the box, so a box that is too small loses pixels. Stretch fills a separate
 * scaled copy that DrawOutside reads.
 */
#include "imaging/model/PxMask.h"

#include <algorithm>
#include <cstring>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxHelpers.h"

namespace vindral {

void TPxMask::AllocateBits(int Width, int Height, int BitsPerPixel) {
  FreeBits();
  if (Width < 1 || Height < 1 || (BitsPerPixel != 1 && BitsPerPixel != 8)) {
    ResetBox();
    FUll = false;
    return;
  }
  FWidth = Width;
  FHeight = Height;
  FBitsPerPixel = BitsPerPixel;
  FRowLen = AlignedRowLength(Width, BitsPerPixel, 32);
  FBits.assign(static_cast<size_t>(FRowLen) * static_cast<size_t>(Height), 0);
  ResetBox();
  FUll = false;
}

void TPxMask::FreeBits() {
  FStretch.clear();
  FStretchWidth = FStretchHeight = FStretchRowLen = 0;
  FBits.clear();
  FBits.shrink_to_fit();
  FWidth = FHeight = FBitsPerPixel = FRowLen = 0;
}

void TPxMask::Assign(const TPxMask* Source) {
  if (!Source || Source == this) return;
  FWidth = Source->FWidth;
  FHeight = Source->FHeight;
  FBitsPerPixel = Source->FBitsPerPixel;
  FRowLen = Source->FRowLen;
  FBits = Source->FBits;
  X1 = Source->X1;
  Y1 = Source->Y1;
  X2 = Source->X2;
  Y2 = Source->Y2;
  FUll = Source->FUll;
  // The scaled copy belongs to the old bits; with its size at 0, StretchRow returns null until
  // Stretch runs again.
  FStretch.clear();
  FStretchWidth = FStretchHeight = 0;
}

uint8_t* TPxMask::GetScanline(int Row) {
  // The unsigned cast turns a negative Row into a huge number, so one comparison rejects both
  // ends. With FHeight 10, row 0 starts at 9 * FRowLen and row 9 at 0.
  if (static_cast<unsigned>(Row) >= static_cast<unsigned>(FHeight) || FBits.empty()) return nullptr;
  return FBits.data() + static_cast<size_t>(FRowLen) * static_cast<size_t>(FHeight - 1 - Row);
}

const uint8_t* TPxMask::GetScanline(int Row) const {
  return const_cast<TPxMask*>(this)->GetScanline(Row);
}

void TPxMask::SetSize(int NewWidth, int NewHeight) {
  if (FBitsPerPixel == 0 || NewWidth < 1 || NewHeight < 1) return;
  int NewRowLen = AlignedRowLength(NewWidth, FBitsPerPixel, 32);
  std::vector<uint8_t> Bits(static_cast<size_t>(NewRowLen) * static_cast<size_t>(NewHeight), 0);
  int Rows = std::min(FHeight, NewHeight);
  size_t Bytes = static_cast<size_t>(std::min(FRowLen, NewRowLen));
  // Each row has to move because the storage is bottom-up: growing from 2 rows to 4 shifts row 0
  // from the second slot to the fourth. GetScanline still needs the old height and row length
  // here, so the fields change only afterwards.
  for (int Y = 0; Y < Rows; ++Y)
    std::memcpy(Bits.data() + static_cast<size_t>(NewRowLen) * (NewHeight - 1 - Y), GetScanline(Y), Bytes);
  FBits = std::move(Bits);
  FWidth = NewWidth;
  FHeight = NewHeight;
  FRowLen = NewRowLen;
  FStretch.clear();
  FStretchWidth = FStretchHeight = 0;
  if (X1 < X2) {
    X1 = std::clamp(X1, 0, FWidth - 1);
    X2 = std::clamp(X2, 0, FWidth - 1);
    Y1 = std::clamp(Y1, 0, FHeight - 1);
    Y2 = std::clamp(Y2, 0, FHeight - 1);
  }
}

std::unique_ptr<TPxMask> TPxMask::Resample(int NewWidth, int NewHeight) const {
  auto Result = std::make_unique<TPxMask>();
  if (NewWidth < 1 || NewHeight < 1 || FBitsPerPixel == 0) return Result;
  Result->AllocateBits(NewWidth, NewHeight, FBitsPerPixel);
  for (int E = 0; E < NewHeight; ++E) {
    // Nearest pixel by truncation, in 64 bits against overflow: from 4 rows to 8, row 5 reads 5 *
    // 4 / 8 = 2.
    int Sy = static_cast<int>(static_cast<int64_t>(E) * FHeight / NewHeight);
    for (int I = 0; I < NewWidth; ++I) {
      int Sx = static_cast<int>(static_cast<int64_t>(I) * FWidth / NewWidth);
      int V = GetPixel(Sx, Sy);
      if (V == 0) continue;
      uint8_t* Row = Result->GetScanline(E);
      if (FBitsPerPixel == 1)
        SetBit(Row, I, true);
      else
        Row[I] = static_cast<uint8_t>(V);
    }
  }
  if (!IsEmpty()) {
    Result->X1 = static_cast<int32_t>(static_cast<int64_t>(X1) * NewWidth / FWidth);
    Result->X2 = static_cast<int32_t>(static_cast<int64_t>(X2) * NewWidth / FWidth);
    Result->Y1 = static_cast<int32_t>(static_cast<int64_t>(Y1) * NewHeight / FHeight);
    Result->Y2 = static_cast<int32_t>(static_cast<int64_t>(Y2) * NewHeight / FHeight);
  }
  Result->FUll = FUll;
  return Result;
}

int TPxMask::GetPixel(int X, int Y) const {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return 0;
  const uint8_t* Row = GetScanline(Y);
  if (!Row) return 0;
  return FBitsPerPixel == 1 ? GetBit(Row, X) : FBitsPerPixel == 8 ? Row[X] : 0;
}

void TPxMask::SetPixel(int X, int Y, int Value) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(FWidth)) return;
  uint8_t* Row = GetScanline(Y);
  if (!Row) return;
  // The box only grows here. Writing 0 does not shrink it, so after erasing it may be wider than
  // the selection until SyncRect runs.
  if (Value != 0) {
    X1 = std::min(X1, X);
    Y1 = std::min(Y1, Y);
    X2 = std::max(X2, X);
    Y2 = std::max(Y2, Y);
  }
  ApplyFullRule(Value);
  if (FBitsPerPixel == 1)
    SetBit(Row, X, Value != 0);
  else if (FBitsPerPixel == 8)
    Row[X] = static_cast<uint8_t>(Value);
}

// Fills columns AX1 to AX2 of one row, both included, and returns how many were written. Columns
// are cut to the mask, but Y is moved to the nearest row, so callers must skip outside rows
// themselves, as FillPolygon does. The box is not updated.
int TPxMask::FillSpan(int Value, int AX1, int AX2, int Y) {
  if (FHeight == 0 || FWidth == 0) return 0;
  AX1 = std::max(AX1, 0);
  AX2 = std::min(AX2, FWidth - 1);
  Y = std::clamp(Y, 0, FHeight - 1);
  if (AX2 < AX1) return 0;
  ApplyFullRule(Value);
  uint8_t* Row = GetScanline(Y);
  int Count = AX2 - AX1 + 1;
  if (FBitsPerPixel == 1) {
    bool On = Value == 1;
    int X = AX1;
    // Single bits up to a byte boundary, then whole bytes, then the rest: for 5 to 20, bits 5 to
    // 7, byte 1 (bits 8 to 15) and bits 16 to 20.
    for (; X <= AX2 && (X & 7); ++X) SetBit(Row, X, On);
    int Whole = (AX2 + 1 - X) >> 3;
    if (Whole > 0) {
      std::memset(Row + (X >> 3), On ? 0xFF : 0x00, static_cast<size_t>(Whole));
      X += Whole * 8;
    }
    for (; X <= AX2; ++X) SetBit(Row, X, On);
    return Count;
  }
  if (FBitsPerPixel == 8) {
    std::memset(Row + AX1, static_cast<uint8_t>(Value), static_cast<size_t>(Count));
    return Count;
  }
  return 0;
}

// Writes bytes, not pixels: in a 1-bit mask one byte holds eight pixels, so 255 selects them all.
// The box is left alone, which is why Clear resets it separately.
void TPxMask::Fill(uint8_t Value) {
  std::fill(FBits.begin(), FBits.end(), Value);
  FUll = !(FBitsPerPixel == 8 && Value != 255);
}

void TPxMask::Clear() {
  Fill(0);
  ResetBox();
}

// ResetBox must come first, because the min and max below can only widen the limits they start
// from.
void TPxMask::SyncRect() {
  ResetBox();
  for (int Y = 0; Y < FHeight; ++Y) {
    const uint8_t* Row = GetScanline(Y);
    for (int X = 0; X < FWidth; ++X) {
      bool On = FBitsPerPixel == 1 ? GetBit(Row, X) != 0 : Row[X] != 0;
      if (!On) {
        // Skip whole empty bytes of 1-bit rows quickly.
        if (FBitsPerPixel == 1 && (X & 7) == 0 && Row[X >> 3] == 0) X += 7;
        continue;
      }
      X1 = std::min(X1, X);
      Y1 = std::min(Y1, Y);
      X2 = std::max(X2, X);
      Y2 = std::max(Y2, Y);
    }
  }
}

void TPxMask::SyncFull() {
  if (FHeight == 0 || FWidth == 0) {
    FUll = false;
    return;
  }
  for (int Y = 0; Y < FHeight; ++Y) {
    const uint8_t* Row = GetScanline(Y);
    if (FBitsPerPixel == 1) {
      // Width 20 gives 2 whole bytes and then bits 16 to 19, so padding bits at the row's end do
      // not count.
      int Whole = FWidth >> 3;
      for (int I = 0; I < Whole; ++I)
        if (Row[I] != 0xFF) return void(FUll = false);
      for (int X = Whole * 8; X < FWidth; ++X)
        if (!GetBit(Row, X)) return void(FUll = false);
    } else {
      for (int X = 0; X < FWidth; ++X)
        if (Row[X] != 255) return void(FUll = false);
    }
  }
  FUll = true;
}

// Selected pixels become 0 and the others Value, so an 8-bit strength of 100 turns into 0, not
// 155. The box is rebuilt in the same pass.
void TPxMask::Invert(int Value) {
  if (IsEmpty()) return;
  FUll = false;
  ResetBox();
  for (int Y = 0; Y < FHeight; ++Y) {
    uint8_t* Row = GetScanline(Y);
    for (int X = 0; X < FWidth; ++X) {
      bool Selected = FBitsPerPixel == 1 ? GetBit(Row, X) != 0 : Row[X] != 0;
      int V = Selected ? 0 : Value;
      if (FBitsPerPixel == 1)
        SetBit(Row, X, V != 0);
      else
        Row[X] = static_cast<uint8_t>(V);
      if (V != 0) {
        X1 = std::min(X1, X);
        Y1 = std::min(Y1, Y);
        X2 = std::max(X2, X);
        Y2 = std::max(Y2, Y);
      }
    }
  }
}

// Moves the selection and clears the place it leaves. Without ClipBox the shift is cut so the
// whole box stays inside, and the references tell the caller the shift used; with it, the shift is
// kept and pixels that would leave are lost. With width 100, box columns 10 to 30 and DX -20, the
// first case moves by -10; the second takes columns 20 to 30 to 0 to 10.
void TPxMask::Translate(int& DX, int& DY, bool ClipBox) {
  if (IsEmpty()) SyncRect();
  if (IsEmpty()) return;
  int Bx1 = X1, By1 = Y1, Bx2 = X2, By2 = Y2;
  if (ClipBox) {
    Bx1 = std::max(Bx1, -DX);
    By1 = std::max(By1, -DY);
    Bx2 = std::min(Bx2, FWidth - 1 - DX);
    By2 = std::min(By2, FHeight - 1 - DY);
    if (Bx2 < Bx1 || By2 < By1) {
      // Everything would leave the mask.
      std::fill(FBits.begin(), FBits.end(), 0);
      ResetBox();
      FUll = false;
      return;
    }
  } else {
    DX = std::clamp(DX, -Bx1, FWidth - 1 - Bx2);
    DY = std::clamp(DY, -By1, FHeight - 1 - By2);
  }
  if (DX == 0 && DY == 0) return;
  int W = Bx2 - Bx1 + 1, H = By2 - By1 + 1;
  if (FBitsPerPixel == 1) {
    int RowBytes = (W + 7) / 8;
    // Old and new place may overlap, so the block is lifted out first, packed from bit 0 of each
    // row; only then can the mask be cleared and the block set down.
    std::vector<uint8_t> Block(static_cast<size_t>(RowBytes) * H, 0);
    for (int Y = 0; Y < H; ++Y)
      CopyBitsUnaligned(Block.data() + static_cast<size_t>(RowBytes) * Y, GetScanline(By1 + Y), 0, Bx1, W,
                        FRowLen - Bx1 / 8);
    std::fill(FBits.begin(), FBits.end(), 0);
    for (int Y = 0; Y < H; ++Y)
      CopyBitsUnaligned(GetScanline(By1 + Y + DY), Block.data() + static_cast<size_t>(RowBytes) * Y, Bx1 + DX, 0, W,
                        RowBytes);
  } else {
    std::vector<uint8_t> Copy = FBits;
    std::fill(FBits.begin(), FBits.end(), 0);
    for (int Y = By1; Y <= By2; ++Y) {
      const uint8_t* Src = Copy.data() + static_cast<size_t>(FRowLen) * (FHeight - 1 - Y);
      int Ty = Y + DY;
      if (Ty < 0 || Ty >= FHeight) continue;
      uint8_t* Dst = GetScanline(Ty);
      for (int X = Bx1; X <= Bx2; ++X) {
        int Tx = X + DX;
        if (Tx >= 0 && Tx < FWidth) Dst[Tx] = Src[X];
      }
    }
  }
  X1 = std::clamp(Bx1 + DX, 0, FWidth - 1);
  X2 = std::clamp(Bx2 + DX, 0, FWidth - 1);
  Y1 = std::clamp(By1 + DY, 0, FHeight - 1);
  Y2 = std::clamp(By2 + DY, 0, FHeight - 1);
}

// Splits the points at entries whose X is kPolygonSeparator and fills each run by itself, so
// overlapping polygons add up instead of cancelling. The loop goes one past the end to close the
// last run, testing I == Count first so that Points[Count] is not read.
void TPxMask::FillPolygons(int Value, const TPoint* Points, int Count) {
  int Start = 0;
  for (int I = 0; I <= Count; ++I) {
    if (I == Count || Points[I].X == kPolygonSeparator) {
      if (I - Start > 0) FillPolygon(Value, Points + Start, I - Start);
      Start = I + 1;
    }
  }
  SyncFull();
}

namespace {

// A polygon side during the row scan: x is its column in the current row, dx and dy its full
// extent with dy above 0, endY the first row it no longer crosses, and err the rounding error of x
// scaled by 2 * dy.
struct Edge {
  int x, dx, endY, dy, err;
};

}  // namespace

// Fills by the even-odd rule: each row is painted between the 1st and 2nd crossing, the 3rd and
// 4th, and so on. The right column and bottom row are left out, so a square with corners (2,2) and
// (6,6) covers 2 to 5 both ways. The last point is joined to the first.
void TPxMask::FillPolygon(int Value, const TPoint* Points, int Count) {
  if (Count < 1 || FWidth == 0 || FHeight == 0) return;
  int32_t OldX1 = X1, OldY1 = Y1, OldX2 = X2, OldY2 = Y2;
  if (Value != 0) {
    for (int I = 0; I < Count; ++I) {
      int X = Points[I].X, Y = Points[I].Y;
      X1 = std::min(X1, X);
      Y1 = std::min(Y1, Y);
      if (X > X2) X2 = X - 1;
      if (Y > Y2) Y2 = Y - 1;
    }
    X1 = std::clamp(X1, 0, FWidth - 1);
    Y1 = std::clamp(Y1, 0, FHeight - 1);
    X2 = std::clamp(X2, 0, FWidth - 1);
    Y2 = std::clamp(Y2, 0, FHeight - 1);
  }
  int Ymin = Points[0].Y, Ymax = Points[0].Y;
  for (int I = 1; I < Count; ++I) {
    Ymin = std::min(Ymin, Points[I].Y);
    Ymax = std::max(Ymax, Points[I].Y);
  }
  // Rows outside the mask fill nothing; edges still have to be advanced
  // through them, so only the row range is clipped, not the edges.
  int64_t Rows = static_cast<int64_t>(Ymax) - Ymin + 1;
  // One list of starting sides per row, capped at 1 << 24 rows to bound the memory; sides that
  // start past the cap are dropped.
  std::vector<std::vector<Edge>> Buckets(static_cast<size_t>(std::min<int64_t>(Rows, 1 << 24)));
  for (int I = 0; I < Count; ++I) {
    TPoint A = Points[I], B = Points[(I + 1) % Count];
    // Horizontal sides add no crossing and would make dy, a divisor below, 0.
    if (A.Y == B.Y) continue;
    if (A.Y > B.Y) std::swap(A, B);
    int64_t Bucket = static_cast<int64_t>(A.Y) - Ymin;
    if (Bucket >= static_cast<int64_t>(Buckets.size())) continue;
    Buckets[static_cast<size_t>(Bucket)].push_back(Edge{A.X, B.X - A.X, B.Y, B.Y - A.Y, 0});
  }
  std::vector<Edge> Active;
  int64_t Filled = 0;
  int LastRow = std::min<int64_t>(Ymax, static_cast<int64_t>(Ymin) + static_cast<int64_t>(Buckets.size()) - 1);
  for (int Y = Ymin; Y <= LastRow; ++Y) {
    // The order within a row matters: drop ended sides, step the rest, then add new ones, which
    // must start unstepped at their top corner. Dropping at endY makes a corner where one side
    // ends and the next begins count once.
    Active.erase(std::remove_if(Active.begin(), Active.end(), [Y](const Edge& E) { return E.endY == Y; }),
                 Active.end());
    for (Edge& E : Active) {
      E.x += E.dx / E.dy;
      // Keeps x within half a pixel of the true line using integers: with dx 3 and dy 4, err
      // reaches 6, so x gains 1 and err becomes -2; then 4, no step; then 10, so x gains 1 and err
      // becomes 2. The remainder has the sign of dx, hence the two branches.
      E.err += 2 * (E.dx % E.dy);
      if (E.err > E.dy) {
        E.x += 1;
        E.err -= 2 * E.dy;
      } else if (E.err < -E.dy) {
        E.x -= 1;
        E.err += 2 * E.dy;
      }
    }
    for (const Edge& E : Buckets[static_cast<size_t>(Y - Ymin)]) Active.push_back(E);
    std::stable_sort(Active.begin(), Active.end(), [](const Edge& A, const Edge& B) {
      if (A.x != B.x) return A.x < B.x;
      // Sides at the same column are ordered by slope, so two leaving one corner are already in
      // the order in which they part. dy is positive, so cross-multiplying keeps the comparison
      // valid.
      return static_cast<int64_t>(A.dx) * B.dy < static_cast<int64_t>(B.dx) * A.dy;
    });
    if (Y < 0 || Y >= FHeight) continue;
    for (size_t I = 0; I + 1 < Active.size(); I += 2) {
      if (Active[I + 1].x - 1 < Active[I].x || Active[I + 1].x - 1 < 0 || Active[I].x >= FWidth) continue;
      Filled += FillSpan(Value, Active[I].x, Active[I + 1].x - 1, Y);
    }
  }
  if (Filled == 0) {
    // Nothing of this polygon lies in the mask: the box stays what it was.
    X1 = OldX1;
    Y1 = OldY1;
    X2 = OldX2;
    Y2 = OldY2;
  }
}

// Lowers the mask to the values of an 8-bit bitmap laid at X, Y: a strength of 200 over 128
// becomes 128, and a 1-bit pixel is cleared where the bitmap is 0. Mask pixels beyond the bitmap
// keep their value. Without DoSyncRect the box may stay too wide, but not too narrow, as values
// only fall.
void TPxMask::IntersectWithBitmap(TPxBitmap& Bitmap, int X, int Y, bool DoSyncRect) {
  TPxPixelFormat Format = Bitmap.PixelFormat();
  if (Format != px8g && Format != px8p) return;
  X = std::max(X, 0);
  Y = std::max(Y, 0);
  int W = std::min(Bitmap.Width(), FWidth - X), H = std::min(Bitmap.Height(), FHeight - Y);
  for (int AY = 0; AY < H; ++AY) {
    const uint8_t* Src = Bitmap.GetScanline(AY);
    uint8_t* Row = GetScanline(Y + AY);
    if (!Src || !Row) continue;
    for (int AX = 0; AX < W; ++AX) {
      if (FBitsPerPixel == 1) {
        if (Src[AX] == 0) SetBit(Row, X + AX, false);
      } else if (FBitsPerPixel == 8) {
        Row[X + AX] = std::min(Row[X + AX], Src[AX]);
      }
    }
  }
  if (DoSyncRect) SyncRect();
  SyncFull();
}

// Copies selected pixels from Source to Dest. The loops run in mask coordinates; an IsRect flag
// means that bitmap covers just the box, so its pixel (0, 0) belongs to (X1, Y1). Colours are
// copied only between equal formats, while the alpha step does not depend on that.
void TPxMask::CopyBitmap(TPxBitmap& Dest, TPxBitmap& Source, bool DestIsRect, bool SourceIsRect, bool CopyAlpha) {
  if (IsEmpty()) return;
  int Rx1 = X1, Ry1 = Y1, Rx2 = X2, Ry2 = Y2;
  if (SourceIsRect) {
    Rx2 = X1 + std::min({X2 - X1, Source.Width() - 1, Dest.Width() - 1});
    Ry2 = Y1 + std::min({Y2 - Y1, Source.Height() - 1, Dest.Height() - 1});
  }
  if (Rx2 < Rx1 && Ry2 < Ry1) return;
  TPxPixelFormat Sf = Source.PixelFormat(), Df = Dest.PixelFormat();
  if (Sf == Df && Sf != pxNull) {
    int Bytes = Sf == px1g ? 0 : PixelFormatBits[Sf] / 8;
    for (int Y = Ry1; Y <= Ry2; ++Y) {
      const uint8_t* M = GetScanline(Y);
      uint8_t* D = Dest.GetScanline(DestIsRect ? Y - Y1 : Y);
      // A file-backed source may share nothing with the destination row.
      const uint8_t* S = Source.LockScanline(SourceIsRect ? Y - Y1 : Y);
      if (!M || !D || !S) {
        Source.UnlockScanline(SourceIsRect ? Y - Y1 : Y);
        continue;
      }
      for (int X = Rx1; X <= Rx2; ++X) {
        int Dx = DestIsRect ? X - X1 : X, Sx = SourceIsRect ? X - X1 : X;
        if (Dx < 0 || Sx < 0 || Dx >= Dest.Width() || Sx >= Source.Width() || X < 0 || X >= FWidth) continue;
        if (FBitsPerPixel == 1) {
          if (!GetBit(M, X)) continue;
          if (Sf == px1g)
            SetBit(D, Dx, GetBit(S, Sx) != 0);
          else
            std::memcpy(D + static_cast<ptrdiff_t>(Dx) * Bytes, S + static_cast<ptrdiff_t>(Sx) * Bytes,
                        static_cast<size_t>(Bytes));
        } else {
          int Strength = M[X];
          if (Strength == 0) continue;
          if (Sf == px1g) {
            SetBit(D, Dx, GetBit(S, Sx) != 0);
          } else if (Sf == px24RGB || Sf == px32RGB || Sf == px8g || Sf == px8p) {
            // Blends byte by byte: Dv 100, Sv 200 and Strength 128 give 100 + (100 * 128 >> 8) =
            // 150.
            for (int C = 0; C < Bytes; ++C) {
              int Dv = D[Dx * Bytes + C], Sv = S[Sx * Bytes + C];
              D[Dx * Bytes + C] = static_cast<uint8_t>(Dv + (((Sv - Dv) * Strength) >> 8));
            }
          }
        }
      }
      Source.UnlockScanline(SourceIsRect ? Y - Y1 : Y);
    }
  }
  // The two flags go in reverse order here, as CopyAlphaThroughMask declares SourceIsRect first.
  if (CopyAlpha) CopyAlphaThroughMask(Dest, Source, SourceIsRect, DestIsRect);
}

// Rewrites Dest's alpha throughout the box, so unselected pixels there become 0. A Source without
// alpha counts as opaque, 255; an 8-bit mask caps the alpha, so 200 under a strength of 128 gives
// 128.
void TPxMask::CopyAlphaThroughMask(TPxBitmap& Dest, TPxBitmap& Source, bool SourceIsRect, bool DestIsRect) {
  if (IsEmpty()) return;
  int Rx1 = X1, Ry1 = Y1, Rx2 = X2, Ry2 = Y2;
  if (SourceIsRect) {
    Rx2 = X1 + std::min({X2 - X1, Source.Width() - 1, Dest.Width() - 1});
    Ry2 = Y1 + std::min({Y2 - Y1, Source.Height() - 1, Dest.Height() - 1});
  }
  TPxBitmap* DestAlpha = Dest.GetAlphaChannel();
  TPxBitmap* SourceAlpha = Source.HasAlphaChannel() ? Source.GetAlphaChannel() : nullptr;
  if (!DestAlpha) return;
  for (int Y = Ry1; Y <= Ry2; ++Y) {
    const uint8_t* M = GetScanline(Y);
    int Dy = DestIsRect ? Y - Y1 : Y, Sy = SourceIsRect ? Y - Y1 : Y;
    uint8_t* D = DestAlpha->GetScanline(Dy);
    const uint8_t* S = SourceAlpha ? SourceAlpha->LockScanline(Sy) : nullptr;
    if (M && D) {
      for (int X = Rx1; X <= Rx2; ++X) {
        int Dx = DestIsRect ? X - X1 : X, Sx = SourceIsRect ? X - X1 : X;
        if (Dx < 0 || Dx >= DestAlpha->Width() || X < 0 || X >= FWidth) continue;
        int A = 255;
        if (S) A = Sx >= 0 && Sx < SourceAlpha->Width() ? S[Sx] : 0;
        int V;
        if (FBitsPerPixel == 1)
          V = GetBit(M, X) ? A : 0;
        else
          V = M[X] != 0 ? std::min<int>(A, M[X]) : 0;
        D[Dx] = static_cast<uint8_t>(V);
      }
    }
    if (SourceAlpha) SourceAlpha->UnlockScanline(Sy);
  }
  DestAlpha->SetFull(false);
}

// Builds a copy with one byte per pixel and the top row first, scaled from a source rectangle.
// Parts of the rectangle outside the mask read as 0.
void TPxMask::Stretch(int DestWidth, int DestHeight, int SrcX, int SrcY, int SrcWidth, int SrcHeight) {
  if (DestWidth < 1 || DestHeight < 1) {
    FStretchWidth = FStretchHeight = 0;
    return;
  }
  FStretchWidth = DestWidth;
  FStretchHeight = DestHeight;
  FStretchRowLen = DestWidth;
  FStretch.assign(static_cast<size_t>(DestWidth) * DestHeight, 0);
  // Steps are fixed point with 14 fraction bits: 50 source columns over 200 give 0.25 * 16384 =
  // 4096, and column 7 reads 28672 >> 14 = 1.
  int64_t Xstep = static_cast<int64_t>(static_cast<double>(SrcWidth) / DestWidth * 16384);
  int64_t Ystep = static_cast<int64_t>(static_cast<double>(SrcHeight) / DestHeight * 16384);
  for (int Y = 0; Y < DestHeight; ++Y) {
    int Sy = SrcY + static_cast<int>((Y * Ystep) >> 14);
    uint8_t* Row = FStretch.data() + static_cast<size_t>(Y) * DestWidth;
    if (Sy < 0 || Sy >= FHeight) continue;
    for (int X = 0; X < DestWidth; ++X)
      Row[X] = static_cast<uint8_t>(std::min(GetPixel(SrcX + static_cast<int>((X * Xstep) >> 14), Sy), 255));
  }
}

const uint8_t* TPxMask::StretchRow(int Row) const {
  if (Row < 0 || Row >= FStretchHeight) return nullptr;
  return FStretch.data() + static_cast<size_t>(Row) * FStretchRowLen;
}

int TPxMask::StretchPixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FStretchWidth || Y >= FStretchHeight) return 0;
  return FStretch[static_cast<size_t>(Y) * FStretchRowLen + X];
}

void TPxMask::DrawXor(TCanvas& Canvas, int XDest, int YDest, int DestWidth, int DestHeight, int XSrc, int YSrc,
                      int SrcWidth, int SrcHeight) {
  if (FBitsPerPixel != 1 || IsEmpty() || DestWidth < 1 || DestHeight < 1 || SrcWidth < 1 || SrcHeight < 1) return;
  QImage Bits(FWidth, FHeight, QImage::Format_Mono);
  // XOR with white inverts the canvas and with black leaves it, so a second identical call removes
  // the drawing.
  Bits.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int Y = 0; Y < FHeight; ++Y)
    std::memcpy(Bits.scanLine(Y), GetScanline(Y), static_cast<size_t>(std::min<int>(FRowLen, Bits.bytesPerLine())));
  TCopyMode Saved = Canvas.CopyMode;
  Canvas.CopyMode = cmSrcInvert;
  Canvas.DrawImage(TRect{XDest, YDest, XDest + DestWidth, YDest + DestHeight}, Bits,
                   TRect{XSrc, YSrc, XSrc + SrcWidth, YSrc + SrcHeight});
  Canvas.CopyMode = Saved;
}

// Draws the selection's outline in two alternating colours, one drawn pixel wide at any zoom. It
// samples the visible part of the box at destination size; a selected pixel belongs to the outline
// when a neighbour, diagonals included, is not selected.
void TPxMask::DrawBorder(TCanvas& Canvas, int XOffset, int YOffset, int DestWidth, int DestHeight, int SrcX, int SrcY,
                         int SrcWidth, int SrcHeight, int Phase, TColor Color1, TColor Color2, TRect* Rect) {
  if (IsEmpty() || DestWidth < 1 || DestHeight < 1 || SrcWidth < 1 || SrcHeight < 1) return;
  int Bx1 = std::max(X1, SrcX), By1 = std::max(Y1, SrcY);
  int Bx2 = std::min(X2, SrcX + SrcWidth - 1), By2 = std::min(Y2, SrcY + SrcHeight - 1);
  if (Bx2 < Bx1 || By2 < By1) return;
  double Zx = static_cast<double>(DestWidth) / SrcWidth, Zy = static_cast<double>(DestHeight) / SrcHeight;
  int Dx1 = static_cast<int>((Bx1 - SrcX) * Zx), Dy1 = static_cast<int>((By1 - SrcY) * Zy);
  // Box columns 10 to 19 at double size cover 20 to 39; the max keeps at least one pixel when a
  // small zoom rounds the box away.
  int Dx2 = std::max(Dx1, static_cast<int>((Bx2 + 1 - SrcX) * Zx) - 1);
  int Dy2 = std::max(Dy1, static_cast<int>((By2 + 1 - SrcY) * Zy) - 1);
  Dx2 = std::min(Dx2, DestWidth - 1);
  Dy2 = std::min(Dy2, DestHeight - 1);
  int W = Dx2 - Dx1 + 1, H = Dy2 - Dy1 + 1;
  // Source coordinates of the drawn columns and rows, 14-bit steps.
  int64_t Xstep = static_cast<int64_t>(static_cast<double>(SrcWidth) / DestWidth * 16384);
  int64_t Ystep = static_cast<int64_t>(static_cast<double>(SrcHeight) / DestHeight * 16384);
  std::vector<int> Sx(static_cast<size_t>(W)), Sy(static_cast<size_t>(H));
  for (int C = 0; C < W; ++C) Sx[static_cast<size_t>(C)] = SrcX + static_cast<int>(((Dx1 + C) * Xstep) >> 14);
  for (int R = 0; R < H; ++R) Sy[static_cast<size_t>(R)] = SrcY + static_cast<int>(((Dy1 + R) * Ystep) >> 14);
  std::vector<uint8_t> Stretched(static_cast<size_t>(W) * H);
  for (int R = 0; R < H; ++R)
    for (int C = 0; C < W; ++C)
      Stretched[static_cast<size_t>(R) * W + C] = GetPixel(Sx[static_cast<size_t>(C)], Sy[static_cast<size_t>(R)]) != 0;
  auto On = [&](int C, int R) {
    return C >= 0 && R >= 0 && C < W && R < H && Stretched[static_cast<size_t>(R) * W + C];
  };
  auto OnEdge = [&](int S, int BoxLow, int BoxHigh, int Size) {
    return S <= BoxLow || S >= BoxHigh || S <= 0 || S >= Size - 1;
  };
  std::vector<TPoint> First, Second;
  for (int R = 0; R < H; ++R) {
    for (int C = 0; C < W; ++C) {
      if (!On(C, R)) continue;
      bool Border;
      // At the rim of the drawn area a neighbour may merely be out of view. A pixel there counts
      // as outline only if its source coordinate lies on the edge of the box or mask, or a
      // neighbour within the area is unselected; otherwise a selection running out of view would
      // get a false line.
      if (C == 0 || C == W - 1 || R == 0 || R == H - 1) {
        Border = ((C == 0 || C == W - 1) && OnEdge(Sx[static_cast<size_t>(C)], X1, X2, FWidth)) ||
                 ((R == 0 || R == H - 1) && OnEdge(Sy[static_cast<size_t>(R)], Y1, Y2, FHeight));
        if (!Border)
          for (int Dy = -1; Dy <= 1 && !Border; ++Dy)
            for (int Dx = -1; Dx <= 1 && !Border; ++Dx) {
              int Nc = C + Dx, Nr = R + Dy;
              if (Nc >= 0 && Nr >= 0 && Nc < W && Nr < H && !On(Nc, Nr)) Border = true;
            }
      } else {
        Border = !On(C - 1, R - 1) || !On(C, R - 1) || !On(C + 1, R - 1) || !On(C - 1, R) || !On(C + 1, R) ||
                 !On(C - 1, R + 1) || !On(C, R + 1) || !On(C + 1, R + 1);
      }
      if (!Border) continue;
      // The colour changes whenever X + Y + Phase passes a multiple of 4, giving diagonal stripes
      // with a period of 8; a caller that raises Phase between calls makes them travel.
      int X = XOffset + Dx1 + C, Y = YOffset + Dy1 + R;
      ((X + Y + Phase) & 4 ? First : Second).push_back(TPoint{X, Y});
    }
  }
  Canvas.SetPixels(First, Color1);
  Canvas.SetPixels(Second, Color2);
  // The area inside the outline, right and bottom exclusive: drawn columns 20 to 39 give 21 and
  // 39. Early returns leave Rect untouched.
  if (Rect) *Rect = TRect{XOffset + Dx1 + 1, YOffset + Dy1 + 1, XOffset + Dx2, YOffset + Dy2};
}

// Tints the unselected part of a 24-bit bitmap, replacing the stored Stretch copy on the way. A
// mask without selected pixels tints the whole destination.
void TPxMask::DrawOutside(TBitmap& Bitmap, int XDest, int YDest, int DestWidth, int DestHeight, int SrcX, int SrcY,
                          int SrcWidth, int SrcHeight, int Opacity, TColor Color) {
  if (Bitmap.PixelFormat() != pf24bit || DestWidth < 1 || DestHeight < 1) return;
  Stretch(DestWidth, DestHeight, SrcX, SrcY, SrcWidth, SrcHeight);
  TColor C = ColorToRGB(Color);
  double W = Opacity / 255.0;
  // TColor keeps red in the low byte, while the bitmap's bytes run blue, green, red, so P[0] takes
  // Cb.
  int Cr = C & 0xFF, Cg = (C >> 8) & 0xFF, Cb = (C >> 16) & 0xFF;
  for (int Y = 0; Y < DestHeight; ++Y) {
    int By = YDest + Y;
    uint8_t* Row = Bitmap.ScanLine(By);
    if (!Row) continue;
    const uint8_t* M = StretchRow(Y);
    for (int X = 0; X < DestWidth; ++X) {
      int Bx = XDest + X;
      if (Bx < 0 || Bx >= Bitmap.Width() || M[X] != 0) continue;
      uint8_t* P = Row + 3 * Bx;
      // -1 ignores Color and sets every second pixel to gray in a checkerboard; otherwise Opacity
      // 0 leaves a pixel as it is and 255 replaces it with Color.
      if (Opacity == -1) {
        if ((X & 1) == (Y & 1)) P[0] = P[1] = P[2] = 97;
      } else {
        P[0] = static_cast<uint8_t>(W * Cb + (1 - W) * P[0]);
        P[1] = static_cast<uint8_t>(W * Cg + (1 - W) * P[1]);
        P[2] = static_cast<uint8_t>(W * Cr + (1 - W) * P[2]);
      }
    }
  }
}

}  // namespace vindral
