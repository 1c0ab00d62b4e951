/*
 * Reads, composes, writes and deletes the images of GIF streams. ReadBlocks walks the blocks to
 * the end, decodes the image whose number equals GIF_ImageIndex and just counts the others;
 * FillBitmap turns the decoded indexes into pixels and a mask. LoadComposedGIF runs that reader
 * once per frame from the same start and draws the frames onto one canvas according to their
 * disposal. WriteGIFStream makes a file of one image, and DeleteGIFImage copies raw blocks without
 * decoding them. Params carries state both ways: the caller sets GIF_ImageIndex before a read and
 * finds sizes, colours, timing and comments there afterwards.
 */
#include "imaging/formats/GIFCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/text/CodePages.h"
#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/GIFLZW.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxQuantizer.h"
#include "imaging/model/PxStreams.h"
#include "imaging/processing/PxBlackWhite.h"

namespace vindral {

namespace {

// LZW gives at most 4096 pixels for a 12-bit code: pixels per data byte.
constexpr int64_t kLZWExpansion = 4096;

// Skips data sub-blocks up to the terminator or the end of the stream.
void SkipSubBlocks(TPxBufferedReadStream& In) {
  // A length of 0 is the terminator and a negative one the end of the stream; both stop the walk.
  // The position test after the seek ends it when a length byte points to or past the end.
  for (;;) {
    const int ALength = In.ReadByte();
    if (ALength <= 0) return;
    In.Seek(ALength, soCurrent);
    if (In.Position() >= In.Size()) return;
  }
}

// Reads Count RGB triples (file order) into blue, green, red entries.
std::vector<TRGB> ReadColorTable(TPxBufferedReadStream& In, int Count) {
  // The buffer starts as zeros, so a table cut short by the end of the stream still has Count
  // entries, the unread ones black.
  std::vector<uint8_t> ARaw(static_cast<size_t>(Count) * 3, 0);
  In.Read(ARaw.data(), static_cast<int64_t>(ARaw.size()));
  std::vector<TRGB> ATable(static_cast<size_t>(Count));
  for (int AI = 0; AI < Count; ++AI) ATable[AI] = TRGB{ARaw[3 * AI + 2], ARaw[3 * AI + 1], ARaw[3 * AI]};
  return ATable;
}

// The graphic control values for the wanted image. They stand in the stream ahead of the image
// descriptor, so ReadBlocks keeps them here until that image comes; with no such extension the
// zeros mean no delay, no transparency and no disposal.
struct GIFFrameState {
  uint8_t Packed = 0;
  int Delay = 0;
  int TransparentIndex = 0;
};

// Expects Width * Height indexes, one byte a pixel, and Params with GIF_Transparent and
// BitsPerSample already set for this image. On a failed allocation it refuses and leaves the mask
// untouched.
void FillBitmap(TPxBitmap& Bitmap, const std::vector<uint8_t>& Indexes, int Width, int Height,
                const std::vector<TRGB>& Table, int Bits, bool Native, TIOParamsVals& Params,
                std::unique_ptr<TPxMask>& AlphaMask, bool NoMask, int TransparentIndex, const TProgressRec& Progress) {
  // Just a one-bit table of exactly black then white fits px1g, where the index itself is the
  // pixel bit. Two other colours, or white before black, go to px8p or px24RGB so that the table's
  // colours survive.
  const bool ABilevel = Bits == 1 && Table.size() >= 2 && Table[0] == TRGB{0, 0, 0} && Table[1] == TRGB{255, 255, 255};
  const TPxPixelFormat AFormat = ABilevel ? px1g : Native ? px8p : px24RGB;
  if (!Bitmap.Allocate(Width, Height, AFormat)) {
    Progress.Refuse(kMsgTooManyPixels);
    return;
  }
  if (AFormat == px8p) {
    for (size_t AI = 0; AI < Table.size() && AI < 256; ++AI) Bitmap.SetPaletteEntry(static_cast<int>(AI), Table[AI]);
    Bitmap.SetPaletteUsed(1 << std::min(Params.BitsPerSample, 8));
  }
  // The mask starts fully opaque, and the row loop clears the pixels that carry the transparent
  // index.
  TPxMask* AMask = nullptr;
  if (Params.GIF_Transparent && !NoMask) {
    if (!AlphaMask) AlphaMask = std::make_unique<TPxMask>();
    AMask = AlphaMask.get();
    AMask->AllocateBits(Width, Height, 8);
    AMask->Fill(255);
  }
  // A pixel byte can exceed the table: with 8 colours an index of 9 is still possible. The full
  // 256 entries keep such a lookup inside the array and give it the default colour.
  TRGB Lookup[256];
  for (int AI = 0; AI < 256; ++AI) Lookup[AI] = AI < static_cast<int>(Table.size()) ? Table[AI] : TRGB{};
  bool AnyTransparent = false;
  for (int AY = 0; AY < Height; ++AY) {
    const uint8_t* ASrc = Indexes.data() + static_cast<size_t>(AY) * Width;
    uint8_t* ALine = Bitmap.Scanline(AY);
    if (AFormat == px8p) {
      std::memcpy(ALine, ASrc, static_cast<size_t>(Width));
    } else if (AFormat == px24RGB) {
      auto* AOut = reinterpret_cast<TRGB*>(ALine);
      for (int AX = 0; AX < Width; ++AX) AOut[AX] = Lookup[ASrc[AX]];
    } else {
      // The row is cleared first because the loop just sets bits. The leftmost pixel is the high
      // bit: pixel 10 is bit 0x20 of byte 1. An index other than 1 stays black.
      std::memset(ALine, 0, static_cast<size_t>(Bitmap.RowLen()));
      for (int AX = 0; AX < Width; ++AX)
        if (ASrc[AX] == 1) ALine[AX >> 3] |= static_cast<uint8_t>(0x80 >> (AX & 7));
    }
    if (AMask) {
      uint8_t* AM = AMask->GetScanline(AY);
      for (int AX = 0; AX < Width; ++AX)
        if (ASrc[AX] == TransparentIndex) {
          AM[AX] = 0;
          AnyTransparent = true;
        }
    }
  }
  // A mask in which nothing turned out transparent is dropped, so the caller gets a null mask for
  // an opaque picture even when the file declares a transparent index.
  if (AMask && !AnyTransparent)
    AlphaMask.reset();
  else if (AMask)
    AMask->SetFull(false);
}

// Goes on after the wanted image up to the trailer or the end of the stream, because Counter has
// to end as the number of images in the file. Comments are appended to Params, so a caller who
// reads the same stream again must clear them first.
void ReadBlocks(TPxBufferedReadStream& In, TPxBitmap& Bitmap, int& Counter, TIOParamsVals& Params,
                const TProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TPxMask>& AlphaMask, bool NoMask) {
  uint8_t AHeader[13];
  if (!ReadExact(In, AHeader, 13) || std::memcmp(AHeader, "GIF", 3) != 0) {
    Progress.Refuse(InvalidImageMessage("GIF").c_str());
    return;
  }
  Params.GIF_Version = Windows1252ToUtf8(std::string(reinterpret_cast<char*>(AHeader), 6));
  Params.GIF_WinWidth = GetLE16(AHeader + 6);
  Params.GIF_WinHeight = GetLE16(AHeader + 8);
  Params.GIF_Ratio = AHeader[12];
  Params.SetDpiX(DefaultDPIX);
  Params.SetDpiY(DefaultDPIY);
  Params.SamplesPerPixel = 1;
  std::vector<TRGB> Global;
  int GlobalBits = 0;
  // The high bit announces a global table and the low three bits give its size: 0xF7 means 7 + 1 =
  // 8 bits, so 256 entries. A background index outside the table leaves GIF_Background as it was.
  if (AHeader[10] & 0x80) {
    GlobalBits = (AHeader[10] & 7) + 1;
    Global = ReadColorTable(In, 1 << GlobalBits);
    if (AHeader[11] < Global.size()) Params.GIF_Background = Global[AHeader[11]];
  }
  if (In.Position() >= In.Size()) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  GIFFrameState Kept;
  for (;;) {
    if (Progress.Aborting()) return;
    const int ABlock = In.ReadByte();
    // Both the trailer and a missing next byte are a normal end; a file without a trailer is not
    // refused here.
    if (ABlock < 0 || ABlock == 0x3B) return;
    if (ABlock == 0x21) {
      const int Label = In.ReadByte();
      if (Label < 0) return;
      // Counter rises at an image descriptor, so while it equals GIF_ImageIndex the blocks met are
      // those just ahead of the wanted image. Control extensions of other images fall through to
      // the plain skip below.
      if (Label == 0xF9 && Counter == Params.GIF_ImageIndex) {
        uint8_t AData[256];
        const int ALength = In.ReadByte();
        // The length is at most 255 and fits AData. A length of 0 was already the terminator;
        // skipping further from there would swallow the next block.
        if (ALength > 0) {
          const int64_t Got = In.Read(AData, ALength);
          if (Got >= 4) {
            Kept.Packed = AData[0];
            Kept.Delay = GetLE16(AData + 1);
            Kept.TransparentIndex = AData[3];
          }
          SkipSubBlocks(In);
        }
      } else if (Label == 0xFE) {
        char AData[256];
        for (;;) {
          const int ALength = In.ReadByte();
          if (ALength <= 0) break;
          const int64_t Got = In.Read(AData, ALength);
          // Each sub-block becomes a comment entry of its own. The text ends at the first zero
          // byte, and a read that failed counts as length 0.
          const std::string AText(AData, strnlen(AData, static_cast<size_t>(std::max<int64_t>(Got, 0))));
          if (!AText.empty()) Params.GIF_Comments.push_back(Windows1252ToUtf8(AText));
          if (Got < ALength) break;
        }
      } else {
        SkipSubBlocks(In);
      }
      continue;
    }
    // Unknown bytes between blocks, such as a stray zero, are stepped over one at a time until a
    // block mark is found.
    if (ABlock != 0x2C) continue;

    uint8_t Descriptor[9];
    if (!ReadExact(In, Descriptor, 9)) return;
    std::vector<TRGB> Local;
    int LocalBits = 0;
    if (Descriptor[8] & 0x80) {
      LocalBits = (Descriptor[8] & 7) + 1;
      Local = ReadColorTable(In, 1 << LocalBits);
    }
    // Even an image that is not wanted must be passed block by block, since its pixel data may
    // contain bytes that look like block marks. Its local colour table was read above for the same
    // reason.
    if (Counter != Params.GIF_ImageIndex) {
      In.ReadByte();  // the minimum code size
      SkipSubBlocks(In);
      ++Counter;
      continue;
    }
    ++Counter;
    ReportPercent(Progress, 30);
    if (Progress.Aborting()) return;
    // A local table takes precedence over the global one, and ABits has to come from the same
    // table.
    const std::vector<TRGB>* ATable = !Local.empty() ? &Local : !Global.empty() ? &Global : nullptr;
    std::vector<TRGB> Ramp;
    int ABits = !Local.empty() ? LocalBits : GlobalBits;
    if (!ATable) {
      // No colour table at all: a gray ramp stands in.
      ABits = (Descriptor[8] & 7) + 1;
      for (int AI = 0, AN = 1 << ABits; AI < AN; ++AI) {
        // With 2 bits AN is 4 and the ramp is 0, 85, 170, 255.
        const auto AV = static_cast<uint8_t>(AN > 1 ? AI * 255 / (AN - 1) : 0);
        Ramp.push_back(TRGB{AV, AV, AV});
      }
      ATable = &Ramp;
    }
    const int AWidth = GetLE16(Descriptor + 4), AHeight = GetLE16(Descriptor + 6);
    // An index beyond the table names no colour, so GIF_TranspColor then keeps its earlier value.
    if (Kept.TransparentIndex < static_cast<int>(ATable->size()))
      Params.GIF_TranspColor = (*ATable)[Kept.TransparentIndex];
    Params.GIF_XPos = GetLE16(Descriptor);
    Params.GIF_YPos = GetLE16(Descriptor + 2);
    Params.Width = Params.OriginalWidth = AWidth;
    Params.Height = Params.OriginalHeight = AHeight;
    Params.GIF_DelayTime = Kept.Delay;
    // Bit 0 is the transparency flag and bits 2 to 4 the disposal. A packed byte of 9 gives
    // transparent and (9 >> 2) & 7 = 2, restore to background.
    Params.GIF_Transparent = Kept.Packed & 1;
    Params.GIF_Action = (Kept.Packed >> 2) & 7;
    Params.GIF_Interlaced = Descriptor[8] & 0x40;
    std::vector<uint8_t> AIndexes;
    if (ParamsOnly) {
      In.ReadByte();
      SkipSubBlocks(In);
    } else {
      // The bitmap takes up to three bytes a pixel.
      if (!PixelCountAllowed(Progress, AWidth, AHeight) ||
          !PixelMemoryFitsData(AWidth, AHeight, 24, BytesLeft(In), 3 * kLZWExpansion)) {
        Progress.Refuse(kMsgTruncatedFile);
        return;
      }
      // Zero-filled, so pixels the decoder does not reach have index 0.
      AIndexes.assign(static_cast<size_t>(AWidth) * AHeight, 0);
      TGIFLZWDecoder Decoder = Params.GIF_LZWDecoder ? Params.GIF_LZWDecoder : DefaultGIFLZWDecoder;
      // The decoder's progress is judged by the stream position: if it has not moved, no pixel
      // data was consumed and the image is refused. A missing decoder is reported as an
      // unsupported type instead.
      const int64_t Before = In.Position();
      if (Decoder) Decoder(In, AHeight, AWidth, AIndexes.data(), Params.GIF_Interlaced);
      if (!Decoder || In.Position() == Before) {
        Progress.Refuse(Decoder ? kMsgTruncatedFile : kMsgUnsupportedImageType);
        return;
      }
      // A whole file still holds its block terminator and trailer behind the
      // pixel data; a cut one ends inside it.
      if (BytesLeft(In) <= 0) Progress.Warn(kMsgTruncatedFile);
      ReportPercent(Progress, 70);
    }
    // Both are set before FillBitmap, which takes the number of palette entries in use from
    // BitsPerSample.
    Params.ColorMap = *ATable;
    Params.BitsPerSample = ABits;
    if (!ParamsOnly) {
      if ((AWidth > 65000 || AHeight > 65000) && BytesLeft(In) < 2000) {
        Progress.Refuse(kMsgTruncatedFile);
        return;
      }
      FillBitmap(Bitmap, AIndexes, AWidth, AHeight, *ATable, ABits, Params.IsNativePixelFormat, Params, AlphaMask,
                 NoMask, Kept.TransparentIndex, Progress);
    }
  }
}

// A stream that passes writes on and remembers whether one came up short,
// for the LZW hook that cannot report it.
class TCheckedWriteStream : public TStream {
 public:
  // Holds a reference, so Dest must outlive this object.
  explicit TCheckedWriteStream(TStream& Dest) : FDest(Dest) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t AN = FDest.Write(Buffer, Count);
    // The flag stays set once a write was short, so one check of Short() at the end covers all
    // writes before it.
    if (AN < Count) FShort = true;
    return AN;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return FDest.Seek(Offset, Origin); }
  int64_t GetSize() override { return FDest.Size(); }
  bool Short() const { return FShort; }

