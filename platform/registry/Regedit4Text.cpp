/*
 * Writes registry keys and values as REGEDIT4 text and reads such text back into key trees.
 * Writing picks the shortest form that still keeps a value's type and bytes: quoted text, dword,
 * or a hex list. Reading first joins continued lines into logical ones, then walks these with a
 * current key that receives the value lines below its bracketed name. A line that can't be
 * understood adds a problem with its line number, and reading goes on with the next.
 */
#include "Regedit4Text.h"

#include <cstdio>
#include <cstring>

namespace vindral {
namespace {

// Backslashes and quotes get a backslash in front, which ReadQuoted takes off again: C:\a becomes
// "C:\\a".
std::string Quote(const std::string& Text) {
  std::string Out = "\"";
  for (char C : Text) {
    if (C == '\\' || C == '"') Out += '\\';
    Out += C;
  }
  Out += '"';
  return Out;
}

// Quoted text can't show a missing terminator, an inner zero or a line break, so a string with one
// of these is refused here and written as hex bytes.
bool IsPlainString(const RegValue& Value) {
  if (Value.Type != REG_SZ || Value.Data.empty() || Value.Data.back() != 0) return false;
  for (size_t I = 0; I + 1 < Value.Data.size(); ++I) {
    uint8_t B = Value.Data[I];
    if (B == 0 || B == '\r' || B == '\n') return false;
  }
  return true;
}

std::string HexBytes(const std::vector<uint8_t>& Data, const Regedit4Style& Style) {
  std::string Out;
  Out.reserve(Data.size() * 3);
  char Buf[4];
  // NextBreak is the index of the byte that starts the next line; 0 means the list is never
  // broken. With 20 bytes on the first line and 25 on the others, breaks fall before bytes 20, 45
  // and 70.
  size_t NextBreak = Style.HexBytesFirstLine > 0 ? size_t(Style.HexBytesFirstLine) : 0;
  for (size_t I = 0; I < Data.size(); ++I) {
    if (I) {
      Out += ',';
      if (NextBreak && I == NextBreak) {
        Out += "\\" + Style.LineEnd;
        NextBreak += Style.HexBytesPerLine > 0 ? size_t(Style.HexBytesPerLine) : size_t(Style.HexBytesFirstLine);
      }
    }
    std::snprintf(Buf, sizeof Buf, Style.UpperCaseHex ? "%02X" : "%02x", Data[I]);
    Out += Buf;
  }
  return Out;
}

std::string Trim(std::string_view S) {
  size_t A = 0, B = S.size();
  while (A < B && (S[A] == ' ' || S[A] == '\t' || S[A] == '\r')) ++A;
  while (B > A && (S[B - 1] == ' ' || S[B - 1] == '\t' || S[B - 1] == '\r')) --B;
  return std::string(S.substr(A, B - A));
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const std::string& S, size_t& Pos, std::string& Out) {
  if (Pos >= S.size() || S[Pos] != '"') return false;
  ++Pos;
  Out.clear();
  while (Pos < S.size()) {
    char C = S[Pos++];
    if (C == '"') return true;
    // The character after a backslash is taken as it is, so \" doesn't end the text and \n gives a
    // plain n.
    if (C == '\\' && Pos < S.size()) C = S[Pos++];
    Out += C;
  }
  return false;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Accepts blanks around the bytes and a comma after the last one; empty text is a valid list of no
// bytes. On failure Out may hold the bytes read so far.
bool ReadHexList(std::string_view Text, std::vector<uint8_t>& Out) {
  Out.clear();
  size_t I = 0;
  while (I < Text.size()) {
    while (I < Text.size() && (Text[I] == ' ' || Text[I] == '\t')) ++I;
    if (I >= Text.size()) break;
    int Hi = HexDigit(Text[I]);
    // A byte needs two digits: a lone one at the end leaves Lo at -1 and fails the list.
    int Lo = I + 1 < Text.size() ? HexDigit(Text[I + 1]) : -1;
    if (Hi < 0 || Lo < 0) return false;
    Out.push_back(uint8_t(Hi * 16 + Lo));
    I += 2;
    while (I < Text.size() && (Text[I] == ' ' || Text[I] == '\t')) ++I;
    if (I < Text.size()) {
      if (Text[I] != ',') return false;
      ++I;
    }
  }
  return true;
}

bool ReadData(const std::string& Text, RegValue& Value) {
  if (!Text.empty() && Text[0] == '"') {
    size_t Pos = 0;
    std::string S;
    if (!ReadQuoted(Text, Pos, S) || !Trim(std::string_view(Text).substr(Pos)).empty()) return false;
    Value.Type = REG_SZ;
    Value.Data.assign(S.begin(), S.end());
    // The text form leaves out the terminating zero, and IsPlainString requires it when the value
    // is written again.
    Value.Data.push_back(0);
    return true;
  }
  if (Text.rfind("dword:", 0) == 0) {
    std::string Digits = Trim(std::string_view(Text).substr(6));
    // Eight hex digits fill 32 bits exactly, so V can't overflow; fewer are accepted.
    if (Digits.empty() || Digits.size() > 8) return false;
    uint32_t V = 0;
    for (char C : Digits) {
      int D = HexDigit(C);
      if (D < 0) return false;
      V = V * 16 + uint32_t(D);
    }
    Value.Type = REG_DWORD;
    // Stored least significant byte first: dword:00000102 becomes 02 01 00 00.
    Value.Data = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    return true;
  }
  if (Text.rfind("hex", 0) == 0) {
    size_t Colon = Text.find(':');
    if (Colon == std::string::npos) return false;
    // What stands between "hex" and the colon: nothing for binary data, or a type number in
    // parentheses, as "(7)" in "hex(7):".
    std::string Kind = Text.substr(3, Colon - 3);
    Value.Type = REG_BINARY;
    if (!Kind.empty()) {
      if (Kind.size() < 3 || Kind.front() != '(' || Kind.back() != ')') return false;
      uint32_t T = 0;
      for (size_t I = 1; I + 1 < Kind.size(); ++I) {
        int D = HexDigit(Kind[I]);
        if (D < 0 || I > 8) return false;
        T = T * 16 + uint32_t(D);
      }
      Value.Type = T;
    }
    return ReadHexList(std::string_view(Text).substr(Colon + 1), Value.Data);
  }
  return false;
}

}  // namespace

// The order of the cases matters: a string or dword whose data doesn't fit its short form falls
// through to the last case, where the type number, in hex as ReadData expects it, keeps its type.
std::string FormatRegedit4Value(const RegValue& Value, const Regedit4Style& Style) {
  std::string Out = Value.Name.empty() ? std::string("@") : Quote(Value.Name);
  Out += '=';
  if (IsPlainString(Value)) {
    Out += Quote(std::string(Value.Data.begin(), Value.Data.end() - 1));
  } else if (Value.Type == REG_DWORD && Value.Data.size() == 4) {
    char Buf[16];
    uint32_t V = uint32_t(Value.Data[0]) | uint32_t(Value.Data[1]) << 8 | uint32_t(Value.Data[2]) << 16 |
                 uint32_t(Value.Data[3]) << 24;
    std::snprintf(Buf, sizeof Buf, Style.UpperCaseHex ? "dword:%08X" : "dword:%08x", V);
    Out += Buf;
  } else if (Value.Type == REG_BINARY) {
    Out += "hex:" + HexBytes(Value.Data, Style);
  } else {
    char Buf[24];
    std::snprintf(Buf, sizeof Buf, "hex(%x):", Value.Type);
    Out += Buf + HexBytes(Value.Data, Style);
  }
  return Out;
}

// Writes the key, its values and a blank line, then with Recurse each subkey under its full path.
// The REGEDIT4 header is not written here.
void AppendRegedit4Key(std::string& Out, const std::string& FullPath, const RegistryKey& Key, bool Recurse,
                       const std::string& LineEnd) {
  Out += "[" + FullPath + "]" + LineEnd;
  Regedit4Style Style;
  Style.LineEnd = LineEnd;
  for (const auto& Value : Key.Values) Out += FormatRegedit4Value(Value, Style) + LineEnd;
  Out += LineEnd;
  if (Recurse)
    for (const auto& Sub : Key.SubKeys) AppendRegedit4Key(Out, FullPath + "\\" + Sub->Name, *Sub, true, LineEnd);
}

std::vector<Regedit4Problem> ParseRegedit4(std::string_view Text, std::map<HKEY, RegistryKey>& Roots) {
  std::vector<Regedit4Problem> Problems;
  // Physical lines; a line ending in "\" continues on the next one.
  std::vector<std::pair<int, std::string>> Lines;
  {
    int Number = 0;
    size_t Pos = 0;
    std::string Pending;
    int PendingLine = 0;
    while (Pos <= Text.size()) {
      size_t End = Text.find('\n', Pos);
      if (End == std::string_view::npos) End = Text.size();
      std::string Line(Text.substr(Pos, End - Pos));
      ++Number;
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      // A joined line is reported under the number of its first physical line.
      if (Pending.empty()) PendingLine = Number;
      std::string Piece = Pending.empty() ? Line : Trim(Line);
      // Only hex data is continued: no other kind of line can end in "\".
      if (!Piece.empty() && Piece.back() == '\\' && Pending.size() + Piece.size() < (64u << 20)) {
        // Drops the backslash and the blanks around the join: "hex:01,\" followed by "  02" gives
        // "hex:01,02".
        Pending += Trim(Piece.substr(0, Piece.size() - 1));
        if (End >= Text.size()) break;
        Pos = End + 1;
        continue;
      }
      Lines.emplace_back(PendingLine, Pending + Piece);
      Pending.clear();
      if (End >= Text.size()) break;
      Pos = End + 1;
    }
    // Text that ends right after a continuation backslash still has its collected part here.
    if (!Pending.empty()) Lines.emplace_back(PendingLine, Pending);
  }

  bool HeaderSeen = false;
  RegistryKey* Current = nullptr;
  for (auto& [Number, Raw] : Lines) {
    std::string Line = Trim(Raw);
    if (!HeaderSeen) {
      // A UTF-8 byte order mark would keep the first line from matching the header.
      if (Line.rfind("\xEF\xBB\xBF", 0) == 0) Line.erase(0, 3);
      if (Line.empty()) continue;
      if (Line == kRegedit4Header || Line == "Windows Registry Editor Version 5.00") {
        HeaderSeen = true;
        continue;
      }
      Problems.push_back({Number, "missing REGEDIT4 header"});
      // Set even though the header is missing, so that the problem is reported once and this line
      // is still read as content.
      HeaderSeen = true;
    }
    if (Line.empty() || Line[0] == ';') continue;
    if (Line[0] == '[') {
      // Cleared first, so that values below an unreadable or removed key are reported instead of
      // landing in the key before it.
      Current = nullptr;
      if (Line.back() != ']') {
        Problems.push_back({Number, "unclosed key name"});
        continue;
      }
      std::string Path = Line.substr(1, Line.size() - 2);
      // A minus after the bracket removes the key with the given path instead of creating it.
      bool Remove = !Path.empty() && Path[0] == '-';
      if (Remove) Path.erase(0, 1);
      size_t Slash = Path.find('\\');
      HKEY Root = RootKeyFromName(Path.substr(0, Slash));
      if (!Root) {
        Problems.push_back({Number, "unknown root key"});
        continue;
      }
      std::string Sub = Slash == std::string::npos ? std::string() : Path.substr(Slash + 1);
      RegistryKey& RootKey = Roots[Root];
      if (Remove) {
        auto Levels = SplitRegistryPath(Sub);
        // Without a subkey there is nothing to remove; a root itself is left alone.
        if (Levels.empty()) continue;
        std::string Last = Levels.back();
        Levels.pop_back();
        RegistryKey* Parent = &RootKey;
        for (const auto& Level : Levels)
          if (Parent) Parent = Parent->FindSubKey(Level);
        // Parent is null if a level on the way doesn't exist; the removal then does nothing and is
        // no problem.
        if (Parent) Parent->RemoveSubKey(Last);
      } else {
        Current = &RootKey.Create(Sub);
      }
      continue;
    }
    if (!Current) {
      Problems.push_back({Number, "value outside a key"});
      continue;
    }
    RegValue Value;
    size_t Pos = 0;
    if (Line[0] == '@') {
      // The default value: Value.Name stays empty, which FormatRegedit4Value writes as "@".
      Pos = 1;
    } else if (!ReadQuoted(Line, Pos, Value.Name)) {
      Problems.push_back({Number, "unreadable value name"});
      continue;
    }
    while (Pos < Line.size() && (Line[Pos] == ' ' || Line[Pos] == '\t')) ++Pos;
    if (Pos >= Line.size() || Line[Pos] != '=') {
      Problems.push_back({Number, "missing '='"});
      continue;
    }
    std::string Data = Trim(std::string_view(Line).substr(Pos + 1));
    // An unquoted minus as data deletes the value; a quoted one is ordinary text.
    if (Data == "-") {
      Current->RemoveValue(Value.Name);
      continue;
    }
    // Value is local to this line, so data that fails halfway never reaches the key.
    if (!ReadData(Data, Value)) {
      Problems.push_back({Number, "unreadable value data"});
      continue;
    }
    Current->SetValue(std::move(Value));
  }
  return Problems;
}

}  // namespace vindral
