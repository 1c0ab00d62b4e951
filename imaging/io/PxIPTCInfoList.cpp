#include "imaging/io/PxIPTCInfoList.h"

#include <cstdlib>
#include <cstring>

namespace vindral {

namespace {

constexpr uint8_t kTagMarker = 0x1C;
const char kPhotoshopHeader[] = "Photoshop 3.0";  // 13 characters and the zero byte
const uint8_t kIPTCResource[6] = {'8', 'B', 'I', 'M', 0x04, 0x04};

void PutBigEndian32(std::vector<uint8_t>& Out, size_t At, uint32_t Value) {
  Out[At] = static_cast<uint8_t>(Value >> 24);
  Out[At + 1] = static_cast<uint8_t>(Value >> 16);
  Out[At + 2] = static_cast<uint8_t>(Value >> 8);
  Out[At + 3] = static_cast<uint8_t>(Value);
}

}  // namespace

const std::vector<uint8_t>& TPxIPTCInfoList::DataOf(int Index) const {
  static const std::vector<uint8_t> kNone;
  return InRange(Index) ? FItems[Index].Data : kNone;
}

std::string TPxIPTCInfoList::StringOf(int Index) const {
  const auto& d = DataOf(Index);
  return std::string(d.begin(), d.end());
}

int TPxIPTCInfoList::IndexOf(int Record, int Dataset) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].Record == Record && FItems[i].Dataset == Dataset) return i;
  return -1;
}

int TPxIPTCInfoList::AddData(int Record, int Dataset, int Length, const void* Data) {
  TItem item{Record, Dataset, {}};
  if (Data && Length > 0) {
    const auto* p = static_cast<const uint8_t*>(Data);
    item.Data.assign(p, p + Length);
  }
  FItems.push_back(std::move(item));
  FUserChanged = true;
  return Count() - 1;
}

void TPxIPTCInfoList::DeleteItem(int Index) {
  if (!InRange(Index)) return;
  FItems.erase(FItems.begin() + Index);
  FUserChanged = true;
}

void TPxIPTCInfoList::Clear() {
  FItems.clear();
  FUserChanged = true;
}

void TPxIPTCInfoList::Assign(const TPxIPTCInfoList* Source) {
  if (!Source) return;
  if (Source != this) FItems = Source->FItems;
  FUserChanged = true;
}

std::vector<uint8_t> TPxIPTCInfoList::SaveToBuffer(bool AsPhotoshop) const {
  std::vector<uint8_t> out;
  if (FItems.empty()) return out;
  if (AsPhotoshop) {
    out.assign(kPhotoshopHeader, kPhotoshopHeader + sizeof kPhotoshopHeader);
    out.insert(out.end(), kIPTCResource, kIPTCResource + sizeof kIPTCResource);
    out.insert(out.end(), {0, 0, 0, 0, 0, 0});  // empty resource name, then the size
  } else {
    out = {kTagMarker, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};  // dataset 2:00, record version 2
  }
  const size_t headerSize = out.size();
  for (const TItem& item : FItems) {
    if ((item.Record == 2 && item.Dataset == 0) || item.Data.empty()) continue;
    const uint32_t n = static_cast<uint32_t>(item.Data.size());
    out.push_back(kTagMarker);
    out.push_back(static_cast<uint8_t>(item.Record));
    out.push_back(static_cast<uint8_t>(item.Dataset));
    if (n < 32768) {
      out.push_back(static_cast<uint8_t>(n >> 8));
      out.push_back(static_cast<uint8_t>(n));
    } else {
      // Extended form: the length field says that four length bytes follow.
      out.push_back(0x80);
      out.push_back(0x04);
      out.resize(out.size() + 4);
      PutBigEndian32(out, out.size() - 4, n);
    }
    out.insert(out.end(), item.Data.begin(), item.Data.end());
  }
  const size_t datasets = out.size() - headerSize;
  if (out.size() % 2) out.push_back(0);
  if (AsPhotoshop) PutBigEndian32(out, 22, static_cast<uint32_t>(datasets));
  return out;
}

bool TPxIPTCInfoList::LoadFromBuffer(const void* Buffer, int Size) {
  FItems.clear();
  FUserChanged = true;
  if (!Buffer || Size <= 0) return false;
  const auto* b = static_cast<const uint8_t*>(Buffer);
  const size_t size = static_cast<size_t>(Size);
  size_t pos = 0;
  if (size >= 13 && std::memcmp(b, kPhotoshopHeader, 13) == 0) {
    pos = size;
    for (size_t i = 0; i + sizeof kIPTCResource <= size; ++i)
      if (std::memcmp(b + i, kIPTCResource, sizeof kIPTCResource) == 0) {
        pos = i + sizeof kIPTCResource;
        break;
      }
  }
  while (pos < size && b[pos] != kTagMarker) ++pos;
  while (pos + 1 < size && b[pos + 1] == kTagMarker) ++pos;
  while (pos + 5 <= size && b[pos] == kTagMarker) {
    const int record = b[pos + 1];
    const int dataset = b[pos + 2];
    size_t dataStart = pos + 5;
    int64_t length = (b[pos + 3] << 8) | b[pos + 4];
    if (b[pos + 3] & 0x80) {
      if (pos + 9 > size) break;
      const int32_t extended = static_cast<int32_t>((uint32_t(b[pos + 5]) << 24) | (uint32_t(b[pos + 6]) << 16) |
                                                    (uint32_t(b[pos + 7]) << 8) | b[pos + 8]);
      length = std::llabs(static_cast<int64_t>(extended));
      dataStart = pos + 9;
    }
    if (static_cast<int64_t>(dataStart) + length > static_cast<int64_t>(size)) break;
    AddData(record, dataset, static_cast<int>(length), b + dataStart);
    pos = dataStart + static_cast<size_t>(length);
  }
  FUserChanged = false;
  return !FItems.empty();
}

}  // namespace vindral
