#pragma once
// The Photoshop reader and writer: the merged image in every colour mode
// and depth the format has a layout for, the layers with their opacity,
// visibility, names and user masks, and the image resources for resolution,
// palette transparency, ICC profile and XMP.

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxLayer.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Bitmap may be nullptr (no merged image is decoded), Layers too (no layers
// are read). Layers are read when LoadLayers is set or the file has at most
// one; the merged image is then skipped when layers came back. A header
// DetectPSD refuses, or data that ends before what the file declares, sets
// the abort flag.
void ReadPSDStream(TStream& Stream, TPxBitmap* Bitmap, TIOParamsVals& Params, const TProgressRec& Progress,
                   bool LoadLayers, TPxLayerList* Layers);

// Bitmap is the merged image (written with its alpha as an extra channel
// when there are no layers); the layers are written from copies, converted
// to the merged image's colour mode. px32f and empty bitmaps set the abort
// flag and write nothing.
void WritePSDStream(TStream& Stream, TIOParamsVals& Params, const TProgressRec& Progress, const TPxLayerList* Layers,
                    TPxBitmap* Bitmap);

}  // namespace vindral
