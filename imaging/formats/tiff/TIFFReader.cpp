/*
 * Reads one page of a TIFF stream into a bitmap and, when it has one, an alpha mask, and probes
 * streams for plain TIFF, camera raw and HD Photo. TIFFReadPage parses the header, walks the
 * directory chain, loads the chosen directory and turns its tags into a TTIFFVars that the later
 * steps share. After the size and memory checks it allocates the bitmap, and a strip, plane or
 * tile driver reads blocks and hands them to TIFFConvertBlock. Failures travel through the abort
 * flag of the progress record, so drivers return nothing. Tags must be read before a pixel format
 * is chosen, and orientation comes last.
 */
#include "imaging/formats/tiff/TIFFReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/tiff/TIFFPixels.h"
#include "imaging/model/PxOrientation.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

// Walks the main chain from First: the offsets of its directories in order.
// The walk stops at a zero link, a link into the header or past the stream,
// a directory that does not fit, or any directory met before (a cycle).
std::vector<uint32_t> WalkChain(TStream& Stream, int64_t Base, bool Little, uint32_t First) {
  std::vector<uint32_t> Dirs;
  std::set<uint32_t> ASeen;
  const int64_t ASize = Stream.Size();
  uint32_t Off = First;
  // The insert both records the offset and detects a repeat, so a chain that links back to an
  // earlier directory ends here instead of looping.
  while (Off >= 8 && Base + int64_t(Off) < ASize && ASeen.insert(Off).second) {
    uint8_t AB[2];
    Stream.Seek(Base + Off, soBeginning);
    if (Stream.Read(AB, 2) != 2) break;
    uint16_t ACount = Little ? uint16_t(AB[0] | (AB[1] << 8)) : uint16_t((AB[0] << 8) | AB[1]);
    if (ACount == 0) break;
    // A directory is a 2-byte count, then 12 bytes per entry, then the 4-byte link. At offset 8
    // with 3 entries the link sits at Base + 46.
    int64_t AEnd = Base + int64_t(Off) + 2 + int64_t(ACount) * 12;
    if (AEnd > ASize) break;
    // The directory is kept before its link is read, so a last directory whose link is cut off
    // still counts as a page.
    Dirs.push_back(Off);
    uint8_t AN[4];
    Stream.Seek(AEnd, soBeginning);
    if (Stream.Read(AN, 4) != 4) break;
    // The top byte is widened to unsigned before the shift by 24, because a value of 128 or more
    // would reach the sign bit of int.
    Off = Little ? uint32_t(AN[0] | (AN[1] << 8) | (AN[2] << 16) | (uint32_t(AN[3]) << 24))
                 : uint32_t((uint32_t(AN[0]) << 24) | (AN[1] << 16) | (AN[2] << 8) | AN[3]);
  }
  return Dirs;
}

std::vector<uint32_t> ReadArray(const TIFFDirectory& D, uint16_t Tag) {
  return D.ReadIntegerArray(Tag);
}

