#include "imaging/io/PxEXIFHeader.h"

#include <vector>

namespace vindral {

int64_t FindTIFFHeader(TStream& Stream) {
  const int64_t start = Stream.Position();
  const int64_t size = Stream.Size();
  std::vector<uint8_t> buffer(131072);
  int64_t got = Stream.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
  Stream.SetPosition(start);
  for (int64_t i = 0; i + 8 <= got; ++i) {
    const uint8_t* p = buffer.data() + i;
    bool little = p[0] == 'I' && p[1] == 'I';
    if (!little && !(p[0] == 'M' && p[1] == 'M')) continue;
    uint32_t magic = little ? (p[2] | p[3] << 8) : (p[2] << 8 | p[3]);
    uint32_t offset = little ? (uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24)
                             : (uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | uint32_t(p[7]));
    if ((magic == 42 || magic == 0x4F52 || magic == 0x5352) && static_cast<int64_t>(offset) < size) return i;
  }
  return -1;
}

}  // namespace vindral
