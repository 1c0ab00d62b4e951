// The decoders of the secondary readers. Every loop is bounded by the
// source and target sizes it is given, so a damaged block ends the decoder
// early instead of reading or writing past a buffer.

#include "imaging/secondary/GraphicCompression.h"

#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <jpeglib.h>

#include "foundation/crash/KRX_LogFile.h"
#include "foundation/crash/KRX_System.h"
#include "imaging/formats/tiff/CCITTFax.h"
#include "imaging/secondary/GraphicKit.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

// Throws in every case, so callers treat it as a point of no return: the code after a call, such
// as setting FStarted in BeginDecoding, runs only when the check passed.
void RaiseCompressionError(const std::string& Message) {
  throw EGraphicCompression(Message);
}

namespace {

// Guards WarningHandler for both functions below; it is held only while the handler is stored or
// copied, not while it runs.
std::mutex WarningLock;
TGraphicWarningHandler WarningHandler;

}  // namespace

void SetGraphicWarningHandler(TGraphicWarningHandler Handler) {
  std::lock_guard<std::mutex> AGuard(WarningLock);
  WarningHandler = std::move(Handler);
}

void ShowGraphicWarning(const std::string& Text) {
  // The handler is copied under the lock and called after the lock is released, so a handler may
  // raise another warning or install a new handler without blocking itself on WarningLock.
  TGraphicWarningHandler AHandler;
  {
    std::lock_guard<std::mutex> AGuard(WarningLock);
    AHandler = WarningHandler;
  }
  try {
    if (!AHandler) {
      // Without a listener of its own the warning still reaches the
      // program's error log (kept only while the log is on).
      if (TKRXApplication* AApp = KRXApplication(); AApp && AApp->Log)
        AApp->Log->AddLine(kKrxLogError, std::string(gesWarning) + ": " + Text);
      return;
    }
    // Whatever the handler throws ends in the catch below. That matters because libjpeg callbacks
    // reach this function too, and an exception must not unwind through the C library's frames.
    AHandler(gesWarning, Text);
  } catch (...) {
    // A log that cannot take the line must not end the load.
  }
}

// ---- Targa ----------------------------------------------------------------

