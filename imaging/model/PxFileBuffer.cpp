/*
 * Keeps pixel data in an unlinked temporary file or in a memory stream and hands out heap copies
 * of byte ranges. AllocateFile picks the store, Map fills a buffer from it, and Unmap writes the
 * buffer back if it was mapped for writing. FHandle tells the two stores apart: with a descriptor,
 * access goes through pread and pwrite, otherwise through the stream. Failed row transfers do not
 * stop the work but collect in FIoFailed, which callers have to check afterwards.
 */
#include "imaging/model/PxFileBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace vindral {

// The library's start-up (a static object of another file) clears it before
// this file's own initialisers may have run: it must need none.
#if defined(__clang__) && __clang_major__ < 15
// clang before 15 cannot constant-initialise the standard library's string;
// it is then built before every ordinary static object instead.
__attribute__((init_priority(101))) std::string TempDirectory;
#else
// constinit makes a need for run-time construction a compile error, so no later constructor can
// undo an early assignment.
constinit std::string TempDirectory;
#endif

std::string SystemTempDirectory() {
  const char* Env = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also guarantees that back() has a character to look at.
  std::string Dir = Env && *Env ? Env : "/tmp";
  if (Dir.back() != '/') Dir += '/';
  return Dir;
}

namespace {

uint32_t RandomBelowMaxInt() {
  thread_local std::mt19937 Engine{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(0, 2147483646u)(Engine);
}

}  // namespace

// The name is merely free at the moment of the test; nothing reserves it, so the caller still has
// to create the file exclusively.
std::string UniqueTempFileName(const std::string& Prefix, const std::string& Directory) {
  for (;;) {
    char Digits[16];
    std::snprintf(Digits, sizeof Digits, "%08X", RandomBelowMaxInt());
    std::string Name = Directory + Prefix + "-" + Digits + ".tmp";
    if (!PxFileExists(Name)) return Name;
  }
}

std::string PxTempFileName() {
  std::string Dir = TempDirectory.empty() ? SystemTempDirectory() : TempDirectory;
  if (!Dir.empty() && Dir.back() != '/') Dir += '/';
  return UniqueTempFileName("ietemp", Dir);
}

bool PxFileExists(const std::string& FileName) {
  struct stat St;
  // lstat: a dangling link still occupies the name.
  if (::lstat(FileName.c_str(), &St) != 0) return false;
  return !S_ISDIR(St.st_mode);
}

TPxTemporaryFileStream::TPxTemporaryFileStream(const std::string& FileName) : THandleStream(-1) {
  FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The destructor does not run after a throw from here, and with no descriptor open there is
  // nothing to close.
  if (FHandle < 0) throw EInOutError("Unable to create " + FileName);
  // Deleted on close: no other program can open it by name from now on.
  ::unlink(FileName.c_str());
}

TPxTemporaryFileStream::~TPxTemporaryFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

bool TPxTemporaryFileStream::Reserve(int64_t Size) {
  if (::ftruncate(FHandle, static_cast<off_t>(Size)) != 0) return false;
  // posix_fallocate rejects a length of zero, so an empty file is finished after ftruncate.
  if (Size <= 0) return true;
  // The error comes back as the result; posix_fallocate does not set errno.
  int Error = ::posix_fallocate(FHandle, 0, static_cast<off_t>(Size));
  // File systems without preallocation still hold the size; they report a
  // full disk on writing, which the row write-back then sees.
  return Error == 0 || Error == EOPNOTSUPP || Error == EINVAL;
}

bool TPxFileBuffer::AllocateFile(const std::string& Prefix, bool UseFile, int64_t Size) {
  Close();
  try {
    std::string Dir = TempDirectory.empty() ? SystemTempDirectory() : TempDirectory;
    if (Dir.back() != '/') Dir += '/';
    if (UseFile) {
      // Another program may take the name between the test and the creation:
      // the exclusive creation then fails and a new name is drawn.
      for (int Attempt = 0;; ++Attempt) {
        FIleName = UniqueTempFileName(Prefix, Dir);
        try {
          auto File = std::make_unique<TPxTemporaryFileStream>(FIleName);
          // This is a borrowed copy of the descriptor. The stream in FIle owns and closes it, so
          // both must be reset together, as Close does.
          FHandle = File->Handle();
          FIle = std::move(File);
          break;
        } catch (const EInOutError&) {
          // Only a name that is now taken justifies another draw. Any other cause, or the 17th
          // failure, goes to the outer handler and makes the result false.
          if (!PxFileExists(FIleName) || Attempt >= 16) throw;
        }
      }
      if (!static_cast<TPxTemporaryFileStream*>(FIle.get())->Reserve(Size)) return false;
    } else {
      FIleName.clear();
      FIle = std::make_unique<TMemoryStream>();
      FHandle = -1;
      FIle->SetSize(Size);
    }
    FIoFailed = false;
    return true;
  } catch (...) {
    if (!FIle) FIleName.clear();
    return false;
  }
}

void TPxFileBuffer::SetSize(int64_t Size) {
  if (!FIle) return;
  if (FHandle >= 0) {
    // There is no result to carry the failure, so it is left in FIoFailed.
    if (!static_cast<TPxTemporaryFileStream*>(FIle.get())->Reserve(Size)) FIoFailed = true;
  } else {
    FIle->SetSize(Size);
  }
}

bool TPxFileBuffer::ReadAt(int64_t Position, uint8_t* Buffer, int64_t Size) {
  if (FHandle >= 0) {
    int64_t Done = 0;
    while (Done < Size) {
      ssize_t N =
          ::pread(FHandle, Buffer + Done, static_cast<size_t>(Size - Done), static_cast<off_t>(Position + Done));
      // A signal may interrupt the call before any byte has moved; the same range is then simply
      // asked for again.
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Done += N;
    }
    // Bytes past the end of the file or after an error become zero, so the caller never sees what
    // the buffer held before.
    if (Done < Size) std::memset(Buffer + Done, 0, static_cast<size_t>(Size - Done));
    return Done == Size;
  }
  FIle->SetPosition(Position);
  int64_t N = FIle->Read(Buffer, Size);
  if (N < Size) std::memset(Buffer + std::max<int64_t>(N, 0), 0, static_cast<size_t>(Size - std::max<int64_t>(N, 0)));
  return N == Size;
}

bool TPxFileBuffer::WriteAt(int64_t Position, const uint8_t* Buffer, int64_t Size) {
  if (FHandle >= 0) {
    int64_t Done = 0;
    while (Done < Size) {
      ssize_t N =
          ::pwrite(FHandle, Buffer + Done, static_cast<size_t>(Size - Done), static_cast<off_t>(Position + Done));
      if (N < 0 && errno == EINTR) continue;
      // A result of zero also ends the loop, which would otherwise spin without progress.
      if (N <= 0) break;
      Done += N;
    }
    return Done == Size;
  }
  FIle->SetPosition(Position);
  return FIle->Write(Buffer, Size) == Size;
}

uint8_t* TPxFileBuffer::Map(TPxAccess Access, int64_t Size, int64_t Position) {
  if (Size <= 0) return nullptr;
  std::unique_ptr<uint8_t[]> Buffer;
  // The spare is taken only on an exact size match, which suits rows of equal length mapped one
  // after another.
  if (FSpare && FSpareSize == Size) {
    Buffer = std::move(FSpare);
    FSpareSize = 0;
  } else {
    Buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(Size)]);
    if (!Buffer) return nullptr;
  }
  if (FIle && (Access & pxaRead)) {
    if (!ReadAt(Position, Buffer.get(), Size)) FIoFailed = true;
  } else {
    // A reused spare still holds the bytes of its former range, hence the clearing when nothing is
    // read.
    std::memset(Buffer.get(), 0, static_cast<size_t>(Size));
  }
  uint8_t* Address = Buffer.get();
  // Growing the vector moves the owning pointers but not the bytes, so addresses handed out
  // earlier stay valid. Mapping the same range twice gives two independent copies.
  FMapped.push_back(Mapping{Position, Size, std::move(Buffer), Access});
  return Address;
}

