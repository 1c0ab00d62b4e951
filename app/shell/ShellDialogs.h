#pragma once
// The program's message boxes: a beep of the message's kind, then a modal
// German box. The answers are QMessageBox's standard buttons.

#include <QApplication>
#include <QMessageBox>
#include <string>

class QFileDialog;
class QWidget;

namespace vindral {

enum class TMsgKind { Information, Warning, Error, Confirmation };

// Buttons: QMessageBox::Ok, Yes | No, Yes | No | Cancel, ...
QMessageBox::StandardButton MessageDlg(QWidget* Parent, const std::string& Text, TMsgKind Kind,
                                       QMessageBox::StandardButtons Buttons = QMessageBox::Ok);

// A file dialog of the program opens large enough for the names, types and
// dates of its detail view.
void SizeFileDialog(QFileDialog& Dialog);

// The hourglass for the lifetime of the object.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace vindral