namespace {

// Bytes per pixel for a colour depth; 15 and 16 bits both take two. A depth outside the list gives
// 0, which the encoder and decoder take as a signal to do nothing.
int TargaPixelSize(int Depth) {
  switch (Depth) {
    case 8:
      return 1;
    case 15:
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

// Expands packets of a header byte plus pixels. Source is moved behind the data consumed, so the
// next call can go on from there; Dest is left where it was. PackedSize is in bytes, but
// UnpackedSize counts pixels.
void TTargaRLEDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  const int ASize = TargaPixelSize(FColorDepth);
  if (ASize == 0) return;
  const uint8_t* AS = Source;
  const uint8_t* AEnd = Source + std::max(PackedSize, 0);
  uint8_t* AD = Dest;
  int ALeft = UnpackedSize;
  while (ALeft > 0 && AS < AEnd) {
    const uint8_t AHeader = *AS++;
    // The low seven bits hold the count less one: header 0x83 is a run of 4 pixels, 0x03 is 4
    // pixels stored one by one. The count is cut to the pixels still wanted, and the cut part is
    // dropped.
    int ACount = std::min((AHeader & 127) + 1, ALeft);
    if (AHeader & 0x80) {
      // A run whose pixel is cut off by the end of the data cannot be written, so decoding stops.
      if (AEnd - AS < ASize) break;
      for (int AI = 0; AI < ACount; ++AI, AD += ASize) std::memcpy(AD, AS, ASize);
      AS += ASize;
    } else {
      // Only whole pixels count as available; a trailing fragment of a pixel is not copied.
      const int AAvailable = static_cast<int>((AEnd - AS) / ASize);
      const int AFull = (AHeader & 127) + 1;
      ACount = std::min(ACount, AAvailable);
      std::memcpy(AD, AS, size_t(ACount) * ASize);
      AD += size_t(ACount) * ASize;
      // A packet longer than the row still consumes all its pixels.
      AS += size_t(std::min(AFull, AAvailable)) * ASize;
      // Fewer pixels copied than packet and row both called for means that the source ran out.
      if (ACount < std::min(AFull, ALeft)) break;
    }
    ALeft -= ACount;
  }
  Source = AS;
}

// Alternates literal packets and runs of at most 128 pixels. For pixels A B B B of 3 bytes it
// writes a literal packet of one pixel (4 bytes), then header 0x82 with one B (4 bytes), so
// BytesStored is 8. No size for Dest is passed in, so the caller must leave room for the header
// bytes besides the pixels.
void TTargaRLEDecoder::EncodeBlock(const uint8_t* Source, uint8_t* Dest, uint32_t Count, uint32_t& BytesStored) {
  BytesStored = 0;
  const int ASize = TargaPixelSize(FColorDepth == 15 ? 16 : FColorDepth);
  if (ASize == 0) return;
  // Compares two pixels by index, over all their bytes, so an alpha difference also ends a run.
  auto AEqual = [&](uint32_t A, uint32_t B) {
    return std::memcmp(Source + size_t(A) * ASize, Source + size_t(B) * ASize, ASize) == 0;
  };
  uint32_t APos = 0;
  while (APos < Count) {
    const uint32_t ARemaining = Count - APos;
    // Pixels before the first pair of equal neighbours; without such a pair
    // all but the last, which then goes out as a packet of its own.
    uint32_t ADifferent;
    if (ARemaining == 1) {
      ADifferent = 1;
    } else {
      ADifferent = 0;
      while (ADifferent + 1 < ARemaining && !AEqual(APos + ADifferent, APos + ADifferent + 1)) ++ADifferent;
      if (ADifferent + 1 == ARemaining) ADifferent = ARemaining - 1;
    }
    // A header can express 128 pixels at most; a longer literal stretch is continued by the next
    // pass of the loop.
    ADifferent = std::min<uint32_t>(ADifferent, 128);
    if (ADifferent > 0) {
      *Dest++ = static_cast<uint8_t>(ADifferent - 1);
      std::memcpy(Dest, Source + size_t(APos) * ASize, size_t(ADifferent) * ASize);
      Dest += size_t(ADifferent) * ASize;
      BytesStored += ADifferent * ASize + 1;
      APos += ADifferent;
      continue;
    }
    // Reached only when ADifferent is 0, which means that the pixel at APos equals its neighbour;
    // the run found here is therefore at least 2 long.
    uint32_t AEqualCount = 1;
    while (APos + AEqualCount < Count && AEqualCount < 128 && AEqual(APos, APos + AEqualCount)) ++AEqualCount;
    *Dest++ = static_cast<uint8_t>((AEqualCount - 1) | 0x80);
    std::memcpy(Dest, Source + size_t(APos) * ASize, ASize);
    Dest += ASize;
    BytesStored += ASize + 1;
    APos += AEqualCount;
  }
}

// ---- LZW ------------------------------------------------------------------

namespace {

// Codes grow to 12 bits at most, which gives 4096 entries.
constexpr int kLZWTableSize = 4096;

// Each string is stored as the code of its beginning (Prefix) and its last byte (Suffix). Walking
// the prefixes yields the bytes backwards, so Stack turns them round; it has one place more than
// the table for the root byte.
struct TLZWTable {
  uint16_t Prefix[kLZWTableSize];
  uint8_t Suffix[kLZWTableSize];
  uint8_t First[kLZWTableSize];
  uint8_t Stack[kLZWTableSize + 1];
};

// Writes the string of Code (at most the room left) and gives its first byte.
int EmitString(TLZWTable& T, int Code, int Limit, uint8_t*& Out, int& Room) {
  // Codes up to Limit stand for themselves as a byte, higher ones are followed through the table.
  // With 258 = (65, 'B') and 259 = (258, 'C'), code 259 pushes C, B, A and comes out as ABC.
  int ADepth = 0;
  int AC = Code;
  // The depth test keeps the walk within Stack whatever the prefixes contain.
  while (AC > Limit && ADepth < kLZWTableSize) {
    T.Stack[ADepth++] = T.Suffix[AC];
    AC = T.Prefix[AC];
  }
  T.Stack[ADepth++] = static_cast<uint8_t>(AC);
  // The root was pushed last, so it is the string's first byte. It is read before the output loop
  // and so is correct even if Room cuts the string short.
  const int AFirst = T.Stack[ADepth - 1];
  while (ADepth > 0 && Room > 0) {
    *Out++ = T.Stack[--ADepth];
    --Room;
  }
  return AFirst;
}

}  // namespace

// Decodes codes packed from the most significant bit down. 256 clears the table, 257 ends the
// data, and new strings start at 258. Source and Dest keep their values, so the caller learns
// nothing about the amount consumed or written.
void TTIFFLZWDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  auto ATable = std::make_unique<TLZWTable>();
  for (int AI = 0; AI < 256; ++AI)
    ATable->Prefix[AI] = 0, ATable->Suffix[AI] = uint8_t(AI), ATable->First[AI] = uint8_t(AI);
  const uint8_t* AS = Source;
  uint8_t* AD = Dest;
  int ARoom = UnpackedSize;
  uint32_t ABuffer = 0;
  int ABits = 0, AWidth = 9, ANext = 258, APrevious = -1;
  for (int AI = 0; AI < PackedSize && ARoom > 0; ++AI) {
    // Only the lowest ABits bits are still unread. Used bits move up and fall off the top of the
    // 32-bit buffer, and the mask below hides those that remain.
    ABuffer = (ABuffer << 8) | AS[AI];
    ABits += 8;
    while (ABits >= AWidth && ARoom > 0) {
      // Takes the oldest unread bits. For bytes 0x80 0x10 the buffer is 0x8010 with 16 bits;
      // shifted right by 16 - 9 = 7 it gives 256, the clear code, and 7 bits wait for the next
      // byte.
      const int ACode = static_cast<int>((ABuffer >> (ABits - AWidth)) & ((1u << AWidth) - 1));
      ABits -= AWidth;
      if (ACode == 257) return;
      if (ACode == 256) {
        AWidth = 9, ANext = 258, APrevious = -1;
        continue;
      }
      // ANext is the highest code that can have a meaning at this moment; anything above it has no
      // string and is passed over.
      if (ACode > ANext) continue;
      // The first code after a clear must be a plain byte. It adds no table entry, because an
      // entry needs a previous string to extend.
      if (APrevious < 0) {
        if (ACode < 256) {
          *AD++ = static_cast<uint8_t>(ACode);
          --ARoom;
          APrevious = ACode;
        }
        continue;
      }
      int AFirst;
      // The code names the entry that is only about to be made: the previous string plus its own
      // first byte. ABABABA arrives as 65, 66, 258, 260; when 260 is read ANext is 260 and the
      // previous string is AB, so ABA is written.
      if (ACode == ANext) {
        AFirst = EmitString(*ATable, APrevious, 257, AD, ARoom);
        if (ARoom > 0) *AD++ = static_cast<uint8_t>(AFirst), --ARoom;
      } else {
        AFirst = EmitString(*ATable, ACode, 257, AD, ARoom);
      }
      if (ANext < kLZWTableSize) {
        // The new entry is the previous string extended by the first byte of the current one,
        // which is why EmitString hands that byte back.
        ATable->Prefix[ANext] = static_cast<uint16_t>(APrevious);
        ATable->Suffix[ANext] = static_cast<uint8_t>(AFirst);
        ++ANext;
        // The width grows one entry earlier than in the GIF decoder: as soon as entry 510 is
        // stored and ANext becomes 511, codes are read with 10 bits. Changing this test shifts the
        // bit position of everything that follows.
        if (ANext == (1 << AWidth) - 1 && AWidth < 12) ++AWidth;
      }
      APrevious = ACode;
    }
  }
}

void TGIFLZWDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  // The first code width is one more than this value, so 11 is the largest that still fits 12-bit
  // codes and the table.
  if (FInitialCodeSize < 1 || FInitialCodeSize > 11) return;
  auto ATable = std::make_unique<TLZWTable>();
  // The special codes follow the plain values: for an initial size of 8, clear is 256, end is 257,
  // the first free entry is 258 and codes start with 9 bits.
  const int AClear = 1 << FInitialCodeSize, AEnd = AClear + 1;
  for (int AI = 0; AI < AClear; ++AI) ATable->Prefix[AI] = 0, ATable->Suffix[AI] = uint8_t(AI);
  const uint8_t* AS = Source;
  uint8_t* AD = Dest;
  int ARoom = UnpackedSize;
  uint32_t ABuffer = 0;
  int ABits = 0, AWidth = FInitialCodeSize + 1, ANext = AClear + 2, APrevious = -1;
  for (int AI = 0; AI < PackedSize && ARoom > 0; ++AI) {
    // Codes are packed from the least significant bit up, opposite to the TIFF decoder: a new byte
    // goes above the unread bits, and codes are taken from the bottom.
    ABuffer |= uint32_t(AS[AI]) << ABits;
    ABits += 8;
    while (ABits >= AWidth && ARoom > 0) {
      const int ACode = static_cast<int>(ABuffer & ((1u << AWidth) - 1));
      ABuffer >>= AWidth;
      ABits -= AWidth;
      if (ACode == AClear) {
        AWidth = FInitialCodeSize + 1, ANext = AClear + 2, APrevious = -1;
        continue;
      }
      if (ACode == AEnd || ACode > ANext) continue;
      if (APrevious < 0) {
        if (ACode < AClear) {
          *AD++ = static_cast<uint8_t>(ACode);
          --ARoom;
          APrevious = ACode;
        }
        continue;
      }
      int AFirst;
      // As in the TIFF decoder, a code equal to ANext stands for the previous string followed by
      // its own first byte.
      if (ACode == ANext) {
        AFirst = EmitString(*ATable, APrevious, AClear - 1, AD, ARoom);
        if (ARoom > 0) *AD++ = static_cast<uint8_t>(AFirst), --ARoom;
      } else {
        AFirst = EmitString(*ATable, ACode, AClear - 1, AD, ARoom);
      }
      // The table stops growing at 4095; later strings overwrite that entry.
      // A string never refers to itself, so a full table cannot loop.
      if (ANext != APrevious) {
        ATable->Prefix[ANext] = static_cast<uint16_t>(APrevious);
        ATable->Suffix[ANext] = static_cast<uint8_t>(AFirst);
      }
      // ANext has just been filled but not yet advanced. Once entry 511 exists the next code may
      // be 512, so 10 bits are needed; the test must therefore stay before the increment.
      if (ANext == (1 << AWidth) - 1 && AWidth < 12) ++AWidth;
      if (ANext < kLZWTableSize - 1) ++ANext;
      APrevious = ACode;
    }
  }
}

