// TPxBitmap: whole-image copies, masks in and out, and rectangle operations.
#include <algorithm>
#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxDibbitmap.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxMask.h"

namespace vindral {

namespace {

// Moves pixels between TPxBitmap, TBitmap, TPxDibbitmap and TPxMask, for whole images and for
// rectangles. The whole-image copies first settle size, format and storage, then fill the rows,
// then carry over palette, alpha and flags as each method needs. Rectangle work rests on
// CopyRectTo, which clips and copies between images that already exist; MoveRect builds on it
// through a temporary image, and Resize builds on MoveRect. The selection methods leave the masked
// pixels to TPxMask and take care of box size, palette and alpha here. FUll, the flag for an image
// at full value, is copied or cleared along the way.
TPixelFormat VclFormatFor(TPxPixelFormat Format) {
  switch (Format) {
    case px1g:
      return pf1bit;
    case px8p:
    case px8g:
      return pf8bit;
    case px32RGB:
      return pf32bit;
    default:
      return pf24bit;
  }
}

// The nearest format a TBitmap holds.
TPxPixelFormat HoldableFormat(TPxPixelFormat Format) {
  // Gray formats with more depth stay gray at px8g, while the remaining colour formats become
  // px24RGB. Assign compares the result with the source format to decide whether a conversion is
  // needed first.
  switch (Format) {
    case px1g:
    case px8p:
    case px8g:
    case px24RGB:
    case px32RGB:
      return Format;
    case px16g:
    case px32f:
      return px8g;
    default:
      return px24RGB;
  }
}

// A result of 0 means the format has no byte-wise copy in CopyRectTo. Both px1g and px32RGB end
// there; px1g is handled bit by bit instead.
int PixelBytes(TPxPixelFormat Format) {
  switch (Format) {
    case px8p:
    case px8g:
      return 1;
    case px16g:
      return 2;
    case px24RGB:
    case pxCIELab:
      return 3;
    case px32f:
    case pxCMYK:
      return 4;
    case pxRGB48:
      return 6;
    default:
      return 0;
  }
}

}  // namespace

// Copies pixels, palette, alpha and FBwMethod while keeping this object's own FLocation. A TBitmap
// source is handed to AssignTBitmap, and assigning an image to itself changes no pixels.
void TPxBitmap::Assign(TObject* Source) {
  FNeedsRealloc = true;
  if (auto* Vcl = dynamic_cast<TBitmap*>(Source)) {
    AssignTBitmap(*Vcl);
    return;
  }
  auto* ASource = dynamic_cast<TPxBitmap*>(Source);
  if (!ASource || ASource == this) return;
  TPxBitmap& Src = *ASource;
  if (FLocation == pxTBitmap) {
    if (Src.IsEmpty()) return;
    TPxPixelFormat Format = HoldableFormat(Src.PixelFormat());
    if (Format != Src.PixelFormat()) {
      // A TBitmap cannot hold this format: a converted copy is assigned.
      TPxBitmap Copy;
      // The copy lives in memory, so its own Assign takes the other branch and keeps the source
      // format until SetPixelFormat converts it. The nested Assign then meets a format that can be
      // held: px16g becomes px8g here, and HoldableFormat(px8g) is px8g, so the recursion ends.
      // That nested call also does the palette, alpha and FBwMethod steps, hence the return.
      Copy.SetLocation(pxMemory);
      Copy.Assign(Src);
      Copy.SetPixelFormat(Format);
      Assign(Copy);
      return;
    }
    FAlphaChannel.reset();
    FPalette.reset();
    FPaletteLength = 0;
    if (!FVclBitmap) {
      FVclBitmap = new TBitmap;
      FExternalVclBitmap = false;
    }
    FWidth = Src.Width();
    FHeight = Src.Height();
    FPixelFormat = Format;
    FRowAlignment = Src.FRowAlignment;
    // Shrinking to one pixel first keeps the format change from working on the whole old image.
    // The real size follows once the format is set.
    FVclBitmap->SetSize(1, 1);
    FVclBitmap->SetPixelFormat(VclFormatFor(Format));
    FVclBitmap->SetSize(FWidth, FHeight);
    // px8p and px8g both map to pf8bit, so the gray ramp is what makes each stored byte show as
    // that level of gray. Entry 128, for example, is (128, 128, 128).
    if (Format == px8g) {
      QList<QRgb> Table(256);
      for (int I = 0; I < 256; ++I) Table[I] = qRgb(I, I, I);
      FVclBitmap->SetColorTable(Table);
    }
    FBitCount = PixelFormatBits[Format];
    FChannelCount = PixelFormatChannels[Format];
    // The row length is the one TBitmap chose, not one computed here, and it must be known before
    // the scanline table is built and rows are copied.
    FRowLen = FVclBitmap->BytesPerLine();
    BuildScanlineTable();
    UpdateRowAccess();
    CopyRowsFrom(Src);
    FUll = Src.FUll;
  } else {
    FreeImage(true);
    FWidth = Src.Width();
    FHeight = Src.Height();
    FPixelFormat = Src.PixelFormat();
    FRowAlignment = Src.FRowAlignment;
    // On failure the partial image is freed, and the source format is set again afterwards so that
    // this object still reports it.
    if (!AllocateImage()) {
      FreeImage(true);
      FPixelFormat = Src.FPixelFormat;
      FNeedsRealloc = false;
      return;
    }
    FNeedsRealloc = false;
    FUll = Src.FUll;
    // With equal row lengths the two files have the same layout, so one block copy replaces the
    // loop over rows. Mapped rows are released on both sides first, since the copy works on the
    // buffers beneath them. The product is formed in 64 bits because a large image can pass the
    // range of int.
    if (FLocation == pxFile && Src.FLocation == pxFile && FRowLen == Src.FRowLen) {
      Src.ReleaseMappedRows();
      ReleaseMappedRows();
      Src.FIleBuffer->CopyTo(*FIleBuffer, static_cast<int64_t>(FRowLen) * FHeight, 0);
    } else {
      CopyRowsFrom(Src);
    }
  }
  // An alpha image carries no alpha of its own, so the nested Assign stops here after one level.
  // If the source has no channel, an old one is dropped rather than left beside the new pixels.
  if (!FIsAlpha) {
    if (Src.HasAlphaChannel()) {
      TPxBitmap* Alpha = GetAlphaChannel();
      if (Alpha) Alpha->Assign(Src.FAlphaChannel.get());
    } else {
      FAlphaChannel.reset();
    }
  }
  Src.CopyPaletteTo(this);
  FBwMethod = Src.FBwMethod;
}

// Replaces pixels, format and palette but keeps this image's alpha channel, row alignment and
// FBwMethod. An empty source changes nothing, unlike a call that clears the image.
void TPxBitmap::AssignImage(TPxBitmap& Source) {
  if (&Source == this || Source.IsEmpty()) return;
  FNeedsRealloc = true;
  if (FLocation == pxTBitmap) {
    // Assign overwrites the alpha channel, alignment and method, so they are set aside and put
    // back after it. Moving the channel out also keeps Assign from resetting or writing into it.
    std::unique_ptr<TPxBitmap> Alpha = std::move(FAlphaChannel);
    int Alignment = FRowAlignment;
    uint8_t Method = FBwMethod;
    Assign(Source);
    FRowAlignment = Alignment;
    FBwMethod = Method;
    FAlphaChannel = std::move(Alpha);
    FUll = false;
    return;
  }
  FreeImage(false);
  FWidth = Source.Width();
  FHeight = Source.Height();
  FPixelFormat = Source.PixelFormat();
  if (!AllocateImage()) {
    // The channel is held in a local across FreeImage(true), so it outlives the failed allocation.
    std::unique_ptr<TPxBitmap> Alpha = std::move(FAlphaChannel);
    FreeImage(true);
    FAlphaChannel = std::move(Alpha);
    FPixelFormat = Source.FPixelFormat;
    FNeedsRealloc = false;
    return;
  }
  FNeedsRealloc = false;
  if (FLocation == pxFile && Source.FLocation == pxFile && FRowLen == Source.FRowLen) {
    Source.ReleaseMappedRows();
    ReleaseMappedRows();
    Source.FIleBuffer->CopyTo(*FIleBuffer, static_cast<int64_t>(FRowLen) * FHeight, 0);
  } else {
    CopyRowsFrom(Source);
  }
  Source.CopyPaletteTo(this);
  FUll = false;
}

// With FLocation at pxTBitmap the bitmap is taken over as a TBitmap and the fields are read back
// from it. Otherwise its rows are converted into storage allocated here.
void TPxBitmap::AssignTBitmap(TBitmap& Bitmap) {
  if (&Bitmap == FVclBitmap) return;
  TPixelFormat Pf = Bitmap.PixelFormat();
  if (Pf == pfDevice || Pf == pfCustom) Pf = pf32bit;  // held as 32-bit rows here
  if (FLocation == pxTBitmap) {
    // The conversion is made on the caller's Bitmap, which stays pf24bit afterwards. 15-bit,
    // 16-bit and 8-bit sources take this path.
    if (Pf != pf1bit && Pf != pf24bit && Pf != pf32bit) Bitmap.SetPixelFormat(pf24bit);
    FAlphaChannel.reset();
    if (!FVclBitmap) {
      FVclBitmap = new TBitmap;
      FExternalVclBitmap = false;
    }
    *FVclBitmap = Bitmap;
    // Qt images share their pixels until one side writes; detaching gives this object its own copy
    // before rows are accessed directly.
    FVclBitmap->Image().detach();
    if (FVclBitmap->PixelFormat() == pfDevice) FVclBitmap->SetPixelFormat(pf32bit);
    // The key, size and format of the former image are cleared before SyncFromTBitmap, so no stale
    // value is there when it reads the new bitmap.
    FVclKey = 0;
    FWidth = FHeight = 0;
    FPixelFormat = pxNull;
    SyncFromTBitmap();
    FUll = false;
    return;
  }
  int W = Bitmap.Width(), H = Bitmap.Height();
  QList<QRgb> Table = Bitmap.ColorTable();
  // TRGB is stored blue first, so the QRgb parts are listed in reverse. An index past the end of
  // the table gives black.
  auto Entry = [&](int I) {
    QRgb C = I < Table.size() ? Table[I] : 0;
    return TRGB{static_cast<uint8_t>(qBlue(C)), static_cast<uint8_t>(qGreen(C)), static_cast<uint8_t>(qRed(C))};
  };
  // px24RGB also serves the 15-bit and 16-bit sources, which are widened below. A 1-bit image that
  // is not monochrome becomes px8p, because px1g has no place for its two colours.
  TPxPixelFormat Format = px24RGB;
  bool Monochrome = Bitmap.Monochrome();
  if (Pf == pf1bit)
    Format = Monochrome ? px1g : px8p;
  else if (Pf == pf8bit)
    Format = px8p;
  else if (Pf == pf32bit)
    Format = px32RGB;
  if (!Allocate(W, H, Format)) return;
  // Palette entries beyond the source table stay zero, so a two-colour bitmap fills entries 0 and
  // 1 only.
  if (Format == px8p) {
    TRGB Palette[256] = {};
    for (int I = 0; I < 256 && I < Table.size(); ++I) Palette[I] = Entry(I);
    SetPalette(Palette, 256);
  }
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* Src = static_cast<const TBitmap&>(Bitmap).ScanLine(Y);
    uint8_t* Dst = GetScanline(Y);
    if (!Src || !Dst) continue;
    switch (Pf) {
      // Monochrome rows keep their packed bits. Otherwise each bit is spread to a byte of 0 or 1,
      // which indexes the palette set above.
      case pf1bit:
        if (Monochrome)
          std::memcpy(Dst, Src, static_cast<size_t>(std::min(FRowLen, Bitmap.BytesPerLine())));
        else
          for (int X = 0; X < W; ++X) Dst[X] = GetBit(Src, X) ? 1 : 0;
        break;
      case pf8bit:
      case pf24bit:
      case pf32bit:
        std::memcpy(Dst, Src, static_cast<size_t>(std::min(FRowLen, Bitmap.BytesPerLine())));
        break;
      case pf15bit:
        // Five bits per channel are moved to the top of a byte with the low bits left zero, so 31
        // becomes 248 and 0x7FFF is stored as (248, 248, 248).
        for (int X = 0; X < W; ++X) {
          uint16_t V;
          std::memcpy(&V, Src + 2 * X, 2);
          Dst[3 * X + 2] = static_cast<uint8_t>(((V >> 10) & 31) << 3);
          Dst[3 * X + 1] = static_cast<uint8_t>(((V >> 5) & 31) << 3);
          Dst[3 * X] = static_cast<uint8_t>((V & 31) << 3);
        }
        break;
      case pf16bit:
        // Green has six bits here and is shifted by two, so 63 becomes 252 and 0xFFFF gives red
        // 248, green 252, blue 248.
        for (int X = 0; X < W; ++X) {
          uint16_t V;
          std::memcpy(&V, Src + 2 * X, 2);
          Dst[3 * X + 2] = static_cast<uint8_t>((V >> 11) << 3);
          Dst[3 * X + 1] = static_cast<uint8_t>(((V >> 5) & 63) << 2);
          Dst[3 * X] = static_cast<uint8_t>((V & 31) << 3);
        }
        break;
      default:
        break;
    }
  }
  FUll = false;
}

