#include "imaging/formats/GIFLZW.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace vindral {

TGIFLZWDecoder DefaultGIFLZWDecoder = DecodeGIFLZW;
TGIFLZWEncoder DefaultGIFLZWEncoder = EncodeGIFLZW;

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

// The image's pixels in GIF order: rows from the top, or pass by pass.
class PixelCursor {
 public:
  PixelCursor(uint8_t* Buffer, int Height, int Width, bool Interlaced)
      : Buffer_(Buffer), Height_(Height), Width_(Width), Interlaced_(Interlaced) {
    Total_ = static_cast<int64_t>(Width) * Height;
  }

  bool Done() const { return Interlaced_ ? Row_ >= Height_ : Pos_ >= Total_; }

  // Stores Count pixels given in reverse order (the last one first).
  void PutReversed(const uint8_t* Pixels, int Count) {
    if (!Interlaced_) {
      int64_t n = std::min<int64_t>(Count, Total_ - Pos_);
      uint8_t* d = Buffer_ + Pos_;
      for (int64_t i = 0; i < n; ++i) d[i] = Pixels[Count - 1 - i];
      Pos_ += n;
      return;
    }
    for (int i = Count - 1; i >= 0 && Row_ < Height_; --i) {
      Buffer_[static_cast<int64_t>(Row_) * Width_ + Col_] = Pixels[i];
      if (++Col_ >= Width_) {
        Col_ = 0;
        Row_ = NextInterlacedRow(Row_, Height_, Pass_);
      }
    }
  }

  // Reads the next pixel for the encoder; False when all are read.
  bool Next(uint8_t& Pixel) {
    if (Done()) return false;
    if (!Interlaced_) {
      Pixel = Buffer_[Pos_++];
      return true;
    }
    Pixel = Buffer_[static_cast<int64_t>(Row_) * Width_ + Col_];
    if (++Col_ >= Width_) {
      Col_ = 0;
      Row_ = NextInterlacedRow(Row_, Height_, Pass_);
    }
    return true;
  }

 private:
  uint8_t* Buffer_;
  int Height_, Width_;
  bool Interlaced_;
  int64_t Total_ = 0, Pos_ = 0;
  int Row_ = 0, Col_ = 0, Pass_ = 0;
};

// Codes least significant bit first across the bytes.
class CodeReader {
 public:
  CodeReader(const uint8_t* Data, size_t Size) : Data_(Data), Size_(Size) {}
  bool Read(int CodeSize, int& Code) {
    while (Bits_ < CodeSize) {
      if (Index_ >= Size_) return false;
      Acc_ |= static_cast<uint32_t>(Data_[Index_++]) << Bits_;
      Bits_ += 8;
    }
    Code = static_cast<int>(Acc_ & ((1u << CodeSize) - 1));
    Acc_ >>= CodeSize;
    Bits_ -= CodeSize;
    return true;
  }
  // Whole bytes not yet touched.
  size_t BytesLeft() const { return Size_ - Index_; }

 private:
  const uint8_t* Data_;
  size_t Size_;
  size_t Index_ = 0;
  uint32_t Acc_ = 0;
  int Bits_ = 0;
};

// The sub-blocks of one image, up to the terminator or the end of the stream.
std::vector<uint8_t> CollectSubBlocks(TStream& Stream) {
  std::vector<uint8_t> data;
  int64_t left = Stream.Size() - Stream.Position();
  data.reserve(static_cast<size_t>(std::clamp<int64_t>(left, 0, 1 << 20)));
  uint8_t block[256];
  for (;;) {
    uint8_t length = 0;
    if (Stream.Read(&length, 1) != 1 || length == 0) break;
    int64_t n = Stream.Read(block, length);
    if (n > 0) data.insert(data.end(), block, block + n);
    if (n < length) break;
  }
  return data;
}

enum class DecodeResult { Success, Failure };