// Fills V from the directory, with a default for each absent tag. Unequal sample depths are handed
// back in BitsDiffer rather than failed here, so that the caller can still publish the tags before
// it gives up on the pixels.
void ReadTags(const TIFFDirectory& D, TTIFFVars& V, const TTIFFReadOptions& O, bool& BitsDiffer) {
  V.LittleEndian = D.LittleEndian;
  V.StreamBase = D.Base;
  // An absent tile size becomes -1, and the page then goes to the strip or plane driver, because
  // tiles need a width or length above 0.
  V.TileWidth = D.GetInteger(322, -1);
  V.TileLength = D.GetInteger(323, -1);
  V.ImageWidth = D.GetInteger(256, 0);
  V.ImageLength = D.GetInteger(257, 0);
  // The clamp comes before the narrowing to int, so a huge stored value cannot wrap to a small or
  // negative count.
  V.SamplesPerPixel = static_cast<int>(std::clamp<int64_t>(D.GetInteger(277, 1), 0, 65535));
  BitsDiffer = false;
  const TIFFEntry* Bps = D.Entry(258);
  if (!Bps) {
    V.BitsPerSample = 1;
  } else {
    V.BitsPerSample = static_cast<int>(std::clamp<int64_t>(D.GetIntegerItem(258, 0, 1), 0, 65535));
    // Compares at most the first 64 depths with the first one: 8, 8, 8 passes, while 5, 6, 5 sets
    // BitsDiffer.
    uint32_t AN = std::min<uint32_t>(Bps->Count, 64);
    for (uint32_t AI = 1; AI < AN; ++AI)
      if (D.GetIntegerItem(258, AI, V.BitsPerSample) != V.BitsPerSample) BitsDiffer = true;
  }
  // A missing, zero or oversized value means one strip for the whole page: 5000 rows per strip on
  // a page of 1200 rows becomes 1200.
  int64_t Rps = D.GetInteger(278, V.ImageLength);
  if (Rps <= 0 || Rps > V.ImageLength || Rps == 0xFFFFFFFF) Rps = V.ImageLength;
  // RowsPerStrip must stay at least 1 so the strip driver always advances.
  V.RowsPerStrip = Rps < 1 ? 1 : Rps;
  // The default of 2 also reaches the bilevel rule at the end: a page of one 1-bit sample with
  // compression 1 to 4 and no tag 262 ends up as 0.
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
  const TIFFEntry* AExtra = D.Entry(338);
  // The cap of 10 also bounds the loop that fills V.ExtraSamples, whatever count the file
  // declares.
  V.ExtraSamplesCount = AExtra ? static_cast<int>(std::min<uint32_t>(AExtra->Count, 10)) : 0;
  for (int AI = 0; AI < V.ExtraSamplesCount; ++AI)
    V.ExtraSamples[AI] = static_cast<int>(D.GetIntegerItem(338, uint32_t(AI), 0));
  V.YCbCrSubSampling[0] = static_cast<int>(D.GetIntegerItem(530, 0, 2));
  V.YCbCrSubSampling[1] = static_cast<int>(D.GetIntegerItem(530, 1, 2));
  // A stored 0 is treated like an absent tag and becomes 2.
  if (V.YCbCrSubSampling[0] == 0) V.YCbCrSubSampling[0] = 2;
  if (V.YCbCrSubSampling[1] == 0) V.YCbCrSubSampling[1] = 2;
  // The value already in V is passed as the default, so an absent or short tag leaves the preset
  // coefficients in place. The black and white references below work the same way.
  for (int AI = 0; AI < 3; ++AI)
    V.YCbCrCoefficients[AI] = D.GetRationalItem(529, uint32_t(AI), V.YCbCrCoefficients[AI]);
  for (int AI = 0; AI < 6; ++AI)
    V.ReferenceBlackWhite[AI] = D.GetRationalItem(532, uint32_t(AI), V.ReferenceBlackWhite[AI]);
  for (int AI = 0; AI < 2; ++AI) V.WhitePoint[AI] = static_cast<float>(D.GetRationalItem(318, uint32_t(AI), -1));
  V.SampleFormat = static_cast<int>(D.GetIntegerItem(339, 0, 1));
  V.StripOffsets = ReadArray(D, 273);
  V.StripByteCounts = ReadArray(D, 279);
  V.TileOffsets = ReadArray(D, 324);
  V.TileByteCounts = ReadArray(D, 325);
  V.JPEGTables = D.ReadRaw(347);
  V.ColorMap.clear();
  // The map holds all reds, then all greens, then all blues, each 2^BitsPerSample long, so 8 bits
  // need 768 values. The limit of 16 bits keeps the table at 65536 entries, and a shorter array
  // leaves ColorMap empty.
  if (D.HasTag(320) && V.BitsPerSample >= 1 && V.BitsPerSample <= 16) {
    size_t AN = size_t(1) << V.BitsPerSample;
    std::vector<uint32_t> AValues = ReadArray(D, 320);
    if (AValues.size() >= 3 * AN) {
      // The largest value tells the scale of the whole map. If it is below 256 the entries are
      // taken as 8-bit; otherwise each is divided by 257, so 65535 gives 255 and 32896 gives 128.
      uint32_t AMax = 0;
      for (size_t AI = 0; AI < 3 * AN; ++AI) AMax = std::max(AMax, AValues[AI]);
      // 16-bit entries become v div 257 (exact for entry x 257, and what other readers give).
      auto Eight = [&](uint32_t AV) {
        return static_cast<uint8_t>(AMax < 256 ? AV : std::min<uint32_t>(AV / 257, 255));
      };
      V.ColorMap.resize(AN);
      for (size_t AI = 0; AI < AN; ++AI)
        V.ColorMap[AI] = TRGB{Eight(AValues[AI + 2 * AN]), Eight(AValues[AI + AN]), Eight(AValues[AI])};
    }
  }
  // A bilevel page that calls itself RGB is read as WhiteIsZero.
  if (V.SamplesPerPixel == 1 && V.BitsPerSample == 1 && V.Compression >= 1 && V.Compression <= 4 &&
      V.PhotometricInterpretation == 2)
    V.PhotometricInterpretation = 0;
}