void TPxBitmap::CopyFromTPxDibbitmap(TPxDibbitmap* Source) {
  if (!Source) return;
  int Bits = Source->GetBitCount();
  TPxPixelFormat Format = Bits == 1 ? px1g : Bits == 8 ? px8g : px24RGB;
  if (FLocation == pxTBitmap && Format == px8g) Format = px24RGB;
  if (!Allocate(Source->Width(), Source->Height(), Format)) return;
  if (Bits != 1 && Bits != 8 && Bits != 24) return;
  // Row padding can differ between the two images, so the shorter row bounds each copy.
  int Bytes = std::min(FRowLen, Source->GetRowLen());
  for (int Y = 0; Y < FHeight; ++Y) {
    uint8_t* Dst = GetScanline(Y);
    const uint8_t* Src = Source->GetScanline(Y);
    if (Dst && Src) std::memcpy(Dst, Src, static_cast<size_t>(Bytes));
  }
}

// A null mask stands for everything selected: the image keeps its size and is filled with 255.
// Masks that are neither 1-bit nor 8-bit leave the image untouched.
void TPxBitmap::CopyFromTPxMask(TPxMask* Mask) {
  if (!Mask) {
    Fill(255);
    return;
  }
  int Bits = Mask->BitsPerPixel();
  if (Bits != 1 && Bits != 8) return;
  if (!Allocate(Mask->Width(), Mask->Height(), Bits == 1 ? px1g : px8g)) return;
  int Bytes = std::min(FRowLen, Mask->RowLen());
  for (int Y = 0; Y < FHeight; ++Y) {
    uint8_t* Dst = GetScanline(Y);
    const uint8_t* Src = Mask->GetScanline(Y);
    if (Dst && Src) std::memcpy(Dst, Src, static_cast<size_t>(Bytes));
  }
  FUll = Mask->Full();
}

