#pragma once
// The platform's stream classes: an abstract byte stream with position and
// size, a stream over an open file descriptor, a file stream, and the
// memory streams. A seek from the end counts from the size: Size + Offset.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace vindral {

enum TSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Open modes of file streams: one access value or'ed with one sharing value.
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TStream : public TObject {
 public:
  std::string ClassName() const override { return "TStream"; }

  // Transfer up to Count bytes; the result is the number really moved.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // The new position from the start of the stream.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t GetSize();
  virtual void SetSize(int64_t NewSize);

  int64_t Size() { return GetSize(); }
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }

  // Exact transfers: raise EReadError "Stream read error" or EWriteError
  // "Stream write error" when fewer bytes move.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source's position (0: all of Source from its
  // start); raises EReadError when Source ends early. Returns the count.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A stream on a file descriptor it does not own (unless a subclass says so).
class THandleStream : public TStream {
 public:
  explicit THandleStream(int Handle) : FHandle(Handle) {}
  std::string ClassName() const override { return "THandleStream"; }
  int Handle() const { return FHandle; }
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;

 protected:
  int FHandle = -1;
};

// A file opened by name. fmCreate creates or truncates; the other modes open
// an existing file. Failures raise EFCreateError "Cannot create file "%s". %s"
// or EFOpenError "Cannot open file "%s". %s" with the system's message.
// Linux has no mandatory sharing, so the share bits are not enforced.
class TFileStream : public THandleStream {
 public:
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::string ClassName() const override { return "TFileStream"; }
  const std::string& FileName() const { return FIleName; }

 private:
  std::string FIleName;
};

// Reads and seeks over a block of memory set by a subclass. Positions past the
// end are allowed; reads there deliver nothing.
class TCustomMemoryStream : public TStream {
 public:
  std::string ClassName() const override { return "TCustomMemoryStream"; }
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override { return FSize; }
  void* Memory() const { return FMemory; }
  void SaveToStream(TStream& Stream);
  void SaveToFile(const std::string& FileName);

 protected:
  void SetPointer(void* Ptr, int64_t Size) {
    FMemory = Ptr;
    FSize = Size;
  }
  void* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A growable stream in memory that owns its bytes.
class TMemoryStream : public TCustomMemoryStream {
 public:
  TMemoryStream() = default;
  std::string ClassName() const override { return "TMemoryStream"; }
  int64_t Write(const void* Buffer, int64_t Count) override;
  void SetSize(int64_t NewSize) override;
  void Clear();
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  int64_t Capacity() const { return FCapacity; }

 private:
  // realloc rather than a vector: large blocks grow by remapping their pages,
  // without zero-filling and copying what is already there.
  struct FreeBlock {
    void operator()(uint8_t* Block) const { std::free(Block); }
  };
  void Reserve(int64_t NewCapacity);
  std::unique_ptr<uint8_t, FreeBlock> FData;
  int64_t FCapacity = 0;
};

// A memory stream over a copy of a byte string; handy for tests and buffers.
class TBytesStream : public TMemoryStream {
 public:
  explicit TBytesStream(const std::string& Bytes = {});
  std::string ClassName() const override { return "TBytesStream"; }
  std::string Bytes() const;
};

}  // namespace vindral
