#include "imaging/formats/tiff/TIFFReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>

#include "imaging/formats/tiff/TIFFPixels.h"
#include "imaging/model/PxOrientation.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

// Walks the main chain from First: the offsets of its directories in order.
// The walk stops at a zero link, a link into the header or past the stream,
// a directory that does not fit, or any directory met before (a cycle).
std::vector<uint32_t> WalkChain(TStream& Stream, int64_t Base, bool Little, uint32_t First) {
  std::vector<uint32_t> dirs;
  std::set<uint32_t> seen;
  const int64_t size = Stream.Size();
  uint32_t off = First;
  while (off >= 8 && Base + int64_t(off) < size && seen.insert(off).second) {
    uint8_t b[2];
    Stream.Seek(Base + off, soBeginning);
    if (Stream.Read(b, 2) != 2) break;
    uint16_t count = Little ? uint16_t(b[0] | (b[1] << 8)) : uint16_t((b[0] << 8) | b[1]);
    if (count == 0) break;
    int64_t end = Base + int64_t(off) + 2 + int64_t(count) * 12;
    if (end > size) break;
    dirs.push_back(off);
    uint8_t n[4];
    Stream.Seek(end, soBeginning);
    if (Stream.Read(n, 4) != 4) break;
    off = Little ? uint32_t(n[0] | (n[1] << 8) | (n[2] << 16) | (uint32_t(n[3]) << 24))
                 : uint32_t((uint32_t(n[0]) << 24) | (n[1] << 16) | (n[2] << 8) | n[3]);
  }
  return dirs;
}

std::vector<uint32_t> ReadArray(const TIFFDirectory& D, uint16_t Tag) {
  return D.ReadIntegerArray(Tag);
}

