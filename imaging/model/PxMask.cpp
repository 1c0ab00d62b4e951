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
    Full_ = false;
    return;
  }
  Width_ = Width;
  Height_ = Height;
  BitsPerPixel_ = BitsPerPixel;
  RowLen_ = AlignedRowLength(Width, BitsPerPixel, 32);
  Bits_.assign(static_cast<size_t>(RowLen_) * static_cast<size_t>(Height), 0);
  ResetBox();
  Full_ = false;
}

void TPxMask::FreeBits() {
  Stretch_.clear();
  StretchWidth_ = StretchHeight_ = StretchRowLen_ = 0;
  Bits_.clear();
  Bits_.shrink_to_fit();
  Width_ = Height_ = BitsPerPixel_ = RowLen_ = 0;
}

void TPxMask::Assign(const TPxMask* Source) {
  if (!Source || Source == this) return;
  Width_ = Source->Width_;
  Height_ = Source->Height_;
  BitsPerPixel_ = Source->BitsPerPixel_;
  RowLen_ = Source->RowLen_;
  Bits_ = Source->Bits_;
  X1 = Source->X1;
  Y1 = Source->Y1;
  X2 = Source->X2;
  Y2 = Source->Y2;
  Full_ = Source->Full_;
  Stretch_.clear();
  StretchWidth_ = StretchHeight_ = 0;
}

uint8_t* TPxMask::GetScanline(int Row) {
  if (static_cast<unsigned>(Row) >= static_cast<unsigned>(Height_) || Bits_.empty()) return nullptr;
  return Bits_.data() + static_cast<size_t>(RowLen_) * static_cast<size_t>(Height_ - 1 - Row);
}

const uint8_t* TPxMask::GetScanline(int Row) const { return const_cast<TPxMask*>(this)->GetScanline(Row); }

void TPxMask::SetSize(int NewWidth, int NewHeight) {
  if (BitsPerPixel_ == 0 || NewWidth < 1 || NewHeight < 1) return;
  int newRowLen = AlignedRowLength(NewWidth, BitsPerPixel_, 32);
  std::vector<uint8_t> bits(static_cast<size_t>(newRowLen) * static_cast<size_t>(NewHeight), 0);
  int rows = std::min(Height_, NewHeight);
  size_t bytes = static_cast<size_t>(std::min(RowLen_, newRowLen));
  for (int y = 0; y < rows; ++y)
    std::memcpy(bits.data() + static_cast<size_t>(newRowLen) * (NewHeight - 1 - y), GetScanline(y), bytes);
  Bits_ = std::move(bits);
  Width_ = NewWidth;
  Height_ = NewHeight;
  RowLen_ = newRowLen;
  Stretch_.clear();
  StretchWidth_ = StretchHeight_ = 0;
  if (X1 < X2) {
    X1 = std::clamp(X1, 0, Width_ - 1);
    X2 = std::clamp(X2, 0, Width_ - 1);
    Y1 = std::clamp(Y1, 0, Height_ - 1);
    Y2 = std::clamp(Y2, 0, Height_ - 1);
  }
}

std::unique_ptr<TPxMask> TPxMask::Resample(int NewWidth, int NewHeight) const {
  auto result = std::make_unique<TPxMask>();
  if (NewWidth < 1 || NewHeight < 1 || BitsPerPixel_ == 0) return result;
  result->AllocateBits(NewWidth, NewHeight, BitsPerPixel_);
  for (int e = 0; e < NewHeight; ++e) {
    int sy = static_cast<int>(static_cast<int64_t>(e) * Height_ / NewHeight);
    for (int i = 0; i < NewWidth; ++i) {
      int sx = static_cast<int>(static_cast<int64_t>(i) * Width_ / NewWidth);
      int v = GetPixel(sx, sy);
      if (v == 0) continue;
      uint8_t* row = result->GetScanline(e);
      if (BitsPerPixel_ == 1)
        SetBit(row, i, true);
      else
        row[i] = static_cast<uint8_t>(v);
    }
  }
  if (!IsEmpty()) {
    result->X1 = static_cast<int32_t>(static_cast<int64_t>(X1) * NewWidth / Width_);
    result->X2 = static_cast<int32_t>(static_cast<int64_t>(X2) * NewWidth / Width_);
    result->Y1 = static_cast<int32_t>(static_cast<int64_t>(Y1) * NewHeight / Height_);
    result->Y2 = static_cast<int32_t>(static_cast<int64_t>(Y2) * NewHeight / Height_);
  }
  result->Full_ = Full_;
  return result;
}