 private:
  TStream& FDest;
  bool FShort = false;
};

}  // namespace

// Reads image GIF_ImageIndex and counts them all. An index beyond the last image is no error: the
// count comes back and the bitmap stays as it was. With ParamsOnly the pixel data is skipped and
// neither bitmap nor mask is touched.
void ReadGIFStream(TStream& Stream, TPxBitmap& Bitmap, int& ImageCount, TIOParamsVals& Params,
                   const TProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TPxMask>& AlphaMask, bool NoMask) {
  int ACounter = 0;
  ImageCount = 0;
  ReportPercent(Progress, 0);
  if (Progress.Aborting()) return;
  TPxBufferedReadStream AIn(Stream, 65536, false);
  try {
    ReadBlocks(AIn, Bitmap, ACounter, Params, Progress, ParamsOnly, AlphaMask, NoMask);
  } catch (...) {
    // An exception on the way, for example from an allocation, ends as a refusal like other damage
    // and does not reach the caller.
    Progress.Refuse(kMsgTruncatedFile);
  }
  // The buffered reader may have fetched beyond what was parsed, so the real stream is put where
  // parsing stopped.
  Stream.SetPosition(AIn.Position());
  // ImageCount is set after a stop too, with the images counted so far; the counts in Params
  // change just for a completed read.
  ImageCount = ACounter;
  if (!Progress.Aborting()) {
    Params.ImageCount = Params.GIF_ImageCount = ACounter;
    ReportPercent(Progress, 100);
  }
}

