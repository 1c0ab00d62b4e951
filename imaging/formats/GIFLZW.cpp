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
      : FBuffer(Buffer), FHeight(Height), FWidth(Width), FInterlaced(Interlaced) {
    FTotal = static_cast<int64_t>(Width) * Height;
  }

  bool Done() const { return FInterlaced ? FRow >= FHeight : FPos >= FTotal; }

  // Stores Count pixels given in reverse order (the last one first).
  void PutReversed(const uint8_t* Pixels, int Count) {
    if (!FInterlaced) {
      int64_t n = std::min<int64_t>(Count, FTotal - FPos);
      uint8_t* d = FBuffer + FPos;
      for (int64_t i = 0; i < n; ++i) d[i] = Pixels[Count - 1 - i];
      FPos += n;
      return;
    }
    for (int i = Count - 1; i >= 0 && FRow < FHeight; --i) {
      FBuffer[static_cast<int64_t>(FRow) * FWidth + FCol] = Pixels[i];
      if (++FCol >= FWidth) {
        FCol = 0;
        FRow = NextInterlacedRow(FRow, FHeight, FPass);
      }
    }
  }

  // Reads the next pixel for the encoder; False when all are read.
  bool Next(uint8_t& Pixel) {
    if (Done()) return false;
    if (!FInterlaced) {
      Pixel = FBuffer[FPos++];
      return true;
    }
    Pixel = FBuffer[static_cast<int64_t>(FRow) * FWidth + FCol];
    if (++FCol >= FWidth) {
      FCol = 0;
      FRow = NextInterlacedRow(FRow, FHeight, FPass);
    }
    return true;
  }

 private:
  uint8_t* FBuffer;
  int FHeight, FWidth;
  bool FInterlaced;
  int64_t FTotal = 0, FPos = 0;
  int FRow = 0, FCol = 0, FPass = 0;
};

// Codes least significant bit first across the bytes.
class CodeReader {
 public:
  CodeReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  bool Read(int CodeSize, int& Code) {
    while (FBits < CodeSize) {
      if (FIndex >= FSize) return false;
      FAcc |= static_cast<uint32_t>(FData[FIndex++]) << FBits;
      FBits += 8;
    }
    Code = static_cast<int>(FAcc & ((1u << CodeSize) - 1));
    FAcc >>= CodeSize;
    FBits -= CodeSize;
    return true;
  }
  // Whole bytes not yet touched.
  size_t BytesLeft() const { return FSize - FIndex; }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FIndex = 0;
  uint32_t FAcc = 0;
  int FBits = 0;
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
  explicit PacketWriter(TStream& Stream) : FStream(Stream) { FOut.reserve(kChunk + 256); }
  void PutByte(uint8_t B) {
    FPacket[FFill++] = B;
    if (FFill == 254) FlushPacket();
  }
  void FlushPacket() {
    if (FFill == 0) return;
    FOut.push_back(static_cast<uint8_t>(FFill));
    FOut.insert(FOut.end(), FPacket, FPacket + FFill);
    FFill = 0;
    if (FOut.size() >= kChunk) FlushOut();
  }
  void FlushOut() {
    if (FOut.empty()) return;
    FStream.Write(FOut.data(), static_cast<int64_t>(FOut.size()));
    FOut.clear();
  }
  void PutRaw(uint8_t B) { FOut.push_back(B); }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  TStream& FStream;
  std::vector<uint8_t> FOut;
  uint8_t FPacket[254];
  int FFill = 0;
};

class LZWEncoder {
 public:
  LZWEncoder(PacketWriter& Writer, int Bits) : FWriter(Writer) {
    FInitBits = Bits + 1;
    FCodeSize = FInitBits;
    FMaxCode = (1 << FCodeSize) - 1;
    FClear = 1 << Bits;
    FEnd = FClear + 1;
    FNextFree = FClear + 2;
  }

  void Run(PixelCursor& Pixels, uint8_t PixelMask) {
    ClearHash();
    Output(FClear);
    uint8_t pixel = 0;
    if (!Pixels.Next(pixel)) {
      Output(FEnd);
      return;
    }
    int prefix = pixel & PixelMask;
    while (Pixels.Next(pixel)) {
      const int c = pixel & PixelMask;
      const int32_t key = (static_cast<int32_t>(c) << 12) + prefix;
      int i = (c << 4) ^ prefix;
      if (FKeys[i] == key) {
        prefix = FCodes[i];
        continue;
      }
      if (FKeys[i] >= 0) {
        const int step = i == 0 ? 1 : kHashSize - i;
        bool found = false;
        do {
          i -= step;
          if (i < 0) i += kHashSize;
          if (FKeys[i] == key) {
            found = true;
            break;
          }
        } while (FKeys[i] > 0);
        if (found) {
          prefix = FCodes[i];
          continue;
        }
      }
      Output(prefix);
      if (FNextFree < kMaxCodes) {
        FCodes[i] = static_cast<uint16_t>(FNextFree++);
        FKeys[i] = key;
      } else {
        ClearHash();
        FNextFree = FClear + 2;
        FClearFlag = true;
        Output(FClear);
      }
      prefix = c;
    }
    Output(prefix);
    Output(FEnd);
  }

 private:
  static constexpr int kHashSize = 5003;

  void ClearHash() { std::fill(std::begin(FKeys), std::end(FKeys), -1); }

  void Output(int Code) {
    FAcc |= static_cast<uint32_t>(Code) << FAccBits;
    FAccBits += FCodeSize;
    while (FAccBits >= 8) {
      FWriter.PutByte(static_cast<uint8_t>(FAcc));
      FAcc >>= 8;
      FAccBits -= 8;
    }
    if (FNextFree > FMaxCode || FClearFlag) {
      if (FClearFlag) {
        FCodeSize = FInitBits;
        FMaxCode = (1 << FCodeSize) - 1;
        FClearFlag = false;
      } else {
        ++FCodeSize;
        FMaxCode = FCodeSize == 12 ? kMaxCodes : (1 << FCodeSize) - 1;
      }
    }
    if (Code == FEnd) {
      while (FAccBits > 0) {
        FWriter.PutByte(static_cast<uint8_t>(FAcc));
        FAcc >>= 8;
        FAccBits = std::max(FAccBits - 8, 0);
      }
      FWriter.FlushPacket();
    }
  }

  PacketWriter& FWriter;
  int FInitBits = 0, FCodeSize = 0, FMaxCode = 0;
  int FClear = 0, FEnd = 0, FNextFree = 0;
  bool FClearFlag = false;
  int32_t FKeys[kHashSize];
  uint16_t FCodes[kHashSize] = {};
  uint32_t FAcc = 0;
  int FAccBits = 0;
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
