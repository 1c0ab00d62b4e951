#pragma once
// The checksum the debugger keeps of every opened script text.

#include <string>
#include <string_view>

namespace vindral {

// The lowercase hexadecimal MD5 digest of Text's bytes.
std::string MD5Hex(std::string_view Text);

}  // namespace vindral
