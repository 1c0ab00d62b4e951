// Fuzz target of the TIFF picture reader, loaded by the extension .tif.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("tif")