int TPxMask::GetPixel(int X, int Y) const {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return 0;
  const uint8_t* row = GetScanline(Y);
  if (!row) return 0;
  return BitsPerPixel_ == 1 ? GetBit(row, X) : BitsPerPixel_ == 8 ? row[X] : 0;
}

void TPxMask::SetPixel(int X, int Y, int Value) {
  if (static_cast<unsigned>(X) >= static_cast<unsigned>(Width_)) return;
  uint8_t* row = GetScanline(Y);
  if (!row) return;
  if (Value != 0) {
    X1 = std::min(X1, X);
    Y1 = std::min(Y1, Y);
    X2 = std::max(X2, X);
    Y2 = std::max(Y2, Y);
  }
  ApplyFullRule(Value);
  if (BitsPerPixel_ == 1)
    SetBit(row, X, Value != 0);
  else if (BitsPerPixel_ == 8)
    row[X] = static_cast<uint8_t>(Value);
}

int TPxMask::FillSpan(int Value, int X1_, int X2_, int Y) {
  if (Height_ == 0 || Width_ == 0) return 0;
  X1_ = std::max(X1_, 0);
  X2_ = std::min(X2_, Width_ - 1);
  Y = std::clamp(Y, 0, Height_ - 1);
  if (X2_ < X1_) return 0;
  ApplyFullRule(Value);
  uint8_t* row = GetScanline(Y);
  int count = X2_ - X1_ + 1;
  if (BitsPerPixel_ == 1) {
    bool on = Value == 1;
    int x = X1_;
    for (; x <= X2_ && (x & 7); ++x) SetBit(row, x, on);
    int whole = (X2_ + 1 - x) >> 3;
    if (whole > 0) {
      std::memset(row + (x >> 3), on ? 0xFF : 0x00, static_cast<size_t>(whole));
      x += whole * 8;
    }
    for (; x <= X2_; ++x) SetBit(row, x, on);
    return count;
  }
  if (BitsPerPixel_ == 8) {
    std::memset(row + X1_, static_cast<uint8_t>(Value), static_cast<size_t>(count));
    return count;
  }
  return 0;
}

void TPxMask::Fill(uint8_t Value) {
  std::fill(Bits_.begin(), Bits_.end(), Value);
  Full_ = !(BitsPerPixel_ == 8 && Value != 255);
}

void TPxMask::Clear() {
  Fill(0);
  ResetBox();
}

void TPxMask::SyncRect() {
  ResetBox();
  for (int y = 0; y < Height_; ++y) {
    const uint8_t* row = GetScanline(y);
    for (int x = 0; x < Width_; ++x) {
      bool on = BitsPerPixel_ == 1 ? GetBit(row, x) != 0 : row[x] != 0;
      if (!on) {
        // Skip whole empty bytes of 1-bit rows quickly.
        if (BitsPerPixel_ == 1 && (x & 7) == 0 && row[x >> 3] == 0) x += 7;
        continue;
      }
      X1 = std::min(X1, x);
      Y1 = std::min(Y1, y);
      X2 = std::max(X2, x);
      Y2 = std::max(Y2, y);
    }
  }
}

void TPxMask::SyncFull() {
  if (Height_ == 0 || Width_ == 0) {
    Full_ = false;
    return;
  }
  for (int y = 0; y < Height_; ++y) {
    const uint8_t* row = GetScanline(y);
    if (BitsPerPixel_ == 1) {
      int whole = Width_ >> 3;
      for (int i = 0; i < whole; ++i)
        if (row[i] != 0xFF) return void(Full_ = false);
      for (int x = whole * 8; x < Width_; ++x)
        if (!GetBit(row, x)) return void(Full_ = false);
    } else {
      for (int x = 0; x < Width_; ++x)
        if (row[x] != 255) return void(Full_ = false);
    }
  }
  Full_ = true;
}

