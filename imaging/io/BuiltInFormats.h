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
};

// All rows, in the order the registry creates its entries.
std::span<const TPxBuiltInFormat> BuiltInFormatTable();
// The row of a format with a registry entry; nullptr for any other id.
const TPxBuiltInFormat* FindBuiltInFormat(int FileType);
// The row of any id the table holds, with or without an entry.
const TPxBuiltInFormat* BuiltInFormatRow(int FileType);
// The ids whose content tests the detection runs, in chain order.
std::span<const TPxBuiltInFormat* const> DetectionChain();

}  // namespace vindral
