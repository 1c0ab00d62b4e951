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
  int Hi = In.ReadByte();
  int Lo = In.ReadByte();
  if (Hi < 0 || Lo < 0) return -1;
  return (Hi << 8) | Lo;
}

// Passes over the rest of a segment whose length field was just read.
void SkipSegment(TPxBufferedReadStream& In, int Length) {
  if (Length > 2) In.Seek(Length - 2, soCurrent);
}

// The code of the next marker: the byte after a run of 0xFF; -1 at the end.
int NextMarkerCode(TPxBufferedReadStream& In) {
  int AC;
  do {
    AC = In.ReadByte();
    if (AC < 0) return -1;
  } while (AC != 0xFF);
  // 0xFF fill bytes before a code belong to the same marker.
  do {
    AC = In.ReadByte();
  } while (AC == 0xFF);
  return AC;
}

}  // namespace

int64_t FindJPEGStart(TStream& Stream, bool Search) {
  TPositionKeeper AKeep(Stream);
  const int Tries = Search ? 150 : 1;
  uint8_t ABuffer[152];
  int64_t Got = Stream.Read(ABuffer, Tries + 2);
  for (int AI = 0; AI + 2 < Got && AI < Tries; ++AI)
    if (ABuffer[AI] == 0xFF && ABuffer[AI + 1] == 0xD8 && ABuffer[AI + 2] == 0xFF)
      return Search ? AKeep.Position() + AI : 0;
  return -1;
}

int64_t JPEGDataLength(TStream& Stream) {
  TPositionKeeper AKeep(Stream);
  TPxBufferedReadStream AIn(Stream, kScanBufferSize, true);
  for (;;) {
    int ACode = NextMarkerCode(AIn);
    if (ACode < 0 || ACode == 0xD9) break;
    if ((ACode >= 0xC0 && ACode <= 0xCF) || (ACode >= 0xDA && ACode <= 0xFE)) {
      int ALength = ReadSegmentLength(AIn);
      if (ALength < 0) break;
      SkipSegment(AIn, ALength);
    }
  }
  return AIn.Position();
}

std::vector<uint8_t> ReadJPEGICCBytes(TStream& Stream) {
  TPositionKeeper AKeep(Stream);
  TPxBufferedReadStream AIn(Stream, kScanBufferSize, true);
  std::vector<std::vector<uint8_t>> AChunks;  // by sequence number - 1
  int ChunkCount = 0, ChunksRead = 0;
  int64_t Total = 0;
  for (;;) {
    int ACode = NextMarkerCode(AIn);
    if (ACode < 0 || ACode == 0xD9) break;
    if (ACode < 0xC0 || (ACode >= 0xD0 && ACode <= 0xD8)) continue;
    bool AFrame = ACode >= 0xC0 && ACode <= 0xCF && ACode != 0xC4 && ACode != 0xC8 && ACode != 0xCC;
    if (AFrame) break;
    int ALength = ReadSegmentLength(AIn);
    if (ALength < 0) break;
    if (ACode != 0xE2) {
      SkipSegment(AIn, ALength);
      continue;
    }
    if (ALength < 2) continue;
    std::vector<uint8_t> AData(static_cast<size_t>(ALength - 2));
    if (AIn.Read(AData.data(), static_cast<int64_t>(AData.size())) != static_cast<int64_t>(AData.size())) break;
    if (AData.size() < 14 || std::memcmp(AData.data(), "ICC_PROFILE\0", 12) != 0) continue;
    int ASequence = AData[12], ACount = AData[13];
    if (ChunkCount == 0) {
      if (ACount == 0) continue;
      ChunkCount = ACount;
      AChunks.resize(static_cast<size_t>(ACount));
    }
    // A sequence number outside 1..count indexes nothing.
    if (ASequence < 1 || ASequence > ChunkCount) continue;
    std::vector<uint8_t>& Slot = AChunks[static_cast<size_t>(ASequence - 1)];
    if (Slot.empty()) ++ChunksRead;
    Total -= static_cast<int64_t>(Slot.size());
    Slot.assign(AData.begin() + 14, AData.end());
    Total += static_cast<int64_t>(Slot.size());
    if (ChunksRead >= ChunkCount) break;
  }
  std::vector<uint8_t> Profile;
  if (Total > 0) {
    Profile.reserve(static_cast<size_t>(Total));
    for (const auto& AChunk : AChunks) Profile.insert(Profile.end(), AChunk.begin(), AChunk.end());
  }
  return Profile;
}

}  // namespace vindral