// Formats other than px1g, px8g and px24RGB return before the mask is touched. The gray ones are
// copied row by row at their own depth, and colour is reduced to an 8-bit gray.
void TPxBitmap::CopyToTPxMask(TPxMask& Mask) {
  TPxPixelFormat Format = PixelFormat();
  if (Format != px1g && Format != px8g && Format != px24RGB) return;
  Mask.AllocateBits(FWidth, FHeight, Format == px1g ? 1 : 8);
  if (Mask.BitsPerPixel() == 0) return;
  int Wr = GrayWeightRed, Wg = GrayWeightGreen, Wb = GrayWeightBlue;
  for (int Y = 0; Y < FHeight; ++Y) {
    const uint8_t* Src = GetScanline(Y);
    uint8_t* Dst = Mask.GetScanline(Y);
    if (!Src || !Dst) continue;
    // The weights count as percentages because of the division by 100. Src[2] is red, as pixels
    // are stored blue first.
    if (Format == px24RGB) {
      for (int X = 0; X < FWidth; ++X, Src += 3)
        Dst[X] = static_cast<uint8_t>((Src[2] * Wr + Src[1] * Wg + Src[0] * Wb) / 100);
    } else {
      std::memcpy(Dst, Src, static_cast<size_t>(std::min(FRowLen, Mask.RowLen())));
    }
  }
  // The gray values computed from colour are not examined, so the mask is not declared full for
  // them.
  Mask.SetFull(Format == px24RGB ? false : FUll);
}

