/*
 * Reads and writes a folder's picture cache as an OLE compound file through libgsf. Reading takes
 * the whole file into memory, mends its root entry and then looks up streams by name; the numbers
 * from ReadIndex are the storages to pass to ReadData and ReadPict. Writing builds the compound
 * file in memory and puts it on disk through a temporary file. Both directions share the text rule
 * that a value is Windows-1252 unless it needs, or already is, UTF-8.
 */
#include "app/browse/BrowseCache.h"

#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "foundation/text/CodePages.h"
#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {

// Both OpenBytes and WriteBrowseCache call this before they make a libgsf object; call_once keeps
// parallel callers from initialising it twice.
void InitGsf() {
  static std::once_flag Once;
  std::call_once(Once, [] { gsf_init(); });
}

// Owns one GObject reference and drops it at the end of the scope. Copying is forbidden because
// two owners would drop the same reference twice.
template <class T>
struct TGObject {
  T* P = nullptr;
  explicit TGObject(T* Value = nullptr) : P(Value) {}
  ~TGObject() {
    if (P) g_object_unref(P);
  }
  TGObject(const TGObject&) = delete;
  TGObject& operator=(const TGObject&) = delete;
  T* get() const { return P; }
  explicit operator bool() const { return P != nullptr; }
};

// The size comes from the file, so it is checked before Out grows. An empty stream counts as read,
// with Out empty.
bool ReadWhole(GsfInput* Input, std::string& Out) {
  const gsf_off_t Size = gsf_input_size(Input);
  if (Size < 0 || Size > kBrowseCacheMaxSize) return false;
  Out.resize(static_cast<size_t>(Size));
  if (Size == 0) return true;
  return gsf_input_read(Input, static_cast<size_t>(Size), reinterpret_cast<guint8*>(Out.data())) != nullptr;
}

// The bytes are widened as unsigned, or one of 0x80 and above would spread its sign over the
// higher bits. FF FF FF FF becomes -1, which ReadInStorage refuses as a storage number.
int32_t ReadInt32LE(const char* P) {
  const auto* U = reinterpret_cast<const unsigned char*>(P);
  return static_cast<int32_t>(uint32_t(U[0]) | uint32_t(U[1]) << 8 | uint32_t(U[2]) << 16 | uint32_t(U[3]) << 24);
}

void AppendInt32LE(std::string& Out, int32_t V) {
  const auto U = static_cast<uint32_t>(V);
  for (int I = 0; I < 4; ++I) Out.push_back(static_cast<char>((U >> (8 * I)) & 0xFF));
}

// Texts of the file are ANSI; a text that is valid UTF-8 with bytes above
// 127 was written by a tool that did not know, and is taken as it is.
bool IsUtf8WithHighBytes(const std::string& S) {
  bool High = false;
  for (size_t I = 0; I < S.size();) {
    const auto C = static_cast<unsigned char>(S[I]);
    if (C < 0x80) {
      ++I;
      continue;
    }
    High = true;
    // N is the number of continuation bytes the lead byte calls for; 0 marks a byte that cannot
    // start a sequence. In "ä" as C3 A4, N is 1 and both bytes pass. A Windows-1252 "ä", E4, asks
    // for two more bytes of the form 10xxxxxx, and ordinary letters after it fail, so the text is
    // taken as ANSI.
    const size_t N = C >= 0xC2 && C < 0xE0 ? 1 : C >= 0xE0 && C < 0xF0 ? 2 : C >= 0xF0 && C < 0xF5 ? 3 : 0;
    if (N == 0 || I + N >= S.size()) return false;
    for (size_t K = 1; K <= N; ++K)
      if ((static_cast<unsigned char>(S[I + K]) & 0xC0) != 0x80) return false;
    I += N + 1;
  }
  // Plain ASCII gives False and goes through the Windows-1252 conversion, which leaves it
  // unchanged.
  return High;
}

// A text the ANSI code page cannot hold is written as UTF-8, which the
// reader takes as it is, rather than with "?" for its letters: a file name
// written so would never be found again, nor its descriptions.
std::string ToAnsi(const std::string& S) {
  // One character outside the code page turns the whole text to UTF-8; the two encodings are never
  // mixed within one text.
  for (char32_t C : Utf8ToCodePoints(S))
    if (Windows1252Byte(C) < 0) return S;
  return Utf8ToWindows1252(S);
}

