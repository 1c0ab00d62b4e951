#include "imaging/io/FormatProbes.h"

#include <cstring>
#include <functional>
#include <vector>

#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/ImageCodec.h"

namespace vindral {

namespace {

// Reads at offsets from the stream's position and puts the position back
// when it goes out of scope.
class TProbe {
 public:
  explicit TProbe(TStream& Stream) : FStream(Stream) {
    FStart = Stream.Position();
    FSize = Stream.Size();
  }
  ~TProbe() {
    try {
      FStream.Seek(FStart, soBeginning);
    } catch (...) {
    }
  }
  TProbe(const TProbe&) = delete;
  TProbe& operator=(const TProbe&) = delete;

  int64_t Start() const { return FStart; }
  // Bytes from the position to the end.
  int64_t Remaining() const { return FSize > FStart ? FSize - FStart : 0; }
  // Count bytes at Offset from the start position; False when not all are there.
  bool Read(int64_t Offset, void* Buffer, int64_t Count) {
    if (Offset < 0 || Count < 0 || Offset > Remaining() || Count > Remaining() - Offset) return false;
    FStream.Seek(FStart + Offset, soBeginning);
    return FStream.Read(Buffer, Count) == Count;
  }
  std::vector<uint8_t> Bytes(int64_t Offset, int64_t Count) {
    std::vector<uint8_t> b(static_cast<size_t>(Count));
    if (!Read(Offset, b.data(), Count)) b.clear();
    return b;
  }

 private:
  TStream& FStream;
  int64_t FStart = 0;
  int64_t FSize = 0;
};

// Runs a probe body; any exception counts as "not this format".
template <class F>
auto Guarded(F&& Body, decltype(Body()) Failure) -> decltype(Body()) {
  try {
    return Body();
  } catch (...) {
    return Failure;
  }
}

uint16_t LE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | P[1] << 8);
}
uint32_t LE32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
uint16_t BE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] << 8 | P[1]);
}
uint32_t BE32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}

bool StartsWith(TStream& Stream, const void* Magic, int Count, int64_t Offset = 0) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        std::vector<uint8_t> b = p.Bytes(Offset, Count);
        return !b.empty() && std::memcmp(b.data(), Magic, static_cast<size_t>(Count)) == 0;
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
      if (FTaken >= FLimit) return -1;
      int64_t want = sizeof FBuffer;
      if (want > FLimit - FTaken) want = FLimit - FTaken;
      FFill = static_cast<int>(FStream.Read(FBuffer, want));
      FPos = 0;
      if (FFill <= 0) {
        FFill = 0;
        return -1;
      }
      FTaken += FFill;
    }
    return FBuffer[FPos++];
  }
  // Puts the stream right behind the last byte handed out.
  void Settle() {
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

std::string ReadToken(TByteSource& Source) {
  int c = Source.Next();
  while (c >= 0 && !IsTokenChar(c) && c != '#') c = Source.Next();
  if (c < 0) return {};
  std::string token;
  if (c == '#') {
    c = Source.Next();
    while (c >= 0 && c != '\n' && c != '\r') {
      token += static_cast<char>(c);
      c = Source.Next();
    }
    size_t a = token.find_first_not_of(" \t");
    size_t b = token.find_last_not_of(" \t");
    return "#" + (a == std::string::npos ? std::string() : token.substr(a, b - a + 1));
  }
  while (c >= 0 && IsTokenChar(c)) {
    token += static_cast<char>(c);
    c = Source.Next();
  }
  return token;
}

int TokenToInt(const std::string& Token) {
  if (Token.empty() || Token.size() > 9) return -1;
  int v = 0;
  for (char c : Token) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

bool DetectCameraRaw(TStream& Stream) {
  return Guarded(
      [&] {
        std::vector<uint8_t> h;
        {
          TProbe p(Stream);
          h = p.Bytes(0, 16);
        }
        if (h.size() < 16) return false;
        auto at = [&](size_t Offset, const char* Text) {
          return std::memcmp(h.data() + Offset, Text, std::strlen(Text)) == 0;
        };
        if ((at(0, "II") || at(0, "MM")) && at(6, "HEAPCCDR")) return true;       // Canon CRW (CIFF)
        if (at(0, "FUJIFILMCCD-RAW")) return true;                                // Fuji RAF
        if (at(0, "FOVb")) return true;                                           // Sigma X3F
        if (at(0, "IIRO") || at(0, "IIRS") || at(0, "MMOR")) return true;         // Olympus ORF
        if (h[0] == 'I' && h[1] == 'I' && h[2] == 'U' && h[3] == 0) return true;  // Panasonic RW2
        if (h[0] == 0 && at(1, "MRM")) return true;                               // Minolta MRW
        if (at(0, "II*") && at(8, "CR")) return true;                             // Canon CR2
        return BuiltInCodecDetects(ioTIFF, ioRAW, Stream);
      },
      false);
}

bool IsPNGStream(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        std::vector<uint8_t> b = p.Bytes(0, 8);
        return b.size() == 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
      },
      false);
}