// Picks the bitmap format, with px24RGB as the fallback for whatever no earlier test takes. The
// bilevel test stands before the Native test, so such pages stay px1g in both modes, while a 1-bit
// palette page becomes px24RGB.
TPxPixelFormat ChoosePixelFormat(const TTIFFVars& V, bool Native) {
  const int B = V.BitsPerSample, S = V.SamplesPerPixel, P = V.PhotometricInterpretation;
  if (B == 1 && S == 1 && P != 3) return px1g;
  // Floating-point samples are narrowed to 8 bits: no native format holds them.
  if (!Native || V.SampleFormat == 3) return px24RGB;
  if (B == 8 && S == 1 && P == 3) return px8p;
  if (B == 8 && S == 1 && (P == 0 || P == 1)) return px8g;
  if (B == 16 && S == 1 && (P == 0 || P == 1)) return px16g;
  // With 8 bits, samples beyond the four inks are accepted. With 16 bits exactly four are needed,
  // so a 16-bit page of five samples falls through to px24RGB.
  if (B == 8 && S > 3 && P == 5) return pxCMYK;
  if (B == 16 && S == 4 && P == 5) return pxCMYK;
  if (B == 16 && S == 3 && P == 2) return pxRGB48;
  return px24RGB;
}

// Reads Count bytes at Base + Offset, cut at the end of the stream.
bool ReadBlock(TStream& Stream, int64_t Base, int64_t Offset, int64_t Count, std::vector<uint8_t>& Out) {
  // A short read is not a failure: Out shrinks to the bytes that arrived, and false means that
  // there were none. Callers must therefore take the length from Out and not from Count.
  Out.clear();
  const int64_t ASize = Stream.Size();
  int64_t AAt = Base + Offset;
  if (Offset < 0 || AAt >= ASize || Count <= 0) return false;
  Count = std::min(Count, ASize - AAt);
  Out.resize(static_cast<size_t>(Count));
  Stream.Seek(AAt, soBeginning);
  int64_t Got = Stream.Read(Out.data(), Count);
  // A negative result from Read is turned into an empty buffer, which the return value reports as
  // failure.
  Out.resize(static_cast<size_t>(std::max<int64_t>(Got, 0)));
  return !Out.empty();
}

// The most bytes of decoded rows one byte of the page's data can give: what
// the compression can make of it at best (a fax row of one colour costs a
// bit, an LZW code of 12 bits gives up to 4096 bytes, a JPEG block of 64
// pixels can take one bit).
int64_t DecodedBytesPerDataByte(const TTIFFVars& V) {
  // The result is an upper bound used to refuse pages too large for their file, so a figure set
  // too low would reject valid pages that compress very well.
  switch (V.Compression) {
    case 1:
      return 1;
    case 2:
    case 3:
    case 4:
      // One bit per row means 8 rows per byte: at 1728 pixels a row takes 216 bytes, which gives
      // 1728.
      return std::max<int64_t>(1, (V.ImageWidth + 7) / 8) * 8;
    case 5:
      // 4096 bytes from 12 bits is about 2731 bytes per data byte, rounded up here.
      return 2800;
    case 8:
    case 32946:
      // Deflate cannot expand beyond about 1032 to 1.
      return 1040;
    case 32773:
      // A PackBits run turns 2 bytes into at most 128.
      return 64;
    case 6:
    case 7:
      // Eight one-bit blocks of 64 pixels fit in a byte, for each sample: 1536 with three samples.
      return 64 * 8 * std::max(1, V.SamplesPerPixel);
    default:
      return 1;
  }
}

// Bytes of uncompressed rows read at a time.
constexpr int64_t kUncompressedSlice = int64_t(1) << 20;

// Fits a block's byte count to what the stream holds. A block cut by the
// end of the file is read as far as it goes; one wholly beyond it ends the
// page, as a partial picture when earlier blocks were read (both are
// reported as a truncated file) and as a failed load when none was. A
// count of 0 (no byte counts) reads up to the end of the stream.
bool FitBlock(int64_t& Count, int64_t Left, bool AnyRead, TTIFFProgress& Progress, bool& Cut) {
  // Warn keeps what was decoded so far, while Refuse is for a page that has nothing to show.
  if (Left <= 0) {
    if (AnyRead)
      Progress.Rec().Warn(kMsgTruncatedFile);
    else
      Progress.Rec().Refuse(kMsgTruncatedFile);
    return false;
  }
  // Without a byte count there is no promised length to fall short of, so Cut stays as it was.
  if (Count == 0) {
    Count = Left;
  } else if (Count > Left) {
    Count = Left;
    // Cut is set here but not cleared, so with separate planes one cut plane marks the whole
    // block.
    Cut = true;
    Progress.Rec().Warn(kMsgTruncatedFile);
  }
  return true;
}