namespace {

// The rectangle of CopyRectTo clipped to both images; False when empty.
bool ClipRect(int Sw, int Sh, int Dw, int Dh, int& SrcX, int& SrcY, int& DstX, int& DstY, int& Width, int& Height) {
  // The part left of the destination is cut off and the source start moves with it. With DstX -10,
  // SrcX 0 and Width 50, the copy becomes DstX 0, SrcX 10 and Width 40.
  if (DstX < 0) {
    SrcX -= DstX;
    Width += DstX;
    DstX = 0;
  }
  if (DstY < 0) {
    SrcY -= DstY;
    Height += DstY;
    DstY = 0;
  }
  // The inner max keeps the upper bound from falling below 0 for an image without pixels, as
  // std::clamp requires ordered bounds.
  SrcX = std::clamp(SrcX, 0, std::max(Sw - 1, 0));
  SrcY = std::clamp(SrcY, 0, std::max(Sh - 1, 0));
  DstX = std::clamp(DstX, 0, std::max(Dw - 1, 0));
  DstY = std::clamp(DstY, 0, std::max(Dh - 1, 0));
  // The size is cut to what remains in both images: SrcX 80 in a source 100 wide leaves at most 20
  // columns. A width or height that was zero or negative stays so and makes the result false.
  Width = std::min({Width, Sw - SrcX, Dw - DstX});
  Height = std::min({Height, Sh - SrcY, Dh - DstY});
  return Width > 0 && Height > 0;
}

}  // namespace