bool DetectDICOM(TStream& Stream) {
  return StartsWith(Stream, "DICM", 4, 128);
}

namespace {

bool TryIconDirectory(TStream& Stream, uint16_t Type) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        if (p.Remaining() < 23) return false;
        uint8_t h[6];
        if (!p.Read(0, h, 6) || LE16(h) != 0 || LE16(h + 2) != Type || LE16(h + 4) == 0) return false;
        const int count = LE16(h + 4);
        std::vector<uint8_t> dir = p.Bytes(6, int64_t(count) * 16);
        if (dir.empty()) return false;
        for (int k = 0; k < count; ++k) {
          const uint8_t* e = dir.data() + k * 16;
          const uint32_t reached = 6 + 16 * uint32_t(k + 1);
          if (e[3] != 0 || LE32(e + 8) == 0 || LE32(e + 12) < reached) return false;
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

bool DetectTGA(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        uint8_t h[18];
        if (!p.Read(0, h, 18)) return false;
        const int mapType = h[1], imageType = h[2], mapEntryBits = h[7], depth = h[16];
        if (mapType > 1 || LE16(h + 12) == 0 || LE16(h + 14) == 0 || (h[17] & 0xC0)) return false;
        const bool mapBitsValid = mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32;
        if (mapType == 1 && (!mapBitsValid || LE16(h + 5) == 0)) return false;
        switch (imageType) {
          case 1:
          case 9:  // colour-mapped
            return mapType == 1 && (depth == 8 || depth == 16);
          case 2:
          case 10:  // true colour
            return depth == 15 || depth == 16 || depth == 24 || depth == 32;
          case 3:
          case 11:  // gray (1 bit as some writers store bilevel images)
            return mapType == 0 && (depth == 1 || depth == 8 || depth == 16);
          default:
            return false;
        }
      },
      false);
}

std::string PNMReadToken(TStream& Stream) {
  return Guarded(
      [&] {
        TByteSource source(Stream, INT64_MAX);
        std::string token = ReadToken(source);
        source.Settle();
        return token;
      },
      std::string());
}

bool TryPXM(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        // A header is a few dozen bytes; comments may add some, but a probe
        // never reads a whole large file.
        TByteSource source(Stream, 1 << 20);
        std::vector<int> numbers;
        bool magicSeen = false;
        for (int i = 0; i < 501; ++i) {
          std::string token = ReadToken(source);
          if (token.empty()) return false;
          if (token[0] == '#') continue;
          if (!magicSeen) {
            if (token.size() != 2 || token[0] != 'P' || token[1] < '1' || token[1] > '6') return false;
            magicSeen = true;
            continue;
          }
          numbers.push_back(TokenToInt(token));
          if (numbers.size() == 2) return numbers[0] > 0 && numbers[1] > 0;
        }
        return false;
      },
      false);
}

bool DetectJP2(TStream& Stream) {
  static const uint8_t kSignature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  return StartsWith(Stream, kSignature, 12);
}

bool DetectJ2K(TStream& Stream) {
  static const uint8_t kMarkers[4] = {0xFF, 0x4F, 0xFF, 0x51};
  return StartsWith(Stream, kMarkers, 4);
}

bool IsAVIStream(TStream& Stream) {
  return StartsWith(Stream, "RIFF", 4) && StartsWith(Stream, "AVI ", 4, 8);
}

namespace {

constexpr uint32_t kDCXMagic = 987654321;
constexpr int kDCXTableEntries = 1024;

// The non-zero page offsets of a DCX table; empty when the header is no DCX
// or an offset lies outside the stream.
std::vector<uint32_t> DCXPageOffsets(TStream& Stream) {
  TProbe p(Stream);
  std::vector<uint32_t> pages;
  uint8_t m[4];
  if (!p.Read(0, m, 4) || LE32(m) != kDCXMagic) return pages;
  for (int i = 0; i < kDCXTableEntries; ++i) {
    uint8_t o[4];
    if (!p.Read(4 + 4 * int64_t(i), o, 4)) break;
    const uint32_t offset = LE32(o);
    if (offset == 0) break;
    if (offset < 8 || offset >= p.Remaining()) return {};
    pages.push_back(offset);
  }
  return pages;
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
        TProbe p(Stream);
        uint8_t first[4];
        if (!p.Read(0, first, 4)) return false;
        const int64_t header = LE32(first) == 0x9AC6CDD7 ? 22 : 0;  // placeable metafile
        uint8_t h[18];
        if (!p.Read(header, h, 18)) return false;
        return LE16(h) == 1 && LE16(h + 2) == 9 && LE16(h + 16) == 0;
      },
      false);
}

