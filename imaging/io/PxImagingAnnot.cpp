/*
 * Converts annotation marks to and from a little-endian stream of typed blocks. In that stream an
 * attribute record opens a mark and the named blocks behind it carry its image, points or text,
 * with the mark type deciding which of them count. LoadFromBuffer therefore collects blocks and
 * builds a mark only when the next attribute record or the end is reached. SaveToBuffer writes the
 * same layout through TBlockWriter, so offsets and scales in the two methods must be changed
 * together.
 */
#include "imaging/io/PxImagingAnnot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "imaging/processing/PxDIBExchange.h"
#include "platform/rtl/GlobalMemory.h"

namespace vindral {

namespace {

// Block types: 2 holds defaults for the whole stream, 5 opens a mark, and 6 belongs to the mark
// opened last.
constexpr uint32_t kDefaultBlock = 2;
constexpr uint32_t kMarkAttributes = 5;
constexpr uint32_t kMarkBlock = 6;
constexpr int kFontHeightOffset = 48;
constexpr uint32_t kScreenResolution = 96;
// Written as the scale of text notes and assumed for a note whose scale is zero. The factor 7.5 in
// LoadFromBuffer is this value divided by 1000, so both must change together.
constexpr uint32_t kTextScale = 7500;

// Reads byte by byte, so the address needs no alignment and the byte order of the machine does not
// matter: A4 00 00 00 gives 164.
uint32_t Get32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
void Set32(uint8_t* P, uint32_t V) {
  for (int AI = 0; AI < 4; ++AI) P[AI] = static_cast<uint8_t>(V >> (8 * AI));
}

bool IsTextMark(uint32_t Type) {
  return Type >= 7 && Type <= 10;
}

class TBlockWriter {
 public:
  void U32(uint32_t V) {
    size_t AAt = Out.size();
    Out.resize(AAt + 4);
    // The address is taken after the resize, which may have moved the buffer.
    Set32(&Out[AAt], V);
  }
  void Bytes(const void* Data, size_t Count) {
    const auto* AP = static_cast<const uint8_t*>(Data);
    Out.insert(Out.end(), AP, AP + Count);
  }
  // A named block record: type, size 12, the 8-byte name, the data length.
  void NamedBlock(uint32_t Type, const char* Name, const void* Data, size_t Count) {
    U32(Type);
    U32(12);
    char AName[8] = {};
    // A name of eight characters, such as OiAnoDat, fills the field and leaves no zero byte, so a
    // reader must stop after eight.
    std::memcpy(AName, Name, std::min(std::strlen(Name), sizeof AName));
    Bytes(AName, sizeof AName);
    U32(static_cast<uint32_t>(Count));
    Bytes(Data, Count);
  }
  void TextBlock(uint32_t Type, const char* Name, const std::string& Text) {
    // The length includes the closing zero: the text "0" is stored as two bytes.
    NamedBlock(Type, Name, Text.c_str(), Text.size() + 1);
  }
  std::vector<uint8_t> Out;
};

}  // namespace

uint32_t TPxImagingObject::MarkType() const {
  return Get32(Attributes.data());
}
void TPxImagingObject::SetMarkType(uint32_t Type) {
  // Type and font height live only in the raw record, so a change made here is what SaveToBuffer
  // writes out.
  Set32(Attributes.data(), Type);
}
int32_t TPxImagingObject::FontHeight() const {
  return static_cast<int32_t>(Get32(Attributes.data() + kFontHeightOffset));
}
void TPxImagingObject::SetFontHeight(int32_t Height) {
  Set32(Attributes.data() + kFontHeightOffset, static_cast<uint32_t>(Height));
}

void TPxImagingObject::Assign(const TPxImagingObject& Source) {
  Attributes = Source.Attributes;
  Points = Source.Points;
  HasText = Source.HasText;
  Text = Source.Text;
  // Dropped first, so that a source without an image leaves none behind.
  Image.reset();
  if (Source.Image) {
    Image = std::make_unique<TPxBitmap>();
    Image->Assign(*Source.Image);
  }
}

void TPxImagingAnnot::Assign(const TPxImagingAnnot* Source) {
  // Clear would empty the source if both were the same list. The change flag of this list is left
  // as it was.
  if (!Source || Source == this) return;
  Clear();
  for (const auto& Object : Source->FObjects) {
    auto ACopy = std::make_unique<TPxImagingObject>();
    ACopy->Assign(*Object);
    FObjects.push_back(std::move(ACopy));
  }
}

void TPxImagingAnnot::LoadFromBuffer(const void* Buffer, int64_t Size) {
  if (!Buffer || Size <= 0) return;
  const auto* AB = static_cast<const uint8_t*>(Buffer);
  using TBlocks = std::map<std::string, std::vector<uint8_t>>;
  TBlocks MarkBlocks;
  std::array<uint8_t, TPxImagingObject::kAttributesSize> AAttributes{};

  // Builds a mark from the last attribute record and the blocks gathered since. Before the first
  // record the attributes are all zero, so the type is 0 and no mark is made.
  auto FinishMark = [&]() {
    const uint32_t AType = Get32(AAttributes.data());
    if (AType < 1) return;
    auto Object = std::make_unique<TPxImagingObject>();
    Object->Attributes = AAttributes;
    auto AFound = [&](const char* Name) -> const std::vector<uint8_t>* {
      auto It = MarkBlocks.find(Name);
      return It == MarkBlocks.end() ? nullptr : &It->second;
    };
    if (AType == 1) {
      if (const auto* Dib = AFound("OiDIB"); Dib && !Dib->empty()) {
        auto AImage = std::make_unique<TPxBitmap>();
        // If the conversion fails, the mark is kept without an image, so its attributes are not
        // lost.
        if (CopyDIBToPxBitmap(Dib->data(), *AImage, nullptr, true, static_cast<int64_t>(Dib->size())) > 0)
          Object->Image = std::move(AImage);
      }
    } else if (AType == 3 || AType == 4) {
      if (const auto* AData = AFound("OiAnoDat"); AData && AData->size() >= 8) {
        const uint64_t AN = Get32(AData->data() + 4);
        // The stored count is limited by the bytes present. A block of 24 bytes has room for (24 -
        // 8) / 8 = 2 points, so a count of 5 still yields 2.
        const uint64_t Room = (AData->size() - 8) / 8;
        for (uint64_t AI = 0; AI < AN && AI < Room; ++AI) {
          const uint8_t* AP = AData->data() + 8 + AI * 8;
          Object->Points.push_back({static_cast<int32_t>(Get32(AP)), static_cast<int32_t>(Get32(AP + 4))});
        }
      }
    } else if (IsTextMark(AType)) {
      if (const auto* AText = AFound("OiAnText"); AText && AText->size() >= 16) {
        const char* AStart = reinterpret_cast<const char*>(AText->data() + 16);
        // The text ends at its first zero byte or at the end of the block; the length stored at
        // offset 12 is not used.
        Object->Text.assign(AStart, strnlen(AStart, AText->size() - 16));
        Object->HasText = true;
        uint32_t AScale = Get32(AText->data() + 8);
        if (AScale == 0) AScale = kTextScale;
        // Heights are stored at the scale the note was made at; bring them to
        // the scale the writer uses, as the format's readers do.
        const double AH = Object->FontHeight();
        // A height of 12 at scale 1000 becomes 12 * 7.5 = 90. Both steps cut off fractions, which
        // affects the result: 100 at scale 7500 gives 13, then 97.
        const double AScaled = std::trunc(std::trunc(1000.0 / AScale * AH) * 7.5);
        // Clamped because converting a double outside the int32 range is undefined; a tiny scale
        // can push the value that far.
        Object->SetFontHeight(static_cast<int32_t>(std::clamp(AScaled, -2147483648.0, 2147483647.0)));
      }
    }
    FObjects.push_back(std::move(Object));
  };

  uint64_t APos = 4;
  if (APos + 4 > static_cast<uint64_t>(Size)) return;
  const uint32_t FormatFlag = Get32(AB + APos);
  APos += 4;
  const uint64_t ASize = static_cast<uint64_t>(Size);
  // With a format flag of 0 the data starts four bytes later. SaveToBuffer writes 1 and so uses
  // the 12-byte form.
  const uint64_t NameHeader = FormatFlag == 0 ? 16 : 12;
  while (APos + 8 <= ASize) {
    const uint32_t AType = Get32(AB + APos);
    APos += 8;
    if (AType == kDefaultBlock || AType == kMarkBlock) {
      if (APos + 12 > ASize) break;
      const char* NamePtr = reinterpret_cast<const char*>(AB + APos);
      const std::string AName(NamePtr, strnlen(NamePtr, 8));
      const uint64_t ALength = Get32(AB + APos + 8);
      const uint64_t DataStart = APos + NameHeader;
      // Written as a subtraction after the check of DataStart, so a huge length cannot wrap
      // around. The break leads to the last FinishMark, which keeps the open mark with the blocks
      // it has.
      if (DataStart > ASize || ALength > ASize - DataStart) break;
      std::vector<uint8_t> AData(AB + DataStart, AB + DataStart + ALength);
      // Strings are read to their own end, whatever the length says; an
      // empty block is an empty string.
      if (!AData.empty() && (AName == "OiFilNam" || AName == "OiGroup" || AName == "OiIndex"))
        AData.resize(strnlen(reinterpret_cast<const char*>(AData.data()), AData.size()));
      // Default blocks are read only to step over them. Within a mark, a repeated name replaces
      // the earlier block.
      if (AType == kMarkBlock) MarkBlocks[AName] = std::move(AData);
      APos = DataStart + ALength;
    } else if (AType == kMarkAttributes) {
      // The record found here belongs to the next mark, so the previous one must be finished
      // before its attributes are overwritten and its blocks cleared.
      FinishMark();
      MarkBlocks.clear();
      if (APos + TPxImagingObject::kAttributesSize > ASize) {
        AAttributes.fill(0);  // a cut attribute record makes no mark
        break;
      }
      std::memcpy(AAttributes.data(), AB + APos, TPxImagingObject::kAttributesSize);
      APos += TPxImagingObject::kAttributesSize;
    }
  }
  FinishMark();
  FUserChanged = false;
}

std::vector<uint8_t> TPxImagingAnnot::SaveToBuffer() const {
  if (FObjects.empty()) return {};
  TBlockWriter AW;
  AW.U32(0);
  // This is the format flag that LoadFromBuffer reads at offset 4.
  AW.U32(1);
  AW.TextBlock(kDefaultBlock, "OiGroup", "0");
  AW.TextBlock(kDefaultBlock, "OiIndex", "1");
  for (size_t AI = 0; AI < FObjects.size(); ++AI) {
    const TPxImagingObject& Object = *FObjects[AI];
    AW.U32(kMarkAttributes);
    AW.U32(TPxImagingObject::kAttributesSize);
    AW.Bytes(Object.Attributes.data(), Object.Attributes.size());
    const uint32_t AType = Object.MarkType();
    if (AType == 1) {
      uint8_t ARecord[56] = {};
      const uint32_t AValues[8] = {1, 1000, kScreenResolution, kScreenResolution, kScreenResolution, kScreenResolution,
                                   0, 0};
      for (int AK = 0; AK < 8; ++AK) Set32(ARecord + 4 * AK, AValues[AK]);
      AW.NamedBlock(kMarkBlock, "OiAnoDat", ARecord, sizeof ARecord);
      std::vector<uint8_t> Dib;
      // Without an image the OiDIB block is still written, with length 0, and a load takes that as
      // no image.
      if (Object.Image && !Object.Image->IsEmpty()) {
        HGLOBAL Mem = _CopyBitmaptoDIBEx(*Object.Image, 0, 0, 0, 0, 200, 200);
        if (Mem) {
          const auto* AP = static_cast<const uint8_t*>(GlobalLock(Mem));
          // GlobalSize gives the size of the memory block, which can be larger than the DIB
          // itself. The bytes are copied out before the handle is freed.
          Dib.assign(AP, AP + GlobalSize(Mem));
          GlobalUnlock(Mem);
          GlobalFree(Mem);
        }
      }
      AW.NamedBlock(kMarkBlock, "OiDIB", Dib.data(), Dib.size());
    } else if (AType == 3 || AType == 4) {
      TBlockWriter APoints;
      // The count is stored twice; LoadFromBuffer uses the second one, at offset 4.
      APoints.U32(static_cast<uint32_t>(Object.Points.size()));
      APoints.U32(static_cast<uint32_t>(Object.Points.size()));
      for (const TPoint& AP : Object.Points) {
        APoints.U32(static_cast<uint32_t>(AP.X));
        APoints.U32(static_cast<uint32_t>(AP.Y));
      }
      AW.NamedBlock(kMarkBlock, "OiAnoDat", APoints.Out.data(), APoints.Out.size());
    } else if (IsTextMark(AType)) {
      TBlockWriter AText;
      // Four values make the 16-byte header that LoadFromBuffer expects, with the scale at offset
      // 8 and the text behind it.
      AText.U32(0);
      AText.U32(1000);
      AText.U32(kTextScale);
      AText.U32(static_cast<uint32_t>(Object.Text.size()));
      AText.Bytes(Object.Text.c_str(), Object.Text.size() + 1);
      AW.NamedBlock(kMarkBlock, "OiAnText", AText.Out.data(), AText.Out.size());
    }
    AW.TextBlock(kMarkBlock, "OiGroup", "0");
    AW.TextBlock(kMarkBlock, "OiIndex", std::to_string(AI));
  }
  // A member of a local object is not moved on return by itself; std::move avoids copying the
  // whole block.
  return std::move(AW.Out);
}

}  // namespace vindral
