// Fuzz target of the CUT picture reader, loaded by the extension .cut.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("cut")
