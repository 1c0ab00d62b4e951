// The text tool's dialog: every change shows on the object at once, OK
// keeps it and stores the settings under "Vindral\Text", Cancel restores an
// existing object exactly and removes a new one.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/shell/Child.h"
#include "app/shell/TextToolDlg.h"
#include "foundation/controls/QHNumEdit.h"
#include "foundation/settings/RegistryHelpers.h"
#include "foundation/settings/SettingsStore.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

// Drives the text dialog through its controls and checks the object model and the registry store
// behind it. Each test gets a fresh main window with one white document. Edit queues a callback,
// then calls EditTextObject; the callback runs while the dialog is up, fills in fields, looks at
// the live object and ends with OK or Cancel, so the checks after Edit see the final state. The
// last two tests reach the same dialog with the mouse, by a click with tool 17 and by the
// right-button menu.
class TextTool : public ::testing::Test {
 protected:
  void SetUp() override {
    M = MakeMain();
    D = M->CreateChild();
    D->show();
    D->NewDocument(300, 200, 72, 0xFFFFFF);
    // A colour set before any dialog opens, so the pen colour check after OK can tell that a new
    // text takes it from the tool settings.
    M->ToolSettings().FirstColor = 0x0000FF;
  }
  // Runs the dialog on EditTextObject, Work filling it in.
  void Edit(int Index, int X, int Y, std::function<void(TVindral_Text&)> Work) {
    // Has to be queued before EditTextObject, since the code after that call runs only once the
    // dialog has closed.
    OnNextDialog([Work](QDialog* Dlg) {
      auto* T = qobject_cast<TVindral_Text*>(Dlg);
      // A dialog of another class is turned down here, so Work never gets a null pointer.
      if (!T) return false;
      Work(*T);
      return true;
    });
    // Index -1 asks for a new text at X, Y. With the index of an existing object the tests pass 0,
    // 0 as the position.
    D->EditTextObject(Index, X, Y);
  }
  TPxVectModel& Objects() { return D->View()->Objects(); }

  std::unique_ptr<TVindral_Main> M;
  TVindral_Child* D = nullptr;
};

TEST_F(TextTool, OkKeepsTheNewTextAndStoresTheSettings) {
  Edit(-1, 10, 20, [&](TVindral_Text& T) {
    // An empty text cannot be accepted; the button follows the text field.
    EXPECT_FALSE(T.cmdOK->isEnabled());
    // Blanks alone count as no text: OK stays off and the object's text stays empty.
    T.edtText->setText(QStringLiteral("   "));
    EXPECT_FALSE(T.cmdOK->isEnabled());
    EXPECT_EQ(Objects().ObjText(0), "");
    // The object gets the text without the outer blanks, while the registry later holds it as
    // typed. The model keeps one byte per letter, F6 and DF for the two special ones; the expected
    // literal is split before its last letter because an "e" right after \xDF would be read as
    // another hex digit.
    T.edtText->setText(QStringLiteral("  Größe "));
    EXPECT_TRUE(T.cmdOK->isEnabled());
    T.cmbSize->setCurrentText(QStringLiteral("13"));
    T.chkBold->click();
    T.chkBorder->click();
    EXPECT_TRUE(T.edtBorder->isEnabled());
    T.cmbAlign->setCurrentIndex(2);
    // Shown on the object while the dialog is open.
    EXPECT_EQ(Objects().ObjText(0),
              "Gr\xF6\xDF"
              "e");
    EXPECT_EQ(Objects().ObjFontHeight(0), 13);
    T.cmdOK->click();
  });
  ASSERT_EQ(Objects().ObjectsCount(), 1);
  const TPxVObject* O = Objects().GetObj(0);
  EXPECT_EQ(O->Kind, ievkTEXT);
  EXPECT_EQ(O->X1, 10);
  EXPECT_EQ(O->Y1, 20);
  EXPECT_EQ(Objects().ObjWidth(0), 120);
  EXPECT_TRUE(O->TextAutoSize);
  EXPECT_EQ(O->PenColor, 0x0000FFu);
  // 700 is the LOGFONT weight for bold.
  EXPECT_EQ(O->Font->lfWeight, 700);
  // The frame is kept as the object's pen style, so chkBorder shows up here and not in a field of
  // its own.
  EXPECT_EQ(O->PenStyle, psSolid);
  EXPECT_EQ(O->TextAlign, 2);
  EXPECT_TRUE(D->Modified());

  // Read back from the registry store: a typed height is stored as -1.
  const std::string Key = "Software\\Tarnwick\\Vindral\\Text";
  // The fallbacks 99, "?" and false differ from the expected values, so a missing entry cannot
  // pass as a stored one.
  EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, Key, "Size", 99), -1);
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, Key, "Name", "?"), "Arial");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, Key, "Text", "?"), "  Größe ");
  EXPECT_TRUE(RegReadBool(HKEY_CURRENT_USER, Key, "Bold", false));
  EXPECT_TRUE(RegReadBool(HKEY_CURRENT_USER, Key, "Border", false));
  EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, Key, "Align", 0), 2);
  TTextSettings S;
  ReadTextSettings(S);
  // Reading turns the stored -1 into item 0, so the typed 13 is not remembered and the next dialog
  // offers the first size.
  EXPECT_EQ(S.Size, 0);

  // The next new text starts from them: "8" (item 0), bold, framed.
  Edit(-1, 50, 60, [&](TVindral_Text& T) {
    EXPECT_EQ(T.cmbSize->currentText(), QStringLiteral("8"));
    EXPECT_TRUE(T.chkBold->isChecked());
    EXPECT_EQ(Objects().ObjFontHeight(1), 8);
    // Letters are no height; the object then falls back to 12, not to the 8 it had.
    T.cmbSize->setCurrentText(QStringLiteral("ab"));
    EXPECT_EQ(Objects().ObjFontHeight(1), 12);
    T.cmdCancel->click();
  });
  EXPECT_EQ(Objects().ObjectsCount(), 1);
  EXPECT_EQ(RegReadInteger(HKEY_CURRENT_USER, Key, "Size", 99), -1);
}

