// TPxBitmap: whole-image copies, masks in and out, and rectangle operations.
#include <algorithm>
#include <cstring>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxDibbitmap.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxMask.h"

namespace vindral {

namespace {

TPixelFormat VclFormatFor(TPxPixelFormat Format) {
  switch (Format) {
    case px1g: return pf1bit;
    case px8p:
    case px8g: return pf8bit;
    case px32RGB: return pf32bit;
    default: return pf24bit;
  }
}

// The nearest format a TBitmap holds.
TPxPixelFormat HoldableFormat(TPxPixelFormat Format) {
  switch (Format) {
    case px1g:
    case px8p:
    case px8g:
    case px24RGB:
    case px32RGB: return Format;
    case px16g:
    case px32f: return px8g;
    default: return px24RGB;
  }
}

int PixelBytes(TPxPixelFormat Format) {
  switch (Format) {
    case px8p:
    case px8g: return 1;
    case px16g: return 2;
    case px24RGB:
    case pxCIELab: return 3;
    case px32f:
    case pxCMYK: return 4;
    case pxRGB48: return 6;
    default: return 0;
  }
}

}  // namespace

void TPxBitmap::Assign(TObject* Source) {
  NeedsRealloc_ = true;
  if (auto* vcl = dynamic_cast<TBitmap*>(Source)) {
    AssignTBitmap(*vcl);
    return;
  }
  auto* source = dynamic_cast<TPxBitmap*>(Source);
  if (!source || source == this) return;
  TPxBitmap& src = *source;
  if (Location_ == pxTBitmap) {
    if (src.IsEmpty()) return;
    TPxPixelFormat format = HoldableFormat(src.PixelFormat());
    if (format != src.PixelFormat()) {
      // A TBitmap cannot hold this format: a converted copy is assigned.
      TPxBitmap copy;
      copy.SetLocation(pxMemory);
      copy.Assign(src);
      copy.SetPixelFormat(format);
      Assign(copy);
      return;
    }
    AlphaChannel_.reset();
    Palette_.reset();
    PaletteLength_ = 0;
    if (!VclBitmap_) {
      VclBitmap_ = new TBitmap;
      ExternalVclBitmap_ = false;
    }
    Width_ = src.Width();
    Height_ = src.Height();
    PixelFormat_ = format;
    RowAlignment_ = src.RowAlignment_;
    VclBitmap_->SetSize(1, 1);
    VclBitmap_->SetPixelFormat(VclFormatFor(format));
    VclBitmap_->SetSize(Width_, Height_);
    if (format == px8g) {
      QList<QRgb> table(256);
      for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
      VclBitmap_->SetColorTable(table);
    }
    BitCount_ = PixelFormatBits[format];
    ChannelCount_ = PixelFormatChannels[format];
    RowLen_ = VclBitmap_->BytesPerLine();
    BuildScanlineTable();
    UpdateRowAccess();
    CopyRowsFrom(src);
    Full_ = src.Full_;
  } else {
    FreeImage(true);
    Width_ = src.Width();
    Height_ = src.Height();
    PixelFormat_ = src.PixelFormat();
    RowAlignment_ = src.RowAlignment_;
    if (!AllocateImage()) {
      FreeImage(true);
      PixelFormat_ = src.PixelFormat_;
      NeedsRealloc_ = false;
      return;
    }
    NeedsRealloc_ = false;
    Full_ = src.Full_;
    if (Location_ == pxFile && src.Location_ == pxFile && RowLen_ == src.RowLen_) {
      src.ReleaseMappedRows();
      ReleaseMappedRows();
      src.FileBuffer_->CopyTo(*FileBuffer_, static_cast<int64_t>(RowLen_) * Height_, 0);
    } else {
      CopyRowsFrom(src);
    }
  }
  if (!IsAlpha_) {
    if (src.HasAlphaChannel()) {
      TPxBitmap* alpha = GetAlphaChannel();
      if (alpha) alpha->Assign(src.AlphaChannel_.get());
    } else {
      AlphaChannel_.reset();
    }
  }
  src.CopyPaletteTo(this);
  BWMethod_ = src.BWMethod_;
}

void TPxBitmap::AssignImage(TPxBitmap& Source) {
  if (&Source == this || Source.IsEmpty()) return;
  NeedsRealloc_ = true;
  if (Location_ == pxTBitmap) {
    std::unique_ptr<TPxBitmap> alpha = std::move(AlphaChannel_);
    int alignment = RowAlignment_;
    uint8_t method = BWMethod_;
    Assign(Source);
    RowAlignment_ = alignment;
    BWMethod_ = method;
    AlphaChannel_ = std::move(alpha);
    Full_ = false;
    return;
  }
  FreeImage(false);
  Width_ = Source.Width();
  Height_ = Source.Height();
  PixelFormat_ = Source.PixelFormat();
  if (!AllocateImage()) {
    std::unique_ptr<TPxBitmap> alpha = std::move(AlphaChannel_);
    FreeImage(true);
    AlphaChannel_ = std::move(alpha);
    PixelFormat_ = Source.PixelFormat_;
    NeedsRealloc_ = false;
    return;
  }
  NeedsRealloc_ = false;
  if (Location_ == pxFile && Source.Location_ == pxFile && RowLen_ == Source.RowLen_) {
    Source.ReleaseMappedRows();
    ReleaseMappedRows();
    Source.FileBuffer_->CopyTo(*FileBuffer_, static_cast<int64_t>(RowLen_) * Height_, 0);
  } else {
    CopyRowsFrom(Source);
  }
  Source.CopyPaletteTo(this);
  Full_ = false;
}

void TPxBitmap::AssignTBitmap(TBitmap& Bitmap) {
  if (&Bitmap == VclBitmap_) return;
  TPixelFormat pf = Bitmap.PixelFormat();
  if (pf == pfDevice || pf == pfCustom) pf = pf32bit;  // held as 32-bit rows here
  if (Location_ == pxTBitmap) {
    if (pf != pf1bit && pf != pf24bit && pf != pf32bit) Bitmap.SetPixelFormat(pf24bit);
    AlphaChannel_.reset();
    if (!VclBitmap_) {
      VclBitmap_ = new TBitmap;
      ExternalVclBitmap_ = false;
    }
    *VclBitmap_ = Bitmap;
    VclBitmap_->Image().detach();
    if (VclBitmap_->PixelFormat() == pfDevice) VclBitmap_->SetPixelFormat(pf32bit);
    VclKey_ = 0;
    Width_ = Height_ = 0;
    PixelFormat_ = pxNull;
    SyncFromTBitmap();
    Full_ = false;
    return;
  }
  int w = Bitmap.Width(), h = Bitmap.Height();
  QList<QRgb> table = Bitmap.ColorTable();
  auto entry = [&](int i) {
    QRgb c = i < table.size() ? table[i] : 0;
    return TRGB{static_cast<uint8_t>(qBlue(c)), static_cast<uint8_t>(qGreen(c)), static_cast<uint8_t>(qRed(c))};
  };
  TPxPixelFormat format = px24RGB;
  bool monochrome = Bitmap.Monochrome();
  if (pf == pf1bit) format = monochrome ? px1g : px8p;
  else if (pf == pf8bit) format = px8p;
  else if (pf == pf32bit) format = px32RGB;
  if (!Allocate(w, h, format)) return;
  if (format == px8p) {
    TRGB palette[256] = {};
    for (int i = 0; i < 256 && i < table.size(); ++i) palette[i] = entry(i);
    SetPalette(palette, 256);
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = static_cast<const TBitmap&>(Bitmap).ScanLine(y);
    uint8_t* dst = GetScanline(y);
    if (!src || !dst) continue;
    switch (pf) {
      case pf1bit:
        if (monochrome)
          std::memcpy(dst, src, static_cast<size_t>(std::min(RowLen_, Bitmap.BytesPerLine())));
        else
          for (int x = 0; x < w; ++x) dst[x] = GetBit(src, x) ? 1 : 0;
        break;
      case pf8bit:
      case pf24bit:
      case pf32bit: std::memcpy(dst, src, static_cast<size_t>(std::min(RowLen_, Bitmap.BytesPerLine()))); break;
      case pf15bit:
        for (int x = 0; x < w; ++x) {
          uint16_t v;
          std::memcpy(&v, src + 2 * x, 2);
          dst[3 * x + 2] = static_cast<uint8_t>(((v >> 10) & 31) << 3);
          dst[3 * x + 1] = static_cast<uint8_t>(((v >> 5) & 31) << 3);
          dst[3 * x] = static_cast<uint8_t>((v & 31) << 3);
        }
        break;
      case pf16bit:
        for (int x = 0; x < w; ++x) {
          uint16_t v;
          std::memcpy(&v, src + 2 * x, 2);
          dst[3 * x + 2] = static_cast<uint8_t>((v >> 11) << 3);
          dst[3 * x + 1] = static_cast<uint8_t>(((v >> 5) & 63) << 2);
          dst[3 * x] = static_cast<uint8_t>((v & 31) << 3);
        }
        break;
      default: break;
    }
  }
  Full_ = false;
}

void TPxBitmap::CopyFromTPxDibbitmap(TPxDibbitmap* Source) {
  if (!Source) return;
  int bits = Source->GetBitCount();
  TPxPixelFormat format = bits == 1 ? px1g : bits == 8 ? px8g : px24RGB;
  if (Location_ == pxTBitmap && format == px8g) format = px24RGB;
  if (!Allocate(Source->Width(), Source->Height(), format)) return;
  if (bits != 1 && bits != 8 && bits != 24) return;
  int bytes = std::min(RowLen_, Source->GetRowLen());
  for (int y = 0; y < Height_; ++y) {
    uint8_t* dst = GetScanline(y);
    const uint8_t* src = Source->GetScanline(y);
    if (dst && src) std::memcpy(dst, src, static_cast<size_t>(bytes));
  }
}

void TPxBitmap::CopyFromTPxMask(TPxMask* Mask) {
  if (!Mask) {
    Fill(255);
    return;
  }
  int bits = Mask->BitsPerPixel();
  if (bits != 1 && bits != 8) return;
  if (!Allocate(Mask->Width(), Mask->Height(), bits == 1 ? px1g : px8g)) return;
  int bytes = std::min(RowLen_, Mask->RowLen());
  for (int y = 0; y < Height_; ++y) {
    uint8_t* dst = GetScanline(y);
    const uint8_t* src = Mask->GetScanline(y);
    if (dst && src) std::memcpy(dst, src, static_cast<size_t>(bytes));
  }
  Full_ = Mask->Full();
}

void TPxBitmap::CopyToTPxMask(TPxMask& Mask) {
  TPxPixelFormat format = PixelFormat();
  if (format != px1g && format != px8g && format != px24RGB) return;
  Mask.AllocateBits(Width_, Height_, format == px1g ? 1 : 8);
  if (Mask.BitsPerPixel() == 0) return;
  int wr = GrayWeightRed, wg = GrayWeightGreen, wb = GrayWeightBlue;
  for (int y = 0; y < Height_; ++y) {
    const uint8_t* src = GetScanline(y);
    uint8_t* dst = Mask.GetScanline(y);
    if (!src || !dst) continue;
    if (format == px24RGB) {
      for (int x = 0; x < Width_; ++x, src += 3)
        dst[x] = static_cast<uint8_t>((src[2] * wr + src[1] * wg + src[0] * wb) / 100);
    } else {
      std::memcpy(dst, src, static_cast<size_t>(std::min(RowLen_, Mask.RowLen())));
    }
  }
  Mask.SetFull(format == px24RGB ? false : Full_);
}

namespace {

// The rectangle of CopyRectTo clipped to both images; False when empty.
bool ClipRect(int sw, int sh, int dw, int dh, int& SrcX, int& SrcY, int& DstX, int& DstY, int& Width, int& Height) {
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
  SrcX = std::clamp(SrcX, 0, std::max(sw - 1, 0));
  SrcY = std::clamp(SrcY, 0, std::max(sh - 1, 0));
  DstX = std::clamp(DstX, 0, std::max(dw - 1, 0));
  DstY = std::clamp(DstY, 0, std::max(dh - 1, 0));
  Width = std::min({Width, sw - SrcX, dw - DstX});
  Height = std::min({Height, sh - SrcY, dh - DstY});
  return Width > 0 && Height > 0;
}

}  // namespace

void TPxBitmap::CopyRectTo(TPxBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int Width, int Height) {
  if (IsEmpty() || Dest.IsEmpty()) return;
  if (!ClipRect(this->Width(), this->Height(), Dest.Width(), Dest.Height(), SrcX, SrcY, DstX, DstY, Width, Height))
    return;
  TPxPixelFormat sf = PixelFormat(), df = Dest.PixelFormat();
  int bytes = sf == df ? PixelBytes(sf) : 0;
  bool bits = sf == px1g && df == px1g;
  bool expand = sf == px1g && df == px24RGB;
  if (!bits && !expand && bytes == 0) return;
  bool same = &Dest == this;
  std::vector<uint8_t> staging;
  for (int i = 0; i < Height; ++i) {
    // Rows of a file-backed source are locked so the destination row of the
    // same call cannot replace them.
    const uint8_t* src = LockScanline(SrcY + i);
    if (!src) continue;
    if (same) {
      staging.assign(src, src + RowLen_);
      UnlockScanline(SrcY + i);
      src = staging.data();
    }
    uint8_t* dst = Dest.GetScanline(DstY + i);
    if (dst) {
      if (bits) {
        CopyBitsUnaligned(dst, src, DstX, SrcX, Width, RowLen_ - SrcX / 8);
      } else if (expand) {
        for (int x = 0; x < Width; ++x) {
          uint8_t v = GetBit(src, SrcX + x) ? 255 : 0;
          uint8_t* p = dst + 3 * static_cast<ptrdiff_t>(DstX + x);
          p[0] = p[1] = p[2] = v;
        }
      } else {
        std::memmove(dst + static_cast<ptrdiff_t>(DstX) * bytes, src + static_cast<ptrdiff_t>(SrcX) * bytes,
                     static_cast<size_t>(Width) * bytes);
      }
    }
    if (!same) UnlockScanline(SrcY + i);
  }
}

void TPxBitmap::MergeAlphaRectTo(TPxBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int Width, int Height) {
  TPxBitmap* sa = GetAlphaChannel();
  TPxBitmap* da = Dest.GetAlphaChannel();
  if (!sa || !da) return;
  if (!ClipRect(sa->Width(), sa->Height(), da->Width(), da->Height(), SrcX, SrcY, DstX, DstY, Width, Height)) return;
  for (int i = 0; i < Height; ++i) {
    const uint8_t* src = sa->LockScanline(SrcY + i);
    uint8_t* dst = da->GetScanline(DstY + i);
    if (src && dst)
      for (int x = 0; x < Width; ++x) dst[DstX + x] = std::max(dst[DstX + x], src[SrcX + x]);
    sa->UnlockScanline(SrcY + i);
  }
  if (Dest.AlphaChannel_) Dest.AlphaChannel_->SetFull(false);
}

void TPxBitmap::MoveRect(int SrcX1, int SrcY1, int SrcX2, int SrcY2, int DstX, int DstY, double FillValue,
                         bool Fill) {
  TPxPixelFormat format = PixelFormat();
  if (format == px32RGB || format == pxNull || IsEmpty()) return;
  int w = SrcX2 - SrcX1 + 1, h = SrcY2 - SrcY1 + 1;
  if (w < 1 || h < 1) return;
  TPxBitmap temp;
  temp.SetLocation(Location_ == pxTBitmap ? pxMemory : Location_);
  if (!temp.Allocate(w, h, format == px16g && Location_ == pxTBitmap ? px8g : format)) return;
  CopyRectTo(temp, SrcX1, SrcY1, 0, 0, w, h);
  if (Fill) FillRect(SrcX1, SrcY1, SrcX2, SrcY2, FillValue);
  temp.CopyRectTo(*this, 0, 0, DstX, DstY, w, h);
}

void TPxBitmap::Resize(int NewWidth, int NewHeight, double Background, int AlphaFill, TPxHorzAlign HorzAlign,
                       TPxVertAlign VertAlign) {
  if (NewWidth < 1 || NewHeight < 1) return;
  int w = Width(), h = Height();
  auto shrink = [&](TPxBitmap& b, double fill) {
    if (NewWidth < w) {
      if (HorzAlign == ihaCenter) b.MoveRect((w - NewWidth) / 2, 0, (w - NewWidth) / 2 + NewWidth - 1, h - 1, 0, 0, fill, true);
      if (HorzAlign == ihaRight) b.MoveRect(w - NewWidth, 0, w - 1, h - 1, 0, 0, fill, true);
    }
    if (NewHeight < h) {
      if (VertAlign == ivaCenter) b.MoveRect(0, (h - NewHeight) / 2, w - 1, (h - NewHeight) / 2 + NewHeight - 1, 0, 0, fill, true);
      if (VertAlign == ivaBottom) b.MoveRect(0, h - NewHeight, w - 1, h - 1, 0, 0, fill, true);
    }
  };
  auto grow = [&](TPxBitmap& b, double fill) {
    if (w < NewWidth) {
      b.FillRect(w, 0, NewWidth - 1, NewHeight - 1, fill);
      if (HorzAlign == ihaCenter) b.MoveRect(0, 0, w - 1, h - 1, (NewWidth - w) / 2, 0, fill, true);
      if (HorzAlign == ihaRight) b.MoveRect(0, 0, w - 1, h - 1, NewWidth - w, 0, fill, true);
    }
    if (h < NewHeight) {
      b.FillRect(0, h, NewWidth - 1, NewHeight - 1, fill);
      if (VertAlign == ivaCenter) b.MoveRect(0, 0, NewWidth - 1, h - 1, 0, (NewHeight - h) / 2, fill, true);
      if (VertAlign == ivaBottom) b.MoveRect(0, 0, NewWidth - 1, h - 1, 0, NewHeight - h, fill, true);
    }
  };
  shrink(*this, Background);
  if (AlphaChannel_) shrink(*AlphaChannel_, AlphaFill);
  SetWidth(NewWidth);
  SetHeight(NewHeight);
  grow(*this, Background);
  if (AlphaChannel_) grow(*AlphaChannel_, AlphaFill);
}

void TPxBitmap::CopySelection(TPxBitmap& Dest, TPxMask& Mask) {
  if (Mask.IsEmpty()) return;
  if (!Dest.Allocate(Mask.X2 - Mask.X1 + 1, Mask.Y2 - Mask.Y1 + 1, PixelFormat())) return;
  CopyPaletteTo(&Dest);
  CopyRectTo(Dest, Mask.X1, Mask.Y1, 0, 0, Dest.Width(), Dest.Height());
  Mask.CopyBitmap(Dest, *this, true, false, true);
}

void TPxBitmap::PasteSelection(TPxBitmap& Dest, TPxMask& Mask) {
  if (Mask.IsEmpty()) return;
  Mask.CopyBitmap(Dest, *this, false, true, false);
  if (AlphaChannel_) {
    TPxBitmap* destAlpha = Dest.GetAlphaChannel();
    if (destAlpha) {
      Mask.CopyBitmap(*destAlpha, *AlphaChannel_, false, true, false);
      destAlpha->SetFull(false);
    }
  }
}

}  // namespace vindral