void TPxMask::Invert(int Value) {
  if (IsEmpty()) return;
  Full_ = false;
  ResetBox();
  for (int y = 0; y < Height_; ++y) {
    uint8_t* row = GetScanline(y);
    for (int x = 0; x < Width_; ++x) {
      bool selected = BitsPerPixel_ == 1 ? GetBit(row, x) != 0 : row[x] != 0;
      int v = selected ? 0 : Value;
      if (BitsPerPixel_ == 1)
        SetBit(row, x, v != 0);
      else
        row[x] = static_cast<uint8_t>(v);
      if (v != 0) {
        X1 = std::min(X1, x);
        Y1 = std::min(Y1, y);
        X2 = std::max(X2, x);
        Y2 = std::max(Y2, y);
      }
    }
  }
}

void TPxMask::Translate(int& DX, int& DY, bool ClipBox) {
  if (IsEmpty()) SyncRect();
  if (IsEmpty()) return;
  int bx1 = X1, by1 = Y1, bx2 = X2, by2 = Y2;
  if (ClipBox) {
    bx1 = std::max(bx1, -DX);
    by1 = std::max(by1, -DY);
    bx2 = std::min(bx2, Width_ - 1 - DX);
    by2 = std::min(by2, Height_ - 1 - DY);
    if (bx2 < bx1 || by2 < by1) {
      // Everything would leave the mask.
      std::fill(Bits_.begin(), Bits_.end(), 0);
      ResetBox();
      Full_ = false;
      return;
    }
  } else {
    DX = std::clamp(DX, -bx1, Width_ - 1 - bx2);
    DY = std::clamp(DY, -by1, Height_ - 1 - by2);
  }
  if (DX == 0 && DY == 0) return;
  int w = bx2 - bx1 + 1, h = by2 - by1 + 1;
  if (BitsPerPixel_ == 1) {
    int rowBytes = (w + 7) / 8;
    std::vector<uint8_t> block(static_cast<size_t>(rowBytes) * h, 0);
    for (int y = 0; y < h; ++y)
      CopyBitsUnaligned(block.data() + static_cast<size_t>(rowBytes) * y, GetScanline(by1 + y), 0, bx1, w, RowLen_ - bx1 / 8);
    std::fill(Bits_.begin(), Bits_.end(), 0);
    for (int y = 0; y < h; ++y)
      CopyBitsUnaligned(GetScanline(by1 + y + DY), block.data() + static_cast<size_t>(rowBytes) * y, bx1 + DX, 0, w,
                        rowBytes);
  } else {
    std::vector<uint8_t> copy = Bits_;
    std::fill(Bits_.begin(), Bits_.end(), 0);
    for (int y = by1; y <= by2; ++y) {
      const uint8_t* src = copy.data() + static_cast<size_t>(RowLen_) * (Height_ - 1 - y);
      int ty = y + DY;
      if (ty < 0 || ty >= Height_) continue;
      uint8_t* dst = GetScanline(ty);
      for (int x = bx1; x <= bx2; ++x) {
        int tx = x + DX;
        if (tx >= 0 && tx < Width_) dst[tx] = src[x];
      }
    }
  }
  X1 = std::clamp(bx1 + DX, 0, Width_ - 1);
  X2 = std::clamp(bx2 + DX, 0, Width_ - 1);
  Y1 = std::clamp(by1 + DY, 0, Height_ - 1);
  Y2 = std::clamp(by2 + DY, 0, Height_ - 1);
}

void TPxMask::FillPolygons(int Value, const TPoint* Points, int Count) {
  int start = 0;
  for (int i = 0; i <= Count; ++i) {
    if (i == Count || Points[i].X == kPolygonSeparator) {
      if (i - start > 0) FillPolygon(Value, Points + start, i - start);
      start = i + 1;
    }
  }
  SyncFull();
}

namespace {

struct Edge {
  int x, dx, endY, dy, err;
};

}  // namespace