bool TryEMF(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        uint8_t h[100];
        if (!p.Read(0, h, 100)) return false;
        return LE32(h) == 1 && LE32(h + 40) == 0x464D4520;
      },
      false);
}

bool DetectPSD(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        uint8_t h[26];
        if (!p.Read(0, h, 26) || std::memcmp(h, "8BPS", 4) != 0 || BE16(h + 4) != 1) return false;
        for (int i = 6; i < 12; ++i)
          if (h[i]) return false;
        const uint16_t channels = BE16(h + 12), depth = BE16(h + 22), mode = BE16(h + 24);
        const uint32_t height = BE32(h + 14), width = BE32(h + 18);
        if (channels < 1 || channels > 56 || height < 1 || height > 30000 || width < 1 || width > 30000) return false;
        if (depth != 1 && depth != 8 && depth != 16 && depth != 32) return false;
        return mode <= 4 || (mode >= 7 && mode <= 9);
      },
      false);
}

bool IsVectorObjectsStream(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        uint8_t h[4];
        return p.Read(0, h, 4) && std::memcmp(h, "IEV", 3) == 0 && h[3] >= '1' && h[3] <= 'R';
      },
      false);
}

bool IsLayersStream(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        uint8_t h[kLayersHeaderSize];
        if (!p.Read(0, h, kLayersHeaderSize) || std::memcmp(h, "RASTERLAYERS", 12) != 0) return false;
        return static_cast<int32_t>(LE32(h + 13)) > 0;
      },
      false);
}

bool IsLayersAndObjectsStream(TStream& Stream) {
  return Guarded(
      [&] {
        int64_t start = 0, objects = 0;
        {
          TProbe p(Stream);
          uint8_t o[4];
          if (!p.Read(0, o, 4)) return false;
          const int32_t offset = static_cast<int32_t>(LE32(o));
          if (offset < 4 + kLayersHeaderSize || offset > p.Remaining()) return false;
          start = p.Start();
          objects = start + offset;
        }
        Stream.Seek(start + 4, soBeginning);
        const bool layers = IsLayersStream(Stream);
        Stream.Seek(objects, soBeginning);
        const bool vector = layers && IsVectorObjectsStream(Stream);
        Stream.Seek(start, soBeginning);
        return vector;
      },
      false);
}

int ICOImageCount(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        uint8_t h[6];
        return p.Read(0, h, 6) ? static_cast<int>(LE16(h + 4)) : 0;
      },
      0);
}

int CountGIFImages(TStream& Stream) {
  return Guarded(
      [&] {
        TProbe p(Stream);
        uint8_t h[13];
        if (!p.Read(0, h, 13) || std::memcmp(h, "GIF", 3) != 0) return 0;
        int64_t pos = 13;
        if (h[10] & 0x80) pos += 3 * (int64_t(1) << ((h[10] & 7) + 1));
        // Data sub-blocks: a size byte and that many bytes, up to a size of 0.
        auto skipSubBlocks = [&]() {
          uint8_t n = 0;
          while (p.Read(pos, &n, 1)) {
            ++pos;
            if (n == 0) return true;
            pos += n;
          }
          return false;
        };
        int images = 0;
        uint8_t kind = 0;
        while (p.Read(pos, &kind, 1)) {
          ++pos;
          if (kind == 0x2C) {  // image descriptor
            uint8_t d[9];
            if (!p.Read(pos, d, 9)) break;
            pos += 9;
            if (d[8] & 0x80) pos += 3 * (int64_t(1) << ((d[8] & 7) + 1));
            pos += 1;  // LZW minimum code size
            if (!skipSubBlocks()) break;
            ++images;
          } else if (kind == 0x21) {  // extension: label, then sub-blocks
            pos += 1;
            if (!skipSubBlocks()) break;
          } else {
            break;  // the trailer 0x3B, or damage
          }
        }
        return images;
      },
      0);
}

}  // namespace vindral
