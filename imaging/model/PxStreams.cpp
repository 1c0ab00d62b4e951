/*
 * Buffers reads and writes over another stream, grows a byte array, and offers helpers for file
 * handles, strings and copying. The read buffer tracks its own position in the source and sets the
 * source's position before reading, while the write buffer collects bytes and passes them on when
 * full, flushed, moved or asked for its size. Both buffers keep a reference to the wrapped stream,
 * which must outlive them. Lengths that come from data are compared with what the stream still
 * holds before memory is reserved.
 */
#include "imaging/model/PxStreams.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace vindral {

TPxBufferedReadStream::TPxBufferedReadStream(TStream& Source, int BufferSize, bool RelativeToStart) : FSource(Source) {
  FSourcePos = Source.Position();
  // Positions seen by callers are offset by FOrigin: with Source at 100 and RelativeToStart,
  // position 20 means source byte 120. FSourcePos itself stays in source terms.
  FOrigin = RelativeToStart ? FSourcePos : 0;
  // Taken once, so bytes added to Source later are not seen.
  FSourceSize = Source.Size();
  SetBufferSize(BufferSize);
}

void TPxBufferedReadStream::SetBufferSize(int N) {
  FBufferSize = std::max(N, 1);
  FBuffer.reset(new uint8_t[static_cast<size_t>(FBufferSize)]);
  // Refills from FSourcePos, so a new buffer size does not move the logical position.
  FillBuffer();
}

void TPxBufferedReadStream::FillBuffer() {
  // The rule the class keeps between calls: FBufferStart + FBufferPos equals FSourcePos.
  FBufferStart = FSourcePos;
  FBufferPos = 0;
  FBufferFill = 0;
  if (FSourcePos >= FSourceSize) return;
  FSource.SetPosition(FSourcePos);
  int64_t N = FSource.Read(FBuffer.get(), std::min<int64_t>(FBufferSize, FSourceSize - FSourcePos));
  // A failed read counts as an empty buffer, which Read takes as the end of data.
  FBufferFill = static_cast<int>(std::max<int64_t>(N, 0));
}

int64_t TPxBufferedReadStream::Read(void* Buffer, int64_t Count) {
  FEndReached = false;
  // The request is cut to what remains: asking for 10 bytes with 4 left reads at most 4 and sets
  // FEndReached.
  if (FSourceSize - FSourcePos < Count) {
    FEndReached = true;
    Count = std::max<int64_t>(FSourceSize - FSourcePos, 0);
  }
  if (Count < 1) return 0;
  auto* Out = static_cast<uint8_t*>(Buffer);
  // Shortcut for byte-by-byte parsing, taken only while the buffer still holds data.
  if (Count == 1 && FBufferPos < FBufferFill) {
    *Out = FBuffer[FBufferPos++];
    ++FSourcePos;
    return 1;
  }
  int64_t Done = 0;
  while (Done < Count) {
    int Avail = FBufferFill - FBufferPos;
    if (Avail <= 0) {
      if (Count - Done >= FBufferSize) {
        // Large reads go straight to the source.
        FSource.SetPosition(FSourcePos);
        int64_t N = FSource.Read(Out + Done, Count - Done);
        if (N <= 0) break;
        Done += N;
        FSourcePos += N;
        // The buffer was bypassed, so it is marked empty at the new position; its old bytes no
        // longer match.
        FBufferStart = FSourcePos;
        FBufferPos = FBufferFill = 0;
        continue;
      }
      FillBuffer();
      Avail = FBufferFill;
      if (Avail <= 0) break;
    }
    int64_t Piece = std::min<int64_t>(Count - Done, Avail);
    std::memcpy(Out + Done, FBuffer.get() + FBufferPos, static_cast<size_t>(Piece));
    FBufferPos += static_cast<int>(Piece);
    FSourcePos += Piece;
    Done += Piece;
  }
  // Also covers a source that delivered less than its size promised.
  if (Done < Count) FEndReached = true;
  return Done;
}

int TPxBufferedReadStream::ReadByte() {
  uint8_t B;
  return Read(&B, 1) == 1 ? B : -1;
}

int64_t TPxBufferedReadStream::Write(const void*, int64_t) {
  throw Exception("TPxBufferedReadStream cannot write!");
}

