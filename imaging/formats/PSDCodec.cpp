/*
 * Reads PSD documents into a bitmap or a list of layer records and writes them back, with palette,
 * resolution, profile, text data and thumbnail. Reading runs strictly in file order: header,
 * palette block, resources, layer section, merged picture. One reader object carries the stream
 * and a sticky failure flag through these steps, and a failure becomes a single refusal at the
 * end. Writing builds the whole file in one byte buffer, patches lengths that were unknown when
 * their place was passed, and hands the buffer to the stream in one call. The codec class at the
 * end joins both to the I/O component and decides whether layers go into a view or the merged
 * picture is used.
 */
#include "imaging/formats/PSDCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "imaging/codec/LayerSource.h"
#include "imaging/codec/LayerTarget.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

// Six 32-bit fields and two 16-bit ones make 6 * 4 + 2 * 2 = 28 bytes, the same header
// BuildPSDThumbnailResource writes.
constexpr int64_t kThumbnailHeader = 28;

uint32_t BE32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}
// Takes the low 16 bits of V and drops the rest, so a negative number cast to unsigned comes out
// in two's complement.
void PutBE16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(uint8_t(V >> 8));
  Out.push_back(uint8_t(V));
}
void PutBE32(std::vector<uint8_t>& Out, uint32_t V) {
  PutBE16(Out, V >> 16);
  PutBE16(Out, V & 0xFFFF);
}
// Overwrites four bytes already in the buffer, for lengths known only after their data is written.
// At + 4 must not pass the end, as nothing is appended here.
void SetBE32(std::vector<uint8_t>& Out, size_t At, uint32_t V) {
  for (int AI = 0; AI < 4; ++AI) Out[At + size_t(AI)] = uint8_t(V >> (24 - 8 * AI));
}

// nearbyint rounds halves to even in the default rounding mode: 1 of 8 is 12.5 and gives 12, 3 of
// 8 is 37.5 and gives 38. A total of zero or less gives 0 instead of a division by zero.
int RoundPercent(int64_t Done, int64_t Total) {
  return Total > 0 ? static_cast<int>(std::nearbyint(double(Done) * 100.0 / double(Total))) : 0;
}

// The number of leading channels that hold colour. Merged takes the channel right after them as
// transparency, so an RGB document with 4 channels has its alpha in channel 3.
int ColourChannels(int Mode) {
  switch (Mode) {
    case 3:
    case 9:
      return 3;
    case 4:
      return 4;
    default:
      return 1;
  }
}

// The bitmap format for a colour mode and depth. pxNull means the pair cannot be decoded: Merged
// then fails the file, while LayersSection passes over the colour channels.
TPxPixelFormat FormatFor(int Mode, int Depth) {
  if (Depth == 1) return Mode == 0 ? px1g : pxNull;
  if (Depth == 8) {
    switch (Mode) {
      case 1:
      case 7:
      case 8:
        return px8g;
      case 2:
        return px8p;
      case 3:
        return px24RGB;
      case 4:
        return pxCMYK;
      case 9:
        return pxCIELab;
      default:
        return pxNull;
    }
  }
  // 16-bit CMYK and Lab share the formats of their 8-bit kind. LandRow keeps the high byte of each
  // sample for them, while grey and RGB keep all 16 bits.
  if (Depth == 16) {
    switch (Mode) {
      case 1:
      case 8:
        return px16g;
      case 3:
        return pxRGB48;
      case 4:
        return pxCMYK;
      case 9:
        return pxCIELab;
      default:
        return pxNull;
    }
  }
  return pxNull;
}

// PackBits: a control byte n of 0..127 copies n + 1 bytes, -1..-127 repeats
// the next byte 1 - n times, -128 is nothing. What the data leaves of the row
// stays 0.
void UnpackBits(const uint8_t* Src, size_t Count, uint8_t* Row, size_t RowBytes) {
  size_t AI = 0, AO = 0;
  while (AI < Count && AO < RowBytes) {
    const int AN = static_cast<int8_t>(Src[AI++]);
    if (AN >= 0) {
      // Limited by both the bytes left in the source and the room left in the row, so a count that
      // promises too much is cut at whichever ends first.
      const size_t ALen = std::min<size_t>({size_t(AN) + 1, Count - AI, RowBytes - AO});
      std::memcpy(Row + AO, Src + AI, ALen);
      // The position moves by the full count even if the copy was cut. That is harmless, because a
      // cut means that the source or the row is used up and the loop ends.
      AI += size_t(AN) + 1;
      AO += ALen;
    } else if (AN != -128) {
      if (AI >= Count) break;
      const size_t ALen = std::min<size_t>(size_t(1 - AN), RowBytes - AO);
      std::memset(Row + AO, Src[AI++], ALen);
      AO += ALen;
    }
  }
  if (AO < RowBytes) std::memset(Row + AO, 0, RowBytes - AO);
}

// The least bytes of Rows rows of RowBytes: stored, or a PackBits pair per
// 128 bytes.
int64_t LeastBytes(int Compression, int64_t RowBytes, int64_t Rows) {
  // A lower bound to hold against the data present before memory is allocated. A row of 300 bytes
  // needs at least (300 + 127) / 128 = 3 pairs, so 6 bytes when packed.
  return Compression == 1 ? (RowBytes + 127) / 128 * 2 * Rows : RowBytes * Rows;
}

// One channel row into the bitmap. Channel -1 is the transparency.
void LandRow(TPxBitmap& Bitmap, int Mode, int Depth, int Channel, int Row, const uint8_t* Src, int Width) {
  const TPxPixelFormat AFormat = Bitmap.PixelFormat();
  if (Channel == -1) {
    // These two formats take no alpha from a channel. For px8p the transparent index does that
    // work later, in ApplyTransparentIndex.
    if (AFormat == px8p || AFormat == px1g) return;
    uint8_t* AA = Bitmap.GetAlphaChannel()->Scanline(Row);
    // Alpha is kept at 8 bits. For 16-bit data a step of 2 picks the first byte of each sample,
    // which is the high one.
    const int AStep = Depth == 16 ? 2 : 1;
    for (int AX = 0; AX < Width; ++AX) AA[AX] = Src[AX * AStep];
    return;
  }
  uint8_t* AD = Bitmap.Scanline(Row);
  switch (AFormat) {
    case px1g:
      // The bits are inverted because a set bit means black in the file and white in the bitmap.
      // ChannelRow inverts them back on writing.
      for (int AX = 0; AX < (Width + 7) / 8; ++AX) AD[AX] = static_cast<uint8_t>(~Src[AX]);
      return;
    case px8g:
    case px8p:
      std::memcpy(AD, Src, size_t(Width));
      return;
    case px16g:
      for (int AX = 0; AX < Width; ++AX)
        reinterpret_cast<uint16_t*>(AD)[AX] = uint16_t(Src[2 * AX] << 8 | Src[2 * AX + 1]);
      return;
    case px24RGB:
      // The bitmap stores blue first, so file channel 0, red, goes to byte 2 of the pixel. For
      // pixel 1 that is 3 * 1 + 2 - 0 = byte 5.
      for (int AX = 0; AX < Width; ++AX) AD[3 * AX + 2 - Channel] = Src[AX];
      return;
    case pxRGB48:
      for (int AX = 0; AX < Width; ++AX)
        reinterpret_cast<uint16_t*>(AD)[3 * AX + Channel] = uint16_t(Src[2 * AX] << 8 | Src[2 * AX + 1]);
      return;
    case pxCMYK:
    case pxCIELab: {
      const int AStride = AFormat == pxCMYK ? 4 : 3;
      const int AStep = Depth == 16 ? 2 : 1;
      // The file stores a and b with 128 added, the bitmap as signed bytes. A file value of 192
      // becomes 64, and 64 becomes 192, which is -64 as a signed byte. L is copied unchanged.
      const uint8_t AOffset = AFormat == pxCIELab && Channel > 0 ? 128 : 0;
      for (int AX = 0; AX < Width; ++AX) AD[AStride * AX + Channel] = uint8_t(Src[AX * AStep] - AOffset);
      return;
    }
    default:
      (void)Mode;
      return;
  }
}

