#include "imaging/io/PxMarkerList.h"

#include <algorithm>
#include <cstring>

namespace vindral {

namespace {

constexpr uint8_t kAPP1 = 0xE1;
constexpr uint8_t kAPP2 = 0xE2;

// An APP2 segment carrying one chunk of an ICC profile: "ICC_PROFILE", 0,
// chunk number, chunk count.
bool IsICCChunk(uint8_t Code, const std::vector<uint8_t>& Data) {
  static const char KTag[] = "ICC_PROFILE";
  return Code == kAPP2 && Data.size() > 13 && std::memcmp(Data.data(), KTag, sizeof KTag) == 0;
}

}  // namespace

std::vector<uint8_t> TPxMarkerList::CopyData(const void* Data, int Length) {
  size_t AN = static_cast<uint16_t>(Length);
  if (!Data) AN = 0;
  const auto* AP = static_cast<const uint8_t*>(Data);
  return std::vector<uint8_t>(AP, AP + AN);
}

uint8_t TPxMarkerList::MarkerType(int Index) const {
  return InRange(Index) ? FMarkers[Index].Code : 0;
}

const uint8_t* TPxMarkerList::MarkerData(int Index) const {
  if (!InRange(Index) || FMarkers[Index].Data.empty()) return nullptr;
  return FMarkers[Index].Data.data();
}

uint8_t* TPxMarkerList::MarkerData(int Index) {
  if (!InRange(Index) || FMarkers[Index].Data.empty()) return nullptr;
  return FMarkers[Index].Data.data();
}

int TPxMarkerList::MarkerLength(int Index) const {
  return InRange(Index) ? static_cast<int>(FMarkers[Index].Data.size()) : 0;
}

int TPxMarkerList::IndexOf(uint8_t Code) const {
  for (int AI = 0; AI < Count(); ++AI)
    if (FMarkers[AI].Code == Code) return AI;
  return -1;
}

int TPxMarkerList::AddMarker(uint8_t Code, const void* Data, int Length) {
  FMarkers.push_back({Code, CopyData(Data, Length)});
  return Count() - 1;
}

void TPxMarkerList::SetMarker(int Index, uint8_t Code, const void* Data, int Length) {
  if (!InRange(Index)) return;
  FMarkers[Index] = {Code, CopyData(Data, Length)};
}

void TPxMarkerList::DeleteMarker(int Index) {
  if (InRange(Index)) FMarkers.erase(FMarkers.begin() + Index);
}

void TPxMarkerList::Assign(const TPxMarkerList* Source) {
  if (!Source || Source == this) return;
  FMarkers = Source->FMarkers;
}

void TPxMarkerList::SortMarkers() {
  // By code, stably, so that two COM markers or two XMP packets keep the
  // order the user gave them.
  std::stable_sort(FMarkers.begin(), FMarkers.end(),
                   [](const TMarker& A, const TMarker& B) { return A.Code < B.Code; });
  // Then the ICC profile chunks among the APP2 markers by their sequence
  // number, in the places the chunks hold (two chunks compare by sequence;
  // a chunk and another APP2 marker compare equal).
  std::vector<size_t> ChunkPlaces;
  for (size_t AI = 0; AI < FMarkers.size(); ++AI)
    if (IsICCChunk(FMarkers[AI].Code, FMarkers[AI].Data)) ChunkPlaces.push_back(AI);
  std::vector<TMarker> AChunks;
  for (size_t AI : ChunkPlaces) AChunks.push_back(std::move(FMarkers[AI]));
  std::stable_sort(AChunks.begin(), AChunks.end(),
                   [](const TMarker& A, const TMarker& B) { return A.Data[12] < B.Data[12]; });
  for (size_t AK = 0; AK < ChunkPlaces.size(); ++AK) FMarkers[ChunkPlaces[AK]] = std::move(AChunks[AK]);
  // The EXIF block must be the first APP1 segment; it moves in front of the
  // other APP1 markers, which keep their order behind it.
  auto IsExif = [](const TMarker& M) {
    return M.Code == kAPP1 && IsEXIFBlock(M.Data.data(), static_cast<int>(M.Data.size()));
  };
  int AFirst = IndexOf(kAPP1);
  if (AFirst < 0 || IsExif(FMarkers[AFirst])) return;
  for (int AI = AFirst + 1; AI < Count(); ++AI) {
    if (IsExif(FMarkers[AI])) {
      std::rotate(FMarkers.begin() + AFirst, FMarkers.begin() + AI, FMarkers.begin() + AI + 1);
      break;
    }
  }
}

bool IsEXIFBlock(const uint8_t* Data, int Length) {
  return Data && Length >= 5 && std::memcmp(Data, "Exif", 5) == 0;
}

}  // namespace vindral
