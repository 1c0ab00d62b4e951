// Fuzz target of the EPS picture reader, loaded by the extension .eps.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("eps")