// Holds the state of one read. Stream, Params and Progress are references to the caller's objects
// and must outlive the reader. The methods have to run in file order, since each starts where the
// one before left the stream.
struct TPSDReader {
  TStream& Stream;
  TIOParamsVals& Params;
  const TProgressRec& Progress;
  int Channels = 0, Depth = 0, Mode = 0;
  int Width = 0, Height = 0;
  std::vector<TRGB> Palette = {};
  // -1 until a resource names a transparent palette index.
  int TransparentIndex = -1;
  // Once set, Read touches the stream no more. The number readers still return a value then, so
  // callers test this flag before trusting what they got.
  bool Failed = false;
  // Why the read failed where it was not the data ending early.
  const char* FailText = nullptr;
  bool HasThumbnail = false;

  bool Read(void* Buffer, int64_t Count) {
    if (Failed || !ReadExact(Stream, Buffer, Count)) Failed = true;
    return !Failed;
  }
  uint32_t U32() {
    uint8_t AB[4] = {};
    Read(AB, 4);
    return BE32(AB);
  }
  uint16_t U16() {
    uint8_t AB[2] = {};
    Read(AB, 2);
    return GetBE16(AB);
  }
  // A skip past the end counts as a failure here, because a seek alone would not report it and the
  // error would surface later at some unrelated field.
  void Skip(int64_t Count) {
    if (Count < 0 || Count > BytesLeft(Stream)) {
      Failed = true;
      return;
    }
    Stream.Seek(Count, soCurrent);
  }
  // The length is checked against the bytes left before the vector is sized, so a wrong length
  // costs no memory. On failure the result may be empty, so test Failed before indexing it.
  std::vector<uint8_t> Block(int64_t Count) {
    std::vector<uint8_t> AB;
    if (Count < 0 || Count > BytesLeft(Stream)) {
      Failed = true;
      return AB;
    }
    AB.resize(size_t(Count));
    Read(AB.data(), Count);
    return AB;
  }

  // The JPEG behind the thumbnail resource's header; a broken one is dropped
  // without failing the file.
  void ReadThumbnail(const std::vector<uint8_t>& Data) {
    TPxMemStream AJpeg(Data.data() + kThumbnailHeader, int64_t(Data.size()) - kThumbnailHeader);
    TIOParamsVals AParams;
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    TPxBitmap AThumb;
    try {
      ReadJPEGStream(AJpeg, nullptr, &AThumb, AParams, AProgress);
    } catch (...) {
      AAbort = true;
    }
    if (AAbort || AThumb.IsEmpty()) return;
    Params.GetEXIF_Thumbnail().Assign(AThumb);
    HasThumbnail = true;
  }

  // Rounded up to whole bytes, which matters at depth 1: a width of 10 gives (10 + 7) / 8 = 2
  // bytes.
  int64_t RowBytes(int W) const { return (int64_t(W) * Depth + 7) / 8; }

  // Leaves the stream at the end of the resource section, wherever the loop stopped. A damaged
  // resource costs itself and those after it, but not the picture.
  void Resources() {
    const uint32_t ALength = U32();
    if (Failed) return;
    const int64_t AEnd = Stream.Position() + ALength;
    // 12 bytes is the smallest resource header: signature 4, id 2, empty name with its padding 2,
    // size 4.
    while (!Failed && Stream.Position() + 12 <= AEnd) {
      if (Stream.Position() & 1) Skip(1);
      uint8_t ASig[4];
      if (!Read(ASig, 4) || std::memcmp(ASig, "8BIM", 4) != 0) break;
      const int AId = U16();
      uint8_t ANameLength = 0;
      Read(&ANameLength, 1);
      // The name with its length byte fills an even number of bytes. Length 3 skips 3, making 4 in
      // all; length 4 skips 4 + 1, making 6; an empty name skips 1, making 2.
      Skip(ANameLength + ((ANameLength + 1) & 1));
      const uint32_t ASize = U32();
      // A resource with no data ends the loop too, and the resources after it are not read.
      if (Failed || ASize < 1 || int64_t(ASize) > BytesLeft(Stream) || Stream.Position() + ASize > AEnd) break;
      const std::vector<uint8_t> AData = Block(ASize);
      if (ASize & 1) Skip(1);
      if (AId == 1005 && ASize >= 12) {
        // Resolution is 16.16 fixed point: 0x00480000 / 65536 = 72. The vertical value starts at
        // byte 8, after the horizontal one and two 16-bit unit fields.
        Params.DpiX = int(std::nearbyint(BE32(AData.data()) / 65536.0));
        Params.DpiY = int(std::nearbyint(BE32(AData.data() + 8) / 65536.0));
      } else if (AId == 1028) {
        Params.IPTC_Info.LoadFromBuffer(AData.data(), int(AData.size()));
      } else if (AId == 1036 && ASize > kThumbnailHeader) {
        ReadThumbnail(AData);
      } else if (AId == 1039) {
        Params.GetInputICCProfile().LoadFromBuffer(AData.data(), int64_t(AData.size()));
      } else if (AId == 1047 && ASize >= 2) {
        TransparentIndex = GetBE16(AData.data());
      } else if (AId == 1060) {
        Params.XMP_Info.assign(reinterpret_cast<const char*>(AData.data()), AData.size());
      }
    }
    // Failures inside a resource are forgiven here, since the section's own length still tells
    // where the next part begins. Only a section that reaches past the end of the stream fails the
    // file.
    Failed = false;
    if (AEnd > Stream.Size()) {
      Failed = true;
      return;
    }
    Stream.Seek(AEnd, soBeginning);
  }

  // A channel block of a layer (compression, row table, rows) into Bitmap.
  bool LayerChannel(const std::vector<uint8_t>& Data, TPxBitmap& Bitmap, int Channel, int W, int H, int ADepth) {
    // A block with nothing to draw counts as success, so the read goes on with the next channel.
    // An unknown compression is treated the same way below and leaves the bitmap untouched. Only
    // data too short for its rows returns false.
    if (W <= 0 || H <= 0 || Data.size() < 2) return true;
    const int ACompression = GetBE16(Data.data());
    const int64_t ARowBytes = (int64_t(W) * ADepth + 7) / 8;
    // With PackBits a 16-bit packed length per row stands before the rows. Stored rows have no
    // such table.
    const int64_t ATable = ACompression == 1 ? 2 * int64_t(H) : 0;
    if (ACompression > 1) return true;
    if (int64_t(Data.size()) < 2 + ATable + LeastBytes(ACompression, ARowBytes, H)) return false;
    std::vector<uint8_t> ARow(static_cast<size_t>(ARowBytes));
    size_t APos = size_t(2 + ATable);
    for (int AY = 0; AY < H; ++AY) {
      size_t ACount = ACompression == 1 ? GetBE16(Data.data() + 2 + 2 * AY) : size_t(ARowBytes);
      // Cut to what the block still holds, so APos cannot run past its end. Rows that lose data
      // this way are filled up with zeros.
      ACount = std::min(ACount, Data.size() - std::min(APos, Data.size()));
      if (ACompression == 1)
        UnpackBits(Data.data() + APos, ACount, ARow.data(), ARow.size());
      else {
        std::memset(ARow.data(), 0, ARow.size());
        std::memcpy(ARow.data(), Data.data() + APos, ACount);
      }
      APos += ACount;
      LandRow(Bitmap, Mode, ADepth, Channel, AY, ARow.data(), W);
    }
    return true;
  }

