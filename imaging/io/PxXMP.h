#pragma once
// XMP packets in JPEG APP1 segments: the XMP namespace signature with its
// terminating zero (29 bytes), then the packet text.

#include <cstdint>
#include <vector>

namespace vindral {

class TIOParamsVals;

// "http://ns.adobe.com/xap/1.0/" and its zero.
inline constexpr char kXMPSignature[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr int kXMPSignatureSize = 29;

// The packet inside an APP1 segment's data when it is XMP, else nullptr.
const uint8_t* IsXMPBlock(const uint8_t* Data, int Length);
// XMP_Info becomes the packet; False when the segment is not XMP.
bool LoadXMPFromAPP1(const uint8_t* Data, int Length, TIOParamsVals& Params);
// The APP1 body for XMP_Info: the signature and the packet.
std::vector<uint8_t> SaveXMPToBuffer(const TIOParamsVals& Params);

}  // namespace vindral
