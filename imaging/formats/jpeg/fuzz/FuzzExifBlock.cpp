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
  std::vector<uint8_t> ABlock = SaveEXIFToBuffer(Params, true);
  if (ABlock.empty()) return;
  TIOParamsVals Again;
  LoadEXIFFromAPP1(ABlock.data(), static_cast<int>(ABlock.size()), Again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 1 << 20) return 0;
  std::vector<uint8_t> Segment(kEXIFHeader, kEXIFHeader + sizeof(kEXIFHeader));
  Segment.insert(Segment.end(), Data, Data + Size);
  TIOParamsVals AParams;
  if (LoadEXIFFromAPP1(Segment.data(), static_cast<int>(Segment.size()), AParams)) RoundTrip(AParams);
  TIOParamsVals Plain;
  LoadEXIFFromAPP1(Data, static_cast<int>(Size), Plain);

  TPxMemStream AStream(Data, static_cast<int64_t>(Size));
  int64_t AHeader = FindTIFFHeader(AStream);
  if (AHeader >= 0) {
    AStream.SetPosition(AHeader);
    TIOParamsVals Camera;
    LoadEXIFFromRawStream(AStream, Camera);
    TIOParamsVals ABlock;
    LoadEXIFFromTIFFStream(AStream, ABlock);
  }
  return 0;
}