void TPxMask::FillPolygon(int Value, const TPoint* Points, int Count) {
  if (Count < 1 || Width_ == 0 || Height_ == 0) return;
  int32_t oldX1 = X1, oldY1 = Y1, oldX2 = X2, oldY2 = Y2;
  if (Value != 0) {
    for (int i = 0; i < Count; ++i) {
      int x = Points[i].X, y = Points[i].Y;
      X1 = std::min(X1, x);
      Y1 = std::min(Y1, y);
      if (x > X2) X2 = x - 1;
      if (y > Y2) Y2 = y - 1;
    }
    X1 = std::clamp(X1, 0, Width_ - 1);
    Y1 = std::clamp(Y1, 0, Height_ - 1);
    X2 = std::clamp(X2, 0, Width_ - 1);
    Y2 = std::clamp(Y2, 0, Height_ - 1);
  }
  int ymin = Points[0].Y, ymax = Points[0].Y;
  for (int i = 1; i < Count; ++i) {
    ymin = std::min(ymin, Points[i].Y);
    ymax = std::max(ymax, Points[i].Y);
  }
  // Rows outside the mask fill nothing; edges still have to be advanced
  // through them, so only the row range is clipped, not the edges.
  int64_t rows = static_cast<int64_t>(ymax) - ymin + 1;
  std::vector<std::vector<Edge>> buckets(static_cast<size_t>(std::min<int64_t>(rows, 1 << 24)));
  for (int i = 0; i < Count; ++i) {
    TPoint a = Points[i], b = Points[(i + 1) % Count];
    if (a.Y == b.Y) continue;
    if (a.Y > b.Y) std::swap(a, b);
    int64_t bucket = static_cast<int64_t>(a.Y) - ymin;
    if (bucket >= static_cast<int64_t>(buckets.size())) continue;
    buckets[static_cast<size_t>(bucket)].push_back(Edge{a.X, b.X - a.X, b.Y, b.Y - a.Y, 0});
  }
  std::vector<Edge> active;
  int64_t filled = 0;
  int lastRow = std::min<int64_t>(ymax, static_cast<int64_t>(ymin) + static_cast<int64_t>(buckets.size()) - 1);
  for (int y = ymin; y <= lastRow; ++y) {
    active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge& e) { return e.endY == y; }),
                 active.end());
    for (Edge& e : active) {
      e.x += e.dx / e.dy;
      e.err += 2 * (e.dx % e.dy);
      if (e.err > e.dy) {
        e.x += 1;
        e.err -= 2 * e.dy;
      } else if (e.err < -e.dy) {
        e.x -= 1;
        e.err += 2 * e.dy;
      }
    }
    for (const Edge& e : buckets[static_cast<size_t>(y - ymin)]) active.push_back(e);
    std::stable_sort(active.begin(), active.end(), [](const Edge& a, const Edge& b) {
      if (a.x != b.x) return a.x < b.x;
      return static_cast<int64_t>(a.dx) * b.dy < static_cast<int64_t>(b.dx) * a.dy;
    });
    if (y < 0 || y >= Height_) continue;
    for (size_t i = 0; i + 1 < active.size(); i += 2) {
      if (active[i + 1].x - 1 < active[i].x || active[i + 1].x - 1 < 0 || active[i].x >= Width_) continue;
      filled += FillSpan(Value, active[i].x, active[i + 1].x - 1, y);
    }
  }
  if (filled == 0) {
    // Nothing of this polygon lies in the mask: the box stays what it was.
    X1 = oldX1;
    Y1 = oldY1;
    X2 = oldX2;
    Y2 = oldY2;
  }
}

void TPxMask::IntersectWithBitmap(TPxBitmap& Bitmap, int X, int Y, bool DoSyncRect) {
  TPxPixelFormat format = Bitmap.PixelFormat();
  if (format != px8g && format != px8p) return;
  X = std::max(X, 0);
  Y = std::max(Y, 0);
  int w = std::min(Bitmap.Width(), Width_ - X), h = std::min(Bitmap.Height(), Height_ - Y);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = Bitmap.GetScanline(y);
    uint8_t* row = GetScanline(Y + y);
    if (!src || !row) continue;
    for (int x = 0; x < w; ++x) {
      if (BitsPerPixel_ == 1) {
        if (src[x] == 0) SetBit(row, X + x, false);
      } else if (BitsPerPixel_ == 8) {
        row[X + x] = std::min(row[X + x], src[x]);
      }
    }
  }
  if (DoSyncRect) SyncRect();
  SyncFull();
}

