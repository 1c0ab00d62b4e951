#include "app/shell/ShellDialogs.h"

#include <QApplication>
#include <QPushButton>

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

}  // namespace vindral
