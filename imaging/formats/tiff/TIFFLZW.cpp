#include "imaging/formats/tiff/TIFFLZW.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/model/PxBitHelpers.h"

namespace vindral {

TTIFFLZWDecompressProc DefaultTIFFLZWDecoder = DecodeTIFFLZW;
TTIFFLZWCompressProc DefaultTIFFLZWEncoder = EncodeTIFFLZW;

namespace {
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4097;  // entries 0 .. 4096
}  // namespace

// Strings are kept as (prefix code, last byte) chains with their length and
// first byte, so adding an entry never allocates; a string is written out
// backwards from its last byte.
struct TTIFFLZWDecoder {
  const uint8_t* Data = nullptr;
  int64_t DataBits = 0;
  int RowBytes = 0;
  int FillOrder = 1;
  int64_t BitPos = 0;
  int CodeWidth = 9;
  int NextCode = kFirstFree;
  int PreviousCode = -1;
  bool Error = false;
  bool Ended = false;  // End code or end of data: the rest of the block is zeros
  uint16_t Prefix[kTableSize];
  uint8_t Last[kTableSize];
  uint8_t First[kTableSize];
  uint16_t Length[kTableSize];
  std::vector<uint8_t> Output;  // decoded bytes not yet delivered
  std::vector<uint8_t> Row;

  void ResetTable() {
    NextCode = kFirstFree;
    CodeWidth = 9;
  }

  // The next code; -1 when the data cannot hold one more.
  int ReadCode() {
    if (BitPos + CodeWidth > DataBits) return -1;
    int64_t byte = BitPos >> 3;
    int64_t bytes = DataBits >> 3;
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = byte + i < bytes ? Data[byte + i] : 0;
      if (FillOrder == 2) b = ReversedBits[b];
      w = (w << 8) | b;
    }
    int code = static_cast<int>((w << (BitPos & 7)) >> (32 - CodeWidth));
    BitPos += CodeWidth;
    return code;
  }

  void Emit(int Code) {
    size_t n = Length[Code];
    size_t at = Output.size();
    Output.resize(at + n);
    for (size_t i = n; i-- > 0;) {
      Output[at + i] = Last[Code];
      Code = Prefix[Code];
    }
  }

  // Adds the entry Base's string + Byte; false when the table is full.
  bool AddEntry(int Base, uint8_t Byte) {
    if (NextCode >= kTableSize) {
      Error = true;
      return false;
    }
    Prefix[NextCode] = static_cast<uint16_t>(Base);
    Last[NextCode] = Byte;
    First[NextCode] = First[Base];
    Length[NextCode] = static_cast<uint16_t>(Length[Base] + 1);
    ++NextCode;
    // One code before the power of two (early change).
    if (NextCode == 511)
      CodeWidth = 10;
    else if (NextCode == 1023)
      CodeWidth = 11;
    else if (NextCode == 2047)
      CodeWidth = 12;
    return true;
  }

  // Reads codes until a row is full; false on a broken code stream.
  bool Fill() {
    while (!Ended && static_cast<int>(Output.size()) < RowBytes) {
      int code = ReadCode();
      if (code < 0 || code == kEndCode) {
        Ended = true;
        break;
      }
      if (code == kClearCode) {
        ResetTable();
        code = ReadCode();
        if (code < 0 || code == kEndCode) {
          Ended = true;
          break;
        }
        if (code >= NextCode) {
          Error = true;
          return false;
        }
        Emit(code);
        PreviousCode = code;
        continue;
      }
      if (code < NextCode) {
        int base = PreviousCode < 0 ? code : PreviousCode;
        Emit(code);
        if (!AddEntry(base, First[code])) return false;
      } else if (code == NextCode && PreviousCode >= 0) {
        // KwKwK: the string is the previous one plus its own first byte.
        if (!AddEntry(PreviousCode, First[PreviousCode])) return false;
        Emit(code);
      } else {
        // A code beyond the table ends this row.
        break;
      }
      PreviousCode = code;
    }
    return true;
  }
};

const uint8_t* TIFFLZWDecompress(const uint8_t* Data, int64_t DataSize, int RowBytes, TTIFFLZWDecoder*& State,
                                 int FillOrder) {
  if (!Data) {
    delete State;
    State = nullptr;
    return nullptr;
  }
  if (RowBytes < 0) return nullptr;
  if (!State) {
    State = new TTIFFLZWDecoder;
    State->Data = Data;
    State->DataBits = DataSize > 0 ? DataSize * 8 : 0;
    State->FillOrder = FillOrder;
    for (int i = 0; i < 256; ++i) {
      State->Prefix[i] = 0;
      State->Last[i] = State->First[i] = static_cast<uint8_t>(i);
      State->Length[i] = 1;
    }
    // Clear and End have no strings.
    State->Length[kClearCode] = State->Length[kEndCode] = 0;
    State->First[kClearCode] = State->First[kEndCode] = 0;
  }
  TTIFFLZWDecoder& s = *State;
  s.RowBytes = RowBytes;
  if (s.Error || !s.Fill()) return nullptr;
  s.Row.assign(static_cast<size_t>(RowBytes), 0);
  size_t n = std::min(s.Output.size(), static_cast<size_t>(RowBytes));
  if (n) std::memcpy(s.Row.data(), s.Output.data(), n);
  s.Output.erase(s.Output.begin(), s.Output.begin() + static_cast<ptrdiff_t>(n));
  return s.Row.data();
}

