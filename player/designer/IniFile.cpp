/*
 * Keeps an INI file in memory as an ordered list of sections with their keys, read once by the
 * constructor and written back by UpdateFile. Parse fills FSections, the readers and writers
 * search it through FindSection, and Text turns it into lines again. Changes stay in memory until
 * UpdateFile is called. Text inside is UTF-8; the file is written in Windows-1252. Comments, lines
 * without = and keys ahead of the first section are not kept, so rewriting a file drops them.
 */
#include "player/designer/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/text/CodePages.h"

namespace vindral {

namespace {

// Folds only the letters A to Z, so "Show" matches "SHOW", but Ä and ä stay different.
bool SameText(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    unsigned char X = static_cast<unsigned char>(A[I]);
    unsigned char Y = static_cast<unsigned char>(B[I]);
    if (X >= 'A' && X <= 'Z') X = X - 'A' + 'a';
    if (Y >= 'A' && Y <= 'Z') Y = Y - 'A' + 'a';
    if (X != Y) return false;
  }
  return true;
}

std::string Trim(const std::string& S) {
  std::size_t B = 0;
  std::size_t E = S.size();
  while (B < E && (S[B] == ' ' || S[B] == '\t' || S[B] == '\r' || S[B] == '\n')) ++B;
  while (E > B && (S[E - 1] == ' ' || S[E - 1] == '\t' || S[E - 1] == '\r' || S[E - 1] == '\n')) --E;
  return S.substr(B, E - B);
}

bool IsValidUtf8(const std::string& S) {
  std::size_t I = 0;
  while (I < S.size()) {
    const unsigned char C = static_cast<unsigned char>(S[I]);
    int More = 0;
    if (C < 0x80) {
      ++I;
      continue;
    }
    // The lead byte tells how many bytes follow. 0xC0 and 0xC1 could only start overlong forms,
    // and bytes above 0xF4 would lie outside Unicode.
    if ((C & 0xE0) == 0xC0 && C >= 0xC2)
      More = 1;
    else if ((C & 0xF0) == 0xE0)
      More = 2;
    else if ((C & 0xF8) == 0xF0 && C <= 0xF4)
      More = 3;
    else
      return false;
    if (I + More >= S.size()) return false;
    for (int K = 1; K <= More; ++K)
      if ((static_cast<unsigned char>(S[I + K]) & 0xC0) != 0x80) return false;
    I += More + 1;
  }
  return true;
}

// Cuts a UTF-8 text after Count characters.
std::string FirstCharacters(const std::string& S, std::size_t Count) {
  std::size_t I = 0;
  std::size_t N = 0;
  while (I < S.size() && N < Count) {
    ++I;
    while (I < S.size() && (static_cast<unsigned char>(S[I]) & 0xC0) == 0x80) ++I;
    ++N;
  }
  return S.substr(0, I);
}

}  // namespace