// ---- run-length schemes ---------------------------------------------------

void TPackbitsRLEDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  const uint8_t* AS = Source;
  uint8_t* AD = Dest;
  while (PackedSize > 0 && UnpackedSize > 0) {
    // The header is a signed byte: 0 to 127 announces that many plus one literal bytes, -1 to -127
    // a run of one minus the header, so 0xFE (-2) repeats the next byte 3 times. -128 falls
    // through both branches and does nothing.
    const int AH = static_cast<int8_t>(*AS++);
    --PackedSize;
    if (AH >= 0) {
      // The smallest of packet length, output room and input left, so a cut packet still delivers
      // the bytes it has.
      const int AN = std::min({AH + 1, UnpackedSize, PackedSize});
      std::memcpy(AD, AS, AN);
      AD += AN, UnpackedSize -= AN;
      // A literal run cut by the end of the output still occupies its bytes.
      const int ASkip = std::min(AH + 1, PackedSize);
      AS += ASkip, PackedSize -= ASkip;
    } else if (AH != -128) {
      if (PackedSize <= 0) break;
      const int AN = std::min(1 - AH, UnpackedSize);
      std::memset(AD, *AS, AN);
      AD += AN, UnpackedSize -= AN;
      ++AS, --PackedSize;
    }
  }
}

void TPCXRLEDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  const uint8_t* AS = Source;
  const uint8_t* AEnd = Source + std::max(PackedSize, 0);
  uint8_t* AD = Dest;
  while (UnpackedSize > 0 && AS < AEnd) {
    // Values below 192 are pixels themselves. From 192 on, the low six bits are a count for the
    // next byte: 0xC5 0x20 gives five bytes of 0x20. A literal of 192 or more therefore needs a
    // run of one, such as 0xC1 0xFF.
    const uint8_t AB = *AS++;
    if (AB < 192) {
      *AD++ = AB, --UnpackedSize;
    } else {
      if (AS >= AEnd) break;
      // A count of 0 (0xC0) writes nothing but still uses up its value byte.
      const int AN = std::min(AB & 63, UnpackedSize);
      std::memset(AD, *AS++, AN);
      AD += AN, UnpackedSize -= AN;
    }
  }
}

void TSGIRLEDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  const uint8_t* AS = Source;
  const uint8_t* AEnd = Source + std::max(PackedSize, 0);
  uint8_t* AD = Dest;
  // Counts samples, not bytes: in the 16-bit branch Dest must hold twice UnpackedSize bytes.
  int ALeft = UnpackedSize;
  if (FSampleSize == 8) {
    // The loop ends at a zero count or at the end of the data, not when the output is full; from
    // then on ALeft is 0 and packets are read without writing anything.
    while (AS < AEnd) {
      const uint8_t AH = *AS++;
      int AN = AH & 127;
      if (AN == 0) break;
      // A set high bit means literal bytes here, a clear one a run: 0x83 copies the next three
      // bytes, 0x03 repeats the next byte three times. TCUTRLEDecoder uses the bit the other way
      // round.
      if (AH & 0x80) {
        const int ACopy = std::min<int>({AN, ALeft, static_cast<int>(AEnd - AS)});
        std::memcpy(AD, AS, ACopy);
        AD += ACopy, ALeft -= ACopy;
        // Advances by the packet's full length, not by the part copied, so that the next header is
        // found even after the output is full.
        AS += std::min<int>(AN, static_cast<int>(AEnd - AS));
      } else {
        if (AS >= AEnd) break;
        const int ACopy = std::min(AN, ALeft);
        std::memset(AD, *AS++, ACopy);
        AD += ACopy, ALeft -= ACopy;
      }
    }
  } else {
    while (AEnd - AS >= 2) {
      // Headers are big-endian words of which only the low byte matters: bit 7 is the literal flag
      // and the seven bits below it the count.
      const uint16_t AH = static_cast<uint16_t>(AS[0] << 8 | AS[1]);
      AS += 2;
      const int AN = AH & 127;
      if (AN == 0) break;
      if (AH & 0x80) {
        const int AWords = std::min<int>({AN, ALeft, static_cast<int>((AEnd - AS) / 2)});
        std::memcpy(AD, AS, size_t(AWords) * 2);
        AD += size_t(AWords) * 2, ALeft -= AWords;
        AS += size_t(std::min<int>(AN, static_cast<int>((AEnd - AS) / 2))) * 2;
      } else {
        if (AEnd - AS < 2) break;
        const int AWords = std::min(AN, ALeft);
        // Both bytes of the sample are repeated in the order of the file, so the output stays
        // big-endian as in the literal branch.
        for (int AI = 0; AI < AWords; ++AI) AD[2 * AI] = AS[0], AD[2 * AI + 1] = AS[1];
        AD += size_t(AWords) * 2, ALeft -= AWords;
        AS += 2;
      }
    }
  }
}

void TCUTRLEDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  const uint8_t* AS = Source;
  const uint8_t* AEnd = Source + std::max(PackedSize, 0);
  uint8_t* AD = Dest;
  int ALeft = UnpackedSize;
  // The block starts with two bytes that are not needed for decoding; the minimum keeps the
  // pointer within a block shorter than that.
  AS += std::min<ptrdiff_t>(2, AEnd - AS);
  while (AS < AEnd) {
    const uint8_t AH = *AS++;
    // The zero that ends a block has already been consumed here, so Source, set at the end, points
    // to the start of the next block.
    if (AH == 0) break;
    const int AN = AH & 127;
    // A set high bit marks a run, a clear one literal bytes.
    if (AH & 0x80) {
      if (AS >= AEnd) break;
      const int ACopy = std::min(AN, ALeft);
      std::memset(AD, *AS++, ACopy);
      AD += ACopy, ALeft -= ACopy;
    } else {
      const int AAvailable = static_cast<int>(AEnd - AS);
      const int ACopy = std::min({AN, ALeft, AAvailable});
      std::memcpy(AD, AS, ACopy);
      AD += ACopy, ALeft -= ACopy;
      AS += std::min(AN, AAvailable);
    }
  }
  Source = AS;
}

void TPSPRLEDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  const uint8_t* AS = Source;
  uint8_t* AD = Dest;
  int ALeft = UnpackedSize;
  while (PackedSize > 0) {
    const uint8_t AH = *AS++;
    --PackedSize;
    // Headers above 127 are runs of the header less 128, so 0x85 repeats the next byte five times,
    // and 128 itself uses up a value byte without writing. Lower headers give the number of
    // literal bytes directly, with no one added.
    if (AH > 127) {
      if (PackedSize <= 0) break;
      const int AN = std::min(AH - 128, ALeft);
      std::memset(AD, *AS++, AN);
      --PackedSize;
      AD += AN, ALeft -= AN;
    } else {
      const int AN = std::min<int>({AH, ALeft, PackedSize});
      std::memcpy(AD, AS, AN);
      AD += AN, ALeft -= AN;
      // Input is skipped by the packet length even if ALeft cut the copy, which keeps the next
      // read on a header.
      const int ASkip = std::min<int>(AH, PackedSize);
      AS += ASkip, PackedSize -= ASkip;
    }
  }
}

void TRLADecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  const uint8_t* AS = Source;
  uint8_t* AD = Dest;
  int ALeft = UnpackedSize;
  while (PackedSize > 0) {
    const int AH = static_cast<int8_t>(*AS++);
    --PackedSize;
    // The signs are opposite to Packbits: -3 announces three literal bytes, and 2 a run of three.
    // Since AH is an int, -128 negates to 128 without overflow.
    if (AH < 0) {
      const int AN = std::min({-AH, ALeft, PackedSize});
      std::memcpy(AD, AS, AN);
      AD += AN, ALeft -= AN;
      const int ASkip = std::min(-AH, PackedSize);
      AS += ASkip, PackedSize -= ASkip;
    } else {
      if (PackedSize <= 0) break;
      const int AN = std::min(AH + 1, ALeft);
      std::memset(AD, *AS++, AN);
      --PackedSize;
      AD += AN, ALeft -= AN;
    }
  }
}

// ---- CCITT ------------------------------------------------------------------

TCCITTDecoder::TCCITTDecoder(uint32_t Options, bool SwapBits, bool WordAligned, int Width)
    : FOptions(Options), FSwapBits(SwapBits), FWordAligned(WordAligned), FWidth(Width) {
  // Turns the code words of each colour, given as text of ones and zeros, into a binary tree. Node
  // 0 is the root and never a child, so a Child of 0 can mean "no branch".
  for (int AColor = 0; AColor < 2; ++AColor) {
    TStateArray& ATree = AColor == 0 ? FWhiteStates : FBlackStates;
    ATree.assign(1, TState());
    for (int AI = 0; AI < 104; ++AI) {
      const char* ACode = CCITTRunCodeText(AColor, AI);
      int ANode = 0;
      for (const char* AP = ACode; *AP; ++AP) {
        const int ABit = *AP == '1';
        if (ATree[ANode].Child[ABit] == 0) {
          ATree[ANode].Child[ABit] = static_cast<int32_t>(ATree.size());
          ATree.emplace_back();
        }
        ANode = ATree[ANode].Child[ABit];
      }
      // The first 64 codes end a run with lengths 0 to 63; the others are make-up codes in steps
      // of 64, so index 64 stands for 64 and index 103 for 2560.
      ATree[ANode].Run = AI < 64 ? AI : (AI - 63) * 64;
    }
  }
}

// Must run before any row is decoded: it sets both bit positions to the start and clears the
// output, because WriteRun sets only black pixels.
void TCCITTDecoder::StartBlock(const uint8_t* Source, int PackedSize, uint8_t* Dest, int UnpackedSize) {
  FPackedSize = std::max(PackedSize, 0);
  if (FSwapBits) {
    // Bits stored least significant first: reversed in a copy rather than in
    // the caller's buffer.
    FSwapped.assign(Source, Source + FPackedSize);
    for (uint8_t& AB : FSwapped) {
      uint8_t AR = 0;
      for (int AI = 0; AI < 8; ++AI) AR |= ((AB >> AI) & 1) << (7 - AI);
      AB = AR;
    }
    // FSource points into FSwapped, so that vector must stay unchanged until the block is done.
    FSource = FSwapped.data();
  } else {
    FSource = Source;
  }
  FSourceByte = 0, FSourceBit = 0;
  FDest = Dest;
  FUnpackedSize = std::max(UnpackedSize, 0);
  FDestBit = 0;
  FRemaining = FWidth;
  if (FUnpackedSize > 0) std::memset(FDest, 0, FUnpackedSize);
}

// Looks at the next bit, most significant first, without consuming it; the callers advance
// FSourceBit and FSourceByte themselves. Returns false at the end of the data.
bool TCCITTDecoder::NextBit(int& Bit) {
  if (FSourceByte >= FPackedSize) return false;
  Bit = (FSource[FSourceByte] >> (7 - FSourceBit)) & 1;
  return true;
}

// Adds up make-up codes until a terminating code below 64 completes the run: 200 pixels are 192
// plus 8. Returns -1 if the data has ended before a code began.
int TCCITTDecoder::ReadRun(const TStateArray& Tree) {
  int ARun = 0, ANode = 0;
  for (;;) {
    int ABit;
    if (!NextBit(ABit)) return ANode == 0 && ARun == 0 ? -1 : ARun;
    const int AChild = Tree[ANode].Child[ABit];
    // The end of a code shows when the tree has no branch for the following bit. That bit was only
    // looked at, so it stays unread for the next code and does not disturb the byte alignment
    // after a row.
    if (AChild == 0) {
      if (Tree[ANode].Run < 0) return ARun;  // an invalid code ends the run
      ARun += Tree[ANode].Run;
      if (Tree[ANode].Run < 64) return ARun;
      ANode = 0;
      continue;
    }
    ANode = AChild;
    if (++FSourceBit == 8) FSourceBit = 0, ++FSourceByte;
  }
}

