#pragma once
// The boxes of the script commands: German buttons, the sound first, and
// windows centred on the main window.

#include <QMessageBox>
#include <string>

class QWidget;

namespace vindral {

// The error sound and an error box with OK.
void ScriptErrorBox(QWidget* Owner, const std::string& Text);
// The question sound and a confirmation box; the button chosen (Cancel or
// No when the box is closed otherwise).
QMessageBox::StandardButton ScriptQuestionBox(QWidget* Owner, const std::string& Text,
                                              QMessageBox::StandardButtons Buttons);
// Window's centre on Owner's centre (on the screen's when there is none).
void CenterOnOwner(QWidget* Window, QWidget* Owner);

}  // namespace vindral
