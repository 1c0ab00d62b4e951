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
    int64_t AByte = BitPos >> 3;
    int64_t ABytes = DataBits >> 3;
    uint32_t AW = 0;
    for (int AI = 0; AI < 4; ++AI) {
      uint8_t AB = AByte + AI < ABytes ? Data[AByte + AI] : 0;
      if (FillOrder == 2) AB = ReversedBits[AB];
      AW = (AW << 8) | AB;
    }
    int ACode = static_cast<int>((AW << (BitPos & 7)) >> (32 - CodeWidth));
    BitPos += CodeWidth;
    return ACode;
  }

  void Emit(int Code) {
    size_t AN = Length[Code];
    size_t AAt = Output.size();
    Output.resize(AAt + AN);
    for (size_t AI = AN; AI-- > 0;) {
      Output[AAt + AI] = Last[Code];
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
      int ACode = ReadCode();
      if (ACode < 0 || ACode == kEndCode) {
        Ended = true;
        break;
      }
      if (ACode == kClearCode) {
        ResetTable();
        ACode = ReadCode();
        if (ACode < 0 || ACode == kEndCode) {
          Ended = true;
          break;
        }
        if (ACode >= NextCode) {
          Error = true;
          return false;
        }
        Emit(ACode);
        PreviousCode = ACode;
        continue;
      }
      if (ACode < NextCode) {
        int ABase = PreviousCode < 0 ? ACode : PreviousCode;
        Emit(ACode);
        if (!AddEntry(ABase, First[ACode])) return false;
      } else if (ACode == NextCode && PreviousCode >= 0) {
        // KwKwK: the string is the previous one plus its own first byte.
        if (!AddEntry(PreviousCode, First[PreviousCode])) return false;
        Emit(ACode);
      } else {
        // A code beyond the table ends this row.
        break;
      }
      PreviousCode = ACode;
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
    for (int AI = 0; AI < 256; ++AI) {
      State->Prefix[AI] = 0;
      State->Last[AI] = State->First[AI] = static_cast<uint8_t>(AI);
      State->Length[AI] = 1;
    }
    // Clear and End have no strings.
    State->Length[kClearCode] = State->Length[kEndCode] = 0;
    State->First[kClearCode] = State->First[kEndCode] = 0;
  }
  TTIFFLZWDecoder& AS = *State;
  AS.RowBytes = RowBytes;
  if (AS.Error || !AS.Fill()) return nullptr;
  AS.Row.assign(static_cast<size_t>(RowBytes), 0);
  size_t AN = std::min(AS.Output.size(), static_cast<size_t>(RowBytes));
  if (AN) std::memcpy(AS.Row.data(), AS.Output.data(), AN);
  AS.Output.erase(AS.Output.begin(), AS.Output.begin() + static_cast<ptrdiff_t>(AN));
  return AS.Row.data();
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
    for (int32_t& AK : HashKey) AK = -1;
  }

  void FlushPacket() {
    if (PacketFill == 0) return;
    int64_t AWritten = Stream->Write(Packet, PacketFill);
    if (AWritten != PacketFill && Failed) *Failed = true;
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
    int AI = 0;
    if (!HasPrefix && Count > 0) {
      Prefix = Data[0];
      HasPrefix = true;
      AI = 1;
    }
    for (; AI < Count; ++AI) {
      int AC = Data[AI];
      int32_t AKey = (AC << 12) + Prefix;
      int Slot = (AC << kHashShift) ^ Prefix;
      if (HashKey[Slot] == AKey) {
        Prefix = HashCode[Slot];
        continue;
      }
      bool AFound = false;
      if (HashKey[Slot] >= 0) {
        int Step = Slot == 0 ? 1 : kHashSize - Slot;
        for (;;) {
          Slot -= Step;
          if (Slot < 0) Slot += kHashSize;
          if (HashKey[Slot] == AKey) {
            AFound = true;
            break;
          }
          if (HashKey[Slot] < 0) break;
        }
      }
      if (AFound) {
        Prefix = HashCode[Slot];
        continue;
      }
      Output(Prefix);
      Prefix = AC;
      if (FreeEntry > 4093) {
        ClearHash();
        FreeEntry = kFirstFree;
        ClearFlag = true;
        Output(kClearCode);
      } else {
        HashKey[Slot] = AKey;
        HashCode[Slot] = static_cast<uint16_t>(FreeEntry++);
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
  TTIFFLZWEncoder& AS = *State;
  AS.Stream = &Stream;
  if (Failed) AS.Failed = Failed;
  if (Data) {
    AS.Encode(Data, Count);
    return;
  }
  if (AS.HasPrefix) AS.Output(AS.Prefix);
  AS.Output(kEndCode);
  delete State;
  State = nullptr;
}

}  // namespace vindral
