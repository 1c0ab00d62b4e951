#pragma once
// One layer of the image view: its image (with alpha channel), visibility,
// transparency and the 16-byte identifier by which saved layer records find
// their layer again.
//
// A layer record: Int32 total length (little-endian, the field included),
// the 16-byte identifier, then version 1, flags (1 visible, 2 pixels),
// transparency, a zero byte, Int32 width and height of the image, and with
// pixels an Int32 size followed by the image's raw form (TPxBitmap::SaveRaw).

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxView.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// TPxLayerId: see imaging/model/PxView.h.

// A fresh random identifier.
TPxLayerId NewLayerId();

constexpr int kLayerRecordHeaderSize = 4 + 16;
constexpr int kLayerRecordMinSize = kLayerRecordHeaderSize + 12;

class TPxLayer {
 public:
  TPxLayer();
  TPxLayer(const TPxLayer&) = delete;
  TPxLayer& operator=(const TPxLayer&) = delete;

  TPxBitmap* Bitmap() { return FBitmap.get(); }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  // 0 invisible .. 255 opaque.
  int Transparency() const { return FTransparency; }
  void SetTransparency(int Value);
  const TPxLayerId& Id() const { return FId; }
  void SetId(const TPxLayerId& Value) { FId = Value; }

  // Appends the record; False (nothing written) when the image is too large
  // for the Int32 length.
  bool SaveToStream(TStream& Stream, bool WithPixels);
  // Reads one record at the stream's position and takes it over. A record
  // that is shorter than its fields, claims more bytes than the stream holds
  // or carries a damaged image leaves the layer as it was and returns False;
  // on success the position is after the record.
  bool LoadFromStream(TStream& Stream);

 private:
  std::unique_ptr<TPxBitmap> FBitmap;
  bool FVisible = true;
  int FTransparency = 255;
  TPxLayerId FId{};
};

// Reads the length and identifier of the record at the stream's position
// without moving it; False when fewer than 20 bytes remain or the length is
// below the smallest record or past the end of the stream.
bool PeekLayerRecord(TStream& Stream, int32_t& Length, TPxLayerId& Id);

}  // namespace vindral
