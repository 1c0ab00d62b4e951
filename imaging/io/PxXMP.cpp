#include "imaging/io/PxXMP.h"

#include <cstring>

#include "imaging/io/IOParamsVals.h"

namespace vindral {

const uint8_t* IsXMPBlock(const uint8_t* Data, int Length) {
  if (!Data || Length < 30 || std::memcmp(Data, kXMPSignature, 24) != 0) return nullptr;
  const void* zero = std::memchr(Data, 0, static_cast<size_t>(Length));
  return zero ? static_cast<const uint8_t*>(zero) + 1 : nullptr;
}

bool LoadXMPFromAPP1(const uint8_t* Data, int Length, TIOParamsVals& Params) {
  const uint8_t* packet = IsXMPBlock(Data, Length);
  if (!packet) return false;
  Params.XMP_Info.assign(reinterpret_cast<const char*>(packet), reinterpret_cast<const char*>(Data + Length));
  return true;
}

std::vector<uint8_t> SaveXMPToBuffer(const TIOParamsVals& Params) {
  std::vector<uint8_t> out(kXMPSignatureSize + Params.XMP_Info.size());
  std::memcpy(out.data(), kXMPSignature, kXMPSignatureSize);
  if (!Params.XMP_Info.empty())
    std::memcpy(out.data() + kXMPSignatureSize, Params.XMP_Info.data(), Params.XMP_Info.size());
  return out;
}

}  // namespace vindral
