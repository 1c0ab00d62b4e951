#pragma once
// The class registry form streaming finds classes in by name: the classes
// registered here, and every class the bridge registered (a bridge class is
// loadable from form files as soon as scripts can see it).

#include <string>

#include "script/image_api/VCLWrapper.h"

namespace vindral::vcl {

void RegisterClass(TVCLClass AClass);
// The class of that name (compared without case); null when none.
TVCLClass GetClass(const std::string& AClassName);

}  // namespace vindral::vcl