  // One layer's header as read from the file. All records come before the first pixel data, so
  // they have to be kept until the channel blocks are reached.
  struct TRecord {
    int Top = 0, Left = 0, Bottom = 0, Right = 0;
    // Channel id and length in bytes, in the order in which the blocks follow in the file. The
    // length includes the two compression bytes.
    std::vector<std::pair<int, uint32_t>> ChannelInfo;
    int Opacity = 255, Clipping = 0, Flags = 0;
    int MaskTop = 0, MaskLeft = 0, MaskBottom = 0, MaskRight = 0;
    std::string Name;
  };

  // Reads all layer records, then their channel data, and appends to Layers. On success the stream
  // stands at the end of the section, where Merged expects it.
  void LayersSection(bool LoadLayers, TPxLayerList* Layers) {
    const uint32_t ASectionLength = U32();
    if (Failed || ASectionLength == 0) return;
    const int64_t ASectionEnd = Stream.Position() + ASectionLength;
    if (ASectionEnd > Stream.Size()) {
      Failed = true;
      return;
    }
    const uint32_t AInfoLength = U32();
    // The count is signed and a negative one is legal, so only its size is used: -2 means two
    // records.
    const int ACount = std::abs(int(static_cast<int16_t>(U16())));
    // A record takes at least 34 bytes and one channel entry.
    if (Failed || int64_t(ACount) * 40 > int64_t(AInfoLength)) {
      Failed = ACount > 0;
      return;
    }
    // A single layer is read even if layers were not asked for, because the codec takes the merged
    // picture's alpha from it. Otherwise the section is passed over by its length.
    if (!Layers || (!LoadLayers && ACount > 1)) {
      Stream.Seek(ASectionEnd, soBeginning);
      return;
    }
    std::vector<TRecord> ARecords(static_cast<size_t>(ACount));
    for (TRecord& AR : ARecords) {
      AR.Top = int32_t(U32());
      AR.Left = int32_t(U32());
      AR.Bottom = int32_t(U32());
      AR.Right = int32_t(U32());
      const int AChannels = U16();
      if (Failed || AChannels > 56) {
        Failed = true;
        return;
      }
      for (int AC = 0; AC < AChannels; ++AC) {
        // Ids are signed: 0 and up are colour channels, 0xFFFF is -1 for transparency and 0xFFFE
        // is -2 for the user mask. The id is read in its own statement so that it surely comes
        // before the length.
        const int AId = static_cast<int16_t>(U16());
        AR.ChannelInfo.emplace_back(AId, U32());
      }
      Skip(8);  // blend signature and key
      uint8_t AB[4] = {};
      Read(AB, 4);
      AR.Opacity = AB[0];
      AR.Clipping = AB[1];
      AR.Flags = AB[2];
      const uint32_t AExtra = U32();
      if (Failed || AExtra > uint64_t(BytesLeft(Stream))) {
        Failed = true;
        return;
      }
      // Everything from here to the name must lie within this end. The seek below then passes over
      // the padding and any further blocks after the name.
      const int64_t AExtraEnd = Stream.Position() + AExtra;
      const uint32_t AMaskLength = U32();
      // The first 16 bytes are the mask's rectangle. A shorter block leaves the rectangle at zero,
      // and the mask then gets no pixels.
      if (AMaskLength >= 16) {
        AR.MaskTop = int32_t(U32());
        AR.MaskLeft = int32_t(U32());
        AR.MaskBottom = int32_t(U32());
        AR.MaskRight = int32_t(U32());
        Skip(AMaskLength - 16);
      } else {
        Skip(AMaskLength);
      }
      Skip(U32());  // blending ranges
      uint8_t ANameLength = 0;
      Read(&ANameLength, 1);
      AR.Name.resize(ANameLength);
      Read(AR.Name.data(), ANameLength);
      if (Failed || Stream.Position() > AExtraEnd) {
        Failed = true;
        return;
      }
      Stream.Seek(AExtraEnd, soBeginning);
    }
    // Second pass, over the pixel data. The channel blocks follow in the order of the records and
    // of their channel lists, without markers, so position alone tells which block belongs to
    // which channel.
    for (size_t AI = 0; AI < ARecords.size() && !Failed; ++AI) {
      const TRecord& AR = ARecords[AI];
      TPxLayerRecord ALayer;
      ALayer.PosX = AR.Left;
      ALayer.PosY = AR.Top;
      ALayer.Transparency = AR.Opacity;
      ALayer.Name = AR.Name;
      // Bit 1 of the flags means hidden.
      ALayer.Visible = !(AR.Flags & 2);
      ALayer.BaseLayer = AR.Clipping == 0;
      // Computed in 64 bits, because the difference of two arbitrary 32-bit edges can overflow an
      // int.
      const int64_t AW = int64_t(AR.Right) - AR.Left, AH = int64_t(AR.Bottom) - AR.Top;
      const TPxPixelFormat AFormat = FormatFor(Mode, Depth);
      const bool AHasSize = AW > 0 && AH > 0 && AW <= 300000 && AH <= 300000;
      std::unique_ptr<TPxLayerRecord> AMask;
      for (const auto& [AId, ALength] : AR.ChannelInfo) {
        if (Failed) break;
        // The block is read even if the channel is then ignored, because that moves the stream on
        // to the next one.
        const std::vector<uint8_t> AData = Block(ALength);
        if (Failed) break;
        // The user mask has a rectangle of its own, independent of the layer's, so it becomes a
        // separate record instead of a part of the layer's bitmap.
        if (AId == -2) {
          const int64_t AMW = int64_t(AR.MaskRight) - AR.MaskLeft, AMH = int64_t(AR.MaskBottom) - AR.MaskTop;
          AMask = std::make_unique<TPxLayerRecord>();
          AMask->PosX = AR.MaskLeft;
          AMask->PosY = AR.MaskTop;
          AMask->Visible = false;
          AMask->IsMask = true;
          if (AMW > 0 && AMH > 0 && AMW <= 300000 && AMH <= 300000 &&
              int64_t(AData.size()) >= 2 + LeastBytes(GetBE16(AData.data()), AMW, AMH) &&
              AMask->Bitmap->Allocate(int(AMW), int(AMH), px8g))
            Failed = !LayerChannel(AData, *AMask->Bitmap, 0, int(AMW), int(AMH), 8);
          continue;
        }
        // Passes over channels that have no place in the bitmap: further mask ids such as -3, and
        // extra channels beyond the colours.
        if (!AHasSize || AFormat == pxNull || AId < -1 || AId >= ColourChannels(Mode)) continue;
        if (ALayer.Bitmap->IsEmpty()) {
          // Allocation waits for a channel whose data can fill it.
          if (AData.size() < 2 ||
              int64_t(AData.size()) < 2 + LeastBytes(GetBE16(AData.data()), RowBytes(int(AW)), AH)) {
            Failed = true;
            break;
          }
          if (!ALayer.Bitmap->Allocate(int(AW), int(AH), AFormat)) {
            FailText = kMsgTooManyPixels;
            Failed = true;
            break;
          }
          if (AFormat == px8p) ALayer.Bitmap->SetPalette(Palette.data(), 256);
        }
        Failed = !LayerChannel(AData, *ALayer.Bitmap, AId, int(AW), int(AH), Depth);
      }
      if (Failed) break;
      // A layer without pixels goes, and its mask with it.
      if (!ALayer.Bitmap->IsEmpty()) {
        // A mask is placed directly after its layer. WritePSDStream finds it by that position, so
        // the two must stay neighbours.
        Layers->push_back(std::move(ALayer));
        if (AMask && !AMask->Bitmap->IsEmpty()) Layers->push_back(std::move(*AMask));
      }
      ReportPercent(Progress, RoundPercent(int64_t(AI), ACount));
    }
    // Passes over whatever follows the channel data, such as the global mask information.
    if (!Failed) Stream.Seek(ASectionEnd, soBeginning);
  }

