/*
 * Judges whether the data at a stream's position looks like a given image format, by its signature
 * or by header fields that must be plausible together, and counts the images of DCX, icon and GIF
 * data. The work runs inside Guarded, which turns an exception into a "no", 0 or empty answer.
 * Reads at fixed offsets go through TProbe, whose destructor puts the position back, so probes can
 * be tried one after another on the same stream. PNM headers are text and go through TByteSource
 * and ReadToken instead; PNMReadToken deliberately leaves the stream behind the token it returned.
 */
#include "imaging/io/FormatProbes.h"

#include <cstring>
#include <functional>
#include <vector>

#include "imaging/io/CodecTable.h"
#include "imaging/io/IOParamsTypes.h"

namespace vindral {

namespace {

// Reads at offsets from the stream's position and puts the position back
// when it goes out of scope.
class TProbe {
 public:
  // Position and Size may raise, so a TProbe is created inside a Guarded body and not before it.
  explicit TProbe(TStream& Stream) : FStream(Stream) {
    FStart = Stream.Position();
    FSize = Stream.Size();
  }
  ~TProbe() {
    // A destructor that lets an exception out ends the program, so a failing seek is swallowed
    // here.
    try {
      FStream.Seek(FStart, soBeginning);
    } catch (...) {
    }
  }
  // A copy would seek the stream back a second time when it dies, possibly after someone else has
  // moved it.
  TProbe(const TProbe&) = delete;
  TProbe& operator=(const TProbe&) = delete;

  int64_t Start() const { return FStart; }
  // Bytes from the position to the end.
  int64_t Remaining() const { return FSize > FStart ? FSize - FStart : 0; }
  // Count bytes at Offset from the start position; False when not all are there.
  bool Read(int64_t Offset, void* Buffer, int64_t Count) {
    // Compares Count with what is left behind Offset instead of adding the two, so large values
    // cannot overflow. With 20 bytes remaining, Offset 18 and Count 4 fail because 4 > 2.
    if (Offset < 0 || Count < 0 || Offset > Remaining() || Count > Remaining() - Offset) return false;
    FStream.Seek(FStart + Offset, soBeginning);
    return FStream.Read(Buffer, Count) == Count;
  }
  // An empty vector means failure, so callers must ask for at least one byte to tell the two
  // apart. The buffer is allocated before the range check; the largest request here is an icon
  // directory of 65535 * 16 bytes, about 1 MB.
  std::vector<uint8_t> Bytes(int64_t Offset, int64_t Count) {
    std::vector<uint8_t> AB(static_cast<size_t>(Count));
    if (!Read(Offset, AB.data(), Count)) AB.clear();
    return AB;
  }

 private:
  TStream& FStream;
  int64_t FStart = 0;
  int64_t FSize = 0;
};

// Runs a probe body; any exception counts as "not this format".
template <class F>
auto Guarded(F&& Body, decltype(Body()) Failure) -> decltype(Body()) {
  // The body has to contain the TProbe as well: its destructor then restores the position while
  // the exception unwinds, before Failure is returned.
  try {
    return Body();
  } catch (...) {
    return Failure;
  }
}

uint16_t LE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | P[1] << 8);
}
// Each byte is widened to unsigned before the shift; a top byte of 0x80 or more would otherwise be
// shifted into the sign bit of an int.
uint32_t LE32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
uint16_t BE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] << 8 | P[1]);
}
// Count must be above 0, since an empty read result stands for "not all bytes there". Offset
// counts from the stream's position, not from the start of the file.
bool StartsWith(TStream& Stream, const void* Magic, int Count, int64_t Offset = 0) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        std::vector<uint8_t> AB = AP.Bytes(Offset, Count);
        return !AB.empty() && std::memcmp(AB.data(), Magic, static_cast<size_t>(Count)) == 0;
      },
      false);
}

// ---- PNM tokens ------------------------------------------------------------

