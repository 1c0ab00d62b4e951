#include "puzzler/SelectColor.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vindral::puzzler {

TfrmSelectColor::TfrmSelectColor(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QString::fromUtf8("Farbe wählen"));
  auto* Layout = new QVBoxLayout(this);
  FPanel = new QLabel(this);
  FPanel->setMinimumSize(120, 60);
  FPanel->setAutoFillBackground(true);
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
  ShowColor();
}

void TfrmSelectColor::SetSelectedColor(TColor Value) {
  FColor = ColorToRGB(Value);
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

void TfrmSelectColor::ShowColor() {
  QPalette Palette = FPanel->palette();
  Palette.setColor(QPalette::Window, ToQColor(FColor));
  FPanel->setPalette(Palette);
}

bool SelectColor(QWidget* Parent, TColor& Color) {
  TfrmSelectColor Dialog(Parent);
  Dialog.SetSelectedColor(Color);
  if (Dialog.exec() != QDialog::Accepted) return false;
  Color = Dialog.SelectedColor();
  return true;
}

}  // namespace vindral::puzzler
