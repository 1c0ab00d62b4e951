// A form with one control of each kind, drawn: the controls lie where their
// Left and Top say, with their texts.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "script/image_api/VCLCheckLst.h"
#include "script/image_api/VCLComCtrls.h"
#include "script/image_api/VCLExtCtrls.h"
#include "script/image_api/VCLForms.h"
#include "script/image_api/VCLGrids.h"
#include "script/image_api/VCLMask.h"
#include "script/image_api/vsQHVCLLibMultiEdit.h"

using namespace vindral::vcl;

namespace {

// Creates a control with the form as its owner and its parent, so the tests do not delete it and
// must not use the pointer after the form is gone. The position is relative to the form's client
// area.
template <class T>
T* Place(TForm& F, int ALeft, int ATop) {
  auto* C = new T(&F);
  C->SetParent(&F);
  C->SetLeft(ALeft);
  C->SetTop(ATop);
  return C;
}

}  // namespace

TEST(ControlLook, AFormWithEveryKindOfControlDraws) {
  TForm F;
  F.SetCaption("Alle Steuerelemente");
  F.SetClientWidth(560);
  F.SetClientHeight(420);
  auto* La = Place<TLabel>(F, 8, 8);
  La->SetCaption("&Name:");
  Place<TEdit>(F, 8, 24)->SetText("Text");
  auto* M = Place<TMultiEdit>(F, 140, 24);
  // The type is set before the value so that 255 is written as hexadecimal text.
  M->SetEditType(TMultiEditTypes::etHex);
  M->SetWidth(60);
  M->SetHeight(21);
  M->SetInteger(255);
  auto* B = Place<TButton>(F, 8, 56);
  B->SetCaption("OK");
  Place<TCheckBox>(F, 100, 60)->SetCaption("Prüfen");
  Place<TRadioButton>(F, 210, 60)->SetCaption("Wahl");
  auto* L = Place<TListBox>(F, 8, 90);
  L->Items()->Add("eins");
  L->Items()->Add("zwei");
  // The items are added first, so that index 1 refers to an existing line, "zwei".
  L->SetItemIndex(1);
  auto* C = Place<TComboBox>(F, 140, 90);
  C->Items()->Add("rot");
  C->SetItemIndex(0);
  auto* G = Place<TRadioGroup>(F, 300, 8);
  G->SetCaption("Gruppe");
  G->Items()->Add("A");
  G->Items()->Add("B");
  G->SetItemIndex(0);
  auto* P = Place<TPanel>(F, 300, 120);
  P->SetCaption("Tafel");
  auto* Me = Place<TMemo>(F, 140, 120);
  Me->SetWidth(150);
  Me->Lines()->Add("Zeile 1");
  Me->Lines()->Add("Zeile 2");
  auto* S = Place<TStringGrid>(F, 8, 220);
  S->SetColCount(3);
  S->SetRowCount(3);
  S->SetCells(1, 1, "Zelle");
  auto* K = Place<TCheckListBox>(F, 340, 180);
  K->Items()->Add("an");
  K->SetChecked(0, true);
  Place<TProgressBar>(F, 8, 360)->SetPosition(40);
  Place<TTrackBar>(F, 200, 350)->SetPosition(3);
  auto* Mk = Place<TMaskEdit>(F, 400, 360);
  Mk->SetEditMask("99.99;1;_");
  auto* Im = Place<TImage>(F, 480, 180);
  // One solid colour makes a single pixel enough for the check. The control is made as large as
  // the picture, 40 by 40 at (480, 180), so it covers x 480 to 519 and y 180 to 219, and the
  // sample at (500, 200) lies in its middle.
  QImage APicture(40, 40, QImage::Format_RGB32);
  APicture.fill(Qt::blue);
  Im->SetWidth(40);
  Im->SetHeight(40);
  Im->Picture()->SetGraphic(APicture);
  F.Show();
  const QImage AShot = F.Widget()->grab().toImage();
  // To look at it: VINDRAL_CONTROLS_SHOT=/some/file.png
  if (const QByteArray AShotPath = qgetenv("VINDRAL_CONTROLS_SHOT"); !AShotPath.isEmpty()) AShot.save(AShotPath);
  // The width must equal the client width before pixels are compared by position. This holds at a
  // device pixel ratio of 1, since a grabbed pixmap is measured in device pixels.
  ASSERT_EQ(AShot.width(), 560);
  // The image control's picture where its Left and Top put it.
  EXPECT_EQ(AShot.pixelColor(500, 200), QColor(Qt::blue));
  // The button lies inside the form at its place, with its caption.
  EXPECT_EQ(B->Widget()->geometry(), QRect(8, 56, 75, 25));
  EXPECT_EQ(qobject_cast<QPushButton*>(B->Widget())->text(), "OK");
  EXPECT_TRUE(B->Widget()->isVisible());
  // The label's accelerator mark is not shown.
  EXPECT_EQ(qobject_cast<QLabel*>(La->Widget())->text(), "Name:");
  // The control keeps the caption as it was set; only the text handed to the Qt label loses the
  // mark.
  EXPECT_EQ(La->Caption(), "&Name:");
  F.Hide();
}

