#pragma once
// The 123 picture-change effects of the slideshow designer, index 0..122.

#include <string>
#include <vector>

namespace vindral {

const std::vector<std::string>& SlideEffectNames();

}  // namespace vindral
