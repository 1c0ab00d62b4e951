/*
 * Keeps DICOM elements in insertion order and finds them by linear search. Duplicates are
 * accepted, and a lookup gives the earliest.
 */
#include "imaging/io/PxDICOMTags.h"

#include <algorithm>

namespace vindral {

// The pointer leads into the vector, so a later AddTag, Clear or Assign can invalidate it.
const TPxDICOMTag* TPxDICOMTags::Tag(int Index) const {
  return Index >= 0 && Index < Count() ? &FTags[Index] : nullptr;
}

int TPxDICOMTags::IndexOf(uint16_t Group, uint16_t Element) const {
  for (int AI = 0; AI < Count(); ++AI)
    if (FTags[AI].Group == Group && FTags[AI].Element == Element) return AI;
  return -1;
}

int TPxDICOMTags::AddTag(uint16_t Group, uint16_t Element, const std::string& VR, const void* Data,
                         int64_t DataLength) {
  TPxDICOMTag ATag;
  ATag.Group = Group;
  ATag.Element = Element;
  if (VR.size() == 2) {
    ATag.VR[0] = VR[0];
    ATag.VR[1] = VR[1];
  }
  // Lengths above the 32-bit limit store no data either, but the element is still added.
  if (DataLength > 0 && DataLength <= UINT32_MAX) {
    ATag.DataLength = static_cast<uint32_t>(DataLength);
    // Four data bytes make a vector of five. With a null Data the bytes stay zero.
    ATag.Data.assign(static_cast<size_t>(DataLength) + 1, 0);
    if (Data) {
      const auto* AP = static_cast<const uint8_t*>(Data);
      std::copy(AP, AP + DataLength, ATag.Data.begin());
    }
  }
  FTags.push_back(std::move(ATag));
  return Count() - 1;
}

void TPxDICOMTags::Assign(const TPxDICOMTags* Source) {
  if (!Source || Source == this) return;
  FTags = Source->FTags;
}

}  // namespace vindral
