#include "foundation/files/FileDescriptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "foundation/files/Paths.h"
#include "foundation/text/CodePages.h"
#include "foundation/text/TextCase.h"
#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDescFileName = "DESCRIPT.ION";
// A description file is a few lines per file of a folder; anything larger is
// no description file and is neither read into memory nor rewritten.
constexpr std::uintmax_t kMaxDescFileSize = 16u << 20;

bool AsciiSameText(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'a' && X <= 'z') X = char(X - 32);
    if (Y >= 'a' && Y <= 'z') Y = char(Y - 32);
    if (X != Y) return false;
  }
  return true;
}

// The description file of a folder ("" is the current one, else ending in
// "/"): an existing file of that name in any letter case, the exact spelling
// first; the plain name when there is none.
std::string DescFilePath(const std::string& Dir) {
  const std::string Exact = Dir + kDescFileName;
  std::error_code Error;
  if (fs::exists(fs::symlink_status(Exact, Error))) return Exact;
  for (fs::directory_iterator It(Dir.empty() ? "." : Dir, Error), End; !Error && It != End; It.increment(Error)) {
    const std::string Name = It->path().filename().string();
    if (AsciiSameText(Name, kDescFileName)) return Dir + Name;
  }
  return Exact;
}

bool ReadDescFile(const std::string& Path, std::string& Bytes, bool& Exists) {
  Bytes.clear();
  Exists = false;
  std::error_code Error;
  const auto Status = fs::status(Path, Error);
  if (Error || !fs::exists(Status)) return Error.value() == ENOENT || !Error;
  Exists = true;
  if (!fs::is_regular_file(Status)) return false;
  const auto Size = fs::file_size(Path, Error);
  if (Error || Size > kMaxDescFileSize) return false;
  std::ifstream In(Path, std::ios::binary);
  if (!In) return false;
  Bytes.resize(Size);
  In.read(Bytes.data(), std::streamsize(Size));
  Bytes.resize(size_t(In.gcount()));
  return !In.bad();
}

std::string FolderOf(const std::string& FileName) {
  return ExtractFilePath(FileName);
}

// A description may not start another file's line.
std::string OneLine(const std::string& Text) {
  std::string Result = Text;
  for (char& C : Result)
    if (C == '\r' || C == '\n') C = ' ';
  return Result;
}

// Whether Line (text) starts with Prefix, without case, followed by a blank.
bool StartsWithName(const std::u32string& Line, const std::u32string& Prefix) {
  if (Line.size() <= Prefix.size() || Line[Prefix.size()] != U' ') return false;
  for (size_t I = 0; I < Prefix.size(); ++I)
    if (UpperCaseChar(Line[I]) != UpperCaseChar(Prefix[I])) return false;
  return true;
}

// The name's length in the line when it describes Name, else 0.
size_t MatchLength(const std::string& Line, const std::u32string& Name, const std::u32string& Quoted) {
  const std::u32string Text = Utf8ToCodePoints(OEM2ANSI(Line));
  if (!Text.empty() && Text[0] == U'"') return StartsWithName(Text, Quoted) ? Quoted.size() : 0;
  return StartsWithName(Text, Name) ? Name.size() : 0;
}

}  // namespace

std::vector<std::string> DescParseLines(std::string_view Bytes) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < Bytes.size()) {
    size_t End = Bytes.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) End = Bytes.size();
    Lines.push_back(Windows1252ToUtf8(Bytes.substr(Start, End - Start)));
    if (End < Bytes.size() && Bytes[End] == '\r' && End + 1 < Bytes.size() && Bytes[End + 1] == '\n') ++End;
    Start = End + 1;
  }
  return Lines;
}

std::string DescFileBytes(const std::vector<std::string>& List) {
  std::string Bytes;
  for (const auto& Line : List) Bytes += Utf8ToWindows1252(Line) + "\r\n";
  return Bytes;
}

int DescFindLine(const std::vector<std::string>& List, const std::string& Name) {
  const std::u32string Plain = Utf8ToCodePoints(Name);
  const std::u32string Quoted = U"\"" + Plain + U"\"";
  for (size_t I = 0; I < List.size(); ++I)
    if (MatchLength(List[I], Plain, Quoted)) return int(I);
  return -1;
}

