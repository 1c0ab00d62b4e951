#pragma once
// TPxMarkerList: the JPEG marker segments (APPn and COM) of an image as the
// JPEG reader found them, kept so that they can be inspected, edited and
// written back. Each entry holds the marker code (0xE0..0xEF for APP0 to
// APP15, 0xFE for COM) and the segment's data: the bytes after the 2-byte
// length field. A segment's data is below 65536 bytes.
//
// Indexed accessors check their index: outside the list they read as an
// empty entry (code 0, no data) and writes do nothing.

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace vindral {

class TPxMarkerList : public TObject {
 public:
  std::string ClassName() const override { return "TPxMarkerList"; }

  int Count() const { return static_cast<int>(FMarkers.size()); }
  uint8_t MarkerType(int Index) const;
  // The entry's data; nullptr outside the list or for an empty segment.
  const uint8_t* MarkerData(int Index) const;
  uint8_t* MarkerData(int Index);
  int MarkerLength(int Index) const;

  // The first index with that code, or -1.
  int IndexOf(uint8_t Code) const;
  // Appends a copy of Length bytes; Length is taken as a 16-bit value.
  // Returns the new index.
  int AddMarker(uint8_t Code, const void* Data, int Length);
  void SetMarker(int Index, uint8_t Code, const void* Data, int Length);
  void DeleteMarker(int Index);
  void Clear() { FMarkers.clear(); }
  // Clears, then appends a copy of each of Source's markers; nullptr changes nothing.
  void Assign(const TPxMarkerList* Source);

  // Orders the markers for writing: by code, ICC profile chunks (APP2
  // "ICC_PROFILE") by their sequence number, and the EXIF APP1 first among
  // the APP1 markers. Markers that compare equal keep their order.
  void SortMarkers();

 private:
  struct TMarker {
    uint8_t Code = 0;
    std::vector<uint8_t> Data;
  };
  bool InRange(int Index) const { return Index >= 0 && Index < Count(); }
  static std::vector<uint8_t> CopyData(const void* Data, int Length);

  std::vector<TMarker> FMarkers;
};

// True when the data of an APP1 segment starts with the zero-terminated text "Exif".
bool IsEXIFBlock(const uint8_t* Data, int Length);

}  // namespace vindral
