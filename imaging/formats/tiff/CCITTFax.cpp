#include "imaging/formats/tiff/CCITTFax.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxDibbitmap.h"
#include "imaging/model/PxThreadPool.h"

namespace vindral {

namespace {

// ---- code tables -------------------------------------------------------------
// Per colour 128 entries: 0..63 terminating codes, 64..103 make-up codes for
// 64, 128, ... 2560 (the last 13 shared by both colours), 104 EOL, 105..107
// the 9-, 10- and 11-bit codes of value 1 (no meaning), 108..127 EOL after 1
// to 20 fill zeros.
constexpr int kEOL = 104;
constexpr int kEntryCount = 128;
constexpr int kNoCode = -1;

const char* const WhiteCodes[104] = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111", "01000", "001000",
    "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000", "0010111", "0000011", "0000100",
    "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011", "00011010", "00011011", "00010010",
    "00010011", "00010100", "00010101", "00010110", "00010111", "00101000", "00101001", "00101010", "00101011",
    "00101100", "00101101", "00000100", "00000101", "00001010", "00001011", "01010010", "01010011", "01010100",
    "01010101", "00100100", "00100101", "01011000", "01011001", "01011010", "01011011", "01001010", "01001011",
    "00110010", "00110011", "00110100",
    // make-up 64 .. 1728
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101", "01101000", "01100111",
    "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110", "011010111", "011011000",
    "011011001", "011011010", "011011011", "010011000", "010011001", "010011010", "011000", "010011011",
    // extended make-up 1792 .. 2560
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111"};

const char* const BlackCodes[104] = {
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100", "0000101",
    "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000", "0000001000", "00001100111",
    "00001101000", "00001101100", "00000110111", "00000101000", "00000010111", "00000011000", "000011001010",
    "000011001011", "000011001100", "000011001101", "000001101000", "000001101001", "000001101010", "000001101011",
    "000011010010", "000011010011", "000011010100", "000011010101", "000011010110", "000011010111", "000001101100",
    "000001101101", "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
    "000000100111", "000000101000", "000001011000", "000001011001", "000000101011", "000000101100", "000001011010",
    "000001100110", "000001100111",
    // make-up 64 .. 1728
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100", "000000110101",
    "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100", "0000001001101",
    "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110", "0000001110111",
    "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
    // extended make-up 1792 .. 2560
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111"};

struct TCode {
  uint32_t Bits = 0;
  int Length = 0;
};

TCode CodeOf(const char* Text) {
  TCode code;
  for (const char* p = Text; *p; ++p) code.Bits = (code.Bits << 1) | static_cast<uint32_t>(*p == '1');
  code.Length = static_cast<int>(std::strlen(Text));
  return code;
}

// Entry Index of a colour's table (0 white, 1 black) as bits and length.
TCode TableCode(int Color, int Index) {
  if (Index < 104) return CodeOf(Color == 0 ? WhiteCodes[Index] : BlackCodes[Index]);
  if (Index == kEOL) return TCode{1, 12};
  if (Index <= 107) return TCode{1, 9 + (Index - 105)};
  return TCode{1, 13 + (Index - 108)};
}

// The run length of a terminating or make-up entry.
inline int RunOfEntry(int Index) {
  return Index < 64 ? Index : (Index - 63) * 64;
}

// ---- decoding trees ------------------------------------------------------------
struct TNode {
  int16_t Value = 128;  // entry index, or 128 for an inner node
  int16_t Child[2] = {-1, -1};
};

struct TCodeTrees {
  std::vector<TNode> Nodes[2];  // node 0 is the root
};

std::atomic<TCodeTrees*> Trees{nullptr};
std::mutex TreesLock;

TCodeTrees* BuildTrees() {
  auto* trees = new TCodeTrees;
  for (int color = 0; color < 2; ++color) {
    std::vector<TNode>& nodes = trees->Nodes[color];
    nodes.emplace_back();
    for (int i = 0; i < kEntryCount; ++i) {
      TCode code = TableCode(color, i);
      int node = 0;
      for (int b = code.Length - 1; b >= 0; --b) {
        int bit = (code.Bits >> b) & 1;
        if (nodes[node].Child[bit] < 0) {
          nodes[node].Child[bit] = static_cast<int16_t>(nodes.size());
          nodes.emplace_back();
        }
        node = nodes[node].Child[bit];
      }
      nodes[node].Value = static_cast<int16_t>(i);
    }
  }
  return trees;
}

const TCodeTrees& GetTrees() {
  TCodeTrees* trees = Trees.load(std::memory_order_acquire);
  if (!trees) {
    CCITTBuildCodeTrees();
    trees = Trees.load(std::memory_order_acquire);
  }
  return *trees;
}

// ---- bit input -------------------------------------------------------------------
class TBitReader {
 public:
  TBitReader(const uint8_t* Data, int64_t DataBytes, int FillOrder)
      : FData(Data), FBits(DataBytes * 8), FReverse(FillOrder == 2) {}

  int64_t TotalBits() const { return FBits; }
  bool AtEnd(int64_t Pos) const { return Pos >= FBits; }

  // The 32 bits from Pos on, zeros beyond the end of the data.
  uint32_t Window(int64_t Pos) const {
    if (Pos < 0 || Pos >= FBits) return 0;
    int64_t byte = Pos >> 3;
    int64_t bytes = FBits >> 3;
    uint64_t w = 0;
    for (int i = 0; i < 5; ++i) {
      uint8_t b = byte + i < bytes ? FData[byte + i] : 0;
      if (FReverse) b = ReversedBits[b];
      w = (w << 8) | b;
    }
    return static_cast<uint32_t>((w << (Pos & 7)) >> 8);
  }
  int Bit(int64_t Pos) const { return static_cast<int>(Window(Pos) >> 31); }

 private:
  const uint8_t* FData;
  int64_t FBits;
  bool FReverse;
};

// Decodes one code of the colour's table at Pos: the entry index, 127 at the
// end of the data, kNoCode when nothing matches within 32 bits.
int DecodeEntry(const TBitReader& In, int64_t Pos, int Color, int& Length) {
  if (In.AtEnd(Pos)) {
    Length = 0;
    return kEntryCount - 1;
  }
  const std::vector<TNode>& nodes = GetTrees().Nodes[Color];
  uint32_t w = In.Window(Pos);
  int node = 0;
  for (int i = 0; i < 32; ++i) {
    node = nodes[node].Child[(w >> (31 - i)) & 1];
    if (node < 0) break;
    if (nodes[node].Value < 128) {
      Length = i + 1;
      return nodes[node].Value;
    }
  }
  Length = 0;
  return kNoCode;
}

inline bool IsEOLEntry(int Entry) {
  return Entry == kEOL || Entry >= 108;
}

// ---- rows in the decoded convention (1 white) -----------------------------------

// Clears the bits X1 .. X2 - 1 (black), clipped to the row.
void PaintBlack(uint8_t* Row, int Width, int64_t X1, int64_t X2) {
  if (X1 < 0) X1 = 0;
  if (X2 > Width) X2 = Width;
  for (int64_t x = X1; x < X2; ++x) Row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
}

// The changing elements of a row: the positions whose colour differs from
// the pixel before (pixel -1 is white), so they alternate black, white, ...
// SetIsBlack names the row's convention. Whole bytes of the current colour
// are skipped at once.
void BuildChanges(const uint8_t* Row, int Width, bool SetIsBlack, std::vector<int>& Out) {
  Out.clear();
  int black = 0;
  int x = 0;
  while (x < Width) {
    if ((x & 7) == 0 && x + 8 <= Width) {
      uint8_t same = (black != 0) == SetIsBlack ? 0xFF : 0x00;
      if (Row[x >> 3] == same) {
        x += 8;
        continue;
      }
    }
    int bit = (Row[x >> 3] >> (7 - (x & 7))) & 1;
    int isBlack = SetIsBlack ? bit : bit ^ 1;
    if (isBlack != black) {
      Out.push_back(x);
      black = isBlack;
    }
    ++x;
  }
}

// b1 and b2 from the reference row's changes for a0 and the current colour
// (0 white, 1 black). Index is the first change after a0 so far; a0 never
// moves left within a row, so it only moves forward.
void FindB1B2(const std::vector<int>& Changes, size_t& Index, int A0, int Color, int Width, int& B1, int& B2) {
  while (Index < Changes.size() && Changes[Index] <= A0) ++Index;
  size_t i = Index;
  // Change i turns the row black when i is even.
  if (i < Changes.size() && (i % 2 == 0 ? 1 : 0) == Color) ++i;
  B1 = i < Changes.size() ? Changes[i] : Width;
  B2 = i + 1 < Changes.size() ? Changes[i + 1] : Width;
}

// Reads one run of the colour (make-up codes and the terminating code). False
// at an EOL or the end of the data; Pos advances over what was read.
bool DecodeRunLength(const TBitReader& In, int64_t& Pos, int Color, int64_t& Run) {
  Run = 0;
  for (;;) {
    if (In.AtEnd(Pos)) return false;
    int length = 0;
    int entry = DecodeEntry(In, Pos, Color, length);
    if (entry == kNoCode) {
      ++Pos;
      continue;
    }
    if (IsEOLEntry(entry)) return false;
    Pos += length;
    if (entry >= 105) continue;
    Run += RunOfEntry(entry);
    if (entry < 64) return true;
  }
}

// The 1-D procedure from Pos into Row (already white). FirstCode: an EOL as
// the first code is skipped.
int64_t Decode1D(uint8_t* Row, const TBitReader& In, int Width, int64_t Pos, bool FirstCode) {
  int color = 0;
  int64_t x = 0;
  for (;;) {
    if (In.AtEnd(Pos)) break;
    int length = 0;
    int entry = DecodeEntry(In, Pos, color, length);
    if (entry == kNoCode) {
      ++Pos;
      continue;
    }
    if (IsEOLEntry(entry)) {
      if (FirstCode) {
        Pos += length;
        continue;
      }
      if (color == 1) PaintBlack(Row, Width, x, Width);
      Pos += length;
      break;
    }
    Pos += length;
    if (entry >= 105) continue;
    FirstCode = false;
    int run = RunOfEntry(entry);
    if (color == 1) PaintBlack(Row, Width, x, x + run);
    x += run;
    if (entry < 64) {
      // A row ends once Width pixels are decoded and no make-up code waits
      // for its terminating code.
      color ^= 1;
      if (x >= Width) break;
    }
  }
  return Pos;
}

void FillWhite(uint8_t* Row, int Width) {
  std::memset(Row, 0xFF, static_cast<size_t>((Width + 7) / 8));
}

}  // namespace

namespace {
// The library start-up builds the trees and its shut-down frees them.
const bool TreesRegistered =
    (RegisterLibraryStartupStep(pxsFaxTables, &CCITTBuildCodeTrees, &CCITTFreeCodeTrees), true);
}  // namespace

void CCITTBuildCodeTrees() {
  std::lock_guard<std::mutex> lock(TreesLock);
  if (!Trees.load(std::memory_order_acquire)) Trees.store(BuildTrees(), std::memory_order_release);
}

void CCITTFreeCodeTrees() {
  std::lock_guard<std::mutex> lock(TreesLock);
  delete Trees.exchange(nullptr);
}

int64_t CCITTDecode1DRow(uint8_t* Dest, const uint8_t* Data, int64_t DataBytes, int Width, int64_t BitPos,
                         int FillOrder) {
  FillWhite(Dest, Width);
  TBitReader in(Data, DataBytes, FillOrder);
  return Decode1D(Dest, in, Width, BitPos, true);
}

int64_t CCITTDecodeMHRow(uint8_t* Dest, const uint8_t* Data, int64_t DataBytes, int Width, int FillOrder) {
  FillWhite(Dest, Width);
  TBitReader in(Data, DataBytes, FillOrder);
  int64_t pos = Decode1D(Dest, in, Width, 0, true);
  return std::min<int64_t>((pos + 7) / 8, std::max<int64_t>(DataBytes, 0));
}

int64_t CCITTDecode2DRow(uint8_t* Dest, const uint8_t* Data, int64_t DataBytes, int Width, uint8_t* Reference,
                         int64_t BitPos, int FillOrder, bool EOLMode) {
  const int rowBytes = (Width + 7) / 8;
  FillWhite(Dest, Width);
  TBitReader in(Data, DataBytes, FillOrder);
  int64_t pos = BitPos;
  int a0 = -1;
  int color = 0;
  bool atStart = true;
  std::vector<int> refChanges;
  BuildChanges(Reference, Width, false, refChanges);
  size_t refIndex = 0;
  while (a0 < Width) {
    if (in.AtEnd(pos)) break;
    uint32_t w = in.Window(pos);
    int64_t eolStart = pos;
    bool eol = false;
    if ((w >> 20) == 0) {
      if (!EOLMode) {
        pos += 12;
        continue;
      }
      // Fill before EOL: the zeros up to the next one bit.
      int64_t p = pos;
      while (!in.AtEnd(p) && in.Bit(p) == 0) ++p;
      if (in.AtEnd(p)) {
        pos = p;
        break;
      }
      pos = p + 1;
      eol = true;
    } else if ((w >> 20) == 1) {
      pos += 12;
      eol = true;
    }
    if (eol) {
      if (atStart) {
        if (EOLMode) {
          int tag = in.Bit(pos);
          ++pos;
          if (tag == 1) {
            pos = Decode1D(Dest, in, Width, pos, false);
            std::memcpy(Reference, Dest, static_cast<size_t>(rowBytes));
            return pos;
          }
        }
        continue;
      }
      if (color == 1) PaintBlack(Dest, Width, a0, Width);
      pos = eolStart;
      break;
    }
    atStart = false;
    int b1 = 0, b2 = 0;
    FindB1B2(refChanges, refIndex, a0, color, Width, b1, b2);
    int offset = 0;
    int codeLength = 0;
    enum { kVertical, kHorizontal, kPass, kExtension, kNone } mode = kNone;
    if (w & 0x80000000u) {
      mode = kVertical, offset = 0, codeLength = 1;
    } else if ((w >> 29) == 3) {
      mode = kVertical, offset = 1, codeLength = 3;
    } else if ((w >> 29) == 2) {
      mode = kVertical, offset = -1, codeLength = 3;
    } else if ((w >> 29) == 1) {
      mode = kHorizontal, codeLength = 3;
    } else if ((w >> 28) == 1) {
      mode = kPass, codeLength = 4;
    } else if ((w >> 26) == 3) {
      mode = kVertical, offset = 2, codeLength = 6;
    } else if ((w >> 26) == 2) {
      mode = kVertical, offset = -2, codeLength = 6;
    } else if ((w >> 25) == 3) {
      mode = kVertical, offset = 3, codeLength = 7;
    } else if ((w >> 25) == 2) {
      mode = kVertical, offset = -3, codeLength = 7;
    } else if ((w >> 25) == 1) {
      mode = kExtension, codeLength = 10;  // 0000001xxx
    } else if ((w >> 23) == 1) {
      mode = kExtension, codeLength = 12;  // 000000001xxx
    }
    if (mode == kNone) {
      ++pos;
      continue;
    }
    uint32_t extValue = mode == kExtension ? (w >> (32 - codeLength)) & 7 : 0;
    pos += codeLength;
    int start = a0 < 0 ? 0 : a0;
    switch (mode) {
      case kVertical: {
        int a1 = b1 + offset;
        if (a1 > Width) a1 = Width;
        if (a1 < start) a1 = start;
        if (color == 1) PaintBlack(Dest, Width, start, a1);
        a0 = a1;
        color ^= 1;
        break;
      }
      case kPass: {
        if (color == 1) PaintBlack(Dest, Width, start, b2);
        a0 = std::max(b2, start);
        break;
      }
      case kHorizontal: {
        int64_t run1 = 0, run2 = 0;
        if (!DecodeRunLength(in, pos, color, run1)) {
          a0 = Width;
          break;
        }
        if (!DecodeRunLength(in, pos, color ^ 1, run2)) run2 = Width;
        int64_t x1 = std::min<int64_t>(start + run1, Width);
        int64_t x2 = std::min<int64_t>(x1 + run2, Width);
        if (color == 1)
          PaintBlack(Dest, Width, start, x1);
        else
          PaintBlack(Dest, Width, x1, x2);
        a0 = static_cast<int>(x2);
        break;
      }
      case kExtension: {
        if (extValue != 7) break;  // only uncompressed mode is defined
        int64_t x = start;
        bool done = false;
        while (!done && !in.AtEnd(pos)) {
          uint32_t u = in.Window(pos);
          int zeros = 0;
          while (zeros < 12 && !(u & (0x80000000u >> zeros))) ++zeros;
          if (zeros <= 4) {
            PaintBlack(Dest, Width, x + zeros, x + zeros + 1);
            x += zeros + 1;
            pos += zeros + 1;
          } else if (zeros == 5) {
            x += 5;
            pos += 6;
          } else if (zeros <= 10) {
            x += zeros - 6;
            pos += zeros + 1;
            color = in.Bit(pos);
            ++pos;
            done = true;
          } else {
            pos = in.TotalBits();
            done = true;
          }
        }
        a0 = static_cast<int>(std::min<int64_t>(x, Width));
        if (!done) a0 = Width;
        break;
      }
      default:
        break;
    }
  }
  std::memcpy(Reference, Dest, static_cast<size_t>(rowBytes));
  return pos;
}

// ---- encoders ---------------------------------------------------------------------

namespace {

class TBitWriter {
 public:
  TBitWriter(uint8_t PendingByte, int PendingBits, int FillOrder)
      : FByte(PendingByte), FBits(PendingBits), FReverse(FillOrder == 2) {
    // Pending bits are held in the file's order; work on them MSB-first.
    if (FReverse) FByte = ReversedBits[FByte];
  }

