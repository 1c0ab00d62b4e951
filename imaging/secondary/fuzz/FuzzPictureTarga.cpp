// Fuzz target of the Targa picture reader, loaded by the extension .tga.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("tga")
