/*
 * Finds the version section of an ELF file and parses its bytes into a TVersionRecord.
 * ReadVersionRecord checks the header, loads the section name table, then walks the section
 * headers until a name matches and passes that section's bytes to ParseVersionRecord. Reads go
 * through FileBytes, which checks them against the file size, and numbers are assembled byte by
 * byte, so both ELF widths and byte orders work on any host.
 */
#include "foundation/program/VersionRecord.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace vindral {

namespace {

// Keeps a reference to the stream, which must outlive it; the size is taken once, at construction.
class FileBytes {
 public:
  explicit FileBytes(std::ifstream& in) : FIn(in) {
    FIn.seekg(0, std::ios::end);
    FSize = static_cast<uint64_t>(FIn.tellg());
  }
  bool Read(uint64_t offset, void* out, size_t count) {
    // Subtracting avoids the wrap that offset + count could have. With a size of 100, offset 90
    // and count 20 fail because 20 > 10.
    if (offset > FSize || count > FSize - offset) return false;
    FIn.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(FIn.read(static_cast<char*>(out), static_cast<std::streamsize>(count)));
  }
  uint64_t Number(const unsigned char* p, unsigned size, bool big) const {
    uint64_t v = 0;
    // Takes the lowest-order byte first: the bytes 01 02 give 0x0102 when big, else 0x0201.
    for (unsigned i = 0; i < size; ++i) v |= uint64_t(p[big ? size - 1 - i : i]) << (8 * i);
    return v;
  }

 private:
  std::ifstream& FIn;
  uint64_t FSize = 0;
};

// strtoul stops at the dot by itself. "5.2" sets the first two numbers and leaves the others as
// they were.
void ParseNumbers(const std::string& text, uint16_t (&out)[4]) {
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint16_t>(std::strtoul(text.c_str() + pos, nullptr, 10));
    pos = text.find('.', pos);
    if (pos == std::string::npos) break;
    ++pos;
  }
}

}  // namespace

std::string TVersionRecord::Text(const std::string& name) const {
  auto it = Strings.find(name);
  return it == Strings.end() ? std::string() : it->second;
}

bool ParseVersionRecord(const std::string& bytes, TVersionRecord& Record) {
  size_t pos = 0;
  // Takes the next NUL-terminated string; an unterminated rest gives false and does not move pos.
  auto next = [&](std::string& out) {
    size_t end = bytes.find('\0', pos);
    if (end == std::string::npos) return false;
    out = bytes.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  std::string magic;
  if (!next(magic) || magic != kVersionMagic) return false;
  // Reset only once the magic matches, so a refused section leaves the caller's record alone and
  // an accepted one keeps no old entries.
  Record = TVersionRecord{};
  std::string key, value;
  // Keys and values alternate. An empty key or a cut-off pair ends the list; the pairs before it
  // stay and the parse still succeeds.
  while (next(key) && !key.empty() && next(value)) {
    if (key == "FixedFileVersion") {
      ParseNumbers(value, Record.FileVersion);
    } else if (key == "FixedProductVersion") {
      ParseNumbers(value, Record.ProductVersion);
    } else if (key == "FileFlags") {
      Record.FileFlags = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else {
      Record.Strings[key] = value;
    }
  }
  return true;
}

TVersionReadResult ReadVersionRecord(const std::string& FileName, TVersionRecord& Record) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return TVersionReadResult::ReadError;
  FileBytes file(in);
  unsigned char ident[64];
  // 52 bytes is the 32-bit ELF header; the 64-bit one is read again below at its full 64.
  if (!file.Read(0, ident, 52)) return TVersionReadResult::NoVersionInfo;
  if (std::memcmp(ident,
                  "\x7F"
                  "ELF",
                  4) != 0 ||
      (ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2))
    return TVersionReadResult::NoVersionInfo;
  const bool wide = ident[4] == 2, big = ident[5] == 2;
  if (wide && !file.Read(0, ident, 64)) return TVersionReadResult::NoVersionInfo;
  const uint64_t shoff = file.Number(ident + (wide ? 40 : 32), wide ? 8 : 4, big);
  const unsigned shentsize = static_cast<unsigned>(file.Number(ident + (wide ? 58 : 46), 2, big));
  const unsigned shnum = static_cast<unsigned>(file.Number(ident + (wide ? 60 : 48), 2, big));
  const unsigned shstrndx = static_cast<unsigned>(file.Number(ident + (wide ? 62 : 50), 2, big));
  // An entry must hold at least the bytes that section() reads. Larger entries work, as shentsize
  // is used as the stride.
  if (shoff == 0 || shnum == 0 || shstrndx >= shnum || shentsize < (wide ? 64u : 40u))
    return TVersionReadResult::NoVersionInfo;

  struct Section {
    uint32_t Name;
    uint64_t Offset, Size;
    uint32_t Type;
  };
  auto section = [&](unsigned index, Section& out) {
    unsigned char h[64];
    if (!file.Read(shoff + uint64_t(index) * shentsize, h, wide ? 64 : 40)) return false;
    out.Name = static_cast<uint32_t>(file.Number(h, 4, big));
    out.Type = static_cast<uint32_t>(file.Number(h + 4, 4, big));
    out.Offset = file.Number(h + (wide ? 24 : 16), wide ? 8 : 4, big);
    out.Size = file.Number(h + (wide ? 32 : 20), wide ? 8 : 4, big);
    return true;
  };
  Section names{};
  // The size comes from the file, so it is bounded before memory is allocated for it.
  if (!section(shstrndx, names) || names.Size > (1u << 24)) return TVersionReadResult::ReadError;
  std::string nameTable(names.Size, '\0');
  if (!file.Read(names.Offset, nameTable.data(), nameTable.size())) return TVersionReadResult::ReadError;
  for (unsigned i = 0; i < shnum; ++i) {
    Section s{};
    if (!section(i, s)) return TVersionReadResult::ReadError;
    // The range check keeps the start inside the table, and the string's own terminator stops
    // strcmp at a last name without NUL.
    if (s.Name >= nameTable.size() || std::strcmp(nameTable.c_str() + s.Name, kVersionSection) != 0) continue;
    // A NOBITS section has a size but no bytes in the file to read.
    if (s.Type == 8 /* SHT_NOBITS */ || s.Size > (1u << 20)) return TVersionReadResult::NoVersionInfo;
    std::string bytes(s.Size, '\0');
    if (!file.Read(s.Offset, bytes.data(), bytes.size())) return TVersionReadResult::ReadError;
    return ParseVersionRecord(bytes, Record) ? TVersionReadResult::Found : TVersionReadResult::NoVersionInfo;
  }
  return TVersionReadResult::NoVersionInfo;
}

}  // namespace vindral
