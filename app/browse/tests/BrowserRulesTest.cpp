/*
 * Checks the browser's rules without a window: the popup menu state, the stored settings and the
 * walks over pictures. The settings tests go through the real settings functions and the registry
 * file behind them. MissingSettingsKeepTheCurrentValues passes only if that store holds no browser
 * settings from another test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "TestSupport.h"
#include "app/browse/BrowserRules.h"
#include "foundation/settings/SettingsStore.h"
#include "platform/registry/RegistryStore.h"

using namespace vindral;

// Open and Copy need at least one selected picture, Prop exactly one. Move, Rename and Erase stay
// off at every count, and the two check commands stay on even with nothing selected.
TEST(BrowserRules, PopupEnablingBySelection) {
  struct Case {
    int Selected;
    bool Open, Copy, Prop;
  } Cases[] = {{0, false, false, false}, {1, true, true, true}, {2, true, true, false}, {5, true, true, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Selected);
    const TBrowserMenuState M = PopupMenuState(C.Selected);
    EXPECT_EQ(M.Open, C.Open);
    EXPECT_EQ(M.Copy, C.Copy);
    EXPECT_EQ(M.Prop, C.Prop);
    EXPECT_FALSE(M.Move || M.Rename || M.Erase);
    EXPECT_TRUE(M.CheckAll && M.UncheckAll);
  }
}

TEST(BrowserRules, SettingsRoundTripAndDamagedValues) {
  TBrowserSettings S;
  S.Left = 12, S.Top = -3, S.Width = 700, S.Height = 500, S.TreeWidth = 250, S.PreviewHeight = 150;
  S.Dir = "/tmp/Bilder ä";
  S.Page = 1;
  S.ColWidth[4] = 77;
  // Each position from 0 to 9 occurs once, so this is a valid order; column 1 stands last.
  const int Pos[] = {0, 9, 1, 2, 3, 4, 5, 6, 7, 8};
  std::copy(std::begin(Pos), std::end(Pos), S.ColPos);
  WriteBrowserSettings(S);
  // Reads single values by name, so that a key renamed in both the writer and the reader is still
  // noticed.
  EXPECT_EQ(SettingsReadInteger(kBrowserSettingsKey, "Col4Width", 0), 77);
  EXPECT_EQ(SettingsReadInteger(kBrowserSettingsKey, "Col1Pos", 0), 9);
  EXPECT_EQ(SettingsReadString(kBrowserSettingsKey, "Dir", ""), "/tmp/Bilder ä");

  TBrowserSettings R;
  ReadBrowserSettings(R);
  EXPECT_EQ(R.Left, 12);
  EXPECT_EQ(R.Top, -3);
  EXPECT_EQ(R.TreeWidth, 250);
  EXPECT_EQ(R.PreviewHeight, 150);
  EXPECT_EQ(R.Dir, S.Dir);
  EXPECT_EQ(R.Page, 1);
  EXPECT_EQ(R.ColWidth[4], 77);
  EXPECT_TRUE(std::equal(std::begin(Pos), std::end(Pos), R.ColPos));

  // Out of range, or positions that are no order: what the window has stays.
  SettingsWriteInteger(kBrowserSettingsKey, "Page", 7);
  SettingsWriteInteger(kBrowserSettingsKey, "TreeWidth", 3);
  // Column 1 already holds position 9, so 9 now occurs twice and 1 not at all. The whole order is
  // refused, not just this column.
  SettingsWriteInteger(kBrowserSettingsKey, "Col2Pos", 9);
  // A fresh record, so the values expected below are its defaults and not those of S.
  TBrowserSettings D;
  ReadBrowserSettings(D);
  EXPECT_EQ(D.Page, 0);
  EXPECT_EQ(D.TreeWidth, 200);
  for (int C = 0; C < kBrowserColumns; ++C) EXPECT_EQ(D.ColPos[C], C);
}

// Values off every default and inside every check.
TBrowserSettings EarlierValues() {
  TBrowserSettings S;
  S.Left = -8, S.Top = 31, S.Width = 1024, S.Height = 768, S.TreeWidth = 260, S.PreviewHeight = 180;
  S.Dir = "/home/bilder/Urlaub ä";
  S.Page = 1;
  // Column 0 gets width 50 and position 9, column 9 width 113 and position 0. As the order is
  // reversed over ten columns, no column keeps its own index. Changing a value here also requires
  // a new data file.
  for (int C = 0; C < kBrowserColumns; ++C) S.ColWidth[C] = 50 + 7 * C, S.ColPos[C] = kBrowserColumns - 1 - C;
  return S;
}

// The registry file the browser wrote with EarlierValues() before its record
// was read through the common settings table.
std::filesystem::path EarlierFile() {
  return vindral::testing::TestSourceFolder() / "data" / "browser-settings.reg";
}

// Guards the stored format in both directions: the text written today must equal the kept file
// byte for byte, and that file must read back as the same values.
TEST(BrowserRules, SettingsReadTheEarlierFileAndWriteItsTextAgain) {
  WriteBrowserSettings(EarlierValues());
  const std::string Written = vindral::testing::ReadFileBytes(RegistryStore::Instance().FilePath());
  // With this variable set, the test writes the current text to the path it names and skips the
  // comparison; this is how the data file can be made again.
  if (const char* Out = std::getenv("VINDRAL_WRITE_EARLIER_SETTINGS")) {
    vindral::testing::WriteFileBytes(Out, Written);
    GTEST_SKIP() << "wrote " << Out;
  }
  // EXPECT rather than ASSERT, so the reading half still runs when the text differs.
  EXPECT_EQ(Written, vindral::testing::ReadFileBytes(EarlierFile()));

  vindral::testing::WriteFileBytes(RegistryStore::Instance().FilePath(),
                                   vindral::testing::ReadFileBytes(EarlierFile()));
  TBrowserSettings R;
  ReadBrowserSettings(R);
  const TBrowserSettings E = EarlierValues();
  EXPECT_EQ(R.Left, E.Left);
  EXPECT_EQ(R.Top, E.Top);
  EXPECT_EQ(R.Width, E.Width);
  EXPECT_EQ(R.Height, E.Height);
  EXPECT_EQ(R.TreeWidth, E.TreeWidth);
  EXPECT_EQ(R.PreviewHeight, E.PreviewHeight);
  EXPECT_EQ(R.Dir, E.Dir);
  EXPECT_EQ(R.Page, E.Page);
  EXPECT_TRUE(std::equal(std::begin(E.ColWidth), std::end(E.ColWidth), R.ColWidth));
  EXPECT_TRUE(std::equal(std::begin(E.ColPos), std::end(E.ColPos), R.ColPos));
}

TEST(BrowserRules, MissingSettingsKeepTheCurrentValues) {
  TBrowserSettings S;
  S.Left = 5, S.Width = 640, S.Height = 480;
  ReadBrowserSettings(S);
  EXPECT_EQ(S.Left, 5);
  EXPECT_EQ(S.Width, 640);
  // Not set above, so these are the record's own defaults; a missing value must not turn into 0.
  EXPECT_EQ(S.TreeWidth, 200);
  EXPECT_EQ(S.PreviewHeight, 201);
  EXPECT_EQ(S.Dir, "");
}

// Kind 0 walks all entries, 1 the checked and 2 the selected ones; another kind finds nothing.
TEST(BrowserRules, PictureWalks) {
  const bool Checked[] = {false, true, false, true, false};
  const bool Selected[] = {true, false, false, false, true};
  auto IsChecked = [&](int I) { return Checked[I]; };
  auto IsSelected = [&](int I) { return Selected[I]; };
  // Takes the walk by reference because the cursor lives in it. The loop relies on -1 at the end.
  auto Walk = [&](TPictureWalk& W, int Kind) {
    std::vector<int> Out;
    for (int I = W.First(Kind, 5, IsChecked, IsSelected); I >= 0; I = W.Next(Kind, 5, IsChecked, IsSelected))
      Out.push_back(I);
    return Out;
  };
  // One object serves all three walks, as First starts its kind from the top.
  TPictureWalk W;
  EXPECT_EQ(Walk(W, 0), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Walk(W, 1), (std::vector<int>{1, 3}));
  EXPECT_EQ(Walk(W, 2), (std::vector<int>{0, 4}));
  EXPECT_EQ(W.First(3, 5, IsChecked, IsSelected), -1);
  EXPECT_EQ(W.Next(3, 5, IsChecked, IsSelected), -1);

  // Next without First, and after the end, gives none.
  TPictureWalk Fresh;
  EXPECT_EQ(Fresh.Next(2, 5, IsChecked, IsSelected), -1);
  EXPECT_EQ(Fresh.First(0, 5, IsChecked, IsSelected), 0);
  // Entries 0 and 4 are selected, but only kind 0 was started: each kind has its own cursor.
  EXPECT_EQ(Fresh.Next(2, 5, IsChecked, IsSelected), -1);
  // No checked entry: First and Next of kind 1 both give none.
  auto None = [](int) { return false; };
  EXPECT_EQ(Fresh.First(1, 5, None, None), -1);
  EXPECT_EQ(Fresh.Next(1, 5, None, None), -1);
  // An empty list resets every cursor.
  EXPECT_EQ(Fresh.First(0, 0, None, None), -1);
  // The First of kind 0 further up had stopped at entry 0, so without the reset this Next would
  // give 1.
  EXPECT_EQ(Fresh.Next(0, 5, None, None), -1);
  // A cursor beyond a shortened list ends the walk.
  TPictureWalk Short;
  Short.First(0, 5, None, None);
  Short.Next(0, 5, None, None);
  Short.Next(0, 5, None, None);
  // The cursor stands at 2 after First and two Next calls, already outside a list of 2 entries.
  EXPECT_EQ(Short.Next(0, 2, None, None), -1);
}
