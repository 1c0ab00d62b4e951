/*
 * Turns the LZW data of one GIF image into palette indexes and back. Decoding first collects the
 * sub-blocks into one buffer, then reads codes from it, rebuilds the string table and hands each
 * string to a pixel cursor, which knows the row order. Encoding runs the other way: the cursor
 * supplies pixels, a hash table finds known strings, and the codes go through a packet writer to
 * the stream. Both sides must widen their codes at the same point, or every later code is misread.
 */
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

  // An interlaced image is finished by its row, a plain one by its running position. Width 0 with
  // rows left would not count as done when interlaced, so both callers keep that case out.
  bool Done() const { return FInterlaced ? FRow >= FHeight : FPos >= FTotal; }

  // Stores Count pixels given in reverse order (the last one first).
  void PutReversed(const uint8_t* Pixels, int Count) {
    if (!FInterlaced) {
      // A string may run past the last pixel; the surplus is dropped here so that nothing is
      // written behind the buffer.
      int64_t AN = std::min<int64_t>(Count, FTotal - FPos);
      uint8_t* AD = FBuffer + FPos;
      for (int64_t AI = 0; AI < AN; ++AI) AD[AI] = Pixels[Count - 1 - AI];
      FPos += AN;
      return;
    }
    for (int AI = Count - 1; AI >= 0 && FRow < FHeight; --AI) {
      FBuffer[static_cast<int64_t>(FRow) * FWidth + FCol] = Pixels[AI];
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
    // At most 11 bits are left over when another byte is added, so the 32-bit accumulator cannot
    // overflow with codes of up to 12 bits.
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
  std::vector<uint8_t> AData;
  int64_t ALeft = Stream.Size() - Stream.Position();
  // The reservation is capped at 1 MiB, whatever the size of the stream; the vector still grows
  // beyond that when needed.
  AData.reserve(static_cast<size_t>(std::clamp<int64_t>(ALeft, 0, 1 << 20)));
  uint8_t ABlock[256];
  for (;;) {
    uint8_t ALength = 0;
    if (Stream.Read(&ALength, 1) != 1 || ALength == 0) break;
    int64_t AN = Stream.Read(ABlock, ALength);
    // The part of a cut block that did arrive is kept, so the image decodes as far as its data
    // goes.
    if (AN > 0) AData.insert(AData.end(), ABlock, ABlock + AN);
    if (AN < ALength) break;
  }
  return AData;
}

enum class DecodeResult { Success, Failure };

DecodeResult DecodeCodes(const std::vector<uint8_t>& Data, int MinCodeSize, PixelCursor& Out) {
  // With MinCodeSize 2, codes 0 to 3 are pixels, 4 clears the table, 5 ends the image, 6 is the
  // first free entry and codes start at 3 bits.
  const int ClearCode = 1 << MinCodeSize;
  const int AEnd = ClearCode + 1;
  std::vector<int16_t> Prefixes(kMaxCodes, -1);
  std::vector<uint8_t> Suffixes(kMaxCodes), AFirst(kMaxCodes);
  std::vector<uint16_t> Lengths(kMaxCodes, 1);
  for (int AI = 0; AI < ClearCode && AI < kMaxCodes; ++AI) Suffixes[AI] = AFirst[AI] = static_cast<uint8_t>(AI);
  uint8_t CodeStack[kMaxCodes + 1];

  int ACodeSize = MinCodeSize + 1;
  int NextFree = AEnd + 1;
  int CodeLimit = 1 << ACodeSize;
  bool TableFull = false;
  int Previous = -1;  // none: the first code after a clear (or at the start)
  bool JustCleared = false;
  CodeReader Reader(Data.data(), Data.size());

  // Follows the prefixes from the last pixel back to the first, hence the reversed order. The walk
  // ends because a prefix is always a lower code than its entry, which also keeps the string
  // within CodeStack.
  auto AEmit = [&](int ACode) {
    int AN = 0;
    for (int AC = ACode;; AC = Prefixes[AC]) {
      CodeStack[AN++] = Suffixes[AC];
      if (AC < ClearCode) break;
    }
    Out.PutReversed(CodeStack, AN);
  };
  auto AAdd = [&](int PrefixCode, uint8_t APixel) {
    Prefixes[NextFree] = static_cast<int16_t>(PrefixCode);
    Suffixes[NextFree] = APixel;
    AFirst[NextFree] = AFirst[PrefixCode];
    Lengths[NextFree] = static_cast<uint16_t>(Lengths[PrefixCode] + 1);
    // With MinCodeSize 2, the third code after a clear adds entry 7; NextFree becomes 8 and the
    // next code is read with 4 bits.
    if (++NextFree >= CodeLimit) {
      if (ACodeSize < 12) {
        ++ACodeSize;
        CodeLimit <<= 1;
      } else {
        // Encoders may go on with the full table before they send a clear
        // code; the codes then keep their 12 bits and add no entries.
        TableFull = true;
      }
    }
  };

  int ACode = 0;
  // Running out of data and filling the image both end the loop as a success, with or without an
  // end code.
  while (!Out.Done() && Reader.Read(ACodeSize, ACode)) {
    if (ACode == ClearCode) {
      ACodeSize = MinCodeSize + 1;
      NextFree = AEnd + 1;
      CodeLimit = 1 << ACodeSize;
      TableFull = false;
      Previous = -1;
      JustCleared = true;
      continue;
    }
    if (ACode == AEnd) {
      // An image that ends right after its clear code with more data behind
      // it is damaged.
      if (JustCleared && Reader.BytesLeft() > 0) return DecodeResult::Failure;
      return DecodeResult::Success;
    }
    JustCleared = false;
    if (Previous < 0) {
      // Right after a clear only the plain pixel codes exist; a higher code is read as pixel 0
      // instead of failing the image.
      if (ACode >= NextFree) ACode = 0;
      AEmit(ACode);
      Previous = ACode;
      continue;
    }
    if (ACode < NextFree) {
      AEmit(ACode);
      if (!TableFull) AAdd(Previous, AFirst[ACode]);
    } else if (ACode == NextFree && !TableFull) {
      // The code names the entry about to be made, so that entry must be added before it is
      // emitted. Pixels 1 1 1 arrive as codes 1 and 6: entry 6 becomes string 1 plus its own first
      // pixel, giving 1 1.
      AAdd(Previous, AFirst[Previous]);
      AEmit(ACode);
    } else {
      return DecodeResult::Failure;
    }
    Previous = ACode;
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
    // An empty packet must not be written: its length byte 0 would read as the block terminator.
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
  // Bypasses the packet framing, so it may be used only while no packet is partly filled.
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
    uint8_t APixel = 0;
    if (!Pixels.Next(APixel)) {
      Output(FEnd);
      return;
    }
    int APrefix = APixel & PixelMask;
    while (Pixels.Next(APixel)) {
      const int AC = APixel & PixelMask;
      // The key joins the pixel and the 12-bit prefix code, so it is unique for each pair. Pixel 3
      // after prefix 6 gives key 12294 and first slot 48 xor 6 = 54.
      const int32_t AKey = (static_cast<int32_t>(AC) << 12) + APrefix;
      int AI = (AC << 4) ^ APrefix;
      if (FKeys[AI] == AKey) {
        APrefix = FCodes[AI];
        continue;
      }
      if (FKeys[AI] >= 0) {
        // The table size is prime, so any step reaches every slot. From slot 54 the step is 4949
        // and the next slot 108. Fewer than 4096 entries are held, so a free slot is always found.
        const int Step = AI == 0 ? 1 : kHashSize - AI;
        bool AFound = false;
        do {
          AI -= Step;
          if (AI < 0) AI += kHashSize;
          if (FKeys[AI] == AKey) {
            AFound = true;
            break;
          }
        } while (FKeys[AI] > 0);
        if (AFound) {
          APrefix = FCodes[AI];
          continue;
        }
      }
      Output(APrefix);
      if (FNextFree < kMaxCodes) {
        FCodes[AI] = static_cast<uint16_t>(FNextFree++);
        FKeys[AI] = AKey;
      } else {
        // The table is full: forget all strings and tell the decoder. The pixel in hand has not
        // been written yet and starts the next string.
        ClearHash();
        FNextFree = FClear + 2;
        FClearFlag = true;
        Output(FClear);
      }
      APrefix = AC;
    }
    Output(APrefix);
    Output(FEnd);
  }

 private:
  static constexpr int kHashSize = 5003;

  // Clearing the keys is enough, since a code is read only after its key has matched.
  void ClearHash() { std::fill(std::begin(FKeys), std::end(FKeys), -1); }

  void Output(int Code) {
    FAcc |= static_cast<uint32_t>(Code) << FAccBits;
    FAccBits += FCodeSize;
    while (FAccBits >= 8) {
      FWriter.PutByte(static_cast<uint8_t>(FAcc));
      FAcc >>= 8;
      FAccBits -= 8;
    }
    // Tested after the code is written, so a clear code still goes out at the old width. With Bits
    // 2, the third code after a clear leaves with FNextFree at 8, above 7, and the fourth takes 4
    // bits.
    if (FNextFree > FMaxCode || FClearFlag) {
      if (FClearFlag) {
        FCodeSize = FInitBits;
        FMaxCode = (1 << FCodeSize) - 1;
        FClearFlag = false;
      } else {
        ++FCodeSize;
        // At 12 bits the limit is one above the highest code, so the width never grows to 13.
        FMaxCode = FCodeSize == 12 ? kMaxCodes : (1 << FCodeSize) - 1;
      }
    }
    if (Code == FEnd) {
      // The last bits are padded with zeros to a whole byte, and the unfinished packet is closed.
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
  // Passes without a row in a low image are skipped. Height 5 gives rows 0, 4, 2, 1, 3 and then 5,
  // the end mark.
  while (Row >= Height) {
    if (++Pass > 3) return Height;
    Row = kPassStart[Pass];
  }
  return Row;
}

void DecodeGIFLZW(TStream& Stream, int Height, int Width, uint8_t* Buffer, bool Interlaced) {
  const int64_t AStart = Stream.Position();
  uint8_t AMinCodeSize = 0;
  if (Stream.Read(&AMinCodeSize, 1) != 1 || AMinCodeSize < 2 || AMinCodeSize > 9) {
    Stream.SetPosition(AStart);
    return;
  }
  // All sub-blocks are taken before decoding, so the stream ends up behind the image even when the
  // pixels are complete early.
  std::vector<uint8_t> AData = CollectSubBlocks(Stream);
  if (Width <= 0 || Height <= 0 || Buffer == nullptr) return;
  PixelCursor AOut(Buffer, Height, Width, Interlaced);
  // Pixels decoded before the failure stay in Buffer; only the stream position is put back.
  if (DecodeCodes(AData, AMinCodeSize, AOut) == DecodeResult::Failure) Stream.SetPosition(AStart);
}

void EncodeGIFLZW(TStream& Stream, int Height, int Width, int Bits, const uint8_t* Buffer, bool Interlaced) {
  // With 1 bit the clear and end codes would be 2 and 3, and the first free code 4 would not fit
  // the starting width of 2 bits.
  Bits = std::clamp(Bits, 2, 8);
  PacketWriter AWriter(Stream);
  AWriter.PutRaw(static_cast<uint8_t>(Bits));
  if (Width < 0) Width = 0;
  if (Height < 0) Height = 0;
  // Width 0 is passed on as height 0, so the cursor is done at once. The cast is harmless because
  // the encoder only reads through it.
  PixelCursor APixels(const_cast<uint8_t*>(Buffer), Width > 0 ? Height : 0, Width, Interlaced);
  auto Encoder = std::make_unique<LZWEncoder>(AWriter, Bits);
  // The mask keeps each pixel below the clear code: with Bits 2 an index 5 is coded as 1.
  Encoder->Run(APixels, static_cast<uint8_t>((1 << Bits) - 1));
  AWriter.PutRaw(0);
  // The writer has no destructor that flushes, so without this call the buffered rest would be
  // lost.
  AWriter.FlushOut();
}

}  // namespace vindral
