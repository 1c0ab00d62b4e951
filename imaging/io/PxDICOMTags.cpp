#include "imaging/io/PxDICOMTags.h"

#include <algorithm>

namespace vindral {

const TPxDICOMTag* TPxDICOMTags::Tag(int Index) const {
  return Index >= 0 && Index < Count() ? &FTags[Index] : nullptr;
}

int TPxDICOMTags::IndexOf(uint16_t Group, uint16_t Element) const {
  for (int i = 0; i < Count(); ++i)
    if (FTags[i].Group == Group && FTags[i].Element == Element) return i;
  return -1;
}

int TPxDICOMTags::AddTag(uint16_t Group, uint16_t Element, const std::string& VR, const void* Data,
                         int64_t DataLength) {
  TPxDICOMTag tag;
  tag.Group = Group;
  tag.Element = Element;
  if (VR.size() == 2) {
    tag.VR[0] = VR[0];
    tag.VR[1] = VR[1];
  }
  if (DataLength > 0 && DataLength <= UINT32_MAX) {
    tag.DataLength = static_cast<uint32_t>(DataLength);
    tag.Data.assign(static_cast<size_t>(DataLength) + 1, 0);
    if (Data) {
      const auto* p = static_cast<const uint8_t*>(Data);
      std::copy(p, p + DataLength, tag.Data.begin());
    }
  }
  FTags.push_back(std::move(tag));
  return Count() - 1;
}

void TPxDICOMTags::Assign(const TPxDICOMTags* Source) {
  if (!Source || Source == this) return;
  FTags = Source->FTags;
}

}  // namespace vindral