// Searches from the newest mapping back. The index holds only until the next Unmap, which closes
// the gap in the vector.
int TPxFileBuffer::FindMapped(const uint8_t* Buffer) const {
  for (size_t I = FMapped.size(); I-- > 0;)
    if (FMapped[I].Buffer.get() == Buffer) return static_cast<int>(I);
  return -1;
}

void TPxFileBuffer::Unmap(uint8_t* Buffer) {
  int Index = FindMapped(Buffer);
  if (Index < 0) return;
  Mapping& M = FMapped[static_cast<size_t>(Index)];
  if (FIle && (M.Access & pxaWrite)) {
    if (!WriteAt(M.Position, M.Buffer.get(), M.Size)) FIoFailed = true;
  }
  // The memory lives on as the spare and may go to the next Map, so the caller must not use the
  // pointer any more. Buffer and size are taken before erase because M refers into the vector.
  FSpare = std::move(M.Buffer);
  FSpareSize = M.Size;
  FMapped.erase(FMapped.begin() + Index);
}

void TPxFileBuffer::UnmapAll() {
  if (!FIle) return;
  while (!FMapped.empty()) Unmap(FMapped.back().Buffer.get());
}

void TPxFileBuffer::Close() {
  if (!FIle) return;
  // Pending writable buffers need the store, so they are released before it goes away.
  UnmapAll();
  FIle.reset();
  FHandle = -1;
  FIleName.clear();
}

int64_t TPxFileBuffer::CopyTo(TPxFileBuffer& Dest, int64_t Count, int64_t From) {
  if (!FIle || !Dest.FIle || Count <= 0) return 0;
  // Flushing this side lets the copy see its pending changes; flushing Dest keeps an older buffer
  // from being written over the copied bytes later.
  UnmapAll();
  Dest.UnmapAll();
  std::unique_ptr<uint8_t[]> Chunk(new uint8_t[static_cast<size_t>(std::min(Count, kCopyChunk))]);
  int64_t Done = 0;
  while (Done < Count) {
    int64_t Piece = std::min(Count - Done, kCopyChunk);
    // A failed piece does not end the loop, so the result still reaches Count and success shows
    // only in the IOFailed flags of both sides. A Count of 2500000 goes in pieces of 1048576,
    // 1048576 and 402848 bytes.
    if (!ReadAt(From + Done, Chunk.get(), Piece)) FIoFailed = true;
    if (!Dest.WriteAt(From + Done, Chunk.get(), Piece)) Dest.FIoFailed = true;
    Done += Piece;
  }
  return Done;
}

}  // namespace vindral
