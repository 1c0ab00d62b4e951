/*
 * Reads Windows icons and cursors and writes icons. The two readers find one image through the
 * file's directory, or take it bare when it comes from a resource, describe it in a DirEntry and
 * hand it to a shared DIB reader; an ImageRules value tells that reader where icons and cursors
 * part ways. The writer goes the other way: it resamples the bitmap for the sizes asked, writes
 * the images behind a reserved directory and fills that directory in last. Settings and results
 * travel in Params, transparency in a separate mask or in the bitmap's alpha channel. The codec
 * classes at the end adapt these functions to the read and write jobs.
 */
#include "imaging/formats/ICOCodec.h"

#include <algorithm>
#include <cstring>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/BMPCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/PNGCodec.h"
#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxQuantizer.h"
#include "imaging/model/PxStreams.h"
#include "imaging/processing/PxResample.h"

namespace vindral {

namespace {

// One directory entry, or what the readers make up in its place for a resource. A Width or Height
// of 0 means that the entry does not tell the size, and ReadIconDIB then takes it from the DIB
// header. Offset counts from the start of the icon data, not of the stream.
struct DirEntry {
  int Width = 0, Height = 0, ColorCount = 0;
  int Planes = 0, BitCount = 0;  // hot spot x and y of a cursor
  uint32_t Size = 0, Offset = 0;
};

// E must point at 16 readable bytes. The numbers are little-endian, byte 3 is passed over, and
// nothing is checked here: range checks on Offset and the sizes are left to the callers.
DirEntry ParseEntry(const uint8_t* E) {
  DirEntry AE;
  AE.Width = E[0];
  AE.Height = E[1];
  AE.ColorCount = E[2];
  AE.Planes = GetLE16(E + 4);
  AE.BitCount = GetLE16(E + 6);
  AE.Size = GetLE32(E + 8);
  AE.Offset = GetLE32(E + 12);
  return AE;
}

bool IsBlack(TRGB C) {
  return C.r == 0 && C.g == 0 && C.b == 0;
}
bool IsWhite(TRGB C) {
  return C.r == 255 && C.g == 255 && C.b == 255;
}

// What differs between icons and cursors when the DIB of an image is read.
struct ImageRules {
  // When true, the entry's BitCount stays out of the depth choice, the entry's colour count sizes
  // the colour table, px8p output is ruled out and a fully opaque mask is kept instead of dropped.
  bool Cursor = false;
  // Painted over the transparent pixels of paletted images that are expanded to px24RGB. In px1g
  // images it has an effect only when it is white.
  TRGB Background;
};

// Reads the DIB of one icon or cursor image at the stream's position.
// Width and Height come from the directory entry (0: from the header).
void ReadIconDIB(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, bool IgnoreMask,
                 std::unique_ptr<TPxMask>& AlphaMask, const TProgressRec& Progress, bool ParamsOnly,
                 const DirEntry& Entry, const ImageRules& Rules) {
  uint8_t AHeader[40];
  if (!ReadExact(Stream, AHeader, 40)) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  if (!Rules.Cursor && AHeader[0] == 0x89 && AHeader[1] == 'P' && AHeader[2] == 'N' && AHeader[3] == 'G') {
    // The 40 bytes were read as a DIB header, so the stream steps back to the PNG signature before
    // the PNG reader takes over.
    Stream.Seek(-40, soCurrent);
    // A PNG image is decoded in full, also when only the parameters are asked.
    std::unique_ptr<TPxBitmap> Scratch;
    if (!Bitmap) Scratch = std::make_unique<TPxBitmap>();
    ReadPNGStream(Stream, Bitmap ? *Bitmap : *Scratch, Params, false, Progress);
    return;
  }
  const uint32_t AHeaderSize = GetLE32(AHeader);
  const int32_t HeaderWidth = GetLE32s(AHeader + 4);
  // The DIB height counts the colour rows and the AND mask rows together, so a stored 64 means an
  // image 32 pixels high.
  const int32_t HeaderHeight = GetLE32s(AHeader + 8) / 2;
  // A header may be longer than the 40 bytes read, but not longer than the data. Those 40 bytes
  // are already consumed, hence the 40 added to what is left.
  if (AHeaderSize < 40 || HeaderWidth < 0 || HeaderHeight < 0 || AHeaderSize > BytesLeft(Stream) + 40) {
    Progress.Refuse(InvalidImageMessage("ICO").c_str());
    return;
  }
  // Skips the rest of a longer header, so that the stream stands at the colour table.
  Stream.Seek(AHeaderSize - 40, soCurrent);
  int ADpiX = PixelsPerMetreToDpi(GetLE32s(AHeader + 24));
  int ADpiY = PixelsPerMetreToDpi(GetLE32s(AHeader + 28));
  Params.SetDpiX(ADpiX < 1 ? DefaultDPIX : ADpiX);
  Params.SetDpiY(ADpiY < 1 ? DefaultDPIY : ADpiY);

  // The depth comes from the DIB header, then from the directory entry, then from its colour
  // count: 16 colours give 4 bits. Cursors skip the second source because their entry keeps the
  // hot spot there. Past the check below ABits is at least 1, which the division 32 / ABits
  // further down relies on.
  int ABits = GetLE16(AHeader + 14);
  if (ABits == 0 && !Rules.Cursor) ABits = Entry.BitCount;
  if (ABits == 0) ABits = Entry.ColorCount ? CeilLog2(Entry.ColorCount) : 0;
  if (ABits <= 0) {
    Progress.Refuse(InvalidImageMessage("ICO").c_str());
    return;
  }
  if (Rules.Cursor) {
    Params.SamplesPerPixel = 1;
    Params.BitsPerSample = ABits;
  } else if (ABits == 32) {
    Params.BitsPerSample = 8, Params.SamplesPerPixel = 4;
  } else if (ABits > 8) {
    Params.BitsPerSample = 8, Params.SamplesPerPixel = 3;
  } else {
    Params.BitsPerSample = ABits, Params.SamplesPerPixel = 1;
  }

  // The entry's size is the first choice and the header fills in for zeros. The width decides for
  // both sides: if the entry says 48 and the header 64, width and height are both taken from the
  // header.
  int AWidth = Entry.Width ? Entry.Width : HeaderWidth;
  int AHeight = Entry.Height ? Entry.Height : HeaderHeight;
  // Entries of 256 pixels store 0 or a cut byte: the header wins.
  if (Entry.Width != 0 && Entry.Width != HeaderWidth && HeaderWidth < 2048 && HeaderHeight < 2048) {
    AWidth = HeaderWidth;
    AHeight = HeaderHeight;
  }

  Params.FreeColorMap();
  int TableSize = 0;
  if (Rules.Cursor) {
    // A colour count is a single byte, so 256 colours are stored as 255 and turned back here.
    // Without a count the depth gives the size: 4 bits make 16 entries.
    TableSize = Entry.ColorCount ? (Entry.ColorCount == 255 ? 256 : Entry.ColorCount) : ABits <= 8 ? 1 << ABits : 0;
    if (TableSize > 256) TableSize = 0;
  } else if (ABits <= 8) {
    TableSize = 1 << ABits;
    // A header that names fewer colours stores only those.
    const uint32_t Used = GetLE32(AHeader + 32);
    // The pixel rows follow the table directly, so its length has to be exact. An 8-bit icon that
    // names 16 colours has 64 table bytes, not 1024.
    if (Used > 0 && Used < static_cast<uint32_t>(TableSize)) TableSize = static_cast<int>(Used);
  }
  if (TableSize > 0) {
    // Starts zeroed, so entries cut off by a short file become black.
    std::vector<uint8_t> ATable(static_cast<size_t>(TableSize) * 4, 0);
    Stream.Read(ATable.data(), static_cast<int64_t>(ATable.size()));
    TRGB* AMap = NewColorMap(Params, TableSize);
    for (int AI = 0; AI < TableSize; ++AI) AMap[AI] = TRGB{ATable[4 * AI], ATable[4 * AI + 1], ATable[4 * AI + 2]};
  }
  // Size, depth, resolution and colour table are all in Params before the return below, so a
  // parameter read gets them without a bitmap being allocated.
  Params.Width = Params.OriginalWidth = AWidth;
  Params.Height = Params.OriginalHeight = AHeight;
  if (ParamsOnly || !Bitmap) return;
  if (AWidth <= 0 || AHeight <= 0) {
    Progress.Refuse(InvalidImageMessage("ICO").c_str());
    return;
  }

  const std::vector<TRGB>& AMap = Params.ColorMap;
  const int Colours = Params.ColorMapCount();
  const bool BlackWhite = Colours == 2 && IsBlack(AMap[0]) && IsWhite(AMap[1]);
  const bool WhiteBlack = Colours == 2 && IsWhite(AMap[0]) && IsBlack(AMap[1]);
  // Two-colour images other than black and white keep their colours.
  const bool ABilevel = ABits == 1 && (BlackWhite || WhiteBlack || Colours < 2);
  const bool Paletted = (ABits <= 8 && !ABilevel);
  // The default is px24RGB, into which paletted images are expanded. An icon read in its native
  // format keeps its indexes as px8p, and there depths above 8 other than 24 and 32 raise an
  // exception.
  TPxPixelFormat AFormat = px24RGB;
  if (ABilevel) {
    AFormat = px1g;
  } else if (!Rules.Cursor && Params.IsNativePixelFormat) {
    if (Paletted)
      AFormat = px8p;
    else if (ABits != 24 && ABits != 32)
      throw Exception("Unsupported pixel format");
  }
  // Rows in the file are padded to 32 bits: a 24-bit row of 5 pixels has 15 bytes and takes 16, a
  // mask row of 33 pixels takes 8.
  const int64_t XorRow = AlignedRowLength64(AWidth, ABits, 32);
  const int64_t AndRow = AlignedRowLength64(AWidth, 1, 32);
  // The order matters: Allocate comes last, so memory is asked for only after the size has passed
  // the limit and been weighed against the bytes left. The max keeps the factor at 1 for depths
  // above 32, where the division gives 0.
  if (!PixelCountAllowed(Progress, AWidth, AHeight) ||
      !PixelMemoryFitsData(AWidth, AHeight, std::max(PixelFormatBits[AFormat], 8), BytesLeft(Stream),
                           std::max<int64_t>(1, 32 / ABits)) ||
      !Bitmap->Allocate(AWidth, AHeight, AFormat)) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  if (AFormat == px8p) {
    for (int AI = 0; AI < Colours; ++AI) Bitmap->SetPaletteEntry(AI, AMap[AI]);
    Bitmap->SetPaletteUsed(1 << ABits);
  }
  TPxMask* AMask = nullptr;
  if (!IgnoreMask) {
    if (!AlphaMask) AlphaMask = std::make_unique<TPxMask>();
    AMask = AlphaMask.get();
    // The mask holds 255 for opaque and 0 for transparent. It starts opaque, so the 1-bit and
    // paletted branches below need only clear the transparent pixels.
    AMask->AllocateBits(AWidth, AHeight, 8);
    AMask->Fill(255);
    AMask->SetFull(false);
  }

  // Other depths leave the image as allocated: their rows are not read, so
  // a damaged header cannot make them large.
  const bool Decodable = ABits == 1 || ABits == 2 || ABits == 4 || ABits == 8 || ABits == 24 || ABits == 32;
  if (!Decodable) {
    if (AMask && !Rules.Cursor) AlphaMask.reset();
    return;
  }
  TPxBufferedReadStream AIn(Stream, 65536, false);
  // Zero-filled, so a short file costs a warning and not the image. As the bottom row is stored
  // first, the rows that are missing are the upper ones.
  std::vector<uint8_t> XorData(static_cast<size_t>(XorRow * AHeight), 0);
  if (AIn.Read(XorData.data(), static_cast<int64_t>(XorData.size())) < static_cast<int64_t>(XorData.size()))
    Progress.Warn(kMsgTruncatedFile);
  // Must be asked between the two reads: the reader then stands behind the colour rows, and what
  // remains shows whether a full mask follows. A missing mask leaves AndData at 0, which means
  // opaque.
  const bool AndPresent = AIn.Remaining() >= AndRow * AHeight;
  std::vector<uint8_t> AndData(static_cast<size_t>(AndRow * AHeight), 0);
  AIn.Read(AndData.data(), static_cast<int64_t>(AndData.size()));
  // The buffered reader can run ahead of what it has handed out, so the stream is set to the
  // reader's own position.
  Stream.SetPosition(AIn.Position());
  // Turns a top-down row number into the bottom-up place in the file: with 32 rows, Y 0 is stored
  // row 31.
  auto Stored = [&](int Y, const std::vector<uint8_t>& Data, int64_t RowLength) {
    return Data.data() + static_cast<size_t>((AHeight - 1 - Y) * RowLength);
  };
  const bool WhiteBackground = IsWhite(Rules.Background);

  for (int AY = 0; AY < AHeight; ++AY) {
    const uint8_t* X8 = Stored(AY, XorData, XorRow);
    const uint8_t* A1 = Stored(AY, AndData, AndRow);
    uint8_t* ALine = Bitmap->Scanline(AY);
    uint8_t* AM = AMask ? AMask->GetScanline(AY) : nullptr;
    // The leftmost pixel is the highest bit. X 10 lies in byte 1, shifted right by 5; a 1 means
    // transparent.
    auto Transparent = [&](int X) { return (A1[X >> 3] >> (7 - (X & 7))) & 1; };
    if (ABilevel) {
      // The padded file row and the bitmap's row may differ in length, so the shorter one limits
      // the copy. px1g has 0 for black, so a table with white first needs its bits inverted, and
      // that has to happen before the background is applied to single bits below.
      std::memcpy(ALine, X8, static_cast<size_t>(std::min<int64_t>(XorRow, Bitmap->RowLen())));
      if (WhiteBlack)
        for (int AI = 0; AI < Bitmap->RowLen(); ++AI) ALine[AI] = static_cast<uint8_t>(~ALine[AI]);
      for (int AX = 0; AX < AWidth; ++AX)
        if (Transparent(AX)) {
          if (AM) AM[AX] = 0;
          // Transparent pixels show the background: white turns their bit.
          if (WhiteBackground) ALine[AX >> 3] ^= static_cast<uint8_t>(0x80 >> (AX & 7));
        }
    } else if (Paletted) {
      for (int AX = 0; AX < AWidth; ++AX) {
        // Packed pixels start at the high end of a byte. At 4 bits an even AX takes the upper
        // half; at 2 bits AX 5 is in byte 1, shifted right by 4.
        const unsigned AIndex = ABits == 8   ? X8[AX]
                                : ABits == 4 ? ((AX & 1) ? X8[AX >> 1] & 0x0F : X8[AX >> 1] >> 4)
                                : ABits == 2 ? (X8[AX >> 2] >> (6 - 2 * (AX & 3))) & 3
                                             : (X8[AX >> 3] >> (7 - (AX & 7))) & 1;
        const bool AClear = Transparent(AX);
        if (AClear && AM) AM[AX] = 0;
        // px8p keeps the stored index also for transparent pixels, so their transparency is in the
        // mask alone. In px24RGB they get the background, and an index beyond the stored colours
        // gets TRGB{} instead of reading past the end of AMap.
        if (AFormat == px8p)
          ALine[AX] = static_cast<uint8_t>(AIndex);
        else
          reinterpret_cast<TRGB*>(ALine)[AX] = AClear                                    ? Rules.Background
                                               : AIndex < static_cast<unsigned>(Colours) ? AMap[AIndex]
                                                                                         : TRGB{};
      }
    } else if (ABits == 24) {
      // The file has the same three-byte order as px24RGB, so the row is copied whole, without its
      // padding.
      std::memcpy(ALine, X8, static_cast<size_t>(AWidth) * 3);
      if (AM && AndPresent)
        for (int AX = 0; AX < AWidth; ++AX) AM[AX] = Transparent(AX) ? 0 : 255;
    } else if (ABits == 32) {
      for (int AX = 0; AX < AWidth; ++AX) {
        ALine[3 * AX] = X8[4 * AX];
        ALine[3 * AX + 1] = X8[4 * AX + 1];
        ALine[3 * AX + 2] = X8[4 * AX + 2];
        // The fourth byte is taken as alpha for now; the pass after this loop replaces it if it
        // turns out to be unused.
        if (AM) AM[AX] = X8[4 * AX + 3];
      }
    }
  }
  if (AMask && ABits == 32) {
    // One nonzero fourth byte anywhere is enough to accept them all as real alpha, and the scan
    // stops there.
    bool AllZero = true;
    for (int AY = 0; AY < AHeight && AllZero; ++AY) {
      const uint8_t* X8 = Stored(AY, XorData, XorRow);
      for (int AX = 0; AX < AWidth && AllZero; ++AX) AllZero = X8[4 * AX + 3] == 0;
    }
    // Icons of older systems leave the fourth bytes 0 and keep their
    // transparency in the AND mask.
    if (AllZero && AndPresent)
      for (int AY = 0; AY < AHeight; ++AY) {
        const uint8_t* A1 = Stored(AY, AndData, AndRow);
        uint8_t* AM = AMask->GetScanline(AY);
        for (int AX = 0; AX < AWidth; ++AX) AM[AX] = (A1[AX >> 3] >> (7 - (AX & 7))) & 1 ? 0 : 255;
      }
  }
  // An icon mask that is 255 throughout says nothing, so it is dropped and the caller finds
  // AlphaMask empty for an opaque icon. A cursor's mask is kept in any case.
  if (AMask && !Rules.Cursor) {
    AMask->SyncFull();
    bool AFull = true;
    for (int AY = 0; AY < AHeight && AFull; ++AY) {
      const uint8_t* AM = AMask->GetScanline(AY);
      for (int AX = 0; AX < AWidth && AFull; ++AX) AFull = AM[AX] == 255;
    }
    if (AFull) AlphaMask.reset();
  }
}

// A nearest-pixel copy of Source at Width x Height, in Source's format.
std::unique_ptr<TPxBitmap> ScaledCopy(TPxBitmap& Source, int Width, int Height) {
  auto ADest = std::make_unique<TPxBitmap>();
  const TPxPixelFormat AFormat = Source.PixelFormat();
  // On failure the caller gets the bitmap object without its pixels, not a null pointer.
  if (!ADest->Allocate(Width, Height, AFormat)) return ADest;
  // Indexes are copied unchanged, so they need the same palette to keep their colours.
  if (AFormat == px8p) ADest->SetPalette(Source.GetPalette(), Source.GetPaletteLength());
  const int Sw = Source.Width(), Sh = Source.Height();
  TPxBitmap* AAlpha = Source.HasAlphaChannel() ? Source.GetAlphaChannel() : nullptr;
  for (int AY = 0; AY < Height; ++AY) {
    // Maps by whole-number division: from 32 rows to 16, row 5 takes source row 10. AY is below
    // Height, so the result stays below Sh, and the 64-bit product cannot overflow.
    const int Sy = static_cast<int>(static_cast<int64_t>(AY) * Sh / Height);
    for (int AX = 0; AX < Width; ++AX) {
      const int Sx = static_cast<int>(static_cast<int64_t>(AX) * Sw / Width);
      switch (AFormat) {
        case px1g:
          SetBit(ADest->Scanline(AY), AX, GetBit(Source.Scanline(Sy), Sx));
          break;
        case px8p:
          ADest->Scanline(AY)[AX] = Source.Scanline(Sy)[Sx];
          break;
        default:
          ADest->SetRGB(AX, AY, Source.GetPixelAsRGB(Sx, Sy));
          break;
      }
      if (AAlpha) ADest->SetAlpha(AX, AY, AAlpha->GetByte(Sx, Sy));
    }
  }
  return ADest;
}

// The work image of one icon entry: px1g pictures by nearest pixel, all
// others filtered (fast linear) into px24RGB, their alpha channel alike.
std::unique_ptr<TPxBitmap> ResampledCopy(TPxBitmap& Source, int Width, int Height) {
  // At equal size the plain copy keeps the pixels exact and the format as it is. A px8p source
  // therefore reaches the icon writer with its own palette if no scaling is needed, and as px24RGB
  // otherwise.
  const bool Same = Source.Width() == Width && Source.Height() == Height;
  if (Source.PixelFormat() == px1g || Same || Source.Width() * Source.Height() <= 1)
    return ScaledCopy(Source, Width, Height);
  TPxBitmap Colour;
  TPxBitmap* ASource = &Source;
  // The filter works on px24RGB, so other formats are converted in a private copy and the caller's
  // bitmap stays unchanged. The alpha channel is still taken from Source itself.
  if (Source.PixelFormat() != px24RGB) {
    Colour.Assign(Source);
    Colour.SetPixelFormat(px24RGB);
    ASource = &Colour;
  }
  auto ADest = std::make_unique<TPxBitmap>();
  if (!ADest->Allocate(Width, Height, px24RGB)) return ADest;
  ResampleImage(*ASource, *ADest, rfFastLinear, nullptr, {});
  if (Source.HasAlphaChannel()) ResampleGray8(*Source.GetAlphaChannel(), *ADest->GetAlphaChannel(), rfFastLinear);
  return ADest;
}

}  // namespace

// A file is read through its directory: header, entries, then a jump to the entry that
// ICO_ImageIndex selects. A resource has no directory, so the image starts at the stream's
// position and its size is taken from the DIB header. Both ways end in ReadIconDIB with the stream
// at the first byte of the image.
void ReadICOStream(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, bool IgnoreMask,
                   std::unique_ptr<TPxMask>& AlphaMask, const TProgressRec& Progress, bool ParamsOnly) {
  const int64_t AStart = Stream.Position();
  DirEntry AEntry;
  if (!Params.IsResource) {
    uint8_t AHeader[6];
    if (!ReadExact(Stream, AHeader, 6)) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
    // Some files named as icons are plain bitmaps. The stream goes back to the start so that the
    // BMP reader sees its own header.
    if (AHeader[0] == 'B' && AHeader[1] == 'M') {
      Stream.SetPosition(AStart);
      TPxBitmap Scratch;
      ReadBMPStream(Stream, Bitmap ? *Bitmap : Scratch, Stream.Size(), IgnoreMask, AlphaMask, false, ParamsOnly,
                    Progress, Params);
      return;
    }
    const int ACount = GetLE16(AHeader + 4);
    // An index outside the directory ends the read without a refusal; neither Bitmap nor the
    // stored sizes are touched.
    if (Params.ICO_ImageIndex < 0 || Params.ICO_ImageIndex >= ACount) return;
    for (auto& ASize : Params.ICO_Sizes) ASize = TSize{};
    std::vector<DirEntry> AEntries;
    for (int AI = 0; AI < ACount; ++AI) {
      uint8_t AE[16];
      // A directory that is cut short keeps the entries read so far. The chosen index is checked
      // against them again below.
      if (!ReadExact(Stream, AE, 16)) break;
      AEntries.push_back(ParseEntry(AE));
    }
    // ICO_Sizes is filled for at most 16 entries. A slot has the same number as its directory
    // entry, and entries with a 0 side leave theirs empty.
    for (int AI = 0; AI < static_cast<int>(AEntries.size()) && AI < 16; ++AI) {
      const DirEntry& AE = AEntries[AI];
      if (AE.Width == 0 || AE.Height == 0) continue;
      Params.ICO_Sizes[AI] = TSize{AE.Width, AE.Height};
      // Without a stored depth the colour count decides, 16 colours giving 4 bits; with neither,
      // 24 is assumed.
      Params.ICO_BitCount[AI] = AE.BitCount ? AE.BitCount : AE.ColorCount ? CeilLog2(AE.ColorCount) : 24;
    }
    if (Params.ICO_ImageIndex >= static_cast<int>(AEntries.size())) {
      Progress.SetAborting();
      return;
    }
    AEntry = AEntries[Params.ICO_ImageIndex];
    // Offsets count from AStart, so an icon embedded further into a stream is measured against the
    // bytes behind its own start.
    if (AEntry.Offset >= Stream.Size() - AStart) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
    Stream.SetPosition(AStart + AEntry.Offset);
  } else {
    Params.SetImageIndex(0);
  }
  const int64_t ImageStart = Stream.Position();
  if (Params.IsResource) {
    uint8_t AHeader[16];
    if (!ReadExact(Stream, AHeader, 16)) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
    // The header was only looked at for the size; ReadIconDIB needs to read it again from its
    // first byte.
    Stream.SetPosition(ImageStart);
    // The clamp turns negative sizes into 0, which ReadIconDIB takes as a size not given. The
    // height is halved because it includes the mask rows.
    AEntry.Width = std::clamp(GetLE32s(AHeader + 4), 0, 65535);
    AEntry.Height = std::clamp(GetLE32s(AHeader + 8) / 2, 0, 65535);
    Params.ICO_Sizes[0] = TSize{AEntry.Width, AEntry.Height};
  }
  ReadIconDIB(Stream, Bitmap, Params, IgnoreMask, AlphaMask, Progress, ParamsOnly, AEntry,
              ImageRules{false, Params.ICO_Background});
}

// Works like ReadICOStream, with the hot spot added. A cursor resource has it in four bytes before
// the DIB; a file keeps it in the directory entry, in the two fields that hold planes and depth
// for an icon.
void ReadCURStream(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, bool IgnoreMask,
                   std::unique_ptr<TPxMask>& AlphaMask, const TProgressRec& Progress, bool ParamsOnly) {
  const int64_t AStart = Stream.Position();
  DirEntry AEntry;
  if (Params.IsResource) {
    uint8_t Hot[4];
    if (!ReadExact(Stream, Hot, 4)) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
    Params.CUR_XHotSpot = GetLE16(Hot);
    Params.CUR_YHotSpot = GetLE16(Hot + 2);
    uint8_t AHeader[16];
    const int64_t AAt = Stream.Position();
    if (!ReadExact(Stream, AHeader, 16)) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
    Stream.SetPosition(AAt);
    AEntry.Width = std::clamp(GetLE32s(AHeader + 4), 0, 65535);
    AEntry.Height = std::clamp(GetLE32s(AHeader + 8) / 2, 0, 65535);
  } else {
    uint8_t AHeader[6];
    if (!ReadExact(Stream, AHeader, 6)) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
    const int ACount = GetLE16(AHeader + 4);
    if (Params.CUR_ImageIndex < 0 || Params.CUR_ImageIndex >= ACount) return;
    uint8_t AE[16];
    // Entries are read one over the other, so AE ends up holding the one that CUR_ImageIndex
    // selects.
    for (int AI = 0; AI <= Params.CUR_ImageIndex; ++AI)
      if (!ReadExact(Stream, AE, 16)) {
        Progress.Refuse(kMsgTruncatedFile);
        return;
      }
    AEntry = ParseEntry(AE);
    // A size byte cannot hold 256 and stores 0 for it. If the header has another width,
    // ReadIconDIB still goes by the header.
    if (AEntry.Width == 0) AEntry.Width = 256;
    if (AEntry.Height == 0) AEntry.Height = 256;
    Params.CUR_XHotSpot = AEntry.Planes;
    Params.CUR_YHotSpot = AEntry.BitCount;
    // Cleared once the hot spot is saved, so that its y value cannot pass for a colour depth.
    AEntry.BitCount = 0;
    if (AEntry.Offset >= Stream.Size() - AStart) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
    Stream.SetPosition(AStart + AEntry.Offset);
  }
  ReadIconDIB(Stream, Bitmap, Params, IgnoreMask, AlphaMask, Progress, ParamsOnly, AEntry,
              ImageRules{true, Params.CUR_Background});
}

// Writes header, empty directory and images in turn, then returns to fill in the directory,
// because sizes and offsets are known only after the images are written. An entry of BitCount that
// is missing or 0 leaves the depth to Params.
void WriteICOStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const std::vector<int>& BitCount,
                    const std::vector<TSize>& Sizes, const TProgressRec& Progress) {
  const int AN = static_cast<int>(Sizes.size());
  const int64_t FileStart = Stream.Position();
  uint8_t AHeader[6] = {0, 0, 1, 0, 0, 0};
  PutLE16(AHeader + 4, static_cast<uint32_t>(AN));
  CodecWrite(Stream, Progress, AHeader, 6);
  const int64_t ADirectory = Stream.Position();
  std::vector<uint8_t> AEntries(static_cast<size_t>(AN) * 16, 0);
  CodecWrite(Stream, Progress, AEntries.data(), static_cast<int64_t>(AEntries.size()));
  Params.FreeColorMap();
  // For sources that are not px24RGB this makes the automatic depth below come out as 1 bit; a
  // depth given in BitCount is not affected.
  if (Bitmap.PixelFormat() != px24RGB) {
    Params.BitsPerSample = 1;
    Params.SamplesPerPixel = 1;
  }
  for (int AI = 0; AI < AN; ++AI) {
    ReportPercent(Progress, static_cast<int>(AI * (100.0 / AN)));
    // Leaving early still runs the directory write below, with zeros in the entries of images not
    // reached.
    if (Progress.Aborting()) break;
    // Icon images are 1 to 256 pixels each way.
    const int AW = std::clamp(Sizes[AI].cx, 1, 256), AH = std::clamp(Sizes[AI].cy, 1, 256);
    std::unique_ptr<TPxBitmap> Work = ResampledCopy(Bitmap, AW, AH);
    const int64_t ImageStart = Stream.Position();

    // Depths 1, 4, 8 and 32 are kept and other positive ones become 24, so 16 is written as 24.
    // For 0 or a missing entry the samples in Params decide, and 8 is the fallback.
    int AKind = AI < static_cast<int>(BitCount.size()) ? BitCount[AI] : 0;
    if (AKind == 8 || AKind == 32 || AKind == 4 || AKind == 1) {
    } else if (AKind >= 5 || AKind == 2 || AKind == 3) {
      AKind = 24;
    } else {
      const int Spp = Params.SamplesPerPixel, Bps = Params.BitsPerSample;
      AKind = Spp == 3 && Bps == 8   ? 24
              : Spp == 4 && Bps == 8 ? 32
              : Spp == 1 && Bps == 1 ? 1
              : Spp == 1 && Bps == 4 ? 4
                                     : 8;
    }
    // The depths take their rows from px1g (1 bit), px8p or px24RGB (4 and 8
    // bits) and px24RGB (24 and 32 bits) images.
    const TPxPixelFormat AFormat = Work->PixelFormat();
    if (AKind == 1 && AFormat != px1g) Work->SetPixelFormat(px1g);
    if ((AKind == 4 || AKind == 8) && AFormat != px8p && AFormat != px24RGB) Work->SetPixelFormat(px24RGB);
    if ((AKind == 24 || AKind == 32) && AFormat != px24RGB) Work->SetPixelFormat(px24RGB);
    TPxBitmap* AAlpha = Work->HasAlphaChannel() ? Work->GetAlphaChannel() : nullptr;

    const int64_t XorRow = AlignedRowLength64(AW, AKind, 32);
    const int64_t AndRow = AlignedRowLength64(AW, 1, 32);
    uint8_t AInfo[40] = {};
    PutLE32(AInfo, 40);
    PutLE32(AInfo + 4, static_cast<uint32_t>(AW));
    // Twice the height, as the mask rows count too; the reader halves it again.
    PutLE32(AInfo + 8, static_cast<uint32_t>(2 * AH));
    PutLE16(AInfo + 12, 1);
    PutLE16(AInfo + 14, static_cast<uint32_t>(AKind));
    if (AKind <= 8) PutLE32(AInfo + 20, static_cast<uint32_t>(AW * AH / 8 + AH * XorRow));
    // Icons carry no resolution: the pixels per metre stay zero, as icon
    // tools expect of them.
    PutLE32(AInfo + 24, 0);
    PutLE32(AInfo + 28, 0);
    CodecWrite(Stream, Progress, AInfo, 40);

    std::vector<uint8_t> ATable;
    auto AddColour = [&](TRGB C) {
      ATable.push_back(C.b);
      ATable.push_back(C.g);
      ATable.push_back(C.r);
      ATable.push_back(0);
    };
    // Starts at zero, which gives clean row padding and lets the 4-bit branch build its bytes with
    // OR. Rows are placed bottom-up, as the reader expects them.
    std::vector<uint8_t> XorData(static_cast<size_t>(XorRow * AH), 0);
    auto ARow = [&](int Y) { return XorData.data() + static_cast<size_t>((AH - 1 - Y) * XorRow); };
    if (AKind == 24 || AKind == 32) {
      for (int AY = 0; AY < AH; ++AY) {
        const uint8_t* Px = Work->Scanline(AY);
        uint8_t* AOut = ARow(AY);
        const uint8_t* AA = AAlpha ? AAlpha->Scanline(AY) : nullptr;
        for (int AX = 0; AX < AW; ++AX) {
          if (AKind == 24) {
            std::memcpy(AOut + 3 * AX, Px + 3 * AX, 3);
          } else {
            std::memcpy(AOut + 4 * AX, Px + 3 * AX, 3);
            // Without an alpha channel the byte has to be 255: zeros throughout would make the
            // reader turn to the AND mask.
            AOut[4 * AX + 3] = AA ? AA[AX] : 255;
          }
        }
      }
    } else if (AKind == 1) {
      // Black first matches the px1g bits, so rows are copied without inverting them.
      AddColour(TRGB{0, 0, 0});
      AddColour(TRGB{255, 255, 255});
      for (int AY = 0; AY < AH; ++AY)
        std::memcpy(ARow(AY), Work->Scanline(AY), static_cast<size_t>(std::min<int64_t>(XorRow, Work->RowLen())));
    } else {
      const int Colours = 1 << AKind;
      std::vector<uint8_t> AIndexes(static_cast<size_t>(AW));
      std::unique_ptr<TPxQuantizer> AQuantizer;
      const bool PaletteSource = Work->PixelFormat() == px8p;
      if (PaletteSource) {
        // The icon takes over the first Colours palette entries. A pixel with a higher index, say
        // 20 in a 16-colour icon, is given an index by the quantiser from its colour.
        for (int AC = 0; AC < Colours; ++AC) AddColour(Work->GetPaletteEntry(AC));
        AQuantizer = std::make_unique<TPxQuantizer>(*Work, nullptr, Colours);
      } else {
        // Entry 0 is black and marks the transparent pixels.
        TRGB* AMap = NewColorMap(Params, Colours);
        // The quantiser gets one colour fewer than the table holds, 15 or 255, because entry 0 is
        // taken. Its indexes are therefore shifted by one in the file: 14 is written as 15.
        AQuantizer = std::make_unique<TPxQuantizer>(*Work, AMap, Colours - 1, true);
        AddColour(TRGB{0, 0, 0});
        for (int AC = 0; AC < Colours - 1; ++AC) AddColour(AMap[AC]);
      }
      for (int AY = 0; AY < AH; ++AY) {
        const uint8_t* Px = Work->Scanline(AY);
        const uint8_t* AA = AAlpha ? AAlpha->Scanline(AY) : nullptr;
        for (int AX = 0; AX < AW; ++AX) {
          if (PaletteSource)
            AIndexes[AX] =
                Px[AX] < Colours ? Px[AX] : static_cast<uint8_t>(AQuantizer->RGBIndex(Work->GetPaletteEntry(Px[AX])));
          else
            AIndexes[AX] = AA && AA[AX] != 255
                               ? 0
                               : static_cast<uint8_t>(AQuantizer->RGBIndex(reinterpret_cast<const TRGB*>(Px)[AX]) + 1);
        }
        uint8_t* AOut = ARow(AY);
        // At 8 bits the indexes are the row. At 4 bits two share a byte with the even pixel in the
        // upper half, so 3 and 10 give 0x3A.
        if (AKind == 8)
          std::memcpy(AOut, AIndexes.data(), static_cast<size_t>(AW));
        else
          for (int AX = 0; AX < AW; ++AX)
            AOut[AX >> 1] |= static_cast<uint8_t>((AX & 1) ? AIndexes[AX] & 0x0F : AIndexes[AX] << 4);
      }
    }
    // The order is fixed by the format: colour table, colour rows, mask rows. At 24 and 32 bits
    // the table is empty.
    CodecWrite(Stream, Progress, ATable.data(), static_cast<int64_t>(ATable.size()));
    CodecWrite(Stream, Progress, XorData.data(), static_cast<int64_t>(XorData.size()));
    // A pixel that is not fully opaque counts as transparent here, so an alpha of 128 sets the
    // bit. Without an alpha channel the mask stays 0, that is opaque.
    std::vector<uint8_t> AndData(static_cast<size_t>(AndRow * AH), 0);
    if (AAlpha)
      for (int AY = 0; AY < AH; ++AY) {
        const uint8_t* AA = AAlpha->Scanline(AY);
        uint8_t* AOut = AndData.data() + static_cast<size_t>((AH - 1 - AY) * AndRow);
        for (int AX = 0; AX < AW; ++AX)
          if (AA[AX] != 255) AOut[AX >> 3] |= static_cast<uint8_t>(0x80 >> (AX & 7));
      }
    CodecWrite(Stream, Progress, AndData.data(), static_cast<int64_t>(AndData.size()));

    uint8_t* AE = AEntries.data() + 16 * AI;
    // A side of 256 becomes 0 in the byte, which is how the format stores it.
    AE[0] = static_cast<uint8_t>(AW & 255);
    AE[1] = static_cast<uint8_t>(AH & 255);
    if (AKind <= 8) {
      // 256 does not fit in a byte, so 255 stands for it.
      AE[2] = static_cast<uint8_t>(std::min(1 << AKind, 255));
    } else {
      PutLE16(AE + 4, 1);
      PutLE16(AE + 6, static_cast<uint32_t>(AKind));
    }
    // Has to be taken right after the mask rows, while the stream stands at the end of this image.
    // The offset is relative to FileStart, as ReadICOStream adds it to its own start.
    PutLE32(AE + 8, static_cast<uint32_t>(Stream.Position() - ImageStart));
    PutLE32(AE + 12, static_cast<uint32_t>(ImageStart - FileStart));
  }
  const int64_t AEnd = Stream.Position();
  Stream.SetPosition(ADirectory);
  CodecWrite(Stream, Progress, AEntries.data(), static_cast<int64_t>(AEntries.size()));
  // Back to the end, so that whatever is written next follows the icon instead of overwriting its
  // first image.
  Stream.SetPosition(AEnd);
}

