/*
 * Turns INI text into a list of typed lines, answers queries from that list and turns it back into
 * bytes. TQHIniFile keeps just the file name: a read goes through Load and Parse to a query on a
 * fresh TIniDocument, while a change goes through Load, an edit of the lines and Save. Output is
 * built from the lines' Text, so an edit has to keep Text in step with Key and Value. Lookups stop
 * at the first matching section and the first matching key in it.
 */
#include "script/libraries/qhlib/QHIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/text/CodePages.h"
#include "script/engine/vsAnsiText.h"

namespace vindral {

namespace {

// Strips spaces and tabs only; a string of nothing but blanks leaves A equal to B and gives an
// empty result.
std::string Trim(std::string_view S) {
  size_t A = 0, B = S.size();
  while (A < B && (S[A] == ' ' || S[A] == '\t')) ++A;
  while (B > A && (S[B - 1] == ' ' || S[B - 1] == '\t')) --B;
  return std::string(S.substr(A, B - A));
}

// Names compare without case by the user's (German) letter case.
bool SameName(const std::string& A, const std::string& B) {
  return AnsiCompareText(Utf8ToAnsi(A), Utf8ToAnsi(B)) == 0;
}

std::string Unquoted(std::string V) {
  // The size test keeps a lone quote from counting as both ends. One pair goes at most: ""a""
  // becomes "a", and "a' stays as it is.
  if (V.size() >= 2 && ((V.front() == '"' && V.back() == '"') || (V.front() == '\'' && V.back() == '\'')))
    return V.substr(1, V.size() - 2);
  return V;
}

// Text of the file: UTF-8 where a BOM or valid non-ASCII UTF-8 shows it,
// else Windows-1252.
std::string DecodeFile(std::string_view Bytes) {
  if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(Bytes.substr(3));
  // Pure ASCII reads the same under both encodings, so this choice matters only for bytes from
  // 0x80 up.
  if (IsValidUtf8(Bytes)) return std::string(Bytes);
  return Windows1252ToUtf8(Bytes);
}

}  // namespace

TIniDocument TIniDocument::Parse(std::string_view Bytes) {
  TIniDocument D;
  const std::string AText = DecodeFile(Bytes);
  size_t P = 0;
  while (P < AText.size()) {
    // A line ends at CR, LF or CR LF, whichever comes first; the last line needs no terminator.
    size_t E = AText.find_first_of("\r\n", P);
    if (E == std::string::npos) E = AText.size();
    TLine L;
    L.Text = AText.substr(P, E - P);
    // A zero byte ends a line's text as it ends the profile functions' lines.
    if (const size_t Z = L.Text.find('\0'); Z != std::string::npos) L.Text.resize(Z);
    const std::string T = Trim(L.Text);
    if (!T.empty() && T[0] == '[') {
      const size_t Close = T.find(']');
      L.Kind = TLine::Header;
      // Without a closing bracket the rest of the line is the name. For "[Main] x" Close is 5, so
      // four characters from index 1 give "Main"; text after the bracket survives in Text alone.
      L.Section = Trim(std::string_view(T).substr(1, Close == std::string::npos ? std::string::npos : Close - 1));
    } else if (!T.empty() && T[0] != ';') {
      const size_t Eq = T.find('=');
      // The first "=" splits the line, so "a=b=c" has key "a" and value "b=c". A line starting
      // with "=" has no key and stays Other, as does one without "=".
      if (Eq != std::string::npos && Eq > 0) {
        L.Kind = TLine::KeyLine;
        L.Key = Trim(std::string_view(T).substr(0, Eq));
        L.Value = Unquoted(Trim(std::string_view(T).substr(Eq + 1)));
      }
    }
    D.FLines.push_back(std::move(L));
    // CR is skipped before LF so that CR LF counts as one break. "a\r\n" thus yields one line,
    // with no empty line after it.
    if (E < AText.size() && AText[E] == '\r') ++E;
    if (E < AText.size() && AText[E] == '\n') ++E;
    P = E;
  }
  return D;
}

// Every line gets CR LF, the last one too, whatever ending it was read with. No BOM is written, so
// a file read as UTF-8 goes out as Windows-1252.
std::string TIniDocument::Bytes() const {
  std::string Out;
  for (const TLine& L : FLines) Out += Utf8ToWindows1252(L.Text) + "\r\n";
  return Out;
}

// A later section with the same name is never reached through this search.
int TIniDocument::FindSection(const std::string& Section) const {
  for (size_t K = 0; K < FLines.size(); ++K)
    if (FLines[K].Kind == TLine::Header && SameName(FLines[K].Section, Section)) return int(K);
  return -1;
}

// For the last section this is FLines.size(), so callers can loop from Header + 1 up to the result
// even when the section is empty.
size_t TIniDocument::SectionEnd(size_t Header) const {
  size_t K = Header + 1;
  while (K < FLines.size() && FLines[K].Kind != TLine::Header) ++K;
  return K;
}

// nullopt means that the section or key is missing; "Key=" gives an empty string instead.
std::optional<std::string> TIniDocument::Value(const std::string& Section, const std::string& Ident) const {
  const int H = FindSection(Section);
  if (H < 0) return std::nullopt;
  for (size_t K = size_t(H) + 1, E = SectionEnd(size_t(H)); K < E; ++K)
    if (FLines[K].Kind == TLine::KeyLine && SameName(FLines[K].Key, Ident)) return FLines[K].Value;
  return std::nullopt;
}

void TIniDocument::SetValue(const std::string& Section, const std::string& Ident, const std::string& Value) {
  TLine L;
  L.Kind = TLine::KeyLine;
  L.Key = Ident;
  L.Value = Value;
  L.Text = Ident + "=" + Value;
  int H = FindSection(Section);
  if (H < 0) {
    TLine Header;
    Header.Kind = TLine::Header;
    Header.Section = Section;
    Header.Text = "[" + Section + "]";
    // A blank line before a new section, as the profile functions leave none
    // but readers of the file find it easier.
    if (!FLines.empty() && !Trim(FLines.back().Text).empty()) FLines.push_back(TLine{});
    FLines.push_back(std::move(Header));
    FLines.push_back(std::move(L));
    return;
  }
  // A new key goes behind the last key line, or behind the header if there is none, so blank lines
  // and comments at the section's end stay below it. With "[A]", "x=1", "" and "[B]" at 0 to 3,
  // ALastKey is 1 and the new line lands at 2.
  size_t ALastKey = size_t(H);
  for (size_t K = size_t(H) + 1, E = SectionEnd(size_t(H)); K < E; ++K) {
    if (FLines[K].Kind != TLine::KeyLine) continue;
    if (SameName(FLines[K].Key, Ident)) {
      // The file's spelling of the key wins over the caller's; blanks around "=" and quotes around
      // the old value are not kept.
      L.Key = FLines[K].Key;
      L.Text = L.Key + "=" + Value;
      FLines[K] = std::move(L);
      return;
    }
    ALastKey = K;
  }
  FLines.insert(FLines.begin() + std::ptrdiff_t(ALastKey + 1), std::move(L));
}

std::vector<std::string> TIniDocument::Sections() const {
  std::vector<std::string> Out;
  for (const TLine& L : FLines)
    if (L.Kind == TLine::Header) {
      bool AHas = false;
      // Duplicates are found with the same comparison as in FindSection, and the first spelling is
      // the one listed.
      for (const std::string& S : Out) AHas = AHas || SameName(S, L.Section);
      if (!AHas) Out.push_back(L.Section);
    }
  return Out;
}

std::vector<std::string> TIniDocument::Keys(const std::string& Section) const {
  std::vector<std::string> Out;
  const int H = FindSection(Section);
  if (H < 0) return Out;
  for (size_t K = size_t(H) + 1, E = SectionEnd(size_t(H)); K < E; ++K)
    if (FLines[K].Kind == TLine::KeyLine) Out.push_back(FLines[K].Key);
  return Out;
}

std::vector<std::string> TIniDocument::SectionValues(const std::string& Section) const {
  std::vector<std::string> Out;
  const int H = FindSection(Section);
  if (H < 0) return Out;
  for (size_t K = size_t(H) + 1, E = SectionEnd(size_t(H)); K < E; ++K)
    if (FLines[K].Kind == TLine::KeyLine) Out.push_back(FLines[K].Key + "=" + FLines[K].Value);
  return Out;
}

// The result tells the caller whether anything changed and so whether the file needs writing. A
// second key of the same name stays and becomes the one found.
bool TIniDocument::DeleteKey(const std::string& Section, const std::string& Ident) {
  const int H = FindSection(Section);
  if (H < 0) return false;
  for (size_t K = size_t(H) + 1, E = SectionEnd(size_t(H)); K < E; ++K)
    if (FLines[K].Kind == TLine::KeyLine && SameName(FLines[K].Key, Ident)) {
      FLines.erase(FLines.begin() + std::ptrdiff_t(K));
      return true;
    }
  return false;
}

bool TIniDocument::EraseSection(const std::string& Section) {
  const int H = FindSection(Section);
  if (H < 0) return false;
  // Comments and blank lines up to the next header go with the section.
  FLines.erase(FLines.begin() + H, FLines.begin() + std::ptrdiff_t(SectionEnd(size_t(H))));
  return true;
}

// ---- the file ----

TIniDocument TQHIniFile::Load() const {
  std::ifstream In(FFileName, std::ios::binary);
  // A file that cannot be opened counts as an empty document: reads give their defaults, and a
  // write starts from nothing.
  if (!In) return TIniDocument();
  std::ostringstream Buf;
  Buf << In.rdbuf();
  return TIniDocument::Parse(Buf.str());
}

void TQHIniFile::Save(const TIniDocument& ADoc) {
  const std::string ABytes = ADoc.Bytes();
  // The temporary file lies beside the target because rename works only within one file system; it
  // replaces the target in one step.
  const std::string ATemp = FFileName + ".tmpXXXXXX";
  std::vector<char> AName(ATemp.begin(), ATemp.end());
  AName.push_back('\0');
  const int Fd = mkstemp(AName.data());
  // The error number comes in as an argument because close and unlink may overwrite errno before
  // the message is built.
  auto Fail = [&](int AErr) {
    throw EIniFileError("Fehler beim Schreiben von " + FFileName + ": " + std::strerror(AErr));
  };
  if (Fd < 0) Fail(errno);
  struct stat St {};
  // mkstemp creates the file with mode 0600, so the old file's mode is copied over, or 0644 is set
  // for a new file.
  fchmod(Fd, ::stat(FFileName.c_str(), &St) == 0 ? (St.st_mode & 07777) : 0644);
  size_t AOff = 0;
  // write may take fewer bytes than asked; AOff moves on by what was taken until all are out.
  while (AOff < ABytes.size()) {
    const ssize_t N = ::write(Fd, ABytes.data() + AOff, ABytes.size() - AOff);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      const int AErr = N < 0 ? errno : ENOSPC;
      ::close(Fd);
      ::unlink(AName.data());
      Fail(AErr);
    }
    AOff += size_t(N);
  }
  // close can still report a failed write, so the rename runs only after it succeeds and the old
  // file stays in place otherwise.
  if (::close(Fd) != 0 || ::rename(AName.data(), FFileName.c_str()) != 0) {
    const int AErr = errno;
    ::unlink(AName.data());
    Fail(AErr);
  }
}

