#pragma once
// The format routine behind Format1 .. Format5: "%" [index ":"] ["-"]
// [width] ["." precision] type, with the types d, u, e, f, g, n, m, p, s and
// x in either case, "*" for a width or precision taken from the next
// argument, and "%%" for a percent sign. Texts are Windows-1252.

#include <string>
#include <vector>

#include "script/engine/vsVariant.h"

namespace vindral::qhlib {

// With Strict every value keeps its variant type (a string is no number);
// otherwise each is converted as its specifier asks. A specifier that does
// not fit its value, or a missing value, raises the format error
// (EConvertError).
std::string FormatValues(const std::string& AFormat, const std::vector<Variant>& AArgs, bool Strict);

}  // namespace vindral::qhlib
