/*
 * Holds three independent sets of rules that touch no widget. The popup state is computed from the
 * selection count alone. Settings pass through one table of pointers into a record, so reading and
 * writing share the same keys and ranges. The walks keep one cursor per kind: First places it,
 * Next moves it on, and a cursor of -1 means the walk has ended or never begun.
 */
#include "app/browse/BrowserRules.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "foundation/settings/SettingsTable.h"

namespace vindral {

TBrowserMenuState PopupMenuState(int SelectedCount) {
  TBrowserMenuState M;
  M.Open = M.Copy = SelectedCount > 0;
  M.Prop = SelectedCount == 1;
  return M;
}

const int kBrowserColumnWidths[kBrowserColumns] = {120, 120, 80, 60, 120, 120, 120, 120, 120, 120};

namespace {

// The one table of the settings: key, field, check. The default is what the
// field holds before reading; a value outside its range is damaged and keeps
// what the window has. ColPos receives the column positions.
std::vector<TSetting> BrowserTable(TBrowserSettings& T, int* ColPos) {
  std::vector<TSetting> Rows = {{"Left", &T.Left},
                                {"Top", &T.Top},
                                {"Width", &T.Width, Within(100, INT_MAX)},
                                {"Height", &T.Height, Within(100, INT_MAX)},
                                {"TreeWidth", &T.TreeWidth, Within(50, INT_MAX)},
                                {"PreviewHeight", &T.PreviewHeight, Within(50, INT_MAX)},
                                {"Page", &T.Page, Within(0, 1)}};
  for (int C = 0; C < kBrowserColumns; ++C)
    Rows.push_back({"Col" + std::to_string(C) + "Width", &T.ColWidth[C], Within(0, 10000)});
  // Positions go through ColPos and not straight into T, so the reader can hold them back until
  // the whole set is checked.
  for (int C = 0; C < kBrowserColumns; ++C)
    Rows.push_back({"Col" + std::to_string(C) + "Pos", &ColPos[C], Within(0, kBrowserColumns - 1)});
  Rows.push_back({"Dir", &T.Dir});
  return Rows;
}

}  // namespace

void ReadBrowserSettings(TBrowserSettings& S) {
  int Pos[kBrowserColumns];
  // Seeding Pos with the current order lets a position that is not stored count with its present
  // value in the check below.
  std::copy(std::begin(S.ColPos), std::end(S.ColPos), Pos);
  ReadSettingsTable(kBrowserSettingsKey, BrowserTable(S, Pos));
  bool Seen[kBrowserColumns] = {};
  bool Order = true;
  for (int P : Pos) {
    // A position seen twice spoils the order. If only Col0Pos is stored, as 1, over the default
    // order, Pos begins 1, 1, 2 and S.ColPos stays as it was.
    Order = Order && !Seen[P];
    Seen[P] = true;
  }
  if (Order) std::copy(std::begin(Pos), std::end(Pos), S.ColPos);
}

void WriteBrowserSettings(const TBrowserSettings& S) {
  // The table needs pointers it may write through, so a const S is copied first; C outlives the
  // call that uses them.
  TBrowserSettings C = S;
  WriteSettingsTable(kBrowserSettingsKey, BrowserTable(C, C.ColPos));
}

// ---- walks --------------------------------------------------------------------------

int TPictureWalk::Find(int Kind, int From, int Count, const TTest& Checked, const TTest& Selected) const {
  for (int I = std::max(From, 0); I < Count; ++I) {
    if (Kind == 0) return I;
    // An empty test matches nothing; calling an empty std::function would throw.
    if (Kind == 1 && Checked && Checked(I)) return I;
    if (Kind == 2 && Selected && Selected(I)) return I;
  }
  return -1;
}

int TPictureWalk::First(int Kind, int Count, const TTest& Checked, const TTest& Selected) {
  // This comes before the check of Kind, so an empty list clears all three cursors even for an
  // unknown kind.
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
  // The search starts one past the cursor. With pictures 2 and 5 checked, First(1) gives 2, Next
  // looks from 3 and gives 5, then stores -1, and later calls stay at -1 until First runs again.
  FCursor[Kind] = Find(Kind, FCursor[Kind] + 1, Count, Checked, Selected);
  return FCursor[Kind];
}

void TPictureWalk::Reset() {
  FCursor[0] = FCursor[1] = FCursor[2] = -1;
}

}  // namespace vindral