// Walks the strips in file order, each starting RowsPerStrip rows below the previous one.
// Uncompressed strips are converted in slices, the others in one piece, since their rows cannot be
// located before decoding.
void ReadStrips(TStream& Stream, TTIFFVars& V, TPxBitmap& B, TTIFFProgress& Progress) {
  const int64_t AHeight = V.ImageLength;
  const int64_t Rps = V.RowsPerStrip;
  const int64_t ASize = Stream.Size();
  const int64_t FullRow = TIFFRowBytes(V, V.ImageWidth, V.SamplesPerPixel);
  std::vector<uint8_t> AData;
  int64_t AY = 0;
  for (size_t AS = 0; AS < V.StripOffsets.size() && AY < AHeight && !Progress.Aborting(); ++AS, AY += Rps) {
    int64_t Off = V.StripOffsets[AS];
    int64_t ACount = AS < V.StripByteCounts.size() ? V.StripByteCounts[AS] : 0;
    int64_t ARows = std::min(Rps, AHeight - AY);
    // The rows themselves tell how long an uncompressed strip is, so a missing or too small byte
    // count is raised to that size.
    if (V.Compression == 1) ACount = std::max(ACount, ARows * FullRow);
    bool ACut = false;
    if (!FitBlock(ACount, ASize - (V.StreamBase + Off), AS > 0, Progress, ACut)) return;
    if (V.Compression == 1 && FullRow > 0) {
      // Uncompressed rows stand alone: a large strip (often the whole page)
      // is read a slice of rows at a time instead of whole into memory.
      // YCbCr subsampled 2 x 2 keeps its rows in pairs.
      const int64_t Slice = std::max<int64_t>(2, kUncompressedSlice / FullRow) & ~int64_t(1);
      // With rows of 15000 bytes a slice is 68 rows: 1048576 / 15000 gives 69, rounded down to an
      // even number. Rows too long for the slice size still go two at a time.
      for (int64_t AR = 0; AR < ARows && !Progress.Aborting(); AR += Slice) {
        // A strip cut by the end of the file gives its whole rows; the
        // cut was reported.
        const int64_t AN = std::min({Slice, ARows - AR, (ACount - AR * FullRow) / FullRow});
        // Reached when less than one whole row is left. With 100-byte rows and 250 bytes, two rows
        // are converted and the next slice gets none. The abort flag stays clear, so those rows
        // are kept as a partial picture.
        if (AN <= 0) return;
        if (!ReadBlock(Stream, V.StreamBase, Off + AR * FullRow, AN * FullRow, AData)) {
          Progress.SetAborting();
          return;
        }
        TTIFFBlock ABlock;
        ABlock.Data[0] = AData.data();
        ABlock.Size[0] = static_cast<int64_t>(AData.size());
        // AY is the strip's first row and AR the slice's row within it; both are needed to place
        // the slice on the page.
        ABlock.FirstRow = AY + AR;
        ABlock.RowCount = AN;
        ABlock.Width = V.ImageWidth;
        if (!TIFFConvertBlock(V, B, ABlock, Progress)) return;
      }
      continue;
    }
    if (!ReadBlock(Stream, V.StreamBase, Off, ACount, AData)) {
      Progress.SetAborting();
      return;
    }
    TTIFFBlock ABlock;
    ABlock.Data[0] = AData.data();
    ABlock.Size[0] = static_cast<int64_t>(AData.size());
    ABlock.FirstRow = AY;
    ABlock.RowCount = ARows;
    ABlock.Width = V.ImageWidth;
    // Lets the converter tell a strip that ends early with the file from one whose data is
    // corrupt.
    ABlock.Cut = ACut;
    if (!TIFFConvertBlock(V, B, ABlock, Progress)) return;
  }
}

// Handles pages whose samples lie in separate planes. The offsets list all strips of the first
// plane, then all of the second, and so on, and each band gathers one strip per plane before it is
// converted.
void ReadPlanes(TStream& Stream, TTIFFVars& V, TPxBitmap& B, TTIFFProgress& Progress) {
  const int APlanes = V.SamplesPerPixel;
  // Ten is the number of plane slots in TTIFFBlock and in AData below.
  if (APlanes < 1 || APlanes > 10) {
    Progress.SetAborting();
    return;
  }
  const size_t PerPlane = V.StripOffsets.size() / size_t(APlanes);
  const int64_t ASize = Stream.Size();
  const int64_t Rps = V.RowsPerStrip;
  // Each plane has its own buffer because the converter needs all of them at the same time. ABlock
  // only points into these buffers.
  std::vector<uint8_t> AData[10];
  int64_t AY = 0;
  for (size_t Band = 0; Band < PerPlane && AY < V.ImageLength && !Progress.Aborting(); ++Band, AY += Rps) {
    TTIFFBlock ABlock;
    ABlock.Planes = APlanes;
    ABlock.FirstRow = AY;
    ABlock.RowCount = std::min(Rps, V.ImageLength - AY);
    ABlock.Width = V.ImageWidth;
    for (int AP = 0; AP < APlanes; ++AP) {
      // With 3 planes and 12 strips PerPlane is 4, so band 1 takes strips 1, 5 and 9.
      size_t AS = size_t(AP) * PerPlane + Band;
      int64_t Off = V.StripOffsets[AS];
      int64_t ACount = AS < V.StripByteCounts.size() ? V.StripByteCounts[AS] : 0;
      if (!FitBlock(ACount, ASize - (V.StreamBase + Off), Band > 0 || AP > 0, Progress, ABlock.Cut)) return;
      if (!ReadBlock(Stream, V.StreamBase, Off, ACount, AData[AP])) {
        Progress.SetAborting();
        return;
      }
      ABlock.Data[AP] = AData[AP].data();
      ABlock.Size[AP] = static_cast<int64_t>(AData[AP].size());
    }
    if (!TIFFConvertBlock(V, B, ABlock, Progress)) return;
  }
}

