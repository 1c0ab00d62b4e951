#pragma once
// Root handles and value types of the Windows registry, with their numbers,
// so settings, scripts and exported files keep the values they always had.

#include <cstdint>
#include <string>
#include <vector>

namespace vindral {

using HKEY = uint32_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_DWORD_BIG_ENDIAN = 5;
constexpr uint32_t REG_LINK = 6;
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_QWORD = 11;

struct RegValue {
  std::string Name;  // empty: the key's default value
  uint32_t Type = REG_NONE;
  std::vector<uint8_t> Data;
};

// "HKEY_CURRENT_USER" for its handle; empty for an unknown handle.
std::string RootKeyName(HKEY Root);
// The handle for "HKEY_CURRENT_USER" or "HKCU" (any case); 0 when unknown.
HKEY RootKeyFromName(const std::string& Name);

}  // namespace vindral