// Bytes of a stream, one at a time, up to a limit.
class TByteSource {
 public:
  TByteSource(TStream& Stream, int64_t Limit) : FStream(Stream), FLimit(Limit) {}
  int Next() {
    if (FPos >= FFill) {
      // The limit counts bytes fetched from the stream, not bytes handed out; what is already in
      // the buffer is still delivered after it is reached.
      if (FTaken >= FLimit) return -1;
      int64_t Want = sizeof FBuffer;
      if (Want > FLimit - FTaken) Want = FLimit - FTaken;
      FFill = static_cast<int>(FStream.Read(FBuffer, Want));
      FPos = 0;
      if (FFill <= 0) {
        // Read may report 0 or a negative count; resetting the fill keeps FPos and FFill
        // consistent, so a later call tries the stream again instead of indexing the buffer.
        FFill = 0;
        return -1;
      }
      FTaken += FFill;
    }
    return FBuffer[FPos++];
  }
  // Puts the stream right behind the last byte handed out.
  void Settle() {
    // Blocks are read ahead, so the stream is usually further on than the caller has consumed.
    // After a full block of 512 bytes with 3 handed out, this seeks back 509.
    if (FFill > FPos) FStream.Seek(-(FFill - FPos), soCurrent);
    FFill = FPos = 0;
  }

 private:
  TStream& FStream;
  int64_t FLimit;
  int64_t FTaken = 0;
  uint8_t FBuffer[512];
  int FFill = 0, FPos = 0;
};

bool IsTokenChar(int C) {
  return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

// Skips everything that is neither a letter, a digit nor "#", then returns one word or one whole
// comment. "P5", a line end and "640 480" give "P5", "640" and "480" on successive calls. An empty
// result means that the source is exhausted.
std::string ReadToken(TByteSource& Source) {
  int AC = Source.Next();
  while (AC >= 0 && !IsTokenChar(AC) && AC != '#') AC = Source.Next();
  if (AC < 0) return {};
  std::string AToken;
  if (AC == '#') {
    AC = Source.Next();
    while (AC >= 0 && AC != '\n' && AC != '\r') {
      AToken += static_cast<char>(AC);
      AC = Source.Next();
    }
    size_t AA = AToken.find_first_not_of(" \t");
    size_t AB = AToken.find_last_not_of(" \t");
    // The "#" is kept even when the comment has no text, so a blank comment cannot be mistaken for
    // the end of the data.
    return "#" + (AA == std::string::npos ? std::string() : AToken.substr(AA, AB - AA + 1));
  }
  while (AC >= 0 && IsTokenChar(AC)) {
    AToken += static_cast<char>(AC);
    AC = Source.Next();
  }
  return AToken;
}

int TokenToInt(const std::string& Token) {
  // Nine digits reach at most 999999999, which fits an int, so the loop below cannot overflow.
  // Anything that is not a plain decimal number, such as "12a", gives -1, which callers reject as
  // a size.
  if (Token.empty() || Token.size() > 9) return -1;
  int AV = 0;
  for (char AC : Token) {
    if (AC < '0' || AC > '9') return -1;
    AV = AV * 10 + (AC - '0');
  }
  return AV;
}

}  // namespace

bool DetectCameraRaw(TStream& Stream) {
  // The camera raw codec's identification: only a camera it knows is format 20.
  return Guarded([&] { return BuiltInCodecDetects(ioRAW, ioRAW, Stream); }, false);
}

bool IsPNGStream(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        // Eight bytes must be present although four are compared, so a stream that stops right
        // after the letters is not taken for PNG.
        std::vector<uint8_t> AB = AP.Bytes(0, 8);
        return AB.size() == 8 && AB[0] == 0x89 && AB[1] == 'P' && AB[2] == 'N' && AB[3] == 'G';
      },
      false);
}

bool DetectDICOM(TStream& Stream) {
  return StartsWith(Stream, "DICM", 4, 128);
}

