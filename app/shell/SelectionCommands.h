#pragma once
// The commands of "A&uswahl" and of the ten selection stores, each acting
// on the main window's active document (nothing without one). The store
// slots are 0 to 9; the main window keeps the store buttons and their
// popup, whose items call these with the pressed slot.

namespace vindral {

class TVindral_Main;

void SelectAll(TVindral_Main& M);
void SelectInvert(TVindral_Main& M);
void SelectNone(TVindral_Main& M);
// "Auswahl anpassen": the preset of menu tag Tag (SelectionPresets).
void SelectAdjust(TVindral_Main& M, int Tag);
// The document's selection into slot Slot.
void StoreSave(TVindral_Main& M, int Slot);
// Slot Slot becomes the selection.
void StoreRestore(TVindral_Main& M, int Slot);
// How: 0 add, 1 subtract, 2 intersect slot Slot with the selection.
void StoreCombine(TVindral_Main& M, int Slot, int How);
void StoreClear(TVindral_Main& M, int Slot);

}  // namespace vindral
