#pragma once
// Global memory blocks as the clipboard and the packed-DIB exchange pass them
// around: a handle that is also the address of the block (as for fixed
// memory), with its size kept in front of it.

#include <cstddef>
#include <cstdint>

namespace vindral {

using HGLOBAL = void*;

constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GMEM_DDESHARE = 0x2000;
constexpr uint32_t GMEM_SHARE = 0x2000;
constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr uint32_t GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// nullptr when the memory cannot be had. Blocks are always zero-filled.
HGLOBAL GlobalAlloc(uint32_t Flags, size_t Bytes);
// The block's address (the handle itself); nullptr for nullptr.
void* GlobalLock(HGLOBAL Mem);
bool GlobalUnlock(HGLOBAL Mem);
// The size asked for at allocation; 0 for nullptr.
size_t GlobalSize(HGLOBAL Mem);
// Frees the block; returns nullptr as the system's call does on success.
HGLOBAL GlobalFree(HGLOBAL Mem);

}  // namespace vindral
