#include "imaging/model/PxStreams.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace vindral {

TPxBufferedReadStream::TPxBufferedReadStream(TStream& Source, int BufferSize, bool RelativeToStart)
    : Source_(Source) {
  SourcePos_ = Source.Position();
  Origin_ = RelativeToStart ? SourcePos_ : 0;
  SourceSize_ = Source.Size();
  SetBufferSize(BufferSize);
}

void TPxBufferedReadStream::SetBufferSize(int N) {
  BufferSize_ = std::max(N, 1);
  Buffer_.reset(new uint8_t[static_cast<size_t>(BufferSize_)]);
  FillBuffer();
}

void TPxBufferedReadStream::FillBuffer() {
  BufferStart_ = SourcePos_;
  BufferPos_ = 0;
  BufferFill_ = 0;
  if (SourcePos_ >= SourceSize_) return;
  Source_.SetPosition(SourcePos_);
  int64_t n = Source_.Read(Buffer_.get(), std::min<int64_t>(BufferSize_, SourceSize_ - SourcePos_));
  BufferFill_ = static_cast<int>(std::max<int64_t>(n, 0));
}

int64_t TPxBufferedReadStream::Read(void* Buffer, int64_t Count) {
  EndReached_ = false;
  if (SourceSize_ - SourcePos_ < Count) {
    EndReached_ = true;
    Count = std::max<int64_t>(SourceSize_ - SourcePos_, 0);
  }
  if (Count < 1) return 0;
  auto* out = static_cast<uint8_t*>(Buffer);
  if (Count == 1 && BufferPos_ < BufferFill_) {
    *out = Buffer_[BufferPos_++];
    ++SourcePos_;
    return 1;
  }
  int64_t done = 0;
  while (done < Count) {
    int avail = BufferFill_ - BufferPos_;
    if (avail <= 0) {
      if (Count - done >= BufferSize_) {
        // Large reads go straight to the source.
        Source_.SetPosition(SourcePos_);
        int64_t n = Source_.Read(out + done, Count - done);
        if (n <= 0) break;
        done += n;
        SourcePos_ += n;
        BufferStart_ = SourcePos_;
        BufferPos_ = BufferFill_ = 0;
        continue;
      }
      FillBuffer();
      avail = BufferFill_;
      if (avail <= 0) break;
    }
    int64_t piece = std::min<int64_t>(Count - done, avail);
    std::memcpy(out + done, Buffer_.get() + BufferPos_, static_cast<size_t>(piece));
    BufferPos_ += static_cast<int>(piece);
    SourcePos_ += piece;
    done += piece;
  }
  if (done < Count) EndReached_ = true;
  return done;
}

int TPxBufferedReadStream::ReadByte() {
  uint8_t b;
  return Read(&b, 1) == 1 ? b : -1;
}

int64_t TPxBufferedReadStream::Write(const void*, int64_t) {
  throw Exception("TPxBufferedReadStream cannot write!");
}

int64_t TPxBufferedReadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (Origin == soCurrent && Offset == 0) return SourcePos_ - Origin_;
  EndReached_ = false;
  int64_t target;
  switch (Origin) {
    case soBeginning: target = Origin_ + Offset; break;
    case soCurrent: target = SourcePos_ + Offset; break;
    case soEnd: target = SourceSize_ + Offset; break;
    default: target = SourcePos_; break;
  }
  if (target < Origin_) target = Origin_;
  if (target >= SourceSize_) {
    target = SourceSize_;
    EndReached_ = true;
  }
  if (target >= BufferStart_ && target < BufferStart_ + BufferFill_) {
    BufferPos_ = static_cast<int>(target - BufferStart_);
    SourcePos_ = target;
  } else {
    // Refilled on the next read.
    SourcePos_ = target;
    BufferStart_ = target;
    BufferPos_ = BufferFill_ = 0;
  }
  return SourcePos_ - Origin_;
}

TPxBufferedWriteStream::TPxBufferedWriteStream(TStream& Dest, int BufferSize) : Dest_(Dest) {
  BufferSize_ = std::max(BufferSize, 1);
  Buffer_.reset(new uint8_t[static_cast<size_t>(BufferSize_)]);
}

TPxBufferedWriteStream::~TPxBufferedWriteStream() {
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report; the writer's last Flush or Seek already did.
  }
}

int64_t TPxBufferedWriteStream::Read(void*, int64_t) { throw Exception("TPxBufferedWriteStream cannot read!"); }

bool TPxBufferedWriteStream::Flush() {
  if (Used_ > 0) {
    int64_t n = Dest_.Write(Buffer_.get(), Used_);
    if (n < Used_) Failed_ = true;
    Used_ = 0;
  }
  return !Failed_;
}

