/*
 * Works out, from plain values and without touching a window, what several menu commands and
 * dialogs need: the place of a preset selection, the usable entries of the selection store, window
 * tiles, the lines of the image information, capture hotkeys and delay, and an address text. The
 * functions keep no state between calls; the one shared piece is the constant preset table, which
 * AdjustSelection indexes by the command's tag. Image information passes its numbers through Known
 * before they are formatted or looked up by Choice. Every text that CaptureHotkeyList offers is
 * one that ParseCaptureHotkey accepts.
 */
#include "app/shell/CommandRules.h"

#include <cmath>
#include <cstring>

#include "app/shell/ShellRules.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxMask.h"
#include "platform/rtl/MulDiv.h"

namespace vindral {

// ---- "Auswahl anpassen" ------------------------------------------------------------

const std::vector<TSelectionPreset>& SelectionPresets() {
  // The order is fixed, because a tag is an index into this table: 0 to 9 are pixel sizes, 10 to
  // 25 are ratios. The fields after the caption are Ratio, KeepWidth, A and B. A new row in the
  // middle would shift the tags behind it.
  static const std::vector<TSelectionPreset> Table = {
      {"640 x 480", false, false, 640, 480},          {"800 x 600", false, false, 800, 600},
      {"1024 x 768", false, false, 1024, 768},        {"1280 x 1024", false, false, 1280, 1024},
      {"1600 x 1200", false, false, 1600, 1200},      {"480 x 640", false, false, 480, 640},
      {"600 x 800", false, false, 600, 800},          {"768 x 1024", false, false, 768, 1024},
      {"1024 x 1280", false, false, 1024, 1280},      {"1200 x 1600", false, false, 1200, 1600},
      {"2/1 (Breite beibehalten)", true, true, 2, 1}, {"2/1 (Höhe beibehalten)", true, false, 2, 1},
      {"3/2 (Breite beibehalten)", true, true, 3, 2}, {"3/2 (Höhe beibehalten)", true, false, 3, 2},
      {"4/3 (Breite beibehalten)", true, true, 4, 3}, {"4/3 (Höhe beibehalten)", true, false, 4, 3},
      {"5/4 (Breite beibehalten)", true, true, 5, 4}, {"5/4 (Höhe beibehalten)", true, false, 5, 4},
      {"1/2 (Breite beibehalten)", true, true, 1, 2}, {"1/2 (Höhe beibehalten)", true, false, 1, 2},
      {"2/3 (Breite beibehalten)", true, true, 2, 3}, {"2/3 (Höhe beibehalten)", true, false, 2, 3},
      {"3/4 (Breite beibehalten)", true, true, 3, 4}, {"3/4 (Höhe beibehalten)", true, false, 3, 4},
      {"4/5 (Breite beibehalten)", true, true, 4, 5}, {"4/5 (Höhe beibehalten)", true, false, 4, 5},
  };
  return Table;
}

TAdjustResult AdjustSelection(int Tag, int ImageWidth, int ImageHeight, bool HasSelection, int SelX1, int SelY1,
                              int SelX2, int SelY2, TAdjustRect& Out) {
  // Out is written only when the result is Ok. A tag outside the table also answers TooSmall.
  const auto& Table = SelectionPresets();
  if (Tag < 0 || Tag >= static_cast<int>(Table.size())) return TAdjustResult::TooSmall;
  const TSelectionPreset& P = Table[static_cast<size_t>(Tag)];
  TAdjustRect R;
  if (!P.Ratio) {
    R.Width = P.A;
    R.Height = P.B;
    // Centred in the image: 800 wide with a 640 preset gives 400 - 320 = 80. A negative value for
    // a small image does no harm, as the size test below rejects it.
    R.Left = ImageWidth / 2 - R.Width / 2;
    R.Top = ImageHeight / 2 - R.Height / 2;
  } else {
    if (!HasSelection) return TAdjustResult::NeedsSelection;
    if (P.KeepWidth) {
      // Both corners belong to the selection, hence the + 1: 100 to 299 is 200 wide.
      R.Width = SelX2 - SelX1 + 1;
      // Width 200 at 4/3 gives 200 * 3 / 4 = 150.
      R.Height = MulDiv(R.Width, P.B, P.A);
      R.Left = SelX1;
      // The new height is laid round the middle of the old one: rows 50 to 149 with height 150
      // start at 50 + 49 - 75 = 24.
      R.Top = SelY1 + (SelY2 - SelY1) / 2 - R.Height / 2;
    } else {
      R.Height = SelY2 - SelY1 + 1;
      // The ratio is turned round here: height 150 at 4/3 gives 150 * 4 / 3 = 200.
      R.Width = MulDiv(R.Height, P.A, P.B);
      R.Top = SelY1;
      R.Left = SelX1 + (SelX2 - SelX1) / 2 - R.Width / 2;
    }
  }
  // Must come before the shifting below. Once the size is known to fit, moving the rectangle off
  // one edge cannot push it over the opposite one. A size equal to the image's is allowed.
  if (ImageWidth < R.Width || ImageHeight < R.Height) return TAdjustResult::TooSmall;
  // The rectangle is moved, never cut, so it keeps its size and ratio: left 700 with width 200 in
  // an 800 wide image becomes 600.
  if (R.Left + R.Width > ImageWidth) R.Left = ImageWidth - R.Width;
  if (R.Left < 0) R.Left = 0;
  if (R.Top + R.Height > ImageHeight) R.Top = ImageHeight - R.Height;
  if (R.Top < 0) R.Top = 0;
  Out = R;
  return TAdjustResult::Ok;
}

// ---- selection store ---------------------------------------------------------------------

TStorePopupState StorePopupState(const TStorePopupFacts& Facts) {
  TStorePopupState S;
  S.Restore = S.Clear = Facts.SlotHoldsMask;
  // Combining needs two masks, the stored one and the view's. Restoring and clearing need only the
  // stored one.
  S.Add = S.Subtract = S.Intersect = Facts.SlotHoldsMask && Facts.ViewHasSelection;
  return S;
}

// ---- window tiling --------------------------------------------------------------------

std::vector<TTileRect> TileWindows(int Count, int Width, int Height, bool Horizontal) {
  std::vector<TTileRect> R;
  // Also keeps the division below from meeting a zero Count.
  if (Count <= 0) return R;
  const int Span = Horizontal ? Height : Width;
  const int Step = Span / Count;
  for (int I = 0; I < Count; ++I) {
    // The last window takes what the division leaves over: three windows over 1000 pixels start at
    // 0, 333 and 666, with sizes 333, 333 and 334.
    const int From = I * Step, Size = I == Count - 1 ? Span - From : Step;
    R.push_back(Horizontal ? TTileRect{0, From, Width, Size} : TTileRect{From, 0, Size, Height});
  }
  return R;
}

// ---- "Bild&info..." --------------------------------------------------------------------------

namespace {

// Readers mark a missing number with a negative value; the dialog shows 0.
double Known(double V) {
  // NaN needs its own test, because V < 0 is false for it.
  return V < 0 || std::isnan(V) ? 0 : V;
}
int Known(int V) {
  return V < 0 ? 0 : V;
}

// A value without a name keeps its number in the text, so "Programm: " with 9 becomes "Programm:
// Unbekannt (9)".
std::string Choice(const char* Prefix, int Value, std::initializer_list<std::pair<int, const char*>> Names,
                   const char* Unknown) {
  for (const auto& [Key, Name] : Names)
    if (Key == Value) return std::string(Prefix) + Name;
  return std::string(Prefix) + Unknown + " (" + std::to_string(Value) + ")";
}

}  // namespace

std::string ExposureLine(double T) {
  if (T == 0) return "Belichtung: 0 Sek.";
  if (T >= 1) return "Belichtung: " + GermanFloatText(T) + " Sek.";
  return "Belichtung: 1/" + std::to_string(static_cast<long long>(std::nearbyint(1 / T))) + " Sek.";
}

std::vector<std::string> ImageInfoLines(const TIOParamsVals& P) {
  std::vector<std::string> L;
  L.push_back("Beschreibung: " + P.EXIF_ImageDescription);
  L.push_back("Kameramodell: " + P.EXIF_Model);
  L.push_back("Kamera-Firmware Version: " + P.EXIF_Software);
  L.push_back("Zuletzt bearbeitet: " + P.EXIF_DateTime);
  L.push_back("Copyright: " + P.EXIF_Copyright);
  L.push_back(ExposureLine(Known(P.EXIF_ExposureTime)));
  // Rounded to one decimal: 2.83 becomes 28.3, then 28, then 2.8.
  L.push_back("Blende: " + GermanFloatText(std::nearbyint(Known(P.EXIF_FNumber) * 10) / 10));
  L.push_back(Choice("Programm: ", Known(P.EXIF_ExposureProgram),
                     {{1, "Manuell"},
                      {2, "Programmautomatik"},
                      {3, "Zeitautomatik"},
                      {4, "Blendenautomatik"},
                      {5, "Kreativ"},
                      {6, "Action"},
                      {7, "Porträt"},
                      {8, "Landschaft"}},
                     "Unbekannt"));
  L.push_back("EXIF Version: " + P.EXIF_ExifVersion);
  L.push_back("Originaldatum: " + P.EXIF_DateTimeOriginal);
  L.push_back("Aufnahmedatum: " + P.EXIF_DateTimeDigitized);
  L.push_back("Kompressionsrate: " + GermanFloatText(Known(P.EXIF_CompressedBitsPerPixel)));
  L.push_back("Entfernung: " + GermanFloatText(Known(P.EXIF_SubjectDistance)) + " Meter");
  L.push_back(Choice("Belichtungsmeßmethode: ", Known(P.EXIF_MeteringMode),
                     {{1, "Durchschnitt"},
                      {2, "Zentrumsgewichteter Durchschnitt"},
                      {3, "Spot"},
                      {4, "Multi-Spot"},
                      {5, "Multi-Segment"},
                      {6, "Partiell"},
                      {255, "Andere"}},
                     "Unbekannt"));
  L.push_back(Choice("Weißabgleich: ", Known(P.EXIF_LightSource),
                     {{1, "Tageslicht"},
                      {2, "Neon"},
                      {3, "Wolfram"},
                      {10, "Blitz"},
                      {17, "Standardlicht A"},
                      {18, "Standardlicht B"},
                      {19, "Standardlicht C"},
                      {20, "D55"},
                      {21, "D65"},
                      {22, "D75"},
                      {255, "Anderer"}},
                     "Unbekannt"));
  L.push_back(Choice("Blitz: ", Known(P.EXIF_Flash),
                     {{0, "Nicht verwendet"}, {1, "Ausgelöst"}, {5, "Ausgelöst"}, {7, "Ausgelöst"}}, "Unbekannt"));
  L.push_back("Brennweite: " + GermanFloatText(Known(P.EXIF_FocalLength)));
  L.push_back("Bildbreite: " + std::to_string(Known(P.EXIF_ExifImageWidth)));
  L.push_back("Bildhöhe: " + std::to_string(Known(P.EXIF_ExifImageHeight)));
  L.push_back("Audiodatei: " + P.EXIF_RelatedSoundFile);
  return L;
}

// ---- capture -----------------------------------------------------------------------------------

bool ParseCaptureHotkey(const std::string& Text, TCaptureHotkey& Hotkey) {
  // Filled in first and copied to Hotkey only at the end, so a refused text leaves the caller's
  // hotkey as it was.
  TCaptureHotkey H;
  std::string Rest = Text;
  // At most one modifier is taken off, and case matters. "Shift+Alt+F1" leaves "Alt+F1", which the
  // length test then refuses.
  for (const auto& [Prefix, Mod] :
       {std::pair{"Shift+", TCaptureModifier::Shift}, std::pair{"Strg+", TCaptureModifier::Ctrl},
        std::pair{"Alt+", TCaptureModifier::Alt}})
    if (Rest.rfind(Prefix, 0) == 0) {
      H.Modifier = Mod;
      Rest.erase(0, std::strlen(Prefix));
      break;
    }
  if (Rest.size() < 2 || Rest.size() > 3 || Rest[0] != 'F') return false;
  int N = 0;
  for (size_t I = 1; I < Rest.size(); ++I) {
    if (Rest[I] < '0' || Rest[I] > '9') return false;
    // "F12" is read as 1, then 1 * 10 + 2 = 12.
    N = N * 10 + (Rest[I] - '0');
  }
  // The test for a leading zero refuses "F05", which would otherwise pass as 5. "F13" fails the
  // range.
  if (N < 1 || N > 12 || Rest[1] == '0') return false;
  H.FunctionKey = N;
  Hotkey = H;
  return true;
}

// Gives 48 entries, the twelve plain keys first and then twelve for each modifier.
std::vector<std::string> CaptureHotkeyList() {
  std::vector<std::string> L;
  for (const char* Prefix : {"", "Shift+", "Alt+", "Strg+"})
    for (int N = 1; N <= 12; ++N) L.push_back(std::string(Prefix) + "F" + std::to_string(N));
  return L;
}

// Holds a stored delay within 1 to 99: 0 becomes 1, and 250 becomes 99.
int CaptureDelaySeconds(int Stored) {
  return Stored < 1 ? 1 : Stored > 99 ? 99 : Stored;
}

// ---- debugger ---------------------------------------------------------------------------------

std::string DebuggerAddressText(const std::string& Edit) {
  // Only blanks are dropped, wherever they stand: "00 40 1A" becomes "00401A". Nothing checks that
  // the rest is a number.
  std::string S;
  for (char C : Edit)
    if (C != ' ') S += C;
  return S;
}

}  // namespace vindral