void ReadTags(const TIFFDirectory& D, TTIFFVars& V, const TTIFFReadOptions& O, bool& BitsDiffer) {
  V.LittleEndian = D.LittleEndian;
  V.StreamBase = D.Base;
  V.TileWidth = D.GetInteger(322, -1);
  V.TileLength = D.GetInteger(323, -1);
  V.ImageWidth = D.GetInteger(256, 0);
  V.ImageLength = D.GetInteger(257, 0);
  V.SamplesPerPixel = static_cast<int>(std::clamp<int64_t>(D.GetInteger(277, 1), 0, 65535));
  BitsDiffer = false;
  const TIFFEntry* bps = D.Entry(258);
  if (!bps) {
    V.BitsPerSample = 1;
  } else {
    V.BitsPerSample = static_cast<int>(std::clamp<int64_t>(D.GetIntegerItem(258, 0, 1), 0, 65535));
    uint32_t n = std::min<uint32_t>(bps->Count, 64);
    for (uint32_t i = 1; i < n; ++i)
      if (D.GetIntegerItem(258, i, V.BitsPerSample) != V.BitsPerSample) BitsDiffer = true;
  }
  int64_t rps = D.GetInteger(278, V.ImageLength);
  if (rps <= 0 || rps > V.ImageLength || rps == 0xFFFFFFFF) rps = V.ImageLength;
  // RowsPerStrip must stay at least 1 so the strip driver always advances.
  V.RowsPerStrip = rps < 1 ? 1 : rps;
  V.PhotometricInterpretation = static_cast<int>(D.GetInteger(262, 2));
  V.PlanarConfiguration = static_cast<int>(D.GetInteger(284, 1));
  V.Orientation = static_cast<int>(D.GetInteger(274, 1));
  V.Compression = static_cast<int>(D.GetInteger(259, 1));
  V.Predictor = static_cast<int>(D.GetInteger(317, 1));
  V.ResolutionUnit = static_cast<int>(D.GetInteger(296, 2));
  V.XResolution = D.GetRational(282, O.DefaultDpiX);
  V.YResolution = D.GetRational(283, O.DefaultDpiY);
  V.T4Options = static_cast<int>(D.GetInteger(292, 0));
  V.FillOrder = static_cast<int>(D.GetInteger(266, 1));
  if (V.FillOrder != 1 && V.FillOrder != 2) V.FillOrder = 1;
  V.XPosition = D.GetRational(286, 0);
  V.YPosition = D.GetRational(287, 0);
  V.DocumentName = D.ReadString(269, true);
  V.ImageDescription = D.ReadString(270, true);
  V.PageName = D.ReadString(285, true);
  V.Software = D.ReadString(305, true);
  V.Artist = D.ReadString(315, true);
  V.PageNumber[0] = static_cast<int>(D.GetIntegerItem(297, 0, 0));
  V.PageNumber[1] = static_cast<int>(D.GetIntegerItem(297, 1, 0));
  V.JPEGProc = static_cast<int>(D.GetInteger(512, 0));
  V.JPEGInterchangeFormat = D.GetInteger(513, 0);
  V.JPEGInterchangeFormatLength = D.GetInteger(514, 0);
  V.ExtraSample = static_cast<int>(D.GetIntegerItem(338, 0, 0));
  const TIFFEntry* extra = D.Entry(338);
  V.ExtraSamplesCount = extra ? static_cast<int>(std::min<uint32_t>(extra->Count, 10)) : 0;
  for (int i = 0; i < V.ExtraSamplesCount; ++i)
    V.ExtraSamples[i] = static_cast<int>(D.GetIntegerItem(338, uint32_t(i), 0));
  V.YCbCrSubSampling[0] = static_cast<int>(D.GetIntegerItem(530, 0, 2));
  V.YCbCrSubSampling[1] = static_cast<int>(D.GetIntegerItem(530, 1, 2));
  if (V.YCbCrSubSampling[0] == 0) V.YCbCrSubSampling[0] = 2;
  if (V.YCbCrSubSampling[1] == 0) V.YCbCrSubSampling[1] = 2;
  V.StripOffsets = ReadArray(D, 273);
  V.StripByteCounts = ReadArray(D, 279);
  V.TileOffsets = ReadArray(D, 324);
  V.TileByteCounts = ReadArray(D, 325);
  V.JPEGTables = D.ReadRaw(347);
  V.ColorMap.clear();
  if (D.HasTag(320) && V.BitsPerSample >= 1 && V.BitsPerSample <= 16) {
    size_t n = size_t(1) << V.BitsPerSample;
    std::vector<uint32_t> values = ReadArray(D, 320);
    if (values.size() >= 3 * n) {
      uint32_t max = 0;
      for (size_t i = 0; i < 3 * n; ++i) max = std::max(max, values[i]);
      // 16-bit entries become v div 257 (exact for entry x 257, and what other readers give).
      auto eight = [&](uint32_t v) { return static_cast<uint8_t>(max < 256 ? v : std::min<uint32_t>(v / 257, 255)); };
      V.ColorMap.resize(n);
      for (size_t i = 0; i < n; ++i)
        V.ColorMap[i] = TRGB{eight(values[i + 2 * n]), eight(values[i + n]), eight(values[i])};
    }
  }
  // A bilevel page that calls itself RGB is read as WhiteIsZero.
  if (V.SamplesPerPixel == 1 && V.BitsPerSample == 1 && V.Compression >= 1 && V.Compression <= 4 &&
      V.PhotometricInterpretation == 2)
    V.PhotometricInterpretation = 0;
}

TPxPixelFormat ChoosePixelFormat(const TTIFFVars& V, bool Native) {
  const int B = V.BitsPerSample, S = V.SamplesPerPixel, P = V.PhotometricInterpretation;
  if (B == 1 && S == 1 && P != 3) return px1g;
  if (!Native) return px24RGB;
  if (B == 8 && S == 1 && P == 3) return px8p;
  if (B == 8 && S == 1 && (P == 0 || P == 1)) return px8g;
  if (B == 16 && S == 1 && (P == 0 || P == 1)) return px16g;
  if (B == 8 && S > 3 && P == 5) return pxCMYK;
  if (B == 16 && S == 4 && P == 5) return pxCMYK;
  if (B == 16 && S == 3 && P == 2) return pxRGB48;
  return px24RGB;
}

// Reads Count bytes at Base + Offset, cut at the end of the stream.
bool ReadBlock(TStream& Stream, int64_t Base, int64_t Offset, int64_t Count, std::vector<uint8_t>& Out) {
  Out.clear();
  const int64_t size = Stream.Size();
  int64_t at = Base + Offset;
  if (Offset < 0 || at >= size || Count <= 0) return false;
  Count = std::min(Count, size - at);
  Out.resize(static_cast<size_t>(Count));
  Stream.Seek(at, soBeginning);
  int64_t got = Stream.Read(Out.data(), Count);
  Out.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  return !Out.empty();
}

