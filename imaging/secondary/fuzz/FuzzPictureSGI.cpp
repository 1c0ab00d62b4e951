// Fuzz target of the SGI picture reader, loaded by the extension .sgi.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("sgi")
