#include "platform/rtl/Streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

namespace vindral {

int64_t TStream::GetSize() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count > 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  const int64_t total = Count;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(Count, 1), 0xF000)));
  while (Count > 0) {
    int64_t piece = std::min<int64_t>(Count, static_cast<int64_t>(buffer.size()));
    Source.ReadBuffer(buffer.data(), piece);
    WriteBuffer(buffer.data(), piece);
    Count -= piece;
  }
  return total;
}

int64_t THandleStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || Handle_ < 0) return 0;
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    ssize_t n = ::read(Handle_, out + done, static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || Handle_ < 0) return 0;
  auto* in = static_cast<const uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    ssize_t n = ::write(Handle_, in + done, static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(Handle_, static_cast<off_t>(Offset), whence);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

void THandleStream::SetSize(int64_t NewSize) {
  int64_t pos = Position();
  if (::ftruncate(Handle_, static_cast<off_t>(NewSize)) != 0)
    throw EStreamError("Stream size error: " + SysErrorMessage(errno));
  if (pos > NewSize) Seek(NewSize, soBeginning);
}

namespace {

std::string Expanded(const std::string& name) {
  std::error_code ec;
  auto full = std::filesystem::absolute(name, ec);
  return ec ? name : full.lexically_normal().string();
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : THandleStream(-1), FileName_(FileName) {
  if (Mode == fmCreate) {
    Handle_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Handle_ < 0)
      throw EFCreateError("Cannot create file \"" + Expanded(FileName) + "\". " + SysErrorMessage(errno));
    return;
  }
  int access = Mode & 3;
  int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  if (access > 2 || (Mode & 0xF0) > 0x40) {
    errno = EINVAL;
    throw EFOpenError("Cannot open file \"" + Expanded(FileName) + "\". " + SysErrorMessage(EINVAL));
  }
  Handle_ = ::open(FileName.c_str(), flags | O_CLOEXEC);
  if (Handle_ < 0) throw EFOpenError("Cannot open file \"" + Expanded(FileName) + "\". " + SysErrorMessage(errno));
}

TFileStream::~TFileStream() {
  if (Handle_ >= 0) ::close(Handle_);
}

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || Position_ < 0 || Position_ >= Size_) return 0;
  int64_t n = std::min(Count, Size_ - Position_);
  std::memcpy(Buffer, static_cast<uint8_t*>(Memory_) + Position_, static_cast<size_t>(n));
  Position_ += n;
  return n;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: Position_ = Offset; break;
    case soCurrent: Position_ += Offset; break;
    case soEnd: Position_ = Size_ + Offset; break;
  }
  return Position_;
}

void TCustomMemoryStream::SaveToStream(TStream& Stream) {
  if (Size_ > 0) Stream.WriteBuffer(Memory_, Size_);
}

void TCustomMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream file(FileName, fmCreate);
  SaveToStream(file);
}

void TMemoryStream::Reserve(int64_t NewCapacity) {
  if (NewCapacity <= Capacity_) return;
  int64_t grown = std::max<int64_t>(NewCapacity, Capacity_ * 3 / 2);
  grown = (grown + 0x1FFF) & ~int64_t(0x1FFF);
  void* block = std::realloc(Data_.get(), static_cast<size_t>(grown));
  if (!block) throw std::bad_alloc();
  (void)Data_.release();
  Data_.reset(static_cast<uint8_t*>(block));
  Capacity_ = grown;
  Memory_ = Data_.get();
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || Position_ < 0) return 0;
  int64_t end = Position_ + Count;
  if (end > Size_) {
    Reserve(end);
    // Bytes between the old end and a position seeked past it read as zero.
    if (Position_ > Size_) std::memset(Data_.get() + Size_, 0, static_cast<size_t>(Position_ - Size_));
    Size_ = end;
  }
  std::memcpy(Data_.get() + Position_, Buffer, static_cast<size_t>(Count));
  Position_ = end;
  return Count;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  int64_t old = Size_;
  Reserve(NewSize);
  if (NewSize > old) std::memset(Data_.get() + old, 0, static_cast<size_t>(NewSize - old));
  Size_ = NewSize;
  if (Position_ > NewSize) Position_ = NewSize;
}

void TMemoryStream::Clear() {
  Data_.reset();
  Capacity_ = 0;
  SetPointer(nullptr, 0);
  Position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  int64_t count = Stream.Size();
  SetSize(count);
  if (count > 0) Stream.ReadBuffer(Data_.get(), count);
  Position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

TBytesStream::TBytesStream(const std::string& Bytes) {
  if (!Bytes.empty()) Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Position_ = 0;
}

std::string TBytesStream::Bytes() const {
  return std::string(static_cast<const char*>(Memory_), static_cast<size_t>(Size_));
}

}  // namespace vindral