  // The picture is planar: all rows of the first channel, then all rows of the next. With PackBits
  // one table of row lengths for all channels stands in front. The size checks come before the
  // allocation, so large dimensions with little data behind them fail early.
  void Merged(TPxBitmap& Bitmap) {
    const int ACompression = U16();
    if (Failed) return;
    const TPxPixelFormat AFormat = FormatFor(Mode, Depth);
    // Without its merged picture the document would load as an empty success.
    if (ACompression > 1 || AFormat == pxNull) {
      FailText = kMsgUnsupportedImageType;
      Failed = true;
      return;
    }
    const int64_t ARowBytes = RowBytes(Width);
    // Counts the rows of all channels: 3 channels of 100 rows make 300.
    const int64_t ARows = int64_t(Channels) * Height;
    std::vector<uint16_t> ACounts;
    int64_t ATotal = 0;
    if (ACompression == 1) {
      if (2 * ARows + LeastBytes(1, ARowBytes, ARows) > BytesLeft(Stream)) {
        Failed = true;
        return;
      }
      std::vector<uint8_t> ATable = Block(2 * ARows);
      if (Failed) return;
      ACounts.resize(size_t(ARows));
      for (int64_t AI = 0; AI < ARows; ++AI) {
        ACounts[size_t(AI)] = GetBE16(ATable.data() + 2 * AI);
        ATotal += ACounts[size_t(AI)];
      }
    } else {
      ATotal = ARowBytes * ARows;
    }
    if (LeastBytes(ACompression, ARowBytes, ARows) > BytesLeft(Stream)) {
      Failed = true;
      return;
    }
    // Data that ends early still shows its rows, then stops the read.
    const bool AShort = ATotal > BytesLeft(Stream);
    // Only packed data can be short here, since the check above already asks for stored rows in
    // full. What is there is read and decoded, and the failure is raised after the last row.
    ATotal = std::min(ATotal, BytesLeft(Stream));
    std::vector<uint8_t> AData = Block(ATotal);
    if (Failed) return;
    if (!Bitmap.Allocate(Width, Height, AFormat)) {
      FailText = kMsgTooManyPixels;
      Failed = true;
      return;
    }
    if (AFormat == px8p) Bitmap.SetPalette(Palette.data(), 256);
    const int AColours = ColourChannels(Mode);
    std::vector<uint8_t> ARow(static_cast<size_t>(ARowBytes));
    size_t APos = 0;
    TPercentReporter AReport(Progress);
    for (int64_t AI = 0; AI < ARows; ++AI) {
      // With a height of 100, row 205 is row 5 of channel 2.
      const int AChannel = int(AI / Height), AY = int(AI % Height);
      size_t ACount = ACompression == 1 ? ACounts[size_t(AI)] : size_t(ARowBytes);
      ACount = std::min(ACount, AData.size() - std::min(APos, AData.size()));
      const uint8_t* ASrc = AData.data() + APos;
      if (ACompression == 1) {
        UnpackBits(ASrc, ACount, ARow.data(), ARow.size());
        ASrc = ARow.data();
      } else if (ACount < size_t(ARowBytes)) {
        std::memset(ARow.data(), 0, ARow.size());
        std::memcpy(ARow.data(), ASrc, ACount);
        ASrc = ARow.data();
      }
      APos += ACount;
      // Colours go to their component and the first channel after them to the alpha channel.
      // Further channels are stepped over, as are extra channels of indexed and one-bit documents.
      if (AChannel < AColours)
        LandRow(Bitmap, Mode, Depth, AChannel, AY, ASrc, Width);
      else if (AChannel == AColours && Mode != 2 && Mode != 0)
        LandRow(Bitmap, Mode, Depth, -1, AY, ASrc, Width);
      AReport.Report(RoundPercent(AI + 1, ARows));
      // Stopping on request is not a failure: the flag stays clear and the rows decoded so far
      // stay in the bitmap.
      if (Progress.Aborting()) return;
    }
    // The rows are in the bitmap by now, yet the caller still learns that the file was truncated.
    if (AShort) Failed = true;
  }
};

// Turns the document's transparent index into an alpha channel: 0 where a pixel has that index,
// 255 elsewhere. It needs the palette indices, so it must run before a conversion to px24RGB.
void ApplyTransparentIndex(TPxBitmap& Bitmap, int Index) {
  if (Index < 0 || Bitmap.PixelFormat() != px8p) return;
  TPxBitmap* AAlpha = Bitmap.GetAlphaChannel();
  for (int AY = 0; AY < Bitmap.Height(); ++AY) {
    const uint8_t* ARow = Bitmap.Scanline(AY);
    uint8_t* AA = AAlpha->Scanline(AY);
    for (int AX = 0; AX < Bitmap.Width(); ++AX) AA[AX] = ARow[AX] == Index ? 0 : 255;
  }
  AAlpha->SetFull(false);
}

}  // namespace

