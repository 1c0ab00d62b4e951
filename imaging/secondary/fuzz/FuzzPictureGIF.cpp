// Fuzz target of the GIF picture reader, loaded by the extension .gif.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("gif")
