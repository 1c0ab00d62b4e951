#pragma once
// The rules of the main window's commands that need no window: the
// selection presets and the selection store, the image information text, the capture hot key and delay, the debugger
// address, the store popup's enabled items and the blend of "Optimieren".

#include <cstdint>
#include <string>
#include <vector>

namespace vindral {

class TIOParamsVals;
class TPxMask;

// ---- "Auswahl anpassen" ------------------------------------------------------------
struct TSelectionPreset {
  const char* Caption;
  bool Ratio;      // false: a fixed size
  bool KeepWidth;  // ratio entries only
  int A, B;        // width x height, or n : d
};
// The 26 entries, by menu tag.
const std::vector<TSelectionPreset>& SelectionPresets();
inline constexpr int kSelectionPresetSeparatorsAfter[] = {4, 9, 17};

enum class TAdjustResult : uint8_t { Ok, NeedsSelection, TooSmall };
struct TAdjustRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};
// Where preset Tag puts the selection; Sel* is the current selection's
// inclusive box (used by ratio entries only, HasSelection tells whether
// there is one).
TAdjustResult AdjustSelection(int Tag, int ImageWidth, int ImageHeight, bool HasSelection, int SelX1, int SelY1,
                              int SelX2, int SelY2, TAdjustRect& Out);

// ---- selection store ---------------------------------------------------------------------
// The popup's items "Speichern", "Wiederherstellen", "Hinzufügen",
// "Abziehen", "Schnittmenge", "Löschen".
struct TStorePopupState {
  bool Save = true, Restore = false, Add = false, Subtract = false, Intersect = false, Clear = false;
};
struct TStorePopupFacts {
  bool SlotHoldsMask = false;
  bool ViewHasSelection = false;
};
TStorePopupState StorePopupState(const TStorePopupFacts& Facts);

// ---- window tiling --------------------------------------------------------------------
struct TTileRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};
// Count windows over an area of Width x Height: "Aufteilen &Horizontal"
// stacks full-width rows, "Aufteilen &Vertikal" puts full-height columns
// side by side; the last one takes what the division leaves.
std::vector<TTileRect> TileWindows(int Count, int Width, int Height, bool Horizontal);

// ---- "Bild&info..." --------------------------------------------------------------------------
// The 20 lines of the information dialog.
std::vector<std::string> ImageInfoLines(const TIOParamsVals& Params);
// "Belichtung: ..." for an exposure time in seconds.
std::string ExposureLine(double Seconds);

// ---- capture -----------------------------------------------------------------------------------
enum class TCaptureModifier : uint8_t { None, Shift, Ctrl, Alt };
struct TCaptureHotkey {
  TCaptureModifier Modifier = TCaptureModifier::None;
  int FunctionKey = 11;  // 1..12
  int VirtualKey() const { return 111 + FunctionKey; }
};
// "[Shift+|Strg+|Alt+]F1".."F12"; False for anything else.
bool ParseCaptureHotkey(const std::string& Text, TCaptureHotkey& Hotkey);
// The 48 entries of the settings dialog's list: F1..F12, then with
// "Shift+", "Alt+" and "Strg+".
std::vector<std::string> CaptureHotkeyList();
// The stored delay as the capture waits it: 1..99 seconds.
int CaptureDelaySeconds(int Stored);

// ---- debugger ---------------------------------------------------------------------------------
// The address as typed into the padded edit, without any blank.
std::string DebuggerAddressText(const std::string& Edit);

// ---- "Optimieren" ---------------------------------------------------------------------------
// Near an edge (EdgeRed != 0) the blurred value weighs 1 to 3 against the
// original, elsewhere 7 to 1.
inline uint8_t OptimiseBlend(uint8_t Blurred, uint8_t Original, uint8_t EdgeRed) {
  return EdgeRed != 0 ? static_cast<uint8_t>((Blurred + 3 * Original) / 4)
                      : static_cast<uint8_t>((7 * Blurred + Original) / 8);
}

}  // namespace vindral
