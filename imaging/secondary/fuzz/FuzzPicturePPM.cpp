// Fuzz target of the PPM picture reader, loaded by the extension .ppm.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("ppm")