void TCCITTDecoder::WriteRun(int Run, bool Black) {
  // A run cannot go beyond its row; what exceeds FRemaining is dropped.
  const int AN = std::min(Run, FRemaining);
  if (Black) {
    for (int AI = 0; AI < AN; ++AI) {
      const int ABit = FDestBit + AI;
      if (ABit / 8 >= FUnpackedSize) break;
      // Black is a one bit, counted from the top of the byte: a run of 3 from bit 6 sets 0x02 and
      // 0x01 in one byte and 0x80 in the next.
      FDest[ABit / 8] |= 0x80 >> (ABit % 8);
    }
  }
  // White runs do nothing but this: the pixels they cover were already cleared by StartBlock.
  FDestBit += AN;
  FRemaining -= AN;
}

void TCCITTFax3Decoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  StartBlock(Source, PackedSize, Dest, UnpackedSize);
  // Each row is found by its end-of-line code, and all bits before that code are skipped. After a
  // damaged row, decoding thus picks up again at the next end-of-line code.
  while (FSourceByte < FPackedSize && FDestBit / 8 < FUnpackedSize) {
    // An end-of-line code: at least 11 zero bits, then a one.
    int AZeros = 0, ABit = 0;
    bool AFound = false;
    while (NextBit(ABit)) {
      if (++FSourceBit == 8) FSourceBit = 0, ++FSourceByte;
      if (ABit == 0) {
        ++AZeros;
      } else {
        if (AZeros >= 11) {
          AFound = true;
          break;
        }
        AZeros = 0;
      }
    }
    if (!AFound) break;
    // Every row begins with a white run, possibly of length 0, and the colours then alternate.
    bool ABlack = false;
    FRemaining = FWidth;
    while (FRemaining > 0) {
      const int ARun = ReadRun(ABlack ? FBlackStates : FWhiteStates);
      if (ARun < 0) break;
      WriteRun(ARun, ABlack);
      ABlack = !ABlack;
    }
    // Output rows start on whole bytes: with 13 pixels written, the position moves from 13 to 16.
    FDestBit = (FDestBit + 7) / 8 * 8;
  }
}

void TCCITTMHDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  StartBlock(Source, PackedSize, Dest, UnpackedSize);
  // Rows follow each other without end-of-line codes, so their borders come from the pixel count
  // alone: a row is over when its runs add up to FWidth.
  while (FSourceByte < FPackedSize && FDestBit / 8 < FUnpackedSize) {
    bool ABlack = false;
    FRemaining = FWidth;
    while (FRemaining > 0) {
      const int ARun = ReadRun(ABlack ? FBlackStates : FWhiteStates);
      if (ARun < 0) break;
      WriteRun(ARun, ABlack);
      ABlack = !ABlack;
    }
    FDestBit = (FDestBit + 7) / 8 * 8;
    // Each coded row starts on a byte, in the word-aligned variant on a word.
    if (FSourceBit != 0) FSourceBit = 0, ++FSourceByte;
    if (FWordAligned && (FSourceByte & 1)) ++FSourceByte;
  }
}

// ---- Deflate ----------------------------------------------------------------

struct TLZ77Decoder::TStream {
  // The zeroed structure leaves the allocator hooks null, which makes zlib use its own default
  // allocation.
  z_stream Z{};
};

TLZ77Decoder::TLZ77Decoder(int FlushMode, bool AutoReset)
    : FStream(std::make_unique<TStream>()), FFlushMode(FlushMode), FAutoReset(AutoReset) {}

TLZ77Decoder::~TLZ77Decoder() {
  if (FStarted) inflateEnd(&FStream->Z);
}

void TLZ77Decoder::BeginDecoding() {
  // Ends a stream that is still open, so that BeginDecoding can be called repeatedly without
  // losing zlib's memory.
  if (FStarted) inflateEnd(&FStream->Z);
  FStream->Z = z_stream{};
  FStarted = false;
  FZLibResult = 0;
  if (inflateInit(&FStream->Z) < 0) RaiseCompressionError(gesLZ77Error);
  FStarted = true;
}

void TLZ77Decoder::EndDecoding() {
  if (!FStarted) return;
  // Cleared before the check below, so that the destructor does not end the same stream again if
  // the error is thrown.
  FStarted = false;
  if (inflateEnd(&FStream->Z) < 0) RaiseCompressionError(gesLZ77Error);
}

// Inflates as much as both buffers allow and moves Source and Dest behind the bytes used, so a
// stream can be fed in pieces. Without BeginDecoding it does nothing.
void TLZ77Decoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  if (!FStarted) return;
  z_stream& AZ = FStream->Z;
  AZ.next_in = const_cast<Bytef*>(Source);
  AZ.avail_in = static_cast<uInt>(std::max(PackedSize, 0));
  // With automatic reset each call starts a new stream; without it the state carries over from
  // block to block.
  if (FAutoReset) FZLibResult = inflateReset(&AZ);
  // The last result is kept between calls: after the end of the stream (Z_STREAM_END) or an error,
  // further calls return here until a reset or BeginDecoding.
  if (FZLibResult != 0) return;
  AZ.next_out = Dest;
  AZ.avail_out = static_cast<uInt>(std::max(UnpackedSize, 0));
  FZLibResult = inflate(&AZ, FFlushMode);
  // Inflate reports a buffer it cannot fill as an error; for the caller that
  // is simply "more input wanted".
  if (FZLibResult == Z_BUF_ERROR) FZLibResult = 0;
  Source = AZ.next_in;
  Dest = AZ.next_out;
}

uint32_t TLZ77Decoder::InputLeft() const {
  return FStream->Z.avail_in;
}
uint32_t TLZ77Decoder::OutputLeft() const {
  return FStream->Z.avail_out;
}

// ---- JPEG in TIFF -------------------------------------------------------

