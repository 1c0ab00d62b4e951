/*
 * Builds the snapshot settings dialog in code and moves a TCaptureSettings into and out of its
 * controls. RunCaptureDialog fills the dialog, runs it modally and reads it back unless it was
 * cancelled. The button ids of both radio groups double as the stored Mode and Activate values,
 * and ActivateClick keeps the hotkey and timer fields in step with the activation choice.
 */
#include "app/acquire/CaptureDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/acquire/CaptureRules.h"
#include "foundation/controls/QHComboEdit.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {

namespace {

// Ids count from 0 in the order of Items, so reordering the captions changes the meaning of the
// settings: "Hotkey" is 1 and "Timer" is 2, as CaptureActivationEnables expects.
QButtonGroup* RadioGroup(QWidget* Owner, QVBoxLayout* Into, const char* Caption,
                         std::initializer_list<const char*> Items, const char* Name) {
  auto* Box = new QGroupBox(QString::fromUtf8(Caption), Owner);
  Box->setObjectName(QString::fromUtf8(Name));
  auto* L = new QVBoxLayout(Box);
  auto* G = new QButtonGroup(Owner);
  int I = 0;
  for (const char* Item : Items) {
    auto* R = new QRadioButton(QString::fromUtf8(Item), Box);
    L->addWidget(R);
    G->addButton(R, I++);
  }
  Into->addWidget(Box);
  return G;
}

}  // namespace

TVindral_CaptureDlg::TVindral_CaptureDlg(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("Vindral_CaptureDlg"));
  setWindowTitle(QString::fromUtf8("Schnappschuss Einstellungen"));
  auto* Main = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  Main->addLayout(Left);
  grpCapture =
      RadioGroup(this, Left, "Schnappschuss von",
                 {"Ganzer Bildschirm", "Bildschirmbereich", "Aktives Fenster", "Client-Bereich"}, "grpCapture");
  grpActivate = RadioGroup(this, Left, "Aktivierung über", {"Rechte Maustaste", "Hotkey", "Timer"}, "grpActivate");
  auto* Keys = new QHBoxLayout;
  cmbHotkey = new TQHComboEdit(this);
  cmbHotkey->setObjectName(QStringLiteral("cmbHotkey"));
  cmbHotkey->SetStyle(csDropDownList);
  for (const std::string& N : CaptureHotkeyNames()) cmbHotkey->addItem(QString::fromStdString(N));
  edtTimer = new TQHNumEdit(this);
  edtTimer->setObjectName(QStringLiteral("edtTimer"));
  edtTimer->SetPrecision(0);
  edtTimer->SetMinValue(kCaptureTimerMin);
  edtTimer->SetMaxValue(kCaptureTimerMax);
  edtTimer->SetCheckMinValue(true);
  edtTimer->SetCheckMaxValue(true);
  edtTimer->SetValue(3);
  Keys->addWidget(cmbHotkey);
  Keys->addWidget(edtTimer);
  Keys->addWidget(new QLabel(QStringLiteral("Sekunden"), this));
  Left->addLayout(Keys);

  auto* Buttons = new QVBoxLayout;
  Main->addLayout(Buttons);
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdCapture = new QPushButton(QString::fromUtf8("&Ausführen"), this);
  cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdCapture->setObjectName(QStringLiteral("cmdCapture"));
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdOK->setDefault(true);
  for (QPushButton* B : {cmdOK, cmdCapture, cmdCancel}) Buttons->addWidget(B);
  Buttons->addStretch();
  // done ends exec with this value, which RunCaptureDialog returns unchanged for OK and Yes.
  connect(cmdOK, &QPushButton::clicked, this, [this] { done(mrOK); });
  connect(cmdCapture, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  // idClicked comes from user clicks, not from setChecked, so SetSettings calls ActivateClick
  // itself.
  connect(grpActivate, &QButtonGroup::idClicked, this, [this](int) { ActivateClick(); });
  SetSettings(TCaptureSettings());
}

void TVindral_CaptureDlg::ActivateClick() {
  // With no activation chosen, checkedId is -1 and both fields are disabled.
  const TCaptureEnables E = CaptureActivationEnables(grpActivate->checkedId());
  cmbHotkey->setEnabled(E.Hotkey);
  edtTimer->setEnabled(E.Timer);
}

void TVindral_CaptureDlg::SetSettings(const TCaptureSettings& S) {
  // An unknown id finds no button and leaves the group's choice as it was.
  if (QAbstractButton* B = grpCapture->button(S.Mode)) B->setChecked(true);
  if (QAbstractButton* B = grpActivate->button(S.Activate)) B->setChecked(true);
  cmbHotkey->setCurrentIndex(CaptureHotkeyIndex(S.Hotkey));
  edtTimer->SetValue(S.Timer);
  ActivateClick();
}

TCaptureSettings TVindral_CaptureDlg::Settings() const {
  TCaptureSettings S;
  S.Mode = grpCapture->checkedId();
  S.Activate = grpActivate->checkedId();
  S.Hotkey = cmbHotkey->currentText().toStdString();
  // Under the default rounding mode a half goes to the even number: 2.5 becomes 2 and 3.5 becomes
  // 4.
  S.Timer = static_cast<int>(std::nearbyint(edtTimer->Value()));
  return S;
}

int RunCaptureDialog(QWidget* Owner, TCaptureSettings& Settings) {
  TVindral_CaptureDlg Dlg(Owner);
  Dlg.SetSettings(Settings);
  const int R = Dlg.exec();
  // Escape and closing the window also end here, since QDialog rejects with 0, the value of
  // mrCancel.
  if (R == TVindral_CaptureDlg::mrCancel) return 0;
  Settings = Dlg.Settings();
  return R;
}

}  // namespace vindral