// Works in this order: bring the picture to a format the index loop can read, fix the palette,
// turn pixels into indexes, write the header blocks, let the hook code the pixels, then add
// comments and trailer. Failures show in the abort flag of Progress. When the bitmap has alpha,
// GIF_Transparent is switched on in the caller's Params.
void WriteGIFStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  ReportPercent(Progress, 0);
  if (Progress.Aborting()) return;
  const int AWidth = Bitmap.Width(), AHeight = Bitmap.Height();
  if (AWidth > 65535 || AHeight > 65535) {
    // The screen descriptor has no room for such a size.
    Progress.SetAborting();
    return;
  }
  TCheckedWriteStream AOut(Stream);
  const bool HasAlpha = Bitmap.HasAlphaChannel();
  TPxBitmap* AAlpha = HasAlpha ? Bitmap.GetAlphaChannel() : nullptr;
  std::unique_ptr<TPxBitmap> ATemp;
  TPxBitmap* AImage = &Bitmap;
  // The depth is forced into what a GIF table can have: 24 becomes 8 and 0 becomes 1.
  int ABits = std::clamp(Params.BitsPerSample, 1, 8);
  std::vector<TRGB> APalette;
  bool ABilevel = false;
  if (ABits == 1) {
    ABilevel = true;
    APalette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    if (Bitmap.PixelFormat() != px1g) {
      TRGB C0, C1;
      // A null result sends the picture through the general conversion to px1g, with black and
      // white as its palette.
      ATemp = MakeBilevelFromTwoColors(Bitmap, C0, C1);
      if (ATemp) {
        // A two-colour picture keeps its colours.
        APalette = {C0, C1};
      } else {
        ATemp = std::make_unique<TPxBitmap>();
        ATemp->Assign(Bitmap);
        ATemp->SetPixelFormat(px1g);
      }
      AImage = ATemp.get();
    }
    // One bit leaves no index for transparency.
    if (HasAlpha) ABits = 2;
  } else if (Bitmap.PixelFormat() != px24RGB && Bitmap.PixelFormat() != px8p) {
    ATemp = std::make_unique<TPxBitmap>();
    ATemp->Assign(Bitmap);
    ATemp->SetPixelFormat(px24RGB);
    AImage = ATemp.get();
  }
  int Colours = 1 << ABits;
  int ATransparentIndex = -1;
  // The last index is reserved for transparency and Colours shrinks by one, so no visible colour
  // is matched to it. With 8 bits there are 255 colours, and 255 is the transparent index.
  if (HasAlpha) {
    --Colours;
    ATransparentIndex = Colours;
    Params.GIF_Transparent = true;
  }
  // The file's table needs a power of two entries. For a one-bit picture with alpha that is 4: the
  // two colours, a filler and the transparent entry. The resize has to come before the quantizer
  // receives the pointer to the entries, as it can move them.
  APalette.resize(static_cast<size_t>(1) << ABits);
  std::vector<uint8_t> AIndexes(static_cast<size_t>(AWidth) * AHeight);
  std::unique_ptr<TPxQuantizer> AQuantizer;
  if (!ABilevel) AQuantizer = std::make_unique<TPxQuantizer>(*AImage, APalette.data(), Colours, true);
  const bool PaletteSource = AImage->PixelFormat() == px8p;
  for (int AY = 0; AY < AHeight; ++AY) {
    const uint8_t* ALine = AImage->Scanline(AY);
    uint8_t* ADst = AIndexes.data() + static_cast<size_t>(AY) * AWidth;
    if (ABilevel) {
      // Pixel 10 is read from byte 1, shifted right by 5: the leftmost pixel is the high bit.
      for (int AX = 0; AX < AWidth; ++AX) ADst[AX] = (ALine[AX >> 3] >> (7 - (AX & 7))) & 1;
    } else if (PaletteSource) {
      // An index below Colours is kept as it is. A higher one, such as 200 when a 4-bit file is
      // written, goes through its palette colour to the index the quantizer gives.
      for (int AX = 0; AX < AWidth; ++AX)
        ADst[AX] = ALine[AX] < Colours ? ALine[AX]
                                       : static_cast<uint8_t>(AQuantizer->RGBIndex(AImage->GetPaletteEntry(ALine[AX])));
    } else {
      const TRGB* Px = reinterpret_cast<const TRGB*>(ALine);
      for (int AX = 0; AX < AWidth; ++AX) ADst[AX] = static_cast<uint8_t>(AQuantizer->RGBIndex(Px[AX]));
    }
    // GIF pixels are either shown or not, so an alpha of 254 becomes as transparent as 0. This
    // comes after the colour pass because it overwrites the index found there.
    if (AAlpha) {
      const uint8_t* AA = AAlpha->Scanline(AY);
      for (int AX = 0; AX < AWidth; ++AX)
        if (AA[AX] != 255) ADst[AX] = static_cast<uint8_t>(ATransparentIndex);
    }
  }
  ReportPercent(Progress, 30);
  if (Progress.Aborting()) return;

  // Searches the first Colours entries when the quantizer is not used, so the reserved transparent
  // slot cannot be the answer.
  auto AIndexOf = [&](TRGB Color) {
    if (AQuantizer && AImage->PixelFormat() == px24RGB) return AQuantizer->RGBIndex(Color);
    return NearestPaletteIndex(APalette.data(), Colours, Color);
  };
  std::vector<uint8_t> Head;
  std::string AVersion = Utf8ToWindows1252(Params.GIF_Version);
  // Text that is not six bytes starting with GIF would shift or spoil the header, so the default
  // replaces it.
  if (AVersion.size() != 6 || AVersion.compare(0, 3, "GIF") != 0) AVersion = "GIF89a";
  Head.insert(Head.end(), AVersion.begin(), AVersion.end());
  uint8_t Screen[7];
  PutLE16(Screen, static_cast<uint32_t>(AWidth));
  PutLE16(Screen + 2, static_cast<uint32_t>(AHeight));
  // The table flag, the colour resolution in bits 4 to 6 and the table size in bits 0 to 2, each
  // stored as bits minus one: 8 bits give 0xF7 and 1 bit gives 0x80.
  Screen[4] = static_cast<uint8_t>(0x80 | (ABits - 1) << 4 | (ABits - 1));
  Screen[5] = static_cast<uint8_t>(AIndexOf(Params.GIF_Background));
  Screen[6] = 0;
  Head.insert(Head.end(), Screen, Screen + 7);
  // The file wants red, green, blue, the reverse of the order in TRGB.
  for (const TRGB& AC : APalette) {
    Head.push_back(AC.r);
    Head.push_back(AC.g);
    Head.push_back(AC.b);
  }
  // Without alpha the index nearest to GIF_TranspColor is written in any case; the flag in the
  // packed byte decides whether readers use it.
  const int Transparent = HasAlpha ? ATransparentIndex : AIndexOf(Params.GIF_TranspColor);
  // Disposal 2 with transparency packs to 9. The delay goes low byte first: 300 becomes 0x2C,
  // 0x01.
  const uint8_t Control[8] = {0x21,
                              0xF9,
                              0x04,
                              static_cast<uint8_t>((Params.GIF_Action & 7) << 2 | (Params.GIF_Transparent ? 1 : 0)),
                              static_cast<uint8_t>(Params.GIF_DelayTime),
                              static_cast<uint8_t>(Params.GIF_DelayTime >> 8),
                              static_cast<uint8_t>(Transparent),
                              0};
  Head.insert(Head.end(), Control, Control + 8);
  uint8_t Descriptor[10] = {0x2C};
  PutLE16(Descriptor + 1, static_cast<uint32_t>(Params.GIF_XPos));
  PutLE16(Descriptor + 3, static_cast<uint32_t>(Params.GIF_YPos));
  PutLE16(Descriptor + 5, static_cast<uint32_t>(AWidth));
  PutLE16(Descriptor + 7, static_cast<uint32_t>(AHeight));
  // No local table is announced, so the pixels refer to the global table written above.
  Descriptor[9] = Params.GIF_Interlaced ? 0x40 : 0;
  Head.insert(Head.end(), Descriptor, Descriptor + 10);
  CodecWrite(AOut, Progress, Head.data(), static_cast<int64_t>(Head.size()));

  ReportPercent(Progress, 70);
  if (Progress.Aborting()) return;
  TGIFLZWEncoder Encoder = Params.GIF_LZWEncoder ? Params.GIF_LZWEncoder : DefaultGIFLZWEncoder;
  if (!Encoder) {
    Progress.SetAborting();
    return;
  }
  // The header ends with the descriptor and the tail starts with a new block, so the hook must
  // write the minimum code size, the sub-blocks and their terminator itself.
  Encoder(AOut, AHeight, AWidth, ABits, AIndexes.data(), Params.GIF_Interlaced);

  // GIF89a has no empty comment extension (giflib refuses one): it is
  // written only when there is a comment.
  std::vector<uint8_t> Tail = {0x21, 0xFE};
  for (const std::string& ALine : Params.GIF_Comments) {
    // A sub-block holds up to 255 bytes and an empty one would end the
    // extension: long lines go in pieces, empty ones are left out.
    const std::string AText = Utf8ToWindows1252(ALine);
    // A text of 600 bytes becomes pieces of 255, 255 and 90. The pieces of all comments share one
    // extension, so a reader that makes an entry of each sub-block sees three entries here.
    for (size_t AI = 0; AI < AText.size(); AI += 255) {
      const size_t AN = std::min<size_t>(255, AText.size() - AI);
      Tail.push_back(static_cast<uint8_t>(AN));
      Tail.insert(Tail.end(), AText.begin() + static_cast<std::ptrdiff_t>(AI),
                  AText.begin() + static_cast<std::ptrdiff_t>(AI + AN));
    }
  }
  if (Tail.size() > 2)
    Tail.push_back(0);
  else
    Tail.clear();
  Tail.push_back(0x3B);
  CodecWrite(AOut, Progress, Tail.data(), static_cast<int64_t>(Tail.size()));
  // The encoder hook has no way to report a failed write, so the wrapper's flag is turned into an
  // abort here.
  if (AOut.Short()) Progress.SetAborting();
  ReportPercent(Progress, 100);
}