// Reads the whole tile grid when GetTile is negative, or just that tile, placed at the origin of a
// bitmap of tile size.
void ReadTiles(TStream& Stream, TTIFFVars& V, TPxBitmap& B, int GetTile, TTIFFProgress& Progress) {
  const int64_t Tw = V.TileWidth, Tl = V.TileLength;
  if (Tw <= 0 || Tl <= 0 || Tw > INT_MAX || Tl > INT_MAX) {
    Progress.SetAborting();
    return;
  }
  const bool Planar = V.PlanarConfiguration == 2;
  const int APlanes = Planar ? V.SamplesPerPixel : 1;
  if (APlanes < 1 || APlanes > 10) {
    Progress.SetAborting();
    return;
  }
  // Rounded up so that partly used edge tiles count: 1000 pixels with tiles of 256 give 4 across.
  const int64_t Across = (V.ImageWidth + Tw - 1) / Tw;
  const int64_t Down = (V.ImageLength + Tl - 1) / Tl;
  const size_t PerPlane = static_cast<size_t>(Across * Down);
  const size_t Available = V.TileOffsets.size() / size_t(APlanes);
  const int64_t ASize = Stream.Size();
  // A single tile is given its full length, even if it hangs over the bottom edge of the page.
  const int64_t ImageHeight = GetTile >= 0 ? Tl : V.ImageLength;
  std::vector<uint8_t> AData[10];
  for (size_t AI = GetTile >= 0 ? size_t(GetTile) : 0; AI < std::min(PerPlane, Available) && !Progress.Aborting();
       ++AI) {
    TTIFFBlock ABlock;
    ABlock.Planes = APlanes;
    // Tiles run left to right, then down. With 4 across and tiles of 256 x 256, tile 5 starts at
    // column 256, row 256.
    ABlock.X0 = GetTile >= 0 ? 0 : int64_t(AI % size_t(Across)) * Tw;
    ABlock.FirstRow = GetTile >= 0 ? 0 : int64_t(AI / size_t(Across)) * Tl;
    // The width stays that of the tile even at the right edge, because the stored rows are full
    // length; the converter clips the columns outside the bitmap.
    ABlock.Width = Tw;
    ABlock.RowCount = std::min(Tl, ImageHeight - ABlock.FirstRow);
    for (int AP = 0; AP < APlanes; ++AP) {
      size_t AT = Planar ? size_t(AP) * PerPlane + AI : AI;
      int64_t Off = V.TileOffsets[AT];
      int64_t ACount = AT < V.TileByteCounts.size() ? V.TileByteCounts[AT] : 0;
      const bool AnyRead = AI > (GetTile >= 0 ? size_t(GetTile) : 0) || AP > 0;
      if (!FitBlock(ACount, ASize - (V.StreamBase + Off), AnyRead, Progress, ABlock.Cut)) return;
      if (!ReadBlock(Stream, V.StreamBase, Off, ACount, AData[AP])) {
        Progress.SetAborting();
        return;
      }
      ABlock.Data[AP] = AData[AP].data();
      ABlock.Size[AP] = static_cast<int64_t>(AData[AP].size());
    }
    if (!TIFFConvertBlock(V, B, ABlock, Progress)) return;
    if (GetTile >= 0) break;
  }
}

// The rotation works on bitmaps, so the mask goes through a temporary one. Its Full flag is saved
// first and set again afterwards, so it does not depend on what the copy back does to it.
void OrientMask(TPxMask& Mask, int Orientation) {
  TPxBitmap Tmp;
  Tmp.CopyFromTPxMask(&Mask);
  ApplyEXIFOrientation(Tmp, Orientation);
  bool AFull = Mask.Full();
  Tmp.CopyToTPxMask(Mask);
  Mask.SetFull(AFull);
}

}  // namespace

// Leaves the stream just after the 8 header bytes. The byte-order mark alone decides; bytes 2 and
// 3 are not compared. On false the two results are left untouched.
bool TIFFReadHeader(TStream& Stream, int64_t Base, bool& LittleEndian, uint32_t& FirstOffset) {
  uint8_t AH[8];
  Stream.Seek(Base, soBeginning);
  if (Stream.Read(AH, 8) != 8) return false;
  if (AH[0] == 'I' && AH[1] == 'I') {
    LittleEndian = true;
    FirstOffset = uint32_t(AH[4] | (AH[5] << 8) | (AH[6] << 16) | (uint32_t(AH[7]) << 24));
  } else if (AH[0] == 'M' && AH[1] == 'M') {
    LittleEndian = false;
    FirstOffset = uint32_t((uint32_t(AH[4]) << 24) | (AH[5] << 16) | (AH[6] << 8) | AH[7]);
  } else {
    return false;
  }
  return true;
}