namespace {

// Shared by the icon and cursor tests, which differ only in the type word. The leading bytes are
// mostly small numbers and common in other data, so the entries are checked too.
bool TryIconDirectory(TStream& Stream, uint16_t Type) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        // The directory header takes 6 bytes and one entry 16; 23 therefore asks for at least one
        // byte of image data behind the smallest directory.
        if (AP.Remaining() < 23) return false;
        uint8_t AH[6];
        if (!AP.Read(0, AH, 6) || LE16(AH) != 0 || LE16(AH + 2) != Type || LE16(AH + 4) == 0) return false;
        const int ACount = LE16(AH + 4);
        std::vector<uint8_t> ADir = AP.Bytes(6, int64_t(ACount) * 16);
        if (ADir.empty()) return false;
        for (int AK = 0; AK < ACount; ++AK) {
          const uint8_t* AE = ADir.data() + AK * 16;
          // The end of the directory up to and including this entry: 22 for the first, 38 for the
          // second. Image data cannot start before that, so a smaller offset rules the format out.
          // The entry's reserved byte must also be 0 and its data size must not be.
          const uint32_t Reached = 6 + 16 * uint32_t(AK + 1);
          if (AE[3] != 0 || LE32(AE + 8) == 0 || LE32(AE + 12) < Reached) return false;
        }
        return true;
      },
      false);
}

}  // namespace

bool TryICO(TStream& Stream) {
  return TryIconDirectory(Stream, 1);
}
bool TryCUR(TStream& Stream) {
  return TryIconDirectory(Stream, 2);
}

// A Targa header has no signature at its start, so the decision rests on several fields being
// plausible at once. Loosening one of these tests makes other data more likely to pass as Targa.
bool DetectTGA(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        uint8_t AH[18];
        if (!AP.Read(0, AH, 18)) return false;
        const int MapType = AH[1], ImageType = AH[2], ADepth = AH[16];
        if (MapType > 1 || LE16(AH + 12) == 0 || LE16(AH + 14) == 0) return false;
        if (!(ImageType >= 1 && ImageType <= 3) && !(ImageType >= 9 && ImageType <= 11)) return false;
        // 15 bits as well: writers store 5-5-5 pixels under either depth.
        return ADepth == 1 || ADepth == 4 || ADepth == 8 || ADepth == 15 || ADepth == 16 || ADepth == 24 ||
               ADepth == 32;
      },
      false);
}

std::string PNMReadToken(TStream& Stream) {
  return Guarded(
      [&] {
        // No TProbe here, because the position is meant to move. Settle gives back the bytes read
        // ahead, so after the last header number the stream stands right behind its delimiter,
        // where binary pixel data begins. An exception gives an empty token, the same answer as
        // the end of the data.
        TByteSource ASource(Stream, INT64_MAX);
        std::string AToken = ReadToken(ASource);
        ASource.Settle();
        return AToken;
      },
      std::string());
}

bool TryPXM(TStream& Stream) {
  return Guarded(
      [&] {
        // Reads nothing itself; it is here to restore the position that ASource moves.
        TProbe AP(Stream);
        // A header is a few dozen bytes; comments may add some, but a probe
        // never reads a whole large file.
        TByteSource ASource(Stream, 1 << 20);
        std::vector<int> Numbers;
        bool MagicSeen = false;
        // Comments count towards these 501 tokens too, so a long run of them ends the search with
        // "no".
        for (int AI = 0; AI < 501; ++AI) {
          std::string AToken = ReadToken(ASource);
          if (AToken.empty()) return false;
          if (AToken[0] == '#') continue;
          if (!MagicSeen) {
            if (AToken.size() != 2 || AToken[0] != 'P' || AToken[1] < '1' || AToken[1] > '6') return false;
            MagicSeen = true;
            continue;
          }
          // A token that is not a number is stored as -1 and fails the test for a size above 0.
          // For "P6 640 480 255" the answer falls after 480; the maximum value is not looked at.
          Numbers.push_back(TokenToInt(AToken));
          if (Numbers.size() == 2) return Numbers[0] > 0 && Numbers[1] > 0;
        }
        return false;
      },
      false);
}

