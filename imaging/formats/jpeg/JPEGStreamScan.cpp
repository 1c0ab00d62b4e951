#include "imaging/formats/jpeg/JPEGStreamScan.h"

#include <cstring>

#include "imaging/model/PxStreams.h"

namespace vindral {
namespace {

constexpr int kScanBufferSize = 8192;

// Restores a stream's position when the scan ends, also by an exception.
class TPositionKeeper {
 public:
  explicit TPositionKeeper(TStream& Stream) : FStream(Stream), FPosition(Stream.Position()) {}
  ~TPositionKeeper() {
    try {
      FStream.SetPosition(FPosition);
    } catch (...) {
    }
  }
  int64_t Position() const { return FPosition; }

 private:
  TStream& FStream;
  int64_t FPosition;
};

// The 2-byte big-endian length of a segment; -1 at the end of the stream.
int ReadSegmentLength(TPxBufferedReadStream& In) {
  int hi = In.ReadByte();
  int lo = In.ReadByte();
  if (hi < 0 || lo < 0) return -1;
  return (hi << 8) | lo;
}

// Passes over the rest of a segment whose length field was just read.
void SkipSegment(TPxBufferedReadStream& In, int Length) {
  if (Length > 2) In.Seek(Length - 2, soCurrent);
}

// The code of the next marker: the byte after a run of 0xFF; -1 at the end.
int NextMarkerCode(TPxBufferedReadStream& In) {
  int c;
  do {
    c = In.ReadByte();
    if (c < 0) return -1;
  } while (c != 0xFF);
  // 0xFF fill bytes before a code belong to the same marker.
  do {
    c = In.ReadByte();
  } while (c == 0xFF);
  return c;
}

}  // namespace

int64_t FindJPEGStart(TStream& Stream, bool Search) {
  TPositionKeeper keep(Stream);
  const int tries = Search ? 150 : 1;
  uint8_t buffer[152];
  int64_t got = Stream.Read(buffer, tries + 2);
  for (int i = 0; i + 2 < got && i < tries; ++i)
    if (buffer[i] == 0xFF && buffer[i + 1] == 0xD8 && buffer[i + 2] == 0xFF) return Search ? keep.Position() + i : 0;
  return -1;
}

int64_t JPEGDataLength(TStream& Stream) {
  TPositionKeeper keep(Stream);
  TPxBufferedReadStream in(Stream, kScanBufferSize, true);
  for (;;) {
    int code = NextMarkerCode(in);
    if (code < 0 || code == 0xD9) break;
    if ((code >= 0xC0 && code <= 0xCF) || (code >= 0xDA && code <= 0xFE)) {
      int length = ReadSegmentLength(in);
      if (length < 0) break;
      SkipSegment(in, length);
    }
  }
  return in.Position();
}

std::vector<uint8_t> ReadJPEGICCBytes(TStream& Stream) {
  TPositionKeeper keep(Stream);
  TPxBufferedReadStream in(Stream, kScanBufferSize, true);
  std::vector<std::vector<uint8_t>> chunks;  // by sequence number - 1
  int chunkCount = 0, chunksRead = 0;
  int64_t total = 0;
  for (;;) {
    int code = NextMarkerCode(in);
    if (code < 0 || code == 0xD9) break;
    if (code < 0xC0 || (code >= 0xD0 && code <= 0xD8)) continue;
    bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (frame) break;
    int length = ReadSegmentLength(in);
    if (length < 0) break;
    if (code != 0xE2) {
      SkipSegment(in, length);
      continue;
    }
    if (length < 2) continue;
    std::vector<uint8_t> data(static_cast<size_t>(length - 2));
    if (in.Read(data.data(), static_cast<int64_t>(data.size())) != static_cast<int64_t>(data.size())) break;
    if (data.size() < 14 || std::memcmp(data.data(), "ICC_PROFILE\0", 12) != 0) continue;
    int sequence = data[12], count = data[13];
    if (chunkCount == 0) {
      if (count == 0) continue;
      chunkCount = count;
      chunks.resize(static_cast<size_t>(count));
    }
    // A sequence number outside 1..count indexes nothing.
    if (sequence < 1 || sequence > chunkCount) continue;
    std::vector<uint8_t>& slot = chunks[static_cast<size_t>(sequence - 1)];
    if (slot.empty()) ++chunksRead;
    total -= static_cast<int64_t>(slot.size());
    slot.assign(data.begin() + 14, data.end());
    total += static_cast<int64_t>(slot.size());
    if (chunksRead >= chunkCount) break;
  }
  std::vector<uint8_t> profile;
  if (total > 0) {
    profile.reserve(static_cast<size_t>(total));
    for (const auto& chunk : chunks) profile.insert(profile.end(), chunk.begin(), chunk.end());
  }
  return profile;
}

}  // namespace vindral
