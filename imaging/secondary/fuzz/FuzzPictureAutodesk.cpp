// Fuzz target of the Autodesk picture reader, loaded by the extension .cel.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("cel")