// No general conversion is done: formats must match, except that px1g can be expanded into
// px24RGB. Other pairs, and px32RGB, return without writing.
void TPxBitmap::CopyRectTo(TPxBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int Width, int Height) {
  if (IsEmpty() || Dest.IsEmpty()) return;
  if (!ClipRect(this->Width(), this->Height(), Dest.Width(), Dest.Height(), SrcX, SrcY, DstX, DstY, Width, Height))
    return;
  TPxPixelFormat Sf = PixelFormat(), Df = Dest.PixelFormat();
  int Bytes = Sf == Df ? PixelBytes(Sf) : 0;
  bool Bits = Sf == px1g && Df == px1g;
  bool Expand = Sf == px1g && Df == px24RGB;
  if (!Bits && !Expand && Bytes == 0) return;
  bool Same = &Dest == this;
  std::vector<uint8_t> Staging;
  for (int I = 0; I < Height; ++I) {
    // Rows of a file-backed source are locked so the destination row of the
    // same call cannot replace them.
    const uint8_t* Src = LockScanline(SrcY + I);
    if (!Src) continue;
    // Within one image the source row is copied out and unlocked before the destination row is
    // fetched. The write then cannot disturb bytes still to be read from that row.
    if (Same) {
      Staging.assign(Src, Src + FRowLen);
      UnlockScanline(SrcY + I);
      Src = Staging.data();
    }
    uint8_t* Dst = Dest.GetScanline(DstY + I);
    if (Dst) {
      // Bit positions need not fall on byte borders, so whole bytes cannot simply be moved. The
      // last argument is the number of row bytes from the one holding SrcX: a row of 16 bytes with
      // SrcX 20 leaves 14.
      if (Bits) {
        CopyBitsUnaligned(Dst, Src, DstX, SrcX, Width, FRowLen - SrcX / 8);
      } else if (Expand) {
        for (int X = 0; X < Width; ++X) {
          uint8_t V = GetBit(Src, SrcX + X) ? 255 : 0;
          uint8_t* P = Dst + 3 * static_cast<ptrdiff_t>(DstX + X);
          P[0] = P[1] = P[2] = V;
        }
      } else {
        std::memmove(Dst + static_cast<ptrdiff_t>(DstX) * Bytes, Src + static_cast<ptrdiff_t>(SrcX) * Bytes,
                     static_cast<size_t>(Width) * Bytes);
      }
    }
    if (!Same) UnlockScanline(SrcY + I);
  }
}

