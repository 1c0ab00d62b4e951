#pragma once
// Memory blocks of the bitmap and its work buffers. All of them return nil on
// failure instead of raising, and all of them hand out zeroed memory, so a
// fresh image never shows what the heap held before.

#include <cstddef>

namespace vindral {

void* GlobalAllocZero(size_t Size);
void GlobalFreeAndNil(void*& P);
// A block for pixels: its first bytes record how it was obtained.
void* AllocLargeBlock(size_t Size);
void FreeLargeBlock(void* P);
// How many large blocks were served from the spare of a freed one, and
// whether a spare is held now (it is given back after two seconds unused).
size_t LargeBlocksReused();
bool LargeBlockSpareHeld();
// P becomes a new heap block, or nil.
void TryGetMem(void*& P, size_t Size);

}  // namespace vindral