std::string FromAnsi(const std::string& S) {
  return IsUtf8WithHighBytes(S) ? S : Windows1252ToUtf8(S);
}

bool WriteChild(GsfOutfile* Parent, const char* Name, const std::string& Bytes) {
  GsfOutput* Child = gsf_outfile_new_child(Parent, Name, FALSE);
  if (!Child) return false;
  bool Ok = Bytes.empty() || gsf_output_write(Child, Bytes.size(), reinterpret_cast<const guint8*>(Bytes.data()));
  // The close stands first in the condition so that it runs even after a failed write.
  Ok = gsf_output_close(Child) && Ok;
  g_object_unref(Child);
  return Ok;
}

// A single write may take fewer bytes than asked, so the loop goes on from where it stopped, and a
// call interrupted by a signal is repeated.
bool WriteAll(int Fd, const char* P, size_t N) {
  while (N > 0) {
    const ssize_t W = ::write(Fd, P, N);
    if (W < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    P += W;
    N -= static_cast<size_t>(W);
  }
  return true;
}

// A compound file's root entry has no siblings, but a damaged file may
// give it some: libgsf reads them into entries that belong to no directory
// and never frees them (a few hundred bytes a file, and a directory under
// them takes its whole tree along). It lists none of them either, so the
// links are cut in our copy of the file before libgsf reads it.
void CutRootSiblings(std::string& Bytes) {
  constexpr size_t kHeaderSize = 512, kSectorShiftAt = 0x1E, kDirectoryStartAt = 0x30;
  constexpr size_t kLeftSiblingAt = 0x44, kRightSiblingAt = 0x48;
  if (Bytes.size() < kHeaderSize) return;
  const auto* U = reinterpret_cast<const unsigned char*>(Bytes.data());
  const uint32_t Shift = uint32_t(U[kSectorShiftAt]) | uint32_t(U[kSectorShiftAt + 1]) << 8;
  if (Shift < 6 || Shift > 30) return;  // libgsf refuses these itself
  // 64-bit arithmetic, since a damaged start sector times the sector size can exceed 32 bits.
  const uint64_t Sector = uint64_t(1) << Shift;
  const auto Start = static_cast<uint32_t>(ReadInt32LE(Bytes.data() + kDirectoryStartAt));
  // Where libgsf looks for entry 0: the header's sector is as large as the
  // others.
  const uint64_t Root = std::max<uint64_t>(kHeaderSize, Sector) + uint64_t(Start) * Sector;
  // With Shift 9 and Start 3 the root entry lies at 512 + 3 * 512 = 2048. The check covers the
  // right sibling link, the later of the two, so both writes stay inside the buffer.
  if (Root + kRightSiblingAt + 4 > Bytes.size()) return;
  // FF FF FF FF is the format's mark for "no entry".
  for (const size_t At : {kLeftSiblingAt, kRightSiblingAt}) std::memset(Bytes.data() + Root + At, 0xFF, 4);
}

}  // namespace

// ---- reading ------------------------------------------------------------------------

struct TBrowseCacheReader::TImpl {
  // Source reads straight from this buffer, so Bytes must neither change nor go away while Source
  // lives. The destructor's body releases File and Source before the member itself is destroyed.
  std::string Bytes;
  GsfInput* Source = nullptr;
  GsfInfile* File = nullptr;
  ~TImpl() {
    if (File) g_object_unref(File);
    if (Source) g_object_unref(Source);
  }
  bool ReadStream(GsfInfile* Parent, const char* Name, std::string& Out) {
    if (!Parent) return false;
    TGObject<GsfInput> Child(gsf_infile_child_by_name(Parent, Name));
    // Being a GsfInfile does not by itself make the child a storage, so it is refused when it has
    // children of its own.
    if (!Child || GSF_IS_INFILE(Child.get()) && gsf_infile_num_children(GSF_INFILE(Child.get())) > 0) return false;
    return ReadWhole(Child.get(), Out);
  }
  bool ReadInStorage(int32_t Storage, const char* Name, std::string& Out) {
    if (!File || Storage < 0) return false;
    TGObject<GsfInput> Dir(gsf_infile_child_by_name(File, std::to_string(Storage).c_str()));
    if (!Dir || !GSF_IS_INFILE(Dir.get())) return false;
    return ReadStream(GSF_INFILE(Dir.get()), Name, Out);
  }
};

