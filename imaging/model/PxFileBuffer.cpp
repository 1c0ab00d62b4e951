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

std::string TempDirectory;

std::string SystemTempDirectory() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env && *env ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

namespace {

uint32_t RandomBelowMaxInt() {
  thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(0, 2147483646u)(engine);
}

}  // namespace

std::string UniqueTempFileName(const std::string& Prefix, const std::string& Directory) {
  for (;;) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08X", RandomBelowMaxInt());
    std::string name = Directory + Prefix + "-" + digits + ".tmp";
    if (!PxFileExists(name)) return name;
  }
}

std::string PxTempFileName() {
  std::string dir = TempDirectory.empty() ? SystemTempDirectory() : TempDirectory;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return UniqueTempFileName("ietemp", dir);
}

bool PxFileExists(const std::string& FileName) {
  struct stat st;
  // lstat: a dangling link still occupies the name.
  if (::lstat(FileName.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

TPxTemporaryFileStream::TPxTemporaryFileStream(const std::string& FileName) : THandleStream(-1) {
  Handle_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (Handle_ < 0) throw EInOutError("Unable to create " + FileName);
  // Deleted on close: no other program can open it by name from now on.
  ::unlink(FileName.c_str());
}

TPxTemporaryFileStream::~TPxTemporaryFileStream() {
  if (Handle_ >= 0) ::close(Handle_);
}

bool TPxTemporaryFileStream::Reserve(int64_t Size) {
  if (::ftruncate(Handle_, static_cast<off_t>(Size)) != 0) return false;
  if (Size <= 0) return true;
  int error = ::posix_fallocate(Handle_, 0, static_cast<off_t>(Size));
  // File systems without preallocation still hold the size; they report a
  // full disk on writing, which the row write-back then sees.
  return error == 0 || error == EOPNOTSUPP || error == EINVAL;
}

bool TPxFileBuffer::AllocateFile(const std::string& Prefix, bool UseFile, int64_t Size) {
  Close();
  try {
    std::string dir = TempDirectory.empty() ? SystemTempDirectory() : TempDirectory;
    if (dir.back() != '/') dir += '/';
    if (UseFile) {
      // Another program may take the name between the test and the creation:
      // the exclusive creation then fails and a new name is drawn.
      for (int attempt = 0;; ++attempt) {
        FileName_ = UniqueTempFileName(Prefix, dir);
        try {
          auto file = std::make_unique<TPxTemporaryFileStream>(FileName_);
          Handle_ = file->Handle();
          File_ = std::move(file);
          break;
        } catch (const EInOutError&) {
          if (!PxFileExists(FileName_) || attempt >= 16) throw;
        }
      }
      if (!static_cast<TPxTemporaryFileStream*>(File_.get())->Reserve(Size)) return false;
    } else {
      FileName_.clear();
      File_ = std::make_unique<TMemoryStream>();
      Handle_ = -1;
      File_->SetSize(Size);
    }
    IOFailed_ = false;
    return true;
  } catch (...) {
    if (!File_) FileName_.clear();
    return false;
  }
}

void TPxFileBuffer::SetSize(int64_t Size) {
  if (!File_) return;
  if (Handle_ >= 0) {
    if (!static_cast<TPxTemporaryFileStream*>(File_.get())->Reserve(Size)) IOFailed_ = true;
  } else {
    File_->SetSize(Size);
  }
}

bool TPxFileBuffer::ReadAt(int64_t Position, uint8_t* Buffer, int64_t Size) {
  if (Handle_ >= 0) {
    int64_t done = 0;
    while (done < Size) {
      ssize_t n = ::pread(Handle_, Buffer + done, static_cast<size_t>(Size - done), static_cast<off_t>(Position + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    if (done < Size) std::memset(Buffer + done, 0, static_cast<size_t>(Size - done));
    return done == Size;
  }
  File_->SetPosition(Position);
  int64_t n = File_->Read(Buffer, Size);
  if (n < Size) std::memset(Buffer + std::max<int64_t>(n, 0), 0, static_cast<size_t>(Size - std::max<int64_t>(n, 0)));
  return n == Size;
}

bool TPxFileBuffer::WriteAt(int64_t Position, const uint8_t* Buffer, int64_t Size) {
  if (Handle_ >= 0) {
    int64_t done = 0;
    while (done < Size) {
      ssize_t n =
          ::pwrite(Handle_, Buffer + done, static_cast<size_t>(Size - done), static_cast<off_t>(Position + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    return done == Size;
  }
  File_->SetPosition(Position);
  return File_->Write(Buffer, Size) == Size;
}

uint8_t* TPxFileBuffer::Map(TPxAccess Access, int64_t Size, int64_t Position) {
  if (Size <= 0) return nullptr;
  std::unique_ptr<uint8_t[]> buffer;
  if (Spare_ && SpareSize_ == Size) {
    buffer = std::move(Spare_);
    SpareSize_ = 0;
  } else {
    buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(Size)]);
    if (!buffer) return nullptr;
  }
  if (File_ && (Access & pxaRead)) {
    if (!ReadAt(Position, buffer.get(), Size)) IOFailed_ = true;
  } else {
    std::memset(buffer.get(), 0, static_cast<size_t>(Size));
  }
  uint8_t* address = buffer.get();
  Mapped_.push_back(Mapping{Position, Size, std::move(buffer), Access});
  return address;
}

int TPxFileBuffer::FindMapped(const uint8_t* Buffer) const {
  for (size_t i = Mapped_.size(); i-- > 0;)
    if (Mapped_[i].Buffer.get() == Buffer) return static_cast<int>(i);
  return -1;
}

void TPxFileBuffer::Unmap(uint8_t* Buffer) {
  int index = FindMapped(Buffer);
  if (index < 0) return;
  Mapping& m = Mapped_[static_cast<size_t>(index)];
  if (File_ && (m.Access & pxaWrite)) {
    if (!WriteAt(m.Position, m.Buffer.get(), m.Size)) IOFailed_ = true;
  }
  Spare_ = std::move(m.Buffer);
  SpareSize_ = m.Size;
  Mapped_.erase(Mapped_.begin() + index);
}

void TPxFileBuffer::UnmapAll() {
  if (!File_) return;
  while (!Mapped_.empty()) Unmap(Mapped_.back().Buffer.get());
}

void TPxFileBuffer::Close() {
  if (!File_) return;
  UnmapAll();
  File_.reset();
  Handle_ = -1;
  FileName_.clear();
}

int64_t TPxFileBuffer::CopyTo(TPxFileBuffer& Dest, int64_t Count, int64_t From) {
  if (!File_ || !Dest.File_ || Count <= 0) return 0;
  UnmapAll();
  Dest.UnmapAll();
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[static_cast<size_t>(std::min(Count, kCopyChunk))]);
  int64_t done = 0;
  while (done < Count) {
    int64_t piece = std::min(Count - done, kCopyChunk);
    if (!ReadAt(From + done, chunk.get(), piece)) IOFailed_ = true;
    if (!Dest.WriteAt(From + done, chunk.get(), piece)) Dest.IOFailed_ = true;
    done += piece;
  }
  return done;
}

}  // namespace vindral
