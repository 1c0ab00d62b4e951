// TPxBitmap: the raw record "TPxBITMAPRAW", a byte-exact dump of one image
// with its settings and alpha channel.
#include <cstring>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

const char kMagic[12] = {'T', 'P', 'x', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};

void Put32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void PutDouble(std::vector<uint8_t>& out, double v) {
  uint8_t b[8];
  std::memcpy(b, &v, 8);
  out.insert(out.end(), b, b + 8);
}

// A row as written: the padding after the pixels is always zero.
void CleanRow(const uint8_t* row, std::vector<uint8_t>& out, int rowLen, int width, int bits) {
  out.assign(row, row + rowLen);
  int64_t used = (static_cast<int64_t>(width) * bits + 7) / 8;
  if (used < rowLen) std::memset(out.data() + used, 0, static_cast<size_t>(rowLen - used));
  int spare = static_cast<int>(used * 8 - static_cast<int64_t>(width) * bits);
  if (spare > 0 && used > 0) out[static_cast<size_t>(used - 1)] &= static_cast<uint8_t>(0xFF << spare);
}

struct Reader {
  TStream& In;
  bool Ok = true;
  bool Bytes(void* p, int64_t n) {
    if (!Ok) return false;
    if (n < 0 || n > In.Size() - In.Position() || In.Read(p, n) != n) Ok = false;
    return Ok;
  }
  int32_t Int() {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }
  uint8_t Byte() {
    uint8_t b = 0;
    Bytes(&b, 1);
    return b;
  }
  double Double() {
    double d = 0;
    Bytes(&d, 8);
    return d;
  }
  int64_t Remaining() { return In.Size() - In.Position(); }
};

}  // namespace

int64_t TPxBitmap::GetRawSize() {
  int64_t size = 3 * static_cast<int64_t>(PaletteLength_) + static_cast<int64_t>(RowLen()) * Height() + 76;
  if (AlphaChannel_) size += static_cast<int64_t>(AlphaChannel_->RowLen()) * AlphaChannel_->Height() + 1;
  return size;
}

void TPxBitmap::SaveRaw(void* Buffer) {
  if (!Buffer) return;
  int64_t size = GetRawSize();
  // A writable view over the caller's memory.
  struct Writer : TCustomMemoryStream {
    Writer(void* p, int64_t n) { SetPointer(p, n); }
    int64_t Write(const void* data, int64_t count) override {
      int64_t n = std::min(count, Size_ - Position_);
      if (n <= 0) return 0;
      std::memcpy(static_cast<uint8_t*>(Memory_) + Position_, data, static_cast<size_t>(n));
      Position_ += n;
      return n;
    }
  } writer(Buffer, size);
  SaveRaw(writer);
}

void TPxBitmap::SaveRaw(TStream& Stream) {
  std::vector<uint8_t> header(kMagic, kMagic + 12);
  Put32(header, 0);
  Put32(header, PaletteLength_);
  for (int i = 0; i < PaletteLength_; ++i) {
    header.push_back(Palette_[i].b);
    header.push_back(Palette_[i].g);
    header.push_back(Palette_[i].r);
  }
  int w = Width(), h = Height();
  Put32(header, w);
  Put32(header, h);
  header.push_back(PixelFormat_);
  header.push_back(Full_ ? 1 : 0);
  Put32(header, PaletteUsed_);
  PutDouble(header, RangeMin_);
  PutDouble(header, RangeMax_);
  for (int c = 0; c < 4; ++c) Put32(header, ChannelOffsets_[c]);
  header.push_back(Adjust_ ? 1 : 0);
  Put32(header, Contrast_);
  Put32(header, RowAlignment_);
  Stream.WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
  int64_t rows = static_cast<int64_t>(RowLen_) * h;
  if (Stream.Size() < Stream.Position() + rows) {
    try {
      Stream.SetSize(Stream.Position() + rows);
    } catch (const Exception&) {
      // Enlarging first only spares reallocations.
    }
  }
  std::vector<uint8_t> clean;
  TPxAccess saved = Access_;
  Access_ = pxaRead;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = GetScanline(y);
    if (row) {
      CleanRow(row, clean, RowLen_, w, BitCount_);
    } else {
      clean.assign(static_cast<size_t>(RowLen_), 0);
    }
    Stream.WriteBuffer(clean.data(), RowLen_);
  }
  Access_ = saved;
  uint8_t flag = AlphaChannel_ ? 1 : 0;
  Stream.WriteBuffer(&flag, 1);
  if (!AlphaChannel_) return;
  TPxBitmap& alpha = *AlphaChannel_;
  for (int y = 0; y < alpha.Height(); ++y) {
    const uint8_t* row = alpha.GetScanline(y);
    if (row)
      CleanRow(row, clean, alpha.RowLen(), alpha.Width(), 8);
    else
      clean.assign(static_cast<size_t>(alpha.RowLen()), 0);
    Stream.WriteBuffer(clean.data(), alpha.RowLen());
  }
  uint8_t full = alpha.Full() ? 1 : 0;
  Stream.WriteBuffer(&full, 1);
}

