#pragma once
// TPxIPTCInfoList: IPTC-IIM datasets (record number, dataset number, data)
// and their two byte forms: a bare dataset stream, and the Photoshop
// image-resource block ("Photoshop 3.0", 8BIM resource 0x0404) that JPEG
// files carry in an APP13 segment.
//
// UserChanged is set by every change made through the list and cleared by a
// load, so that the JPEG writer knows whether to rebuild the APP13 segment.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace vindral {

class TPxIPTCInfoList : public TObject {
 public:
  std::string ClassName() const override { return "TPxIPTCInfoList"; }

  int Count() const { return static_cast<int>(FItems.size()); }
  // Outside the list: -1 and no data.
  int RecordOf(int Index) const { return InRange(Index) ? FItems[Index].Record : -1; }
  int DatasetOf(int Index) const { return InRange(Index) ? FItems[Index].Dataset : -1; }
  const std::vector<uint8_t>& DataOf(int Index) const;
  // The data as text (the bytes as they are).
  std::string StringOf(int Index) const;
  // The first index of that dataset, or -1.
  int IndexOf(int Record, int Dataset) const;

  // Appends a copy of Length bytes (none for a negative length); returns the index.
  int AddData(int Record, int Dataset, int Length, const void* Data);
  int AddString(int Record, int Dataset, const std::string& Text) {
    return AddData(Record, Dataset, static_cast<int>(Text.size()), Text.data());
  }
  void DeleteItem(int Index);
  void Clear();
  // Clears, then copies every dataset of Source; nullptr changes nothing.
  void Assign(const TPxIPTCInfoList* Source);

  // The datasets as bytes: behind the Photoshop resource header with
  // AsPhotoshop, else behind a record-version dataset. Empty for an empty list.
  std::vector<uint8_t> SaveToBuffer(bool AsPhotoshop) const;
  // Replaces the list by the datasets in Buffer; True when at least one was read.
  bool LoadFromBuffer(const void* Buffer, int Size);

  bool UserChanged() const { return FUserChanged; }
  void SetUserChanged(bool Value) { FUserChanged = Value; }

 private:
  struct TItem {
    int Record = 0;
    int Dataset = 0;
    std::vector<uint8_t> Data;
  };
  bool InRange(int Index) const { return Index >= 0 && Index < Count(); }

  std::vector<TItem> FItems;
  bool FUserChanged = false;
};

}  // namespace vindral
