#pragma once
// The colour values live with the drawing canvas in platform/.
#include "platform/graphics/Colors.h"
