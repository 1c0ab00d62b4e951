#include "foundation/controls/DialogPortQt.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace vindral {

namespace {
QString Q(const std::string& AText) {
  return QString::fromUtf8(AText.data(), qsizetype(AText.size()));
}
}  // namespace

bool TQtDialogPort::Show(TDialogKind AKind, const std::string& ACaption, const std::string& AText) {
  QMessageBox ABox;
  ABox.setWindowFlag(Qt::WindowStaysOnTopHint);
  ABox.setText(Q(AText));
  ABox.setWindowTitle(ACaption.empty() ? QApplication::applicationName() : Q(ACaption));
  switch (AKind) {
    case TDialogKind::Message:
      ABox.setIcon(QMessageBox::NoIcon);
      break;
    case TDialogKind::Error:
      ABox.setIcon(QMessageBox::Critical);
      break;
    case TDialogKind::Information:
      ABox.setIcon(QMessageBox::Information);
      break;
    case TDialogKind::Question:
    case TDialogKind::OkCancel:
      ABox.setIcon(QMessageBox::Question);
      break;
  }
  QMessageBox::StandardButton AYes = QMessageBox::Ok;
  if (AKind == TDialogKind::Question) {
    ABox.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    AYes = QMessageBox::Yes;
  } else if (AKind == TDialogKind::OkCancel) {
    ABox.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  } else {
    ABox.setStandardButtons(QMessageBox::Ok);
  }
  // Escape and the close button answer with the negative button.
  if (AKind == TDialogKind::Question) ABox.setEscapeButton(QMessageBox::No);
  if (AKind == TDialogKind::OkCancel) ABox.setEscapeButton(QMessageBox::Cancel);
  if (OnDialog) OnDialog(&ABox);
  ABox.exec();
  const bool AIsYes = ABox.clickedButton() == ABox.button(AYes);
  return (AKind == TDialogKind::Question || AKind == TDialogKind::OkCancel) ? AIsYes : true;
}

bool TQtDialogPort::InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) {
  QInputDialog ADialog;
  ADialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  ADialog.setWindowTitle(Q(ACaption));
  ADialog.setLabelText(Q(APrompt));
  ADialog.setTextValue(Q(Value));
  if (OnDialog) OnDialog(&ADialog);
  if (ADialog.exec() != QDialog::Accepted) return false;
  Value = ADialog.textValue().toStdString();
  return true;
}

void InstallQtDialogPort() {
  static TQtDialogPort APort;
  SetDialogPort(&APort);
}

}  // namespace vindral
