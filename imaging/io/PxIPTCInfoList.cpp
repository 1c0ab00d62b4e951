/*
 * Keeps tagged datasets in a list and converts that list to and from bytes. SaveToBuffer writes a
 * header and then the datasets in list order; LoadFromBuffer looks for the first tag, behind a
 * Photoshop header if there is one, and passes what it reads to AddData. Edits raise a shared
 * change flag, which a load drops again once it has parsed its buffer. Record and dataset numbers
 * take one byte each in the output, so only values from 0 to 255 survive a save.
 */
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
  // A static empty vector gives the returned reference something to refer to for a bad index. For
  // a good index it points into FItems, so it must not be kept across a change of the list.
  static const std::vector<uint8_t> KNone;
  return InRange(Index) ? FItems[Index].Data : KNone;
}

std::string TPxIPTCInfoList::StringOf(int Index) const {
  const auto& AD = DataOf(Index);
  return std::string(AD.begin(), AD.end());
}

int TPxIPTCInfoList::IndexOf(int Record, int Dataset) const {
  for (int AI = 0; AI < Count(); ++AI)
    if (FItems[AI].Record == Record && FItems[AI].Dataset == Dataset) return AI;
  return -1;
}

int TPxIPTCInfoList::AddData(int Record, int Dataset, int Length, const void* Data) {
  TItem Item{Record, Dataset, {}};
  // Null data or a length of zero or less still appends an entry, with no bytes; SaveToBuffer
  // later leaves such entries out.
  if (Data && Length > 0) {
    const auto* AP = static_cast<const uint8_t*>(Data);
    Item.Data.assign(AP, AP + Length);
  }
  FItems.push_back(std::move(Item));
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
  // Assigning a list to itself keeps the items but still counts as a change.
  if (Source != this) FItems = Source->FItems;
  FUserChanged = true;
}

std::vector<uint8_t> TPxIPTCInfoList::SaveToBuffer(bool AsPhotoshop) const {
  std::vector<uint8_t> AOut;
  if (FItems.empty()) return AOut;
  if (AsPhotoshop) {
    AOut.assign(kPhotoshopHeader, kPhotoshopHeader + sizeof kPhotoshopHeader);
    AOut.insert(AOut.end(), kIPTCResource, kIPTCResource + sizeof kIPTCResource);
    AOut.insert(AOut.end(), {0, 0, 0, 0, 0, 0});  // empty resource name, then the size
  } else {
    AOut = {kTagMarker, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};  // dataset 2:00, record version 2
  }
  const size_t AHeaderSize = AOut.size();
  for (const TItem& Item : FItems) {
    // Dataset 2:00 is skipped because the bare form has already written its own in the header; a
    // loaded one would otherwise appear twice.
    if ((Item.Record == 2 && Item.Dataset == 0) || Item.Data.empty()) continue;
    const uint32_t AN = static_cast<uint32_t>(Item.Data.size());
    AOut.push_back(kTagMarker);
    AOut.push_back(static_cast<uint8_t>(Item.Record));
    AOut.push_back(static_cast<uint8_t>(Item.Dataset));
    // The top bit of the length field marks the extended form, so the short form ends at 32767.
    // 300 bytes give 01 2C; 40000 bytes give 80 04 00 00 9C 40.
    if (AN < 32768) {
      AOut.push_back(static_cast<uint8_t>(AN >> 8));
      AOut.push_back(static_cast<uint8_t>(AN));
    } else {
      // Extended form: the length field says that four length bytes follow.
      AOut.push_back(0x80);
      AOut.push_back(0x04);
      AOut.resize(AOut.size() + 4);
      PutBigEndian32(AOut, AOut.size() - 4, AN);
    }
    AOut.insert(AOut.end(), Item.Data.begin(), Item.Data.end());
  }
  // Measured before the pad byte is added, so the size field covers the datasets alone.
  const size_t ADatasets = AOut.size() - AHeaderSize;
  if (AOut.size() % 2) AOut.push_back(0);
  // The size sits behind 14 header bytes, 6 resource bytes and the 2-byte empty name: 14 + 6 + 2 =
  // 22.
  if (AsPhotoshop) PutBigEndian32(AOut, 22, static_cast<uint32_t>(ADatasets));
  return AOut;
}

bool TPxIPTCInfoList::LoadFromBuffer(const void* Buffer, int Size) {
  FItems.clear();
  FUserChanged = true;
  if (!Buffer || Size <= 0) return false;
  const auto* AB = static_cast<const uint8_t*>(Buffer);
  const size_t ASize = static_cast<size_t>(Size);
  size_t APos = 0;
  if (ASize >= 13 && std::memcmp(AB, kPhotoshopHeader, 13) == 0) {
    // Without an IPTC resource behind the header the position stays at the end, so nothing is read
    // and the result is False.
    APos = ASize;
    for (size_t AI = 0; AI + sizeof kIPTCResource <= ASize; ++AI)
      if (std::memcmp(AB + AI, kIPTCResource, sizeof kIPTCResource) == 0) {
        APos = AI + sizeof kIPTCResource;
        break;
      }
  }
  while (APos < ASize && AB[APos] != kTagMarker) ++APos;
  while (APos + 1 < ASize && AB[APos + 1] == kTagMarker) ++APos;
  // Five bytes are the smallest tag. A byte other than the marker, such as the pad byte, ends the
  // list.
  while (APos + 5 <= ASize && AB[APos] == kTagMarker) {
    const int ARecord = AB[APos + 1];
    const int ADataset = AB[APos + 2];
    size_t DataStart = APos + 5;
    int64_t ALength = (AB[APos + 3] << 8) | AB[APos + 4];
    if (AB[APos + 3] & 0x80) {
      if (APos + 9 > ASize) break;
      const int32_t Extended = static_cast<int32_t>((uint32_t(AB[APos + 5]) << 24) | (uint32_t(AB[APos + 6]) << 16) |
                                                    (uint32_t(AB[APos + 7]) << 8) | AB[APos + 8]);
      ALength = std::llabs(static_cast<int64_t>(Extended));
      DataStart = APos + 9;
    }
    // A dataset that runs past the buffer stops the load; those read before it stay. The check
    // also keeps ALength within an int for the call below.
    if (static_cast<int64_t>(DataStart) + ALength > static_cast<int64_t>(ASize)) break;
    AddData(ARecord, ADataset, static_cast<int>(ALength), AB + DataStart);
    APos = DataStart + static_cast<size_t>(ALength);
  }
  // AddData has raised the flag for each dataset, so it can only be cleared after the loop.
  FUserChanged = false;
  return !FItems.empty();
}

}  // namespace vindral
