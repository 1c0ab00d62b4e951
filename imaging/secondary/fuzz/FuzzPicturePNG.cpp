// Fuzz target of the PNG picture reader, loaded by the extension .png.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("png")