std::string TQHIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                   const std::string& Default) const {
  // The default stands in for a missing key, not for one with an empty value.
  return Load().Value(Section, Ident).value_or(Default);
}

void TQHIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  TIniDocument D = Load();
  D.SetValue(Section, Ident, Value);
  Save(D);
}

std::vector<std::string> TQHIniFile::ReadSection(const std::string& Section) const {
  return Load().Keys(Section);
}

std::vector<std::string> TQHIniFile::ReadSections() const {
  return Load().Sections();
}

std::vector<std::string> TQHIniFile::ReadSectionValues(const std::string& Section) const {
  return Load().SectionValues(Section);
}

bool TQHIniFile::SectionExists(const std::string& Section) const {
  // A section with a header but no keys counts as not existing.
  return !ReadSection(Section).empty();
}

bool TQHIniFile::ValueExists(const std::string& Section, const std::string& Ident) const {
  return Load().Value(Section, Ident).has_value();
}

void TQHIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  TIniDocument D = Load();
  // When nothing was deleted the file is neither rewritten nor created.
  if (D.DeleteKey(Section, Ident)) Save(D);
}

void TQHIniFile::EraseSection(const std::string& Section) {
  TIniDocument D = Load();
  if (D.EraseSection(Section)) Save(D);
}

}  // namespace vindral