TBrowseCacheReader::TBrowseCacheReader() : FImpl(std::make_unique<TImpl>()) {}
TBrowseCacheReader::~TBrowseCacheReader() = default;

bool TBrowseCacheReader::Open(const std::string& FileName) {
  // A fresh state first: after a failed Open, File is null and the read methods return False
  // instead of serving the previous file.
  FImpl = std::make_unique<TImpl>();
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) return false;
  struct stat Info {};
  // Asked of the open descriptor, not the name, so the checks concern the very file that is read.
  bool Ok = ::fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size <= kBrowseCacheMaxSize;
  std::string Bytes;
  if (Ok) {
    Bytes.resize(static_cast<size_t>(Info.st_size));
    size_t Got = 0;
    while (Ok && Got < Bytes.size()) {
      const ssize_t R = ::read(Fd, Bytes.data() + Got, Bytes.size() - Got);
      if (R < 0 && errno == EINTR) continue;
      // Reading 0 bytes before the expected size means the file shrank meanwhile; a partial cache
      // is refused.
      if (R <= 0)
        Ok = false;
      else
        Got += static_cast<size_t>(R);
    }
  }
  ::close(Fd);
  return Ok && OpenBytes(std::move(Bytes));
}

bool TBrowseCacheReader::OpenBytes(std::string Bytes) {
  InitGsf();
  FImpl = std::make_unique<TImpl>();
  if (Bytes.empty() || static_cast<int64_t>(Bytes.size()) > kBrowseCacheMaxSize) return false;
  // The order matters: the bytes move to their final place, the links are cut, and then libgsf
  // gets the pointer.
  FImpl->Bytes = std::move(Bytes);
  CutRootSiblings(FImpl->Bytes);
  FImpl->Source = gsf_input_memory_new(reinterpret_cast<const guint8*>(FImpl->Bytes.data()),
                                       static_cast<gsf_off_t>(FImpl->Bytes.size()), FALSE);
  if (!FImpl->Source) return false;
  GError* Error = nullptr;
  FImpl->File = gsf_infile_msole_new(FImpl->Source, &Error);
  if (Error) g_error_free(Error);
  return FImpl->File != nullptr;
}

bool TBrowseCacheReader::ValidVersion() {
  std::string Bytes;
  if (!FImpl->ReadStream(FImpl->File, "Version", Bytes) || Bytes.size() < 4) return false;
  const int32_t V = ReadInt32LE(Bytes.data());
  return V >= 1 && V <= kBrowseCacheVersion;
}

// An empty line inside "Files" is kept as an empty name, because dropping it would shift the later
// names against their numbers. The final CR LF adds no extra name.
bool TBrowseCacheReader::ReadIndex(std::vector<std::string>& Names, std::vector<int32_t>& Index) {
  Names.clear();
  Index.clear();
  std::string Text, Numbers;
  if (!FImpl->ReadStream(FImpl->File, "Files", Text)) return false;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    std::string Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Names.push_back(FromAnsi(Line));
    Start = End + 1;
  }
  if (Names.empty()) return true;
  // A longer "Index" is accepted and its surplus ignored; a shorter one would leave names without
  // a storage.
  if (!FImpl->ReadStream(FImpl->File, "Index", Numbers) || Numbers.size() < Names.size() * 4) {
    Names.clear();
    return false;
  }
  for (size_t I = 0; I < Names.size(); ++I) Index.push_back(ReadInt32LE(Numbers.data() + 4 * I));
  return true;
}

bool TBrowseCacheReader::ReadData(int32_t Storage, TCacheLines& Lines) {
  std::string Text;
  if (!FImpl->ReadInStorage(Storage, "Data", Text)) return false;
  Lines = ParseCacheLines(Text);
  // The lines are split before decoding, which is sound because neither encoding uses the bytes of
  // LF or "=" inside another character. Keys stay as read.
  for (auto& L : Lines) L.second = FromAnsi(L.second);
  return true;
}