namespace {

// Base must stay the first member: libjpeg knows only the jpeg_error_mgr, and JpegErrorExit casts
// that pointer back to reach Jump and Message.
struct TJpegError {
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this hook does not return. The text is saved first, then control jumps to
// the setjmp of the step that is running, which reports failure.
void JpegErrorExit(j_common_ptr Info) {
  auto* AErr = reinterpret_cast<TJpegError*>(Info->err);
  (*Info->err->format_message)(Info, AErr->Message);
  std::longjmp(AErr->Jump, 1);
}

void JpegOutputMessage(j_common_ptr Info) {
  char AText[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, AText);
  ShowGraphicWarning(AText);
}

struct TJpegSource {
  jpeg_source_mgr Base;
  const uint8_t* Data;
  size_t Size;
};

void JpegInitSource(j_decompress_ptr) {}
// Called when the data runs out. All input was handed over at once, so there is nothing to add; an
// artificial end-of-image marker lets libjpeg finish the picture with what it has instead of
// failing.
boolean JpegFillInput(j_decompress_ptr Info) {
  static const JOCTET Eoi[2] = {0xFF, JPEG_EOI};
  ShowGraphicWarning(gesJPEGEOI);
  Info->src->next_input_byte = Eoi;
  Info->src->bytes_in_buffer = 2;
  return TRUE;
}
void JpegSkipInput(j_decompress_ptr Info, long Count) {
  if (Count <= 0) return;
  // A skip past the end of the data is answered as if the input had run out.
  if (static_cast<size_t>(Count) > Info->src->bytes_in_buffer) {
    JpegFillInput(Info);
  } else {
    Info->src->next_input_byte += Count;
    Info->src->bytes_in_buffer -= static_cast<size_t>(Count);
  }
}
void JpegTermSource(j_decompress_ptr) {}

// Points libjpeg at a block in memory. The data is not copied, so it has to stay in place until
// reading is finished.
void JpegSetSource(j_decompress_ptr Info, TJpegSource& Src, const uint8_t* Data, size_t Size) {
  Src.Base.init_source = JpegInitSource;
  Src.Base.fill_input_buffer = JpegFillInput;
  Src.Base.skip_input_data = JpegSkipInput;
  Src.Base.resync_to_restart = jpeg_resync_to_restart;
  Src.Base.term_source = JpegTermSource;
  Src.Data = Data, Src.Size = Size;
  Src.Base.next_input_byte = Data;
  Src.Base.bytes_in_buffer = Size;
  Info->src = &Src.Base;
}

}  // namespace

// Info keeps pointers to Error and Source in the same object, so a TState must not be moved or
// copied once BeginDecoding has set it up.
struct TTIFFJPEGDecoder::TState {
  jpeg_decompress_struct Info{};
  TJpegError Error{};
  TJpegSource Source{};
  bool Created = false;
  int HSampling = 1, VSampling = 1;
};

// Properties is not owned and is read again for every block, so it must outlive the decoder and be
// kept up to date by the reader.
TTIFFJPEGDecoder::TTIFFJPEGDecoder(TImageProperties* Properties) : FProperties(Properties) {}

TTIFFJPEGDecoder::~TTIFFJPEGDecoder() {
  if (FState && FState->Created) jpeg_destroy_decompress(&FState->Info);
}

namespace {

// The libjpeg calls of one step, each behind its own setjmp so that the
// library's error exit lands here and never crosses C++ frames. 0 success,
// 1 a library error (message in the error record).
int JpegStart(jpeg_decompress_struct* Info, TJpegError* Err) {
  if (setjmp(Err->Jump)) return 1;
  jpeg_create_decompress(Info);
  return 0;
}

// With FALSE, libjpeg accepts a stream that holds only tables and reports so in Result; the tables
// stay in Info for the blocks that follow.
int JpegReadTables(jpeg_decompress_struct* Info, TJpegError* Err, int* Result) {
  if (setjmp(Err->Jump)) return 1;
  *Result = jpeg_read_header(Info, FALSE);
  return 0;
}

int JpegReadImageHeader(jpeg_decompress_struct* Info, TJpegError* Err) {
  if (setjmp(Err->Jump)) return 1;
  // Drops a picture begun by an earlier block but keeps the quantisation and Huffman tables, which
  // blocks without tables of their own depend on.
  jpeg_abort_decompress(Info);
  jpeg_read_header(Info, TRUE);
  return 0;
}

int JpegReadLines(jpeg_decompress_struct* Info, TJpegError* Err, bool YCbCr, uint8_t* Dest, size_t LineBytes,
                  size_t Lines) {
  if (setjmp(Err->Jump)) {
    jpeg_abort_decompress(Info);
    return 1;
  }
  // Reading the header sets libjpeg's own guess at the colours, so this has to come after it and
  // before the start. YCbCr is converted to RGB; for everything else JCS_UNKNOWN on both sides
  // passes the samples through unchanged.
  Info->jpeg_color_space = YCbCr ? JCS_YCbCr : JCS_UNKNOWN;
  Info->out_color_space = YCbCr ? JCS_RGB : JCS_UNKNOWN;
  Info->dct_method = JDCT_ISLOW;
  jpeg_start_decompress(Info);
  const size_t AOutBytes = size_t(Info->output_width) * Info->output_components;
  // The row buffer comes from libjpeg's image pool, so the abort on either way out frees it. A C++
  // container here would not be destroyed properly by a longjmp.
  JSAMPLE* ABuffer = static_cast<JSAMPLE*>(
      (*Info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(Info), JPOOL_IMAGE, AOutBytes > 0 ? AOutBytes : 1));
  for (size_t AI = 0; AI < Lines && Info->output_scanline < Info->output_height; ++AI) {
    JSAMPROW ARow = ABuffer;
    if (jpeg_read_scanlines(Info, &ARow, 1) != 1) break;
    // Copies no more than both row sizes allow, so a difference between the picture and the
    // expected layout cannot overrun a row.
    std::memcpy(Dest + AI * LineBytes, ABuffer, std::min(LineBytes, AOutBytes));
  }
  jpeg_abort_decompress(Info);
  return 0;
}

}  // namespace

void TTIFFJPEGDecoder::BeginDecoding() {
  FState = std::make_unique<TState>();
  TState& AS = *FState;
  jpeg_std_error(&AS.Error.Base);
  AS.Error.Base.error_exit = JpegErrorExit;
  AS.Error.Base.output_message = JpegOutputMessage;
  AS.Info.err = &AS.Error.Base;
  if (JpegStart(&AS.Info, &AS.Error) != 0) RaiseCompressionError(AS.Error.Message);
  // Set only after creation has succeeded, since this flag decides whether the destructor and
  // EndDecoding destroy the libjpeg object.
  AS.Created = true;
  if (FProperties->YCbCrSubSampling.size() >= 2) {
    AS.HSampling = std::max<int>(1, FProperties->YCbCrSubSampling[0]);
    AS.VSampling = std::max<int>(1, FProperties->YCbCrSubSampling[1]);
  }
  // Shared tables must be loaded before the first block. A stream that contains a picture as well
  // is refused.
  if (!FProperties->JPEGTables.empty()) {
    JpegSetSource(&AS.Info, AS.Source, FProperties->JPEGTables.data(), FProperties->JPEGTables.size());
    int AResult = 0;
    if (JpegReadTables(&AS.Info, &AS.Error, &AResult) != 0 || AResult != JPEG_HEADER_TABLES_ONLY)
      RaiseCompressionError(gesJPEGBogusTableField);
  }
}

void TTIFFJPEGDecoder::EndDecoding() {
  if (FState && FState->Created) jpeg_destroy_decompress(&FState->Info);
  // Without a state DecodeBlock returns at once and the destructor has nothing left to destroy.
  FState.reset();
}

// Checks the header of the block against the properties before any row is written; a mismatch
// raises an error and leaves Dest untouched.
void TTIFFJPEGDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  if (!FState) return;
  TState& AS = *FState;
  TImageProperties& AP = *FProperties;
  JpegSetSource(&AS.Info, AS.Source, Source, size_t(std::max(PackedSize, 0)));
  if (JpegReadImageHeader(&AS.Info, &AS.Error) != 0) RaiseCompressionError(AS.Error.Message);
  uint32_t AWidth, AHeight;
  if (AP.Flags & ifTiled) {
    AWidth = AP.TileWidth, AHeight = static_cast<uint32_t>(AP.Height);
    AP.RowBytes = 0;
  } else {
    AWidth = static_cast<uint32_t>(AP.Width);
    // The last strip may be shorter: for 100 rows in strips of 64 with 64 done, the expected
    // height is min(36, 64) = 36. This relies on RowsDone being current.
    AHeight = static_cast<uint32_t>(std::max(AP.Height - AP.RowsDone, 0));
    if (!AP.RowsPerStrip.empty()) AHeight = std::min(AHeight, AP.RowsPerStrip[0]);
  }
  const size_t ALineBytes = AP.RowBytes;
  if (AP.PlanarConfiguration == 2 && AP.StripIndex == AP.StripCount) {
    // Divided with rounding up, so a width of 101 with a factor of 2 gives 51.
    AWidth = (AWidth + AS.HSampling - 1) / AS.HSampling;
    AHeight = (AHeight + AS.VSampling - 1) / AS.VSampling;
  }
  jpeg_decompress_struct& AI = AS.Info;
  if (AI.image_width != AWidth || AI.image_height != AHeight) RaiseCompressionError(gesJPEGStripSize);
  const int AComponents = AP.PlanarConfiguration == 1 ? AP.SamplesPerPixel : 1;
  if (AI.num_components != AComponents) RaiseCompressionError(gesJPEGComponentCount);
  if (AI.data_precision != AP.BitsPerSample) RaiseCompressionError(gesJPEGDataPrecision);
  if (AP.PlanarConfiguration == 1) {
    // For YCbCr the first component must carry exactly the subsampling of the properties and the
    // others 1; for other schemes all factors must be 1.
    const bool AYCbCr = AP.Scheme == psYCbCr;
    const int AH = AYCbCr ? AS.HSampling : 1, AV = AYCbCr ? AS.VSampling : 1;
    if (AI.comp_info[0].h_samp_factor != AH || AI.comp_info[0].v_samp_factor != AV)
      RaiseCompressionError(gesJPEGSamplingFactors);
    for (int AC = 1; AC < AI.num_components; ++AC)
      if (AI.comp_info[AC].h_samp_factor != 1 || AI.comp_info[AC].v_samp_factor != 1)
        RaiseCompressionError(gesJPEGSamplingFactors);
  } else if (AI.comp_info[0].h_samp_factor != 1 || AI.comp_info[0].v_samp_factor != 1) {
    RaiseCompressionError(gesJPEGSamplingFactors);
  }
  // The output size must be a whole number of rows. Zero is tested first because the remainder
  // would otherwise divide by it.
  if (ALineBytes == 0 || UnpackedSize % ALineBytes != 0) RaiseCompressionError(gesJPEGFractionalLine);
  if (JpegReadLines(&AI, &AS.Error, AP.Scheme == psYCbCr, Dest, ALineBytes, UnpackedSize / ALineBytes) != 0)
    RaiseCompressionError(AS.Error.Message);
}

