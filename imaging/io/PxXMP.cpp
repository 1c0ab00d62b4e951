/*
 * Converts between APP1 segment bodies and XMP_Info, copying the packet bytes unchanged in both
 * directions.
 */
#include "imaging/io/PxXMP.h"

#include <cstring>

#include "imaging/io/IOParamsVals.h"

namespace vindral {

const uint8_t* IsXMPBlock(const uint8_t* Data, int Length) {
  // The 24 bytes compared end at "xap/", so the version after them may differ; 30 is the signature
  // plus one packet byte.
  if (!Data || Length < 30 || std::memcmp(Data, kXMPSignature, 24) != 0) return nullptr;
  const void* Zero = std::memchr(Data, 0, static_cast<size_t>(Length));
  return Zero ? static_cast<const uint8_t*>(Zero) + 1 : nullptr;
}

bool LoadXMPFromAPP1(const uint8_t* Data, int Length, TIOParamsVals& Params) {
  const uint8_t* APacket = IsXMPBlock(Data, Length);
  if (!APacket) return false;
  Params.XMP_Info.assign(reinterpret_cast<const char*>(APacket), reinterpret_cast<const char*>(Data + Length));
  return true;
}

std::vector<uint8_t> SaveXMPToBuffer(const TIOParamsVals& Params) {
  std::vector<uint8_t> AOut(kXMPSignatureSize + Params.XMP_Info.size());
  // The 29 bytes include the literal's own terminating zero, which IsXMPBlock needs to find where
  // the packet starts.
  std::memcpy(AOut.data(), kXMPSignature, kXMPSignatureSize);
  if (!Params.XMP_Info.empty())
    std::memcpy(AOut.data() + kXMPSignatureSize, Params.XMP_Info.data(), Params.XMP_Info.size());
  return AOut;
}

}  // namespace vindral
