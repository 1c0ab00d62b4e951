#pragma once
// TPxDICOMTags: the DICOM data elements kept with an image's parameters, in
// the order the reader found them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace vindral {

struct TPxDICOMTag {
  uint16_t Group = 0;
  uint16_t Element = 0;
  char VR[2] = {0, 0};  // value representation, or two zero bytes
  // DataLength bytes followed by one zero byte, so text values end there;
  // empty when the element has no data.
  std::vector<uint8_t> Data;
  uint32_t DataLength = 0;

  std::string VRText() const { return VR[0] ? std::string(VR, 2) : std::string(); }
  const uint8_t* Bytes() const { return Data.empty() ? nullptr : Data.data(); }
};

class TPxDICOMTags : public TObject {
 public:
  std::string ClassName() const override { return "TPxDICOMTags"; }

  int Count() const { return static_cast<int>(FTags.size()); }
  // nullptr outside the list.
  const TPxDICOMTag* Tag(int Index) const;
  // The first element with that group and element number, or -1.
  int IndexOf(uint16_t Group, uint16_t Element) const;

  // VR is kept only when it has exactly two characters; a negative
  // DataLength stores no data and length 0. Returns the new index.
  int AddTag(uint16_t Group, uint16_t Element, const std::string& VR, const void* Data, int64_t DataLength);
  void Clear() { FTags.clear(); }
  void Assign(const TPxDICOMTags* Source);

 private:
  std::vector<TPxDICOMTag> FTags;
};

}  // namespace vindral