// ---- ThunderScan --------------------------------------------------------

void TThunderDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) {
  // Differences for the 2-bit and 3-bit codes. The entries for code 2 and code 4 are placeholders:
  // both codes mean "no pixel" and are skipped before the lookup.
  static const int Delta2[4] = {0, 1, 0, -1};
  static const int Delta3[8] = {0, 1, 2, 3, 0, -3, -2, -1};
  const uint8_t* AS = Source;
  uint8_t* AD = Dest;
  // A row is Width pixels of 4 bits, two to a byte.
  const int ARowBytes = (FWidth + 1) / 2;
  if (FWidth <= 0) return;
  while (UnpackedSize > 0 && PackedSize > 0) {
    // Each row starts again with the value 0 and with a new input byte.
    int ALast = 0, APixel = 0;
    const int ARowPixels = std::min(FWidth, UnpackedSize * 2);
    // Writes one 4-bit pixel, the left one of a pair in the high half, and keeps the other half.
    // Pixels beyond the row are dropped, so a run that is too long does not spill into the next
    // row.
    auto APut = [&](int V) {
      if (APixel >= ARowPixels) return;
      uint8_t& AB = AD[APixel / 2];
      if (APixel % 2 == 0)
        AB = static_cast<uint8_t>((AB & 0x0F) | (V & 15) << 4);
      else
        AB = static_cast<uint8_t>((AB & 0xF0) | (V & 15));
      ++APixel;
    };
    while (APixel < ARowPixels && PackedSize > 0) {
      const uint8_t AC = *AS++;
      --PackedSize;
      // The top two bits choose the kind: a run of the last value, three 2-bit differences, two
      // 3-bit differences or a plain value. After a 5, 0x47 gives 5, 6, 5, while 0x8D gives 6, 3.
      switch (AC >> 6) {
        case 0:
          for (int AN = AC & 63; AN > 0; --AN) APut(ALast);
          break;
        case 1:
          for (int AShift = 4; AShift >= 0; AShift -= 2) {
            const int AK = (AC >> AShift) & 3;
            if (AK == 2) continue;
            // Values wrap within 4 bits: 15 plus 1 is 0, and 0 less 1 is 15.
            ALast = (ALast + Delta2[AK]) & 15;
            APut(ALast);
          }
          break;
        case 2:
          for (int AShift = 3; AShift >= 0; AShift -= 3) {
            const int AK = (AC >> AShift) & 7;
            if (AK == 4) continue;
            ALast = (ALast + Delta3[AK]) & 15;
            APut(ALast);
          }
          break;
        default:
          ALast = AC & 15;
          APut(ALast);
          break;
      }
    }
    AD += ARowBytes;
    UnpackedSize -= ARowBytes;
  }
}