// Bitmap and Layers may each be null, and then that part is not decoded. Layers may already hold
// records; new ones are appended and the old ones left alone. Problems are reported through
// Progress.
void ReadPSDStream(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, const TProgressRec& Progress,
                   bool LoadLayers, TPxLayerList* Layers) {
  ReportPercent(Progress, 0);
  if (!DetectPSD(Stream)) {
    Progress.Refuse(InvalidImageMessage("PSD").c_str());
    return;
  }
  uint8_t AH[26];
  ReadExact(Stream, AH, 26);
  // The probe leaves the size to the reader: no Photoshop document is empty
  // or larger than the large-document format's 300000 pixels a side.
  const uint32_t AFileHeight = BE32(AH + 14), AFileWidth = BE32(AH + 18);
  if (AFileHeight < 1 || AFileHeight > 300000 || AFileWidth < 1 || AFileWidth > 300000) {
    Progress.Refuse(InvalidImageMessage("PSD").c_str());
    return;
  }
  if (!PixelCountAllowed(Progress, AFileWidth, AFileHeight)) return;
  TPSDReader AR{.Stream = Stream, .Params = Params, .Progress = Progress};
  AR.Channels = GetBE16(AH + 12);
  AR.Height = int(BE32(AH + 14));
  AR.Width = int(BE32(AH + 18));
  AR.Depth = GetBE16(AH + 22);
  AR.Mode = GetBE16(AH + 24);
  Params.SetImageCount(1);
  Params.Width = Params.OriginalWidth = AR.Width;
  Params.Height = Params.OriginalHeight = AR.Height;
  Params.BitsPerSample = AR.Depth;
  Params.SamplesPerPixel = AR.Channels;
  // A default that stands unless the resources bring a resolution.
  Params.DpiX = Params.DpiY = 96;

  const uint32_t AModeLength = AR.U32();
  // Filled to 256 entries even if the file has no usable palette, because SetPalette is later
  // given 256 entries from it.
  AR.Palette.assign(256, TRGB{});
  if (AModeLength == 768) {
    const std::vector<uint8_t> AP = AR.Block(768);
    if (!AR.Failed)
      for (int AI = 0; AI < 256; ++AI)
        AR.Palette[size_t(AI)] = TRGB{AP[512 + size_t(AI)], AP[256 + size_t(AI)], AP[size_t(AI)]};
  } else {
    AR.Skip(AModeLength);
  }
  if (!AR.Failed) AR.Resources();
  // A thumbnail-only read takes the embedded thumbnail and decodes no more.
  const bool AThumbOnly = !AR.Failed && Bitmap && Params.GetThumbnail && AR.HasThumbnail;
  if (AThumbOnly) Bitmap->Assign(*Params.EXIF_Thumbnail());
  // Marks where this read's own records begin. The loops below start here and so leave earlier
  // entries untouched.
  const size_t ALayersBefore = Layers ? Layers->size() : 0;
  if (!AR.Failed && !AThumbOnly) AR.LayersSection(LoadLayers, Layers);
  const bool ALayersCame = Layers && Layers->size() > ALayersBefore;
  // Once layers were asked for and came, the merged picture is not decoded. If none came, it is
  // read after all, so that the document still shows something.
  if (!AR.Failed && Bitmap && !AThumbOnly && !(LoadLayers && ALayersCame)) AR.Merged(*Bitmap);
  if (AR.Failed) {
    Progress.Refuse(AR.FailText ? AR.FailText : kMsgTruncatedFile);
    return;
  }
  // Runs before the conversion below, which would replace the indices it looks for.
  if (Bitmap) ApplyTransparentIndex(*Bitmap, AR.TransparentIndex);
  if (Layers)
    for (size_t AI = ALayersBefore; AI < Layers->size(); ++AI)
      ApplyTransparentIndex(*(*Layers)[AI].Bitmap, AR.TransparentIndex);
  // Unless native formats were asked for, everything but one-bit pictures ends as px24RGB. Masks
  // are left out, since they hold coverage and not colour.
  if (!Params.IsNativePixelFormat) {
    if (Bitmap && !Bitmap->IsEmpty() && Bitmap->PixelFormat() != px1g && Bitmap->PixelFormat() != px24RGB)
      Bitmap->SetPixelFormat(px24RGB);
    if (Layers)
      for (size_t AI = ALayersBefore; AI < Layers->size(); ++AI) {
        TPxLayerRecord& AL = (*Layers)[AI];
        const TPxPixelFormat AF = AL.Bitmap->PixelFormat();
        if (!AL.IsMask && AF != px1g && AF != px24RGB) AL.Bitmap->SetPixelFormat(px24RGB);
      }
  }
}

// ---- writing -----------------------------------------------------------------

