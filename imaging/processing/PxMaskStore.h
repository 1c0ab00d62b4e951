#pragma once
// The selection store's mask operations: a stored selection combined with,
// copied from or brought back into the view's selection mask. Only the
// stored mask's area is walked; its pixels outside the view's mask are
// ignored.

namespace vindral {

class TPxMask;

// Every stored pixel above 0 is set in View.
void StoreAddTo(TPxMask& View, TPxMask& Stored);
// Every stored pixel above 0 is cleared in View.
void StoreSubtractFrom(TPxMask& View, TPxMask& Stored);
// Within Stored's area, View keeps the stored value where both are set, else 0.
void StoreIntersect(TPxMask& View, TPxMask& Stored);
// A copy of Source (size, depth, bits and box).
void CopyMask(TPxMask& Dest, TPxMask& Source);
// Stored brought back into View: a copy when both have one size; otherwise
// View keeps its size (the picture's) and gets what of Stored lies on it.
void StoreRestoreInto(TPxMask& View, TPxMask& Stored);

}  // namespace vindral
