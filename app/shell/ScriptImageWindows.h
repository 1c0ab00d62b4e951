#pragma once
// The document windows of the main window as script images reach them
// (TVinImage.GetFromWindow and PutToWindow), named by the identifiers the
// image script functions hand out.

#include <memory>

#include "script/image_api/VinImageHost.h"

namespace vindral {

class TVindral_Main;

std::unique_ptr<TVinWindowHost> MakeScriptImageWindows(TVindral_Main& Main);

}  // namespace vindral
