/*
 * Keeps a frameless line editor's text within Windows-1252. Typed characters are tested in
 * keyPressEvent, where a refusal beeps; pasted or dropped text meets the validator, which rejects
 * it without a sound. OnKeyDown sees a key before the editor acts on it and can swallow it.
 */
#include "app/shell/PxEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QValidator>

#include "foundation/text/CodePages.h"

namespace vindral {

namespace {

// Pasted or dropped text the code page cannot hold is refused as a whole.
class TAnsiValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& Input, int&) const override { return FitsWindows1252(Input) ? Acceptable : Invalid; }
};

}  // namespace

bool FitsWindows1252(const QString& Text) {
  // Whole code points are tested, so a surrogate pair counts as one character; empty text fits.
  for (char32_t C : Text.toUcs4())
    if (Windows1252Byte(C) < 0) return false;
  return true;
}

QString FromWindows1252(const std::string& Bytes) {
  return QString::fromStdString(Windows1252ToUtf8(Bytes));
}

std::string ToWindows1252(const QString& Text) {
  return Utf8ToWindows1252(Text.toStdString());
}

TPxEdit::TPxEdit(QWidget* Parent) : QLineEdit(Parent) {
  setValidator(new TAnsiValidator(this));
  setFrame(false);
  hide();
}

std::string TPxEdit::AnsiText() const {
  return ToWindows1252(text());
}

void TPxEdit::SetAnsiText(const std::string& Text) {
  setText(FromWindows1252(Text));
}

bool TPxEdit::event(QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* K = static_cast<QKeyEvent*>(Event);
    if (K->key() == Qt::Key_Tab || K->key() == Qt::Key_Backtab) {
      // Tab stays in the box (the dialog manager does not move on) and types nothing.
      keyPressEvent(K);
      return true;
    }
  }
  return QLineEdit::event(Event);
}

void TPxEdit::keyPressEvent(QKeyEvent* Event) {
  int Key = Event->key();
  if (OnKeyDown) OnKeyDown(Key, Event->modifiers());
  // The handler may have hidden the editor to end the edit, so a key for a hidden box is swallowed
  // too.
  if (Key == 0 || !isVisible()) {
    Event->accept();
    return;
  }
  if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab) return;
  const QString T = Event->text();
  // Control characters and Ctrl combinations skip the test and reach QLineEdit as editing
  // commands.
  if (!T.isEmpty() && T.at(0).unicode() >= 32 && !(Event->modifiers() & Qt::ControlModifier) && !FitsWindows1252(T)) {
    QApplication::beep();
    Event->accept();
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

}  // namespace vindral
