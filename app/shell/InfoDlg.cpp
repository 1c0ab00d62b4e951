/*
 * Lays out a dialog with a read-only text field above a single close button; the caller fills the
 * public Memo after construction.
 */
#include "app/shell/InfoDlg.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vindral {

TVindral_InfoDlg::TVindral_InfoDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Bildinfo"));
  auto* Box = new QVBoxLayout(this);
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  // Without wrapping, one information line stays one row, and long ones are reached by the scroll
  // bar.
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Box->addWidget(Memo, 1);
  auto* Buttons = new QDialogButtonBox(this);
  QPushButton* Close = Buttons->addButton(QStringLiteral("S&chließen"), QDialogButtonBox::RejectRole);
  connect(Close, &QPushButton::clicked, this, &QDialog::reject);
  Box->addWidget(Buttons);
  resize(420, 380);
}

}  // namespace vindral
