/*
 * Reads one block from the stream and tests each byte offset in it for a TIFF header, in either
 * byte order.
 */
#include "imaging/io/PxEXIFHeader.h"

#include <vector>

namespace vindral {

int64_t FindTIFFHeader(TStream& Stream) {
  const int64_t AStart = Stream.Position();
  const int64_t ASize = Stream.Size();
  std::vector<uint8_t> ABuffer(131072);
  int64_t Got = Stream.Read(ABuffer.data(), static_cast<int64_t>(ABuffer.size()));
  // Restored before the scan, so both returns leave the stream where it was.
  Stream.SetPosition(AStart);
  // A header needs eight bytes, so a shorter read skips the loop and gives -1.
  for (int64_t AI = 0; AI + 8 <= Got; ++AI) {
    const uint8_t* AP = ABuffer.data() + AI;
    bool ALittle = AP[0] == 'I' && AP[1] == 'I';
    if (!ALittle && !(AP[0] == 'M' && AP[1] == 'M')) continue;
    uint32_t AMagic = ALittle ? (AP[2] | AP[3] << 8) : (AP[2] << 8 | AP[3]);
    uint32_t AOffset = ALittle
                           ? (uint32_t(AP[4]) | uint32_t(AP[5]) << 8 | uint32_t(AP[6]) << 16 | uint32_t(AP[7]) << 24)
                           : (uint32_t(AP[4]) << 24 | uint32_t(AP[5]) << 16 | uint32_t(AP[6]) << 8 | uint32_t(AP[7]));
    // The offset check weeds out chance matches of the four signature bytes in other data.
    if ((AMagic == 42 || AMagic == 0x4F52 || AMagic == 0x5352) && static_cast<int64_t>(AOffset) < ASize) return AI;
  }
  return -1;
}

}  // namespace vindral