// Keeps the larger alpha of each pair, so 40 over 200 stays 200 and overlapping pastes never lower
// coverage. GetAlphaChannel creates an opaque channel where one is missing, and gives null if
// either image is itself an alpha channel.
void TPxBitmap::MergeAlphaRectTo(TPxBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int Width, int Height) {
  TPxBitmap* Sa = GetAlphaChannel();
  TPxBitmap* Da = Dest.GetAlphaChannel();
  if (!Sa || !Da) return;
  if (!ClipRect(Sa->Width(), Sa->Height(), Da->Width(), Da->Height(), SrcX, SrcY, DstX, DstY, Width, Height)) return;
  for (int I = 0; I < Height; ++I) {
    const uint8_t* Src = Sa->LockScanline(SrcY + I);
    uint8_t* Dst = Da->GetScanline(DstY + I);
    if (Src && Dst)
      for (int X = 0; X < Width; ++X) Dst[DstX + X] = std::max(Dst[DstX + X], Src[SrcX + X]);
    Sa->UnlockScanline(SrcY + I);
  }
  if (Dest.FAlphaChannel) Dest.FAlphaChannel->SetFull(false);
}

// The corners are inclusive, so 10 to 19 is ten pixels. px32RGB returns early because CopyRectTo
// has no copy for it.
void TPxBitmap::MoveRect(int SrcX1, int SrcY1, int SrcX2, int SrcY2, int DstX, int DstY, double FillValue, bool Fill) {
  TPxPixelFormat Format = PixelFormat();
  if (Format == px32RGB || Format == pxNull || IsEmpty()) return;
  int W = SrcX2 - SrcX1 + 1, H = SrcY2 - SrcY1 + 1;
  if (W < 1 || H < 1) return;
  TPxBitmap Temp;
  Temp.SetLocation(FLocation == pxTBitmap ? pxMemory : FLocation);
  if (!Temp.Allocate(W, H, Format == px16g && FLocation == pxTBitmap ? px8g : Format)) return;
  // The order matters: the rectangle is saved, its old place is filled, and only then is it
  // written to the target. This lets source and target overlap without the fill erasing moved
  // pixels.
  CopyRectTo(Temp, SrcX1, SrcY1, 0, 0, W, H);
  if (Fill) FillRect(SrcX1, SrcY1, SrcX2, SrcY2, FillValue);
  Temp.CopyRectTo(*this, 0, 0, DstX, DstY, W, H);
}

