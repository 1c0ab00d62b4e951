#pragma once
// GBlur lives with the processing kernels; the shell's commands know it
// under its unit name here.

#include "imaging/processing/GBlur.h"
