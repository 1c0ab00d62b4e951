// Fuzz target of the RLA picture reader, loaded by the extension .rla.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("rla")
