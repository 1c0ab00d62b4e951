/*
 * Codes rows of black-and-white pixels as CCITT fax data and decodes them again, one row per call.
 * Decoding follows bit trees built from the code tables and shared between threads, while encoding
 * looks the same codes up by run length. The caller carries the state from row to row: the bit
 * position and reference row when decoding, the unfinished byte and reference row when encoding.
 * Decoded rows use 1 for white, but rows to encode use 1 for black. Bits that fit no code raise no
 * error; the decoders step over them and go on.
 */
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
// The last index, 127, also serves as DecodeEntry's answer at the end of the data, so running out
// of input looks like an EOL to the callers.
constexpr int kEntryCount = 128;
// Negative because 0 is a real entry, the run of length zero.
constexpr int kNoCode = -1;

// The position in the list is the meaning: entries 0 to 63 are that run length, and entry 63 + n
// is a run of n * 64. The first character is the first bit in the stream. Both the trees and the
// encoder read these lists, so a moved entry changes the two directions alike and files from
// elsewhere would decode wrongly.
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

// A code right-aligned in Bits, first bit of the stream highest. Leading zeros vanish in the
// number, so Length is part of the code: "0111" is 7 with length 4, while "000111" is 7 with
// length 6.
struct TCode {
  uint32_t Bits = 0;
  int Length = 0;
};

TCode CodeOf(const char* Text) {
  TCode ACode;
  for (const char* AP = Text; *AP; ++AP) ACode.Bits = (ACode.Bits << 1) | static_cast<uint32_t>(*AP == '1');
  ACode.Length = static_cast<int>(std::strlen(Text));
  return ACode;
}

// Entry Index of a colour's table (0 white, 1 black) as bits and length.
TCode TableCode(int Color, int Index) {
  if (Index < 104) return CodeOf(Color == 0 ? WhiteCodes[Index] : BlackCodes[Index]);
  // Eleven zeros and a one.
  if (Index == kEOL) return TCode{1, 12};
  if (Index <= 107) return TCode{1, 9 + (Index - 105)};
  // Entry 108 has 13 bits and entry 127 has 32, which is the longest code and just fits the
  // reader's 32-bit window.
  return TCode{1, 13 + (Index - 108)};
}

// The run length of a terminating or make-up entry.
inline int RunOfEntry(int Index) {
  // Entry 64 gives 64 and entry 103 gives 40 * 64 = 2560.
  return Index < 64 ? Index : (Index - 63) * 64;
}

// ---- decoding trees ------------------------------------------------------------
struct TNode {
  // Real entries end at 127, so a test for less than 128 tells a finished code from an inner node.
  int16_t Value = 128;  // entry index, or 128 for an inner node
  int16_t Child[2] = {-1, -1};
};

// One tree per colour, as the same bits can mean different runs: "11" is a black run of 2 but only
// the beginning of white codes.
struct TCodeTrees {
  std::vector<TNode> Nodes[2];  // node 0 is the root
};

// Readers load the pointer without taking the lock; the mutex only keeps building and freeing
// apart.
std::atomic<TCodeTrees*> Trees{nullptr};
std::mutex TreesLock;

// Enters both colours' codes bit by bit from the root, adding nodes where a path is new. No code
// is the beginning of another, so an entry ends on a node without children and decoding can stop
// at the first value it meets.
TCodeTrees* BuildTrees() {
  auto* ATrees = new TCodeTrees;
  for (int AColor = 0; AColor < 2; ++AColor) {
    std::vector<TNode>& ANodes = ATrees->Nodes[AColor];
    ANodes.emplace_back();
    for (int AI = 0; AI < kEntryCount; ++AI) {
      TCode ACode = TableCode(AColor, AI);
      int Node = 0;
      for (int AB = ACode.Length - 1; AB >= 0; --AB) {
        int ABit = (ACode.Bits >> AB) & 1;
        if (ANodes[Node].Child[ABit] < 0) {
          // The new node's index is the size before it is appended. Nodes are linked by index
          // because growing the vector may move them, which would break pointers.
          ANodes[Node].Child[ABit] = static_cast<int16_t>(ANodes.size());
          ANodes.emplace_back();
        }
        Node = ANodes[Node].Child[ABit];
      }
      ANodes[Node].Value = static_cast<int16_t>(AI);
    }
  }
  return ATrees;
}

