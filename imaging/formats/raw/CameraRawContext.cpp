/*
 * Delivers bytes, byte-ordered words, text and bit codes from the raw stream to the sensor
 * decoders. ReadBytes and the bit reader do not fail at the end of the data: they supply filler
 * and add to Overrun, and DataEnded is set once that passes 8. Huffman trees are linked by index
 * inside the shared Pool, so ClearHuffmanPool invalidates the roots built before it. ReadBits(-1)
 * has to come before the first bit read after a seek, because the bit buffer still holds bytes
 * from the old position.
 */
#include "imaging/formats/raw/CameraRawContext.h"

#include <cmath>
#include <cstring>

namespace vindral {

void TRawDecoderContext::ReadBytes(uint8_t* Buffer, int Count) {
  if (Count <= 0) return;
  const int64_t AGot = In.Read(Buffer, Count);
  if (AGot < Count) {
    std::memset(Buffer + (AGot > 0 ? AGot : 0), 0, static_cast<size_t>(Count - (AGot > 0 ? AGot : 0)));
    Overrun += Count - (AGot > 0 ? AGot : 0);
    if (Overrun > 8) DataEnded = true;
  }
}

uint16_t TRawDecoderContext::Sget2(const uint8_t* P) const {
  if (Order == kOrderII) return static_cast<uint16_t>(P[0] | P[1] << 8);
  return static_cast<uint16_t>(P[0] << 8 | P[1]);
}

uint32_t TRawDecoderContext::Sget4(const uint8_t* P) const {
  if (Order == kOrderII)
    return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
           static_cast<uint32_t>(P[3]) << 24;
  return static_cast<uint32_t>(P[0]) << 24 | static_cast<uint32_t>(P[1]) << 16 | static_cast<uint32_t>(P[2]) << 8 |
         static_cast<uint32_t>(P[3]);
}

uint16_t TRawDecoderContext::Get2() {
  uint8_t AB[2];
  ReadBytes(AB, 2);
  return Sget2(AB);
}

uint32_t TRawDecoderContext::Get4() {
  uint8_t AB[4];
  ReadBytes(AB, 4);
  return Sget4(AB);
}

std::string TRawDecoderContext::ReadText(int Max) {
  std::string AText;
  for (int AI = 0; AI < Max; ++AI) {
    const int AC = In.ReadByte();
    if (AC <= 0) break;
    AText += static_cast<char>(AC);
  }
  return AText;
}

unsigned TRawDecoderContext::ReadBits(int Count) {
  if (Count == 0) return 0;
  unsigned AResult = 0;
  if (Count < 0) {
    // Emptied, then filled again below, so the next read finds its bits.
    BitBuf = 0;
    VBits = 0;
  } else {
    // The left shift drops bits already handed out, the right shift leaves the next Count bits.
    // With VBits 26 and Count 12 the shifts are 6 and 20, and 14 bits remain. The refill
    // guarantees at least 25 bits, so Count must not exceed 25.
    AResult = static_cast<unsigned>(BitBuf << (32 - VBits) >> (32 - Count));
    VBits -= Count;
  }
  while (VBits < 25) {
    int AC = GetC();
    if (AC < 0) AC = 0xFF;
    BitBuf = BitBuf << 8 | static_cast<uint32_t>(AC);
    // With ZeroAfterFF the byte after 0xFF is stuffing, not data, and is dropped.
    if (AC == 0xFF && ZeroAfterFF) GetC();
    VBits += 8;
  }
  return AResult;
}

void TRawDecoderContext::ClearHuffmanPool() {
  Pool.fill(TRawHuffmanNode{});
  FreeNode = 0;
}

int TRawDecoderContext::NewNode() {
  if (FreeNode >= kHuffmanPoolSize) throw ECameraRawError(": decoder table overflow");
  return FreeNode++;
}

namespace {

void BuildNode(TRawDecoderContext& C, int Node, const uint8_t* Counts, const uint8_t* Symbols, int& Placed, int Depth) {
  int ALen = 0, ASum = 0;
  // Finds the length of the next code: with counts 0, 1, 5 and nothing placed, the sum passes 0 at
  // index 1, so the code has 2 bits and nodes above depth 2 must split.
  for (ALen = 0; ALen < 16; ++ALen) {
    ASum += Counts[ALen];
    if (ASum > Placed) break;
  }
  if (ALen == 16) return;  // no code left: the node stays empty
  if (Depth < ALen + 1) {
    for (int AB = 0; AB < 2; ++AB) {
      const int AChild = C.NewNode();
      C.Pool[static_cast<size_t>(Node)].Branch[AB] = AChild;
      BuildNode(C, AChild, Counts, Symbols, Placed, Depth + 1);
    }
  } else {
    C.Pool[static_cast<size_t>(Node)].Leaf = Symbols[Placed++];
  }
}

}  // namespace

int TRawDecoderContext::BuildHuffmanTree(const uint8_t*& Source) {
  int APlaced = 0;
  const int ARoot = NewNode();
  BuildNode(*this, ARoot, Source, Source + 16, APlaced, 0);
  Source += 16 + APlaced;
  return ARoot;
}

int TRawDecoderContext::DecodeSymbol(int Root) {
  int ANode = Root;
  // A tree is at most 16 levels deep; a broken one cannot loop.
  for (int AStep = 0; AStep < 64 && ANode >= 0; ++AStep) {
    const TRawHuffmanNode& AN = Pool[static_cast<size_t>(ANode)];
    if (AN.Branch[0] < 0 && AN.Branch[1] < 0) return AN.Leaf;
    ANode = AN.Branch[ReadBits(1)];
  }
  return 0;
}

void TRawDecoderContext::ReportRow(int Row, int Rows) {
  if (!Progress || !Progress->Callback || Rows <= 0) return;
  // Decoding fills the first half of the progress range: row 500 of 1,000 reports 25.
  Progress->Callback(Progress->Sender, static_cast<int>(std::lround(Row * 100.0 / Rows / 2)));
}

}  // namespace vindral