bool DetectJP2(TStream& Stream) {
  static const uint8_t KSignature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  return StartsWith(Stream, KSignature, 12);
}

bool DetectJ2K(TStream& Stream) {
  static const uint8_t KMarkers[4] = {0xFF, 0x4F, 0xFF, 0x51};
  return StartsWith(Stream, KMarkers, 4);
}

bool IsAVIStream(TStream& Stream) {
  // Both calls measure from the same place, since the first restores the position before the
  // second runs.
  return StartsWith(Stream, "RIFF", 4) && StartsWith(Stream, "AVI ", 4, 8);
}

namespace {

constexpr uint32_t kDCXMagic = 987654321;
constexpr int kDCXTableEntries = 1024;

// The non-zero page offsets of a DCX table; empty when the header is no DCX
// or an offset lies outside the stream.
std::vector<uint32_t> DCXPageOffsets(TStream& Stream) {
  TProbe AP(Stream);
  std::vector<uint32_t> APages;
  uint8_t AM[4];
  // A missing or different magic gives an empty list, which DetectDCX reads as "not DCX" and
  // CountDCXPages as 0 pages.
  if (!AP.Read(0, AM, 4) || LE32(AM) != kDCXMagic) return APages;
  for (int AI = 0; AI < kDCXTableEntries; ++AI) {
    uint8_t AO[4];
    if (!AP.Read(4 + 4 * int64_t(AI), AO, 4)) break;
    const uint32_t AOffset = LE32(AO);
    // The table is closed by the first zero; one that fills all 1024 places needs no zero, and a
    // stream that ends inside the table ends the list as well.
    if (AOffset == 0) break;
    // Page data cannot lie before byte 8, which is the magic plus one table entry. One bad offset
    // discards the whole list, including the pages collected before it.
    if (AOffset < 8 || AOffset >= AP.Remaining()) return {};
    APages.push_back(AOffset);
  }
  return APages;
}

}  // namespace

bool DetectDCX(TStream& Stream) {
  return Guarded([&] { return !DCXPageOffsets(Stream).empty(); }, false);
}

int CountDCXPages(TStream& Stream) {
  return Guarded([&] { return static_cast<int>(DCXPageOffsets(Stream).size()); }, 0);
}

bool TryWMF(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        uint8_t AFirst[4];
        if (!AP.Read(0, AFirst, 4)) return false;
        // The placeable form puts 22 extra bytes in front of the ordinary header, so the same
        // 18-byte check runs at offset 22 or 0.
        const int64_t AHeader = LE32(AFirst) == 0x9AC6CDD7 ? 22 : 0;  // placeable metafile
        uint8_t AH[18];
        if (!AP.Read(AHeader, AH, 18)) return false;
        // The header gives its own size in 16-bit words: 9 words are the 18 bytes read here.
        return LE16(AH) == 1 && LE16(AH + 2) == 9 && LE16(AH + 16) == 0;
      },
      false);
}

bool TryEMF(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        uint8_t AH[100];
        if (!AP.Read(0, AH, 100)) return false;
        // The signature at byte 40 reads " EMF" in the stream; a first record of type 1 alone
        // would match far too much.
        return LE32(AH) == 1 && LE32(AH + 40) == 0x464D4520;
      },
      false);
}

bool DetectPSD(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        uint8_t AH[26];
        if (!AP.Read(0, AH, 26) || std::memcmp(AH, "8BPS", 4) != 0 || BE16(AH + 4) != 1) return false;
        // Photoshop stores its numbers with the high byte first, hence BE16. Height and width, in
        // bytes 14 to 21, are not examined.
        const uint16_t AChannels = BE16(AH + 12), ADepth = BE16(AH + 22), AMode = BE16(AH + 24);
        return AChannels >= 1 && AChannels <= 24 && ADepth >= 1 && ADepth <= 16 && AMode < 10;
      },
      false);
}

bool IsVectorObjectsStream(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        uint8_t AH[4];
        // The version is compared by character code, so the range from '1' to 'R' covers the
        // digits 1 to 9, the punctuation behind them and the capitals up to R.
        return AP.Read(0, AH, 4) && std::memcmp(AH, "IEV", 3) == 0 && AH[3] >= '1' && AH[3] <= 'R';
      },
      false);
}