// Builds the trees on demand if the start-up step has not run or they were freed. The reference
// lasts until CCITTFreeCodeTrees, so that must not run while a row is being decoded.
const TCodeTrees& GetTrees() {
  TCodeTrees* ATrees = Trees.load(std::memory_order_acquire);
  if (!ATrees) {
    CCITTBuildCodeTrees();
    ATrees = Trees.load(std::memory_order_acquire);
  }
  return *ATrees;
}

// ---- bit input -------------------------------------------------------------------
class TBitReader {
 public:
  // Keeps a pointer to the caller's data, which must outlive the reader. With fill order 2 the
  // lowest bit of a byte comes first, so bytes are mirrored as they are read.
  TBitReader(const uint8_t* Data, int64_t DataBytes, int FillOrder)
      : FData(Data), FBits(DataBytes * 8), FReverse(FillOrder == 2) {}

  int64_t TotalBits() const { return FBits; }
  bool AtEnd(int64_t Pos) const { return Pos >= FBits; }

  // The 32 bits from Pos on, zeros beyond the end of the data.
  uint32_t Window(int64_t Pos) const {
    if (Pos < 0 || Pos >= FBits) return 0;
    int64_t AByte = Pos >> 3;
    int64_t ABytes = FBits >> 3;
    // Five bytes are needed for 32 bits, since Pos may start up to seven bits into the first one.
    uint64_t AW = 0;
    for (int AI = 0; AI < 5; ++AI) {
      uint8_t AB = AByte + AI < ABytes ? FData[AByte + AI] : 0;
      if (FReverse) AB = ReversedBits[AB];
      AW = (AW << 8) | AB;
    }
    // The left shift pushes the bits before Pos above bit 39; after the shift right by 8 they lie
    // above bit 31, and the cast drops them. For Pos 13 reading starts at byte 1 and its first
    // five bits go.
    return static_cast<uint32_t>((AW << (Pos & 7)) >> 8);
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
    // Length 0 keeps the position where it is; IsEOLEntry accepts 127, so the callers stop.
    return kEntryCount - 1;
  }
  const std::vector<TNode>& ANodes = GetTrees().Nodes[Color];
  uint32_t AW = In.Window(Pos);
  int Node = 0;
  // The window is filled with zeros past the end, so a code cut off there can still match and
  // carry the position beyond the last bit. AtEnd therefore compares with >=.
  for (int AI = 0; AI < 32; ++AI) {
    Node = ANodes[Node].Child[(AW >> (31 - AI)) & 1];
    if (Node < 0) break;
    if (ANodes[Node].Value < 128) {
      Length = AI + 1;
      return ANodes[Node].Value;
    }
  }
  Length = 0;
  return kNoCode;
}

// Entries 105 to 107 are left out on purpose: callers test for EOL first and then drop what
// remains from 105 up as meaningless.
inline bool IsEOLEntry(int Entry) {
  return Entry == kEOL || Entry >= 108;
}

// ---- rows in the decoded convention (1 white) -----------------------------------

// Clears the bits X1 .. X2 - 1 (black), clipped to the row.
void PaintBlack(uint8_t* Row, int Width, int64_t X1, int64_t X2) {
  // Bits are only ever cleared, so the row must have been filled white before. Nothing happens
  // when X2 is not beyond X1; X1 = 3 and X2 = 5 clear 0x10 and 0x08.
  if (X1 < 0) X1 = 0;
  if (X2 > Width) X2 = Width;
  for (int64_t AX = X1; AX < X2; ++AX) Row[AX >> 3] &= static_cast<uint8_t>(~(0x80 >> (AX & 7)));
}