// Cropping moves the part to keep to the top left before the size changes, because the cut falls
// on the right and bottom. Growing moves the image after the size changes, when there is room for
// it.
void TPxBitmap::Resize(int NewWidth, int NewHeight, double Background, int AlphaFill, TPxHorzAlign HorzAlign,
                       TPxVertAlign VertAlign) {
  if (NewWidth < 1 || NewHeight < 1) return;
  // The old size is kept in locals, since both lambdas still need it after SetWidth and SetHeight.
  int W = Width(), H = Height();
  auto Shrink = [&](TPxBitmap& B, double Fill) {
    // From 100 to 60 wide, centring moves columns 20 to 79 to column 0, and right alignment moves
    // columns 40 to 99. Left alignment needs no move.
    if (NewWidth < W) {
      if (HorzAlign == ihaCenter)
        B.MoveRect((W - NewWidth) / 2, 0, (W - NewWidth) / 2 + NewWidth - 1, H - 1, 0, 0, Fill, true);
      if (HorzAlign == ihaRight) B.MoveRect(W - NewWidth, 0, W - 1, H - 1, 0, 0, Fill, true);
    }
    if (NewHeight < H) {
      if (VertAlign == ivaCenter)
        B.MoveRect(0, (H - NewHeight) / 2, W - 1, (H - NewHeight) / 2 + NewHeight - 1, 0, 0, Fill, true);
      if (VertAlign == ivaBottom) B.MoveRect(0, H - NewHeight, W - 1, H - 1, 0, 0, Fill, true);
    }
  };
  auto Grow = [&](TPxBitmap& B, double Fill) {
    // From 60 to 100 wide, columns 60 to 99 are filled first, then centring moves the image to
    // column 20 and right alignment to column 40. MoveRect fills the place it leaves.
    if (W < NewWidth) {
      B.FillRect(W, 0, NewWidth - 1, NewHeight - 1, Fill);
      if (HorzAlign == ihaCenter) B.MoveRect(0, 0, W - 1, H - 1, (NewWidth - W) / 2, 0, Fill, true);
      if (HorzAlign == ihaRight) B.MoveRect(0, 0, W - 1, H - 1, NewWidth - W, 0, Fill, true);
    }
    if (H < NewHeight) {
      B.FillRect(0, H, NewWidth - 1, NewHeight - 1, Fill);
      if (VertAlign == ivaCenter) B.MoveRect(0, 0, NewWidth - 1, H - 1, 0, (NewHeight - H) / 2, Fill, true);
      if (VertAlign == ivaBottom) B.MoveRect(0, 0, NewWidth - 1, H - 1, 0, NewHeight - H, Fill, true);
    }
  };
  Shrink(*this, Background);
  if (FAlphaChannel) Shrink(*FAlphaChannel, AlphaFill);
  SetWidth(NewWidth);
  SetHeight(NewHeight);
  Grow(*this, Background);
  if (FAlphaChannel) Grow(*FAlphaChannel, AlphaFill);
}

// Dest gets the size of the mask's box, whose corners are inclusive: 10 to 29 gives 20 columns. An
// empty mask leaves Dest as it was.
void TPxBitmap::CopySelection(TPxBitmap& Dest, TPxMask& Mask) {
  if (Mask.IsEmpty()) return;
  if (!Dest.Allocate(Mask.X2 - Mask.X1 + 1, Mask.Y2 - Mask.Y1 + 1, PixelFormat())) return;
  CopyPaletteTo(&Dest);
  // The box is copied as a whole before the mask's own copy, so Dest does not start from freshly
  // allocated rows. In that second copy Dest is box-sized while this image is full-sized, which
  // the two flags state.
  CopyRectTo(Dest, Mask.X1, Mask.Y1, 0, 0, Dest.Width(), Dest.Height());
  Mask.CopyBitmap(Dest, *this, /*DestIsRect=*/true, /*SourceIsRect=*/false, /*CopyAlpha=*/true);
}

// The reverse of CopySelection: this image is the box-sized one and Dest the full one, so the
// flags change places.
void TPxBitmap::PasteSelection(TPxBitmap& Dest, TPxMask& Mask) {
  if (Mask.IsEmpty()) return;
  Mask.CopyBitmap(Dest, *this, /*DestIsRect=*/false, /*SourceIsRect=*/true, /*CopyAlpha=*/false);
  // Alpha is pasted by a second masked copy, which is why CopyAlpha is false in both calls. Dest
  // gains a channel here if it had none, but only when this image has one to give.
  if (FAlphaChannel) {
    TPxBitmap* DestAlpha = Dest.GetAlphaChannel();
    if (DestAlpha) {
      Mask.CopyBitmap(*DestAlpha, *FAlphaChannel, /*DestIsRect=*/false, /*SourceIsRect=*/true, /*CopyAlpha=*/false);
      DestAlpha->SetFull(false);
    }
  }
}

}  // namespace vindral