// ---- encoder ------------------------------------------------------------------

namespace {
constexpr int kHashSize = 5003;
constexpr int kHashShift = 4;
constexpr int kPacketSize = 254;
}  // namespace

struct TTIFFLZWEncoder {
  TStream* Stream = nullptr;
  bool* Failed = nullptr;
  uint32_t BitBuffer = 0;
  int BitCount = 0;
  int CodeWidth = 9;
  int MaxCode = 511;
  int FreeEntry = kFirstFree;
  bool ClearFlag = false;
  bool HasPrefix = false;
  int Prefix = 0;
  int32_t HashKey[kHashSize];
  uint16_t HashCode[kHashSize];
  uint8_t Packet[kPacketSize];
  int PacketFill = 0;

  void ClearHash() {
    for (int32_t& k : HashKey) k = -1;
  }

  void FlushPacket() {
    if (PacketFill == 0) return;
    int64_t written = Stream->Write(Packet, PacketFill);
    if (written != PacketFill && Failed) *Failed = true;
    PacketFill = 0;
  }

  void PutByte(uint8_t B) {
    Packet[PacketFill++] = B;
    if (PacketFill == kPacketSize) FlushPacket();
  }

  void Output(int Code) {
    BitBuffer |= static_cast<uint32_t>(Code) << (32 - BitCount - CodeWidth);
    BitCount += CodeWidth;
    while (BitCount >= 8) {
      PutByte(static_cast<uint8_t>(BitBuffer >> 24));
      BitBuffer <<= 8;
      BitCount -= 8;
    }
    if (ClearFlag) {
      CodeWidth = 9;
      MaxCode = 511;
      ClearFlag = false;
    } else if (FreeEntry >= MaxCode && CodeWidth < 12) {
      ++CodeWidth;
      MaxCode = (1 << CodeWidth) - 1;
    }
    if (Code == kEndCode) {
      if (BitCount > 0) {
        PutByte(static_cast<uint8_t>(BitBuffer >> 24));
        BitBuffer = 0;
        BitCount = 0;
      }
      FlushPacket();
    }
  }

  void Encode(const uint8_t* Data, int Count) {
    int i = 0;
    if (!HasPrefix && Count > 0) {
      Prefix = Data[0];
      HasPrefix = true;
      i = 1;
    }
    for (; i < Count; ++i) {
      int c = Data[i];
      int32_t key = (c << 12) + Prefix;
      int slot = (c << kHashShift) ^ Prefix;
      if (HashKey[slot] == key) {
        Prefix = HashCode[slot];
        continue;
      }
      bool found = false;
      if (HashKey[slot] >= 0) {
        int step = slot == 0 ? 1 : kHashSize - slot;
        for (;;) {
          slot -= step;
          if (slot < 0) slot += kHashSize;
          if (HashKey[slot] == key) {
            found = true;
            break;
          }
          if (HashKey[slot] < 0) break;
        }
      }
      if (found) {
        Prefix = HashCode[slot];
        continue;
      }
      Output(Prefix);
      Prefix = c;
      if (FreeEntry > 4093) {
        ClearHash();
        FreeEntry = kFirstFree;
        ClearFlag = true;
        Output(kClearCode);
      } else {
        HashKey[slot] = key;
        HashCode[slot] = static_cast<uint16_t>(FreeEntry++);
      }
    }
  }
};

void TIFFLZWCompress(const uint8_t* Data, int Count, TStream& Stream, TTIFFLZWEncoder*& State, bool* Failed) {
  if (!State) {
    State = new TTIFFLZWEncoder;
    State->ClearHash();
    State->Stream = &Stream;
    State->Failed = Failed;
    State->Output(kClearCode);
  }
  TTIFFLZWEncoder& s = *State;
  s.Stream = &Stream;
  if (Failed) s.Failed = Failed;
  if (Data) {
    s.Encode(Data, Count);
    return;
  }
  if (s.HasPrefix) s.Output(s.Prefix);
  s.Output(kEndCode);
  delete State;
  State = nullptr;
}

}  // namespace vindral
