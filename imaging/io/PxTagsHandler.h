#pragma once
// TPxTagsHandler: the EXIF maker note of an image (tag 37500), kept as the
// bytes of the note's directory so that it travels with the parameters.

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace vindral {

class TPxTagsHandler : public TObject {
 public:
  std::string ClassName() const override { return "TPxTagsHandler"; }

  bool IsEmpty() const { return Data.empty(); }
  void Clear() { Data.clear(); }
  void Assign(const TPxTagsHandler* Source) {
    if (Source && Source != this) Data = Source->Data;
  }

  std::vector<uint8_t> Data;
};

}  // namespace vindral