// Value is set only on success. Accepts a sign, then decimal digits or hex after $ or 0x, and
// nothing behind the number. "$FFFFFFFF" gives -1, since hex fills the 32 bits, while decimal
// "4294967295" is refused.
bool ParseProfileInteger(const std::string& Text, int& Value) {
  const std::string S = Trim(Text);
  std::size_t I = 0;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';
  int Base = 10;
  if (I < S.size() && S[I] == '$') {
    Base = 16;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  if (I >= S.size()) return false;
  long long N = 0;
  for (; I < S.size(); ++I) {
    const char C = S[I];
    int D;
    if (C >= '0' && C <= '9')
      D = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f')
      D = C - 'a' + 10;
    else if (Base == 16 && C >= 'A' && C <= 'F')
      D = C - 'A' + 10;
    else
      return false;
    N = N * Base + D;
    // Hex may spell the full 32 bits (colours as $FFFFFFFF); decimal must fit.
    if (N > (Base == 16 ? 0xFFFFFFFFLL : 2147483648LL)) return false;
  }
  if (Base == 16) {
    const auto U = static_cast<uint32_t>(N);
    Value = static_cast<int>(Negative ? 0u - U : U);
    return true;
  }
  if (Negative) N = -N;
  // The loop admits 2147483648 so that -2147483648 can pass; without the minus sign it is refused
  // here.
  if (N > 2147483647LL || N < -2147483648LL) return false;
  Value = static_cast<int>(N);
  return true;
}

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {
  std::ifstream In(FFileName, std::ios::binary);
  // A file that cannot be opened leaves the object empty, so readers return their defaults and
  // UpdateFile can still create it.
  if (!In) return;
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  std::string Raw = Buffer.str();
  if (Raw.size() >= 3 && Raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    Parse(Raw.substr(3));
  } else if (IsValidUtf8(Raw)) {
    Parse(Raw);
  } else {
    // Bytes that are not valid UTF-8 are taken as Windows-1252, the encoding UpdateFile writes: a
    // lone byte E4 becomes ä.
    Parse(Windows1252ToUtf8(Raw));
  }
}

void TIniFile::Parse(const std::string& Text) {
  TSection* Current = nullptr;
  std::size_t Pos = 0;
  while (Pos <= Text.size()) {
    std::size_t End = Text.find('\n', Pos);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Trim(Text.substr(Pos, End - Pos));
    Pos = End + 1;
    if (Line.empty() || Line[0] == ';') continue;
    if (Line[0] == '[') {
      const std::size_t Close = Line.find(']');
      const std::string Name = Trim(Line.substr(1, Close == std::string::npos ? std::string::npos : Close - 1));
      // A section that appears twice is continued, not doubled. Current points into FSections, and
      // push_back may move the elements, so it is taken anew after each insertion.
      Current = FindSection(Name);
      if (!Current) {
        FSections.push_back({Name, {}});
        Current = &FSections.back();
      }
      continue;
    }
    if (!Current) continue;
    // Splits at the first =, so "A=b=c" is key A with the value b=c.
    const std::size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    Current->Keys.emplace_back(Trim(Line.substr(0, Eq)), Trim(Line.substr(Eq + 1)));
  }
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& Section) const {
  for (const auto& S : FSections)
    if (SameText(S.Name, Section)) return &S;
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const std::string& Section) {
  for (auto& S : FSections)
    if (SameText(S.Name, Section)) return &S;
  return nullptr;
}

bool TIniFile::SectionExists(const std::string& Section) const {
  return FindSection(Section) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const {
  std::vector<std::string> Names;
  if (const TSection* S = FindSection(Section))
    for (const auto& [Key, Value] : S->Keys) Names.push_back(Key);
  return Names;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) const {
  if (const TSection* S = FindSection(Section))
    for (const auto& [Key, Value] : S->Keys)
      if (SameText(Key, Ident)) return true;
  return false;
}

// The first matching key wins. Default is used only for a missing section or key; an empty value
// comes back empty. One pair of enclosing quotes is removed before the text is cut to
// MaxValueLength characters.
std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  const TSection* S = FindSection(Section);
  if (!S) return Default;
  for (const auto& [Key, Value] : S->Keys) {
    if (!SameText(Key, Ident)) continue;
    std::string V = Value;
    if (V.size() >= 2 && V.front() == '"' && V.back() == '"') V = V.substr(1, V.size() - 2);
    return FirstCharacters(V, MaxValueLength);
  }
  return Default;
}

// Default also stands in for a value that does not parse, such as "12x". ReadBool builds on this
// and takes every number but 0 as true.
int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
  int Value;
  if (!ValueExists(Section, Ident)) return Default;
  return ParseProfileInteger(ReadString(Section, Ident, ""), Value) ? Value : Default;
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

// Replaces the first matching key in place, keeping its spelling and position, or adds a new one
// at the end of the section, which is created if need be.
void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  TSection* S = FindSection(Section);
  if (!S) {
    FSections.push_back({Section, {}});
    S = &FSections.back();
  }
  // A line break would start a key of its own in the file.
  std::string Clean;
  for (char C : Value)
    if (C != '\r' && C != '\n') Clean += C;
  for (auto& [Key, Old] : S->Keys)
    if (SameText(Key, Ident)) {
      Old = Clean;
      return;
    }
  S->Keys.emplace_back(Ident, Clean);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::EraseSection(const std::string& Section) {
  for (auto It = FSections.begin(); It != FSections.end(); ++It)
    if (SameText(It->Name, Section)) {
      // The erase invalidates the iterator, hence the return straight after it.
      FSections.erase(It);
      return;
    }
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  if (TSection* S = FindSection(Section))
    for (auto It = S->Keys.begin(); It != S->Keys.end(); ++It)
      if (SameText(It->first, Ident)) {
        S->Keys.erase(It);
        return;
      }
}

std::string TIniFile::Text() const {
  std::string Out;
  for (const auto& S : FSections) {
    Out += "[" + S.Name + "]\r\n";
    for (const auto& [Key, Value] : S.Keys) Out += Key + "=" + Value + "\r\n";
    Out += "\r\n";
  }
  return Out;
}

bool TIniFile::UpdateFile() const {
  const std::string Bytes = Utf8ToWindows1252(Text());
  // Opening empties the file at once; binary mode keeps the line ends from Text unchanged.
  std::FILE* F = std::fopen(FFileName.c_str(), "wb");
  if (!F) return false;
  const bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), F) == Bytes.size();
  const bool Flushed = std::fflush(F) == 0 && fsync(fileno(F)) == 0;
  // fclose stands first so the file is closed even after a failed write; true means that all bytes
  // were written and synced.
  return std::fclose(F) == 0 && Written && Flushed;
}

}  // namespace vindral