// The keys go to the form's widget, not to a button, so the form has to find the button by its
// Cancel or Default setting. The form is shown without a modal loop, yet the click still stores
// the button's result: first mrCancel, then mrOk in its place.
TEST(ControlLook, EscapeAndEnterClickTheCancelAndDefaultButtons) {
  TForm F;
  auto* AOk = Place<TButton>(F, 8, 8);
  AOk->SetDefault(true);
  AOk->SetModalResult(mrOk);
  auto* ACancel = Place<TButton>(F, 100, 8);
  ACancel->SetCancel(true);
  ACancel->SetModalResult(mrCancel);
  int AClicks = 0;
  ACancel->SetOnClick([&AClicks](QObject*) { ++AClicks; });
  F.Show();
  QTest::keyClick(F.Widget(), Qt::Key_Escape);
  EXPECT_EQ(AClicks, 1);
  EXPECT_EQ(F.ModalResult(), mrCancel);
  QTest::keyClick(F.Widget(), Qt::Key_Return);
  EXPECT_EQ(F.ModalResult(), mrOk);
  F.Hide();
}

// The tab orders 2, 0 and 1 give the round B, C, A.
TEST(ControlLook, TheFocusGoesRoundInTabOrder) {
  TForm F;
  auto* A = Place<TEdit>(F, 8, 8);
  auto* B = Place<TEdit>(F, 8, 40);
  auto* C = Place<TButton>(F, 8, 72);
  A->SetTabOrder(2);
  B->SetTabOrder(0);
  C->SetTabOrder(1);
  F.Show();
  // The next widget that takes the focus by Tab.
  const auto Next = [](QWidget* W) {
    // Starts behind W and steps over widgets that do not take the focus by Tab. Qt's focus chain
    // is a ring, so the search ends at W itself at the latest if W accepts Tab.
    for (W = W->nextInFocusChain(); W && !(W->focusPolicy() & Qt::TabFocus); W = W->nextInFocusChain()) {
    }
    return W;
  };
  EXPECT_EQ(Next(B->Widget()), C->Widget());
  EXPECT_EQ(Next(C->Widget()), A->Widget());
  F.Hide();
}

TEST(ControlLook, AMultiEditIsRevalidatedWhenTheFocusLeavesIt) {
  TForm F;
  auto* M = Place<TMultiEdit>(F, 8, 8);
  M->SetEditType(TMultiEditTypes::etInteger);
  M->SetLimitCheck(true);
  M->SetMax(10);
  auto* E = Place<TEdit>(F, 8, 40);
  F.Show();
  // Qt gives a widget the focus only in the active window, so the form is activated before
  // setFocus.
  QApplication::setActiveWindow(F.Widget());
  M->Widget()->setFocus();
  // Selects the old text so that the typed "11" replaces it. The value is then one above the
  // maximum of 10.
  M->LineEdit()->selectAll();
  QTest::keyClicks(M->LineEdit(), "11");
  EXPECT_FALSE(M->Invalid()) << "typing alone does not revalidate";
  E->Widget()->setFocus();
  // Without a real change of focus the edit is not revalidated and the checks below would say
  // nothing, so the test is skipped.
  if (!E->Widget()->hasFocus()) GTEST_SKIP() << "this platform moves no focus";
  EXPECT_TRUE(M->Invalid());
  EXPECT_EQ(M->Widget()->palette().color(QPalette::Base), QColor(255, 0, 0));
  F.Hide();
}
