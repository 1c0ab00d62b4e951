// Feeds arbitrary bytes to everything of the image I/O that reads outside
// data without a codec: content detection and its probes, the image
// counters, the IPTC and annotation readers and the by-name parameter access.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/io/FormatDetection.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/io/PxIPTCInfoList.h"
#include "imaging/io/PxImagingAnnot.h"
#include "imaging/model/PxStreams.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPxMemStream stream(Data, static_cast<int64_t>(Size));
  DetectStreamFormat(stream);
  for (int id : {int{ioTIFF}, ioRAW, ioHDP}) {
    stream.SetPosition(0);
    BuiltInCodecDetects(ioTIFF, id, stream);
  }
  for (bool (*probe)(TStream&) : {DetectCameraRaw, TryICO, TryCUR, DetectTGA, TryPXM, DetectDCX, TryWMF, TryEMF,
                                  DetectPSD, IsLayersAndObjectsStream}) {
    stream.SetPosition(0);
    probe(stream);
  }
  stream.SetPosition(0);
  BuiltInCodecImageCount(ioTIFF, stream);
  CountGIFImages(stream);
  CountDCXPages(stream);
  BuiltInCodecDetects(ioJPEG, ioJPEG, stream);
  while (!PNMReadToken(stream).empty()) {
  }

  TPxIPTCInfoList iptc;
  iptc.LoadFromBuffer(Data, static_cast<int>(Size));
  iptc.SaveToBuffer(true);
  TPxImagingAnnot annot;
  annot.LoadFromBuffer(Data, static_cast<int64_t>(Size));
  annot.SaveToBuffer();

  // The first line a key, the rest its value.
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  const size_t line = text.find('\n');
  TIOParamsVals params;
  params.ColorMap.resize(4);
  const std::string key = text.substr(0, line);
  const std::string value = line == std::string::npos ? std::string() : text.substr(line + 1);
  params.SetProperty(key, value);
  params.GetProperty(key);
  return 0;
}