// Bytes of uncompressed rows read at a time.
constexpr int64_t kUncompressedSlice = int64_t(1) << 20;

void ReadStrips(TStream& Stream, TTIFFVars& V, TPxBitmap& B, TTIFFProgress& Progress) {
  const int64_t height = V.ImageLength;
  const int64_t rps = V.RowsPerStrip;
  const int64_t size = Stream.Size();
  const int64_t fullRow = TIFFRowBytes(V, V.ImageWidth, V.SamplesPerPixel);
  std::vector<uint8_t> data;
  int64_t y = 0;
  for (size_t s = 0; s < V.StripOffsets.size() && y < height && !Progress.Aborting(); ++s, y += rps) {
    int64_t off = V.StripOffsets[s];
    int64_t count = s < V.StripByteCounts.size() ? V.StripByteCounts[s] : 0;
    int64_t rows = std::min(rps, height - y);
    if (V.Compression == 1) count = std::max(count, rows * fullRow);
    int64_t left = size - (V.StreamBase + off);
    if (count == 0 || count > left) count = left;
    if (count <= 0) {
      Progress.AddRows(rows);
      continue;
    }
    if (V.Compression == 1 && fullRow > 0) {
      // Uncompressed rows stand alone: a large strip (often the whole page)
      // is read a slice of rows at a time instead of whole into memory.
      const int64_t slice = std::max<int64_t>(1, kUncompressedSlice / fullRow);
      for (int64_t r = 0; r < rows && !Progress.Aborting(); r += slice) {
        const int64_t n = std::min(slice, rows - r);
        if (!ReadBlock(Stream, V.StreamBase, off + r * fullRow, std::min(n * fullRow, count - r * fullRow), data)) {
          Progress.AddRows(rows - r);
          break;
        }
        TTIFFBlock block;
        block.Data[0] = data.data();
        block.Size[0] = static_cast<int64_t>(data.size());
        block.FirstRow = y + r;
        block.RowCount = n;
        block.Width = V.ImageWidth;
        if (!TIFFConvertBlock(V, B, block, Progress)) return;
      }
      continue;
    }
    if (!ReadBlock(Stream, V.StreamBase, off, count, data)) continue;
    TTIFFBlock block;
    block.Data[0] = data.data();
    block.Size[0] = static_cast<int64_t>(data.size());
    block.FirstRow = y;
    block.RowCount = rows;
    block.Width = V.ImageWidth;
    if (!TIFFConvertBlock(V, B, block, Progress)) return;
  }
}

void ReadPlanes(TStream& Stream, TTIFFVars& V, TPxBitmap& B, TTIFFProgress& Progress) {
  const int planes = V.SamplesPerPixel;
  if (planes < 1 || planes > 10) {
    Progress.SetAborting();
    return;
  }
  const size_t perPlane = V.StripOffsets.size() / size_t(planes);
  const int64_t size = Stream.Size();
  const int64_t rps = V.RowsPerStrip;
  std::vector<uint8_t> data[10];
  int64_t y = 0;
  for (size_t band = 0; band < perPlane && y < V.ImageLength && !Progress.Aborting(); ++band, y += rps) {
    TTIFFBlock block;
    block.Planes = planes;
    block.FirstRow = y;
    block.RowCount = std::min(rps, V.ImageLength - y);
    block.Width = V.ImageWidth;
    for (int p = 0; p < planes; ++p) {
      size_t s = size_t(p) * perPlane + band;
      int64_t off = V.StripOffsets[s];
      int64_t count = s < V.StripByteCounts.size() ? V.StripByteCounts[s] : 0;
      int64_t left = size - (V.StreamBase + off);
      if (count == 0 || count > left) count = left;
      ReadBlock(Stream, V.StreamBase, off, count, data[p]);
      block.Data[p] = data[p].data();
      block.Size[p] = static_cast<int64_t>(data[p].size());
    }
    if (!TIFFConvertBlock(V, B, block, Progress)) return;
  }
}

