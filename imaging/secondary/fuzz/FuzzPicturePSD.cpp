// Fuzz target of the PSD picture reader, loaded by the extension .psd.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("psd")