bool TPxBitmap::LoadRaw(const void* Buffer, int64_t Size) {
  if (!Buffer || Size < 0) return false;
  TPxMemStream stream(Buffer, Size);
  return LoadRaw(stream);
}

bool TPxBitmap::LoadRaw(TStream& Stream) {
  Reader in{Stream};
  char magic[12];
  if (!in.Bytes(magic, 12) || std::memcmp(magic, kMagic, 12) != 0) return false;
  if (in.Int() < 0 || !in.Ok) return false;
  int32_t n = in.Int();
  if (!in.Ok || n < 0 || n > 65536 || 3 * static_cast<int64_t>(n) > in.Remaining()) return false;
  std::vector<TRGB> palette(static_cast<size_t>(n));
  if (n > 0 && !in.Bytes(palette.data(), 3 * static_cast<int64_t>(n))) return false;
  int32_t w = in.Int(), h = in.Int();
  uint8_t format = in.Byte(), full = in.Byte();
  int32_t paletteUsed = in.Int();
  double rangeMin = in.Double(), rangeMax = in.Double();
  int32_t offsets[4];
  for (int32_t& o : offsets) o = in.Int();
  uint8_t adjust = in.Byte();
  int32_t contrast = in.Int(), alignment = in.Int();
  if (!in.Ok || w < 0 || h < 0 || format >= kPixelFormatCount) return false;
  if (alignment != 8 && alignment != 16 && alignment != 32 && alignment != 64 && alignment != 128) return false;
  // The rows the record claims must be there before anything is allocated.
  int64_t rowLen = AlignedRowLength64(w, PixelFormatBits[format], alignment);
  if (rowLen * h > in.Remaining()) return false;

  TPxBitmap loaded;
  loaded.SetLocation(Location_ == pxTBitmap ? pxMemory : Location_);
  loaded.SetMemoryThreshold(MemoryThreshold_);
  loaded.SetRowAlignment(alignment);
  bool allocated = w > 0 && h > 0 && format != pxNull && loaded.Allocate(w, h, static_cast<TPxPixelFormat>(format));
  if (allocated && loaded.RowLen() != rowLen) return false;
  if (allocated) {
    if (n > 0) loaded.SetPalette(palette.data(), n);
    TPxAccess saved = loaded.Access_;
    loaded.Access_ = pxaWrite;
    std::vector<uint8_t> row(static_cast<size_t>(rowLen));
    for (int y = 0; y < h; ++y) {
      if (!in.Bytes(row.data(), rowLen)) return false;
      if (uint8_t* dst = loaded.GetScanline(y)) std::memcpy(dst, row.data(), row.size());
    }
    loaded.Access_ = saved;
  }
  uint8_t hasAlpha = in.Byte();
  if (!in.Ok || hasAlpha > 1) return false;
  std::unique_ptr<TPxBitmap> alpha;
  if (hasAlpha) {
    int64_t alphaRow = AlignedRowLength64(w, 8, 32);
    if (alphaRow * h + 1 > in.Remaining()) return false;
    if (allocated) {
      TPxBitmap* a = loaded.GetAlphaChannel();
      std::vector<uint8_t> row(static_cast<size_t>(alphaRow));
      for (int y = 0; y < h; ++y) {
        if (!in.Bytes(row.data(), alphaRow)) return false;
        if (uint8_t* dst = a ? a->GetScanline(y) : nullptr) std::memcpy(dst, row.data(), row.size());
      }
      uint8_t alphaFull = in.Byte();
      if (!in.Ok) return false;
      if (a) a->SetFull(alphaFull != 0);
    } else {
      std::vector<uint8_t> skip(static_cast<size_t>(alphaRow * h + 1));
      if (!in.Bytes(skip.data(), static_cast<int64_t>(skip.size()))) return false;
    }
  }
  // Complete and consistent: this bitmap takes the loaded image.
  FreeImage(true);
  if (allocated) {
    TPxLocation wanted = Location_;
    loaded.MoveImageTo(*this);
    if (wanted == pxTBitmap) SetLocation(pxTBitmap);
  } else {
    SetRowAlignment(alignment);
    PixelFormat_ = static_cast<TPxPixelFormat>(format);
  }
  RowAlignment_ = alignment;
  NeedsRealloc_ = false;
  Full_ = full != 0;
  PaletteUsed_ = paletteUsed;
  RangeMin_ = rangeMin;
  RangeMax_ = rangeMax;
  for (int c = 0; c < 4; ++c) ChannelOffsets_[c] = offsets[c];
  Adjust_ = adjust != 0;
  Contrast_ = contrast;
  return true;
}

}  // namespace vindral
