// Fuzz target of the PSP picture reader, loaded by the extension .psp.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("psp")
