#pragma once
// The stream classes and stream helpers of the image library: a read buffer
// over any stream (which can also present the rest of a stream as a stream
// of its own), a write buffer, a file stream, a read-only stream over a
// memory block, a growable byte buffer, length-prefixed strings and a
// chunked stream copy.
//
// Every stream here seeks from the end as Size + Offset, like the platform's.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Streams.h"

namespace vindral {

class TPxBufferedReadStream : public TStream {
 public:
  // RelativeToStart: position 0 is Source's position now, and the size is
  // what remains of Source from there.
  TPxBufferedReadStream(TStream& Source, int BufferSize, bool RelativeToStart);
  std::string ClassName() const override { return "TPxBufferedReadStream"; }
  int64_t Read(void* Buffer, int64_t Count) override;
  // Raises Exception "TPxBufferedReadStream cannot write!".
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override { return FSourceSize - FOrigin; }

  void SetBufferSize(int N);
  // True when the last Read was cut at the end or the last Seek landed at or
  // past the end.
  bool EndReached() const { return FEndReached; }
  // Bytes between the position and the end: what a length read from the
  // stream may claim at most.
  int64_t Remaining() const { return FSourceSize - FSourcePos; }
  // Reads one byte; -1 at the end.
  int ReadByte();

 private:
  void FillBuffer();

  TStream& FSource;
  int FBufferSize = 0;
  std::unique_ptr<uint8_t[]> FBuffer;
  int FBufferFill = 0;  // bytes of FBuffer that hold data
  int64_t FSourcePos = 0;
  int FBufferPos = 0;
  int64_t FBufferStart = 0;  // Source position of FBuffer[0]
  int64_t FSourceSize = 0;
  int64_t FOrigin = 0;
  bool FEndReached = false;
};

class TPxBufferedWriteStream : public TStream {
 public:
  TPxBufferedWriteStream(TStream& Dest, int BufferSize);
  ~TPxBufferedWriteStream() override;
  std::string ClassName() const override { return "TPxBufferedWriteStream"; }
  // Raises Exception "TPxBufferedWriteStream cannot read!".
  int64_t Read(void* Buffer, int64_t Count) override;
  // Returns Count, or what Dest really took when it took less.
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override;
  // False when Dest took fewer bytes than were waiting.
  bool Flush();

 private:
  TStream& FDest;
  std::unique_ptr<uint8_t[]> FBuffer;
  int FBufferSize = 0;
  int FUsed = 0;
  bool FAiled = false;
};

// A file stream by name. Mode fmCreate ($FFFF) creates the file; any other
// mode opens it. Raises EFCreateError / EFOpenError with the system message.
class TPxWideFileStream : public TFileStream {
 public:
  TPxWideFileStream(const std::string& FileName, uint16_t Mode) : TFileStream(FileName, Mode) {}
  std::string ClassName() const override { return "TPxWideFileStream"; }
};

// File handles by name, as TPxWideFileStream opens them: WideFileCreate
// creates or truncates for reading and writing; WideFileOpen opens an
// existing file with the access of Mode and 3 (0 read, 1 write, 2 both).
// -1 when the file cannot be had or Mode is not valid ((Mode and 3) > 2 or
// (Mode and $F0) > $40); the sharing bits have no meaning here.
int WideFileCreate(const std::string& FileName);
int WideFileOpen(const std::string& FileName, uint16_t Mode);

// A read-only stream over a memory block it does not own.
class TPxMemStream : public TCustomMemoryStream {
 public:
  TPxMemStream(const void* Buffer, int64_t Size) { SetPointer(const_cast<void*>(Buffer), Size); }
  std::string ClassName() const override { return "TPxMemStream"; }
  void SetSize(int64_t) override {}
  int64_t Write(const void*, int64_t) override { return 0; }
};

class TPxByteArray {
 public:
  explicit TPxByteArray(int BlockSize);
  int Size() const { return FSize; }
  int Capacity() const { return FCapacity; }
  int BlockSize() const { return FBlockSize; }
  uint8_t* Data() { return FData.get(); }
  void SetSize(int N);
  void AppendByte(uint8_t B);
  // Grows by Count and reads up to Count bytes into the tail; returns the
  // bytes read (Size keeps only those).
  int AppendFromStream(TStream& Stream, int Count);

 private:
  int FSize = 0, FCapacity = 0, FBlockSize = 0;
  std::unique_ptr<uint8_t[]> FData;
};

// A 4-byte little-endian length followed by the bytes.
void WriteAnsiStringToStream(TStream& Stream, const std::string& S);
// Reads a length-prefixed string; a length of 0 or below gives the empty
// string. False (S empty) when the length claims more than the stream holds.
bool ReadAnsiStringFromStream(TStream& Stream, std::string& S);
// The characters followed by CR LF.
void StreamWriteLn(TStream& Stream, const std::string& S);
// Copies Count bytes (0: the whole Source from its start); returns the count.
int64_t PxCopyStream(TStream& Dest, TStream& Source, int64_t Count);

}  // namespace vindral
