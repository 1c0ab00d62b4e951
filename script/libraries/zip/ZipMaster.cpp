/*
 * Creates, changes, unpacks and lists ZIP archives for scripts, and joins or splits multi-part
 * ones. Adding, deleting, extracting and listing go through libzip; the span and self-extractor
 * conversions instead read the raw records with TParts, ReadRaw and LocateEntry and copy them
 * unchanged through Rewrite and TSpanWriter, so nothing is recompressed. Callers set options,
 * FSpecArgs and ZipFilename on the object first, then run an operation and look at ErrCode and,
 * after Add, Delete or Extract, SuccessCnt. New content is written under another name and renamed
 * at the end, so an unfinished archive or file does not take the place of a good one.
 */
#include "script/libraries/zip/ZipMaster.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include "foundation/files/FileFind.h"
#include "foundation/files/Paths.h"
#include "script/libraries/qhlib/ShellFileOperation.h"

namespace vindral {

namespace {

const std::map<int32_t, const char*>& MessageTable() {
  static const std::map<int32_t, const char*> ATable = {
      {ZM_ArchiveNotFound, "Das Archiv wurde nicht gefunden."},
      {ZM_ArchiveUnreadable, "Das Archiv kann nicht gelesen werden oder ist beschädigt."},
      {ZM_ArchiveUnwritable, "Das Archiv kann nicht geschrieben werden."},
      {ZM_NothingMatched, "Keine passenden Dateien gefunden."},
      {ZM_FileUnreadable, "Eine Datei kann nicht gelesen werden."},
      {ZM_FileUnwritable, "Eine Datei kann nicht geschrieben werden."},
      {ZM_WrongPassword, "Falsches oder fehlendes Passwort."},
      {ZM_CrcError, "Prüfsummenfehler: Der Inhalt des Archivs ist beschädigt."},
      {ZM_UnsafeName, "Ein Eintrag mit \"..\" oder absolutem Pfad wurde nicht entpackt."},
      {ZM_NoSFXStub, "Für selbstentpackende Archive ist kein Startprogramm vorhanden."},
      {ZM_NotSFX, "Die Datei ist kein selbstentpackendes Archiv."},
      {ZM_SpanPartMissing, "Ein Teil des mehrteiligen Archivs fehlt."},
      {ZM_DiskFull, "Zu wenig freier Speicherplatz auf dem Datenträger."},
      {ZM_BadVolumeSize, "Die Teilgröße ist für ein mehrteiliges Archiv zu klein."},
      {ZM_Unsupported, "Das Archiv verwendet ein nicht unterstütztes Verfahren."},
      {ZM_NoPassword, "Zum Verschlüsseln ist ein Passwort nötig."},
      {ZM_LinkSkipped, "Eine Verknüpfung im Archiv wurde nicht entpackt."},
      {ZM_TooLarge, "Archive über 4 GB werden hierbei nicht unterstützt."},
  };
  return ATable;
}

// Discards instead of closing, so every early return drops pending changes and leaves the archive
// on disk as it was. Code that wants its changes kept must call zip_close itself and then release
// the pointer.
struct TZipCloser {
  void operator()(zip_t* Z) const { zip_discard(Z); }
};
using TZipPtr = std::unique_ptr<zip_t, TZipCloser>;

// Owns one file descriptor and closes it on destruction; -1 means none. Code that closes Fd by
// hand must set it to -1 afterwards, or the destructor closes the number a second time.
struct TFd {
  int Fd = -1;
  TFd() = default;
  explicit TFd(int AFd) : Fd(AFd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd(TFd&& O) noexcept : Fd(O.Fd) { O.Fd = -1; }
  // Swapping hands the old descriptor to the temporary on the right, which closes it when it dies.
  // OpenFolders and TSpanWriter::NextPart rely on this to close the previous folder or part.
  TFd& operator=(TFd&& O) noexcept {
    std::swap(Fd, O.Fd);
    return *this;
  }
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  explicit operator bool() const { return Fd >= 0; }
};

bool HasExtension(const std::string& Name) {
  const std::string AFile = ExtractFileName(Name);
  return AFile.find('.') != std::string::npos;
}

// A dot before the last slash belongs to a folder: "v1.2/daten" comes back whole, while
// "v1.2/daten.zip" gives "v1.2/daten".
std::string WithoutExtension(const std::string& Name) {
  const size_t ASlash = Name.rfind('/');
  const size_t ADot = Name.rfind('.');
  if (ADot == std::string::npos || (ASlash != std::string::npos && ADot < ASlash)) return Name;
  return Name.substr(0, ADot);
}

std::string Lower(std::string S) {
  for (char& C : S) C = char(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

// A name pattern matches the whole stored name, or, when it names no
// folder, the name's last part.
bool PatternMatches(const std::string& Name, std::string Pattern) {
  std::replace(Pattern.begin(), Pattern.end(), '\\', '/');
  // "*.*" is taken as everything, so it also matches names without a dot.
  if (Pattern.empty() || Pattern == "*" || Pattern == "*.*") return true;
  if (MatchesFileMask(Name, Pattern)) return true;
  if (Pattern.find('/') != std::string::npos) return false;
  std::string AName = Name;
  // Folder entries end in "/", which would leave no last part to compare. Without it "a/docs/" is
  // tested as "docs".
  if (!AName.empty() && AName.back() == '/') AName.pop_back();
  return MatchesFileMask(ExtractFileName(AName), Pattern);
}

// An empty list matches everything. Extract wants that; Delete must not, and checks for an empty
// list itself.
bool AnyMatches(const std::string& Name, const std::vector<std::string>& Patterns) {
  if (Patterns.empty()) return true;
  return std::any_of(Patterns.begin(), Patterns.end(), [&](const std::string& S) { return PatternMatches(Name, S); });
}

// The parts of a stored name below the target folder; empty when the name
// is absolute, climbs with "..", or names nothing.
std::vector<std::string> SafeParts(std::string Name) {
  std::replace(Name.begin(), Name.end(), '\\', '/');
  std::vector<std::string> AParts;
  if (Name.empty() || Name[0] == '/') return {};
  // A colon in second place is a drive letter, as in "C:/x", and counts as absolute.
  if (Name.size() >= 2 && Name[1] == ':') return {};
  size_t AStart = 0;
  // The bound includes Name.size() so that a name ending in "/" yields one last empty part, which
  // is dropped below. "a//./b/" gives "a" and "b".
  while (AStart <= Name.size()) {
    size_t AEnd = Name.find('/', AStart);
    if (AEnd == std::string::npos) AEnd = Name.size();
    const std::string APart = Name.substr(AStart, AEnd - AStart);
    if (APart == "..") return {};
    for (char C : APart)
      if (static_cast<unsigned char>(C) < 0x20) return {};
    if (!APart.empty() && APart != ".") AParts.push_back(APart);
    AStart = AEnd + 1;
  }
  return AParts;
}

// Opens (and with Create makes) each folder below ABase without following a
// link; -1 when one is missing, a file or a link.
TFd OpenFolders(int ABase, const std::vector<std::string>& AParts, size_t ACount) {
  // Works on a duplicate, so the caller keeps ABase open and a count of 0 simply returns another
  // handle to the base.
  TFd ACurrent(::dup(ABase));
  for (size_t I = 0; I < ACount && ACurrent; ++I) {
    ::mkdirat(ACurrent.Fd, AParts[I].c_str(), 0777);
    // The result of mkdirat is ignored because the folder may exist already; this open decides.
    // O_NOFOLLOW makes a link fail here, which ends the loop with an empty handle. Going one level
    // at a time from an open handle keeps the check valid for each part, not just the last.
    ACurrent = TFd(::openat(ACurrent.Fd, AParts[I].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return ACurrent;
}

// A new file of our own in AFolder, for a write that replaces its target only
// when complete.
TFd CreateTemp(int AFolder, std::string& AName) {
  static std::mt19937 ARandom{std::random_device{}()};
  for (int ATry = 0; ATry < 100; ++ATry) {
    AName = ".vzip" + std::to_string(ARandom());
    // O_EXCL guarantees that the file is new, and mode 0600 keeps it private until Extract sets
    // the final permissions.
    TFd F(::openat(AFolder, AName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Only a name already taken is worth another try; other errors come back at once as an empty
    // handle.
    if (F || errno != EEXIST) return F;
  }
  return TFd();
}

// write may take fewer bytes than asked, so the rest is sent again from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, since repeating it might never
// end.
bool WriteAll(int Fd, const char* P, size_t N) {
  while (N > 0) {
    const ssize_t W = ::write(Fd, P, N);
    if (W < 0 && errno == EINTR) continue;
    if (W <= 0) return false;
    P += W;
    N -= size_t(W);
  }
  return true;
}

int32_t ZipErrorMessage(int ACode) {
  switch (ACode) {
    case ZIP_ER_NOENT:
      return ZM_ArchiveNotFound;
    case ZIP_ER_CRC:
      return ZM_CrcError;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return ZM_WrongPassword;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
      return ZM_Unsupported;
    default:
      return ZM_ArchiveUnreadable;
  }
}

// ---- Raw archive records, for spans and self-extracting programs ----

uint16_t U16(const std::string& S, size_t At) {
  return uint16_t(uint8_t(S[At]) | uint8_t(S[At + 1]) << 8);
}
uint32_t U32(const std::string& S, size_t At) {
  return uint32_t(U16(S, At)) | uint32_t(U16(S, At + 2)) << 16;
}
// Keeps the low 16 bits of V and overwrites two bytes in place; the string must already be long
// enough.
void Put16(std::string& S, size_t At, uint32_t V) {
  S[At] = char(V & 0xFF);
  S[At + 1] = char(V >> 8 & 0xFF);
}
void Put32(std::string& S, size_t At, uint32_t V) {
  Put16(S, At, V & 0xFFFF);
  Put16(S, At + 2, V >> 16);
}

// The files of an archive read as one run of bytes, part after part.
class TParts {
 public:
  // Records where each part starts in the run: sizes 100 and 50 give starts 0 and 100, total 150.
  // After false the object is only partly filled and must not be read.
  bool Open(const std::vector<std::string>& ANames) {
    for (const std::string& N : ANames) {
      TFd F(::open(N.c_str(), O_RDONLY | O_CLOEXEC));
      struct stat S {};
      if (!F || ::fstat(F.Fd, &S) != 0 || !S_ISREG(S.st_mode)) return false;
      FStarts.push_back(FTotal);
      FSizes.push_back(uint64_t(S.st_size));
      FTotal += uint64_t(S.st_size);
      FFds.push_back(std::move(F));
    }
    return !FFds.empty();
  }
  // Reads all N bytes or fails, crossing part borders as needed. With parts of 100 and 50 bytes,
  // 20 bytes from position 90 are 10 from the end of the first and 10 from the start of the
  // second.
  bool Read(uint64_t At, char* P, size_t N) const {
    // Compares by subtraction, since At + N could overflow with offsets taken from a damaged
    // archive.
    if (At > FTotal || N > FTotal - At) return false;
    while (N > 0) {
      // The last start not above At names the part. Empty parts share their start with the next
      // one and are passed over, because upper_bound goes behind all equal starts.
      size_t I = size_t(std::upper_bound(FStarts.begin(), FStarts.end(), At) - FStarts.begin()) - 1;
      const uint64_t AInPart = At - FStarts[I];
      const size_t AChunk = size_t(std::min<uint64_t>(N, FSizes[I] - AInPart));
      if (AChunk == 0) return false;
      const ssize_t R = ::pread(FFds[I].Fd, P, AChunk, off_t(AInPart));
      if (R <= 0) return false;
      P += R;
      N -= size_t(R);
      At += uint64_t(R);
    }
    return true;
  }
  bool ReadString(uint64_t At, size_t N, std::string& S) const {
    S.assign(N, '\0');
    // Zero bytes succeed without a position check, so records with empty variable fields need no
    // special case.
    return N == 0 || Read(At, S.data(), N);
  }
  size_t Count() const { return FFds.size(); }
  uint64_t Start(size_t I) const { return FStarts[I]; }
  uint64_t Size(size_t I) const { return FSizes[I]; }
  uint64_t Total() const { return FTotal; }

 private:
  std::vector<TFd> FFds;
  std::vector<uint64_t> FStarts, FSizes;
  uint64_t FTotal = 0;
};

// Central keeps its original bytes, so Rewrite can carry over names, extra fields and attributes
// and patch only the location fields.
struct TRawEntry {
  std::string Central;  // the whole central record
  uint64_t Local = 0;   // where its local record begins in the run of parts
};

struct TRawArchive {
  std::vector<TRawEntry> Entries;
  std::string Comment;
  uint16_t LastDisk = 0;
  uint64_t CentralAt = 0;  // where the central directory begins in the run
  uint64_t Shift = 0;      // bytes before the archive that its offsets do not count
};

// The end record of the last part: its position in the part, or -1.
int64_t FindEnd(const TParts& P, size_t ALast, std::string& AEnd) {
  const uint64_t ASize = P.Size(ALast);
  // 22 bytes is the end record without its comment, the least an archive can have.
  if (ASize < 22) return -1;
  // The comment's length is a 16-bit field, so the record starts at most 22 + 65535 bytes before
  // the end and no more needs reading.
  const uint64_t ATail = std::min<uint64_t>(ASize, 22 + 65535);
  std::string S;
  if (!P.ReadString(P.Start(ALast) + ASize - ATail, size_t(ATail), S)) return -1;
  // Searches backwards from the last place where 22 bytes fit. A 1000-byte file without a comment
  // is tested first at 978, and the match nearest the end wins.
  for (size_t I = S.size() - 22 + 1; I-- > 0;) {
    if (S.compare(I, 4, "PK\x05\x06", 4) != 0) continue;
    const size_t AComment = U16(S, I + 20);
    // A signature whose comment would run past the end is a chance match, so the search goes on.
    // Bytes after the comment are tolerated but not copied into AEnd.
    if (I + 22 + AComment > S.size()) continue;
    AEnd = S.substr(I, 22 + AComment);
    return int64_t(ASize - ATail + I);
  }
  return -1;
}

// Reads the directory of an archive spread over P (one part for a plain or
// self-extracting archive). 0 or a message number.
int32_t ReadRaw(const TParts& P, TRawArchive& A, bool AllowShift) {
  std::string AEnd;
  const size_t ALast = P.Count() - 1;
  const int64_t AEndPos = FindEnd(P, ALast, AEnd);
  if (AEndPos < 0) return ZM_ArchiveUnreadable;
  const uint16_t ADisk = U16(AEnd, 4), ACdDisk = U16(AEnd, 6), ATotal = U16(AEnd, 10);
  const uint32_t ACdSize = U32(AEnd, 12), ACdOffset = U32(AEnd, 16);
  // All-ones fields say that the real values are in Zip64 records, which are not read here.
  if (ATotal == 0xFFFF || ACdSize == 0xFFFFFFFF || ACdOffset == 0xFFFFFFFF) return ZM_TooLarge;
  A.Comment = AEnd.substr(22);
  A.LastDisk = ADisk;
  // The end record holds the zero-based number of its own part, so a set of three files must say
  // 2. Opening only the last part of a span therefore reports a missing part.
  if (ACdDisk >= P.Count() || ADisk != P.Count() - 1) return ZM_SpanPartMissing;
  if (AllowShift) {
    // A program in front of the archive: the directory really ends where the
    // end record begins, whatever its offset says.
    const uint64_t ARealCd = uint64_t(AEndPos) - ACdSize;
    // The first test catches the wrap-around of the subtraction above; the second refuses an
    // offset that would need a negative shift.
    if (uint64_t(AEndPos) < ACdSize || ARealCd < ACdOffset) return ZM_ArchiveUnreadable;
    A.Shift = ARealCd - ACdOffset;
  }
  // The directory may begin in an earlier part than the one with the end record, so its offset is
  // counted from the start of its own part.
  A.CentralAt = P.Start(ACdDisk) + ACdOffset + A.Shift;
  std::string ACd;
  // The size is checked before ReadString allocates that much, so a damaged field cannot ask for
  // up to 4 GB.
  if (ACdSize > P.Total() || !P.ReadString(A.CentralAt, ACdSize, ACd)) return ZM_ArchiveUnreadable;
  size_t AAt = 0;
  for (uint32_t I = 0; I < ATotal; ++I) {
    if (AAt + 46 > ACd.size() || ACd.compare(AAt, 4, "PK\x01\x02", 4) != 0) return ZM_ArchiveUnreadable;
    // A central record is 46 fixed bytes followed by name, extra field and comment, whose lengths
    // stand at 28, 30 and 32.
    const size_t ALen = 46 + size_t(U16(ACd, AAt + 28)) + U16(ACd, AAt + 30) + U16(ACd, AAt + 32);
    if (AAt + ALen > ACd.size()) return ZM_ArchiveUnreadable;
    TRawEntry E;
    E.Central = ACd.substr(AAt, ALen);
    const uint16_t AStartDisk = U16(E.Central, 34);
    const uint32_t ALocal = U32(E.Central, 42);
    if (U32(E.Central, 20) == 0xFFFFFFFF || ALocal == 0xFFFFFFFF) return ZM_TooLarge;
    if (AStartDisk >= P.Count()) return ZM_SpanPartMissing;
    // Local offsets are relative to the part they name. Turned into positions in the run, they
    // need no part number from here on.
    E.Local = P.Start(AStartDisk) + ALocal + A.Shift;
    A.Entries.push_back(std::move(E));
    AAt += ALen;
  }
  return 0;
}

// The local record, the data and the data descriptor of one entry: where
// they lie and how long each is.
struct TEntrySpan {
  std::string Header;
  uint64_t DataAt = 0, DataLen = 0;
};

bool LocateEntry(const TParts& P, const TRawEntry& E, TEntrySpan& S) {
  // The lengths in the local header are read on their own, because its extra field may differ from
  // the one in the central record.
  if (!P.ReadString(E.Local, 30, S.Header) || S.Header.compare(0, 4, "PK\x03\x04", 4) != 0) return false;
  const size_t AMore = size_t(U16(S.Header, 26)) + U16(S.Header, 28);
  std::string ARest;
  if (!P.ReadString(E.Local + 30, AMore, ARest)) return false;
  S.Header += ARest;
  S.DataAt = E.Local + S.Header.size();
  // The compressed size comes from the central record; the local one may hold zeros when a data
  // descriptor follows.
  S.DataLen = U32(E.Central, 20);
  // Flag bit 3 means that a descriptor follows the data. Its signature is optional: 500 bytes of
  // data become 516 with it and 512 without, and the descriptor is copied along with the data.
  if (U16(E.Central, 8) & 8) {
    std::string ASig;
    if (!P.ReadString(S.DataAt + S.DataLen, 4, ASig)) return false;
    S.DataLen += ASig == std::string("PK\x07\x08", 4) ? 16 : 12;
  }
  return S.DataAt + S.DataLen <= P.Total();
}

// Writes parts NAME.z01, NAME.z02, ...; a record that must stay whole moves
// to the next part when it does not fit. Limit 0: one part, no limit.
class TSpanWriter {
 public:
  TSpanWriter(std::string AFolderBase, uint64_t ALimit, uint64_t AFirstLimit)
      : FBase(std::move(AFolderBase)), FLimit(ALimit), FFirstLimit(AFirstLimit) {}
  // Unless Finish succeeded, the parts written so far are removed, so a failing caller can just
  // return.
  ~TSpanWriter() {
    if (!FDone)
      for (const std::string& N : FNames) ::unlink(N.c_str());
  }
  bool Begin() { return NextPart(); }
  // Makes room for a record of N bytes that must not be split.
  bool Reserve(uint64_t N) {
    // A record that fits exactly stays: at offset 900 with a limit of 1000, 100 bytes are kept
    // here and 101 open the next part. Just one new part is opened, so callers must make sure that
    // the record fits an empty one.
    if (Limit() != 0 && FOffset + N > Limit()) return NextPart();
    return true;
  }
  bool Write(const char* P, size_t N) {
    while (N > 0) {
      // The next part is opened only when bytes are still waiting, so data that ends exactly at
      // the limit leaves no empty part behind.
      if (Limit() != 0 && FOffset >= Limit() && !NextPart()) return false;
      const size_t AChunk = Limit() == 0 ? N : size_t(std::min<uint64_t>(N, Limit() - FOffset));
      if (!WriteAll(FFile.Fd, P, AChunk)) return false;
      FOffset += AChunk;
      P += AChunk;
      N -= AChunk;
    }
    return true;
  }
  bool Write(const std::string& S) { return Write(S.data(), S.size()); }
  // Parts count from 0 in archive records but from 1 in file names, so ".z01" is disk 0. Begin
  // must have run first.
  uint32_t Disk() const { return uint32_t(FNames.size() - 1); }
  uint64_t Offset() const { return FOffset; }
  // Closes the last part; the names of every part in order.
  bool Finish(std::vector<std::string>& ANames) {
    // The data is flushed before the callers rename the part, so the final name does not appear
    // ahead of its content.
    if (::fsync(FFile.Fd) != 0 || ::close(FFile.Fd) != 0) return false;
    FFile.Fd = -1;
    FDone = true;
    ANames = FNames;
    return true;
  }

 private:
  // The first part has its own limit because WriteSpan can hold back room there; it applies while
  // no second part exists.
  uint64_t Limit() const { return FNames.size() <= 1 ? FFirstLimit : FLimit; }
  bool NextPart() {
    char ASuffix[16];
    std::snprintf(ASuffix, sizeof ASuffix, ".z%02u", unsigned(FNames.size() + 1));
    FNames.push_back(FBase + ASuffix);
    // The assignment also closes the previous part.
    FFile = TFd(::open(FNames.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    FOffset = 0;
    return bool(FFile);
  }
  std::string FBase;
  uint64_t FLimit, FFirstLimit;
  std::vector<std::string> FNames;
  TFd FFile;
  uint64_t FOffset = 0;
  bool FDone = false;
};

// Copies in blocks of at most 64 KiB, so memory use does not depend on the size of the entry. The
// writer may split the data at any byte.
bool CopyRange(const TParts& P, uint64_t At, uint64_t N, TSpanWriter& W) {
  std::string ABuf(std::min<uint64_t>(N, 1 << 16), '\0');
  while (N > 0) {
    const size_t AChunk = size_t(std::min<uint64_t>(N, ABuf.size()));
    if (!P.Read(At, ABuf.data(), AChunk) || !W.Write(ABuf.data(), AChunk)) return false;
    At += AChunk;
    N -= AChunk;
  }
  return true;
}

struct TRewrite {
  uint64_t Limit = 0, FirstLimit = 0;
  bool SplitMarker = false;
};

// Writes the entries of A as a new archive in parts named after ABase; the
// names of the parts written. 0 or a message number.
int32_t Rewrite(const TParts& P, const TRawArchive& A, const std::string& ABase, const TRewrite& O,
                std::vector<std::string>& AWritten) {
  // Every entry is located before the first output file is made, so a damaged archive fails
  // without leaving a trace.
  std::vector<TEntrySpan> ASpans(A.Entries.size());
  for (size_t I = 0; I < A.Entries.size(); ++I)
    if (!LocateEntry(P, A.Entries[I], ASpans[I])) return ZM_ArchiveUnreadable;
  if (O.Limit != 0) {
    uint64_t ALargest = 22 + A.Comment.size();
    for (size_t I = 0; I < ASpans.size(); ++I)
      ALargest = std::max<uint64_t>({ALargest, ASpans[I].Header.size(), A.Entries[I].Central.size()});
    // Headers, central records and the end record may not be split, so the largest must fit a
    // whole part. The 4 extra bytes are the split marker at the front of the first.
    if (ALargest + 4 > O.FirstLimit || ALargest > O.Limit) return ZM_BadVolumeSize;
  }
  TSpanWriter W(ABase, O.Limit, O.FirstLimit);
  if (!W.Begin()) return ZM_ArchiveUnwritable;
  if (O.SplitMarker && !W.Write(std::string("PK\x07\x08", 4))) return ZM_ArchiveUnwritable;
  std::vector<std::string> ACentral;
  for (size_t I = 0; I < ASpans.size(); ++I) {
    // Room must be made before Disk and Offset are noted. Otherwise the header could move to a new
    // part after its old position was already stored in the central record.
    if (!W.Reserve(ASpans[I].Header.size())) return ZM_ArchiveUnwritable;
    std::string C = A.Entries[I].Central;
    // Only the part number and the offset within that part change; the other central fields stay
    // valid because the entry data is copied as it is.
    Put16(C, 34, W.Disk());
    Put32(C, 42, uint32_t(W.Offset()));
    if (!W.Write(ASpans[I].Header) || !CopyRange(P, ASpans[I].DataAt, ASpans[I].DataLen, W))
      return ZM_ArchiveUnwritable;
    ACentral.push_back(std::move(C));
  }
  uint32_t ACdDisk = 0, ACdOffset = 0, ACdSize = 0;
  std::vector<uint32_t> ADiskOf;
  for (size_t I = 0; I < ACentral.size(); ++I) {
    if (!W.Reserve(ACentral[I].size())) return ZM_ArchiveUnwritable;
    // The directory starts where its first record lands, which is known only after Reserve may
    // have opened a new part.
    if (I == 0) ACdDisk = W.Disk(), ACdOffset = uint32_t(W.Offset());
    ADiskOf.push_back(W.Disk());
    if (!W.Write(ACentral[I])) return ZM_ArchiveUnwritable;
    ACdSize += uint32_t(ACentral[I].size());
  }
  std::string AEnd(22, '\0');
  AEnd.replace(0, 4, "PK\x05\x06", 4);
  AEnd += A.Comment;
  if (!W.Reserve(AEnd.size())) return ZM_ArchiveUnwritable;
  // An empty archive has no first central record, so its directory is placed where the end record
  // goes.
  if (ACentral.empty()) ACdDisk = W.Disk(), ACdOffset = uint32_t(W.Offset());
  Put16(AEnd, 4, W.Disk());
  Put16(AEnd, 6, ACdDisk);
  // The format wants the number of directory records in the last part next to the total. With
  // disks 1, 1, 2 and the end record on disk 2, this is 1 of 3.
  Put16(AEnd, 8, uint32_t(std::count(ADiskOf.begin(), ADiskOf.end(), W.Disk())));
  Put16(AEnd, 10, uint32_t(ACentral.size()));
  Put32(AEnd, 12, ACdSize);
  Put32(AEnd, 16, ACdOffset);
  Put16(AEnd, 20, uint32_t(A.Comment.size()));
  if (!W.Write(AEnd) || !W.Finish(AWritten)) return ZM_ArchiveUnwritable;
  return 0;
}

// Moves a finished single part to its name.
int32_t PlaceAs(const std::vector<std::string>& AWritten, const std::string& ATarget) {
  // The rename replaces an existing target in one step. If it fails, the temporary file is removed
  // and the old target remains.
  if (AWritten.size() != 1 || ::rename(AWritten[0].c_str(), ATarget.c_str()) != 0) {
    for (const std::string& N : AWritten) ::unlink(N.c_str());
    return ZM_ArchiveUnwritable;
  }
  return 0;
}

// The temporary name is in the target's own folder, because rename cannot move a file to another
// file system.
std::string TempBase(const std::string& ATarget) {
  static std::mt19937 ARandom{std::random_device{}()};
  return ExtractFilePath(ATarget) + ".vzip" + std::to_string(ARandom());
}

// Follows links, so a linked folder named directly by the user is walked by Add, although links
// met during the walk are not.
bool IsFolder(const std::string& Path) {
  struct stat S {};
  return ::stat(Path.c_str(), &S) == 0 && S_ISDIR(S.st_mode);
}

}  // namespace

std::string ZipMessageText(int32_t Number) {
  const auto It = MessageTable().find(Number);
  return It == MessageTable().end() ? std::string() : std::string(It->second);
}

TZipMaster::TZipMaster() {
  Reset();
}

// Restores the options and clears file name and file list. ErrCode and SuccessCnt are not touched
// and keep the outcome of the last operation.
void TZipMaster::Reset() {
  AddCompLevel = 9;
  AddOptions.clear();
  ConfirmErase = true;
  DLLDirectory.clear();
  ExtrBaseDir.clear();
  ExtrOptions.clear();
  FSpecArgs.clear();
  HowToDelete = htdAllowUndo;
  KeepFreeOnDisk1 = 0;
  MaxVolumeSize = 0;
  MinFreeVolumeSize = 65536;
  Password.clear();
  SFXCaption.clear();
  SFXCommandLine.clear();
  SFXDefaultDir.clear();
  SFXOptions = {SFXAskCmdLine, SFXAskFiles, SFXCheckSize};
  SFXOverWriteMode = OvrConfirm;
  SFXPath.clear();
  // TEMP wins over TMP; the value is cut to 260 bytes, and without either variable TempDir is
  // empty.
  const char* ATemp = std::getenv("TEMP");
  if (!ATemp) ATemp = std::getenv("TMP");
  TempDir = ATemp ? std::string(ATemp).substr(0, 260) : std::string();
  Trace = Unattended = Verbose = false;
  ZipFilename.clear();
}

namespace {

// Path is where the file lies on disk, Name is what the archive stores; folders have a "/" at the
// end of Name only.
struct TSource {
  std::string Path, Name;
  bool Folder = false;
  time_t MTime = 0;
};

// The stored name of a path given by the user: no leading "/", "./" or "..".
std::string StoredPath(const std::string& Path) {
  std::string Out;
  for (const std::string& P : SafeParts(Path.empty() || Path[0] != '/' ? Path : Path.substr(1))) {
    if (!Out.empty()) Out += '/';
    Out += P;
  }
  // SafeParts refuses a path with "..": keep its parts after the last one.
  if (Out.empty()) {
    std::string ARest = Path;
    const size_t ADots = ARest.rfind("../");
    if (ADots != std::string::npos) ARest = ARest.substr(ADots + 3);
    while (!ARest.empty() && ARest[0] == '/') ARest.erase(0, 1);
    // Each round works on a shorter path, so the recursion ends: "../../a/b.txt" becomes
    // "a/b.txt". A path that cannot be shortened, such as "C:/x", gives an empty name, which Add
    // leaves out.
    if (ARest != Path) return StoredPath(ARest);
  }
  return Out;
}

}  // namespace

// First collects all sources, then stages them in libzip, and writes everything in zip_close. Only
// after that are moved files removed and the archive's time set, so a failed write costs no source
// file.
void TZipMaster::Add() {
  SuccessCnt = 0;
  ErrCode = 0;
  std::vector<TSource> ASources;
  std::set<std::string> ASeen;
  const auto AddSource = [&](const std::string& APath, bool AFolder, time_t AMTime) {
    std::string AName = Has(AddDirNames) ? StoredPath(APath) : ExtractFileName(APath);
    if (AName.empty()) return;
    if (AFolder) AName += '/';
    // Stored names must be unique and the first source wins. Without AddDirNames, "a/x.txt" and
    // "b/x.txt" are both "x.txt", and only the first is added.
    if (!ASeen.insert(AName).second) return;
    ASources.push_back({APath, AName, AFolder, AMTime});
  };
  std::vector<std::string> AFolders;
  // Walks one folder for the mask; links to folders are not followed, so a
  // loop of links cannot make the walk endless.
  std::function<void(const std::string&, const std::string&, bool)> Walk = [&](const std::string& AFolder,
                                                                               const std::string& AMask, bool AWild) {
    DIR* D = ::opendir(AFolder.empty() ? "." : AFolder.c_str());
    if (!D) return;
    // The names are read and the folder closed before going deeper, so a deep tree does not hold
    // one open handle per level. Sorting makes the order independent of the file system.
    std::vector<std::string> ANames;
    while (dirent* E = ::readdir(D)) {
      const std::string N = E->d_name;
      if (N != "." && N != "..") ANames.push_back(N);
    }
    ::closedir(D);
    std::sort(ANames.begin(), ANames.end());
    for (const std::string& N : ANames) {
      // Hidden names are skipped only for masks with wildcards; a file asked for by its exact name
      // is found even if it starts with a dot.
      if (AWild && N[0] == '.' && !Has(AddHiddenFiles)) continue;
      const std::string APath = AFolder + N;
      struct stat S {};
      // lstat reports a link as a link, so it fails the folder test below. A link to a regular
      // file is still added, with the content and time of its target.
      if (::lstat(APath.c_str(), &S) != 0) continue;
      if (S_ISDIR(S.st_mode)) {
        if (Has(AddRecurseDirs)) {
          if (Has(AddDirNames) && Has(AddSeparateDirs)) AddSource(APath, true, S.st_mtime);
          Walk(APath + "/", AMask, AWild);
        }
      } else if (MatchesFileMask(N, AMask) && ::stat(APath.c_str(), &S) == 0 && S_ISREG(S.st_mode)) {
        AddSource(APath, false, S.st_mtime);
      }
    }
  };
  for (std::string ASpec : FSpecArgs) {
    std::replace(ASpec.begin(), ASpec.end(), '\\', '/');
    if (ASpec.empty()) continue;
    if (IsFolder(ASpec)) {
      // Walk joins folder and name without a separator, so the slash must be there.
      if (ASpec.back() != '/') ASpec += '/';
      Walk(ASpec, "*", true);
      continue;
    }
    const std::string AMask = ExtractFileName(ASpec);
    // With AddRecurseDirs even a plain name is a search: "src/readme.txt" finds every readme.txt
    // in src and below.
    if (HasWildcards(AMask) || Has(AddRecurseDirs)) {
      Walk(ExtractFilePath(ASpec), AMask, HasWildcards(AMask));
    } else {
      struct stat S {};
      if (::stat(ASpec.c_str(), &S) == 0 && S_ISREG(S.st_mode)) AddSource(ASpec, false, S.st_mtime);
    }
  }
  if (ASources.empty()) return Fail(ZM_NothingMatched);
  const bool AEncrypt = Has(AddEncrypt);
  if (AEncrypt && Password.empty()) return Fail(ZM_NoPassword);
  int AError = 0;
  TZipPtr Z(zip_open(ZipFilename.c_str(), ZIP_CREATE, &AError));
  if (!Z) return Fail(AError == ZIP_ER_NOZIP || AError == ZIP_ER_INCONS ? ZM_ArchiveUnreadable : ZM_ArchiveUnwritable);
  std::vector<std::string> AAdded;
  const int ALevel = std::clamp(AddCompLevel, 0, 9);
  for (const TSource& S : ASources) {
    const zip_int64_t AOld = zip_name_locate(Z.get(), S.Name.c_str(), 0);
    // Stays true when the stored time is unknown, so such an entry is replaced.
    bool ANewer = true;
    if (AOld >= 0) {
      zip_stat_t ASt;
      zip_stat_init(&ASt);
      // Archive times have two seconds' resolution.
      if (zip_stat_index(Z.get(), zip_uint64_t(AOld), 0, &ASt) == 0 && (ASt.valid & ZIP_STAT_MTIME))
        ANewer = S.MTime > ASt.mtime + 1;
    }
    // Freshen takes only files already stored and changed since; update also takes new ones. With
    // a stored time of 1000, a file from 1001 counts as unchanged and one from 1002 as newer.
    if (Has(AddFreshen) && (AOld < 0 || !ANewer)) continue;
    if (Has(AddUpdate) && AOld >= 0 && !ANewer) continue;
    if (S.Folder) {
      if (AOld < 0) zip_dir_add(Z.get(), S.Name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // Only describes the file; libzip reads it during zip_close, so the file has to stay in place
    // until then.
    zip_source_t* ASrc = zip_source_file(Z.get(), S.Path.c_str(), 0, -1);
    if (!ASrc) {
      Fail(ZM_FileUnreadable);
      continue;
    }
    const zip_int64_t AIndex = zip_file_add(Z.get(), S.Name.c_str(), ASrc, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (AIndex < 0) {
      // zip_file_add takes over the source only when it succeeds; after a failure it still belongs
      // to this code.
      zip_source_free(ASrc);
      Fail(ZM_FileUnreadable);
      continue;
    }
    zip_set_file_compression(Z.get(), zip_uint64_t(AIndex), ALevel == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                             zip_uint32_t(ALevel));
    if (AEncrypt) zip_file_set_encryption(Z.get(), zip_uint64_t(AIndex), ZIP_EM_TRAD_PKWARE, Password.c_str());
    AAdded.push_back(S.Path);
  }
  if (zip_close(Z.get()) != 0) {
    // A file that vanished or could not be read fails the whole write; the
    // archive stays as it was.
    return Fail(zip_error_code_zip(zip_get_error(Z.get())) == ZIP_ER_READ ? ZM_FileUnreadable : ZM_ArchiveUnwritable);
  }
  // A successful zip_close has already freed the archive, so the pointer must let go of it or the
  // deleter would free it again.
  Z.release();
  // Folder entries are stored but not counted.
  SuccessCnt = int32_t(AAdded.size());
  if (Has(AddMove))
    for (const std::string& P : AAdded)
      if (HowToDelete == htdAllowUndo ? MoveToTrash(P).empty() : ::unlink(P.c_str()) != 0) Fail(ZM_FileUnwritable);
  if (Has(AddZipTime)) {
    // The archive takes the time of its newest entry.
    TZipPtr R(zip_open(ZipFilename.c_str(), ZIP_RDONLY, &AError));
    time_t ANewest = 0;
    for (zip_int64_t I = 0; R && I < zip_get_num_entries(R.get(), 0); ++I) {
      zip_stat_t ASt;
      if (zip_stat_index(R.get(), zip_uint64_t(I), 0, &ASt) == 0 && (ASt.valid & ZIP_STAT_MTIME))
        ANewest = std::max(ANewest, ASt.mtime);
    }
    // Without any entry time the archive keeps the time of its writing.
    if (ANewest > 0) {
      const timespec ATimes[2] = {{ANewest, 0}, {ANewest, 0}};
      ::utimensat(AT_FDCWD, ZipFilename.c_str(), ATimes, 0);
    }
  }
}

void TZipMaster::Delete() {
  SuccessCnt = 0;
  ErrCode = 0;
  int AError = 0;
  TZipPtr Z(zip_open(ZipFilename.c_str(), 0, &AError));
  if (!Z) return Fail(ZipErrorMessage(AError));
  const zip_int64_t ACount = zip_get_num_entries(Z.get(), 0);
  int32_t ADeleted = 0;
  for (zip_int64_t I = 0; I < ACount; ++I) {
    const char* AName = zip_get_name(Z.get(), zip_uint64_t(I), ZIP_FL_ENC_GUESS);
    // AnyMatches takes an empty list as everything, so the extra test keeps a call without file
    // names from emptying the archive.
    if (!AName || FSpecArgs.empty() || !AnyMatches(AName, FSpecArgs)) continue;
    // Deletions are only marked until zip_close, so the indexes of the remaining entries do not
    // move during the loop.
    if (zip_delete(Z.get(), zip_uint64_t(I)) == 0) ++ADeleted;
  }
  if (ADeleted == 0) return Fail(ZM_NothingMatched);
  if (zip_close(Z.get()) != 0) return Fail(ZM_ArchiveUnwritable);
  Z.release();
  SuccessCnt = ADeleted;
}

// Unpacks, or with ExtrTest only reads, the matching entries. A problem with one entry is reported
// and the loop goes on with the next, so SuccessCnt can be above 0 although an error was noted.
void TZipMaster::Extract() {
  SuccessCnt = 0;
  ErrCode = 0;
  int AError = 0;
  TZipPtr Z(zip_open(ZipFilename.c_str(), ZIP_RDONLY, &AError));
  if (!Z) return Fail(ZipErrorMessage(AError));
  if (!Password.empty()) zip_set_default_password(Z.get(), Password.c_str());
  const bool ATest = Has(ExtrTest);
  TFd ABase;
  if (!ATest) {
    const std::string AFolder = ExtrBaseDir.empty() ? std::string(".") : ExtrBaseDir;
    std::error_code AIgnored;
    std::filesystem::create_directories(AFolder, AIgnored);
    // The base folder was chosen by the caller and may be a link; below it OpenFolders follows
    // none.
    ABase = TFd(::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!ABase) return Fail(ZM_FileUnwritable);
  }
  const zip_int64_t ACount = zip_get_num_entries(Z.get(), 0);
  std::string ABuf(1 << 16, '\0');
  for (zip_int64_t I = 0; I < ACount; ++I) {
    const char* ARawName = zip_get_name(Z.get(), zip_uint64_t(I), ZIP_FL_ENC_GUESS);
    if (!ARawName) continue;
    const std::string AName = ARawName;
    if (!AnyMatches(AName, FSpecArgs)) continue;
    zip_stat_t ASt;
    zip_stat_init(&ASt);
    if (zip_stat_index(Z.get(), zip_uint64_t(I), 0, &ASt) != 0) continue;
    const bool AFolderEntry = !AName.empty() && (AName.back() == '/' || AName.back() == '\\');
    zip_uint8_t AOpSys = 0;
    zip_uint32_t AAttr = 0;
    zip_file_get_external_attributes(Z.get(), zip_uint64_t(I), 0, &AOpSys, &AAttr);
    // Unix systems store the file mode in the upper 16 bits of the external attributes. It means
    // something only together with ZIP_OPSYS_UNIX, which is why both are tested.
    const mode_t AMode = mode_t(AAttr >> 16);
    const bool ALink = AOpSys == ZIP_OPSYS_UNIX && S_ISLNK(AMode);
    std::vector<std::string> AParts = SafeParts(AName);
    if (AFolderEntry && ATest) continue;
    if (!ATest) {
      if (AParts.empty()) {
        Fail(ZM_UnsafeName);
        continue;
      }
      if (ALink) {
        Fail(ZM_LinkSkipped);
        continue;
      }
      if (!Has(ExtrDirNames)) {
        if (AFolderEntry) continue;
        // Without ExtrDirNames only the last part is kept: "a/b/c.txt" is written as "c.txt" in
        // the base folder.
        AParts = {AParts.back()};
      }
    }
    TFd AFolder;
    std::string ALeaf, ATempName;
    TFd AOut;
    if (!ATest) {
      // For "a/b/c.txt" the first two parts are folders and the last is the file; a folder entry
      // has folders only and is finished once they exist.
      AFolder = OpenFolders(ABase.Fd, AParts, AFolderEntry ? AParts.size() : AParts.size() - 1);
      if (!AFolder) {
        Fail(ZM_FileUnwritable);
        continue;
      }
      if (AFolderEntry) continue;
      ALeaf = AParts.back();
      struct stat ATarget {};
      // Looks at the name itself, so a link counts as an existing file even when its target is
      // gone.
      const bool AExists = ::fstatat(AFolder.Fd, ALeaf.c_str(), &ATarget, AT_SYMLINK_NOFOLLOW) == 0;
      if (AExists && S_ISDIR(ATarget.st_mode)) {
        Fail(ZM_FileUnwritable);
        continue;
      }
      const bool AOlder = AExists && (ASt.valid & ZIP_STAT_MTIME) && ATarget.st_mtime + 1 < ASt.mtime;
      // Freshen is tested first, then update, and ExtrOverWrite matters only without both. Freshen
      // needs an existing older file, because AOlder is false when there is none; update also
      // writes missing ones. Files passed over here are not errors.
      if (Has(ExtrFreshen)) {
        if (!AOlder) continue;
      } else if (Has(ExtrUpdate)) {
        if (AExists && !AOlder) continue;
      } else if (AExists && !Has(ExtrOverWrite)) {
        continue;
      }
      AOut = CreateTemp(AFolder.Fd, ATempName);
      if (!AOut) {
        Fail(ZM_FileUnwritable);
        continue;
      }
    }
    bool AOk = true;
    // libzip loses the layers it has built when an encrypted entry's method
    // turns out to be unknown half-way through opening: such entries are
    // never opened.
    const bool AUnknownMethod =
        (ASt.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(ASt.comp_method, 0);
    const bool AUnknownCipher = (ASt.valid & ZIP_STAT_ENCRYPTION_METHOD) && ASt.encryption_method != ZIP_EM_NONE &&
                                !zip_encryption_method_supported(ASt.encryption_method, 0);
    zip_file_t* F = AUnknownMethod || AUnknownCipher ? nullptr : zip_fopen_index(Z.get(), zip_uint64_t(I), 0);
    if (AUnknownMethod || AUnknownCipher) {
      Fail(ZipErrorMessage(AUnknownMethod ? ZIP_ER_COMPNOTSUPP : ZIP_ER_ENCRNOTSUPP));
      AOk = false;
    } else if (!F) {
      Fail(ZipErrorMessage(zip_error_code_zip(zip_get_error(Z.get()))));
      AOk = false;
    }
    while (AOk) {
      // A checksum error shows up only when the data has been read to the end, so the file may not
      // get its final name before a read returns 0.
      const zip_int64_t R = zip_fread(F, ABuf.data(), ABuf.size());
      if (R < 0) {
        Fail(ZipErrorMessage(zip_error_code_zip(zip_file_get_error(F))));
        AOk = false;
      } else if (R == 0) {
        break;
      } else if (AOut && !WriteAll(AOut.Fd, ABuf.data(), size_t(R))) {
        Fail(ZM_FileUnwritable);
        AOk = false;
      }
    }
    if (F) zip_fclose(F);
    if (AOut) {
      if (AOk) {
        // The umask can be read only by setting it, so it is put back at once.
        const mode_t AUmask = ::umask(0);
        ::umask(AUmask);
        // Only the nine permission bits are taken over. With umask 022 a stored 0755 stays 0755,
        // and an entry without a Unix mode gets 0666, which becomes 0644.
        const mode_t APerm = AOpSys == ZIP_OPSYS_UNIX && (AMode & 0777) ? (AMode & 0777) : 0666;
        ::fchmod(AOut.Fd, APerm & ~AUmask);
        if (ASt.valid & ZIP_STAT_MTIME) {
          const timespec ATimes[2] = {{ASt.mtime, 0}, {ASt.mtime, 0}};
          ::futimens(AOut.Fd, ATimes);
        }
        // close can report a write error that came late, so it is checked before the rename.
        AOk = ::close(AOut.Fd) == 0;
        AOut.Fd = -1;
        // The new file replaces the name itself, never what a link there
        // points to.
        AOk = AOk && ::renameat(AFolder.Fd, ATempName.c_str(), AFolder.Fd, ALeaf.c_str()) == 0;
        if (!AOk) Fail(ZM_FileUnwritable);
      }
      // Whatever step failed, the temporary file goes and an existing target keeps its old
      // content.
      if (!AOk) ::unlinkat(AFolder.Fd, ATempName.c_str(), 0);
    }
    if (AOk) ++SuccessCnt;
  }
}

// Gives the names as stored, including folder entries with their "/"; nothing is filtered by
// FSpecArgs. If the archive cannot be opened, the list is empty.
std::vector<std::string> TZipMaster::DirectoryNames() {
  std::vector<std::string> ANames;
  ErrCode = 0;
  int AError = 0;
  TZipPtr Z(zip_open(ZipFilename.c_str(), ZIP_RDONLY, &AError));
  if (!Z) {
    Fail(ZipErrorMessage(AError));
    return ANames;
  }
  const zip_int64_t ACount = zip_get_num_entries(Z.get(), 0);
  for (zip_int64_t I = 0; I < ACount; ++I)
    if (const char* N = zip_get_name(Z.get(), zip_uint64_t(I), ZIP_FL_ENC_GUESS)) ANames.emplace_back(N);
  return ANames;
}

int32_t TZipMaster::ConvertSFX() {
  // There is no self-extracting program to put in front of the archive.
  ErrCode = ::access(ZipFilename.c_str(), R_OK) == 0 ? ZM_NoSFXStub : ZM_ArchiveNotFound;
  return ErrCode;
}

// Strips the program from a self-extracting archive and writes the rest as a ".zip" beside it. The
// source file is only read, unless it already has the target's name and is replaced.
int32_t TZipMaster::ConvertZIP() {
  ErrCode = 0;
  TParts P;
  if (!P.Open({ZipFilename})) return ErrCode = ZM_ArchiveNotFound;
  TRawArchive A;
  if (int32_t R = ReadRaw(P, A, true)) return ErrCode = R;
  uint64_t AFirst = A.CentralAt;
  for (const TRawEntry& E : A.Entries) AFirst = std::min(AFirst, E.Local);
  // Something stands in front only if neither a local record nor the directory begins at byte 0.
  // This also works when the stored offsets already count the program and Shift is 0.
  if (AFirst == 0) return ErrCode = ZM_NotSFX;
  const std::string ATarget = WithoutExtension(ZipFilename) + ".zip";
  std::vector<std::string> AWritten;
  if (int32_t R = Rewrite(P, A, TempBase(ATarget), {}, AWritten)) return ErrCode = R;
  return ErrCode = PlaceAs(AWritten, ATarget);
}

int32_t TZipMaster::WriteSpan(const std::string& InFile, const std::string& OutFile) {
  ErrCode = 0;
  TParts P;
  if (!P.Open({InFile})) return ErrCode = ZM_ArchiveNotFound;
  TRawArchive A;
  if (int32_t R = ReadRaw(P, A, false)) return ErrCode = R;
  const std::string ATarget = HasExtension(OutFile) ? OutFile : OutFile + ".zip";
  struct statvfs AFs {};
  const std::string AFolder = ExtractFilePath(ATarget).empty() ? "." : ExtractFilePath(ATarget);
  // Checks the target's file system against a fixed minimum, not against the size of the archive;
  // if the query fails, the work goes on.
  if (::statvfs(AFolder.c_str(), &AFs) == 0 && uint64_t(AFs.f_bavail) * AFs.f_frsize < uint64_t(MinFreeVolumeSize))
    return ErrCode = ZM_DiskFull;
  TRewrite O;
  if (MaxVolumeSize > 0) {
    // Below 64 KiB a part could not hold the largest record; Info-ZIP's
    // limit is the same.
    if (MaxVolumeSize < 65536 || int64_t(MaxVolumeSize) - KeepFreeOnDisk1 < 1024) return ErrCode = ZM_BadVolumeSize;
    O.Limit = uint64_t(MaxVolumeSize);
    // With a volume size of 1000000 and 200000 kept free, the first part holds 800000 bytes and
    // later ones 1000000. A negative reserve counts as 0.
    O.FirstLimit = uint64_t(int64_t(MaxVolumeSize) - std::max(0, KeepFreeOnDisk1));
    // An archive that fits the first part stays a plain one.
    O.SplitMarker = P.Total() + 4 > O.FirstLimit;
    if (!O.SplitMarker) O.Limit = O.FirstLimit = 0;
  }
  const std::string ABase = WithoutExtension(ATarget);
  std::vector<std::string> AWritten;
  // A single archive goes through a temporary name. Real spans are written directly under their
  // part names, and only the last is renamed below.
  if (!O.SplitMarker) {
    if (int32_t R = Rewrite(P, A, TempBase(ATarget), O, AWritten)) return ErrCode = R;
    return ErrCode = PlaceAs(AWritten, ATarget);
  }
  if (int32_t R = Rewrite(P, A, ABase, O, AWritten)) return ErrCode = R;
  // Parts left from an earlier, longer span would confuse a reader.
  for (size_t I = AWritten.size();; ++I) {
    char ASuffix[16];
    std::snprintf(ASuffix, sizeof ASuffix, ".z%02u", unsigned(I));
    // This number is the last part just written, still waiting for its rename. After three parts,
    // ".z03" is kept and removal starts at ".z04", ending at the first name that cannot be
    // removed.
    if (I == AWritten.size()) continue;
    if (::unlink((ABase + ASuffix).c_str()) != 0) break;
  }
  if (::rename(AWritten.back().c_str(), ATarget.c_str()) != 0) return ErrCode = ZM_ArchiveUnwritable;
  return 0;
}

// Joins a span into one archive. InFile may be the ".zip" or any numbered part; OutFile may be
// empty and receives the name used, but only on success.
int32_t TZipMaster::ReadSpan(const std::string& InFile, std::string& OutFile) {
  ErrCode = 0;
  std::string ABase = InFile;
  const std::string AExt = Lower(InFile.substr(WithoutExtension(InFile).size()));
  // Only ".zip" or ".z" with at least two digits is cut off. Any other ending is kept as part of
  // the base name.
  if (AExt == ".zip" || (AExt.size() >= 4 && AExt[1] == 'z' && std::all_of(AExt.begin() + 2, AExt.end(), ::isdigit)))
    ABase = WithoutExtension(InFile);
  std::string ALast = ABase + ".zip";
  // If no ".zip" belongs to the base name, the given file itself is tried as the last part.
  if (::access(ALast.c_str(), R_OK) != 0) ALast = InFile;
  TParts AProbe;
  if (!AProbe.Open({ALast})) return ErrCode = ZM_ArchiveNotFound;
  std::string AEnd;
  if (FindEnd(AProbe, 0, AEnd) < 0) return ErrCode = ZM_ArchiveUnreadable;
  std::vector<std::string> ANames;
  // The end record in the last part tells how many come before it: a disk number of 2 asks for
  // ".z01" and ".z02", then the last file. A number of 0 is a plain archive with no other parts.
  for (unsigned I = 1; I <= U16(AEnd, 4); ++I) {
    char ASuffix[16];
    std::snprintf(ASuffix, sizeof ASuffix, ".z%02u", I);
    ANames.push_back(ABase + ASuffix);
    if (::access(ANames.back().c_str(), R_OK) != 0) return ErrCode = ZM_SpanPartMissing;
  }
  ANames.push_back(ALast);
  TParts P;
  if (!P.Open(ANames)) return ErrCode = ZM_SpanPartMissing;
  TRawArchive A;
  if (int32_t R = ReadRaw(P, A, false)) return ErrCode = R;
  // An empty OutFile gives a name beside the parts: "foto.z01" leads to "foto_gesamt.zip".
  std::string ATarget = OutFile.empty() ? ABase + "_gesamt.zip" : OutFile;
  if (!HasExtension(ATarget)) ATarget += ".zip";
  std::vector<std::string> AWritten;
  // Empty options mean one part without limit. The split marker is left behind, because Rewrite
  // copies only entries, directory and comment.
  if (int32_t R = Rewrite(P, A, TempBase(ATarget), {}, AWritten)) return ErrCode = R;
  if (int32_t R = PlaceAs(AWritten, ATarget)) return ErrCode = R;
  OutFile = ATarget;
  return 0;
}

}  // namespace vindral