// Loads the tags of one page and, unless only parameters are wanted, its pixels. PageCount is set
// as soon as the chain is walked, so it is valid even when the index is then rejected;
// CountTIFFPages depends on that.
void TIFFReadPage(TPxBitmap* Bitmap, TStream& Stream, int& PageCount, const TTIFFReadOptions& Options, TTIFFPage& Page,
                  const TProgressRec& Progress, std::unique_ptr<TPxMask>& AlphaMask,
                  const std::function<void(TTIFFPage&)>& OnTags) {
  const TTIFFReadMode& AMode = Options.Mode;
  PageCount = 0;
  Page = TTIFFPage();
  // With RelativeOffsets the file's offsets count from the current position, which serves a TIFF
  // embedded in another stream.
  const int64_t ABase = AMode.RelativeOffsets ? Stream.Position() : 0;
  bool ALittle = true;
  uint32_t AFirst = 0;
  if (!TIFFReadHeader(Stream, ABase, ALittle, AFirst)) {
    Progress.SetAborting();
    return;
  }
  std::vector<uint32_t> Dirs = WalkChain(Stream, ABase, ALittle, AFirst);
  PageCount = static_cast<int>(Dirs.size());
  if (Options.ImageIndex < 0 || Options.ImageIndex >= PageCount ||
      !Page.Main.Load(Stream, ABase, Dirs[static_cast<size_t>(Options.ImageIndex)], ALittle)) {
    Progress.SetAborting();
    return;
  }
  // A child directory replaces the main one for everything that follows. If it is absent or does
  // not load, the main directory is used.
  if (Options.SubIndex >= 0) {
    int64_t Sub = Page.Main.GetIntegerItem(330, uint32_t(Options.SubIndex), 0);
    if (Sub > 0) {
      TIFFDirectory SubDir;
      if (SubDir.Load(Stream, ABase, static_cast<uint32_t>(Sub), ALittle)) Page.Main = SubDir;
    }
  }
  TIFFDirectory& D = Page.Main;
  TTIFFVars& V = Page.Vars;
  bool ABitsDiffer = false;
  ReadTags(D, V, Options, ABitsDiffer);
  V.LZWDecoder = Options.LZWDecoder;
  V.ColorConvert = Options.ColorConvert;
  V.NoAlpha = AMode.NoAlpha;

  int64_t AExif = D.GetInteger(34665, 0), Gps = D.GetInteger(34853, 0);
  // HasEXIF is true once the tag holds a pointer, even if that directory does not load, whereas
  // HasGPS needs a successful load.
  if (AExif > 0) Page.HasEXIF = Page.EXIF.Load(Stream, ABase, static_cast<uint32_t>(AExif), ALittle) || D.HasTag(34665);
  if (Gps > 0) Page.HasGPS = Page.GPS.Load(Stream, ABase, static_cast<uint32_t>(Gps), ALittle);

  Page.Width = Options.GetTile == -1 ? V.ImageWidth : V.TileWidth;
  Page.Height = Options.GetTile == -1 ? V.ImageLength : V.TileLength;
  // Unit 3 is per centimetre, so a stored 100 becomes 254 dpi.
  double Factor = V.ResolutionUnit == 3 ? 2.54 : 1.0;
  // The clamp keeps the rounded value within int before the cast.
  Page.DpiX = static_cast<int>(std::lround(std::clamp(V.XResolution * Factor, -1e9, 1e9)));
  Page.DpiY = static_cast<int>(std::lround(std::clamp(V.YResolution * Factor, -1e9, 1e9)));
  if (Page.DpiX == 0) Page.DpiX = static_cast<int>(Options.DefaultDpiX);
  if (Page.DpiY == 0) Page.DpiY = static_cast<int>(Options.DefaultDpiY);
  Page.Loaded = true;
  // The callback runs before the checks below, so the tags of a page that cannot be decoded are
  // still delivered. V refers to Page.Vars, so changes the callback makes there affect the
  // decoding.
  if (OnTags) OnTags(Page);

  if (ABitsDiffer) {
    Progress.SetAborting();
    return;
  }
  // Thumbnail directories may lack a size; whether the JPEG data can supply it is settled further
  // down.
  if ((Page.Width <= 0 || Page.Height <= 0) && !AMode.ThumbnailMode) {
    Progress.SetAborting();
    return;
  }
  if (V.Compression == 5 && !V.LZWDecoder) {
    Progress.SetAborting();
    return;
  }
  if (AMode.ParamsOnly || !Bitmap) return;

  // An interchange pointer sends a page down the old JPEG path whatever its compression, except
  // LZW. A JPEGProc of 2 or more keeps it out.
  const bool OldJPEG = (V.Compression == 6 || (V.JPEGInterchangeFormat != 0 && V.Compression != 5)) && V.JPEGProc < 2;
  // An EXIF thumbnail directory without a size takes the size of its JPEG data.
  const bool SizeFromData = AMode.ThumbnailMode && OldJPEG && (Page.Width <= 0 || Page.Height <= 0);
  if (Page.Width > INT_MAX || Page.Height > INT_MAX || ((Page.Width <= 0 || Page.Height <= 0) && !SizeFromData)) {
    Progress.SetAborting();
    return;
  }
  if (!PixelCountAllowed(Progress, Page.Width, Page.Height)) return;
  const int S = V.SamplesPerPixel;
  if (!SizeFromData) {
    TPxPixelFormat AFormat = ChoosePixelFormat(V, Options.NativePixelFormat);
    // A small file that declares a huge page is refused before anything is
    // allocated: the rows must fit what the file's bytes can decode to.
    const int64_t ARowBytes = std::max<int64_t>(1, TIFFRowBytes(V, Page.Width, std::max(1, S)));
    const int64_t AData = std::max<int64_t>(0, Stream.Size() - V.StreamBase);
    // The bitmap may take more bits per pixel than the file (a bilevel
    // palette page becomes 24 bits); the allowance for small pages counts
    // in the bitmap's bytes.
    const int64_t AFileBits = std::max<int64_t>(1, ARowBytes * 8 / std::max<int64_t>(1, Page.Width));
    // Rounded up: an 8-bit palette page going to 24 bits gives 3, a 1-bit one gives 24.
    const int64_t AWiden = std::max<int64_t>(1, (PixelFormatBits[AFormat] + AFileBits - 1) / AFileBits);
    // The first test measures the decoded rows, the second the bitmap itself; both must be within
    // reach of the file's bytes.
    if (!PixelMemoryFitsData(ARowBytes, Page.Height, 8, AData, DecodedBytesPerDataByte(V)) ||
        !PixelMemoryFitsData(Page.Width, Page.Height, PixelFormatBits[AFormat], AData,
                             DecodedBytesPerDataByte(V) * AWiden)) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
    if (!Bitmap->Allocate(static_cast<int>(Page.Width), static_cast<int>(Page.Height), AFormat)) {
      Progress.SetAborting();
      return;
    }
    if (AFormat == px8p) Bitmap->SetPalette(V.ColorMap.data(), static_cast<int>(V.ColorMap.size()));
    if (AMode.ThumbnailMode) Bitmap->Fill(0);
  }

  // Four RGB samples count as having alpha even without tag 338, but four ink samples without that
  // tag do not.
  if (!AMode.NoAlpha && !SizeFromData) {
    bool Wanted = (S == 4 && V.ExtraSample == 2) || (S >= 4 && V.ExtraSamplesCount >= 1) ||
                  (S == 2 && V.BitsPerSample == 8) ||
                  (S >= 2 && V.ExtraSamplesCount >= 1 && (V.ExtraSample == 1 || V.ExtraSample == 2)) ||
                  (S == 4 && V.PhotometricInterpretation == 2);
    if (Wanted && !AlphaMask) AlphaMask = std::make_unique<TPxMask>();
  }
  // The mask starts opaque, so pixels that receive no alpha sample stay visible. V.Alpha only
  // borrows the pointer; the caller's AlphaMask remains the owner.
  if (AlphaMask) {
    AlphaMask->AllocateBits(static_cast<int>(Page.Width), static_cast<int>(Page.Height), 8);
    AlphaMask->Fill(255);
    AlphaMask->SetFull(true);
    V.Alpha = AlphaMask.get();
  } else {
    V.NoAlpha = true;
  }
  if (AMode.ThumbnailMode && (Page.Width > 400 || Page.Height > 400)) {
    Progress.SetAborting();
    return;
  }

  // The previous access mode is put back at the end, so a return added between here and there must
  // restore it too.
  TPxAccess AAccess = Bitmap->Access();
  Bitmap->SetAccess(pxaWrite);
  TTIFFProgress AProgress(Progress);
  if (OldJPEG) {
    TIFFReadOldJPEGPage(D, V, *Bitmap, AProgress);
    // A size taken from the JPEG data is known only now, so the thumbnail limit of 400 is applied
    // after decoding.
    if (SizeFromData && (Bitmap->Width() > 400 || Bitmap->Height() > 400)) Progress.SetAborting();
  } else if (V.TileWidth > 0 || V.TileLength > 0) {
    // Some tiled pages store their tile positions under the strip tags; these are taken over as
    // tile offsets.
    if (V.TileOffsets.empty() && !V.StripOffsets.empty()) {
      V.TileOffsets = V.StripOffsets;
      V.TileByteCounts = V.StripByteCounts;
    }
    if (!V.TileOffsets.empty()) ReadTiles(Stream, V, *Bitmap, Options.GetTile, AProgress);
  } else if (V.StripOffsets.empty()) {
    Progress.SetAborting();
  } else if (V.PlanarConfiguration == 2 && S > 1) {
    ReadPlanes(Stream, V, *Bitmap, AProgress);
  } else {
    ReadStrips(Stream, V, *Bitmap, AProgress);
  }
  // Blocks are placed by their stored position, so turning has to wait until the last one is
  // written. The mask is turned as well to stay aligned with the pixels.
  if (Options.AdjustOrientation && V.Orientation >= 2 && V.Orientation <= 8) {
    ApplyEXIFOrientation(*Bitmap, V.Orientation);
    if (AlphaMask) OrientMask(*AlphaMask, V.Orientation);
  }
  Bitmap->SetAccess(AAccess);
  if (Bitmap->StorageFailed()) Progress.SetAborting();
}