std::string DescListRead(const std::vector<std::string>& List, const std::string& FileName) {
  const std::string Name = ExtractFileName(FileName);
  const int Index = DescFindLine(List, Name);
  if (Index < 0) return {};
  const std::u32string Plain = Utf8ToCodePoints(Name);
  const size_t Length = MatchLength(List[size_t(Index)], Plain, U"\"" + Plain + U"\"");
  std::u32string Desc = Utf8ToCodePoints(OEM2ANSI(List[size_t(Index)])).substr(Length + 1);
  if (Desc.size() > kDescMaxLength) Desc.resize(kDescMaxLength);
  return CodePointsToUtf8(Desc);
}

void DescApply(std::vector<std::string>& List, const std::string& Name, const std::string& Desc) {
  const std::string Text = OneLine(Desc);
  const bool Blank = Name.find(' ') != std::string::npos;
  const std::string Quoted = "\"" + Name + "\"";
  const int Index = DescFindLine(List, Name);
  if (Index >= 0) {
    if (Text.empty()) {
      List.erase(List.begin() + Index);
    } else {
      const bool WasQuoted = !List[size_t(Index)].empty() && List[size_t(Index)][0] == '"';
      List[size_t(Index)] = ANSI2OEM((WasQuoted ? Quoted : Name) + " " + Text);
    }
  } else if (!Text.empty()) {
    List.push_back(ANSI2OEM((Blank ? Quoted : Name) + " " + Text));
  }
}

std::vector<std::string> DescListCreate(const std::string& Dir) {
  std::string Folder = Dir;
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  std::string Bytes;
  bool Exists = false;
  if (!ReadDescFile(DescFilePath(Folder), Bytes, Exists)) return {};
  return DescParseLines(Bytes);
}

std::string DescRead(const std::string& FileName) {
  std::string Bytes;
  bool Exists = false;
  if (!ReadDescFile(DescFilePath(FolderOf(FileName)), Bytes, Exists)) return {};
  return DescListRead(DescParseLines(Bytes), FileName);
}

bool DescWrite(const std::string& FileName, const std::string& Desc) {
  const std::string Name = ExtractFileName(FileName);
  // A name that would break the line structure cannot be described, nor one
  // the code page cannot hold: its line would never be found again.
  if (Name.empty() || Name.find_first_of("\r\n") != std::string::npos || OEM2ANSI(ANSI2OEM(Name)) != Name) return false;
  const std::string Folder = FolderOf(FileName);
  const std::string Path = DescFilePath(Folder);
  std::string Bytes;
  bool Exists = false;
  if (!ReadDescFile(Path, Bytes, Exists)) return false;
  std::vector<std::string> Lines = DescParseLines(Bytes);
  DescApply(Lines, Name, Desc);

  if (Lines.empty()) {
    if (Exists && unlink(Path.c_str()) != 0 && errno != ENOENT) return false;
    return true;
  }
  // Written beside the old file and renamed over it, so a failure on the
  // way leaves the folder's descriptions as they were.
  std::string Temp = Folder + ".DESCRIPT.ION.XXXXXX";
  const int Fd = mkstemp(Temp.data());
  if (Fd < 0) return false;
  mode_t Mode = 0644;
  struct stat Old {};
  if (Exists && stat(Path.c_str(), &Old) == 0) Mode = Old.st_mode & 07777;
  const std::string Out = DescFileBytes(Lines);
  bool Ok = fchmod(Fd, Mode) == 0;
  for (size_t Done = 0; Ok && Done < Out.size();) {
    const ssize_t N = write(Fd, Out.data() + Done, Out.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0)
      Ok = false;
    else
      Done += size_t(N);
  }
  Ok = fsync(Fd) == 0 && Ok;
  Ok = close(Fd) == 0 && Ok;
  if (Ok) Ok = rename(Temp.c_str(), Path.c_str()) == 0;
  if (!Ok) unlink(Temp.c_str());
  return Ok;
}

}  // namespace vindral