  void Put(uint32_t Code, int Length) {
    for (int b = Length - 1; b >= 0; --b) {
      if ((Code >> b) & 1) FByte |= static_cast<uint8_t>(0x80 >> FBits);
      if (++FBits == 8) {
        FOut.push_back(FReverse ? ReversedBits[FByte] : FByte);
        FByte = 0;
        FBits = 0;
      }
    }
  }
  void Put(TCode Code) { Put(Code.Bits, Code.Length); }
  void PadToByte() {
    if (FBits > 0) Put(0, 8 - FBits);
  }
  // Writes the whole bytes and hands the rest back.
  void Finish(TStream& Stream, bool& Aborting, uint8_t& PendingByte, int& PendingBits) {
    if (!FOut.empty()) SafeStreamWrite(Stream, Aborting, FOut.data(), static_cast<int64_t>(FOut.size()));
    FOut.clear();
    PendingByte = FReverse ? ReversedBits[FByte] : FByte;
    PendingBits = FBits;
  }

 private:
  std::vector<uint8_t> FOut;
  uint8_t FByte;
  int FBits;
  bool FReverse;
};

struct TEncodeTables {
  TCode Codes[2][104];
  TEncodeTables() {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 104; ++i) Codes[c][i] = TableCode(c, i);
  }
};
const TEncodeTables& EncodeTables() {
  static const TEncodeTables tables;
  return tables;
}

const TCode EOLCode{1, 12};

void PutRun(TBitWriter& Out, int Color, int64_t Run) {
  const TEncodeTables& t = EncodeTables();
  while (Run >= 64) {
    int64_t part = Run <= 2560 ? (Run / 64) * 64 : 2560;
    Out.Put(t.Codes[Color][63 + part / 64]);
    Run -= part;
  }
  Out.Put(t.Codes[Color][Run]);
}

// Rows in the encoder convention: a set bit is black.
inline int PixelColor(const uint8_t* Row, int X) {
  return (Row[X >> 3] & (0x80 >> (X & 7))) ? 1 : 0;
}

void Put1DRow(TBitWriter& Out, const uint8_t* Row, int Width) {
  int x = 0;
  int color = 0;
  while (x < Width) {
    int next = x;
    while (next < Width && PixelColor(Row, next) == color) ++next;
    PutRun(Out, color, next - x);
    x = next;
    color ^= 1;
  }
  if (Width == 0) PutRun(Out, 0, 0);
}

void Put2DRow(TBitWriter& Out, const uint8_t* Row, const uint8_t* Ref, int Width) {
  std::vector<int> coding, reference;
  BuildChanges(Row, Width, true, coding);
  BuildChanges(Ref, Width, true, reference);
  size_t ci = 0, ri = 0;
  int a0 = -1;
  int color = 0;
  while (a0 < Width) {
    // The first change after a0 turns the line to the other colour.
    while (ci < coding.size() && coding[ci] <= a0) ++ci;
    int a1 = ci < coding.size() ? coding[ci] : Width;
    int a2 = ci + 1 < coding.size() ? coding[ci + 1] : Width;
    int b1 = 0, b2 = 0;
    FindB1B2(reference, ri, a0, color, Width, b1, b2);
    if (b2 < a1) {
      Out.Put(1, 4);  // pass
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      static const TCode vertical[7] = {{2, 7}, {2, 6}, {2, 3}, {1, 1}, {3, 3}, {3, 6}, {3, 7}};
      Out.Put(vertical[a1 - b1 + 3]);
      a0 = a1;
      color ^= 1;
    } else {
      Out.Put(1, 3);  // horizontal
      PutRun(Out, color, a1 - (a0 < 0 ? 0 : a0));
      PutRun(Out, color ^ 1, a2 - a1);
      a0 = a2;
    }
  }
}

}  // namespace

void CCITTEncodeMHRow(const uint8_t* Row, int Width, TStream& Stream, bool& Aborting, int FillOrder) {
  TBitWriter out(0, 0, FillOrder);
  Put1DRow(out, Row, Width);
  out.PadToByte();
  uint8_t pendingByte = 0;
  int pendingBits = 0;
  out.Finish(Stream, Aborting, pendingByte, pendingBits);
}

void CCITTEncode1DRow(const uint8_t* Row, int Width, TStream& Stream, uint8_t& PendingByte, int& PendingBits,
                      bool& Aborting, int FillOrder, bool WithEOL) {
  TBitWriter out(PendingByte, PendingBits, FillOrder);
  if (Row) {
    if (WithEOL) out.Put(EOLCode);
    Put1DRow(out, Row, Width);
  } else {
    out.PadToByte();
  }
  out.Finish(Stream, Aborting, PendingByte, PendingBits);
}

void CCITTEncodeG3Row(const uint8_t* Row, int Width, TStream& Stream, uint8_t& PendingByte, int& PendingBits,
                      std::vector<uint8_t>& RefRow, bool& Aborting, int FillOrder) {
  const size_t rowBytes = static_cast<size_t>((Width + 7) / 8);
  TBitWriter out(PendingByte, PendingBits, FillOrder);
  if (!Row) {
    out.Put(EOLCode);
    out.PadToByte();
    std::vector<uint8_t>().swap(RefRow);
  } else if (RefRow.empty()) {
    out.Put(EOLCode);
    out.Put(1, 1);
    Put1DRow(out, Row, Width);
    RefRow.assign(Row, Row + rowBytes);
  } else {
    out.Put(EOLCode);
    out.Put(0, 1);
    RefRow.resize(rowBytes);
    Put2DRow(out, Row, RefRow.data(), Width);
    std::memcpy(RefRow.data(), Row, rowBytes);
  }
  out.Finish(Stream, Aborting, PendingByte, PendingBits);
}

void CCITTEncodeG4Row(const uint8_t* Row, int Width, TStream& Stream, uint8_t& PendingByte, int& PendingBits,
                      std::vector<uint8_t>& RefRow, bool& Aborting, int FillOrder) {
  const size_t rowBytes = static_cast<size_t>((Width + 7) / 8);
  TBitWriter out(PendingByte, PendingBits, FillOrder);
  if (!Row) {
    out.Put(EOLCode);
    out.Put(EOLCode);
    out.PadToByte();
    std::vector<uint8_t>().swap(RefRow);
  } else {
    if (RefRow.size() != rowBytes) RefRow.assign(rowBytes, 0);
    Put2DRow(out, Row, RefRow.data(), Width);
    std::memcpy(RefRow.data(), Row, rowBytes);
  }
  out.Finish(Stream, Aborting, PendingByte, PendingBits);
}

}  // namespace vindral