void ReadTiles(TStream& Stream, TTIFFVars& V, TPxBitmap& B, int GetTile, TTIFFProgress& Progress) {
  const int64_t tw = V.TileWidth, tl = V.TileLength;
  if (tw <= 0 || tl <= 0 || tw > INT_MAX || tl > INT_MAX) {
    Progress.SetAborting();
    return;
  }
  const bool planar = V.PlanarConfiguration == 2;
  const int planes = planar ? V.SamplesPerPixel : 1;
  if (planes < 1 || planes > 10) {
    Progress.SetAborting();
    return;
  }
  const int64_t across = (V.ImageWidth + tw - 1) / tw;
  const int64_t down = (V.ImageLength + tl - 1) / tl;
  const size_t perPlane = static_cast<size_t>(across * down);
  const size_t available = V.TileOffsets.size() / size_t(planes);
  const int64_t size = Stream.Size();
  const int64_t imageHeight = GetTile >= 0 ? tl : V.ImageLength;
  std::vector<uint8_t> data[10];
  for (size_t i = GetTile >= 0 ? size_t(GetTile) : 0; i < std::min(perPlane, available) && !Progress.Aborting(); ++i) {
    TTIFFBlock block;
    block.Planes = planes;
    block.X0 = GetTile >= 0 ? 0 : int64_t(i % size_t(across)) * tw;
    block.FirstRow = GetTile >= 0 ? 0 : int64_t(i / size_t(across)) * tl;
    block.Width = tw;
    block.RowCount = std::min(tl, imageHeight - block.FirstRow);
    for (int p = 0; p < planes; ++p) {
      size_t t = planar ? size_t(p) * perPlane + i : i;
      int64_t off = V.TileOffsets[t];
      int64_t count = t < V.TileByteCounts.size() ? V.TileByteCounts[t] : 0;
      int64_t left = size - (V.StreamBase + off);
      if (count == 0 || count > left) count = left;
      ReadBlock(Stream, V.StreamBase, off, count, data[p]);
      block.Data[p] = data[p].data();
      block.Size[p] = static_cast<int64_t>(data[p].size());
    }
    if (block.Size[0] > 0 && !TIFFConvertBlock(V, B, block, Progress)) return;
    if (GetTile >= 0) break;
  }
}

void OrientMask(TPxMask& Mask, int Orientation) {
  TPxBitmap tmp;
  tmp.CopyFromTPxMask(&Mask);
  ApplyEXIFOrientation(tmp, Orientation);
  bool full = Mask.Full();
  tmp.CopyToTPxMask(Mask);
  Mask.SetFull(full);
}

}  // namespace

bool TIFFReadHeader(TStream& Stream, int64_t Base, bool& LittleEndian, uint32_t& FirstOffset) {
  uint8_t h[8];
  Stream.Seek(Base, soBeginning);
  if (Stream.Read(h, 8) != 8) return false;
  if (h[0] == 'I' && h[1] == 'I') {
    LittleEndian = true;
    FirstOffset = uint32_t(h[4] | (h[5] << 8) | (h[6] << 16) | (uint32_t(h[7]) << 24));
  } else if (h[0] == 'M' && h[1] == 'M') {
    LittleEndian = false;
    FirstOffset = uint32_t((uint32_t(h[4]) << 24) | (h[5] << 16) | (h[6] << 8) | h[7]);
  } else {
    return false;
  }
  return true;
}

