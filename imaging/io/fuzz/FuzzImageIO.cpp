// Feeds arbitrary bytes to everything of the image I/O that reads outside
// data without a codec: content detection and its probes, the image
// counters, the IPTC and annotation readers and the by-name parameter access.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/io/CodecTable.h"
#include "imaging/io/FormatDetection.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxIPTCInfoList.h"
#include "imaging/io/PxImagingAnnot.h"
#include "imaging/model/PxStreams.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPxMemStream AStream(Data, static_cast<int64_t>(Size));
  DetectStreamFormat(AStream);
  for (int AId : {int{ioTIFF}, ioRAW}) {
    AStream.SetPosition(0);
    BuiltInCodecDetects(ioTIFF, AId, AStream);
  }
  // HD Photo files are TIFF-structured; their own codec tells them apart.
  AStream.SetPosition(0);
  BuiltInCodecDetects(ioHDP, ioHDP, AStream);
  for (bool (*Probe)(TStream&) : {DetectCameraRaw, TryICO, TryCUR, DetectTGA, TryPXM, DetectDCX, TryWMF, TryEMF,
                                  DetectPSD, IsLayersAndObjectsStream}) {
    AStream.SetPosition(0);
    Probe(AStream);
  }
  AStream.SetPosition(0);
  BuiltInCodecImageCount(ioTIFF, AStream);
  CountGIFImages(AStream);
  CountDCXPages(AStream);
  BuiltInCodecDetects(ioJPEG, ioJPEG, AStream);
  while (!PNMReadToken(AStream).empty()) {
  }

  TPxIPTCInfoList AIptc;
  AIptc.LoadFromBuffer(Data, static_cast<int>(Size));
  AIptc.SaveToBuffer(true);
  TPxImagingAnnot Annot;
  Annot.LoadFromBuffer(Data, static_cast<int64_t>(Size));
  Annot.SaveToBuffer();

  // The first line a key, the rest its value.
  const std::string AText(reinterpret_cast<const char*>(Data), Size);
  const size_t ALine = AText.find('\n');
  TIOParamsVals AParams;
  AParams.ColorMap.resize(4);
  const std::string AKey = AText.substr(0, ALine);
  const std::string AValue = ALine == std::string::npos ? std::string() : AText.substr(ALine + 1);
  AParams.SetProperty(AKey, AValue);
  AParams.GetProperty(AKey);
  return 0;
}