// Needs a readable first directory holding both size tags, since two matching letters at the start
// prove little. The inner scope ends the buffered reader before the caller's position is restored.
bool DetectTIFF(TStream& Stream) {
  int64_t APos = Stream.Position();
  bool AResult = false;
  {
    TPxBufferedReadStream AIn(Stream, 1024, true);
    int64_t ASize = AIn.Size();
    uint8_t AH[9] = {};
    bool ALittle = true;
    uint32_t AFirst = 0;
    if (ASize > 8 && AIn.Read(AH, 9) >= 8 && TIFFReadHeader(AIn, 0, ALittle, AFirst)) {
      bool Ok = AFirst < ASize && (ALittle || AH[8] != 0xBA);
      if (Ok) {
        TIFFDirectory AD;
        AResult = AD.Load(AIn, 0, AFirst, ALittle) && AD.HasTag(256) && AD.HasTag(257);
      }
    }
  }
  Stream.Seek(APos, soBeginning);
  return AResult;
}

// Any one of three signs in the first directory is enough: a DNG version tag of four bytes, a raw
// sensor photometric value, or a small preview beside sub-directories.
bool DetectTIFFCameraRaw(TStream& Stream) {
  int64_t APos = Stream.Position();
  bool AResult = false;
  {
    TPxBufferedReadStream AIn(Stream, 4096, true);
    bool ALittle = true;
    uint32_t AFirst = 0;
    TIFFDirectory AD;
    if (TIFFReadHeader(AIn, 0, ALittle, AFirst) && AD.Load(AIn, 0, AFirst, ALittle)) {
      const TIFFEntry* Dng = AD.Entry(50706);
      const TIFFEntry* Photo = AD.Entry(262);
      if (Dng && Dng->Type == ttBYTE && Dng->Count == 4) AResult = true;
      if (Photo && Photo->Type == ttSHORT && Photo->Count == 1) {
        int64_t AP = AD.GetInteger(262, 0);
        if (AP == 32803 || AP == 34892) AResult = true;
      }
      // The default of 1 << 20 makes a missing width or height fail the size test.
      if (AD.HasTag(330) && AD.HasTag(37398) && AD.GetInteger(256, 1 << 20) < 200 && AD.GetInteger(257, 1 << 20) < 200)
        AResult = true;
    }
  }
  Stream.Seek(APos, soBeginning);
  return AResult;
}

