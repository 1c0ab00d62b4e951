/*
 * Lets the user pick one source from a list in a modal dialog. RunTwainSourceDialog adds the
 * sources in index order, so a list row is also the source index it hands to SetSelectedSource.
 * Cancelling leaves Params as it was.
 */
#include "app/acquire/TwainDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/acquire/PxTWainParams.h"

namespace vindral {

TVindral_TwainDlg::TVindral_TwainDlg(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("Vindral_TwainDlg"));
  setWindowTitle(QString::fromUtf8("Twain-Quelle wählen"));
  auto* L = new QVBoxLayout(this);
  lstSource = new QListWidget(this);
  lstSource->setObjectName(QStringLiteral("lstSource"));
  L->addWidget(lstSource);
  auto* Box = new QDialogButtonBox(this);
  cmdOK = Box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  cmdCancel = Box->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  // The preselection made by setCurrentRow emits no itemClicked, so it does not enable this
  // button.
  cmdOK->setEnabled(false);
  L->addWidget(Box);
  connect(Box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // OK waits for the user's click, even with the current source shown chosen.
  connect(lstSource, &QListWidget::itemClicked, this, [this] { cmdOK->setEnabled(lstSource->currentRow() >= 0); });
  // A double click accepts directly, without going through the OK button.
  connect(lstSource, &QListWidget::itemDoubleClicked, this, [this] {
    if (lstSource->currentRow() >= 0) accept();
  });
}

bool RunTwainSourceDialog(QWidget* Owner, TPxTWainParams& Params) {
  TVindral_TwainDlg Dlg(Owner);
  for (int I = 0; I < Params.SourceCount(); ++I) Dlg.lstSource->addItem(QString::fromStdString(Params.SourceName(I)));
  if (Params.SelectedSource() >= 0) Dlg.lstSource->setCurrentRow(Params.SelectedSource());
  // The row is checked again because the dialog's result alone does not prove that an entry is
  // current.
  if (Dlg.exec() != QDialog::Accepted || Dlg.lstSource->currentRow() < 0) return false;
  // The result is that of SetSelectedSource, so an accepted dialog can still return false.
  return Params.SetSelectedSource(Dlg.lstSource->currentRow());
}

}  // namespace vindral
