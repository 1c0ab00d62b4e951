/*
 * Computes CRC-16 and CRC-32 over strings and files. Files go through one read loop that hands
 * each block to a callback, and the callback carries the running CRC on, so a file gives the same
 * number as a string of the same bytes. A file that cannot be read gives 0, as an empty one does.
 */
#include "foundation/text/Checksums.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <functional>
#include <vector>

namespace vindral {

namespace {

const std::array<uint16_t, 256>& Crc16Table() {
  static const auto table = [] {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t value = i << 8;
      // Only bit 15 is tested, so bits shifted beyond it have no effect and the 16-bit cast drops
      // them: entry 1 ends as 0x1021.
      for (int bit = 0; bit < 8; ++bit) value = (value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1;
      t[i] = uint16_t(value);
    }
    return t;
  }();
  return table;
}

uint32_t Crc16Update(uint32_t crc, const unsigned char* data, size_t size) {
  const auto& table = Crc16Table();
  // The mask keeps crc >> 8 below 256, within the table.
  for (size_t i = 0; i < size; ++i) crc = ((crc << 8) ^ table[crc >> 8] ^ data[i]) & 0xFFFF;
  return crc;
}

// Feeds the whole file to update in 64 KB blocks; False on any failure.
bool ReadBlocks(const std::string& fileName, const std::function<void(const unsigned char*, size_t)>& update) {
  // O_NONBLOCK keeps open from waiting for a writer on a FIFO.
  int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::vector<unsigned char> block(65536);
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    update(block.data(), size_t(n));
  }
  close(fd);
  return ok;
}

}  // namespace

int GetCRC16FromString(const std::string& S) {
  return int(Crc16Update(0, reinterpret_cast<const unsigned char*>(S.data()), S.size()));
}

int GetCRC16FromFile(const std::string& FileName) {
  uint32_t crc = 0;
  if (!ReadBlocks(FileName, [&](const unsigned char* data, size_t size) { crc = Crc16Update(crc, data, size); }))
    return 0;
  return int(crc);
}

int GetCRC32FromString(const std::string& S) {
  uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(S.data()), S.size());
  // Narrowed to 32 bits before it turns signed: 0xCBF43926 becomes -873187034.
  return int32_t(uint32_t(crc));
}

int GetCRC32FromFile(const std::string& FileName) {
  uLong crc = crc32_z(0, nullptr, 0);
  if (!ReadBlocks(FileName, [&](const unsigned char* data, size_t size) { crc = crc32_z(crc, data, size); })) return 0;
  return int32_t(uint32_t(crc));
}

}  // namespace vindral