// Removes image Index, counted from 0, with the control extension ahead of it, and returns the
// number of images kept. Without Save the file stays as it is and just the count is worked out. A
// file that is not GIF, or an exception, gives 0; an Index that matches no image keeps them all.
int DeleteGIFImage(const std::string& FileName, int Index, bool Save) {
  try {
    std::unique_ptr<TPxWideFileStream> AFile =
        std::make_unique<TPxWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    TPxBufferedReadStream AIn(*AFile, 65536, false);
    TMemoryStream ACopy;
    uint8_t AHeader[13];
    if (!ReadExact(AIn, AHeader, 13) || std::memcmp(AHeader, "GIF", 3) != 0) return 0;
    // The copy is marked 89a whatever version the source had.
    std::memcpy(AHeader + 3, "89a", 3);
    ACopy.WriteBuffer(AHeader, 13);
    if (AHeader[10] & 0x80) {
      std::vector<uint8_t> ATable(static_cast<size_t>(3) << ((AHeader[10] & 7) + 1));
      // Just the bytes really read are copied, so a table cut short is not padded.
      const int64_t Got = std::max<int64_t>(AIn.Read(ATable.data(), static_cast<int64_t>(ATable.size())), 0);
      ACopy.WriteBuffer(ATable.data(), Got);
    }
    int ACounter = 0, Kept = 0;
    bool Complete = true;
    // Copies sub-blocks to the terminator; False when one runs past the end
    // of the file (what is there is copied).
    auto CopyBlocks = [&](bool Keep) {
      uint8_t AData[256];
      for (;;) {
        const int ALength = AIn.ReadByte();
        if (ALength < 0) return false;
        const int64_t Got = ALength > 0 ? std::max<int64_t>(AIn.Read(AData, ALength), 0) : 0;
        if (Keep) {
          const uint8_t AB = static_cast<uint8_t>(ALength);
          ACopy.WriteBuffer(&AB, 1);
          ACopy.WriteBuffer(AData, Got);
        }
        if (ALength == 0) return true;
        if (Got < ALength) return false;
      }
    };
    for (;;) {
      const int ABlock = AIn.ReadByte();
      if (ABlock < 0 || ABlock == 0x3B) break;
      if (ABlock == 0x21) {
        const int Label = AIn.ReadByte();
        if (Label < 0) break;
        // As in ReadBlocks, a control extension met while ACounter equals Index belongs to the
        // image being removed. Comments and other extensions stay, wherever they stand.
        const bool AKeep = !(Label == 0xF9 && ACounter == Index);
        if (AKeep) {
          const uint8_t Intro[2] = {0x21, static_cast<uint8_t>(Label)};
          ACopy.WriteBuffer(Intro, 2);
        }
        if (!CopyBlocks(AKeep)) break;
        continue;
      }
      if (ABlock != 0x2C) continue;
      uint8_t Descriptor[9];
      const bool Whole = ReadExact(AIn, Descriptor, 9);
      // Compared before the counter rises, because ACounter is still the number of this image
      // here.
      const bool AKeep = ACounter != Index;
      ++ACounter;
      // Nothing of an image has been copied yet when its descriptor or colour table is cut, so it
      // does not count as kept.
      if (!Whole) {
        Complete = false;
        break;
      }
      std::vector<uint8_t> Local;
      if (Descriptor[8] & 0x80) {
        Local.resize(static_cast<size_t>(3) << ((Descriptor[8] & 7) + 1));
        if (!ReadExact(AIn, Local.data(), static_cast<int64_t>(Local.size()))) {
          Complete = false;
          break;
        }
      }
      const int ACodeSize = AIn.ReadByte();
      if (AKeep) {
        ACopy.WriteBuffer("\x2C", 1);
        ACopy.WriteBuffer(Descriptor, 9);
        if (!Local.empty()) ACopy.WriteBuffer(Local.data(), static_cast<int64_t>(Local.size()));
        if (ACodeSize >= 0) {
          const uint8_t AB = static_cast<uint8_t>(ACodeSize);
          ACopy.WriteBuffer(&AB, 1);
        }
      }
      if (ACodeSize < 0 || !CopyBlocks(AKeep)) {
        // An image cut short ends the walk; the copy keeps what came before.
        if (AKeep) ++Kept;
        Complete = false;
        break;
      }
      if (AKeep) ++Kept;
    }
    // A file that merely lacks its trailer gets one, while a copy whose walk ended in a cut image
    // is left without.
    if (Complete) ACopy.WriteBuffer("\x3B", 1);
    if (Save) {
      // The reading handle denies writing to others, so it has to be closed before the same file
      // is created anew. By then the whole copy is in memory.
      AFile.reset();
      TPxWideFileStream AOut(FileName, fmCreate);
      ACopy.SaveToStream(AOut);
    }
    return Kept;
  } catch (...) {
    return 0;
  }
}