namespace {

// What the header needs for a bitmap format. Mode -1 marks a format that cannot be written, and
// both WritePSDStream and TakesPixelFormat test for it.
struct TModeDepth {
  int Mode = -1, Depth = 0, Channels = 0;
};

// px32RGB goes out as RGB with its fourth byte as a fourth channel. CMYK and Lab are written at 8
// bits, even if they were read from 16.
TModeDepth ModeOf(TPxPixelFormat Format) {
  switch (Format) {
    case px1g:
      return {0, 1, 1};
    case px8p:
      return {2, 8, 1};
    case px8g:
      return {1, 8, 1};
    case px16g:
      return {1, 16, 1};
    case px24RGB:
      return {3, 8, 3};
    case pxRGB48:
      return {3, 16, 3};
    case px32RGB:
      return {3, 8, 4};
    case pxCMYK:
      return {4, 8, 4};
    case pxCIELab:
      return {9, 8, 3};
    default:
      return {};
  }
}

TPxPixelFormat FormatOfMode(const TModeDepth& MD) {
  return FormatFor(MD.Mode, MD.Depth);
}

// Channel Channel of one row in file order (-1: the transparency).
void ChannelRow(TPxBitmap& Bitmap, int Depth, int Channel, int Row, std::vector<uint8_t>& Out) {
  const int AW = Bitmap.Width();
  const TPxPixelFormat AF = Bitmap.PixelFormat();
  const uint8_t* AS = Bitmap.Scanline(Row);
  Out.clear();
  if (Channel == -1) {
    const uint8_t* AA = Bitmap.HasAlphaChannel() ? Bitmap.GetAlphaChannel()->Scanline(Row) : nullptr;
    for (int AX = 0; AX < AW; ++AX) {
      // Without an alpha channel the layer is written as fully opaque.
      const uint8_t AV = AA ? AA[AX] : 255;
      if (Depth == 16) {
        // 257 spreads 8 bits over the full 16-bit range: 255 * 257 = 65535 and 128 * 257 = 32896,
        // or 0x8080.
        PutBE16(Out, AV * 257u);
      } else {
        Out.push_back(AV);
      }
    }
    return;
  }
  switch (AF) {
    case px1g:
      for (int AX = 0; AX < (AW + 7) / 8; ++AX) Out.push_back(static_cast<uint8_t>(~AS[AX]));
      return;
    case px8g:
    case px8p:
      Out.assign(AS, AS + AW);
      return;
    case px16g:
      for (int AX = 0; AX < AW; ++AX) PutBE16(Out, reinterpret_cast<const uint16_t*>(AS)[AX]);
      return;
    case pxRGB48:
      for (int AX = 0; AX < AW; ++AX) PutBE16(Out, reinterpret_cast<const uint16_t*>(AS)[3 * AX + Channel]);
      return;
    case px24RGB:
      for (int AX = 0; AX < AW; ++AX) Out.push_back(AS[3 * AX + 2 - Channel]);
      return;
    case px32RGB:
      for (int AX = 0; AX < AW; ++AX) Out.push_back(AS[4 * AX + (Channel < 3 ? 2 - Channel : 3)]);
      return;
    case pxCMYK:
      for (int AX = 0; AX < AW; ++AX) Out.push_back(AS[4 * AX + Channel]);
      return;
    case pxCIELab:
      for (int AX = 0; AX < AW; ++AX) Out.push_back(uint8_t(AS[3 * AX + Channel] + (Channel > 0 ? 128 : 0)));
      return;
    default:
      return;
  }
}

// Runs of 4 to 128 equal bytes, literals of up to 128.
void PackBitsEncode(const std::vector<uint8_t>& Row, std::vector<uint8_t>& Out) {
  const size_t AN = Row.size();
  size_t AI = 0;
  while (AI < AN) {
    size_t ARun = 1;
    while (AI + ARun < AN && ARun < 128 && Row[AI + ARun] == Row[AI]) ++ARun;
    if (ARun >= 4) {
      Out.push_back(static_cast<uint8_t>(1 - int(ARun)));
      Out.push_back(Row[AI]);
      AI += ARun;
      continue;
    }
    size_t AStart = AI, ALen = 0;
    // Gathers a literal until a run of at least four begins; shorter repeats stay inside it. The
    // check above found no such run at the start, so at least one byte is taken and ALen - 1
    // cannot wrap.
    while (AI < AN && ALen < 128) {
      size_t AR = 1;
      while (AI + AR < AN && AR < 4 && Row[AI + AR] == Row[AI]) ++AR;
      if (AR >= 4) break;
      ++AI;
      ++ALen;
    }
    Out.push_back(static_cast<uint8_t>(ALen - 1));
    Out.insert(Out.end(), Row.begin() + long(AStart), Row.begin() + long(AStart + ALen));
  }
}

// The channels of Bitmap, PackBits-coded, each with its row table; or, with
// Shared, one table for all of them in front (the merged image).
void EncodeChannels(TPxBitmap& Bitmap, int Depth, const std::vector<int>& Channels, bool Shared,
                    std::vector<uint8_t>& Out, std::vector<size_t>* Lengths) {
  const int AH = Bitmap.Height();
  std::vector<uint8_t> ARow, ACoded;
  size_t ATableAt = Out.size();
  if (Shared) {
    PutBE16(Out, 1);
    ATableAt = Out.size();
    Out.resize(Out.size() + 2 * Channels.size() * size_t(AH));
  }
  for (size_t AC = 0; AC < Channels.size(); ++AC) {
    const size_t AStart = Out.size();
    // In the shared table each channel has two bytes per row: with 100 rows, channel 2 starts 400
    // bytes in.
    size_t ATable = ATableAt + 2 * AC * size_t(AH);
    if (!Shared) {
      PutBE16(Out, 1);
      ATable = Out.size();
      Out.resize(Out.size() + 2 * size_t(AH));
    }
    for (int AY = 0; AY < AH; ++AY) {
      ChannelRow(Bitmap, Depth, Channels[AC], AY, ARow);
      ACoded.clear();
      PackBitsEncode(ARow, ACoded);
      Out[ATable + 2 * size_t(AY)] = uint8_t(ACoded.size() >> 8);
      Out[ATable + 2 * size_t(AY) + 1] = uint8_t(ACoded.size());
      Out.insert(Out.end(), ACoded.begin(), ACoded.end());
    }
    // Covers the compression word and the row table as well as the rows, which is the length a
    // layer record has to state.
    if (Lengths) Lengths->push_back(Out.size() - AStart);
  }
}

// The thumbnail resource: format 1 (JPEG RGB), width, height, row bytes,
// total size, compressed size, bits per pixel, planes; then the JPEG. Empty
// when the thumbnail cannot be coded.
std::vector<uint8_t> BuildPSDThumbnailResource(TPxBitmap& Thumbnail) {
  std::vector<uint8_t> AOut;
  TMemoryStream AJpeg;
  TIOParamsVals AParams;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  try {
    WriteJPEGStream(AJpeg, Thumbnail, AParams, AProgress);
  } catch (...) {
    AAbort = true;
  }
  if (AAbort || AJpeg.Size() <= 0) return AOut;
  const uint32_t AW = uint32_t(Thumbnail.Width()), AH = uint32_t(Thumbnail.Height());
  for (uint32_t AV : {1u, AW, AH, AW * 3, AW * AH * 3, uint32_t(AJpeg.Size())}) PutBE32(AOut, AV);
  PutBE16(AOut, 24);
  PutBE16(AOut, 1);
  const auto* AB = static_cast<const uint8_t*>(AJpeg.Memory());
  AOut.insert(AOut.end(), AB, AB + AJpeg.Size());
  return AOut;
}

// The padding byte of an odd-sized resource is added when the next one starts and is not counted
// in its size. This works on offsets in Out, so Out must begin at an even place. The two zero
// bytes after the id are an empty name.
void PutResource(std::vector<uint8_t>& Out, int Id, const void* Data, size_t Size) {
  if (Out.size() & 1) Out.push_back(0);
  Out.insert(Out.end(), {'8', 'B', 'I', 'M'});
  PutBE16(Out, uint32_t(Id));
  PutBE16(Out, 0);
  PutBE32(Out, uint32_t(Size));
  const auto* AP = static_cast<const uint8_t*>(Data);
  Out.insert(Out.end(), AP, AP + Size);
}

// The one palette index that is transparent wherever it stands, -1 if none.
int TransparentIndexOf(TPxBitmap& Bitmap) {
  if (Bitmap.PixelFormat() != px8p || !Bitmap.HasAlphaChannel()) return -1;
  int AIndex = -1;
  TPxBitmap* AAlpha = Bitmap.GetAlphaChannel();
  for (int AY = 0; AY < Bitmap.Height(); ++AY) {
    const uint8_t* AR = Bitmap.Scanline(AY);
    const uint8_t* AA = AAlpha->Scanline(AY);
    for (int AX = 0; AX < Bitmap.Width(); ++AX) {
      if (AA[AX] == 255) continue;
      if (AA[AX] != 0 || (AIndex >= 0 && AIndex != AR[AX])) return -1;
      AIndex = AR[AX];
    }
  }
  if (AIndex < 0) return -1;
  for (int AY = 0; AY < Bitmap.Height(); ++AY) {
    const uint8_t* AR = Bitmap.Scanline(AY);
    const uint8_t* AA = AAlpha->Scanline(AY);
    for (int AX = 0; AX < Bitmap.Width(); ++AX)
      if (AR[AX] == AIndex && AA[AX] != 0) return -1;
  }
  return AIndex;
}

}  // namespace

