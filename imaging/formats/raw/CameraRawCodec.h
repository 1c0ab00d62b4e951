#pragma once
// The camera raw reader (format id 20): identifies the camera, decodes its
// sensor data, develops it and maps it through the output curve into a
// 24-bit or 48-bit bitmap. Beside it the content test and the metadata
// reader of Canon CIFF files. There is no writer.

#include <memory>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;
class TPxImageCodec;

// Reads a camera raw file at offsets from the stream's start (or from its
// position with the relative-stream setting). Bad data set the abort flag;
// the reason, when there is one to tell, goes into Error. A file that ends
// early keeps the rows decoded so far and sets the abort flag too.
void ReadCameraRawStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                         TProgressRec& Progress, std::string* Error = nullptr);

// True when the identification knows the camera of the stream's content;
// the position is restored. Nothing is decoded.
bool IdentifiesCameraRaw(TStream& Stream);

// Make, model, description, firmware and image size of a Canon CIFF file
// into the EXIF fields, and its smallest embedded JPEG as the EXIF
// thumbnail. Always False.
bool ReadCameraRawInfo(TStream& Stream, TIOParamsVals& Params);

std::unique_ptr<TPxImageCodec> NewCameraRawCodec();

}  // namespace vindral