namespace {

// A frame's place on the canvas; the default is an empty area.
struct TRect4 {
  int X = 0, Y = 0, W = 0, H = 0;
};

// Draws Frame onto Composite at (X, Y): where the frame is opaque its pixel
// replaces the composite's; the composite's alpha becomes the larger one.
void DrawFrame(TPxBitmap& Composite, TPxBitmap& Frame, int X, int Y) {
  TPxBitmap* Calpha = Composite.GetAlphaChannel();
  TPxBitmap* Falpha = Frame.HasAlphaChannel() ? Frame.GetAlphaChannel() : nullptr;
  const int Cw = Composite.Width(), Ch = Composite.Height();
  for (int AY = 0; AY < Frame.Height(); ++AY) {
    const int Cy = Y + AY;
    // Parts outside the canvas are clipped. On a canvas 100 wide, a frame 40 wide at X 80 loses
    // its columns 20 to 39.
    if (Cy < 0 || Cy >= Ch) continue;
    for (int AX = 0; AX < Frame.Width(); ++AX) {
      const int Cx = X + AX;
      if (Cx < 0 || Cx >= Cw) continue;
      const int AA = Falpha ? Falpha->GetByte(AX, AY) : 255;
      const TRGB AF = Frame.GetPixelAsRGB(AX, AY);
      if (AA == 255) {
        Composite.SetRGB(Cx, Cy, AF);
      } else if (AA > 0) {
        // Weights frame and composite by the frame's alpha: 200 over 100 with alpha 128 gives (200
        // * 128 + 100 * 127) / 255 = 150. With alpha 0 the colour is left alone.
        const TRGB AC = Composite.GetRGB(Cx, Cy);
        Composite.SetRGB(Cx, Cy,
                         TRGB{static_cast<uint8_t>((AF.b * AA + AC.b * (255 - AA)) / 255),
                              static_cast<uint8_t>((AF.g * AA + AC.g * (255 - AA)) / 255),
                              static_cast<uint8_t>((AF.r * AA + AC.r * (255 - AA)) / 255)});
      }
      Calpha->SetByte(Cx, Cy, static_cast<uint8_t>(std::max<int>(Calpha->GetByte(Cx, Cy), AA)));
    }
  }
  Calpha->SetFull(false);
}

}  // namespace

