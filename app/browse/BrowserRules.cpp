#include "app/browse/BrowserRules.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "foundation/SettingsStore.h"

namespace vindral {

TBrowserMenuState PopupMenuState(int SelectedCount) {
  TBrowserMenuState M;
  M.Open = M.Copy = SelectedCount > 0;
  M.Prop = SelectedCount == 1;
  return M;
}

const int kBrowserColumnWidths[kBrowserColumns] = {120, 120, 80, 60, 120, 120, 120, 120, 120, 120};

namespace {

struct TIntSetting {
  std::string Key;
  int* Field;
  int Min, Max;
};

// The one table of the settings: key, field, clamp. The default is what
// the field holds before reading. ColPos receives the column positions.
std::vector<TIntSetting> IntTable(TBrowserSettings& T, int* ColPos) {
  std::vector<TIntSetting> Ints = {{"Left", &T.Left, INT_MIN, INT_MAX},
                                   {"Top", &T.Top, INT_MIN, INT_MAX},
                                   {"Width", &T.Width, 100, INT_MAX},
                                   {"Height", &T.Height, 100, INT_MAX},
                                   {"TreeWidth", &T.TreeWidth, 50, INT_MAX},
                                   {"PreviewHeight", &T.PreviewHeight, 50, INT_MAX},
                                   {"Page", &T.Page, 0, 1}};
  for (int C = 0; C < kBrowserColumns; ++C)
    Ints.push_back({"Col" + std::to_string(C) + "Width", &T.ColWidth[C], 0, 10000});
  for (int C = 0; C < kBrowserColumns; ++C)
    Ints.push_back({"Col" + std::to_string(C) + "Pos", &ColPos[C], 0, kBrowserColumns - 1});
  return Ints;
}

}  // namespace

void ReadBrowserSettings(TBrowserSettings& S) {
  int Pos[kBrowserColumns];
  std::copy(std::begin(S.ColPos), std::end(S.ColPos), Pos);
  for (const TIntSetting& I : IntTable(S, Pos)) {
    const int V = SettingsReadInteger(kBrowserSettingsKey, I.Key, *I.Field);
    // A value outside its range is damaged and keeps what the window has.
    if (V >= I.Min && V <= I.Max) *I.Field = V;
  }
  S.Dir = SettingsReadString(kBrowserSettingsKey, "Dir", S.Dir);
  bool Seen[kBrowserColumns] = {};
  bool Order = true;
  for (int P : Pos) {
    Order = Order && !Seen[P];
    Seen[P] = true;
  }
  if (Order) std::copy(std::begin(Pos), std::end(Pos), S.ColPos);
}

void WriteBrowserSettings(const TBrowserSettings& S) {
  TBrowserSettings C = S;
  SettingsCreateKey(kBrowserSettingsKey);
  for (const TIntSetting& I : IntTable(C, C.ColPos)) SettingsWriteInteger(kBrowserSettingsKey, I.Key, *I.Field);
  SettingsWriteString(kBrowserSettingsKey, "Dir", C.Dir);
}

// ---- walks --------------------------------------------------------------------------

int TPictureWalk::Find(int Kind, int From, int Count, const TTest& Checked, const TTest& Selected) const {
  for (int I = std::max(From, 0); I < Count; ++I) {
    if (Kind == 0) return I;
    if (Kind == 1 && Checked && Checked(I)) return I;
    if (Kind == 2 && Selected && Selected(I)) return I;
  }
  return -1;
}

int TPictureWalk::First(int Kind, int Count, const TTest& Checked, const TTest& Selected) {
  if (Count <= 0) {
    Reset();
    return -1;
  }
  if (Kind < 0 || Kind > 2) return -1;
  FCursor[Kind] = Find(Kind, 0, Count, Checked, Selected);
  return FCursor[Kind];
}

int TPictureWalk::Next(int Kind, int Count, const TTest& Checked, const TTest& Selected) {
  if (Kind < 0 || Kind > 2 || FCursor[Kind] < 0) return -1;
  FCursor[Kind] = Find(Kind, FCursor[Kind] + 1, Count, Checked, Selected);
  return FCursor[Kind];
}

void TPictureWalk::Reset() {
  FCursor[0] = FCursor[1] = FCursor[2] = -1;
}

}  // namespace vindral
