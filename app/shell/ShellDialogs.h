#pragma once
// The program's message boxes: a beep of the message's kind, then a modal
// German box. The answers are QMessageBox's standard buttons.

#include <QMessageBox>
#include <string>

class QWidget;

namespace vindral {

enum class TMsgKind { Information, Warning, Error, Confirmation };

// Buttons: QMessageBox::Ok, Yes | No, Yes | No | Cancel, ...
QMessageBox::StandardButton MessageDlg(QWidget* Parent, const std::string& Text, TMsgKind Kind,
                                       QMessageBox::StandardButtons Buttons = QMessageBox::Ok);

}  // namespace vindral