bool TBrowseCacheReader::ReadPict(int32_t Storage, std::string& Bytes) {
  return FImpl->ReadInStorage(Storage, "Pict", Bytes);
}

// ---- writing ------------------------------------------------------------------------

bool WriteBrowseCache(const std::string& Folder, const std::vector<TCacheRecord>& Records) {
  InitGsf();
  TGObject<GsfOutput> Memory(gsf_output_memory_new());
  if (!Memory) return false;
  bool Ok = true;
  {
    // The inner block ends the compound file's life before the memory output is asked for its size
    // and bytes.
    TGObject<GsfOutfile> Ole(gsf_outfile_msole_new(Memory.get()));
    if (!Ole) return false;
    std::string Version;
    AppendInt32LE(Version, kBrowseCacheVersion);
    Ok = WriteChild(Ole.get(), "Version", Version);
    std::string Files, Index;
    for (size_t I = 0; Ok && I < Records.size(); ++I) {
      const TCacheRecord& R = Records[I];
      Files += ToAnsi(R.FileName) + "\r\n";
      AppendInt32LE(Index, static_cast<int32_t>(I));
      // The storage is named by the record's position, the same number just added to Index.
      GsfOutput* Dir = gsf_outfile_new_child(Ole.get(), std::to_string(I).c_str(), TRUE);
      if (!Dir) {
        Ok = false;
        break;
      }
      std::string Data;
      for (const auto& [Key, Value] : R.Data) Data += Key + "=" + ToAnsi(Value) + "\r\n";
      Ok = WriteChild(GSF_OUTFILE(Dir), "Data", Data) && WriteChild(GSF_OUTFILE(Dir), "Pict", R.Pict);
      // Closed and released on failure too, so an abandoned write leaks nothing.
      Ok = gsf_output_close(Dir) && Ok;
      g_object_unref(Dir);
    }
    Ok = Ok && WriteChild(Ole.get(), "Files", Files) && WriteChild(Ole.get(), "Index", Index);
    Ok = gsf_output_close(GSF_OUTPUT(Ole.get())) && Ok;
  }
  if (!Ok) return false;
  const gsf_off_t Size = gsf_output_size(Memory.get());
  const guint8* Bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(Memory.get()));
  if (Size <= 0 || !Bytes) return false;

  const std::string Target = (Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/") + kBrowseCacheName;
  std::string Temp = Target + ".XXXXXX";
  // mkstemp puts the real name into Temp, which rename and unlink use later. Temp lies in the
  // target's folder because rename works within one file system.
  const int Fd = ::mkstemp(Temp.data());
  if (Fd < 0) return false;
  // The data is forced to disk before the rename, so the cache's name does not come to stand for
  // contents not yet stored.
  Ok = WriteAll(Fd, reinterpret_cast<const char*>(Bytes), static_cast<size_t>(Size)) && ::fsync(Fd) == 0;
  // mkstemp makes the file private; a cache is as readable as other files.
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  ::fchmod(Fd, 0666 & ~Mask);
  // close can report a late write error, so its result counts as well.
  Ok = ::close(Fd) == 0 && Ok;
  // A link or a folder in the cache's place is not ours to replace.
  struct stat Old {};
  if (Ok && ::lstat(Target.c_str(), &Old) == 0 && !S_ISREG(Old.st_mode)) Ok = false;
  if (Ok && ::rename(Temp.c_str(), Target.c_str()) != 0) Ok = false;
  if (!Ok) ::unlink(Temp.c_str());
  return Ok;
}

TCacheLines ParseCacheLines(const std::string& Text) {
  TCacheLines Lines;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    std::string Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const size_t Eq = Line.find('=');
    if (Eq != std::string::npos) Lines.emplace_back(Line.substr(0, Eq), Line.substr(Eq + 1));
    Start = End + 1;
  }
  return Lines;
}

// The pointer refers into Lines and holds only as long as Lines is not changed.
const std::string* CacheValue(const TCacheLines& Lines, const std::string& Key) {
  for (const auto& L : Lines)
    if (strcasecmp(L.first.c_str(), Key.c_str()) == 0) return &L.second;
  return nullptr;
}

}  // namespace vindral
