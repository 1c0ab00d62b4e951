/*
 * Checks the capture settings first as plain rules, for hotkey names and enabled controls, and
 * then through the dialog. Most dialog tests fill a dialog directly, by SetSettings or a control,
 * and read it back with Settings. The last one calls the modal RunCaptureDialog, which blocks, so
 * a timer callback queued beforehand has to work the controls from inside its event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "app/acquire/CaptureDlg.h"
#include "app/acquire/CaptureRules.h"
#include "foundation/controls/QHComboEdit.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {
namespace {

// The index is 12 times the modifier group plus the key number less one: "Shift+F3" is 12 + 2 = 14
// and "Strg+F1" is 36 + 0.
TEST(CaptureHotkeys, ListsFortyEightKeysInModifierOrder) {
  const std::vector<std::string>& N = CaptureHotkeyNames();
  ASSERT_EQ(N.size(), 48u);
  EXPECT_EQ(N[0], "F1");
  EXPECT_EQ(N[11], "F12");
  EXPECT_EQ(N[12], "Shift+F1");
  EXPECT_EQ(N[24], "Alt+F1");
  EXPECT_EQ(N[47], "Strg+F12");
  // Names must match exactly, including case and the German "Strg"; others give -1.
  const struct {
    const char* Text;
    int Index;
  } Cases[] = {{"F11", 10}, {"Shift+F3", 14}, {"Strg+F1", 36}, {"Ctrl+F1", -1}, {"f11", -1}, {"", -1}, {"F13", -1}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(CaptureHotkeyIndex(C.Text), C.Index);
  }
}

TEST(CaptureHotkeys, ActivationEnablesOnlyItsOwnControl) {
  const struct {
    int Activate;
    bool Hotkey, Timer;
  } Cases[] = {{0, false, false}, {1, true, false}, {2, false, true}};
  for (const auto& C : Cases) {
    const TCaptureEnables E = CaptureActivationEnables(C.Activate);
    EXPECT_EQ(E.Hotkey, C.Hotkey) << C.Activate;
    EXPECT_EQ(E.Timer, C.Timer) << C.Activate;
  }
}

// Clicks Button once the modal loop runs.

TEST(CaptureDialog, ShowsTheSettingsAndGivesThemBack) {
  TVindral_CaptureDlg D;
  // The values are mode, activation, hotkey and timer. The 7 must come back although the timer
  // edit is disabled.
  D.SetSettings({2, 1, "Alt+F5", 7});
  EXPECT_EQ(D.grpCapture->checkedId(), 2);
  EXPECT_EQ(D.grpActivate->checkedId(), 1);
  EXPECT_EQ(D.cmbHotkey->currentText().toStdString(), "Alt+F5");
  EXPECT_TRUE(D.cmbHotkey->isEnabled());
  EXPECT_FALSE(D.edtTimer->isEnabled());
  const TCaptureSettings S = D.Settings();
  EXPECT_EQ(S.Mode, 2);
  EXPECT_EQ(S.Activate, 1);
  EXPECT_EQ(S.Hotkey, "Alt+F5");
  EXPECT_EQ(S.Timer, 7);
}

TEST(CaptureDialog, UnknownHotkeyLeavesTheListWithoutChoice) {
  TVindral_CaptureDlg D;
  // An unknown name is not kept: no entry is selected, and Settings gives an empty hotkey.
  D.SetSettings({0, 1, "Meta+F1", 3});
  EXPECT_EQ(D.cmbHotkey->currentIndex(), -1);
  EXPECT_EQ(D.Settings().Hotkey, "");
}

TEST(CaptureDialog, TimerStaysWithinOneToNinetyNineSeconds) {
  TVindral_CaptureDlg D;
  // Values are rounded to whole seconds and held to 1 to 99.
  const struct {
    double In;
    int Out;
  } Cases[] = {{0, 1}, {-5, 1}, {150, 99}, {42, 42}, {2.6, 3}};
  for (const auto& C : Cases) {
    D.edtTimer->SetValue(C.In);
    EXPECT_EQ(D.Settings().Timer, C.Out) << C.In;
  }
}

TEST(CaptureDialog, CancelKeepsTheValuesOkAndRunGiveTheShownOnes) {
  const TCaptureSettings Start{1, 2, "F4", 9};
  struct {
    const char* Button;
    int Result;
    bool Changed;
  } Cases[] = {{"cmdCancel", 0, false}, {"cmdOK", 1, true}, {"cmdCapture", 2, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Button);
    // Each round starts from a fresh copy, so changes from one button cannot reach the next.
    TCaptureSettings S = Start;
    // The dialog exists only inside the modal call: find it when it shows.
    QTimer::singleShot(0, [&] {
      for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* D = qobject_cast<TVindral_CaptureDlg*>(W)) {
          D->grpCapture->button(3)->click();
          D->grpActivate->button(1)->click();
          D->cmbHotkey->setCurrentIndex(CaptureHotkeyIndex("Strg+F12"));
          // This click ends the modal call, so it must come after the changes.
          D->findChild<QPushButton*>(QString::fromUtf8(C.Button))->click();
        }
    });
    EXPECT_EQ(RunCaptureDialog(nullptr, S), C.Result);
    if (C.Changed) {
      EXPECT_EQ(S.Mode, 3);
      EXPECT_EQ(S.Activate, 1);
      EXPECT_EQ(S.Hotkey, "Strg+F12");
      // The callback leaves the timer alone, so 9 stays.
      EXPECT_EQ(S.Timer, 9);
    } else {
      EXPECT_EQ(S.Mode, Start.Mode);
      EXPECT_EQ(S.Activate, Start.Activate);
      EXPECT_EQ(S.Hotkey, Start.Hotkey);
      EXPECT_EQ(S.Timer, Start.Timer);
    }
  }
}

}  // namespace
}  // namespace vindral
