/*
 * Builds the dialog from a TDescriptionStart and hands the edited text back through Description.
 * The widgets are children of the dialog, so Qt deletes them with it and the two stored pointers
 * own nothing.
 */
#include "puzzler/FrmEdit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vindral::puzzler {

TfrmEdit::TfrmEdit(QWidget* Owner, const TDescriptionStart& Start) : QDialog(Owner) {
  setObjectName("frmEdit");
  setWindowTitle("Bildbeschreibung bearbeiten");
  auto* Form = new QFormLayout(this);
  auto* Name = new QLabel(Start.Name, this);
  Name->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Form->addRow("Name:", Name);
  FDescription = new QLineEdit(Start.Description, this);
  FDescription->setMaxLength(PuzzleTextMax);
  FDescription->setMinimumWidth(320);
  Form->addRow("Beschreibung:", FDescription);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->button(QDialogButtonBox::Cancel)->setText("Abbrechen");
  FOk = Buttons->button(QDialogButtonBox::Ok);
  FOk->setEnabled(false);
  // Connected after the start text is in place, so filling the field leaves OK disabled. Typing
  // the old text back doesn't disable it again.
  connect(FDescription, &QLineEdit::textChanged, this, [this] { FOk->setEnabled(true); });
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Form->addRow(Buttons);
}

// Returns the field's text after a cancel too, so the caller has to look at the dialog's result
// first.
QString TfrmEdit::Description() const {
  return FDescription->text();
}

}  // namespace vindral::puzzler
