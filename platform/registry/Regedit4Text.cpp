#include "Regedit4Text.h"

#include <cstdio>
#include <cstring>

namespace vindral {
namespace {

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

bool IsPlainString(const RegValue& value) {
  if (value.Type != REG_SZ || value.Data.empty() || value.Data.back() != 0) return false;
  for (size_t i = 0; i + 1 < value.Data.size(); ++i) {
    uint8_t b = value.Data[i];
    if (b == 0 || b == '\r' || b == '\n') return false;
  }
  return true;
}

std::string HexBytes(const std::vector<uint8_t>& data, const Regedit4Style& style) {
  std::string out;
  out.reserve(data.size() * 3);
  char buf[4];
  size_t nextBreak = style.HexBytesFirstLine > 0 ? size_t(style.HexBytesFirstLine) : 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) {
      out += ',';
      if (nextBreak && i == nextBreak) {
        out += "\\" + style.LineEnd;
        nextBreak += style.HexBytesPerLine > 0 ? size_t(style.HexBytesPerLine) : size_t(style.HexBytesFirstLine);
      }
    }
    std::snprintf(buf, sizeof buf, style.UpperCaseHex ? "%02X" : "%02x", data[i]);
    out += buf;
  }
  return out;
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const std::string& s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\' && pos < s.size()) c = s[pos++];
    out += c;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReadHexList(std::string_view text, std::vector<uint8_t>& out) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    int hi = HexDigit(text[i]);
    int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi * 16 + lo));
    i += 2;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size()) {
      if (text[i] != ',') return false;
      ++i;
    }
  }
  return true;
}

bool ReadData(const std::string& text, RegValue& value) {
  if (!text.empty() && text[0] == '"') {
    size_t pos = 0;
    std::string s;
    if (!ReadQuoted(text, pos, s) || !Trim(std::string_view(text).substr(pos)).empty()) return false;
    value.Type = REG_SZ;
    value.Data.assign(s.begin(), s.end());
    value.Data.push_back(0);
    return true;
  }
  if (text.rfind("dword:", 0) == 0) {
    std::string digits = Trim(std::string_view(text).substr(6));
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + uint32_t(d);
    }
    value.Type = REG_DWORD;
    value.Data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return true;
  }
  if (text.rfind("hex", 0) == 0) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    std::string kind = text.substr(3, colon - 3);
    value.Type = REG_BINARY;
    if (!kind.empty()) {
      if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')') return false;
      uint32_t t = 0;
      for (size_t i = 1; i + 1 < kind.size(); ++i) {
        int d = HexDigit(kind[i]);
        if (d < 0 || i > 8) return false;
        t = t * 16 + uint32_t(d);
      }
      value.Type = t;
    }
    return ReadHexList(std::string_view(text).substr(colon + 1), value.Data);
  }
  return false;
}

}  // namespace

std::string FormatRegedit4Value(const RegValue& value, const Regedit4Style& style) {
  std::string out = value.Name.empty() ? std::string("@") : Quote(value.Name);
  out += '=';
  if (IsPlainString(value)) {
    out += Quote(std::string(value.Data.begin(), value.Data.end() - 1));
  } else if (value.Type == REG_DWORD && value.Data.size() == 4) {
    char buf[16];
    uint32_t v = uint32_t(value.Data[0]) | uint32_t(value.Data[1]) << 8 | uint32_t(value.Data[2]) << 16 |
                 uint32_t(value.Data[3]) << 24;
    std::snprintf(buf, sizeof buf, style.UpperCaseHex ? "dword:%08X" : "dword:%08x", v);
    out += buf;
  } else if (value.Type == REG_BINARY) {
    out += "hex:" + HexBytes(value.Data, style);
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", value.Type);
    out += buf + HexBytes(value.Data, style);
  }
  return out;
}

void AppendRegedit4Key(std::string& out, const std::string& fullPath, const RegistryKey& key, bool recurse,
                       const std::string& lineEnd) {
  out += "[" + fullPath + "]" + lineEnd;
  Regedit4Style style;
  style.LineEnd = lineEnd;
  for (const auto& value : key.Values) out += FormatRegedit4Value(value, style) + lineEnd;
  out += lineEnd;
  if (recurse)
    for (const auto& sub : key.SubKeys) AppendRegedit4Key(out, fullPath + "\\" + sub->Name, *sub, true, lineEnd);
}

std::vector<Regedit4Problem> ParseRegedit4(std::string_view text, std::map<HKEY, RegistryKey>& roots) {
  std::vector<Regedit4Problem> problems;
  // Physical lines; a line ending in "\" continues on the next one.
  std::vector<std::pair<int, std::string>> lines;
  {
    int number = 0;
    size_t pos = 0;
    std::string pending;
    int pendingLine = 0;
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string line(text.substr(pos, end - pos));
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (pending.empty()) pendingLine = number;
      std::string piece = pending.empty() ? line : Trim(line);
      // Only hex data is continued: no other kind of line can end in "\".
      if (!piece.empty() && piece.back() == '\\' && pending.size() + piece.size() < (64u << 20)) {
        pending += Trim(piece.substr(0, piece.size() - 1));
        if (end >= text.size()) break;
        pos = end + 1;
        continue;
      }
      lines.emplace_back(pendingLine, pending + piece);
      pending.clear();
      if (end >= text.size()) break;
      pos = end + 1;
    }
    if (!pending.empty()) lines.emplace_back(pendingLine, pending);
  }

  bool headerSeen = false;
  RegistryKey* current = nullptr;
  for (auto& [number, raw] : lines) {
    std::string line = Trim(raw);
    if (!headerSeen) {
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      if (line.empty()) continue;
      if (line == kRegedit4Header || line == "Windows Registry Editor Version 5.00") {
        headerSeen = true;
        continue;
      }
      problems.push_back({number, "missing REGEDIT4 header"});
      headerSeen = true;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      current = nullptr;
      if (line.back() != ']') {
        problems.push_back({number, "unclosed key name"});
        continue;
      }
      std::string path = line.substr(1, line.size() - 2);
      bool remove = !path.empty() && path[0] == '-';
      if (remove) path.erase(0, 1);
      size_t slash = path.find('\\');
      HKEY root = RootKeyFromName(path.substr(0, slash));
      if (!root) {
        problems.push_back({number, "unknown root key"});
        continue;
      }
      std::string sub = slash == std::string::npos ? std::string() : path.substr(slash + 1);
      RegistryKey& rootKey = roots[root];
      if (remove) {
        auto levels = SplitRegistryPath(sub);
        if (levels.empty()) continue;
        std::string last = levels.back();
        levels.pop_back();
        RegistryKey* parent = &rootKey;
        for (const auto& level : levels)
          if (parent) parent = parent->FindSubKey(level);
        if (parent) parent->RemoveSubKey(last);
      } else {
        current = &rootKey.Create(sub);
      }
      continue;
    }
    if (!current) {
      problems.push_back({number, "value outside a key"});
      continue;
    }
    RegValue value;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, value.Name)) {
      problems.push_back({number, "unreadable value name"});
      continue;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') {
      problems.push_back({number, "missing '='"});
      continue;
    }
    std::string data = Trim(std::string_view(line).substr(pos + 1));
    if (data == "-") {
      current->RemoveValue(value.Name);
      continue;
    }
    if (!ReadData(data, value)) {
      problems.push_back({number, "unreadable value data"});
      continue;
    }
    current->SetValue(std::move(value));
  }
  return problems;
}

}  // namespace vindral
