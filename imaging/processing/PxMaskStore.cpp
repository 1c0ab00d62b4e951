/*
 * Merges a stored selection mask into the view's mask pixel by pixel, or replaces one mask by
 * another through Assign. The pixel loops run over the stored mask's size, so view pixels beyond
 * it keep their values.
 */
#include "imaging/processing/PxMaskStore.h"

#include "imaging/model/PxMask.h"

namespace vindral {

void StoreAddTo(TPxMask& View, TPxMask& Stored) {
  for (int Y = 0; Y < Stored.Height(); ++Y)
    for (int X = 0; X < Stored.Width(); ++X)
      if (const int V = Stored.GetPixel(X, Y); V > 0) View.SetPixel(X, Y, V);
}

void StoreSubtractFrom(TPxMask& View, TPxMask& Stored) {
  for (int Y = 0; Y < Stored.Height(); ++Y)
    for (int X = 0; X < Stored.Width(); ++X)
      if (Stored.GetPixel(X, Y) > 0) View.SetPixel(X, Y, 0);
}

void StoreIntersect(TPxMask& View, TPxMask& Stored) {
  for (int Y = 0; Y < Stored.Height(); ++Y)
    for (int X = 0; X < Stored.Width(); ++X) {
      const int S = Stored.GetPixel(X, Y);
      // A stored 200 over a view value of 90 gives 200; over 0 it gives 0.
      View.SetPixel(X, Y, S > 0 && View.GetPixel(X, Y) > 0 ? S : 0);
    }
}

void CopyMask(TPxMask& Dest, TPxMask& Source) {
  Dest.Assign(&Source);
}

void StoreRestoreInto(TPxMask& View, TPxMask& Stored) {
  if (View.Width() == Stored.Width() && View.Height() == Stored.Height()) {
    View.Assign(&Stored);
    return;
  }
  // A mask of another size than the picture would be dropped by the view.
  View.Clear();
  // On the cleared mask, adding amounts to copying the overlap.
  StoreAddTo(View, Stored);
}

}  // namespace vindral