// The changing elements of a row: the positions whose colour differs from
// the pixel before (pixel -1 is white), so they alternate black, white, ...
// SetIsBlack names the row's convention. Whole bytes of the current colour
// are skipped at once.
void BuildChanges(const uint8_t* Row, int Width, bool SetIsBlack, std::vector<int>& Out) {
  Out.clear();
  int Black = 0;
  int AX = 0;
  while (AX < Width) {
    // The skip needs a byte boundary and eight pixels inside the row. A partial last byte is read
    // pixel by pixel, so its padding bits cannot show up as changes.
    if ((AX & 7) == 0 && AX + 8 <= Width) {
      uint8_t Same = (Black != 0) == SetIsBlack ? 0xFF : 0x00;
      if (Row[AX >> 3] == Same) {
        AX += 8;
        continue;
      }
    }
    // With SetIsBlack, the byte 0x38 in a row of eight pixels gives the changes 2 and 5.
    int ABit = (Row[AX >> 3] >> (7 - (AX & 7))) & 1;
    int AIsBlack = SetIsBlack ? ABit : ABit ^ 1;
    if (AIsBlack != Black) {
      Out.push_back(AX);
      Black = AIsBlack;
    }
    ++AX;
  }
}

// b1 and b2 from the reference row's changes for a0 and the current colour
// (0 white, 1 black). Index is the first change after a0 so far; a0 never
// moves left within a row, so it only moves forward.
void FindB1B2(const std::vector<int>& Changes, size_t& Index, int A0, int Color, int Width, int& B1, int& B2) {
  while (Index < Changes.size() && Changes[Index] <= A0) ++Index;
  // The step over a change of the wrong colour is made on a copy: once the colour flips, the next
  // call may need that very change, so Index must not pass it.
  size_t AI = Index;
  // Change i turns the row black when i is even.
  if (AI < Changes.size() && (AI % 2 == 0 ? 1 : 0) == Color) ++AI;
  // Changes that do not exist count as lying at Width. With changes 2, 5 and 9, a0 = 3 and white
  // as the current colour, 5 is skipped because it turns white, so b1 is 9 and b2 is Width.
  B1 = AI < Changes.size() ? Changes[AI] : Width;
  B2 = AI + 1 < Changes.size() ? Changes[AI + 1] : Width;
}

// Reads one run of the colour (make-up codes and the terminating code). False
// at an EOL or the end of the data; Pos advances over what was read.
bool DecodeRunLength(const TBitReader& In, int64_t& Pos, int Color, int64_t& Run) {
  // Make-up codes add up until a code below 64 closes the run: 200 is read as 192 and then 8.
  Run = 0;
  for (;;) {
    if (In.AtEnd(Pos)) return false;
    int ALength = 0;
    int AEntry = DecodeEntry(In, Pos, Color, ALength);
    if (AEntry == kNoCode) {
      ++Pos;
      continue;
    }
    // Pos stays in front of the EOL, so that the caller's own loop can deal with it.
    if (IsEOLEntry(AEntry)) return false;
    Pos += ALength;
    if (AEntry >= 105) continue;
    Run += RunOfEntry(AEntry);
    if (AEntry < 64) return true;
  }
}

