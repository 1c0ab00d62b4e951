#include "imaging/io/PxImageIOUnit.h"

#include "imaging/formats/GIFLZW.h"
#include "imaging/formats/PxIOPlugins.h"
#include "imaging/formats/tiff/TIFFLZW.h"
#include "imaging/io/ColorConvertRow.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/PxURLDownload.h"
#include "imaging/model/PxColorSpaces.h"
#include "imaging/model/PxFileBuffer.h"
#include "imaging/model/PxQuantizer.h"

namespace vindral {

void InitializeImageIO() {
  DefaultGIFLZWDecoder = DecodeGIFLZW;
  DefaultGIFLZWEncoder = EncodeGIFLZW;
  DefaultTIFFLZWDecoder = DecodeTIFFLZW;
  DefaultTIFFLZWEncoder = EncodeTIFFLZW;
  TempDirectory.clear();
  // The URL library binds on the first download (DownloadURL and the
  // dispatcher bind when unbound), so a start that loads no URL never
  // loads it.
  ColorConvertProc = ConvertColorRow;
  EnableCMS = false;
  IOPlugins().clear();
  QuantizerMethod = -1;
  QuantizerQuality = -1;
  BufferedReadsRelative = false;
}

void FinalizeImageIO() {
  FreeCMYKProfiles();
  UnloadIOPlugins();
  FreeFileFormats();
  FreeURLSupport();
}

}  // namespace vindral