int64_t TPxBufferedReadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // A plain position query, which leaves FEndReached as the last read or seek set it.
  if (Origin == soCurrent && Offset == 0) return FSourcePos - FOrigin;
  FEndReached = false;
  int64_t Target;
  switch (Origin) {
    case soBeginning:
      Target = FOrigin + Offset;
      break;
    case soCurrent:
      Target = FSourcePos + Offset;
      break;
    case soEnd:
      Target = FSourceSize + Offset;
      break;
    default:
      Target = FSourcePos;
      break;
  }
  // Targets outside the stream are clamped, not refused: before the origin becomes the origin,
  // past the end becomes the end.
  if (Target < FOrigin) Target = FOrigin;
  if (Target >= FSourceSize) {
    Target = FSourceSize;
    FEndReached = true;
  }
  // A target inside the loaded bytes only moves the index: with FBufferStart 1000 and 512 bytes
  // loaded, target 1200 sets FBufferPos to 200.
  if (Target >= FBufferStart && Target < FBufferStart + FBufferFill) {
    FBufferPos = static_cast<int>(Target - FBufferStart);
    FSourcePos = Target;
  } else {
    // Refilled on the next read.
    FSourcePos = Target;
    FBufferStart = Target;
    FBufferPos = FBufferFill = 0;
  }
  return FSourcePos - FOrigin;
}

TPxBufferedWriteStream::TPxBufferedWriteStream(TStream& Dest, int BufferSize) : FDest(Dest) {
  FBufferSize = std::max(BufferSize, 1);
  FBuffer.reset(new uint8_t[static_cast<size_t>(FBufferSize)]);
}

TPxBufferedWriteStream::~TPxBufferedWriteStream() {
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report; the writer's last Flush or Seek already did.
  }
}

int64_t TPxBufferedWriteStream::Read(void*, int64_t) {
  throw Exception("TPxBufferedWriteStream cannot read!");
}

bool TPxBufferedWriteStream::Flush() {
  if (FUsed > 0) {
    int64_t N = FDest.Write(FBuffer.get(), FUsed);
    // FAiled is never cleared, so after one short write later flushes and writes report failure
    // too.
    if (N < FUsed) FAiled = true;
    FUsed = 0;
  }
  return !FAiled;
}

int64_t TPxBufferedWriteStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  auto* In = static_cast<const uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    int64_t Piece = std::min<int64_t>(Count - Done, FBufferSize - FUsed);
    std::memcpy(FBuffer.get() + FUsed, In + Done, static_cast<size_t>(Piece));
    FUsed += static_cast<int>(Piece);
    Done += Piece;
    // Flushing as soon as the buffer is full leaves room for the next piece. After a failure the
    // result is 0, even if some bytes reached FDest.
    if (FUsed == FBufferSize && !Flush()) return 0;
  }
  return FAiled ? 0 : Count;
}

int64_t TPxBufferedWriteStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // Waiting bytes belong at the old position, so they must go out before FDest moves.
  Flush();
  return FDest.Seek(Offset, Origin);
}

int64_t TPxBufferedWriteStream::GetSize() {
  // Without this, the size would leave out bytes still waiting in the buffer.
  Flush();
  return FDest.Size();
}

TPxByteArray::TPxByteArray(int BlockSize) {
  FBlockSize = std::max(BlockSize, 1);
  FCapacity = FBlockSize;
  FData.reset(new uint8_t[static_cast<size_t>(FCapacity)]());
}

void TPxByteArray::SetSize(int N) {
  if (N < 0) N = 0;
  if (N > FSize) {
    if (N > FCapacity) {
      // Growth reserves one spare block, so appending single bytes rarely reallocates: with block
      // size 100, size 101 gives capacity 201. Reallocation makes pointers from Data() stale.
      int Capacity = N + FBlockSize;
      std::unique_ptr<uint8_t[]> Data(new uint8_t[static_cast<size_t>(Capacity)]());
      std::memcpy(Data.get(), FData.get(), static_cast<size_t>(FSize));
      FData = std::move(Data);
      FCapacity = Capacity;
    }
  } else if (N < FCapacity - FBlockSize) {
    int Capacity = N + FBlockSize;
    std::unique_ptr<uint8_t[]> Data(new uint8_t[static_cast<size_t>(Capacity)]());
    std::memcpy(Data.get(), FData.get(), static_cast<size_t>(std::min(Capacity, FSize)));
    FData = std::move(Data);
    FCapacity = Capacity;
  }
  FSize = N;
}

