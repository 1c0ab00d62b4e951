// Fuzz target of the PCD picture reader, loaded by the extension .pcd.
#include "imaging/secondary/fuzz/FuzzPicture.h"

VINDRAL_PICTURE_FUZZER("pcd")