TEST_F(TextTool, CancelOnANewTextLeavesNoObjectAndNoSettings) {
  Edit(-1, 10, 20, [&](TVindral_Text& T) {
    T.edtText->setText(QStringLiteral("weg"));
    // The object is already in the model while the dialog is open, so Cancel has to take it out
    // again.
    EXPECT_EQ(Objects().ObjectsCount(), 1);
    T.cmdCancel->click();
  });
  EXPECT_EQ(Objects().ObjectsCount(), 0);
  // Not even an empty key may be left, so this relies on a store that starts without one.
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "Software\\Tarnwick\\Vindral\\Text"));
}

TEST_F(TextTool, CancelPutsAnExistingTextBackExactly) {
  Edit(-1, 10, 20, [&](TVindral_Text& T) {
    T.edtText->setText(QStringLiteral("alt"));
    T.cmbSize->setCurrentText(QStringLiteral("24"));
    T.chkItalic->click();
    T.cmdOK->click();
  });
  // This copy is taken before the angle is set, so its font has to be brought up to date by hand
  // below.
  TPxVObject Before = *Objects().GetObj(0);
  Objects().SetObjFontAngle(0, 30);
  // LOGFONT counts the escapement in tenths of a degree: 30 degrees are 300.
  Before.Font->lfEscapement = 300;
  Edit(0, 0, 0, [&](TVindral_Text& T) {
    EXPECT_EQ(T.edtText->text(), QStringLiteral("alt"));
    EXPECT_EQ(T.cmbSize->currentText(), QStringLiteral("24"));
    EXPECT_TRUE(T.chkItalic->isChecked());
    EXPECT_EQ(T.edtAngle->Value(), 30);
    // Text, size, styles, frame and alignment are all changed, so that a field Cancel forgets
    // shows up in the comparisons.
    T.edtText->setText(QStringLiteral("neu"));
    T.cmbSize->setCurrentText(QStringLiteral("48"));
    T.chkItalic->click();
    T.chkStrikeOut->click();
    T.chkBorder->click();
    T.cmbAlign->setCurrentIndex(1);
    EXPECT_EQ(Objects().ObjText(0), "neu");
    T.cmdCancel->click();
  });
  const TPxVObject& After = *Objects().GetObj(0);
  EXPECT_EQ(After.Text, Before.Text);
  // Compares the whole structure byte for byte, so the face name buffer counts past its terminator
  // too.
  EXPECT_EQ(std::memcmp(&*After.Font, &*Before.Font, sizeof(TLogFontA)), 0);
  EXPECT_EQ(After.PenColor, Before.PenColor);
  EXPECT_EQ(After.PenStyle, Before.PenStyle);
  EXPECT_EQ(After.PenWidth, Before.PenWidth);
  EXPECT_EQ(After.TextAlign, Before.TextAlign);
}