void TIFFReadPage(TPxBitmap* Bitmap, TStream& Stream, int& PageCount, const TTIFFReadOptions& Options, TTIFFPage& Page,
                  const TProgressRec& Progress, std::unique_ptr<TPxMask>& AlphaMask,
                  const std::function<void(TTIFFPage&)>& OnTags) {
  const TTIFFReadMode& mode = Options.Mode;
  PageCount = 0;
  Page = TTIFFPage();
  const int64_t base = mode.RelativeOffsets ? Stream.Position() : 0;
  bool little = true;
  uint32_t first = 0;
  if (!TIFFReadHeader(Stream, base, little, first)) {
    Progress.SetAborting();
    return;
  }
  std::vector<uint32_t> dirs = WalkChain(Stream, base, little, first);
  PageCount = static_cast<int>(dirs.size());
  if (Options.ImageIndex < 0 || Options.ImageIndex >= PageCount ||
      !Page.Main.Load(Stream, base, dirs[static_cast<size_t>(Options.ImageIndex)], little)) {
    Progress.SetAborting();
    return;
  }
  if (Options.SubIndex >= 0) {
    int64_t sub = Page.Main.GetIntegerItem(330, uint32_t(Options.SubIndex), 0);
    if (sub > 0) {
      TIFFDirectory subDir;
      if (subDir.Load(Stream, base, static_cast<uint32_t>(sub), little)) Page.Main = subDir;
    }
  }
  TIFFDirectory& D = Page.Main;
  TTIFFVars& V = Page.Vars;
  bool bitsDiffer = false;
  ReadTags(D, V, Options, bitsDiffer);
  V.LZWDecoder = Options.LZWDecoder;
  V.ColorConvert = Options.ColorConvert;
  V.NoAlpha = mode.NoAlpha;

  int64_t exif = D.GetInteger(34665, 0), gps = D.GetInteger(34853, 0);
  if (exif > 0) Page.HasEXIF = Page.EXIF.Load(Stream, base, static_cast<uint32_t>(exif), little) || D.HasTag(34665);
  if (gps > 0) Page.HasGPS = Page.GPS.Load(Stream, base, static_cast<uint32_t>(gps), little);

  Page.Width = Options.GetTile == -1 ? V.ImageWidth : V.TileWidth;
  Page.Height = Options.GetTile == -1 ? V.ImageLength : V.TileLength;
  double factor = V.ResolutionUnit == 3 ? 2.54 : 1.0;
  Page.DpiX = static_cast<int>(std::lround(std::clamp(V.XResolution * factor, -1e9, 1e9)));
  Page.DpiY = static_cast<int>(std::lround(std::clamp(V.YResolution * factor, -1e9, 1e9)));
  if (Page.DpiX == 0) Page.DpiX = static_cast<int>(Options.DefaultDpiX);
  if (Page.DpiY == 0) Page.DpiY = static_cast<int>(Options.DefaultDpiY);
  Page.Loaded = true;
  if (OnTags) OnTags(Page);

  if (bitsDiffer) {
    Progress.SetAborting();
    return;
  }
  if ((Page.Width <= 0 || Page.Height <= 0) && !mode.ThumbnailMode) {
    Progress.SetAborting();
    return;
  }
  if (V.Compression == 5 && !V.LZWDecoder) {
    Progress.SetAborting();
    return;
  }
  if (mode.ParamsOnly || !Bitmap) return;

  const bool oldJPEG = (V.Compression == 6 || (V.JPEGInterchangeFormat != 0 && V.Compression != 5)) && V.JPEGProc < 2;
  // An EXIF thumbnail directory without a size takes the size of its JPEG data.
  const bool sizeFromData = mode.ThumbnailMode && oldJPEG && (Page.Width <= 0 || Page.Height <= 0);
  if (Page.Width > INT_MAX || Page.Height > INT_MAX || ((Page.Width <= 0 || Page.Height <= 0) && !sizeFromData)) {
    Progress.SetAborting();
    return;
  }
  if (!sizeFromData) {
    TPxPixelFormat format = ChoosePixelFormat(V, Options.NativePixelFormat);
    if (!Bitmap->Allocate(static_cast<int>(Page.Width), static_cast<int>(Page.Height), format)) {
      Progress.SetAborting();
      return;
    }
    if (format == px8p) Bitmap->SetPalette(V.ColorMap.data(), static_cast<int>(V.ColorMap.size()));
    if (mode.ThumbnailMode) Bitmap->Fill(0);
  }

  const int S = V.SamplesPerPixel;
  if (!mode.NoAlpha && !sizeFromData) {
    bool wanted = (S == 4 && V.ExtraSample == 2) || (S >= 4 && V.ExtraSamplesCount >= 1) ||
                  (S == 2 && V.BitsPerSample == 8) ||
                  (S >= 2 && V.ExtraSamplesCount >= 1 && (V.ExtraSample == 1 || V.ExtraSample == 2)) ||
                  (S == 4 && V.PhotometricInterpretation == 2);
    if (wanted && !AlphaMask) AlphaMask = std::make_unique<TPxMask>();
  }
  if (AlphaMask) {
    AlphaMask->AllocateBits(static_cast<int>(Page.Width), static_cast<int>(Page.Height), 8);
    AlphaMask->Fill(255);
    AlphaMask->SetFull(true);
    V.Alpha = AlphaMask.get();
  } else {
    V.NoAlpha = true;
  }
  if (mode.ThumbnailMode && (Page.Width > 400 || Page.Height > 400)) {
    Progress.SetAborting();
    return;
  }

  TPxAccess access = Bitmap->Access();
  Bitmap->SetAccess(pxaWrite);
  TTIFFProgress progress(Progress);
  if (oldJPEG) {
    TIFFReadOldJPEGPage(D, V, *Bitmap, progress);
    if (sizeFromData && (Bitmap->Width() > 400 || Bitmap->Height() > 400)) Progress.SetAborting();
  } else if (V.TileWidth > 0 || V.TileLength > 0) {
    if (V.TileOffsets.empty() && !V.StripOffsets.empty()) {
      V.TileOffsets = V.StripOffsets;
      V.TileByteCounts = V.StripByteCounts;
    }
    if (!V.TileOffsets.empty()) ReadTiles(Stream, V, *Bitmap, Options.GetTile, progress);
  } else if (V.StripOffsets.empty()) {
    Progress.SetAborting();
  } else if (V.PlanarConfiguration == 2 && S > 1) {
    ReadPlanes(Stream, V, *Bitmap, progress);
  } else {
    ReadStrips(Stream, V, *Bitmap, progress);
  }
  if (Options.AdjustOrientation && V.Orientation >= 2 && V.Orientation <= 8) {
    ApplyEXIFOrientation(*Bitmap, V.Orientation);
    if (AlphaMask) OrientMask(*AlphaMask, V.Orientation);
  }
  Bitmap->SetAccess(access);
  if (Bitmap->StorageFailed()) Progress.SetAborting();
}