void TPxMask::CopyBitmap(TPxBitmap& Dest, TPxBitmap& Source, bool DestIsRect, bool SourceIsRect, bool CopyAlpha) {
  if (IsEmpty()) return;
  int rx1 = X1, ry1 = Y1, rx2 = X2, ry2 = Y2;
  if (SourceIsRect) {
    rx2 = X1 + std::min({X2 - X1, Source.Width() - 1, Dest.Width() - 1});
    ry2 = Y1 + std::min({Y2 - Y1, Source.Height() - 1, Dest.Height() - 1});
  }
  if (rx2 < rx1 && ry2 < ry1) return;
  TPxPixelFormat sf = Source.PixelFormat(), df = Dest.PixelFormat();
  if (sf == df && sf != pxNull) {
    int bytes = sf == px1g ? 0 : PixelFormatBits[sf] / 8;
    for (int y = ry1; y <= ry2; ++y) {
      const uint8_t* m = GetScanline(y);
      uint8_t* d = Dest.GetScanline(DestIsRect ? y - Y1 : y);
      // A file-backed source may share nothing with the destination row.
      const uint8_t* s = Source.LockScanline(SourceIsRect ? y - Y1 : y);
      if (!m || !d || !s) {
        Source.UnlockScanline(SourceIsRect ? y - Y1 : y);
        continue;
      }
      for (int x = rx1; x <= rx2; ++x) {
        int dx = DestIsRect ? x - X1 : x, sx = SourceIsRect ? x - X1 : x;
        if (dx < 0 || sx < 0 || dx >= Dest.Width() || sx >= Source.Width() || x < 0 || x >= Width_) continue;
        if (BitsPerPixel_ == 1) {
          if (!GetBit(m, x)) continue;
          if (sf == px1g)
            SetBit(d, dx, GetBit(s, sx) != 0);
          else
            std::memcpy(d + static_cast<ptrdiff_t>(dx) * bytes, s + static_cast<ptrdiff_t>(sx) * bytes,
                        static_cast<size_t>(bytes));
        } else {
          int strength = m[x];
          if (strength == 0) continue;
          if (sf == px1g) {
            SetBit(d, dx, GetBit(s, sx) != 0);
          } else if (sf == px24RGB || sf == px32RGB || sf == px8g || sf == px8p) {
            for (int c = 0; c < bytes; ++c) {
              int dv = d[dx * bytes + c], sv = s[sx * bytes + c];
              d[dx * bytes + c] = static_cast<uint8_t>(dv + (((sv - dv) * strength) >> 8));
            }
          }
        }
      }
      Source.UnlockScanline(SourceIsRect ? y - Y1 : y);
    }
  }
  if (CopyAlpha) CopyAlphaThroughMask(Dest, Source, SourceIsRect, DestIsRect);
}

void TPxMask::CopyAlphaThroughMask(TPxBitmap& Dest, TPxBitmap& Source, bool SourceIsRect, bool DestIsRect) {
  if (IsEmpty()) return;
  int rx1 = X1, ry1 = Y1, rx2 = X2, ry2 = Y2;
  if (SourceIsRect) {
    rx2 = X1 + std::min({X2 - X1, Source.Width() - 1, Dest.Width() - 1});
    ry2 = Y1 + std::min({Y2 - Y1, Source.Height() - 1, Dest.Height() - 1});
  }
  TPxBitmap* destAlpha = Dest.GetAlphaChannel();
  TPxBitmap* sourceAlpha = Source.HasAlphaChannel() ? Source.GetAlphaChannel() : nullptr;
  if (!destAlpha) return;
  for (int y = ry1; y <= ry2; ++y) {
    const uint8_t* m = GetScanline(y);
    int dy = DestIsRect ? y - Y1 : y, sy = SourceIsRect ? y - Y1 : y;
    uint8_t* d = destAlpha->GetScanline(dy);
    const uint8_t* s = sourceAlpha ? sourceAlpha->LockScanline(sy) : nullptr;
    if (m && d) {
      for (int x = rx1; x <= rx2; ++x) {
        int dx = DestIsRect ? x - X1 : x, sx = SourceIsRect ? x - X1 : x;
        if (dx < 0 || dx >= destAlpha->Width() || x < 0 || x >= Width_) continue;
        int a = 255;
        if (s) a = sx >= 0 && sx < sourceAlpha->Width() ? s[sx] : 0;
        int v;
        if (BitsPerPixel_ == 1)
          v = GetBit(m, x) ? a : 0;
        else
          v = m[x] != 0 ? std::min<int>(a, m[x]) : 0;
        d[dx] = static_cast<uint8_t>(v);
      }
    }
    if (sourceAlpha) sourceAlpha->UnlockScanline(sy);
  }
  destAlpha->SetFull(false);
}