// Since a frame may show what earlier ones left behind, it builds up frames 0 to GIF_ImageIndex in
// turn, and each step rereads the stream from AStart. Returns the number of images in the file. An
// index past the last image yields the last frame.
int LoadComposedGIF(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  const int64_t AStart = Stream.Position();
  const int ATarget = Params.GIF_ImageIndex;
  // Each read reports 0 to 100 by itself, which would make the display jump when several frames
  // are read. The silent record drops those reports but shares the abort flag, so a stop or a
  // refusal still takes effect.
  TProgressRec ASilent;
  ASilent.AbortFlag = Progress.AbortFlag;
  const TProgressRec& FrameProgress = ATarget > 0 ? ASilent : Progress;
  std::unique_ptr<TPxBitmap> AComposite;
  int PreviousAction = 0;
  TRect4 Previous;
  // The area a frame with disposal 3 covered, to be restored after it.
  std::unique_ptr<TPxBitmap> Saved;
  int ACount = 0;
  // The composite goes to Bitmap (in the pixel format of the frame drawn
  // last) once, when the loop ends, not after every frame.
  TPxPixelFormat CompositeFormat = px24RGB;
  bool CompositePending = false;
  auto DeliverComposite = [&] {
    if (!CompositePending) return;
    Bitmap.Assign(*AComposite);
    if (Bitmap.PixelFormat() != CompositeFormat) Bitmap.SetPixelFormat(CompositeFormat);
    CompositePending = false;
  };
  for (int AI = 0;; ++AI) {
    Stream.SetPosition(AStart);
    Params.SetImageIndex(AI);
    auto AFrame = std::make_unique<TPxBitmap>();
    std::unique_ptr<TPxMask> AMask;
    // Every read walks the whole file and collects all its comments.
    Params.GIF_Comments.clear();
    ReadGIFStream(Stream, *AFrame, ACount, Params, FrameProgress, /*ParamsOnly=*/false, AMask, /*NoMask=*/false);
    // A damaged later frame does not lose the earlier ones: the composite as far as it got is
    // handed over.
    if (Progress.Aborting()) {
      DeliverComposite();
      break;
    }
    const TPxPixelFormat FrameFormat = AFrame->PixelFormat();
    if (Params.DpiX < 2) Params.SetDpiX(DefaultDPIX);
    if (Params.DpiY < 2) Params.SetDpiY(DefaultDPIY);
    // The canvas covers the larger of screen and frame, because a file can declare a screen
    // smaller than its image.
    const int CanvasW = std::max(Params.GIF_WinWidth, AFrame->Width());
    const int CanvasH = std::max(Params.GIF_WinHeight, AFrame->Height());
    if (AMask) AFrame->GetAlphaChannel()->CopyFromTPxMask(AMask.get());
    // The count covers the whole file after the first read, so a single image is known at once and
    // skips the canvas.
    if (ACount > 1) {
      // A damaged screen or frame size must not make the canvas, created or
      // enlarged, larger than the data can paint.
      if (!PixelCountAllowed(Progress, CanvasW, CanvasH) ||
          !PixelMemoryFitsData(std::max(CanvasW, AComposite ? AComposite->Width() : 0),
                               std::max(CanvasH, AComposite ? AComposite->Height() : 0), 32,
                               std::max<int64_t>(Stream.Size(), 1), 4 * kLZWExpansion)) {
        Progress.Refuse(kMsgTruncatedFile);
        DeliverComposite();
        break;
      }
      const bool FirstFrame = !AComposite;
      if (!AComposite) {
        AComposite = std::make_unique<TPxBitmap>();
        if (!AComposite->Allocate(CanvasW, CanvasH, px24RGB)) {
          Progress.Refuse(kMsgTooManyPixels);
          break;
        }
        // The canvas gets the background colour but alpha 0, so places that no frame paints remain
        // transparent.
        AComposite->FillRect(0, 0, CanvasW - 1, CanvasH - 1, TRGBToColor(Params.GIF_Background));
        AComposite->GetAlphaChannel()->Fill(0);
      } else {
        // The previous frame's disposal is carried out when the next frame arrives, not after
        // drawing. The last frame drawn therefore remains in the delivered composite.
        if (PreviousAction == 2) {
          AComposite->FillRect(Previous.X, Previous.Y, Previous.X + Previous.W - 1, Previous.Y + Previous.H - 1,
                               TRGBToColor(Params.GIF_Background));
          AComposite->GetAlphaChannel()->FillRect(Previous.X, Previous.Y, Previous.X + Previous.W - 1,
                                                  Previous.Y + Previous.H - 1, 0);
        } else if (PreviousAction == 3 && Saved) {
          Saved->CopyRectTo(*AComposite, 0, 0, Previous.X, Previous.Y, Previous.W, Previous.H);
          Saved->GetAlphaChannel()->CopyRectTo(*AComposite->GetAlphaChannel(), 0, 0, Previous.X, Previous.Y, Previous.W,
                                               Previous.H);
        }
        if (AComposite->PixelFormat() != px24RGB) AComposite->SetPixelFormat(px24RGB);
        // The canvas can grow but does not shrink, and it grows from the top left so that frame
        // offsets stay valid.
        if (AComposite->Width() < CanvasW || AComposite->Height() < CanvasH)
          AComposite->Resize(std::max(CanvasW, AComposite->Width()), std::max(CanvasH, AComposite->Height()),
                             TRGBToColor(Params.GIF_Background), 255, ihaLeft, ivaTop);
      }
      // Taken now because the position in Params is reset to 0 further down.
      const TRect4 ARect{Params.GIF_XPos, Params.GIF_YPos, AFrame->Width(), AFrame->Height()};
      Saved.reset();
      // "Restore previous" after the first frame has nothing before it to
      // restore: the frame stays, as ImageMagick's coalesce and Pillow keep it.
      const int AAction = FirstFrame && Params.GIF_Action == 3 ? 1 : Params.GIF_Action;
      // The area has to be saved before DrawFrame changes it, colours and alpha alike.
      if (AAction == 3) {
        Saved = std::make_unique<TPxBitmap>(ARect.W, ARect.H, px24RGB);
        AComposite->CopyRectTo(*Saved, ARect.X, ARect.Y, 0, 0, ARect.W, ARect.H);
        Saved->GetAlphaChannel();
        AComposite->GetAlphaChannel()->CopyRectTo(*Saved->GetAlphaChannel(), ARect.X, ARect.Y, 0, 0, ARect.W, ARect.H);
      }
      DrawFrame(*AComposite, *AFrame, ARect.X, ARect.Y);
      Previous = ARect;
      PreviousAction = AAction;
      // From here on Params describes the composite, which starts at 0, 0. The next read replaces
      // these values with those of its own frame.
      Params.GIF_Action = 2;
      Params.GIF_XPos = Params.GIF_YPos = 0;
    }
    if (ACount > 1) {
      CompositePending = true;
      CompositeFormat = FrameFormat;
    } else if (ACount > 0) {
      Bitmap.Assign(*AFrame);
      if (Bitmap.PixelFormat() != FrameFormat) Bitmap.SetPixelFormat(FrameFormat);
    }
    // With 4 images the steps are 0, 25, 50 and 75.
    if (Progress.Callback && ACount > 0) ReportPercent(Progress, AI * 100 / ACount);
    // Ends at the wanted frame, at the last one, or at once when the file holds no image, where
    // ACount is 0.
    if (Progress.Aborting() || AI + 1 >= ACount || AI >= ATarget) {
      DeliverComposite();
      break;
    }
  }
  // The loop used the image index as its own counter, so the caller's value is put back.
  Params.SetImageIndex(ATarget);
  return ACount;
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

// Loads compose the frames of an animation up to GIF_ImageIndex; the
// component's background becomes the transparent or the screen colour.
class TGIFCodec : public TPxImageCodec {
 public:
  TGIFCodec() : TPxImageCodec(ioGIF) {}
  // Reading and writing depend on the default LZW hooks being installed; hooks set in Params are
  // not considered here.
  bool CanRead() const override { return DefaultGIFLZWDecoder != nullptr; }
  bool CanWrite() const override { return DefaultGIFLZWEncoder != nullptr; }
  // Any format is accepted because WriteGIFStream converts what it cannot index directly.
  bool TakesPixelFormat(TPxPixelFormat, bool) const override { return true; }
  void Read(TPxReadJob& Job) override {
    // A parameter read takes the single image asked for and composes nothing, so position and
    // disposal are those stored in the file.
    if (Job.ParamsOnly) {
      std::unique_ptr<TPxMask> AMask;
      ReadGIFStream(Job.Stream, *Job.Bitmap, Job.ImageCount, Job.Params, Job.Progress, /*ParamsOnly=*/true, AMask,
                    /*NoMask=*/true);
      return;
    }
    Job.ImageCount = LoadComposedGIF(Job.Stream, *Job.Bitmap, Job.Params, Job.Progress);
    Job.Background = TRGBToColor(Job.Params.GIF_Transparent ? Job.Params.GIF_TranspColor : Job.Params.GIF_Background);
    Job.BackgroundRead = true;
  }
  void Write(TPxWriteJob& Job) override { WriteGIFStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress); }
  // The images a parameter read finds.
  int CountImages(TStream& Stream) override {
    if (!CanRead()) return 0;
    TPxBitmap AScratch;
    TIOParamsVals AParams;
    // A flag of its own lets a refusal show up here as a count of 0 without stopping anything
    // else.
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    int AFrames = 0;
    std::unique_ptr<TPxMask> AMask;
    TPxBufferedReadStream ABuffered(Stream, 8192, BufferedReadsRelative);
    ReadGIFStream(ABuffered, AScratch, AFrames, AParams, AProgress, /*ParamsOnly=*/true, AMask, /*NoMask=*/true);
    return AAbort ? 0 : AParams.GIF_ImageCount;
  }
  std::string DescriptionSuffix(const TIOParamsVals& Params) const override {
    return Params.GIF_Interlaced ? " Interlaced" : "";
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewGIFCodec() {
  return std::make_unique<TGIFCodec>();
}

}  // namespace vindral
