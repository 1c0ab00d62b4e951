// Fuzz target of the EXIF block reader: any bytes as the data of an APP1
// segment (with and without the "Exif" header in front) and as a camera
// file, the fields and thumbnail written back as a block and read again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/formats/EXIF.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxEXIFHeader.h"
#include "imaging/model/PxStreams.h"

using namespace vindral;

namespace {

void RoundTrip(TIOParamsVals& Params) {
  std::vector<uint8_t> block = SaveEXIFToBuffer(Params, true);
  if (block.empty()) return;
  TIOParamsVals again;
  LoadEXIFFromAPP1(block.data(), static_cast<int>(block.size()), again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 1 << 20) return 0;
  std::vector<uint8_t> segment(kEXIFHeader, kEXIFHeader + sizeof(kEXIFHeader));
  segment.insert(segment.end(), Data, Data + Size);
  TIOParamsVals params;
  if (LoadEXIFFromAPP1(segment.data(), static_cast<int>(segment.size()), params)) RoundTrip(params);
  TIOParamsVals plain;
  LoadEXIFFromAPP1(Data, static_cast<int>(Size), plain);

  TPxMemStream stream(Data, static_cast<int64_t>(Size));
  int64_t header = FindTIFFHeader(stream);
  if (header >= 0) {
    stream.SetPosition(header);
    TIOParamsVals camera;
    LoadEXIFFromRawStream(stream, camera);
    TIOParamsVals block;
    LoadEXIFFromTIFFStream(stream, block);
  }
  return 0;
}
