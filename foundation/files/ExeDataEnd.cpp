/*
 * Finds the end of an ELF file's own contents by taking the furthest end among its headers,
 * program segments and sections. GetExeDataEnd opens the file, ElfReader.Open settles word size
 * and byte order, and DataEnd then walks both tables through the reader's number routines. Open
 * must succeed first, since every later read depends on those two settings. A range that leaves
 * the file makes the whole result 0, so a truncated file yields no partial answer.
 */
#include "foundation/files/ExeDataEnd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "foundation/files/Paths.h"

namespace vindral {

namespace {

constexpr uint32_t kSectionNoBits = 8;  // SHT_NOBITS: takes no room in the file

class ElfReader {
 public:
  explicit ElfReader(int fd, uint64_t fileSize) : FFd(fd), FFileSize(fileSize) {}

  bool Open() {
    unsigned char ident[16];
    if (!Read(0, ident, sizeof ident)) return false;
    if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return false;
    if (ident[4] != 1 && ident[4] != 2) return false;
    if (ident[5] != 1 && ident[5] != 2) return false;
    FWide = ident[4] == 2;
    FBigEndian = ident[5] == 2;
    return true;
  }

  bool Wide() const { return FWide; }

  // An unsigned number of size bytes at the file offset.
  std::optional<uint64_t> Number(uint64_t offset, unsigned size) {
    unsigned char bytes[8];
    if (size > sizeof bytes || !Read(offset, bytes, size)) return std::nullopt;
    uint64_t value = 0;
    // Builds the value from its lowest byte up, whatever the byte order of this machine. The
    // big-endian bytes 12 34 (hex) are taken from the back: 34 first, then 12 shifted by 8, giving
    // 1234.
    for (unsigned i = 0; i < size; ++i) value |= uint64_t(bytes[FBigEndian ? size - 1 - i : i]) << (8 * i);
    return value;
  }

  // A word of the file's address size (4 or 8 bytes).
  std::optional<uint64_t> Address(uint64_t offset) { return Number(offset, FWide ? 8 : 4); }

  uint64_t FileSize() const { return FFileSize; }

 private:
  bool Read(uint64_t offset, unsigned char* out, size_t size) {
    // Compares by subtraction because offset + size could wrap around for a damaged offset and
    // then pass the test.
    if (offset > FFileSize || size > FFileSize - offset) return false;
    size_t done = 0;
    while (done < size) {
      // pread may deliver less than asked for, so it is repeated from where it stopped; an early
      // end of the file counts as failure.
      ssize_t n = pread(FFd, out + done, size - done, off_t(offset + done));
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

  int FFd;
  uint64_t FFileSize;
  bool FWide = false, FBigEndian = false;
};

// The end of the ELF file's own data, or nothing when it is damaged.
std::optional<uint64_t> DataEnd(ElfReader& elf) {
  const bool w = elf.Wide();
  auto phoff = elf.Address(w ? 32 : 28), shoff = elf.Address(w ? 40 : 32);
  auto ehsize = elf.Number(w ? 52 : 40, 2), phentsize = elf.Number(w ? 54 : 42, 2), phnum = elf.Number(w ? 56 : 44, 2);
  auto shentsize = elf.Number(w ? 58 : 46, 2), shnum = elf.Number(w ? 60 : 48, 2);
  if (!phoff || !shoff || !ehsize || !phentsize || !phnum || !shentsize || !shnum) return std::nullopt;

  const uint64_t size = elf.FileSize();
  uint64_t end = *ehsize;
  // Accepts a range only when it lies wholly inside the file, and moves end forward, never back,
  // so the order of the tables does not matter.
  const auto extend = [&](uint64_t offset, uint64_t length) {
    if (offset > size || length > size - offset) return false;
    end = std::max(end, offset + length);
    return true;
  };

  if (*phnum > 0) {
    // An entry smaller than the format's own size would make the field reads below run into the
    // next entry. Larger entries are fine, as the step uses the size from the header.
    if (*phentsize < (w ? 56u : 32u) || !extend(*phoff, *phnum * *phentsize)) return std::nullopt;
    for (uint64_t i = 0; i < *phnum; ++i) {
      uint64_t entry = *phoff + i * *phentsize;
      auto offset = elf.Address(entry + (w ? 8 : 4)), fileSize = elf.Address(entry + (w ? 32 : 16));
      if (!offset || !fileSize || !extend(*offset, *fileSize)) return std::nullopt;
    }
  }

  uint64_t sections = *shnum;
  if (*shoff != 0) {
    if (*shentsize < (w ? 64u : 40u)) return std::nullopt;
    if (sections == 0) {  // more sections than 16 bits hold: the count is in section 0
      auto count = elf.Address(*shoff + (w ? 32 : 20));
      if (!count) return std::nullopt;
      sections = *count;
    }
    // The division keeps the product from overflowing with a huge count: in a file of 6400 bytes
    // with 64-byte entries, more than 100 sections are refused before multiplying.
    if (sections > size / *shentsize || !extend(*shoff, sections * *shentsize)) return std::nullopt;
    for (uint64_t i = 0; i < sections; ++i) {
      uint64_t entry = *shoff + i * *shentsize;
      auto type = elf.Number(entry + 4, 4);
      auto offset = elf.Address(entry + (w ? 24 : 16)), length = elf.Address(entry + (w ? 32 : 20));
      if (!type || !offset || !length) return std::nullopt;
      // Section 0 describes no data, and its length field may hold the section count read above,
      // so it must not be taken as a range.
      if (*type == kSectionNoBits || i == 0) continue;
      if (!extend(*offset, *length)) return std::nullopt;
    }
  }
  return end;
}

}  // namespace

uint32_t GetExeDataEnd(const std::string& FileName) {
  // O_NONBLOCK keeps the open from waiting on a named pipe without a writer; the check for a
  // regular file then turns such a file away.
  int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  uint32_t result = 0;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    ElfReader elf(fd, uint64_t(info.st_size));
    if (elf.Open()) {
      auto end = DataEnd(elf);
      if (end && *end <= 0xFFFFFFFFull) result = uint32_t(*end);
    }
  }
  close(fd);
  return result;
}

uint32_t GetExeDataEnd() {
  std::string program = ModuleFileName();
  return program.empty() ? 0 : GetExeDataEnd(program);
}

}  // namespace vindral
