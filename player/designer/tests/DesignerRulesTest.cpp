/*
 * Checks the designer's rules on plain values, without opening a window: the caption, the enabled
 * controls, leaving unsaved work, thumbnail sizes, picture lists, path shortening, effect names
 * and drops. Where a rule asks the user or saves, lambdas stand in for the box and the file, so
 * the answer is fixed and the saves can be counted. The limits of a rule sit in table rows, one
 * input with its expected result.
 */
#include "player/designer/DesignerRules.h"

#include <gtest/gtest.h>

#include "player/designer/EffectNames.h"

namespace vindral {
namespace {

TEST(DesignerRules, CaptionNamesTheProjectOrUntitled) {
  EXPECT_EQ(DesignerCaption(""), "Diashow erstellen - [Unbenannt]");
  EXPECT_EQ(DesignerCaption("/a/show.vss"), "Diashow erstellen - [/a/show.vss]");
}

// A title alone gives nothing to build; the preview or the slideshow must be in use as well. The
// start view can be chosen only in the row that uses both.
TEST(DesignerRules, BuildNeedsPicturesAPathAndAComponentToShow) {
  struct Case {
    TDesignerInputs In;
    bool Build, StartView;
  } Cases[] = {
      {{.ImageCount = 1, .HasPath = true, .TitleUse = true, .PreviewUse = false}, false, false},
      {{.ImageCount = 1, .HasPath = true, .PreviewUse = true}, true, false},
      {{.ImageCount = 1, .HasPath = true, .SlideshowUse = true}, true, false},
      {{.ImageCount = 0, .HasPath = true, .PreviewUse = true}, false, false},
      {{.ImageCount = 3, .HasPath = false, .PreviewUse = true}, false, false},
      {{.ImageCount = 3, .HasPath = true, .PreviewUse = true, .SlideshowUse = true}, true, true},
  };
  for (const Case& C : Cases) {
    const TDesignerControls S = DesignerControlStates(C.In);
    EXPECT_EQ(S.Build, C.Build);
    EXPECT_EQ(S.BuildExe, C.Build);
    EXPECT_EQ(S.Test, C.Build);
    EXPECT_EQ(S.StartView, C.StartView);
    EXPECT_EQ(S.EditTitle, C.In.TitleUse);
    EXPECT_EQ(S.CountText, std::to_string(C.In.ImageCount));
  }
  EXPECT_TRUE(DesignerControlStates({.Modified = true}).Save);
  EXPECT_FALSE(DesignerControlStates({.Modified = false}).Save);
}

TEST(DesignerRules, ConfirmSaveGoesOnOnlyWhenNothingIsLost) {
  // Counts the calls of both savers, so the test also sees whether saving was tried and not just
  // what the rule returned.
  int Saves = 0;
  auto Ok = [&] { return ++Saves, true; };
  auto Failed = [&] { return ++Saves, false; };
  // The answer would be Cancel, so the true result shows that an unmodified project is never asked
  // about.
  EXPECT_TRUE(ConfirmSaveRule(
      false, [] { return TSaveAnswer::Cancel; }, Ok));
  EXPECT_TRUE(ConfirmSaveRule(
      true, [] { return TSaveAnswer::No; }, Ok));
  EXPECT_FALSE(ConfirmSaveRule(
      true, [] { return TSaveAnswer::Cancel; }, Ok));
  EXPECT_EQ(Saves, 0);
  EXPECT_TRUE(ConfirmSaveRule(
      true, [] { return TSaveAnswer::Yes; }, Ok));
  // A save that fails after Yes must hold the user back, otherwise the changes would be lost.
  EXPECT_FALSE(ConfirmSaveRule(
      true, [] { return TSaveAnswer::Yes; }, Failed));
  EXPECT_EQ(Saves, 2);
}

TEST(DesignerRules, ListThumbnails) {
  // The longer side is brought down to 80 and nothing is enlarged: 60x80 stays as it is. For
  // 1000x3 the height would be 3 * 80 / 1000, which truncates to 0, so it is raised to 1.
  struct Case {
    int W, H, TW, TH;
  } Cases[] = {{100, 50, 80, 40}, {50, 100, 40, 80}, {60, 80, 60, 80},
               {80, 80, 80, 80},  {81, 81, 80, 80},  {1000, 3, 80, 1}};
  for (const Case& C : Cases) {
    int W, H;
    ListThumbnailSize(C.W, C.H, W, H);
    EXPECT_EQ(W, C.TW) << C.W << "x" << C.H;
    EXPECT_EQ(H, C.TH) << C.W << "x" << C.H;
  }
}

TEST(DesignerRules, AFileIsAddedOnceWhateverItsCase) {
  // Duplicates are dropped against the list and within the new choice; the first spelling,
  // Neu.png, wins over NEU.png.
  EXPECT_EQ(NewImages({"/b/Strand.JPG"}, {"/b/strand.jpg", "/b/Neu.png", "/b/NEU.png", "/b/c.jpg"}),
            (std::vector<std::string>{"/b/Neu.png", "/b/c.jpg"}));
  // Case folding has to reach letters outside ASCII too.
  EXPECT_EQ(NewImages({}, {"/b/Ä.jpg", "/b/ä.jpg"}), std::vector<std::string>{"/b/Ä.jpg"});
}

TEST(DesignerRules, SplitString) {
  // Empty parts are kept: an empty text gives one, a trailing separator gives one at the end, and
  // two separators in a row give one between them.
  struct Case {
    std::string Text, Sep;
    std::vector<std::string> Parts;
  } Cases[] = {
      {"", "\\", {""}},
      {"a", "\\", {"a"}},
      {"C:\\a\\b", "\\", {"C:", "a", "b"}},
      {"a\\", "\\", {"a", ""}},
      {"eins zwei  drei", " ", {"eins", "zwei", "", "drei"}},
      {std::string(300, 'x') + " y", " ", {std::string(300, 'x'), "y"}},
  };
  for (const Case& C : Cases) {
    std::vector<std::string> Parts;
    SplitString(C.Text, C.Sep, Parts);
    EXPECT_EQ(Parts, C.Parts) << C.Text;
  }
}

TEST(DesignerRules, CropTextKeepsTheEndsOfAPath) {
  // The path is 14 characters long and so fits 14 unshortened. Below that the middle folders give
  // way first, then the drive, then the dots. The file name is returned even when it is wider than
  // the limit, as 5 characters are for 3.
  const std::string Path = "C:\\a\\b\\c\\d.txt";
  struct Case {
    int MaxWidth, Direction;
    const char* Expected;
  } Cases[] = {
      {100, 1, "C:\\a\\b\\c\\d.txt"},
      {14, 1, "C:\\a\\b\\c\\d.txt"},
      {13, 1, "C:\\...\\d.txt"},  // "C:\a\...\d.txt" would be 14
      {13, 0, "C:\\...\\d.txt"},
      {12, 1, "...\\d.txt"},  // C:\ no longer fits beside ...\d.txt
      {10, 1, "...\\d.txt"},
      {9, 1, "d.txt"},  // not even ...\d.txt fits
      {3, 1, "d.txt"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.MaxWidth);
    EXPECT_EQ(CropText(Path, {}, C.MaxWidth, "\\", C.Direction), C.Expected);
  }
  const std::string Long = "C:\\Bilder\\Urlaub\\2009\\Strand.jpg";
  // Direction 1 keeps folders from the front and fills the 24 exactly; direction 0 keeps them from
  // the end, which gives 22.
  EXPECT_EQ(CropText(Long, {}, 24, "\\", 1), "C:\\Bilder\\...\\Strand.jpg");
  EXPECT_EQ(CropText(Long, {}, 24, "\\", 0), "C:\\...\\2009\\Strand.jpg");
  // With a measure of its own: every character two units wide.
  auto Double = [](const std::string& S) { return static_cast<int>(S.size()) * 2; };
  // The result has 20 characters, so it measures 40 and just fits.
  EXPECT_EQ(CropText("/home/bilder/urlaub/strand.jpg", Double, 40, "/", 1), "/home/.../strand.jpg");
}

TEST(DesignerRules, TheEffectTableHas123Names) {
  // Stops the test here if the table is shorter, since the indexes below would run past its end.
  ASSERT_EQ(SlideEffectNames().size(), 123u);
  EXPECT_EQ(SlideEffectNames()[0], "Keine");
  EXPECT_EQ(SlideEffectNames()[94], "Streiven von Rechts/Oben/Unten");
  EXPECT_EQ(SlideEffectNames()[122], "von Rechts/Unten eindrehen");
}

TEST(DesignerRules, ADropIsTakenOverUnselectedEntriesAndEmptySpace) {
  // Only an entry that is itself selected refuses the drop.
  struct TCase {
    bool OverEntry, Selected, Accepted;
  };
  for (const TCase& C : {TCase{false, false, true}, TCase{true, false, true}, TCase{true, true, false}})
    EXPECT_EQ(ListDropAccepted({.OverEntry = C.OverEntry, .EntrySelected = C.Selected}), C.Accepted)
        << C.OverEntry << C.Selected;
}

}  // namespace
}  // namespace vindral
