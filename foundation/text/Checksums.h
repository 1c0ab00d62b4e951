#pragma once
// CRC-16 and CRC-32 of strings and files. Strings are taken byte by byte as
// they are stored (UTF-8 here); files are read whole in 64 KB blocks.

#include <cstdint>
#include <string>

namespace vindral {

// Polynomial $1021, most significant bit first, start 0, each byte folded in
// after the table step, no final inversion: "123456789" gives $BEEF.
int GetCRC16FromString(const std::string& S);
int GetCRC16FromFile(const std::string& FileName);
// The standard CRC-32 of IEEE 802.3, as a signed 32-bit number.
int GetCRC32FromString(const std::string& S);
int GetCRC32FromFile(const std::string& FileName);

}  // namespace vindral
