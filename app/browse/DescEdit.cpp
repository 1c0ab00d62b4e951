/*
 * Builds the whole dialog in its constructor: a group of read-only file data above a group of six
 * editable texts, then the buttons. It puts no picture data into the fields and stores nothing
 * itself; the fields are public members, through which other code can fill and read them. Every
 * widget has a Qt parent that deletes it.
 */
#include "app/browse/DescEdit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/controls/QHEdit.h"

namespace vindral {

namespace {

// Makes a field that shows text but takes neither typing nor focus, so Tab goes past it to the
// edits.
QLineEdit* SunkenText(QWidget* Parent) {
  auto* T = new QLineEdit(Parent);
  T->setReadOnly(true);
  T->setFrame(true);
  T->setFocusPolicy(Qt::NoFocus);
  QPalette P = T->palette();
  // The window's colour as background marks the field as not editable while its frame stays.
  P.setColor(QPalette::Base, P.color(QPalette::Window));
  T->setPalette(P);
  return T;
}

}  // namespace

TVindral_DescEditDlg::TVindral_DescEditDlg(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle(QStringLiteral("Bildinformationen"));
  auto* Top = new QVBoxLayout(this);
  auto* Data = new QGroupBox(QStringLiteral(" Bilddaten "), this);
  auto* DataForm = new QFormLayout(Data);
  txtPath = SunkenText(Data);
  txtName = SunkenText(Data);
  txtDate = SunkenText(Data);
  txtSize = SunkenText(Data);
  DataForm->addRow(QStringLiteral("Pfad:"), txtPath);
  DataForm->addRow(QStringLiteral("Name:"), txtName);
  DataForm->addRow(QStringLiteral("Datum:"), txtDate);
  DataForm->addRow(QStringLiteral("Größe:"), txtSize);
  Top->addWidget(Data);

  auto* Texts = new QGroupBox(QStringLiteral(" Bildbeschreibungen "), this);
  auto* TextForm = new QFormLayout(Texts);
  // The table holds the addresses of the members, because the pointers themselves are set only in
  // the loop below.
  const std::pair<TQHEdit**, const char*> Edits[] = {{&edtProject, "Projekt:"}, {&edtAuthor, "Autor:"},
                                                     {&edtSource, "Quelle:"},   {&edtTitle, "Titel:"},
                                                     {&edtContent, "Inhalt:"},  {&edtDesc, "Kommentar:"}};
  for (const auto& [Edit, Caption] : Edits) {
    *Edit = new TQHEdit(Texts);
    (*Edit)->setMaxLength(255);
    (*Edit)->setMinimumWidth(320);
    TextForm->addRow(QString::fromUtf8(Caption), *Edit);
  }
  Top->addWidget(Texts);

  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  // The button box only emits signals; these connections close the dialog. Cancel leaves typed
  // text in the edits, so the dialog's result must be asked before they are used.
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Top->addWidget(Buttons);
  // A fixed dialog border.
  Top->setSizeConstraint(QLayout::SetFixedSize);
  edtProject->setFocus();
}

}  // namespace vindral