// ---- the codecs of the I/O component ----------------------------------------------

namespace {

// Parameter reads leave the mask out.
class TICOCodec : public TPxImageCodec {
 public:
  TICOCodec() : TPxImageCodec(ioICO) {}
  bool CanWrite() const override { return true; }
  // The directory's entry count, behind reserved 0 and type 1.
  int CountImages(TStream& Stream) override {
    // A short read or any other reserved or type value counts as no images. The count is
    // little-endian: bytes 44 and 1 make 300. The six bytes are consumed and not given back here.
    uint8_t AHead[6] = {};
    if (Stream.Read(AHead, 6) != 6 || AHead[0] || AHead[1] || AHead[2] != 1 || AHead[3]) return 0;
    return AHead[4] | AHead[5] << 8;
  }
  void Read(TPxReadJob& Job) override {
    ReadICOStream(Job.Stream, Job.Bitmap, Job.Params, Job.ParamsOnly, Job.AlphaMask, Job.Progress, Job.ParamsOnly);
  }
  // One image for each leading entry of ICO_Sizes with a width, at most 16.
  void Write(TPxWriteJob& Job) override {
    std::vector<TSize> ASizes;
    std::vector<int> ABits;
    // The first empty slot ends the list: widths 16, 32, 0, 48 give two images.
    for (int AI = 0; AI < 16 && Job.Params.ICO_Sizes[AI].cx > 0; ++AI) {
      ASizes.push_back(Job.Params.ICO_Sizes[AI]);
      ABits.push_back(Job.Params.ICO_BitCount[AI]);
    }
    WriteICOStream(Job.Stream, Job.Bitmap, Job.Params, ABits, ASizes, Job.Progress);
  }
};

// Overrides Read alone; image counting and the answer to CanWrite are left to the base class.
class TCURCodec : public TPxImageCodec {
 public:
  TCURCodec() : TPxImageCodec(ioCUR) {}
  void Read(TPxReadJob& Job) override {
    ReadCURStream(Job.Stream, Job.Bitmap, Job.Params, Job.ParamsOnly, Job.AlphaMask, Job.Progress, Job.ParamsOnly);
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewICOCodec() {
  return std::make_unique<TICOCodec>();
}
std::unique_ptr<TPxImageCodec> NewCURCodec() {
  return std::make_unique<TCURCodec>();
}

}  // namespace vindral
