// The dialog port realised with Qt: which answer each way of closing gives.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "foundation/controls/DialogPortQt.h"

using namespace vindral;

namespace {

// Acts on the dialog once its modal loop runs. With VINDRAL_SCREENSHOT_DIR
// set, each dialog is also saved there as it looks.
void Answer(TQtDialogPort& APort, std::function<void(QWidget*)> AAct) {
  // The hook only queues work. The action is copied into it and stays there until the next Answer
  // call overwrites it, so a test sets its answer before opening each dialog it means to close.
  APort.OnDialog = [AAct](QWidget* ADialog) {
    // A zero-delay timer fires once control is back in an event loop, here the dialog's own modal
    // loop, so the action meets a running dialog. Passing ADialog as the context drops the call if
    // the dialog is destroyed first.
    QTimer::singleShot(0, ADialog, [ADialog, AAct] {
      // The picture is taken before the action, which normally closes the dialog. The file is
      // named after the widget class, so a later dialog of the same class overwrites the earlier
      // picture.
      if (const char* ADir = std::getenv("VINDRAL_SCREENSHOT_DIR"))
        ADialog->grab().save(QString(ADir) + "/" + ADialog->metaObject()->className() + ".png");
      AAct(ADialog);
    });
  };
}

// The cast is unchecked, so this is only for dialogs that really are a QMessageBox. button() gives
// null for a standard button the box does not have, so AButton must be one that the box shows.
void Click(QWidget* ADialog, QMessageBox::StandardButton AButton) {
  static_cast<QMessageBox*>(ADialog)->button(AButton)->click();
}

}  // namespace

// Each row opens one dialog, closes it in one way and compares the bool that Show returns. Show
// blocks until the action has closed the box, so the rows run strictly one after another.
TEST(DialogPort, QuestionsAnswerTrueOnlyForYesOrOk) {
  TQtDialogPort APort;
  struct TCase {
    TDialogKind Kind;
    std::function<void(QWidget*)> Act;
    bool Expected;
  };
  // Names no button: the rows using it expect a dismissed box to count as the negative answer for
  // both kinds.
  const auto Escape = [](QWidget* D) { QTest::keyClick(D, Qt::Key_Escape); };
  const TCase ACases[] = {
      {TDialogKind::Question, [](QWidget* D) { Click(D, QMessageBox::Yes); }, true},
      {TDialogKind::Question, [](QWidget* D) { Click(D, QMessageBox::No); }, false},
      {TDialogKind::Question, Escape, false},
      {TDialogKind::OkCancel, [](QWidget* D) { Click(D, QMessageBox::Ok); }, true},
      {TDialogKind::OkCancel, Escape, false},
      {TDialogKind::OkCancel, [](QWidget* D) { Click(D, QMessageBox::Cancel); }, false},
  };
  for (const TCase& C : ACases) {
    Answer(APort, C.Act);
    EXPECT_EQ(APort.Show(C.Kind, "Question", "Weiter?"), C.Expected);
  }
}

TEST(DialogPort, MessagesShowTheirTextOnTopWithOneButton) {
  TQtDialogPort APort;
  QString AText, ATitle;
  bool AOnTop = false;
  int AButtons = 0;
  // The box is read while it is open and the copies are compared after Show has returned.
  // Capturing by reference works because these locals outlive the modal call.
  Answer(APort, [&](QWidget* D) {
    auto* ABox = static_cast<QMessageBox*>(D);
    AText = ABox->text();
    ATitle = ABox->windowTitle();
    AOnTop = ABox->windowFlags() & Qt::WindowStaysOnTopHint;
    AButtons = int(ABox->buttons().size());
    // Closes the box so that Show can return; otherwise its modal loop would keep the test
    // waiting.
    QTest::keyClick(D, Qt::Key_Escape);
  });
  APort.Show(TDialogKind::Error, "Error", "Datei fehlt: Größe.txt");
  EXPECT_EQ(AText, QString("Datei fehlt: Größe.txt"));
  EXPECT_EQ(ATitle, QString("Error"));
  EXPECT_TRUE(AOnTop);
  EXPECT_EQ(AButtons, 1);
}

