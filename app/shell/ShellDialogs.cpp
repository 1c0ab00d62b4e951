#include "app/shell/ShellDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

namespace vindral {

QMessageBox::StandardButton MessageDlg(QWidget* Parent, const std::string& Text, TMsgKind Kind,
                                       QMessageBox::StandardButtons Buttons) {
  QApplication::beep();
  QMessageBox::Icon Icon = QMessageBox::Information;
  QString Title = QStringLiteral("Information");
  switch (Kind) {
    case TMsgKind::Information:
      break;
    case TMsgKind::Warning:
      Icon = QMessageBox::Warning;
      Title = QStringLiteral("Warnung");
      break;
    case TMsgKind::Error:
      Icon = QMessageBox::Critical;
      Title = QStringLiteral("Fehler");
      break;
    case TMsgKind::Confirmation:
      Icon = QMessageBox::Question;
      Title = QStringLiteral("Bestätigen");
      break;
  }
  QMessageBox Box(Icon, Title, QString::fromStdString(Text), Buttons, Parent);
  // The German captions of the buttons, whatever the system's language.
  if (auto* B = Box.button(QMessageBox::Yes)) B->setText(QStringLiteral("&Ja"));
  if (auto* B = Box.button(QMessageBox::No)) B->setText(QStringLiteral("&Nein"));
  if (auto* B = Box.button(QMessageBox::Cancel)) B->setText(QStringLiteral("Abbrechen"));
  if (auto* B = Box.button(QMessageBox::Ok)) B->setText(QStringLiteral("OK"));
  Box.setObjectName(QStringLiteral("VindralMessage"));
  return static_cast<QMessageBox::StandardButton>(Box.exec());
}

void SizeFileDialog(QFileDialog& Dialog) {
  Dialog.resize(Dialog.sizeHint().expandedTo(QSize(900, 540)));
  // The detail view keeps its first column widths whatever the dialog's
  // size: size, type and date take what their texts need once a folder is
  // read, the name the rest.
  auto* Tree = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* Model = Dialog.findChild<QFileSystemModel*>();
  if (!Tree || !Model) return;
  Tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  QObject::connect(Model, &QFileSystemModel::directoryLoaded, Tree, [Tree] {
    for (int Column = 1; Column < Tree->header()->count(); ++Column) Tree->resizeColumnToContents(Column);
  });
}

}  // namespace vindral
