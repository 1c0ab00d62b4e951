/*
 * Lets the user choose a colour with a panel and three spin boxes, run as a modal dialog by
 * SelectColor. FColor is the value both sides follow: a change in an edit rebuilds it and passes
 * it to the panel, a change in the panel stores it and fills the edits. FUpdating is set around
 * each such transfer, so the change handlers it sets off return at once.
 */
#include "puzzler/SelectColor.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/controls/GammaPanel.h"

namespace vindral::puzzler {

TfrmSelectColor::TfrmSelectColor(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QString::fromUtf8("Farbe wählen"));
  auto* Layout = new QVBoxLayout(this);
  FPanel = new TGammaPanel(this);
  FPanel->SetUseSecondColor(false);
  Layout->addWidget(FPanel);
  auto* Form = new QFormLayout;
  for (auto [Edit, Caption] : {std::pair{&FRed, "&Rot:"}, {&FGreen, "&Grün:"}, {&FBlue, "&Blau:"}}) {
    *Edit = new QSpinBox(this);
    (*Edit)->setRange(0, 255);
    Form->addRow(QString::fromUtf8(Caption), *Edit);
    connect(*Edit, &QSpinBox::valueChanged, this, [this] { EditChanged(); });
  }
  Layout->addLayout(Form);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->button(QDialogButtonBox::Cancel)->setText("Abbrechen");
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);
  FPanel->OnChange = [this](QObject*) { PanelChanged(); };
  ShowColor();
}

void TfrmSelectColor::SetSelectedColor(TColor Value) {
  // Resolves a system colour such as clBtnFace to real channel values. Red is the lowest byte:
  // 0x30A0FF fills the edits with 255, 160 and 48.
  FColor = ColorToRGB(Value);
  // Without the flag, setting red would run EditChanged, which would rebuild FColor from the new
  // red and the old green and blue.
  FUpdating = true;
  FRed->setValue(FColor & 0xFF);
  FGreen->setValue((FColor >> 8) & 0xFF);
  FBlue->setValue((FColor >> 16) & 0xFF);
  FUpdating = false;
  ShowColor();
}

void TfrmSelectColor::EditChanged() {
  if (FUpdating) return;
  FColor = FRed->value() | (FGreen->value() << 8) | (FBlue->value() << 16);
  ShowColor();
}

void TfrmSelectColor::PanelChanged() {
  if (FUpdating) return;
  FColor = ColorToRGB(FPanel->FirstColor());
  FUpdating = true;
  FRed->setValue(FColor & 0xFF);
  FGreen->setValue((FColor >> 8) & 0xFF);
  FBlue->setValue((FColor >> 16) & 0xFF);
  FUpdating = false;
}

void TfrmSelectColor::ShowColor() {
  FUpdating = true;
  FPanel->SetFirstColor(FColor);
  FUpdating = false;
}

// Color is written on OK alone and keeps its value when the dialog is cancelled.
bool SelectColor(QWidget* Parent, TColor& Color) {
  TfrmSelectColor Dialog(Parent);
  Dialog.SetSelectedColor(Color);
  if (Dialog.exec() != QDialog::Accepted) return false;
  Color = Dialog.SelectedColor();
  return true;
}

}  // namespace vindral::puzzler