bool IsLayersStream(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        uint8_t AH[kLayersHeaderSize];
        if (!AP.Read(0, AH, kLayersHeaderSize) || std::memcmp(AH, "RASTERLAYERS", 12) != 0) return false;
        // The count sits behind the 12 letters and the version byte. It is read as signed, so a
        // value with its top bit set is negative and refused.
        return static_cast<int32_t>(LE32(AH + 13)) > 0;
      },
      false);
}

bool IsLayersAndObjectsStream(TStream& Stream) {
  return Guarded(
      [&] {
        int64_t AStart = 0, AObjects = 0;
        {
          TProbe AP(Stream);
          uint8_t AO[4];
          if (!AP.Read(0, AO, 4)) return false;
          const int32_t AOffset = static_cast<int32_t>(LE32(AO));
          // The smallest offset is 29: the 4 bytes of the offset itself plus a 25-byte layers
          // header. An offset equal to the remaining size gets through here but leaves no bytes
          // for the object test.
          if (AOffset < 4 + kLayersHeaderSize || AOffset > AP.Remaining()) return false;
          AStart = AP.Start();
          AObjects = AStart + AOffset;
        }
        // The nested probes look at the current position, so the stream has to be placed before
        // each of them. The TProbe above is already gone, which is why the start is restored by
        // hand at the end.
        Stream.Seek(AStart + 4, soBeginning);
        const bool Layers = IsLayersStream(Stream);
        Stream.Seek(AObjects, soBeginning);
        const bool Vector = Layers && IsVectorObjectsStream(Stream);
        Stream.Seek(AStart, soBeginning);
        return Vector;
      },
      false);
}

int ICOImageCount(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        uint8_t AH[6];
        // The count is returned as stored, without a look at the entries; fewer than 6 bytes give
        // 0.
        return AP.Read(0, AH, 6) ? static_cast<int>(LE16(AH + 4)) : 0;
      },
      0);
}

int CountGIFImages(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe AP(Stream);
        uint8_t AH[13];
        if (!AP.Read(0, AH, 13) || std::memcmp(AH, "GIF", 3) != 0) return 0;
        int64_t APos = 13;
        // The top flag bit says that a colour table follows, the low three bits give its size.
        // Flags 0xF7 mean 2^8 = 256 colours of 3 bytes, so the first block starts at 13 + 768 =
        // 781.
        if (AH[10] & 0x80) APos += 3 * (int64_t(1) << ((AH[10] & 7) + 1));
        // Data sub-blocks: a size byte and that many bytes, up to a size of 0.
        auto ASkipSubBlocks = [&]() {
          uint8_t AN = 0;
          while (AP.Read(APos, &AN, 1)) {
            ++APos;
            if (AN == 0) return true;
            // Data is stepped over, not read. A jump beyond the end shows up at the next Read,
            // which fails and makes the lambda return False.
            APos += AN;
          }
          return false;
        };
        int Images = 0;
        uint8_t AKind = 0;
        while (AP.Read(APos, &AKind, 1)) {
          ++APos;
          if (AKind == 0x2C) {  // image descriptor
            uint8_t AD[9];
            if (!AP.Read(APos, AD, 9)) break;
            APos += 9;
            if (AD[8] & 0x80) APos += 3 * (int64_t(1) << ((AD[8] & 7) + 1));
            APos += 1;  // LZW minimum code size
            // An image counts once its data has been followed to the closing zero block, so one
            // cut off in the middle is left out while those before it still count.
            if (!ASkipSubBlocks()) break;
            ++Images;
          } else if (AKind == 0x21) {  // extension: label, then sub-blocks
            APos += 1;
            if (!ASkipSubBlocks()) break;
          } else {
            break;  // the trailer 0x3B, or damage
          }
        }
        return Images;
      },
      0);
}

}  // namespace vindral
