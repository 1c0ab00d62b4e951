#include "imaging/io/PxImagingAnnot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "imaging/processing/PxDIBExchange.h"
#include "platform/rtl/GlobalMemory.h"

namespace vindral {

namespace {

constexpr uint32_t kDefaultBlock = 2;
constexpr uint32_t kMarkAttributes = 5;
constexpr uint32_t kMarkBlock = 6;
constexpr int kFontHeightOffset = 48;
constexpr uint32_t kScreenResolution = 96;
constexpr uint32_t kTextScale = 7500;

uint32_t Get32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
void Set32(uint8_t* P, uint32_t V) {
  for (int i = 0; i < 4; ++i) P[i] = static_cast<uint8_t>(V >> (8 * i));
}

bool IsTextMark(uint32_t Type) {
  return Type >= 7 && Type <= 10;
}

class TBlockWriter {
 public:
  void U32(uint32_t V) {
    size_t at = Out.size();
    Out.resize(at + 4);
    Set32(&Out[at], V);
  }
  void Bytes(const void* Data, size_t Count) {
    const auto* p = static_cast<const uint8_t*>(Data);
    Out.insert(Out.end(), p, p + Count);
  }
  // A named block record: type, size 12, the 8-byte name, the data length.
  void NamedBlock(uint32_t Type, const char* Name, const void* Data, size_t Count) {
    U32(Type);
    U32(12);
    char name[8] = {};
    std::memcpy(name, Name, std::min(std::strlen(Name), sizeof name));
    Bytes(name, sizeof name);
    U32(static_cast<uint32_t>(Count));
    Bytes(Data, Count);
  }
  void TextBlock(uint32_t Type, const char* Name, const std::string& Text) {
    NamedBlock(Type, Name, Text.c_str(), Text.size() + 1);
  }
  std::vector<uint8_t> Out;
};

}  // namespace

uint32_t TPxImagingObject::MarkType() const {
  return Get32(Attributes.data());
}
void TPxImagingObject::SetMarkType(uint32_t Type) {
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
  Image.reset();
  if (Source.Image) {
    Image = std::make_unique<TPxBitmap>();
    Image->Assign(*Source.Image);
  }
}

void TPxImagingAnnot::Assign(const TPxImagingAnnot* Source) {
  if (!Source || Source == this) return;
  Clear();
  for (const auto& object : Source->FObjects) {
    auto copy = std::make_unique<TPxImagingObject>();
    copy->Assign(*object);
    FObjects.push_back(std::move(copy));
  }
}

void TPxImagingAnnot::LoadFromBuffer(const void* Buffer, int64_t Size) {
  if (!Buffer || Size <= 0) return;
  const auto* b = static_cast<const uint8_t*>(Buffer);
  using TBlocks = std::map<std::string, std::vector<uint8_t>>;
  TBlocks markBlocks;
  std::array<uint8_t, TPxImagingObject::kAttributesSize> attributes{};

  auto finishMark = [&]() {
    const uint32_t type = Get32(attributes.data());
    if (type < 1) return;
    auto object = std::make_unique<TPxImagingObject>();
    object->Attributes = attributes;
    auto found = [&](const char* Name) -> const std::vector<uint8_t>* {
      auto it = markBlocks.find(Name);
      return it == markBlocks.end() ? nullptr : &it->second;
    };
    if (type == 1) {
      if (const auto* dib = found("OiDIB"); dib && !dib->empty()) {
        auto image = std::make_unique<TPxBitmap>();
        if (CopyDIBToPxBitmap(dib->data(), *image, nullptr, true, static_cast<int64_t>(dib->size())) > 0)
          object->Image = std::move(image);
      }
    } else if (type == 3 || type == 4) {
      if (const auto* data = found("OiAnoDat"); data && data->size() >= 8) {
        const uint64_t n = Get32(data->data() + 4);
        const uint64_t room = (data->size() - 8) / 8;
        for (uint64_t i = 0; i < n && i < room; ++i) {
          const uint8_t* p = data->data() + 8 + i * 8;
          object->Points.push_back({static_cast<int32_t>(Get32(p)), static_cast<int32_t>(Get32(p + 4))});
        }
      }
    } else if (IsTextMark(type)) {
      if (const auto* text = found("OiAnText"); text && text->size() >= 16) {
        const char* start = reinterpret_cast<const char*>(text->data() + 16);
        object->Text.assign(start, strnlen(start, text->size() - 16));
        object->HasText = true;
        uint32_t scale = Get32(text->data() + 8);
        if (scale == 0) scale = kTextScale;
        // Heights are stored at the scale the note was made at; bring them to
        // the scale the writer uses, as the format's readers do.
        const double h = object->FontHeight();
        object->SetFontHeight(static_cast<int32_t>(std::trunc(std::trunc(1000.0 / scale * h) * 7.5)));
      }
    }
    FObjects.push_back(std::move(object));
  };

  uint64_t pos = 4;
  if (pos + 4 > static_cast<uint64_t>(Size)) return;
  const uint32_t formatFlag = Get32(b + pos);
  pos += 4;
  const uint64_t size = static_cast<uint64_t>(Size);
  const uint64_t nameHeader = formatFlag == 0 ? 16 : 12;
  while (pos + 8 <= size) {
    const uint32_t type = Get32(b + pos);
    pos += 8;
    if (type == kDefaultBlock || type == kMarkBlock) {
      if (pos + 12 > size) break;
      const char* namePtr = reinterpret_cast<const char*>(b + pos);
      const std::string name(namePtr, strnlen(namePtr, 8));
      const uint64_t length = Get32(b + pos + 8);
      const uint64_t dataStart = pos + nameHeader;
      if (dataStart > size || length > size - dataStart) break;
      std::vector<uint8_t> data(b + dataStart, b + dataStart + length);
      // Strings are read to their own end, whatever the length says.
      if (name == "OiFilNam" || name == "OiGroup" || name == "OiIndex")
        data.resize(strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
      if (type == kMarkBlock) markBlocks[name] = std::move(data);
      pos = dataStart + length;
    } else if (type == kMarkAttributes) {
      finishMark();
      markBlocks.clear();
      if (pos + TPxImagingObject::kAttributesSize > size) {
        attributes.fill(0);  // a cut attribute record makes no mark
        break;
      }
      std::memcpy(attributes.data(), b + pos, TPxImagingObject::kAttributesSize);
      pos += TPxImagingObject::kAttributesSize;
    }
  }
  finishMark();
  FUserChanged = false;
}

std::vector<uint8_t> TPxImagingAnnot::SaveToBuffer() const {
  if (FObjects.empty()) return {};
  TBlockWriter w;
  w.U32(0);
  w.U32(1);
  w.TextBlock(kDefaultBlock, "OiGroup", "0");
  w.TextBlock(kDefaultBlock, "OiIndex", "1");
  for (size_t i = 0; i < FObjects.size(); ++i) {
    const TPxImagingObject& object = *FObjects[i];
    w.U32(kMarkAttributes);
    w.U32(TPxImagingObject::kAttributesSize);
    w.Bytes(object.Attributes.data(), object.Attributes.size());
    const uint32_t type = object.MarkType();
    if (type == 1) {
      uint8_t record[56] = {};
      const uint32_t values[8] = {1, 1000, kScreenResolution, kScreenResolution, kScreenResolution, kScreenResolution,
                                  0, 0};
      for (int k = 0; k < 8; ++k) Set32(record + 4 * k, values[k]);
      w.NamedBlock(kMarkBlock, "OiAnoDat", record, sizeof record);
      std::vector<uint8_t> dib;
      if (object.Image && !object.Image->IsEmpty()) {
        HGLOBAL mem = _CopyBitmaptoDIBEx(*object.Image, 0, 0, 0, 0, 200, 200);
        if (mem) {
          const auto* p = static_cast<const uint8_t*>(GlobalLock(mem));
          dib.assign(p, p + GlobalSize(mem));
          GlobalUnlock(mem);
          GlobalFree(mem);
        }
      }
      w.NamedBlock(kMarkBlock, "OiDIB", dib.data(), dib.size());
    } else if (type == 3 || type == 4) {
      TBlockWriter points;
      points.U32(static_cast<uint32_t>(object.Points.size()));
      points.U32(static_cast<uint32_t>(object.Points.size()));
      for (const TPoint& p : object.Points) {
        points.U32(static_cast<uint32_t>(p.X));
        points.U32(static_cast<uint32_t>(p.Y));
      }
      w.NamedBlock(kMarkBlock, "OiAnoDat", points.Out.data(), points.Out.size());
    } else if (IsTextMark(type)) {
      TBlockWriter text;
      text.U32(0);
      text.U32(1000);
      text.U32(kTextScale);
      text.U32(static_cast<uint32_t>(object.Text.size()));
      text.Bytes(object.Text.c_str(), object.Text.size() + 1);
      w.NamedBlock(kMarkBlock, "OiAnText", text.Out.data(), text.Out.size());
    }
    w.TextBlock(kMarkBlock, "OiGroup", "0");
    w.TextBlock(kMarkBlock, "OiIndex", std::to_string(i));
  }
  return std::move(w.Out);
}

}  // namespace vindral