int64_t TPxBufferedWriteStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  auto* in = static_cast<const uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    int64_t piece = std::min<int64_t>(Count - done, BufferSize_ - Used_);
    std::memcpy(Buffer_.get() + Used_, in + done, static_cast<size_t>(piece));
    Used_ += static_cast<int>(piece);
    done += piece;
    if (Used_ == BufferSize_ && !Flush()) return 0;
  }
  return Failed_ ? 0 : Count;
}

int64_t TPxBufferedWriteStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  Flush();
  return Dest_.Seek(Offset, Origin);
}

int64_t TPxBufferedWriteStream::GetSize() {
  Flush();
  return Dest_.Size();
}

TPxByteArray::TPxByteArray(int BlockSize) {
  BlockSize_ = std::max(BlockSize, 1);
  Capacity_ = BlockSize_;
  Data_.reset(new uint8_t[static_cast<size_t>(Capacity_)]());
}

void TPxByteArray::SetSize(int N) {
  if (N < 0) N = 0;
  if (N > Size_) {
    if (N > Capacity_) {
      int capacity = N + BlockSize_;
      std::unique_ptr<uint8_t[]> data(new uint8_t[static_cast<size_t>(capacity)]());
      std::memcpy(data.get(), Data_.get(), static_cast<size_t>(Size_));
      Data_ = std::move(data);
      Capacity_ = capacity;
    }
  } else if (N < Capacity_ - BlockSize_) {
    int capacity = N + BlockSize_;
    std::unique_ptr<uint8_t[]> data(new uint8_t[static_cast<size_t>(capacity)]());
    std::memcpy(data.get(), Data_.get(), static_cast<size_t>(std::min(capacity, Size_)));
    Data_ = std::move(data);
    Capacity_ = capacity;
  }
  Size_ = N;
}

void TPxByteArray::AppendByte(uint8_t B) {
  SetSize(Size_ + 1);
  Data_[Size_ - 1] = B;
}

int TPxByteArray::AppendFromStream(TStream& Stream, int Count) {
  // A count read from a file is no promise: never grow beyond what the stream still holds.
  int64_t remaining = Stream.Size() - Stream.Position();
  if (remaining >= 0 && Count > remaining) Count = static_cast<int>(remaining);
  if (Count > INT_MAX - Size_) Count = INT_MAX - Size_;
  if (Count <= 0) return 0;
  int old = Size_;
  SetSize(Size_ + Count);
  int64_t n = Stream.Read(Data_.get() + old, Count);
  if (n < 0) n = 0;
  Size_ = old + static_cast<int>(n);
  return static_cast<int>(n);
}

int WideFileCreate(const std::string& FileName) {
  return ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int WideFileOpen(const std::string& FileName, uint16_t Mode) {
  int access = Mode & 3;
  if (access > 2 || (Mode & 0xF0) > 0x40) return -1;
  int flags = access == 1 ? O_WRONLY : access == 2 ? O_RDWR : O_RDONLY;
  return ::open(FileName.c_str(), flags | O_CLOEXEC);
}

void WriteAnsiStringToStream(TStream& Stream, const std::string& S) {
  uint8_t length[4];
  uint32_t n = static_cast<uint32_t>(S.size());
  for (int i = 0; i < 4; ++i) length[i] = static_cast<uint8_t>(n >> (8 * i));
  Stream.WriteBuffer(length, 4);
  if (!S.empty()) Stream.WriteBuffer(S.data(), static_cast<int64_t>(S.size()));
}

bool ReadAnsiStringFromStream(TStream& Stream, std::string& S) {
  S.clear();
  uint8_t length[4];
  if (Stream.Read(length, 4) != 4) return false;
  int32_t n = static_cast<int32_t>(uint32_t(length[0]) | uint32_t(length[1]) << 8 | uint32_t(length[2]) << 16 |
                                   uint32_t(length[3]) << 24);
  if (n <= 0) return true;
  if (n > Stream.Size() - Stream.Position()) return false;
  S.resize(static_cast<size_t>(n));
  if (Stream.Read(S.data(), n) != n) {
    S.clear();
    return false;
  }
  return true;
}

void StreamWriteLn(TStream& Stream, const std::string& S) {
  std::string line = S + "\r\n";
  Stream.WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
}

int64_t PxCopyStream(TStream& Dest, TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  Count = std::max<int64_t>(0, std::min(Count, Source.Size() - Source.Position()));
  if (Count == 0) return 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(Count < 0x30000 ? Count : 0x2FFFF));
  int64_t left = Count;
  while (left > 0) {
    int64_t piece = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    Source.ReadBuffer(buffer.data(), piece);
    Dest.WriteBuffer(buffer.data(), piece);
    left -= piece;
  }
  return Count;
}

}  // namespace vindral