DecodeResult DecodeCodes(const std::vector<uint8_t>& Data, int MinCodeSize, PixelCursor& Out) {
  const int clear = 1 << MinCodeSize;
  const int end = clear + 1;
  std::vector<int16_t> prefix(kMaxCodes, -1);
  std::vector<uint8_t> suffix(kMaxCodes), first(kMaxCodes);
  std::vector<uint16_t> length(kMaxCodes, 1);
  for (int i = 0; i < clear && i < kMaxCodes; ++i) suffix[i] = first[i] = static_cast<uint8_t>(i);
  uint8_t stack[kMaxCodes + 1];

  int codeSize = MinCodeSize + 1;
  int nextFree = end + 1;
  int limit = 1 << codeSize;
  bool tableFull = false;
  int previous = -1;  // none: the first code after a clear (or at the start)
  bool justCleared = false;
  CodeReader reader(Data.data(), Data.size());

  auto emit = [&](int code) {
    int n = 0;
    for (int c = code;; c = prefix[c]) {
      stack[n++] = suffix[c];
      if (c < clear) break;
    }
    Out.PutReversed(stack, n);
  };
  auto add = [&](int prefixCode, uint8_t pixel) {
    prefix[nextFree] = static_cast<int16_t>(prefixCode);
    suffix[nextFree] = pixel;
    first[nextFree] = first[prefixCode];
    length[nextFree] = static_cast<uint16_t>(length[prefixCode] + 1);
    if (++nextFree >= limit) {
      if (codeSize < 12) {
        ++codeSize;
        limit <<= 1;
      } else {
        // Encoders may go on with the full table before they send a clear
        // code; the codes then keep their 12 bits and add no entries.
        tableFull = true;
      }
    }
  };

  int code = 0;
  while (!Out.Done() && reader.Read(codeSize, code)) {
    if (code == clear) {
      codeSize = MinCodeSize + 1;
      nextFree = end + 1;
      limit = 1 << codeSize;
      tableFull = false;
      previous = -1;
      justCleared = true;
      continue;
    }
    if (code == end) {
      // An image that ends right after its clear code with more data behind
      // it is damaged.
      if (justCleared && reader.BytesLeft() > 0) return DecodeResult::Failure;
      return DecodeResult::Success;
    }
    justCleared = false;
    if (previous < 0) {
      if (code >= nextFree) code = 0;
      emit(code);
      previous = code;
      continue;
    }
    if (code < nextFree) {
      emit(code);
      if (!tableFull) add(previous, first[code]);
    } else if (code == nextFree && !tableFull) {
      add(previous, first[previous]);
      emit(code);
    } else {
      return DecodeResult::Failure;
    }
    previous = code;
  }
  return DecodeResult::Success;
}

// Collects whole sub-blocks of 254 bytes and writes them in large pieces.
class PacketWriter {
 public:
  explicit PacketWriter(TStream& Stream) : Stream_(Stream) { Out_.reserve(kChunk + 256); }
  void PutByte(uint8_t B) {
    Packet_[Fill_++] = B;
    if (Fill_ == 254) FlushPacket();
  }
  void FlushPacket() {
    if (Fill_ == 0) return;
    Out_.push_back(static_cast<uint8_t>(Fill_));
    Out_.insert(Out_.end(), Packet_, Packet_ + Fill_);
    Fill_ = 0;
    if (Out_.size() >= kChunk) FlushOut();
  }
  void FlushOut() {
    if (Out_.empty()) return;
    Stream_.Write(Out_.data(), static_cast<int64_t>(Out_.size()));
    Out_.clear();
  }
  void PutRaw(uint8_t B) { Out_.push_back(B); }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  TStream& Stream_;
  std::vector<uint8_t> Out_;
  uint8_t Packet_[254];
  int Fill_ = 0;
};

class LZWEncoder {
 public:
  LZWEncoder(PacketWriter& Writer, int Bits) : Writer_(Writer) {
    InitBits_ = Bits + 1;
    CodeSize_ = InitBits_;
    MaxCode_ = (1 << CodeSize_) - 1;
    Clear_ = 1 << Bits;
    End_ = Clear_ + 1;
    NextFree_ = Clear_ + 2;
  }