// AValue goes in as the preset and comes back changed only on OK. The three rounds share it, and
// Edit expects the field to start with "Vorgabe", so the confirming round has to come last.
TEST(DialogPort, InputKeepsTheDefaultUnlessConfirmed) {
  TQtDialogPort APort;
  auto Edit = [](QWidget* D, bool AConfirm) {
    auto* AEdit = D->findChild<QLineEdit*>();
    ASSERT_NE(AEdit, nullptr);
    EXPECT_EQ(AEdit->text(), QString("Vorgabe"));
    // The new text is entered before either button is pressed, so the cancelled round proves that
    // an edited field is discarded, not merely that an untouched one stays the same.
    AEdit->setText("geändert");
    auto* ABox = D->findChild<QDialogButtonBox*>();
    ASSERT_NE(ABox, nullptr);
    ABox->button(AConfirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
  };
  std::string AValue = "Vorgabe";
  Answer(APort, [&](QWidget* D) { Edit(D, false); });
  EXPECT_FALSE(APort.InputQuery("Titel", "Name:", AValue));
  EXPECT_EQ(AValue, "Vorgabe");
  Answer(APort, [](QWidget* D) { QTest::keyClick(D, Qt::Key_Escape); });
  EXPECT_FALSE(APort.InputQuery("Titel", "Name:", AValue));
  EXPECT_EQ(AValue, "Vorgabe");
  Answer(APort, [&](QWidget* D) { Edit(D, true); });
  EXPECT_TRUE(APort.InputQuery("Titel", "Name:", AValue));
  EXPECT_EQ(AValue, "geändert");
}

TEST(DialogPort, InstallingReplacesTheConsolePort) {
  // The port is compared by address, so this pointer must be taken before the Qt port is
  // installed.
  TDialogPort* AConsole = &DialogPort();
  InstallQtDialogPort();
  EXPECT_NE(&DialogPort(), AConsole);
  EXPECT_NE(dynamic_cast<TQtDialogPort*>(&DialogPort()), nullptr);
  // Null brings back the very object that was there at the start. The port is shared by the whole
  // process, so this also restores it for tests that run later.
  SetDialogPort(nullptr);
  EXPECT_EQ(&DialogPort(), AConsole);
}

// The low bits of Type choose the set of buttons, and 0x100 makes the second one the default.
// Pressing the default of 0x04 therefore gives 6 for Yes, while 0x04 | 0x100 gives 7 for No.
TEST(DialogPort, MessageBoxesGiveTheCodeOfTheButtonChosen) {
  TQtDialogPort APort;
  struct TCase {
    int Type;
    std::function<void(QWidget*)> Act;
    int Expected;
  };
  const auto Escape = [](QWidget* D) { QTest::keyClick(D, Qt::Key_Escape); };
  // Clicks whichever button the port marked as default, so these rows check that choice as well as
  // the code.
  const auto Default = [](QWidget* D) { static_cast<QMessageBox*>(D)->defaultButton()->click(); };
  const TCase ACases[] = {
      {0x00, Default, 1},                                        // MB_OK
      {0x03, [](QWidget* D) { Click(D, QMessageBox::No); }, 7},  // MB_YESNOCANCEL
      {0x03, Escape, 2},
      {0x02, [](QWidget* D) { Click(D, QMessageBox::Retry); }, 4},  // MB_ABORTRETRYIGNORE
      {0x04 | 0x100, Default, 7},                                   // MB_YESNO, MB_DEFBUTTON2
      {0x04, Default, 6},
      {0x05, [](QWidget* D) { Click(D, QMessageBox::Cancel); }, 2},  // MB_RETRYCANCEL
  };
  for (const TCase& C : ACases) {
    // All rows share one EXPECT line, so the trace tells which type failed.
    SCOPED_TRACE(C.Type);
    Answer(APort, C.Act);
    EXPECT_EQ(APort.MessageBox("Weiter?", "Frage", C.Type), C.Expected);
  }
  // No answer is prepared for this type. It must come back with 0, a code that no button in the
  // table gives.
  EXPECT_EQ(APort.MessageBox("x", "y", 9), 0);
}

TEST(DialogPort, ValueDialogsCopyTheValueBackOnlyOnOk) {
  TQtDialogPort APort;
  TValueDialogOptions AOptions;
  AOptions.Kind = TValueKind::Integer;
  AOptions.Limits = true;
  AOptions.MinValue = 0;
  AOptions.MaxValue = 10;
  TDialogValue AValue;
  AValue.Integer = 3;
  Answer(APort, [](QWidget* D) {
    auto* ASpin = D->findChild<QSpinBox*>();
    ASpin->setValue(42);  // clamped to the limits
    // Accepts the dialog directly instead of clicking OK. The value goes from 3 through the
    // requested 42 to 10.
    static_cast<QDialog*>(D)->accept();
  });
  EXPECT_TRUE(APort.ValueDialog(AOptions, AValue));
  EXPECT_EQ(AValue.Integer, 10);
  AOptions.Kind = TValueKind::Text;
  AValue.Text = "alt";
  Answer(APort, [](QWidget* D) {
    D->findChild<QLineEdit*>()->setText("neu");
    static_cast<QDialog*>(D)->reject();
  });
  EXPECT_FALSE(APort.ValueDialog(AOptions, AValue));
  EXPECT_EQ(AValue.Text, "alt");
}

TEST(DialogPort, SelectionDialogsReturnTheChosenLinesInOrder) {
  TQtDialogPort APort;
  const std::vector<std::string> ALines = {"eins", "zwei", "drei"};
  std::vector<int> ASelected = {2};
  Answer(APort, [](QWidget* D) {
    auto* AList = D->findChild<QListWidget*>();
    EXPECT_TRUE(AList->item(2)->isSelected());
    AList->item(0)->setSelected(true);
    static_cast<QDialog*>(D)->accept();
  });
  EXPECT_TRUE(APort.SelectionDialog("Wahl", ALines, {.Multi = true}, ASelected));
  EXPECT_EQ(ASelected, (std::vector<int>{0, 2}));
  Answer(APort, [](QWidget* D) { static_cast<QDialog*>(D)->reject(); });
  EXPECT_FALSE(APort.SelectionDialog("Wahl", ALines, {}, ASelected));
  EXPECT_EQ(ASelected, (std::vector<int>{0, 2}));
}

// OK and Cancel stand 10 pixels below the control, each two fifths of the
// client width wide, OK at a fifteenth of it and Cancel after it.
TEST(DialogPort, SmallDialogsPlaceTheirButtonsBelowTheControl) {
  TQtDialogPort APort;
  const auto Check = [](QWidget* D, QWidget* AControl) {
    ASSERT_NE(AControl, nullptr);
    const int AClient = D->width();
    // The buttons come in the order of the dialog's children, so index 0 is taken for the left one
    // and index 1 for the right one.
    const QList<QPushButton*> AButtons = D->findChildren<QPushButton*>();
    ASSERT_EQ(AButtons.size(), 2);
    for (int K = 0; K < 2; ++K) {
      QPushButton* B = AButtons[K];
      // The division comes before the multiplication, and both round down. For a client width of
      // 320 the buttons are 320 / 5 * 2 = 128 wide, the first at 320 / 15 = 21 and the second at
      // 21 * 2 + 128 = 170.
      const int AWidth = AClient / 5 * 2;
      EXPECT_EQ(B->y(), AControl->y() + AControl->height() + 10);
      EXPECT_EQ(B->width(), AWidth);
      EXPECT_EQ(B->height(), 25);
      EXPECT_EQ(B->x(), K == 0 ? AClient / 15 : (AClient / 15) * 2 + AWidth);
    }
    // The gap of 10 and the button height of 25 use 35 of the 55 pixels, which leaves 20 for the
    // space above the control and below the buttons together.
    EXPECT_EQ(D->height(), AControl->height() + 55);
    static_cast<QDialog*>(D)->reject();
  };
  TValueDialogOptions AOptions;
  AOptions.Kind = TValueKind::Text;
  AOptions.EditWidth = 300;
  TDialogValue AValue;
  Answer(APort, [&](QWidget* D) {
    auto* AEdit = D->findChild<QLineEdit*>();
    ASSERT_NE(AEdit, nullptr);
    EXPECT_EQ(AEdit->width(), 300);
    EXPECT_EQ(D->width(), 320);
    Check(D, AEdit);
  });
  EXPECT_FALSE(APort.ValueDialog(AOptions, AValue));
  std::vector<int> ASelected = {0};
  Answer(APort, [&](QWidget* D) { Check(D, D->findChild<QListWidget*>()); });
  EXPECT_FALSE(APort.SelectionDialog("Wahl", {"eins", "zwei"}, {}, ASelected));
}
