/*
 * Puts typed calls that do not throw in front of RegistryStore. Reads go through ReadValue and,
 * for numbers, ReadFixed; writes turn the value into bytes and go through Write. Stored types are
 * not compared on reading: for numbers the size of the data decides. Numbers are kept in the
 * machine's byte order.
 */
#include "foundation/settings/RegistryHelpers.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryStore.h"

namespace vindral {

namespace {

RegistryStore& Store() {
  return RegistryStore::Instance();
}

// A missing value and a failed read look the same to the callers.
std::optional<RegValue> ReadValue(HKEY root, const std::string& path, const std::string& name) {
  try {
    return Store().GetValue(root, path, name);
  } catch (...) {
    return std::nullopt;
  }
}

// The value's data in a buffer of Width bytes; nothing when it is missing or
// longer. Shorter data fills the low bytes and the rest stays zero.
template <typename T>
std::optional<T> ReadFixed(HKEY root, const std::string& path, const std::string& name) {
  auto value = ReadValue(root, path, name);
  // On a little-endian machine the bytes 34 12 read as a 4-byte integer give 0x1234, while five
  // bytes give nothing. Empty data counts as present and reads as 0, not as the caller's default.
  if (!value || value->Data.size() > sizeof(T)) return std::nullopt;
  unsigned char buffer[sizeof(T)] = {};
  // An empty vector may return a null pointer, which memcpy must not get.
  if (!value->Data.empty()) std::memcpy(buffer, value->Data.data(), value->Data.size());
  T result;
  std::memcpy(&result, buffer, sizeof(T));
  return result;
}

template <typename T>
std::vector<uint8_t> Bytes(T value) {
  std::vector<uint8_t> data(sizeof(T));
  std::memcpy(data.data(), &value, sizeof(T));
  return data;
}

// The closing zero is part of the data: "ab" takes three bytes and an empty text one, which keeps
// it apart from a value without data.
std::vector<uint8_t> TextBytes(const std::string& text) {
  std::vector<uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

bool Write(HKEY root, const std::string& path, const std::string& name, uint32_t type,
           const std::vector<uint8_t>& data) {
  try {
    return Store().SetValue(root, path, name, type, data);
  } catch (...) {
    return false;
  }
}

bool OnlySeparators(const std::string& path) {
  return SplitRegistryPath(path).empty();
}

// Depth of nesting at which a tree is taken to be broken rather than deep.
constexpr int kMaxKeyDepth = 512;

// Deletes the subkeys first and the key itself once its list is empty. A failure stops the work
// there, and what was deleted before stays deleted. The loop relies on a successful deletion
// taking the name off the list, which is read anew each round.
bool DeleteTree(HKEY root, const std::string& path, int depth) {
  // The top key has depth 0, so 512 levels below it are accepted and the next is refused.
  if (depth > kMaxKeyDepth) return false;
  for (;;) {
    auto names = Store().SubKeyNames(root, path);
    if (!names) return false;
    if (names->empty()) return Store().DeleteKey(root, path);
    // Always the first subkey again: the list shrinks with each deletion.
    if (!DeleteTree(root, path + "\\" + names->front(), depth + 1)) return false;
  }
}

}  // namespace

bool RegKeyCreate(HKEY MainKey, const std::string& SubKey) {
  try {
    return Store().CreateKey(MainKey, SubKey);
  } catch (...) {
    return false;
  }
}

bool RegKeyDelete(HKEY MainKey, const std::string& SubKey) {
  // An empty path opens the root itself; deleting "its" tree would wipe the
  // whole root before failing on the root, so it fails at once.
  if (OnlySeparators(SubKey)) return false;
  try {
    return DeleteTree(MainKey, SubKey, 0);
  } catch (...) {
    return false;
  }
}

bool RegValueDelete(HKEY MainKey, const std::string& SubKey, const std::string& ValName) {
  try {
    return Store().DeleteValue(MainKey, SubKey, ValName);
  } catch (...) {
    return false;
  }
}

bool RegKeyExists(HKEY MainKey, const std::string& SubKey) {
  try {
    return Store().KeyExists(MainKey, SubKey);
  } catch (...) {
    return false;
  }
}

bool RegValueExists(HKEY MainKey, const std::string& SubKey, const std::string& ValName) {
  return ReadValue(MainKey, SubKey, ValName).has_value();
}

// REG_NONE is also code 0, so the type alone does not show whether the value exists: a float
// written here gives 0 with Size 8, a missing value 0 with Size 0.
int RegGetType(HKEY MainKey, const std::string& SubKey, const std::string& ValName, int& Size) {
  Size = 0;
  auto value = ReadValue(MainKey, SubKey, ValName);
  if (!value) return 0;
  Size = static_cast<int>(value->Data.size());
  return static_cast<int>(value->Type);
}

bool RegReadBool(HKEY MainKey, const std::string& SubKey, const std::string& ValName, bool ValDef) {
  auto value = ReadFixed<uint32_t>(MainKey, SubKey, ValName);
  return value ? *value != 0 : ValDef;
}

int32_t RegReadInteger(HKEY MainKey, const std::string& SubKey, const std::string& ValName, int32_t ValDef) {
  return ReadFixed<int32_t>(MainKey, SubKey, ValName).value_or(ValDef);
}

// The bytes are taken as a double, not converted: a 1 stored by RegWriteInteger does not read as
// 1.0.
double RegReadFloat(HKEY MainKey, const std::string& SubKey, const std::string& ValName, double ValDef) {
  return ReadFixed<double>(MainKey, SubKey, ValName).value_or(ValDef);
}

TDateTime RegReadDateTime(HKEY MainKey, const std::string& SubKey, const std::string& ValName, TDateTime ValDef) {
  return ReadFixed<double>(MainKey, SubKey, ValName).value_or(ValDef);
}

std::string RegReadString(HKEY MainKey, const std::string& SubKey, const std::string& ValName,
                          const std::string& ValDef) {
  auto value = ReadValue(MainKey, SubKey, ValName);
  // No data gives the default, but a lone zero byte is a stored empty text and gives an empty
  // string.
  if (!value || value->Data.empty()) return ValDef;
  const auto& data = value->Data;
  // The end of the data also ends the text, so the zero byte may be missing.
  size_t end = 0;
  while (end < data.size() && data[end] != 0) ++end;
  return std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(end));
}

bool RegWriteBool(HKEY MainKey, const std::string& SubKey, const std::string& ValName, bool Value) {
  return Write(MainKey, SubKey, ValName, REG_DWORD, Bytes<uint32_t>(Value ? 1 : 0));
}

// Same type and size as a stored bool, so RegReadBool can read it too: 5 gives true.
bool RegWriteInteger(HKEY MainKey, const std::string& SubKey, const std::string& ValName, int32_t Value) {
  return Write(MainKey, SubKey, ValName, REG_DWORD, Bytes<int32_t>(Value));
}

// The registry has no floating-point type, so the eight bytes go in as REG_NONE and RegReadFloat
// goes by their number.
bool RegWriteFloat(HKEY MainKey, const std::string& SubKey, const std::string& ValName, double Value) {
  return Write(MainKey, SubKey, ValName, REG_NONE, Bytes<double>(Value));
}

bool RegWriteDateTime(HKEY MainKey, const std::string& SubKey, const std::string& ValName, TDateTime Value) {
  return Write(MainKey, SubKey, ValName, REG_NONE, Bytes<double>(Value));
}

bool RegWriteString(HKEY MainKey, const std::string& SubKey, const std::string& ValName, const std::string& Value) {
  return Write(MainKey, SubKey, ValName, REG_SZ, TextBytes(Value));
}

// Differs from RegWriteString in the type alone; RegReadString treats both alike.
bool RegWriteExpandString(HKEY MainKey, const std::string& SubKey, const std::string& ValName,
                          const std::string& Value) {
  return Write(MainKey, SubKey, ValName, REG_EXPAND_SZ, TextBytes(Value));
}

}  // namespace vindral