void TPxByteArray::AppendByte(uint8_t B) {
  SetSize(FSize + 1);
  FData[FSize - 1] = B;
}

int TPxByteArray::AppendFromStream(TStream& Stream, int Count) {
  // A count read from a file is no promise: never grow beyond what the stream still holds.
  int64_t Remaining = Stream.Size() - Stream.Position();
  if (Remaining >= 0 && Count > Remaining) Count = static_cast<int>(Remaining);
  if (Count > INT_MAX - FSize) Count = INT_MAX - FSize;
  if (Count <= 0) return 0;
  int Old = FSize;
  SetSize(FSize + Count);
  int64_t N = Stream.Read(FData.get() + Old, Count);
  if (N < 0) N = 0;
  // Set directly, so a short read drops the unread tail without another reallocation.
  FSize = Old + static_cast<int>(N);
  return static_cast<int>(N);
}

int WideFileCreate(const std::string& FileName) {
  // The process umask further limits the 0666 permissions, and O_CLOEXEC keeps the handle out of
  // programs started by exec.
  return ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int WideFileOpen(const std::string& FileName, uint16_t Mode) {
  int Access = Mode & 3;
  if (Access > 2 || (Mode & 0xF0) > 0x40) return -1;
  int Flags = Access == 1 ? O_WRONLY : Access == 2 ? O_RDWR : O_RDONLY;
  return ::open(FileName.c_str(), Flags | O_CLOEXEC);
}

void WriteAnsiStringToStream(TStream& Stream, const std::string& S) {
  uint8_t Length[4];
  uint32_t N = static_cast<uint32_t>(S.size());
  // Shifting fixes the byte order on any host: length 258 is stored as 2, 1, 0, 0.
  for (int I = 0; I < 4; ++I) Length[I] = static_cast<uint8_t>(N >> (8 * I));
  Stream.WriteBuffer(Length, 4);
  if (!S.empty()) Stream.WriteBuffer(S.data(), static_cast<int64_t>(S.size()));
}

bool ReadAnsiStringFromStream(TStream& Stream, std::string& S) {
  S.clear();
  uint8_t Length[4];
  if (Stream.Read(Length, 4) != 4) return false;
  // Read as signed, so a length with the top bit set is negative and gives an empty string.
  int32_t N = static_cast<int32_t>(uint32_t(Length[0]) | uint32_t(Length[1]) << 8 | uint32_t(Length[2]) << 16 |
                                   uint32_t(Length[3]) << 24);
  if (N <= 0) return true;
  // Checked before resize, so a damaged length cannot trigger a huge allocation.
  if (N > Stream.Size() - Stream.Position()) return false;
  S.resize(static_cast<size_t>(N));
  if (Stream.Read(S.data(), N) != N) {
    S.clear();
    return false;
  }
  return true;
}

void StreamWriteLn(TStream& Stream, const std::string& S) {
  // Joined first so that text and line end go out in a single write.
  std::string Line = S + "\r\n";
  Stream.WriteBuffer(Line.data(), static_cast<int64_t>(Line.size()));
}

int64_t PxCopyStream(TStream& Dest, TStream& Source, int64_t Count) {
  if (Count == 0) {
    // Only a Count of 0 rewinds Source; other counts copy from its current position.
    Source.SetPosition(0);
    Count = Source.Size();
  }
  // Limits the copy to what Source still holds and turns a negative Count into 0, so the returned
  // value can be less than the one asked for.
  Count = std::max<int64_t>(0, std::min(Count, Source.Size() - Source.Position()));
  if (Count == 0) return 0;
  // Copies below 0x30000 bytes get a buffer of their exact size and finish in one piece; larger
  // ones go in pieces of 0x2FFFF bytes.
  std::vector<uint8_t> Buffer(static_cast<size_t>(Count < 0x30000 ? Count : 0x2FFFF));
  int64_t Left = Count;
  while (Left > 0) {
    int64_t Piece = std::min<int64_t>(Left, static_cast<int64_t>(Buffer.size()));
    Source.ReadBuffer(Buffer.data(), Piece);
    Dest.WriteBuffer(Buffer.data(), Piece);
    Left -= Piece;
  }
  return Count;
}

}  // namespace vindral
