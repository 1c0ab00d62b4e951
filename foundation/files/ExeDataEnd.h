#pragma once
// Where data appended to a program file begins: the end of everything the
// ELF file itself holds (its headers, sections and section table).

#include <cstdint>
#include <string>

namespace vindral {

// For the running program file; 0 when it cannot be read or is no ELF file.
uint32_t GetExeDataEnd();
// For any program file; 0 when it is no ELF file, is damaged, or its data
// ends beyond what 32 bits can count.
uint32_t GetExeDataEnd(const std::string& FileName);

}  // namespace vindral
