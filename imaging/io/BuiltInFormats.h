#pragma once
// The built-in format table: one row per format id the program knows, with
// everything the I/O decides by that id alone. The rows are in
// BuiltInFormats.inc; a new format is one row there and the codec's own
// files under imaging/formats/.

#include <cstdint>
#include <memory>
#include <span>

#include "imaging/codec/ImageCodec.h"
#include "platform/rtl/Streams.h"

namespace vindral {

using TPxCodecFactory = std::unique_ptr<TPxImageCodec> (*)();
// A content test: looks at the stream from its position and restores it.
using TPxContentProbe = bool (*)(TStream& Stream);

// The probes the detection runs after the recognisers of the format
// registry (plug-ins may claim those files first).
constexpr int kDetectAfterRecognisers = 1000;

// What else the I/O does by a format's id (TPxBuiltInFormat::Traits, a set
// of these bits).
enum : uint16_t {
  ftPlain = 0,
  // The document's read-ahead may read such a file before it is asked to:
  // its reader needs nothing but the file.
  ftPreRead = 1 << 0,
  // The loaders return the file's image count.
  ftLoadCounts = 1 << 1,
  // A file's image count is the built-in codec's CountImages; without this
  // (or ftMediaCounts) a file of the format holds one image.
  ftCodecCounts = 1 << 2,
  // A file's image count is its frame count as a video.
  ftMediaCounts = 1 << 3,
  // A layered format: it reads into and writes from the layers of an
  // attached view that has them.
  ftViewLayers = 1 << 4,
  // A layer file: read whole into an attached view with layers.
  ftLayerFile = 1 << 5,
  // An object file: read whole into an attached view with vector objects.
  ftObjectFile = 1 << 6,
  // The file-name load leaves it alone; only a load by its id reads it
  // (raw pixels need their size first).
  ftLoadsByIdOnly = 1 << 7,
};

struct TPxBuiltInFormat {
  int FileType;
  // The built-in codec; nullptr where the application registers the codec
  // (objects and layers live above the I/O).
  TPxCodecFactory Factory;
  // Registry entry: name and extensions (upper case, ";"); a nullptr name
  // means the format has no entry (AVI frames are read by file name only).
  const char* Description;
  const char* Extensions;
  // The extensions whose file-name save goes straight to this format's
  // writer, whether a writer is registered or not.
  const char* SaverExtensions;
  // Pages of the parameters dialog (FileFormats.h: ppJPEG, ...).
  uint16_t PreviewPages;
  // What the format supports at most; a registered codec may do less.
  bool CanRead;
  bool CanWrite;
  // A stream save of the id goes straight to the format's writer.
  bool StreamSaver;
  // The content test and its place in the detection chain (1 first; 0 none;
  // kDetectAfterRecognisers and above after the registry's recognisers). A
  // row with a place and no test asks its built-in codec's DetectContent.
  TPxContentProbe Probe;
  int DetectOrder;
  // The ft... bits of the format.
  uint16_t Traits;
};

// All rows, in the order the registry creates its entries.
std::span<const TPxBuiltInFormat> BuiltInFormatTable();
// The row of a format with a registry entry; nullptr for any other id.
const TPxBuiltInFormat* FindBuiltInFormat(int FileType);
// The row of any id the table holds, with or without an entry.
const TPxBuiltInFormat* BuiltInFormatRow(int FileType);
// The ids whose content tests the detection runs, in chain order.
std::span<const TPxBuiltInFormat* const> DetectionChain();
// Whether the row of FileType has any of the ft... bits of Traits; False
// for an id without a row (plug-ins).
bool FormatHas(int FileType, uint16_t Traits);

}  // namespace vindral