// Accepts little-endian files only, and all five tags must be in the first directory, so an
// ordinary TIFF does not match.
bool DetectHDPhoto(TStream& Stream) {
  int64_t APos = Stream.Position();
  bool AResult = false;
  {
    TPxBufferedReadStream AIn(Stream, 1024, true);
    bool ALittle = true;
    uint32_t AFirst = 0;
    TIFFDirectory AD;
    if (AIn.Size() > 8 && TIFFReadHeader(AIn, 0, ALittle, AFirst) && ALittle && AD.Load(AIn, 0, AFirst, ALittle))
      AResult = AD.HasTag(48256) && AD.HasTag(48257) && AD.HasTag(48129) && AD.HasTag(48320) && AD.HasTag(48321);
  }
  Stream.Seek(APos, soBeginning);
  return AResult;
}

// Counts from the current position and restores it. An index of -1 makes TIFFReadPage stop right
// after it has counted the chain; an unreadable header gives 0.
int CountTIFFPages(TStream& Stream) {
  int APages = 0;
  bool AAborting = false;
  TProgressRec AProgress;
  // That stop raises the abort flag, so a local flag takes it and the caller sees no failure.
  AProgress.AbortFlag = &AAborting;
  TTIFFReadOptions AOptions;
  AOptions.Mode = {.ParamsOnly = true, .RelativeOffsets = true, .NoAlpha = true};
  AOptions.ImageIndex = -1;
  TTIFFPage APage;
  std::unique_ptr<TPxMask> AMask;
  int64_t APos = Stream.Position();
  TIFFReadPage(nullptr, Stream, APages, AOptions, APage, AProgress, AMask);
  Stream.Seek(APos, soBeginning);
  return APages;
}

}  // namespace vindral
