#pragma once
// The rules of the browser window that need no window: which popup items
// are enabled, the settings record and its table, and the three walks over
// the pictures (all, checked, selected) that scripts use.

#include <functional>
#include <string>

namespace vindral {

// ---- popup menu ---------------------------------------------------------------------
struct TBrowserMenuState {
  bool Open = false, Copy = false, Move = false, Rename = false, Erase = false, Prop = false;
  bool CheckAll = true, UncheckAll = true;
};
// "Verschieben...", "Umbenennen..." and "Löschen" stay disabled whatever
// the selection.
TBrowserMenuState PopupMenuState(int SelectedCount);

// ---- settings "Vindral\Browser" -------------------------------------------------------
inline constexpr const char* kBrowserSettingsKey = "Vindral\\Browser";
inline constexpr int kBrowserColumns = 10;
extern const int kBrowserColumnWidths[kBrowserColumns];

struct TBrowserSettings {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int TreeWidth = 200, PreviewHeight = 201;
  std::string Dir;
  int Page = 0;  // 0 "Bilder", 1 "Liste"
  int ColWidth[kBrowserColumns] = {120, 120, 80, 60, 120, 120, 120, 120, 120, 120};
  int ColPos[kBrowserColumns] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
};
// Reads every value that is there into S (what is missing keeps the value
// S holds) or writes all of them; one table serves both ways. Column
// positions that are no order of 0..9 are left as they were.
void ReadBrowserSettings(TBrowserSettings& S);
void WriteBrowserSettings(const TBrowserSettings& S);

// ---- the picture walks ----------------------------------------------------------------
// Kind 0 every picture, 1 the checked ones, 2 the selected ones. Cursors
// are positions in the list; a new folder or a deletion resets them.
class TPictureWalk {
 public:
  using TTest = std::function<bool(int Index)>;
  // The first index of Kind (-1 for none); Count 0 resets every cursor.
  // Another kind gives -1 and changes nothing.
  int First(int Kind, int Count, const TTest& Checked, const TTest& Selected);
  // The next index of Kind after its cursor; -1 when the cursor is none.
  int Next(int Kind, int Count, const TTest& Checked, const TTest& Selected);
  void Reset();

 private:
  int Find(int Kind, int From, int Count, const TTest& Checked, const TTest& Selected) const;
  int FCursor[3] = {-1, -1, -1};
};

}  // namespace vindral