void TPxMask::Stretch(int DestWidth, int DestHeight, int SrcX, int SrcY, int SrcWidth, int SrcHeight) {
  if (DestWidth < 1 || DestHeight < 1) {
    StretchWidth_ = StretchHeight_ = 0;
    return;
  }
  StretchWidth_ = DestWidth;
  StretchHeight_ = DestHeight;
  StretchRowLen_ = DestWidth;
  Stretch_.assign(static_cast<size_t>(DestWidth) * DestHeight, 0);
  int64_t xstep = static_cast<int64_t>(static_cast<double>(SrcWidth) / DestWidth * 16384);
  int64_t ystep = static_cast<int64_t>(static_cast<double>(SrcHeight) / DestHeight * 16384);
  for (int y = 0; y < DestHeight; ++y) {
    int sy = SrcY + static_cast<int>((y * ystep) >> 14);
    uint8_t* row = Stretch_.data() + static_cast<size_t>(y) * DestWidth;
    if (sy < 0 || sy >= Height_) continue;
    for (int x = 0; x < DestWidth; ++x) row[x] = static_cast<uint8_t>(std::min(GetPixel(SrcX + static_cast<int>((x * xstep) >> 14), sy), 255));
  }
}

const uint8_t* TPxMask::StretchRow(int Row) const {
  if (Row < 0 || Row >= StretchHeight_) return nullptr;
  return Stretch_.data() + static_cast<size_t>(Row) * StretchRowLen_;
}

int TPxMask::StretchPixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= StretchWidth_ || Y >= StretchHeight_) return 0;
  return Stretch_[static_cast<size_t>(Y) * StretchRowLen_ + X];
}

void TPxMask::DrawXor(TCanvas& Canvas, int XDest, int YDest, int DestWidth, int DestHeight, int XSrc, int YSrc,
                      int SrcWidth, int SrcHeight) {
  if (BitsPerPixel_ != 1 || IsEmpty() || DestWidth < 1 || DestHeight < 1 || SrcWidth < 1 || SrcHeight < 1) return;
  QImage bits(Width_, Height_, QImage::Format_Mono);
  bits.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < Height_; ++y)
    std::memcpy(bits.scanLine(y), GetScanline(y), static_cast<size_t>(std::min<int>(RowLen_, bits.bytesPerLine())));
  TCopyMode saved = Canvas.CopyMode;
  Canvas.CopyMode = cmSrcInvert;
  Canvas.DrawImage(TRect{XDest, YDest, XDest + DestWidth, YDest + DestHeight}, bits,
                   TRect{XSrc, YSrc, XSrc + SrcWidth, YSrc + SrcHeight});
  Canvas.CopyMode = saved;
}