// The mode, depth and size of Bitmap set the header for the whole document. If it is missing,
// empty or of a format without a PSD mode, the abort flag is set and nothing is written.
void WritePSDStream(TStream& Stream, TIOParamsVals& Params, const TProgressRec& Progress, const TPxLayerList* Layers,
                    TPxBitmap* Bitmap) {
  TPxBitmap* AFirst = Bitmap && !Bitmap->IsEmpty() ? Bitmap : nullptr;
  if (!AFirst && Layers && !Layers->empty()) AFirst = (*Layers)[0].Bitmap.get();
  const TModeDepth AMD = AFirst ? ModeOf(AFirst->PixelFormat()) : TModeDepth{};
  if (AMD.Mode < 0 || !Bitmap || Bitmap->IsEmpty()) {
    Progress.SetAborting();
    return;
  }
  // Layers are written from conformed copies: the caller's stay as they are.
  struct TOut {
    // Points into the caller's list, which must stay unchanged until the write is done. The copy
    // belongs to this entry.
    const TPxLayerRecord* Layer;
    std::unique_ptr<TPxBitmap> Copy;
    const TPxLayerRecord* Mask = nullptr;
  };
  std::vector<TOut> AOuts;
  if (Layers)
    for (size_t AI = 0; AI < Layers->size(); ++AI) {
      const TPxLayerRecord& AL = (*Layers)[AI];
      if (AL.IsMask || !AL.Bitmap || AL.Bitmap->IsEmpty()) continue;
      TOut AO{&AL, std::make_unique<TPxBitmap>()};
      AO.Copy->Assign(*AL.Bitmap);
      const TPxPixelFormat ATarget = AMD.Channels == 4 && AMD.Mode == 3 ? px24RGB : FormatOfMode(AMD);
      // The header has one mode and depth for the whole document, so layers of another format are
      // converted to it.
      if (AO.Copy->PixelFormat() != ATarget) AO.Copy->SetPixelFormat(ATarget);
      AO.Copy->GetAlphaChannel();
      if (AI + 1 < Layers->size() && (*Layers)[AI + 1].IsMask) AO.Mask = &(*Layers)[AI + 1];
      AOuts.push_back(std::move(AO));
    }
  // The merged picture gets a transparency channel only if no layers are written; otherwise each
  // layer carries its own. The same flag raises the channel count in the header and adds channel
  // -1 at the end, and the two must agree.
  const bool AFlatAlpha = AOuts.empty() && Bitmap->HasAlphaChannel() && AMD.Mode != 0;
  const int AW = Bitmap->Width(), AH = Bitmap->Height();

  std::vector<uint8_t> AOut;
  AOut.insert(AOut.end(), {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0});
  PutBE16(AOut, uint32_t(AMD.Channels + (AFlatAlpha ? 1 : 0)));
  PutBE32(AOut, uint32_t(AH));
  PutBE32(AOut, uint32_t(AW));
  PutBE16(AOut, uint32_t(AMD.Depth));
  PutBE16(AOut, uint32_t(AMD.Mode));
  if (AMD.Mode == 2) {
    PutBE32(AOut, 768);
    // The palette is stored by component: 256 reds, then 256 greens, then 256 blues. Entries
    // beyond the bitmap's palette are written as default colours to fill the 768 bytes.
    for (int AC = 0; AC < 3; ++AC)
      for (int AI = 0; AI < 256; ++AI) {
        const TRGB AE = AI < Bitmap->GetPaletteLength() ? Bitmap->GetPaletteEntry(AI) : TRGB{};
        AOut.push_back(AC == 0 ? AE.r : AC == 1 ? AE.g : AE.b);
      }
  } else {
    PutBE32(AOut, 0);
  }

  std::vector<uint8_t> ARes;
  std::vector<uint8_t> AResolution;
  for (int AD : {Params.DpiX, Params.DpiY}) {
    // 16.16 fixed point, so 96 becomes 0x00600000. With the two unit words each direction takes 8
    // bytes, which puts the vertical value at byte 8, where Resources reads it.
    PutBE32(AResolution, uint32_t(AD) * 65536u);
    PutBE16(AResolution, 1);
    PutBE16(AResolution, 1);
  }
  PutResource(ARes, 1005, AResolution.data(), AResolution.size());
  const int ATransparent = TransparentIndexOf(*Bitmap);
  if (ATransparent >= 0) {
    const uint8_t AI[2] = {0, uint8_t(ATransparent)};
    PutResource(ARes, 1047, AI, 2);
  }
  const std::vector<uint8_t> AIptc = Params.IPTC_Info.SaveToBuffer(false);
  if (!AIptc.empty()) PutResource(ARes, 1028, AIptc.data(), AIptc.size());
  if (Params.InputICCProfile() && !Params.InputICCProfile()->Raw().empty())
    PutResource(ARes, 1039, Params.InputICCProfile()->Raw().data(), Params.InputICCProfile()->Raw().size());
  if (Params.EXIF_Thumbnail() && !Params.EXIF_Thumbnail()->IsEmpty()) {
    const std::vector<uint8_t> AThumb = BuildPSDThumbnailResource(*Params.EXIF_Thumbnail());
    if (!AThumb.empty()) PutResource(ARes, 1036, AThumb.data(), AThumb.size());
  }
  if (!Params.XMP_Info.empty()) PutResource(ARes, 1060, Params.XMP_Info.data(), Params.XMP_Info.size());
  // Brings the section to an even size. This byte counts in the section length, because the reader
  // seeks by it.
  if (ARes.size() & 1) ARes.push_back(0);
  PutBE32(AOut, uint32_t(ARes.size()));
  AOut.insert(AOut.end(), ARes.begin(), ARes.end());

  if (AOuts.empty()) {
    PutBE32(AOut, 0);
  } else {
    const size_t ASectionAt = AOut.size();
    // Placeholders for the section length and the layer info length, both patched once the channel
    // data is in the buffer.
    PutBE32(AOut, 0);
    PutBE32(AOut, 0);
    PutBE16(AOut, uint32_t(AOuts.size()));
    // For each layer, the offsets of its channel length fields. The records come before all pixel
    // data, so the lengths are filled in during the second loop.
    std::vector<std::vector<size_t>> ALengthAt(AOuts.size());
    for (size_t AI = 0; AI < AOuts.size(); ++AI) {
      const TOut& AO = AOuts[AI];
      const TPxLayerRecord& AL = *AO.Layer;
      PutBE32(AOut, uint32_t(AL.PosY));
      PutBE32(AOut, uint32_t(AL.PosX));
      PutBE32(AOut, uint32_t(AL.PosY + AO.Copy->Height()));
      PutBE32(AOut, uint32_t(AL.PosX + AO.Copy->Width()));
      const int AColours = ModeOf(AO.Copy->PixelFormat()).Channels;
      PutBE16(AOut, uint32_t(AColours + 1 + (AO.Mask ? 1 : 0)));
      // For RGB with a mask the ids are -1, 0, 1, 2, -2. The second loop must encode the channels
      // in this same order, because the data itself carries no ids.
      for (int AC = -1; AC < AColours + (AO.Mask ? 1 : 0); ++AC) {
        PutBE16(AOut, uint32_t(AC < AColours ? AC : -2) & 0xFFFF);
        ALengthAt[AI].push_back(AOut.size());
        PutBE32(AOut, 0);
      }
      AOut.insert(AOut.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'});
      AOut.push_back(uint8_t(std::clamp(AL.Transparency, 0, 255)));
      AOut.push_back(0);
      AOut.push_back(AL.Visible ? 0 : 2);
      AOut.push_back(0);
      const size_t AExtraAt = AOut.size();
      PutBE32(AOut, 0);
      if (AO.Mask) {
        // 20 bytes: the rectangle takes 16, and four zero bytes follow it.
        PutBE32(AOut, 20);
        PutBE32(AOut, uint32_t(AO.Mask->PosY));
        PutBE32(AOut, uint32_t(AO.Mask->PosX));
        PutBE32(AOut, uint32_t(AO.Mask->PosY + AO.Mask->Bitmap->Height()));
        PutBE32(AOut, uint32_t(AO.Mask->PosX + AO.Mask->Bitmap->Width()));
        AOut.insert(AOut.end(), {0, 0, 0, 0});
      } else {
        PutBE32(AOut, 0);
      }
      PutBE32(AOut, 0);
      // Cut to 255 bytes because the length is stored in a single byte.
      const std::string AName = AL.Name.substr(0, 255);
      AOut.push_back(uint8_t(AName.size()));
      AOut.insert(AOut.end(), AName.begin(), AName.end());
      while ((AOut.size() - AExtraAt - 4) % 4) AOut.push_back(1);
      // The length leaves out its own four bytes. Without a mask, a name of 5 bytes gives 4 + 4 +
      // 1 + 5 = 14, padded to 16.
      SetBE32(AOut, AExtraAt, uint32_t(AOut.size() - AExtraAt - 4));
    }
    for (size_t AI = 0; AI < AOuts.size(); ++AI) {
      const TOut& AO = AOuts[AI];
      const int AColours = ModeOf(AO.Copy->PixelFormat()).Channels;
      std::vector<int> AChannels = {-1};
      for (int AC = 0; AC < AColours; ++AC) AChannels.push_back(AC);
      std::vector<size_t> ALengths;
      EncodeChannels(*AO.Copy, AMD.Depth, AChannels, false, AOut, &ALengths);
      // The mask is written in grey from a copy of its own and comes last, matching the id -2 at
      // the end of the record's list.
      if (AO.Mask) {
        TPxBitmap AMaskGrey;
        AMaskGrey.Assign(*AO.Mask->Bitmap);
        if (AMaskGrey.PixelFormat() != px8g) AMaskGrey.SetPixelFormat(px8g);
        EncodeChannels(AMaskGrey, 8, {0}, false, AOut, &ALengths);
      }
      for (size_t AC = 0; AC < ALengths.size(); ++AC) SetBE32(AOut, ALengthAt[AI][AC], uint32_t(ALengths[AC]));
      ReportPercent(Progress, RoundPercent(int64_t(AI), int64_t(AOuts.size())));
    }
    PutBE32(AOut, 0);  // global layer mask info
    // Leaves out the two length fields and the four bytes of mask information just written. The
    // section length leaves out only its own field, so it is 8 larger.
    const uint32_t AInfo = uint32_t(AOut.size() - ASectionAt - 8 - 4);
    SetBE32(AOut, ASectionAt + 4, AInfo + 0);
    SetBE32(AOut, ASectionAt, uint32_t(AOut.size() - ASectionAt - 4));
  }

  std::vector<int> AMerged;
  for (int AC = 0; AC < AMD.Channels; ++AC) AMerged.push_back(AC);
  if (AFlatAlpha) AMerged.push_back(-1);
  EncodeChannels(*Bitmap, AMD.Depth, AMerged, true, AOut, nullptr);
  CodecWrite(Stream, Progress, AOut.data(), int64_t(AOut.size()));
  ReportPercent(Progress, 100);
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

// Read chooses between the merged picture and layers placed in a view. Write chooses between a
// flat file and one with layers.
class TPSDCodec : public TPxImageCodec {
 public:
  TPSDCodec() : TPxImageCodec(ioPSD) {}
  bool CanWrite() const override { return true; }
  // Asks the same table the writer uses, so a format accepted here has a mode to be written with.
  bool TakesPixelFormat(TPxPixelFormat Format, bool) const override { return ModeOf(Format).Mode >= 0; }
  void Read(TPxReadJob& Job) override {
    // With neither bitmap nor list the reader takes the header and resources and passes over the
    // layer section by its length.
    if (Job.ParamsOnly) {
      ReadPSDStream(Job.Stream, nullptr, Job.Params, Job.Progress, false, nullptr);
      return;
    }
    TPxTargetLayers* ALayers = Job.Target ? Job.Target->Layers() : nullptr;
    // A posting target takes its layer changes later through Post, so this method must not touch
    // the view's layers directly.
    const bool APost = ALayers && Job.Target->Posts();
    const bool AIntoView = Job.Params.PSD_LoadLayers && ALayers;
    const bool AReplace = Job.Params.PSD_ReplaceLayers;
    if (AIntoView && AReplace && !APost) {
      // The component's image may have been a layer that is gone now.
      ALayers->RemoveAllLayers();
      // Removing the layers may have freed the bitmap the job pointed to, so the pointer is
      // fetched again before the read uses it.
      Job.Bitmap = ALayers->ViewLayerBitmap(0);
    }
    // Shared because a posted closure may run after this method has returned. The closure's copy
    // keeps the records alive until then.
    auto ARecords = std::make_shared<TPxLayerList>();
    // Without a view to take them the layers are not the picture: the merged
    // image is, with its own transparency.
    ReadPSDStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress, AIntoView, ARecords.get());
    // User masks go with their layer in the file; the view has no place for them.
    std::erase_if(*ARecords, [](const TPxLayerRecord& R) { return R.IsMask; });
    if (AIntoView) {
      const int AW = Job.Params.Width, AH = Job.Params.Height;
      TPxTargetLayers* AL = ALayers;
      // Everything is captured by value, as the job may be gone when this runs. The target's
      // layers are held by plain pointer and must still exist. Old layers are removed here on the
      // posted path; the direct path did so before reading.
      auto AApply = [AL, ARecords, AW, AH, AReplace, APosted = APost] {
        if (APosted && AReplace) AL->RemoveAllLayers();
        IntoViewLayers(*AL, *ARecords, AW, AH, AReplace);
      };
      if (APost)
        Job.Target->Post(AApply);
      else
        AApply();
      return;
    }
    // Masks were removed above, so this counts real layers. With exactly one, its alpha replaces
    // that of the merged picture.
    if (ARecords->size() == 1 && !Job.Params.GetThumbnail && !Job.Progress.Aborting())
      AlphaFromLayer((*ARecords)[0], *Job.Bitmap);
  }
  void Write(TPxWriteJob& Job) override {
    if (!Job.Layers) {
      WritePSDStream(Job.Stream, Job.Params, Job.Progress, nullptr, &Job.Bitmap);
      return;
    }
    TPxBitmap AMerged;
    // Readers that do not take layers show this picture, so it is built from all layers and also
    // sets the document's format and size.
    Job.Layers->MergedImage(AMerged);
    const TPxLayerList ARecords = Job.Layers->LayerRecords();
    WritePSDStream(Job.Stream, Job.Params, Job.Progress, &ARecords, &AMerged);
  }

 private:
  // The records go into the view: the first into layer 0 (replacing) or a
  // new layer; a first record off the origin gets a transparent background
  // layer of the image's size below it.
  static void IntoViewLayers(TPxTargetLayers& Layers, const TPxLayerList& Records, int Width, int Height,
                             bool Replace) {
    if (Records.empty()) return;
    int ATarget = Replace ? 0 : Layers.AddViewLayer();
    const TPxLayerRecord& AFirst = Records[0];
    // Copying a small or shifted layer into the first view layer would lose the document's size.
    // The background keeps it, with an alpha of 0 so that it stays invisible, and the record then
    // goes into a new layer.
    if (AFirst.PosX != 0 || AFirst.PosY != 0) {
      Layers.ResetLayer(ATarget);
      if (TPxBitmap* AB = Layers.ViewLayerBitmap(ATarget)) {
        AB->Allocate(std::max(Width, 1), std::max(Height, 1), px24RGB);
        AB->Fill(0);
        AB->GetAlphaChannel()->Fill(0);
      }
      ATarget = Layers.AddViewLayer();
    }
    Layers.CopyRecordToLayer(AFirst, ATarget);
    for (size_t AI = 1; AI < Records.size(); ++AI) Layers.CopyRecordToLayer(Records[AI], Layers.AddViewLayer());
  }

  // The single layer's alpha at its position on the image: moved by the
  // layer's offset (new area transparent), then cut or extended to the image.
  static void AlphaFromLayer(TPxLayerRecord& Layer, TPxBitmap& Bitmap) {
    TPxBitmap& AL = *Layer.Bitmap;
    if (Bitmap.IsEmpty() || AL.IsEmpty()) return;
    TPxBitmap AAlpha;
    AAlpha.SetLocation(pxMemory);
    // A layer without alpha counts as opaque over its own area and transparent outside it.
    if (AL.HasAlphaChannel()) {
      AAlpha.Assign(*AL.GetAlphaChannel());
    } else {
      AAlpha.Allocate(AL.Width(), AL.Height(), px8g);
      AAlpha.Fill(255);
    }
    TPxBitmap* ADest = Bitmap.GetAlphaChannel();
    if (!ADest) return;
    if (AAlpha.Width() != Bitmap.Width() || AAlpha.Height() != Bitmap.Height()) {
      // A negative offset cuts the layer's left or top off instead.
      const int AW = AAlpha.Width() + Layer.PosX, AH = AAlpha.Height() + Layer.PosY;
      // The layer lies wholly to the left of or above the image, so nothing of it is visible.
      if (AW <= 0 || AH <= 0) {
        ADest->Fill(0);
        return;
      }
      AAlpha.Resize(AW, AH, 0, 0, ihaRight, ivaBottom);
      AAlpha.Resize(Bitmap.Width(), Bitmap.Height(), 0, 0, ihaLeft, ivaTop);
    }
    AAlpha.CopyRectTo(*ADest, 0, 0, 0, 0, Bitmap.Width(), Bitmap.Height());
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewPSDCodec() {
  return std::make_unique<TPSDCodec>();
}

}  // namespace vindral
