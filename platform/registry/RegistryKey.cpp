#include "RegistryKey.h"

#include <QString>
#include <algorithm>

namespace vindral {

namespace {

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

}  // namespace

// Names compare by one key, their upper-case form, so that the order is the
// same whichever kinds of names meet (ASCII, umlauts, bytes that are no
// UTF-8) and sorted insertion keeps a well-ordered list.
static QString NameKey(std::string_view s) {
  QString text = QString::fromUtf8(s.data(), qsizetype(s.size()));
  if (text.toUtf8() == QByteArray(s.data(), qsizetype(s.size()))) return text.toUpper();
  // Not UTF-8: the bytes themselves, only ASCII letters folded.
  QString bytes = QString::fromLatin1(s.data(), qsizetype(s.size()));
  for (QChar& c : bytes)
    if (c >= QChar('a') && c <= QChar('z')) c = QChar(c.unicode() - 32);
  return bytes;
}

int RegistryNameCompare(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      char x = FoldAscii(a[i]), y = FoldAscii(b[i]);
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  int c = NameKey(a).compare(NameKey(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool RegistryNamesEqual(std::string_view a, std::string_view b) { return RegistryNameCompare(a, b) == 0; }

std::vector<std::string> SplitRegistryPath(std::string_view path) {
  std::vector<std::string> levels;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) levels.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return levels;
}

RegistryKey::RegistryKey(const RegistryKey& other) : Name(other.Name), Values(other.Values) {
  for (const auto& sub : other.SubKeys) SubKeys.push_back(std::make_unique<RegistryKey>(*sub));
}

RegistryKey& RegistryKey::operator=(const RegistryKey& other) {
  if (this != &other) {
    RegistryKey copy(other);
    Name = std::move(copy.Name);
    Values = std::move(copy.Values);
    SubKeys = std::move(copy.SubKeys);
  }
  return *this;
}

RegistryKey* RegistryKey::FindSubKey(std::string_view name) const {
  for (const auto& sub : SubKeys)
    if (RegistryNamesEqual(sub->Name, name)) return sub.get();
  return nullptr;
}

RegistryKey& RegistryKey::AddSubKey(std::string_view name) {
  if (RegistryKey* found = FindSubKey(name)) return *found;
  auto pos = std::lower_bound(SubKeys.begin(), SubKeys.end(), name,
                              [](const std::unique_ptr<RegistryKey>& k, std::string_view n) {
                                return RegistryNameCompare(k->Name, n) < 0;
                              });
  return **SubKeys.insert(pos, std::make_unique<RegistryKey>(std::string(name)));
}

bool RegistryKey::RemoveSubKey(std::string_view name) {
  for (auto it = SubKeys.begin(); it != SubKeys.end(); ++it)
    if (RegistryNamesEqual((*it)->Name, name)) {
      SubKeys.erase(it);
      return true;
    }
  return false;
}

const RegValue* RegistryKey::FindValue(std::string_view name) const {
  for (const auto& value : Values)
    if (RegistryNamesEqual(value.Name, name)) return &value;
  return nullptr;
}

void RegistryKey::SetValue(RegValue value) {
  for (auto& existing : Values)
    if (RegistryNamesEqual(existing.Name, value.Name)) {
      // The name keeps the spelling it was created with, as in the system.
      existing.Type = value.Type;
      existing.Data = std::move(value.Data);
      return;
    }
  Values.push_back(std::move(value));
}

bool RegistryKey::RemoveValue(std::string_view name) {
  for (auto it = Values.begin(); it != Values.end(); ++it)
    if (RegistryNamesEqual(it->Name, name)) {
      Values.erase(it);
      return true;
    }
  return false;
}

RegistryKey* RegistryKey::Find(std::string_view path) const {
  const RegistryKey* key = this;
  for (const auto& level : SplitRegistryPath(path)) {
    key = key->FindSubKey(level);
    if (!key) return nullptr;
  }
  return const_cast<RegistryKey*>(key);
}

RegistryKey& RegistryKey::Create(std::string_view path) {
  RegistryKey* key = this;
  for (const auto& level : SplitRegistryPath(path)) key = &key->AddSubKey(level);
  return *key;
}

}  // namespace vindral