TEST_F(TextTool, TheTextToolsClickPutsANewTextThere) {
  TRasterVect* V = D->View();
  D->SetTool(17);
  EXPECT_EQ(V->VectorInteract(), mviEditObjects);
  // The mouse needs viewport coordinates, while the object's corner is checked in bitmap ones;
  // converting keeps the test independent of zoom and scroll.
  const QPoint At(V->XBmp2Scr(30), V->YBmp2Scr(40));
  OnNextDialog([](QDialog* Dlg) {
    auto* T = qobject_cast<TVindral_Text*>(Dlg);
    if (!T) return false;
    T->edtText->setText(QStringLiteral("Hier"));
    T->cmdOK->click();
    return true;
  });
  QTest::mouseClick(V->viewport(), Qt::LeftButton, {}, At);
  ASSERT_EQ(Objects().ObjectsCount(), 1);
  EXPECT_EQ(Objects().GetObj(0)->X1, 30);
  EXPECT_EQ(Objects().GetObj(0)->Y1, 40);
  EXPECT_EQ(Objects().ObjText(0), "Hier");
  // A click on the text selects it; no second dialog comes.
  QTest::mouseClick(V->viewport(), Qt::LeftButton, {}, At + QPoint(2, 2));
  EXPECT_EQ(Objects().ObjectsCount(), 1);
  EXPECT_EQ(Objects().SelObjectsCount(), 1);
  // Changing to another tool ends the object interaction and drops the selection.
  D->SetTool(11);
  EXPECT_EQ(V->VectorInteract(), 0u);
  EXPECT_EQ(Objects().SelObjectsCount(), 0);
}

TEST_F(TextTool, TheTextPopupEditsOrRemovesTheTextUnderTheMouse) {
  TRasterVect* V = D->View();
  D->SetTool(17);
  Edit(-1, 30, 40, [](TVindral_Text& T) {
    T.edtText->setText(QStringLiteral("Text"));
    T.cmdOK->click();
  });
  ASSERT_EQ(Objects().ObjectsCount(), 1);
  const QPoint At(V->XBmp2Scr(35), V->YBmp2Scr(45));
  auto Popup = [&] {
    QTest::mouseClick(V->viewport(), Qt::RightButton, {}, At);
    QMenu* Menu = nullptr;
    // The menu may appear only after the click has returned, so this polls for up to two seconds.
    // The "tag" property tells it from other menus of the child window.
    QTest::qWaitFor(
        [&] {
          for (QMenu* Candidate : D->findChildren<QMenu*>())
            if (Candidate->property("tag").isValid() && Candidate->isVisible()) Menu = Candidate;
          return Menu != nullptr;
        },
        2000);
    // Null when no menu came in time; the callers assert on it before using it.
    return Menu;
  };
  QMenu* Menu = Popup();
  ASSERT_NE(Menu, nullptr);
  const QList<QAction*> Items = Menu->actions();
  ASSERT_EQ(Items.size(), 3);
  EXPECT_EQ(Items[0]->text(), QStringLiteral("Bearbeiten"));
  EXPECT_TRUE(Items[1]->isSeparator());
  EXPECT_EQ(Items[2]->text(), QStringLiteral("Löschen"));
  // Queued before the trigger, because the menu item opens the dialog itself.
  OnNextDialog([](QDialog* Dlg) {
    auto* T = qobject_cast<TVindral_Text*>(Dlg);
    if (!T) return false;
    T->edtText->setText(QStringLiteral("Neu"));
    T->cmdOK->click();
    return true;
  });
  Items[0]->trigger();
  EXPECT_EQ(Objects().ObjText(0), "Neu");
  // The first menu must be gone before the second search, or Popup could return it again while it
  // is still visible.
  Menu->close();
  QTest::qWait(20);
  Menu = Popup();
  ASSERT_NE(Menu, nullptr);
  // The separator counts as an action, so the removing item is number 2.
  Menu->actions()[2]->trigger();
  EXPECT_EQ(Objects().ObjectsCount(), 0);
  Menu->close();
}

}  // namespace
}  // namespace vindral