bool DetectTIFF(TStream& Stream) {
  int64_t pos = Stream.Position();
  bool result = false;
  {
    TPxBufferedReadStream in(Stream, 1024, true);
    int64_t size = in.Size();
    uint8_t h[9] = {};
    bool little = true;
    uint32_t first = 0;
    if (size > 8 && in.Read(h, 9) >= 8 && TIFFReadHeader(in, 0, little, first)) {
      bool ok = first < size && (little || h[8] != 0xBA);
      if (ok) {
        TIFFDirectory d;
        result = d.Load(in, 0, first, little) && d.HasTag(256) && d.HasTag(257);
      }
    }
  }
  Stream.Seek(pos, soBeginning);
  return result;
}

bool DetectTIFFCameraRaw(TStream& Stream) {
  int64_t pos = Stream.Position();
  bool result = false;
  {
    TPxBufferedReadStream in(Stream, 4096, true);
    bool little = true;
    uint32_t first = 0;
    TIFFDirectory d;
    if (TIFFReadHeader(in, 0, little, first) && d.Load(in, 0, first, little)) {
      const TIFFEntry* dng = d.Entry(50706);
      const TIFFEntry* photo = d.Entry(262);
      if (dng && dng->Type == ttBYTE && dng->Count == 4) result = true;
      if (photo && photo->Type == ttSHORT && photo->Count == 1) {
        int64_t p = d.GetInteger(262, 0);
        if (p == 32803 || p == 34892) result = true;
      }
      if (d.HasTag(330) && d.HasTag(37398) && d.GetInteger(256, 1 << 20) < 200 && d.GetInteger(257, 1 << 20) < 200)
        result = true;
    }
  }
  Stream.Seek(pos, soBeginning);
  return result;
}

bool DetectHDPhoto(TStream& Stream) {
  int64_t pos = Stream.Position();
  bool result = false;
  {
    TPxBufferedReadStream in(Stream, 1024, true);
    bool little = true;
    uint32_t first = 0;
    TIFFDirectory d;
    if (in.Size() > 8 && TIFFReadHeader(in, 0, little, first) && little && d.Load(in, 0, first, little))
      result = d.HasTag(48256) && d.HasTag(48257) && d.HasTag(48129) && d.HasTag(48320) && d.HasTag(48321);
  }
  Stream.Seek(pos, soBeginning);
  return result;
}

int CountTIFFPages(TStream& Stream) {
  int pages = 0;
  bool aborting = false;
  TProgressRec progress;
  progress.AbortFlag = &aborting;
  TTIFFReadOptions options;
  options.Mode = {.ParamsOnly = true, .RelativeOffsets = true, .NoAlpha = true};
  options.ImageIndex = -1;
  TTIFFPage page;
  std::unique_ptr<TPxMask> mask;
  int64_t pos = Stream.Position();
  TIFFReadPage(nullptr, Stream, pages, options, page, progress, mask);
  Stream.Seek(pos, soBeginning);
  return pages;
}

}  // namespace vindral
