// Fuzz target of the PCX picture reader, loaded by the extension .pcx.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("pcx")