void TPxMask::DrawBorder(TCanvas& Canvas, int XOffset, int YOffset, int DestWidth, int DestHeight, int SrcX, int SrcY,
                         int SrcWidth, int SrcHeight, int Phase, TColor Color1, TColor Color2, TRect* Rect) {
  if (IsEmpty() || DestWidth < 1 || DestHeight < 1 || SrcWidth < 1 || SrcHeight < 1) return;
  int bx1 = std::max(X1, SrcX), by1 = std::max(Y1, SrcY);
  int bx2 = std::min(X2, SrcX + SrcWidth - 1), by2 = std::min(Y2, SrcY + SrcHeight - 1);
  if (bx2 < bx1 || by2 < by1) return;
  double zx = static_cast<double>(DestWidth) / SrcWidth, zy = static_cast<double>(DestHeight) / SrcHeight;
  int dx1 = static_cast<int>((bx1 - SrcX) * zx), dy1 = static_cast<int>((by1 - SrcY) * zy);
  int dx2 = std::max(dx1, static_cast<int>((bx2 + 1 - SrcX) * zx) - 1);
  int dy2 = std::max(dy1, static_cast<int>((by2 + 1 - SrcY) * zy) - 1);
  dx2 = std::min(dx2, DestWidth - 1);
  dy2 = std::min(dy2, DestHeight - 1);
  int w = dx2 - dx1 + 1, h = dy2 - dy1 + 1;
  // Source coordinates of the drawn columns and rows, 14-bit steps.
  int64_t xstep = static_cast<int64_t>(static_cast<double>(SrcWidth) / DestWidth * 16384);
  int64_t ystep = static_cast<int64_t>(static_cast<double>(SrcHeight) / DestHeight * 16384);
  std::vector<int> sx(static_cast<size_t>(w)), sy(static_cast<size_t>(h));
  for (int c = 0; c < w; ++c) sx[static_cast<size_t>(c)] = SrcX + static_cast<int>(((dx1 + c) * xstep) >> 14);
  for (int r = 0; r < h; ++r) sy[static_cast<size_t>(r)] = SrcY + static_cast<int>(((dy1 + r) * ystep) >> 14);
  std::vector<uint8_t> stretched(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      stretched[static_cast<size_t>(r) * w + c] = GetPixel(sx[static_cast<size_t>(c)], sy[static_cast<size_t>(r)]) != 0;
  auto on = [&](int c, int r) { return c >= 0 && r >= 0 && c < w && r < h && stretched[static_cast<size_t>(r) * w + c]; };
  auto onEdge = [&](int s, int boxLow, int boxHigh, int size) { return s <= boxLow || s >= boxHigh || s <= 0 || s >= size - 1; };
  std::vector<TPoint> first, second;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      if (!on(c, r)) continue;
      bool border;
      if (c == 0 || c == w - 1 || r == 0 || r == h - 1) {
        border = ((c == 0 || c == w - 1) && onEdge(sx[static_cast<size_t>(c)], X1, X2, Width_)) ||
                 ((r == 0 || r == h - 1) && onEdge(sy[static_cast<size_t>(r)], Y1, Y2, Height_));
        if (!border)
          for (int dy = -1; dy <= 1 && !border; ++dy)
            for (int dx = -1; dx <= 1 && !border; ++dx) {
              int nc = c + dx, nr = r + dy;
              if (nc >= 0 && nr >= 0 && nc < w && nr < h && !on(nc, nr)) border = true;
            }
      } else {
        border = !on(c - 1, r - 1) || !on(c, r - 1) || !on(c + 1, r - 1) || !on(c - 1, r) || !on(c + 1, r) ||
                 !on(c - 1, r + 1) || !on(c, r + 1) || !on(c + 1, r + 1);
      }
      if (!border) continue;
      int x = XOffset + dx1 + c, y = YOffset + dy1 + r;
      ((x + y + Phase) & 4 ? first : second).push_back(TPoint{x, y});
    }
  }
  Canvas.SetPixels(first, Color1);
  Canvas.SetPixels(second, Color2);
  if (Rect) *Rect = TRect{XOffset + dx1 + 1, YOffset + dy1 + 1, XOffset + dx2, YOffset + dy2};
}

void TPxMask::DrawOutside(TBitmap& Bitmap, int XDest, int YDest, int DestWidth, int DestHeight, int SrcX, int SrcY,
                          int SrcWidth, int SrcHeight, int Opacity, TColor Color) {
  if (Bitmap.PixelFormat() != pf24bit || DestWidth < 1 || DestHeight < 1) return;
  Stretch(DestWidth, DestHeight, SrcX, SrcY, SrcWidth, SrcHeight);
  TColor c = ColorToRGB(Color);
  double w = Opacity / 255.0;
  int cr = c & 0xFF, cg = (c >> 8) & 0xFF, cb = (c >> 16) & 0xFF;
  for (int y = 0; y < DestHeight; ++y) {
    int by = YDest + y;
    uint8_t* row = Bitmap.ScanLine(by);
    if (!row) continue;
    const uint8_t* m = StretchRow(y);
    for (int x = 0; x < DestWidth; ++x) {
      int bx = XDest + x;
      if (bx < 0 || bx >= Bitmap.Width() || m[x] != 0) continue;
      uint8_t* p = row + 3 * bx;
      if (Opacity == -1) {
        if ((x & 1) == (y & 1)) p[0] = p[1] = p[2] = 97;
      } else {
        p[0] = static_cast<uint8_t>(w * cb + (1 - w) * p[0]);
        p[1] = static_cast<uint8_t>(w * cg + (1 - w) * p[1]);
        p[2] = static_cast<uint8_t>(w * cr + (1 - w) * p[2]);
      }
    }
  }
}

}  // namespace vindral
