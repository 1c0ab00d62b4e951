/*
 * Implements the streams over descriptors and memory. Read and Write may move fewer bytes than
 * asked; ReadBuffer and WriteBuffer turn a short count into an exception, and CopyFrom and the
 * load and save methods build on them. Memory streams share FMemory, FSize and FPosition, and
 * TMemoryStream must keep FMemory equal to its owned block FData whenever that block moves.
 */
#include "platform/rtl/Streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

namespace vindral {

// Measures by seeking to the end and back, so the stream must be seekable; subclasses that know
// their size override it.
int64_t TStream::GetSize() {
  int64_t Pos = Seek(0, soCurrent);
  int64_t Size = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return Size;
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
  const int64_t Total = Count;
  // At most 0xF000 (61440) bytes travel at a time: 100000 bytes go as 61440 and then 38560. The
  // lower bound of 1 keeps a negative Count out of the unsigned cast.
  std::vector<uint8_t> Buffer(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(Count, 1), 0xF000)));
  while (Count > 0) {
    int64_t Piece = std::min<int64_t>(Count, static_cast<int64_t>(Buffer.size()));
    Source.ReadBuffer(Buffer.data(), Piece);
    WriteBuffer(Buffer.data(), Piece);
    Count -= Piece;
  }
  return Total;
}

int64_t THandleStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FHandle < 0) return 0;
  auto* Out = static_cast<uint8_t*>(Buffer);
  int64_t Done = 0;
  // The system may deliver less than asked, so reading goes on until Count is reached. An
  // interrupted call is repeated; end of file or an error ends the loop, and the caller sees only
  // the shorter count.
  while (Done < Count) {
    ssize_t N = ::read(FHandle, Out + Done, static_cast<size_t>(std::min<int64_t>(Count - Done, 1 << 30)));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || FHandle < 0) return 0;
  auto* In = static_cast<const uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    ssize_t N = ::write(FHandle, In + Done, static_cast<size_t>(std::min<int64_t>(Count - Done, 1 << 30)));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int Whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t Pos = ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
  return Pos < 0 ? -1 : static_cast<int64_t>(Pos);
}

void THandleStream::SetSize(int64_t NewSize) {
  int64_t Pos = Position();
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
    throw EStreamError("Stream size error: " + SysErrorMessage(errno));
  // ftruncate leaves the file offset alone, so a position beyond the new end is pulled back here.
  if (Pos > NewSize) Seek(NewSize, soBeginning);
}

namespace {

std::string Expanded(const std::string& Name) {
  std::error_code Ec;
  auto Full = std::filesystem::absolute(Name, Ec);
  return Ec ? Name : Full.lexically_normal().string();
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : THandleStream(-1), FIleName(FileName) {
  // Compared whole before the bits are taken apart: fmCreate has all bits set and would fail the
  // access check below.
  if (Mode == fmCreate) {
    FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0)
      throw EFCreateError("Cannot create file \"" + Expanded(FileName) + "\". " + SysErrorMessage(errno));
    return;
  }
  int Access = Mode & 3;
  int Flags = Access == fmOpenWrite ? O_WRONLY : Access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  // The low two bits hold the access and 3 is not a valid one; the next nibble holds the sharing,
  // up to fmShareDenyNone (0x40). So 0x20 opens for reading, while 0x50 is refused.
  if (Access > 2 || (Mode & 0xF0) > 0x40) {
    errno = EINVAL;
    throw EFOpenError("Cannot open file \"" + Expanded(FileName) + "\". " + SysErrorMessage(EINVAL));
  }
  FHandle = ::open(FileName.c_str(), Flags | O_CLOEXEC);
  if (FHandle < 0) throw EFOpenError("Cannot open file \"" + Expanded(FileName) + "\". " + SysErrorMessage(errno));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  int64_t N = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, static_cast<uint8_t*>(FMemory) + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

// Nothing is clamped: with 10 bytes, an offset of -4 from the end gives 6, and -12 gives -2. Read
// and TMemoryStream::Write move nothing at a negative position.
int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning:
      FPosition = Offset;
      break;
    case soCurrent:
      FPosition += Offset;
      break;
    case soEnd:
      FPosition = FSize + Offset;
      break;
  }
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream& Stream) {
  if (FSize > 0) Stream.WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream File(FileName, fmCreate);
  SaveToStream(File);
}

// Grows by at least half, rounded up to 8 KiB, so that many small writes cause few reallocations.
// From 8192, a request for 10000 becomes 12288 and then 16384. FSize is left to the caller, and
// new bytes are not cleared.
void TMemoryStream::Reserve(int64_t NewCapacity) {
  if (NewCapacity <= FCapacity) return;
  int64_t Grown = std::max<int64_t>(NewCapacity, FCapacity * 3 / 2);
  Grown = (Grown + 0x1FFF) & ~int64_t(0x1FFF);
  void* Block = std::realloc(FData.get(), static_cast<size_t>(Grown));
  // On failure the old block is still valid and still owned by FData. On success realloc has
  // already disposed of it, so FData must let go of the old pointer without freeing it.
  if (!Block) throw std::bad_alloc();
  (void)FData.release();
  FData.reset(static_cast<uint8_t*>(Block));
  FCapacity = Grown;
  FMemory = FData.get();
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  int64_t End = FPosition + Count;
  // Only a write past the end changes the size. With 4 bytes and position 10, writing 2 clears
  // bytes 4 to 9 and makes the size 12.
  if (End > FSize) {
    Reserve(End);
    // Bytes between the old end and a position seeked past it read as zero.
    if (FPosition > FSize) std::memset(FData.get() + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = End;
  }
  std::memcpy(FData.get() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  int64_t Old = FSize;
  Reserve(NewSize);
  // Shrinking keeps the capacity and the old bytes, so growing again must clear them as well as
  // fresh memory.
  if (NewSize > Old) std::memset(FData.get() + Old, 0, static_cast<size_t>(NewSize - Old));
  FSize = NewSize;
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.reset();
  FCapacity = 0;
  SetPointer(nullptr, 0);
  FPosition = 0;
}

// Takes the whole source whatever its position, replacing the present content. The bytes go
// straight into FData, past Write, so SetSize must make room first.
void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  int64_t Count = Stream.Size();
  SetSize(Count);
  if (Count > 0) Stream.ReadBuffer(FData.get(), Count);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(File);
}

TBytesStream::TBytesStream(const std::string& Bytes) {
  if (!Bytes.empty()) Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // Write left the position at the end; reading is to start at the first byte.
  FPosition = 0;
}

std::string TBytesStream::Bytes() const {
  return std::string(static_cast<const char*>(FMemory), static_cast<size_t>(FSize));
}

}  // namespace vindral