// The 1-D procedure from Pos into Row (already white). FirstCode: an EOL as
// the first code is skipped.
int64_t Decode1D(uint8_t* Row, const TBitReader& In, int Width, int64_t Pos, bool FirstCode) {
  // A row begins with a white run, which has length 0 when the first pixel is black. AX may pass
  // Width in damaged data; PaintBlack clips it.
  int AColor = 0;
  int64_t AX = 0;
  for (;;) {
    if (In.AtEnd(Pos)) break;
    int ALength = 0;
    int AEntry = DecodeEntry(In, Pos, AColor, ALength);
    if (AEntry == kNoCode) {
      ++Pos;
      continue;
    }
    if (IsEOLEntry(AEntry)) {
      // FirstCode stays set until a run is read, so several EOLs in a row are skipped at the
      // start.
      if (FirstCode) {
        Pos += ALength;
        continue;
      }
      // An EOL before the row is full gives the rest of the row the current colour; white needs no
      // painting.
      if (AColor == 1) PaintBlack(Row, Width, AX, Width);
      Pos += ALength;
      break;
    }
    Pos += ALength;
    if (AEntry >= 105) continue;
    FirstCode = false;
    int ARun = RunOfEntry(AEntry);
    if (AColor == 1) PaintBlack(Row, Width, AX, AX + ARun);
    AX += ARun;
    if (AEntry < 64) {
      // A row ends once Width pixels are decoded and no make-up code waits
      // for its terminating code.
      AColor ^= 1;
      // Checking only after a terminating code matters: a white row of 64 pixels is "11011"
      // followed by "00110101" for 0, and stopping after the first would leave the second to open
      // the next row.
      if (AX >= Width) break;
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

const char* CCITTRunCodeText(int Color, int Index) {
  // EOL entries from 104 up have no text and give null as well.
  if (Index < 0 || Index >= 104) return nullptr;
  return Color == 0 ? WhiteCodes[Index] : BlackCodes[Index];
}

void CCITTBuildCodeTrees() {
  std::lock_guard<std::mutex> ALock(TreesLock);
  // Two threads may both find no trees in GetTrees; the second to get the lock sees the first
  // one's and builds nothing. The release store pairs with the acquire loads, so readers see
  // finished nodes.
  if (!Trees.load(std::memory_order_acquire)) Trees.store(BuildTrees(), std::memory_order_release);
}

void CCITTFreeCodeTrees() {
  std::lock_guard<std::mutex> ALock(TreesLock);
  // The exchange leaves null behind, so a second call does nothing and a later decode builds the
  // trees anew.
  delete Trees.exchange(nullptr);
}

// Returns the bit position after the row, which is the BitPos for the next one.
int64_t CCITTDecode1DRow(uint8_t* Dest, const uint8_t* Data, int64_t DataBytes, int Width, int64_t BitPos,
                         int FillOrder) {
  FillWhite(Dest, Width);
  TBitReader AIn(Data, DataBytes, FillOrder);
  return Decode1D(Dest, AIn, Width, BitPos, true);
}

// Rows start on byte boundaries here, so it starts at bit 0 and returns the bytes used.
int64_t CCITTDecodeMHRow(uint8_t* Dest, const uint8_t* Data, int64_t DataBytes, int Width, int FillOrder) {
  FillWhite(Dest, Width);
  TBitReader AIn(Data, DataBytes, FillOrder);
  int64_t APos = Decode1D(Dest, AIn, Width, 0, true);
  // Bit 13 rounds up to 2 bytes. The limit is needed because a code completed by the zeros past
  // the end can leave APos beyond the data.
  return std::min<int64_t>((APos + 7) / 8, std::max<int64_t>(DataBytes, 0));
}

// Decodes a row as differences from Reference, which holds the row above with 1 for white and is
// overwritten with the new row for the next call. EOLMode expects a tag bit after a leading EOL,
// telling a 1-D row from a 2-D one. Returns the bit position after the row.
int64_t CCITTDecode2DRow(uint8_t* Dest, const uint8_t* Data, int64_t DataBytes, int Width, uint8_t* Reference,
                         int64_t BitPos, int FillOrder, bool EOLMode) {
  const int ARowBytes = (Width + 7) / 8;
  FillWhite(Dest, Width);
  TBitReader AIn(Data, DataBytes, FillOrder);
  int64_t APos = BitPos;
  // a0 starts on an imaginary white pixel before the row, so that a change at pixel 0 still counts
  // as lying after it.
  int AA0 = -1;
  int AColor = 0;
  bool AtStart = true;
  std::vector<int> RefChanges;
  BuildChanges(Reference, Width, false, RefChanges);
  size_t RefIndex = 0;
  while (AA0 < Width) {
    if (AIn.AtEnd(APos)) break;
    uint32_t AW = AIn.Window(APos);
    int64_t EolStart = APos;
    bool Eol = false;
    // No mode code starts with twelve zeros, so this is fill or damage.
    if ((AW >> 20) == 0) {
      if (!EOLMode) {
        APos += 12;
        continue;
      }
      // Fill before EOL: the zeros up to the next one bit.
      int64_t AP = APos;
      while (!AIn.AtEnd(AP) && AIn.Bit(AP) == 0) ++AP;
      if (AIn.AtEnd(AP)) {
        APos = AP;
        break;
      }
      APos = AP + 1;
      Eol = true;
    } else if ((AW >> 20) == 1) {
      APos += 12;
      Eol = true;
    }
    if (Eol) {
      if (AtStart) {
        if (EOLMode) {
          int ATag = AIn.Bit(APos);
          ++APos;
          if (ATag == 1) {
            // The EOL is already consumed, so FirstCode is false: another EOL straight after the
            // tag ends the row, leaving it white.
            APos = Decode1D(Dest, AIn, Width, APos, false);
            std::memcpy(Reference, Dest, static_cast<size_t>(ARowBytes));
            return APos;
          }
        }
        continue;
      }
      if (AColor == 1) PaintBlack(Dest, Width, AA0, Width);
      // Steps back in front of the EOL, so that the next call finds it at its start and reads the
      // tag bit behind it.
      APos = EolStart;
      break;
    }
    AtStart = false;
    int AB1 = 0, AB2 = 0;
    FindB1B2(RefChanges, RefIndex, AA0, AColor, Width, AB1, AB2);
    int AOffset = 0;
    int CodeLength = 0;
    enum { kVertical, kHorizontal, kPass, kExtension, kNone } AMode = kNone;
    // The tests compare ever longer beginnings of the window. No two of them can fit the same
    // bits, so at most one mode is chosen.
    if (AW & 0x80000000u) {
      AMode = kVertical, AOffset = 0, CodeLength = 1;
    } else if ((AW >> 29) == 3) {
      AMode = kVertical, AOffset = 1, CodeLength = 3;
    } else if ((AW >> 29) == 2) {
      AMode = kVertical, AOffset = -1, CodeLength = 3;
    } else if ((AW >> 29) == 1) {
      AMode = kHorizontal, CodeLength = 3;
    } else if ((AW >> 28) == 1) {
      AMode = kPass, CodeLength = 4;
    } else if ((AW >> 26) == 3) {
      AMode = kVertical, AOffset = 2, CodeLength = 6;
    } else if ((AW >> 26) == 2) {
      AMode = kVertical, AOffset = -2, CodeLength = 6;
    } else if ((AW >> 25) == 3) {
      AMode = kVertical, AOffset = 3, CodeLength = 7;
    } else if ((AW >> 25) == 2) {
      AMode = kVertical, AOffset = -3, CodeLength = 7;
    } else if ((AW >> 25) == 1) {
      AMode = kExtension, CodeLength = 10;  // 0000001xxx
    } else if ((AW >> 23) == 1) {
      AMode = kExtension, CodeLength = 12;  // 000000001xxx
    }
    if (AMode == kNone) {
      ++APos;
      continue;
    }
    // The last three bits of the extension code: 0000001111 gives 7.
    uint32_t ExtValue = AMode == kExtension ? (AW >> (32 - CodeLength)) & 7 : 0;
    APos += CodeLength;
    int AStart = AA0 < 0 ? 0 : AA0;
    switch (AMode) {
      case kVertical: {
        // With b1 = 10 and the code 010, a1 is 9: pixels up to 8 keep the current colour and the
        // next one flips. Holding a1 between AStart and Width keeps a0 from moving left, on which
        // FindB1B2 relies.
        int A1 = AB1 + AOffset;
        if (A1 > Width) A1 = Width;
        if (A1 < AStart) A1 = AStart;
        if (AColor == 1) PaintBlack(Dest, Width, AStart, A1);
        AA0 = A1;
        AColor ^= 1;
        break;
      }
      case kPass: {
        if (AColor == 1) PaintBlack(Dest, Width, AStart, AB2);
        // The run between b1 and b2 above has no partner in this row, so a0 moves below b2 and the
        // colour stays.
        AA0 = std::max(AB2, AStart);
        break;
      }
      case kHorizontal: {
        int64_t Run1 = 0, Run2 = 0;
        if (!DecodeRunLength(AIn, APos, AColor, Run1)) {
          AA0 = Width;
          break;
        }
        // If the second run cannot be read, it is taken to fill the row.
        if (!DecodeRunLength(AIn, APos, AColor ^ 1, Run2)) Run2 = Width;
        int64_t AX1 = std::min<int64_t>(AStart + Run1, Width);
        int64_t AX2 = std::min<int64_t>(AX1 + Run2, Width);
        // Only the black one of the two runs is painted. From a0 = 10 in white, runs of 4 and 3
        // blacken pixels 14 to 16; the colour afterwards is the same as before.
        if (AColor == 1)
          PaintBlack(Dest, Width, AStart, AX1);
        else
          PaintBlack(Dest, Width, AX1, AX2);
        AA0 = static_cast<int>(AX2);
        break;
      }
      case kExtension: {
        if (ExtValue != 7) break;  // only uncompressed mode is defined
        int64_t AX = AStart;
        bool ADone = false;
        while (!ADone && !AIn.AtEnd(APos)) {
          uint32_t AU = AIn.Window(APos);
          int Zeros = 0;
          while (Zeros < 12 && !(AU & (0x80000000u >> Zeros))) ++Zeros;
          // In uncompressed mode, up to four zeros and a one stand for that many white pixels and
          // a black one: 0001 is three white, one black.
          if (Zeros <= 4) {
            PaintBlack(Dest, Width, AX + Zeros, AX + Zeros + 1);
            AX += Zeros + 1;
            APos += Zeros + 1;
          } else if (Zeros == 5) {
            // Five zeros and a one are five white pixels with no black one.
            AX += 5;
            APos += 6;
          } else if (Zeros <= 10) {
            // Six to ten zeros leave the mode after Zeros - 6 more white pixels, and the bit
            // behind the one gives the colour to go on with.
            AX += Zeros - 6;
            APos += Zeros + 1;
            AColor = AIn.Bit(APos);
            ++APos;
            ADone = true;
          } else {
            // Eleven zeros or more fit no code of this mode, so the rest of the data is given up.
            APos = AIn.TotalBits();
            ADone = true;
          }
        }
        AA0 = static_cast<int>(std::min<int64_t>(AX, Width));
        if (!ADone) AA0 = Width;
        break;
      }
      default:
        break;
    }
  }
  std::memcpy(Reference, Dest, static_cast<size_t>(ARowBytes));
  return APos;
}

// ---- encoders ---------------------------------------------------------------------

namespace {

// Collects codes bit by bit, starting in the byte the previous row left unfinished, so that rows
// can follow each other without padding.
class TBitWriter {
 public:
  TBitWriter(uint8_t PendingByte, int PendingBits, int FillOrder)
      : FByte(PendingByte), FBits(PendingBits), FReverse(FillOrder == 2) {
    // Pending bits are held in the file's order; work on them MSB-first.
    if (FReverse) FByte = ReversedBits[FByte];
  }

  void Put(uint32_t Code, int Length) {
    for (int AB = Length - 1; AB >= 0; --AB) {
      // Bits are set by OR, so the unused low bits of FByte must be zero; that is why it is
      // cleared after a full byte.
      if ((Code >> AB) & 1) FByte |= static_cast<uint8_t>(0x80 >> FBits);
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
    // The unfinished byte goes back in the file's bit order, which the constructor of the next
    // row's writer undoes.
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
    for (int AC = 0; AC < 2; ++AC)
      for (int AI = 0; AI < 104; ++AI) Codes[AC][AI] = TableCode(AC, AI);
  }
};
const TEncodeTables& EncodeTables() {
  // Built once at the first call; the language makes that start safe between threads.
  static const TEncodeTables ATables;
  return ATables;
}

const TCode EOLCode{1, 12};

void PutRun(TBitWriter& Out, int Color, int64_t Run) {
  const TEncodeTables& AT = EncodeTables();
  while (Run >= 64) {
    // Takes the largest make-up code that fits: 5000 becomes 2560, 2432 and then 8.
    int64_t Part = Run <= 2560 ? (Run / 64) * 64 : 2560;
    Out.Put(AT.Codes[Color][63 + Part / 64]);
    Run -= Part;
  }
  // Written even when 0 is left, because the decoder reads on until a terminating code.
  Out.Put(AT.Codes[Color][Run]);
}

// Rows in the encoder convention: a set bit is black.
inline int PixelColor(const uint8_t* Row, int X) {
  return (Row[X >> 3] & (0x80 >> (X & 7))) ? 1 : 0;
}

// Starting in white gives a row that begins black an empty white run first: 0xE0 over eight pixels
// is coded as 0, 3, 5.
void Put1DRow(TBitWriter& Out, const uint8_t* Row, int Width) {
  int AX = 0;
  int AColor = 0;
  while (AX < Width) {
    int ANext = AX;
    while (ANext < Width && PixelColor(Row, ANext) == AColor) ++ANext;
    PutRun(Out, AColor, ANext - AX);
    AX = ANext;
    AColor ^= 1;
  }
  if (Width == 0) PutRun(Out, 0, 0);
}

// Chooses the modes that CCITTDecode2DRow reads, with a0 and the colour moving the same way on
// both sides. Row and Ref both use 1 for black. A white row below a white one takes a single bit.
void Put2DRow(TBitWriter& Out, const uint8_t* Row, const uint8_t* Ref, int Width) {
  std::vector<int> Coding, AReference;
  BuildChanges(Row, Width, true, Coding);
  BuildChanges(Ref, Width, true, AReference);
  size_t Ci = 0, Ri = 0;
  int AA0 = -1;
  int AColor = 0;
  while (AA0 < Width) {
    // The first change after a0 turns the line to the other colour.
    while (Ci < Coding.size() && Coding[Ci] <= AA0) ++Ci;
    int A1 = Ci < Coding.size() ? Coding[Ci] : Width;
    int A2 = Ci + 1 < Coding.size() ? Coding[Ci + 1] : Width;
    int AB1 = 0, AB2 = 0;
    FindB1B2(AReference, Ri, AA0, AColor, Width, AB1, AB2);
    // Strictly less: when b2 lies exactly at a1, the change is coded by one of the other modes.
    if (AB2 < A1) {
      Out.Put(1, 4);  // pass
      AA0 = AB2;
    } else if (A1 - AB1 >= -3 && A1 - AB1 <= 3) {
      // Indexed by a1 - b1 + 3, from three to the left to three to the right. With b1 = 10 and a1
      // = 12 entry 5 is used, 000011.
      static const TCode Vertical[7] = {{2, 7}, {2, 6}, {2, 3}, {1, 1}, {3, 3}, {3, 6}, {3, 7}};
      Out.Put(Vertical[A1 - AB1 + 3]);
      AA0 = A1;
      AColor ^= 1;
    } else {
      Out.Put(1, 3);  // horizontal
      // From the imaginary start at -1 the run is counted from pixel 0.
      PutRun(Out, AColor, A1 - (AA0 < 0 ? 0 : AA0));
      PutRun(Out, AColor ^ 1, A2 - A1);
      AA0 = A2;
    }
  }
}

}  // namespace

void CCITTEncodeMHRow(const uint8_t* Row, int Width, TStream& Stream, bool& Aborting, int FillOrder) {
  TBitWriter AOut(0, 0, FillOrder);
  Put1DRow(AOut, Row, Width);
  // Padding leaves no bits over, so the pending values received below are empty and can be
  // dropped.
  AOut.PadToByte();
  uint8_t APendingByte = 0;
  int APendingBits = 0;
  AOut.Finish(Stream, Aborting, APendingByte, APendingBits);
}

void CCITTEncode1DRow(const uint8_t* Row, int Width, TStream& Stream, uint8_t& PendingByte, int& PendingBits,
                      bool& Aborting, int FillOrder, bool WithEOL) {
  TBitWriter AOut(PendingByte, PendingBits, FillOrder);
  if (Row) {
    if (WithEOL) AOut.Put(EOLCode);
    Put1DRow(AOut, Row, Width);
  } else {
    // A null Row ends the data: the unfinished byte is filled with zeros and written.
    AOut.PadToByte();
  }
  AOut.Finish(Stream, Aborting, PendingByte, PendingBits);
}

void CCITTEncodeG3Row(const uint8_t* Row, int Width, TStream& Stream, uint8_t& PendingByte, int& PendingBits,
                      std::vector<uint8_t>& RefRow, bool& Aborting, int FillOrder) {
  const size_t ARowBytes = static_cast<size_t>((Width + 7) / 8);
  TBitWriter AOut(PendingByte, PendingBits, FillOrder);
  if (!Row) {
    AOut.Put(EOLCode);
    AOut.PadToByte();
    // Swapping with an empty vector frees the memory and makes the next row start over as a 1-D
    // row.
    std::vector<uint8_t>().swap(RefRow);
  } else if (RefRow.empty()) {
    AOut.Put(EOLCode);
    // The tag bit 1 announces a 1-D row, 0 a 2-D one. An empty RefRow selects 1-D, so a caller can
    // force such a row by clearing it.
    AOut.Put(1, 1);
    Put1DRow(AOut, Row, Width);
    RefRow.assign(Row, Row + ARowBytes);
  } else {
    AOut.Put(EOLCode);
    AOut.Put(0, 1);
    RefRow.resize(ARowBytes);
    Put2DRow(AOut, Row, RefRow.data(), Width);
    std::memcpy(RefRow.data(), Row, ARowBytes);
  }
  AOut.Finish(Stream, Aborting, PendingByte, PendingBits);
}

void CCITTEncodeG4Row(const uint8_t* Row, int Width, TStream& Stream, uint8_t& PendingByte, int& PendingBits,
                      std::vector<uint8_t>& RefRow, bool& Aborting, int FillOrder) {
  const size_t ARowBytes = static_cast<size_t>((Width + 7) / 8);
  TBitWriter AOut(PendingByte, PendingBits, FillOrder);
  if (!Row) {
    // Two EOLs in succession close the data; the rows themselves carry neither EOL nor tag.
    AOut.Put(EOLCode);
    AOut.Put(EOLCode);
    AOut.PadToByte();
    std::vector<uint8_t>().swap(RefRow);
  } else {
    // The first row is coded against a white row, which is all zeros in this convention. A change
    // of row size starts over the same way.
    if (RefRow.size() != ARowBytes) RefRow.assign(ARowBytes, 0);
    Put2DRow(AOut, Row, RefRow.data(), Width);
    std::memcpy(RefRow.data(), Row, ARowBytes);
  }
  AOut.Finish(Stream, Aborting, PendingByte, PendingBits);
}

}  // namespace vindral
