/*
 * Writes a layer as one length-prefixed, little-endian record and reads it back. The length counts
 * the whole record including itself, so a reader can peek at length and id and skip a record
 * without decoding it. Loading starts with the same peek, checks everything against that length
 * and changes the layer only once the whole record has proved readable. On failure the stream
 * returns to the start of the record.
 */
#include "app/view/PxLayer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace vindral {

namespace {

void PutLE32(uint8_t* P, uint32_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
  P[2] = static_cast<uint8_t>(V >> 16);
  P[3] = static_cast<uint8_t>(V >> 24);
}

// The bytes are widened to unsigned first, as shifting a promoted byte by 24 could overflow an
// int. The result may be negative, so callers check the range.
int32_t GetLE32(const uint8_t* P) {
  return static_cast<int32_t>(static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 |
                              static_cast<uint32_t>(P[2]) << 16 | static_cast<uint32_t>(P[3]) << 24);
}

constexpr uint8_t kRecordVersion = 1;
constexpr uint8_t kFlagVisible = 1;
constexpr uint8_t kFlagPixels = 2;

}  // namespace

TPxLayerId NewLayerId() {
  // One engine for each thread, so no lock is needed.
  static thread_local std::mt19937_64 Engine{std::random_device{}()};
  TPxLayerId Id;
  for (int i = 0; i < 16; i += 8) {
    uint64_t V = Engine();
    std::memcpy(Id.data() + i, &V, 8);
  }
  return Id;
}

TPxLayer::TPxLayer() : FBitmap(std::make_unique<TPxBitmap>()), FId(NewLayerId()) {}

void TPxLayer::SetTransparency(int Value) {
  // The record stores this value in a single byte, so the range must hold.
  FTransparency = std::clamp(Value, 0, 255);
}

bool TPxLayer::SaveToStream(TStream& Stream, bool WithPixels) {
  int64_t RawSize = WithPixels && !FBitmap->IsEmpty() ? FBitmap->GetRawSize() : 0;
  const bool Pixels = RawSize > 0;
  int64_t Length = kLayerRecordMinSize + (Pixels ? 4 + RawSize : 0);
  // The length field is a signed 32-bit number. A larger image is refused before the first byte is
  // written.
  if (Length > std::numeric_limits<int32_t>::max()) return false;
  uint8_t Head[kLayerRecordMinSize + 4] = {};
  PutLE32(Head, static_cast<uint32_t>(Length));
  std::memcpy(Head + 4, FId.data(), 16);
  Head[20] = kRecordVersion;
  Head[21] = static_cast<uint8_t>((FVisible ? kFlagVisible : 0) | (Pixels ? kFlagPixels : 0));
  Head[22] = static_cast<uint8_t>(FTransparency);
  PutLE32(Head + 24, static_cast<uint32_t>(FBitmap->Width()));
  PutLE32(Head + 28, static_cast<uint32_t>(FBitmap->Height()));
  // Must directly follow the fixed part, because the loader reads it separately, and only when the
  // pixel flag is set.
  PutLE32(Head + 32, static_cast<uint32_t>(RawSize));
  Stream.Write(Head, Pixels ? sizeof Head : kLayerRecordMinSize);
  if (Pixels) FBitmap->SaveRaw(Stream);
  return true;
}

bool PeekLayerRecord(TStream& Stream, int32_t& Length, TPxLayerId& Id) {
  const int64_t Start = Stream.Position();
  const int64_t Remaining = Stream.Size() - Start;
  if (Remaining < kLayerRecordHeaderSize) return false;
  uint8_t Head[kLayerRecordHeaderSize];
  const int64_t Got = Stream.Read(Head, sizeof Head);
  Stream.Seek(Start, soBeginning);
  if (Got != kLayerRecordHeaderSize) return false;
  Length = GetLE32(Head);
  std::memcpy(Id.data(), Head + 4, 16);
  // A length that does not cover its own fields would make a reader that
  // skips records by their length stand still.
  return Length >= kLayerRecordMinSize && Length <= Remaining;
}

bool TPxLayer::LoadFromStream(TStream& Stream) {
  const int64_t Start = Stream.Position();
  int32_t Length = 0;
  TPxLayerId Id;
  if (!PeekLayerRecord(Stream, Length, Id)) return false;
  uint8_t Head[kLayerRecordMinSize];
  if (Stream.Read(Head, sizeof Head) != kLayerRecordMinSize || Head[20] != kRecordVersion) {
    Stream.Seek(Start, soBeginning);
    return false;
  }
  const uint8_t Flags = Head[21];
  std::unique_ptr<TPxBitmap> Image;
  if (Flags & kFlagPixels) {
    uint8_t SizeField[4];
    const int64_t Room = static_cast<int64_t>(Length) - kLayerRecordMinSize - 4;
    // Stays negative when the size is missing, so the range check below rejects that case too.
    int32_t RawSize = -1;
    if (Room >= 0 && Stream.Read(SizeField, 4) == 4) RawSize = GetLE32(SizeField);
    // The raw image must lie inside the record, which the stream holds.
    if (RawSize <= 0 || RawSize > Room) {
      Stream.Seek(Start, soBeginning);
      return false;
    }
    std::vector<uint8_t> Raw(static_cast<size_t>(RawSize));
    Image = std::make_unique<TPxBitmap>();
    if (Stream.Read(Raw.data(), RawSize) != RawSize || !Image->LoadRaw(Raw.data(), RawSize)) {
      Stream.Seek(Start, soBeginning);
      return false;
    }
  }
  FId = Id;
  FVisible = (Flags & kFlagVisible) != 0;
  FTransparency = Head[22];
  // The bitmap object stays the same, since processing and I/O hold it.
  if (Image) FBitmap->Assign(Image.get());
  // Goes by the length, not by the bytes read, so extra data at the end of a record is skipped.
  Stream.Seek(Start + Length, soBeginning);
  return true;
}

}  // namespace vindral
