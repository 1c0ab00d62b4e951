/*
 * Asks in a modal dialog whether the script debugger works locally or remotely, and for the
 * address in the second case. RunDebugDialog is the way in: it builds the dialog, puts the
 * caller's mode and address into the controls, runs it and copies both back on OK.
 * DebugAddressMaskText brings a stored address into the fixed-width form the masked field shows.
 * The enabled state of the address controls follows the radio buttons through radLocalClick.
 */
#include "app/script_ui/DebugDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/script_ui/ScriptBox.h"
#include "foundation/controls/QHEdit.h"

namespace vindral {

TVindral_DebugDlg::TVindral_DebugDlg(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("Vindral_DebugDlg"));
  setWindowTitle(QStringLiteral("Debugger Einstellungen"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The controls sit at absolute coordinates without a layout, so the size must not change.
  setFixedSize(313, 172);

  grpDebugMode = new QGroupBox(QStringLiteral(" Modus "), this);
  grpDebugMode->setObjectName(QStringLiteral("grpDebugMode"));
  grpDebugMode->setGeometry(8, 8, 297, 113);
  radLocal = new QRadioButton(QStringLiteral("&Lokal"), grpDebugMode);
  radLocal->setObjectName(QStringLiteral("radLocal"));
  radLocal->move(16, 22);
  radLocal->adjustSize();
  radLocal->setChecked(true);
  radRemote = new QRadioButton(QStringLiteral("&Remote"), grpDebugMode);
  radRemote->setObjectName(QStringLiteral("radRemote"));
  radRemote->move(16, 48);
  radRemote->adjustSize();
  lblIP = new QLabel(QStringLiteral("IP-Adresse:"), grpDebugMode);
  lblIP->setObjectName(QStringLiteral("lblIP"));
  lblIP->setGeometry(32, 78, 80, 20);
  edtIP = new TQHEdit(grpDebugMode);
  edtIP->setObjectName(QStringLiteral("edtIP"));
  edtIP->setGeometry(116, 76, 160, 24);
  edtIP->SetEditMask(QStringLiteral("999.999.999.999;1; "));
  edtIP->SetMaxLength(15);
  // Four groups of three characters and three dots make the 15 characters of the maximum length.
  edtIP->SetText(QStringLiteral("   .   .   .   "));
  lblIP->setBuddy(edtIP);
  lblIP->setEnabled(false);
  edtIP->setEnabled(false);

  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setGeometry(144, 134, 75, 27);
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel->setGeometry(228, 134, 75, 27);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Qt emits clicked for user clicks but not for setChecked, so code that sets the mode must call
  // radLocalClick itself.
  connect(radLocal, &QRadioButton::clicked, this, [this] { radLocalClick(); });
  connect(radRemote, &QRadioButton::clicked, this, [this] { radLocalClick(); });
  setTabOrder(radLocal, radRemote);
  setTabOrder(radRemote, edtIP);
  setTabOrder(edtIP, cmdOK);
  setTabOrder(cmdOK, cmdCancel);
}

void TVindral_DebugDlg::radLocalClick() {
  // The buttons share a parent and exclude each other, so "not local" means remote. The address
  // text stays while the field is disabled.
  const bool Remote = !radLocal->isChecked();
  lblIP->setEnabled(Remote);
  edtIP->setEnabled(Remote);
}

std::string DebugAddressMaskText(const std::string& Address) {
  std::string Groups[4];
  int Count = 0;
  bool Valid = true;
  for (char C : Address) {
    if (C == ' ') continue;
    if (C == '.') {
      // A fourth dot makes Count 4, and the test below then keeps digits from being written past
      // Groups[3].
      if (++Count > 3) Valid = false;
    } else if (C >= '0' && C <= '9' && Count < 4 && Groups[Count].size() < 3) {
      Groups[Count] += C;
    } else {
      Valid = false;
    }
  }
  // Count is the number of dots. An empty address has none and gives the blank mask, while an
  // empty group between dots is accepted.
  if (!Valid || Count != 3) return "   .   .   .   ";
  std::string Text;
  for (int I = 0; I < 4; ++I) {
    if (I) Text += '.';
    Text += std::string(3 - Groups[I].size(), ' ') + Groups[I];
  }
  return Text;
}

bool RunDebugDialog(QWidget* Owner, bool& Remote, std::string& Address) {
  TVindral_DebugDlg Dlg(Owner);
  (Remote ? Dlg.radRemote : Dlg.radLocal)->setChecked(true);
  Dlg.radLocalClick();
  Dlg.edtIP->SetText(QString::fromStdString(DebugAddressMaskText(Address)));
  CenterOnOwner(&Dlg, Owner);
  // Cancel leaves the caller's Remote and Address as they were.
  if (Dlg.exec() != QDialog::Accepted) return false;
  Remote = Dlg.radRemote->isChecked();
  // The text keeps its padding blanks and is returned in local mode too; DebugAddressMaskText
  // skips blanks when it is passed in again.
  Address = Dlg.edtIP->Text().toStdString();
  return true;
}

}  // namespace vindral
