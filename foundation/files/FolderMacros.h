#pragma once
// Expansion of folder macros such as %APPDATA% or %TEMP% in paths. Macros
// with a plain Linux counterpart give that folder (the XDG folders of the
// user, the temporary folder); the others read their registry value as they
// always have, and the Windows folders give the empty string.

#include <string>

namespace vindral {

// Replaces the known macros, compared without case; percent signs that start
// no known macro stay as they stand.
std::string DecodePath(const std::string& Path);

}  // namespace vindral