// ---- Photo-CD residuals -----------------------------------------------

namespace {

struct TPCDTableEntry {
  int Length;
  uint32_t Code;
  int Delta;
};

// A bit reader over the stream with the next bit at the top of Window. It reads 2048 bytes at a
// time, so afterwards the stream usually stands beyond the last byte decoded.
struct TPCDBits {
  TStream& Stream;
  uint8_t Buffer[2048];
  int Pos = 2048, Filled = 2048;
  uint32_t Window = 0;
  int Available = 0;  // bits of Window that hold data
  bool Ended = false;

  explicit TPCDBits(TStream& S) : Stream(S) {}
  bool Byte(uint8_t& B) {
    if (Pos >= Filled) {
      Filled = static_cast<int>(Stream.Read(Buffer, 2048));
      Pos = 0;
      if (Filled <= 0) {
        Filled = 0;
        Ended = true;
        return false;
      }
    }
    B = Buffer[Pos++];
    return true;
  }
  void Fill() {
    // Tops the window up to at least 25 bits, which covers the 24-bit row marker and the longest
    // code of 16 bits.
    while (Available <= 24) {
      uint8_t AB = 0;
      if (!Byte(AB)) {
        // Past the end the window fills with zeros; Ended stops the decoder.
      }
      Window |= uint32_t(AB) << (24 - Available);
      Available += 8;
    }
  }
  void Skip(int Bits) {
    Window <<= Bits;
    Available -= Bits;
    Fill();
  }
};

}  // namespace

// The parameters have a special meaning here: Source is really an array of three plane pointers,
// PackedSize is the length of a row and UnpackedSize the row number that ends the data. The coded
// bytes come from FStream. The planes must already hold a picture, as the decoded differences are
// added to it.
void TPCDDecoder::DecodeBlock(const uint8_t*& Source, uint8_t*& /*Dest*/, int PackedSize, int UnpackedSize) {
  uint8_t* const* APlanes = reinterpret_cast<uint8_t* const*>(Source);
  const int ALength = PackedSize;
  if (!APlanes || ALength <= 0) return;
  TPCDBits ABits(FStream);
  auto AByte = [&](uint8_t& B) { return ABits.Byte(B); };
  std::vector<TPCDTableEntry> ATables[3];
  const int ATableCount = ALength <= 1536 ? 1 : 3;
  for (int AT = 0; AT < ATableCount; ++AT) {
    uint8_t AN;
    if (!AByte(AN)) return;
    // The count byte is one less than the number of entries, so a table has 1 to 256 of them.
    for (int AE = 0; AE <= AN; ++AE) {
      uint8_t AL, AC1, AC2, AD;
      if (!AByte(AL) || !AByte(AC1) || !AByte(AC2) || !AByte(AD)) return;
      if (AL + 1 > 16) return;
      // An entry is the code length less one, two code bytes and a signed difference. The code is
      // moved to the top of 32 bits to compare directly with Window: length byte 2 and code bytes
      // 0xA0 0x00 become length 3 and 0xA0000000.
      ATables[AT].push_back({AL + 1, uint32_t(AC1 << 8 | AC2) << 16, static_cast<int8_t>(AD)});
    }
  }
  // The tables were read bytewise; restart the bit window after them.
  ABits.Window = 0, ABits.Available = 0;
  ABits.Fill();
  // Finds the next row marker, 23 ones and a zero. It first steps by bytes until twelve ones stand
  // in the middle of the window, a pattern that a run of 23 ones cannot slip past, then goes bit
  // by bit to the exact start.
  auto ASync = [&]() {
    while (!ABits.Ended && (ABits.Window & 0x00FFF000) != 0x00FFF000) ABits.Skip(8);
    while (!ABits.Ended && (ABits.Window & 0xFFFFFF00) != 0xFFFFFE00) ABits.Skip(1);
  };
  ASync();
  uint8_t* APlane = nullptr;
  size_t APos = 0, ALimit = 0;
  const std::vector<TPCDTableEntry>* ATable = &ATables[0];
  while (!ABits.Ended) {
    if ((ABits.Window & 0xFFFFFF00) == 0xFFFFFE00) {
      // Leaves the last byte of the marker on top, followed by 2 bits of plane selector, 13 bits
      // of row number and one unused bit. If the 16 bits after the marker are 0x8014, the selector
      // is 2 and the row is 10.
      ABits.Skip(16);
      const int ARow = static_cast<int>((ABits.Window >> 9) & 0x1FFF);
      if (ARow == UnpackedSize) return;
      ABits.Skip(8);
      const int ASelector = static_cast<int>(ABits.Window >> 30);
      ABits.Skip(16);
      // A row number beyond the planes would write outside them: such rows
      // are decoded into nothing.
      switch (ASelector) {
        case 0:
          APlane = APlanes[0], APos = size_t(ARow) * ALength, ATable = &ATables[0];
          break;
        case 1:
          // This plane and the next have half as many rows, so row number 10 lands in their row 5.
          APlane = APlanes[1], APos = size_t(ARow / 2) * ALength, ATable = &ATables[0];
          break;
        case 2:
          APlane = APlanes[2], APos = size_t(ARow / 2) * ALength;
          ATable = ATableCount > 1 ? &ATables[1] : &ATables[0];
          break;
        default:
          throw EAbort("");
      }
      ALimit = PlaneSize;
      continue;
    }
    const TPCDTableEntry* AFound = nullptr;
    for (const TPCDTableEntry& AE : *ATable) {
      // Compares just the leading bits that the entry's length covers. Length is 1 to 16, so the
      // shift stays below 32.
      const uint32_t AMask = 0xFFFFFFFFu << (32 - AE.Length);
      if ((ABits.Window & AMask) == AE.Code) {
        AFound = &AE;
        break;
      }
    }
    if (!AFound) {
      // No code fits, so the rest of the row is given up and decoding resumes at the next marker.
      ASync();
      continue;
    }
    // Codes beyond the plane's end are still read and counted, which keeps the bit position right,
    // but change nothing.
    if (APlane && APos < ALimit) {
      APlane[APos] = ClampByte(APlane[APos] + AFound->Delta);
    }
    ++APos;
    ABits.Skip(AFound->Length);
  }
}

}  // namespace vindral
