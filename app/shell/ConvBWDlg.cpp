/*
 * Asks how a picture is turned into black and white and hands the caller two numbers, the method
 * and the threshold. The constructor builds the widgets, and both toggles lead to one routine that
 * greys out whatever the current choice makes meaningless. The results are read from the widgets
 * on demand, so the dialog object must still exist when they are fetched.
 */
#include "app/shell/ConvBWDlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vindral {

// Automatic wins over the text, which is then not parsed at all. Otherwise " 90 " gives 90, while
// an empty field or "12a" gives 0.
int BWThresholdValue(bool Auto, const QString& Text) {
  if (Auto) return -1;
  bool Ok = false;
  const int V = Text.trimmed().toInt(&Ok);
  return Ok ? V : 0;
}

TVindral_ConvBWDlg::TVindral_ConvBWDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Konvertieren in Schwarz/Weiß"));
  auto* Box = new QVBoxLayout(this);
  radDithering = new QGroupBox(QStringLiteral(" Dithering "), this);
  auto* RL = new QVBoxLayout(radDithering);
  radThreshold = new QRadioButton(QStringLiteral("Schwelle"), radDithering);
  radOrdered = new QRadioButton(QStringLiteral("Gerastert"), radDithering);
  RL->addWidget(radThreshold);
  RL->addWidget(radOrdered);
  radThreshold->setChecked(true);
  Box->addWidget(radDithering);
  grpThreshold = new QGroupBox(QStringLiteral("Schwellenparameter"), this);
  auto* TL = new QHBoxLayout(grpThreshold);
  lblThreshold = new QLabel(QStringLiteral("Schwellenwert"), grpThreshold);
  edtThreshold = new QLineEdit(QStringLiteral("128"), grpThreshold);
  cmdThreshold = new QPushButton(QStringLiteral("Auto"), grpThreshold);
  cmdThreshold->setCheckable(true);
  TL->addWidget(lblThreshold);
  TL->addWidget(edtThreshold);
  TL->addWidget(cmdThreshold);
  Box->addWidget(grpThreshold);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Box->addWidget(Buttons);
  connect(radThreshold, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  connect(cmdThreshold, &QPushButton::toggled, this, [this] { UpdateEnabled(); });
  // The toggled signals report changes only, so the starting state has to be applied once by hand.
  UpdateEnabled();
}

int TVindral_ConvBWDlg::Dithering() const {
  return radOrdered->isChecked() ? 1 : 0;
}

int TVindral_ConvBWDlg::Threshold() const {
  return BWThresholdValue(cmdThreshold->isChecked(), edtThreshold->text());
}

void TVindral_ConvBWDlg::UpdateEnabled() {
  grpThreshold->setEnabled(radThreshold->isChecked());
  // The Auto button itself stays enabled, since releasing it is the way back to a typed value.
  lblThreshold->setEnabled(!cmdThreshold->isChecked());
  edtThreshold->setEnabled(!cmdThreshold->isChecked());
}

}  // namespace vindral