  void Run(PixelCursor& Pixels, uint8_t PixelMask) {
    ClearHash();
    Output(Clear_);
    uint8_t pixel = 0;
    if (!Pixels.Next(pixel)) {
      Output(End_);
      return;
    }
    int prefix = pixel & PixelMask;
    while (Pixels.Next(pixel)) {
      const int c = pixel & PixelMask;
      const int32_t key = (static_cast<int32_t>(c) << 12) + prefix;
      int i = (c << 4) ^ prefix;
      if (Keys_[i] == key) {
        prefix = Codes_[i];
        continue;
      }
      if (Keys_[i] >= 0) {
        const int step = i == 0 ? 1 : kHashSize - i;
        bool found = false;
        do {
          i -= step;
          if (i < 0) i += kHashSize;
          if (Keys_[i] == key) {
            found = true;
            break;
          }
        } while (Keys_[i] > 0);
        if (found) {
          prefix = Codes_[i];
          continue;
        }
      }
      Output(prefix);
      if (NextFree_ < kMaxCodes) {
        Codes_[i] = static_cast<uint16_t>(NextFree_++);
        Keys_[i] = key;
      } else {
        ClearHash();
        NextFree_ = Clear_ + 2;
        ClearFlag_ = true;
        Output(Clear_);
      }
      prefix = c;
    }
    Output(prefix);
    Output(End_);
  }

 private:
  static constexpr int kHashSize = 5003;

  void ClearHash() { std::fill(std::begin(Keys_), std::end(Keys_), -1); }

  void Output(int Code) {
    Acc_ |= static_cast<uint32_t>(Code) << AccBits_;
    AccBits_ += CodeSize_;
    while (AccBits_ >= 8) {
      Writer_.PutByte(static_cast<uint8_t>(Acc_));
      Acc_ >>= 8;
      AccBits_ -= 8;
    }
    if (NextFree_ > MaxCode_ || ClearFlag_) {
      if (ClearFlag_) {
        CodeSize_ = InitBits_;
        MaxCode_ = (1 << CodeSize_) - 1;
        ClearFlag_ = false;
      } else {
        ++CodeSize_;
        MaxCode_ = CodeSize_ == 12 ? kMaxCodes : (1 << CodeSize_) - 1;
      }
    }
    if (Code == End_) {
      while (AccBits_ > 0) {
        Writer_.PutByte(static_cast<uint8_t>(Acc_));
        Acc_ >>= 8;
        AccBits_ = std::max(AccBits_ - 8, 0);
      }
      Writer_.FlushPacket();
    }
  }

  PacketWriter& Writer_;
  int InitBits_ = 0, CodeSize_ = 0, MaxCode_ = 0;
  int Clear_ = 0, End_ = 0, NextFree_ = 0;
  bool ClearFlag_ = false;
  int32_t Keys_[kHashSize];
  uint16_t Codes_[kHashSize] = {};
  uint32_t Acc_ = 0;
  int AccBits_ = 0;
};

}  // namespace

int NextInterlacedRow(int Row, int Height, int& Pass) {
  if (Pass > 3) return Height;
  Row += kPassStep[Pass];
  while (Row >= Height) {
    if (++Pass > 3) return Height;
    Row = kPassStart[Pass];
  }
  return Row;
}

void DecodeGIFLZW(TStream& Stream, int Height, int Width, uint8_t* Buffer, bool Interlaced) {
  const int64_t start = Stream.Position();
  uint8_t minCodeSize = 0;
  if (Stream.Read(&minCodeSize, 1) != 1 || minCodeSize < 2 || minCodeSize > 9) {
    Stream.SetPosition(start);
    return;
  }
  std::vector<uint8_t> data = CollectSubBlocks(Stream);
  if (Width <= 0 || Height <= 0 || Buffer == nullptr) return;
  PixelCursor out(Buffer, Height, Width, Interlaced);
  if (DecodeCodes(data, minCodeSize, out) == DecodeResult::Failure) Stream.SetPosition(start);
}

void EncodeGIFLZW(TStream& Stream, int Height, int Width, int Bits, const uint8_t* Buffer, bool Interlaced) {
  Bits = std::clamp(Bits, 2, 8);
  PacketWriter writer(Stream);
  writer.PutRaw(static_cast<uint8_t>(Bits));
  if (Width < 0) Width = 0;
  if (Height < 0) Height = 0;
  PixelCursor pixels(const_cast<uint8_t*>(Buffer), Width > 0 ? Height : 0, Width, Interlaced);
  auto encoder = std::make_unique<LZWEncoder>(writer, Bits);
  encoder->Run(pixels, static_cast<uint8_t>((1 << Bits) - 1));
  writer.PutRaw(0);
  writer.FlushOut();
}

}  // namespace vindral
